// Letters on the screen and the step period at variable speed, on the thirty one-line
// paragraphs ("p0" .. "p29", lines 20 high, view 100 x 200) with pictures put on lines.

#include "view_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using namespace view_fixture;

// Ten screen lines of two letters, plus 2 each: 40 letters over 200 rows.
constexpr int kScreenLetters = 40;

TEST(ScreenLetters, ScreenLinesCountTheirLettersAndTheRowsTheyCover) {
    ViewRig rig;
    int32_t covered = -1;
    EXPECT_EQ(rig.view.letters().CountScreenLetters(&covered), kScreenLetters);
    EXPECT_EQ(covered, 200);
    EXPECT_EQ(rig.view.letters().CountScreenLetters(nullptr), kScreenLetters) << "the covered height may be absent";

    rig.book.engine.MoveLineTo(rig.book.LineOf(0), -10, true);  // "p0" half out of view
    EXPECT_EQ(rig.view.letters().CountScreenLetters(&covered), 9 * 4) << "only lines wholly in view";
}

TEST(ScreenLetters, WithoutScreenLinesOnlyPicturesCount) {
    ViewRig rig;
    QivRenderParag& e = rig.book.engine;
    while (e.firstScreenLine) delete e.firstScreenLine;
    int32_t covered = -1;
    EXPECT_EQ(rig.view.letters().CountScreenLetters(&covered), 0);
    const QivRenderLineObject* first = rig.book.LineOf(0);
    const QivRenderLineObject* last = rig.book.LineOf(9);
    EXPECT_EQ(covered, last->ContentBottomY() - first->ContentTopY()) << "the walk still measures the lines";
}

TEST(ScreenLetters, PicturesCountByTheirVisibleAreaAtTheImageSpeed) {
    for (const int speed : {0, 50, 100}) {
        SCOPED_TRACE(speed);
        ViewRig rig;
        rig.options.CharsPerSecImage = speed;
        rig.view.letters().lettersPerPixel = 0.25;
        QivRenderLineObject* line = rig.book.LineOf(4);
        line->pictureWidth = 30;
        line->pictureHeight = 20;
        const double area = double(line->contentBottom - line->contentTop) * 30;
        const double factor = std::pow(10.0, (50.0 - speed) / 50.0);
        EXPECT_EQ(rig.view.letters().CountScreenLetters(nullptr), int(std::trunc(kScreenLetters + area * factor * 0.25)));
    }
}

TEST(ScreenLetters, AnImageSpeedOutsideTheTableTakesTheAreaAsItIs) {
    ViewRig rig;
    rig.options.CharsPerSecImage = 101;
    QivRenderLineObject* line = rig.book.LineOf(4);
    line->pictureWidth = 30;
    line->pictureHeight = 20;
    EXPECT_EQ(rig.view.letters().CountScreenLetters(nullptr), kScreenLetters + (line->contentBottom - line->contentTop) * 30);
}

// A picture line of a paragraph that starts above the view adds only what shows of it: the
// part above the view is no negative area.
TEST(ScreenLetters, APictureAboveTheViewCountsNothing) {
    render_fixture::EngineBook book([](text_fixture::TextBuilder& b) {
        render_fixture::Prose(b, u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll");
        b.Break();
        for (int i = 0; i < 20; i++) b.Text(u"x").Break();
    });
    book.engine.Prepare();
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    ReadingView view(host.Hosts(), book.engine, options, surface);
    QivRenderParag& e = book.engine;
    e.GoToPosition(0, 0);
    QivRenderLineObject* first = e.firstParag->firstLine;
    ASSERT_GE(e.firstParag->lineCount, 4);
    e.MoveLineTo(first, -2 * first->height, true);  // two lines above the view
    options.CharsPerSecImage = 50;                   // a picture pixel counts as a letter
    const int32_t plain = view.letters().CountScreenLetters(nullptr);
    QivRenderLineObject* shown = first->next->next;  // the first line in view
    shown->pictureWidth = 50;
    shown->pictureHeight = shown->height;
    const int32_t withShown = view.letters().CountScreenLetters(nullptr);
    EXPECT_EQ(withShown, plain + (shown->contentBottom - shown->contentTop) * 50);
    first->pictureWidth = 50;
    first->pictureHeight = first->height;
    EXPECT_EQ(view.letters().CountScreenLetters(nullptr), withShown);
}

TEST(ScreenLetters, ThePeriodPassesTheScreensLettersAtTheCharactersPerSecond) {
    ViewRig rig;
    rig.options.ConstantSpeed = 0;
    rig.options.CharsPerSec = 10;
    rig.view.frameLoop().UpdateStepPeriod();
    // 40 letters in 4 s over 200 rows: 1/50 s a row.
    EXPECT_EQ(rig.view.stepTiming().stepPeriod, kFrequency * 40 / (200 * 10));
}

// The fallbacks and guards of the period: every case keeps it at 1 or more and in 64 bits.
TEST(ScreenLetters, PeriodGuards) {
    struct Case {
        const char* what;
        bool laidOut;
        int32_t letterHeight;
        int32_t cps;
        int aWidth;  // 0: "A" measures nothing
        int64_t expected;
    };
    // Without lines: half the "A"s across the 100-pixel view (10 wide: 5), at least CPS / 2.
    const Case cases[] = {
        {"nothing laid out, letter height 0", false, 0, 30, 10, kFrequency * 15 / 30},
        {"nothing laid out, CPS 0", false, 0, 0, 10, kFrequency * 5},
        {"nothing laid out, negative CPS", false, 1, -7, 10, kFrequency * 5},
        {"A 0 wide", false, 1, 0, 0, kFrequency * 50},
        {"huge CPS", true, 1, INT32_MAX, 10, kFrequency * (INT32_MAX >> 1) / (int64_t(200) * INT32_MAX)},
        {"huge CPS, nothing laid out", false, 1, INT32_MAX, 10, kFrequency * (INT32_MAX >> 1) / INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FixedMetrics metrics = render_fixture::KnownWidths();
        metrics.widths[u'A'] = c.aWidth;
        render_fixture::ThirtyLines book;
        book.Canvas().SetFixedMetrics(metrics);
        QivOptions options;
        FakeHost host;
        TQivScroll surface;
        ReadingView view(host.Hosts(), book.engine, options, surface);
        KnownTiming timing(kFrequency, kShortestWait);
        if (c.laidOut)
            book.engine.GoToPosition(0, 0);
        else
            book.engine.DeleteParagraphs();
        view.letters().letterHeight = c.letterHeight;
        options.CharsPerSec = c.cps;
        view.frameLoop().UpdateStepPeriod();
        EXPECT_EQ(view.stepTiming().stepPeriod, std::max<int64_t>(c.expected, 1));
    }
}

TEST(ScreenLetters, AHugePeriodIsHeldSoTheLoopsSumsStayIn64Bits) {
    ViewRig rig;
    KnownTiming timing(int64_t(1) << 40, kShortestWait);
    rig.book.engine.DeleteParagraphs();
    rig.options.CharsPerSec = 1;
    rig.view.letters().letterHeight = 1;
    rig.book.engine.viewWidth = INT32_MAX;  // a very wide fallback count
    rig.view.frameLoop().UpdateStepPeriod();
    EXPECT_GE(rig.view.stepTiming().stepPeriod, 1);
    EXPECT_LE(rig.view.stepTiming().stepPeriod, int64_t(1) << 60);
    EXPECT_GT(rig.view.stepTiming().stepBase + 2 * rig.view.stepTiming().stepPeriod, rig.view.stepTiming().stepBase);
}

}  // namespace
