#pragma once
// PassedOverEntries notes the entries an archive walk passed over as damage: the first kNamed by
// their names (or their places, "#2" for the second), and how many there were in all. A damaged
// archive may hold millions of such entries; the notes stay this small however many there are,
// and a place's text is made only for an entry that is named.

#include <cstdint>
#include <string>
#include <vector>

#include "common/text/wide_string.h"

class PassedOverEntries {
public:
    // As many as a damage report names before it gives the count of the rest.
    static constexpr size_t kNamed = 10;

    void Add(const QivWideString& name) {
        if (named_.size() < kNamed)
            named_.push_back(name);
        ++count_;
    }
    // The entry at this place among those the walk read, counted from 1.
    void AddPlace(int64_t place) {
        if (named_.size() < kNamed)
            named_.push_back(QivWideString::FromAnsiString("#" + std::to_string(place)));
        ++count_;
    }
    void Clear() {
        named_.clear();
        count_ = 0;
    }

    // The first entries passed over, in the walk's order.
    const std::vector<QivWideString>& Named() const { return named_; }
    // All the entries passed over, named or not.
    int64_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

private:
    std::vector<QivWideString> named_;
    int64_t count_ = 0;
};
