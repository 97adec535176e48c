#pragma once
// Two fuzzy measures of how alike two texts are, for the library's searches and its duplicate
// score. A QivFuzzy holds a mark table of one byte per UTF-16 unit, all zero between calls;
// one thread uses it at a time.

#include <vector>

#include "common/text/wide_string.h"

class QivFuzzy {
public:
    QivFuzzy();

    // The share (0 to 100, rounded down) of b's units, repeats counted, that occur in a;
    // 0 when either is empty.
    int CharOverlapPercent(const QivWideString& a, const QivWideString& b);
    // How much the two texts share in common substrings of at least 2 units: the smaller of
    // the numbers of units of a and of b that such shared substrings cover; 0 when either is
    // empty. Equal texts of 2 units or more give their length.
    int TextSimilarity(const QivWideString& a, const QivWideString& b);
    // Orders suffix entries (see TextSimilarity) by WideCompare of their texts.
    static int CompareSuffixes(void* userData, const void* x, const void* y);

private:
    std::vector<unsigned char> marks_;  // 65536 entries
};
