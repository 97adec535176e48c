// The reading engine's set-up, positioning and placement of the laid-out window, and its owned
// lists, on the canvas of known widths.

#include <gtest/gtest.h>

#include "book/options.h"
#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

std::vector<int> Numbers(const QivRenderParag& e) {
    std::vector<int> numbers;
    for (QivRenderParagObject* p = e.firstParag; p; p = p->next) numbers.push_back(p->number);
    return numbers;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; i++) v.push_back(i);
    return v;
}

// Every laid-out line starts where the one above it ends.
void ExpectStacked(const QivRenderParag& e) {
    const std::vector<QivRenderLineObject*> lines = AllLines(e);
    for (size_t i = 1; i < lines.size(); i++) EXPECT_EQ(lines[i]->y, lines[i - 1]->Bottom()) << "line " << i;
}

TEST(RenderPosition, GoesToThePositionAndFillsTheWindow) {
    struct Case {
        const char* name;
        std::function<uint64_t(const ThirtyLines&)> position;
        int offset;
        int number;  // of the paragraph whose line stands at the offset
        std::vector<int> laidOut;
    } cases[] = {
        {"the start", [](const ThirtyLines&) { return 0; }, 0, 0, Range(0, 19)},
        {"a paragraph", [](const ThirtyLines& b) { return b.ParagraphStart(10); }, 50, 10, Range(0, 27)},
        {"inside a paragraph", [](const ThirtyLines& b) { return b.ParagraphStart(10) + 2; }, 50, 10, Range(0, 27)},
        // The paragraph numbered count - 1 has no end entry: empty, final, one empty line.
        {"the end", [](const ThirtyLines& b) { return b.TextEnd(); }, 0, 30, Range(20, 30)},
        {"past the end", [](const ThirtyLines& b) { return b.TextEnd() + 1000; }, 0, 30, Range(20, 30)},
        {"a patch position of a paragraph beyond the index",
         [](const ThirtyLines&) { return MakePatchPosition(1000, 0); }, 0, 30, Range(20, 30)},
        {"the first line below the view top", [](const ThirtyLines&) { return 0; }, 100, 0, Range(0, 14)},
    };
    for (const Case& c : cases) {
        ThirtyLines book;
        book.engine.GoToPosition(c.position(book), c.offset);
        ASSERT_NE(book.LineOf(c.number), nullptr) << c.name;
        EXPECT_EQ(book.LineOf(c.number)->y, c.offset) << c.name;
        EXPECT_EQ(Numbers(book.engine), c.laidOut) << c.name;
        ExpectStacked(book.engine);
    }
    ThirtyLines book;
    book.engine.GoToPosition(book.TextEnd(), 0);
    const QivRenderParagObject* end = book.engine.lastParag;
    EXPECT_TRUE(end->last);
    EXPECT_EQ(end->start, 0u);
    EXPECT_EQ(end->lineCount, 1);
    EXPECT_EQ(end->firstLine->wordCount, 0);
}

TEST(RenderPosition, NothingHappensWithoutAPositionOrAnIndex) {
    ThirtyLines book;
    book.engine.GoToPosition(kPositionUnset, 0);
    EXPECT_EQ(book.LineOf(0)->y, 0);
    book.engine.DeleteParagraphs();
    book.engine.paragraphs.Clear();
    book.engine.positioned = 0;
    book.engine.GoToPosition(0, 0);
    EXPECT_EQ(book.engine.firstParag, nullptr);
    EXPECT_EQ(book.engine.positioned, 1);
    book.engine.GoToPosition(MakePatchPosition(3, 0), 0);
    EXPECT_EQ(book.engine.firstParag, nullptr);
}

// Paragraph 1 holds three words of 8 letters, one line each; paragraph 2 is edited into three
// such words too.
struct ThreeLineParagraphs : EngineBook {
    ThreeLineParagraphs() : EngineBook([](TextBuilder& b) {
        b.Text(u"first").Break();
        Prose(b, u"aaaaaaaa bbbbbbbb cccccccc");
        b.Break();
        b.Text(u"stored").Break();
        b.Text(u"last").Break();
    }) {
        TextBuilder patch;
        Prose(patch, u"xxxxxxxx yyyyyyyy zzzzzzzz");
        const std::vector<uint8_t> bytes = patch.Bytes();
        engine.patches.SetChildBinary(2, bytes.data(), uint32_t(bytes.size()));
        engine.Prepare();
    }
    // The index of the line of paragraph n that GoToPosition put at y = 30.
    int LineAt30(int n) {
        int i = 0;
        for (QivRenderLineObject* l = engine.FindParagraph(n)->firstLine; l; l = l->next, i++)
            if (l->y == 30) return i;
        return -1;
    }
};

