// Outside input of the detector under the sanitizers: random and mutated word lists, code-page
// and keyword texts, and lookups of random words in them.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "common/text/wide_text.h"
#include "markup/spell_check.h"
#include "tests/support/damage_input.h"
#include "tests/markup/markup_test_util.h"

namespace {

const std::u16string kAlphabet = u"ABC'\u0410\u0411\u2019\u0000\uFFFF";

// Makes 1 to 12 units, about three in four from the small alphabet, so that words often share
// beginnings and lookups get deeper into a list. The rest can be any unit, including zero and lone
// surrogates.
QivWideString RandomWord(std::mt19937& rng) {
    std::u16string word(size_t(1 + rng() % 12), u'\0');
    for (char16_t& unit : word)
        unit = rng() % 4 ? kAlphabet[rng() % kAlphabet.size()] : char16_t(rng());
    return QivWideString(std::u16string_view(word.data(), word.size()));
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// A record the detector accepts: any bytes after a header byte with its low bits clear.
std::vector<uint8_t> Accepted(std::vector<uint8_t> record) {
    // Clears the four low bits, which must be zero, and keeps the reversal flag and width: 0x9B
    // becomes 0x90, reversed with 3-byte entries. The record must not be empty.
    record[0] &= 0xF0;
    return record;
}

// The results are dropped because random lists have no known right answer; the lookups only have
// to come to an end without a bad access.
void LookUpRandomWords(const QivSpellCheckDict& d, std::mt19937& rng) {
    for (int i = 0; i < 50; ++i)
        (void)d.Contains(RandomWord(rng));
}

TEST(SpellCheckFuzz, RandomWordLists) {
    // A fixed seed gives the same records in each run, so a failing round can be repeated.
    std::mt19937 rng(1501);
    QivSpellCheck detector;
    testsupport::DamageInput damage("random-word-list.bin");
    for (int round = 0; round < 3000; ++round) {
        const std::vector<uint8_t> record = Accepted(RandomBytes(rng, 2 + rng() % 300));
        // Must come before the record is used, since a crash in the detector would end the process
        // at once.
        damage.Keep(record.data(), record.size());
        QivSpellCheckDict* d = detector.AddDictionary(record.data(), int(record.size()));
        ASSERT_NE(d, nullptr);
        LookUpRandomWords(*d, rng);
        // Deleting takes the dictionary out of the detector; otherwise thousands of them would
        // pile up in its list.
        delete d;
    }
}

TEST(SpellCheckFuzz, MutatedWordLists) {
    std::mt19937 rng(1502);
    QivSpellCheck detector;
    testsupport::DamageInput damage("damaged-word-list.bin");
    for (int round = 0; round < 400; ++round) {
        std::vector<std::u16string> words;
        for (int i = 0; i < 40; ++i)
            words.push_back(RandomWord(rng).ToWideString());
        std::vector<uint8_t> record = PackDictionary(words, rng() % 2);
        switch (rng() % 3) {
        case 0:  // flipped bytes
            // Indexes start at 1 to spare the header, so the record is still accepted, and XOR
            // with 1 to 255 changes the byte it hits.
            for (int k = 0; k < 1 + int(rng() % 8); ++k)
                record[1 + rng() % (record.size() - 1)] ^= uint8_t(1 + rng() % 255);
            break;
        case 1:  // cut short
            // Leaves between 2 bytes and the full length, as a record of one byte would be
            // refused.
            record.resize(2 + rng() % (record.size() - 1));
            break;
        default:  // another width claimed
            // Keeps the reversal flag and draws a width of 2 to 5, while the entries stay as they
            // were packed.
            record[0] = uint8_t((record[0] & 0x80) | (rng() % 4) << 4);
            break;
        }
        damage.Keep(record.data(), record.size());
        QivSpellCheckDict* d = detector.AddDictionary(record.data(), int(record.size()));
        ASSERT_NE(d, nullptr);
        // The packed words follow real paths and so reach damage deep in the list that random
        // words would seldom meet.
        for (const std::u16string& word : words)
            (void)d->Contains(QivWideString(std::u16string_view(word.data(), word.size())));
        LookUpRandomWords(*d, rng);
        delete d;
    }
}

TEST(SpellCheckFuzz, CodePageTexts) {
    std::mt19937 rng(1503);
    QivSpellCheck detector;
    const uint8_t record[] = {0x00, 0x00};
    QivSpellCheckDict* d = detector.AddDictionary(record, 2);
    // Pieces join into longer runs of digits, so numbers around and beyond the limits of 32 bits
    // turn up often.
    const std::string pieces[] = {"0", "1", "9", " ", ",", "-", "x", "1251", "4294967296", "2147483647", "\xFF"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = int(rng() % 12); i > 0; --i)
            text += pieces[rng() % std::size(pieces)];
        d->SetCodepages(text);
        std::set<int> seen;
        // A page the system lacks stays in the list with a null entry, hence the comparison with
        // FindCodepage instead of a test for non-null.
        for (const QivSpellCheckDictCodepage* r = d->firstCodepage; r; r = r->next) {
            EXPECT_GT(r->number, 0) << text;
            EXPECT_TRUE(seen.insert(r->number).second) << text;
            EXPECT_EQ(r->entry, detector.FindCodepage(r->number)) << text;
        }
    }
}

TEST(SpellCheckFuzz, KeywordTexts) {
    std::mt19937 rng(1504);
    QivSpellCheck detector;
    const uint8_t record[] = {0x00, 0x00};
    QivSpellCheckDict* d = detector.AddDictionary(record, 2);
    // Holds "A" and "a" so that duplicates differing only in case can arise.
    std::u16string units = u"=0123-\r\n \tAbaб";
    units += {u'\0', char16_t(0xD800)};  // a zero unit and a lone surrogate
    for (int round = 0; round < 2000; ++round) {
        std::u16string text(rng() % 40, u'\0');
        for (char16_t& unit : text)
            unit = units[rng() % units.size()];
        d->SetKeywords(QivWideString(std::u16string_view(text.data(), text.size())));
        for (const QivSpellCheckDictKeyword* k = d->firstKeyword; k; k = k->next) {
            EXPECT_FALSE(k->word.IsEmpty());
            // Looks at each pair once. The same word may stand under two numbers, but not twice
            // under one, even in different case.
            for (const QivSpellCheckDictKeyword* other = k->next; other; other = other->next)
                EXPECT_FALSE(other->number == k->number &&
                             WideCompareNoCase(other->word.CStr(), other->word.Length(), k->word.CStr(),
                                               k->word.Length()) == 0);
        }
    }
}

}  // namespace
