/*
 * Checks the conversions between code page bytes and UTF-16, and the queries about the pages,
 * against fixed expectations. Decode and Encode wrap the two raw calls with a buffer sized by a
 * rule of thumb, so that tests can compare whole strings, while ExpectQueryFits takes either call
 * by pointer and probes buffers around the exact size. Other tests go at the raw calls for counts
 * and failures, walk the listed pages and convert from four threads at once.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Gives room for two units per byte plus four instead of asking for the size first. A failed
// conversion returns 0 and so ends as an empty string, which the comparison in the test then
// shows.
std::u16string Decode(unsigned codePage, const std::string& bytes) {
    std::u16string out(bytes.size() * 2 + 4, u'\0');
    int n = MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), out.data(), int(out.size()));
    out.resize(size_t(n));
    return out;
}

// Stateful pages add escape sequences around the characters: one kanji in ISO-2022-JP takes 3 + 2
// + 3 = 8 bytes, and the room for one unit is 1 * 4 + 8 = 12.
std::string Encode(unsigned codePage, const std::u16string& text) {
    std::string out(text.size() * 4 + 8, '\0');
    int n = WideCharToMultiByte(codePage, text.data(), int(text.size()), out.data(), int(out.size()));
    out.resize(size_t(n));
    return out;
}

// A caller sizes its buffer by the size query, then converts: it must get exactly that many
// units, and one unit less must not do. Stateful pages hold input back until the end, and a
// character that a page drops gives nothing at the end.
template <class In, class Out>
void ExpectQueryFits(int (*convert)(unsigned, const In*, int, Out*, int), unsigned codePage,
                     const std::basic_string<In>& text, const char* what) {
    const int needed = convert(codePage, text.data(), int(text.size()), nullptr, 0);
    // A failed assertion leaves only this helper, so the caller's loop still goes on to its next
    // case.
    ASSERT_GT(needed, 0) << what;
    // One element more than needed, so that the call below that claims needed + 1 stays inside the
    // vector.
    std::vector<Out> room(size_t(needed) + 1);
    EXPECT_EQ(convert(codePage, text.data(), int(text.size()), room.data(), needed), needed) << what;
    EXPECT_EQ(convert(codePage, text.data(), int(text.size()), room.data(), needed + 1), needed) << what;
    // With needed == 1 the short buffer would have size 0, which asks for the count again instead
    // of testing a buffer that is too small.
    if (needed > 1) {
        EXPECT_EQ(convert(codePage, text.data(), int(text.size()), room.data(), needed - 1), 0) << what;
    }
}

TEST(CodePage, TheSizeQueryFitsTheConversionOnStatefulPages) {
    const struct {
        const char* what;
        unsigned codePage;
        std::string bytes;
    } decoding[] = {
        {"ISO-2022-JP ending in an escape sequence", 50220, "!\x1b(B"},
        {"ISO-2022-KR ending in a shift", 50225, "\x1b$)Ca\x0e!!\x0f"},
        {"HZ ending in a shift", 52936, "a~{!!~}"},
        {"UTF-7 ending in a shifted run", 65000, "a+BDAEMQ-"},
        // ICU's size query converts in pieces of 1024 units and miscounts a conjunct across them.
        {"ISCII Gurmukhi, a conjunct after 1023 letters", 57011, std::string(1023, 'a') + "\xcc\xe8\xeb"},
        {"plain 1251", 1251, "\xcf\xf0\xe8\xe2\xe5\xf2"},
    };
    for (const auto& c : decoding)
        ExpectQueryFits(&MultiByteToWideChar, c.codePage, c.bytes, c.what);
    const struct {
        const char* what;
        unsigned codePage;
        std::u16string units;
    } encoding[] = {
        {"ISCII Tamil, a Bengali letter", 57004, u"\u09ce"},
        {"ISCII Gurmukhi, a Bengali letter", 57011, u"\u09ce"},
        {"ISO-2022-JP, kanji then ASCII", 50220, u"\u65e5a"},
        {"UTF-7, Cyrillic", 65000, u"\u043f\u0440"},
        {"plain 1251", 1251, u"\u043f\u0440"},
        // ICU drops default-ignorable characters it cannot map: the room is full before they come.
        {"1251, a dropped character at the end", 1251, u"\u043f\u4e00\u2069"},
        {"UTF-8 is never short", 65001, u"a\u2069"},
    };
    for (const auto& c : encoding)
        ExpectQueryFits(&WideCharToMultiByte, c.codePage, c.units, c.what);
}

TEST(CodePage, SymbolicNumbersNameTheRussianEdition) {
    EXPECT_EQ(ResolveCodePage(CP_ACP), 1251u);
    EXPECT_EQ(ResolveCodePage(CP_THREAD_ACP), 1251u);
    EXPECT_EQ(ResolveCodePage(CP_OEMCP), 866u);
    EXPECT_EQ(ResolveCodePage(CP_MACCP), 10007u);
    // A number that is not symbolic comes back as it is.
    EXPECT_EQ(ResolveCodePage(1252), 1252u);
}

// One byte and the one unit it must give. The page may be symbolic: CP_ACP has to decode like
// 1251.
struct ByteCase {
    unsigned codePage;
    unsigned char byte;
    char16_t unit;
};

// Bytes that a page leaves undefined keep their number as a control character, so 0x81 in 1252
// gives U+0081 and neither U+FFFD nor an empty result.
TEST(CodePage, DecodesBytesAsWindowsDoes) {
    const ByteCase cases[] = {
        {1251, 0xC0, u'\u0410'}, {1251, 0xFF, u'\u044F'}, {1251, 0xA8, u'\u0401'},
        {1251, 0xB8, u'\u0451'}, {1251, 0x88, u'\u20AC'}, {1251, 0xB9, u'\u2116'},
        {1251, 0x98, u'\u0098'},  // the one byte 1251 leaves undefined
        {1252, 0x80, u'\u20AC'}, {1252, 0x81, u'\u0081'}, {1252, 0x8D, u'\u008D'},
        {1252, 0x8F, u'\u008F'}, {1252, 0x90, u'\u0090'}, {1252, 0x9D, u'\u009D'},
        {1250, 0x83, u'\u0083'}, {1250, 0x98, u'\u0098'},
        {866, 0x80, u'\u0410'}, {866, 0xF0, u'\u0401'}, {866, 0xFF, u'\u00A0'},
        {CP_ACP, 0xE0, u'\u0430'}, {CP_OEMCP, 0xA0, u'\u0430'},
        {20866, 0xC1, u'\u0430'}, {10007, 0x80, u'\u0410'}, {28591, 0x85, u'\u0085'},
    };
    for (const auto& c : cases) {
        std::string bytes(1, char(c.byte));
        EXPECT_EQ(Decode(c.codePage, bytes), std::u16string(1, c.unit)) << c.codePage << " " << int(c.byte);
    }
}

TEST(CodePage, Windows1251RoundTripsEveryByte) {
    std::string all;
    // Starts at 1, so the zero byte is not covered here.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    std::u16string text = Decode(1251, all);
    ASSERT_EQ(text.size(), all.size());
    EXPECT_EQ(Encode(1251, text), all);
}

TEST(CodePage, UnencodableCharactersBecomeTheCodePagesQuestionMark) {
    EXPECT_EQ(Encode(1251, u"a\u4E00b"), "a?b");
    EXPECT_EQ(Encode(866, u"\u4E00"), "?");
    EXPECT_EQ(Encode(1252, u"\u0410"), "?");
    EXPECT_EQ(Encode(37, u"\u4E00"), "\x6F");  // "?" in EBCDIC
    // The undefined bytes work backwards too: U+0098 returns to byte 0x98 and is not replaced by a
    // question mark.
    EXPECT_EQ(Encode(1251, u"\u0098"), "\x98");
    EXPECT_EQ(Encode(1252, u"\u0081"), "\x81");
}

TEST(CodePage, Utf8ReplacesBrokenInput) {
    // The literal is split because "\xFFb" would be read as a single hexadecimal escape.
    EXPECT_EQ(Decode(CP_UTF8, "a\xFF" "b"), u"a\uFFFDb");
    // Six bytes become three units: two bytes for U+0416, and four for a character that takes a
    // surrogate pair.
    EXPECT_EQ(Decode(CP_UTF8, "\xD0\x96\xF0\x9F\x98\x80"), u"\u0416\U0001F600");
    EXPECT_EQ(Encode(CP_UTF8, std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePage, DoubleBytePagesRoundTrip) {
    EXPECT_EQ(Encode(932, u"\u65E5\u672C"), "\x93\xFA\x96\x7B");
    EXPECT_EQ(Decode(932, "\x93\xFA\x96\x7B"), u"\u65E5\u672C");
    EXPECT_EQ(Decode(936, Encode(936, u"\u4E2D\u6587")), u"\u4E2D\u6587");
}

TEST(CodePage, SizesAndFailuresFollowTheWindowsCalls) {
    char16_t units[4];
    char bytes[4];
    // The count needed when no buffer is given.
    EXPECT_EQ(MultiByteToWideChar(1251, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(WideCharToMultiByte(932, u"\u65E5\u672C", 2, nullptr, 0), 4);
    // Too small a buffer, an unknown page, no source, no bytes: 0.
    EXPECT_EQ(MultiByteToWideChar(1251, "abcde", 5, units, 4), 0);
    // Four bytes are needed and two are given. The answer is 0 even though the first character
    // alone would fit.
    EXPECT_EQ(WideCharToMultiByte(932, u"\u65E5\u672C", 2, bytes, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(12345, "a", 1, units, 4), 0);
    // 1200 is the number of UTF-16 itself; it is turned down like the unknown 12345.
    EXPECT_EQ(MultiByteToWideChar(1200, "a", 1, units, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(1251, nullptr, 1, units, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(1251, "a", 0, units, 4), 0);
    // A negative length takes the terminating zero along.
    EXPECT_EQ(MultiByteToWideChar(1251, "ab", -1, units, 4), 3);
    EXPECT_EQ(units[2], u'\0');
    // Two characters and the terminator make 3.
    EXPECT_EQ(WideCharToMultiByte(1251, u"ab", -1, bytes, 4), 3);
    // Nothing is written behind the converted units.
    units[1] = u'X';
    EXPECT_EQ(MultiByteToWideChar(1251, "a", 1, units, 4), 1);
    EXPECT_EQ(units[1], u'X');
}

TEST(CodePage, EveryListedPageConverts) {
    auto pages = SystemCodePages();
    ASSERT_GT(pages.size(), 50u);
    unsigned previous = 0;
    for (const auto& page : pages) {
        // Strictly greater than the one before, starting from 0, proves order and uniqueness in
        // one pass.
        EXPECT_GT(page.codePage, previous) << "ascending and unique";
        previous = page.codePage;
        EXPECT_GE(page.codePage, 16u);
        EXPECT_GE(page.maxCharSize, 1);
        // stoul stops at the first character that is no digit, so "866   (OEM - Russian)" reads as
        // 866: each name must begin with its own number.
        EXPECT_EQ(std::stoul(page.name), page.codePage) << page.name;
        // The text goes there and back and the bytes are not compared, because a page such as
        // EBCDIC 37 has other byte values for these letters than ASCII.
        std::string bytes = Encode(page.codePage, u"Az09");
        EXPECT_FALSE(bytes.empty()) << page.codePage;
        EXPECT_EQ(Decode(page.codePage, bytes), u"Az09") << page.codePage;
    }
    CodePageInfo info{};
    ASSERT_TRUE(GetCodePageInfo(CP_ACP, info));
    EXPECT_STREQ(info.name, "1251  (ANSI - Cyrillic)");
    ASSERT_TRUE(GetCodePageInfo(866, info));
    EXPECT_STREQ(info.name, "866   (OEM - Russian)");
    EXPECT_FALSE(IsValidCodePage(12345));
    EXPECT_TRUE(IsValidCodePage(CP_MACCP));
}

TEST(CodePage, ThreadsConvertAtTheSameTime) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    const std::u16string expected = Decode(1251, all);
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element; they are read only
    // after every thread is joined.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd rounds name 1251 and even ones CP_ACP, which resolves to the same page, so one
            // expected text serves both.
            for (int i = 0; i < 200; ++i)
                if (Decode(i % 2 ? 1251 : CP_ACP, all) != expected || Encode(1251, expected) != all)
                    ++failures[size_t(t)];
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace platform
