#pragma once
// The history of reading positions behind the Back command.

#include <cstdint>
#include <deque>

class QivUndoPos {
public:
    static constexpr int kMaxEntries = 1000;
    static constexpr int64_t kNone = -2;  // what Back answers when there is nowhere to go

    // Appends position unless it equals the newest entry. Keeps at most kMaxEntries, dropping
    // the oldest. With resetCursor set, the next Back starts again from the newest entry.
    void Add(bool resetCursor, int64_t position);
    // Steps the back cursor one entry towards the oldest and returns that position; kNone on an
    // empty history or when the cursor already stands on the oldest entry.
    int64_t Back();
    void Clear();

    int32_t Count() const { return int32_t(entries_.size()); }

private:
    std::deque<int64_t> entries_;  // oldest first
    int cursor_ = -1;              // index into entries_, -1 when unset
};
