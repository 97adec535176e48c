/*
 * Tests the spell-check detector from single characters up to the choice of a code page. A word is
 * prepared with the character table and looked up in dictionaries, which are packed records walked
 * node by node. Dictionaries carry lists of code pages and keywords; PrepareTasks joins them with
 * the detector's code-page entries into tasks, and the scores in the tasks decide the best page,
 * dictionary and language. Tasks point to dictionaries and entries point back to tasks, so adding
 * or deleting a dictionary drops the tasks, and PrepareTasks has to run again before they are
 * used.
 */
#include "markup/spell_check.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/markup/markup_test_util.h"
#include "tests/support/wide_text.h"

namespace {

using markuptest::AddWords;
using markuptest::U16;
using markuptest::W;

// ---- character table and word preparation ------------------------------------------------------

TEST(SpellCheckChars, TableHoldsTheSeparatorsAndLookAlikes) {
    const auto& table = QivSpellCheck::CharTable();
    int separators = 0;
    for (uint8_t value : table)
        separators += value == QivSpellCheck::kSeparator;
    // Pins the size of the separator set, so that a stray change to a unit not listed below is
    // still noticed.
    EXPECT_EQ(separators, 133);
    // A look-alike's table value is the ASCII code of its replacement: 39 is the apostrophe and,
    // below, 45 is the hyphen.
    for (char16_t unit : {u'`', u'\u00B4', u'\u2018', u'\u2019', u'\u201A', u'\u201B', u'\u2032', u'\u2033'})
        EXPECT_EQ(table[unit], 39) << int(unit);
    for (char16_t unit : {u'\u2013', u'\u2014', u'\u2015'})
        EXPECT_EQ(table[unit], 45) << int(unit);
    struct Case {
        char16_t unit;
        bool wordChar;
    };
    // The plain apostrophe and hyphen are separators, but their look-alikes count as word
    // characters. Separators must therefore be judged after normalizing, or the quote in "’tis"
    // would stay on the word. Pairs such as U+2321 and U+2322 mark the edges of ranges.
    const Case cases[] = {{u'A', true},       {u'z', true},       {u'!', false},      {u'0', false},
                          {u'@', false},      {u'\'', false},     {u'-', false},      {u'_', false},
                          {u'`', true},       {u'\u00AD', true},  {u'\u00B4', true},  {u'\u00B5', false},
                          {u'\u00D7', false}, {u'\u0416', true},  {u'\u2013', true},  {u'\u2116', false},
                          {u'\u2321', false}, {u'\u2322', true},  {u'\u2400', true},  {u'\uFFFF', true}};
    for (const Case& c : cases)
        EXPECT_EQ(QivSpellCheck::IsWordChar(c.unit), c.wordChar) << int(c.unit);
}

TEST(SpellCheckChars, NormalizeReplacesTheLookAlikes) {
    // Units are replaced one for one, so the length of the word stays the same.
    EXPECT_EQ(QivSpellCheck::NormalizeWord(W("a`b´c‘d’e‚f‛g′h″i–j—k―l")), W("a'b'c'd'e'f'g'h'i-j-k-l"));
    EXPECT_EQ(QivSpellCheck::NormalizeWord(W("слово")), W("слово"));
    EXPECT_TRUE(QivSpellCheck::NormalizeWord(QivWideString()).IsEmpty());
}

TEST(SpellCheckChars, PrepareWordNormalizesUpperCasesAndCutsSeparators) {
    struct Case {
        const char* text;
        const char* word;
        int cut;
    };
    // The cut counts the separators taken from both ends: three for "«слово»,". Inner ones stay,
    // as in "a-b", and a text made only of separators ends empty. Upper-casing works unit by unit,
    // so "ß" is not widened to "SS". It also runs before the cut: the micro sign is a separator,
    // but by then it is the Greek capital and is kept.
    const Case cases[] = {
        {"“word,", "WORD", 2},      {"«слово»,", "СЛОВО", 3}, {"don’t", "DON'T", 0},
        {"—word—", "WORD", 2},      {"’tis", "TIS", 1},       {"straße", "STRAßE", 0},
        {"123", "", 3},             {"", "", 0},              {"a-b", "A-B", 0},
        {"µm", "ΜM", 0},            {"(x)", "X", 2},          {"ёлка", "ЁЛКА", 0}};
    for (const Case& c : cases) {
        // Starting at -1 shows a call that never sets the output, which a start at 0 would hide in
        // the cases that cut nothing.
        int cut = -1;
        EXPECT_EQ(QivSpellCheck::PrepareWord(W(c.text), cut), W(c.word)) << c.text;
        EXPECT_EQ(cut, c.cut) << c.text;
    }
}

// ---- code-page entries ------------------------------------------------------------------------

std::vector<int> Numbers(const QivSpellCheck& detector) {
    std::vector<int> numbers;
    for (const QivSpellCheckCodepage* e = detector.firstCodepage; e; e = e->next)
        numbers.push_back(e->number);
    return numbers;
}

// An unknown page marks the test as failed but does not stop it; the caller then goes on with a
// zeroed record.
platform::CodePageInfo Info(unsigned codePage) {
    platform::CodePageInfo info{};
    EXPECT_TRUE(platform::GetCodePageInfo(codePage, info)) << codePage;
    return info;
}

TEST(SpellCheckCodepages, SystemListThenTheUnicodeForms) {
    QivSpellCheck detector;
    std::vector<int> expected;
    for (const platform::CodePageInfo& info : platform::SystemCodePages())
        expected.push_back(int(info.codePage));
    // The Unicode forms have negative numbers, so they cannot collide with the numbers of system
    // pages, and they stand after them in the list.
    for (int n = -1; n >= -5; --n)
        expected.push_back(n);
    EXPECT_EQ(Numbers(detector), expected);
    ASSERT_NE(detector.defaultCodepage, nullptr);
    EXPECT_EQ(detector.defaultCodepage->number, 1251);
    EXPECT_EQ(detector.defaultCodepage->name, "1251  (ANSI - Cyrillic)");
    EXPECT_EQ(detector.defaultCodepage->maxCharLength, 1);
    EXPECT_EQ(detector.FindCodepage(65001)->maxCharLength, 4);
    EXPECT_EQ(detector.FindCodepage(0), nullptr);
    EXPECT_EQ(detector.FindCodepage(7), nullptr);

    const std::pair<int, const char*> unicode[] = {{-1, "      (Unicode)"}, {-2, "      (Unicode Big Endian)"},
                                                   {-3, "      (UTF-8)"},   {-4, "      (UTF-32)"},
                                                   {-5, "      (UTF-32 Big Endian)"}};
    for (const auto& [number, name] : unicode) {
        const QivSpellCheckCodepage* entry = detector.FindCodepage(number);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, name);
        // The two UTF-16 forms, -1 and -2, have units of 2 bytes; UTF-8 and both UTF-32 forms need
        // up to 4 bytes for a character.
        EXPECT_EQ(entry->maxCharLength, number > -3 ? 2 : 4);
        EXPECT_EQ(entry->owner, &detector);
    }
}