TEST(RenderPosition, SelectsTheLineThatHoldsThePosition) {
    // Atoms of paragraph 1 from its start s: "aaaaaaaa" at s (17 bytes), a space, "bbbbbbbb"
    // at s + 18, a space, "cccccccc" at s + 36, the break at s + 53.
    struct Case {
        const char* name;
        int paragraph;
        std::function<uint64_t(const ThreeLineParagraphs&)> position;
        int line;
    } cases[] = {
        {"the start", 1, [](const ThreeLineParagraphs& b) { return b.ParagraphStart(1); }, 0},
        {"the second word", 1, [](const ThreeLineParagraphs& b) { return b.ParagraphStart(1) + 18; }, 1},
        {"the third word", 1, [](const ThreeLineParagraphs& b) { return b.ParagraphStart(1) + 36; }, 2},
        {"the trailing break", 1, [](const ThreeLineParagraphs& b) { return b.ParagraphStart(1) + 53; }, 2},
        // Bookmarks keep an edited paragraph's start: its first line, not its last.
        {"an edited paragraph's start", 2, [](const ThreeLineParagraphs& b) { return b.ParagraphStart(2); }, 0},
        {"inside the edit", 2, [](const ThreeLineParagraphs&) { return MakePatchPosition(2, 18); }, 1},
        {"the edit's start", 2, [](const ThreeLineParagraphs&) { return MakePatchPosition(2, 0); }, 0},
    };
    for (const Case& c : cases) {
        ThreeLineParagraphs book;
        book.engine.GoToPosition(c.position(book), 30);
        EXPECT_EQ(book.LineAt30(c.paragraph), c.line) << c.name;
    }
    ThreeLineParagraphs book;
    EXPECT_EQ(LineTexts(book.engine.FindParagraph(2))[1], (std::vector<std::u16string>{u"yyyyyyyy"}));
}

TEST(RenderPosition, APatchPositionLaidOutBySectionsGoesToItsSection) {
    ThirtyLines book;
    book.SectionsAt({0, 10, 20});
    book.engine.bySections = 1;
    book.engine.Prepare();
    // Section 1 is "p10" .. "p19", three to a line: paragraph 15 begins on its second line.
    book.engine.GoToPosition(MakePatchPosition(15, 0), 0);
    EXPECT_EQ(book.LineOf(1)->y, -20);
    EXPECT_EQ(Texts(book.LineOf(1)->next), (std::vector<std::u16string>{u"p13", u"p14", u"p15"}));
    book.engine.GoToPosition(MakePatchPosition(500, 0), 0);
    EXPECT_EQ(book.engine.lastParag->number, 3) << "beyond the index: the end";
}

TEST(RenderPosition, PrepareAfterAFontChangeKeepsTheTopLine) {
    // 30 paragraphs of four 6-letter words: 60 wide, one word per line; with 7-wide letters
    // (42) two words fit a line.
    EngineBook book([](TextBuilder& b) {
        for (int i = 0; i < 30; i++) {
            Prose(b, u"aaaaaa bbbbbb cccccc dddddd");
            b.Break();
        }
    });
    QivRenderParag& e = book.engine;
    e.Prepare();
    const uint64_t third = book.ParagraphStart(10) + 2 * 14;  // "cccccc"
    e.GoToPosition(third, 0);
    QivRenderLineObject* top = FindLineAt(e.FindParagraph(10), third);
    ASSERT_EQ(top->y, 0);
    EXPECT_EQ(Texts(top), (std::vector<std::u16string>{u"cccccc"}));
    ASSERT_NE(top->screenLine, nullptr);
    ASSERT_EQ(e.firstScreenLine, top->screenLine);

    platform::FixedMetrics narrow = KnownWidths();
    narrow.charWidth = 7;
    book.Canvas().SetFixedMetrics(narrow);
    e.Prepare();
    top = FindLineAt(e.FindParagraph(10), third);
    EXPECT_EQ(top->y, 0);
    EXPECT_EQ(Texts(top), (std::vector<std::u16string>{u"cccccc", u"dddddd"}));
    ASSERT_NE(e.firstScreenLine, nullptr);
    EXPECT_EQ(e.firstScreenLine->line, top) << "the old screen line went with its line";
}

