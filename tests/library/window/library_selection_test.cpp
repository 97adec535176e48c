// The library window's status bar, sort sets, tree selection kept across starts, persistent
// selection, and the grid's and trees' keys, mouse buttons and wheel driven through QTest.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "fake_catalogue.h"
#include "component_host_rig.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_grid_model.h"
#include "library/window/library_shortcuts.h"
#include "library/window/library_window.h"
#include "library/window/status_bar.h"
#include "platform/forms/key_codes.h"
#include "platform/forms/status_notice.h"
#include "tests/support/qt_environment.h"

namespace {


using window_test::kAuthors;
using window_test::kCategories;
using window_test::kTitle;

// Stands in for the window's text lookup and is passed to StatusPanelTexts as a callback. A key
// outside the table gives "?", so a panel that asked for a wrong key would show it in the compared
// text instead of passing with an empty label.
std::u16string English(const std::string& key) {
    static const std::pair<const char*, const char16_t*> kTexts[] = {
        {"Status_1", u"Total: "}, {"Status_6", u"Listed: "}, {"Status_2", u"Selected: "},
        {"Status_3", u"Size: "},  {"Status_4", u"Marked: "}, {"Status_5", u"Marked size: "},
    };
    for (const auto& [k, text] : kTexts)
        if (key == k) return text;
    return u"?";
}

// ---- status bar -------------------------------------------------------------------------------

TEST(StatusBar, SizesInBytesAndKilobytesRoundedUp) {
    // Kilobytes are the bytes divided by 1024 and rounded up: 1025 is one kilobyte and one byte,
    // hence 2KB, and a single byte already counts as 1KB. Zero alone stays 0KB.
    struct Case {
        int64_t bytes;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, u"S 0  (0KB)"},
        {1, u"S 1  (1KB)"},
        {1024, u"S 1024  (1KB)"},
        {1025, u"S 1025  (2KB)"},
        {1536, u"S 1536  (2KB)"},
    };
    for (const Case& c : cases) EXPECT_EQ(SizePanelText(u"S ", c.bytes), c.text) << c.bytes;
}

// Four of the five books are put in the view, so Total and Listed differ. Each listed book then
// breaks one rule of the counts or sizes, except "sound", whose 1536 bytes are all that either
// size panel may show.
TEST(StatusBar, CorruptedBooksAreCountedAmongTheSelectedButNotSizedAndNeverAmongTheMarked) {
    window_test::FakeCatalogue c;
    QivLibraryFile* sound = c.Add({{kTitle, u"sound"}});
    QivLibraryFile* corrupted = c.Add({{kTitle, u"corrupted"}});
    QivLibraryFile* unsized = c.Add({{kTitle, u"unsized"}});
    QivLibraryFile* missing = c.Add({{kTitle, u"missing"}});
    // In the catalogue but not added to the view, which makes Total 5 while Listed stays 4.
    c.Add({{kTitle, u"unlisted"}});
    missing->sizeText = "-1";  // its file was not found
    sound->sizeText = "1536";
    corrupted->sizeText = "100";
    corrupted->unavailable = 1;
    unsized->sizeText = "12x";  // not a number: size 0
    for (QivLibraryFile* book : {sound, corrupted, unsized, missing}) c.library.AddToView(book);
    // Three books count as selected, yet only one adds to the size. Adding the corrupted book's
    // 100 would give 1636, and taking the missing book's "-1" as a number would give 1535 instead
    // of 1536.
    sound->selected = corrupted->selected = missing->selected = 1;
    // The corrupted book's mark is not counted, which leaves "sound" and "unsized" for the 2. The
    // "12x" adds nothing: reading its leading digits would make the marked size 1548.
    corrupted->persistentSelection = unsized->persistentSelection = sound->persistentSelection = 1;

    const auto texts = StatusPanelTexts(c.library, true, English);
    EXPECT_EQ(texts[0], u"Total: 5");
    EXPECT_EQ(texts[1], u"Listed: 4");
    EXPECT_EQ(texts[2], u"Selected: 3");
    EXPECT_EQ(texts[3], u"Size: 1536  (2KB)");
    EXPECT_EQ(texts[4], u"Marked: 2");
    EXPECT_EQ(texts[5], u"Marked size: 1536  (2KB)");

    // The books still carry their marks here. The flag alone empties the two marked panels.
    const auto plain = StatusPanelTexts(c.library, false, English);
    EXPECT_EQ(plain[4], u"");
    EXPECT_EQ(plain[5], u"");
}

// ---- the window over a few books --------------------------------------------------------------

struct Window {
    TAA_Library window;
    QivLibraryCollection* own;
    // In order of creation, so books[1] is "b". Tests compare these pointers with focusedBook to
    // tell which book was chosen.
    std::vector<QivLibraryFile*> books;

