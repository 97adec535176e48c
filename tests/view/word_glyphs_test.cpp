// Word glyphs drawn on demand against the engine's rendering ahead, the word the engine is in
// the middle of, lines without a band, pictures of picture lines, and real glyphs against
// Pillow's ink boxes.

#include "view_fixture.h"

#include "view/line_picture.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using namespace view_fixture;
using render_fixture::EngineBook;
using render_fixture::GlyphOf;
using render_fixture::GlyphState;
using text_fixture::TextBuilder;

// The reading view over an engine, for words drawn on demand.
struct OnDemand {
    // Members are built in the order they are declared, so the view comes last and finds its
    // options, host and surface ready. The engine stays the caller's and has to outlive the rig.
    explicit OnDemand(QivRenderParag& engine) : view(host.Hosts(), engine, options, surface) {}
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    ReadingView view;
};

// One case of the renderer's settings. The brace lists below depend on this order of the fields.
struct Setting {
    int factor, subPixel, extraPhases, smoothRows;
};

// Real prose in DejaVu Sans, with italic and bold runs, on a 400 x 300 view.
void ProseBook(EngineBook& book, const Setting& s, int pixels) {
    book.Write([](TextBuilder& b) {
        int n = 0;
        for (const std::u16string& line : render_fixture::RealProse()) {
            if (++n > 30) break;
            b.Style(n % 3 == 0 ? 2 : n % 3 == 1 ? 1 : 0);
            render_fixture::Prose(b, line);
            b.Break();
        }
    });
    // Font, view size and rendering modes are all in place before Prepare and GoToPosition lay out
    // the page, so two books given the same setting get the same lines and words.
    render_fixture::UseRealFont(book, "DejaVu Sans", pixels, s.factor);
    QivRenderParag& e = book.engine;
    e.viewWidth = 400;
    e.viewHeight = 300;
    e.subPixelMode = s.subPixel;
    e.extraPhases = s.extraPhases;
    e.smoothRows = s.smoothRows;
    e.Prepare();
    e.GoToPosition(0, 0);
}

// Collects the text words of the lines on the screen, in reading order. Two books with equal
// layout give lists whose entries match index by index, which is how the test below pairs them.
std::vector<QivRenderWordObject*> PageWords(const QivRenderParag& e) {
    std::vector<QivRenderWordObject*> words;
    for (const QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next)
        for (QivRenderWordObject* w = s->line->firstWord; w; w = w->next)
            if (!w->IsPicture()) words.push_back(w);
    return words;
}

// Not every combination: each factor runs once with all the rest off, then five mixed cases turn
// sub-pixel mode on, with 0 to 3 extra phases and smoothing of 0 to 2.
const Setting kSettings[] = {
    {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0},
    {1, 1, 0, 0}, {2, 1, 1, 1}, {3, 1, 2, 0}, {4, 1, 1, 2}, {4, 1, 3, 1},
};

