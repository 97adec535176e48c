// The library window's tree pages: the selection of the trees' nodes and the lists it builds,
// the tree history and the node an edited book is followed to.

#include "library/window/library_tree_pages.h"

#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_order.h"
#include "library/window/library_component_host.h"
#include "library/window/tree_history.h"
#include "library/window/tree_node_placement.h"
#include "platform/forms/key_codes.h"

namespace {

// The trees' enter event makes their page the active one; their keys go to the shortcuts.
class TreePageEvents : public QObject {
public:
    // The page control is the parent and deletes the filter, which refers to pages and host and so
    // must not outlive them in use.
    TreePageEvents(LibraryTreePages& pages, LibraryComponentHost& host)
        : QObject(pages.TntPageControl), pages_(pages), host_(host) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* tree = qobject_cast<QTreeWidget*>(watched);
        // The focus event is not consumed: it goes on to the base class, and the tree still
        // handles it.
        if (tree && event->type() == QEvent::FocusIn) pages_.TntTreeViewCategoryEnter(tree);
        if (tree && event->type() == QEvent::KeyPress) {
            const auto& key = *static_cast<QKeyEvent*>(event);
            // True consumes the key because a shortcut ran; false leaves it to the tree, so that
            // arrow keys, for instance, still move through the nodes when they are no shortcut.
            return host_.HandleShortcutKey(platform::VirtualKeyOf(key), key.modifiers());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LibraryTreePages& pages_;
    LibraryComponentHost& host_;
};

}  // namespace

LibraryTreePages::LibraryTreePages(LibraryComponentHost& host)
    : TntPageControl(new QTabWidget),
      TntTreeViewCategory(new QTreeWidget),
      TntTreeViewAuthor(new QTreeWidget),
      TntTreeViewOther(new QTreeWidget),
      host_(host) {
    TntPageControl->setTabPosition(QTabWidget::West);
    auto* events = new TreePageEvents(*this, host_);
    for (QTreeWidget* tree : {TntTreeViewCategory, TntTreeViewAuthor, TntTreeViewOther}) {
        tree->setHeaderHidden(true);
        tree->installEventFilter(events);
        // The order of adding fixes the page numbers: 0 categories, 1 authors, 2 others.
        // ActiveTreeView, ShowTreePage and FollowChangedBook rely on them.
        TntPageControl->addTab(tree, QString());
        QObject::connect(tree, &QTreeWidget::currentItemChanged, TntPageControl,
                         [this](QTreeWidgetItem* node) { TntTreeViewOtherChange(node); });
    }
    // The entry keeps the open state of its node, the same flag that LibraryTreeNodes reads when
    // it expands a category node. The author tree's state is not recorded.
    QObject::connect(TntTreeViewCategory, &QTreeWidget::itemExpanded, TntPageControl,
                     [](QTreeWidgetItem* node) { if (auto* e = NodeEntry(node)) e->expanded = 1; });
    QObject::connect(TntTreeViewCategory, &QTreeWidget::itemCollapsed, TntPageControl,
                     [](QTreeWidgetItem* node) { if (auto* e = NodeEntry(node)) e->expanded = 0; });
    // Connected after the pages were added: the first addTab changes the current page, and
    // RefreshCurrentTreeNode would then look for a node in trees that are still empty.
    QObject::connect(TntPageControl, &QTabWidget::currentChanged, TntPageControl, [this] { RefreshCurrentTreeNode(); });
}

QTreeWidget* LibraryTreePages::ActiveTreeView() const {
    switch (TntPageControl->currentIndex()) {
        case 0: return TntTreeViewCategory;
        case 1: return TntTreeViewAuthor;
        case 2: return TntTreeViewOther;
        default: return nullptr;
    }
}

QivLibraryIndexItem* LibraryTreePages::SelectedNodeEntry() const {
    const QTreeWidget* tree = ActiveTreeView();
    return tree ? NodeEntry(tree->currentItem()) : nullptr;
}

void LibraryTreePages::TntTreeViewOtherChange(QTreeWidgetItem* node) {
    // The node is null when a tree loses its current item. During shutdown or a long job the list
    // stays as it is.
    if (!node || host_.ShutdownMarked() || host_.LongJobRunning()) return;
    QivLibrary& library = host_.Library();
    BookOrder& order = host_.Order();
    BookListServices& services = host_.ListServices();
    QivLibraryIndexItem* entry = NodeEntry(node);
    const int32_t hierarchy = LibraryOptions(library.libraryOptions).AuthorHierarchy();
    // Reset before the branch below, because the content search returns without passing the line
    // that sets the mode from the built list.
    order.specialMode = kSortNormal;
    if (entry) AddTreeHistory(library.treeHistory, entry, 0, false);
    if (entry && entry->number == kNodeFound && services.ContentSearchWanted()) {
        host_.SearchFoundBooks();
        return;
    }
    // The mode comes from building the list and is stored before the grid is refreshed, so that
    // the refresh finds list and order in agreement.
    order.specialMode = BuildBookList(library, entry, hierarchy, services);
    host_.RefreshBookGrid();
}

void LibraryTreePages::SelectFixedNode(NodeKind kind) {
    if (host_.LongJobRunning()) return;
    auto* node = static_cast<QTreeWidgetItem*>(host_.FixedEntry(kind).treeNode);
    QTreeWidget* tree = node->treeWidget();
    if (TntPageControl->currentWidget() == tree) {
        SelectTreeNode(node);
        return;
    }
    // A page change re-selects its tree's current node: with the node made current first (quietly),
    // the list is built once, not a second time by SelectTreeNode.
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(node);
    }
    // The page change runs RefreshCurrentTreeNode, which finds the node already current and has
    // SelectTreeNode build its list.
    TntPageControl->setCurrentWidget(tree);
}

