#include "book/bookmark.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<int64_t, std::u16string>;

std::vector<Entry> Forward(const QivBookmark& b)
{
    std::vector<Entry> out;
    for (const QivBookmarkObject* e = b.first; e; e = e->next)
        out.push_back({e->Position, e->Note.ToWideString()});
    return out;
}

std::vector<Entry> Backward(const QivBookmark& b)
{
    std::vector<Entry> out;
    for (const QivBookmarkObject* e = b.last; e; e = e->previous)
        out.insert(out.begin(), {e->Position, e->Note.ToWideString()});
    return out;
}

void ExpectList(const QivBookmark& b, const std::vector<Entry>& expected)
{
    EXPECT_EQ(Forward(b), expected);
    EXPECT_EQ(Backward(b), expected);
    EXPECT_EQ(b.count, int32_t(expected.size()));
}

TEST(Bookmarks, KeptInPositionOrderWithEqualPositionsInAddingOrder) {
    QivBookmark b;
    EXPECT_FALSE(b.AddFoundDuplicate(500, u"middle"));
    EXPECT_FALSE(b.AddFoundDuplicate(100, u"first"));
    EXPECT_FALSE(b.AddFoundDuplicate(500, u"second at 500"));
    EXPECT_FALSE(b.AddFoundDuplicate(900, u"last"));
    EXPECT_FALSE(b.AddFoundDuplicate(500, u"third at 500"));
    EXPECT_FALSE(b.AddFoundDuplicate(0, u"start"));
    ExpectList(b, {{0, u"start"}, {100, u"first"}, {500, u"middle"}, {500, u"second at 500"},
                   {500, u"third at 500"}, {900, u"last"}});
}

TEST(Bookmarks, SamePositionAndNoteIsNotAddedTwice) {
    QivBookmark b;
    EXPECT_FALSE(b.AddFoundDuplicate(42, u"note"));
    EXPECT_FALSE(b.AddFoundDuplicate(42, u"other"));
    EXPECT_TRUE(b.AddFoundDuplicate(42, u"note"));
    EXPECT_TRUE(b.AddFoundDuplicate(42, u"other"));
    EXPECT_FALSE(b.AddFoundDuplicate(42, u"Note"));  // compared by code units
    EXPECT_FALSE(b.AddFoundDuplicate(43, u"note"));
    EXPECT_FALSE(b.AddFoundDuplicate(44, QivWideString()));
    EXPECT_TRUE(b.AddFoundDuplicate(44, QivWideString()));
    ExpectList(b, {{42, u"note"}, {42, u"other"}, {42, u"Note"}, {43, u"note"}, {44, u""}});
    EXPECT_TRUE(b.last->Note.IsNull());
    EXPECT_EQ(b.last->Mark, 0);
}

TEST(Bookmarks, PositionsPastFourGigabytesKeepTheirOrder) {
    QivBookmark b;
    const int64_t g4 = int64_t(1) << 32;
    b.AddFoundDuplicate(g4 + 10, u"b");
    b.AddFoundDuplicate(10, u"a");
    b.AddFoundDuplicate(3 * g4, u"c");
    b.AddFoundDuplicate(g4 - 1, u"just below");
    ExpectList(b, {{10, u"a"}, {g4 - 1, u"just below"}, {g4 + 10, u"b"}, {3 * g4, u"c"}});
}

// A patch position: paragraph p with the top bit, a byte offset into its replacement atoms.
int64_t PatchPosition(uint32_t paragraph, uint32_t offset)
{
    return int64_t((uint64_t(paragraph | 0x80000000u) << 32) | offset);
}

TEST(Bookmarks, PositionInAnEditedParagraphMapsToThatParagraphsStart) {
    QivBookmark b;
    static const int64_t kStarts[] = {0, 120, 400, 950};
    b.ParagStart = [](void*, int32_t p) -> int64_t {
        return p >= 0 && p < 4 ? kStarts[p] : 0;
    };
    b.AddFoundDuplicate(300, u"before");
    b.AddFoundDuplicate(500, u"after");
    EXPECT_FALSE(b.AddFoundDuplicate(PatchPosition(2, 37), u"edited"));
    EXPECT_TRUE(b.AddFoundDuplicate(PatchPosition(2, 5), u"edited"));  // the same paragraph start
    EXPECT_FALSE(b.AddFoundDuplicate(PatchPosition(9, 1), u"gone"));   // no such paragraph
    ExpectList(b, {{0, u"gone"}, {300, u"before"}, {400, u"edited"}, {500, u"after"}});
    EXPECT_EQ(b.ListPosition(PatchPosition(3, 0)), 950);
    EXPECT_EQ(b.ListPosition(950), 950);

    QivBookmark plain;  // without a paragraph index
    plain.AddFoundDuplicate(PatchPosition(1, 0), u"x");
    EXPECT_EQ(plain.first->Position, 0);
}

TEST(Bookmarks, DeletingOneEntryOrAllKeepsTheListWhole) {
    QivBookmark b;
    for (int64_t p : {10, 20, 30, 40})
        b.AddFoundDuplicate(p, u"n");
    delete b.first->next;  // 20
    ExpectList(b, {{10, u"n"}, {30, u"n"}, {40, u"n"}});
    delete b.first;
    delete b.last;
    ExpectList(b, {{30, u"n"}});
    b.AddFoundDuplicate(35, u"m");
    b.Clear();
    ExpectList(b, {});
    EXPECT_EQ(b.first, nullptr);
    EXPECT_EQ(b.last, nullptr);
}

}  // namespace
