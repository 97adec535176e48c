/*
 * Drives an ordered tree and the allocator of its nodes against plain models. Items come from a
 * pool that owns them; the tree only links them, and a vector in insertion order is changed in
 * step with it. A checker walks the raw node words, tests the shape and returns the items in
 * order, which must equal a stable sort of that vector. Later tests cover lookup and the cursor,
 * the disposal callback, moving an item whose key changed, an item in two trees, and when the
 * allocator gives a block back.
 */
#include "common/records/balanced_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Item : TBTreeItem {
    int key = 0;
    int serial = 0;  // insertion order, to check that equal keys keep it
};

// Compares by key alone, so equal keys give 0 and their order is left to the tree. The pointers
// are read as TBTreeItem and then cast down to Item, which leaves any base offset to the compiler.
int CompareKeys(void*, const void* a, const void* b) {
    int x = static_cast<const Item*>(static_cast<const TBTreeItem*>(a))->key;
    int y = static_cast<const Item*>(static_cast<const TBTreeItem*>(b))->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

const Item* AsItem(const void* p) { return static_cast<const Item*>(static_cast<const TBTreeItem*>(p)); }

// Walks the node words and checks the shape the tree promises: every leaf at one depth, leaves
// other than the root holding 2 to 4 items, inner nodes 2 or 3 children with matching separators,
// parent words and link words pointing where they should, and the in-order sequence.
class Checker {
public:
    explicit Checker(int slot) : slot_(slot) {}

    // Resets the state of the last run, so one checker can serve after each change. Shape errors
    // are EXPECT failures: the walk goes on and the caller still gets a sequence to compare.
    std::vector<const Item*> Check(const TBTree& tree) {
        order_.clear();
        leafDepth_ = -1;
        if (const TBTreeNode* root = tree.Root()) {
            EXPECT_EQ(root->parent, nullptr);
            Walk(root, 0, true);
        }
        return order_;
    }

private:
    // Word 4 has two uses: in a leaf it holds the item count less one, 0 to 3, and in an inner
    // node the pointer to the first separator. A value under 4 therefore marks a leaf, as no item
    // lives at such an address. A leaf with three items holds 2 there.
    static bool IsLeaf(const TBTreeNode* n) { return reinterpret_cast<uintptr_t>(n->word[4]) < 4; }

    void Walk(const TBTreeNode* n, int depth, bool isRoot) {
        if (IsLeaf(n)) {
            if (leafDepth_ < 0)
                leafDepth_ = depth;
            EXPECT_EQ(depth, leafDepth_) << "leaves at different depths";
            // A stored 0 means one item, so a leaf cannot express being empty; an emptied tree
            // must have no root at all.
            int count = int(reinterpret_cast<uintptr_t>(n->word[4])) + 1;
            EXPECT_GE(count, isRoot ? 1 : 2);
            for (int i = 0; i < 4; ++i) {
                if (i >= count) {
                    EXPECT_EQ(n->word[i], nullptr);
                    continue;
                }
                Visit(static_cast<const TBTreeItem*>(n->word[i]), n);
            }
            return;
        }
        // Words 0 to 2 hold the children, word 4 the first separator and word 3 the second, so
        // words 2 and 3 must be both null or both set.
        bool three = n->word[2] != nullptr;
        EXPECT_EQ(three, n->word[3] != nullptr) << "second separator without third child";
        int children = three ? 3 : 2;
        for (int i = 0; i < children; ++i) {
            auto* child = static_cast<const TBTreeNode*>(n->word[i]);
            EXPECT_EQ(child->parent, n);
            Walk(child, depth + 1, false);
            // After child 0 comes word 4, after child 1 word 3. With two children only word 4 is
            // visited, and nothing follows the last child.
            if (i < children - 1)
                Visit(static_cast<const TBTreeItem*>(n->word[i == 0 ? 4 : 3]), n);
        }
    }

    void Visit(const TBTreeItem* item, const TBTreeNode* node) {
        // An item links to the node that holds it, leaf or inner, so whenever an item changes
        // nodes this word has to change too.
        EXPECT_EQ(item->link[slot_], node) << "stale link word";
        order_.push_back(static_cast<const Item*>(item));
    }

    int slot_;
    int leafDepth_ = -1;
    std::vector<const Item*> order_;
};

// Expected order: by key, equal keys by insertion.
std::vector<const Item*> Sorted(std::vector<const Item*> v) {
    // Stability matters: v arrives in insertion order, and equal keys must stay that way. Taking v
    // by value leaves the caller's vector in insertion order for the next change.
    std::stable_sort(v.begin(), v.end(), [](const Item* a, const Item* b) { return a->key < b->key; });
    return v;
}

std::vector<const Item*> WalkForward(TBTree& tree) {
    std::vector<const Item*> out;
    for (TBTreeItem* p = tree.First(); p; p = tree.Next(p))
        out.push_back(AsItem(p));
    return out;
}

std::vector<const Item*> WalkBackward(TBTree& tree) {
    std::vector<const Item*> out;
    for (TBTreeItem* p = tree.Last(); p; p = tree.Prev(p))
        out.push_back(AsItem(p));
    std::reverse(out.begin(), out.end());
    return out;
}

// Owns the items on the heap, so their addresses stay fixed while the vector grows; the trees keep
// raw pointers to them. The tests declare the pool before the tree, so it is destroyed after it.
struct Pool {
    std::vector<std::unique_ptr<Item>> items;
    Item* Make(int key) {
        items.push_back(std::make_unique<Item>());
        items.back()->key = key;
        items.back()->serial = int(items.size());
        return items.back().get();
    }
};

// ---- insertion and removal under the invariant checker ----

enum class Order { Ascending, Descending, Random, FewKeys };

// The first three orders use the distinct keys 0 to n - 1. FewKeys overwrites them with draws from
// 0 to 6, so with n = 1000 about 143 items share each key.
std::vector<int> Keys(Order order, int n, std::mt19937& rng) {
    std::vector<int> keys(n);
    for (int i = 0; i < n; ++i)
        keys[i] = i;
    if (order == Order::Descending)
        std::reverse(keys.begin(), keys.end());
    if (order == Order::Random)
        std::shuffle(keys.begin(), keys.end(), rng);
    if (order == Order::FewKeys)
        for (int& k : keys)
            k = int(rng() % 7);
    return keys;
}

TEST(BTree, InsertAndRemoveKeepOrderDepthFillAndLinks) {
    std::mt19937 rng(20240611);
    for (Order order : {Order::Ascending, Order::Descending, Order::Random, Order::FewKeys}) {
        for (int n : {1, 2, 5, 17, 100, 1000}) {
            SCOPED_TRACE(testing::Message() << "order " << int(order) << " n " << n);
            Pool pool;
            TBTree tree(0, CompareKeys, nullptr);
            Checker checker(0);
            std::vector<const Item*> live;
            for (int k : Keys(order, n, rng)) {
                Item* item = pool.Make(k);
                tree.Insert(item);
                live.push_back(item);
                // A full check visits the whole tree and sorts a copy, so the run of 1000 is
                // checked only at multiples of 97 and the smaller ones after each insert.
                if (n <= 100 || live.size() % 97 == 0) {
                    ASSERT_EQ(checker.Check(tree), Sorted(live));
                }
            }
            ASSERT_EQ(checker.Check(tree), Sorted(live));
            EXPECT_EQ(WalkForward(tree), Sorted(live));
            EXPECT_EQ(WalkBackward(tree), Sorted(live));

            // Remove in another order.
            std::vector<const Item*> removal = live;
            std::shuffle(removal.begin(), removal.end(), rng);
            for (const Item* victim : removal) {
                tree.Remove(const_cast<Item*>(victim));
                EXPECT_EQ(victim->link[0], nullptr);
                // Erased by address, since keys may repeat. Erasing keeps the rest in insertion
                // order, which Sorted depends on.
                live.erase(std::find(live.begin(), live.end(), victim));
                if (n <= 100 || live.size() % 97 == 0) {
                    ASSERT_EQ(checker.Check(tree), Sorted(live));
                }
            }
            EXPECT_TRUE(tree.Empty());
            EXPECT_EQ(tree.First(), nullptr);
        }
    }
}

// A tree built from a sorted run has the shape inserts keep, at every count (a lone leaf, the
// counts where leaves and levels are added), keeps equal keys in their given order, and takes
// inserts and removals after.
TEST(BTree, BuiltFromASortedRunKeepsTheShapeAndTakesChangesAfter) {
    std::mt19937 rng(20261213);
    for (int n : {0, 1, 4, 5, 9, 10, 14, 15, 16, 49, 50, 100, 1000, 4099}) {
        for (Order order : {Order::Random, Order::FewKeys}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " order " << int(order));
            Pool pool;
            std::vector<const Item*> live;
            for (int k : Keys(order, n, rng))
                live.push_back(pool.Make(k));
            const std::vector<const Item*> sorted = Sorted(live);
            std::vector<TBTreeItem*> run;
            for (const Item* item : sorted)
                run.push_back(const_cast<Item*>(item));
            TBTree tree(0, CompareKeys, nullptr);
            tree.BuildFromSorted(run.data(), run.size());
            Checker checker(0);
            ASSERT_EQ(checker.Check(tree), sorted);
            EXPECT_EQ(WalkForward(tree), sorted);
            EXPECT_EQ(WalkBackward(tree), sorted);

            for (int k = 0; k < 40; ++k) {
                Item* item = pool.Make(int(rng() % 9));
                tree.Insert(item);
                live.push_back(item);
                // Removes on steps 0, 3, up to 39, 14 times in 40 inserts, so the tree ends 26
                // items larger. The victim may come from the built run or from the later inserts.
                if (!live.empty() && k % 3 == 0) {
                    const Item* victim = live[rng() % live.size()];
                    tree.Remove(const_cast<Item*>(victim));
                    live.erase(std::find(live.begin(), live.end(), victim));
                }
                ASSERT_EQ(checker.Check(tree), Sorted(live)) << "step " << k;
            }
        }
    }
}