TEST(RenderPlace, CanScrollUntilTheEndsReachTheOtherEdge) {
    struct Case {
        const char* name;
        bool atEnd;
        int offset;
        bool backward, forward;
    } cases[] = {
        {"start at the top", false, 0, true, true},
        {"start at the bottom edge", false, 200, false, true},
        {"end at pitch / 20", true, 1, true, false},
        {"end below it", true, 2, true, true},
    };
    for (const Case& c : cases) {
        ThirtyLines book;
        book.engine.GoToPosition(c.atEnd ? book.TextEnd() : 0, c.offset);
        EXPECT_EQ(book.engine.CanScroll(true), c.backward) << c.name;
        EXPECT_EQ(book.engine.CanScroll(false), c.forward) << c.name;
    }
    QivRenderParag empty;
    EXPECT_FALSE(empty.CanScroll(true));
    EXPECT_FALSE(empty.CanScroll(false));
}

TEST(RenderPlace, MovingFillsAndDropsByTheBounds) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.GoToPosition(0, 0);
    // Paragraph 15 to the top: 14 .. 5 above (5 ends at -180), 4 ends at the top bound and goes.
    e.MoveLineTo(book.LineOf(15), 0, true);
    EXPECT_EQ(Numbers(e), Range(5, 29));
    ExpectStacked(e);
    // Back to the start.
    e.MoveLineTo(book.LineOf(5), 0, true);
    EXPECT_EQ(Numbers(e), Range(0, 24));
    ExpectStacked(e);
}

TEST(RenderPlace, WithoutFullLayoutOnlyTheViewIsLaidOut) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.DeleteParagraphs();
    auto* p = new QivRenderParagObject(&e, 10);
    // Paragraph 10 at 50: down to the view bottom (17 starts at 190), up to the view top (7
    // starts at -10).
    e.MoveLineTo(p->firstLine, 50, false);
    EXPECT_EQ(Numbers(e), Range(7, 17));
    ExpectStacked(e);
}

TEST(RenderPlace, TheEndOfTheTextMovesWithTheRest) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.GoToPosition(book.TextEnd(), 0);
    ASSERT_FALSE(e.CanScroll(false));
    // The text moves down by 100: the empty end paragraph follows paragraph 29.
    e.MoveLineTo(book.LineOf(25), 0, true);
    EXPECT_EQ(book.LineOf(30)->y, book.LineOf(29)->Bottom());
    EXPECT_TRUE(e.CanScroll(false));
    ExpectStacked(e);
}

TEST(RenderSetup, MarginsGiveWayToEightOfTheWidestCharacters) {
    struct Case {
        int viewWidth, marginSetting, factor, widest;
        int margin, left, width, pitch;
    } cases[] = {
        // 120 < 240 and 240 is not below 200: no margin.
        {100, 20, 2, 30, 0, 0, 200, 12},
        // 120 < 160: (200 - 160) / 4.
        {100, 20, 2, 20, 10, 20, 160, 12},
        {100, 5, 1, 10, 5, 5, 90, 20},
        {100, 5, 4, 10, 5, 20, 360, 8},
    };
    for (const Case& c : cases) {
        platform::FixedMetrics m = KnownWidths();
        m.charWidth = c.widest;
        EngineBook book(nullptr, m);
        QivRenderParag& e = book.engine;
        e.viewWidth = c.viewWidth;
        e.marginSetting = c.marginSetting;
        e.factor = c.factor;
        e.Prepare();
        EXPECT_EQ(e.margin, c.margin) << c.widest;
        EXPECT_EQ(e.textLeft, c.left) << c.widest;
        EXPECT_EQ(e.textWidth, c.width) << c.widest;
        EXPECT_EQ(e.linePitch, c.pitch) << c.widest;
        EXPECT_EQ(e.spaceWidth, 5);
        EXPECT_EQ(e.maxCharWidth, c.widest);
    }
}

TEST(RenderSetup, PrepareHoldsTheSettingsItDividesAndRepeatsBy) {
    EngineBook book;
    QivRenderParag& e = book.engine;
    struct Case {
        int factor, phases, spacing, indent, scale, screens;
        int heldFactor, heldPhases, heldSpacing, heldIndent, heldScale, top, bottom;
    } cases[] = {
        {0, -1, -5, -3, -10, -2, 1, 0, 0, 0, 0, 0, 200},
        {9, 7, 8, 4, 300, 2, 4, 3, 8, 4, 300, -400, 600},
    };
    for (const Case& c : cases) {
        e.factor = c.factor;
        e.extraPhases = c.phases;
        e.paragraphSpacing = c.spacing;
        e.indent = c.indent;
        e.pictureScale = c.scale;
        e.screensKept = c.screens;
        e.Prepare();
        EXPECT_EQ(e.factor, c.heldFactor);
        EXPECT_EQ(e.extraPhases, c.heldPhases);
        EXPECT_EQ(e.paragraphSpacing, c.heldSpacing);
        EXPECT_EQ(e.indent, c.heldIndent);
        EXPECT_EQ(e.pictureScale, c.heldScale);
        EXPECT_EQ(e.topBound, c.top);
        EXPECT_EQ(e.bottomBound, c.bottom);
    }
}

