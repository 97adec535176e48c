/*
 * Keeps one tree item per old position, ordered by that position as an unsigned number. Add fills
 * the tree and Find hands out items whose new position the caller sets. Both search through the
 * shared searchItem, and Find remembers its last hit until Add or Clear forgets it.
 */
#include "book/addr_translate.h"

namespace {

void DeleteItem(void*, TBTreeItem* item) { delete static_cast<QivAddrTranslateItem*>(item); }

}  // namespace

QivAddrTranslate::QivAddrTranslate() : tree(0, DeleteItem, nullptr, Compare, nullptr) {}

int QivAddrTranslate::Compare(void*, const void* a, const void* b) {
    const uint64_t ka = static_cast<const QivAddrTranslateItem*>(static_cast<const TBTreeItem*>(a))->oldPosition;
    const uint64_t kb = static_cast<const QivAddrTranslateItem*>(static_cast<const TBTreeItem*>(b))->oldPosition;
    // Compared rather than subtracted: a 64-bit difference would not fit the int result.
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

void QivAddrTranslate::Add(uint64_t oldPosition) {
    searchItem.oldPosition = oldPosition;
    auto* hit = static_cast<QivAddrTranslateItem*>(tree.Find(&searchItem));
    if (hit && hit->oldPosition == oldPosition) return;
    auto* item = new QivAddrTranslateItem;
    item->oldPosition = oldPosition;
    item->owner = this;
    tree.Insert(item);
    // The new item may lie just before the remembered one, which would make keyBefore stale.
    keyBefore = 0;
    keyFound = 0;
    itemFound = nullptr;
}

QivAddrTranslateItem* QivAddrTranslate::Find(uint64_t oldPosition) {
    // An item at position 0 fails the last test (0 > 0) and is searched for again.
    if (itemFound && keyFound == oldPosition && keyFound > keyBefore) return itemFound;
    searchItem.oldPosition = oldPosition;
    auto* hit = static_cast<QivAddrTranslateItem*>(tree.Find(&searchItem));
    if (!hit) {
        itemFound = nullptr;
        keyFound = ~uint64_t(0);
        auto* largest = static_cast<QivAddrTranslateItem*>(tree.Last());
        keyBefore = largest ? largest->oldPosition : 0;
        return nullptr;
    }
    itemFound = hit;
    keyFound = hit->oldPosition;
    auto* before = static_cast<QivAddrTranslateItem*>(tree.Prev(hit));
    keyBefore = before ? before->oldPosition : 0;
    // A hit with another key stays remembered, though the answer is null.
    return hit->oldPosition == oldPosition ? hit : nullptr;
}

void QivAddrTranslate::Clear() {
    tree.Clear();
    keyBefore = 0;
    keyFound = 0;
    itemFound = nullptr;
}
