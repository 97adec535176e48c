// Text movement frame by frame on a fake clock: every frame a smooth scroll shows is a fresh
// paint at the offset done so far, a fade shows the mix of independently painted old and new
// frames, a wipe the new frame uncovered behind its bar, a jump the new frame at once.

#include "parts_fixture.h"
#include "pixel_fixture.h"
#include "view_fixture.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace view_fixture;
using pixel_fixture::SamePixels;
using Effect = TextMovement::MoveEffect;

constexpr int kW = 100, kH = 200;
constexpr int64_t kPass = 160;  // ticks a pass of the loop takes: 1/100 s
constexpr platform::Color kPage = platform::RgbColor(10, 20, 30);
constexpr platform::Color kInk = platform::RgbColor(250, 240, 0);

std::unique_ptr<platform::Bitmap> Copy(platform::Bitmap& from) {
    auto b = std::make_unique<platform::Bitmap>(kW, kH);
    for (int y = 0; y < kH; ++y) std::memcpy(b->ScanLine(y), from.ScanLine(y), 3 * kW);
    return b;
}

// The view shown on a 100 x 200 surface under the quality priority, software scrolling; every
// pass of a movement's loop records the surface and the time the pass computed with.
struct MoveRig : ViewRig {
    explicit MoveRig(uint8_t movement, int startParagraph = 10) {
        options.QualityPriority = 1;
        options.TextMovement = movement;
        surface.SurfaceCanvas().SetBrushColor(kPage);
        platform::Font font = surface.SurfaceCanvas().GetFont();
        font.color = kInk;
        surface.SurfaceCanvas().SetFont(font);
        surface.resize(kW, kH);
        surface.show();
        QApplication::processEvents();
        book.engine.GoToPosition(book.ParagraphStart(startParagraph), 0);
        view.painters().PaintSurface(&surface);
        loop.moveCost = kPass;
        loop.onMove = [this] {
            frames.push_back(Copy(surface.Pixels()));
            times.push_back(clock.now);
        };
    }
    // The elapsed fraction a pass at that time computed.
    double T(int64_t time, double duration) const { return double(time - entry) / kFrequency / duration; }
    // The move shown by the frame loop's passes, one every 1/100 s of the fake clock.
    void Move(int32_t d, double duration) {
        entry = clock.now;
        view.frameLoop().running = true;
        view.movement().MoveText(d, duration);
        ShowMove();
    }
    // A sky of rows 64 high, each row its own colour, as the scroll skin's background.
    void UseBackground() {
        options.ScrollSkin = QivWideString(u"sky");
        view.painters().scrollBackground.SetSize(kW, 64);
        for (int y = 0; y < 64; ++y)
            pixel_fixture::FillRect(view.painters().scrollBackground, {0, y, kW, y + 1}, platform::RgbColor(y * 4, 100, 255 - y * 4));
    }

    int64_t entry = 0;
    std::vector<std::unique_ptr<platform::Bitmap>> frames;
    std::vector<int64_t> times;
};

// A page painted afresh by a second view at the start paragraph moved by `offset` rows, at a
// background offset.
std::unique_ptr<platform::Bitmap> Fresh(uint8_t movement, int startParagraph, int offset, int background = -1) {
    MoveRig twin(movement, startParagraph);
    if (background >= 0) {
        twin.UseBackground();
        twin.view.painters().backgroundOffset = background;
    }
    QivRenderLineObject* line = twin.book.engine.firstParag->firstLine;
    twin.book.engine.MoveLineTo(line, line->y + offset, true);
    auto page = std::make_unique<platform::Bitmap>(kW, kH);
    twin.view.painters().PaintScrollPage(false, *page, {0, 0, kW, kH}, 0, 0, kH, 0, true);
    return page;
}

TEST(TextMovement, TheEffectTable) {
    struct Case {
        bool bookView;
        uint8_t movement, mode;
        Effect effect;
    };
    const Case cases[] = {
        {false, 0, 0, Effect::Scroll}, {false, 0, 2, Effect::Scroll}, {false, 3, 2, Effect::Scroll},
        {false, 2, 0, Effect::Fade},   {true, 2, 1, Effect::Fade},    {false, 1, 0, Effect::Jump},
        {true, 0, 0, Effect::Jump},    {true, 3, 2, Effect::Jump},    {false, 3, 0, Effect::Wipe},
        {false, 3, 1, Effect::Wipe},   {false, 3, 3, Effect::Wipe},   {true, 3, 0, Effect::Wipe},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextMovement::ChooseMoveEffect(c.bookView, c.movement, c.mode), c.effect)
            << "book " << c.bookView << " movement " << int(c.movement) << " mode " << int(c.mode);
}