TEST(SpellCheckCodepages, StandInsForMissingAnsiOemAndMacintoshPages) {
    struct Case {
        std::vector<unsigned> system;
        std::vector<int> numbers;
        int defaultNumber;
    };
    const Case cases[] = {
        {{1250, 1251, 866}, {1250, 1251, 866, 2, -1, -2, -3, -4, -5}, 1251},
        {{1250}, {1250, 0, 1, 2, -1, -2, -3, -4, -5}, 0},
        {{}, {0, 1, 2, -1, -2, -3, -4, -5}, 0},
        {{866, 10007, 1251}, {866, 10007, 1251, -1, -2, -3, -4, -5}, 1251},
    };
    for (const Case& c : cases) {
        std::vector<platform::CodePageInfo> system;
        for (unsigned cp : c.system)
            system.push_back(Info(cp));
        QivSpellCheck detector(system);
        EXPECT_EQ(Numbers(detector), c.numbers);
        EXPECT_EQ(detector.defaultCodepage->number, c.defaultNumber);
        if (const QivSpellCheckCodepage* standIn = detector.FindCodepage(0)) {
            EXPECT_EQ(standIn->name, Info(1251).name);
        }
        if (const QivSpellCheckCodepage* standIn = detector.FindCodepage(2)) {
            EXPECT_EQ(standIn->name, Info(10007).name);
        }
    }
}

