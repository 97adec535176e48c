#pragma once
// A scratch file's native path as the wide path the readers take.

#include <string>
#include <string_view>

#include "common/text/wide_string.h"
#include "platform/native_path.h"

namespace fuzzsupport {

inline QivWideString Wide(const std::string& native) {
    return QivWideString(std::u16string_view(platform::FromNativePath(native)));
}

}  // namespace fuzzsupport
