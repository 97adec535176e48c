// The library window's three trees kept in step with the catalogue's indexes.
//
// An index entry's name holds its path, the parent's name and its own text apart by tabs; its
// node goes before the node of the next entry of the same parent, or last under its parent's
// node. The entry keeps its node in treeNode and the node's tree in its second slot.

#include "library/window/library_tree_nodes.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <string_view>

#include "common/text/wide_text.h"

namespace {

// Each kind may stand here once, since it is also the index of the node's entry in fixed_: a
// second row of the same kind would take over the first one's entry.
constexpr LibraryTreeNodes::FixedNode kFixedNodes[] = {
    {"TreeItem_4", u"Categories", u"Категории", kNodeCategories, LibraryTree::Category},
    {"TreeItem_5", u"Category is unknown", u"Категория неизвестна", kNodeCategoryUnknown, LibraryTree::Category},
    {"TreeItem_2", u"Authors", u"Авторы", kNodeAuthors, LibraryTree::Author},
    {"TreeItem_3", u"Author is unknown", u"Автор неизвестен", kNodeAuthorUnknown, LibraryTree::Author},
    {"TreeItem_7", u"Found", u"Найденные", kNodeFound, LibraryTree::Other},
    {"TreeItem_9", u"Duplicates", u"Дубликаты", kNodeDuplicates, LibraryTree::Other},
    {"TreeItem_12", u"Duplicated titles", u"Повторяющиеся названия", kNodeDuplicatedTitles, LibraryTree::Other},
    {"TreeItem_14", u"Surname is unknown", u"Фамилия неизвестна", kNodeSurnameUnknown, LibraryTree::Other},
    {"TreeItem_11", u"Marked", u"Отмеченные", kNodeMarked, LibraryTree::Other},
    {"TreeItem_10", u"Suspicious", u"Подозрительные", kNodeSuspicious, LibraryTree::Other},
    {"TreeItem_18", u"Collections", u"Коллекции", kNodeCollections, LibraryTree::Other},
    {"TreeItem_19", u"Collection Differences", u"Отличия от коллекции", kNodeCollectionDifferences, LibraryTree::Other},
    {"TreeItem_20", u"Collection Duplicates", u"Дубликаты в коллекции", kNodeCollectionDuplicates, LibraryTree::Other},
    {"TreeItem_15", u"Last Modified", u"Недавно изменённые", kNodeLastModified, LibraryTree::Other},
    {"TreeItem_16", u"Read books (>99%)", u"Прочитанные (>99%)", kNodeRead, LibraryTree::Other},
    {"TreeItem_17", u"The not read books (<99%)", u"Непрочитанные (<99%)", kNodeNotRead, LibraryTree::Other},
    {"TreeItem_8", u"Last read", u"Недавно прочитанные", kNodeLastRead, LibraryTree::Other},
    {"TreeItem_6", u"Last books", u"Недавно добавленные", kNodeLastBooks, LibraryTree::Other},
    {"TreeItem_1", u"All books", u"Все книги", kNodeAllBooks, LibraryTree::Other},
};

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// The name "A\tB\tC" gives "A\tB"; a name without a tab gives an empty view, which AddEntryNode
// takes as a place directly under the root. The view points into name and is valid only as long as
// its characters are.
std::u16string_view ParentKey(std::u16string_view name) {
    const size_t tab = name.rfind(u'\t');
    return tab == name.npos ? std::u16string_view() : name.substr(0, tab);
}

// The name "A\tB\tC" gives "C"; a name without a tab is its own text.
std::u16string_view DisplayText(std::u16string_view name) {
    const size_t tab = name.rfind(u'\t');
    return tab == name.npos ? name : name.substr(tab + 1);
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

QTreeWidgetItem* NodeOf(const QivLibraryIndexItem& entry) { return static_cast<QTreeWidgetItem*>(entry.treeNode); }

}  // namespace

std::span<const LibraryTreeNodes::FixedNode> LibraryTreeNodes::FixedNodes() { return kFixedNodes; }

LibraryTreeNodes::LibraryTreeNodes(QivLibrary& library, QTreeWidget& categories, QTreeWidget& authors,
                                   QTreeWidget& others)
    : library_(library), trees_{&categories, &authors, &others} {}

LibraryTreeNodes::~LibraryTreeNodes() {
    for (QivLibraryIndex* index : {&library_.authorTreeIndex, &library_.categoryIndex}) {
        // The notifications hold this object's address, so an index that changed after the
        // destruction would otherwise call into freed memory.
        index->added = {};
        index->removed = {};
        index->expanded = {};
    }
}

void LibraryTreeNodes::Build() {
    // The fixed nodes come first because the notification handlers hand the "Categories" and
    // "Authors" nodes to AddEntryNode as roots.
    CreateFixedNodes();
    BindIndexNotifications();
}

void LibraryTreeNodes::CreateFixedNodes() {
    for (const FixedNode& n : kFixedNodes) {
        QivLibraryIndexItem& entry = FixedEntry(n.kind);
        entry.number = n.kind;
        auto* node = new QTreeWidgetItem(&Tree(n.tree));
        // Node and entry point at each other: the node leads to its entry when it is selected, the
        // entry to its node when code looks for it. The entries lie inside this object, so their
        // addresses hold as long as it lives.
        SetNodeEntry(node, &entry);
        entry.treeNode = node;
    }
    NodeOf(FixedEntry(kNodeCategories))->setExpanded(true);
    NodeOf(FixedEntry(kNodeAuthors))->setExpanded(true);
    // Every tree starts with its first node selected, so that turning to its page lists that
    // node (nothing is listed while the window is made).
    for (NodeKind kind : {kNodeCategories, kNodeAuthors, kNodeAllBooks}) {
        QTreeWidgetItem* node = NodeOf(FixedEntry(kind));
        // Blocks the tree's currentItemChanged, which would otherwise start building a book list.
        const QSignalBlocker block(node->treeWidget());
        node->treeWidget()->setCurrentItem(node);
    }
}

void LibraryTreeNodes::BindIndexNotifications() {
    // The handlers are static, so each gets this object back as its first argument. Only the
    // category index has an expand handler.
    library_.authorTreeIndex.added = {&LibraryTreeNodes::OnAuthorEntryAdded, this};
    library_.authorTreeIndex.removed = {&LibraryTreeNodes::OnIndexEntryRemoved, this};
    library_.categoryIndex.added = {&LibraryTreeNodes::OnCategoryEntryAdded, this};
    library_.categoryIndex.removed = {&LibraryTreeNodes::OnIndexEntryRemoved, this};
    library_.categoryIndex.expanded = {&LibraryTreeNodes::OnCategoryEntryExpand, this};
}

// Tries three places in turn: before the following sibling, last under the parent entry's node,
// last under root. The entry must already be in the index, because Next starts from it.
void LibraryTreeNodes::AddEntryNode(QivLibraryIndexItem* entry, LibraryTree tree, NodeKind kind,
                                    QivLibraryIndex& index, QTreeWidgetItem* root) {
    if (entry->name.IsEmpty()) return;
    // Recorded here because a node whose placement is held is not in a tree yet and could not name
    // it; the removal and expand handlers find the placement through this slot.
    entry->secondSlot = &Tree(tree);
    entry->number = kind;
    const std::u16string_view name = entry->name.View();
    const std::u16string_view parentKey = ParentKey(name);
    auto* node = new QTreeWidgetItem;
    node->setText(0, ToQString(DisplayText(name)));
    SetNodeEntry(node, entry);
    TreeNodePlacement& placement = placements_[size_t(tree)];
    // Before the next entry of the same parent when that one has a node: its sorted place.
    QivLibraryIndexItem* following = index.Next(entry);
    QTreeWidgetItem* followingNode = following ? NodeOf(*following) : nullptr;
    // The next entry may belong to another parent. With "A\tB" added, a following "A\tC" has the
    // same parent key "A", so the node goes before it; a following "D" has an empty key, so the
    // node is appended under the node of "A".
    if (followingNode && SameNoCase(ParentKey(following->name.View()), parentKey) &&
        placement.ParentOf(followingNode)) {
        placement.InsertBefore(followingNode, node);
    } else if (!parentKey.empty()) {
        // The parent is looked up by its whole path, so it has to be added before its children:
        // "A\tB\tC" needs the entry "A\tB" with its node.
        QivLibraryIndexItem* parentEntry = index.Find(parentKey);
        if (!parentEntry || !parentEntry->treeNode) {
            delete node;  // a parent without a node: the entry stays without one
            return;
        }
        placement.Append(NodeOf(*parentEntry), node);
    } else {
        placement.Append(root, node);
    }
    // Set only once the node has its place, so the early return above leaves no pointer to the
    // deleted node.
    entry->treeNode = node;
}

void LibraryTreeNodes::OnAuthorEntryAdded(void* self, QivLibraryIndexItem* entry) {
    auto* nodes = static_cast<LibraryTreeNodes*>(self);
    nodes->AddEntryNode(entry, LibraryTree::Author, kNodeAuthor, nodes->library_.authorTreeIndex,
                        NodeOf(nodes->FixedEntry(kNodeAuthors)));
}

void LibraryTreeNodes::OnCategoryEntryAdded(void* self, QivLibraryIndexItem* entry) {
    auto* nodes = static_cast<LibraryTreeNodes*>(self);
    nodes->AddEntryNode(entry, LibraryTree::Category, kNodeCategory, nodes->library_.categoryIndex,
                        NodeOf(nodes->FixedEntry(kNodeCategories)));
}

void LibraryTreeNodes::OnIndexEntryRemoved(void* self, QivLibraryIndexItem* entry) {
    QTreeWidgetItem* node = NodeOf(*entry);
    // Entries with an empty name, or whose parent had no node, were given none, so there is
    // nothing to delete.
    if (!node) return;
    // Cleared before the deletion, so that code run by it does not find the dying node through the
    // entry.
    entry->treeNode = nullptr;
    static_cast<LibraryTreeNodes*>(self)->Placement(static_cast<QTreeWidget*>(entry->secondSlot)).Delete(node);
}

void LibraryTreeNodes::OnCategoryEntryExpand(void* self, QivLibraryIndexItem* entry) {
    // Acts only on a set flag: an entry marked collapsed leaves its node as it is.
    if (!entry->treeNode || !entry->expanded) return;
    auto* nodes = static_cast<LibraryTreeNodes*>(self);
    nodes->Placement(static_cast<QTreeWidget*>(entry->secondSlot)).Expand(NodeOf(*entry));
}

TreeNodePlacement& LibraryTreeNodes::Placement(const QTreeWidget* tree) {
    if (tree == &Tree(LibraryTree::Category)) return placements_[size_t(LibraryTree::Category)];
    if (tree == &Tree(LibraryTree::Author)) return placements_[size_t(LibraryTree::Author)];
    // Whatever is neither the category nor the author tree, null included, gets the third
    // placement.
    return placements_[size_t(LibraryTree::Other)];
}

void LibraryTreeNodes::NameFixedNodes(const std::function<std::u16string(const char* key)>& text) {
    // Needs the nodes that Build makes. The widths are fitted after the loop because they are
    // measured from the new texts.
    for (const FixedNode& n : kFixedNodes) NodeOf(FixedEntry(n.kind))->setText(0, ToQString(text(n.key)));
    FitTreesToNodeNames();
}

void LibraryTreeNodes::FitTreesToNodeNames() {
    int widest = 0;
    for (const FixedNode& n : kFixedNodes) {
        QTreeWidgetItem* node = NodeOf(FixedEntry(n.kind));
        // Each name is measured in its own tree's font, but the widest counts for all three trees,
        // so a page change does not ask for a different text width.
        widest = std::max(widest, node->treeWidget()->fontMetrics().horizontalAdvance(node->text(0)));
    }
    for (QTreeWidget* tree : trees_) {
        // A root node's text stands one indentation in, inside the item's text margins and the
        // tree's frame; a vertical scroll bar may take its width from the rest.
        const int textMargin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        // With indentation 20, widest name 150, text margin 3, frame 1 and scroll bar 16 the
        // minimum is 20 + 150 + 6 + 2 + 16 = 194 pixels.
        tree->setMinimumWidth(tree->indentation() + widest + 2 * textMargin + 2 * tree->frameWidth() + scrollBar);
    }
}

void LibraryTreeNodes::BeginUpdate(LibraryTree tree) {
    Tree(tree).setUpdatesEnabled(false);
    placements_[size_t(tree)].Hold();
}

void LibraryTreeNodes::EndUpdate(LibraryTree tree) {
    // Released while painting is still off, so nodes that join the tree here do not each cause a
    // repaint.
    placements_[size_t(tree)].Release();
    Tree(tree).setUpdatesEnabled(true);
}