TEST(TextMovement, ScrollShowsFreshPaintsAtTheOffsetsDoneSoFar) {
    for (int d : {-60, 45}) {
        SCOPED_TRACE(d);
        MoveRig rig(0);
        rig.Move(d, 0.5);
        ASSERT_EQ(rig.frames.size(), 50u) << "0.5 s in passes of 1/100 s";
        int shown = -1;
        for (size_t i = 0; i < rig.frames.size(); ++i) {
            const double t = rig.T(rig.times[i], 0.5);
            const int done = int(std::floor(std::abs(d) * t + 0.5));
            if (done == shown) continue;
            shown = done;
            auto want = Fresh(0, 10, d < 0 ? -done : done);
            ASSERT_TRUE(SamePixels(*rig.frames[i], *want, "scroll-" + std::to_string(d) + "-" + std::to_string(i)));
        }
        EXPECT_EQ(rig.book.engine.firstScreenLine->line->y % 20, d < 0 ? 0 : 5);
    }
}

TEST(TextMovement, ScrollAtTheEndRunsItsFullTimeAndTheTextStays) {
    MoveRig rig(0, 20);
    // The engine scrolls on until the last line has left the view but for its last row.
    rig.book.engine.MoveLineTo(rig.book.engine.lastParag->lastLine, -19, true);
    rig.view.painters().PaintSurface(&rig.surface);
    auto before = Copy(rig.surface.Pixels());
    rig.Move(-60, 0.5);
    EXPECT_GE(rig.clock.now - rig.entry, kFrequency / 2);
    EXPECT_EQ(rig.frames.size(), 50u);
    EXPECT_TRUE(SamePixels(*rig.frames.back(), *before, "scroll-at-end"));
    EXPECT_EQ(rig.book.engine.lastParag->lastLine->y, -19);
}

// Mode 0 with a background: the background moves once, before the old frame is painted, so
// both frames share it and only the text fades.
TEST(TextMovement, FadeMixesIndependentlyPaintedFrames) {
    MoveRig rig(2);
    rig.UseBackground();
    rig.view.painters().PaintSurface(&rig.surface);
    rig.Move(-60, 0.5);
    EXPECT_EQ(rig.view.painters().backgroundOffset, 60);
    auto old = Fresh(2, 10, 0, 60), now = Fresh(2, 10, -60, 60);
    ASSERT_EQ(rig.frames.size(), 50u);
    for (size_t i = 0; i < rig.frames.size(); ++i) {
        const double t = rig.T(rig.times[i], 0.5);
        const int k = std::clamp(int(std::floor((1 - t) * 255 + 0.5)), 0, 255);
        platform::Bitmap want(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 3 * kW; ++x) {
                const int a = old->ScanLine(y)[x], b = now->ScanLine(y)[x];
                want.ScanLine(y)[x] =
                    uint8_t(std::floor(a * k / 255.0 + 0.5) + std::floor(b * (255 - k) / 255.0 + 0.5));
            }
        ASSERT_TRUE(SamePixels(*rig.frames[i], want, "fade-" + std::to_string(i)));
    }
    QApplication::processEvents();
    EXPECT_TRUE(SamePixels(rig.surface.Pixels(), *now, "fade-end")) << "the final repaint";
}

// Forward: rows uncovered from the top with the bar below them; back: from the bottom with the
// bar above them.
TEST(TextMovement, WipeUncoversTheNewFrameBehindItsBar) {
    for (int d : {-60, 60}) {
        SCOPED_TRACE(d);
        MoveRig rig(3);
        auto old = Copy(rig.surface.Pixels());
        rig.Move(d, 0.5);
        auto now = Fresh(3, 10, d);  // after the move: the second view has a clock of its own
        ASSERT_GE(rig.frames.size(), 50u);
        for (size_t i = 0; i < rig.frames.size(); ++i) {
            const int e = int(std::floor(kH * rig.T(rig.times[i], 0.5)));
            platform::Bitmap want(kW, kH);
            for (int y = 0; y < kH; ++y) {
                const bool uncovered = d < 0 ? y < e : y >= kH - e;
                const bool bar = d < 0 ? (y >= e && y < e + 2) : (y >= kH - e - 2 && y < kH - e);
                std::memcpy(want.ScanLine(y), (uncovered ? now : old)->ScanLine(y), 3 * kW);
                if (bar && e > 0) pixel_fixture::FillRect(want, {0, y, kW, y + 1}, kInk);
            }
            ASSERT_TRUE(SamePixels(*rig.frames[i], want, "wipe-" + std::to_string(d) + "-" + std::to_string(i)));
        }
    }
}

// Before the window has laid out its view area the view has no height: a wipe either way ends
// (back, it would wait for a row that never comes).
TEST(TextMovement, WipeOverAViewOfNoHeightEnds) {
    struct NeverEnds {};
    for (int d : {-60, 60}) {
        MoveRig rig(3);
        rig.book.engine.viewHeight = 0;
        int passes = 0;
        rig.loop.onMove = [&passes] {
            if (++passes > 1000)
                throw NeverEnds{};
        };
        EXPECT_NO_THROW(rig.Move(d, 0.5)) << d;
        EXPECT_LE(passes, 51) << d;
    }
}

