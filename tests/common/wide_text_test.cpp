/*
 * Checks the text functions that work on UTF-16 units. Those taking a pointer also take a length;
 * the finders among them count positions from 1 and return 0 for "not found", while the line
 * functions count from 0. Many transformations come in two forms, one for std::u16string and one
 * for QivWideString, and ExpectBoth feeds both the same input so that they cannot drift apart.
 * Results that are empty must be null strings in the second form.
 */
#include "common/text/wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/wide_text.h"

namespace {

using W = QivWideString;
using std::u16string;

int Cmp(const u16string& a, const u16string& b) {
    return WideCompare(a.data(), int(a.size()), b.data(), int(b.size()));
}
int CmpNoCase(const u16string& a, const u16string& b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size()));
}

TEST(WideText, CompareOrdersByUnsignedUnitsThenLength) {
    // Results are exactly -1, 0 or 1, not just some negative or positive number. Length matters
    // only when one text is a prefix of the other.
    const struct {
        u16string a, b;
        int ordinal, noCase;
    } cases[] = {
        {u"abc", u"abcd", -1, -1},
        {u"abd", u"abc", 1, 1},
        {u"", u"", 0, 0},
        {u"", u"a", -1, -1},
        {u"\u00E9", u"z", 1, 1},  // unsigned units: U+00E9 after U+007A
        {u"abc", u"ABC", 1, 0},
        {u"abc", u"ABD", 1, -1},
        {u"\u043F\u0440\u0438\u0432\u0435\u0442", u"\u041F\u0420\u0418\u0412\u0415\u0422", 1, 0},
        {u"stra\u00DFe", u"STRASSE", 1, 1},  // no special casing: not equal
        {u"\uFFFF", u"\u0001", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cmp(c.a, c.b), c.ordinal);
        // Swapping the arguments must flip the sign, as a sort order requires.
        EXPECT_EQ(Cmp(c.b, c.a), -c.ordinal);
        EXPECT_EQ(CmpNoCase(c.a, c.b), c.noCase);
        EXPECT_EQ(CmpNoCase(c.b, c.a), -c.noCase);
    }
    EXPECT_EQ(WideCompare(u"abc", -1, u"", 0), 0) << "a negative length is no text";
}

TEST(WideText, PrefixesAndEnds) {
    EXPECT_EQ(WideCommonPrefix(u"abcd", 4, u"abXd", 4), 2);
    EXPECT_EQ(WideCommonPrefix(u"ab", 2, u"abc", 3), 2);
    EXPECT_EQ(WideCommonPrefix(u"aBc", 3, u"Abd", 3), 0);
    // Ignoring case, a and B match and only the third unit differs, so the prefix is 2; the exact
    // comparison above already stops at the first unit.
    EXPECT_EQ(WideCommonPrefixNoCase(u"aBc", 3, u"Abd", 3), 2);
    // An empty pattern counts as no match at either end, unlike the standard library's
    // starts_with, and so does a pattern longer than the text.
    const struct {
        u16string a, b;
        int starts, ends, startsNoCase;
    } cases[] = {
        {u"abcdef", u"abc", 1, 0, 1}, {u"abcdef", u"def", 0, 1, 0}, {u"abcdef", u"ABC", 0, 0, 1},
        {u"abc", u"", 0, 0, 0},       {u"abc", u"abcd", 0, 0, 0},  {u"abc", u"abc", 1, 1, 1},
    };
    for (const auto& c : cases) {
        const int la = int(c.a.size()), lb = int(c.b.size());
        EXPECT_EQ(WideStartsWith(c.a.data(), la, c.b.data(), lb), c.starts);
        EXPECT_EQ(WideEndsWith(c.a.data(), la, c.b.data(), lb), c.ends);
        EXPECT_EQ(WideStartsWithNoCase(c.a.data(), la, c.b.data(), lb), c.startsNoCase);
    }
}

