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
#include "common/containers/option_file.h"
#include "common/files/file_system.h"
#include "common/text/text_conversions.h"
#include "common/text/wide_text.h"
#include "common/threads/progress.h"
#include "import/formats/import_queue.h"
#include "import/formats/import_window.h"
#include "library/model/library_file.h"
#include "library/model/library_options.h"
#include "library/window/library_window.h"
#include "library/window/long_job.h"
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
// CopyFileTo's blocks: 2^18 bytes.
constexpr int kCopyBlockExponent = 18;

QivWideString FileNameOf(const QivWideString& path) {
    const std::u16string_view view = path.View();
    const size_t slash = view.find_last_of(u"/\\");
    return QivWideString(slash == view.npos ? view : view.substr(slash + 1));
}

}  // namespace

int TAA_Library::CompareIndexNames(void* /*data*/, const void* a, const void* b) {
    const std::u16string x = QivOpt::FromItem(a)->GetTextWide();
    const std::u16string y = QivOpt::FromItem(b)->GetTextWide();
    return WideCompareNoCase(x.data(), int(x.size()), y.data(), int(y.size()));
}

bool TAA_Library::CopyFileNoReplace(const QivWideString& source, const QivWideString& target) {
    const QivWideString partial = JoinedText(target, u".part");
    EraseFile(partial);
    if (CopyFileTo(source, partial, kCopyBlockExponent) == 0 && MoveFileTo(partial, target)) return true;
    EraseFile(partial);
    return false;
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
        uint32_t copied = 0;
        int32_t done = 0;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
            if (!book->jobMark) continue;
            const QivWideString target = book->MakeFileName(folder, QivWideString(u".ibk"), options.BookNameUnderscores(),
                                                            options.BookNameTransliterate(),
                                                            options.BookNameMaxLength(), pattern);
            // The open book's container writes whole clusters when it is flushed; its file is
            // read by its path like any other.
            if (book->path.IsEmpty() || !CopyFileNoReplace(book->path, target)) {
                failed.push_back(book);
            } else if (list) {
                QivOpt* entry = list->SetChildText(copied, FileNameOf(book->path));
                book->WriteRecord(*entry, false, true);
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
    if (count > 0) {
        const LongJobGuard busy(*this, longJobs_);
        QivProgress progress(this, count, GetText("Copying"));
        int32_t done = 0;
        std::vector<QivLibraryFile*> targets;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next)
            if (book->jobMark) targets.push_back(book);
        // Filing a copy appends books to the list that is walked: the targets are taken first.
        for (QivLibraryFile* book : targets) {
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
