// Copying books: the chosen books of a collection into a folder, with a library index file
// "Global.cfg" that lets the folder be connected later as an outside library; and the books of
// an outside library or a MyHomeLib catalogue into the main library.
//
// A copy goes under a temporary name and takes its place only when whole, never over a file that
// is there; a book that could not be copied leaves no file, stays out of the index and is named
// at the end.

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QTabWidget>

#include <string>
#include <vector>

#include "app/program_values.h"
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
#include "library/window/library_window.h"
#include "library/window/long_job.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

namespace {

constexpr platform::TextRow kCopyTexts[] = {
    {"Text06", u"Select the destination directory", u"Выберите папку назначения"},
    {"Copying", u"Copying the books", u"Копирование книг"},
    {"TextNotCopied", u"These books could not be copied:", u"Эти книги не удалось скопировать:"},
    {"TextIndexNotWritten", u"The library index file could not be written:",
     u"Не удалось записать индексный файл библиотеки:"},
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

}  // namespace

int TAA_Library::CompareIndexNames(void* /*data*/, const void* a, const void* b) {
    const std::u16string x = QivOpt::FromItem(a)->GetTextWide();
    const std::u16string y = QivOpt::FromItem(b)->GetTextWide();
    return WideCompareNoCase(x.data(), int(x.size()), y.data(), int(y.size()));
}

bool TAA_Library::CopyFileNoReplace(const QivWideString& source, const QivWideString& target) {
    return CopyFileNoReplaceTo(source, target, kCopyBlockExponent) == 0;
}

void TAA_Library::BindMenuItem(const char* name, void (TAA_Library::*handler)()) {
    auto* action = MainMenu1->findChild<QAction*>(name);
    if (!action) return;
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, handler);
}

void TAA_Library::InitCopyCommands() {
    Texts().Set(kCopyTexts);
    BindMenuItem("CopytheBooksfromtheCollection1", &TAA_Library::CopytheBooksCollect1Click);
    BindMenuItem("CopytheBooksfromtheExternalLibrarytoMainLibrary1", &TAA_Library::CopyfromExtLibrary1Click);
}

QivWideString TAA_Library::ChooseExistingFolder() {
    const QivWideString chosen = bulk->ChooseFolder(GetText("Text06"));
    if (chosen.IsEmpty() || !IsExistingFolder(chosen)) return {};
    std::u16string folder(chosen.View());
    if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    return QivWideString(folder);
}

bool TAA_Library::IsCandidate(const QivLibraryFile& book) const {
    return persistentSelection ? book.persistentSelection != 0 : (book.selected && book.displayed);
}

int32_t TAA_Library::MarkCollectionTargets(const QivLibraryCollection& collection) {
    library.ClearJobMarks();
    int32_t count = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->collection == &collection && !book->unavailable && IsCandidate(*book)) {
            book->jobMark = 1;
            count++;
        }
    return count;
}

QivLibraryCollection* TAA_Library::PickCollection(int captionNumber, uint32_t kindMask) {
    QivWideString name;
    if (!mountDialogs->PickCollection(captionNumber, kindMask, name)) return nullptr;
    platform::ProcessPendingMessages();
    for (QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->kind >= 0 && c->kind < 32 && (kindMask >> c->kind & 1) && c->name.View() == name.View()) return c;
    return nullptr;
}

void TAA_Library::CopytheBooksCollect1Click() {
    if (!GridHasFocus() || LongJobRunning() || closingMark != 0) return;
    QivLibraryCollection* collection = PickCollection(3, 1u << QivLibraryCollection::kOwnLibrary |
                                                             1u << QivLibraryCollection::kMountedFolder);
    if (!collection) return;
    const int32_t count = MarkCollectionTargets(*collection);
    const LongJobGuard busy(*this, longJobs_);
    CopyBooksToFolder(count);
}

void TAA_Library::CopyBooksToFolder(int32_t count) {
    if (count < 1) return;
    const QivWideString folder = ChooseExistingFolder();
    if (folder.IsEmpty()) return;
    const LibraryOptions options(library.libraryOptions);
    const QivWideString pattern = options.BookNameTemplate();
    const QivWideString indexPath = JoinedText(folder, kGlobalConfigName);
    // A folder that has its index already keeps it as it is.
    const bool writeIndex = !IsExistingPath(indexPath);
    QivOpt root;
    QivOpt* list = writeIndex ? root.FindOrAddChild(kIndexBookList) : nullptr;
    std::vector<QivLibraryFile*> failed;
    {
        QivProgress progress(this, count, GetText("Copying"));
        const ScopedFlag stoppable(jobStoppable_, true);
        uint32_t copied = 0;
        int32_t done = 0;
        for (QivLibraryFile* book = library.firstBook; book && !JobStopped(); book = book->next) {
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
        list->BuildSecondaryIndex(&TAA_Library::CompareIndexNames, nullptr);
        if (!SaveSealedOptFile(&root, indexPath))
            bulk->ShowError(GetText("TextIndexNotWritten") + u"\r\n" + indexPath.ToWideString());
    }
    ReportBooks("TextNotCopied", failed);
}

void TAA_Library::CopyfromExtLibrary1Click() {
    if (LongJobRunning() || closingMark != 0) return;
    const uint32_t kinds = 1u << QivLibraryCollection::kMountedFolder | 1u << QivLibraryCollection::kBookList;
    QivWideString name;
    if (!mountDialogs->PickCollection(2, kinds, name)) return;
    platform::ProcessPendingMessages();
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

void TAA_Library::QueueCatalogueImports(QivLibraryCollection& collection) {
    MarkCollectionTargets(collection);
    if (!importWindow) return;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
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
    ShowImportWindow();
    TntPageControl->setCurrentIndex(2);
    SelectFixedNode(kNodeLastBooks);
    if (library.viewCount > 0) ShowGridRow(0);
}

void TAA_Library::CopyIntoLibrary(int32_t count) {
    const LibraryTree trees[] = {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other};
    for (LibraryTree tree : trees) BeginTreeUpdate(tree);
    std::vector<QivLibraryFile*> failed;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy(*this, longJobs_);
    if (count > 0) {
        QivProgress progress(this, count, GetText("Copying"));
        int32_t done = 0;
        std::vector<QivLibraryFile*> targets;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next)
            if (book->jobMark) targets.push_back(book);
        const ScopedFlag stoppable(jobStoppable_, true);
        // Filing a copy appends books to the list that is walked: the targets are taken first.
        for (QivLibraryFile* book : targets) {
            if (JobStopped()) break;
            if (!CopyBookIntoLibrary(book->path, false)) failed.push_back(book);
            progress.Step(++done);
        }
    }
    library.SaveChangedFiles(this, mainWindow->SavingCaption());
    for (auto tree = std::rbegin(trees); tree != std::rend(trees); ++tree) EndTreeUpdate(*tree);
    RefreshCurrentTreeNode();
    PaintBoxPreview->update();
    ShowCurrentBook();
    ReportBooks("TextNotCopied", failed);
}
