#include "book/undo_pos.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int64_t> BackAll(QivUndoPos& h, int steps)
{
    std::vector<int64_t> out;
    for (int i = 0; i < steps; ++i)
        out.push_back(h.Back());
    return out;
}

TEST(UndoPos, EmptyHistoryHasNowhereToGo) {
    QivUndoPos h;
    EXPECT_EQ(h.Back(), -2);
    h.Add(true, 5);
    h.Clear();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.Back(), -2);
}

TEST(UndoPos, RepeatedPositionsAreOneStep) {
    QivUndoPos h;
    h.Add(true, 10);
    h.Add(true, 10);
    h.Add(false, 20);
    h.Add(false, 20);
    h.Add(true, 10);  // only the newest entry is compared
    EXPECT_EQ(h.Count(), 3);
    EXPECT_EQ(BackAll(h, 4), (std::vector<int64_t>{10, 20, 10, -2}));
}

TEST(UndoPos, BackWalksToTheOldestAndStaysThere) {
    QivUndoPos h;
    for (int64_t p : {100, 200, 300})
        h.Add(true, p);
    EXPECT_EQ(BackAll(h, 5), (std::vector<int64_t>{300, 200, 100, -2, -2}));
    h.Add(true, 400);
    EXPECT_EQ(h.Back(), 400);
}

TEST(UndoPos, AddWithoutResetKeepsTheCursor) {
    // The Back command adds the current place without reset and steps on from the cursor.
    QivUndoPos h;
    for (int64_t p : {100, 200, 300})
        h.Add(true, p);
    EXPECT_EQ(h.Back(), 300);
    EXPECT_EQ(h.Back(), 200);
    h.Add(false, 250);
    EXPECT_EQ(h.Back(), 100);
    // The same position again neither adds nor resets.
    h.Add(true, 250);
    EXPECT_EQ(h.Back(), -2);
}

TEST(UndoPos, KeepsTheNewestThousand) {
    QivUndoPos h;
    const int64_t big = int64_t(1) << 40;  // positions past 32 bits stay whole
    for (int64_t i = 1; i <= 1001; ++i)
        h.Add(true, big + i);
    EXPECT_EQ(h.Count(), 1000);
    for (int64_t i = 1001; i >= 2; --i)
        ASSERT_EQ(h.Back(), big + i);
    EXPECT_EQ(h.Back(), -2);
}

TEST(UndoPos, DroppingTheEntryUnderTheCursorClearsIt) {
    QivUndoPos h;
    for (int64_t i = 1; i <= 1000; ++i)
        h.Add(true, i);
    for (int i = 0; i < 1000; ++i)
        h.Back();
    EXPECT_EQ(h.Back(), -2);  // the cursor stands on entry 1
    h.Add(false, 5000);       // drops entry 1 and with it the cursor
    EXPECT_EQ(h.Back(), 5000);
    EXPECT_EQ(h.Back(), 1000);
}

TEST(UndoPos, DroppingAnotherEntryKeepsTheCursorOnItsEntry) {
    QivUndoPos h;
    for (int64_t i = 1; i <= 1000; ++i)
        h.Add(true, i);
    EXPECT_EQ(h.Back(), 1000);
    EXPECT_EQ(h.Back(), 999);
    h.Add(false, 5000);
    EXPECT_EQ(h.Back(), 998);
}

}  // namespace