TEST(WideText, FindReturnsOneBasedPositions) {
    const u16string text = u"abcabcABC";
    // The text has "bc" at 2 and 5 and "BC" at 8. A search from 6 therefore finds nothing by exact
    // units but 8 without case. The start is inclusive, values below 1 mean 1, and a start past
    // the end finds nothing.
    const struct {
        u16string pattern;
        int start, found, foundNoCase;
    } cases[] = {
        {u"bc", 1, 2, 2},  {u"bc", 0, 2, 2},     {u"bc", -5, 2, 2}, {u"bc", 3, 5, 5},
        {u"bc", 6, 0, 8},  {u"ABC", 1, 7, 1},    {u"", 1, 0, 0},    {u"abcabcABCx", 1, 0, 0},
        {u"C", 9, 9, 9},   {u"C", 10, 0, 0},     {u"x", 1, 0, 0},
    };
    for (const auto& c : cases) {
        const int lt = int(text.size()), lp = int(c.pattern.size());
        EXPECT_EQ(WideFind(text.data(), lt, c.pattern.data(), lp, c.start), c.found);
        EXPECT_EQ(WideFindNoCase(text.data(), lt, c.pattern.data(), lp, c.start), c.foundNoCase);
    }
}

TEST(WideText, FindCharForwardAndBack) {
    // The hyphens stand at positions 2 and 4, counted from 1.
    const char16_t* text = u"a-b-c";
    EXPECT_EQ(WideFindChar(text, 5, u'-', 0), 2);
    EXPECT_EQ(WideFindChar(text, 5, u'-', 3), 4);
    EXPECT_EQ(WideFindChar(text, 5, u'-', 5), 0);
    EXPECT_EQ(WideFindChar(text, 5, u'-', 6), 0);
    EXPECT_EQ(WideFindChar(text, 0, u'a', 1), 0);
    EXPECT_EQ(WideFindCharBack(text, 5, u'-', 0), 4) << "start 0 searches from the end";
    EXPECT_EQ(WideFindCharBack(text, 5, u'-', 3), 2);
    EXPECT_EQ(WideFindCharBack(text, 5, u'-', 1), 0);
    // Going backwards, a start past the end finds nothing; it is not pulled back to the last unit.
    // Only 0 stands for the end.
    EXPECT_EQ(WideFindCharBack(text, 5, u'-', 6), 0);
    EXPECT_EQ(WideFindCharBack(text, -1, u'a', 0), 0);
}

// Each transformation on both string kinds must give the same text.
void ExpectBoth(u16string (*wide)(const u16string&), W (*str)(const W&), const u16string& in, const u16string& out) {
    EXPECT_EQ(wide(in), out) << W(std::u16string_view(in)).ToAnsiString();
    W result = str(W(std::u16string_view(in)));
    EXPECT_EQ(result.ToWideString(), out);
    // The comparison above cannot tell null from an allocated string of count 0, so this is
    // checked separately.
    if (out.empty()) {
        EXPECT_TRUE(result.IsNull());
    }
}

