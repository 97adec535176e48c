#pragma once
// Paths on disk are UTF-8 with "/" separators; the program keeps them as UTF-16. These two
// conversions sit between the two.

#include <string>
#include <string_view>

namespace platform {

// A UTF-16 path as the program holds it to the native form: UTF-8, "\" read as a separator
// and written as "/" (names from documents, archives and the user may use either); a lone
// surrogate becomes U+FFFD.
std::string ToNativePath(std::u16string_view path);

// A UTF-8 name or path from the system to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::u16string FromNativePath(std::string_view path);

}  // namespace platform
