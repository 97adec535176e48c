// The progress and navigation bars on the surface's pixels: what they show, that a growing
// progress bar repaints and flushes only its new rows, the cursor's rules, resizing, and that
// settings or bookmarks from outside never write outside the surface.

#include "parts_fixture.h"
#include "pixel_fixture.h"
#include "view_fixture.h"

#include <QApplication>
#include <QPaintEvent>

#include <gtest/gtest.h>

namespace {

using namespace view_fixture;
using pixel_fixture::PixelAt;

constexpr platform::Color kSentinel = platform::RgbColor(1, 2, 3);

// Records the rectangles the surface repaints.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& w) { w.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    std::vector<QRect> rects;
};

// The view 100 wide, a progress bar 8 wide (columns 100 .. 107) and a navigation bar 12 wide
// (108 .. 119), in page mode, rows as given.
struct BarRig : ViewRig {
    explicit BarRig(int rows = 200) {
        book.engine.viewHeight = rows;
        book.engine.Prepare();
        book.engine.readingMode = QivRenderParag::kPageMode;
        book.engine.GoToPosition(0, 0);
        surface.resize(120, rows);
        surface.progressBarWidth = 8;
        surface.navigationBarWidth = 12;
        surface.barAreaWidth = 20;
        surface.show();
        QApplication::processEvents();
        options.ProgressBarColor = platform::RgbColor(255, 255, 255);
        options.ProgressBarBackColor = platform::RgbColor(0, 80, 80);
        options.NavigationBarBackColor = platform::RgbColor(64, 128, 128);
        options.NavigationBarCursorColor = platform::RgbColor(250, 250, 250);
        options.NavigationBarBookmarkColor = platform::RgbColor(255, 0, 0);
    }
    // The page shown for `seconds` of `time`.
    void PageTime(double seconds, long double time) {
        view.pageTime().Restart();
        view.pageTime().stopwatch.start -= int64_t(seconds * kFrequency);
        view.pageTime().displayTime = time;
    }
    platform::Color At(int x, int y) { return PixelAt(surface.Pixels(), x, y); }
    // The rows of column x that hold colour c.
    std::vector<int> Rows(int x, platform::Color c) {
        std::vector<int> rows;
        for (int y = 0; y < surface.Pixels().Height(); ++y)
            if (At(x, y) == c) rows.push_back(y);
        return rows;
    }
    void Mark(const platform::Rect& r) { pixel_fixture::FillRect(surface.Pixels(), r, kSentinel); }
};

TEST(ProgressBar, HalfTheTimeFillsHalfTheBar) {
    BarRig rig(600);
    rig.PageTime(5, 10);
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), true);
    EXPECT_EQ(rig.At(100, 299), platform::Color(rig.options.ProgressBarColor));
    EXPECT_EQ(rig.At(107, 300), platform::Color(rig.options.ProgressBarBackColor));
    EXPECT_EQ(rig.Rows(103, rig.options.ProgressBarColor).size(), 300u);
    EXPECT_EQ(rig.surface.lastProgressBarState, 300);
    EXPECT_EQ(rig.At(108, 0), platform::Color(0)) << "the navigation bar's columns are not its";
}

TEST(ProgressBar, GrowingPaintsOnlyTheNewRowsShrinkingAll) {
    BarRig rig(600);
    rig.PageTime(5, 10);
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), true);
    rig.Mark({100, 0, 108, 600});
    PaintRecorder recorder(rig.surface);
    rig.clock.now += kFrequency;  // 6 s of 10: row 360
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), false);
    EXPECT_EQ(rig.Rows(104, rig.options.ProgressBarColor), [] {
        std::vector<int> rows;
        for (int y = 300; y < 360; ++y) rows.push_back(y);
        return rows;
    }());
    EXPECT_EQ(rig.Rows(104, kSentinel).size(), 540u) << "nothing else touched";
    ASSERT_EQ(recorder.rects.size(), 1u);
    EXPECT_EQ(recorder.rects[0], QRect(100, 300, 8, 60)) << "only the new rows flushed";

    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), false);
    EXPECT_EQ(recorder.rects.size(), 1u) << "unchanged: nothing painted";

    rig.PageTime(1, 10);  // a new page: row 60
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), false);
    EXPECT_EQ(rig.Rows(104, rig.options.ProgressBarColor).size(), 60u);
    EXPECT_EQ(rig.Rows(104, rig.options.ProgressBarBackColor).size(), 540u);
    EXPECT_TRUE(rig.Rows(104, kSentinel).empty());

    rig.view.pageTime().displayTime = 0;
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), false);
    EXPECT_EQ(rig.Rows(104, rig.options.ProgressBarBackColor).size(), 600u) << "no page time: background";
    EXPECT_EQ(rig.surface.lastProgressBarState, -1);
}

