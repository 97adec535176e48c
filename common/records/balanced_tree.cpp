/*
 * Keeps items in order in a tree whose leaves all lie at one depth; items stand in the leaves and,
 * as separators, in the inner nodes. An overfull leaf passes an item to a neighbour or splits
 * upwards; a leaf left too small borrows or merges upwards. Whatever moves an item to another node
 * rewrites its link word, since Next, Prev and removal start from that word instead of searching.
 * Nodes come from a pool shared by all trees; the tree's own AllocNode and FreeNode take its lock,
 * so they must not be called with the lock held.
 */
#include "common/records/balanced_tree.h"

#include <cassert>
#include <mutex>
#include <utility>
#include <vector>

// A block: a 16-byte head (on 32-bit builds) and its nodes.
struct TBTreeBlock {
    TBTreeBlock* next;
    TBTreeBlock* prev;
    // Head of the block's own free list, through which FreeNode reaches the nodes of a wholly free
    // block without walking the pool's list.
    TBTreeNode* firstFree;
    int freeCount;
    TBTreeNode nodes[TBTreeMemory::kNodesPerBlock];
};

// ---- pool -------------------------------------------------------------------------------------

namespace {

// Free lists are doubly linked through a pair of node words: word w is the next, w + 1 the previous.
constexpr int kPoolLinks = 0;
constexpr int kBlockLinks = 2;

TBTreeNode* NextFree(const TBTreeNode* n, int w) { return static_cast<TBTreeNode*>(n->word[w]); }
TBTreeNode* PrevFree(const TBTreeNode* n, int w) { return static_cast<TBTreeNode*>(n->word[w + 1]); }

// Overwrites two words of the node, so whatever the node held must be read before it is freed.
void PushFree(TBTreeNode*& head, TBTreeNode* n, int w) {
    n->word[w] = head;
    n->word[w + 1] = nullptr;
    if (head)
        head->word[w + 1] = n;
    head = n;
}

// Needs no search, as the node names both neighbours. Its own words stay as they were, so a walk
// over one list can go on while nodes leave the other.
void UnlinkFree(TBTreeNode*& head, TBTreeNode* n, int w) {
    TBTreeNode* next = NextFree(n, w);
    TBTreeNode* prev = PrevFree(n, w);
    if (prev)
        prev->word[w] = next;
    else
        head = next;
    if (next)
        next->word[w + 1] = prev;
}

}  // namespace

TBTreeMemory::~TBTreeMemory() {
    while (firstBlock_) {
        TBTreeBlock* next = firstBlock_->next;
        delete firstBlock_;
        firstBlock_ = next;
    }
}

int TBTreeMemory::BlockCount() const {
    int n = 0;
    for (const TBTreeBlock* b = firstBlock_; b; b = b->next)
        ++n;
    return n;
}

void TBTreeMemory::Reserve(int count) {
    while (freeCount_ < count) AddBlock();
}

void TBTreeMemory::AddBlock() {
    auto* block = new TBTreeBlock{};
    block->next = firstBlock_;
    if (firstBlock_)
        firstBlock_->prev = block;
    firstBlock_ = block;
    for (TBTreeNode& n : block->nodes) {
        n.block = block;
        PushFree(block->firstFree, &n, kBlockLinks);
        PushFree(firstFree_, &n, kPoolLinks);
    }
    block->freeCount = kNodesPerBlock;
    freeCount_ += kNodesPerBlock;
}

// The node may come back with stale words and a stale parent; callers fill both.
TBTreeNode* TBTreeMemory::AllocNode() {
    if (!firstFree_)
        AddBlock();
    TBTreeNode* n = firstFree_;
    UnlinkFree(firstFree_, n, kPoolLinks);
    UnlinkFree(n->block->firstFree, n, kBlockLinks);
    --n->block->freeCount;
    --freeCount_;
    return n;
}

