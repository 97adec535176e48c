#pragma once
// Conversions between the program's texts that many places make: 8-bit ANSI text to 16-bit
// units, a number to its decimal text, two texts joined, a path to the system's form.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/wide_string.h"
#include "platform/native_path.h"

// 8-bit text in the ANSI code page as 16-bit units.
inline std::u16string AnsiToWide(const std::string& text) { return QivWideString::FromAnsiString(text).ToWideString(); }

// The decimal text of a number as 16-bit units (-12 gives "-12").
inline std::u16string DecimalText(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The text followed by more units, as one string.
inline QivWideString JoinedText(const QivWideString& text, std::u16string_view more) {
    return QivWideString(std::u16string(text.View()) + std::u16string(more));
}

// The path as the system takes it: UTF-8 with "\" read as a separator.
inline std::string NativePath(const QivWideString& path) { return platform::ToNativePath(path.View()); }
