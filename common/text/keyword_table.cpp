/*
 * Keeps named items in a linked list and finds them through a sorted index of pointers. Linking or
 * deleting an item empties the index, and the next Find sorts it afresh. Changing the name of a
 * linked item does not drop the index, so names must stay fixed while it is in use.
 */
#include "common/text/keyword_table.h"

#include "common/base/linked_list.h"
#include "common/text/wide_text.h"

QivTagItem::QivTagItem(QivTag* owner_, const QivWideString& name_) : owner(owner_), name(name_) {
    Link();
}

QivTagItem::QivTagItem(QivTag* owner_, const char16_t* name_)
    : owner(owner_), name(QivWideString::FromWChars(name_)) {
    Link();
}

QivTagItem* QivTagItem::FromWChars(QivTag* owner, const char16_t* name) {
    return new QivTagItem(owner, name);
}

void QivTagItem::Link() {
    if (!owner)
        return;
    LinkLast(owner->first, owner->last, this);
    owner->DropIndex();
    ++owner->count;
}

QivTagItem::~QivTagItem() {
    if (!owner)
        return;
    // The index holds raw pointers, so it must go before this item does.
    owner->DropIndex();
    --owner->count;
    Unlink(owner->first, owner->last, this);
}

namespace {

int CompareTagItems(void* tag, const void* a, const void* b) {
    return QivTag::CompareItems(static_cast<QivTag*>(tag), static_cast<const QivTagItem*>(a),
                                static_cast<const QivTagItem*>(b));
}

}  // namespace

int QivTag::CompareItems(QivTag*, const QivTagItem* a, const QivTagItem* b) {
    return WideCompare(a->name.Data(), a->name.Length(), b->name.Data(), b->name.Length());
}

QivTag::~QivTag() {
    // Each deleted item unlinks itself, which moves first onward and ends the loop.
    while (first)
        delete first;
    key.name = QivWideString();
}

void QivTag::RebuildIndex() {
    DropIndex();
    if (count == 0)
        return;
    index.entries.reserve(size_t(count));
    for (QivTagItem* item = first; item; item = item->next)
        index.entries.push_back(item);
    MergeSortPointers(index, CompareTagItems, this);
}

QivTagItem* QivTag::Find(const QivWideString& k) {
    // A dropped index has no entries, so its count differs from that of any table with items.
    if (index.Count() != count)
        RebuildIndex();
    if (&k != &key.name)
        key.name = k;
    const int i = SearchSortedPointers(index, &key, CompareTagItems, this);
    if (i < 0 || i >= count)
        return nullptr;
    auto* item = static_cast<QivTagItem*>(index.entries[size_t(i)]);
    // Compared again, so an absent name gives null whatever position the search returned.
    return CompareItems(this, item, &key) == 0 ? item : nullptr;
}
