#include "view/text_movement.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/pictures/pixel_ops.h"
#include "common/threads/timer.h"
#include "view/mouse_wheel.h"
#include "view/page_time.h"
#include "view/pixel_rows.h"
#include "view/scroll_step.h"
#include "view/scroll_surface.h"
#include "view/text_shift.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kWipeBarRows = 2;
constexpr int64_t kMoveFramesPerSecond = 100;  // a move shows at most this many frames a second

void GrowFrame(platform::Bitmap& frame, int width, int height) {
    if (frame.Width() < width || frame.Height() < height)
        frame.SetSize(std::max(frame.Width(), width), std::max(frame.Height(), height));
}

// Copies rows from .. to - 1 of the frame onto the surface's pixels, cut to both.
void CopyRows(platform::Bitmap& frame, platform::Bitmap& surface, int from, int to) {
    from = std::max(from, 0);
    to = std::min({to, frame.Height(), surface.Height()});
    const size_t bytes = size_t(std::min(frame.Width(), surface.Width())) * 3;
    for (int y = from; y < to; ++y)
        std::memcpy(surface.ScanLine(y), frame.ScanLine(y), bytes);
}

void FillRows(platform::Bitmap& surface, int from, int to, platform::Color color) {
    for (int y = std::max(from, 0); y < std::min(to, surface.Height()); ++y)
        pixel_rows::Fill(surface.ScanLine(y), 0, surface.Width(), color);
}

}  // namespace

TextMovement::TextMovement(MovePainter& painter, QivRenderParag& engine, const QivOptions& options,
                           TQivScroll& surface, ScrollStepper& stepper, PageTime& pageTime)
    : painter_(painter), engine_(engine), options_(options), surface_(surface), stepper_(stepper),
      pageTime_(pageTime) {}

void TextMovement::Connect(ViewMouse& mouse, const ScrollingLoop& loop) {
    mouse_ = &mouse;
    loop_ = &loop;
}

void TextMovement::InvalidateView() {
    painter_.InvalidateView();
}

void TextMovement::FollowDragSelection() {
    if (mouse_)
        mouse_->FollowDragSelection();
}

double TextMovement::Elapsed(int64_t entry, double duration) const {
    if (!(duration > 0))
        return 1;
    return double(ReadCounter() - entry) / double(std::max<int64_t>(CounterFrequency, 1)) / duration;
}

TextMovement::MoveEffect TextMovement::ChooseMoveEffect(bool bookView, uint8_t movement, uint8_t readingMode) {
    const bool wave = readingMode == QivRenderParag::kWaveMode;
    if (!bookView && (movement == 0 || (movement == 3 && wave)))
        return MoveEffect::Scroll;
    if (movement == 2)
        return MoveEffect::Fade;
    if (movement != 3 || wave)
        return MoveEffect::Jump;
    return MoveEffect::Wipe;
}

// The move starts here and the frame loop shows it frame by frame, handling messages between
// the frames; a move still running ends first, so its distance is never lost. Without a frame
// loop to show it the move ends at once.
void TextMovement::MoveText(int32_t distance, double duration, bool pageTurn) {
    FinishMove();
    CalibrateTimer();
    move = TextMove{};
    move.effect = ChooseMoveEffect(options_.BookMode != 0, options_.GetTextMovement(), engine_.readingMode);
    move.distance = distance;
    move.duration = duration;
    move.entry = ReadCounter();
    move.lastFrame = move.entry - FrameTicks();
    switch (move.effect) {
    case MoveEffect::Scroll: BeginSmoothScroll(); break;
    case MoveEffect::Fade: BeginFade(); break;
    case MoveEffect::Jump: JumpMove(distance); break;
    case MoveEffect::Wipe: BeginWipe(); break;
    }
    move.active = move.effect != MoveEffect::Jump;
    if (!move.active)
        FollowDragSelection();
    else if (!loop_ || !loop_->running)
        FinishMove();
    // A turned page's time starts once the page is shown.
    move.restartPageStopwatch = pageTurn && move.active;
}

int64_t TextMovement::FrameTicks() const {
    return std::max<int64_t>(CounterFrequency / kMoveFramesPerSecond, 1);
}

void TextMovement::StepMove(bool toEnd) {
    if (!move.active)
        return;
    const double t = toEnd ? 1 : Elapsed(move.entry, move.duration);
    // Frames come at most at the frame rate; the last one whenever its time has come.
    const int64_t now = ReadCounter();
    if (t < 1 && now - move.lastFrame < FrameTicks())
        return;
    move.lastFrame = now;
    bool ended = false;
    switch (move.effect) {
    case MoveEffect::Scroll: ended = SmoothScrollFrame(t); break;
    case MoveEffect::Fade: ended = FadeFrame(t); break;
    case MoveEffect::Wipe: ended = toEnd || WipeFrame(t); break;
    case MoveEffect::Jump: ended = true; break;
    }
    if (ended)
        EndMove();
}

void TextMovement::FinishMove() {
    StepMove(true);
}

void TextMovement::EndMove() {
    move.active = false;
    if (move.effect == MoveEffect::Scroll) {
        if (painter_.TextCrop())
            stepper_.ScrollStep(0, 2, true, false, move.band);
        if (engine_.lastParag && engine_.lastParag->lastLine) {
            QivRenderLineObject* line = engine_.lastParag->lastLine;
            engine_.MoveLineTo(line, line->y, true);
        }
    } else {
        InvalidateView();
    }
    if (move.restartPageStopwatch)
        pageTime_.Restart();
    FollowDragSelection();
}

