// Copying books: the chosen books of a collection into a folder, with a library index file
// "Global.cfg" that lets the folder be connected later as an outside library; and the books of
// an outside library or a MyHomeLib catalogue into the main library.
//
// A copy goes under a temporary name and takes its place only when whole, never over a file that
// is there; a book that could not be copied leaves no file, stays out of the index and is named
// at the end.

#include "library/window/book_copies.h"

#include <string>
#include <vector>

#include "app/program_values.h"
#include "app/upper_windows.h"
#include "common/base/scoped_flag.h"
#include "common/containers/option_file.h"
#include "common/files/path_names.h"
#include "common/files/file_system.h"
#include "common/text/text_conversions.h"
#include "common/text/wide_text.h"
#include "common/threads/progress.h"
#include "import/import_queue.h"
#include "import/import_window.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/bulk_services.h"
#include "library/window/library_mounts.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "platform/files.h"
#include "platform/forms/form.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

namespace {

// The texts of the copy and source-file commands.
constexpr platform::TextRow kCopyTexts[] = {
    {"Copying", u"Copying the books", u"Копирование книг"},
    {"TextNotCopied", u"These books could not be copied:", u"Эти книги не удалось скопировать:"},
    {"TextIndexNotWritten", u"The library index file could not be written:",
     u"Не удалось записать индексный файл библиотеки:"},
    {"TextNotExported", u"The source files of these books could not be written:",
     u"Не удалось записать исходные файлы этих книг:"},
    {"ResettingReadTime", u"Resetting the reading time", u"Сброс времени чтения"},
};

// The book list of a library index file.
constexpr uint32_t kIndexBookList = 2311;
// The copy is made in blocks of 2^18 bytes.
constexpr int kCopyBlockExponent = 18;

// The size and the two time stamps of the file at path into a record's children 0 to 5, as a
// library lists its book files.
void PutCopyFileInfo(QivOpt& record, const QivWideString& path) {
    platform::FolderEntryInfo info;
    if (!platform::DescribePath(platform::ToNativePath(path.View()), info)) return;
    const uint64_t words[] = {info.size, info.creationTime, info.lastWriteTime};
    for (uint32_t i = 0; i < 3; ++i) {
        record.SetChildInt(2 * i, int32_t(uint32_t(words[i])));
        record.SetChildInt(2 * i + 1, int32_t(uint32_t(words[i] >> 32)));
    }
}

// The index's second order: the book names compared without case.
int CompareIndexNames(void* /*data*/, const void* a, const void* b) {
    const std::u16string x = QivOpt::FromItem(a)->GetTextWide();
    const std::u16string y = QivOpt::FromItem(b)->GetTextWide();
    return WideCompareNoCase(x.data(), int(x.size()), y.data(), int(y.size()));
}

}  // namespace

BookCopies::BookCopies(LibraryComponentHost& host) : host_(host) { host_.Owner().Texts().Set(kCopyTexts); }

bool BookCopies::CopyFileNoReplace(const QivWideString& source, const QivWideString& target) {
    return CopyFileNoReplaceTo(source, target, kCopyBlockExponent) == 0;
}

bool BookCopies::IsCandidate(const QivLibraryFile& book) const {
    return host_.PersistentSelectionShown() ? book.persistentSelection != 0 : (book.selected && book.displayed);
}

int32_t BookCopies::MarkCollectionTargets(const QivLibraryCollection& collection) {
    QivLibrary& library = host_.Library();
    library.ClearJobMarks();
    int32_t count = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->collection == &collection && !book->unavailable && IsCandidate(*book)) {
            book->jobMark = 1;
            count++;
        }
    return count;
}

void BookCopies::ToolButtonCopyClick() {
    if (!host_.GridCommandAllowed()) return;
    // Books of outside indexes and book lists have no book file to copy.
    host_.MarkChosenBooks(true);
    int32_t count = 0;
    for (QivLibraryFile* book = host_.Library().firstBook; book; book = book->next) {
        if (book->jobMark && book->CollectionKind() > QivLibraryCollection::kMountedFolder) book->jobMark = 0;
        count += book->jobMark;
    }
    const LongJobGuard busy = host_.GuardLongJob();
    CopyBooksToFolder(count);
}

void BookCopies::CopytheBooksCollect1Click() {
    if (!host_.GridCommandAllowed()) return;
    QivLibraryCollection* collection = host_.PickCollection(3, 1u << QivLibraryCollection::kOwnLibrary |
                                                                   1u << QivLibraryCollection::kMountedFolder);
    if (!collection) return;
    const int32_t count = MarkCollectionTargets(*collection);
    const LongJobGuard busy = host_.GuardLongJob();
    CopyBooksToFolder(count);
}

