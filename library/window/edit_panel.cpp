// The library window's side of its edit panel (LibraryEditPanel): the current book shown, the
// tree node an edited book now stands under selected, the tree history kept up to date and
// "Previous Tree Node".

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <string>

#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "library/window/tree_history.h"

// Runs on after a change of the focused book. While holdFlag is set only the status bar follows;
// rememberedRow, the tree history and the panel keep their state.
void TAA_Library::ShowCurrentBook() {
    sortAndSelection_.UpdateStatusBar();
    if (holdFlag) return;
    QivLibraryFile* current = library.focusedBook;
    // With no focused book the row becomes -1, which ToolButtonBackClick later takes as no row to
    // select.
    rememberedRow = current ? current->viewPosition : -1;
    if (const QTreeWidget* tree = ActiveTreeView())
        if (QivLibraryIndexItem* entry = NodeEntry(tree->currentItem()))
            AddTreeHistory(library.treeHistory, entry, rememberedRow, true);
    editPanel_.Show(current);
}

void TAA_Library::FocusGrid() { DrawGrid1->setFocus(); }

// On pages 0 and 1 the tree is followed only when the book has left the list or AuthorHierarchy()
// is 1; otherwise just its grid row is shown.
void TAA_Library::FollowChangedBook(QivLibraryFile* book) {
    const int page = TntPageControl->currentIndex();
    const bool letterLevel = LibraryOptions(library.libraryOptions).AuthorHierarchy() == 1;
    if ((page == 0 || page == 1) && (!book->displayed || letterLevel)) {
        QivLibraryIndexItem* entry = page == 0 ? book->FindCategoryEntry(nullptr) : book->FindAuthorSeriesEntry(nullptr);
        // A book without any entry in the page's tree is followed to the fixed unknown node.
        if (!entry) entry = &FixedEntry(page == 0 ? kNodeCategoryUnknown : kNodeAuthorUnknown);
        FollowEditedBook(book, entry);
    }
    if (book != library.previewBook && book->displayed) {
        // viewPosition is read only after the index is rebuilt, since an edit may have moved the
        // book.
        library.BuildViewIndex();
        if (book->viewPosition >= 0) ShowGridRow(book->viewPosition);
    }
}

// Does nothing when remembered is null or has no tree node.
void TAA_Library::FollowEditedBook(QivLibraryFile* book, QivLibraryIndexItem* remembered) {
    auto* node = static_cast<QTreeWidgetItem*>(remembered ? remembered->treeNode : nullptr);
    if (!node) return;
    QivLibraryIndexItem* target = remembered;
    QTreeWidget* tree = node->treeWidget();
    if (tree == ActiveTreeView() && (tree == TntTreeViewAuthor || tree == TntTreeViewCategory)) {
        const bool authors = tree == TntTreeViewAuthor;
        const auto find = [&](void* under) {
            return authors ? book->FindAuthorSeriesEntry(under) : book->FindCategoryEntry(under);
        };
        QivLibraryIndexItem* found = find(nullptr);
        // If the lookup gives the same entry again, one under the tree's current node is
        // preferred, so the selection stays near where the user is.
        if (found == remembered) {
            if (QivLibraryIndexItem* under = find(tree->currentItem())) found = under;
        }
        // An entry without a tree node cannot be selected, so remembered stays the target.
        if (found && found->treeNode) target = found;
    }
    auto* targetNode = static_cast<QTreeWidgetItem*>(target->treeNode);
    QTreeWidget* targetTree = targetNode->treeWidget();
    TntPageControl->setCurrentWidget(targetTree);
    {
        const QSignalBlocker quiet(targetTree);
        // Qt reports no change when the current item is set again. Clearing it first, with signals
        // blocked, makes the selection below count as a change even for the same node.
        targetTree->setCurrentItem(nullptr);
    }
    SelectTreeNode(targetNode);
}

// ---- tree history -----------------------------------------------------------------------------

void TAA_Library::ToolButtonBackClick() {
    // Commits pending edits while the edited book's node is still the selected one.
    CommitEditPanel();
    QivLibraryTreeUndo& history = library.treeHistory;
    if (history.last) delete history.last;  // the node on screen
    QivLibraryTreeUndoItem* newest = history.last;
    if (!newest) return;
    QivLibraryIndexItem* entry = newest->item;
    const int32_t row = newest->row;
    auto* node = static_cast<QTreeWidgetItem*>(entry->treeNode);
    if (!node) return;
    QTreeWidget* tree = node->treeWidget();
    {
        // The page turns to the tree without listing its node: the node's own selection lists it.
        const QSignalBlocker quiet(TntPageControl);
        TntPageControl->setCurrentWidget(tree);
    }
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(nullptr);
    }
    // Made after the blocker is gone, so the tree's signal goes out and the node is listed before
    // row is checked against viewCount.
    tree->setCurrentItem(node);
    // The list may have become shorter since the row was stored; a row outside it leaves the
    // selection as the listing made it.
    if (row >= 0 && row < library.viewCount) {
        library.BuildViewIndex();
        library.ClearViewSelection();
        QivLibraryFile* book = library.viewIndex[size_t(row)];
        book->selected = 1;
        library.focusedBook = book;
    }
    ShowGridRow(row);
    ShowCurrentBook();
}
