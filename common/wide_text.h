#pragma once
// Comparison, search and case operations on UTF-16 text.

#include <cstdint>

// -1, 0 or 1 by the first differing unit (unsigned); on an equal prefix the shorter is first.
int WideCompare(const char16_t* a, int lenA, const char16_t* b, int lenB);