void TBTreeMemory::FreeNode(TBTreeNode* node) {
    TBTreeBlock* block = node->block;
    PushFree(block->firstFree, node, kBlockLinks);
    PushFree(firstFree_, node, kPoolLinks);
    ++block->freeCount;
    ++freeCount_;
    // A block goes only when it is wholly free and at least 17 free nodes remain without it: at 34
    // free nodes it is deleted, at 33 it is kept. This spares repeated allocation when a tree
    // grows and shrinks around a block's edge.
    if (block->freeCount < kNodesPerBlock || freeCount_ < 2 * kNodesPerBlock)
        return;
    // The nodes vanish with the block, so each must leave the pool's list first; the block's own
    // list needs no unlinking.
    for (TBTreeNode* n = block->firstFree; n; n = NextFree(n, kBlockLinks))
        UnlinkFree(firstFree_, n, kPoolLinks);
    freeCount_ -= kNodesPerBlock;
    if (block->prev)
        block->prev->next = block->next;
    else
        firstBlock_ = block->next;
    if (block->next)
        block->next->prev = block->prev;
    delete block;
}

// ---- node words -------------------------------------------------------------------------------

namespace {

// The one pool of every tree, created with the first living tree and freed with the last.
// Trees are used on several threads (the interface thread, the dispatcher's workers, import
// tasks), each tree by one thread at a time; the pool they share is taken under this lock.
// Uncontended, the lock costs a few percent of an insertion (bench/balanced_tree_bench.cpp).
std::mutex g_poolLock;
TBTreeMemory* g_pool = nullptr;
// Guarded by g_poolLock: the change from 0 to 1 creates the pool, the change from 1 to 0 deletes
// it.
int g_liveTrees = 0;

// An inner node has a pointer to its first separator in word 4, and no item lies at an address
// below 4, so small values can stand for a leaf's count: 0 means one item, 3 means four.
bool IsLeaf(const TBTreeNode* n) { return reinterpret_cast<uintptr_t>(n->word[4]) < 4; }
int LeafCount(const TBTreeNode* n) { return int(reinterpret_cast<uintptr_t>(n->word[4])) + 1; }
TBTreeItem* LeafItem(const TBTreeNode* n, int i) { return static_cast<TBTreeItem*>(n->word[i]); }
int ChildCount(const TBTreeNode* n) { return n->word[2] ? 3 : 2; }
TBTreeNode* Child(const TBTreeNode* n, int i) { return static_cast<TBTreeNode*>(n->word[i]); }
// Separator k (0 or 1) lies between children k and k + 1.
TBTreeItem* Separator(const TBTreeNode* n, int k) { return static_cast<TBTreeItem*>(n->word[k == 0 ? 4 : 3]); }

// The loop has no bound: the child must really hang under this parent.
int ChildIndex(const TBTreeNode* parent, const TBTreeNode* child) {
    for (int i = 0;; ++i)
        if (parent->word[i] == child)
            return i;
}

// Unbounded as well: the item must be in this leaf.
int LeafIndex(const TBTreeNode* leaf, const TBTreeItem* item) {
    for (int i = 0;; ++i)
        if (leaf->word[i] == item)
            return i;
}

// Whatever is not the first separator counts as the second, so the item has to be one of the two.
int SeparatorIndex(const TBTreeNode* n, const TBTreeItem* item) { return n->word[4] == item ? 0 : 1; }

// Copies a leaf's items to out; returns their count.
int GatherItems(const TBTreeNode* leaf, TBTreeItem** out) {
    int count = LeafCount(leaf);
    for (int i = 0; i < count; ++i)
        out[i] = LeafItem(leaf, i);
    return count;
}

}  // namespace

// ---- tree -------------------------------------------------------------------------------------

TBTree::TBTree(int linkSlot, QivCompareFn compare, void* compareData)
    : slot_(linkSlot), compare_(compare), compareData_(compareData) {
    assert(linkSlot == 0 || linkSlot == 1);
    std::lock_guard lock(g_poolLock);
    if (g_liveTrees++ == 0)
        g_pool = new TBTreeMemory;
}

TBTree::TBTree(int linkSlot, TBTreeDisposeFn dispose, void* disposeData, QivCompareFn compare, void* compareData)
    : TBTree(linkSlot, compare, compareData) {
    dispose_ = dispose;
    disposeData_ = disposeData;
}

TBTree::~TBTree() {
    // Comes before the lock, since freeing nodes takes it too and one thread cannot lock a
    // std::mutex twice.
    Clear();
    std::lock_guard lock(g_poolLock);
    if (--g_liveTrees == 0) {
        delete g_pool;
        g_pool = nullptr;
    }
}

