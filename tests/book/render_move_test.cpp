// Line movement: the laid-out window, the screen lines, the wave items and the skin columns
// after random moves and jumps in every reading mode, the wave arithmetic step by step, and
// the edge cases of movement.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

std::vector<int> ScreenLineNumbers(const QivRenderParag& e) {
    std::vector<int> n;
    for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next) n.push_back(s->line->owner->number);
    return n;
}

int64_t ColumnsHeight(const QivRenderParag& e) {
    int64_t sum = 0;
    for (const QivSkinColumnObject* c = e.skinColumns.First; c; c = c->Next) sum += c->ScaledHeightValue;
    return sum;
}

bool InWindow(const QivRenderParag& e, const QivRenderLineObject* line) {
    for (QivRenderLineObject* l : AllLines(e))
        if (l == line) return true;
    return false;
}

bool InWindow(const QivRenderParag& e, const QivRenderWordObject* word) {
    for (QivRenderLineObject* l : AllLines(e))
        for (QivRenderWordObject* w = l->firstWord; w; w = w->next)
            if (w == word) return true;
    return false;
}

// Every word that rendering ahead must have done: text words of lines starting inside the bounds.
bool AllInBoundsRendered(const QivRenderParag& e) {
    for (QivRenderLineObject* l : AllLines(e)) {
        if (l->y < e.topBound || l->y >= e.bottomBound) continue;
        for (QivRenderWordObject* w = l->firstWord; w; w = w->next)
            if (!w->IsPicture() && !w->rendered) return false;
    }
    return true;
}

// What the lists must hold after any move: paragraphs in number order without gaps, lines
// stacked, the bounds covered (the view's edges without full layout) unless the text ends
// first, the screen lines and wave items of the mode, and a renderer on live objects.
void ExpectWindow(const QivRenderParag& e, bool full, const std::string& where) {
    ASSERT_NE(e.firstParag, nullptr) << where;
    const std::vector<QivRenderLineObject*> lines = AllLines(e);
    for (QivRenderParagObject* p = e.firstParag; p->next; p = p->next)
        ASSERT_EQ(p->next->number, p->number + 1) << where;
    for (size_t i = 1; i < lines.size(); i++) ASSERT_EQ(lines[i]->y, lines[i - 1]->Bottom()) << where << " line " << i;

    // In book page layout the screen lines run down the columns one under the other.
    const int64_t V = e.bookPageLayout && e.skinColumns.First ? ColumnsHeight(e) : e.viewHeight;
    // A paragraph is dropped once its content ends above the top bound: its spacing below and
    // the line interval may still reach into the bounds.
    const int64_t slack = e.paragraphSpacing + std::max(0, e.lineInterval);
    const QivRenderParagObject* first = e.firstParag;
    const QivRenderParagObject* last = e.lastParag;
    if (!first->first) {
    EXPECT_LE(first->firstLine->y, (full ? e.topBound : 0) + slack) << where;
    }
    if (!last->last) {
    EXPECT_GE(last->lastLine->Bottom(), full ? e.bottomBound : V) << where;
    }

    std::vector<const QivRenderLineObject*> screen, waves;
    for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next) {
        ASSERT_EQ(s->line->screenLine, s) << where;
        screen.push_back(s->line);
    }
    for (QivRenderScreenLineWave* w = e.firstWave; w; w = w->next) {
        ASSERT_EQ(w->line->waveItem, w) << where;
        waves.push_back(w->line);
    }
    std::vector<const QivRenderLineObject*> shown, crossing;
    for (const QivRenderLineObject* l : lines) {
        const int64_t top = l->ContentTopY();
        const int64_t bottom = l->ContentBottomY();
        if (!l->HasContent()) continue;
        if (e.readingMode == QivRenderParag::kWaveMode ? top >= 0 && top <= V : top >= 0 && bottom <= V)
            shown.push_back(l);
    }
    for (const QivRenderLineObject* l : lines)
        if (l->ContentBottomY() > 0 && l->ContentTopY() < V) crossing.push_back(l);
    if (e.readingMode == QivRenderParag::kWaveMode) {
        EXPECT_EQ(screen, shown) << where;
        EXPECT_EQ(waves, crossing) << where;
        bool found = e.firstWaveInView == nullptr;
        for (QivRenderScreenLineWave* w = e.firstWave; w; w = w->next) found |= w == e.firstWaveInView;
        EXPECT_TRUE(found) << where;
    } else if (e.bookPageLayout && e.skinColumns.First) {
        // The columns take a run of the lines in view, each inside its column.
        auto at = std::search(shown.begin(), shown.end(), screen.begin(), screen.end());
        EXPECT_TRUE(screen.empty() || at != shown.end()) << where;
        for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next) {
            ASSERT_NE(s->column, nullptr) << where;
            EXPECT_GE(s->columnY, 0) << where;
            EXPECT_LE(int64_t(s->columnY) + s->line->height, s->column->ScaledHeightValue) << where;
        }
        EXPECT_EQ(e.firstWave, nullptr) << where;
    } else {
        EXPECT_EQ(screen, shown) << where;
        EXPECT_EQ(e.firstWave, nullptr) << where;
    }
    if (e.renderLine) {
    EXPECT_TRUE(InWindow(e, e.renderLine)) << where;
    }
    if (e.renderWord) {
    EXPECT_TRUE(InWindow(e, e.renderWord)) << where;
    }
    if (e.allRendered) {
        EXPECT_TRUE(AllInBoundsRendered(e)) << where << ": reported done too early";
    }
    if (e.renderState >= 2) {
    EXPECT_NE(e.renderWord, nullptr) << where;
    }
}

