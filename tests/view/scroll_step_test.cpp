// The scroll step engine: every frame it shows, in every scroll mode, equals a fresh paint of
// the page at the position (or sub-row phase) it stands for; sub-row frames come at their
// times on a fake clock; the DirectDraw set's limits, busy and lost surfaces, and a window moved
// between steps.

#include "parts_fixture.h"
#include "pixel_fixture.h"
#include "view_fixture.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace view_fixture;
using pixel_fixture::SamePixels;

constexpr int kW = 100, kH = 200;
enum Mode : uint8_t { kSoftware = 0, kHardware = 1, kDirectX = 2, kDirectXFast = 3 };

// Records a copy of the drawing area at every paint of the surface, and the clock's time.
class FrameRecorder : public QObject {
public:
    FrameRecorder(TQivScroll& surface, render_fixture::FakeCounter& clock) : surface_(surface), clock_(clock) {
        surface_.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto frame = std::make_unique<platform::Bitmap>(kW, kH);
            for (int y = 0; y < kH; ++y) std::memcpy(frame->ScanLine(y), surface_.Pixels().ScanLine(y), 3 * kW);
            frames.push_back(std::move(frame));
            times.push_back(clock_.now);
        }
        return false;
    }
    std::vector<std::unique_ptr<platform::Bitmap>> frames;
    std::vector<int64_t> times;

private:
    TQivScroll& surface_;
    render_fixture::FakeCounter& clock_;
};

// A hundred one-line paragraphs: the book does not end within the steps.
void HundredLines(text_fixture::TextBuilder& b) {
    for (int i = 0; i < 100; i++) {
        const std::string n = std::to_string(i);
        b.Text(u"line " + std::u16string(n.begin(), n.end())).Break();
    }
}