void TBTree::ReserveForSplit(const TBTreeNode* leaf) {
    // Counts the nodes from the leaf up to the root. A leaf directly under the root gives 2 levels
    // and so 3 nodes: a new leaf, a new inner node and a new root.
    int levels = 1;
    for (const TBTreeNode* n = leaf; n->parent; n = n->parent)
        ++levels;
    std::lock_guard lock(g_poolLock);
    g_pool->Reserve(levels + 1);
}

TBTreeNode* TBTree::AllocNode() {
    std::lock_guard lock(g_poolLock);
    return g_pool->AllocNode();
}

void TBTree::FreeNode(TBTreeNode* node) {
    std::lock_guard lock(g_poolLock);
    g_pool->FreeNode(node);
}

// Replaces the whole content with 1 to 4 items and points their link words at the node. The parent
// is left alone: a leaf made by a split gets it from the SetInner call that takes the leaf in.
void TBTree::SetLeaf(TBTreeNode* node, TBTreeItem* const* items, int count) {
    for (int i = 0; i < 4; ++i) {
        node->word[i] = i < count ? items[i] : nullptr;
        if (i < count)
            items[i]->link[slot_] = node;
    }
    node->word[4] = reinterpret_cast<void*>(uintptr_t(count - 1));
}

// Sets the children's parent and the separators' link words, so callers only collect both in
// order. Their arrays have to be copies, because the node's words are overwritten on the way.
void TBTree::SetInner(TBTreeNode* node, TBTreeNode* const* children, int childCount, TBTreeItem* const* seps) {
    for (int i = 0; i < 3; ++i) {
        node->word[i] = i < childCount ? children[i] : nullptr;
        if (i < childCount)
            children[i]->parent = node;
    }
    // Has to be null with two children: Insert and Find test this word to learn whether there is a
    // second separator.
    node->word[3] = nullptr;
    SetSeparator(node, 0, seps[0]);
    if (childCount == 3)
        SetSeparator(node, 1, seps[1]);
}

void TBTree::SetSeparator(TBTreeNode* node, int k, TBTreeItem* item) {
    node->word[k == 0 ? 4 : 3] = item;
    item->link[slot_] = node;
}

TBTreeItem* TBTree::SetCursor(TBTreeNode* node, int index) {
    cursorNode_ = node;
    cursorIndex_ = index;
    return Current();
}

TBTreeItem* TBTree::ClearCursor() {
    cursorNode_ = nullptr;
    cursorIndex_ = 0;
    return nullptr;
}

TBTreeItem* TBTree::Current(TBTreeNode** node) const {
    if (node)
        *node = cursorNode_;
    if (!cursorNode_)
        return nullptr;
    return IsLeaf(cursorNode_) ? LeafItem(cursorNode_, cursorIndex_) : Separator(cursorNode_, cursorIndex_);
}

// ---- insertion ----

void TBTree::Insert(TBTreeItem* item) {
    if (!root_) {
        root_ = AllocNode();
        root_->parent = nullptr;
        SetLeaf(root_, &item, 1);
        return;
    }
    // Items mostly come in order (a record's children as they are read or written): one compare
    // with the last item sends such an item to the last leaf, instead of compares on every level
    // and along the leaf.
    TBTreeNode* n = root_;
    while (!IsLeaf(n))
        n = Child(n, ChildCount(n) - 1);
    int count = LeafCount(n);
    int pos = count;
    if (Compare(item, LeafItem(n, count - 1)) < 0) {
        n = root_;
        while (!IsLeaf(n)) {
            // Equal goes right, so the new item ends up behind its equals: with separators 10 and
            // 20, a 10 goes to child 1 and a 20 to child 2.
            if (Compare(item, Separator(n, 0)) < 0)
                n = Child(n, 0);
            else if (Separator(n, 1) && Compare(item, Separator(n, 1)) >= 0)
                n = Child(n, 2);
            else
                n = Child(n, 1);
        }
        count = LeafCount(n);
        pos = 0;
        while (pos < count && Compare(LeafItem(n, pos), item) <= 0)
            ++pos;
    }
    if (count < 4) {
        // The items behind pos move up a word; the others stay where they are, linked as before.
        for (int i = count; i > pos; --i)
            n->word[i] = n->word[i - 1];
        n->word[pos] = item;
        item->link[slot_] = n;
        // The new count is count + 1, stored minus 1.
        n->word[4] = reinterpret_cast<void*>(uintptr_t(count));
        return;
    }
    // A full leaf: the nodes a split may take are had before anything changes.
    ReserveForSplit(n);
    TBTreeItem* items[5];
    GatherItems(n, items);
    for (int i = count; i > pos; --i)
        items[i] = items[i - 1];
    items[pos] = item;
    InsertIntoFullLeaf(n, items);
}