TEST(WideText, CaseTransformations) {
    // In the word rows a hyphen ends a word ("World-X"), but a digit or a combining accent does
    // not: "2nd" keeps its n, and the t after U+0301 stays small. U+00DF has no one-unit capital
    // and is left as it is.
    const struct {
        u16string (*wide)(const u16string&);
        W (*str)(const W&);
        // In sentence case only a line break starts a new sentence, so "world" after the full stop
        // stays small, and a leading digit uses up the capital ("3 abc"). The last-word rows work
        // line by line too: the last word goes to capitals and the others get a capital first
        // letter, while a closing full stop is passed over.
        u16string in, out;
    } cases[] = {
        {WideUpperCase, StrUpperCase, u"abc \u00E9\u00DF\u0451", u"ABC \u00C9\u00DF\u0401"},
        {WideLowerCase, StrLowerCase, u"ABC \u0130\u0401", u"abc i\u0451"},
        {WideCapitalizeWords, StrCapitalizeWords, u"hello wORLD-x", u"Hello World-X"},
        {WideCapitalizeWords, StrCapitalizeWords, u"2nd", u"2nd"},
        {WideCapitalizeWords, StrCapitalizeWords, u"\u0438\u0432\u0430\u043D \u041F\u0415\u0422\u0420\u041E\u0412",
         u"\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432"},
        // Inside a CJK range only the end points are letters.
        {WideCapitalizeWords, StrCapitalizeWords, u"\u4E00a \u4E01a", u"\u4E00a \u4E01A"},
        {WideCapitalizeWords, StrCapitalizeWords, u"e\u0301t\u00E9", u"E\u0301t\u00E9"},
        {WideSentenceCase, StrSentenceCase, u"hello. world", u"Hello. world"},
        {WideSentenceCase, StrSentenceCase, u"  hello WORLD\r\nfoo BAR\nbaz", u"  Hello world\r\nFoo bar\nBaz"},
        {WideSentenceCase, StrSentenceCase, u"... 3 ABC", u"... 3 abc"},
        {WideCapitalizeLastUpper, StrCapitalizeLastUpper, u"ivan petrov", u"Ivan PETROV"},
        {WideCapitalizeLastUpper, StrCapitalizeLastUpper, u"petrov", u"PETROV"},
        {WideCapitalizeLastUpper, StrCapitalizeLastUpper, u"ivan petrov.", u"Ivan PETROV."},
        {WideCapitalizeLastUpper, StrCapitalizeLastUpper, u"ann lee\r\nbob ray", u"Ann LEE\r\nBob RAY"},
        {WideCapitalizeLastUpper, StrCapitalizeLastUpper, u"--", u"--"},
        {WideUpperCase, StrUpperCase, u"", u""},
    };
    for (const auto& c : cases)
        ExpectBoth(c.wide, c.str, c.in, c.out);
}

TEST(WideText, TrimsAndFilters) {
    ExpectBoth(WideTrim, StrTrim, u" \t a b \r\n", u"a b");
    ExpectBoth(WideTrim, StrTrim, u" \x01\x1F ", u"");
    ExpectBoth(WideTrimToLetters, StrTrimToLetters, u"\u00AB\u0416\u0443\u043A!\u00BB", u"\u0416\u0443\u043A");
    // Digits count as letters here, so only the brackets go.
    ExpectBoth(WideTrimToLetters, StrTrimToLetters, u"(12)", u"12");
    ExpectBoth(WideTrimToLetters, StrTrimToLetters, u"-- ! --", u"");

    EXPECT_EQ(WideRemoveChar(u"a-b--c", u'-'), u"abc");
    EXPECT_EQ(StrRemoveChar(W(u"a-b--c"), u'-'), W(u"abc"));
    EXPECT_TRUE(StrRemoveChar(W(u"---"), u'-').IsNull());

    EXPECT_EQ(WideReplaceChar(u"a-b-", u'-', u"--"), u"a--b--") << "inserted units are not searched";
    EXPECT_EQ(StrReplaceChar(W(u"a-b-"), u'-', W(u"--")), W(u"a--b--"));
    EXPECT_EQ(WideReplaceChar(u"a-b", u'-', u""), u"ab");
    EXPECT_EQ(StrReplaceChar(W(u"a-b"), u'-', W()), W(u"ab"));
    EXPECT_TRUE(StrReplaceChar(W(u"-"), u'-', W()).IsNull());

    // Runs of spaces shrink to one, at the ends as well, so the result is not trimmed. Tabs are
    // left alone.
    EXPECT_EQ(StrCollapseSpaces(W(u"  a   b c  ")), W(u" a b c "));
    EXPECT_EQ(StrCollapseSpaces(W(u"a\t\tb")), W(u"a\t\tb"));
    EXPECT_TRUE(StrCollapseSpaces(W()).IsNull());
}

