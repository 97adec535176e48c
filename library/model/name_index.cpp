#include "library/model/name_index.h"

#include "common/linked_list.h"
#include "common/wide_text.h"

// ---- tree history -----------------------------------------------------------------------------

QivLibraryTreeUndoItem::QivLibraryTreeUndoItem(QivLibraryTreeUndo* owner, QivLibraryIndexItem* item)
    : owner(owner), item(item) {
    LinkLast(owner->first, owner->last, this);
    owner->count++;
    item->historyLink = this;
}

QivLibraryTreeUndoItem::~QivLibraryTreeUndoItem() {
    Unlink(owner->first, owner->last, this);
    owner->count--;
    if (item) item->historyLink = nullptr;
}

void QivLibraryTreeUndo::Clear() {
    while (last) delete last;
}

// ---- entries ----------------------------------------------------------------------------------

QivLibraryIndexItem::QivLibraryIndexItem(QivLibraryIndex* index, const QivWideString& name, int32_t value)
    : value(value), count(1), name(name) {
    index->tree.Insert(this);
    index->added(this);
}

QivLibraryIndexItem::~QivLibraryIndexItem() { delete historyLink; }

void QivLibraryIndexItem::Init() {
    delete historyLink;
    treeNode = secondSlot = nullptr;
    number = value = count = markedCount = 0;
    name = QivWideString();
    expanded = 0;
}

// ---- the index --------------------------------------------------------------------------------

QivLibraryIndex::QivLibraryIndex() : tree(0, &QivLibraryIndex::CompareNames, nullptr) {}

int QivLibraryIndex::CompareNames(void*, const void* a, const void* b) {
    const QivWideString& x = static_cast<const QivLibraryIndexItem*>(static_cast<const TBTreeItem*>(a))->name;
    const QivWideString& y = static_cast<const QivLibraryIndexItem*>(static_cast<const TBTreeItem*>(b))->name;
    return WideCompareNoCase(x.CStr(), x.Length(), y.CStr(), y.Length());
}

QivLibraryIndexItem* QivLibraryIndex::Find(const QivLibraryIndexItem& key) {
    auto* entry = static_cast<QivLibraryIndexItem*>(tree.Find(&key));
    if (entry && CompareNames(nullptr, entry, &key) == 0) return entry;
    return nullptr;
}

void QivLibraryIndex::DeleteEntry(QivLibraryIndexItem* entry) {
    removed(entry);
    tree.Remove(entry);
    delete entry;
}

void QivLibraryIndex::Clear() {
    while (TBTreeItem* item = tree.First()) {
        tree.Remove(item);
        delete static_cast<QivLibraryIndexItem*>(item);
    }
}

void QivLibraryIndex::SaveExpanded(QivOpt* record) {
    uint32_t id = 0;
    for (QivLibraryIndexItem* entry = First(); entry; entry = Next(entry))
        if (entry->expanded) record->SetChildText(id++, entry->name);
}

void QivLibraryIndex::RestoreExpanded(const QivOpt* record) {
    if (!expanded.code) return;
    QivLibraryIndexItem key;
    for (const QivOpt* child = record->FirstChild(); child; child = record->NextChild(child)) {
        key.name = child->GetText();
        auto* entry = static_cast<QivLibraryIndexItem*>(tree.Find(&key));
        if (!entry || entry->name.View() != key.name.View()) continue;
        entry->expanded = 1;
        expanded(entry);
    }
}
