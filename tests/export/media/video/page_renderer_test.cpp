// The picture export's page renderer on a canvas of known widths, where every character that is
// not a blank is drawn as a solid box: pages, headers and frames are checked against images the
// tests paint from the layout's places, and the paging against a layout of the whole book.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "book/options.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "common/base/little_endian.h"
#include "common/pictures/pixel_ops.h"
#include "export/media/video/page_renderer.h"
#include "tests/support/book_files.h"
#include "tests/support/factory_options.h"
#include "view/color_correction.h"

namespace {

// The tests run a VideoPageRenderer on a canvas with fixed character widths and compare its
// bitmaps pixel by pixel with images painted here. A Rig joins a small book, options, a fake host
// and the renderer; Open sets up the run and opens the book, after which NextPage, the Draw calls
// and ComposeFrame produce the bitmaps. The painted images take the line and word positions from
// the renderer's own layout engine, so they check the drawing and not the layout. Paging is
// checked separately, by the order of the lines' start positions, and a few tests read single
// pixels.
constexpr platform::Color kPage = platform::RgbColor(240, 230, 200);
constexpr platform::Color kInk = platform::RgbColor(10, 20, 160);

// Every character 10 wide (the blank 5), cells 16 high, boxes 12 high.
platform::FixedMetrics KnownWidths(int ascent = 12) {
    platform::FixedMetrics m;
    m.charWidth = 10;
    m.height = 16;
    // The ascent is the height of the drawn box, so a test can make taller boxes without changing
    // the 16-row cell.
    m.ascent = ascent;
    m.widths = {{u' ', 5}};
    return m;
}

// It stands in for the application around the renderer. Each font request is recorded in kinds,
// whose last entry tells whether the scroll font (0) or the book font (2) was taken. With
// skinState 0 there is no picture, and the null columns make the renderer fall back on a single
// column of its own.
class FakeHost : public VideoRenderHost {
public:
    platform::Font FontFromSettings(int kind) override {
        kinds.push_back(kind);
        return platform::Font{"DejaVu Sans", -16, 0, kInk};
    }
    int BookSkinState() override { return skinState; }
    platform::Bitmap* BookSkinPicture() override { return skinState ? &skin : nullptr; }
    const QivSkinColumn* BookSkinColumns() override { return nullptr; }

    std::vector<int> kinds;
    int skinState = 0;
    platform::Bitmap skin;
};

// Paragraphs of words as stored text.
bookfiles::BookContent Prose(const std::vector<std::u16string>& paragraphs) {
    // Each paragraph becomes a list with one run, the shape TextBook expects.
    std::vector<std::vector<std::u16string>> runs;
    for (const std::u16string& p : paragraphs) runs.push_back({p});
    return bookfiles::TextBook(runs);
}

std::vector<std::u16string> NumberedParagraphs(int count, const std::u16string& words) {
    std::vector<std::u16string> out;
    for (int i = 0; i < count; i++) {
        const std::string n = std::to_string(i);
        // The digits are ASCII, so widening them one by one gives valid UTF-16.
        out.push_back(u"p" + std::u16string(n.begin(), n.end()) + u" " + words);
    }
    return out;
}

// The renderer is built from host and options, so both are declared before it: members are
// constructed in that order and destroyed in reverse. The constructor body fills the options only
// after the renderer exists, and tests may still change them before Open.
struct Rig {
    explicit Rig(const bookfiles::BookContent& content, const platform::FixedMetrics& metrics = KnownWidths())
        : book(content) {
        // The factory values come first because the assignments below replace only the settings
        // that would move or recolour a box.
        testsupport::LoadFactoryDefaults(options);
        options.ScrollProportional = 1;
        options.PropBackColor = kPage;
        options.PropInterval = 8;  // no extra line spacing
        options.PropParagInterval = 0;
        options.PropKerning = 0;
        options.PropFirstLineIndent = 0;
        options.PropMargins = 10;
        // Smoothing is off because the comparisons are exact, and a blended edge pixel would count
        // as a difference.
        options.ScrollAntialiasing = 0;
        options.BookAntialiasing = 0;
        options.BookInterval = 8;
        options.BookParagInterval = 0;
        options.BookKerning = 0;
        options.BookFirstLineIndent = 0;
        options.BookBackColorSelected = kPage;
        options.TextCrop = 0;
        // First letters and headings in the text's own colour: every box is ink.
        options.PropFontColorFirstLetter = options.PropFontColorHeader = kInk;
        options.BookFontColorFirstLetter = options.BookFontColorHeader = kInk;
        // The widths have to be in place before the run is set up, or lines would be broken by the
        // measures of a real font. Text and header are measured on separate canvases, so both need
        // them.
        renderer.TextBitmap.GetCanvas().SetFixedMetrics(metrics);
        renderer.HeaderWorkBitmap.GetCanvas().SetFixedMetrics(metrics);
        renderer.Book = &book.book;
    }