    // Books "a" to the count's letter under folder "/lib/", each with an author and a category.
    explicit Window(int count = 3) {
        // The order matters: the options are filled before the books are made, and both are in
        // place before the columns are set up from the options and the "All books" node lists the
        // books.
        own = new QivLibraryCollection(&window.library, QivLibraryCollection::kOwnLibrary, u"own");
        own->folder = QivWideString(u"/lib/");
        InitLibraryDefaultSettings(window.library.libraryOptions, QivWideString());
        for (int i = 0; i < count; i++) {
            // A count above 26 runs past "z", which is fine for a 16-bit unit: with 200 books the
            // last one is 97 + 199 = 296, still a title of one character that differs from the
            // others.
            const std::u16string letter(1, char16_t(u'a' + i));
            QivOpt record;
            record.SetChildTextWide(kTitle, letter);
            record.SetChildTextWide(kAuthors, u"Author " + letter);
            record.SetChildTextWide(kCategories, u"Category " + letter);
            books.push_back(new QivLibraryFile(&window.library, &record, own, "10", QivWideString(u"/lib/" + letter + u".ibk")));
        }
        window.grid().SetUpColumns();
        // Listing the node also leaves one book selected, which is why tests that need an exact
        // selection call ClearViewSelection first.
        window.treePages().SelectFixedNode(kNodeAllBooks);
    }
    // Reads the tree of the page now in front, so a node chosen on another page is not seen here
    // until that page is switched to.
    QTreeWidgetItem* Current() { return window.treePages().ActiveTreeView()->currentItem(); }
    QTreeWidgetItem* Fixed(NodeKind kind) { return static_cast<QTreeWidgetItem*>(window.FixedEntry(kind).treeNode); }
    // Null when no author of that name is in the index, so callers assert on the result before
    // they use it.
    QTreeWidgetItem* AuthorNode(const char16_t* name) {
        QivLibraryIndexItem* entry = window.library.authorTreeIndex.Find(name);
        return entry ? static_cast<QTreeWidgetItem*>(entry->treeNode) : nullptr;
    }
    // The identifiers in the grid's present column order. Two such lists compare unequal as soon
    // as one column has moved.
    std::vector<int32_t> ColumnIds() const {
        std::vector<int32_t> ids;
        for (const GridColumn& c : window.grid().columns) ids.push_back(c.id);
        return ids;
    }
    // Gathers rows from the books' own selected flags, not from the table's Qt selection, in
    // ascending order of the view.
    std::vector<int> Selected() const {
        std::vector<int> rows;
        for (size_t i = 0; i < window.library.viewIndex.size(); i++)
            if (window.library.viewIndex[i]->selected) rows.push_back(int(i));
        return rows;
    }
};

// A plain window has the marked panels hidden and empty. Turning the mode on must show them at
// once, even with no book marked, and the count then reads 0.
TEST(StatusBarPanels, TheMarkedPanelsShowOnlyWithThePersistentSelection) {
    Window w;
    w.window.components().sortAndSelection().UpdateStatusBar();
    EXPECT_EQ(w.window.frame().statusPanels[0]->text(), "Total books: 3");
    EXPECT_EQ(w.window.frame().statusPanels[2]->text(), "Selected books: 1");
    EXPECT_GT(w.window.frame().statusPanels[3]->width(), 0);
    for (size_t i : {4, 5}) {
        EXPECT_TRUE(w.window.frame().statusPanels[i]->isHidden()) << i;
        EXPECT_EQ(w.window.frame().statusPanels[i]->text(), "") << i;
    }
    w.window.components().sortAndSelection().SetPersistentSelection(true);
    EXPECT_FALSE(w.window.frame().statusPanels[4]->isHidden());
    EXPECT_EQ(w.window.frame().statusPanels[4]->text(), "Marked books: 0");
    // The width is measured in the status bar's own font, since metrics of another font would not
    // match. A text 90 pixels wide needs a panel of 98.
    const QFontMetrics metrics(w.window.frame().TntStatusBar1->font());
    EXPECT_EQ(w.window.frame().statusPanels[5]->width(), metrics.horizontalAdvance(w.window.frame().statusPanels[5]->text()) + 8);
}

// ---- sort sets --------------------------------------------------------------------------------

TEST(SortSets, ChoosingTheCurrentSetAgainKeepsAManualColumnChange) {
    Window w;
    const std::vector<int32_t> before = w.ColumnIds();
    // The move below takes the column at index 2, so at least three are needed.
    ASSERT_GE(before.size(), 3u);
    // Moves the third column to the front, as a drag of its heading would. The new order then has
    // to survive both ways of choosing set A.
    w.window.grid().GridColumnMoved(2, 0);
    const std::vector<int32_t> moved = w.ColumnIds();
    ASSERT_NE(moved, before);
    // Set A is already the current one. Choosing it again must not rebuild the columns from what
    // the set held before the move.
    w.window.components().sortAndSelection().ToolButtonSortAClick();
    EXPECT_EQ(w.ColumnIds(), moved);

    // Going through B and back tells more than the click above: the moved order must have been
    // kept for set A to come back with it.
    w.window.components().sortAndSelection().ToolButtonSortBClick();  // another set, then back
    // The sets are counted from zero: A is 0, B is 1 and C is 2.
    EXPECT_EQ(w.window.components().sortAndSelection().currentSortSet, 1);
    w.window.components().sortAndSelection().ToolButtonSortAClick();
    EXPECT_EQ(w.ColumnIds(), moved);
}

// A heading order and a sort set exclude each other. The heading click releases button A, and
// choosing C then drops the heading order, so one source decides the order at a time.
TEST(SortSets, ChoosingASetDropsTheHeadingOrderAndReleasesTheOtherButtons) {
    Window w;
    w.window.grid().GridHeadingClick(1);
    // Zero stands for no heading order, so the click must have left another value or the later
    // check for 0 would prove nothing.
    ASSERT_NE(w.window.order.headingColumn, 0);
    EXPECT_FALSE(w.window.findChild<QAction*>("ToolButtonSortA")->isChecked()) << "a heading click releases A";
    w.window.components().sortAndSelection().ToolButtonSortCClick();
    EXPECT_EQ(w.window.order.headingColumn, 0);
    const char* buttons[] = {"ToolButtonSortA", "ToolButtonSortB", "ToolButtonSortC"};
    for (int k = 0; k < 3; k++) EXPECT_EQ(w.window.findChild<QAction*>(buttons[k])->isChecked(), k == 2) << k;
    // The saved values must name the same set as the checked button, 2 for C.
    EXPECT_EQ(w.window.Values().sortButton, 2);
}

// ---- tree selection ---------------------------------------------------------------------------

