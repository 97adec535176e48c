/*
 * Formats numbers and times as text and turns imported bytes into wide text. The decoders build on
 * each other: TextToWideByBom chooses one from the first bytes, and DecodeUtf8Text walks its
 * buffer by asking DecodeUtf8Char for one sequence at a time. LeadingOnes reads the lead byte both
 * for decoding and for measuring how much of a bad sequence to skip, so the two agree on lengths.
 */
#include "common/text/text_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/base/little_endian.h"
#include "platform/codepage.h"

// ---- formatting -----------------------------------------------------------------------------

bool ParseDecimalInt64(std::string_view text, int64_t& value) {
    int64_t parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed, 10);
    // from_chars stops at the first character it cannot use, so "12a" leaves stop short of end and
    // is refused.
    if (error != std::errc() || stop != end) return false;
    value = parsed;
    return true;
}

std::string SecondsToHms(double seconds) {
    // Far beyond any duration the program shows, and safe to convert.
    constexpr double kLargest = 9.0e15;
    long long s = std::isfinite(seconds) && seconds > 0 ? (long long)std::floor(std::fmin(seconds, kLargest)) : 0;
    char text[48];
    // 97507 seconds give 97507 / 3600 = 27, 1625 % 60 = 5 and 97507 % 60 = 7, shown as 27:05:07.
    snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string CatalogueDateText(const SYSTEMTIME& st) {
    char text[48];
    snprintf(text, sizeof text, "%04u-%02u-%02u  %02u:%02u:%02u", unsigned(st.year), unsigned(st.month),
             unsigned(st.day), unsigned(st.hour), unsigned(st.minute), unsigned(st.second));
    return text;
}

std::string CatalogueDateTextNow() {
    SYSTEMTIME now;
    return platform::LocalTimeNow(now) ? CatalogueDateText(now) : std::string();
}

std::string IntToStrZeroPadded(int value, int width) {
    std::string text = std::to_string(value);
    // Compared as int, so a negative width adds nothing, and the subtraction below cannot wrap.
    if (int(text.size()) < width)
        text.insert(0, size_t(width) - text.size(), '0');
    return text;
}

std::string GroupDigits(const std::string& text) {
    size_t first = 0, end = text.size();
    while (first < end && (unsigned char)text[first] <= ' ')
        ++first;
    while (end > first && (unsigned char)text[end - 1] <= ' ')
        --end;
    std::string trimmed = text.substr(first, end - first);
    std::string out;
    // The first group takes the remainder: seven characters give 1, 3, 3. A remainder of 0 must
    // become 3, or the loop would take nothing and never advance.
    size_t lead = trimmed.size() % 3 == 0 ? 3 : trimmed.size() % 3;
    for (size_t i = 0; i < trimmed.size();) {
        size_t take = i == 0 ? lead : 3;
        if (i > 0)
            out += ' ';
        out += trimmed.substr(i, take);
        i += take;
    }
    return out;
}

// ---- code pages ---------------------------------------------------------------------------

std::string OemToAnsiText(const std::string& text) {
    if (text.empty())
        return text;
    int n = int(text.size());
    std::u16string wide(text.size(), u'\0');
    int units = platform::MultiByteToWideChar(platform::CP_OEMCP, text.data(), n, wide.data(), n);
    if (units <= 0)
        return text;
    // The ANSI page is single-byte: one byte per unit.
    std::string out(size_t(units), '\0');
    int bytes = platform::WideCharToMultiByte(platform::CP_ACP, wide.data(), units, out.data(), units);
    if (bytes <= 0)
        return text;
    out.resize(size_t(bytes));
    return out;
}

// ---- UTF-8 --------------------------------------------------------------------------------

namespace {

int LeadingOnes(unsigned char byte) {
    int count = 0;
    while (count < 8 && (byte & (0x80 >> count)))
        ++count;
    return count;
}

// The length a lead byte announces, 1 for a byte that cannot lead.
int AnnouncedLength(unsigned char lead) {
    int ones = LeadingOnes(lead);
    return ones >= 2 && ones <= 6 ? ones : 1;
}

}  // namespace

int DecodeUtf8Char(const unsigned char* p, unsigned n, unsigned& code) {
    code = 0xFFFFFFFF;
    if (n == 0)
        return -1;
    int ones = LeadingOnes(p[0]);
    if (ones == 0) {
        code = p[0];
        return 1;
    }
    // Checking the length against n here keeps the loop below from reading past the buffer.
    if (ones == 1 || ones > 6 || unsigned(ones) > n)
        return -1;
    // Masks off the length bits. For E2 82 AC, ones is 3 and the mask 0x0F, so value goes from 2
    // to 0x82 and then to 0x20AC.
    unsigned value = p[0] & (0x7Fu >> ones);
    for (int i = 1; i < ones; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return -1;
        value = value << 6 | (p[i] & 0x3F);
    }
    code = value;
    return ones;
}

int EncodeUtf8Char(unsigned char* buf, unsigned room, unsigned code) {
    // Six bytes carry 1 + 5 * 6 = 31 bits, so a code with the top bit set has no form.
    if (code & 0x80000000u)
        return -1;
    int length = code <= 0x7F ? 1 : code <= 0x7FF ? 2 : code <= 0xFFFF ? 3 : code <= 0x1FFFFF ? 4 : code <= 0x3FFFFFF ? 5 : 6;
    if (room < unsigned(length))
        return -1;
    if (length == 1) {
        buf[0] = (unsigned char)code;
        return 1;
    }
    // Fills from the last byte forward, six bits at a time; what is left in code belongs to the
    // lead byte.
    for (int i = length - 1; i > 0; --i) {
        buf[i] = (unsigned char)(0x80 | (code & 0x3F));
        code >>= 6;
    }
    // The cast keeps the low byte of the shifted mask: for length 3, 0xFF00 >> 3 is 0x1FE0, giving
    // 0xE0. Code 0x20AC has 2 left by now, so the lead is 0xE2.
    buf[0] = (unsigned char)((0xFF00u >> length) | code);
    return length;
}

QivWideString DecodeUtf8Text(const void* bytes, int n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::u16string out;
    out.reserve(size_t(std::max(n, 0)));  // never more units than bytes: no growth by doubling
    for (int i = 0; i < n;) {
        unsigned code = 0;
        int length = DecodeUtf8Char(p + i, unsigned(n - i), code);
        if (length > 0) {
            char16_t unit = char16_t(code & 0xFFFF);
            if (unit != 0 && unit != 0xFEFF)
                out += unit;
            // Advances by the whole sequence even when its unit was dropped above.
            i += length;
            continue;
        }
        // One replacement for the lead byte and the continuation bytes it claimed.
        out += u'\uFFFD';
        // Starting at 1 guarantees progress on a stray byte. For E2 82 41, the lead announces 3
        // but 41 is no continuation, so two bytes are skipped and "A" is decoded next.
        int skip = 1, announced = AnnouncedLength(p[i]);
        while (skip < announced && i + skip < n && (p[i + skip] & 0xC0) == 0x80)
            ++skip;
        i += skip;
    }
    return QivWideString(out);
}

namespace {

QivWideString FromUnits16(const unsigned char* p, unsigned count, bool bigEndian) {
    std::u16string out(count, u'\0');
    for (unsigned i = 0; i < count; ++i)
        out[i] = bigEndian ? char16_t(p[2 * i] << 8 | p[2 * i + 1]) : char16_t(GetLE16(p + 2 * i));
    return QivWideString(out);
}

QivWideString FromUnits32(const unsigned char* p, unsigned count, bool bigEndian) {
    std::u16string out(count, u'\0');
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* v = p + 4 * i;
        // The low half of the value lies in the last two bytes when big-endian and in the first
        // two otherwise.
        out[i] = bigEndian ? char16_t(v[2] << 8 | v[3]) : char16_t(GetLE16(v));
    }
    return QivWideString(out);
}

}  // namespace

QivWideString TextToWideByBom(const void* bytes, unsigned n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Returning early here lets the tests below read four bytes freely; a lone two-byte mark is
    // therefore taken as ANSI text.
    if (n < 4)
        return QivWideString::FromAnsiBytes(static_cast<const char*>(bytes), int(n));
    // Must precede the UTF-16LE test, whose mark is the first half of this one; otherwise the two
    // zero bytes would be read as a leading zero unit.
    if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
        return FromUnits32(p + 4, (n - 4) / 4, false);
    // The division drops an odd last byte: n = 7 gives 5 / 2 = 2 units.
    if (p[0] == 0xFF && p[1] == 0xFE)
        return FromUnits16(p + 2, (n - 2) / 2, false);
    if (p[0] == 0xFE && p[1] == 0xFF)
        return FromUnits16(p + 2, (n - 2) / 2, true);
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return DecodeUtf8Text(p + 3, int(n - 3));
    if (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)
        return FromUnits32(p + 4, (n - 4) / 4, true);
    return QivWideString::FromAnsiBytes(static_cast<const char*>(bytes), int(n));
}
