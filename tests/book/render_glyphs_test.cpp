// Glyph rendering ahead. On the canvas of known widths every character is a solid box, so the
// coverage of every output pixel follows from the boxes' areas: the words' matrices, composed
// into a screen, must equal that reference pixel for pixel at every factor and phase. Stepping
// against a deadline must give the same bytes as an uninterrupted run. With a real font the
// screen's PNG, read back from its file, shows ink only where lines are.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

// Checks the glyph matrices that the engine renders ahead, and the order and interruption of that
// work. ReferenceGlyph computes independently what a word's matrix must hold, and Screen composes
// matrices into a view-sized picture for comparison and for saving. The tests set the engine's
// fields, call Prepare, may then move the view or alter laid-out words, and step with RenderAll or
// RenderPending before reading any glyph. Settings changed later need another Prepare before
// rendering. Stepped and uninterrupted runs are compared through snapshots of the words' glyph
// states.
bool IsBlank(char16_t u) { return u == u' ' || u == 0x00A0 || u < 0x20; }

// The % operator keeps the dividend's sign, so a negative remainder is lifted by b: -77 by 2 gives
// -1, then 1. b must be positive.
int FloorMod(int a, int b) { return ((a % b) + b) % b; }

// The matrices of phase k that a word must get, from the boxes the canvas of known widths
// draws: a character that is not a blank fills (width - 1) x ascent supersampled pixels at its
// drawing position, 2 f rows down; an output pixel is 255 x the inked share of its window.
std::vector<uint8_t> ReferenceGlyph(const QivRenderParag& e, const platform::FixedMetrics& m,
                                    const QivRenderWordObject& w, int k, int& rows, int& columns) {
    const int f = e.factor;
    // The content band's height in output rows; times the factor it is the height in supersampled
    // rows, R.
    const int H = w.owner->contentBottom - w.owner->contentTop;
    const std::u16string text = w.text.ToWideString();
    int width = w.width;
    // The style of the last character decides, as its slant is what leans past the word's end. A
    // band of 20 rows at factor 2 adds 40 / 3 = 13 supersampled pixels.
    if (!text.empty() && (w.styles.Data()[text.size() - 1] & platform::kFontItalic)) width += H * f / 3;
    // Subtracting a negative spacing widens the word: at -3 the last character's box reaches 3
    // pixels past its shortened advance.
    if (e.letterSpacing < 0) width -= e.letterSpacing;
    const int phase = FloorMod(w.x, f);
    // Rounds the width up to whole output pixels counted from the phase, so D is a multiple of f.
    // x 5, width 10, f 4: phase 1, 15 mod 4 = 3, D = 10 + 1 + 4 - 3 = 12. A word that ends exactly
    // on an output pixel gets one column more: x 0, width 8 also gives 12.
    const int D = width + phase + f - FloorMod(w.x + width, f);
    const int R = H * f;
    rows = H;
    columns = D / f;
    std::vector<uint8_t> ink(size_t(R) * size_t(D));
    // Right to left starts at the right edge, moved in by a negative spacing (D 12 at -3 starts at
    // 9), and steps back before each box; left to right steps after it.
    int x = e.rightToLeft ? std::min(0, e.letterSpacing) + D : phase;
    for (char16_t u : text) {
        const int cw = m.widths.count(u) ? m.widths.at(u) : m.charWidth;
        // With fixed pitch the widest character's width is the least advance; the box drawn below
        // still keeps the character's own width.
        const int advance = e.proportional ? (u == u' ' ? e.spaceWidth : cw) : std::max(cw, e.maxCharWidth);
        // Held to 1 so that a large negative spacing cannot stop the drawing position or turn it
        // round.
        const int step = std::max(1, advance + e.letterSpacing);
        if (e.rightToLeft) x -= step;
        // A box is cw - 1 wide, so a character 1 wide leaves no ink. Blanks advance without ink as
        // well.
        if (!IsBlank(u) && cw > 1)
            for (int r = std::max(0, 2 * f); r < std::min(R, 2 * f + m.ascent); r++)
                for (int c = std::max(0, x); c < std::min(D, x + cw - 1); c++) ink[size_t(r) * D + size_t(c)] = 1;
        if (!e.rightToLeft) x += step;
    }
    const int o = e.subPixelMode > 0 && f > 1 ? e.smoothRows : 0;  // factor 1 copies rows
    std::vector<uint8_t> out(size_t(rows) * size_t(columns));
    for (int q = 0; q < rows; q++) {
        // Phase k moves the window down k supersampled rows and smoothing widens it by o both
        // ways. Factor 4, o 1, k 2: output row 0 takes rows 1 to 6. At the bottom the window is
        // cut to the bitmap.
        const int from = std::max(0, q * f - o + k), to = std::min(R, q * f + f + o + k);
        for (int c = 0; c < columns; c++) {
            int inked = 0;
            for (int r = from; r < to; r++)
                for (int s = c * f; s < c * f + f; s++) inked += ink[size_t(r) * D + size_t(s)];
            // The divisor is the window's size after cutting, so rows at the edges are averaged
            // over what they have. 12 inked of 24 pixels give 3060 / 24 = 127, rounded down; a
            // window with no rows gives 0 and avoids dividing by zero.
            out[size_t(q) * columns + size_t(c)] = uint8_t(to > from ? 255 * inked / ((to - from) * f) : 0);
        }
    }
    return out;
}

