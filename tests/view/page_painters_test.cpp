// The page painters against pages the tests compute: the known widths at factor 1 make every
// glyph pixel known (each character a solid box), so a page is its background, the selection
// and the boxes.

#include "parts_fixture.h"
#include "pixel_fixture.h"
#include "view_fixture.h"

#include <QApplication>

#include "view/color_correction.h"
#include "view/line_picture.h"
#include "view/pixel_rows.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

using namespace view_fixture;
using namespace pixel_fixture;
using render_fixture::EngineBook;
using text_fixture::TextBuilder;

constexpr platform::Color kPage = platform::RgbColor(10, 20, 30);
constexpr platform::Color kSelected = platform::RgbColor(200, 180, 160);
constexpr int kW = 100, kH = 200;

// A view over an engine with its own book, painting into a 100 x 200 target.
struct PageRig {
    explicit PageRig(QivRenderParag& engine) : view(host.Hosts(), engine, options, surface), e(engine) {
        surface.SurfaceCanvas().SetBrushColor(kPage);
        options.ScrollProportional = 1;
        options.PropBackColorSelected = kSelected;
    }
    platform::Bitmap& Scroll(int phase = 0, bool crop = true, int ring = 0) {
        view.stepper().superScrollOffset = ring;
        view.painters().PaintScrollPage(false, target, {0, 0, kW, kH}, 0, 0, kH, phase, crop);
        return target;
    }
    // A background of 37 rows, each its own colour.
    void UseBackground() {
        options.ScrollSkin = u"skin";
        view.painters().scrollSkinChanged = false;
        view.painters().scrollBackground.SetSize(kW, 37);
        for (int r = 0; r < 37; ++r)
            for (int x = 0; x < kW; ++x) SetPixel(view.painters().scrollBackground, x, r, BackgroundColor(r, x));
    }
    static platform::Color BackgroundColor(int r, int x) { return platform::RgbColor(7 * r, 255 - 5 * r, x); }

    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    ReadingView view;
    QivRenderParag& e;
    platform::Bitmap target{kW, kH};
};

// Lines of words with gaps: "ab cd ef" and so on.
struct WordsBook : EngineBook {
    WordsBook() : EngineBook([](TextBuilder& b) {
        for (int i = 0; i < 20; ++i) {
            render_fixture::Prose(b, u"ab cd ef");
            b.Break();
        }
    }) {
        engine.Prepare();
        engine.GoToPosition(0, 0);
        render_fixture::RenderAll(engine);
    }
    // The word of the paragraph's line with that text (the first letter is a run of its own).
    QivRenderWordObject* Word(int line, const std::u16string& text) {
        QivRenderWordObject* w = engine.FindParagraph(line)->firstLine->firstWord;
        while (w && w->text.ToWideString() != text) w = w->next;
        return w;
    }
};

TEST(ScrollPage, ColourCorrectionModes) {
    struct Case {
        int mode;
        bool background;
    };
    const Case cases[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " background " << c.background);
        WordsBook book;
        PageRig rig(book.engine);
        for (QivRenderParagObject* p = book.engine.firstParag; p; p = p->next)
            for (QivRenderWordObject* w = p->firstLine->firstWord; w; w = w->next) w->color = platform::RgbColor(90, 60, 30);
        rig.options.ColorCorrection = c.mode;
        rig.options.Brightness = 40;
        rig.options.Contrast = 20;
        rig.options.Gamma = 1.0;
        if (c.background) rig.UseBackground();
        rig.view.painters().backgroundOffset = 5;
        ColorCorrectionTable table;
        BuildColorCorrection(40, 20, table, 1.0);
        platform::Bitmap want(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                platform::Color bg = c.background ? PageRig::BackgroundColor((5 + y) % 37, x) : kPage;
                SetPixel(want, x, y, bg);
                if (c.mode == 1 && c.background) pixel_rows::Map(want.ScanLine(y) + 3 * x, 0, 1, table.table);
            }
        DrawKnownInk(want, book.engine, 0, 0, {0, 0, kW, kH});
        if (c.mode == 2)
            for (int y = 0; y < kH; ++y) pixel_rows::Map(want.ScanLine(y), 0, kW, table.table);
        EXPECT_TRUE(SamePixels(rig.Scroll(), want, "correction-" + std::to_string(c.mode)));
    }
}