    // The run set up and the book opened.
    void Open(const VideoFrameSettings& s) {
        // OpenBookFailed is the call that opens the book, not just a query, so it has to follow
        // SetUpRun and cannot be dropped. A failed ASSERT returns from Open only, and the test
        // goes on.
        renderer.SetUpRun(s);
        ASSERT_FALSE(renderer.OpenBookFailed());
    }

    bookfiles::OneBook book;
    QivOptions options;
    FakeHost host;
    VideoPageRenderer renderer{host, options};
};

// One margin serves all four sides: 220 x 150 with a margin of 10 leaves a text area of 200 x 130.
// Header position 0 means none, 1 top and 2 bottom; kind 0 is the page number alone, 1 the full
// information.
VideoFrameSettings Frame(int width, int height, int margin, int headerPosition = 0, int headerKind = 0) {
    VideoFrameSettings s;
    s.ImageWidth = width;
    s.ImageHeight = height;
    s.MarginLeft = s.MarginTop = s.MarginRight = s.MarginBottom = margin;
    s.HeaderPosition = headerPosition;
    s.HeaderKind = headerKind;
    return s;
}

// A picture the test paints: 24-bit pixels, blue, green, red.
struct Image {
    Image(int w, int h, platform::Color c) : width(w), height(h), pixels(size_t(3 * w * h)) { Fill(0, 0, w, h, c); }
    void Fill(int x0, int y0, int x1, int y1, platform::Color c, int clipTop = 0, int clipBottom = 1 << 30) {
        // The ends x1 and y1 are exclusive, and everything outside the picture or the clip rows is
        // dropped, so callers may pass boxes that hang over an edge.
        for (int y = std::max({y0, 0, clipTop}); y < std::min({y1, height, clipBottom}); y++)
            for (int x = std::max(x0, 0); x < std::min(x1, width); x++) {
                uint8_t* p = &pixels[size_t(3 * (y * width + x))];
                p[0] = platform::BlueOf(c);
                p[1] = platform::GreenOf(c);
                p[2] = platform::RedOf(c);
            }
    }
    // Boxes of a text at (x, y) as the known widths draw them, cut at x + maxWidth and
    // y + maxHeight.
    void Text(int x, int y, const std::u16string& text, platform::Color c, int ascent = 12, int maxWidth = 1 << 20,
              int maxHeight = 1 << 20) {
        // A box is one column narrower than its character, which leaves a background column
        // between letters: "ab" at x = 20 fills columns 20 to 28 and 30 to 38. Blanks only advance
        // x. The widths repeat those of KnownWidths and have to change with them.
        const int right = x + maxWidth;
        for (char16_t u : text) {
            const int w = u == u' ' ? 5 : 10;
            if (u != u' ') Fill(x, y, std::min(x + w - 1, right), y + std::min(ascent, maxHeight), c);
            x += w;
        }
    }
    int width, height;
    std::vector<uint8_t> pixels;
};

// Empty when equal, else the first pixel that differs.
std::string Difference(platform::Bitmap& got, const Image& want) {
    if (got.Width() != want.width || got.Height() != want.height)
        return "size " + std::to_string(got.Width()) + "x" + std::to_string(got.Height());
    for (int y = 0; y < want.height; y++) {
        // Rows of the bitmap are reached through ScanLine one at a time, while the wanted image
        // packs its rows without padding, so one comparison over the whole memory would not do.
        const uint8_t* row = got.ScanLine(y);
        for (int x = 0; x < want.width; x++)
            if (std::memcmp(row + 3 * x, &want.pixels[size_t(3 * (y * want.width + x))], 3) != 0) {
                const uint8_t* w = &want.pixels[size_t(3 * (y * want.width + x))];
                const uint8_t* g = row + 3 * x;
                // The bytes lie as blue, green, red, so they are printed from index 2 down to read
                // as red, green, blue.
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): got " + std::to_string(g[2]) +
                       "," + std::to_string(g[1]) + "," + std::to_string(g[0]) + " want " + std::to_string(w[2]) +
                       "," + std::to_string(w[1]) + "," + std::to_string(w[0]);
            }
    }
    return {};
}

