#pragma once
// Linking for the data model's intrusive lists: items carry next and previous pointers, and the
// list is its first and last pointers, which each owner names as it likes. Counts, index arrays
// and the like stay with the owners. An item that sits in a second list carries a second pair
// of pointers; the ...Via forms name that pair.

// Links item after `after` (at the front when after is null), through the link members Next and
// Previous.
template <auto Next, auto Previous, class Item>
void LinkAfterVia(Item*& first, Item*& last, Item* item, Item* after) {
    item->*Previous = after;
    item->*Next = after ? after->*Next : first;
    (item->*Next ? item->*Next->*Previous : last) = item;
    (after ? after->*Next : first) = item;
}

template <auto Next, auto Previous, class Item>
void LinkLastVia(Item*& first, Item*& last, Item* item) {
    LinkAfterVia<Next, Previous>(first, last, item, last);
}

// Takes item out of the list; its own link pointers become null.
template <auto Next, auto Previous, class Item>
void UnlinkVia(Item*& first, Item*& last, Item* item) {
    (item->*Previous ? item->*Previous->*Next : first) = item->*Next;
    (item->*Next ? item->*Next->*Previous : last) = item->*Previous;
    item->*Next = item->*Previous = nullptr;
}

// The same through the members next and previous.
template <class Item>
void LinkAfter(Item*& first, Item*& last, Item* item, Item* after) {
    LinkAfterVia<&Item::next, &Item::previous>(first, last, item, after);
}

template <class Item>
void LinkLast(Item*& first, Item*& last, Item* item) {
    LinkAfter(first, last, item, last);
}

template <class Item>
void Unlink(Item*& first, Item*& last, Item* item) {
    UnlinkVia<&Item::next, &Item::previous>(first, last, item);
}
