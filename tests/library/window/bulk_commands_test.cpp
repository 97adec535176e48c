// The library window's bulk commands over an own library of real book files: export with its
// time estimate, delete to the trash or for good, group edit, reading percent, repack, the copy
// into the library, the media exports and the window commands. The windows around them are fakes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "book/book_object.h"
#include "common/threads/progress.h"
#include "book/reading_state.h"
#include "catalogue/library_options.h"
#include "panel_rig.h"
#include "component_host_rig.h"
#include "tests/support/still_counter.h"

namespace {

namespace fs = std::filesystem;
using paneltest::Fields;
using paneltest::PanelRig;
using testsupport::WidePath;

// Goes through a UTF-16 path to the narrow string that the file system calls and the name
// comparisons in these tests use.
std::string Native(const QivWideString& path) { return fs::path(std::u16string(path.View())).string(); }

// Stands in for the main window: it notes the books it is told to open, reports the one a test
// calls open, and lets a test press Escape in the middle of a job.
class BulkMain : public paneltest::PanelMain {
public:
    // Null unless a test sets it, which means no book is being read.
    QivLibraryFile* OpenBook() const override { return open; }
    int OpenBookRecord(QivLibraryFile* record) override {
        opened.push_back(record);
        // Zero reports a successful opening.
        return 0;
    }
    std::vector<QivLibraryFile*> opened;
    // Sets the flag that the jobs look at between two books; no key event is sent.
    void PressEscape() { escapePressed_ = true; }
    QivLibraryFile* open = nullptr;
};

// Stands in for the dialogs, converters and jobs behind the bulk commands. Calls are noted in
// public fields, the answers come from fields a test sets beforehand, and the hooks let a test
// look at or change things while a command is still running.
class FakeBulk : public LibraryBulkServices {
public:
    bool ShowExportDialog(QivLibraryFile* first) override {
        // Noted before the answer is given, so a null exportFirst proves that the dialog was not
        // asked for at all, not merely cancelled.
        exportFirst = first;
        return exportOk;
    }
    void ExportBooksBatch(QivLibraryFile* book) override {
        exported.push_back(book);
        // The hook runs inside the job, so the progress texts it reads are those shown for this
        // very book.
        if (onExport) onExport(book);
    }
    void QuitConverters() override { convertersQuit++; }
    bool Confirmations() const override { return confirmations; }
    bool ConfirmDelete() override {
        confirmAsked++;
        // The hook runs before the answer, while the books to be deleted still exist and can be
        // looked at.
        if (onConfirm) onConfirm();
        return confirmYes;
    }
    bool DeleteToTrash() const override { return toTrash; }
    void CloseOpenBook(QivLibraryFile* book) override { closed.push_back(book); }
    // Keeps what the window would have shown and hands out the prepared answers in order. When
    // none are left a default answer goes back, which ends the editing after that window.
    BookEditAnswer EditBooks(const BookEditFields& values, bool nextEnabled) override {
        shown.push_back(values);
        nextShown.push_back(nextEnabled);
        BookEditAnswer answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        return answer;
    }
    // Gives the bounds a test has set, whatever book is asked about.
    bool OpenBookBounds(const QivLibraryFile*, uint64_t& start, uint64_t& end) const override {
        start = boundsStart;
        end = boundsEnd;
        return true;
    }
    // The two lists grow together, so equal indexes belong to the same move.
    void GoToPercent(uint64_t position, int32_t percent) override {
        movedTo.push_back(position);
        movedPercents.push_back(percent);
    }
    // Nothing is compressed: the book and level are noted, the hook runs, and the job is told that
    // it went well.
    bool RecompressLibraryBook(QivLibraryFile* book, int level) override {
        repacked.push_back(book);
        levels.push_back(level);
        if (onRepack) onRepack(book);
        return true;
    }
    // The audio and the video export share the same two answers, so one case can drive both.
    bool ShowAudioOptions() override { return optionsOk; }
    bool RunAudioJob() override { return jobCompleted; }
    bool TurnOffAfterAudio() const override { return turnOff; }
    bool ShowVideoOptions() override { return optionsOk; }
    bool RunVideoJob() override { return jobCompleted; }
    void SaveAll() override { saves++; }
    void CloseMainWindow() override { mainClosed++; }
    void ShutDownComputer() override { shutDowns++; }
    void ShowError(const std::u16string& text) override { errors.push_back(text); }