void TBTree::BuildFromSorted(TBTreeItem* const* items, size_t count) {
    assert(!root_);
    if (count == 0)
        return;
    ClearCursor();
    // Leaves of 2 to 4 items (a lone leaf may hold 1) with one separator between neighbours:
    // about five items per leaf.
    const size_t leafCount = count < 5 ? 1 : (count + 5) / 5;
    // The leaves hold what the separators do not: 12 items give 3 leaves and 2 separators, and the
    // other 10 are spread as 4, 3 and 3. Five items give two leaves of 2 around one separator.
    const size_t inLeaves = count - (leafCount - 1);
    std::vector<TBTreeNode*> nodes;
    std::vector<TBTreeItem*> seps;
    nodes.reserve(leafCount);
    seps.reserve(leafCount);
    size_t at = 0;
    for (size_t j = 0; j < leafCount; ++j) {
        const size_t size = inLeaves / leafCount + (j < inLeaves % leafCount ? 1 : 0);
        TBTreeNode* leaf = AllocNode();
        leaf->parent = nullptr;
        SetLeaf(leaf, items + at, int(size));
        at += size;
        nodes.push_back(leaf);
        if (j + 1 < leafCount)
            seps.push_back(items[at++]);
    }
    // Each level groups its nodes by 2 or 3 under new parents; the separators between groups
    // rise to the next level.
    while (nodes.size() > 1) {
        // Takes as few parents as can hold m nodes at 3 each; those with only two children come
        // first. For m = 7 that is 3 parents with 2, 2 and 3 children; for m = 4 it is two pairs,
        // so no parent gets a single child.
        const size_t m = nodes.size();
        const size_t parents = (m + 2) / 3;
        const size_t pairs = 3 * parents - m;
        std::vector<TBTreeNode*> upper;
        std::vector<TBTreeItem*> upperSeps;
        upper.reserve(parents);
        upperSeps.reserve(parents);
        size_t first = 0;
        for (size_t g = 0; g < parents; ++g) {
            const int children = g < pairs ? 2 : 3;
            TBTreeNode* parent = AllocNode();
            parent->parent = nullptr;
            // seps[i] stands between nodes i and i + 1, so a group's separators begin at the same
            // index as its children.
            SetInner(parent, nodes.data() + first, children, seps.data() + first);
            first += size_t(children);
            upper.push_back(parent);
            if (g + 1 < parents)
                upperSeps.push_back(seps[first - 1]);
        }
        nodes.swap(upper);
        seps.swap(upperSeps);
    }
    root_ = nodes[0];
}

// items holds the five items of the leaf in order.
void TBTree::InsertIntoFullLeaf(TBTreeNode* leaf, TBTreeItem* const* items) {
    // Lending is tried before splitting: it takes no new node and changes nothing above the
    // parent.
    if (TBTreeNode* p = leaf->parent) {
        // A neighbour with room takes one item through the separator between them.
        int ci = ChildIndex(p, leaf);
        // Everything shifts one place left: with left 1 2, separator 3 and the five items 4 to 8,
        // left becomes 1 2 3, the separator 4 and the leaf 5 to 8.
        if (ci > 0 && LeafCount(Child(p, ci - 1)) <= 3) {
            TBTreeNode* left = Child(p, ci - 1);
            TBTreeItem* moved[4];
            int n = GatherItems(left, moved);
            moved[n] = Separator(p, ci - 1);
            SetLeaf(left, moved, n + 1);
            SetSeparator(p, ci - 1, items[0]);
            SetLeaf(leaf, items + 1, 4);
            return;
        }
        // The mirror case: the old separator goes to the front of the right leaf and the last of
        // the five replaces it.
        if (ci + 1 < ChildCount(p) && LeafCount(Child(p, ci + 1)) <= 3) {
            TBTreeNode* right = Child(p, ci + 1);
            TBTreeItem* moved[4];
            moved[0] = Separator(p, ci);
            int n = GatherItems(right, moved + 1);
            SetLeaf(right, moved, n + 1);
            SetSeparator(p, ci, items[4]);
            SetLeaf(leaf, items, 4);
            return;
        }
    }
    // No neighbour has room, or the leaf is the root: two items stay, two go to a new leaf and the
    // middle one rises to the parent.
    TBTreeNode* right = AllocNode();
    SetLeaf(leaf, items, 2);
    SetLeaf(right, items + 3, 2);
    InsertIntoParent(leaf, items[2], right);
}