// Prose of 0 to 40 words per stored paragraph, with pictures (some taller than the view),
// stanzas, paragraph marks and empty paragraphs.
void VariedBook(TextBuilder& b, std::mt19937& rng, int paragraphs) {
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    for (int p = 0; p < paragraphs; p++) {
        const int kind = pick(0, 9);
        if (kind == 0) {
            b.Number(1, uint32_t(pick(0, 2)));  // a picture
        } else if (kind == 1) {
            b.Style(8);  // a stanza
        } else if (kind == 2) {
            b.Break();  // empty
            continue;
        }
        const int words = pick(0, 40);
        for (int k = 0; k < words; k++) {
            if (k == words / 2 && kind == 3) b.Style(10);  // a paragraph mark
            b.Text(std::u16string(size_t(pick(1, 9)), char16_t(u'a' + pick(0, 25))));
            b.Spaces(1);
        }
        b.Break();
    }
}

uint64_t RandomPosition(std::mt19937_64& rng, const EngineBook& book, int paragraphs) {
    switch (rng() % 4) {
    case 0: return rng();  // any 64-bit value
    case 1: return MakePatchPosition(uint32_t(rng() % uint64_t(paragraphs + 5)), uint32_t(rng() % 40));
    default: return rng() % (book.TextEnd() + 10);
    }
}