TEST(ScrollPage, SelectionSpansTwoWordsWithTheGapOnTheirBandRows) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(testing::Message() << "background " << background);
        WordsBook book;
        PageRig rig(book.engine);
        if (background) rig.UseBackground();
        QivRenderWordObject* cd = book.Word(2, u"cd");
        QivRenderWordObject* ef = book.Word(2, u"ef");
        ASSERT_TRUE(cd && ef);
        ASSERT_GT(ef->x, cd->x + cd->width) << "a gap between the words";
        book.engine.rangeFirst = cd;
        book.engine.rangeLast = ef;
        platform::Bitmap want(kW, kH);
        const QivRenderLineObject* line = cd->owner;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const platform::Color bg = background ? PageRig::BackgroundColor(y % 37, x) : kPage;
                const bool selected = y >= line->ContentTopY() && y < line->ContentBottomY() && x >= cd->x &&
                                      x < ef->x + ef->width;
                SetPixel(want, x, y, bg);
                if (selected && !background) SetPixel(want, x, y, kSelected);
                if (selected && background) pixel_rows::MixHalf(want.ScanLine(y) + 3 * x, 0, 1, kSelected);
            }
        DrawKnownInk(want, book.engine, 0, 0, {0, 0, kW, kH});
        EXPECT_TRUE(SamePixels(rig.Scroll(), want, std::string("selection-") + (background ? "background" : "plain")));

        // A selection that ended above the rows painted shows nowhere.
        book.engine.rangeFirst = book.Word(0, u"a");
        book.engine.rangeLast = book.Word(0, u"cd");
        rig.view.painters().PaintScrollPage(false, rig.target, {0, 60, kW, kH}, 0, 0, kH, 0, true);
        platform::Bitmap plain(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) SetPixel(plain, x, y, background ? PageRig::BackgroundColor(y % 37, x) : kPage);
        DrawKnownInk(plain, book.engine, 0, 0, {0, 0, kW, kH});
        for (int y = 60; y < kH; ++y)
            ASSERT_EQ(std::memcmp(rig.target.ScanLine(y), plain.ScanLine(y), 3 * kW), 0) << "row " << y;
    }
}

TEST(ScrollPage, TextCropHidesCutTextLinesOnly) {
    // "ab", a picture line, "cd", ...: the picture line is moved to the top edge, cut by it.
    struct Case {
        bool cropFlag, scrolling, cropAllowed, hidden;
    };
    const Case cases[] = {
        {true, false, true, true},    // crop on, still text: a cut line shows background
        {true, true, true, false},    // while scrolling nothing is cropped
        {false, false, true, false},  // crop off
        {true, false, false, false},  // the scroll step engine's buffers never crop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "crop " << c.cropFlag << " scrolling " << c.scrolling << " allowed "
                                        << c.cropAllowed);
        EngineBook book([](TextBuilder& b) {
            b.Text(u"ab").Break().Number(1, 0).Break();
            for (int i = 0; i < 12; ++i) b.Text(u"cd").Break();
        });
        book.AddPicture(12, 8);
        book.engine.pictures.first->kind = kPictureBmp;
        const std::vector<uint8_t> bmp =
            testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/red-blue-12x8.bmp");
        book.engine.pictures.first->picture.Assign(bmp.data(), int64_t(bmp.size()));
        QivRenderParag& e = book.engine;
        e.Prepare();
        e.GoToPosition(0, 0);
        QivRenderLineObject* text = e.FindParagraph(0)->firstLine;
        QivRenderLineObject* picture = e.FindParagraph(1)->firstLine;
        ASSERT_GT(picture->pictureHeight, 2);
        // The text line and the picture line both cut by the top edge by 2 rows.
        e.MoveLineTo(text, -2 - text->contentTop, false);
        PageRig rig(e);
        rig.options.Scrolling = c.scrolling;
        rig.view.painters().textCrop = c.cropFlag;
        rig.view.painters().PaintScrollPage(false, rig.target, {0, 0, kW, kH}, 0, 0, kH, 0, c.cropAllowed);
        bool textInk = false;
        for (int y = 0; y < std::max<int64_t>(0, text->ContentBottomY()); ++y)
            for (int x = 0; x < kW; ++x) textInk |= PixelAt(rig.target, x, y) != kPage;
        EXPECT_EQ(textInk, !c.hidden) << "the cut text line";
        const int x = (kW - picture->pictureWidth) >> 1;
        EXPECT_NE(PixelAt(rig.target, x, int(picture->ContentTopY()) + 3), kPage) << "the picture line is drawn";
    }
}