TEST(SpellCheckCodepages, NumbersOutsideTheWindowsRangeAreSkipped) {
    platform::CodePageInfo odd[] = {Info(1251), Info(866), Info(10007), Info(437)};
    odd[3].codePage = 3;  // below 16
    QivSpellCheck detector(odd);
    EXPECT_EQ(Numbers(detector), (std::vector<int>{1251, 866, 10007, -1, -2, -3, -4, -5}));
}

// ---- dictionaries: records, code pages, keywords ------------------------------------------------

TEST(SpellCheckDictionaries, HeaderByteGivesFlagAndWidth) {
    struct Case {
        std::vector<uint8_t> record;
        bool accepted;
        bool reversed;
        int width;
    };
    // Bit 7 is the reversal flag, and bits 4 and 5 hold the width less 2: 0x90 gives reversed and
    // 3, 0xE0 gives reversed and 4. Bit 6 has no effect, as 0x40 shows. A set bit among the low
    // four, or a record shorter than two bytes, is refused.
    const Case cases[] = {{{0x90, 0x00}, true, true, 3},   {{0x01, 0x00}, false, false, 0},
                          {{0x00, 0x00}, true, false, 2},  {{0x30, 0x00}, true, false, 5},
                          {{0xE0, 0x00}, true, true, 4},   {{0x00}, false, false, 0},
                          {{0x08, 0x00}, false, false, 0}, {{0x40, 0x00, 0x01}, true, false, 2}};
    for (const Case& c : cases) {
        QivSpellCheck detector;
        QivSpellCheckDict* d = detector.AddDictionary(c.record.data(), int(c.record.size()));
        ASSERT_EQ(d != nullptr, c.accepted) << int(c.record[0]);
        if (!d)
            continue;
        EXPECT_EQ(d->reversed, c.reversed);
        EXPECT_EQ(d->entryWidth, c.width);
        // The header byte is not part of the stored words, so offsets in the list count from the
        // byte after it.
        EXPECT_EQ(std::vector<uint8_t>(d->words.begin(), d->words.end()), std::vector<uint8_t>(c.record.begin() + 1, c.record.end()));
        EXPECT_EQ(detector.lastDict, d);
        EXPECT_EQ(d->owner, &detector);
    }
    QivSpellCheck detector;
    // A null pointer is refused even when the size claims data.
    EXPECT_EQ(detector.AddDictionary(nullptr, 5), nullptr);
}

TEST(SpellCheckDictionaries, CodePageTexts) {
    struct Case {
        const char* text;
        std::vector<int> numbers;
    };
    // Any run of digits is a number and everything else only parts the runs, so "-1" gives 1 and a
    // text cannot name the Unicode forms. Zeros and repeated numbers are dropped, and the order of
    // first mention is kept.
    const Case cases[] = {
        {"1251, 866, 1251 and 0", {1251, 866}},
        {"1251 866 20866 28595 10007 855", {1251, 866, 20866, 28595, 10007, 855}},
        {"cp1250;852/x28592", {1250, 852, 28592}},
        {"", {}},
        {"0 00 000", {}},
        {"0866", {866}},
        // Runs too large for the number are skipped, not wrapped (4294967295 would read as -1).
        {"99999999999999999999 1250", {1250}},
        {"4294967295 4294967297 2147483648", {}},
        {"2147483647", {2147483647}},
        {"-1 -5", {1, 5}},
    };
    QivSpellCheck detector;
    // The shortest record that is accepted; the dictionary is only needed to carry the lists.
    const uint8_t record[] = {0x00, 0x00};
    QivSpellCheckDict* d = detector.AddDictionary(record, 2);
    for (const Case& c : cases) {
        // Replaces the list of the case before, so one dictionary serves them all.
        d->SetCodepages(c.text);
        std::vector<int> numbers;
        for (const QivSpellCheckDictCodepage* r = d->firstCodepage; r; r = r->next) {
            numbers.push_back(r->number);
            EXPECT_EQ(r->owner, d);
            EXPECT_EQ(r->entry, detector.FindCodepage(r->number)) << r->number;
        }
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }
    d->SetCodepages("1251 99");
    EXPECT_EQ(d->firstCodepage->entry->number, 1251);
    EXPECT_EQ(d->lastCodepage->entry, nullptr);  // the system lacks 99
}