TEST(RenderMove, RandomMovesAndJumpsKeepTheWindowWholeInEveryMode) {
    for (uint32_t seed = 1; seed <= 24; seed++) {
        std::mt19937 rng(seed);
        std::mt19937_64 wide(seed);
        auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
        const int paragraphs = 80;
        EngineBook book([&](TextBuilder& b) { VariedBook(b, rng, paragraphs); });
        QivRenderParag& e = book.engine;
        book.AddPicture(40, 30);
        book.AddPicture(90, 900);  // taller than any view here
        book.AddPicture(0, 50);
        e.readingMode = uint8_t(seed % 4);
        e.viewWidth = pick(60, 300);
        e.viewHeight = pick(60, 400);
        e.factor = pick(1, 4);
        e.screensKept = pick(0, 3);
        e.paragraphSpacing = pick(0, 6);
        e.lineInterval = pick(-5, 5);
        e.subPixelMode = pick(0, 1);
        e.extraPhases = pick(0, 3);
        e.smoothRows = pick(0, 2);
        e.bySections = seed % 5 == 0;
        if (seed % 4 == 1 && seed % 3 == 0) {
            e.bookPageLayout = 1;
            new QivSkinColumnObject(&e.skinColumns, 5, pick(40, 200), 0);
            new QivSkinColumnObject(&e.skinColumns, 150, pick(40, 200), 0);
        }
        FakeCounter counter;
        e.Prepare();
        const std::string name = "seed " + std::to_string(seed) + " mode " + std::to_string(e.readingMode);
        ExpectWindow(e, true, name);
        bool full = true;  // of the last move
        for (int step = 0; step < 300; step++) {
            const std::string where = name + " step " + std::to_string(step);
            switch (pick(0, 9)) {
            case 0:
                e.GoToPosition(RandomPosition(wide, book, paragraphs), pick(-300, 600));
                full = true;
                break;
            case 1: {
                const std::vector<QivRenderLineObject*> lines = AllLines(e);
                full = pick(0, 1);
                e.MoveLineTo(lines[size_t(pick(0, int(lines.size()) - 1))], pick(-900, 900), full);
                break;
            }
            case 2:
            case 3:
            case 4: {  // a scroll step
                QivRenderLineObject* line = e.firstScreenLine ? e.firstScreenLine->line : e.firstParag->firstLine;
                e.MoveLineTo(line, line->y + pick(-e.viewHeight, e.viewHeight / 2), true);
                full = true;
                break;
            }
            case 5:
            case 6:
                for (int k = pick(1, 200); k > 0; k--) e.RenderPending(pick(0, 2) == 0 ? 0 : 500);
                break;
            case 7: e.waveCatchUp = uint8_t(pick(0, 1)); break;
            case 8: e.positioned = uint8_t(pick(0, 1)); break;
            default:
                e.factor = pick(1, 4);
                e.Prepare();
                full = true;
                break;
            }
            ExpectWindow(e, full, where);
            if (HasFatalFailure() || HasFailure()) return;
        }
        // Rendering finishes the whole window, and only then reports so.
        ASSERT_GT(RenderAll(e), 0) << name;
        for (QivRenderLineObject* l : AllLines(e)) {
            if (l->y < e.topBound || l->y >= e.bottomBound) continue;
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next) {
                if (w->IsPicture()) {
                    EXPECT_FALSE(w->rendered) << name;
                    continue;
                }
                ASSERT_TRUE(w->rendered) << name;
                EXPECT_TRUE(w->phaseValid[0]) << name;
                EXPECT_EQ(w->glyphs[0].rowCount, l->contentBottom - l->contentTop) << name;
            }
        }
        EXPECT_TRUE(e.RenderPending(0)) << name;
    }
}

TEST(RenderMove, ScreenLinesAreTheLinesWhollyInView) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.Prepare();
    struct Case {
        int paragraph, y;
        std::vector<int> shown;
    } cases[] = {
        {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},    // line 9 now ends at 201
        {0, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},   // line 0 starts at -1
        {10, 50, {8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {0, 50, {0, 1, 2, 3, 4, 5, 6}},         // nothing is laid out above the first
        {29, -10, {}},                           // the last line above the view
        {29, 180, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
    };
    for (const Case& c : cases) {
        e.GoToPosition(book.ParagraphStart(c.paragraph), c.y);
        EXPECT_EQ(ScreenLineNumbers(e), c.shown) << c.paragraph << " at " << c.y;
    }
    // Moving the first line of the book below the view's top keeps the first paragraph.
    e.GoToPosition(0, 0);
    e.MoveLineTo(book.LineOf(0), 120, true);
    EXPECT_EQ(e.firstParag->number, 0);
    EXPECT_EQ(e.firstParag->firstLine->y, 120);
}

TEST(RenderMove, ALineTallerThanTheViewNeverGetsAScreenLine) {
    EngineBook book([](TextBuilder& b) {
        b.Text(u"above").Break();
        b.Number(1, 0).Break();
        b.Text(u"below").Break();
    });
    book.AddPicture(50, 1000);
    QivRenderParag& e = book.engine;
    e.pictureScale = 100;
    e.viewHeight = 50;  // a picture is held to the view's height, but to no less than 64
    e.Prepare();
    QivRenderLineObject* picture = e.FindParagraph(1)->firstLine;
    ASSERT_EQ(picture->contentBottom - picture->contentTop, 64);
    for (int y = -40; y <= 40; y++) {
        e.MoveLineTo(picture, y, true);
        EXPECT_EQ(picture->screenLine, nullptr) << y;
    }
}

TEST(RenderMove, WithoutFullLayoutOnlyTheBoundsDropParagraphs) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.Prepare();  // 0 .. 19 laid out: the window reaches 400
    // Moving down by 100 without full layout: nothing new above the view, and paragraphs
    // below the view stay as long as they start above the bottom bound.
    e.MoveLineTo(book.LineOf(0), 100, false);
    EXPECT_EQ(e.firstParag->number, 0);
    EXPECT_EQ(e.lastParag->number, 14);  // 14 starts at 380, 15 would start at the bound
    // Moving up by 150: nothing new is laid out below the view's bottom edge.
    e.MoveLineTo(book.LineOf(10), 50, false);
    EXPECT_EQ(e.firstParag->number, 0);
    EXPECT_EQ(e.lastParag->number, 17);  // 17 starts at 190 and reaches the bottom edge
}

TEST(RenderMove, SkinColumnsFillForwardAndBackward) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.bookPageLayout = 1;
    auto* left = new QivSkinColumnObject(&e.skinColumns, 10, 70, 0);
    auto* right = new QivSkinColumnObject(&e.skinColumns, 300, 50, 0);
    e.Prepare();
    struct Placed {
        int paragraph;
        QivSkinColumnObject* column;
        int x, y;
        bool operator==(const Placed&) const = default;
    };
    auto placed = [&] {
        std::vector<Placed> out;
        for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next)
            out.push_back({s->line->owner->number, s->column, s->columnX, s->columnY});
        return out;
    };
    // Positioned: three lines fill the left column from its top, two the right one.
    const std::vector<Placed> forward = {{0, left, 10, 0}, {1, left, 10, 20}, {2, left, 10, 40},
                                         {3, right, 300, 0}, {4, right, 300, 20}};
    EXPECT_EQ(placed(), forward);
    // Coming from below: the lines down to the columns' 120 rows fill them from the right
    // column's bottom; the first finds no room.
    e.positioned = 0;
    e.MoveLineTo(book.LineOf(0), 0, true);
    const std::vector<Placed> backward = {{1, left, 10, 10}, {2, left, 10, 30}, {3, left, 10, 50},
                                          {4, right, 300, 10}, {5, right, 300, 30}};
    EXPECT_EQ(placed(), backward);
    // A line that fits no column finds none.
    right->ScaledHeightValue = 10;
    left->ScaledHeightValue = 10;
    e.MoveLineTo(book.LineOf(0), 0, true);
    EXPECT_EQ(e.firstScreenLine, nullptr);
}

