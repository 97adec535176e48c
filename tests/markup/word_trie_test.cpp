// The packer of the language files' word lists against the detector's lookup.

#include "tools/word_trie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "markup/spell_check.h"
#include "tests/markup/markup_test_util.h"

namespace {

// Packs word lists into dictionary records, loads the bytes into a detector and checks its lookups
// against the list they came from. A std::set of the same words is the reference: it fixes the
// order, drops repeats and decides whether a probe should be found. The other tests compare record
// sizes with figures worked out by hand or by the packer's own size function, including the limit
// under which a list is thinned. Random words come from fixed seeds, so a failing case comes back
// on the next run.
std::u16string RandomWord(std::mt19937& rng, const std::u16string& alphabet, int maxLength) {
    // The added 1 rules out the empty word, which the callers rely on when they index into a word;
    // maxLength must be above zero for the modulo.
    std::u16string word(size_t(1 + rng() % unsigned(maxLength)), u'\0');
    for (char16_t& unit : word)
        unit = alphabet[rng() % alphabet.size()];
    return word;
}

// Every word is found, and every other word tried (neighbours, prefixes, random) is not.
void ExpectSameWords(const QivSpellCheckDict& d, const std::set<std::u16string>& words, const std::u16string& alphabet,
                     std::mt19937& rng) {
    // The ASSERT macros leave only this helper when they fail, so the calling test still goes on
    // to its next case.
    for (const std::u16string& word : words) {
        ASSERT_TRUE(d.Contains(QivWideString(std::u16string_view(word))));
        for (size_t n = 1; n < word.size(); ++n) {
            // A prefix may be a word itself: with AB and ABC listed, AB must be found and A must
            // not.
            const std::u16string prefix = word.substr(0, n);
            ASSERT_EQ(d.Contains(QivWideString(std::u16string_view(prefix))), words.count(prefix) == 1);
        }
        std::u16string changed = word;
        // The drawn unit can equal the old one or produce another listed word, so the set decides
        // the expected answer.
        changed[rng() % changed.size()] = alphabet[rng() % alphabet.size()];
        ASSERT_EQ(d.Contains(QivWideString(std::u16string_view(changed))), words.count(changed) == 1);
    }
    for (int i = 0; i < 2000; ++i) {
        // Listed words have at most 10 units, so the draws of 11 and 12 run past the longest of
        // them.
        const std::u16string word = RandomWord(rng, alphabet, 12);
        ASSERT_EQ(d.Contains(QivWideString(std::u16string_view(word))), words.count(word) == 1);
    }
}

TEST(WordTrie, RandomListsOfEveryEntryWidth) {
    struct Case {
        int words;
        std::u16string alphabet;
        int width;
        bool reversed;
    };
    const Case cases[] = {{300, u"ABC", 2, false},
                          {300, u"\u0410\u0411\u0412\u0413\u0401'-", 2, true},
                          {20000, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3, false},
                          {20000, u"\u00DF\u00C4\u00D6\u00DCABEIN\uFFFF", 3, true}};
    std::mt19937 rng(15);
    for (const Case& c : cases) {
        std::set<std::u16string> words;
        // Repeats don't grow the set, so the alphabet must offer enough distinct words: three
        // letters at lengths 1 to 10 give 88572, far more than 300.
        while (int(words.size()) < c.words)
            words.insert(RandomWord(rng, c.alphabet, 10));
        const std::vector<std::u16string> list(words.begin(), words.end());
        const std::vector<uint8_t> record = PackDictionary(list, c.reversed);
        // Neither function is told the direction, so their figures are compared only with a record
        // packed unreversed.
        if (!c.reversed) {
            EXPECT_EQ(DictionaryEntryWidth(list), c.width);
            EXPECT_EQ(PackedDictionarySize(list, c.width), int64_t(record.size()));
        }
        QivSpellCheck detector;
        QivSpellCheckDict* d = detector.AddDictionary(record.data(), int(record.size()));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->entryWidth, c.width);
        EXPECT_EQ(d->reversed, c.reversed);
        // Words are looked up as listed even when the record is reversed, so the lookup has to
        // allow for the direction itself.
        ExpectSameWords(*d, words, c.alphabet, rng);
    }
}

// Nodes of more than 128 and more than 16512 characters take two- and three-byte counts.
TEST(WordTrie, WideNodes) {
    // The counts sit on both sides of each step: 128 takes one byte and 129 two, 16512 takes two
    // and 16513 three.
    for (int count : {128, 129, 200, 16512, 16513, 17000}) {
        std::vector<std::u16string> words;
        // Each word has its own first character, so the root gets exactly count entries and no two
        // words share a node below it.
        for (int i = 0; i < count; ++i)
            words.push_back(std::u16string(1, char16_t(0x100 + i)) + u"X");
        const std::vector<uint8_t> record = PackDictionary(words);
        const int width = DictionaryEntryWidth(words);
        const int countBytes = count <= 128 ? 1 : count <= 16512 ? 2 : 3;
        // The root, then one node per word holding "X".
        EXPECT_EQ(int64_t(record.size()), 1 + countBytes + count * (2 + width) + count * (3 + width)) << count;
        QivSpellCheck detector;
        QivSpellCheckDict* d = detector.AddDictionary(record.data(), int(record.size()));
        for (int i : {0, count / 2, count - 1}) {
            const std::u16string word = words[size_t(i)];
            EXPECT_TRUE(d->Contains(QivWideString(std::u16string_view(word)))) << count << " " << i;
            EXPECT_FALSE(d->Contains(QivWideString(std::u16string_view(word.substr(0, 1))))) << count;
        }
        // U+00FF lies just below the root's first character, U+0100.
        EXPECT_FALSE(d->Contains(QivWideString(u"\u00FFX")));
    }
}

TEST(WordTrie, EmptyWordsAndRepeatsAreLeftOut) {
    const std::vector<uint8_t> record = PackDictionary({u"", u"A", u"A", u""});
    EXPECT_EQ(record, PackDictionary({u"A"}));
    EXPECT_EQ(PackDictionary({}), std::vector<uint8_t>{0x00});
}

// Thinning keeps the shortest words (ties by code unit), as many as fit.
TEST(WordTrie, ThinningKeepsTheShortestWordsThatFit) {
    std::mt19937 rng(8);
    std::set<std::u16string> all;
    while (all.size() < 3000)
        all.insert(RandomWord(rng, u"ABCDEFGH", 9));
    std::vector<std::u16string> byRank(all.begin(), all.end());
    // The input is already in code unit order, and the stable sort keeps that order among equal
    // lengths: AA, AB, B becomes B, AA, AB.
    std::stable_sort(byRank.begin(), byRank.end(),
                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const std::vector<std::u16string> list(all.begin(), all.end());
    EXPECT_EQ(ThinWords(list, PackedDictionarySize(list, DictionaryEntryWidth(list))), list);

    for (size_t keep : {size_t(0), size_t(1), size_t(700), size_t(2999)}) {
        std::vector<std::u16string> expected(byRank.begin(), byRank.begin() + long(keep));
        // Back to code unit order, since the thinned list is expected in the order of the input
        // and not by length.
        std::sort(expected.begin(), expected.end());
        // The limit is the exact packed size of the expected words, so a list that just fits must
        // be kept whole.
        const int64_t limit = PackedDictionarySize(expected, DictionaryEntryWidth(expected));
        EXPECT_EQ(ThinWords(list, limit), expected) << keep;
        // One byte less and the last of them goes.
        if (keep > 0) {
            EXPECT_EQ(ThinWords(list, limit - 1).size(), keep - 1) << keep;
        }
    }
}

}  // namespace