TEST(ProgressBar, OnlyInBookViewAndThePageModes) {
    BarRig rig;
    rig.book.engine.readingMode = QivRenderParag::kScrollMode;
    rig.PageTime(5, 10);
    rig.Mark({100, 0, 108, 200});
    rig.view.sideBars().TimerPositionTimer();
    EXPECT_EQ(rig.Rows(104, kSentinel).size(), 200u);
    rig.book.engine.readingMode = QivRenderParag::kSpeechMode;
    rig.view.sideBars().TimerPositionTimer();
    EXPECT_EQ(rig.Rows(104, rig.options.ProgressBarColor).size(), 100u);
}

TEST(NavigationBar, CursorAndBookmarks) {
    BarRig rig;
    rig.book.engine.bookmarks.AddFoundDuplicate(110, QivWideString(u"b"));  // mark floor(110 x 197 / 220 + 0.5) = 99
    EXPECT_EQ(rig.view.sideBars().PaintNavigationBar(true), 0);
    EXPECT_EQ(rig.Rows(114, rig.options.NavigationBarCursorColor).size(), 0u) << "no cursor at position 0";
    EXPECT_EQ(rig.Rows(114, rig.options.NavigationBarBookmarkColor), std::vector<int>{99});
    EXPECT_EQ(rig.Rows(108, rig.options.NavigationBarBackColor).size(), 199u);
    EXPECT_EQ(rig.At(107, 0), platform::Color(0)) << "the progress bar's columns are not its";

    // p10 .. p19 on the screen: from the mark of position 60 to that of p19's end.
    rig.book.engine.GoToPosition(60, 0);
    EXPECT_EQ(rig.view.sideBars().PaintNavigationBar(false), 54);
    const std::vector<int> cursor = rig.Rows(119, rig.options.NavigationBarCursorColor);
    ASSERT_FALSE(cursor.empty());
    EXPECT_EQ(cursor.front(), 54);
    EXPECT_EQ(cursor.back(), 119);
    rig.Mark({108, 0, 120, 200});
    EXPECT_EQ(rig.view.sideBars().PaintNavigationBar(false), 54);
    EXPECT_EQ(rig.Rows(114, kSentinel).size(), 200u) << "the same place: nothing painted";
}

TEST(NavigationBar, TheCursorIsAtLeastThreeRows) {
    BarRig rig(20);  // one line on the screen: marks 0 .. 17
    rig.book.engine.GoToPosition(60, 0);
    const int32_t o = rig.view.sideBars().PaintNavigationBar(true);
    EXPECT_EQ(o, 5);
    EXPECT_EQ(rig.Rows(110, rig.options.NavigationBarCursorColor), (std::vector<int>{5, 6, 7}));
}

TEST(NavigationBar, ResizingRepaintsBothBars) {
    BarRig rig;
    rig.PageTime(5, 10);
    rig.view.sideBars().PaintNavigationBar(false);
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), false);
    rig.surface.resize(130, 200);
    rig.book.engine.viewWidth = 110;  // as the main window lays the view out
    ASSERT_EQ(rig.surface.Pixels().Width(), 130);
    rig.Mark({0, 0, 130, 200});
    rig.view.sideBars().PaintNavigationBar(false);
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), false);
    EXPECT_EQ(rig.surface.lastNavigationBarRect, (platform::Rect{118, 0, 130, 200}));
    EXPECT_TRUE(rig.Rows(125, kSentinel).empty()) << "the navigation bar in full";
    EXPECT_EQ(rig.surface.lastProgressBarRect, (platform::Rect{110, 0, 118, 200}));
    EXPECT_TRUE(rig.Rows(112, kSentinel).empty()) << "the progress bar in full";
}

