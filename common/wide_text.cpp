#include "common/wide_text.h"

#include <algorithm>

int WideCompare(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    // A negative length is no text at all (it would otherwise read far past the buffer).
    const int n = std::max(0, std::min(lenA, lenB));
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    lenA = std::max(lenA, 0);
    lenB = std::max(lenB, 0);
    return lenA < lenB ? -1 : (lenA > lenB ? 1 : 0);
}
