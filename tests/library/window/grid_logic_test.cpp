// The grid's columns, cell texts, shortening and row presses.

#include <gtest/gtest.h>

#include "fake_catalogue.h"
#include "catalogue/library_options.h"
#include "library/window/book_order.h"
#include "library/window/grid_logic.h"
#include "tests/support/wide_text.h"

using window_test::FakeCatalogue;

namespace {

// Checks the grid's logic without a grid widget: which columns a stored set gives, how they move,
// what a cell shows and how it is shortened, and what a press on a row does to selection, focus
// and marks. The column tests build an option record and look captions up through a function that
// returns the key itself, so the expected caption can be spelled out. The press tests work on a
// small catalogue whose view index must be built before a row number means anything.
std::u16string Caption(const std::string& key) { return std::u16string(key.begin(), key.end()); }

struct ColumnCase {
    const char* what;
    std::vector<int32_t> set;               // column numbers of set 1
    std::vector<std::pair<int32_t, int32_t>> widths;  // stored widths of set 1
    bool persistent;
    std::vector<std::pair<int32_t, int32_t>> expected;  // id, width
};

class SetUpColumnsTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(SetUpColumnsTest, BuildsTheColumnsOfTheSet) {
    const ColumnCase& c = GetParam();
    QivOpt record;
    QivOpt* set = record.FindOrAddChild(LibraryOptions::kIdColumnSet1);
    for (int32_t number : c.set) AddSetEntry(*set, number);
    QivOpt* widths = record.FindOrAddChild(LibraryOptions::kIdWidthSet1);
    for (auto [number, width] : c.widths) widths->SetChildInt(uint32_t(number), width);
    // The sets count from 0 here, so 0 picks set 1, the one filled above.
    const auto columns = SetUpColumns(LibraryOptions(record), 0, c.persistent, 16, Caption);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const GridColumn& column : columns) got.emplace_back(column.id, column.width);
    EXPECT_EQ(got, c.expected);
    if (!columns.empty() && columns.back().id > 0) {
        EXPECT_EQ(columns.back().caption, u"Column_" + Caption(std::to_string(columns.back().id)));
    }
}

// Numbers 0, 32 and 40 are passed over, and a set left with nothing falls back to column 1. A
// width of 0 or less counts as not stored, so the column's default applies: 150 for column 3, 50
// for column 23.
const std::vector<ColumnCase> kColumnCases = {
    {"none valid gives column 1 at 80", {0, 32, 40}, {}, false, {{1, 80}}},
    {"stored width of column 1 kept", {}, {{1, 120}}, false, {{1, 120}}},
    {"0 and 32 skipped", {0, 3, 32, 4}, {}, false, {{3, 150}, {4, 150}}},
    {"width <= 0 gives the default", {3, 23}, {{3, 0}, {23, -5}}, false, {{3, 150}, {23, 50}}},
    {"stored width used", {9}, {{9, 33}}, false, {{9, 33}}},
    {"mark column first", {4}, {}, true, {{kMarkColumn, 20}, {4, 150}}},
};

