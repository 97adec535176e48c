#pragma once
// The library window's three tree pages (categories, authors, others) and what their selection
// does: the selected node's list built anew at each change, fixed and entry nodes selected on
// their pages, the history of visited nodes behind "Previous Tree Node", the node an edited book
// now stands under followed, and the trees' enter and key events. The grid, the edit panel, the
// search and the shortcuts it reaches through LibraryComponentHost.

#include "catalogue/library_tree_updates.h"
#include "library/window/book_list.h"

class LibraryComponentHost;
class QivLibraryFile;
class QivLibraryIndexItem;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class LibraryTreePages {
public:
    // Makes the page control with the three trees; the window places it, and the widgets are
    // the window's children from then on.
    explicit LibraryTreePages(LibraryComponentHost& host);
    LibraryTreePages(const LibraryTreePages&) = delete;
    LibraryTreePages& operator=(const LibraryTreePages&) = delete;

    // The tree of the active page, or null.
    QTreeWidget* ActiveTreeView() const;
    // The entry of the active tree's selected node, or null.
    QivLibraryIndexItem* SelectedNodeEntry() const;
    // The node made its tree's selected one; already selected, its list is built again.
    void SelectTreeNode(QTreeWidgetItem* node);
    // A tree's selected node changed: it joins the history and its list is built (the "Found"
    // node's by the timed search when the criteria ask for the books' texts).
    void TntTreeViewOtherChange(QTreeWidgetItem* node);
    // The fixed node selected in its tree, its page made the active one; its list built anew.
    void SelectFixedNode(NodeKind kind);
    // The tree node of entry (which has one) selected on its page, and its list built.
    void SelectEntryNode(QivLibraryIndexItem& entry);
    // The page of the tree made the active one: its selected node is listed.
    void ShowTreePage(LibraryTree tree);
    // The active tree's selected node listed again ("All books" when it has none).
    void RefreshCurrentTreeNode();
    // After a command changed the book's fields: the tree node it now stands under is selected
    // and its row brought into view.
    void FollowChangedBook(QivLibraryFile* book);
    // Selects the node under which an edited book now stands, from the node selected before.
    void FollowEditedBook(QivLibraryFile* book, QivLibraryIndexItem* remembered);
    // "Previous Tree Node": the node visited before, with the book that was current in it.
    void ToolButtonBackClick();
    // The enter event of the three trees: their page becomes the active one.
    void TntTreeViewCategoryEnter(QTreeWidget* tree);

    // Made in the constructor; the pages follow LibraryTree's order.
    QTabWidget* TntPageControl;
    QTreeWidget* TntTreeViewCategory;
    QTreeWidget* TntTreeViewAuthor;
    QTreeWidget* TntTreeViewOther;

private:
    LibraryComponentHost& host_;
};
