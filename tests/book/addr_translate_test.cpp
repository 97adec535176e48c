#include "book/addr_translate.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

TEST(AddrTranslate, AddKeepsOneItemPerPosition) {
    QivAddrTranslate table;
    table.Add(500);
    table.Add(500);
    table.Add(100);
    int items = 0;
    for (TBTreeItem* i = table.tree.First(); i; i = table.tree.Next(i)) items++;
    EXPECT_EQ(items, 2);
    QivAddrTranslateItem* item = table.Find(500);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->oldPosition, 500u);
    EXPECT_EQ(item->newPosition, ~uint64_t(0));
    EXPECT_EQ(item->owner, &table);
}

TEST(AddrTranslate, FindRemembersTheNeighbourhood) {
    QivAddrTranslate table;
    for (uint64_t p : {100, 200, 300}) table.Add(p);

    EXPECT_EQ(table.Find(200)->oldPosition, 200u);
    EXPECT_EQ(table.keyFound, 200u);
    EXPECT_EQ(table.keyBefore, 100u);

    // A position between items: no item, but the next one is remembered.
    EXPECT_EQ(table.Find(250), nullptr);
    EXPECT_EQ(table.keyFound, 300u);
    EXPECT_EQ(table.keyBefore, 200u);

    // Past the last item: a miss with the largest key.
    EXPECT_EQ(table.Find(301), nullptr);
    EXPECT_EQ(table.keyFound, ~uint64_t(0));
    EXPECT_EQ(table.keyBefore, 300u);

    // The first item has no predecessor.
    EXPECT_EQ(table.Find(100)->oldPosition, 100u);
    EXPECT_EQ(table.keyBefore, 0u);

    // Adding forgets the remembered search.
    table.Add(150);
    EXPECT_EQ(table.itemFound, nullptr);
    EXPECT_EQ(table.Find(150)->oldPosition, 150u);
}

TEST(AddrTranslate, FindOnAnEmptyTable) {
    QivAddrTranslate table;
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.keyFound, ~uint64_t(0));
    EXPECT_EQ(table.keyBefore, 0u);
}

TEST(AddrTranslate, KeysCompareUnsigned) {
    QivAddrTranslate table;
    const uint64_t patch = (uint64_t(1) << 63) | 5;  // patch positions sort after every stored one
    table.Add(patch);
    table.Add(7);
    EXPECT_EQ(static_cast<QivAddrTranslateItem*>(table.tree.Last())->oldPosition, patch);
    EXPECT_EQ(table.Find(patch)->oldPosition, patch);
}

// A rewrite: positions of bookmarks and paragraph starts are added, the new text is written,
// and every old position finds where it landed.
TEST(AddrTranslate, TranslatesPositionsDuringARewrite) {
    std::mt19937 rng(7);
    std::set<uint64_t> wanted;
    while (wanted.size() < 2000) wanted.insert(rng() % 1000000);
    QivAddrTranslate table;
    for (uint64_t p : wanted) table.Add(p);
    for (uint64_t p : wanted) table.Add(p);  // added again by a second source of positions

    // The rewrite walks the old text in order and sets the new positions as it goes.
    for (uint64_t p : wanted) {
        QivAddrTranslateItem* item = table.Find(p);
        ASSERT_NE(item, nullptr) << p;
        item->newPosition = p / 2 + 3;
    }
    for (uint64_t p : wanted) EXPECT_EQ(table.Find(p)->newPosition, p / 2 + 3);
    EXPECT_EQ(table.Find(1000001), nullptr);

    table.Clear();
    EXPECT_TRUE(table.tree.Empty());
    EXPECT_EQ(table.Find(*wanted.begin()), nullptr);
}

}  // namespace
