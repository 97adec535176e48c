/*
 * Compares two ANSI texts by decoding both to UTF-16 and letting an ICU collator decide the order.
 * The public calls differ only in the collator they hand to Compare. Each collator is opened on
 * first use and kept for the life of the process; a failed open is remembered as null, and the
 * comparison then falls back to plain byte order.
 */
#include "platform/collation.h"

#include <unicode/ucol.h>

#include <string>

#include "platform/codepage.h"

namespace platform {

namespace {

// Opened once for the process's default locale (ICU takes it from the environment); a
// collator may be shared between threads for comparisons.
const UCollator* LocaleCollator() {
    static const UCollator* collator = [] {
        UErrorCode err = U_ZERO_ERROR;
        UCollator* c = ucol_open(nullptr, &err);
        return U_SUCCESS(err) ? c : nullptr;
    }();
    return collator;
}

const UCollator* RussianCollatorWithoutCase() {
    static const UCollator* collator = [] {
        UErrorCode err = U_ZERO_ERROR;
        UCollator* c = ucol_open("ru", &err);
        if (U_FAILURE(err))
            return static_cast<UCollator*>(nullptr);
        // Case is a tertiary difference, so stopping at the secondary level ignores it. The
        // strength must be set before threads share the collator.
        ucol_setStrength(c, UCOL_SECONDARY);
        return c;
    }();
    return collator;
}

std::u16string FromAnsi(std::string_view text) {
    if (text.empty())
        return {};
    // The explicit length keeps a terminating zero out of the count; a failed query gives 0 and so
    // an empty string.
    const int n = MultiByteToWideChar(CP_ACP, text.data(), int(text.size()), nullptr, 0);
    std::u16string wide(size_t(n), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

int Compare(const UCollator* collator, std::string_view a, std::string_view b) {
    if (!collator) {
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const std::u16string x = FromAnsi(a);
    const std::u16string y = FromAnsi(b);
    switch (ucol_strcoll(collator, reinterpret_cast<const UChar*>(x.data()), int32_t(x.size()),
                         reinterpret_cast<const UChar*>(y.data()), int32_t(y.size()))) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

int AnsiCompareStr(std::string_view a, std::string_view b) {
    return Compare(LocaleCollator(), a, b);
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    return Compare(RussianCollatorWithoutCase(), a, b);
}

}  // namespace platform