// A grey screen of the view's size; glyphs add up, held at 255.
struct Screen {
    // The pixels start at 0, so a fresh screen is black and Add can build on it.
    Screen(int width, int height) : width(width), height(height), pixels(size_t(width) * size_t(height)) {}
    // The glyph must hold rows x columns bytes, row after row; the pixel at (x0, y0) gets its
    // first byte.
    void Add(int x0, int y0, const std::vector<uint8_t>& glyph, int rows, int columns) {
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < columns; c++) {
                const int x = x0 + c, y = y0 + r;
                // Padding columns can reach past the view's edge, so pixels outside are skipped.
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                uint8_t& p = pixels[size_t(y) * width + size_t(x)];
                // The sum is an int before it is held: 200 + 100 is 300 and becomes 255 instead of
                // wrapping to 44.
                p = uint8_t(std::min(255, p + glyph[size_t(r) * columns + size_t(c)]));
            }
    }
    // Saved where the test runs, for people to look at.
    std::string Save(const std::string& name) const {
        std::filesystem::create_directories("render-screens");
        const std::string path = "render-screens/" + name + ".png";
        // The image uses the pixels in place, without a copy. The fourth argument gives the row
        // length, since Qt otherwise expects rows aligned to 4 bytes and a width of 90 is not.
        QImage image(pixels.data(), width, height, width, QImage::Format_Grayscale8);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
        return path;
    }
    int width, height;
    // One byte a pixel, rows following each other without padding.
    std::vector<uint8_t> pixels;
};

// Prose of the known widths with italic, narrow and wide characters, and a picture.
void KnownProse(TextBuilder& b) {
    b.Text(u"Lorem").Spaces(1).Text(u"ipsum").Spaces(1).Style(2).Text(u"dolor").Style(3).Spaces(1).Text(u"sit")
        .Spaces(1).Text(u"amet,").Spaces(1).Text(u"mmm").Spaces(1).Text(u"iii").Break();
    b.Text(u"consectetur").Spaces(1).Text(u"adipiscing").Spaces(1).Text(u"elit").Break();
    // Refers to picture 0, which the test has to add before Prepare.
    b.Number(1, 0).Break();
    b.Text(u"sed").Spaces(1).Style(2).Text(u"do").Spaces(1).Text(u"eiusmod").Style(3).Spaces(1).Text(u"tempor")
        .Break();
}

platform::FixedMetrics ProseWidths(int factor) {
    platform::FixedMetrics m = KnownWidths();
    m.charWidth = 3 + 2 * factor;  // 5, 7, 9, 11: odd, so boxes end inside output pixels
    m.height = 9 * factor;
    // Boxes begin 2 f rows down, so at factor 4 they end at 8 + 25 = 33, one row into output row
    // 8. Without smoothing or a phase that row is a quarter inked, 255 / 4 = 63.
    m.ascent = 6 * factor + 1;
    m.widths = {{u' ', 2 * factor + 1}, {u'i', factor + 1}, {u'm', 4 * factor + 1}, {u',', 2}};
    return m;
}

