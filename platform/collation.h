#pragma once
// Locale comparison of 8-bit text by the user's collation: the texts (in the ANSI code page)
// are compared by the collation of the user's locale, with case significant; and a comparison without case for sorted lists.

#include <string_view>

namespace platform {

// -1, 0 or 1 as a sorts before, with or after b.
int AnsiCompareStr(std::string_view a, std::string_view b);

// The same without regard to case, as the platform's sorted string lists compare: the Russian
// collation (the edition's) at secondary strength, so that accents still count.
int AnsiCompareText(std::string_view a, std::string_view b);

}  // namespace platform
