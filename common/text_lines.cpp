/*
 * Keeps text lines in a doubly linked list that their owner counts: a line appends itself on
 * construction and unlinks itself on destruction, which is what moves the loop in Clear on.
 */
#include "common/text_lines.h"

QivTextLineW::QivTextLineW(QivTextW* owner_, const QivWideString& text_) : owner(owner_), text(text_) {
    if (!owner)
        return;
    previous = owner->last;
    if (previous)
        previous->next = this;
    else
        owner->first = this;
    owner->last = this;
    ++owner->count;
}

QivTextLineW::~QivTextLineW() {
    if (!owner)
        return;
    (previous ? previous->next : owner->first) = next;
    (next ? next->previous : owner->last) = previous;
    --owner->count;
}

void QivTextW::Clear() {
    while (last)
        delete last;
}