TEST(BTree, MixedRandomInsertAndRemove) {
    std::mt19937 rng(7);
    Pool pool;
    TBTree tree(1, CompareKeys, nullptr);
    Checker checker(1);
    std::vector<const Item*> live;
    for (int step = 0; step < 6000; ++step) {
        // Inserts make up 65 percent of the first 3000 steps and 35 percent of the rest, so the
        // tree grows to roughly 900 items and then shrinks again. An empty tree forces an insert,
        // as there is nothing to remove.
        bool insert = live.empty() || rng() % 100 < (step < 3000 ? 65 : 35);
        if (insert) {
            Item* item = pool.Make(int(rng() % 500));
            tree.Insert(item);
            live.push_back(item);
        } else {
            size_t at = rng() % live.size();
            tree.Remove(const_cast<Item*>(live[at]));
            live.erase(live.begin() + long(at));
        }
        if (step % 37 == 0) {
            ASSERT_EQ(checker.Check(tree), Sorted(live)) << "step " << step;
        }
    }
    ASSERT_EQ(checker.Check(tree), Sorted(live));
    EXPECT_EQ(WalkBackward(tree), Sorted(live));
}

// ---- lookup and walks ----

TEST(BTree, FindIsTheLowerBound) {
    Pool pool;
    TBTree tree(0, CompareKeys, nullptr);
    Item key;
    key.key = 5;
    EXPECT_EQ(tree.Find(&key), nullptr) << "empty tree";
    EXPECT_EQ(tree.Current(), nullptr);

    for (int k = 0; k < 400; k += 2)
        tree.Insert(pool.Make(k));
    for (int k = -1; k < 400; ++k) {
        key.key = k;
        TBTreeItem* found = tree.Find(&key);
        // The tree holds the even keys 0 to 398, so the smallest key not below k is k rounded up
        // to even: 7 gives 8 / 2 * 2 = 8, and 8 gives 9 / 2 * 2 = 8 as the division truncates.
        // Only 399 gives 400, past the last key.
        int expect = k < 0 ? 0 : (k + 1) / 2 * 2;
        if (expect >= 400) {
            EXPECT_EQ(found, nullptr) << k;
            EXPECT_EQ(tree.Current(), nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(AsItem(found)->key, expect) << k;
        TBTreeNode* node = nullptr;
        EXPECT_EQ(tree.Current(&node), found);
        EXPECT_EQ(node, found->link[0]);
    }
}

TEST(BTree, EqualKeysKeepInsertionOrderAndFindTheFirst) {
    std::mt19937 rng(3);
    Pool pool;
    TBTree tree(0, CompareKeys, nullptr);
    std::vector<const Item*> all;
    for (int i = 0; i < 300; ++i) {
        Item* item = pool.Make(int(rng() % 5) * 10);
        tree.Insert(item);
        all.push_back(item);
    }
    EXPECT_EQ(WalkForward(tree), Sorted(all));
    Item key;
    for (int k = 0; k < 50; k += 10) {
        key.key = k;
        const Item* first = nullptr;
        // Find must return the earliest inserted of the equal items, not just one of them. For a
        // key that was not drawn first would stay null, so the check needs all five keys among the
        // 300 draws.
        for (const Item* item : all)
            if (item->key == k) {
                first = item;
                break;
            }
        EXPECT_EQ(AsItem(tree.Find(&key)), first) << k;
    }
}

TEST(BTree, WalkEndsAndCursor) {
    Pool pool;
    TBTree tree(0, CompareKeys, nullptr);
    EXPECT_EQ(tree.First(), nullptr);
    EXPECT_EQ(tree.Last(), nullptr);
    for (int k = 0; k < 50; ++k)
        tree.Insert(pool.Make(k));
    TBTreeItem* first = tree.First();
    TBTreeItem* last = tree.Last();
    EXPECT_EQ(AsItem(first)->key, 0);
    EXPECT_EQ(AsItem(last)->key, 49);
    // The walk calls share one cursor, which stands on the result of the latest call, here Last.
    // Stepping off either end leaves it null, yet a walk can resume from an item passed in.
    EXPECT_EQ(tree.Current(), last);
    EXPECT_EQ(tree.Prev(first), nullptr);
    EXPECT_EQ(tree.Current(), nullptr);
    EXPECT_EQ(tree.Next(last), nullptr);
    EXPECT_EQ(tree.Current(), nullptr);
    TBTreeItem* second = tree.Next(first);
    EXPECT_EQ(tree.Current(), second);
}

// ---- disposal, clearing, re-insertion, two slots ----

struct DisposeLog {
    std::vector<int> keys;
    // Static so that it fits the tree's callback, with the log passed as the context pointer. It
    // records the key and frees nothing, as the pool owns the items.
    static void Record(void* self, TBTreeItem* item) {
        static_cast<DisposeLog*>(self)->keys.push_back(static_cast<Item*>(item)->key);
    }
};

TEST(BTree, OwningTreeDisposesOncePerItem) {
    Pool pool;
    DisposeLog log;
    TBTree tree = TBTree::TBTreeOwning(0, DisposeLog::Record, &log, CompareKeys, nullptr);
    std::vector<Item*> items;
    for (int k = 0; k < 200; ++k) {
        items.push_back(pool.Make(k));
        tree.Insert(items.back());
    }
    // Removal from an owning tree disposes at once, in the order of the calls: 0, 3, up to 198, 67
    // items. Clear must then dispose of just the other 133.
    for (int k = 0; k < 200; k += 3)
        tree.Remove(items[k]);
    std::vector<int> removed;
    for (int k = 0; k < 200; k += 3)
        removed.push_back(k);
    EXPECT_EQ(log.keys, removed);

    tree.Clear();
    EXPECT_TRUE(tree.Empty());
    std::vector<int> all = log.keys;
    std::sort(all.begin(), all.end());
    std::vector<int> expect(200);
    for (int k = 0; k < 200; ++k)
        expect[k] = k;
    EXPECT_EQ(all, expect) << "every item disposed of exactly once";
}

TEST(BTree, ClearDisposesSeparatorsFirstAndLeavesBackwards) {
    Pool pool;
    // Declared outside the block, as the tree's destructor still writes to it.
    DisposeLog log;
    {
        TBTree tree(0, DisposeLog::Record, &log, CompareKeys, nullptr);
        // Five ascending items split the root leaf into (1 2) 3 (4 5).
        for (int k = 1; k <= 5; ++k)
            tree.Insert(pool.Make(k));
    }  // the destructor clears
    // The root's separator 3 comes first, then the left leaf from its end (2, 1), then the right
    // one (5, 4).
    EXPECT_EQ(log.keys, (std::vector<int>{3, 2, 1, 5, 4}));
}

TEST(BTree, NonOwningRemoveClearsTheLinkAndDisposesNothing) {
    Pool pool;
    TBTree tree(0, CompareKeys, nullptr);
    Item* only = pool.Make(1);
    tree.Insert(only);
    EXPECT_NE(only->link[0], nullptr);
    tree.Remove(only);
    EXPECT_EQ(only->link[0], nullptr);
    EXPECT_TRUE(tree.Empty());
}

TEST(BTree, ReinsertMovesAnItemAfterItsKeyChanged) {
    Pool pool;
    DisposeLog log;
    TBTree tree(0, DisposeLog::Record, &log, CompareKeys, nullptr);
    std::vector<Item*> items;
    for (int k = 0; k < 100; ++k) {
        items.push_back(pool.Make(k * 10));
        tree.Insert(items.back());
    }
    // The key changes while the item is still linked, so the tree is out of order until Reinsert.
    // 555 belongs between 550 and 560, and the later -1 in front of the rest.
    items[5]->key = 555;
    tree.Reinsert(items[5]);
    items[90]->key = -1;
    tree.Reinsert(items[90]);
    EXPECT_TRUE(log.keys.empty());
    std::vector<const Item*> expect(items.begin(), items.end());
    Checker checker(0);
    EXPECT_EQ(checker.Check(tree), Sorted(expect));
    tree.Clear();
}

TEST(BTree, AnItemSitsInTwoTreesThroughBothSlots) {
    Pool pool;
    TBTree byKey(0, CompareKeys, nullptr);
    auto bySerial = [](void*, const void* a, const void* b) {
        return AsItem(b)->serial - AsItem(a)->serial;  // descending serial
    };
    TBTree bySerialDesc(1, bySerial, nullptr);
    std::vector<const Item*> all;
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        Item* item = pool.Make(int(rng() % 1000));
        byKey.Insert(item);
        bySerialDesc.Insert(item);
        all.push_back(item);
    }
    for (int i = 0; i < 300; i += 2) {
        byKey.Remove(const_cast<Item*>(all[i]));
        EXPECT_EQ(all[i]->link[0], nullptr);
        EXPECT_NE(all[i]->link[1], nullptr) << "still in the second tree";
    }
    std::vector<const Item*> rest;
    for (int i = 1; i < 300; i += 2)
        rest.push_back(all[i]);
    EXPECT_EQ(Checker(0).Check(byKey), Sorted(rest));
    std::vector<const Item*> reversed(all.rbegin(), all.rend());
    EXPECT_EQ(Checker(1).Check(bySerialDesc), reversed);
}

// ---- node pool ----

TEST(BTreeMemory, ReleasesAWhollyFreeBlockOnlyWithAReserveOf34) {
    TBTreeMemory pool;
    EXPECT_EQ(pool.BlockCount(), 0);
    std::vector<TBTreeNode*> a, b;
    for (int i = 0; i < 17; ++i)
        a.push_back(pool.AllocNode());
    EXPECT_EQ(pool.BlockCount(), 1);
    EXPECT_EQ(pool.FreeCount(), 0);
    for (int i = 0; i < 17; ++i)
        b.push_back(pool.AllocNode());
    EXPECT_EQ(pool.BlockCount(), 2);
    for (TBTreeNode* n : a)
        EXPECT_NE(n->block, b[0]->block);

    // Block A wholly free, but only 17 free in the pool: it stays.
    for (TBTreeNode* n : a)
        pool.FreeNode(n);
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.FreeCount(), 17);

    // Freeing block B: the pool reaches 34 free with B whole, so B goes and 17 remain.
    for (int i = 0; i < 16; ++i)
        pool.FreeNode(b[i]);
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.FreeCount(), 33);
    // This call meets both conditions at once: 33 + 1 = 34 nodes free and block B whole. The 17
    // nodes of block A remain as the reserve.
    pool.FreeNode(b[16]);
    EXPECT_EQ(pool.BlockCount(), 1);
    EXPECT_EQ(pool.FreeCount(), 17);

    // The remaining free nodes are usable and come from the remaining block.
    std::vector<TBTreeNode*> again;
    for (int i = 0; i < 17; ++i)
        again.push_back(pool.AllocNode());
    EXPECT_EQ(pool.BlockCount(), 1);
    for (TBTreeNode* n : again)
        pool.FreeNode(n);
}

TEST(BTreeMemory, ReusesNodesAcrossInterleavedBlocks) {
    TBTreeMemory pool;
    std::mt19937 rng(5);
    std::vector<TBTreeNode*> held;
    for (int round = 0; round < 2000; ++round) {
        // Two draws in three allocate, so held grows while frees at random places leave gaps in
        // the blocks.
        if (held.empty() || rng() % 3) {
            held.push_back(pool.AllocNode());
        } else {
            size_t at = rng() % held.size();
            pool.FreeNode(held[at]);
            held.erase(held.begin() + long(at));
        }
        int blocks = pool.BlockCount();
        // A node is either held or counted as free, so the two sums must agree after every step.
        EXPECT_EQ(blocks * TBTreeMemory::kNodesPerBlock, int(held.size()) + pool.FreeCount());
    }
    std::sort(held.begin(), held.end());
    EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end()) << "a node handed out twice";
    for (TBTreeNode* n : held)
        pool.FreeNode(n);
    // Two wholly free blocks would mean 34 free nodes, enough to release one, so at most one is
    // left.
    EXPECT_LE(pool.BlockCount(), 1);
}

}  // namespace
