#include "common/text/fuzzy.h"

#include <gtest/gtest.h>

namespace {

QivWideString W(const char16_t* text) {
    return QivWideString(text);
}

TEST(QivFuzzy, CharOverlapPercent) {
    QivFuzzy fuzzy;
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int percent;
    } cases[] = {
        {u"abc", u"cab", 100},
        {u"abc", u"xyz", 0},
        {u"abc", u"", 0},
        {u"", u"abc", 0},
        {u"ab", u"aabbc", 80},   // repeats in b count
        {u"abc", u"abx", 66},    // rounded down
        {u"\u0416\u0443\u043a", u"\u0436\u0443\u043a", 66},  // units, not letters without case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzzy.CharOverlapPercent(W(c.a), W(c.b)), c.percent);
        // The marks are cleared after each call: nothing carries over to the next.
        EXPECT_EQ(fuzzy.CharOverlapPercent(W(u"q"), W(c.b)), 0);
    }
}

TEST(QivFuzzy, TextSimilarity) {
    QivFuzzy fuzzy;
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int shared;
    } cases[] = {
        {u"abcdef", u"abcdef", 6},               // a text with itself: its length
        {u"aaaa", u"aaaa", 4},
        {u"ab", u"ab", 2},
        {u"a", u"a", 0},                         // no pair of units
        {u"abcd", u"efgh", 0},
        {u"abab", u"baba", 3},                   // spans are marked greedily: all of a, 3 of b
        {u"abcdef", u"xxabcyy", 3},
        {u"War and Peace", u"War & Peace", 10},  // "War " and " Peace"
        {u"hello world", u"world hello", 10},
        {u"abc", u"", 0},
        {u"", u"abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.a)) + " / " + testing::PrintToString(std::u16string(c.b)));
        EXPECT_EQ(fuzzy.TextSimilarity(W(c.a), W(c.b)), c.shared);
        EXPECT_EQ(fuzzy.TextSimilarity(W(c.b), W(c.a)), c.shared);
    }
}

}  // namespace
