// Two reading engines (the reading view's and the picture export's) are independent: each on
// a thread of its own may lay out and render the same book at once. Run under the QIV_TSAN
// build to see that nothing is shared unguarded.

#include <gtest/gtest.h>

#include <thread>

#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

void WriteProse(TextBuilder& b) {
    for (const std::u16string& line : RealProse()) {
        Prose(b, line);
        b.Break();
    }
}

// Each engine reads its own copy of the book file and draws on its own canvas.
void SetUpReader(EngineBook& book) {
    UseRealFont(book, "Liberation Serif", 18, 2);
    QivRenderParag& e = book.engine;
    e.subPixelMode = 1;
    e.extraPhases = 1;
    e.viewWidth = 400;
    e.viewHeight = 300;
}

// Lays the book out from the start, renders, scrolls through it and renders again.
void ReadThrough(EngineBook* book) {
    QivRenderParag& e = book->engine;
    e.Prepare();
    while (!e.RenderPending(0)) {
    }
    for (int step = 0; step < 40; step++) {
        QivRenderLineObject* line = e.firstScreenLine ? e.firstScreenLine->line : e.firstParag->firstLine;
        e.MoveLineTo(line, line->y - 37, true);
        while (!e.RenderPending(0)) {
        }
    }
}

TEST(RenderThreads, TwoEnginesLayOutAndRenderOneBookAtOnce) {
    platform::EnsureGuiApplication();  // on the main thread, before any font is made
    EngineBook first(WriteProse), second(WriteProse);
    SetUpReader(first);
    SetUpReader(second);
    std::thread a(ReadThrough, &first);
    std::thread b(ReadThrough, &second);
    a.join();
    b.join();
    // The same book, settings and moves: the same glyphs.
    const std::vector<QivRenderLineObject*> one = AllLines(first.engine), two = AllLines(second.engine);
    ASSERT_EQ(one.size(), two.size());
    ASSERT_GT(one.size(), 10u);
    for (size_t i = 0; i < one.size(); i++) {
        ASSERT_EQ(one[i]->y, two[i]->y);
        for (QivRenderWordObject *u = one[i]->firstWord, *v = two[i]->firstWord; u && v; u = u->next, v = v->next) {
            ASSERT_EQ(u->rendered, v->rendered);
            for (int k = 0; k < 4; k++) {
                ASSERT_EQ(u->glyphs[k].rowCount, v->glyphs[k].rowCount);
                ASSERT_EQ(u->glyphs[k].columnCount, v->glyphs[k].columnCount);
                for (int r = 0; r < u->glyphs[k].rowCount; r++)
                    ASSERT_TRUE(std::equal(u->glyphs[k].Row(r), u->glyphs[k].Row(r) + u->glyphs[k].columnCount,
                                           v->glyphs[k].Row(r)));
            }
        }
    }
}

}  // namespace