// Runs each setting through layout and rendering, then compares twice: every word's matrix with
// its reference, and the screens composed from both.
TEST(RenderGlyphs, ScreensEqualTheBoxReferenceAtEveryFactorAndPhase) {
    struct Config {
        int factor;
        int subPixel, extraPhases, smoothRows;
        int letterSpacing;
        uint8_t rightToLeft, alignment;
    } configs[] = {
        {1, 0, 0, 0, 0, 0, QivRenderParag::kJustified}, {2, 0, 0, 0, 0, 0, QivRenderParag::kJustified},
        {3, 0, 0, 0, 1, 0, QivRenderParag::kCentred},   {4, 0, 0, 0, -2, 0, QivRenderParag::kJustified},
        {1, 1, 0, 1, 0, 1, QivRenderParag::kLeft},      {2, 1, 1, 1, 0, 0, QivRenderParag::kJustified},
        {2, 1, 1, 0, -1, 1, QivRenderParag::kJustified}, {3, 1, 2, 1, 2, 0, QivRenderParag::kCentred},
        {3, 1, 1, 0, 0, 0, QivRenderParag::kJustified}, {4, 1, 1, 2, 0, 0, QivRenderParag::kJustified},
        {4, 1, 3, 1, -3, 1, QivRenderParag::kJustified}, {4, 1, 3, 0, 0, 0, QivRenderParag::kLeft},
    };
    for (const Config& c : configs) {
        // The widths grow with the factor, so the text keeps about the same size in output pixels
        // in the view of 90 x 120.
        const platform::FixedMetrics metrics = ProseWidths(c.factor);
        EngineBook book(KnownProse, metrics);
        book.AddPicture(30, 20);
        QivRenderParag& e = book.engine;
        e.viewWidth = 90;
        e.viewHeight = 120;
        e.marginSetting = 3;
        e.factor = c.factor;
        e.subPixelMode = c.subPixel;
        e.extraPhases = c.extraPhases;
        e.smoothRows = c.smoothRows;
        e.letterSpacing = c.letterSpacing;
        e.rightToLeft = c.rightToLeft;
        e.alignment = c.alignment;
        e.paragraphSpacing = 2;
        e.Prepare();
        ASSERT_GT(RenderAll(e), 0);
        std::ostringstream name;
        name << "boxes-f" << c.factor << "-sub" << c.subPixel << "-x" << c.extraPhases << "-o" << c.smoothRows << "-ls"
             << c.letterSpacing << (c.rightToLeft ? "-rtl" : "");
        int inked = 0, partial = 0;
        for (int k = 0; k < 4; k++) {
            Screen rendered(e.viewWidth, e.viewHeight), reference(e.viewWidth, e.viewHeight);
            bool any = false;
            for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next) {
                const QivRenderLineObject* line = s->line;
                for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
                    if (w->IsPicture()) {
                        EXPECT_FALSE(w->rendered);
                        continue;
                    }
                    ASSERT_TRUE(w->rendered);
                    // Phases that the setting does not produce are skipped; a phase that no word
                    // has leaves no screens to save.
                    if (!w->phaseValid[k]) continue;
                    any = true;
                    int rows, columns;
                    const std::vector<uint8_t> expected = ReferenceGlyph(e, metrics, *w, k, rows, columns);
                    const std::string label = name.str() + " phase " + std::to_string(k) + " word " +
                                              std::string(w->text.ToAnsiString());
                    // Both sizes are asserted before the bytes are composed: Add reads the
                    // rendered matrix with the reference's rows and columns, so a mismatch would
                    // read past it.
                    ASSERT_EQ(w->glyphs[k].rowCount, rows) << label;
                    ASSERT_EQ(w->glyphs[k].columnCount, columns) << label;
                    // Taking the remainder off first makes this a division that rounds down: x 5
                    // at factor 4 gives 1, x -5 gives -8 / 4 = -2.
                    EXPECT_EQ(w->screenX, (w->x - FloorMod(w->x, c.factor)) / c.factor) << label;
                    EXPECT_EQ(MatrixBytes(w->glyphs[k]), expected) << label;
                    // A matrix covers the content band, not the whole line, so its top is the
                    // line's y plus contentTop.
                    const int top = line->y + line->contentTop;
                    rendered.Add(w->screenX, top, MatrixBytes(w->glyphs[k]), rows, columns);
                    reference.Add(w->screenX, top, expected, rows, columns);
                }
            }
            if (!any) continue;
            const std::string suffix = "-phase" + std::to_string(k);
            rendered.Save(name.str() + suffix);
            reference.Save(name.str() + suffix + "-reference");
            EXPECT_EQ(rendered.pixels, reference.pixels) << name.str() << suffix;
            for (uint8_t p : rendered.pixels) {
                inked += p > 0;
                partial += p > 0 && p < 255;
            }
        }
        // Two black screens would compare equal as well, so some ink is demanded.
        EXPECT_GT(inked, 100) << name.str();
        if (c.factor > 1) {
            EXPECT_GT(partial, 0) << name.str() << ": reduction makes grey edges";
        }
        if (HasFatalFailure()) return;
    }
}

