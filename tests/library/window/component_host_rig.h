#pragma once
// The library window's components built alone, with no window: FakeComponentHost stands in for the
// window behind LibraryComponentHost. It holds a catalogue with an own library in a temporary books
// folder, a form that owns the progress windows and the texts, an empty main menu, the base windows
// and dialogs (a test puts its fakes in their pointers), and the window's rules reduced to fields a
// test sets: a long job running, the closing, the grid's focus, the persistent selection, the
// folder and collection the user would choose, Escape. What the component asks of the window in
// return (tree holds, refreshes, the import, the reports) is recorded in calls and reports.
//
// A component's test makes the component over it: `componentrig::FakeComponentHost host; BookCopies copies(host);`.

#include <QApplication>
#include <QMenuBar>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/upper_windows.h"
#include "common/records/property_record.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/book_order.h"
#include "library/window/bulk_services.h"
#include "library/window/grid_logic.h"
#include "library/window/library_mounts.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "platform/forms/form.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace componentrig {

using testsupport::WidePath;

// Fields of a book's catalogue record: 33 authors, 34 title, 35 categories, 39 series.
using Fields = std::vector<std::pair<uint32_t, std::u16string>>;

class FakeComponentHost : public LibraryComponentHost {
public:
    FakeComponentHost() {
        own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
        own->folder = WidePath(books.Path().string() + "/");
    }

    // A book file named name in the books folder whose record holds fields, filed in the own
    // library.
    QivLibraryFile* AddBook(const std::string& name, const Fields& fields) {
        QivOpt record;
        for (const auto& [id, text] : fields) record.SetChildTextWide(id, text);
        bookfiles::BookContent content = bookfiles::TextBook({{u"First paragraph"}});
        content.pubInfo = bookfiles::RecordBytes(record);
        bookfiles::WriteBookFile(books / name, content);
        return library.AddBookFile(WidePath(books / name));
    }

    // The file names of the reported books of the report at index.
    std::vector<std::u16string> ReportedNames(size_t index) const {
        std::vector<std::u16string> names;
        for (const QivLibraryFile* book : reports.at(index).second) {
            const std::u16string path(book->path.View());
            names.push_back(path.substr(path.find_last_of(u"/\\") + 1));
        }
        return names;
    }