TEST(TreeSelection, SavedKindsComeBackAsTheirNodes) {
    // The kind and text are what a previous run saved, and expected is where the selection must
    // land. Kinds that cannot be restored fall back to "All books", while a missing author or
    // category falls back to the heading node of its group.
    struct Case {
        int32_t kind;
        const char16_t* text;
        NodeKind expected;  // kNodeAuthor: the author node named text
    };
    const Case cases[] = {
        {kNodeFound, u"", kNodeAllBooks},           // rebuilt on demand
        {kNodeMarked, u"", kNodeAllBooks},
        {99, u"", kNodeAllBooks},                   // unknown
        {kNodeLastBooks, u"", kNodeLastBooks},
        {kNodeAuthor, u"Nobody", kNodeAuthors},     // a vanished author
        {kNodeCategory, u"Nowhere", kNodeCategories},
        {kNodeAuthor, u"AUTHOR B", kNodeAuthor},    // found without regard to case
    };
    for (const Case& c : cases) {
        Window w;
        // The constructor has already selected "All books". Starting from another node makes sure
        // that an expected "All books" comes from the restore and is not simply left over.
        w.window.treePages().SelectFixedNode(kNodeDuplicates);
        w.window.components().sortAndSelection().RestoreTreeSelection(c.kind, QivWideString(c.text), QivWideString());
        // The author is looked up by the name as the book has it, although the case passes "AUTHOR
        // B". Both must lead to the same node.
        QTreeWidgetItem* expected = c.expected == kNodeAuthor ? w.AuthorNode(u"Author b") : w.Fixed(c.expected);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(w.Current(), expected) << c.kind;
        // The page has to change along with the node: a current item in a tree that is not in
        // front would not be what the user sees.
        EXPECT_EQ(w.window.treePages().ActiveTreeView(), expected->treeWidget()) << c.kind;
    }
}

// The saved book is a file name without its folder and is matched without regard to case, so
// "B.IBK" finds "/lib/b.ibk" at row 1.
TEST(TreeSelection, TheSavedBookBecomesTheOnlySelectedOneUnlessItIsGone) {
    Window w;
    SortAndSelection& sorting = w.window.components().sortAndSelection();
    sorting.RestoreTreeSelection(kNodeAllBooks, QivWideString(), QivWideString(u"B.IBK"));
    EXPECT_EQ(w.window.library.focusedBook, w.books[1]);
    EXPECT_EQ(w.Selected(), (std::vector<int>{1}));

    // A name that matches no book must leave both the focused book and the selected flags alone,
    // not clear them or jump to the first row.
    sorting.RestoreTreeSelection(kNodeAllBooks, QivWideString(), QivWideString(u"gone.ibk"));
    EXPECT_EQ(w.window.library.focusedBook, w.books[1]) << "the selection stays as it was";
    EXPECT_EQ(w.Selected(), (std::vector<int>{1}));
}

// Two windows are built one after the other, and only the values pass between them. Nodes and
// books are looked up anew in the second window, because the pointers of the first are gone by
// then.
TEST(TreeSelection, ARestartSelectsTheNodeAndBookSelectedAtClose) {
    // Declared outside the block so that it outlives the first window.
    LibraryWindowValues saved;
    {
        Window before;
        QTreeWidgetItem* node = before.AuthorNode(u"Author c");
        ASSERT_NE(node, nullptr);
        // The page is switched first, so that the node is then selected in the tree that is in
        // front.
        before.window.treePages().TntPageControl->setCurrentWidget(node->treeWidget());
        before.window.treePages().SelectTreeNode(node);
        before.window.grid().SelectBook(before.books[2]);
        saved = before.window.Values();
        EXPECT_EQ(saved.treeKind, kNodeAuthor);
        // The book is saved by its file name alone, without the "/lib/" of its path, which is the
        // form the restore looks for.
        EXPECT_EQ(saved.treeSecond, QivWideString(u"c.ibk"));
    }
    Window after;
    after.window.ApplyValues(saved);
    EXPECT_EQ(after.Current(), after.AuthorNode(u"Author c"));
    EXPECT_EQ(after.window.library.focusedBook, after.books[2]);
}

// ---- the commands of the chosen books right after a start --------------------------------------

// The window as after a start: "All books" listed with the book selected at the last close, at
// the width the configuration gives (0: its smallest), and the keyboard focus where the showing
// puts it, not in the grid.
struct StartedWindow : Window {
    // Left out, the width is the default of a fresh LibraryWindowValues. Passing 0 asks for the
    // narrowest window.
    explicit StartedWindow(int32_t width = LibraryWindowValues().width) {
        LibraryWindowValues saved;
        saved.width = width;
        saved.treeKind = kNodeAllBooks;
        saved.treeSecond = QivWideString(u"c.ibk");
        saved.placementStored = 0;
        // The values go in before the window is shown, as at a start, so the restored selection is
        // in place while the focus falls wherever the showing puts it.
        window.ApplyValues(saved);
        window.ShowWindow();
        // A constructor cannot use the ASSERT macros, which return from the function, so a window
        // that fails to become active is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Delivers the focus and layout events still waiting, so tests read the settled state.
        QApplication::processEvents();
    }
    const platform::StatusNotice& Notice() { return *window.frame().statusNotice; }
    // Runs the menu item or tool button of the name; false when there is none to run.
    bool Run(const char* command) {
        auto* action = window.findChild<QAction*>(command);
        // Triggering a disabled action does nothing in Qt. Returning false tells that apart from a
        // command that ran and held itself back.
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        QApplication::processEvents();
        return true;
    }
};