// This walks everything the engine has laid out, in book order, and that may include lines above
// or below the page. The engine's screen lines are a separate list, without the line cut by the
// bottom edge, so callers choose between the two.
std::vector<QivRenderLineObject*> LaidOutLines(QivRenderParag& e) {
    std::vector<QivRenderLineObject*> lines;
    for (QivRenderParagObject* p = e.firstParag; p; p = p->next)
        for (QivRenderLineObject* l = p->firstLine; l; l = l->next) lines.push_back(l);
    return lines;
}

// A line's band is the 16-row cell with the pitch's 4 extra rows split above and below it.
constexpr int kCellTop = 2;

// The text area as the page shows it: the background and, for every laid-out line whose band
// crosses the area (only lines wholly on the page when cropping), the boxes of its words at
// their places, cut to the area.
Image PaintedPage(QivRenderParag& e, int width, int height, platform::Color background, bool crop, int dx = 0,
                  int dy = 0, Image* onto = nullptr) {
    // An image passed as onto is copied and not changed, and its pixels then replace the
    // background colour. dx and dy move the text area inside it, and the clipping moves with them.
    Image image = onto ? *onto : Image(width, height, background);
    for (QivRenderLineObject* line : LaidOutLines(e)) {
        // With cropping, a line touching either edge is left out whole. Without it, the line is
        // painted and the clip below cuts it at the edge.
        if (crop && (line->y < 0 || line->Bottom() > e.PageHeight())) continue;
        const int top = int(line->ContentTopY()) + kCellTop + dy;
        for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
            int x = w->screenX + dx;
            for (char16_t u : w->text.ToWideString()) {
                const int cw = u == u' ' ? 5 : 10;
                if (u != u' ')
                    image.Fill(std::max(x, dx), top, std::min(x + cw - 1, dx + width), top + 12, kInk, dy,
                               std::min(int(line->ContentBottomY()) + dy, dy + height));
                x += cw;
            }
        }
    }
    return image;
}

// ---- the page --------------------------------------------------------------------------------

TEST(VideoPageRenderer, ScrollPageIsTheLinesOverThePageColour) {
    struct Case {
        const char* name;
        bool crop;
    };
    for (const Case& c : {Case{"crop off", false}, Case{"crop on", true}}) {
        SCOPED_TRACE(c.name);
        Rig rig(Prose(NumberedParagraphs(12, u"alpha beta gamma delta epsilon zeta eta theta")));
        rig.options.TextCrop = c.crop ? 1 : 0;
        rig.Open(Frame(220, 150, 10));
        QivRenderParag& e = *rig.renderer.Engine();
        ASSERT_EQ(rig.renderer.TextWidth, 200);
        ASSERT_EQ(rig.renderer.TextHeight, 130);
        // 130 rows hold six lines and a half: the seventh sticks out at the bottom.
        rig.renderer.NextPage();
        // The first page starts a quarter down, hence the step to a full page before this check.
        // If no line crossed the bottom edge, cropping would change nothing there and both cases
        // would pass with the same picture.
        bool cut = false;
        for (QivRenderLineObject* l : LaidOutLines(e)) cut = cut || (l->y < e.PageHeight() && l->Bottom() > e.PageHeight());
        ASSERT_TRUE(cut);
        rig.renderer.DrawScrollPage();
        EXPECT_EQ(Difference(rig.renderer.TextBitmap, PaintedPage(e, 200, 130, kPage, c.crop)), "");
    }
}