// Forty stored paragraphs of prose in the known widths.
void LongerProse(TextBuilder& b) {
    for (int p = 0; p < 40; p++) {
        // Paragraphs have 3 to 9 words of 1 to 6 letters. For p 8 and k 3 the length is 1 + 11 % 6
        // = 6 and the letter is 'a' + 27 % 26, a 'b'.
        for (int k = 0; k < 3 + p % 7; k++) {
            if (k == 2) b.Style(p % 2 ? 2 : 0);
            b.Text(std::u16string(size_t(1 + (p + k) % 6), char16_t(u'a' + (p * 3 + k) % 26))).Spaces(1);
            if (k == 3) b.Style(p % 2 ? 3 : 1);
        }
        b.Break();
    }
}

// Three books with the same text and settings are rendered without interruption, with a deadline
// already past, and with one still ahead; their glyph states must agree word by word.
TEST(RenderGlyphs, SteppingPastTheDeadlineEqualsAnUninterruptedRun) {
    struct Config {
        int factor, subPixel, extraPhases, smoothRows;
    } configs[] = {{1, 0, 0, 0}, {3, 0, 0, 0}, {4, 1, 3, 1}, {2, 1, 1, 2}};
    for (const Config& c : configs) {
        auto setUp = [&](EngineBook& book) {
            QivRenderParag& e = book.engine;
            e.viewHeight = 100;
            e.factor = c.factor;
            e.subPixelMode = c.subPixel;
            e.extraPhases = c.extraPhases;
            e.smoothRows = c.smoothRows;
            e.Prepare();
            // Starting at paragraph 12 puts lines above the view as well as below it.
            e.GoToPosition(book.ParagraphStart(12), 0);
        };
        EngineBook whole(LongerProse), stepped(LongerProse);
        setUp(whole);
        setUp(stepped);
        // The yardstick for the other two: the run with its deadline ahead must take exactly this
        // many calls, the one past it more than three times as many.
        const int calls = RenderAll(whole.engine);
        // Replaces the counter for the rest of this pass of the loop; its destructor takes it out
        // again. The time stands still at 1000 unless the test changes it.
        FakeCounter counter(1000);
        // Even a call that starts late has to get something done, or RenderAll would give up and
        // return -1.
        const int steps = RenderAll(stepped.engine, 999);  // always past
        ASSERT_GT(calls, 0);
        ASSERT_GT(steps, 3 * calls) << "every row and line a call of its own";
        EXPECT_TRUE(Glyphs(whole.engine) == Glyphs(stepped.engine)) << "factor " << c.factor;
        // A deadline still ahead lets every step run to its end.
        EngineBook ahead(LongerProse);
        setUp(ahead);
        EXPECT_EQ(RenderAll(ahead.engine, 5000), calls);
        EXPECT_TRUE(Glyphs(whole.engine) == Glyphs(ahead.engine)) << "factor " << c.factor;
    }
}