TEST(ScrollPage, PicturesThatCannotBeShownWhole) {
    // A picture that fails to decode (0 x 0) shows the background; one wider than the row is cut
    // at the row's end.
    for (bool decodes : {false, true}) {
        SCOPED_TRACE(decodes ? "wider than the text" : "undecodable");
        EngineBook book([](TextBuilder& b) { b.Number(1, 0).Break().Text(u"cd").Break(); });
        book.AddPicture(12, 8);
        QivImageListObject* stored = book.engine.pictures.first;
        stored->kind = kPictureBmp;
        const std::vector<uint8_t> bmp = testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/red-blue-12x8.bmp");
        if (decodes)
            stored->picture.Assign(bmp.data(), int64_t(bmp.size()));
        else
            stored->picture.Assign(bmp.data(), 20);
        book.engine.Prepare();
        book.engine.GoToPosition(0, 0);
        QivRenderLineObject* line = book.engine.FindParagraph(0)->firstLine;
        ASSERT_GT(line->pictureHeight, 0);
        line->pictureWidth = kW + 37;
        PageRig rig(book.engine);
        rig.Scroll();
        const int y = int(line->ContentTopY()) + 1;
        EXPECT_EQ(PixelAt(rig.target, 0, y), decodes ? platform::RgbColor(255, 0, 0) : kPage);
        EXPECT_EQ(PixelAt(rig.target, kW - 1, y), decodes ? platform::RgbColor(0, 0, 255) : kPage)
            << "column 99 of 137: the blue half, cut at the row's end";
    }
}

TEST(ScrollPage, EndMarkOnlyBelowTheLastParagraphOnTheMainScreen) {
    struct Case {
        bool onSecondMonitor;
        int ring;
        bool mark;
    };
    const Case cases[] = {{false, 0, true}, {false, 1, true}, {true, 0, false}, {false, 2, false}, {false, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "second monitor " << c.onSecondMonitor << " ring " << c.ring);
        render_fixture::ThirtyLines book;
        QivRenderParag& e = book.engine;
        e.GoToPosition(book.ParagraphStart(29), 0);
        ASSERT_TRUE(e.lastParag->last);
        PageRig rig(e);
        rig.surface.SurfaceCanvas().SetFontColor(platform::RgbColor(255, 255, 0));
        rig.view.stepper().superScrollOffset = c.ring;
        rig.view.painters().PaintScrollPage(c.onSecondMonitor, rig.target, {0, 0, kW, kH}, 0, 0, kH, 0, true);
        // The last line is at the top: the mark's centre row is 20 + 100.
        int marked = 0, outside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (PixelAt(rig.target, x, y) == platform::RgbColor(255, 255, 0)) (std::abs(y - 120 - c.ring) < 40 ? marked : outside)++;
        EXPECT_EQ(marked > 0, c.mark);
        EXPECT_EQ(outside, 0);
    }
    // Before the last paragraph is laid out there is no mark.
    render_fixture::ThirtyLines book;
    PageRig rig(book.engine);
    rig.surface.SurfaceCanvas().SetFontColor(platform::RgbColor(255, 255, 0));
    rig.Scroll();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_NE(PixelAt(rig.target, x, y), platform::RgbColor(255, 255, 0));
}