TEST(VideoPageRenderer, FirstPageStartsAQuarterDown) {
    Rig rig(Prose(NumberedParagraphs(3, u"one two")));
    rig.Open(Frame(220, 170, 10));
    QivRenderParag& e = *rig.renderer.Engine();
    ASSERT_NE(e.firstScreenLine, nullptr);
    // The text area is 170 - 2 * 10 = 150 rows high, and the integer division puts the first line
    // at row 37.
    EXPECT_EQ(e.firstScreenLine->line->y, 150 / 4);
    EXPECT_EQ(e.firstScreenLine->line->start, 0u);
    EXPECT_EQ(rig.renderer.CurrentTextPosition(), 0u);
    // Scroll mode with the proportional width takes the proportional font.
    EXPECT_EQ(rig.host.kinds.back(), 0);
}

// Every line of the book shows on exactly one page, in order; a line cut by the bottom of a
// page is the first of the next.
TEST(VideoPageRenderer, PagesShowEveryLineOnceInOrder) {
    const auto text = NumberedParagraphs(40, u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do");
    // Less the margins these are 130, 143 and 221 rows. At 20 rows a line, full pages end 10, 3
    // and 1 rows into a line, so the cut falls in different places.
    for (int height : {150, 163, 241}) {
        SCOPED_TRACE(height);
        // The whole book on one tall page gives its lines.
        Rig whole(Prose(text));
        whole.Open(Frame(220, 8000, 10));
        std::vector<uint64_t> want;
        for (QivRenderScreenLine* s = whole.renderer.Engine()->firstScreenLine; s; s = s->next)
            want.push_back(s->line->start);
        ASSERT_GT(want.size(), 80u);
        // The reference list is complete only if the layout reached the book's last paragraph;
        // otherwise the tall page would have to grow.
        ASSERT_TRUE(whole.renderer.Engine()->lastParag->last);

        Rig rig(Prose(text));
        rig.Open(Frame(220, height, 10));
        QivRenderParag& e = *rig.renderer.Engine();
        std::vector<uint64_t> got;
        // All bits set means that the page before cut no line, as no line starts there.
        uint64_t cutStart = ~uint64_t(0);
        uint32_t lastPosition = 0;
        int pages = 0;
        // The page limit ends the loop should NextPage stop making progress.
        while (!rig.renderer.TextEnded() && pages < 1000) {
            ASSERT_NE(e.firstScreenLine, nullptr) << "page " << pages;
            if (cutStart != ~uint64_t(0)) {
                EXPECT_EQ(e.firstScreenLine->line->start, cutStart) << "page " << pages;
            }
            EXPECT_GE(rig.renderer.CurrentTextPosition(), lastPosition);
            lastPosition = rig.renderer.CurrentTextPosition();
            // The cut line is not among the screen lines. Were it listed here as well, it would
            // appear twice in got, as it opens the next page.
            for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next) got.push_back(s->line->start);
            cutStart = ~uint64_t(0);
            for (QivRenderLineObject* l : LaidOutLines(e))
                if (l->y < e.PageHeight() && l->Bottom() > e.PageHeight()) cutStart = l->start;
            rig.renderer.NextPage();
            pages++;
        }
        EXPECT_EQ(got, want);
        // At the end the position rests on the last character of the text, not one past it.
        EXPECT_EQ(rig.renderer.CurrentTextPosition(), uint32_t(rig.renderer.TextSize - 1));
    }
}