TEST(RenderGlyphs, RepeatedCallsRenderEverythingThenReturnAtOnce) {
    EngineBook book(LongerProse);
    QivRenderParag& e = book.engine;
    e.Prepare();
    // A false result means that work is left, so one call must not have finished the window.
    EXPECT_FALSE(e.RenderPending(0)) << "one step per call";
    ASSERT_GT(RenderAll(e), 0);
    const std::vector<GlyphState> done = Glyphs(e);
    EXPECT_TRUE(e.allRendered);
    EXPECT_TRUE(e.RenderPending(0));
    // Once everything is rendered a further call must leave the matrices as they are.
    EXPECT_TRUE(Glyphs(e) == done);
    // An engine with nothing laid out has nothing to do.
    QivRenderParag empty;
    EXPECT_TRUE(empty.RenderPending(0));
}

TEST(RenderGlyphs, GeometryPhasesAndBuffers) {
    // The first letter "a" (split off for its colour) is 10 wide at x = 5, factor 4: phase 1,
    // padded with the phase to 12 columns, 3 output columns.
    EngineBook book([](TextBuilder& b) { b.Text(u"ab").Break().Number(1, 0).Break(); });
    book.AddPicture(10, 10);
    QivRenderParag& e = book.engine;
    e.factor = 4;
    e.Prepare();
    QivRenderWordObject* word = e.firstParag->firstLine->firstWord;
    // Set after Prepare, which places the words, and before rendering, which takes the phase from
    // x.
    word->x = 5;
    ASSERT_GT(RenderAll(e), 0);
    EXPECT_EQ(word->screenX, 1);
    ASSERT_EQ(word->text.ToWideString(), u"a");
    EXPECT_EQ(word->glyphs[0].columnCount, 3);
    EXPECT_EQ(word->glyphs[0].rowCount, e.linePitch);
    QivRenderWordObject* picture = e.FindParagraph(1)->firstLine->firstWord;
    ASSERT_TRUE(picture->IsPicture());
    EXPECT_FALSE(picture->rendered) << "pictures are the reading view's";

    // valid holds the expected phaseValid flags for phases 0 to 3. Without sub-pixel mode, or at
    // factor 1, phase 0 stands alone whatever extraPhases says. At factor 4 one or two extra
    // phases give 0 and 2, and it takes three to fill all four; at factor 3 one extra adds
    // nothing.
    struct Case {
        int factor, subPixel, extraPhases;
        std::vector<uint8_t> valid;
    } cases[] = {
        {1, 0, 3, {1, 0, 0, 0}}, {1, 1, 3, {1, 0, 0, 0}}, {2, 1, 0, {1, 0, 0, 0}}, {2, 1, 1, {1, 1, 0, 0}},
        {3, 1, 1, {1, 0, 0, 0}}, {3, 1, 2, {1, 1, 1, 0}}, {4, 1, 1, {1, 0, 1, 0}}, {4, 1, 2, {1, 0, 1, 0}},
        {4, 1, 3, {1, 1, 1, 1}}, {4, 0, 3, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        e.factor = c.factor;
        e.subPixelMode = c.subPixel;
        e.extraPhases = c.extraPhases;
        // Lays the book out again, so the words come back unrendered and take on the new phases.
        e.Prepare();
        ASSERT_GT(RenderAll(e), 0);
        const QivRenderWordObject* w = e.firstParag->firstLine->firstWord;
        EXPECT_EQ(std::vector<uint8_t>(w->phaseValid, w->phaseValid + 4), c.valid)
            << "factor " << c.factor << " sub-pixel " << c.subPixel << " phases " << c.extraPhases;
        // A phase that is not valid must have an empty matrix, not one left from the case before.
        for (int k = 0; k < 4; k++) EXPECT_EQ(w->glyphs[k].rowCount > 0, c.valid[size_t(k)] != 0) << k;
    }
    // Factor 1 copies the coverage: only 0 and 255 on the canvas of boxes.
    e.factor = 1;
    e.subPixelMode = 0;
    e.Prepare();
    ASSERT_GT(RenderAll(e), 0);
    for (uint8_t v : MatrixBytes(e.firstParag->firstLine->firstWord->glyphs[0])) EXPECT_TRUE(v == 0 || v == 255);
}

TEST(RenderGlyphs, NothingIsDrawnOrReadPastTheGlyphBitmap) {
    // Sizes that the layout never makes (a word wider than the glyph bitmap, a band taller than
    // it) are held to the bitmap; ASan sees any row written or read past its end.
    EngineBook book([](TextBuilder& b) {
        b.Text(u"aaaa").Spaces(1).Text(u"bbbb").Break().Style(2).Text(u"cccc").Break();
    });
    QivRenderParag& e = book.engine;
    e.factor = 2;
    e.letterSpacing = -3;
    e.Prepare();
    // The sizes are changed on the finished layout, since another Prepare would put them right;
    // rendering then has to hold them to the bitmap itself.
    e.firstParag->firstLine->firstWord->width = 1 << 24;
    e.firstParag->firstLine->lastWord->x = -77;
    e.FindParagraph(1)->firstLine->contentBottom += 1000;
    ASSERT_GT(RenderAll(e), 0);
    for (QivRenderLineObject* l : AllLines(e))
        for (QivRenderWordObject* w = l->firstWord; w; w = w->next) {
            EXPECT_TRUE(w->rendered);
            EXPECT_LE(w->glyphs[0].columnCount * e.factor, e.glyphBitmap.Width());
            EXPECT_LE(w->glyphs[0].rowCount * e.factor, e.glyphBitmap.Height());
        }
    // -77 less its phase 1 is -78, and half of that -39; plain division would give -38.
    EXPECT_EQ(e.firstParag->firstLine->lastWord->screenX, -39) << "x -77 has phase 1 at factor 2";
    // A band without rows finishes its words with empty buffers, so the choice moves on.
    e.Prepare();
    // An equal top and bottom make a band of no rows. The Prepare before it has undone the sizes
    // altered above.
    e.firstParag->firstLine->contentBottom = e.firstParag->firstLine->contentTop;
    ASSERT_GT(RenderAll(e), 0);
    // The word counts as rendered although nothing was drawn; left unmarked, it would be chosen
    // again and again and RenderAll would not finish.
    EXPECT_TRUE(e.firstParag->firstLine->firstWord->rendered);
    EXPECT_EQ(e.firstParag->firstLine->firstWord->glyphs[0].rowCount, 0);
}

TEST(RenderGlyphs, WordsInViewComeFirstThenBelowThenAbove) {
    EngineBook book(LongerProse);
    QivRenderParag& e = book.engine;
    e.viewHeight = 100;
    // Two screens kept leave lines beyond 2 V below the view, which the last of the three checks
    // needs.
    e.screensKept = 2;
    e.Prepare();
    e.GoToPosition(book.ParagraphStart(20), 0);
    const int64_t V = e.viewHeight;
    // True also for a range without lines, so it proves something just where the range holds some.
    auto allDone = [&](auto inRange) {
        for (QivRenderLineObject* l : AllLines(e))
            if (inRange(l))
                for (QivRenderWordObject* w = l->firstWord; w; w = w->next)
                    if (!w->rendered) return false;
        return true;
    };
    auto inView = [&](QivRenderLineObject* l) { return l->screenLine != nullptr; };
    auto below = [&](QivRenderLineObject* l) { return l->y >= V && l->y <= 2 * V; };
    auto farBelow = [&](QivRenderLineObject* l) { return l->y > 2 * V; };
    auto above = [&](QivRenderLineObject* l) { return l->ContentBottomY() <= 0; };
    // Looks at the first word of each line, so a range counts as begun once one of its lines has
    // that word done.
    auto someRendered = [&](auto inRange) {
        for (QivRenderLineObject* l : AllLines(e))
            if (inRange(l) && l->firstWord && l->firstWord->rendered) return true;
        return false;
    };
    bool sawBelow = false, sawAbove = false, sawFar = false;
    // Looks after every single step. Each check runs once, when its range first shows a rendered
    // word, because that is the moment when the ranges before it must be complete.
    for (int calls = 0; !e.RenderPending(0); calls++) {
        ASSERT_LT(calls, 1000000);
        if (!sawBelow && someRendered(below)) {
            sawBelow = true;
            EXPECT_TRUE(allDone(inView)) << "the view before what is below it";
        }
        if (!sawAbove && someRendered(above)) {
            sawAbove = true;
            EXPECT_TRUE(allDone(below)) << "just below before above";
        }
        if (!sawFar && someRendered(farBelow)) {
            sawFar = true;
            EXPECT_TRUE(allDone([&](QivRenderLineObject* l) { return l->ContentBottomY() >= -V && l->y <= 2 * V; }))
                << "near the view before the rest";
        }
    }
    // Without this the test would pass if a range had no lines and its check never ran.
    EXPECT_TRUE(sawBelow && sawAbove && sawFar);
}

TEST(RenderGlyphs, AMoveBetweenCallsStartsTheChoiceOverAndDropsTheCurrentWord) {
    EngineBook book(LongerProse);
    QivRenderParag& e = book.engine;
    e.viewHeight = 100;
    e.Prepare();
    e.GoToPosition(book.ParagraphStart(20), 0);
    // Finishes the window first, so that after the move the lines that came in are what is left to
    // render.
    ASSERT_GT(RenderAll(e), 0);
    // Move on so that new lines come in below, then step until the choice walks the whole
    // window paragraph by paragraph, and stop it in the middle.
    e.MoveLineTo(e.FindParagraph(20)->firstLine, -300, true);
    FakeCounter counter(1000);
    // With the deadline past, each call stops early enough to catch the walk at a line beyond
    // paragraph 20. Finishing before that point fails the test.
    while (!(e.renderState == 1 && e.renderSubStep == 5 && e.renderLine && e.renderLine->owner->number > 20))
        ASSERT_FALSE(e.RenderPending(999));
    // Back to an earlier place: the paragraphs that come in above must not be skipped.
    e.GoToPosition(book.ParagraphStart(8), 0);
    // A choice that went on from the held line would pass over the paragraphs now above it, and
    // the loop below would find them unrendered.
    ASSERT_GT(RenderAll(e), 0);
    for (QivRenderLineObject* l : AllLines(e)) {
        // Lines outside the bounds may stay laid out but need not be rendered.
        if (l->y < e.topBound || l->y >= e.bottomBound) continue;
        for (QivRenderWordObject* w = l->firstWord; w; w = w->next) EXPECT_TRUE(w->rendered) << l->owner->number;
    }

    // A word half rendered when a jump drops it is never touched again.
    e.GoToPosition(book.ParagraphStart(20), 0);
    while (e.renderState != 5) ASSERT_FALSE(e.RenderPending(0));
    // Taken while the word is in work. After the jump the paragraph is gone, so held must not be
    // used again.
    QivRenderParagObject* held = e.renderWord->owner->owner;
    ASSERT_EQ(held->number, 20);
    e.GoToPosition(book.ParagraphStart(39), 0);  // paragraph 20 leaves the window
    ASSERT_EQ(e.FindParagraph(20), nullptr);
    // The engine must let go of its own pointer to the dropped word and go back to its starting
    // state.
    EXPECT_EQ(e.renderWord, nullptr);
    EXPECT_EQ(e.renderState, 0);
    ASSERT_GT(RenderAll(e), 0);
}

// ---- a real font -------------------------------------------------------------------------------

// The grey levels of a saved screen, row after row, read back from its file.
std::vector<uint8_t> SavedGrey(const std::string& png) {
    // Converted because the reader may choose another pixel format for the file. A file that
    // cannot be read gives an image of no rows, and the caller's size check catches the empty
    // result.
    const QImage image = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_Grayscale8);
    std::vector<uint8_t> grey;
    // Copies width bytes from each row, as QImage may pad its rows in memory.
    for (int y = 0; y < image.height(); y++)
        grey.insert(grey.end(), image.constScanLine(y), image.constScanLine(y) + image.width());
    return grey;
}

