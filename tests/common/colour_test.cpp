#include "common/pictures/colour.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Colour, ContrastingTextColour) {
    struct Case {
        TColor colour;
        TColor text;
    } cases[] = {
        {0xFFFFFF, 0x000000},
        {0x000000, 0xFFFFFF},
        {0x00FF00, 0x000000},  // green alone: luminance 182.5
        {0x0000FF, 0xFFFFFF},  // red alone: 54.1
        {0xFF0000, 0xFFFFFF},  // blue alone: 18.4
        {0x898989, 0x000000},  // grey 137: at the threshold's side of black
        {0x888888, 0xFFFFFF},  // grey 136
        {0x80000005, 0x000000},  // system window colour (white by default)
        {0x80000008, 0xFFFFFF},  // system window text colour (black by default)
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContrastingTextColour(c.colour), c.text) << std::hex << c.colour;
}

void Fill(platform::Bitmap& bitmap, uint8_t blue, uint8_t green, uint8_t red) {
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
}

void Set(platform::Bitmap& bitmap, int x, int y, unsigned colorRef) {
    uint8_t* p = bitmap.ScanLine(y) + 3 * x;
    p[0] = uint8_t(colorRef >> 16);  // blue
    p[1] = uint8_t(colorRef >> 8);   // green
    p[2] = uint8_t(colorRef);        // red
}

TEST(Colour, FindUnusedColourInAscendingColorRefOrder) {
    platform::Bitmap bitmap(4, 4);
    Fill(bitmap, 0, 0, 0);
    unsigned colour = 99;
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 0, 0, 4, 4));
    EXPECT_EQ(colour, 1u);  // red 1

    Set(bitmap, 1, 0, 1);
    Set(bitmap, 2, 0, 2);
    Set(bitmap, 3, 0, 0x010000);  // blue 1 is far up the order
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 0, 0, 4, 4));
    EXPECT_EQ(colour, 3u);

    // Only the rectangle counts: without the first row, colours 1 and 2 are free again.
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 0, 1, 4, 4));
    EXPECT_EQ(colour, 1u);
    Fill(bitmap, 0xFF, 0xFF, 0xFF);
    Set(bitmap, 0, 0, 0);
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 1, 0, 4, 4));
    EXPECT_EQ(colour, 0u);
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 0, 0, 4, 4));
    EXPECT_EQ(colour, 1u);

    // A rectangle reaching outside the bitmap is cut to it.
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, -10, -10, 100, 100));
    EXPECT_EQ(colour, 1u);
    // An empty rectangle leaves every colour free.
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 2, 2, 2, 2));
    EXPECT_EQ(colour, 0u);
}

TEST(Colour, FindUnusedColourFailsWhenEveryColourOccurs) {
    platform::Bitmap bitmap(4096, 4096);
    for (int y = 0; y < 4096; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 4096; ++x) {
            unsigned value = unsigned(y) * 4096 + unsigned(x);
            row[3 * x] = uint8_t(value >> 16);
            row[3 * x + 1] = uint8_t(value >> 8);
            row[3 * x + 2] = uint8_t(value);
        }
    }
    unsigned colour = 99;
    EXPECT_FALSE(FindUnusedColour(&bitmap, colour, 0, 0, 4096, 4096));
    EXPECT_EQ(colour, 99u);
    // Leave out the last pixel, the colour white.
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 0, 0, 4096, 4096 - 1));
    EXPECT_GE(colour, 4095u * 4096u);
    ASSERT_TRUE(FindUnusedColour(&bitmap, colour, 0, 0, 4095, 4096));
    EXPECT_EQ(colour, 4095u);
}

TEST(Colour, FindUnusedColourNeeds24Bits) {
    platform::Bitmap bitmap(4, 4, platform::PixelFormat::Bits32);
    unsigned colour = 99;
    EXPECT_FALSE(FindUnusedColour(&bitmap, colour, 0, 0, 4, 4));
    EXPECT_FALSE(FindUnusedColour(nullptr, colour, 0, 0, 4, 4));
    EXPECT_EQ(colour, 99u);
}

}  // namespace