// Two equal books are laid out for each setting. The engine renders one completely, the view draws
// the other word by word, and the glyph states have to agree exactly.
TEST(WordGlyphs, EveryWordOfAPageDrawnOnDemandEqualsTheWordRenderedAhead) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(testing::Message() << "factor " << s.factor << " sub-pixel " << s.subPixel << " phases "
                                        << s.extraPhases << " smoothing " << s.smoothRows);
        EngineBook ahead, onDemand;
        ProseBook(ahead, s, 15);
        ProseBook(onDemand, s, 15);
        ASSERT_GT(render_fixture::RenderAll(ahead.engine), 0);
        OnDemand rig(onDemand.engine);
        const std::vector<QivRenderWordObject*> expected = PageWords(ahead.engine);
        const std::vector<QivRenderWordObject*> drawn = PageWords(onDemand.engine);
        // The sizes are compared before the loop indexes both lists, and the lower bound keeps a
        // nearly empty page from passing.
        ASSERT_EQ(drawn.size(), expected.size());
        ASSERT_GT(drawn.size(), 50u);
        // Two blank glyphs would also be equal, so words with at least one covered byte in phase 0
        // are counted separately.
        size_t inked = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            rig.view.glyphs().DrawRenderWord(drawn[i]);
            const GlyphState glyph = GlyphOf(drawn[i]);
            ASSERT_TRUE(glyph == GlyphOf(expected[i])) << "word " << i;
            inked += std::any_of(glyph.bytes[0].begin(), glyph.bytes[0].end(), [](uint8_t v) { return v > 0; });
        }
        // More than nine tenths must have ink, in whole numbers: of 60 words at least 55, since 60
        // * 9 / 10 is 54.
        EXPECT_GT(inked, drawn.size() * 9 / 10) << "the words show";
        // Drawing on demand has to keep the engine's own count: once all its words are drawn, each
        // line shows as complete.
        for (const QivRenderScreenLine* l = onDemand.engine.firstScreenLine; l; l = l->next)
            EXPECT_EQ(l->line->renderedWords, l->line->wordCount);
        EXPECT_EQ(onDemand.engine.renderWord, nullptr) << "the renderer starts its choice afresh";
    }
}

// The ready words of every line and the ready lines of every paragraph.
std::vector<int> ReadyCounts(const QivRenderParag& e) {
    // The counts lie flat in one list, each paragraph's ready lines followed by the ready words of
    // its lines: a paragraph with two finished lines of 5 and 3 words gives 2, 5, 3.
    std::vector<int> counts;
    for (const QivRenderParagObject* p = e.firstParag; p; p = p->next) {
        counts.push_back(p->renderedLines);
        for (const QivRenderLineObject* l = p->firstLine; l; l = l->next) counts.push_back(l->renderedWords);
    }
    return counts;
}

// One book is rendered without a break, the other is stopped inside a word which the view then
// completes. Both must end with the same glyphs and the same counts.
TEST(WordGlyphs, AWordTheEngineIsRenderingIsFinishedOnce) {
    for (const Setting& s : {Setting{1, 0, 0, 0}, Setting{3, 0, 0, 0}, Setting{4, 1, 3, 1}}) {
        SCOPED_TRACE(s.factor);
        EngineBook whole, stopped;
        ProseBook(whole, s, 15);
        ProseBook(stopped, s, 15);
        render_fixture::RenderAll(whole.engine);
        QivRenderParag& e = stopped.engine;
        // The fake counter stands at 5000, the very deadline passed to RenderPending. The limit on
        // calls ends the loop even if the wanted state is never reached, and the assertion after
        // it then stops the test.
        render_fixture::FakeCounter clock(5000);
        // At the deadline every call does one item: stop inside a word's characters.
        for (int calls = 0; calls < 100000 && !(e.renderState == 4 && e.renderSteps > 0); ++calls)
            e.RenderPending(5000);
        ASSERT_EQ(e.renderState, 4);
        QivRenderWordObject* word = e.renderWord;
        // Other words of the line may be ready already, so the test looks at the growth of the
        // count and not at its value.
        const int before = word->owner->renderedWords;
        OnDemand rig(e);
        rig.view.glyphs().DrawRenderWord(word);
        EXPECT_TRUE(word->rendered);
        EXPECT_EQ(word->owner->renderedWords, before + 1);
        // The engine must have let go of the word and be back in state 0. If it still held it, the
        // next rendering would go on with a finished word and could count it again.
        EXPECT_EQ(e.renderWord, nullptr);
        EXPECT_EQ(e.renderState, 0);
        // The engine now renders what is left. A word counted twice would leave its line's count
        // one above that of the unbroken book.
        render_fixture::RenderAll(e);
        EXPECT_TRUE(render_fixture::Glyphs(e) == render_fixture::Glyphs(whole.engine));
        EXPECT_EQ(ReadyCounts(e), ReadyCounts(whole.engine)) << "each word counted once";
    }
}