TEST(RenderSetup, PrepareSizesTheGlyphBitmaps) {
    EngineBook book;
    QivRenderParag& e = book.engine;
    e.factor = 2;
    e.Prepare();
    // Pitch (16 + 8) / 2 = 12, slant (12 + 5) / 3 = 5; rows max(4, ceil(24 / 2)) = 12.
    EXPECT_EQ(e.glyphBitmap.Width(), (100 + 5) * 2);
    EXPECT_EQ(e.glyphBitmap.Height(), 12 * 2);
    EXPECT_EQ(e.glyphMatrix->rowCount, 24);
    EXPECT_EQ(e.reductionRow.Size(), 100 * 24);
    EXPECT_EQ(e.shadowBitmap.Width(), 5 + 100 + 1);
}

TEST(RenderSetup, CopiesTheCurrentLayoutsSettings) {
    QivOptions o;
    o.QualityPriority = 1;
    o.ScrollTextFormat = 1;
    o.ScrollAlign = 2;
    o.ScrollAntialiasing = 3;
    o.BookTextFormat = 0;
    o.BookProportional = 0;
    o.BookSpaces = 0;
    o.BookHyphen = 1;
    o.BookAlign = 1;
    o.BookAntialiasing = 1;
    QivRenderParag e;
    e.CopyLayoutSettings(o);
    EXPECT_EQ(e.bySections, 0);
    EXPECT_EQ(e.alignment, 2);
    EXPECT_EQ(e.factor, 4);
    o.BookMode = 1;
    e.CopyLayoutSettings(o);
    EXPECT_EQ(e.bySections, 1);
    EXPECT_EQ(e.proportional, 0);
    EXPECT_EQ(e.reformat, 0);
    EXPECT_EQ(e.joinHyphens, 1);
    EXPECT_EQ(e.alignment, 1);
    EXPECT_EQ(e.factor, 2);
    // Every cache choice the settings offer has its screen count; others count as the first.
    const int32_t screens[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};
    for (int choice = -1; choice <= 16; choice++) {
        o.CacheSize = choice;
        e.CopyLayoutSettings(o);
        EXPECT_EQ(e.screensKept, choice >= 0 && choice < 16 ? screens[choice] : 1) << choice;
    }
}

TEST(RenderSetup, TablesOfTheConstructor) {
    QivRenderParag e;
    // min(255, floor(i / 3 + 0.5))
    const std::pair<int, int> division[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {764, 255}, {767, 255}};
    for (auto [i, v] : division) EXPECT_EQ(e.divisionTable[i], v) << i;
    struct Blend {
        int i, j, v;
    } blend[] = {{0, 200, 0}, {255, 255, 255 * 256}, {-255, 255, -255 * 256}, {100, 128, 50 * 256},
                 {-100, 128, -50 * 256}, {1, 126, 0}, {1, 127, 256}};
    for (const Blend& b : blend) EXPECT_EQ(e.Blend(b.i, b.j), b.v) << b.i << "," << b.j;
    EXPECT_EQ(e.screensKept, 1);
    EXPECT_EQ(e.indent, 8);
    EXPECT_EQ(e.pictureScale, 200);
    EXPECT_EQ(e.factor, 1);
    EXPECT_TRUE(e.reformat && e.prepared && e.positioned);
}

TEST(RenderSetup, BookmarksKeepAnEditedParagraphsStartFromTheRawIndex) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.bookmarks.AddFoundDuplicate(int64_t(MakePatchPosition(4, 9)), QivWideString(u"four"));
    e.bookmarks.AddFoundDuplicate(int64_t(MakePatchPosition(4000, 9)), QivWideString(u"none"));
    ASSERT_EQ(e.bookmarks.count, 2);
    EXPECT_EQ(e.bookmarks.first->Position, 0);
    EXPECT_EQ(uint64_t(e.bookmarks.last->Position), book.ParagraphStart(4));
}