// Puts sep and the new node right after left into left's parent, splitting upwards as needed.
void TBTree::InsertIntoParent(TBTreeNode* left, TBTreeItem* sep, TBTreeNode* right) {
    TBTreeNode* p = left->parent;
    // left was the root, so the tree grows at the top and all leaves sink one level together.
    if (!p) {
        root_ = AllocNode();
        root_->parent = nullptr;
        TBTreeNode* children[2] = {left, right};
        SetInner(root_, children, 2, &sep);
        return;
    }
    int count = ChildCount(p);
    int at = ChildIndex(p, left);
    TBTreeNode* children[4];
    TBTreeItem* seps[3];
    for (int i = 0, j = 0; i < count; ++i) {
        children[j++] = Child(p, i);
        if (i == at)
            children[j++] = right;
    }
    // Runs one step past the old separators, so that sep is still placed when left was the last
    // child. If the middle one of three children was split, the order becomes first separator,
    // sep, second separator.
    for (int k = 0, j = 0; k < count; ++k) {
        if (k == at)
            seps[j++] = sep;
        if (k < count - 1)
            seps[j++] = Separator(p, k);
    }
    if (count == 2) {
        SetInner(p, children, 3, seps);
        return;
    }
    // Four children do not fit: each half takes two with one separator between them, and seps[1]
    // rises. q gets its parent in the call below.
    TBTreeNode* q = AllocNode();
    SetInner(p, children, 2, seps);
    SetInner(q, children + 2, 2, seps + 2);
    InsertIntoParent(p, seps[1], q);
}

// ---- lookup and order walk ----

TBTreeItem* TBTree::Find(const TBTreeItem* key) {
    if (!root_)
        return ClearCursor();
    TBTreeNode* n = root_;
    TBTreeNode* candNode = nullptr;  // nearest separator to the right of the descent
    int candIndex = 0;
    while (!IsLeaf(n)) {
        // Equal goes left here, unlike in Insert, so that the first of several equal items is
        // found. The separator is remembered because it is the answer if everything below on its
        // left is less than the key.
        if (Compare(Separator(n, 0), key) >= 0) {
            candNode = n;
            candIndex = 0;
            n = Child(n, 0);
        } else if (Separator(n, 1) && Compare(Separator(n, 1), key) >= 0) {
            candNode = n;
            candIndex = 1;
            n = Child(n, 1);
        } else {
            n = Child(n, ChildCount(n) - 1);
        }
    }
    int count = LeafCount(n);
    for (int i = 0; i < count; ++i)
        if (Compare(LeafItem(n, i), key) >= 0)
            return SetCursor(n, i);
    // Nothing in the leaf reaches the key, so the answer is the separator where the descent last
    // turned left. With leaves 1 2 and 4 5 around 3, key 3 ends here and yields the separator.
    // Without a candidate, the whole tree is less than the key.
    return candNode ? SetCursor(candNode, candIndex) : ClearCursor();
}

TBTreeItem* TBTree::First() {
    if (!root_)
        return ClearCursor();
    TBTreeNode* n = root_;
    while (!IsLeaf(n))
        n = Child(n, 0);
    return SetCursor(n, 0);
}

TBTreeItem* TBTree::Last() {
    if (!root_)
        return ClearCursor();
    TBTreeNode* n = root_;
    while (!IsLeaf(n))
        n = Child(n, ChildCount(n) - 1);
    return SetCursor(n, LeafCount(n) - 1);
}

TBTreeItem* TBTree::Next(TBTreeItem* item) {
    // The item must be in the tree; the step starts from its link word, not from the cursor.
    TBTreeNode* n = item->link[slot_];
    if (!IsLeaf(n)) {
        // A separator's successor is the leftmost item below the child on its right.
        TBTreeNode* c = Child(n, SeparatorIndex(n, item) + 1);
        while (!IsLeaf(c))
            c = Child(c, 0);
        return SetCursor(c, 0);
    }
    int i = LeafIndex(n, item);
    if (i + 1 < LeafCount(n))
        return SetCursor(n, i + 1);
    TBTreeNode* child = n;
    TBTreeNode* p = n->parent;
    // A last child has no separator behind it, so the climb goes on until a node has one. Climbing
    // past the root means the item was the last.
    while (p && ChildIndex(p, child) == ChildCount(p) - 1) {
        child = p;
        p = p->parent;
    }
    return p ? SetCursor(p, ChildIndex(p, child)) : ClearCursor();
}