TEST(RenderGlyphs, RealFontScreenHasInkOnlyInTheLineBands) {
    const std::vector<std::u16string> prose = RealProse();
    EngineBook book([&](TextBuilder& b) {
        for (const std::u16string& line : prose) {
            Prose(b, line);
            b.Break();
        }
    });
    // Must come before Prepare, which measures with it: 17 pixels at factor 2 is a font 34 high on
    // the canvas.
    UseRealFont(book, "Liberation Serif", 17, 2);
    QivRenderParag& e = book.engine;
    e.viewWidth = 480;
    e.viewHeight = 360;
    e.marginSetting = 16;
    e.indent = 3;
    e.paragraphSpacing = 3;
    e.Prepare();
    ASSERT_GT(RenderAll(e), 0);
    Screen screen(e.viewWidth, e.viewHeight);
    std::vector<uint8_t> band(size_t(e.viewHeight));
    int64_t sum = 0;
    int lines = 0;
    for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next, lines++) {
        const QivRenderLineObject* line = s->line;
        // Marks the rows where ink may lie. band is indexed without clipping, so the content of
        // each screen line has to lie within the view.
        for (int r = line->y + line->contentTop; r < line->y + line->contentBottom; r++) band[size_t(r)] = 1;
        for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
            const std::vector<uint8_t> bytes = MatrixBytes(w->glyphs[0]);
            for (uint8_t v : bytes) sum += v;
            screen.Add(w->screenX, line->y + line->contentTop, bytes, w->glyphs[0].rowCount, w->glyphs[0].columnCount);
        }
    }
    ASSERT_GT(lines, 8);
    const std::string png = screen.Save("liberation-serif-f2");
    const std::vector<uint8_t> grey = SavedGrey(png);
    ASSERT_EQ(grey.size(), screen.pixels.size());
    // The glyph padding: a pixel of phase and padding either side.
    const int left = e.margin - 1, right = e.viewWidth - e.margin + 1;
    int64_t read = 0;
    std::vector<int> inkedRows(size_t(e.viewHeight));
    for (int y = 0; y < e.viewHeight; y++)
        for (int x = 0; x < e.viewWidth; x++) {
            const uint8_t v = grey[size_t(y) * e.viewWidth + size_t(x)];
            read += v;
            if (v == 0) continue;
            inkedRows[size_t(y)] = 1;
            EXPECT_TRUE(band[size_t(y)]) << "ink outside the line bands at row " << y;
            EXPECT_GE(x, left) << "ink left of the text area at " << x << "," << y;
            EXPECT_LE(x, right) << "ink right of the text area at " << x << "," << y;
            if (HasFailure()) return;
        }
    // Ink cut off at the view's edge or held at 255 would make the screen's total smaller than the
    // matrices'.
    EXPECT_EQ(read, sum) << "no glyphs overlap, so the screen holds the matrices' sum";
    EXPECT_GT(std::count(inkedRows.begin(), inkedRows.end(), 1), lines * 5) << "every line has ink";
}