TEST(RenderSetup, ClearForgetsTheBook) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.options.FindOrAddChild(kChapterRecordId);
    e.Prepare();
    ASSERT_NE(e.chapters, nullptr);
    e.bookmarks.AddFoundDuplicate(5, QivWideString(u"x"));
    e.Clear();
    EXPECT_EQ(e.firstParag, nullptr);
    EXPECT_EQ(e.chapters, nullptr);
    EXPECT_EQ(e.textStream, nullptr);
    EXPECT_EQ(e.paragraphs.count, 0);
    EXPECT_EQ(e.sections.count, 0);
    EXPECT_EQ(e.bookmarks.count, 0);
    e.GoToPosition(0, 0);
    EXPECT_EQ(e.firstParag, nullptr);
}

// ---- owned lists --------------------------------------------------------------------------

void CountRelease(void* data, void* cache) {
    ++*static_cast<int*>(data);
    delete static_cast<int*>(cache);
}

TEST(RenderObjects, DeletingWordsMovesTheRangeAndTheRenderer) {
    EngineBook book([](TextBuilder& b) { b.Text(u"A").Spaces(1).Text(u"bb").Spaces(1).Text(u"cc").Break(); });
    QivRenderParag& e = book.engine;
    e.Prepare();
    QivRenderLineObject* line = e.firstParag->firstLine;
    std::vector<QivRenderWordObject*> w = Words(line);
    ASSERT_EQ(w.size(), 3u);
    e.rangeFirst = w[1];
    e.rangeLast = w[2];
    e.renderWord = w[2];
    e.renderState = 7;
    delete w[1];
    EXPECT_EQ(e.rangeFirst, w[2]);
    EXPECT_EQ(line->wordCount, 2);
    delete w[2];
    EXPECT_EQ(e.rangeLast, w[0]);
    EXPECT_EQ(e.renderWord, nullptr);
    EXPECT_EQ(e.renderState, 0);
}

TEST(RenderObjects, RenderedCountsFollowTheWords) {
    EngineBook book([](TextBuilder& b) { b.Text(u"A").Spaces(1).Text(u"bb").Spaces(1).Text(u"cc").Break(); });
    QivRenderParag& e = book.engine;
    e.Prepare();
    QivRenderParagObject* p = e.firstParag;
    QivRenderLineObject* line = p->firstLine;
    std::vector<QivRenderWordObject*> w = Words(line);
    w[0]->rendered = w[1]->rendered = 1;
    line->renderedWords = 2;
    delete w[2];  // the one not yet rendered: now the line is
    EXPECT_EQ(p->renderedLines, 1);
    delete w[1];
    EXPECT_EQ(line->renderedWords, 1);
    EXPECT_EQ(p->renderedLines, 1);
    new QivRenderWordObject(line);
    EXPECT_EQ(p->renderedLines, 0);
}

TEST(RenderObjects, DeletingALineTakesItsScreenLineWaveItemAndCaches) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    int released = 0;
    e.releaseLineCache = CountRelease;
    e.releaseLineCacheData = &released;
    while (e.firstScreenLine) delete e.firstScreenLine;  // only the one made here
    QivRenderLineObject* line = book.LineOf(3);
    new QivRenderScreenLine(line);
    new QivRenderScreenLineWave(line);
    e.firstWaveInView = line->waveItem;
    line->drawCache[0] = new int(1);
    line->drawCache[1] = new int(2);
    e.renderLine = line;
    delete line;
    EXPECT_EQ(e.firstScreenLine, nullptr);
    EXPECT_EQ(e.firstWave, nullptr);
    EXPECT_EQ(e.firstWaveInView, nullptr);
    EXPECT_EQ(e.renderLine, nullptr);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(book.engine.FindParagraph(3)->lineCount, 0);
}

TEST(RenderObjects, ScreenLinesStayInVerticalOrder) {
    ThirtyLines book;
    auto order = [&] {
        std::vector<int> n;
        for (QivRenderScreenLine* s = book.engine.firstScreenLine; s; s = s->next) n.push_back(s->line->owner->number);
        return n;
    };
    while (book.engine.firstScreenLine) delete book.engine.firstScreenLine;
    new QivRenderScreenLine(book.LineOf(5));
    new QivRenderScreenLine(book.LineOf(6));  // after its previous line's
    new QivRenderScreenLine(book.LineOf(4));  // before its next line's
    new QivRenderScreenLine(book.LineOf(9));  // after every one above it
    new QivRenderScreenLine(book.LineOf(1));
    new QivRenderScreenLine(book.LineOf(8));  // before its next line's
    EXPECT_EQ(order(), (std::vector<int>{1, 4, 5, 6, 8, 9}));
}

}  // namespace
