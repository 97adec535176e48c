/*
 * Places new nodes in a tree at once, or keeps them outside it while a hold lasts. During a hold,
 * children_ has the order of each touched parent's children, both those in the tree and those
 * waiting, and places_ has each listed node's parent and its position in that order. The two maps
 * must change together, since a position points into its parent's list. The last Release merges
 * the waiting nodes into the tree, empties both maps and only then expands the nodes that asked
 * for it.
 */
#include "library/window/tree_node_placement.h"

#include <QTreeWidgetItem>

#include <vector>

#include "catalogue/name_index.h"

namespace {
constexpr int kEntryRole = Qt::UserRole;
}  // namespace

QivLibraryIndexItem* NodeEntry(const QTreeWidgetItem* node) {
    // The pointer is stored as an integer in column 0; a node without one reads as 0 and so gives
    // null.
    return node ? reinterpret_cast<QivLibraryIndexItem*>(node->data(0, kEntryRole).value<quintptr>()) : nullptr;
}

QivLibraryIndexItem* NodeEntryAt(const QModelIndex& index) {
    return reinterpret_cast<QivLibraryIndexItem*>(index.data(kEntryRole).value<quintptr>());
}

void SetNodeEntry(QTreeWidgetItem* node, QivLibraryIndexItem* entry) {
    node->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
}

TreeNodePlacement::~TreeNodePlacement() {
    for (const auto& [node, place] : places_) {
        // Nodes already in the tree belong to it. A waiting node is not yet a child of its parent,
        // so each is deleted by itself.
        if (!place.waiting) continue;
        if (QivLibraryIndexItem* entry = NodeEntry(node)) entry->treeNode = nullptr;
        delete node;
    }
}

void TreeNodePlacement::Release() {
    if (holds_ == 0 || --holds_ > 0) return;
    // Parents that wait take their children first, while outside the tree: no view follows.
    for (const auto& [parent, children] : children_)
        if (IsWaiting(parent)) JoinTree(parent, children);
    // The waiting flags still stand as before the first loop, so no parent is joined twice.
    for (const auto& [parent, children] : children_)
        if (!IsWaiting(parent)) JoinTree(parent, children);
    std::vector<QTreeWidgetItem*> expand;
    for (const auto& [node, place] : places_)
        if (place.expand) expand.push_back(node);
    children_.clear();
    places_.clear();
    // Left until last because a node can be expanded only once it is in a tree widget.
    for (QTreeWidgetItem* node : expand) node->setExpanded(true);
}

QTreeWidgetItem* TreeNodePlacement::ParentOf(QTreeWidgetItem* node) const {
    const auto place = places_.find(node);
    // A waiting node has no parent in Qt's eyes, so its recorded place is asked first.
    return place != places_.end() ? place->second.parent : node->parent();
}

void TreeNodePlacement::InsertBefore(QTreeWidgetItem* sibling, QTreeWidgetItem* node) {
    QTreeWidgetItem* parent = ParentOf(sibling);
    if (!IsHolding()) {
        parent->insertChild(parent->indexOfChild(sibling), node);
        return;
    }
    ChildrenOf(parent);  // lists the sibling when it is in the tree
    // List iterators survive inserts and the removal of other elements, which is why a place can
    // keep one.
    Wait(parent, places_.at(sibling).at, node);
}

void TreeNodePlacement::Append(QTreeWidgetItem* parent, QTreeWidgetItem* node) {
    if (!IsHolding()) {
        parent->addChild(node);
        return;
    }
    Wait(parent, ChildrenOf(parent).end(), node);
}

void TreeNodePlacement::Expand(QTreeWidgetItem* node) {
    if (IsWaiting(node))
        places_.at(node).expand = true;
    else
        node->setExpanded(true);
}

void TreeNodePlacement::Delete(QTreeWidgetItem* node) {
    // The nodes below go first, while the lists that name them still exist.
    ForgetBelow(node);
    Unlist(node);
    delete node;  // with the nodes below it that are in the tree
}

TreeNodePlacement::Siblings& TreeNodePlacement::ChildrenOf(QTreeWidgetItem* parent) {
    const auto [listed, made] = children_.try_emplace(parent);
    Siblings& children = listed->second;
    // A waiting parent has no children in the tree, so its list starts empty.
    if (made && !IsWaiting(parent)) {
        for (int i = 0; i < parent->childCount(); i++) {
            QTreeWidgetItem* child = parent->child(i);
            places_[child] = {parent, children.insert(children.end(), child), false, false};
        }
    }
    return children;
}

void TreeNodePlacement::Wait(QTreeWidgetItem* parent, Siblings::iterator before, QTreeWidgetItem* node) {
    places_[node] = {parent, children_[parent].insert(before, node), true, false};
}

bool TreeNodePlacement::IsWaiting(QTreeWidgetItem* node) const {
    const auto place = places_.find(node);
    return place != places_.end() && place->second.waiting;
}

void TreeNodePlacement::ForgetBelow(QTreeWidgetItem* node) {
    // Copied, because Unlist removes each child from the very list being walked.
    std::vector<QTreeWidgetItem*> below;
    if (const auto listed = children_.find(node); listed != children_.end())
        below.assign(listed->second.begin(), listed->second.end());
    else
        for (int i = 0; i < node->childCount(); i++) below.push_back(node->child(i));
    for (QTreeWidgetItem* child : below) {
        if (QivLibraryIndexItem* entry = NodeEntry(child)) entry->treeNode = nullptr;
        ForgetBelow(child);
        // Read before Unlist, which erases the place that holds the answer.
        const bool waiting = IsWaiting(child);
        Unlist(child);
        if (waiting) delete child;  // outside the tree: no parent deletes it
    }
}

void TreeNodePlacement::Unlist(QTreeWidgetItem* node) {
    if (const auto place = places_.find(node); place != places_.end()) {
        children_.at(place->second.parent).erase(place->second.at);
        places_.erase(place);
    }
    children_.erase(node);
}

// Walks the full order with row as the tree position reached. For A, x, y, B, z with x, y and z
// waiting, A makes row 1, x and y go in at 1, B makes row 4, and z goes in at 4.
void TreeNodePlacement::JoinTree(QTreeWidgetItem* parent, const Siblings& children) {
    int row = 0;
    QList<QTreeWidgetItem*> run;
    const auto insertRun = [&] {
        if (run.isEmpty()) return;
        parent->insertChildren(row, run);
        row += int(run.size());
        run.clear();
    };
    for (QTreeWidgetItem* node : children) {
        if (IsWaiting(node)) {
            run.append(node);
        } else {
            insertRun();
            row++;
        }
    }
    insertRun();
}
