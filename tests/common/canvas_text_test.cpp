/*
 * Checks text and picture helpers by reading back the pixels and values they produce. The drawing
 * tests give the canvas fixed character widths, draw short strings and list the black columns of a
 * row, so the expected columns can be worked out by hand. Other tests cover code page conversion,
 * font style bits, the size of an item identifier list, bitmap reduction and a few shared
 * constants.
 */
#include "common/pictures/canvas_text.h"

#include "common/text/header_values.h"
#include "platform/gfx/bitmap.h"
#include "platform/language.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using platform::Bitmap;
using platform::BrushStyle;
using platform::Canvas;

namespace {

// The active language is global, so the destructor puts English back however the test ends.
struct LanguageGuard {
    ~LanguageGuard() { platform::SetActiveLanguage(platform::kEnglish); }
};

TEST(AnsiToQivWide, ConvertsThroughTheInterfaceLanguagesCodePage) {
    LanguageGuard guard;
    struct Case {
        int language;
        const char* bytes;
        std::u16string expected;
    } cases[] = {
        {platform::kRussian, "\xC0\xE1\xE2", u"\u0410\u0431\u0432"},
        {platform::kEnglish, "caf\xE9", u"caf\u00E9"},
        {platform::kGerman, "\x80 \xDF \xFC", u"\u20AC \u00DF \u00FC"},
        {platform::kFrench, "\x9C\xE3", u"\u0153\u00E3"},  // 1250 would give "ś" and "ă"
        {platform::kSpanish, "a\xF1o", u"a\u00F1o"},
    };
    for (const Case& c : cases) {
        platform::SetActiveLanguage(c.language);
        EXPECT_EQ(AnsiToQivWide(c.bytes).ToWideString(), c.expected) << c.language;
    }
    EXPECT_TRUE(AnsiToQivWide("").IsNull());
}

Canvas& FixedCanvas(Bitmap& b) {
    Canvas& c = b.GetCanvas();
    platform::FixedMetrics m;
    m.charWidth = 6;
    // Three different widths make swapped or shifted characters visible in the columns; other
    // characters are 6 wide.
    m.height = 10;
    m.ascent = 8;
    m.widths = {{u'a', 5}, {u'b', 7}, {u'c', 9}};
    c.SetFixedMetrics(m);
    c.SetFontColor(platform::kBlack);
    return c;
}

// The columns of row y that are black.
std::vector<int> BlackColumns(Bitmap& b, int y) {
    std::vector<int> columns;
    for (int x = 0; x < b.Width(); ++x) {
        // Steps by three bytes a pixel, so the bitmap must be in a 24-bit format.
        const uint8_t* p = b.ScanLine(y) + 3 * x;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0)
            columns.push_back(x);
    }
    return columns;
}

std::vector<int> Span(int from, int to) {
    std::vector<int> v;
    for (int x = from; x < to; ++x)
        v.push_back(x);
    return v;
}

TEST(CanvasText, MeasuresTheText) {
    Bitmap b(10, 10);
    Canvas& c = FixedCanvas(b);
    EXPECT_EQ(CanvasTextWidth(c, QivWideString(u"abc")), 21);
    EXPECT_EQ(CanvasTextHeight(c, QivWideString(u"abc")), 10);
    EXPECT_EQ(CanvasTextExtent(c, QivWideString()), (platform::Size{0, 10}));
}

TEST(CanvasText, RightToLeftDrawsTheFirstUnitAtTheRightEdge) {
    Bitmap b(120, 20);
    Canvas& c = FixedCanvas(b);
    const platform::Color fill = platform::RgbColor(0, 0, 200);
    c.SetBrush({fill, BrushStyle::Solid});
    // With the right edge at 100, a takes 95 to 99, b 88 to 94 and c 79 to 87, and the last column
    // of each stays free of black. The blue fill does not count as black.
    CanvasTextOutRtl(c, {0, 0, 110, 20}, 100, QivWideString(u"abc"), 2);
    // "a" (5 wide) ends at 100, "b" (7) before it, "c" (9) leftmost; each box is its width less 1.
    std::vector<int> expected = Span(79, 87);
    for (int x : Span(88, 94))
        expected.push_back(x);
    for (int x : Span(95, 99))
        expected.push_back(x);
    EXPECT_EQ(BlackColumns(b, 5), expected);
    // The solid brush filled the rectangle first and is back afterwards.
    const uint8_t* p = b.ScanLine(15) + 3 * 10;
    // Scan lines store blue, green, red, hence the reversed indexes.
    EXPECT_EQ(platform::RgbColor(p[2], p[1], p[0]), fill);
    p = b.ScanLine(15) + 3 * 115;
    EXPECT_EQ(platform::RgbColor(p[2], p[1], p[0]), platform::kWhite);
    EXPECT_EQ(c.GetBrush(), (platform::Brush{fill, BrushStyle::Solid}));

    // A clear brush fills nothing and stays clear; units left of the rectangle are cut.
    Bitmap clear(120, 20);
    Canvas& k = FixedCanvas(clear);
    k.SetBrushStyle(BrushStyle::Clear);
    CanvasTextOutRtl(k, {90, 0, 110, 20}, 100, QivWideString(u"abc"), 2);
    // The rectangle starts at 90, so c is gone and b keeps only 90 to 93.
    EXPECT_EQ(BlackColumns(clear, 5), (std::vector<int>{90, 91, 92, 93, 95, 96, 97, 98}));
    EXPECT_EQ(BlackColumns(clear, 15), std::vector<int>{});
    EXPECT_EQ(k.GetBrush().style, BrushStyle::Clear);
}

