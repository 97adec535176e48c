/*
 * GoogleTest calls this overload to print a string in a failed assertion: null shows as (null),
 * apart from quoted empty text, and units outside printable ASCII show as four hex digits.
 */
#pragma once
// Readable test failures for UTF-16 text.

#include <ostream>
#include <string>

#include "common/wide_string.h"

inline void PrintTo(const QivWideString& s, std::ostream* os) {
    if (s.IsNull()) {
        *os << "(null)";
        return;
    }
    *os << '"';
    for (char16_t c : s.View()) {
        if (c >= 0x20 && c < 0x7F) {
            *os << char(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            *os << "\\u" << kHex[c >> 12] << kHex[(c >> 8) & 15] << kHex[(c >> 4) & 15] << kHex[c & 15];
        }
    }
    *os << '"';
}
