// The library window's sort sets and persistent selection as a component alone, over the fake
// window: what a set change keeps and asks for, the mark column, the marks of the selected listed
// books, the status bar's texts and the tree selection kept across starts. The window's side (its
// buttons, panels and grid) is tested in library_selection_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/library_options.h"
#include "library/window/grid_logic.h"
#include "library/window/sort_and_selection.h"
#include "component_host_rig.h"

namespace {

using Calls = std::vector<std::string>;

// Reduces the columns to their ids in display order, so that the mark column's place can be
// checked apart from widths and captions.
std::vector<int32_t> Ids(const std::vector<GridColumn>& columns) {
    std::vector<int32_t> ids;
    for (const GridColumn& column : columns) ids.push_back(column.id);
    return ids;
}

// The columns and widths that set (0 to 2) holds in the options, as the window reads them.
std::vector<std::pair<int32_t, int32_t>> StoredSet(componentrig::FakeComponentHost& host, int32_t set) {
    std::vector<std::pair<int32_t, int32_t>> stored;
    // SetUpColumns needs a source of captions; an empty one will do, since only ids and widths are
    // compared.
    const auto noCaption = [](const std::string&) { return std::u16string(); };
    for (const GridColumn& column : SetUpColumns(LibraryOptions(host.library.libraryOptions), set, false, 18, noCaption))
        stored.emplace_back(column.id, column.width);
    return stored;
}

// The component starts on set 0, so the columns in the host are that set's layout. ChooseSortSet
// has to store them under set 0 before set 2's columns take their place, or the widths the user
// had set would be lost.
TEST(SortSetsComponent, AnotherSetKeepsTheOldSetsLayoutAndDropsTheHeadingOrder) {
    componentrig::FakeComponentHost host;
    // Three columns go in and two pairs come back from the options: the mark column belongs to the
    // persistent selection, not to a sort set.
    host.columns = {{kMarkColumn, 22, u""}, {4, 120, u"Title"}, {1, 80, u"Author"}};
    host.order.headingColumn = 4;
    host.order.headingDescending = true;
    // Only the emptiness of the index is looked at afterwards, so a null entry is enough.
    host.library.viewIndex.push_back(nullptr);  // a list built in the old order
    SortAndSelection component(host);
    component.ChooseSortSet(2);
    EXPECT_EQ(StoredSet(host, 0), (std::vector<std::pair<int32_t, int32_t>>{{4, 120}, {1, 80}}))
        << "the mark column is no column of a set";
    EXPECT_EQ(component.currentSortSet, 2);
    EXPECT_EQ(host.order.headingColumn, 0);
    EXPECT_FALSE(host.order.headingDescending);
    EXPECT_TRUE(host.library.viewIndex.empty()) << "the list is built anew in the set's order";
    // The order counts: the grid is refreshed last, when the new set's columns are in place.
    EXPECT_EQ(host.calls, (Calls{"sort set down 2", "set up columns", "refresh grid"}));
}

TEST(SortSetsComponent, NoSetChangesDuringALongJobNorToAnUnknownSet) {
    struct Case {
        int32_t set;
        int longJobs;
    };
    // The first case is a valid set refused because of the job; the other two lie just outside the
    // range 0 to 2 with no job running, so each reason for refusal is tested by itself.
    for (const Case c : {Case{1, 1}, Case{-1, 0}, Case{3, 0}}) {
        SCOPED_TRACE(std::to_string(c.set) + " long jobs " + std::to_string(c.longJobs));
        componentrig::FakeComponentHost host;
        host.columns = {{4, 120, u"Title"}};
        host.order.headingColumn = 4;
        host.longJobs = c.longJobs;
        SortAndSelection component(host);
        component.ChooseSortSet(c.set);
        EXPECT_EQ(component.currentSortSet, 0);
        EXPECT_EQ(host.order.headingColumn, 4);
        // The refusal has to come before the old layout is written, not just before the set
        // changes.
        EXPECT_EQ(host.library.libraryOptions.FindChild(LibraryOptions::kIdColumnSet1), nullptr) << "nothing stored";
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST(SortSetsComponent, AHeadingOrderReleasesEverySetsButton) {
    componentrig::FakeComponentHost host;
    SortAndSelection component(host);
    // Set directly rather than through ChooseSortSet, so that the log holds only what
    // CheckSortButtons asks for.
    component.currentSortSet = 1;
    component.CheckSortButtons();
    // A heading column other than 0 outranks the set: currentSortSet is still 1, yet the second
    // check reports -1, which stands for no button down.
    host.order.headingColumn = 3;
    component.CheckSortButtons();
    EXPECT_EQ(host.calls, (Calls{"sort set down 1", "sort set down -1"}));
}

TEST(PersistentSelectionComponent, TheMarkColumnComesFirstOnceAndGoesWithTheMode) {
    componentrig::FakeComponentHost host;
    host.columns = {{4, 120, u"Title"}};
    SortAndSelection component(host);
    component.SetPersistentSelection(true);
    // The repeated call must neither insert a second mark column nor ask the window for anything,
    // so the log below holds one pair of calls.
    component.SetPersistentSelection(true);
    EXPECT_EQ(Ids(host.columns), (std::vector<int32_t>{kMarkColumn, 4}));
    EXPECT_EQ(host.columns.front().width, host.rowHeight + 4);
    EXPECT_EQ(host.calls, (Calls{"marks shown", "apply columns"}));
    EXPECT_TRUE(host.statusMarked);

    // The fake appends to its log, so it is emptied before each further step.
    host.calls.clear();
    component.TogglePersistentSelection();
    EXPECT_EQ(Ids(host.columns), (std::vector<int32_t>{4}));
    EXPECT_EQ(host.calls, (Calls{"marks hidden", "apply columns"}));
    EXPECT_FALSE(host.statusMarked);

    // Columns set up in the mode have their mark column already.
    host.calls.clear();
    // The mode is off at this point and the column is put in by hand. Turning the mode on then
    // finds it in front, keeps its width out of the question and has no column change to apply.
    host.columns.insert(host.columns.begin(), GridColumn{kMarkColumn, 30, u""});
    component.SetPersistentSelection(true);
    EXPECT_EQ(Ids(host.columns), (std::vector<int32_t>{kMarkColumn, 4}));
    EXPECT_EQ(host.calls, (Calls{"marks shown"}));
}

// The marks start as ".x.x.". Select adds 0 and 2, giving "xxxx."; deselect clears 1 and leaves 3,
// which is not selected, giving "...x."; invert flips 0, 1 and 2, giving "x.xx.". Book 4 is
// selected but not listed, so it stays unmarked in all three.
TEST(PersistentSelectionComponent, SelectDeselectAndInvertChangeOnlyTheSelectedListedBooks) {
    struct Case {
        const char* command;
        void (SortAndSelection::*run)();
        const char* marks;
    };
    // Books 0 to 3 listed, 4 not; 0 to 2 and 4 selected; 1 and 3 marked before.
    const Case cases[] = {
        {"select", &SortAndSelection::Select1Click, "xxxx."},
        {"deselect", &SortAndSelection::Deselect1Click, "...x."},
        {"invert", &SortAndSelection::Invert1Click, "x.xx."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        componentrig::FakeComponentHost host;
        std::vector<QivLibraryFile*> books;
        for (int i = 0; i < 5; i++) books.push_back(host.AddBook(std::to_string(i) + ".ibk", {{34, u"Title"}}));
        for (int i = 0; i < 4; i++) host.library.AddToView(books[size_t(i)]);
        for (int i : {0, 1, 2, 4}) books[size_t(i)]->selected = 1;
        for (int i : {1, 3}) books[size_t(i)]->persistentSelection = 1;
        SortAndSelection component(host);
        // The mode is switched on through the field, since SetPersistentSelection would add its
        // own calls to the log.
        component.persistentSelection = 1;
        (component.*c.run)();
        std::string marks;
        for (const QivLibraryFile* book : books) marks += book->persistentSelection ? 'x' : '.';
        EXPECT_EQ(marks, c.marks);
        // One repaint for the whole command, however many books it changed.
        EXPECT_EQ(host.calls, (Calls{"repaint grid"}));
        // The count is turned into a single digit, which holds because there are only five books:
        // 4, 1 and 3 for the three commands.
        EXPECT_EQ(host.statusTexts[4], std::u16string(1, char16_t(u'0' + std::count(marks.begin(), marks.end(), 'x'))))
            << "the status bar counts the marks anew";
    }
}

// An author's entry can be selected only if it exists and has a tree node; otherwise the restore
// falls back to the fixed authors node. A saved search result falls back to all books.
TEST(TreeSelectionComponent, ASavedNodeIsAskedForByItsEntryOrItsFixedNode) {
    struct Case {
        int32_t kind;
        const char16_t* text;
        bool hasNode;  // the author's entry has a tree node
        std::string asked;
    };
    const Case cases[] = {
        {kNodeAuthor, u"ANN AUTHOR", true, "select node"},  // found without regard to case
        {kNodeAuthor, u"Ann Author", false, "select fixed " + std::to_string(kNodeAuthors)},
        {kNodeAuthor, u"Nobody", true, "select fixed " + std::to_string(kNodeAuthors)},
        {kNodeFound, u"", true, "select fixed " + std::to_string(kNodeAllBooks)},  // rebuilt on demand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.hasNode ? " with node" : " without node"));
        componentrig::FakeComponentHost host;
        host.AddBook("a.ibk", {{33, u"Ann Author"}, {34, u"Title"}});
        QivLibraryIndexItem* author = host.library.authorTreeIndex.Find(u"Ann Author");
        ASSERT_NE(author, nullptr);
        // The address of a local serves as the tree node: what matters here is that the pointer is
        // not null.
        int node = 0;
        if (c.hasNode) author->treeNode = &node;
        SortAndSelection component(host);
        component.RestoreTreeSelection(c.kind, QivWideString(c.text), QivWideString());
        ASSERT_EQ(host.calls.size(), 1u);
        // Only the start of the call is compared; which entry was passed is checked through
        // selectedEntry.
        EXPECT_EQ(host.calls[0].substr(0, c.asked.size()), c.asked);
        if (c.asked == "select node") {
            EXPECT_EQ(host.selectedEntry, author);
        }
    }
}

TEST(TreeSelectionComponent, TheSavedBookComesBackAsTheOnlySelectedOneUnlessItIsGone) {
    componentrig::FakeComponentHost host;
    std::vector<QivLibraryFile*> books;
    for (const char* name : {"a.ibk", "b.ibk", "c.ibk"}) books.push_back(host.AddBook(name, {{34, u"Title"}}));
    // All three books start out selected, so the restore has to deselect two of them to reach the
    // sum of 1 below.
    for (QivLibraryFile* book : books) {
        host.library.AddToView(book);
        book->selected = 1;
    }
    host.fixed[kNodeLastBooks].number = kNodeLastBooks;
    SortAndSelection component(host);
    // The file name is given in capitals and still finds "b.ibk", so the match ignores case.
    component.RestoreTreeSelection(kNodeLastBooks, QivWideString(), QivWideString(u"B.IBK"));
    EXPECT_EQ(host.library.focusedBook, books[1]);
    EXPECT_EQ(books[0]->selected + books[1]->selected + books[2]->selected, 1);
    // The node comes first because it decides the list; only then can the book's row be looked up
    // in it and shown.
    EXPECT_EQ(host.calls, (Calls{"select fixed " + std::to_string(kNodeLastBooks),
                                 "row " + std::to_string(books[1]->viewPosition), "show"}));
    int32_t kind = 0;
    QivWideString text, file;
    component.GetTreeSelection(kind, text, file);
    EXPECT_EQ(kind, kNodeLastBooks);
    EXPECT_EQ(file, QivWideString(u"b.ibk")) << "saved as the book's file name";

    host.calls.clear();
    // The node is still selected, but with no such book in the list neither a row nor a show call
    // follows.
    component.RestoreTreeSelection(kNodeLastBooks, QivWideString(), QivWideString(u"gone.ibk"));
    EXPECT_EQ(host.library.focusedBook, books[1]) << "the selection stays as it was";
    EXPECT_EQ(books[1]->selected, 1);
    EXPECT_EQ(host.calls, (Calls{"select fixed " + std::to_string(kNodeLastBooks)}));
}

}  // namespace
