/*
 * Ties list membership to a line's lifetime; Clear ends because each destructor moves the owner's
 * last back and lowers the count.
 */
#include "common/text/text_lines.h"

#include "common/base/linked_list.h"

QivTextLineW::QivTextLineW(QivTextW* owner_, const QivWideString& text_) : owner(owner_), text(text_) {
    if (!owner)
        return;
    LinkLast(owner->first, owner->last, this);
    ++owner->count;
}

QivTextLineW::~QivTextLineW() {
    if (!owner)
        return;
    Unlink(owner->first, owner->last, this);
    --owner->count;
}

void QivTextW::Clear() {
    while (last)
        delete last;
}
