#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::array<int, 3> PixelAt(Bitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
    return {p[0], p[1], p[2]};
}

// Count of pixels in the rectangle that differ from the given blue-green-red value.
int CountOther(Bitmap& b, const Rect& r, std::array<int, 3> bgr) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += PixelAt(b, x, y) != bgr;
    return n;
}

TEST(Bitmap, ScanLinesAreBlueGreenRedOnFourByteRows) {
    Bitmap b(5, 3);
    EXPECT_EQ(b.Format(), PixelFormat::Bits24);
    EXPECT_EQ(b.BytesPerPixel(), 3);
    EXPECT_EQ(b.BytesPerLine(), 16);
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), 16);
    b.GetCanvas().SetBrushColor(RgbColor(10, 20, 30));
    b.GetCanvas().FillRect({1, 1, 3, 2});
    EXPECT_EQ(PixelAt(b, 1, 1), (std::array<int, 3>{30, 20, 10}));
    EXPECT_EQ(PixelAt(b, 3, 1), (std::array<int, 3>{255, 255, 255}));  // a new bitmap is white
    EXPECT_THROW(b.ScanLine(3), std::out_of_range);
    EXPECT_THROW(b.ScanLine(-1), std::out_of_range);
}

TEST(Bitmap, ResizeKeepsPixelsAndFillsWithTheBrush) {
    Bitmap b(2, 2);
    b.ScanLine(0)[0] = 7;
    b.ScanLine(1)[5] = 9;
    b.GetCanvas().SetBrushColor(kBlack);
    b.SetSize(4, 3);
    EXPECT_EQ(b.ScanLine(0)[0], 7);
    EXPECT_EQ(b.ScanLine(1)[5], 9);
    EXPECT_EQ(PixelAt(b, 3, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(PixelAt(b, 0, 2), (std::array<int, 3>{0, 0, 0}));
    b.SetSize(1, 1);
    EXPECT_EQ(b.ScanLine(0)[0], 7);
    b.SetHeight(0);
    EXPECT_EQ(b.Width(), 1);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.BytesPerLine(), 0);
    EXPECT_TRUE(b.Image().isNull());
}

TEST(Bitmap, PixelFormatConversions) {
    Bitmap b(2, 1, PixelFormat::Bits32);
    uint8_t* row = b.ScanLine(0);
    const uint8_t bgra[8] = {1, 2, 3, 0, 4, 5, 6, 128};
    std::copy(bgra, bgra + 8, row);
    b.SetPixelFormat(PixelFormat::Bits24);  // alpha dropped, colours untouched
    EXPECT_EQ(PixelAt(b, 0, 0), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(PixelAt(b, 1, 0), (std::array<int, 3>{4, 5, 6}));

    Bitmap p(3, 1, PixelFormat::Bits8);
    p.SetPalette({RgbColor(255, 0, 0), RgbColor(0, 255, 0), RgbColor(1, 2, 3)});
    ASSERT_EQ(p.Palette().size(), 3u);
    p.ScanLine(0)[0] = 2;
    p.ScanLine(0)[1] = 0;
    p.ScanLine(0)[2] = 1;
    p.SetPixelFormat(PixelFormat::Bits24);
    EXPECT_EQ(PixelAt(p, 0, 0), (std::array<int, 3>{3, 2, 1}));
    EXPECT_EQ(PixelAt(p, 1, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(PixelAt(p, 2, 0), (std::array<int, 3>{0, 255, 0}));
    EXPECT_TRUE(p.Palette().empty());
}

TEST(Bitmap, PaletteOfAnEmptyBitmapSurvivesSizing) {
    Bitmap b;
    b.SetPixelFormat(PixelFormat::Bits8);
    b.SetPalette({RgbColor(9, 8, 7), kWhite});
    b.GetCanvas().SetBrushColor(kWhite);
    b.SetSize(3, 2);
    EXPECT_EQ(b.Palette(), (std::vector<Color>{RgbColor(9, 8, 7), kWhite}));
    EXPECT_EQ(b.BytesPerLine(), 4);
    EXPECT_EQ(b.ScanLine(1)[2], 1);  // the entry nearest to the brush
}

TEST(Canvas, FontHeightsFromPoints) {
    EXPECT_EQ(FontHeightFromPoints(8), -11);
    EXPECT_EQ(FontHeightFromPoints(10), -13);
    EXPECT_EQ(FontHeightFromPoints(12), -16);
    EXPECT_EQ(FontPointsFromHeight(-11), 8);
    EXPECT_EQ(FontPointsFromHeight(-16), 12);
    // Sizes from a crafted file: no overflow, the height held to the largest int.
    EXPECT_EQ(FontHeightFromPoints(INT32_MAX), -INT32_MAX);
    EXPECT_EQ(FontHeightFromPoints(INT32_MIN), INT32_MAX);
    EXPECT_EQ(FontHeightFromPoints(-12), 16);
    EXPECT_EQ(FontPointsFromHeight(INT32_MIN), 1610612736);
    EXPECT_EQ(FontPointsFromHeight(INT32_MAX), -1610612735);
}

TEST(Canvas, ClearBrushFillsNothing) {
    Bitmap b(4, 4);
    Canvas& c = b.GetCanvas();
    c.SetBrush({kBlack, BrushStyle::Clear});
    c.FillRect({0, 0, 4, 4});
    EXPECT_EQ(CountOther(b, {0, 0, 4, 4}, {255, 255, 255}), 0);
}

TEST(Canvas, MeasuresWithTheFontsHeightAndStyle) {
    Bitmap b(8, 8);
    Canvas& c = b.GetCanvas();
    c.SetFont({"Arial", -20, 0, kBlack});
    TextMetrics m = c.GetTextMetrics();
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_GE(m.height, 20);
    EXPECT_LE(m.height, 26);
    EXPECT_EQ(m.internalLeading, m.height - 20);

    c.SetFontHeight(20);  // a cell height
    EXPECT_NEAR(c.GetTextMetrics().height, 20, 1);

    c.SetFontHeight(-20);
    const std::u16string text = u"Hello, world";
    int sum = 0;
    for (char16_t u : text)
        sum += c.CharExtent(u).cx;
    const Size extent = c.TextExtent(text);
    EXPECT_EQ(extent.cx, sum);  // no kerning: a run is its units side by side
    EXPECT_EQ(extent.cy, m.height);
    EXPECT_EQ(c.TextExtent(u"").cx, 0);

    const int regular = c.TextExtent(u"rrrr").cx;
    c.SetFontStyle(kFontBold);
    EXPECT_GT(c.TextExtent(u"rrrr").cx, regular);
}

TEST(Canvas, TextDrawsInsideItsCellAndItsClip) {
    Bitmap b(120, 40);
    Canvas& c = b.GetCanvas();
    c.SetFont({"Arial", -20, 0, kBlack});
    c.SetBrushStyle(BrushStyle::Clear);
    const std::u16string text = u"MW";
    const Size extent = c.TextExtent(text);
    c.TextOut(10, 5, text);
    const std::array<int, 3> white{255, 255, 255};
    EXPECT_GT(CountOther(b, {10, 5, 10 + extent.cx, 5 + extent.cy}, white), 20);
    EXPECT_EQ(CountOther(b, {0, 0, 120, 40}, white), CountOther(b, {10, 5, 10 + extent.cx, 5 + extent.cy}, white));

    Bitmap clipped(120, 40);
    Canvas& k = clipped.GetCanvas();
    k.SetFont({"Arial", -20, 0, kBlack});
    k.SetBrushStyle(BrushStyle::Clear);
    const Rect clip{10, 5, 10 + extent.cx / 2, 5 + extent.cy};
    k.TextOutClipped(10, 5, clip, text);
    EXPECT_GT(CountOther(clipped, clip, white), 10);
    EXPECT_EQ(CountOther(clipped, {0, 0, 120, 40}, white), CountOther(clipped, clip, white));

    // A solid brush fills the text cell behind the text.
    Bitmap solid(120, 40);
    Canvas& s = solid.GetCanvas();
    s.SetFont({"Arial", -20, 0, kWhite});
    s.SetBrush({RgbColor(0, 0, 255), BrushStyle::Solid});
    s.TextOut(10, 5, u" ");
    EXPECT_EQ(CountOther(solid, {10, 5, 10 + s.CharExtent(u' ').cx, 5 + extent.cy}, {255, 0, 0}), 0);
}

// One character is drawn as its glyph without shaping: it must look exactly as the same
// character shaped in a run (a zero-width space after it changes nothing), in every style, and
// measure the same after any switch of styles.
TEST(Canvas, ACharacterAloneLooksAsInARun) {
    const std::u16string units = u"afW\u0416\u0439,";
    for (uint8_t style = 0; style < 16; ++style) {
        for (char16_t u : units) {
            Bitmap alone(60, 50), run(60, 50);
            for (Bitmap* b : {&alone, &run}) {
                b->GetCanvas().SetFont({"Liberation Serif", -30, style, RgbColor(10, 20, 30)});
                b->GetCanvas().SetBrushStyle(BrushStyle::Clear);
            }
            alone.GetCanvas().TextOut(12, 6, &u, 1);
            const char16_t pair[] = {u, 0x200B};
            run.GetCanvas().TextOut(12, 6, pair, 2);
            ASSERT_GT(CountOther(alone, {0, 0, 60, 50}, {255, 255, 255}), 10) << int(u) << " style " << int(style);
            for (int y = 0; y < 50; ++y)
                ASSERT_EQ(std::memcmp(alone.ScanLine(y), run.ScanLine(y), 60 * 3), 0)
                    << int(u) << " style " << int(style) << " row " << y;
        }
    }
    Bitmap b(8, 8);
    Canvas& c = b.GetCanvas();
    c.SetFont({"Liberation Serif", -30, 0, kBlack});
    const int regular = c.CharExtent(u'm').cx;
    c.SetFontStyle(kFontBold);
    const int bold = c.CharExtent(u'm').cx;
    c.SetFontStyle(0);
    EXPECT_EQ(c.CharExtent(u'm').cx, regular);
    c.SetFontStyle(kFontBold);
    EXPECT_EQ(c.CharExtent(u'm').cx, bold);
    c.SetFontHeight(-60);
    EXPECT_GT(c.CharExtent(u'm').cx, bold) << "a new height is measured anew";
}

// Units drawn each at its own place in one call look as drawn one by one: on the opaque black
// ground of 32-bit rows (where glyphs are stamped) as on other grounds and formats, with ink
// over ink (tight and reversed places, a bold italic slant), through a clip that cuts glyphs,
// underlined, with a unit the font lacks, and black ink that black ground hides.
TEST(Canvas, UnitsDrawnEachAtItsPlaceLookAsDrawnOneByOne) {
    struct Case {
        const char* name;
        PixelFormat format;
        Color ground, ink;
        uint8_t style;
        int step;  // between places; negative runs right to left
        Rect clip;
    };
    const Rect whole{0, 0, 200, 48};
    const Case cases[] = {
        {"white on black", PixelFormat::Bits32, kBlack, kWhite, 0, 11, whole},
        {"colour on black", PixelFormat::Bits32, kBlack, RgbColor(10, 200, 30), 0, 11, whole},
        {"ink over ink", PixelFormat::Bits32, kBlack, kWhite, 0, 5, whole},
        {"bold italic", PixelFormat::Bits32, kBlack, kWhite, kFontBold | kFontItalic, 9, whole},
        {"right to left", PixelFormat::Bits32, kBlack, kWhite, kFontItalic, -8, whole},
        {"clipped", PixelFormat::Bits32, kBlack, kWhite, 0, 11, {13, 9, 70, 27}},
        {"underlined", PixelFormat::Bits32, kBlack, kWhite, kFontUnderline, 11, whole},
        {"grey ground", PixelFormat::Bits32, RgbColor(90, 90, 90), kWhite, 0, 6, whole},
        {"24 bits", PixelFormat::Bits24, kWhite, kBlack, 0, 6, {3, 0, 120, 40}},
        {"black on a grey band", PixelFormat::Bits32, kBlack, kBlack, 0, 11, whole},
    };
    const std::u16string text = u"Wavy fjord\u4E00\u0416g";
    for (const Case& c : cases) {
        Bitmap each(200, 48, c.format), alone(200, 48, c.format);
        for (Bitmap* b : {&each, &alone}) {
            Canvas& canvas = b->GetCanvas();
            canvas.SetBrushColor(c.ground);
            canvas.FillRect(whole);
            if (c.ink == kBlack && c.ground == kBlack) {  // black ink shows only off the black ground
                canvas.SetBrushColor(RgbColor(150, 150, 150));
                canvas.FillRect({0, 14, 200, 30});
            }
            canvas.SetBrushStyle(BrushStyle::Clear);
            canvas.SetFont({"Liberation Serif", -24, c.style, c.ink});
        }
        std::vector<int> xs;
        for (size_t i = 0; i < text.size(); ++i) xs.push_back((c.step > 0 ? 4 : 180) + int(i) * c.step);
        each.GetCanvas().TextOutEach(xs.data(), 8, c.clip, text.data(), int(text.size()));
        for (size_t i = 0; i < text.size(); ++i) alone.GetCanvas().TextOutClipped(xs[i], 8, c.clip, &text[i], 1);
        ASSERT_GT(CountOther(alone, whole, PixelAt(alone, 0, 47)), 50) << c.name;
        for (int y = 0; y < 48; ++y)
            ASSERT_EQ(std::memcmp(each.ScanLine(y), alone.ScanLine(y), size_t(200 * each.BytesPerPixel())), 0)
                << c.name << ", row " << y;
    }
}

// The ink box (left, top, right, bottom) of pixels that differ from white.
std::array<int, 4> InkBox(Bitmap& b) {
    std::array<int, 4> box{b.Width(), b.Height(), -1, -1};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (PixelAt(b, x, y) != std::array<int, 3>{255, 255, 255})
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
    return box;
}

// The reading engine draws its font at up to four times the reading size: glyphs above Qt's
// glyph-cache size must show as Qt draws them (its outlines as reference), in the font colour.
TEST(Canvas, LargeGlyphsDrawAsQtDrawsThem) {
    for (const int pixels : {40, 64, 65, 80, 100, 192, 260}) {
        for (const char16_t unit : std::u16string(u"HgЖ")) {
            Bitmap b(300, 300), reference(300, 300);
            Canvas& c = b.GetCanvas();
            c.SetFont({"DejaVu Sans", -pixels, 0, RgbColor(0, 0, 200)});
            c.SetBrushStyle(BrushStyle::Clear);
            c.TextOut(5, 5, &unit, 1);
            {
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(pixels);
                font.setHintingPreference(QFont::PreferFullHinting);
                QPainter painter(&reference.Image());
                painter.setFont(font);
                painter.setPen(QColor(0, 0, 200));
                painter.drawText(5, 5 + QFontMetrics(font).ascent(), QString(QChar(unit)));
            }
            const std::array<int, 4> ours = InkBox(b), theirs = InkBox(reference);
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(std::abs(ours[k] - theirs[k]), 1) << pixels << " pixels, unit " << int(unit) << ", side " << k;
            bool solid = false;
            for (int y = 0; y < 300 && !solid; ++y)
                for (int x = 0; x < 300 && !solid; ++x) solid = PixelAt(b, x, y) == std::array<int, 3>{200, 0, 0};
            EXPECT_TRUE(solid) << pixels << " pixels: the font colour inside the glyph";
        }
    }
}

TEST(Canvas, FixedMetricsMeasureAndDrawBoxes) {
    Bitmap b(40, 20);
    Canvas& c = b.GetCanvas();
    FixedMetrics fixed;
    fixed.charWidth = 5;
    fixed.height = 10;
    fixed.ascent = 7;
    fixed.widths[u'i'] = 2;
    c.SetFixedMetrics(fixed);
    EXPECT_EQ(c.TextExtent(u"ab i"), (Size{17, 10}));
    EXPECT_EQ(c.CharExtent(u'i'), (Size{2, 10}));
    TextMetrics m = c.GetTextMetrics();
    EXPECT_EQ(m.ascent, 7);
    EXPECT_EQ(m.descent, 3);
    EXPECT_EQ(m.maxCharWidth, 5);

    c.SetBrushStyle(BrushStyle::Clear);
    c.SetFontColor(kBlack);
    c.TextOut(1, 2, u"a b");
    const std::array<int, 3> black{0, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(CountOther(b, {1, 2, 5, 9}, black), 0);    // "a": 4 wide, ascent high
    EXPECT_EQ(CountOther(b, {5, 0, 11, 20}, white), 0);  // gap column and the blank
    EXPECT_EQ(CountOther(b, {11, 2, 15, 9}, black), 0);  // "b"
    EXPECT_EQ(CountOther(b, {1, 9, 40, 20}, white), 0);  // nothing below the baseline
}

}  // namespace
