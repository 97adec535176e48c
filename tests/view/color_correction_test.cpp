// The colour-correction table: worked examples, the range guards, and a grid of brightness,
// contrast and gamma against a reference written in Python (data/color_tables.py).

#include "view/color_correction.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

namespace {

// Copies the table into a vector, so whole tables compare with one EXPECT_EQ.
std::vector<int> Entries(const ColorCorrectionTable& t) {
    return std::vector<int>(std::begin(t.table), std::end(t.table));
}

std::vector<int> Identity() {
    std::vector<int> v(256);
    for (int i = 0; i < 256; ++i) v[size_t(i)] = i;
    return v;
}

TEST(ColorCorrection, StartsAsTheIdentityAndBuildsOnTheFirstCall) {
    ColorCorrectionTable t;
    EXPECT_EQ(Entries(t), Identity()) << "a table never built changes nothing";
    BuildColorCorrection(0, 0, t, 1.0);
    EXPECT_EQ(Entries(t), Identity());
    EXPECT_EQ(t.brightness, 0);
    EXPECT_EQ(t.gamma, 1.0);
}

// Brightness 100 moves an entry 100/255 of its way to 255: 128 + 127 * 100 / 255 = 177.8, rounded
// to 178. Contrast -100 flattens the table to its middle, so with brightness 100 both ends give
// the same 178.
TEST(ColorCorrection, WorkedExamples) {
    struct Case {
        int b, c;
        double g;
        int i, expected;
    };
    const Case cases[] = {
        {100, 0, 1, 0, 100},   {100, 0, 1, 255, 255}, {100, 0, 1, 128, 178},
        {0, 100, 1, 0, 0},     {0, 100, 1, 255, 255}, {0, 100, 1, 128, 128},
        {100, -100, 1, 0, 178}, {100, -100, 1, 255, 178},
    };
    for (const Case& c : cases) {
        ColorCorrectionTable t;
        BuildColorCorrection(c.b, c.c, t, c.g);
        EXPECT_EQ(t.table[c.i], c.expected) << "b " << c.b << " c " << c.c << " entry " << c.i;
    }
}

// Values just past the limits of brightness and contrast, gammas out of range, and NaN, which a
// plain "below or above the limit" test would let through since its comparisons are false.
TEST(ColorCorrection, OutOfRangeValuesLeaveTheLastGoodTable) {
    ColorCorrectionTable t;
    // A table unlike the identity, so that a reset to the identity would fail as well.
    BuildColorCorrection(40, 10, t, 2.0);
    const std::vector<int> good = Entries(t);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int b, c;
        double g;
    } cases[] = {{0, 0, 0.2}, {0, 0, 4.5}, {101, 0, 1}, {-101, 0, 1}, {0, 101, 1}, {0, -101, 1}, {0, 0, nan}};
    for (const Case& c : cases) {
        BuildColorCorrection(c.b, c.c, t, c.g);
        EXPECT_EQ(Entries(t), good) << "b " << c.b << " c " << c.c << " g " << c.g;
        // The stored values must keep describing the table kept, because a later call with equal
        // values skips the rebuild.
        EXPECT_EQ(t.brightness, 40);
        EXPECT_EQ(t.gamma, 2.0);
    }
}

TEST(ColorCorrection, TheSameValuesDoNotTouchTheTable) {
    ColorCorrectionTable t;
    BuildColorCorrection(-30, 20, t, 0.7);
    t.table[9] = 1;  // a mark the rebuild would overwrite
    BuildColorCorrection(-30, 20, t, 0.7);
    EXPECT_EQ(t.table[9], 1);
    // Gamma alone differs here, which must be enough to rebuild.
    BuildColorCorrection(-30, 20, t, 0.75);
    EXPECT_NE(t.table[9], 1);
}

TEST(ColorCorrection, GridEqualsThePythonReference) {
    std::istringstream lines(testsupport::ReadText(std::string(QIV_TEST_DATA) + "/color_tables.txt"));
    int b, c, tables = 0;
    double g;
    std::string hex;
    while (lines >> b >> c >> g >> hex) {
        // Two hex digits for each of the 256 entries; checked first so that substr stays in range.
        ASSERT_EQ(hex.size(), 512u);
        ColorCorrectionTable t;
        BuildColorCorrection(b, c, t, g);
        for (int i = 0; i < 256; ++i) {
            const int expected = std::stoi(hex.substr(size_t(i) * 2, 2), nullptr, 16);
            ASSERT_EQ(t.table[i], expected) << "b " << b << " c " << c << " g " << g << " entry " << i;
        }
        ++tables;
    }
    // The loop ends quietly at a missing file or a malformed line, so the count proves that the
    // whole grid was compared.
    EXPECT_EQ(tables, 125);
}

}  // namespace