// A book of a text line, a picture line and a text line, with the 12 x 8 picture (left half
// red, right half blue, tests/view/data/SOURCES.md) as a BMP in its "Images" entry.
void WritePictureBook(const std::string& native) {
    QivStream stream;
    QivTextAtomWritePatch w{&stream};
    std::vector<uint32_t> lengths;
    int64_t previous = 0;
    // A paragraph's stored length runs from the end of the one before and includes its break atom,
    // so the lengths add up to the whole stream.
    auto paragraphEnd = [&] {
        w.Write(kAtomBreak, 0, 0, nullptr);
        lengths.push_back(uint32_t(stream.Size() - previous));
        previous = stream.Size();
    };
    w.Write(kAtomText, 0, 2, u"ab");
    paragraphEnd();
    uint8_t number[4];
    // Arguments are evaluated before the call, so number is already filled when Write reads it.
    // Block number 0 refers to the single picture in the "Images" entry.
    w.Write(kAtomBlock, 1, EncodeBlockNumber(0, number), number);
    paragraphEnd();
    w.Write(kAtomText, 0, 2, u"cd");
    paragraphEnd();
    std::vector<uint8_t> text(size_t(stream.Size()));
    stream.ReadAt(text.data(), 0, stream.Size());

    const std::vector<uint8_t> bmp = testsupport::ReadAll(std::string(QIV_SOURCE_DIR) + "/tests/view/data/red-blue-12x8.bmp");
    std::vector<uint8_t> images;
    const std::u16string name = u"p.bmp";
    AppendLE32(images, 1);
    // The value is the offset of the picture bytes in the entry: 8 bytes for the count and this
    // field, 11 for the fixed fields below and 10 for the five UTF-16 characters of the name, 29
    // in all.
    AppendLE32(images, uint32_t(8 + 11 + 2 * name.size()));
    AppendLE16(images, 12);
    AppendLE16(images, 8);
    images.push_back(10);
    AppendLE32(images, uint32_t(bmp.size()));
    // The name's length counts characters, not bytes.
    AppendLE16(images, uint16_t(name.size()));
    for (char16_t u : name) AppendLE16(images, u);
    images.insert(images.end(), bmp.begin(), bmp.end());

    QivOpt empty;
    const bookfiles::Bytes record = bookfiles::RecordBytes(empty);
    // "Index" gets one length for the whole text, while "IndexRaw" gets one for each of the three
    // paragraphs.
    bookfile::WriteBookFile(native, {{u"Info", 0, record},
                                     {u"Text", 1, text},
                                     {u"Index", 1, bookfiles::Lengths({uint32_t(text.size())})},
                                     {u"IndexRaw", 1, bookfiles::Lengths(lengths)},
                                     {u"Options", 1, record},
                                     {u"Images", 1, images},
                                     {u"PubInfo", 9, record}});
}

TEST(VideoPageRenderer, PictureLineIsCentred) {
    Rig rig(Prose({u"x"}));
    // The picture book replaces the file of the one-letter book before Open, which is when its
    // contents are read.
    WritePictureBook(rig.book.native);
    rig.Open(Frame(220, 150, 10));
    QivRenderParag& e = *rig.renderer.Engine();
    ASSERT_EQ(e.pictures.count, 1);
    const QivRenderLineObject* picture = nullptr;
    for (const QivRenderLineObject* l : LaidOutLines(e))
        if (l->pictureWidth > 0) picture = l;
    ASSERT_NE(picture, nullptr);
    const int pw = picture->pictureWidth;
    ASSERT_GT(pw, 2);
    ASSERT_LT(pw, 200);
    rig.renderer.glyphs.highQualityScaling = true;
    rig.renderer.DrawScrollPage();
    const int y = int(picture->ContentTopY()) + 1;
    // Only the columns on either side of the picture's two edges are looked at, so blending where
    // red meets blue does not matter. A picture 100 wide would start at 50: page colour at 49, red
    // at 50, blue at 149 and page colour again at 150.
    const int x0 = (200 - pw) / 2;
    auto at = [&](int x) {
        const uint8_t* p = rig.renderer.TextBitmap.ScanLine(y) + 3 * x;
        return platform::RgbColor(p[2], p[1], p[0]);
    };
    EXPECT_EQ(at(x0 - 1), kPage);
    EXPECT_EQ(at(x0), platform::RgbColor(255, 0, 0));
    EXPECT_EQ(at(x0 + pw - 1), platform::RgbColor(0, 0, 255));
    EXPECT_EQ(at(x0 + pw), kPage);
}