// Each command of the chosen books (menu item or tool button) is held back there by the grid's
// focus, and says why in the status bar instead of doing nothing without a word: with a book
// selected, how to give the list the focus and keep it selected.
TEST(AfterAStart, EveryCommandHeldBackByTheGridsFocusSaysWhyInTheStatusBar) {
    const char* const commands[] = {
        "ExporttheBooks1",
        "ExporttheBookstoWAVMP3Files1",
        "ExportImageSequence1",
        "ExportOriginalBook1",
        "CopytheBooks1",
        "CopytheBooksfromtheCollection1",
        "ExportListoftheBookstoDatabase1",
        "ExportListoftheBookstoDatabasefromtheCollection1",
        "ExportListoftheBookstoHTML1",
        "ExportListoftheBookstoHTMLfromtheCollection1",
        "DeletetheBooks1",
        "ToolButtonDelete",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        // A new window for each command: a notice left from the previous one would otherwise count
        // as this one's.
        StartedWindow w;
        // Row 2 is "c.ibk", the book restored from the saved values. With no book selected the
        // notice would have another text.
        ASSERT_EQ(w.Selected(), (std::vector<int>{2}));
        ASSERT_EQ(w.window.frame().statusPanels[2]->text(), "Selected books: 1");
        ASSERT_FALSE(w.window.grid().DrawGrid1->hasFocus());
        ASSERT_TRUE(w.Notice().isHidden());

        ASSERT_TRUE(w.Run(command));
        EXPECT_FALSE(w.Notice().isHidden());
        EXPECT_EQ(w.Notice().text(), "Give the list the focus: Tab or a click on its empty part keeps the selection");
        EXPECT_EQ(w.window.library.bookCount, 3) << "nothing deleted";
        // The command must stop before it opens a dialog, which would also block the test.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The notice's two ways give the list the focus and keep the books selected; with none selected
// the notice asks for a selection.
TEST(AfterAStart, TheNoticeOfSelectedBooksNamesWaysThatKeepThem) {
    for (const bool tab : {true, false}) {
        SCOPED_TRACE(tab ? "Tab" : "a click below the rows");
        StartedWindow w;
        QivLibrary& library = w.window.library;
        // Joins the restored row 2. With two books selected, a way of moving the focus that cuts
        // the selection down to one row is caught.
        library.viewIndex[0]->selected = 1;
        ASSERT_EQ(w.Selected(), (std::vector<int>{0, 2}));
        // Puts the focus in the tree first, so both ways start outside the grid and Tab has a
        // known starting point.
        w.window.treePages().ActiveTreeView()->setFocus();
        QApplication::processEvents();
        if (tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else {
            // Three pixels above the lower edge of the viewport, well below three rows. A click on
            // a row would select that row and lose the other.
            QWidget* rows = w.window.grid().DrawGrid1->viewport();
            QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(rows->width() / 2, rows->height() - 3));
        }
        QApplication::processEvents();
        EXPECT_TRUE(w.window.grid().DrawGrid1->hasFocus());
        EXPECT_EQ(w.Selected(), (std::vector<int>{0, 2}));
    }

    StartedWindow w;
    // With the selection cleared, the same command has to ask for books rather than for the focus.
    w.window.library.ClearViewSelection();
    ASSERT_TRUE(w.Run("DeletetheBooks1"));
    EXPECT_EQ(w.Notice().text(), "Select the books in the list first");
}

// The notice is whole in the smallest window, where the panels leave it little room: it lies over
// them at the status bar's width while it shows, and keeps that width when the window is widened.
TEST(AfterAStart, TheStatusBarsNoticeIsWholeInTheSmallestWindowInEachLanguage) {
    for (const int language : {platform::kEnglish, platform::kRussian}) {
        SCOPED_TRACE(language == platform::kEnglish ? "English" : "Russian");
        // The language is global to the forms, so it is set before the window is built, and it is
        // put back to English after the loop for the tests that follow.
        platform::SetFormsLanguage(language);
        StartedWindow w(0);
        const QWidget& bar = *w.window.frame().TntStatusBar1;
        // The 0 asked for is raised to the window's minimum, which confirms that the notice is
        // tried in the tightest case.
        EXPECT_EQ(w.window.width(), w.window.minimumWidth());
        EXPECT_TRUE(w.Run("ExporttheBooks1"));
        EXPECT_EQ(w.Notice().text().toStdU16String(), w.window.GetText("TextFocusListFirst"));
        // A label narrower than its size hint would cut the text, so its width must reach at least
        // the hint.
        EXPECT_GE(w.Notice().width(), w.Notice().sizeHint().width()) << "cut";
        EXPECT_TRUE(bar.rect().contains(w.Notice().geometry()));

        w.window.resize(w.window.width() + 200, w.window.height());
        QApplication::processEvents();
        // After widening by 200 the notice covers the bar exactly, so it follows the resize and
        // does not keep its first geometry.
        EXPECT_EQ(w.Notice().geometry(), bar.rect());
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

// ---- persistent selection ---------------------------------------------------------------------

TEST(PersistentSelection, TheMarkColumnComesOnceAndGoesWithTheMode) {
    Window w;
    const size_t plain = w.window.grid().columns.size();
    w.window.components().sortAndSelection().SetPersistentSelection(true);
    // A second call with the mode already on must change nothing: the grid gets one column more,
    // not two.
    w.window.components().sortAndSelection().SetPersistentSelection(true);
    ASSERT_EQ(w.window.grid().columns.size(), plain + 1);
    EXPECT_EQ(w.window.grid().columns[0].id, kMarkColumn);
    // The column is at least as wide as a row is high, plus 4: rows of 20 pixels need 24 or more.
    EXPECT_GE(w.window.grid().columns[0].width, w.window.grid().DrawGrid1->verticalHeader()->defaultSectionSize() + 4);
    EXPECT_TRUE(w.window.findChild<QAction*>("Select1")->isEnabled());
    EXPECT_TRUE(w.window.findChild<QAction*>("ToolButtonCheck")->isChecked());
    // The button toggles, so with the mode on this click turns it off, takes the column away and
    // disables the commands again.
    w.window.components().sortAndSelection().ToolButtonCheckClick();
    EXPECT_EQ(w.window.grid().columns.size(), plain);
    EXPECT_NE(w.window.grid().columns[0].id, kMarkColumn);
    EXPECT_FALSE(w.window.findChild<QAction*>("Invert1")->isEnabled());
}

TEST(PersistentSelection, SelectDeselectAndInvertChangeOnlyTheSelectedBooks) {
    Window w(5);
    w.window.components().sortAndSelection().SetPersistentSelection(true);
    auto& view = w.window.library.viewIndex;
    // One character per row, "x" for marked, so that a whole state can be compared at a glance.
    const auto marks = [&] {
        std::string s;
        for (const QivLibraryFile* b : view) s += b->persistentSelection ? 'x' : '.';
        return s;
    };
    // Rows 1 and 4 start marked, giving ".x..x", and rows 0 to 2 are selected. Inverting turns 0
    // and 2 on and 1 off, for "x.x.x"; selecting fills 0 to 2; deselecting empties them. Row 4
    // lies outside the selection and keeps its mark throughout.
    view[1]->persistentSelection = 1;  // selected and marked
    view[4]->persistentSelection = 1;  // marked, not selected
    // Removes the selection that listing the node left, so that just the three rows below are
    // selected.
    w.window.library.ClearViewSelection();
    for (int i : {0, 1, 2}) view[size_t(i)]->selected = 1;
    w.window.components().sortAndSelection().Invert1Click();
    EXPECT_EQ(marks(), "x.x.x");
    w.window.components().sortAndSelection().Select1Click();
    EXPECT_EQ(marks(), "xxx.x");
    w.window.components().sortAndSelection().Deselect1Click();
    EXPECT_EQ(marks(), "....x");
    EXPECT_EQ(w.window.frame().statusPanels[4]->text(), "Marked books: 1");
}

// ---- the grid's mouse, keys and wheel, offscreen through QTest --------------------------------

struct ShownWindow : Window {
    explicit ShownWindow(int count) : Window(count) {
        // A fixed size, so that the rows the tests click are laid out and in sight.
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QApplication::processEvents();
        // Lists the books again now that the window is shown, then gives the grid the focus so
        // that keys and menu shortcuts reach it.
        window.treePages().SelectFixedNode(kNodeAllBooks);
        window.grid().DrawGrid1->setFocus();
        QApplication::processEvents();
    }
    QPoint RowPoint(int row) const {
        // Uses column 1 when there is one, which keeps the click off the mark column that comes
        // first in the persistent selection.
        const int column = window.grid().columns.size() > 1 ? 1 : 0;
        return window.grid().DrawGrid1->visualRect(window.grid().gridModel->index(row, column)).center();
    }
    void Press(Qt::MouseButton button, int row, Qt::KeyboardModifiers modifiers = {}) {
        // Clicks on the viewport, because the row's rectangle is in viewport coordinates and the
        // viewport is what receives a table's mouse events.
        QTest::mouseClick(window.grid().DrawGrid1->viewport(), button, modifiers, RowPoint(row));
    }
    void SetOption(uint32_t id, int32_t value) { window.library.libraryOptions.SetChildInt(id, value); }
};

// Row 0 is selected with the left button, then row 2 is pressed with the button under test. Acting
// as Ctrl adds row 2 to give {0, 2}; acting as Shift fills the range from row 0 to give {0, 1, 2};
// the option that does nothing leaves {0}.
TEST(GridMouse, RightAndMiddleButtonsActByTheirOptions) {
    struct Case {
        Qt::MouseButton button;
        int32_t option;
        // Left empty in the cases that go to a node, where the list changes and the rows are not
        // compared.
        std::vector<int> selected;  // rows after row 0 was selected and row 2 pressed
        NodeKind node;              // kNodeAuthor / kNodeCategory: the pressed book's node
    };
    const Case cases[] = {
        {Qt::RightButton, 0, {}, kNodeAuthor},
        {Qt::MiddleButton, 1, {}, kNodeCategory},
        {Qt::RightButton, 2, {0, 2}, kNodeAllBooks},     // as Ctrl with the left button
        {Qt::MiddleButton, 3, {0, 1, 2}, kNodeAllBooks},  // as Shift with the left button
        {Qt::RightButton, 7, {0}, kNodeAllBooks},         // nothing
    };
    for (const Case& c : cases) {
        ShownWindow w(3);
        const bool middle = c.button == Qt::MiddleButton;
        w.SetOption(middle ? LibraryOptions::kIdMiddleMouseAction : LibraryOptions::kIdRightMouseAction, c.option);
        w.Press(Qt::LeftButton, 0);
        // Taken before the press: going to the author or category node lists one book, so index 2
        // would be out of range afterwards.
        QivLibraryFile* pressed = w.window.library.viewIndex[2];
        w.Press(c.button, 2);
        if (c.node == kNodeAuthor || c.node == kNodeCategory) {
            QivLibraryIndexItem* entry = c.node == kNodeAuthor ? pressed->FindAuthorSeriesEntry(nullptr)
                                                               : pressed->FindCategoryEntry(nullptr);
            ASSERT_NE(entry, nullptr) << c.option;
            EXPECT_EQ(w.Current(), static_cast<QTreeWidgetItem*>(entry->treeNode)) << c.option;
            EXPECT_EQ(w.window.library.focusedBook, pressed) << c.option;
            EXPECT_TRUE(pressed->selected) << c.option;
            // Each book of the fixture has its own author and category, so the node's list holds
            // just the pressed book.
            EXPECT_EQ(w.window.library.viewCount, 1) << "the node lists the book: option " << c.option;
        } else {
            EXPECT_EQ(w.Current(), w.Fixed(kNodeAllBooks)) << c.option;
            EXPECT_EQ(w.Selected(), c.selected) << c.option;
        }
    }
}

// Row 1 is pressed first, so the focused book is neither the first nor the last. Selecting all
// must not move the focus to either end.
TEST(GridKeys, CtrlASelectsEveryListedBookKeepingTheFocus) {
    ShownWindow w(4);
    w.Press(Qt::LeftButton, 1);
    QivLibraryFile* focused = w.window.library.focusedBook;
    QTest::keyClick(w.window.grid().DrawGrid1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(w.window.library.focusedBook, focused);
    EXPECT_EQ(QApplication::focusWidget(), w.window.grid().DrawGrid1);
    EXPECT_EQ(w.window.frame().statusPanels[2]->text(), "Selected books: 4");
}

TEST(GridWheel, ThreeNotchesMoveTheTopRowByThreeAndNothingElse) {
    // Enough books that the list is far longer than the window and can scroll by three rows.
    ShownWindow w(200);
    w.Press(Qt::LeftButton, 0);
    ASSERT_EQ(w.window.grid().TopGridRow(), 0);
    const QPoint at = w.RowPoint(0);
    // A notch is 120 units in Qt. Each must move the list by one row, so three reach row 3, where
    // three lines to a notch would reach 9. A negative delta scrolls down.
    for (int i = 0; i < 3; i++) {
        QWheelEvent wheel(at, w.window.grid().DrawGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.window.grid().DrawGrid1->viewport(), &wheel);
    }
    EXPECT_EQ(w.window.grid().TopGridRow(), 3);
    // Scrolling moves only what is in view: the focused book and the selection stay on row 0 even
    // after that row has left the viewport.
    EXPECT_EQ(w.window.library.focusedBook, w.window.library.viewIndex[0]);
    EXPECT_EQ(w.Selected(), (std::vector<int>{0}));
    EXPECT_EQ(QApplication::focusWidget(), w.window.grid().DrawGrid1);

    QWheelEvent up(at, w.window.grid().DrawGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    // From row 3, three notches reach the top and the other two must leave it at 0.
    for (int i = 0; i < 5; i++) QApplication::sendEvent(w.window.grid().DrawGrid1->viewport(), &up);
    EXPECT_EQ(w.window.grid().TopGridRow(), 0) << "never above the first row";
}

TEST(GridMouse, AnEmptyListTakesNoPress) {
    ShownWindow w(0);
    // Where the first row would lie if there were one. RowPoint cannot serve here, as an empty
    // model has no row to take a rectangle from.
    const QPoint inside(20, 8);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(w.window.grid().DrawGrid1->viewport(), button, {}, inside);
    // Selecting all in an empty list must leave no focused book and a count of 0 as well.
    QTest::keyClick(w.window.grid().DrawGrid1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.window.library.focusedBook, nullptr);
    EXPECT_EQ(w.window.frame().statusPanels[2]->text(), "Selected books: 0");
}

TEST(GridHeading, ADragMovesAColumnWithoutSortingAndTheMarkColumnStaysFirst) {
    ShownWindow w(3);
    w.window.components().sortAndSelection().SetPersistentSelection(true);
    // Lets the header lay out the added mark column before its section positions are read.
    QApplication::processEvents();
    QHeaderView* header = w.window.grid().DrawGrid1->horizontalHeader();
    // A quarter into the section: a drop left of a section's middle lands before it.
    const auto centre = [header](int section) {
        return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 4, header->height() / 2);
    };
    // A press, two moves with the button held and a release, as the heading receives them.
    const auto send = [header](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &event);
    };
    const auto drag = [&](int from, int to) {
        send(QEvent::MouseButtonPress, centre(from), Qt::LeftButton, Qt::LeftButton);
        // A move is caused by no button but carries the left one as held; without that the header
        // would see a plain hover. Halfway and then the target makes the pointer travel as in a
        // real drag.
        send(QEvent::MouseMove, (centre(from) + centre(to)) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, centre(to), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, centre(to), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    };
    ASSERT_GE(w.window.grid().columns.size(), 4u);
    // Remembered to show that neither drag changes the sorting: press and release on a heading
    // could also be taken for a click.
    const int32_t heading = w.window.order.headingColumn;
    const int32_t moved = w.window.grid().columns[3].id;
    int movedSignals = 0;
    // Counts the header's moves, so a drag that moved its section more than once would show.
    QObject::connect(header, &QHeaderView::sectionMoved, [&movedSignals] { movedSignals++; });
    // The fourth column is dropped before section 1, the leftmost place open to it, because the
    // mark column holds section 0.
    drag(3, 1);
    EXPECT_EQ(movedSignals, 1);
    EXPECT_EQ(w.window.grid().columns[1].id, moved);
    EXPECT_EQ(w.window.order.headingColumn, heading) << "the drag's release is no heading click";

    // Tries to drag the mark column away. Both the grid's list and the header must still have it
    // first, as the two could otherwise disagree about the order.
    drag(0, 2);
    EXPECT_EQ(w.window.grid().columns[0].id, kMarkColumn);
    EXPECT_EQ(header->visualIndex(0), 0);
    EXPECT_EQ(w.window.order.headingColumn, heading);
}

TEST(GridPainting, RightAlignedTextEndsTwelvePixelsBeforeTheCellsEdge) {
    ShownWindow w(1);
    QivOpt* set = w.window.library.libraryOptions.FindOrAddChild(LibraryOptions::kIdColumnSet1);
    // The set is reduced to two entries, which puts the right-aligned size in column 1, the cell
    // measured below. The columns have to be set up again for the change to reach the grid.
    set->Clear();
    AddSetEntry(*set, 4);
    AddSetEntry(*set, 20);  // "Book Size", right-aligned
    w.books[0]->sizeText = "1234567";
    w.window.grid().SetUpColumns();
    w.window.library.ClearViewSelection();  // black text on white
    QApplication::processEvents();
    const QRect cell = w.window.grid().DrawGrid1->visualRect(w.window.grid().gridModel->index(0, 1));
    // Takes a picture of the painted viewport, since the position of the text can only be read
    // from its pixels.
    const QImage shot = w.window.grid().DrawGrid1->viewport()->grab().toImage();
    // The columns are scanned from left to right, so the last value stored is the rightmost dark
    // one. Values under 128 count as ink, which passes over the palest edges of smoothed digits.
    // It stays -1 if nothing dark is found.
    int inkRight = -1;
    for (int x = cell.left(); x <= cell.right(); x++)
        for (int y = cell.top(); y <= cell.bottom(); y++)
            if (qGray(shot.pixel(x, y)) < 128) inkRight = x;
    ASSERT_GE(inkRight, 0) << "no text drawn";
    // QRect::right() is the last pixel inside, hence the 1. A cell from 100 to 179 ends at 180, so
    // its text ends at 168 and the last ink must fall on 165, 166 or 167.
    const int textEnd = cell.right() + 1 - 12;  // the first pixel column after the text's advance
    EXPECT_LT(inkRight, textEnd);
    EXPECT_GE(inkRight, textEnd - 3) << "the last digit's ink ends within its advance";
}

// ---- shortcuts --------------------------------------------------------------------------------

// A main window whose library shortcut table the test sets.
class TableMain : public LibraryMainWindow {
public:
    // The action number is the index into the table, so a test gives an action its codes by
    // writing to table[action].
    ShortcutEntry LibraryShortcutEntry(int action) const override { return table[size_t(action)]; }
    // A copy of the defaults for each object, so a test can change entries without touching the
    // shared table.
    LibraryShortcutTable table = DefaultLibraryShortcuts;
};

// A menu item holds one shown shortcut, Del. Ctrl+Del therefore has to reach the same action by
// another way, the window's own handling of keys, and each key press must run it once.
TEST(Shortcuts, DelAndCtrlDelBothDeleteButTheMenuShowsOnlyDel) {
    ShownWindow w(2);
    QAction* item = w.window.frame().MainMenu1->findChild<QAction*>("DeletetheBooks1");
    // A disabled action ignores its shortcut, so it is enabled whatever state the window gave it.
    item->setEnabled(true);
    int runs = 0;
    // Counts the runs, which shows a key that triggers the item twice as well as one that does not
    // trigger it.
    QObject::connect(item, &QAction::triggered, [&runs] { runs++; });
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_Delete));
    QTest::keyClick(w.window.grid().DrawGrid1, Qt::Key_Delete);
    EXPECT_EQ(runs, 1);
    QTest::keyClick(w.window.grid().DrawGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(runs, 2);
}

// The key goes to the focused grid, which must let it through to the window instead of keeping it.
TEST(Shortcuts, EscapeClosesTheWindow) {
    ShownWindow w(1);
    ASSERT_TRUE(w.window.isVisible());
    QTest::keyClick(w.window.grid().DrawGrid1, Qt::Key_Escape);
    EXPECT_FALSE(w.window.isVisible());
}

TEST(Shortcuts, MenuOnlyActionsAndSharedKeys) {
    Window w;
    TableMain main;
    w.window.mainWindow = &main;
    // HandleShortcutKey and the table work with these numeric key codes and not with Qt::Key
    // values, so a test must not mix the two.
    constexpr uint16_t kF3 = 0x72;
    LibraryShortcuts& shortcuts = w.window.components().shortcuts();
    EXPECT_FALSE(shortcuts.HandleShortcutKey(kF3, Qt::NoModifier)) << "action 46 is reached through its menu only";
    // Ctrl held down with no key must match nothing.
    EXPECT_FALSE(shortcuts.HandleShortcutKey(0, Qt::ControlModifier));

    // Actions 25 (Categories page) and 27 (Others page) share Ctrl+Q: the lower entry runs.
    const uint16_t ctrlQ = platform::kShortcutCtrlBit | 0x51;
    // One action has the code as its second and the other as its first, so the lower number has to
    // win whichever of the two places the code is in.
    main.table[25].second = ctrlQ;
    main.table[27].first = ctrlQ;
    // Starts on page 2, the page that action 27 opens. Arriving at page 0 shows that action 25
    // ran, and that 27 did not run after it.
    w.window.treePages().TntPageControl->setCurrentIndex(2);
    EXPECT_TRUE(shortcuts.HandleShortcutKey(0x51, Qt::ControlModifier));
    EXPECT_EQ(w.window.treePages().TntPageControl->currentIndex(), 0);
    // Shift counts: Ctrl+Shift+Q is another code.
    w.window.treePages().TntPageControl->setCurrentIndex(2);
    EXPECT_FALSE(shortcuts.HandleShortcutKey(0x51, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(w.window.treePages().TntPageControl->currentIndex(), 2);
}

// Ctrl+S is the menu shortcut that marks the selected books. While the title is being edited the
// key must not reach it, or typing would change marks in the list unnoticed.
TEST(Shortcuts, CtrlSInTheTitleEditMarksNothing) {
    ShownWindow w(2);
    w.window.components().sortAndSelection().SetPersistentSelection(true);
    w.Press(Qt::LeftButton, 0);
    QivLibraryFile* book = w.window.library.focusedBook;
    w.window.components().editPanel().TntEditTitle->setFocus();
    QApplication::processEvents();
    // Without the focus truly in the edit, the check that nothing was marked would pass for the
    // wrong reason.
    ASSERT_EQ(QApplication::focusWidget(), w.window.components().editPanel().TntEditTitle);
    QTest::keyClick(w.window.components().editPanel().TntEditTitle, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(book->persistentSelection, 0);

    // Back in the grid the menu shortcut works again.
    w.window.grid().DrawGrid1->setFocus();
    QApplication::processEvents();
    QTest::keyClick(w.window.grid().DrawGrid1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(book->persistentSelection, 1);
}

// ---- the shortcuts component alone ------------------------------------------------------------

// A menu of a few action items, each recording its runs, over the fake window.
struct ShortcutsRig {
    ShortcutsRig() {
        host.main = &main;
        // Starts with no codes at all, so a key in a test can match only the entries that the test
        // sets.
        main.table = {};
        for (const char* name : {"ImporttheBookfromtheFile1", "ReadtheBook1", "DeletetheBooks1", "CloseApplication1",
                                 "SimpleSearch1"}) {
            auto* item = new QAction(&host.menuBar);
            // The object name is how an item is found, both by Item() below and when an action is
            // run through its menu item.
            item->setObjectName(name);
            // The connection captures this rig's address, so a rig must stay where it was built
            // and not be copied or moved.
            QObject::connect(item, &QAction::triggered, [this, name] { ran.emplace_back(name); });
        }
    }
    // Null when no item of that name was made in the constructor.
    QAction* Item(const char* name) { return host.menuBar.findChild<QAction*>(name); }
    // Declared before the shortcuts, which are built from it: members are constructed in order of
    // declaration.
    componentrig::FakeComponentHost host;
    TableMain main;
    LibraryShortcuts shortcuts{host};
    std::vector<std::string> ran;
};

// A key and its modifiers form one code, which must equal an entry exactly. Ctrl+F7 is the second
// code of action 11 and runs the deletion, plain F7 runs action 0, and Shift+F7 is in no entry and
// is left unhandled.
TEST(ShortcutsComponent, AKeyRunsTheActionItsCodeStandsForAndNoOther) {
    constexpr uint16_t kF7 = 0x76, kF8 = 0x77, kF9 = 0x78, kF10 = 0x79, kF11 = 0x7A, kF12 = 0x7B, kKey1 = 0x31;
    ShortcutsRig rig;
    rig.main.table[0].first = kF7;
    rig.main.table[11].second = kShortcutCtrl | kF7;  // the second code counts as much
    rig.main.table[31].first = kF8;                    // the last action with a key
    rig.main.table[46].first = kF9;                    // reached through its menu only
    rig.main.table[2].first = kF10;                    // its menu item is disabled
    rig.Item("ReadtheBook1")->setEnabled(false);
    // Alt+1 and Alt+Shift+1 share a key and differ only in Shift, so ignoring that modifier would
    // open page 0 for both.
    rig.main.table[25].first = kShortcutAlt | kKey1;
    rig.main.table[27].first = kShortcutAlt | kShortcutShift | kKey1;
    rig.main.table[28].first = kF11;
    struct Case {
        uint16_t key;
        Qt::KeyboardModifiers modifiers;
        // What the call returns: whether the key was taken, which is not the same as whether
        // something ran, as the F10 case shows.
        bool handled;
        std::vector<std::string> ran;    // the menu items triggered
        std::vector<std::string> calls;  // what the window was asked
    };
    const Case cases[] = {
        {kF7, Qt::NoModifier, true, {"ImporttheBookfromtheFile1"}, {}},
        {kF7, Qt::ControlModifier, true, {"DeletetheBooks1"}, {}},
        {kF7, Qt::ShiftModifier, false, {}, {}},  // another code: no action
        {kF8, Qt::NoModifier, true, {"CloseApplication1"}, {}},
        {kF9, Qt::NoModifier, false, {}, {}},
        {kF10, Qt::NoModifier, true, {}, {}},  // taken, but the disabled item does nothing
        {kF12, Qt::NoModifier, false, {}, {}},
        {kKey1, Qt::AltModifier, true, {}, {"page 0"}},
        {kKey1, Qt::AltModifier | Qt::ShiftModifier, true, {}, {"page 2"}},
        {kF11, Qt::NoModifier, true, {}, {"commit"}},  // the edit panel saved into its book
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " modifiers " + std::to_string(c.modifiers.toInt()));
        // Both records are emptied before each case; runs from an earlier case would otherwise be
        // compared as this one's.
        rig.ran.clear();
        rig.host.calls.clear();
        EXPECT_EQ(rig.shortcuts.HandleShortcutKey(c.key, c.modifiers), c.handled);
        EXPECT_EQ(rig.ran, c.ran);
        EXPECT_EQ(rig.host.calls, c.calls);
    }
}

// Action 11 has two codes, and its item shows the first, F7. Taking the shortcuts away must leave
// the item with none, so that its key is free for whatever has the focus.
TEST(ShortcutsComponent, MenuItemsShowTheFirstCodeUntilTakenAway) {
    constexpr uint16_t kF7 = 0x76, kF8 = 0x77;
    ShortcutsRig rig;
    rig.main.table[11] = {kF7, kShortcutCtrl | kF8};
    rig.main.table[0] = {0, kF8};  // a second code alone is not shown
    rig.shortcuts.ApplyMenuShortcuts();
    EXPECT_EQ(rig.Item("DeletetheBooks1")->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_TRUE(rig.Item("ImporttheBookfromtheFile1")->shortcut().isEmpty());
    rig.shortcuts.RemoveMenuShortcuts();
    EXPECT_TRUE(rig.Item("DeletetheBooks1")->shortcut().isEmpty());
}

// The text has three "%" places, filled from left to right with the keys for select, deselect and
// invert. A different order would name the wrong key for a command without any visible error.
TEST(ShortcutsComponent, ThePersistentSelectionsHintNamesSelectDeselectAndInvertInOrder) {
    constexpr uint16_t kF7 = 0x76, kF8 = 0x77, kF9 = 0x78;
    ShortcutsRig rig;
    rig.host.owner.Texts().Set(platform::kEnglish, "TextHintPers", u"Marks (% mark, % unmark, % invert)");
    rig.main.table[kActionSelect].first = kF7;
    // The second place must show the text of code 0, not "F8", because the hint reads first codes
    // only.
    rig.main.table[kActionDeselect] = {0, kF8};  // no first code: none is named
    rig.main.table[kActionInvert].first = kShortcutCtrl | kF9;
    // Built with the same ShortcutText function, so the test checks which code goes where and does
    // not depend on how a key is spelled.
    const std::u16string expected = u"Marks (" + platform::ShortcutText(kF7).toStdU16String() + u" mark, " +
                                    platform::ShortcutText(0).toStdU16String() + u" unmark, " +
                                    platform::ShortcutText(kShortcutCtrl | kF9).toStdU16String() + u" invert)";
    EXPECT_EQ(rig.shortcuts.PersistentSelectionHint(), expected);
}

}  // namespace