struct StepRig : BookViewRig {
    StepRig(uint8_t mode, int factor, int level, int surfaceLimit = 64) : BookViewRig(HundredLines) {
        QivRenderParag& e = book.engine;
        e.factor = factor;
        e.extraPhases = level;
        // The glyphs' sub-row phases are built for the DirectDraw modes.
        e.subPixelMode = mode >= kDirectX ? mode - 1 : 0;
        e.Prepare();
        e.GoToPosition(0, 0);
        options.QualityPriority = 1;
        options.ScrollMode = mode;
        surface.SurfaceCanvas().SetBrushColor(platform::RgbColor(10, 20, 30));
        surface.resize(kW, kH);
        surface.show();
        QApplication::processEvents();
        if (mode >= kDirectX) {
            view.stepper().ddraw.limits.maxSurfaces = surfaceLimit;
            surfaces = view.stepper().CreateDirectDraw();
            view.stepper().ddrawState = mode - 1;
        }
        loop.renderCost = 7;
        view.stepTiming().stepPeriod = 1600;
        view.stepTiming().superscrollThreshold = 100;
        recorder = std::make_unique<FrameRecorder>(surface, clock);
    }
    // The page as the painter draws it afresh at the current position, at a phase.
    std::unique_ptr<platform::Bitmap> Fresh(int phase) {
        auto page = std::make_unique<platform::Bitmap>(kW, kH);
        const int32_t ring = view.stepper().superScrollOffset;
        view.stepper().superScrollOffset = 0;
        view.painters().PaintScrollPage(false, *page, {0, 0, kW, kH}, 0, 0, kH, phase, false);
        view.stepper().superScrollOffset = ring;
        return page;
    }
    // One automatic step; the frames it showed against the expected ones.
    void StepAndCompare(const std::vector<int>& subPhases, const std::string& name) {
        std::vector<std::unique_ptr<platform::Bitmap>> want;
        for (int phase : subPhases) want.push_back(Fresh(phase));
        recorder->frames.clear();
        recorder->times.clear();
        view.stepTiming().stepBase = clock.now;
        view.stepper().ScrollStep(-1, 0, true, true, {});
        want.push_back(Fresh(0));
        for (size_t i = 0; i + 1 < want.size(); ++i)
            ASSERT_FALSE(pixel_fixture::FirstDifference(*want[i], *want.back()).empty()) << "sub-row frame " << i;
        ASSERT_EQ(recorder->frames.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(SamePixels(*recorder->frames[i], *want[i], name + "-frame-" + std::to_string(i)));
    }

    int surfaces = 0;
    std::unique_ptr<FrameRecorder> recorder;
};

TEST(ScrollStep, EveryFrameOfEveryModeEqualsAFreshPaint) {
    struct Case {
        uint8_t mode;
        int factor, level;
        std::vector<int> subPhases;  // the sub-row frames before the new position
    };
    const Case cases[] = {
        {kSoftware, 1, 0, {}},        {kHardware, 1, 0, {}},         {kDirectX, 1, 0, {}},
        {kDirectXFast, 1, 0, {}},     {kDirectX, 2, 1, {1}},         {kDirectX, 4, 1, {2}},
        {kDirectXFast, 4, 1, {2}},    {kDirectX, 3, 2, {1, 2}},      {kDirectXFast, 3, 2, {1, 2}},
        {kDirectX, 4, 3, {1, 2, 3}},  {kDirectXFast, 4, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const std::string name = "mode-" + std::to_string(c.mode) + "-f" + std::to_string(c.factor) + "-level-" +
                                 std::to_string(c.level);
        SCOPED_TRACE(name);
        StepRig rig(c.mode, c.factor, c.level);
        // More steps than the drawing area is high: "Direct X - Fast" comes round its ring.
        for (int step = 0; step < kH + 5; ++step) {
            rig.StepAndCompare(c.subPhases, name + "-step-" + std::to_string(step));
            if (testing::Test::HasFatalFailure()) return;
        }
        // The plain step's first fill of S0 leaves the ring where it was; the ring then moves
        // once a step.
        EXPECT_EQ(rig.view.stepper().superScrollOffset, c.mode != kDirectXFast ? 0 : c.level > 0 ? 5 : 4);
    }
}

TEST(ScrollStep, WaveModeRepaintsWhatTheWavePassed) {
    for (uint8_t mode : {kSoftware, kHardware, kDirectX, kDirectXFast}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        StepRig rig(mode, 1, 0);
        QivRenderParag& e = rig.book.engine;
        e.readingMode = QivRenderParag::kWaveMode;
        e.GoToPosition(0, 0);
        rig.view.painters().PaintSurface(&rig.surface);
        for (int step = 0; step < kH + 30; ++step) {
            rig.recorder->frames.clear();
            rig.view.stepper().ScrollStep(-1, 0, true, true, {});
            platform::Bitmap want(kW, kH);
            rig.view.painters().PaintWavePage(false, want, {0, 0, kW, kH}, 0, 0);
            ASSERT_FALSE(rig.recorder->frames.empty());
            ASSERT_TRUE(SamePixels(*rig.recorder->frames.back(), want, "wave-" + std::to_string(mode) + "-step-" +
                                                                           std::to_string(step)));
        }
    }
}

TEST(ScrollStep, SubFramesComeAtTheirTimes) {
    StepRig rig(kDirectX, 4, 3);
    rig.StepAndCompare({1, 2, 3}, "first");  // the surfaces are filled
    rig.StepAndCompare({1, 2, 3}, "timed");
    const int64_t T = rig.view.stepTiming().stepBase, P = rig.view.stepTiming().stepPeriod;
    const std::vector<int64_t>& t = rig.recorder->times;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], T) << "phase 1 at once";
    const int64_t due[] = {T + P / 4, T + P / 2, T + 3 * P / 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(t[size_t(i) + 1], due[i]);
        EXPECT_LT(t[size_t(i) + 1], due[i] + 7) << "shown as soon as due";
    }
    // Only rendering ahead ran meanwhile, against the sub-frame deadlines.
    EXPECT_EQ(rig.loop.Count("process"), 0);
    EXPECT_EQ(rig.loop.deadlines.back(), due[2]);

    // Below the superscroll threshold the screen shows only the new position, yet the step
    // keeps its times.
    rig.view.stepTiming().superscrollThreshold = P + 1;
    rig.StepAndCompare({}, "fast");
    EXPECT_GE(rig.clock.now, T + P + 3 * P / 4 - P);  // the next step's base is the clock at its start
    EXPECT_EQ(rig.recorder->times.size(), 1u);
}