TEST(WordGlyphs, ALineWithoutABandIsLeftAlone) {
    render_fixture::ThirtyLines book;
    book.engine.GoToPosition(0, 0);
    QivRenderLineObject* line = book.LineOf(3);
    // With equal top and bottom the band is zero rows high, so there is nothing to draw into. The
    // word must then stay unrendered, without rows or a valid phase, and the line must not count
    // it.
    line->contentBottom = line->contentTop;
    OnDemand rig(book.engine);
    rig.view.glyphs().DrawRenderWord(line->firstWord);
    EXPECT_FALSE(line->firstWord->rendered);
    EXPECT_EQ(line->firstWord->glyphs[0].rowCount, 0);
    EXPECT_EQ(line->firstWord->phaseValid[0], 0);
    EXPECT_EQ(line->renderedWords, 0);
}

// ---- pictures --------------------------------------------------------------------------------

std::vector<uint8_t> Data(const std::string& name) {
    return testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/" + name);
}

// A book with one picture line (picture 0) between two lines of text.
struct PictureBook : EngineBook {
    // The text makes three paragraphs: 0 is "ab", 1 the picture, 2 "cd". The kind is set before
    // the layout, but the picture's data is left to each test, which either assigns bytes or sets
    // an offset and size in the images entry.
    explicit PictureBook(uint8_t kind) : EngineBook([](TextBuilder& b) {
        b.Text(u"ab").Break().Number(1, 0).Break().Text(u"cd").Break();
    }) {
        AddPicture(12, 8);
        picture()->kind = kind;
        engine.Prepare();
        engine.GoToPosition(0, 0);
    }
    QivImageListObject* picture() { return engine.pictures.first; }
    QivRenderLineObject* line() { return engine.FindParagraph(1)->firstLine; }
    QivRenderWordObject* word() { return line()->firstWord; }
};

// Blue, green, red of a pixel of the line's picture.
std::vector<int> PicturePixel(const LinePicture* p, int x, int y) {
    // A pixel takes three bytes, so x = 11 starts at byte 33 of its row. This holds for 24-bit
    // bitmaps only. The cast is there because ScanLine is called on a bitmap that isn't const.
    const uint8_t* px = const_cast<platform::Bitmap&>(p->bitmap).ScanLine(y) + 3 * x;
    return {px[0], px[1], px[2]};
}

