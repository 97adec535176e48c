/*
 * Converts paths between UTF-16 and UTF-8 with ICU: each way reserves the longest possible result,
 * converts once, then cuts the string to the length written. A failed conversion gives an empty
 * string.
 */
#include "platform/native_path.h"

#include <unicode/ustring.h>

namespace platform {

std::string ToNativePath(std::u16string_view path) {
    std::u16string units(path);
    for (char16_t& u : units)
        if (u == u'\\')
            u = u'/';
    // One unit needs at most 3 bytes; a surrogate pair takes 4 for its two units, below the 6
    // reserved.
    std::string out(units.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, units.data(), int32_t(units.size()), 0xFFFD,
                       nullptr, &error);
    if (U_FAILURE(error))
        return {};
    out.resize(size_t(length));
    return out;
}

std::u16string FromNativePath(std::string_view path) {
    // Every byte gives at most one unit (a 4-byte sequence gives two).
    std::u16string out(path.size(), u'\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &length, path.data(), int32_t(path.size()), 0xFFFD,
                         nullptr, &error);
    if (U_FAILURE(error))
        return {};
    out.resize(size_t(length));
    return out;
}

}  // namespace platform
