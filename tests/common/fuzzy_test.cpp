#include "common/text/fuzzy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// The measure written out plainly (all suffixes of both texts in one stable sort, then the walk
// that marks the units of each shared piece of 2 or more), against texts short enough for the
// measure's stack path and long enough for its general one.
int PlainSimilarity(const std::u16string& a, const std::u16string& b) {
    struct Suffix {
        std::u16string text;
        size_t start;
        bool fromA;
    };
    std::vector<Suffix> suffixes;
    for (size_t k = 0; k < a.size(); k++) suffixes.push_back({a.substr(k), k, true});
    for (size_t k = 0; k < b.size(); k++) suffixes.push_back({b.substr(k), k, false});
    std::stable_sort(suffixes.begin(), suffixes.end(), [](const Suffix& x, const Suffix& y) { return x.text < y.text; });
    std::vector<bool> markedA(a.size()), markedB(b.size());
    const auto next = [&](size_t i, bool fromA) {
        while (i < suffixes.size() && suffixes[i].fromA != fromA) i++;
        return i;
    };
    for (size_t i = next(0, true), j = next(0, false); i < suffixes.size() && j < suffixes.size();) {
        const Suffix &x = suffixes[i], &y = suffixes[j];
        size_t d = 0;
        while (d < x.text.size() && d < y.text.size() && x.text[d] == y.text[d]) d++;
        const auto anyFree = [d](const std::vector<bool>& marks, size_t start) {
            return std::find(marks.begin() + long(start), marks.begin() + long(start + d), false) != marks.begin() + long(start + d);
        };
        if (d >= 2 && anyFree(markedA, x.start) && anyFree(markedB, y.start)) {
            std::fill(markedA.begin() + long(x.start), markedA.begin() + long(x.start + d), true);
            std::fill(markedB.begin() + long(y.start), markedB.begin() + long(y.start + d), true);
        }
        if (i < j)
            i = next(i + 1, true);
        else
            j = next(j + 1, false);
    }
    return int(std::min(std::count(markedA.begin(), markedA.end(), true), std::count(markedB.begin(), markedB.end(), true)));
}

TEST(QivFuzzy, TextSimilarityOfShortAndLongTextsAsWrittenOut) {
    QivFuzzy fuzzy;
    std::mt19937 rng(29);
    for (const size_t longest : {6u, 20u, 40u, 90u}) {
        for (int round = 0; round < 300; round++) {
            const auto text = [&] {
                std::u16string t;
                for (size_t k = 0, n = rng() % (longest + 1); k < n; k++) t += char16_t(u'a' + rng() % 3);
                return t;
            };
            const std::u16string a = text(), b = text();
            SCOPED_TRACE(testing::PrintToString(a) + " / " + testing::PrintToString(b));
            ASSERT_EQ(fuzzy.TextSimilarity(QivWideString(a), QivWideString(b)), PlainSimilarity(a, b));
        }
    }
}

}  // namespace