// A screen of real prose in Liberation Serif 20 px, painted into a 24-bit target at each
// supersampling factor and vertical phase, pinned by an FNV-1a hash of its bytes. The hashes
// were taken from the painters and glyph renderer as they stood before the glyph path was sped
// up (a failure prints the hash it got); a change of the fonts or of FreeType changes them
// too, and then they are taken afresh from a build whose glyphs are known to be right.
uint64_t ScreenHash(platform::Bitmap& b) {
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < b.Height(); ++y) {
        const uint8_t* row = b.ScanLine(y);
        for (int i = 0; i < 3 * b.Width(); ++i) h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

TEST(ScrollPage, ARealFontScreenKeepsItsPixels) {
    struct Case {
        int factor, subPixel, extraPhases, smoothRows, phase;
        bool styled;  // every other paragraph bold italic: neighbouring glyphs overlap
        uint64_t hash;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, false, 0x55745c71b9c956dfull},
        {2, 0, 0, 0, 0, false, 0x4a7455a2107c1499ull},
        {4, 0, 0, 0, 0, false, 0x38b903c52c89358dull},
        {1, 0, 0, 0, 0, true, 0x06b0ecf53e72cfeeull},
        {4, 0, 0, 0, 0, true, 0xdbdb78e57e8532e6ull},
        {2, 1, 1, 1, 1, false, 0xc571b7f02ab7da60ull},
        {4, 1, 3, 1, 3, false, 0xf9bda53f7e8a96a8ull},
    };
    const std::vector<std::u16string> prose = render_fixture::RealProse();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " phase " << c.phase << " styled " << c.styled);
        EngineBook book([&](TextBuilder& b) {
            for (size_t p = 0; p < prose.size(); ++p) {
                if (c.styled && p % 2 == 0) b.Style(kStyleBoldOn).Style(kStyleItalicOn);
                render_fixture::Prose(b, prose[p]);
                if (c.styled && p % 2 == 0) b.Style(kStyleItalicOff).Style(kStyleBoldOff);
                b.Break();
            }
        });
        render_fixture::UseRealFont(book, "Liberation Serif", 20, c.factor);
        QivRenderParag& e = book.engine;
        e.viewWidth = 480;
        e.viewHeight = 320;
        e.marginSetting = 12;
        e.indent = 4;
        e.subPixelMode = c.subPixel;
        e.extraPhases = c.extraPhases;
        e.smoothRows = c.smoothRows;
        e.Prepare();
        e.GoToPosition(0, 0);
        render_fixture::RenderAll(e);
        QivOptions options;
        options.ScrollProportional = 1;
        FakeHost host;
        TQivScroll surface;
        surface.SurfaceCanvas().SetBrushColor(platform::kWhite);  // black ink at its full range
        ReadingView view(host.Hosts(), e, options, surface);
        platform::Bitmap target(480, 320);
        view.painters().PaintScrollPage(false, target, {0, 0, 480, 320}, 0, 0, 320, c.phase, true);
        EXPECT_EQ(ScreenHash(target), c.hash) << std::hex << "0x" << ScreenHash(target);
    }
}