    // LibraryComponentHost
    platform::Form& Owner() override { return owner; }
    QivLibrary& Library() override { return library; }
    QMenuBar& MenuBar() override { return menuBar; }
    LibraryMainWindow& MainWindow() override { return *main; }
    LibraryBulkServices& Bulk() override { return *bulk; }
    LibraryMountDialogs& MountDialogs() override { return *dialogs; }
    BookDetection& Detection() override { return *detection; }
    TAA_Import* ImportWindow() override { return importWindow; }
    bool LongJobRunning() const override { return longJobs > 0; }
    bool ShutdownMarked() const override { return closing; }
    bool GridHasFocus() const override { return gridFocus; }
    bool PersistentSelectionShown() const override { return persistent; }
    // The selected (persistent selection: the marked) books; the own library's alone.
    int32_t MarkChosenBooks(bool markedOnlyAvailable) override { return Mark(false, markedOnlyAvailable); }
    int32_t MarkOwnTargets() override { return Mark(true, true); }
    QivWideString ChooseExistingFolder() override {
        calls.emplace_back("folder");
        return folder;
    }
    QivLibraryCollection* PickCollection(int /*captionNumber*/, uint32_t kindMask) override {
        for (QivLibraryCollection* c = library.firstCollection; c; c = c->next)
            if ((kindMask >> c->kind & 1) && c->name.View() == pickedName.View()) return c;
        return nullptr;
    }
    QivLibraryFile* CopyBookIntoLibrary(const QivWideString& source, bool /*existing*/) override {
        copiedIn.push_back(source.ToWideString());
        everyCopyInAStoppableJob = everyCopyInAStoppableJob && longJobs > 0 && stoppable;
        if (stopAfterCopies > 0 && int(copiedIn.size()) >= stopAfterCopies) stopped = true;
        return copyFails ? nullptr : library.firstBook;
    }
    void ForgetStoredBook() override { calls.emplace_back("forget"); }
    LongJobGuard GuardLongJob() override { return LongJobGuard(owner, longJobs); }
    ScopedFlag StoppableJob() override { return ScopedFlag(stoppable, true); }
    bool JobStopped() const override { return stopped; }
    std::vector<QivLibraryFile*> RunBookJob(const char* captionKey, int32_t /*count*/,
                                            const BookJobStep& step) override {
        calls.emplace_back(std::string("job ") + captionKey);
        std::vector<QivLibraryFile*> failed;
        for (QivLibraryFile* book = library.firstBook; book && !stopped; book = book->next)
            if (book->jobMark && !step(book)) failed.push_back(book);
        return failed;
    }
    std::span<std::u16string, 3> ProgressLines() override { return lines; }
    void ReportBooks(const char* key, const std::vector<QivLibraryFile*>& books) override {
        if (!books.empty()) reports.emplace_back(key, books);
    }
    void CommitEditPanel() override { calls.emplace_back("commit"); }
    void BeginTreeUpdate(LibraryTree tree) override { calls.push_back("begin " + std::to_string(int(tree))); }
    void EndTreeUpdate(LibraryTree tree) override { calls.push_back("end " + std::to_string(int(tree))); }
    void RefreshCurrentTreeNode() override { calls.emplace_back("refresh"); }
    void ShowCurrentBook() override { calls.emplace_back("show"); }
    void RepaintPreview() override { calls.emplace_back("preview"); }
    void SelectBook(QivLibraryFile* book) override {
        library.ClearViewSelection();
        book->selected = 1;
        library.focusedBook = book;
        calls.emplace_back("select");
    }
    bool LoadShownPreviewFailed(QivLibraryFile* /*book*/) override {
        calls.emplace_back("load preview");
        return true;
    }
    void FollowChangedBook(QivLibraryFile* /*book*/) override { calls.emplace_back("follow"); }
    QivLibraryIndexItem& FixedEntry(NodeKind kind) override { return fixed[size_t(kind)]; }
    void ImportQueuedBooks() override { calls.emplace_back("import"); }
    // the search and the list commands
    BookListServices& ListServices() override { return *listServices; }
    void ShowTreePage(LibraryTree tree) override { calls.push_back("page " + std::to_string(int(tree))); }
    // ---- the edit panel
    void FocusGrid() override { calls.emplace_back("focus grid"); }

    testsupport::TempDir books;
    QivLibrary library;
    QivLibraryCollection* own = nullptr;
    platform::Form owner;
    QMenuBar menuBar{&owner};
    LibraryMainWindow noMain;
    LibraryBulkServices noBulk;
    LibraryMountDialogs noDialogs;
    BookDetection noDetection;
    LibraryMainWindow* main = &noMain;
    LibraryBulkServices* bulk = &noBulk;
    LibraryMountDialogs* dialogs = &noDialogs;
    BookDetection* detection = &noDetection;
    TAA_Import* importWindow = nullptr;
    std::array<QivLibraryIndexItem, 22> fixed{};

    int longJobs = 0;
    bool closing = false;
    bool gridFocus = true;
    bool persistent = false;
    bool stoppable = false;
    bool stopped = false;           // Escape, or the program's close
    QivWideString folder;           // the folder the user chooses (empty: cancelled)
    QivWideString pickedName;       // the collection the user picks
    bool copyFails = false;         // CopyBookIntoLibrary fails
    int stopAfterCopies = 0;        // the job is stopped once this many books were copied in
    std::array<std::u16string, 3> lines;
    std::vector<std::string> calls;
    std::vector<std::u16string> copiedIn;
    bool everyCopyInAStoppableJob = true;  // under the long-job guard and stoppable
    std::vector<std::pair<std::string, std::vector<QivLibraryFile*>>> reports;
    // the search and the list commands
    BookListServices noServices;
    BookListServices* listServices = &noServices;