TBTreeItem* TBTree::Prev(TBTreeItem* item) {
    TBTreeNode* n = item->link[slot_];
    if (!IsLeaf(n)) {
        // Child k lies just left of separator k, and its rightmost item is the predecessor.
        TBTreeNode* c = Child(n, SeparatorIndex(n, item));
        while (!IsLeaf(c))
            c = Child(c, ChildCount(c) - 1);
        return SetCursor(c, LeafCount(c) - 1);
    }
    int i = LeafIndex(n, item);
    if (i > 0)
        return SetCursor(n, i - 1);
    TBTreeNode* child = n;
    TBTreeNode* p = n->parent;
    while (p && ChildIndex(p, child) == 0) {
        child = p;
        p = p->parent;
    }
    // The separator before child i has index i - 1; the climb has ruled out i = 0.
    return p ? SetCursor(p, ChildIndex(p, child) - 1) : ClearCursor();
}

// ---- removal ----

void TBTree::Remove(TBTreeItem* item) {
    // Disposal may destroy the item, so it comes after this, when the tree is whole again.
    Detach(item);
    if (dispose_)
        dispose_(disposeData_, item);
}

void TBTree::Reinsert(TBTreeItem* item) {
    // The nodes the insertion may take are had while the item is still in: a failure leaves it
    // where it was.
    const TBTreeNode* leaf = root_;
    // Any leaf serves for counting levels, as all have the same depth. The item is in the tree, so
    // there is a root.
    while (!IsLeaf(leaf))
        leaf = Child(leaf, 0);
    ReserveForSplit(leaf);
    // Detach follows the link word and compares nothing, so it works though the item's key may no
    // longer fit its place.
    Detach(item);
    Insert(item);
}

void TBTree::Detach(TBTreeItem* item) {
    // The node at the cursor may be freed or refilled below.
    ClearCursor();
    TBTreeNode* n = item->link[slot_];
    int index;
    if (IsLeaf(n)) {
        index = LeafIndex(n, item);
    } else {
        // Exchange the separator with its successor, which stands first in a leaf.
        int k = SeparatorIndex(n, item);
        TBTreeNode* leaf = Child(n, k + 1);
        while (!IsLeaf(leaf))
            leaf = Child(leaf, 0);
        // Items leave the tree only through a leaf. SetSeparator links the successor to its new
        // node, and the item takes the successor's old place just long enough to be dropped from
        // there.
        SetSeparator(n, k, LeafItem(leaf, 0));
        leaf->word[0] = item;
        n = leaf;
        index = 0;
    }
    RemoveFromLeaf(n, index);
    item->link[slot_] = nullptr;
}

void TBTree::RemoveFromLeaf(TBTreeNode* leaf, int index) {
    TBTreeItem* items[4];
    int count = 0;
    for (int i = 0; i < LeafCount(leaf); ++i)
        if (i != index)
            items[count++] = LeafItem(leaf, i);
    // An empty tree has a null root, not an empty leaf: word 4 cannot express a count of 0.
    if (leaf == root_ && count == 0) {
        FreeNode(leaf);
        root_ = nullptr;
        return;
    }
    SetLeaf(leaf, items, count);
    if (leaf == root_ || count >= 2)
        return;

    // One item left: share with a neighbour through the separator between them, or merge.
    TBTreeNode* p = leaf->parent;
    int ci = ChildIndex(p, leaf);
    // The left neighbour is preferred; only child 0 pairs with the one on its right.
    int s = ci > 0 ? ci - 1 : 0;  // separator between the pair
    TBTreeNode* left = Child(p, s);
    TBTreeNode* right = Child(p, s + 1);
    TBTreeItem* all[9];
    int total = GatherItems(left, all);
    all[total++] = Separator(p, s);
    total += GatherItems(right, all + total);
    // One item, the separator and a neighbour at its minimum of 2 make exactly one full leaf. The
    // freed node is not read again: RemoveChild passes over it by index.
    if (total == 4) {
        SetLeaf(left, all, 4);
        FreeNode(right);
        RemoveChild(p, s + 1);
        return;
    }
    // A total of 5 becomes 2, separator, 2; a total of 6 becomes 2, separator, 3. Both leaves keep
    // at least two items.
    int nl = (total - 1) / 2;
    SetLeaf(left, all, nl);
    SetSeparator(p, s, all[nl]);
    SetLeaf(right, all + nl + 1, total - 1 - nl);
}