TEST(WideText, Lines) {
    const u16string text = u"a\r\nb";
    EXPECT_EQ(WideCountLines(text), 2);
    EXPECT_EQ(WideCountLines(u""), 1);
    EXPECT_EQ(WideCountLines(u"\n\n"), 3);
    EXPECT_EQ(WideGetLine(text, 0), u"a");
    EXPECT_EQ(WideGetLine(text, 1), u"b");
    EXPECT_EQ(WideGetLine(text, 2), u"");
    EXPECT_EQ(WideGetLine(text, -1), u"");
    // Only a line feed divides lines for WideGetLine. The carriage return at the start opens no
    // line of its own and is dropped from the result, while the blanks around x stay.
    EXPECT_EQ(WideGetLine(u"\r x \r\n\ny", 0), u" x ");
    EXPECT_EQ(WideGetLine(u"\r x \r\n\ny", 1), u"");
    EXPECT_EQ(WideGetLine(u"\r x \r\n\ny", 2), u"y");
}

TEST(WideText, SplitLinesAsAStringListDoes) {
    // The splitting rules differ from WideGetLine and WideCountLines: empty text has no lines, a
    // break at the very end adds none, and a lone carriage return divides too. "\n\r" is two
    // breaks with an empty line between them, whereas "\r\n" is one.
    const struct {
        u16string text;
        std::vector<std::u16string_view> lines;
    } cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\r\n", {u"a"}},
        {u"a\r\n\r\n", {u"a", u""}},
        {u"\r\n", {u""}},
        {u"a\rb\nc\n\rd", {u"a", u"b", u"c", u"", u"d"}},
        {u"a\tb\x01", {u"a\tb\x01"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WideSplitLines(c.text), c.lines) << QivWideString(c.text).ToAnsiString();
}

TEST(WideText, TransliterateFollowsTheCaseOfTheNextLetter) {
    // A capital that needs several Latin letters looks at the unit right after it: before a small
    // letter it gives "Zh", otherwise "ZH". In the row with U+4E00 that unit is not a letter with
    // a case here, so the small a behind it has no influence.
    const struct {
        u16string in;
        const char* out;
    } cases[] = {
        {u"\u0416\u0423\u041A", "ZHUK"},
        {u"\u0416\u0443\u043A", "Zhuk"},
        {u"\u0436\u0443\u043A", "zhuk"},
        {u"\u0429\u0443\u043A\u0430", "Shchuka"},
        {u"\u0416. \u0416", "ZH. ZH"},
        {u"\u0401\u043B\u043A\u0430 \u044A", "Elka \""},
        {u"\u0416\u4E00a", "ZHa"},  // a unit without a row disappears
        {u"\u20AC5 \u2116 1", "EUR5 No 1"},
        {u"\u00D6lfeld \u00F6", "O\"lfeld o\""},
        {u"\u2460\u2474\uFF21\uFF42", "(1)(1)Ab"},
        {u"tab\tx", "tab\tx"},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrTransliterate(W(std::u16string_view(c.in))), c.out) << c.out;
}

TEST(WideText, FixLatinLookalikesOnlyInCyrillicText) {
    const QivUnicode_ConvertCyrilic converter;
    // One Cyrillic letter anywhere switches the conversion on for the whole text, other words
    // included. Then only Latin letters with a Cyrillic twin change: in "xyz" the z stays. In the
    // last row U+0430 is what triggers it, and P becomes U+0420.
    const struct {
        u16string in, out;
    } cases[] = {
        {u"Moscow pop", u"Moscow pop"},                                  // Latin only: unchanged
        {u"\u043Fo\u043Be", u"\u043F\u043E\u043B\u0435"},                // Latin o and e inside Cyrillic
        {u"\u0401 ABC xyz", u"\u0401 \u0410\u0412\u0421 \u0445\u0443z"},  // the test is over the whole text
        {u"\u0404 ABC", u"\u0404 ABC"},                                  // U+0404 is not one of the letters
        {u"\u0430 \u0452 \u4E00 P", u"\u0430 \u0452 \u4E00 \u0420"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converter.FixLatinLookalikes(W(std::u16string_view(c.in))).ToWideString(), c.out);
    EXPECT_TRUE(converter.FixLatinLookalikes(W()).IsNull());
}

}  // namespace