TEST(WavePage, BackgroundRowsWrapWithoutASeam) {
    render_fixture::ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.DeleteParagraphs();  // background only
    e.readingMode = QivRenderParag::kWaveMode;
    PageRig rig(e);
    rig.options.ScrollSkin = u"skin";
    rig.view.painters().scrollSkinChanged = false;
    rig.view.painters().scrollBackground.SetSize(kW, 10);
    for (int r = 0; r < 10; ++r) FillRect(rig.view.painters().scrollBackground, {0, r, kW, r + 1}, platform::RgbColor(r * 20, 0, 0));
    // New page rows 0, 1, 2 at background rows -2, -1, 0.
    e.waveOffset = 100;
    rig.view.painters().waveBackgroundShift = 102;
    rig.view.painters().waveBarThickness = 3;
    rig.view.painters().PaintWavePage(false, rig.target, {0, 0, kW, kH}, 0, 0);
    EXPECT_EQ(PixelAt(rig.target, 0, 0), platform::RgbColor(160, 0, 0));
    EXPECT_EQ(PixelAt(rig.target, 0, 1), platform::RgbColor(180, 0, 0));
    EXPECT_EQ(PixelAt(rig.target, 0, 2), platform::RgbColor(0, 0, 0));
    EXPECT_EQ(PixelAt(rig.target, 0, 97), rig.surface.SurfaceCanvas().GetFont().color) << "the bar above the wave";
    EXPECT_EQ(PixelAt(rig.target, 5, 100), platform::RgbColor(0, 0, 0)) << "old page: row 100 - 100";

    // Wave position 0: only the old page, the bar wraps to the page's last rows.
    e.waveOffset = 0;
    rig.surface.SurfaceCanvas().SetFontColor(platform::RgbColor(1, 2, 3));
    rig.view.painters().PaintWavePage(false, rig.target, {0, 0, kW, kH}, 0, 0);
    for (int y = 0; y < kH; ++y) {
        const platform::Color want = y >= kH - 3 ? platform::RgbColor(1, 2, 3) : platform::RgbColor((y % 10) * 20, 0, 0);
        ASSERT_EQ(PixelAt(rig.target, 50, y), want) << "row " << y;
    }
}

TEST(WavePage, ZeroHeightViewDrawsNothing) {
    render_fixture::ThirtyLines book;
    book.engine.readingMode = QivRenderParag::kWaveMode;
    book.engine.viewHeight = 0;
    PageRig rig(book.engine);
    FillRect(rig.target, {0, 0, kW, kH}, platform::RgbColor(9, 9, 9));
    rig.view.painters().PaintWavePage(false, rig.target, {0, 0, kW, kH}, 0, 0);
    EXPECT_EQ(PixelAt(rig.target, 0, 0), platform::RgbColor(9, 9, 9));
    EXPECT_EQ(WrapIndex(-1, 0), 0);
    EXPECT_EQ(WrapIndex(-1, 10), 9);
    EXPECT_EQ(WrapIndex(10, 10), 0);
    EXPECT_EQ(WrapIndex(-10, 10), 0);
}