TEST(VideoPageRenderer, ABookWithoutParagraphsHasNoText) {
    bookfiles::BookContent empty = Prose({});
    // Without index entries the book has no paragraphs. It still opens, and callers have to ask
    // HasText to tell it from a book with something to show.
    empty.index.clear();
    empty.indexRaw.clear();
    Rig rig(empty);
    rig.renderer.SetUpRun(Frame(220, 150, 10));
    ASSERT_FALSE(rig.renderer.OpenBookFailed());
    EXPECT_FALSE(rig.renderer.HasText());
}

TEST(VideoPageRenderer, AnUnavailableBookIsPassedOver) {
    Rig rig(Prose({u"one"}));
    rig.book.book.unavailable = 1;
    // Open would assert success, so the two steps are made by hand. After the refusal no book may
    // remain as the opened one.
    rig.renderer.SetUpRun(Frame(220, 150, 10));
    EXPECT_TRUE(rig.renderer.OpenBookFailed());
    EXPECT_EQ(rig.renderer.OpenedBook, nullptr);
}

// ---- Book mode -------------------------------------------------------------------------------

TEST(VideoPageRenderer, BookModeWithoutSkinShowsARedCross) {
    Rig rig(Prose({u"one"}));
    VideoFrameSettings s = Frame(220, 150, 10);
    s.viewMode = 1;
    rig.Open(s);
    EXPECT_EQ(rig.host.kinds.back(), 2);
    platform::Bitmap& b = rig.renderer.BackgroundBitmap;
    ASSERT_EQ(b.Width(), 200);
    ASSERT_EQ(b.Height(), 130);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = b.ScanLine(y) + 3 * x;
        return platform::RgbColor(p[2], p[1], p[0]);
    };
    const platform::Color red = platform::RgbColor(255, 0, 0);
    // The cross is the two diagonals, so the corners and the centre are red. With an even width
    // the diagonals pass row 65 side by side, at columns 100 and 101. The points near the middle
    // of each side must stay black.
    for (auto [x, y] : {std::pair{0, 0}, {199, 129}, {199, 0}, {0, 129}, {100, 65}, {101, 65}})
        EXPECT_EQ(pixel(x, y), red) << x << "," << y;
    for (auto [x, y] : {std::pair{100, 5}, {100, 125}, {5, 65}, {195, 65}})
        EXPECT_EQ(pixel(x, y), platform::kBlack) << x << "," << y;
}