TEST(SpellCheckDictionaries, KeywordLines) {
    struct Case {
        const char* text;
        std::vector<std::pair<int, const char*>> keywords;
    };
    // Line breaks and tabs end a keyword. The first "=" parts number and word: "abc=def=g" gives
    // "def=g" with -1, as "abc" is no number, and a number too large for an int also gives -1.
    // Blanks after "=" belong to the word, whereas a line without "=" is trimmed. Empty words are
    // dropped, and so is a repeat under the same number in any case, the first spelling staying.
    const Case cases[] = {
        {"1=WORD", {{1, "WORD"}}},
        {"WORD", {{-1, "WORD"}}},
        {"1=WORD\r\n1=WORD", {{1, "WORD"}}},
        {"1=WORD\r\n1=word", {{1, "WORD"}}},
        {"1=WORD\r\n2=WORD\r\nWORD", {{1, "WORD"}, {2, "WORD"}, {-1, "WORD"}}},
        {" 2 = x ", {{2, " x "}}},
        {"=x", {{-1, "x"}}},
        {"a=\r\n3=", {}},
        {"abc=def=g", {{-1, "def=g"}}},
        {"  \r\n\r\n  5=five\tsix", {{5, "five"}, {-1, "six"}}},
        {"", {}},
        {"0=глава\n1=часть\n1=ЧАСТЬ", {{0, "глава"}, {1, "часть"}}},
        {"-3=minus\n99999999999=big", {{-3, "minus"}, {-1, "big"}}},
        {"x=1\n  x  ", {{-1, "1"}, {-1, "x"}}},
    };
    QivSpellCheck detector;
    const uint8_t record[] = {0x00, 0x00};
    QivSpellCheckDict* d = detector.AddDictionary(record, 2);
    for (const Case& c : cases) {
        d->SetKeywords(W(c.text));
        std::vector<std::pair<int, QivWideString>> got;
        for (const QivSpellCheckDictKeyword* k = d->firstKeyword; k; k = k->next) {
            got.emplace_back(k->number, k->word);
            EXPECT_EQ(k->owner, d);
        }
        std::vector<std::pair<int, QivWideString>> expected;
        for (const auto& [number, word] : c.keywords)
            expected.emplace_back(number, W(word));
        EXPECT_EQ(got, expected) << c.text;
    }
}

// ---- word lookup --------------------------------------------------------------------------------

// "A", "AB" and "B" with 2-byte entries: the root (count 2, "A" "B", entries) and the node under
// "A" at offset 9 (count 1, "B", entry). An entry is 0x4000 + offset, plus 0x8000 for a word.
const std::vector<uint8_t> kSmallRecord = {0x00, 0x01, 0x41, 0x00, 0x42, 0x00, 0x09, 0xC0,
                                           0x00, 0xC0, 0x00, 0x42, 0x00, 0x00, 0xC0};

TEST(SpellCheckLookup, PackedLayoutAsStored) {
    // The words come unsorted and with "AB" twice, yet the record is sorted and holds it once. The
    // count byte stores the number of letters less one, so 0x01 means two. The bytes 09 C0 under
    // "A" are 0xC009 in little-endian order: 0x8000 + 0x4000 + 9.
    EXPECT_EQ(PackDictionary({u"B", u"AB", u"A", u"AB"}), kSmallRecord);
    QivSpellCheck detector;
    QivSpellCheckDict* d = detector.AddDictionary(kSmallRecord.data(), int(kSmallRecord.size()));
    for (const char* word : {"A", "AB", "B"})
        EXPECT_TRUE(d->Contains(W(word))) << word;
    // "AB" shows that "A" has a child, but "B" has none, so "BA" fails. Lookup does not change
    // case: "a" is missed, and callers have to pass words in capitals.
    for (const char* word : {"", "BA", "C", "ABC", "a", "AA"})
        EXPECT_FALSE(d->Contains(W(word))) << word;
}

TEST(SpellCheckLookup, EntryWidthsAndOffsetsBothWays) {
    QivSpellCheck detector;
    // Width 5: the word bit is bit 31 and the top byte is not read.
    const uint8_t wide[] = {0x30, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x7F};
    EXPECT_TRUE(detector.AddDictionary(wide, int(sizeof wide))->Contains(W("A")));
    // "ABC" through a child that lies before its parent: root -> node at 10 -> node at 5.
    const uint8_t backwards[] = {0x00, 0x00, 0x41, 0x00, 0x0A, 0x40, 0x00, 0x43, 0x00,
                                 0x00, 0xC0, 0x00, 0x42, 0x00, 0xFB, 0x3F};
    // Offsets are signed and count from the node that holds the entry. The entry under "B" is
    // 0x3FFB, that is 0x4000 - 5, so from the node at 10 it leads back to 5.
    QivSpellCheckDict* d = detector.AddDictionary(backwards, int(sizeof backwards));
    EXPECT_TRUE(d->Contains(W("ABC")));
    EXPECT_FALSE(d->Contains(W("AB")));  // a path without the word bit
    EXPECT_FALSE(d->Contains(W("A")));
}