TEST(BookPage, SelectionAcrossColumnsFillsTheRestOfTheFirstAndTheTopOfTheNext) {
    WordsBook book;
    QivRenderParag& e = book.engine;
    e.bookPageLayout = 1;
    QivSkinColumn& columns = e.skinColumns;
    columns.DesignWidth = kW;
    columns.DesignHeight = kH;
    // A line of "ab cd ef" (80 pixels) fits a column; the right one runs past the page.
    columns.ColumnWidth = 80;
    auto* left = new QivSkinColumnObject(&columns, 2, 70, 0);
    auto* right = new QivSkinColumnObject(&columns, 52, 50, 10);
    columns.Rescale(kW, kH);
    e.Prepare();
    e.GoToPosition(0, 0);
    render_fixture::RenderAll(e);
    PageRig rig(e);
    rig.options.BookBackColorSelected = kSelected;
    // From "cd" of the second line (left column) to "a" of the fifth (right column).
    QivRenderWordObject* from = book.Word(1, u"cd");
    QivRenderWordObject* to = book.Word(4, u"a");
    ASSERT_EQ(from->owner->screenLine->column, left);
    ASSERT_EQ(to->owner->screenLine->column, right);
    e.rangeFirst = from;
    e.rangeLast = to;
    rig.view.painters().PaintBookPage(false, rig.target);

    const int W = columns.ScaledColumnWidth;
    platform::Bitmap want(kW, kH);
    FillRect(want, {0, 0, kW, kH}, kPage);
    // A screen line's y is inside its column: the right column starts 10 rows down.
    const int ys = left->ScaledTopValue + from->owner->screenLine->columnY;
    const int yt = right->ScaledTopValue + to->owner->screenLine->columnY;
    FillRect(want, {left->ScaledLeftValue + from->x, ys, left->ScaledLeftValue + W, ys + 20}, kSelected);
    FillRect(want, {left->ScaledLeftValue, ys + 20, left->ScaledLeftValue + W, left->ScaledTopValue + left->ScaledHeightValue}, kSelected);
    FillRect(want, {right->ScaledLeftValue, right->ScaledTopValue, right->ScaledLeftValue + W, yt}, kSelected);
    FillRect(want, {right->ScaledLeftValue, yt, right->ScaledLeftValue + to->x + to->width, yt + 20}, kSelected);
    for (const QivRenderScreenLine* sl = e.firstScreenLine; sl; sl = sl->next) {
        const int y = sl->column->ScaledTopValue + sl->columnY;
        for (const QivRenderWordObject* w = sl->line->firstWord; w; w = w->next) {
            int x = sl->columnX + w->x;
            for (size_t n = w->text.ToWideString().size(); n > 0; --n) {
                FillRect(want, {x, y + 2, std::min(x + 9, sl->columnX + W), y + 14}, w->color);
                x += 10;
            }
        }
    }
    EXPECT_TRUE(SamePixels(rig.target, want, "book-selection"));
}

// With no reading view: the surface's paint handler keeps the menu in step and paints the page
// over the background the look holds, moved with the text; a background gone stale under a named
// skin is rebuilt through the chrome the painters were given.
TEST(PagePaintersAlone, PaintTheSurfaceOverTheirBackgroundAndRebuildAStaleOne) {
    PartsRig rig;
    rig.surface.resize(kW, kH);
    rig.surface.show();
    QApplication::processEvents();
    rig.surface.SurfaceCanvas().SetBrushColor(kPage);
    struct SkinChrome : FakeHost {
        void BuildScrollSkinBackground() override { ++builds; }
        int builds = 0;
    } chrome;
    WordGlyphs glyphs;
    PagePainters painters{rig.host, chrome, rig.book.engine, rig.options, rig.surface, rig.stepper, glyphs, rig.bars};
    const auto rowColor = [](int r) { return platform::RgbColor(7 * r, 255 - 5 * r, 40); };
    rig.options.ScrollSkin = u"skin";
    painters.scrollSkinChanged = false;
    painters.scrollBackground.SetSize(kW, 37);
    for (int r = 0; r < 37; ++r) FillRect(painters.scrollBackground, {0, r, kW, r + 1}, rowColor(r));
    painters.ShiftBackground(-5);  // the text moved up 5 rows: so does the background

    painters.PaintSurface(&rig.surface);
    platform::Bitmap want(kW, kH);
    for (int y = 0; y < kH; ++y) FillRect(want, {0, y, kW, y + 1}, rowColor((5 + y) % 37));
    DrawKnownInk(want, rig.book.engine, 0, 0, {0, 0, kW, kH});
    EXPECT_TRUE(SamePixels(rig.surface.Pixels(), want, "alone-background"));
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"UpdateMenuItems"}));
    EXPECT_EQ(chrome.builds, 0);

    painters.scrollSkinChanged = true;
    painters.PaintSurface(&rig.surface);
    EXPECT_EQ(chrome.builds, 1) << "the changed skin's background is rebuilt before painting";
}

}  // namespace
