#pragma once
// Where the library window's new tree nodes go: just before a sibling or as the last child of a
// parent. The tree widget finds a child's row only by searching its siblings, and an insert
// shifts the rows after it, so placing thousands of siblings that arrive out of order one by
// one is quadratic. While a tree's updates are held, new nodes wait outside the tree instead,
// each parent keeping its children's order in a list where a place before a sibling is found
// at once; when the hold ends they join the tree in runs, one insert per run.

#include <list>
#include <unordered_map>

class QModelIndex;
class QTreeWidgetItem;
class QivLibraryIndexItem;

// The catalogue entry a node shows (null for none), kept in the node's data.
QivLibraryIndexItem* NodeEntry(const QTreeWidgetItem* node);
void SetNodeEntry(QTreeWidgetItem* node, QivLibraryIndexItem* entry);
// The entry of the node at a model index of its tree (for item delegates).
QivLibraryIndexItem* NodeEntryAt(const QModelIndex& index);

class TreeNodePlacement {
public:
    TreeNodePlacement() = default;
    // Deletes the nodes still waiting; their entries forget them.
    ~TreeNodePlacement();
    TreeNodePlacement(const TreeNodePlacement&) = delete;
    TreeNodePlacement& operator=(const TreeNodePlacement&) = delete;

    // Holds may nest; the last Release puts the waiting nodes into the tree.
    void Hold() { holds_++; }
    void Release();
    bool IsHolding() const { return holds_ > 0; }

    // The node's parent, also while the node waits; null for a root node.
    QTreeWidgetItem* ParentOf(QTreeWidgetItem* node) const;
    // Places node just before sibling, under the sibling's parent (which must exist).
    void InsertBefore(QTreeWidgetItem* sibling, QTreeWidgetItem* node);
    // Places node as the last child of parent.
    void Append(QTreeWidgetItem* parent, QTreeWidgetItem* node);
    // Expands node, once it is in the tree when it waits.
    void Expand(QTreeWidgetItem* node);
    // Deletes node with every node below it, waiting or not; the entries of the nodes below
    // forget their nodes.
    void Delete(QTreeWidgetItem* node);

private:
    using Siblings = std::list<QTreeWidgetItem*>;
    struct Place {
        QTreeWidgetItem* parent;
        Siblings::iterator at;
        bool waiting;
        bool expand;
    };

    // The parent's children in order, listed from the tree on first use during a hold.
    Siblings& ChildrenOf(QTreeWidgetItem* parent);
    void Wait(QTreeWidgetItem* parent, Siblings::iterator before, QTreeWidgetItem* node);
    bool IsWaiting(QTreeWidgetItem* node) const;
    void ForgetBelow(QTreeWidgetItem* node);
    void Unlist(QTreeWidgetItem* node);
    void JoinTree(QTreeWidgetItem* parent, const Siblings& children);

    int holds_ = 0;
    std::unordered_map<QTreeWidgetItem*, Siblings> children_;
    std::unordered_map<QTreeWidgetItem*, Place> places_;
};