TEST(SpellCheckLookup, ReversedDictionariesAndApostrophes) {
    QivSpellCheck detector;
    // A reversed list stores its words from the last letter to the first, and the lookup walks the
    // word the same way. Callers still pass it in reading order, so "ABC" is found and "CBA" is
    // not.
    QivSpellCheckDict* reversed = AddWords(detector, U16({"ABC", "DON'T"}), true);
    EXPECT_TRUE(reversed->reversed);
    EXPECT_TRUE(reversed->Contains(W("ABC")));
    EXPECT_FALSE(reversed->Contains(W("CBA")));
    EXPECT_TRUE(reversed->Contains(W("DON’T")));
    EXPECT_TRUE(reversed->Contains(W("DON‘T")));
    QivSpellCheckDict* forward = AddWords(detector, U16({"DON'T"}));
    EXPECT_TRUE(forward->Contains(W("DON’T")));
    EXPECT_FALSE(forward->Contains(W("DON`T")));  // only the two quotation marks are folded here
}

// Damaged lists end the lookup with false wherever the damage is met.
TEST(SpellCheckLookup, DamagedListsGiveFalse) {
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        const char* word;
    };
    // A first count byte of 0x80 or 0xC0 announces a count of two or three bytes. In the child
    // cases the entry 0x4064 leads 100 bytes ahead, and 0x3FFB leads 5 bytes before the root. The
    // offset 5 hits the last byte, a count with no letters behind it. The cases of width 4 try the
    // far ends of the offset range.
    const Case cases[] = {
        {"count past the end", {0x00, 0x05, 0x41, 0x00, 0x00, 0xC0}, "A"},
        {"two-byte count cut", {0x00, 0x80}, "A"},
        {"three-byte count cut", {0x00, 0xC0, 0x00}, "A"},
        {"entries cut", {0x00, 0x00, 0x41, 0x00, 0x00}, "A"},
        {"child past the end", {0x00, 0x00, 0x41, 0x00, 0x64, 0x40}, "AB"},
        {"child before the start", {0x00, 0x00, 0x41, 0x00, 0xFB, 0x3F}, "AB"},
        {"child at the last byte", {0x00, 0x00, 0x41, 0x00, 0x05, 0x40, 0x7F}, "AB"},
        {"huge three-byte count", {0x00, 0xFF, 0xFF, 0xFF, 0x41, 0x00}, "A"},
        {"huge offset, width 4", {0x20, 0x00, 0x41, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}, "AB"},
        {"lowest offset, width 4", {0x20, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00}, "AB"},
    };
    QivSpellCheck detector;
    for (const Case& c : cases) {
        QivSpellCheckDict* d = detector.AddDictionary(c.record.data(), int(c.record.size()));
        // Adding checks only the header, so a damaged list is accepted and the damage is met
        // during lookup.
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_FALSE(d->Contains(W(c.word))) << c.what;
    }
    // A cycle back to the root is walked only as far as the word reaches.
    const uint8_t cycle[] = {0x00, 0x00, 0x41, 0x00, 0x05, 0x40, 0x00, 0x41, 0x00, 0xFB, 0xBF};
    // The root leads to the node at 5 without the word bit. There the entry 0xBFFB has the word
    // bit and the offset -5, back to the root. So an even number of "A" is a word and an odd
    // number is not.
    QivSpellCheckDict* d = detector.AddDictionary(cycle, int(sizeof cycle));
    EXPECT_TRUE(d->Contains(W("AA")));
    EXPECT_FALSE(d->Contains(W("AAAAAAAAA")));
    EXPECT_TRUE(d->Contains(W("AAAAAAAAAA")));
}

// ---- detection tasks ------------------------------------------------------------------------------