void LibraryTreePages::SelectTreeNode(QTreeWidgetItem* node) {
    if (host_.LongJobRunning()) return;
    QTreeWidget* tree = node->treeWidget();
    // Qt emits currentItemChanged only for a real change, so a node that is already current needs
    // the direct call. For another node setCurrentItem below emits the signal, and that builds the
    // list.
    if (tree->currentItem() == node) {
        TntTreeViewOtherChange(node);  // selected already: the list is built again
        return;
    }
    tree->setCurrentItem(node);
}

void LibraryTreePages::SelectEntryNode(QivLibraryIndexItem& entry) {
    auto* node = static_cast<QTreeWidgetItem*>(entry.treeNode);
    QTreeWidget* tree = node->treeWidget();
    {
        // Without the blocker the list would be built here and once more by the step below.
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(node);
    }
    if (TntPageControl->currentWidget() == tree)
        SelectTreeNode(node);  // selected again: the list is built anew
    else
        TntPageControl->setCurrentWidget(tree);  // the page change lists its current node
}

// The pages follow the trees' order.
void LibraryTreePages::ShowTreePage(LibraryTree tree) { TntPageControl->setCurrentIndex(int(tree)); }

void LibraryTreePages::RefreshCurrentTreeNode() {
    QTreeWidget* tree = ActiveTreeView();
    if (!tree) return;
    if (tree->currentItem())
        SelectTreeNode(tree->currentItem());
    else
        SelectFixedNode(kNodeAllBooks);
}

void LibraryTreePages::TntTreeViewCategoryEnter(QTreeWidget* tree) {
    // The tree's tag is its page's index.
    const int page = TntPageControl->indexOf(tree);
    // Setting the page that is already current emits no signal, so a tree that gets the focus on
    // the active page does not have its list rebuilt.
    if (page >= 0) TntPageControl->setCurrentIndex(page);
}

// ---- an edited book followed ------------------------------------------------------------------

void LibraryTreePages::FollowChangedBook(QivLibraryFile* book) {
    QivLibrary& library = host_.Library();
    const int page = TntPageControl->currentIndex();
    const bool letterLevel = LibraryOptions(library.libraryOptions).AuthorHierarchy() == 1;
    // A book still in the list stays where it is, unless the author hierarchy is 1: then its node
    // is looked for again even so. The "others" page is not followed.
    if ((page == 0 || page == 1) && (!book->displayed || letterLevel)) {
        QivLibraryIndexItem* entry = page == 0 ? book->FindCategoryEntry(nullptr) : book->FindAuthorSeriesEntry(nullptr);
        // A book without an entry in the index belongs under the page's "unknown" node.
        if (!entry) entry = &host_.FixedEntry(page == 0 ? kNodeCategoryUnknown : kNodeAuthorUnknown);
        FollowEditedBook(book, entry);
    }
    if (book != library.previewBook && book->displayed) {
        // The book's position is read from the index built here. It is tested after the following
        // above, which may have built another list and changed whether the book is displayed.
        library.BuildViewIndex();
        if (book->viewPosition >= 0) host_.ShowGridRow(book->viewPosition);
    }
}

