// Two commands that work on book files directly: the reset of the recorded reading time, and the
// export of the file a book was imported from, which its book file keeps in its "Original" entry
// when the import's option to keep source files was on.
//
// A source file is written under a temporary name, synced, and takes its name only when whole,
// never over a file that is there: a damaged entry or a full disk leaves nothing behind. The
// books that could not be written are named at the end, as are those whose reading time could
// not be stored.

#include "library/window/book_copies.h"

#include <string>
#include <vector>

#include "book/book_object.h"
#include "common/base/scoped_flag.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/files/file_system.h"
#include "common/text/text_conversions.h"
#include "common/text/text_utils.h"
#include "common/threads/progress.h"
#include "common/threads/timer.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_options_entry.h"
#include "library/window/found_search.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "library/window/progress_lines.h"
#include "library/window/status_bar.h"
#include "platform/files.h"
#include "platform/forms/form.h"
#include "platform/forms/progress_form.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

namespace {

// A source file is streamed in blocks of 2^20 bytes.
constexpr int64_t kOriginalBlock = int64_t(1) << 20;

// The extension (with its dot) of the source file's name: the text after the last dot of the
// source names, when no separator follows it.
QivWideString OriginalExtension(const QivWideString& sourceNames) {
    const std::u16string_view view = sourceNames.View();
    const size_t dot = view.rfind(u'.');
    if (dot == view.npos || view.find_first_of(u"/\\| ", dot) != view.npos) return {};
    return QivWideString(view.substr(dot));
}

bool HasBookFile(const QivLibraryFile& book) {
    return book.CollectionKind() == QivLibraryCollection::kOwnLibrary ||
           book.CollectionKind() == QivLibraryCollection::kMountedFolder;
}

// Writes the entry's bytes into a new temporary file beside target, syncs it and moves it to
// target without replacing anything; false (the temporary file removed) on any failure.
bool WriteEntryBeside(QivContainerOpenedFile* entry, int64_t size, const std::string& target) {
    platform::ReplacementFile file(target);
    const platform::FileHandle handle = file.Handle();
    if (handle == platform::kInvalidHandle) return false;
    bool written = true;
    try {
        std::vector<uint8_t> block(size_t(std::min(size, kOriginalBlock)));
        for (int64_t position = 0; position < size && written; position += kOriginalBlock) {
            const int64_t n = std::min(kOriginalBlock, size - position);
            entry->Read(block.data(), n, position);
            written = platform::WriteFile(handle, block.data(), n) == n;
        }
    } catch (...) {
        written = false;  // a damaged cluster of the entry
    }
    return written && file.CommitNoReplace();
}

}  // namespace

// ---- reading time -----------------------------------------------------------------------------

void BookCopies::ResetReadTime1Click() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy = host_.GuardLongJob();
    host_.CommitEditPanel();
    const int32_t count = host_.MarkOwnTargets();
    const std::vector<QivLibraryFile*> failed =
        host_.RunBookJob("ResettingReadTime", count, [&](QivLibraryFile* book) { return ResetBookReadTime(book); });
    host_.RefreshCurrentTreeNode();
    host_.ReportBooks("TextNotSaved", failed);
}

bool BookCopies::ResetBookReadTime(QivLibraryFile* book) {
    if (book->CollectionKind() != QivLibraryCollection::kOwnLibrary) return true;
    LibraryMainWindow& mainWindow = host_.MainWindow();
    if (book == mainWindow.OpenBook()) {
        // The reading view's stopwatch adds to the record when it stops: it is stopped first, so
        // that the time counts again from now.
        mainWindow.StopReadingTimer();
        book->SetReadTime(std::string());
        if (!host_.Owner().isVisible()) mainWindow.StartReadingTimer();
        return true;
    }
    QivOpt settings;
    if (!ReadBookOptions(book, settings, nullptr)) return false;
    book->SetReadTime(std::string());
    return WriteBookOptions(book, settings);
}

// ---- source files -----------------------------------------------------------------------------

void BookCopies::ExportOriginalBook1Click() {
    if (!host_.GridCommandAllowed()) return;
    QivLibrary& library = host_.Library();
    library.ClearJobMarks();
    int32_t count = 0;
    double totalSize = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        // A book of an outside index or a book list has no book file to read a source file from.
        if (book->unavailable || book->sourceStored == 0 || !HasBookFile(*book)) continue;
        const bool target = host_.PersistentSelectionShown() ? book->persistentSelection != 0
                                                : book->selected && book->displayed &&
                                                      book->CollectionKind() <= QivLibraryCollection::kMountedFolder;
        if (!target) continue;
        book->jobMark = 1;
        count++;
        totalSize += double(BookSizeOf(*book));
    }
    if (count == 0) {
        host_.ShowCurrentBook();
        return;
    }
    const QivWideString folder = host_.ChooseExistingFolder();
    if (folder.IsEmpty()) {
        host_.ShowCurrentBook();
        return;
    }
    std::vector<QivLibraryFile*> failed;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy = host_.GuardLongJob();
    platform::Form& owner = host_.Owner();
    const std::span<std::u16string, 3> lines = host_.ProgressLines();
    {
        TimedBookSteps steps(count, totalSize);
        ProgressLinesBox box{host_, ProgressLinesShape::kStacked};
        QivProgress progress = QivProgress::QivProgressPainted(&owner, count, &PaintProgressLines, &box,
                                                                2 * owner.fontMetrics().height(), owner.GetText("Export"));
        host_.MainWindow().ArmEscape();
        const ScopedFlag stoppable = host_.StoppableJob();
        for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
            if (!book->jobMark) continue;
            progress.Step(steps.Next(lines[0], lines[1], owner.GetText("Find01"), owner.GetText("Find02")));
            if (!ExportOriginalOfBook(book, folder)) failed.push_back(book);
            steps.Done(double(BookSizeOf(*book)));
            platform::ProcessPendingMessages();
            if (host_.JobStopped()) break;
        }
        host_.MainWindow().DisarmEscape();
    }
    lines[0].clear();
    lines[1].clear();
    host_.ShowCurrentBook();
    host_.ReportBooks("TextNotExported", failed);
}

bool BookCopies::ExportOriginalOfBook(QivLibraryFile* book, const QivWideString& folder) {
    if (book->unavailable || !HasBookFile(*book)) return false;
    const LibraryOptions options(host_.Library().libraryOptions);
    const QivWideString target =
        book->MakeFileName(folder, OriginalExtension(book->sourceNames), options.ExportNameUnderscores(),
                           options.ExportNameTransliterate(), options.ExportNameMaxLength(), options.ExportNameTemplate());
    const std::string native = platform::ToNativePath(target.View());
    const size_t slash = native.rfind('/');
    const QivWideString targetFolder(platform::FromNativePath(native.substr(0, slash == std::string::npos ? 0 : slash)));
    bool written = false;
    book->OpenContainer();
    try {
        if (book->bookSecurity && book->container) {
            book->AddCloseNotify(nullptr, nullptr);
            if (!book->textSecurity) {
                book->SetUnavailable(true);
            } else if (book->container->FileExists(u"Original", QivWideString())) {
                ContainerEntryHold entry(book->container,
                                         book->container->OpenFile(book->textSecurity, u"Original", QivWideString()));
                const int64_t size = entry.Get()->Size();
                // The template may name sub-folders: they are made for a source file to write.
                written = size > 0 && (targetFolder.IsEmpty() || ForceFolders(targetFolder)) &&
                          WriteEntryBeside(entry.Get(), size, native);
            }
        }
    } catch (...) {
        written = false;
    }
    book->CloseContainer();
    return written;
}