// Test names allow no blanks or signs, which the descriptions contain, so the names are made from
// the index.
INSTANTIATE_TEST_SUITE_P(Sets, SetUpColumnsTest, ::testing::ValuesIn(kColumnCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(GridColumns, TheMarkColumnNeverMoves) {
    const std::vector<GridColumn> start = {{kMarkColumn, 20, u""}, {3, 150, u"A"}, {4, 150, u"T"}, {9, 100, u"S"}};
    struct Move {
        int from, to;
        std::vector<int32_t> ids;
    };
    // The target is the place the column has after the move: from 3 to 1, column 9 lands at 1 and
    // pushes 3 and 4 along. A move that touches place 0 or a missing place leaves the order alone.
    const std::vector<Move> moves = {
        {0, 2, {kMarkColumn, 3, 4, 9}},  // the mark column itself
        {2, 0, {kMarkColumn, 3, 4, 9}},  // in front of it
        {3, 1, {kMarkColumn, 9, 3, 4}},
        {1, 3, {kMarkColumn, 4, 9, 3}},
        {1, 7, {kMarkColumn, 3, 4, 9}},  // no column there
    };
    for (const Move& m : moves) {
        auto columns = start;
        MoveColumn(columns, m.from, m.to);
        std::vector<int32_t> ids;
        for (const auto& c : columns) ids.push_back(c.id);
        EXPECT_EQ(ids, m.ids) << m.from << " -> " << m.to;
    }
}

TEST(GridCells, ElisionKeepsAtLeastOneCharacter) {
    // With 7 units per character, 56 has room for 8: five characters and the three dots. Width 35
    // is exactly five characters and still fits. At width 0 one letter and the dots remain,
    // although they need 28.
    const auto width = [](const std::u16string& t) { return int(t.size()) * 7; };
    EXPECT_EQ(ElideCellText(u"short", 35, width), u"short");
    EXPECT_EQ(ElideCellText(u"a longer title", 56, width), u"a lon...");
    EXPECT_EQ(ElideCellText(u"Wide", 0, width), u"W...");
    EXPECT_EQ(ElideCellText(u"", 0, width), u"");
}

TEST(GridCells, TextsOfTheColumns) {
    FakeCatalogue cat;
    QivLibraryFile* book = cat.Add({{window_test::kAuthors, u"Ann\r\nBob"}, {window_test::kTitle, u"T"}}, 42);
    book->sizeText = "1234567";
    book->unavailable = 1;
    // Every other key gives a question mark, so a wrong key would show in the cell.
    const auto localised = [](const std::string& key) { return key == "FileCorrupted" ? u"Corrupted" : u"?"; };
    EXPECT_EQ(CellText(*book, 3, localised), u"Ann; Bob");
    EXPECT_EQ(CellText(*book, 20, localised), u"1 234 567");
    EXPECT_EQ(CellText(*book, 23, localised), u"42%");
    EXPECT_EQ(CellText(*book, 25, localised), u"Corrupted");
    EXPECT_EQ(CellText(*book, 13, localised), u"");
}

struct PressFixture {
    FakeCatalogue cat;
    std::vector<QivLibraryFile*> books;
    PressFixture() {
        for (const char16_t* t : {u"0", u"1", u"2", u"3", u"4"}) books.push_back(cat.Add({{window_test::kTitle, t}}));
        for (QivLibraryFile* b : books) cat.library.AddToView(b);
        // Built after the books are listed, since a press finds its book by row. The rows follow
        // the order of books, so a place in the expected strings is a row number.
        cat.library.BuildViewIndex();
    }
    std::u16string Selected() const {
        std::u16string s;
        for (const QivLibraryFile* b : books) s += b->selected ? u'x' : u'.';
        return s;
    }
};

TEST(GridPresses, FocusSelectionAndMarks) {
    struct Step {
        int32_t row;
        PressKind kind;
        bool markBox;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::u16string selected;
        int32_t focused;
        std::u16string marked;
    };
    // In the shift case rows 0 and 4 are selected with the focus on 4; shift on 2 then adds 2 to 4
    // and keeps 0. In the ctrl case the second press unselects row 1 but leaves the focus there.
    const std::vector<Case> cases = {
        {"plain press selects one", {{1, PressKind::Plain, false}, {3, PressKind::Plain, false}}, u"...x.", 3, u"....."},
        {"shift keeps earlier selections",
         {{0, PressKind::Plain, false}, {4, PressKind::Ctrl, false}, {2, PressKind::Shift, false}},
         u"x.xxx", 2, u"....."},
        {"ctrl toggles", {{1, PressKind::Plain, false}, {1, PressKind::Ctrl, false}}, u".....", 1, u"....."},
        {"mark box toggles only the mark", {{1, PressKind::Plain, false}, {3, PressKind::Plain, true}}, u".x...", 1,
         u"...x."},
        {"past the last book nothing", {{0, PressKind::Plain, false}, {9, PressKind::Plain, false}}, u"x....", 0,
         u"....."},
    };
    for (const Case& c : cases) {
        PressFixture f;
        for (const Step& s : c.steps) PressBookRow(f.cat.library, s.row, s.kind, s.markBox);
        EXPECT_EQ(f.Selected(), c.selected) << c.what;
        ASSERT_NE(f.cat.library.focusedBook, nullptr) << c.what;
        EXPECT_EQ(f.cat.library.focusedBook->viewPosition, c.focused) << c.what;
        std::u16string marked;
        for (const QivLibraryFile* b : f.books) marked += b->persistentSelection ? u'x' : u'.';
        EXPECT_EQ(marked, c.marked) << c.what;
    }
}

}  // namespace