TEST(CanvasText, ClippedDrawing) {
    Bitmap b(60, 20);
    Canvas& c = FixedCanvas(b);
    c.SetBrushStyle(BrushStyle::Clear);
    CanvasTextOutClipped(c, {3, 0, 12, 5}, 0, QivWideString(u"ab"), 1);
    // Of a's box, columns 0 to 3, only column 3 is inside the rectangle; b's box is 5 to 10.
    EXPECT_EQ(BlackColumns(b, 2), (std::vector<int>{3, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(BlackColumns(b, 6), std::vector<int>{});  // below the rectangle
}

TEST(CanvasText, FontStyleBitsAndLinks) {
    Bitmap b(4, 4);
    Canvas& c = b.GetCanvas();
    struct Case {
        int flags, link;
        uint8_t style;
    } cases[] = {
        {0, -1, 0}, {1, -1, 1}, {2, -1, 2}, {4, -1, 4}, {8, -1, 8}, {15, -1, 15},
        {0, 0, 4},  {3, 7, 7},  {0xF0, -1, 0},
    };
    for (const Case& k : cases) {
        // A link other than -1 adds the bit 4: flags 3 with link 7 give 3 | 4 = 7, and link 0
        // counts as a link too. The flag bits in 0xF0 are dropped.
        SetCanvasFontStyle(c, k.flags, k.link);
        EXPECT_EQ(c.GetFont().style, k.style) << k.flags << " " << k.link;
    }
}

TEST(CanvasText, ItemIdListSize) {
    std::vector<uint8_t> list(36, 0);
    list[0] = 20;
    list[20] = 14;
    // Each entry begins with its own size, and a size of 0 ends the list: 20 + 14 + 2 bytes of
    // terminator = 36.
    EXPECT_EQ(GetItemIdListSize(list.data()), 36);
    const uint8_t terminator[2] = {0, 0};
    EXPECT_EQ(GetItemIdListSize(terminator), 2);
    EXPECT_EQ(GetItemIdListSize(nullptr), 0);
}

TEST(CanvasText, ReducedBitmap) {
    Bitmap b(101, 50, platform::PixelFormat::Bits8);
    // A real reduction returns a new bitmap that the caller owns. Factors 1 and 0 return the
    // source itself, so that result must not be deleted as a second object.
    std::unique_ptr<Bitmap> reduced(CreateReducedBitmap(&b, 2));
    EXPECT_EQ(reduced->Width(), 50);
    EXPECT_EQ(reduced->Height(), 25);
    EXPECT_EQ(reduced->Format(), platform::PixelFormat::Bits8);
    EXPECT_EQ(CreateReducedBitmap(&b, 1), &b);
    EXPECT_EQ(CreateReducedBitmap(&b, 0), &b);
}

TEST(HeaderValues, VersionAnglesAndNames) {
    EXPECT_EQ(QivFullVersionText, "9.1.0 Rus");
    EXPECT_NEAR(double(QivTwoPi * QivInvTwoPi), 1.0, 1e-15);
    EXPECT_NEAR(double(QivDegToRad * 180), 3.141592653589793, 1e-15);
    EXPECT_NEAR(double(QivRadToDeg * QivPi), 180.0, 1e-12);
    EXPECT_EQ(QivEntryIndexRaw.ToWideString(), u"IndexRaw");
    EXPECT_EQ(QivLangEntryDict.ToWideString(), u"Dict");
    int n = 0;
    // The table ends with an empty entry, here at index 19.
    while (!ExtensionTable[n].empty())
        ++n;
    EXPECT_EQ(n, 19);
    EXPECT_EQ(ExtensionTable[18], u".BBS");
}

}  // namespace
