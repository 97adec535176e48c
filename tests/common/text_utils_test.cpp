/*
 * Tests the text helpers with tables of inputs and expected results: number and time formatting,
 * code page conversion, UTF-8 coding of single characters, and decoding of whole texts. The
 * single-character functions report failure by a length of -1, while the whole-text decoder puts a
 * replacement character in place of bad input and continues. The last test lets a byte order mark
 * choose the decoding and falls back to the ANSI code page.
 */
#include "common/text/text_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Fractions are cut, not rounded, so 3599.9 stays at 0:59:59. Hours do not wrap into days: 97200 /
// 3600 = 27. Negative, NaN and infinite inputs give zero time.
TEST(Formatting, SecondsToHms) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"},          {3599.9, "0:59:59"}, {307, "0:05:07"},
        {97200, "27:00:00"},     {360000.5, "100:00:00"}, {59.999, "0:00:59"},
        {-5, "0:00:00"},         {std::nan(""), "0:00:00"},
        {std::numeric_limits<double>::infinity(), "0:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsToHms(c.seconds), c.text) << c.seconds;
}

// The whole text has to be a number, with no blanks, plus sign or suffix. The two limits are
// accepted and one above the maximum is refused; 18446744073709551616 is 2^64, which unchecked
// 64-bit arithmetic would wrap to 0.
TEST(Formatting, ParseDecimalInt64) {
    const struct {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"2047", true, 2047},
        {"-3", true, -3},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"12kB", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        // 77 is a marker that no case yields, so it shows that a failed parse leaves the caller's
        // variable alone.
        int64_t value = 77;
        EXPECT_EQ(ParseDecimalInt64(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
    }
}

// The width is a minimum, so longer numbers are not cut. The sign counts as a character and the
// zeros go in front of it: -5 at width 4 becomes "00-5".
TEST(Formatting, IntToStrZeroPadded) {
    EXPECT_EQ(IntToStrZeroPadded(5, 3), "005");
    EXPECT_EQ(IntToStrZeroPadded(-5, 4), "00-5");
    EXPECT_EQ(IntToStrZeroPadded(1234, 2), "1234");
    EXPECT_EQ(IntToStrZeroPadded(0, 0), "0");
    EXPECT_EQ(IntToStrZeroPadded(7, -1), "7");
    EXPECT_EQ(IntToStrZeroPadded(2024, 4), "2024");
}

// Outer white space is trimmed first, then groups of three are counted from the right. The sign is
// not a digit, so it gets no space of its own after it.
TEST(Formatting, GroupDigits) {
    struct Case {
        const char* text;
        const char* grouped;
    } cases[] = {
        {"1234567", "1 234 567"}, {"123", "123"},           {"1234", "1 234"},
        {" 1234 ", "1 234"},      {"\t-1234567\r\n", "-1 234 567"}, {"123456", "123 456"},
        {"12", "12"},             {"", ""},                 {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupDigits(c.text), c.grouped) << c.text;
}

// Bytes from Python: "Привет, мир! Ёё №".encode("cp866") and .encode("cp1251").
TEST(CodePages, OemToAnsiText) {
    // The conversion maps single bytes and keeps the length: the first letter is 0x8F in one code
    // page and 0xCF in the other, while ASCII stays as it is.
    std::string oem = "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0! \xf0\xf1 \xfc";
    std::string ansi = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0! \xa8\xb8 \xb9";
    EXPECT_EQ(OemToAnsiText(oem), ansi);
    EXPECT_EQ(OemToAnsiText("plain ASCII"), "plain ASCII");
    EXPECT_EQ(OemToAnsiText(""), "");
}

// Expected bytes of the standard forms from Python's str.encode("utf-8").
TEST(Utf8, DecodeChar) {
    struct Case {
        Bytes bytes;
        unsigned n;
        int length;
        unsigned code;
    } cases[] = {
        {{0x41}, 1, 1, 0x41},
        {{0xC3, 0xA9}, 2, 2, 0xE9},
        {{0xE2, 0x82, 0xAC}, 3, 3, 0x20AC},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, 4, 0x1F600},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 5, 5, 0x200000},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 6, 6, 0x4000000},
        {{0xC0, 0x80}, 2, 2, 0},          // overlong, not rejected
        {{0xED, 0xA0, 0x80}, 3, 3, 0xD800},  // surrogate, not rejected
        {{0x80}, 1, -1, 0xFFFFFFFF},      // continuation byte as lead
        {{0xFE, 0x80}, 2, -1, 0xFFFFFFFF},  // 7 leading ones
        {{0xFF}, 1, -1, 0xFFFFFFFF},
        {{0xE2, 0x82}, 2, -1, 0xFFFFFFFF},  // cut
        {{0xC3, 0x41}, 2, -1, 0xFFFFFFFF},  // not a continuation
        {{0x41}, 0, -1, 0xFFFFFFFF},      // nothing to read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // A start value that no case expects shows that the code is written on failure as well, as
        // 0xFFFFFFFF.
        unsigned code = 12345;
        EXPECT_EQ(DecodeUtf8Char(c.bytes.data(), c.n, code), c.length);
        EXPECT_EQ(code, c.code);
    }
}

