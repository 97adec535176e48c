// The paragraph tag language: atoms to tagged text and back.

#include "atom_fixture.h"

#include <gtest/gtest.h>

#include <random>

using booksedit::Atom;
using booksedit::Encode;
using booksedit::Load;

namespace {

// Text to atoms, against the atoms the text stands for.
TEST(TagLanguage, TextIsReadIntoTheAtomsItStandsFor) {
    struct Case {
        const char* name;
        std::u16string text;
        bool paragraph;
        std::vector<Atom> atoms;
        int32_t words;
    };
    const Case cases[] = {
        {"escaped brackets stay one run", u"a<lt>b<GT>", false, {Atom::Text(u"a<b>"), Atom::Break()}, 1},
        {"split gives two runs", u"ab<split>cd", false, {Atom::Text(u"ab"), Atom::Text(u"cd"), Atom::Break()}, 2},
        {"capital tags", u"<B>Bold</B>", false,
         {Atom::Style(0), Atom::Text(u"Bold"), Atom::Style(1), Atom::Break()}, 1},
        {"url 300 in two bytes", u"<url=300>x", false,
         {Atom::Block(kBlockLink, {0x2C, 0x01}), Atom::Text(u"x"), Atom::Break()}, 1},
        {"url without number is text", u"<url=>", false, {Atom::Text(u"<url="), Atom::Text(u">"), Atom::Break()}, 1},
        {"image 7 in one byte", u"<image=7>", false, {Atom::Block(kBlockPicture, {7}), Atom::Break()}, 0},
        {"number past 32 bits stays text", u"<url=4294967296>", false,
         {Atom::Text(u"<url="), Atom::Text(u"4294967296>"), Atom::Break()}, 1},
        {"largest 32-bit number", u"<url=4294967295>", false,
         {Atom::Block(kBlockLink, {0xFF, 0xFF, 0xFF, 0xFF}), Atom::Break()}, 0},
        {"empty text is one break", u"", false, {Atom::Break()}, 0},
        {"a final line end gives no second break", u"one\r\n", false, {Atom::Text(u"one"), Atom::Break()}, 1},
        {"LF alone is a break too", u"one\ntwo", false,
         {Atom::Text(u"one"), Atom::Break(), Atom::Text(u"two"), Atom::Break()}, 2},
        {"blanks are one space run", u"a   b", false,
         {Atom::Text(u"a"), Atom::Spaces(3), Atom::Text(u"b"), Atom::Break()}, 2},
        {"typed tabs are dropped", u"a\tb", false, {Atom::Text(u"a"), Atom::Text(u"b"), Atom::Break()}, 2},
        {"the paragraph tab goes before the first word only", u"<i>one two", true,
         {Atom::Style(2), Atom::Text(u"\tone"), Atom::Spaces(1), Atom::Text(u"two"), Atom::Break()}, 2},
        {"style codes 8 to 10", u"<stanza>a</url><p>", false,
         {Atom::Style(8), Atom::Text(u"a"), Atom::Style(9), Atom::Style(10), Atom::Break()}, 1},
    };
    for (const Case& c : cases) {
        const ParagraphAtoms atoms = TaggedTextToAtoms(c.text, c.paragraph);
        EXPECT_TRUE(atoms.IsComplete()) << c.name;
        EXPECT_EQ(atoms.bytes, Encode(c.atoms)) << c.name;
        EXPECT_EQ(atoms.words, c.words) << c.name;
    }
}

// A token that is not a tag refuses the whole text and names the token, so nothing after it is
// lost; the bracket a person types instead of "<lt>" is such a token.
TEST(TagLanguage, ATokenThatIsNoTagRefusesTheText) {
    struct Case {
        std::u16string text;
        int32_t start;
        int32_t end;
    };
    const Case cases[] = {
        {u"one <blink> two", 4, 11},
        {u"a < b", 2, 5},    // runs to the end: no ">" or "=" follows
        {u"x<y=1>", 1, 4},   // the token ends at "="
        {u"<url", 0, 4},
    };
    for (const Case& c : cases) {
        const ParagraphAtoms atoms = TaggedTextToAtoms(c.text, false);
        EXPECT_FALSE(atoms.IsComplete());
        EXPECT_EQ(atoms.badTokenStart, c.start);
        EXPECT_EQ(atoms.badTokenEnd, c.end);
        EXPECT_TRUE(atoms.bytes.empty());
    }
}

// Atoms to text: escapes, splits, the paragraph tab, numbers and what has no text.
TEST(TagLanguage, AtomsAreWrittenAsTaggedText) {
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
        std::u16string text;
        bool paragraph;
    };
    const Case cases[] = {
        {"brackets escaped", {Atom::Text(u"a<b>"), Atom::Break()}, u"a<lt>b<gt>\r\n", false},
        {"adjacent runs split", {Atom::Text(u"ab"), Atom::Text(u"cd")}, u"ab<split>cd", false},
        {"the tab checks the box", {Atom::Text(u"\tFirst"), Atom::Spaces(2), Atom::Text(u"x")}, u"First  x", true},
        {"codes 11 and up dropped", {Atom::Style(11), Atom::Style(3), Atom::Text(u"a")}, u"</i>a", false},
        {"block type 2 dropped", {Atom::Block(2, {1}), Atom::Block(kBlockPicture, {1, 2})}, u"<image=513>", false},
        {"a number of 4 bytes is signed", {Atom::Block(kBlockLink, {0xFF, 0xFF, 0xFF, 0xFF})}, u"<url=-1>", false},
        {"only the first 4 bytes count", {Atom::Block(kBlockLink, {1, 0, 0, 0, 9})}, u"<url=1>", false},
    };
    for (const Case& c : cases) {
        const TaggedParagraph tagged = Load(Encode(c.atoms));
        EXPECT_EQ(tagged.text, c.text) << c.name;
        EXPECT_EQ(tagged.paragraphStart, c.paragraph) << c.name;
    }
}