// An open book: two pages side by side, each nearly the view's height. The text runs on from
// the left page's foot to the right page's top, in both directions of travel.
TEST(RenderMove, SkinColumnsTallerTogetherThanTheViewAreAllFilled) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.bookPageLayout = 1;
    auto* left = new QivSkinColumnObject(&e.skinColumns, 10, 190, 0);
    auto* right = new QivSkinColumnObject(&e.skinColumns, 300, 190, 0);
    e.Prepare();
    auto columnOf = [&](int paragraph) -> QivSkinColumnObject* {
        for (QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next)
            if (s->line->owner->number == paragraph) return s->column;
        return nullptr;
    };
    EXPECT_EQ(ScreenLineNumbers(e), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(columnOf(8), left);
    EXPECT_EQ(columnOf(9), right);
    EXPECT_EQ(columnOf(17), right);
    // The page after: the first line not shown comes to the top of the left page.
    e.MoveLineTo(book.LineOf(18), 0, true);
    EXPECT_EQ(ScreenLineNumbers(e), (std::vector<int>{18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    EXPECT_EQ(columnOf(27), right);
    // From below, the right page's foot takes the last line in view, the left page's foot the
    // line before the right page's first; the first line finds no room.
    e.positioned = 0;
    e.MoveLineTo(book.LineOf(0), 0, true);
    EXPECT_EQ(ScreenLineNumbers(e).front(), 1);
    EXPECT_EQ(columnOf(18), right);
    EXPECT_EQ(columnOf(10), right);
    EXPECT_EQ(columnOf(9), left);
}

TEST(RenderMove, WaveStepsWrapTheTextAtTheBoundary) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.readingMode = QivRenderParag::kWaveMode;
    e.Prepare();
    using Item = std::pair<int, int>;  // paragraph, y on the screen (0x7FFFFFFF unset)
    auto items = [&] {
        std::vector<Item> out;
        for (QivRenderScreenLineWave* w = e.firstWave; w; w = w->next) out.push_back({w->line->owner->number, w->y});
        return out;
    };
    auto inView = [&] { return e.firstWaveInView ? e.firstWaveInView->line->owner->number : -1; };
    // Forward by 20: line 10 comes in at the top, lines 1 to 9 stay where they were.
    e.MoveLineTo(book.LineOf(0), -20, true);
    EXPECT_EQ(e.waveOffset, 20);
    EXPECT_EQ(e.waveExtra, 0);
    EXPECT_EQ(items(), (std::vector<Item>{{1, 20}, {2, 40}, {3, 60}, {4, 80}, {5, 100}, {6, 120}, {7, 140},
                                          {8, 160}, {9, 180}, {10, 0}}));
    EXPECT_EQ(inView(), 10);
    // Forward by another 20.
    e.MoveLineTo(book.LineOf(1), -20, true);
    EXPECT_EQ(e.waveOffset, 40);
    EXPECT_EQ(items(), (std::vector<Item>{{2, 40}, {3, 60}, {4, 80}, {5, 100}, {6, 120}, {7, 140}, {8, 160},
                                          {9, 180}, {10, 0}, {11, 20}}));
    // Back by 20: the offset gives it back.
    e.MoveLineTo(book.LineOf(2), 20, true);
    EXPECT_EQ(e.waveOffset, 20);
    // Eight more steps of 20 and one of 10 bring the boundary to the bottom: it wraps to 10.
    for (int k = 0; k < 8; k++) e.MoveLineTo(e.firstScreenLine->line, e.firstScreenLine->line->y - 20, true);
    EXPECT_EQ(e.waveOffset, 180);
    e.MoveLineTo(e.firstScreenLine->line, e.firstScreenLine->line->y - 30, true);
    EXPECT_EQ(e.waveOffset, 10);
    EXPECT_EQ(e.waveExtra, 0);

    // Back by more than the offset: the line that comes back appears at the boundary, which
    // moves to the view's bottom.
    e.GoToPosition(book.ParagraphStart(2), 0);  // a jump: the wave starts over
    EXPECT_EQ(e.waveOffset, 0);
    e.MoveLineTo(book.LineOf(2), -60, true);
    EXPECT_EQ(e.waveOffset, 60);
    e.MoveLineTo(book.LineOf(2), 20, true);
    EXPECT_EQ(e.waveOffset, 180);
    EXPECT_EQ(e.waveExtra, 0);
    EXPECT_EQ(book.LineOf(2)->y, 20);
    const std::vector<Item> back = items();
    ASSERT_GE(back.size(), 3u);
    EXPECT_EQ(back[0], (Item{1, 180}));
    EXPECT_EQ(back[1], (Item{2, 0}));
    EXPECT_EQ(back[2], (Item{3, 20}));
    EXPECT_EQ(inView(), 2);

    // A jump of more than half the view starts the wave over; catching up does not.
    e.MoveLineTo(book.LineOf(2), -120, true);
    EXPECT_EQ(e.waveOffset, 0);
    EXPECT_EQ(e.waveExtra, 0);
    e.waveCatchUp = 1;
    e.MoveLineTo(book.LineOf(10), book.LineOf(10)->y - 120, true);
    EXPECT_EQ(e.waveOffset, 120);
}

TEST(RenderMove, EveryMoveTellsTheView) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    int moves = 0;
    e.viewMoved = [](void* data) { ++*static_cast<int*>(data); };
    e.viewMovedData = &moves;
    e.Prepare();
    e.MoveLineTo(book.LineOf(3), 10, true);
    e.GoToPosition(book.ParagraphStart(20), 0);
    EXPECT_EQ(moves, 3);
}

TEST(RenderMove, ClearWordsDeletesTheWordsAndReleasesTheCaches) {
    ThirtyLines book;
    QivRenderParag& e = book.engine;
    e.Prepare();
    int released = 0;
    e.releaseLineCache = [](void* data, void* cache) {
        ++*static_cast<int*>(data);
        delete static_cast<int*>(cache);
    };
    e.releaseLineCacheData = &released;
    QivRenderLineObject* line = book.LineOf(2);
    line->drawCache[1] = new int(7);
    e.renderWord = line->firstWord;
    e.renderState = 5;
    line->ClearWords();
    EXPECT_EQ(line->firstWord, nullptr);
    EXPECT_EQ(line->wordCount, 0);
    EXPECT_EQ(line->drawCache[1], nullptr);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(e.renderWord, nullptr);
    EXPECT_EQ(e.renderState, 0);
}

}  // namespace