// The code pairs are the smallest and largest value of each length, whose forms carry 7, 11, 16,
// 21, 26 and 31 bits.
TEST(Utf8, EncodeCharAtEveryLengthBoundary) {
    struct Case {
        unsigned code;
        int length;
    } cases[] = {
        {0, 1},        {0x7F, 1},      {0x80, 2},       {0x7FF, 2},       {0x800, 3},       {0xFFFF, 3},
        {0x10000, 4},  {0x1FFFFF, 4},  {0x200000, 5},   {0x3FFFFFF, 5},   {0x4000000, 6},   {0x7FFFFFFF, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        unsigned char buffer[6];
        ASSERT_EQ(EncodeUtf8Char(buffer, 6, c.code), c.length);
        unsigned back = 0;
        EXPECT_EQ(DecodeUtf8Char(buffer, 6, back), c.length);
        EXPECT_EQ(back, c.code);
        // With one byte too few the encoder has to refuse, not write a cut sequence.
        EXPECT_EQ(EncodeUtf8Char(buffer, unsigned(c.length - 1), c.code), -1);
    }
    unsigned char buffer[6];
    ASSERT_EQ(EncodeUtf8Char(buffer, 6, 0x20AC), 3);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0xE2, 0x82, 0xAC}));
    ASSERT_EQ(EncodeUtf8Char(buffer, 6, 0x1F600), 4);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(EncodeUtf8Char(buffer, 0, 0x41), -1);
    // This value needs 32 bits, one more than the longest form holds.
    EXPECT_EQ(EncodeUtf8Char(buffer, 6, 0x80000000u), -1);
}

// A cut sequence becomes one replacement together with its valid continuation bytes, and decoding
// resumes at the byte that broke it: E2 82 41 gives one replacement and "A". Stray bytes such as
// 80 80 are replaced one by one.
TEST(Utf8, DecodeTextReplacesBadSequencesAndGoesOn) {
    struct Case {
        Bytes bytes;
        std::u16string text;
    } cases[] = {
        {{0xEF, 0xBB, 0xBF, 0x41}, u"A"},             // the mark is dropped
        {{0x41, 0x00, 0x42}, u"AB"},                  // zero dropped
        {{0xC3, 0xA9, 0x74, 0xC3, 0xA9}, u"\u00e9t\u00e9"},
        {{0xF0, 0x9F, 0x98, 0x80}, u"\uF600"},        // low 16 bits of U+1F600
        {{0x41, 0x80, 0x42}, u"A\uFFFDB"},
        {{0x41, 0xE2, 0x82}, u"A\uFFFD"},             // cut at the end: one replacement
        {{0xE2, 0x82, 0x41}, u"\uFFFDA"},
        {{0xFF, 0xFE, 0x41}, u"\uFFFD\uFFFDA"},
        {{0x80, 0x80}, u"\uFFFD\uFFFD"},
        {{0xC3, 0x41, 0xC3, 0xA9}, u"\uFFFDA\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(DecodeUtf8Text(c.bytes.data(), int(c.bytes.size())).ToWideString(), c.text);
    }
    // Input that leaves no characters, whether empty or just the mark, gives a null string.
    EXPECT_TRUE(DecodeUtf8Text("", 0).IsNull());
    EXPECT_TRUE(DecodeUtf8Text("\xEF\xBB\xBF", 3).IsNull());
}

// FF FE 00 00 also begins with the two-byte mark FF FE, so the longer mark has to win. Read as
// 16-bit text, the zero unit after the mark would end the text at once and the "A" would be lost.
TEST(Utf8, TextByByteOrderMark) {
    struct Case {
        Bytes bytes;
        std::u16string text;
    } cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00}, u"A"},
        {{0xFE, 0xFF, 0x00, 0x41}, u"A"},
        {{0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}, u"A"},
        {{0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x00, 0x00, 0x48}, u"ZH"},
        {{0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, u"\u00e9"},
        {{0xFF, 0xFE, 0x41, 0x00, 0x42}, u"A"},        // odd trailing byte
        {{0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A"},  // cut at the zero unit
        {{0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A"},  // partial group
        {{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, u"\U0001F600"},  // a pair stays two units
        {{0xFF, 0xFE, 0x00, 0x00, 0x10, 0x04, 0x01, 0x00}, u"\u0410"},  // low 16 bits of 0x10410
        // Fewer than 4 bytes or no mark: the ANSI code page (1251).
        {{0x61, 0x62, 0x63}, u"abc"},
        {{0xC0, 0xC1, 0xC2}, u"\u0410\u0411\u0412"},
        {{0xFF, 0xFE, 0x41}, u"\u044f\u044eA"},
        {{0xCF, 0xF0, 0xE8, 0xE2}, u"\u041f\u0440\u0438\u0432"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(TextToWideByBom(c.bytes.data(), unsigned(c.bytes.size())).ToWideString(), c.text);
    }
    EXPECT_TRUE(TextToWideByBom("", 0).IsEmpty());
}

}  // namespace