// A jump elsewhere replaces the move: what it had still to show is dropped.
void TextMovement::ClearScrollRemainder() {
    if (!move.active)
        return;
    move.active = false;
    InvalidateView();
}

void TextMovement::MoveTextShiftingWave(int32_t d) {
    const int32_t w0 = engine_.waveOffset, s0 = engine_.waveExtra;
    MoveFirstLineBy(engine_, d);
    painter_.ShiftWaveBackground(w0, s0, d);
}

void TextMovement::JumpMove(int32_t d) {
    if (d == 0)
        MoveFirstLineBy(engine_, 0);
    else if (engine_.readingMode != QivRenderParag::kWaveMode) {
        painter_.ShiftBackground(d);
        MoveFirstLineBy(engine_, d);
    } else {
        MoveTextShiftingWave(d);
    }
    InvalidateView();
}

// With text crop on, the band where new text enters is cleared before the scroll and drawn
// after it.
void TextMovement::BeginSmoothScroll() {
    const int32_t W = engine_.viewWidth, P = engine_.viewHeight;
    const int32_t h = SaturateInt32(2 * int64_t(engine_.lineInterval) + engine_.pitch20 + engine_.linePitch);
    move.band = move.distance > 0 ? platform::Rect{0, 0, W, h} : platform::Rect{0, P - h, W, P};
    if (painter_.TextCrop())
        stepper_.ScrollStep(0, 1, true, false, move.band);
}

// The rows due by t are scrolled in one step; a step the engine refuses is skipped, and the
// move still lasts its whole time.
bool TextMovement::SmoothScrollFrame(double t) {
    const int32_t d = move.distance;
    const int64_t total = d < 0 ? -int64_t(d) : int64_t(d);
    const int64_t target = t >= 1 ? total : int64_t(std::floor(double(total) * t + 0.5));
    if (target != move.done) {
        if (engine_.CanScroll(d > 0))
            stepper_.ScrollStep(SaturateInt32((d < 0 ? -1 : 1) * (target - move.done)), 1, false, false, {});
        move.done = target;
    }
    return move.done >= total;
}

void TextMovement::PaintFrame(platform::Bitmap& frame) {
    CopyRows(surface_.Pixels(), frame, 0, frame.Height());
    painter_.PaintMoveFrame(frame);
}

// The old and the new frame are painted first (the text moves between them); the frames in
// between mix them.
void TextMovement::BeginFade() {
    const int32_t d = move.distance;
    const int W = surface_.Pixels().Width(), V = engine_.viewHeight;
    GrowFrame(oldFrame, W, V);
    GrowFrame(newFrame, W, V);
    GrowFrame(mixFrame, W, V);
    const bool wave = engine_.readingMode == QivRenderParag::kWaveMode;
    if (!wave)
        painter_.ShiftBackground(d);
    PaintFrame(oldFrame);
    if (wave)
        MoveTextShiftingWave(d);
    else
        MoveFirstLineBy(engine_, d);
    PaintFrame(newFrame);
}

bool TextMovement::FadeFrame(double t) {

    if (t >= 1)
        return true;
    const int W = surface_.Pixels().Width(), V = engine_.viewHeight;
    CrossFadeBitmaps(W, V, &oldFrame, &mixFrame, &newFrame, 1 - t);
    CopyRows(mixFrame, surface_.Pixels(), 0, V);
    surface_.Flush({0, 0, W, std::min(V, surface_.Pixels().Height())});
    return false;
}

// The new frame is uncovered row by row behind a two-row bar in the text colour: from the
// top down for a forward move, from the bottom up for a backward one. A view of no height has
// no rows to uncover (from the bottom the wipe would wait for one forever), nor has a move
// by no distance.
void TextMovement::BeginWipe() {
    const int32_t d = move.distance;
    const int Ws = surface_.Pixels().Width(), V = engine_.viewHeight;
    painter_.ShiftBackground(d);
    GrowFrame(newFrame, Ws, V);
    MoveFirstLineBy(engine_, d);
    PaintFrame(newFrame);
    move.edge = d > 0 ? V : 0;
}

bool TextMovement::WipeFrame(double t) {
    platform::Bitmap& pixels = surface_.Pixels();
    const int Ws = pixels.Width(), V = engine_.viewHeight;
    const int32_t d = move.distance;
    if (d == 0 || (d > 0 && V <= 0))
        return true;
    const platform::Color bar = surface_.SurfaceCanvas().GetFont().color;
    auto show = [&](int from, int to, int barFrom) {
        CopyRows(newFrame, pixels, from, to);
        FillRows(pixels, barFrom, barFrom + kWipeBarRows, bar);
        const int top = std::max(std::min(from, barFrom), 0);
        const int bottom = std::min(std::max(to, barFrom + kWipeBarRows), pixels.Height());
        surface_.Flush({0, top, Ws, bottom});
    };
    if (d > 0) {
        const int e = V - int(std::floor(V * t));
        if (e < 0)
            return true;
        if (e < move.edge) {
            show(e, move.edge, e - kWipeBarRows);
            move.edge = e;
        }
        return false;
    }
    if (t >= 1)
        return true;
    const int e = int(std::floor(V * t));
    if (move.edge < e) {
        show(move.edge, e, e);
        move.edge = e;
    }
    return false;
}
