/*
 * Checks lookup tables indexed directly by UTF-16 code unit: upper and lower case maps, class
 * flags, and an index into a table of transliteration rows. Chosen units pin down individual
 * entries, while totals over all 65536 units catch changes anywhere else. The case maps hold the
 * unit itself where there is no mapping, and the index holds 0 where there is no row.
 */
#include "common/text/char_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(CharTables, CaseMapsAreTheSimpleMappingsOfUnicode51) {
    const struct {
        char16_t unit, upper, lower;
    } cases[] = {
        {u'a', u'A', u'a'},
        {u'A', u'A', u'a'},
        {0x00FF, 0x0178, 0x00FF},
        {0x00B5, 0x039C, 0x00B5},
        {0x03C2, 0x03A3, 0x03C2},
        {0x1F80, 0x1F88, 0x1F80},
        {0x212A, 0x212A, u'k'},
        {0x1E9E, 0x1E9E, 0x00DF},
        {0x0250, 0x2C6F, 0x0250},
        {0x01C5, 0x01C4, 0x01C6},  // title case follows its simple mappings
        {0x0130, 0x0130, u'i'},
        {0x0131, u'I', 0x0131},
        {0x00DF, 0x00DF, 0x00DF},  // no special casing
        {0x0149, 0x0149, 0x0149},
        {0xA77D, 0xA77D, 0x1D79},  // the delta wraps at 65536
        {0x0401, 0x0401, 0x0451},
        {0x044F, 0x042F, 0x044F},
        {0xFF41, 0xFF21, 0xFF41},
        // mappings that later versions added are absent
        {0x0252, 0x0252, 0x0252},
        {0x0524, 0x0524, 0x0524},
        {0x10D0, 0x10D0, 0x10D0},
        {0xA660, 0xA660, 0xA660},
        {0x13F8, 0x13F8, 0x13F8},
        {0xD800, 0xD800, 0xD800},
        {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpperMap[c.unit], c.upper) << std::hex << int(c.unit);
        EXPECT_EQ(LowerMap[c.unit], c.lower) << std::hex << int(c.unit);
    }
}

// The flags are bits that add up: 'A' has 5 (4 + 1), 'a' has 9 (8 + 1) and '-' has 48 (32 + 16).
// The title case unit 0x01C5 is flagged like a capital.
TEST(CharTables, ClassFlagsFollowTheGeneralCategory) {
    const struct {
        char16_t unit;
        int flags;
    } cases[] = {
        {u'A', 5}, {u'a', 9}, {u'0', 2}, {u' ', 0}, {0x0301, 129}, {0x00AA, 9}, {0x00BA, 9},
        {0x00A7, 0}, {0x00B5, 9}, {0x00B2, 2}, {0x01C5, 5}, {0x02B0, 1}, {0x0488, 129},
        {u'+', 0}, {u'<', 0}, {u'^', 0}, {u'`', 0}, {u'|', 0}, {u'~', 0}, {0x00A0, 0},
        {u'!', 16}, {u'$', 16}, {u',', 16}, {u'?', 16}, {u'(', 16}, {0x20AC, 16},
        {u'-', 48}, {u'_', 48}, {0x2014, 48}, {0x0903, 0}, {0x2028, 0}, {0x00AD, 0},
        {0x0416, 5}, {0x0436, 9}, {0x2160, 2},
        // ranges given by a first and a last line: flagged at the two ends only
        {0x3400, 1}, {0x3401, 0}, {0x4DB5, 1}, {0x4E00, 1}, {0x4E01, 0}, {0x9FA5, 0},
        {0x9FC3, 1}, {0xAC00, 1}, {0xAC01, 0}, {0xD7A3, 1},
        {0xD800, 0}, {0xE000, 0}, {0xFFFF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharClassFlags[c.unit], c.flags) << std::hex << int(c.unit);
    EXPECT_TRUE(IsLetterOrDigit(0x4E00));
    // The answer comes from the flags, so a unit inside a range, flagged 0, is refused even though
    // its neighbour at the range's first end is accepted.
    EXPECT_FALSE(IsLetterOrDigit(0x4E01));
    EXPECT_TRUE(IsLetterOrDigit(u'7'));
    // A nonzero flag alone is not enough: '-' has 48 and is still neither letter nor digit.
    EXPECT_FALSE(IsLetterOrDigit(u'-'));
}

TEST(CharTables, TotalsMatchTheUnicodeData) {
    int upper = 0, lower = 0, flagged = 0;
    // The counter must be wider than 16 bits, or it would wrap to 0 after 65535 and the loop would
    // not end.
    for (unsigned u = 0; u < 65536; ++u) {
        upper += UpperMap[u] != u;
        lower += LowerMap[u] != u;
        flagged += CharClassFlags[u] != 0;
    }
    EXPECT_EQ(upper, 991);
    EXPECT_EQ(lower, 983);
    EXPECT_EQ(flagged, 10920);
    int rows = 0;
    // The table is closed by a row whose upper and lower units are both 0; that row is not
    // counted.
    while (TranslitTable[rows].upper != 0 || TranslitTable[rows].lower != 0)
        ++rows;
    EXPECT_EQ(rows, 1076);
}

TEST(CharTables, TransliterationRowsAreNumberedFromOne) {
    const struct {
        char16_t unit;
        int row;
        const char* spelling;
    } cases[] = {
        {0x0401, 1, "E"},  {0x0451, 1, "E"},       {0x0410, 2, "A"}, {0x0430, 2, "A"},
        {0x0416, 8, "ZH"}, {0x0449, 27, "SHCH"},   {0x20AC, 34, "EUR"},
        {0x00C0, 75, "A`"}, {0x01D5, 161, "U\"-"}, {0x0132, 124, "IJ"}, {0x00FF, 0, nullptr},
    };
    for (const auto& c : cases) {
        // 0x00FF has no row number of its own to check here; the last lines of the test compare it
        // with its capital.
        if (c.spelling == nullptr)
            continue;
        ASSERT_EQ(TranslitIndex[c.unit], c.row) << std::hex << int(c.unit);
        // Row numbers start at 1 so that 0 can mean no row: 0x0416 has number 8 and its spelling
        // is in TranslitTable[7].
        EXPECT_STREQ(TranslitTable[c.row - 1].spelling, c.spelling);
    }
    EXPECT_EQ(TranslitIndex[u'A'], 0);
    EXPECT_EQ(TranslitIndex[0x4E00], 0);
    // One row serves both cases of a letter, holding the capital and the small unit together.
    EXPECT_EQ(TranslitTable[TranslitIndex[0x0178] - 1].lower, 0x00FF);
    EXPECT_EQ(TranslitIndex[0x00FF], TranslitIndex[0x0178]);
}

}  // namespace
