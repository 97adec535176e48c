#include "book/undo_pos.h"

void QivUndoPos::Add(bool resetCursor, int64_t position)
{
    // The same place twice in a row is one step of history; the cursor stays as it was.
    if (!entries_.empty() && entries_.back() == position)
        return;
    entries_.push_back(position);
    if (int(entries_.size()) > kMaxEntries) {
        entries_.pop_front();
        if (cursor_ >= 0)
            --cursor_;  // a cursor on the dropped entry becomes -1, i.e. unset
    }
    if (resetCursor)
        cursor_ = -1;
}

int64_t QivUndoPos::Back()
{
    if (entries_.empty())
        return kNone;
    if (cursor_ < 0) {
        cursor_ = int(entries_.size()) - 1;
        return entries_[cursor_];
    }
    if (cursor_ == 0)
        return kNone;
    --cursor_;
    return entries_[cursor_];
}

void QivUndoPos::Clear()
{
    entries_.clear();
    cursor_ = -1;
}