// "Book" corrects only the skin picture; "Book+Font" the text as well.
TEST(VideoPageRenderer, BookCorrectionModes) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Rig rig(Prose({u"one two three four five six seven"}));
        rig.host.skinState = 2;
        rig.host.skin.SetSize(50, 40);
        // One even grey keeps its value however the 50 x 40 picture is stretched over the page, so
        // the paper can be compared with a single table entry.
        for (int y = 0; y < 40; y++) FillPixels24(rig.host.skin.ScanLine(y), 50, platform::RgbColor(100, 100, 100));
        rig.options.ColorCorrection = mode;
        rig.options.Brightness = 30;
        rig.options.Contrast = 20;
        rig.options.Gamma = 1.5;
        VideoFrameSettings s = Frame(220, 150, 10);
        s.viewMode = 1;
        rig.Open(s);
        rig.renderer.DrawBookPage();
        ColorCorrectionTable table;
        BuildColorCorrection(30, 20, table, 1.5);
        QivRenderParag& e = *rig.renderer.Engine();
        ASSERT_NE(e.firstScreenLine, nullptr);
        const QivRenderScreenLine* s0 = e.firstScreenLine;
        // In Book mode a line's place comes from its column and its offset there, not from the
        // line's own y. The last 2 here and in textX step inside the first letter's box, away from
        // its edges.
        const int textY = s0->column->ScaledTopValue + s0->columnY + s0->line->contentTop + kCellTop + 2;
        const int textX = s0->columnX + s0->line->firstWord->screenX + 2;
        const uint8_t* ink = rig.renderer.TextBitmap.ScanLine(textY) + 3 * textX;
        // Pixel (2, 2) lies in the margin of 10, where no text can cover the skin.
        const uint8_t* paper = rig.renderer.TextBitmap.ScanLine(2) + 3 * 2;
        EXPECT_EQ(paper[0], table.table[100]);
        const uint8_t blue = platform::BlueOf(kInk), red = platform::RedOf(kInk);
        EXPECT_EQ(ink[0], mode == 2 ? table.table[blue] : blue);
        EXPECT_EQ(ink[2], mode == 2 ? table.table[red] : red);
    }
}

TEST(VideoPageRenderer, BookPageLinesSitInTheColumn) {
    Rig rig(Prose(NumberedParagraphs(10, u"alpha beta gamma delta epsilon")));
    VideoFrameSettings s = Frame(220, 150, 10);
    s.viewMode = 1;
    rig.Open(s);
    QivRenderParag& e = *rig.renderer.Engine();
    // One column with the proportional margins (10) around it.
    EXPECT_EQ(e.viewWidth, 180);
    // Both sizes lose the margin twice: 200 - 20 = 180 columns and 130 - 20 = 110 rows.
    EXPECT_EQ(e.PageHeight(), 110);
    rig.renderer.NextPage();
    rig.renderer.DrawBookPage();
    Image want(200, 130, platform::kBlack);
    {
        // The background as the renderer made it, then the screen lines' boxes.
        for (int y = 0; y < 130; y++)
            std::memcpy(&want.pixels[size_t(3 * 200 * y)], rig.renderer.BackgroundBitmap.ScanLine(y), 600);
        for (const QivRenderScreenLine* sl = e.firstScreenLine; sl; sl = sl->next) {
            const QivRenderLineObject* line = sl->line;
            const int top = sl->column->ScaledTopValue + sl->columnY + line->contentTop + kCellTop;
            for (QivRenderWordObject* w = line->firstWord; w; w = w->next)
                want.Text(sl->columnX + w->screenX, top, w->text.ToWideString(), kInk, 12, 180 - w->screenX);
        }
    }
    EXPECT_EQ(Difference(rig.renderer.TextBitmap, want), "");
}

// ---- headers and frames ----------------------------------------------------------------------

TEST(VideoPageRenderer, PageNumberHeaderIsCentredAndLosesItsLowestRows) {
    for (int position : {1, 2}) {
        SCOPED_TRACE(position);
        // Boxes 14 high in cells of 16: the band is 16 high and the number keeps 12 rows.
        Rig rig(Prose({u"one"}), KnownWidths(14));
        rig.Open(Frame(300, 200, 20, position, 0));
        ASSERT_EQ(rig.renderer.HeaderBandHeight, 16);
        ASSERT_EQ(rig.renderer.TextHeight, 160 - 16);
        rig.renderer.FrameTotal = 123;
        // With false no page of text goes into the frame, so only the header stands on the page
        // colour. The second argument is the number shown before FrameTotal.
        rig.renderer.ComposeFrame(false, 45);
        Image want(300, 200, kPage);
        const std::u16string number = u"45 / 123";  // 6 characters and 2 blanks: 70 wide
        // At the bottom the number starts 4 rows into the band, at row 168, and its 12 rows end at
        // the margin at 180. At the top it fills rows 20 to 31. In both cases the 14-row box loses
        // its last two rows.
        const int y = position == 1 ? 20 : 200 - 20 - 16 + 4;
        want.Text(20 + 260 / 2 - 70 / 2, y, number, kInk, 14, 1 << 20, 12);
        EXPECT_EQ(Difference(rig.renderer.FrameBitmap, want), "");
    }
}