    // ---- sort sets, persistent selection, status bar, tree selection kept across starts
    BookOrder& Order() override { return order; }
    std::vector<GridColumn>& GridColumns() override { return columns; }
    void SetUpColumns() override { calls.emplace_back("set up columns"); }
    void ApplyColumns() override { calls.emplace_back("apply columns"); }
    void RefreshBookGrid() override { calls.emplace_back("refresh grid"); }
    int32_t GridRowHeight() const override { return rowHeight; }
    void RepaintGrid() override { calls.emplace_back("repaint grid"); }
    void ShowSortSetDown(int32_t set) override { calls.push_back("sort set down " + std::to_string(set)); }
    void ShowPersistentSelection(bool on) override { calls.push_back(on ? "marks shown" : "marks hidden"); }
    void SayInStatusBar(const char* key) override { calls.push_back(std::string("say ") + key); }
    void ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) override {
        statusTexts = texts;
        statusMarked = marked;
    }
    QivLibraryIndexItem* SelectedNodeEntry() override { return selectedEntry; }
    void SelectEntryNode(QivLibraryIndexItem& entry) override {
        selectedEntry = &entry;
        calls.push_back("select node " + std::to_string(entry.number));
    }
    void SelectFixedNode(NodeKind kind) override {
        selectedEntry = &fixed[size_t(kind)];
        calls.push_back("select fixed " + std::to_string(int(kind)));
    }
    void ShowGridRow(int32_t position) override { calls.push_back("row " + std::to_string(position)); }
    BookOrder order;
    std::vector<GridColumn> columns;
    int32_t rowHeight = 18;
    std::array<std::u16string, 6> statusTexts;
    bool statusMarked = false;
    QivLibraryIndexItem* selectedEntry = nullptr;  // of the active tree's selected node

    // ---- the opening of books and the filing of imported ones
    QivLibraryFile* FindLibraryCopy(const QivLibraryFile& /*book*/) override {
        calls.emplace_back("find copy");
        return libraryCopy;
    }
    QivLibraryFile* libraryCopy = nullptr;  // the own library's copy of an outside book

    // ---- the tree pages
    void SearchFoundBooks() override { calls.emplace_back("search found"); }

    // ---- the book grid
    void UpdateStatusBar() override { calls.emplace_back("status bar"); }
    void ShowInEditPanel(QivLibraryFile* book) override {
        panelBook = book;
        calls.emplace_back("panel");
    }
    int32_t ReadSortSet() override {
        calls.emplace_back("read sort set");
        return sortSet;
    }
    void CheckSortButtons() override { calls.emplace_back("check sort buttons"); }
    void OpenSelectedBook() override { calls.emplace_back("open"); }
    QivLibraryFile* panelBook = nullptr;  // the book the edit panel was last asked to show
    int32_t sortSet = 0;                  // the current sort set

    // ---- keys of the grid and the trees
    bool HandleShortcutKey(uint16_t virtualKey, Qt::KeyboardModifiers /*modifiers*/) override {
        calls.push_back("shortcut " + std::to_string(virtualKey));
        return shortcutRuns;
    }
    bool shortcutRuns = false;  // a key is some action's shortcut
    // ---- the edit panel's find buttons
    void FindPreset(const std::vector<LibrarySearchDialog::PresetRow>& rows) override {
        calls.emplace_back("find preset");
        presetRows = rows;
    }
    std::vector<LibrarySearchDialog::PresetRow> presetRows;

    // ---- the import commands
    void ShowImportWindow() override { calls.emplace_back("show import"); }
    void ShowNewestImport() override { calls.emplace_back("show newest"); }
    QivLibraryFile* StoredLastBook() override { return storedLast; }
    QivLibraryFile* storedLast = nullptr;  // the book the import stored last

private:
    int32_t Mark(bool ownOnly, bool onlyAvailable) {
        library.ClearJobMarks();
        int32_t count = 0;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
            const bool chosen = persistent ? book->persistentSelection != 0 : book->selected;
            if (!chosen || (onlyAvailable && book->unavailable) ||
                (ownOnly && book->CollectionKind() != QivLibraryCollection::kOwnLibrary))
                continue;
            book->jobMark = 1;
            count++;
        }
        return count;
    }
};

}  // namespace componentrig
