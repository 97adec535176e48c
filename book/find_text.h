#pragma once
// The phrase of the find command, split into words, with the positions that the search keeps
// between its steps (set and read by the find command).

#include <cstdint>
#include <vector>

#include "common/text/wide_string.h"

class QivFindText {
public:
    // Zeroes the positions and removes every word.
    void Clear();
    // Clears, then takes each maximal run of units above U+0020 as one word, in order.
    void SetPhrase(const QivWideString& text);

    std::vector<QivWideString> Words;
    int64_t Positions[5] = {};
    int32_t State = 0;
    int32_t Extra = 0;
};