// Compares channel by channel: with a tolerance of 12, {3, 0, 250} is near {0, 0, 255}, but {0,
// 13, 255} is not. The second list must be at least as long as the first.
bool Near(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

TEST(LinePictures, EveryKindIsDecodedOnceAtTheLayoutSize) {
    struct Case {
        const char* file;
        uint8_t kind;
        bool highQuality;
        int tolerance;
    };
    // JPEG is lossy, so its colours may be off by up to 12 a channel; the other formats must give
    // exact values. PNG runs twice, to cover both ways of scaling.
    const Case cases[] = {
        {"red-blue-12x8.png", kPicturePng, false, 0}, {"red-blue-12x8.gif", kPictureGif, false, 0},
        {"red-blue-12x8.bmp", kPictureBmp, false, 0}, {"red-blue-12x8.jpg", kPictureJpeg, false, 12},
        {"red-blue-12x8.png", kPicturePng, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " high quality " << c.highQuality);
        PictureBook book(c.kind);
        const std::vector<uint8_t> bytes = Data(c.file);
        book.picture()->picture.Assign(bytes.data(), int64_t(bytes.size()));
        OnDemand rig(book.engine);
        rig.view.glyphs().highQualityScaling = c.highQuality;
        ASSERT_TRUE(book.word()->IsPicture());
        ASSERT_GT(book.line()->pictureWidth, 0);
        rig.view.glyphs().DrawRenderWord(book.word());
        const LinePicture* made = PictureOf(book.line());
        ASSERT_NE(made, nullptr);
        // The expected size is read from the line and not from the file, because the bitmap has to
        // fill the place the layout reserved, whatever the picture's own size.
        const int w = book.line()->pictureWidth, h = book.line()->pictureHeight;
        EXPECT_EQ(made->bitmap.Width(), w);
        EXPECT_EQ(made->bitmap.Height(), h);
        EXPECT_EQ(made->bitmap.Format(), platform::PixelFormat::Bits24);
        EXPECT_EQ(made->matrix->rowCount, h);
        EXPECT_TRUE(Near(PicturePixel(made, 0, 0), {0, 0, 255}, c.tolerance)) << "red on the left";
        EXPECT_TRUE(Near(PicturePixel(made, w - 1, h - 1), {255, 0, 0}, c.tolerance)) << "blue on the right";
        // The finished picture is found through the line, and the word's own flag stays unset. A
        // second draw therefore can't rely on that flag, and the unchanged pointer shows that the
        // first picture is kept.
        EXPECT_FALSE(book.word()->rendered);
        rig.view.glyphs().DrawRenderWord(book.word());
        EXPECT_EQ(PictureOf(book.line()), made) << "made once";
    }
}

TEST(LinePictures, PicturesThatCannotBeShownStayEmpty) {
    struct Case {
        const char* what;
        const char* file;  // held in memory; null: read from the images entry
        uint8_t kind;
        int64_t offset, size;
        int layoutWidth;   // 0: as laid out
    };
    // The first three cases and the last hold their bytes in memory. The two with a null file
    // point into the images entry instead: offset 60 with size 80 asks for bytes 60 to 139, and
    // offset 1000 begins beyond the end.
    const Case cases[] = {
        {"a PNG cut short", "red-blue-12x8-cut.png", kPicturePng, 0, 0, 0},
        {"a JPEG that is a PNG", "red-blue-12x8.png", kPictureJpeg, 0, 0, 0},
        {"a kind no decoder knows", "red-blue-12x8.png", 7, 0, 0, 0},
        {"bytes past the images entry", nullptr, kPicturePng, 60, 80, 0},
        {"an offset past the images entry", nullptr, kPicturePng, 1000, 10, 0},
        {"a layout size too large to allocate", "red-blue-12x8.png", kPicturePng, 0, 0, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBook book(c.kind);
        entry_fixture::EntryContainer images;
        const std::vector<uint8_t> png = Data("red-blue-12x8.png");
        book.engine.pictureStream = images.Entry(u"Images", png);
        if (c.file) {
            const std::vector<uint8_t> bytes = Data(c.file);
            book.picture()->picture.Assign(bytes.data(), int64_t(bytes.size()));
        } else {
            book.picture()->offset = uint64_t(c.offset);
            book.picture()->size = uint32_t(c.size);
        }
        // Changed only after the layout, so that just the bitmap's size is affected and the line
        // itself was laid out normally.
        if (c.layoutWidth) book.line()->pictureWidth = c.layoutWidth;
        OnDemand rig(book.engine);
        rig.view.glyphs().DrawRenderWord(book.word());
        const LinePicture* made = PictureOf(book.line());
        // A failure still leaves a picture object on the line, with a bitmap of 0 x 0 and a matrix
        // without rows. Code that reads it has to expect a zero size, not a null pointer.
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->bitmap.Width(), 0);
        EXPECT_EQ(made->bitmap.Height(), 0);
        EXPECT_EQ(made->matrix->rowCount, 0);
        // The container was declared after the book and is destroyed before it, so the engine's
        // pointer to the entry is cleared while the entry still exists.
        book.engine.pictureStream = nullptr;
    }
}

TEST(LinePictures, APictureIsReadFromTheImagesEntry) {
    PictureBook book(kPicturePng);
    entry_fixture::EntryContainer images;
    // Five filler bytes come before the PNG, so decoding works only if reading starts at the
    // picture's offset and not at the start of the entry. No bytes are assigned to the picture
    // itself.
    std::vector<uint8_t> entry(5, 0);
    const std::vector<uint8_t> png = Data("red-blue-12x8.png");
    entry.insert(entry.end(), png.begin(), png.end());
    book.engine.pictureStream = images.Entry(u"Images", entry);
    book.picture()->offset = 5;
    book.picture()->size = uint32_t(png.size());
    OnDemand rig(book.engine);
    rig.view.glyphs().DrawRenderWord(book.word());
    const LinePicture* made = PictureOf(book.line());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->bitmap.Width(), book.line()->pictureWidth);
    EXPECT_EQ(PicturePixel(made, 0, 0), (std::vector<int>{0, 0, 255}));
    book.engine.pictureStream = nullptr;
}