// The runs at the selection's start and end positions mark the memo's selection; without an
// end mark after the start it runs to the end of the text.
TEST(TagLanguage, SelectionMarksAreTakenFromTheRunsPositions) {
    const std::vector<uint8_t> bytes = Encode({Atom::Text(u"ab"), Atom::Spaces(1), Atom::Text(u"c<"), Atom::Spaces(1),
                                               Atom::Text(u"d"), Atom::Break()});
    // Positions: "ab" at 0 (5 bytes), the space at 5, "c<" at 6, the space at 11, "d" at 12.
    struct Case {
        uint64_t start;
        uint64_t end;
        int32_t selectionStart;
        int32_t selectionEnd;
    };
    const Case cases[] = {
        {6, 6, 3, 8},                   // "c<lt>"
        {0, 12, 0, 10},                 // all three words
        {6, 0, 3, 12},                  // the end lies before the start: to the end of the text
        {6, kPositionUnset, -1, -1},    // both must be set
        {7, 12, -1, -1},                // no run starts there
    };
    for (const Case& c : cases) {
        const TaggedParagraph tagged = Load(bytes, c.start, c.end);
        EXPECT_EQ(tagged.selectionStart, c.selectionStart) << c.start << ".." << c.end;
        EXPECT_EQ(tagged.selectionEnd, c.selectionEnd) << c.start << ".." << c.end;
    }
}

TEST(TagLanguage, TokensAndNumbersAreFoundWhereTheyStart) {
    const std::u16string text = u"a<url=12>b<x";
    const auto* t = text.data();
    const int n = int(text.size());
    EXPECT_EQ(SkipTagToken(t, n, 0), 0) << "not a '<'";
    EXPECT_EQ(SkipTagToken(t, n, 1), 6) << "up to the '='";
    EXPECT_EQ(SkipTagToken(t, n, 10), n) << "to the end";
    uint32_t number = 77;
    EXPECT_EQ(ParseTagNumber(t, n, number, 6), 9);
    EXPECT_EQ(number, 12u);
    number = 77;
    EXPECT_EQ(ParseTagNumber(t, n, number, 5), 5) << "no digits";
    EXPECT_EQ(ParseTagNumber(t, 8, number, 6), 6) << "no '>' after the digits";
    EXPECT_EQ(number, 77u);
}

// Random paragraphs of what the language writes, ending with a break, go to text and back to
// the same bytes.
TEST(TagLanguage, WhatTheLanguageWritesComesBackByteForByte) {
    std::mt19937 random(65);
    const std::u16string letters = u"ab<>=/Zяё1.";
    const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    for (int round = 0; round < 3000; round++) {
        std::vector<Atom> atoms;
        const int length = 1 + pick(12);
        bool tabDone = false;
        for (int i = 0; i < length; i++) {
            const int kind = pick(6);
            if (kind == 0 || kind == 1) {
                std::u16string run;
                if (!tabDone && pick(4) == 0) run += u'\t';
                for (int k = 1 + pick(140); k > 0; k--) run += letters[size_t(pick(int(letters.size())))];
                atoms.push_back(Atom::Text(run));
            } else if (kind == 2) {
                if (!atoms.empty() && atoms.back().kind == kAtomSpaces) continue;  // the reader sums neighbours
                atoms.push_back(Atom::Spaces(1 + pick(300)));
            } else if (kind == 3) {
                atoms.push_back(Atom::Break());
            } else if (kind == 4) {
                atoms.push_back(Atom::Style(pick(11)));
            } else {
                const uint32_t bits = 1 + uint32_t(pick(31));
                const uint32_t number = uint32_t(random()) & ((uint32_t(1) << bits) - 1);
                uint8_t bytes[4];
                const int count = EncodeBlockNumber(number, bytes);
                atoms.push_back(Atom::Block(pick(2), std::vector<uint8_t>(bytes, bytes + count)));
            }
            // Only the paragraph's first run may carry the tab.
            if (atoms.back().kind == kAtomText) tabDone = true;
        }
        atoms.push_back(Atom::Break());
        const std::vector<uint8_t> bytes = Encode(atoms);
        const TaggedParagraph tagged = Load(bytes);
        const ParagraphAtoms back = TaggedTextToAtoms(tagged.text, tagged.paragraphStart);
        ASSERT_TRUE(back.IsComplete()) << "round " << round;
        ASSERT_EQ(back.bytes, bytes) << "round " << round << ": "
                                     << std::string(tagged.text.begin(), tagged.text.end());
    }
}

}  // namespace
