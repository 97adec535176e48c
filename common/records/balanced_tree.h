#pragma once
// The program's ordered container: a multiset of item pointers kept in a B-tree whose nodes
// all come from one process-wide pool. Items carry link words naming the node that holds them,
// so an item is stepped from and removed without a search.
//
// Each tree belongs to one thread at a time; trees of different threads may be used at once,
// since the trees take the shared pool under a lock (a TBTreeMemory of one's own is not locked).

#include "common/base/primitives.h"

#include <cstddef>
#include <cstdint>

struct TBTreeNode;
struct TBTreeBlock;

// Base of every tree item. A tree uses one of the two slots, chosen at construction, so an
// item can sit in two trees at once when they use different slots. A link word names the node
// that holds the item, or is null when the item is in no tree of that slot.
struct TBTreeItem {
    TBTreeNode* link[2] = {nullptr, nullptr};
};

// Receives every item that an owning tree clears or removes.
using TBTreeDisposeFn = void (*)(void* userData, TBTreeItem* item);

// Seven words.
//   Leaf:  words 0-3 hold 1 to 4 items in order (unused words null), word 4 the count minus 1.
//   Inner: words 0-2 hold 2 or 3 children (word 2 null with 2), word 3 the second separator
//          (null with 2 children), word 4 the first separator.
// Word 4 below 4 marks a leaf. While a node is free, words 0-1 link it into the pool's free
// list and words 2-3 into its block's.
struct TBTreeNode {
    void* word[5];
    TBTreeNode* parent;  // null at the root
    TBTreeBlock* block;  // the pool block that holds the node
};

// The node pool: blocks of 17 nodes, with at least 17 free nodes kept in reserve.
class TBTreeMemory {
public:
    static constexpr int kNodesPerBlock = 17;

    TBTreeMemory() = default;
    ~TBTreeMemory();
    TBTreeMemory(const TBTreeMemory&) = delete;
    TBTreeMemory& operator=(const TBTreeMemory&) = delete;

    TBTreeNode* AllocNode();
    void FreeNode(TBTreeNode* node);
    // Adds blocks until at least count nodes are free.
    void Reserve(int count);

    int FreeCount() const { return freeCount_; }
    int BlockCount() const;

private:
    void AddBlock();

    TBTreeBlock* firstBlock_ = nullptr;
    TBTreeNode* firstFree_ = nullptr;
    int freeCount_ = 0;
};

class TBTree {
public:
    // An empty tree that does not own its items.
    TBTree(int linkSlot, QivCompareFn compare, void* compareData);
    // An empty tree that hands every item it clears or removes to dispose.
    TBTree(int linkSlot, TBTreeDisposeFn dispose, void* disposeData, QivCompareFn compare, void* compareData);
    static TBTree TBTreeOwning(int linkSlot, TBTreeDisposeFn dispose, void* disposeData, QivCompareFn compare,
                               void* compareData) {
        return TBTree(linkSlot, dispose, disposeData, compare, compareData);
    }
    ~TBTree();
    TBTree(const TBTree&) = delete;
    TBTree& operator=(const TBTree&) = delete;

    // Frees every node (disposing of the items when the tree owns them); the tree is empty after.
    void Clear();
    // The same, handing every item to dispose as its node goes, whether the tree owns its items
    // or not. Allocates nothing: fit for a destructor.
    void ClearHanding(TBTreeDisposeFn dispose, void* disposeData);
    // Adds the item after every item that compares equal to it. The item must not be in the tree.
    // When a node cannot be had, throws before the tree changes.
    void Insert(TBTreeItem* item);
    // Fills an empty tree with count items already in order (equal items in the order they are to
    // keep), in one pass that fills each leaf: no compare and no split, where inserting them one
    // by one walks down the tree for each.
    void BuildFromSorted(TBTreeItem* const* items, size_t count);
    // The first item in order for which compare(item, key) is not negative, or null; sets the
    // cursor. The key is an object of the items' kind prepared as a search key.
    TBTreeItem* Find(const TBTreeItem* key);
    // The item at the cursor (null when empty); node, when given, receives its node.
    TBTreeItem* Current(TBTreeNode** node = nullptr) const;
    TBTreeItem* First();
    TBTreeItem* Last();
    // Neighbours in order, found through the item's link word; null at the ends.
    TBTreeItem* Next(TBTreeItem* item);
    TBTreeItem* Prev(TBTreeItem* item);
    // Takes the item out; an owning tree then disposes of it, otherwise its link word is cleared.
    void Remove(TBTreeItem* item);
    // Takes the item out without disposing of it and inserts it again (after its key changed).
    void Reinsert(TBTreeItem* item);

    bool Empty() const { return root_ == nullptr; }
    int LinkSlot() const { return slot_; }
    // The root node, for walks that check the structure.
    const TBTreeNode* Root() const { return root_; }

private:
    TBTreeNode* AllocNode();
    void FreeNode(TBTreeNode* node);
    // Makes sure the pool holds the nodes an insertion into a full leaf may take (one for each
    // level split and a new root), so that the insertion cannot fail half done.
    void ReserveForSplit(const TBTreeNode* leaf);
    void SetLeaf(TBTreeNode* node, TBTreeItem* const* items, int count);
    void SetInner(TBTreeNode* node, TBTreeNode* const* children, int childCount, TBTreeItem* const* seps);
    void SetSeparator(TBTreeNode* node, int k, TBTreeItem* item);
    int Compare(const TBTreeItem* a, const TBTreeItem* b) const { return compare_(compareData_, a, b); }
    void InsertIntoFullLeaf(TBTreeNode* leaf, TBTreeItem* const* items);
    void InsertIntoParent(TBTreeNode* left, TBTreeItem* sep, TBTreeNode* right);
    void Detach(TBTreeItem* item);
    void RemoveFromLeaf(TBTreeNode* leaf, int index);
    void RemoveChild(TBTreeNode* node, int childIndex);
    void FreeSubtree(TBTreeNode* node);
    TBTreeItem* SetCursor(TBTreeNode* node, int index);
    TBTreeItem* ClearCursor();

    TBTreeNode* root_ = nullptr;
    int slot_;
    QivCompareFn compare_;
    void* compareData_;
    TBTreeDisposeFn dispose_ = nullptr;
    void* disposeData_ = nullptr;
    TBTreeNode* cursorNode_ = nullptr;  // a leaf item's node and index, or an inner node and
    int cursorIndex_ = 0;               // 0 or 1 for its first or second separator
};