// ---- real glyphs -----------------------------------------------------------------------------

struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom outside
};

// The rows and columns with coverage, relative to the text origin (output row 2: the characters
// are drawn 2 f supersampled rows down).
InkBox InkOf(const QivMatrix& m) {
    // The box starts inside out, so the first covered cell sets all four edges. Ink in columns 3
    // to 7 and rows 4 to 9 gives left 3, right 8, top 4 and bottom 10, and then 2 and 8 once the
    // origin is taken off. Without ink, right stays at -1.
    InkBox box{m.columnCount, m.rowCount, -1, -1};
    for (int r = 0; r < m.rowCount; ++r)
        for (int c = 0; c < m.columnCount; ++c)
            if (m.Row(r)[c] != 0) {
                box.left = std::min(box.left, c);
                box.right = std::max(box.right, c + 1);
                box.top = std::min(box.top, r);
                box.bottom = std::max(box.bottom, r + 1);
            }
    box.top -= 2;
    box.bottom -= 2;
    return box;
}

TEST(WordGlyphs, RealGlyphsInkWhereFreeTypeInks) {
    // Each line of the file holds a character code in hexadecimal and the four edges of its box:
    // code 0048 is read as 72, the letter H.
    std::map<char16_t, InkBox> pillow;
    std::istringstream lines(testsupport::ReadText(std::string(QIV_TEST_DATA) + "/ink_boxes.txt"));
    std::string code;
    InkBox b;
    while (lines >> code >> b.left >> b.top >> b.right >> b.bottom) pillow[char16_t(std::stoi(code, nullptr, 16))] = b;
    // One box for each character drawn below. The lookup by operator[] further down would quietly
    // add an all-zero box for a character that isn't in the map.
    ASSERT_EQ(pillow.size(), 4u);
    for (int factor = 1; factor <= 4; ++factor) {
        EngineBook book([](TextBuilder& t) {
            // Each character gets its own paragraph, so paragraph p holds the p-th character as
            // its first word.
            for (char16_t c : std::u16string(u"HgjЖ")) t.Text(std::u16string(1, c)).Break();
        });
        render_fixture::UseRealFont(book, "DejaVu Sans", 48, factor);
        book.engine.viewWidth = 400;
        book.engine.viewHeight = 600;
        book.engine.Prepare();
        book.engine.GoToPosition(0, 0);
        OnDemand rig(book.engine);
        for (int p = 0; p < 4; ++p) {
            QivRenderWordObject* w = book.engine.FindParagraph(p)->firstLine->firstWord;
            // The boxes are measured from the text origin, so they compare only if the word starts
            // at x = 0.
            ASSERT_EQ(w->x, 0);
            rig.view.glyphs().DrawRenderWord(w);
            const InkBox ours = InkOf(w->glyphs[0]);
            // The same reference box serves all four factors, since the finished glyph is in
            // output pixels however finely it was sampled. Each edge may be off by one pixel.
            const InkBox& theirs = pillow[w->text.View()[0]];
            const std::string what = "factor " + std::to_string(factor) + " character " + std::to_string(int(w->text.View()[0]));
            EXPECT_LE(std::abs(ours.left - theirs.left), 1) << what;
            EXPECT_LE(std::abs(ours.top - theirs.top), 1) << what;
            EXPECT_LE(std::abs(ours.right - theirs.right), 1) << what;
            EXPECT_LE(std::abs(ours.bottom - theirs.bottom), 1) << what;
        }
    }
}

}  // namespace