// A page turned by a key is shown frame by frame from the frame loop: the command returns at
// once, each pass shows a frame, handles the messages and sleeps a short wait. A line key
// pressed meanwhile ends the page where it was going and moves one line on from there; the
// page's time starts when the page is shown.
TEST(TextMovement, TheFrameLoopShowsAMoveAndAKeyPressedMeanwhileCounts) {
    MoveRig rig(0);
    rig.view.frameLoop().running = true;
    const int64_t start = rig.clock.now;
    EXPECT_EQ(rig.view.navigation().PageDown(true), -200);
    EXPECT_TRUE(rig.view.movement().Moving());
    EXPECT_EQ(rig.clock.now, start) << "the command returns at once";
    EXPECT_EQ(rig.book.engine.firstScreenLine->line->owner->number, 10) << "nothing moved yet";

    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.loop.events, (std::vector<std::string>{"move", "process", "wait"}));
    int passes = 1;
    rig.loop.onProcess = [&] {
        if (++passes == 10) rig.view.navigation().LineDown(true);
    };
    rig.ShowMove();
    EXPECT_EQ(rig.loop.Count("block"), 0);
    EXPECT_EQ(rig.loop.Count("render"), 0) << "the move's passes only show it";
    EXPECT_EQ(rig.book.engine.firstScreenLine->line->owner->number, 21) << "a page and a line";
    EXPECT_EQ(rig.book.engine.firstScreenLine->line->y, 0);
    EXPECT_EQ(rig.view.pageTime().stopwatch.start, start + 10 * kPass) << "the page was shown when the line key came";
}

// Between an idle loop's messages and its sleep until the next one, a command may begin a move:
// the loop does not sleep through it.
TEST(TextMovement, AnIdleLoopDoesNotSleepThroughAMoveBegun) {
    MoveRig rig(0);
    rig.view.frameLoop().running = true;
    rig.view.frameLoop().BeginFrameLoop();
    rig.book.engine.allRendered = 1;
    rig.loop.onProcess = [&] {
        if (!rig.view.movement().Moving() && rig.loop.Count("process") == 1) rig.view.navigation().LineDown(true);
    };
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.loop.events, (std::vector<std::string>{"render", "process"}));
    EXPECT_TRUE(rig.view.movement().Moving());
    rig.ShowMove();
    EXPECT_EQ(rig.book.engine.firstScreenLine->line->owner->number, 11);
}

// Passes every millisecond (the loop's short wait) show at most a hundred frames a second: a
// fade of 0.5 s draws about fifty mixes, not one at every pass.
TEST(TextMovement, AMoveShowsAtMostAHundredFramesASecond) {
    MoveRig rig(2);
    rig.loop.moveCost = kFrequency / 1000;
    int shown = 0;
    platform::Bitmap last(kW, kH);
    rig.loop.onMove = [&] {
        if (!pixel_fixture::FirstDifference(rig.surface.Pixels(), last).empty()) ++shown;
        for (int y = 0; y < kH; ++y) std::memcpy(last.ScanLine(y), rig.surface.Pixels().ScanLine(y), 3 * kW);
    };
    rig.Move(-50, 0.5);  // lines are 20 high: the page differs
    EXPECT_GE(rig.loop.Count("move"), 499);
    EXPECT_LE(shown, 51);
    EXPECT_GE(shown, 40);
}

TEST(TextMovement, JumpShowsTheNewFrameAtOnce) {
    MoveRig rig(1);
    rig.UseBackground();
    rig.Move(0, 0.5);
    EXPECT_EQ(rig.view.painters().backgroundOffset, 0) << "a distance of 0 leaves the background";
    rig.Move(-60, 0.5);
    EXPECT_TRUE(rig.frames.empty());
    EXPECT_EQ(rig.clock.now, rig.entry) << "no waiting";
    EXPECT_EQ(rig.view.painters().backgroundOffset, 60);
    QApplication::processEvents();
    EXPECT_TRUE(SamePixels(rig.surface.Pixels(), *Fresh(1, 10, -60, 60), "jump"));
}

// With no reading view and no frame loop: a jump moves the text at once, the background follows
// it through the painter and the view is repainted; a fade paints its old and new frames and,
// with no frame loop to show it frame by frame, ends at once where it was going.
TEST(TextMovementAlone, ShowsMovesThroughThePainterAndEndsThemWithoutALoop) {
    PartsRig rig;
    rig.options.QualityPriority = 1;  // the movement setting counts
    rig.surface.resize(100, 200);
    RecordingMovePainter painter;
    TextMovement movement{painter, rig.book.engine, rig.options, rig.surface, rig.stepper, rig.pageTime};
    const int32_t top = rig.book.engine.firstParag->firstLine->y;

    rig.options.TextMovement = 1;  // jump
    movement.MoveText(-20, 0.5);
    EXPECT_FALSE(movement.Moving());
    EXPECT_EQ(painter.calls, (std::vector<std::string>{"background -20", "invalidate"}));
    EXPECT_EQ(rig.book.engine.firstParag->firstLine->y, top - 20);

    painter.calls.clear();
    rig.options.TextMovement = 2;  // fade
    movement.MoveText(-20, 0.5);
    EXPECT_FALSE(movement.Moving()) << "no frame loop: the move ends at once";
    EXPECT_EQ(painter.calls, (std::vector<std::string>{"background -20", "frame", "frame", "invalidate"}));
    EXPECT_EQ(rig.book.engine.firstParag->firstLine->y, top - 40);
}

}  // namespace