TEST(RenderGlyphs, ALineWideItalicWordKeepsItsSlant) {
    EngineBook book([](TextBuilder& b) { b.Style(2).Text(std::u16string(400, u'f')).Break(); });
    UseRealFont(book, "Liberation Serif", 16, 4);
    QivRenderParag& e = book.engine;
    e.viewWidth = 300;
    e.viewHeight = 200;
    e.marginSetting = 0;
    e.letterSpacing = -3;
    e.Prepare();
    ASSERT_GT(RenderAll(e), 0);
    const QivRenderLineObject* line = e.firstParag->firstLine->next;  // after the first letter's line
    ASSERT_NE(line, nullptr);
    const QivRenderWordObject* w = line->firstWord;
    ASSERT_EQ(w->next, nullptr) << "one word cut to the line's width";
    // The word must nearly fill the line, so that its padding for the slant comes close to the
    // bitmap's width.
    ASSERT_GT(w->width, e.textWidth - 40);
    const QivMatrix& m = w->glyphs[0];
    EXPECT_LE(m.columnCount * e.factor, e.glyphBitmap.Width());
    EXPECT_EQ(m.rowCount, line->contentBottom - line->contentTop);
    // The slant reaches past the advance of the last character and is not cut.
    int rightmost = -1;
    for (int r = 0; r < m.rowCount; r++)
        for (int c = 0; c < m.columnCount; c++)
            if (m.Row(r)[c]) rightmost = std::max(rightmost, c);
    // The right side is the last output column before the end of the word's advance, counted from
    // the matrix's left edge; ink beyond it is the slant.
    EXPECT_GT(rightmost, (w->x + w->width) / e.factor - w->screenX - 1);
    // A blank last column shows that the slant ends inside the matrix.
    EXPECT_LT(rightmost, m.columnCount - 1);
}

}  // namespace