// 500 rows a second on a 60 Hz display, the loop passing every millisecond: a frame a refresh
// at most, each the page at the rows due by then, and the text at its speed.
TEST(ScrollStep, StepsFasterThanTheDisplayShowAFrameARefresh) {
    struct Case {
        uint8_t mode;
        int factor, level;
    };
    const Case cases[] = {
        {kSoftware, 1, 0}, {kHardware, 1, 0}, {kDirectX, 1, 0}, {kDirectXFast, 1, 0}, {kDirectX, 2, 1},
    };
    constexpr int64_t kRefresh = kFrequency / 60, kStep = kFrequency / 500, kPass = kFrequency / 1000;
    for (const Case& c : cases) {
        const std::string name = "mode-" + std::to_string(c.mode) + "-level-" + std::to_string(c.level);
        SCOPED_TRACE(name);
        StepRig rig(c.mode, c.factor, c.level);
        rig.options.ConstantSpeed = 1;
        rig.options.SkipScrollFrames = 0;  // nothing is late here: no row is skipped either way
        rig.view.frameLoop().running = rig.view.frameLoop().scrolling = true;
        rig.view.frameLoop().BeginFrameLoop();
        rig.view.frameLoop().framePeriod = kRefresh;
        rig.view.stepTiming().stepPeriod = kStep;
        const int64_t T0 = rig.view.stepTiming().stepBase;
        const int32_t y0 = rig.book.LineOf(12)->y;
        for (int64_t t = kPass; t <= kFrequency / 2; t += kPass) {
            rig.clock.now = T0 + t;
            const size_t shown = rig.recorder->frames.size();
            rig.view.frameLoop().FramePass();
            if (rig.recorder->frames.size() == shown)
                continue;
            ASSERT_EQ(rig.recorder->frames.size(), shown + 1) << "one frame a pass";
            ASSERT_TRUE(SamePixels(*rig.recorder->frames.back(), *rig.Fresh(0), name + "-at-" + std::to_string(t)));
        }
        const std::vector<int64_t>& times = rig.recorder->times;
        ASSERT_GE(times.size(), 29u) << "a frame every refresh of the half second";
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_EQ((times[i] - T0) / kRefresh, (times[i - 1] - T0) / kRefresh + 1)
                << "frame " << i << ": the next refresh interval, and none left without a frame";
        EXPECT_EQ(rig.book.LineOf(12)->y, y0 - (times.back() - T0) / kStep) << "every row due by the last frame";
        EXPECT_EQ(rig.view.frameLoop().lateCounter, 0);
    }
}

TEST(ScrollStep, FewerSurfacesThanTheLevelNeedsGiveThePlainStep) {
    StepRig two(kDirectX, 3, 2, 2);
    EXPECT_EQ(two.surfaces, 2);
    EXPECT_EQ(two.view.stepper().ddraw.surfaceCount, 2);
    two.StepAndCompare({}, "level-2-two-surfaces");
    StepRig level1(kDirectX, 2, 1, 2);
    level1.StepAndCompare({1}, "level-1-two-surfaces");
    StepRig none(kDirectXFast, 1, 0, 0);
    EXPECT_EQ(none.surfaces, 0);
    none.StepAndCompare({}, "no-surfaces-software");
}