TEST(VideoPageRenderer, FullInfoHeaderPlacesAuthorTitleNumberAndRule) {
    for (int position : {1, 2}) {
        SCOPED_TRACE(position);
        Rig rig(Prose({u"one"}));
        // The two author lines are trimmed and joined with "; ", as the check on AuthorLine
        // expects.
        rig.book.book.authors = QivWideString(u" Ann Bee\r\nCid Dee ");
        rig.book.book.title = QivWideString(u"A very long title that does not fit in the text width ");
        rig.Open(Frame(300, 200, 20, position, 1));
        EXPECT_EQ(rig.renderer.AuthorLine, u"Ann Bee; Cid Dee");
        // Two text lines of 16 rows, and 4 more that hold the rule and its spacing.
        ASSERT_EQ(rig.renderer.HeaderBandHeight, 2 * 16 + 4);
        rig.renderer.FrameTotal = 7;
        rig.renderer.ComposeFrame(false, 3);
        Image want(300, 200, kPage);
        const int y = position == 1 ? 20 : 200 - 20 - 36 + 4;
        want.Text(20, y, u"Ann Bee; Cid Dee", kInk, 12, 260);
        // The title is taken from the renderer, so this checks where it stands and that it is cut
        // at 260 columns, not how it was shortened.
        want.Text(20, y + 16, rig.renderer.TitleLine, kInk, 12, 260);
        want.Text(20 + 260 - 40, y, u"3 / 7", kInk);  // 40 wide
        // The rule lies on the side of the band that faces the text: rows 53 and 54 of a top band
        // ending at 56, and rows 145 and 146 of a bottom band starting at 144.
        const int r = position == 1 ? 20 + 36 - 3 : 200 - 20 - 36 + 1;
        want.Fill(20, r, 280, r + 2, kInk);
        EXPECT_EQ(Difference(rig.renderer.FrameBitmap, want), "");
    }
}

TEST(VideoPageRenderer, TextFrameSitsBelowATopHeaderAndAboveABottomOne) {
    for (int position : {0, 1, 2}) {
        SCOPED_TRACE(position);
        Rig rig(Prose(NumberedParagraphs(6, u"alpha beta gamma")));
        rig.Open(Frame(240, 200, 20, position, 0));
        // The page has to be drawn before the frame is composed, since ComposeFrame places the
        // finished text bitmap.
        rig.renderer.DrawScrollPage();
        rig.renderer.FrameTotal = 9;
        rig.renderer.ComposeFrame(true, 0);
        const int band = rig.renderer.HeaderBandHeight;
        const int top = position == 1 ? 20 + band : 20;
        Image want(240, 200, kPage);
        // Passing want as onto is sound although the result is assigned back to it, because
        // PaintedPage works on a copy.
        want = PaintedPage(*rig.renderer.Engine(), 200, rig.renderer.TextHeight, kPage, false, 20, top, &want);
        if (position != 0) {
            const int y = position == 1 ? 20 : 200 - 20 - band + 4;
            want.Text(20 + 100 - 20, y, u"0 / 9", kInk, 12, 1 << 20, band - 4);
        }
        EXPECT_EQ(Difference(rig.renderer.FrameBitmap, want), "");
    }
}

TEST(VideoPageRenderer, RefusesSizesABitmapCannotHold) {
    Rig rig(Prose({u"one"}));
    // The cases are refused for different reasons: 40000 columns are too many even with only 200
    // rows, 9000 x 9000 is too much in all, and margins of 60 in a picture of 100 leave a text
    // width of -20.
    for (const VideoFrameSettings& s : {Frame(40000, 200, 10), Frame(9000, 9000, 10), Frame(100, 100, 60)})
        EXPECT_THROW(rig.renderer.SetUpRun(s), std::invalid_argument);
}

}  // namespace