void LibraryTreePages::FollowEditedBook(QivLibraryFile* book, QivLibraryIndexItem* remembered) {
    auto* node = static_cast<QTreeWidgetItem*>(remembered ? remembered->treeNode : nullptr);
    if (!node) return;
    QivLibraryIndexItem* target = remembered;
    QTreeWidget* tree = node->treeWidget();
    // The search for a better node is made only when the remembered one is on the active page and
    // in the author or category tree; otherwise the remembered node itself is selected.
    if (tree == ActiveTreeView() && (tree == TntTreeViewAuthor || tree == TntTreeViewCategory)) {
        const bool authors = tree == TntTreeViewAuthor;
        const auto find = [&](void* under) {
            return authors ? book->FindAuthorSeriesEntry(under) : book->FindCategoryEntry(under);
        };
        QivLibraryIndexItem* found = find(nullptr);
        // The first search brought nothing new, so a second one starts from the tree's current
        // node; if it finds nothing, the first result stands.
        if (found == remembered) {
            if (QivLibraryIndexItem* under = find(tree->currentItem())) found = under;
        }
        // A found entry without a node is passed over, so target has a node in either case.
        if (found && found->treeNode) target = found;
    }
    auto* targetNode = static_cast<QTreeWidgetItem*>(target->treeNode);
    QTreeWidget* targetTree = targetNode->treeWidget();
    TntPageControl->setCurrentWidget(targetTree);
    {
        const QSignalBlocker quiet(targetTree);
        // With no current node left, SelectTreeNode makes a real change, and its signal builds the
        // list.
        targetTree->setCurrentItem(nullptr);
    }
    SelectTreeNode(targetNode);
}

// ---- tree history -----------------------------------------------------------------------------

void LibraryTreePages::ToolButtonBackClick() {
    // The list stays during a long job: the node would change alone.
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    // Edits are committed while their book is still the current one, before another list replaces
    // it.
    host_.CommitEditPanel();
    QivLibrary& library = host_.Library();
    QivLibraryTreeUndo& history = library.treeHistory;
    // The entry on top is the node now shown. Its deletion has to move history.last to the one
    // before, which the next line reads as the node to return to.
    if (history.last) delete history.last;  // the node on screen
    QivLibraryTreeUndoItem* newest = history.last;
    if (!newest) return;
    QivLibraryIndexItem* entry = newest->item;
    // Entry and row are copied first, because selecting the node below adds to the history again
    // and may change its items.
    const int32_t row = newest->row;
    auto* node = static_cast<QTreeWidgetItem*>(entry->treeNode);
    // The entry may have lost its node since it was visited.
    if (!node) return;
    QTreeWidget* tree = node->treeWidget();
    {
        // The page turns to the tree without listing its node: the node's own selection lists it.
        const QSignalBlocker quiet(TntPageControl);
        TntPageControl->setCurrentWidget(tree);
    }
    {
        const QSignalBlocker quiet(tree);
        // The node may still be its tree's current one, left so when another page was opened.
        // Cleared first, its selection below counts as a change and builds the list.
        tree->setCurrentItem(nullptr);
    }
    tree->setCurrentItem(node);
    // The row dates from the earlier visit and the list may have shrunk: row 12 in a list of 10
    // books selects none.
    if (row >= 0 && row < library.viewCount) {
        library.BuildViewIndex();
        // The books selected so far are dropped, so the restored one is selected alone.
        library.ClearViewSelection();
        QivLibraryFile* book = library.viewIndex[size_t(row)];
        book->selected = 1;
        library.focusedBook = book;
    }
    host_.ShowGridRow(row);
    // Comes last because the focused book is set just above.
    host_.ShowCurrentBook();
}
