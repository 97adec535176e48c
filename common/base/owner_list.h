#pragma once
// QivOwnerList, the list through which an owner holds the items it made with new. The items
// carry the links (members next and previous, linked as common/base/linked_list.h links them); the
// list is its first and last item and their count, and it deletes the items still in it when
// it is cleared or destroyed.
//
// An item may also be deleted on its own, its destructor unlinking it. Unlink leaves an item
// that is not in the list as it is, so Clear, which unlinks each item before deleting it, and
// such a destructor do not unlink twice.
//
// An owner that is one list derives from it and clears in its own destructor: its items'
// destructors reach the list through the owner, which is gone by the time this one runs.

#include <cstdint>

#include "common/base/linked_list.h"

template <class Item>
class QivOwnerList {
public:
    QivOwnerList() = default;
    ~QivOwnerList() { Clear(); }
    QivOwnerList(const QivOwnerList&) = delete;
    QivOwnerList& operator=(const QivOwnerList&) = delete;

    // Links item after `after`, or at the front when after is null.
    void LinkAfter(Item* item, Item* after) {
        ::LinkAfter(first, last, item, after);
        ++count;
    }

    void LinkLast(Item* item) { LinkAfter(item, last); }

    // Takes item out of the list; its links become null.
    void Unlink(Item* item) {
        if (item->previous == nullptr && first != item)
            return;
        ::Unlink(first, last, item);
        --count;
    }

    // Deletes every item, from the last.
    void Clear() {
        while (Item* item = last) {
            Unlink(item);
            delete item;
        }
    }

    Item* first = nullptr;
    Item* last = nullptr;
    int32_t count = 0;
};
