#pragma once
// The library window's three trees kept in step with the catalogue: the fixed nodes each tree
// starts with, and a node per entry of the author and category indexes, made in its sorted place
// as the entry is added, expanded when a restore marks the entry expanded and deleted with it.
// While a tree's updates are held its new nodes wait and join it in runs (TreeNodePlacement).

#include <array>
#include <functional>
#include <span>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/library_tree_updates.h"
#include "catalogue/name_index.h"
#include "library/window/book_list.h"
#include "library/window/tree_node_placement.h"

class QTreeWidget;
class QTreeWidgetItem;

class LibraryTreeNodes {
public:
    // A fixed node: its text key with the English and Russian texts, and its tree.
    struct FixedNode {
        const char* key;
        const char16_t* english;
        const char16_t* russian;
        NodeKind kind;
        LibraryTree tree;
    };
    // In order of creation: each is appended as the last root node of its tree.
    static std::span<const FixedNode> FixedNodes();

    // The trees and the catalogue outlive the component; the trees are the window's.
    LibraryTreeNodes(QivLibrary& library, QTreeWidget& categories, QTreeWidget& authors, QTreeWidget& others);
    // Unbinds the indexes' notifications: the catalogue outlives the trees' nodes.
    ~LibraryTreeNodes();
    LibraryTreeNodes(const LibraryTreeNodes&) = delete;
    LibraryTreeNodes& operator=(const LibraryTreeNodes&) = delete;

    // Makes the fixed nodes (both roots expanded, each tree's first node current, quietly) and
    // from then on a node for each entry the author and category indexes add.
    void Build();
    // The entry of a fixed node (its tree node in treeNode).
    QivLibraryIndexItem& FixedEntry(NodeKind kind) { return fixed_[size_t(kind)]; }
    // The fixed nodes named by their keys' texts; the trees kept at least as wide as the names.
    void NameFixedNodes(const std::function<std::u16string(const char* key)>& text);
    // The tree neither repaints nor places its new nodes until the last hold ends.
    void BeginUpdate(LibraryTree tree);
    void EndUpdate(LibraryTree tree);

private:
    void CreateFixedNodes();
    void BindIndexNotifications();
    void AddEntryNode(QivLibraryIndexItem* entry, LibraryTree tree, NodeKind kind, QivLibraryIndex& index,
                      QTreeWidgetItem* root);
    static void OnAuthorEntryAdded(void* self, QivLibraryIndexItem* entry);
    static void OnCategoryEntryAdded(void* self, QivLibraryIndexItem* entry);
    static void OnIndexEntryRemoved(void* self, QivLibraryIndexItem* entry);
    static void OnCategoryEntryExpand(void* self, QivLibraryIndexItem* entry);
    QTreeWidget& Tree(LibraryTree tree) { return *trees_[size_t(tree)]; }
    // The placement of a tree (an entry keeps its node's tree in its second slot).
    TreeNodePlacement& Placement(const QTreeWidget* tree);
    void FitTreesToNodeNames();

    QivLibrary& library_;
    std::array<QTreeWidget*, 3> trees_;  // by LibraryTree
    std::array<TreeNodePlacement, 3> placements_;  // by LibraryTree
    std::array<QivLibraryIndexItem, 22> fixed_;  // indexed by node kind; 0 unused
};