    // The defaults describe a user who agrees to everything and jobs that succeed; a test sets
    // just what differs.
    bool exportOk = true;
    QivLibraryFile* exportFirst = nullptr;
    std::vector<QivLibraryFile*> exported;
    std::function<void(QivLibraryFile*)> onExport;
    int convertersQuit = 0;
    // Off by default, so a delete goes ahead without a question unless a test turns confirmations
    // on.
    bool confirmations = false;
    bool confirmYes = true;
    int confirmAsked = 0;
    std::function<void()> onConfirm;
    bool toTrash = true;
    std::vector<QivLibraryFile*> closed;
    std::vector<BookEditFields> shown;
    std::vector<bool> nextShown;
    // Used up from the front, one for each edit window.
    std::vector<BookEditAnswer> answers;
    uint64_t boundsStart = 0, boundsEnd = 0;
    std::vector<uint64_t> movedTo;
    std::vector<int32_t> movedPercents;
    std::vector<QivLibraryFile*> repacked;
    std::vector<int> levels;
    std::function<void(QivLibraryFile*)> onRepack;
    bool optionsOk = true, jobCompleted = true, turnOff = false;
    int saves = 0, mainClosed = 0, shutDowns = 0;
    std::vector<std::u16string> errors;
};

// Puts the two fakes in place of the panel rig's main window and bulk services. The books
// themselves are real files, so saves, renames and deletes can be checked on disk.
struct BulkRig : PanelRig {
    BulkRig() {
        window.mainWindow = &bulkMain;
        window.bulk = &fake;
    }
    // n books "bN.ibk" titled "Title N", listed under "All books".
    std::vector<QivLibraryFile*> AddBooks(int n) {
        // Titles take the letters from A on: book 0 is "Title A" in b0.ibk, book 2 is "Title C" in
        // b2.ibk. One letter for each book means n should stay within 26.
        std::vector<QivLibraryFile*> added;
        for (int i = 0; i < n; i++)
            added.push_back(AddBook("b" + std::to_string(i) + ".ibk",
                                    {{33, u"Author"}, {34, u"Title " + std::u16string(1, char16_t(u'A' + i))}}));
        // The node is selected after the books are added, so that the list holds them all.
        window.treePages().SelectFixedNode(kNodeAllBooks);
        return added;
    }
    // The listed books of positions chosen as the only selected ones.
    void SelectRows(std::initializer_list<int> rows) {
        // The positions are looked up in the index, so it has to be rebuilt before they are used.
        window.library.BuildViewIndex();
        window.library.ClearViewSelection();
        // These are zero-based list positions, one less than the row numbers OpenBookAtRow takes.
        for (int row : rows) window.library.viewIndex[size_t(row)]->selected = 1;
        // The first position given also becomes the current book, so the list of rows must not be
        // empty.
        window.library.focusedBook = window.library.viewIndex[size_t(*rows.begin())];
    }
    // The grid with the keyboard focus, as the export and delete commands want it.
    void FocusGrid() {
        // A widget gets the keyboard focus only in a shown, active window, so these steps come
        // first, and the pending events are handled before a command asks who has the focus.
        window.show();
        window.activateWindow();
        window.grid().DrawGrid1->setFocus();
        QApplication::processEvents();
    }
    BulkMain bulkMain;
    FakeBulk fake;
};

// ---- export -----------------------------------------------------------------------------------

TEST(BulkExport, TimeLeftFromTheThirdBookWhenTheFitHoldsAndStaysBelowAHundredHours) {
    struct Case {
        const char* name;
        // Sizes as the records hold them, in text form; they are the weights of the estimate.
        std::vector<std::string> sizes;
        std::vector<double> seconds;  // per book
        // The second progress line as it stands at the start of each book, before that book has
        // taken any time.
        std::vector<std::u16string> lineTwo;
    };
    // In the well defined case 100 takes 1 s and 300 takes 3 s, so the remaining 500 + 500 give 10
    // s, and 5 s once the third is done. Equal sizes can't tell a fixed cost from one that grows
    // with size. In the last case 100000000 s is far over a hundred hours, so nothing is shown.
    const Case cases[] = {
        {"two books: never", {"100", "300"}, {1, 3}, {u"", u""}},
        // seconds = 0.01 x size: after two books the fit is exact, 1 + 2 x 4 seconds left...
        {"well defined", {"100", "300", "500", "500"}, {1, 3, 5, 5}, {u"", u"", u"Time left - 0:00:10", u"Time left - 0:00:05"}},
        {"near-singular: equal sizes", {"100", "100", "100"}, {1, 1, 1}, {u"", u"", u""}},
        {"a hundred hours", {"1", "2", "100000000"}, {1, 2, 1}, {u"", u"", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BulkRig rig;
        // The clock stands still unless the test advances it, which makes the estimates exact and
        // independent of the machine.
        testsupport::StillCounter counter;
        std::vector<QivLibraryFile*> books = rig.AddBooks(int(c.sizes.size()));
        // The size on the record is replaced; the small files on disk stay as they are.
        for (size_t i = 0; i < books.size(); i++) books[i]->sizeText = c.sizes[i];
        rig.window.library.BuildViewIndex();
        for (QivLibraryFile* book : rig.window.library.viewIndex) book->selected = 1;
        std::vector<std::u16string> seen;
        rig.fake.onExport = [&](QivLibraryFile* book) {
            // The text is read before the clock moves, so each entry shows what was known from the
            // books already finished.
            seen.push_back(rig.window.components().progressTexts[1]);
            for (size_t i = 0; i < books.size(); i++)
                if (books[i] == book) counter.Advance(c.seconds[i]);
        };
        rig.FocusGrid();
        rig.window.components().bulk().ToolButtonExportClick();
        EXPECT_EQ(seen, c.lineTwo);
        // The converters are ended once for the whole command, not once for each book.
        EXPECT_EQ(rig.fake.convertersQuit, 1);
    }
}

TEST(BulkExport, TargetsFollowThePersistentSelectionAndTheCollectionKinds) {
    BulkRig rig;
    std::vector<QivLibraryFile*> own = rig.AddBooks(2);
    QivLibrary& library = rig.window.library;
    std::vector<QivLibraryFile*> outside;
    // One book from each kind of outside collection. None of them has a file, which doesn't
    // matter, as the fake export just notes the record.
    for (int32_t kind : {QivLibraryCollection::kMountedFolder, QivLibraryCollection::kMountedIndex,
                         QivLibraryCollection::kBookList}) {
        auto* collection = new QivLibraryCollection(&library, kind, u"Outside");
        outside.push_back(new QivLibraryFile(&library, nullptr, collection, "1", WidePath("/nowhere/x.ibk")));
    }
    for (QivLibraryFile* book : outside) library.AddToView(book);
    // Every listed book is selected, so whatever is left out below was left out by the command.
    for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed) book->selected = 1;
    // An unavailable book is no target, in either kind of selection.
    own[1]->unavailable = 1;
    rig.FocusGrid();

    rig.window.components().bulk().ToolButtonExportClick();
    // From the plain selection the own book and the mounted folder's book are taken; those of the
    // index and the book list are not.
    EXPECT_EQ(rig.fake.exported, (std::vector<QivLibraryFile*>{own[0], outside[0]}));

    rig.fake.exported.clear();
    rig.window.components().sortAndSelection().persistentSelection = 1;
    // The persistent marks are set over the whole library and not just the displayed list. They
    // are separate from the plain selection, which is still in place.
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) book->persistentSelection = 1;
    rig.window.components().bulk().ToolButtonExportClick();
    // With the persistent selection in force the books of the index and the book list are exported
    // too, while the unavailable one still stays out.
    EXPECT_EQ(rig.fake.exported, (std::vector<QivLibraryFile*>{own[0], outside[0], outside[1], outside[2]}));
}

TEST(BulkExport, EscapeStopsAfterTheBookInProgressAndCancelStillEndsTheConverters) {
    BulkRig rig;
    rig.AddBooks(3);
    rig.SelectRows({0, 1, 2});
    // Escape comes while the first book is being exported. That book is finished, and the other
    // two are not begun.
    rig.fake.onExport = [&](QivLibraryFile*) { rig.bulkMain.PressEscape(); };
    rig.FocusGrid();
    rig.window.components().bulk().ToolButtonExportClick();
    EXPECT_EQ(rig.fake.exported.size(), 1u);
    EXPECT_FALSE(rig.bulkMain.EscapePressed());  // cleared on the way out

    rig.fake.exported.clear();
    // The dialog is now cancelled: no book is exported.
    rig.fake.exportOk = false;
    rig.window.components().bulk().ToolButtonExportClick();
    EXPECT_TRUE(rig.fake.exported.empty());
    // One ending for each of the two commands, so the cancelled one ended the converters as well.
    EXPECT_EQ(rig.fake.convertersQuit, 2);
}

TEST(BulkCommands, ExportAndDeleteWantTheGridsFocusEditDoesNot) {
    BulkRig rig;
    std::vector<QivLibraryFile*> books = rig.AddBooks(2);
    rig.SelectRows({0});
    rig.window.show();
    rig.window.activateWindow();
    // A disabled editor can't take the focus, so it is enabled first. The focus then lies outside
    // the grid although a book is selected.
    rig.window.components().editPanel().TntEditTitle->setEnabled(true);
    rig.window.components().editPanel().TntEditTitle->setFocus();
    QApplication::processEvents();
    rig.window.components().bulk().ToolButtonExportClick();
    rig.window.components().bulk().ToolButtonDeleteClick();
    // The export dialog was not shown, so the command turned back before asking anything.
    EXPECT_EQ(rig.fake.exportFirst, nullptr);
    EXPECT_EQ(rig.window.library.bookCount, 2);
    rig.window.components().bulk().ToolButtonEditClick();
    // The edit window came up with the focus still in the title field.
    EXPECT_EQ(rig.fake.shown.size(), 1u);
}

// ---- delete -----------------------------------------------------------------------------------

class DataHome {
public:
    // Points the user's data folder at a folder of the test for as long as the object lives, so
    // that deleted books land in a trash there and not in that of whoever runs the test.
    explicit DataHome(const std::string& path) {
        const char* old = getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        if (old) saved_ = old;
        setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    // Puts the old value back. A variable that was not set before is removed, because an empty one
    // is not the same as none.
    ~DataHome() {
        if (had_)
            setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

private:
    std::string saved_;
    bool had_ = false;
};

// Returns what follows "Path=" in a trash info file, the place the file was deleted from. A file
// that is missing or has no such line gives an empty text.
std::string InfoPath(const std::string& infoFile) {
    std::ifstream in(infoFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Path=", 0) == 0) return line.substr(5);
    return {};
}

TEST(BulkDelete, OwnFilesGoToTheTrashOrForGoodOutsideFilesStay) {
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash ? "to the trash" : "for good");
        BulkRig rig;
        testsupport::TempDir data;
        // Must be in place before the delete command runs, since the trash is looked for under
        // this folder.
        const DataHome home(data.Path().string());
        std::vector<QivLibraryFile*> books = rig.AddBooks(2);
        // A connected outside library's book: its record goes, its file stays.
        testsupport::TempDir outsideFolder;
        const fs::path outsideFile = outsideFolder.Path() / "x.ibk";
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream(outsideFile) << "kept";
        auto* collection = new QivLibraryCollection(&rig.window.library, QivLibraryCollection::kMountedFolder, u"Out");
        auto* outside = new QivLibraryFile(&rig.window.library, nullptr, collection, "4", WidePath(outsideFile.string()));
        rig.window.library.AddToView(outside);
        // The path is copied now, because the command destroys the record. Later the old pointer
        // is compared but not read through.
        const std::string ownPath = Native(books[0]->path);
        rig.SelectRows({0});
        outside->selected = 1;
        rig.fake.toTrash = toTrash;
        // The book to be deleted is also the one being read, so the command has to have it closed.
        rig.bulkMain.open = books[0];
        rig.FocusGrid();
        rig.window.components().bulk().ToolButtonDeleteClick();

        // Of three records two were selected: the own one and the outside one. Both are gone and
        // the second own book remains.
        EXPECT_EQ(rig.window.library.bookCount, 1);
        EXPECT_EQ(rig.window.library.firstBook, books[1]);
        EXPECT_EQ(rig.fake.closed, std::vector<QivLibraryFile*>{books[0]});
        EXPECT_FALSE(fs::exists(ownPath));
        EXPECT_TRUE(fs::exists(outsideFile));
        const fs::path trashed = data.Path() / "Trash/files" / fs::path(ownPath).filename();
        // The file leaves the books folder either way; it turns up in the trash only in the first
        // pass.
        EXPECT_EQ(fs::exists(trashed), toTrash);
        if (toTrash) {
            char resolved[PATH_MAX];
            // The info file holds the path with its links resolved, while the temporary folder may
            // be reached through a link, so the expected path is resolved as well.
            ASSERT_NE(realpath(fs::path(ownPath).parent_path().c_str(), resolved), nullptr);
            EXPECT_EQ(InfoPath((data.Path() / "Trash/info" / (trashed.filename().string() + ".trashinfo")).string()),
                      std::string(resolved) + "/" + fs::path(ownPath).filename().string());
        }
        EXPECT_TRUE(rig.fake.errors.empty());
    }
}

TEST(BulkDelete, AFileThatCannotGoKeepsItsRecordAndIsNamed) {
    BulkRig rig;
    std::vector<QivLibraryFile*> books = rig.AddBooks(2);
    // A folder where the book file was: erasing it as a file fails whoever runs the test.
    const std::string path = Native(books[1]->path);
    fs::remove(path);
    fs::create_directory(path);
    // The file inside keeps the folder from being removed as an empty one.
    std::ofstream(path + "/inside") << "x";
    rig.SelectRows({0, 1});
    rig.fake.toTrash = false;
    rig.FocusGrid();
    rig.window.components().bulk().ToolButtonDeleteClick();
    // The failure of one book doesn't hold back the other: b0 is deleted, while b1 keeps its
    // record because its file could not go.
    EXPECT_EQ(rig.window.library.bookCount, 1);
    EXPECT_EQ(rig.window.library.firstBook, books[1]);
    ASSERT_EQ(rig.fake.errors.size(), 1u);
    // One message covers the whole command and names just the book that stayed.
    EXPECT_NE(rig.fake.errors[0].find(u"b1.ibk"), std::u16string::npos);
    EXPECT_EQ(rig.fake.errors[0].find(u"b0.ibk"), std::u16string::npos);
}

TEST(BulkDelete, TheBookMovingUpBecomesCurrentAndConfirmationsAsk) {
    struct Case {
        const char* name;
        std::initializer_list<int> rows;
        int current;  // the title letter of the current book; 0: the list's own first
    };
    // Of A, B, C and D the first case deletes B and C; D moves up to position 1 and becomes
    // current. The second deletes C and D, and nothing is left below to move up.
    const Case cases[] = {
        {"two adjacent", {1, 2}, 'D'},
        {"the last two", {2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BulkRig rig;
        rig.fake.toTrash = false;
        rig.AddBooks(4);
        rig.SelectRows(c.rows);
        rig.FocusGrid();
        rig.window.components().bulk().ToolButtonDeleteClick();
        QivLibrary& library = rig.window.library;
        ASSERT_EQ(library.viewCount, 2);
        int selected = 0;
        // Adds up the selection flags, so the sum is the number of selected books.
        for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed) selected += book->selected;
        if (c.current) {
            ASSERT_NE(library.focusedBook, nullptr);
            EXPECT_EQ(library.focusedBook->title.ToWideString(), std::u16string(u"Title ") + char16_t(c.current));
            EXPECT_EQ(library.focusedBook->viewPosition, 1);
            // The new current book must also be the only selected one, so that a second delete
            // would hit just what the user sees marked.
            EXPECT_EQ(selected, 1);
        } else {
            // With nothing to move up, the list has either no current book or its first one.
            EXPECT_TRUE(library.focusedBook == nullptr || library.focusedBook->viewPosition == 0);
        }
    }

    BulkRig rig;
    rig.AddBooks(1);
    rig.SelectRows({0});
    rig.fake.confirmations = true;
    // The question is asked once and answered with no, so the book has to stay.
    rig.fake.confirmYes = false;
    rig.FocusGrid();
    rig.window.components().bulk().ToolButtonDeleteClick();
    EXPECT_EQ(rig.fake.confirmAsked, 1);
    EXPECT_EQ(rig.window.library.bookCount, 1);
}

// "Select New Duplicates" chosen from the menu while the tree has the focus: the list takes the
// focus, and "Delete the Books" asks for and deletes exactly the two copies imported before the
// last one.
TEST(BulkDelete, TheDuplicatesSelectedAreWhatDeleteRemoves) {
    BulkRig rig;
    rig.fake.toTrash = false;
    rig.fake.confirmations = true;
    // Equal author and title are what makes the three books copies of one another.
    const Fields copy = {{33, u"Author"}, {34, u"Twice told"}};
    QivLibraryFile* first = rig.AddBook("first.ibk", copy);
    QivLibraryFile* last = rig.AddBook("last.ibk", copy);
    QivLibraryFile* middle = rig.AddBook("middle.ibk", copy);
    QivLibraryFile* other = rig.AddBook("other.ibk", {{33, u"Author"}, {34, u"Told once"}});
    // The dates differ from the order of adding: "last" is added second but has the newest date.
    // So the copy kept has to be chosen by date.
    first->dateAdded = "2024-01-05  10:00:00";
    last->dateAdded = "2024-03-01  10:00:00";
    middle->dateAdded = "2024-02-10  10:00:00";
    other->dateAdded = "2024-01-01  10:00:00";
    rig.window.treePages().SelectFixedNode(kNodeDuplicates);
    rig.window.show();
    rig.window.activateWindow();
    // The focus starts in the tree, from where a delete would be refused; selecting the duplicates
    // must move it to the grid.
    rig.window.treePages().ActiveTreeView()->setFocus();
    QApplication::processEvents();
    // The three copies are listed; "Told once" is not among them.
    ASSERT_EQ(rig.window.library.viewCount, 3);

    rig.window.findChild<QAction*>("SelectNewDuplicates1")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(rig.window.grid().DrawGrid1->hasFocus());
    std::vector<QivLibraryFile*> asked;
    // The selection is collected when the question is asked, since the selected records no longer
    // exist after the delete.
    rig.fake.onConfirm = [&] {
        for (QivLibraryFile* book = rig.window.library.firstDisplayed; book; book = book->nextDisplayed)
            if (book->selected) asked.push_back(book);
    };
    rig.window.findChild<QAction*>("DeletetheBooks1")->trigger();
    EXPECT_EQ(rig.fake.confirmAsked, 1);
    // Both lists are sorted by address, so the order in which the books are listed doesn't matter.
    std::sort(asked.begin(), asked.end());
    std::vector<QivLibraryFile*> copies = {first, middle};
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(asked, copies);
    ASSERT_EQ(rig.window.library.bookCount, 2);
    // The newest copy and the book without copies are what remains.
    for (QivLibraryFile* book = rig.window.library.firstBook; book; book = book->next)
        EXPECT_TRUE(book->path.View().ends_with(u"last.ibk") || book->path.View().ends_with(u"other.ibk"))
            << Native(book->path);
}

// ---- group edit -------------------------------------------------------------------------------

TEST(BulkEdit, CommonValuesShowAndOnlyModifiedFieldsChange) {
    BulkRig rig;
    // The series text holds the name and the number with a backslash between them: "Saga\1" is
    // number 1 of Saga.
    QivLibraryFile* a = rig.AddBook("a.ibk", {{33, u"Same"}, {34, u"First"}, {39, u"Saga\\1"}});
    QivLibraryFile* b = rig.AddBook("b.ibk", {{33, u"Same"}, {34, u"Second"}, {39, u"Saga\\2"}});
    QivLibraryFile* c = rig.AddBook("c.ibk", {{33, u"Same"}, {34, u"Third"}});
    rig.window.treePages().SelectFixedNode(kNodeAllBooks);
    rig.SelectRows({0, 1, 2});
    BookEditAnswer answer;
    answer.ok = true;
    // Only the number is flagged as modified. The other values of the answer are empty and must
    // not be written over the books' own.
    answer.numberModified = true;
    // The blanks around the number are there to be trimmed.
    answer.values.number = QivWideString(u" 5 ");
    rig.fake.answers = {answer};
    rig.window.components().bulk().ToolButtonEditClick();

    // A group gets one window for all its books.
    ASSERT_EQ(rig.fake.shown.size(), 1u);
    // The titles and numbers differ between the books and show as empty; the shared author shows
    // as it is.
    EXPECT_EQ(rig.fake.shown[0].title.ToWideString(), u"");
    EXPECT_EQ(rig.fake.shown[0].authors.ToWideString(), u"Same");
    EXPECT_EQ(rig.fake.shown[0].number.ToWideString(), u"");
    EXPECT_FALSE(rig.fake.nextShown[0]);  // OK+Next and Cancel+Next off for a group
    // The name of the series stays and its number is replaced: "Saga\1" and "Saga\2" both become
    // "Saga\5".
    EXPECT_EQ(a->fullSeries.ToWideString(), u"Saga\\5");
    EXPECT_EQ(b->fullSeries.ToWideString(), u"Saga\\5");
    // This book has no series name, so the number stands alone without a backslash.
    EXPECT_EQ(c->fullSeries.ToWideString(), u"5");
    EXPECT_EQ(a->title.ToWideString(), u"First");
    EXPECT_EQ(b->title.ToWideString(), u"Second");
}

TEST(BulkEdit, NextWalksOnAndTheLastRowEnds) {
    BulkRig rig;
    std::vector<QivLibraryFile*> books = rig.AddBooks(3);
    rig.SelectRows({1});
    // Neither ok nor a modified field: the walk goes on and the book is left as it was.
    BookEditAnswer cancelNext;
    cancelNext.next = true;
    BookEditAnswer okNext;
    okNext.ok = true;
    okNext.next = true;
    okNext.titleModified = true;
    okNext.values.title = QivWideString(u"  New  ");
    // Answers for three windows, though the walk begins at row 1 of 0 to 2 and so has just two
    // books before it.
    rig.fake.answers = {cancelNext, okNext, okNext};
    rig.window.components().bulk().ToolButtonEditClick();

    // Rows 1 and 2, then the end of the list: the third answer is never asked for.
    ASSERT_EQ(rig.fake.shown.size(), 2u);
    EXPECT_TRUE(rig.fake.nextShown[0]);
    EXPECT_EQ(rig.fake.shown[0].title.ToWideString(), u"Title B");
    EXPECT_EQ(rig.fake.shown[1].title.ToWideString(), u"Title C");
    // Title B was passed with Cancel and keeps its title; Title C was passed with OK and takes the
    // trimmed new one.
    EXPECT_EQ(books[1]->title.ToWideString(), u"Title B");
    EXPECT_EQ(books[2]->title.ToWideString(), u"New");
    EXPECT_FALSE(books[2]->changed);  // saved
}

// ---- reading percent, rename, repack ------------------------------------------------------------

TEST(BulkPercent, PositionOfAPercent) {
    struct Case {
        uint64_t start, end;
        double percent;
        uint64_t position;
    };
    // The end is exclusive, so 100 percent is the last position: 99 for 0 to 100. Half of 10 to
    // 110 is 10 + 99 / 2 = 59.5, cut to 59. An empty or reversed range gives its start.
    const Case cases[] = {
        {0, 100, 0, 0}, {0, 100, 100, 99}, {10, 110, 50, 59}, {7, 7, 100, 7}, {7, 3, 100, 7}, {0, 1, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentPosition(c.start, c.end, c.percent), c.position) << c.start << " " << c.end << " " << c.percent;
}

// Reads the position back from the book file itself, not from the library record. A file that
// can't be opened gives -1 and leaves textLength as it was.
int64_t StoredBookPosition(QivLibraryFile* book, uint64_t& textLength) {
    QivBookObject object(&LibraryBookFileServices);
    if (object.OpenFailed(book)) return -1;
    textLength = object.textLength;
    return StoredPosition(object.options, -2);
}

TEST(BulkPercent, StartAndEndAreStoredInTheBookAndTheBookBeingReadMovesAtOnce) {
    BulkRig rig;
    std::vector<QivLibraryFile*> books = rig.AddBooks(2);
    rig.SelectRows({0});
    rig.window.components().bulk().SetPercentat1001Click();
    uint64_t length = 0;
    const int64_t end = StoredBookPosition(books[0], length);
    // 100 percent is stored as the last position of the text, one less than its length.
    EXPECT_EQ(end, int64_t(length) - 1);
    // A text of one unit would have the same start and end, and the two commands could not be told
    // apart.
    EXPECT_GT(length, 1u);
    EXPECT_EQ(books[0]->percentRead, 100);
    EXPECT_FALSE(books[0]->changed);
    rig.SelectRows({0});
    rig.window.components().bulk().SetPercentat01Click();
    EXPECT_EQ(StoredBookPosition(books[0], length), 0);
    EXPECT_EQ(books[0]->percentRead, 0);

    // The second book is now the one being read, with bounds of 10 to 110 reported by the fake.
    rig.bulkMain.open = books[1];
    rig.fake.boundsStart = 10;
    rig.fake.boundsEnd = 110;
    rig.SelectRows({1});
    rig.window.components().bulk().SetPercentat1001Click();
    // 110 is exclusive, so the open book is moved to 109.
    EXPECT_EQ(rig.fake.movedTo, std::vector<uint64_t>{109});
    EXPECT_EQ(rig.fake.movedPercents, std::vector<int32_t>{100}) << "the open book keeps the percent set";
    EXPECT_EQ(books[1]->percentRead, 100);
    EXPECT_TRUE(rig.fake.errors.empty());
}

TEST(BulkPercent, ABookThatCannotBeSavedIsNamed) {
    BulkRig rig;
    std::vector<QivLibraryFile*> books = rig.AddBooks(2);
    // The record stays in the library while its file is gone, so the save has to fail for this
    // book.
    fs::remove(Native(books[1]->path));
    rig.SelectRows({0, 1});
    rig.window.components().bulk().SetPercentat1001Click();
    ASSERT_EQ(rig.fake.errors.size(), 1u);
    EXPECT_NE(rig.fake.errors[0].find(u"b1.ibk"), std::u16string::npos);
    EXPECT_EQ(rig.fake.errors[0].find(u"b0.ibk"), std::u16string::npos);
    // The failed book is also marked as unavailable.
    EXPECT_TRUE(books[1]->unavailable);
}

TEST(BulkPercent, ASaveCutShortNamesTheBookAndLeavesItsFile) {
    BulkRig rig;
    std::vector<QivLibraryFile*> books = rig.AddBooks(1);
    // Safe saves: the copy that would replace the book file is cut short half way.
    rig.window.library.libraryOptions.SetChildInt(LibraryOptions::kIdBookSaving, 0);
    const std::string path = Native(books[0]->path);
    const auto size = fs::file_size(path);
    std::ifstream in(path, std::ios::binary);
    // The whole file is kept so that it can be compared byte for byte after the failed save.
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rig.SelectRows({0});
    // A lowered file size limit holds for the whole process and can't be raised again without
    // privileges, so the command runs in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends a child that hangs after a minute; the parent then sees a signal instead of a
        // normal exit and fails.
        alarm(60);
        // Without this the signal sent at the limit would kill the child. Ignored, the write
        // returns an error that the save has to deal with.
        signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are half the size of the book, so writing a full copy
        // can't succeed.
        const rlimit limit{size / 2, size / 2};
        setrlimit(RLIMIT_FSIZE, &limit);
        rig.window.components().bulk().SetPercentat1001Click();
        // The parent can't see the child's objects, so the child checks the message itself and
        // reports the outcome as its exit code.
        const bool named = rig.fake.errors.size() == 1 && rig.fake.errors[0].find(u"b0.ibk") != std::u16string::npos;
        // Leaves at once without running destructors, which would otherwise remove the temporary
        // folder the parent still needs.
        _exit(named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream again(path, std::ios::binary);
    // The half-written copy must not have replaced or touched the book file.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
}

TEST(BulkRepack, TimeLeftFromElapsedTimeAndEscapeLeavesTheRest) {
    BulkRig rig;
    testsupport::StillCounter counter;
    std::vector<QivLibraryFile*> books = rig.AddBooks(4);
    rig.window.library.libraryOptions.SetChildInt(LibraryOptions::kIdCompressionLevel, 6);
    rig.SelectRows({0, 1, 2, 3});
    std::vector<std::u16string> lineTwo, lineThree;
    // Both lines are read at the start of a book and then 5 s pass, so entry 2 is the state after
    // two books and 10 s.
    rig.fake.onRepack = [&](QivLibraryFile*) {
        lineTwo.push_back(rig.window.components().progressTexts[1]);
        lineThree.push_back(rig.window.components().progressTexts[2]);
        counter.Advance(5);
    };
    rig.window.components().bulk().RepacktheBooks1Click();
    ASSERT_EQ(lineTwo.size(), 4u);
    // Before the first book is done there is no time to calculate from.
    EXPECT_EQ(lineTwo[0], u"");
    // 10 s for two books is 5 s each, and two books are left.
    EXPECT_EQ(lineTwo[2], u"Time left - 0:00:10");  // four books, two done in 10 s
    // The third line names the book in hand without its extension.
    EXPECT_EQ(lineThree[0], u"b0");
    // The level set in the library options is the one handed to the service.
    EXPECT_EQ(rig.fake.levels[0], 6);

    rig.fake.repacked.clear();
    // The new hook presses Escape during the first book, so the other three stay as they are.
    rig.fake.onRepack = [&](QivLibraryFile*) { rig.bulkMain.PressEscape(); };
    rig.SelectRows({0, 1, 2, 3});
    rig.window.components().bulk().RepacktheBooks1Click();
    EXPECT_EQ(rig.fake.repacked.size(), 1u);
}

TEST(BulkRename, BooksTakeTheTemplatesNamesAndThoseThatCannotAreNamedWithTheReason) {
    struct Case {
        const char* what;
        // In the template %A stands for the author and %T for the title; a backslash leads into a
        // sub-folder.
        std::u16string pattern;
        // Given relative to the books folder. In the failing case the book keeps its old name.
        std::string renamed;  // the book's name afterwards
        std::u16string error;
    };
    const Case cases[] = {
        {"a name in the books folder", u"%A - %T", "Author - Title A.ibk", u""},
        {"a sub-folder that is not there", u"%A\\%T", "b0.ibk",
         u"These books could not be renamed; they keep their names:\r\nb0.ibk: there is no folder "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BulkRig rig;
        std::vector<QivLibraryFile*> books = rig.AddBooks(1);
        rig.window.library.libraryOptions.SetChildTextWide(LibraryOptions::kIdBookNameTemplate, c.pattern);
        rig.SelectRows({0});
        rig.window.components().bulk().RenametheBooks1Click();
        EXPECT_EQ(fs::relative(Native(books[0]->path), rig.books.Path()).string(), c.renamed);
        // The record and the disk must agree: whatever name the record holds, the file is there.
        EXPECT_TRUE(fs::exists(Native(books[0]->path)));
        if (c.error.empty()) {
            EXPECT_TRUE(rig.fake.errors.empty());
            continue;
        }
        ASSERT_EQ(rig.fake.errors.size(), 1u);
        // Only the beginning is compared, because the folder's path follows and differs from run
        // to run.
        EXPECT_EQ(rig.fake.errors[0].substr(0, c.error.size()), c.error);
        EXPECT_NE(rig.fake.errors[0].find(u"Author"), std::u16string::npos) << "the folder is named";
    }
}

// Stands in for the progress window: the captions it was opened with or given later.
class CaptionLog : public platform::ProgressWindow {
public:
    // Registers itself for its own lifetime; the destructor takes it out again, so no later job
    // reports to a destroyed window.
    CaptionLog() { SetProgressWindow(this); }
    ~CaptionLog() { SetProgressWindow(nullptr); }
    // Opening captions and later changes go into one list, which shows the order in which the user
    // would see them.
    void Open(const platform::ProgressLayout& layout) override { captions.push_back(layout.caption); }
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
    void RepaintBar() override {}
    void RepaintArea() override {}
    void BringToFront() override {}
    void SetCaption(const std::u16string& caption) override { captions.push_back(caption); }
    void Close() override {}
    std::vector<std::u16string> captions;
};

// The jobs over many books show their progress; the program's close, which waits for a running
// job, stops each after the book in hand and says so.
TEST(BulkJobs, EachShowsItsProgressAndStopsAfterTheBookInHandWhenTheProgramCloses) {
    struct Case {
        std::u16string caption;
        // Starts the job in the way its menu command does.
        std::function<void(TAA_Library&)> run;
        // How many of the books the job changed.
        std::function<int(const std::vector<QivLibraryFile*>&, FakeBulk&)> done;
    };
    // Counts the books that pass the given test, for the jobs whose result can be read from the
    // records.
    auto count = [](const std::vector<QivLibraryFile*>& books, const std::function<bool(const QivLibraryFile&)>& test) {
        return int(std::count_if(books.begin(), books.end(), [&](const QivLibraryFile* b) { return test(*b); }));
    };
    // Repacking is counted by the calls the fake received, since it changes no record. The other
    // three jobs run for real and are counted by what they changed.
    const Case cases[] = {
        {u"Repacking", [](TAA_Library& w) { w.components().bulk().RepacktheBooks1Click(); },
         [](const std::vector<QivLibraryFile*>&, FakeBulk& fake) { return int(fake.repacked.size()); }},
        {u"Renaming the books", [](TAA_Library& w) { w.components().bulk().RenametheBooks1Click(); },
         [&](const std::vector<QivLibraryFile*>& books, FakeBulk&) {
             return count(books, [](const QivLibraryFile& b) {
                 // The files start out as b0.ibk to b2.ibk, so a name beginning with the author
                 // shows that the book was renamed.
                 return fs::path(Native(b.path)).filename().string().starts_with("Author");
             });
         }},
        {u"Setting the reading percent", [](TAA_Library& w) { w.components().bulk().SetPercentat1001Click(); },
         [&](const std::vector<QivLibraryFile*>& books, FakeBulk&) {
             return count(books, [](const QivLibraryFile& b) { return b.percentRead == 100; });
         }},
        {u"Resetting the reading time", [](TAA_Library& w) { w.components().copies().ResetReadTime1Click(); },
         [&](const std::vector<QivLibraryFile*>& books, FakeBulk&) {
             return count(books, [](const QivLibraryFile& b) { return b.readingTime.empty(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption.begin(), c.caption.end()));
        BulkRig rig;
        CaptionLog progress;
        std::vector<QivLibraryFile*> books = rig.AddBooks(3);
        // Gives the reset job something to clear; without it all three books would count as done
        // from the start.
        for (QivLibraryFile* book : books) book->SetReadTime("01:02:03");
        rig.SelectRows({0, 1, 2});
        EXPECT_FALSE(rig.window.HoldCloseForLongJob()) << "no job: the close goes ahead";
        // The close comes while the job lets pending events through after its first book.
        bool held = false;
        // The timer can't fire until events are handled, and that happens first inside the job. So
        // the close arrives while the job is running.
        QTimer::singleShot(0, [&] { held = rig.window.HoldCloseForLongJob(); });
        c.run(rig.window);
        // True tells the close to wait for the job.
        EXPECT_TRUE(held);
        // (The rename then saves what it changed under a progress window of its own.)
        ASSERT_GE(progress.captions.size(), 2u);
        EXPECT_EQ(progress.captions[0], c.caption);
        EXPECT_EQ(progress.captions[1], u"Closing after the current book");
        // The book in hand was finished and the other two were not begun.
        EXPECT_EQ(c.done(books, rig.fake), 1);
        // The first line still counts from the three books chosen, not from the one that was done.
        EXPECT_EQ(rig.window.components().progressTexts[0], u"File - 1 / 3");
        EXPECT_EQ(rig.window.components().progressTexts[1], u"Closing after the current book") << "in place of the time left";
        EXPECT_FALSE(rig.window.HoldCloseForLongJob()) << "the job has ended";
        EXPECT_FALSE(rig.window.components().LongJobRunning());
    }
}

// A close's request to stop lasts only as long as that close: a close that the program refused
// after the request (reading aloud had begun) stops no later job, and one refused while the job
// still runs lets the job go on under its own caption.
TEST(BulkJobs, AStopRequestEndsWithTheCloseThatMadeIt) {
    // Counts the books at 100 percent, to see how far a percent job has come.
    auto percentSet = [](const std::vector<QivLibraryFile*>& books) {
        return std::count_if(books.begin(), books.end(), [](const QivLibraryFile* b) { return b->percentRead == 100; });
    };
    {
        SCOPED_TRACE("the close held, then refused when it came back");
        BulkRig rig;
        std::vector<QivLibraryFile*> books = rig.AddBooks(3);
        rig.SelectRows({0, 1, 2});
        // The close asks to stop during the first repack, as in the test above.
        QTimer::singleShot(0, [&] { rig.window.HoldCloseForLongJob(); });
        rig.window.components().bulk().RepacktheBooks1Click();
        ASSERT_EQ(rig.fake.repacked.size(), 1u) << "the job stops after the book in hand";
        // The program decides not to close after all, and this takes the request back.
        rig.window.CloseRefused();
        rig.fake.repacked.clear();
        rig.SelectRows({0, 1, 2});
        rig.window.components().bulk().RepacktheBooks1Click();
        // With the request gone the same job runs through all three books.
        EXPECT_EQ(rig.fake.repacked.size(), 3u);
        rig.SelectRows({0, 1, 2});
        rig.window.components().bulk().SetPercentat1001Click();
        // A job of another kind is not held back either.
        EXPECT_EQ(percentSet(books), 3);
    }
    {
        SCOPED_TRACE("the close held, and never coming back");
        BulkRig rig;
        std::vector<QivLibraryFile*> books = rig.AddBooks(3);
        rig.SelectRows({0, 1, 2});
        // Here CloseRefused is not called: the request is simply left behind when the job ends.
        QTimer::singleShot(0, [&] { rig.window.HoldCloseForLongJob(); });
        rig.window.components().bulk().RepacktheBooks1Click();
        ASSERT_EQ(rig.fake.repacked.size(), 1u);
        rig.SelectRows({0, 1, 2});
        rig.window.components().bulk().SetPercentat1001Click();
        EXPECT_EQ(percentSet(books), 3) << "the next job starts without the old request";
    }
    {
        SCOPED_TRACE("the close refused while the job runs");
        BulkRig rig;
        CaptionLog progress;
        rig.AddBooks(3);
        rig.SelectRows({0, 1, 2});
        // The request and its withdrawal come in one event, so the job sees the request already
        // taken back when it looks again.
        QTimer::singleShot(0, [&] {
            rig.window.HoldCloseForLongJob();
            rig.window.CloseRefused();
        });
        rig.window.components().bulk().RepacktheBooks1Click();
        EXPECT_EQ(rig.fake.repacked.size(), 3u) << "no close waits for the job: it goes on";
        const std::vector<std::u16string> captions = {u"Repacking", u"Closing after the current book", u"Repacking"};
        // The closing caption shows in between, and the job's own caption then returns.
        EXPECT_EQ(progress.captions, captions);
        // The second line has to go back to the job as well, not just the caption.
        EXPECT_NE(rig.window.components().progressTexts[1], u"Closing after the current book");
    }
}

// ---- copy into the library ----------------------------------------------------------------------

TEST(BulkCopy, ACopyTakesTheFirstFreeNumberedName) {
    BulkRig rig;
    testsupport::TempDir outside;
    rig.AddBook("b.ibk", {{34, u"Source"}});
    const QivWideString source = WidePath((outside.Path() / "b.ibk").string());
    // The source lies outside but has the same file name as a book already in the library, so the
    // plain name is taken and each copy needs a number.
    fs::copy_file(rig.books.Path() / "b.ibk", Native(source));
    // A user's own file of the name a copy once went through stays.
    testsupport::WriteAll(rig.books / "b -  01.ibk.part", std::string("mine"));
    std::vector<std::string> names;
    // Ten copies take the numbers from one digit to two.
    for (int i = 0; i < 10; i++) {
        QivLibraryFile* copy = rig.window.components().CopyBookIntoLibrary(source, false);
        ASSERT_NE(copy, nullptr);
        // The name comes from the record's path, so it shows what the library will look for later.
        names.push_back(fs::path(Native(copy->path)).filename().string());
        EXPECT_EQ(copy->title.ToWideString(), u"Source");
    }
    // The number has at least two digits and follows a dash and two blanks; the tenth copy keeps
    // the same form.
    EXPECT_EQ(names.front(), "b -  01.ibk");
    EXPECT_EQ(names[8], "b -  09.ibk");
    EXPECT_EQ(names.back(), "b -  10.ibk");
    // The file is neither overwritten nor removed, although its name is that of the first copy
    // plus ".part".
    EXPECT_EQ(testsupport::ReadText(rig.books / "b -  01.ibk.part"), "mine");
}

TEST(BulkCopy, AnOutsideLibrarysBookOpensAsItsCopy) {
    BulkRig rig;
    testsupport::TempDir outsideFolder;
    // The book is first made in the library and then moved out, which gives a real book file in
    // the outside folder.
    rig.AddBook("m.ibk", {{34, u"Mounted"}});
    fs::rename(rig.books.Path() / "m.ibk", outsideFolder.Path() / "m.ibk");
    QivLibrary& library = rig.window.library;
    // Deleting the record takes it out of the library as well, so it starts without an own book
    // and the copy made later is the only one.
    delete library.firstBook;
    auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kMountedFolder, u"Outside");
    // Filed as the scan of an outside books folder files it: with the record its file holds.
    QivOpt record;
    record.SetChildTextWide(34, u"Mounted");
    auto* mounted = new QivLibraryFile(&library, &record, collection, "1", WidePath((outsideFolder.Path() / "m.ibk").string()));
    library.AddToView(mounted);
    library.BuildViewIndex();
    // The outside book is the only one listed, so it is in row 1.
    rig.window.components().opening().OpenBookAtRow(1);
    ASSERT_EQ(rig.bulkMain.opened.size(), 1u);
    QivLibraryFile* copy = rig.bulkMain.opened[0];
    // What gets opened is the new record of the own library, not the outside one.
    EXPECT_EQ(copy->CollectionKind(), QivLibraryCollection::kOwnLibrary);
    EXPECT_EQ(copy->title.ToWideString(), u"Mounted");
    // The file was copied, not moved: it is now in both places.
    EXPECT_TRUE(fs::exists(rig.books.Path() / "m.ibk"));
    EXPECT_TRUE(fs::exists(outsideFolder.Path() / "m.ibk"));

    // A second opening finds the copy.
    rig.bulkMain.opened.clear();
    library.BuildViewIndex();
    // The row is taken from the book's position, because the list may have changed when the copy
    // was filed.
    rig.window.components().opening().OpenBookAtRow(mounted->viewPosition + 1);
    EXPECT_EQ(rig.bulkMain.opened, std::vector<QivLibraryFile*>{copy});
    int32_t own = 0;
    // Each comparison adds 1 for a book of the own library. A sum of one means that the second
    // opening made no further copy.
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        own += book->CollectionKind() == QivLibraryCollection::kOwnLibrary;
    EXPECT_EQ(own, 1);

    // A copy that cannot be made (the book's file is gone) opens nothing and says so.
    auto* gone = new QivLibraryFile(&library, &record, collection, "1", WidePath((outsideFolder.Path() / "gone.ibk").string()));
    library.AddToView(gone);
    rig.bulkMain.opened.clear();
    library.BuildViewIndex();
    rig.window.components().opening().OpenBookAtRow(gone->viewPosition + 1);
    EXPECT_TRUE(rig.bulkMain.opened.empty());
    ASSERT_EQ(rig.fake.errors.size(), 1u);
    EXPECT_NE(rig.fake.errors[0].find(u"gone.ibk"), std::u16string::npos);
    // The failed copy leaves no file of that name in the books folder.
    EXPECT_FALSE(fs::exists(rig.books.Path() / "gone.ibk"));
}

TEST(BulkCopy, ACopyCutShortFilesNothing) {
    BulkRig rig;
    testsupport::TempDir outside;
    // A source of 64 KiB, more than the child may write.
    const fs::path source = outside.Path() / "big.ibk";
    std::ofstream(source) << std::string(65536, 'x');
    // Taken before the fork, so the child can compare its own library with it.
    const int32_t before = rig.window.library.bookCount;
    // The limit would stay with the whole test program, so the copy is tried in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored a write past the limit returns an error instead of ending the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        QivLibraryFile* copy = rig.window.components().CopyBookIntoLibrary(WidePath(source.string()), false);
        // The exit code tells the parent what went wrong: 1 if a record came back, 2 if the
        // library grew although none was returned, and 0 if nothing was filed.
        _exit(copy ? 1 : (rig.window.library.bookCount == before ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Neither the copy nor a part of it stays in the books folder.
    EXPECT_TRUE(fs::is_empty(rig.books.Path()));
}

// ---- media export, save, close, visual options --------------------------------------------------

TEST(BulkMedia, TheComputerTurnsOffOnlyAfterACompletedAudioJob) {
    struct Case {
        bool optionsOk, completed, turnOff;
        int shutDowns;
    };
    // Options accepted, job completed and turning off chosen are all needed. Each of the last
    // three cases takes away one of them, and the computer stays on.
    const Case cases[] = {
        {true, true, true, 1}, {true, false, true, 0}, {false, true, true, 0}, {true, true, false, 0},
    };
    for (const Case& c : cases) {
        BulkRig rig;
        rig.AddBooks(1);
        rig.SelectRows({0});
        rig.fake.optionsOk = c.optionsOk;
        rig.fake.jobCompleted = c.completed;
        rig.fake.turnOff = c.turnOff;
        rig.FocusGrid();
        rig.window.components().bulk().ExporttheBookstoWAVMP31Click();
        EXPECT_EQ(rig.fake.shutDowns, c.shutDowns);
        // The work is saved exactly when the computer is to be turned off, so nothing open is
        // lost.
        EXPECT_EQ(rig.fake.saves, c.shutDowns);
        // Holds for the cancelled options and the unfinished job too.
        EXPECT_EQ(rig.fake.convertersQuit, 1);
        // The picture export uses the same answers, yet the number of shutdowns must not grow.
        rig.window.components().bulk().ExportImageSequence1Click();
        EXPECT_EQ(rig.fake.shutDowns, c.shutDowns);
    }

    // With no chosen book no window shows, and the converters still end.
    BulkRig rig;
    rig.AddBooks(1);
    // The grid has the focus but no book is chosen, so the command gets past the focus check and
    // finds nothing to export.
    rig.window.library.ClearViewSelection();
    rig.FocusGrid();
    rig.window.components().bulk().ExporttheBookstoWAVMP31Click();
    EXPECT_EQ(rig.fake.convertersQuit, 1);
}

TEST(BulkWindow, SaveAllAndCloseApplication) {
    BulkRig rig;
    rig.window.show();
    rig.window.components().bulk().SaveAll1Click();
    EXPECT_EQ(rig.fake.saves, 1);
    // Closes the library window and passes the close on to the main window.
    rig.window.components().bulk().CloseApplication1Click();
    EXPECT_FALSE(rig.window.isVisible());
    EXPECT_EQ(rig.fake.mainClosed, 1);
}

TEST(BulkVisualOptions, TheRowHeightFollowsTheFontOnlyWhenItChanges) {
    BulkRig rig;
    QivOpt& options = rig.window.library.libraryOptions;
    options.SetChildInt(LibraryOptions::kIdFontSize, 12);
    // The persistent selection adds the mark column, which then comes first and is the one
    // measured below.
    rig.window.components().sortAndSelection().persistentSelection = 1;
    rig.window.ApplyVisualOptions();
    const int height = rig.window.grid().DrawGrid1->verticalHeader()->defaultSectionSize();
    // The row is two pixels higher than the font, and the mark column four pixels wider than the
    // row.
    EXPECT_EQ(height, QFontMetrics(rig.window.grid().DrawGrid1->font()).height() + 2);
    ASSERT_FALSE(rig.window.grid().columns.empty());
    EXPECT_EQ(rig.window.grid().columns[0].width, height + 4);  // the mark column

    // The same font again leaves the columns as they are.
    rig.window.grid().columns[0].width = 77;
    rig.window.ApplyVisualOptions();
    EXPECT_EQ(rig.window.grid().columns[0].width, 77);
}

// The component alone: no command starts while a long job runs or the window closes, and those of
// the grid's books none without the grid's focus; nothing is committed, shown or asked for. Those
// held back by the grid's focus say why in the status bar.
TEST(BulkCommandsComponent, NoCommandRunsDuringALongJobOrTheCloseOrWithoutTheGridsFocus) {
    struct Case {
        const char* command;
        std::function<void(BulkCommands&)> run;
        // True for the commands that refuse to start when the grid lacks the keyboard focus.
        bool needsGrid;
    };
    const Case commands[] = {
        {"export", [](BulkCommands& b) { b.ToolButtonExportClick(); }, true},
        {"delete", [](BulkCommands& b) { b.ToolButtonDeleteClick(); }, true},
        {"edit", [](BulkCommands& b) { b.ToolButtonEditClick(); }, false},
        {"rename", [](BulkCommands& b) { b.RenametheBooks1Click(); }, false},
        {"repack", [](BulkCommands& b) { b.RepacktheBooks1Click(); }, false},
        {"percent", [](BulkCommands& b) { b.SetPercent(100); }, false},
        {"audio", [](BulkCommands& b) { b.MediaExport(true); }, true},
        {"pictures", [](BulkCommands& b) { b.MediaExport(false); }, true},
    };
    // Each pass puts one of these obstacles in the way and leaves the other two out, so a refusal
    // can be traced to its cause.
    enum Refusal { kLongJob, kClosing, kNoGridFocus };
    for (const Case& c : commands)
        for (Refusal refusal : {kLongJob, kClosing, kNoGridFocus}) {
            // The commands that don't need the grid would run here, so this pairing is left out.
            if (refusal == kNoGridFocus && !c.needsGrid) continue;
            SCOPED_TRACE(std::string(c.command) + " refusal " + std::to_string(int(refusal)));
            // A host without a window: it holds a library and notes what the commands ask of it.
            componentrig::FakeComponentHost host;
            QivLibraryFile* book = host.AddBook("b.ibk", {{34, u"Title"}});
            // The book is selected and displayed, so a command has something to work on and only
            // the obstacle can stop it.
            book->selected = book->displayed = true;
            host.longJobs = refusal == kLongJob;
            host.closing = refusal == kClosing;
            host.gridFocus = refusal != kNoGridFocus;
            // Made after the host is set up, and it works through that host alone.
            BulkCommands bulk(host);
            c.run(bulk);
            // A missing grid focus gives the hint to select books first and no other call. A
            // running job or a close is refused without a word.
            EXPECT_EQ(host.calls, refusal == kNoGridFocus ? std::vector<std::string>{"say TextSelectBooksFirst"}
                                                          : std::vector<std::string>{});
            // The book must not have been marked for a job either, as a refused command would
            // otherwise leave a trace for the next one.
            EXPECT_EQ(book->jobMark, 0);
            EXPECT_EQ(host.library.bookCount, 1);
        }
}

}  // namespace
