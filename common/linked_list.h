#pragma once
// Linking for the data model's intrusive lists: items carry next and previous pointers, and the
// list is its first and last pointers, which each owner names as it likes. Counts, index arrays
// and the like stay with the owners.

// Links item after `after` (at the front when after is null).
template <class Item>
void LinkAfter(Item*& first, Item*& last, Item* item, Item* after) {
    item->previous = after;
    item->next = after ? after->next : first;
    (item->next ? item->next->previous : last) = item;
    (after ? after->next : first) = item;
}

// Links item at the end.
template <class Item>
void LinkLast(Item*& first, Item*& last, Item* item) {
    LinkAfter(first, last, item, last);
}

// Takes item out of the list; its own pointers become null.
template <class Item>
void Unlink(Item*& first, Item*& last, Item* item) {
    (item->previous ? item->previous->next : first) = item->next;
    (item->next ? item->next->previous : last) = item->previous;
    item->next = item->previous = nullptr;
}