void BookCopies::CopyBooksToFolder(int32_t count) {
    if (count < 1) return;
    const QivWideString folder = host_.ChooseExistingFolder();
    if (folder.IsEmpty()) return;
    QivLibrary& library = host_.Library();
    platform::Form& owner = host_.Owner();
    const LibraryOptions options(library.libraryOptions);
    const QivWideString pattern = options.BookNameTemplate();
    const QivWideString indexPath = JoinedText(folder, kGlobalConfigName);
    // A folder that has its index already keeps it as it is.
    const bool writeIndex = !IsExistingPath(indexPath);
    QivOpt root;
    QivOpt* list = writeIndex ? root.FindOrAddChild(kIndexBookList) : nullptr;
    std::vector<QivLibraryFile*> failed;
    {
        QivProgress progress(&owner, count, owner.GetText("Copying"));
        const ScopedFlag stoppable = host_.StoppableJob();
        uint32_t copied = 0;
        int32_t done = 0;
        for (QivLibraryFile* book = library.firstBook; book && !host_.JobStopped(); book = book->next) {
            if (!book->jobMark) continue;
            const QivWideString target = book->MakeFileName(folder, QivWideString(u".ibk"), options.BookNameUnderscores(),
                                                            options.BookNameTransliterate(),
                                                            options.BookNameMaxLength(), pattern);
            // The template may name sub-folders: they are made for the copy, as the exports make
            // theirs. The open book's container writes whole clusters when it is flushed; its
            // file is read by its path like any other.
            const QivWideString subFolder = RemoveTrailingBackslash(ExtractFolder(target));
            if (book->path.IsEmpty() || (!IsExistingFolder(subFolder) && !ForceFolders(subFolder)) ||
                !CopyFileNoReplace(book->path, target)) {
                failed.push_back(book);
            } else if (list) {
                // The folder, once connected, finds each book's record by the name of its copy,
                // and takes it while the copy's size and time are the ones listed. An index names
                // its files without a folder, as the library's own list does.
                QivOpt* entry = list->SetChildText(copied, ExtractName(target));
                book->WriteRecord(*entry, false, true);
                PutCopyFileInfo(*entry, target);
                copied++;
            }
            progress.Step(++done);
        }
    }
    if (list) {
        list->BuildSecondaryIndex(&CompareIndexNames, nullptr);
        if (!SaveSealedOptFile(&root, indexPath))
            host_.Bulk().ShowError(owner.GetText("TextIndexNotWritten") + u"\r\n" + indexPath.ToWideString());
    }
    host_.ReportBooks("TextNotCopied", failed);
}

void BookCopies::CopyfromExtLibrary1Click() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    const uint32_t kinds = 1u << QivLibraryCollection::kMountedFolder | 1u << QivLibraryCollection::kBookList;
    QivWideString name;
    if (!host_.MountDialogs().PickCollection(2, kinds, name)) return;
    platform::ProcessPendingMessages();
    QivLibrary& library = host_.Library();
    library.ClearJobMarks();
    for (QivLibraryCollection* c = library.firstCollection; c; c = c->next) {
        if (c->name.View() != name.View()) continue;
        if (c->kind == QivLibraryCollection::kMountedFolder) {
            CopyIntoLibrary(MarkCollectionTargets(*c));
            return;
        }
        if (c->kind == QivLibraryCollection::kBookList) QueueCatalogueImports(*c);
    }
}

void BookCopies::QueueCatalogueImports(QivLibraryCollection& collection) {
    MarkCollectionTargets(collection);
    TAA_Import* importWindow = host_.ImportWindow();
    if (!importWindow) return;
    for (QivLibraryFile* book = host_.Library().firstBook; book; book = book->next) {
        if (!book->jobMark || book->sourceNames.IsEmpty()) continue;
        // The archive, " | ", and the member that holds the book.
        const std::u16string_view names = book->sourceNames.View();
        const size_t bar = names.find(u" | ");
        QivImportFileQueueItem* job = importWindow->queue.Append();
        job->kind = kImportJobFile;
        job->path = QivWideString(names.substr(0, bar));
        if (bar != names.npos) job->memberFilter = QivWideString(names.substr(bar + 3));
        job->authors = book->authors;
        job->title = book->title;
        job->series = book->fullSeries;
    }
    if (importWindow->queue.count <= 0) return;
    host_.ImportQueuedBooks();
}

void BookCopies::CopyIntoLibrary(int32_t count) {
    QivLibrary& library = host_.Library();
    platform::Form& owner = host_.Owner();
    const LibraryTree trees[] = {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other};
    for (LibraryTree tree : trees) host_.BeginTreeUpdate(tree);
    std::vector<QivLibraryFile*> failed;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy = host_.GuardLongJob();
    if (count > 0) {
        QivProgress progress(&owner, count, owner.GetText("Copying"));
        int32_t done = 0;
        std::vector<QivLibraryFile*> targets;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next)
            if (book->jobMark) targets.push_back(book);
        const ScopedFlag stoppable = host_.StoppableJob();
        // Filing a copy appends books to the list that is walked: the targets are taken first.
        for (QivLibraryFile* book : targets) {
            if (host_.JobStopped()) break;
            if (!host_.CopyBookIntoLibrary(book->path, false)) failed.push_back(book);
            progress.Step(++done);
        }
    }
    library.SaveChangedFiles(&owner, host_.MainWindow().SavingCaption());
    for (auto tree = std::rbegin(trees); tree != std::rend(trees); ++tree) host_.EndTreeUpdate(*tree);
    host_.RefreshCurrentTreeNode();
    host_.RepaintPreview();
    host_.ShowCurrentBook();
    host_.ReportBooks("TextNotCopied", failed);
}