struct TaskShape {
    // The number of the task's code page; the order of the dictionaries below matters in
    // comparisons.
    int number;
    std::vector<std::pair<QivSpellCheckDict*, bool>> dicts;  // dictionary, allowed
    bool operator==(const TaskShape&) const = default;
};

// Copies the task list into plain values that can be compared, and checks on the way that code
// page and task point to each other.
std::vector<TaskShape> Tasks(const QivSpellCheck& detector) {
    std::vector<TaskShape> out;
    for (const QivSpellCheckTask* t = detector.firstTask; t; t = t->next) {
        EXPECT_EQ(t->codepage->task, t);
        EXPECT_EQ(t->owner, &detector);
        TaskShape shape{t->codepage->number, {}};
        for (const QivSpellCheckTaskDict* td = t->firstDict; td; td = td->next)
            shape.dicts.emplace_back(td->dictionary, !td->notAllowed);
        out.push_back(shape);
    }
    return out;
}

// Gives each test a fresh detector with a before b. The expected orders and the ties depend on
// that sequence.
class SpellCheckTasks : public ::testing::Test {
protected:
    SpellCheckTasks() {
        a = AddWords(detector, U16({"ДОМ"}));
        b = AddWords(detector, U16({"HOUSE"}));
        a->language = u"Russian";
        b->language = u"English";
    }
    QivSpellCheck detector;
    QivSpellCheckDict* a;
    QivSpellCheckDict* b;
};

TEST_F(SpellCheckTasks, UnicodeTasksFirstThenTheDictionariesPages) {
    a->SetCodepages("1251");
    detector.PrepareTasks(nullptr);
    std::vector<TaskShape> expected;
    for (int n = -1; n >= -5; --n)
        expected.push_back({n, {{a, true}, {b, true}}});
    // A task for a listed page still holds all dictionaries: first those that list the page, then
    // the others, marked as not allowed.
    expected.push_back({1251, {{a, true}, {b, false}}});
    EXPECT_EQ(Tasks(detector), expected);

    // 866 is named by both dictionaries but gets one task with both allowed, and 99 gets none
    // because the system has no entry for it.
    a->SetCodepages("1251 866 99");
    b->SetCodepages("866 1252");
    detector.PrepareTasks(nullptr);
    // Keeps the five Unicode tasks, which do not depend on the code-page lists.
    expected.resize(5);
    expected.push_back({1251, {{a, true}, {b, false}}});
    expected.push_back({866, {{a, true}, {b, true}}});
    expected.push_back({1252, {{b, true}, {a, false}}});
    EXPECT_EQ(Tasks(detector), expected);
}

TEST_F(SpellCheckTasks, ForcedEntryAndNoDictionaries) {
    a->SetCodepages("1251");
    // A forced entry gives a single task in which both dictionaries are allowed, although neither
    // lists 866; the page that a does list gets no task.
    detector.PrepareTasks(detector.FindCodepage(866));
    EXPECT_EQ(Tasks(detector), (std::vector<TaskShape>{{866, {{a, true}, {b, true}}}}));
    EXPECT_EQ(detector.FindCodepage(1251)->task, nullptr);

    QivSpellCheck empty;
    empty.PrepareTasks(nullptr);
    EXPECT_EQ(empty.firstTask, nullptr);
    // Without dictionaries even a forced entry makes no task, and BestTask then has nothing to
    // return.
    empty.PrepareTasks(empty.FindCodepage(1251));
    EXPECT_EQ(empty.firstTask, nullptr);
    EXPECT_EQ(empty.BestTask(), nullptr);
}