// Widths and positions from outside: a bar wider than the surface, negative widths, bookmarks
// far past the end or before the start, an empty book and a bar of three rows.
TEST(NavigationBar, NothingIsWrittenOutsideTheSurface) {
    BarRig rig;
    rig.book.engine.bookmarks.AddFoundDuplicate(int64_t(1) << 40, QivWideString(u"far"));
    rig.book.engine.bookmarks.AddFoundDuplicate(-5, QivWideString(u"before"));
    rig.surface.navigationBarWidth = 100000;
    rig.surface.progressBarWidth = -7;
    rig.surface.barAreaWidth = 99993;
    rig.PageTime(5, 10);
    rig.view.sideBars().PaintNavigationBar(true);
    rig.view.sideBars().PaintPageTimeBar(rig.surface.Pixels(), true);
    EXPECT_EQ(rig.Rows(0, rig.options.NavigationBarBookmarkColor), (std::vector<int>{0, 197}));

    BarRig low(3);
    low.book.engine.bookmarks.AddFoundDuplicate(10, QivWideString(u"b"));
    EXPECT_EQ(low.view.sideBars().PaintNavigationBar(true), 0);
    EXPECT_EQ(low.Rows(110, low.options.NavigationBarBackColor).size(), 3u) << "background only";

    render_fixture::EngineBook empty([](text_fixture::TextBuilder&) {});
    QivOptions options;
    options.NavigationBarBackColor = platform::RgbColor(64, 128, 128);
    FakeHost host;
    TQivScroll surface;
    surface.resize(112, 200);
    surface.navigationBarWidth = surface.barAreaWidth = 12;
    empty.engine.viewHeight = 200;
    ReadingView view(host.Hosts(), empty.engine, options, surface);
    EXPECT_EQ(view.sideBars().PaintNavigationBar(true), 0);
    EXPECT_EQ(PixelAt(surface.Pixels(), 111, 199), platform::Color(options.NavigationBarBackColor));
}

// With no reading view: the bars read the page's time and the book's ends from the parts they
// were made with. Painted in full from the surface's paint handler they leave showing the rows
// to it; from anywhere else they flush what they filled (the navigation bar at once).
TEST(SideBarsAlone, InFullFlushOnlyOutsideThePaintHandler) {
    PartsRig rig;
    rig.book.engine.readingMode = QivRenderParag::kPageMode;
    rig.surface.resize(120, 200);
    rig.surface.progressBarWidth = 8;
    rig.surface.navigationBarWidth = 12;
    rig.surface.barAreaWidth = 20;
    rig.surface.show();
    QApplication::processEvents();
    rig.options.ProgressBarColor = platform::RgbColor(255, 255, 255);
    rig.options.NavigationBarBackColor = platform::RgbColor(64, 128, 128);
    rig.pageTime.Restart();
    rig.pageTime.stopwatch.start -= 5 * kFrequency;
    rig.pageTime.displayTime = 10;
    std::vector<platform::Rect> flushed;
    rig.surface.OnFlushed = {[](void* owner, TQivScroll*, const platform::Rect& r) {
                                 static_cast<std::vector<platform::Rect>*>(owner)->push_back(r);
                             },
                             &flushed};

    rig.bars.PaintInFull(rig.surface.Pixels(), true);
    EXPECT_TRUE(flushed.empty()) << "the paint handler shows the rows";
    EXPECT_EQ(PixelAt(rig.surface.Pixels(), 100, 99), platform::Color(rig.options.ProgressBarColor));
    EXPECT_EQ(PixelAt(rig.surface.Pixels(), 119, 199), platform::Color(rig.options.NavigationBarBackColor));

    rig.bars.PaintInFull(rig.surface.Pixels(), false);
    EXPECT_EQ(flushed, (std::vector<platform::Rect>{{100, 0, 108, 100}, {100, 100, 108, 200}, {108, 0, 120, 200}}));
}

}  // namespace
