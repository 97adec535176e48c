// The library window's sort sets and persistent selection as a part alone, over the fake window:
// what a set change keeps and asks for, the mark column, the marks of the selected listed books
// and the status bar's texts. The window's side (its buttons, panels and grid) is tested in
// library_selection_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/library_options.h"
#include "library/window/grid_logic.h"
#include "library/window/sort_and_selection.h"
#include "part_host_rig.h"

namespace {

using Calls = std::vector<std::string>;

std::vector<int32_t> Ids(const std::vector<GridColumn>& columns) {
    std::vector<int32_t> ids;
    for (const GridColumn& column : columns) ids.push_back(column.id);
    return ids;
}

// The columns and widths that set (0 to 2) holds in the options, as the window reads them.
std::vector<std::pair<int32_t, int32_t>> StoredSet(partrig::FakePartHost& host, int32_t set) {
    std::vector<std::pair<int32_t, int32_t>> stored;
    const auto noCaption = [](const std::string&) { return std::u16string(); };
    for (const GridColumn& column : SetUpColumns(LibraryOptions(host.library.libraryOptions), set, false, 18, noCaption))
        stored.emplace_back(column.id, column.width);
    return stored;
}

TEST(SortSetsPart, AnotherSetKeepsTheOldSetsLayoutAndDropsTheHeadingOrder) {
    partrig::FakePartHost host;
    host.columns = {{kMarkColumn, 22, u""}, {4, 120, u"Title"}, {1, 80, u"Author"}};
    host.order.headingColumn = 4;
    host.order.headingDescending = true;
    host.library.viewIndex.push_back(nullptr);  // a list built in the old order
    SortAndSelection part(host);
    part.ChooseSortSet(2);
    EXPECT_EQ(StoredSet(host, 0), (std::vector<std::pair<int32_t, int32_t>>{{4, 120}, {1, 80}}))
        << "the mark column is no column of a set";
    EXPECT_EQ(part.currentSortSet, 2);
    EXPECT_EQ(host.order.headingColumn, 0);
    EXPECT_FALSE(host.order.headingDescending);
    EXPECT_TRUE(host.library.viewIndex.empty()) << "the list is built anew in the set's order";
    EXPECT_EQ(host.calls, (Calls{"sort set down 2", "set up columns", "refresh grid"}));
}

TEST(SortSetsPart, NoSetChangesDuringALongJobNorToAnUnknownSet) {
    struct Case {
        int32_t set;
        int longJobs;
    };
    for (const Case c : {Case{1, 1}, Case{-1, 0}, Case{3, 0}}) {
        SCOPED_TRACE(std::to_string(c.set) + " long jobs " + std::to_string(c.longJobs));
        partrig::FakePartHost host;
        host.columns = {{4, 120, u"Title"}};
        host.order.headingColumn = 4;
        host.longJobs = c.longJobs;
        SortAndSelection part(host);
        part.ChooseSortSet(c.set);
        EXPECT_EQ(part.currentSortSet, 0);
        EXPECT_EQ(host.order.headingColumn, 4);
        EXPECT_EQ(host.library.libraryOptions.FindChild(LibraryOptions::kIdColumnSet1), nullptr) << "nothing stored";
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST(SortSetsPart, AHeadingOrderReleasesEverySetsButton) {
    partrig::FakePartHost host;
    SortAndSelection part(host);
    part.currentSortSet = 1;
    part.CheckSortButtons();
    host.order.headingColumn = 3;
    part.CheckSortButtons();
    EXPECT_EQ(host.calls, (Calls{"sort set down 1", "sort set down -1"}));
}

TEST(PersistentSelectionPart, TheMarkColumnComesFirstOnceAndGoesWithTheMode) {
    partrig::FakePartHost host;
    host.columns = {{4, 120, u"Title"}};
    SortAndSelection part(host);
    part.SetPersistentSelection(true);
    part.SetPersistentSelection(true);
    EXPECT_EQ(Ids(host.columns), (std::vector<int32_t>{kMarkColumn, 4}));
    EXPECT_EQ(host.columns.front().width, host.rowHeight + 4);
    EXPECT_EQ(host.calls, (Calls{"marks shown", "apply columns"}));
    EXPECT_TRUE(host.statusMarked);

    host.calls.clear();
    part.TogglePersistentSelection();
    EXPECT_EQ(Ids(host.columns), (std::vector<int32_t>{4}));
    EXPECT_EQ(host.calls, (Calls{"marks hidden", "apply columns"}));
    EXPECT_FALSE(host.statusMarked);

    // Columns set up in the mode have their mark column already.
    host.calls.clear();
    host.columns.insert(host.columns.begin(), GridColumn{kMarkColumn, 30, u""});
    part.SetPersistentSelection(true);
    EXPECT_EQ(Ids(host.columns), (std::vector<int32_t>{kMarkColumn, 4}));
    EXPECT_EQ(host.calls, (Calls{"marks shown"}));
}

TEST(PersistentSelectionPart, SelectDeselectAndInvertChangeOnlyTheSelectedListedBooks) {
    struct Case {
        const char* command;
        void (SortAndSelection::*run)();
        const char* marks;
    };
    // Books 0 to 3 listed, 4 not; 0 to 2 and 4 selected; 1 and 3 marked before.
    const Case cases[] = {
        {"select", &SortAndSelection::MarkSelected, "xxxx."},
        {"deselect", &SortAndSelection::UnmarkSelected, "...x."},
        {"invert", &SortAndSelection::InvertSelectedMarks, "x.xx."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        partrig::FakePartHost host;
        std::vector<QivLibraryFile*> books;
        for (int i = 0; i < 5; i++) books.push_back(host.AddBook(std::to_string(i) + ".ibk", {{34, u"Title"}}));
        for (int i = 0; i < 4; i++) host.library.AddToView(books[size_t(i)]);
        for (int i : {0, 1, 2, 4}) books[size_t(i)]->selected = 1;
        for (int i : {1, 3}) books[size_t(i)]->persistentSelection = 1;
        SortAndSelection part(host);
        part.persistentSelection = 1;
        (part.*c.run)();
        std::string marks;
        for (const QivLibraryFile* book : books) marks += book->persistentSelection ? 'x' : '.';
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(host.calls, (Calls{"repaint grid"}));
        EXPECT_EQ(host.statusTexts[4], std::u16string(1, char16_t(u'0' + std::count(marks.begin(), marks.end(), 'x'))))
            << "the status bar counts the marks anew";
    }
}

}  // namespace