TEST_F(SpellCheckTasks, BestTaskAndDictionaryTakeTheFirstOnATie) {
    b->SetCodepages("1252");
    detector.PrepareTasks(nullptr);
    EXPECT_EQ(detector.BestTask()->number, -1);  // all 0: the Unicode tasks win ties
    QivSpellCheckCodepage* cp1252 = detector.FindCodepage(1252);
    cp1252->task->score = 5;
    // -3 and 1252 are now level at 5, and -3 wins because its task stands earlier in the list; a
    // later task needs a higher score, as the 6 below shows.
    detector.FindCodepage(-3)->task->score = 5;
    EXPECT_EQ(detector.BestTask()->number, -3);
    cp1252->task->score = 6;
    EXPECT_EQ(detector.BestTask(), cp1252);

    // In the 1252 task only b is allowed; a stands after it, not allowed, and is never chosen.
    cp1252->task->firstDict->score = 1;
    cp1252->task->lastDict->score = 100;
    EXPECT_EQ(detector.BestDictionary(cp1252), b);
    EXPECT_EQ(detector.BestLanguage(cp1252), QivWideString(u"English"));
    QivSpellCheckTask* utf8 = detector.FindCodepage(-3)->task;
    // Both scores are 0 here, so the first allowed dictionary is taken; b needs more than a to
    // replace it.
    EXPECT_EQ(detector.BestDictionary(utf8->codepage), a);
    utf8->lastDict->score = 2;
    EXPECT_EQ(detector.BestDictionary(utf8->codepage), b);
    EXPECT_EQ(detector.BestDictionary(nullptr), nullptr);
    // Neither dictionary lists 1251 in this test, so its entry has no task; callers must expect a
    // null dictionary and an empty language.
    EXPECT_EQ(detector.BestDictionary(detector.FindCodepage(1251)), nullptr);  // no task
    EXPECT_TRUE(detector.BestLanguage(detector.FindCodepage(1251)).IsEmpty());

    utf8->firstDict->knownWords = 3;
    // Clears the counts but keeps the tasks, so a new text can be scored without preparing them
    // again.
    detector.ResetCounts();
    for (const QivSpellCheckTask* t = detector.firstTask; t; t = t->next) {
        EXPECT_EQ(t->score, 0);
        for (const QivSpellCheckTaskDict* td = t->firstDict; td; td = td->next)
            EXPECT_TRUE(td->score == 0 && td->knownWords == 0);
    }
}

TEST_F(SpellCheckTasks, ChangesToTheDictionariesDropTheTasks) {
    a->documentCount = 4;
    detector.PrepareTasks(nullptr);
    // Preparing the tasks also starts the document counts of the dictionaries afresh.
    EXPECT_EQ(a->documentCount, 0);
    ASSERT_NE(detector.firstTask, nullptr);
    QivSpellCheckDict* c = AddWords(detector, U16({"HAUS"}));
    // The old tasks do not know the new dictionary. The entry's pointer has to be cleared with
    // them, or it would be left pointing to a task that is gone.
    EXPECT_EQ(detector.firstTask, nullptr);
    EXPECT_EQ(detector.FindCodepage(-1)->task, nullptr);

    detector.PrepareTasks(nullptr);
    ASSERT_EQ(detector.FindDictionary(W("english")), b);
    // The last hit is remembered, so deleting that dictionary must clear the pointer as well.
    EXPECT_EQ(detector.lastFound, b);
    // The destructor does the unlinking: it drops the tasks that refer to b and joins its
    // neighbours a and c to each other.
    delete b;
    EXPECT_EQ(detector.firstTask, nullptr);
    EXPECT_EQ(detector.lastFound, nullptr);
    EXPECT_EQ(detector.FindDictionary(W("English")), nullptr);
    EXPECT_EQ(detector.firstDict, a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->previous, a);
    detector.PrepareTasks(nullptr);
    EXPECT_EQ(Tasks(detector).front(), (TaskShape{-1, {{a, true}, {c, true}}}));
}

TEST_F(SpellCheckTasks, FindingDictionaries) {
    a->path = u"/data/Languages/Russian.lng";
    b->path = u"/data/Languages/English.lng";
    struct Case {
        const char* name;
        QivSpellCheckDict* found;
    };
    // Blanks and tabs at the ends and the case of letters are ignored, but the whole language name
    // has to match, so "Russ" is not enough. A blank name finds nothing.
    const Case byName[] = {{"Russian", a}, {"  rUSSIAN\t", a}, {"English", b}, {"", nullptr},
                           {"   ", nullptr}, {"Klingon", nullptr}, {"Russ", nullptr}};
    for (const Case& c : byName)
        EXPECT_EQ(detector.FindDictionary(W(c.name)), c.found) << c.name;
    // Compares the complete path without regard to case; a bare file name does not match.
    const Case byPath[] = {{"/DATA/languages/russian.LNG", a}, {"/data/Languages/English.lng", b},
                           {"English.lng", nullptr}, {"", nullptr}};
    for (const Case& c : byPath)
        EXPECT_EQ(detector.FindDictionaryByName(W(c.name)), c.found) << c.name;
}

}  // namespace