// Drops child childIndex (never 0) and the separator on its left, then rebalances upwards.
void TBTree::RemoveChild(TBTreeNode* node, int childIndex) {
    TBTreeNode* children[3];
    TBTreeItem* seps[2];
    int count = 0, sepCount = 0;
    for (int i = 0; i < ChildCount(node); ++i) {
        if (i == childIndex)
            continue;
        children[count++] = Child(node, i);
        // Separator i - 1 stands left of child i, so the skipped child's separator goes with it.
        if (i > 0)
            seps[sepCount++] = Separator(node, i - 1);
    }
    if (count == 2) {
        SetInner(node, children, 2, seps);
        return;
    }
    TBTreeNode* only = children[0];
    // A root with a single child gives way to that child, and all leaves come one level nearer the
    // root.
    if (node == root_) {
        root_ = only;
        only->parent = nullptr;
        FreeNode(node);
        return;
    }

    // An inner node with one child borrows from or merges with a neighbour.
    TBTreeNode* p = node->parent;
    int ci = ChildIndex(p, node);
    int s = ci > 0 ? ci - 1 : 0;
    TBTreeNode* left = Child(p, s);
    TBTreeNode* right = Child(p, s + 1);
    TBTreeNode* allChildren[4];
    TBTreeItem* allSeps[3];
    int nc = 0, ns = 0;
    auto gather = [&](TBTreeNode* n) {
        // This node's words still name the dropped child, so only the remaining one is taken.
        if (n == node) {
            allChildren[nc++] = only;
            return;
        }
        int c = ChildCount(n);
        for (int i = 0; i < c; ++i) {
            allChildren[nc++] = Child(n, i);
            if (i < c - 1)
                allSeps[ns++] = Separator(n, i);
        }
    };
    gather(left);
    allSeps[ns++] = Separator(p, s);
    gather(right);
    // The neighbour had 2 children: one node takes all three, and the parent loses a child in
    // turn, which may carry on up to the root.
    if (nc == 3) {
        SetInner(left, allChildren, 3, allSeps);
        FreeNode(right);
        RemoveChild(p, s + 1);
        return;
    }
    // The neighbour had 3 children: the four are shared 2 and 2, and the middle one of the three
    // separators goes to the parent.
    SetInner(left, allChildren, 2, allSeps);
    SetSeparator(p, s, allSeps[1]);
    SetInner(right, allChildren + 2, 2, allSeps + 2);
}

// ---- clearing ----

void TBTree::Clear() {
    ClearCursor();
    if (root_)
        FreeSubtree(root_);
    root_ = nullptr;
}

void TBTree::ClearHanding(TBTreeDisposeFn dispose, void* disposeData) {
    // FreeSubtree reads dispose_ from the tree, so it is exchanged for the length of the call;
    // afterwards removals act as before.
    const TBTreeDisposeFn ownDispose = std::exchange(dispose_, dispose);
    void* const ownData = std::exchange(disposeData_, disposeData);
    Clear();
    dispose_ = ownDispose;
    disposeData_ = ownData;
}

// Hands items over as nodes go, not in sorted order: a leaf from back to front, an inner node's
// separators before anything below it. The dispose function must not use the tree, which is partly
// gone by then.
void TBTree::FreeSubtree(TBTreeNode* node) {
    if (IsLeaf(node)) {
        if (dispose_)
            for (int i = LeafCount(node) - 1; i >= 0; --i)
                dispose_(disposeData_, LeafItem(node, i));
    } else {
        int count = ChildCount(node);
        if (dispose_)
            for (int k = 0; k < count - 1; ++k)
                dispose_(disposeData_, Separator(node, k));
        for (int i = 0; i < count; ++i)
            FreeSubtree(Child(node, i));
    }
    // Comes last, because freeing overwrites the words that name the children.
    FreeNode(node);
}