TEST(ScrollStep, SurfacesThatWentStaleAreRepainted) {
    // Scribbles over S0: a step that trusts S0 shows the scribble in the rows it kept.
    auto scribble = [](StepRig& rig) {
        pixel_fixture::FillRect(rig.view.stepper().ddraw.Surface(0)->Pixels(), {0, 0, 2000, 2000}, platform::RgbColor(1, 2, 3));
    };
    {
        StepRig rig(kDirectX, 1, 0);
        rig.StepAndCompare({}, "fill");
        scribble(rig);
        rig.view.stepTiming().stepBase = rig.clock.now;
        rig.recorder->frames.clear();
        rig.view.stepper().ScrollStep(-1, 0, true, true, {});
        EXPECT_FALSE(SamePixels(*rig.recorder->frames.back(), *rig.Fresh(0), "kept")) << "S0 was trusted";
    }
    struct Case {
        const char* what;
        void (*spoil)(StepRig&);
    };
    const Case cases[] = {
        {"window moved", [](StepRig& rig) { rig.surface.move(rig.surface.pos() + QPoint(7, 9)); }},
        {"surface lost", [](StepRig& rig) { rig.view.stepper().ddraw.Surface(0)->surface->Lose(); }},
        {"painted by the window system", [](StepRig& rig) { rig.view.painters().PaintSurface(&rig.surface); }},
    };
    // The window's own paint shows the page at its place whatever the ring offset.
    {
        StepRig rig(kDirectXFast, 1, 0);
        for (int i = 0; i < 3; ++i) rig.StepAndCompare({}, "ring");
        ASSERT_NE(rig.view.stepper().superScrollOffset, 0);
        rig.view.painters().PaintSurface(&rig.surface);
        platform::Bitmap shown(kW, kH);
        for (int y = 0; y < kH; ++y) std::memcpy(shown.ScanLine(y), rig.surface.Pixels().ScanLine(y), 3 * kW);
        EXPECT_TRUE(SamePixels(shown, *rig.Fresh(0), "window-paint-with-ring"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepRig rig(kDirectXFast, 1, 0);
        rig.StepAndCompare({}, "fill");
        scribble(rig);
        c.spoil(rig);
        rig.StepAndCompare({}, std::string("repainted-") + c.what);
    }
}

TEST(ScrollStep, ABusyDisplayIsAskedAgain) {
    StepRig rig(kDirectXFast, 1, 0);
    rig.view.stepper().ddraw.limits.busyAnswers = 5;
    rig.StepAndCompare({}, "busy");
    EXPECT_EQ(rig.view.stepper().ddraw.limits.busyAnswers, 0);
    EXPECT_EQ(rig.view.stepper().ddraw.busyCount, 0);
}

TEST(ScrollStep, HardwareStepWithoutMoveRepaintsExactlyTheRectangle) {
    StepRig rig(kHardware, 1, 0);
    pixel_fixture::FillRect(rig.surface.Pixels(), {0, 0, kW, kH}, platform::RgbColor(1, 2, 3));
    rig.view.stepper().ScrollStep(0, 0, true, false, {});
    EXPECT_EQ(pixel_fixture::PixelAt(rig.surface.Pixels(), 50, 50), platform::RgbColor(1, 2, 3)) << "nothing";
    rig.view.stepper().ScrollStep(0, 0, true, false, {0, 40, kW, 60});
    auto fresh = rig.Fresh(0);
    for (int y = 0; y < kH; ++y) {
        const bool inside = y >= 40 && y < 60;
        const bool same = std::memcmp(rig.surface.Pixels().ScanLine(y), fresh->ScanLine(y), 3 * kW) == 0;
        ASSERT_EQ(same, inside) << "row " << y;
    }
}

// ---- the step engine alone ---------------------------------------------------------------------

// With no reading view: the window system's scroll asks for the strip the shift uncovered (or
// the rectangle asked for when nothing moves), the plain step and a forced repaint for the
// whole page, and the background follows the text only when there is one.
TEST(ScrollStepAlone, AsksThePaintersForWhatTheStepUncovered) {
    struct Case {
        const char* name;
        uint8_t mode;
        int32_t dy;
        int repaintMode;
        platform::Rect rect;
        bool background;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"plain step", kSoftware, -1, 0, {}, false, {"surface"}},
        {"plain step with a background", kSoftware, -1, 0, {}, true, {"background -1", "surface"}},
        {"hardware forward", kHardware, -3, 0, {}, false, {"scroll 197..200"}},
        {"hardware back", kHardware, 2, 0, {}, true, {"background 2", "scroll 0..2"}},
        {"hardware in place", kHardware, 0, 0, {0, 40, kW, 60}, false, {"scroll 40..60"}},
        {"hardware forced repaint", kHardware, -1, 2, {}, false, {"surface"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartsRig rig;
        rig.options.QualityPriority = 1;
        rig.options.ScrollMode = c.mode;
        rig.surface.resize(kW, kH);
        rig.surface.show();
        QApplication::processEvents();
        rig.painter.background = c.background;
        EXPECT_EQ(rig.book.engine.ddraw, &rig.stepper.ddraw) << "the engine renders for the stepper's set";
        const int32_t before = rig.book.engine.firstParag->firstLine->y;
        rig.stepper.ScrollStep(c.dy, c.repaintMode, true, false, c.rect);
        EXPECT_EQ(rig.painter.calls, c.asked);
        EXPECT_EQ(rig.book.engine.firstParag->firstLine->y, before + c.dy) << "the text moved";
    }
}

}  // namespace
