#pragma once
// QivWideString in tests: readable failures and the program's form of a native path.

#include <ostream>
#include <string>

#include "common/text/wide_string.h"
#include "platform/native_path.h"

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

namespace testsupport {

// A native (UTF-8) path as the program holds it.
inline QivWideString WidePath(const std::string& native) { return QivWideString(platform::FromNativePath(native)); }

}  // namespace testsupport
