// The scroll step engine: moves the laid-out text by whole rows and brings the screen up to
// date by a full repaint, by shifting the surface's own pixels and painting the uncovered strip,
// or through the off-screen surfaces of the DirectDraw set, with sub-row frames in super scroll.
// Every path ends on the same Qt path: the surface's bitmap flushed to the window.

#include "view/scroll_step.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/threads/timer.h"
#include "platform/gfx/canvas.h"
#include "view/frame_loop.h"
#include "view/pixel_rows.h"
#include "view/scroll_surface.h"
#include "view/text_shift.h"

#include <QPoint>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kScrollHardware = 1;
constexpr uint8_t kScrollDirectX = 2;
constexpr uint8_t kScrollDirectXFast = 3;

// Only the all-zero rectangle counts as empty; WaveStep reads it as "no limit given".
bool IsEmpty(const platform::Rect& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

}  // namespace

ScrollStepper::ScrollStepper(StepPainter& painter, QivRenderParag& engine, const QivOptions& options,
                             TQivScroll& surface, const StepTiming& timing, const FrameLoopCalls& loop)
    : painter_(painter), engine_(engine), options_(options), surface_(surface), timing_(timing), loop_(loop) {
    // The engine borrows the surface set, so the destructor has to take the pointer back.
    engine_.ddraw = &ddraw;
}

ScrollStepper::~ScrollStepper() {
    engine_.ddraw = nullptr;
}

platform::Rect ScrollStepper::DrawingArea() const {
    return surface_.DrawingArea(engine_.viewWidth, engine_.viewHeight);
}

// A cleared flag means that the surface no longer matches the text's position and must be painted
// whole before it is shown again.
void ScrollStepper::InvalidateSurfaces() {
    std::fill(std::begin(surfaceValid), std::end(surfaceValid), 0);
}

// Besides returning the rectangle it clears the validity flags when the window has moved or
// changed size, so callers read the flags only after this call.
platform::Rect ScrollStepper::GetDrawingScreenRect() {
    const platform::Rect area = DrawingArea();
    const QPoint topLeft = surface_.mapToGlobal(QPoint(area.left, area.top));
    const platform::Rect r{topLeft.x(), topLeft.y(), topLeft.x() + area.Width(), topLeft.y() + area.Height()};
    if (r != lastDrawingScreenRect) {
        lastDrawingScreenRect = r;
        InvalidateSurfaces();
    }
    // The offset is where the surface's own point (0, 0) lies on the screen: an area at (10, 5)
    // that appears at (110, 205) gives (100, 200).
    ddraw.PlacePrimary(r.left - area.left, r.top - area.top);
    return r;
}

// Copies the surface's rectangle to the screen; in "Direct X - Fast" the content starts ring
// rows down, so the copy goes in two parts. Qt keeps the options panel above the surface.
void ScrollStepper::PresentSurface(Qiv_DDraw_Surface* s, const platform::Rect& r, int32_t ring) {
    // With 600 rows and a ring of 100, rows 100 to 599 go to the top of the screen area and rows 0
    // to 99 fill its last 100 rows. State 1 moves the pixels themselves, so its content starts at
    // row 0.
    if (ddrawState == 1 || ring == 0) {
        s->CopyToScreen(r);
    } else {
        s->CopyToScreenAt(r.left, r.top, {r.left, r.top + ring, r.right, r.bottom});
        s->CopyToScreenAt(r.left, r.bottom - ring, {r.left, r.top, r.right, r.top + ring});
    }
    surface_.Flush(DrawingArea());
}

// Paints rows strip.top .. strip.bottom of the view into the surface at a phase.
void ScrollStepper::PaintIntoSurface(Qiv_DDraw_Surface* s, const platform::Rect& strip, const platform::Rect& screen,
                                   int phase) {
    platform::Canvas* canvas = s->Open();
    if (!canvas)
        return;
    // The off-screen canvas has its own drawing state, so it takes over the brush and font of the
    // visible surface.
    canvas->SetBrush(surface_.SurfaceCanvas().GetBrush());
    canvas->SetFont(surface_.SurfaceCanvas().GetFont());
    if (engine_.readingMode == QivRenderParag::kWaveMode)
        painter_.PaintWavePage(false, s->Pixels(), strip, screen.left, screen.top);
    else
        painter_.PaintScrollPage(false, s->Pixels(), strip, screen.left, screen.top, screen.top + screen.Height(), phase, false);
    s->Close();
}

// This paints straight into the visible bitmap and bypasses the off-screen surfaces. They are
// marked stale and the ring goes back to 0, so the next DirectDraw step starts with a whole paint.
void ScrollStepper::RepaintSurface() {
    InvalidateSurfaces();
    superScrollOffset = 0;
    painter_.PaintSurface(&surface_);
    surface_.Flush({0, 0, surface_.Pixels().Width(), surface_.Pixels().Height()});
}

// Picks the path for one step. Wave mode comes first and book layout next, whatever the scroll
// mode; a repaintMode of 2 or more rules out the hardware and DirectDraw paths. What is left,
// including DirectDraw without a usable surface, ends in a full software repaint.
void ScrollStepper::ScrollStep(int32_t dy, int repaintMode, bool dropHidden, bool allowSuperScroll,
                             const platform::Rect& rect) {
    const bool wave = !engine_.bookPageLayout && engine_.readingMode == QivRenderParag::kWaveMode;
    // Wave mode is left out because WaveStep shifts its own background, using the wave offset from
    // before the move.
    if (painter_.HasScrollBackground() && !wave)
        painter_.ShiftBackground(dy);
    const uint8_t mode = options_.GetScrollMode();
    const bool directX = mode == kScrollDirectX || mode == kScrollDirectXFast;
    if (wave) {
        WaveStep(dy, repaintMode, dropHidden, rect);
    } else if (engine_.bookPageLayout) {
        SoftwareStep(dy, dropHidden);
    } else if (mode == kScrollHardware && repaintMode < 2) {
        HardwareStep(dy, dropHidden, rect);
    } else if (directX && repaintMode < 2 && ddrawState > 0 && ddraw.Surface(0)) {
        // Sub-row frames exist only for a move of one row up, and the highest phase's surface must
        // have been created; other moves take the plain step.
        if (engine_.extraPhases > 0 && dy == -1 && allowSuperScroll && ddraw.Surface(SuperScrollPhases().back()))
            SuperScrollStep(dropHidden);
        else
            DirectDrawStep(dy, dropHidden, rect);
    } else {
        SoftwareStep(dy, dropHidden);
    }
}

void ScrollStepper::SoftwareStep(int32_t dy, bool dropHidden) {
    ShiftText(engine_, dy, dropHidden);
    RepaintSurface();
}

// The window system's scroll of the surface: its own pixels shift and the strip they uncover is
// painted.
void ScrollStepper::HardwareStep(int32_t dy, bool dropHidden, const platform::Rect& rect) {
    ShiftText(engine_, dy, dropHidden);
    const platform::Rect area = DrawingArea();
    platform::Rect strip = rect;
    if (dy != 0) {
        pixel_rows::ShiftRows(surface_.Pixels(), dy, area);
        // A move larger than the area uncovers all of it. With an area of 600 rows from 0, dy = -3
        // paints rows 597 to 599 and dy = 3 paints rows 0 to 2.
        const int rows = std::min(dy < 0 ? -dy : dy, area.Height());
        strip = dy < 0 ? platform::Rect{0, area.bottom - rows, area.right, area.bottom}
                       : platform::Rect{0, 0, area.right, rows};
    }
    if (strip.Height() <= 0 || strip.Width() <= 0)
        return;
    painter_.PaintScrollPage(false, surface_.Pixels(), strip, 0, 0, engine_.viewHeight, 0, false);
    // After a shift every row of the area may have changed, not just the painted strip, so the
    // whole area is flushed.
    surface_.Flush(dy != 0 ? area : strip);
}

// A surface that the display lost comes back empty: it is restored now and repainted whole.
void ScrollStepper::RestoreLostSurfaces() {
    // Must run before the flags are read: clearing the flag is what makes the step paint the
    // restored surface whole.
    for (int i = 0; i < 4; ++i)
        if (Qiv_DDraw_Surface* s = ddraw.Surface(i); s && s->surface->IsLost()) {
            ddraw.Restore(s);
            surfaceValid[i] = 0;
        }
}

int32_t ScrollStepper::CreateDirectDraw() {
    const QScreen* screen = surface_.screen();
    const QSize size = screen ? screen->size() : QSize(surface_.width(), surface_.height());
    return ddraw.Create(&surface_.Pixels(), {size.width(), size.height()}, 4);
}

// Moves the text, reuses what surface 0 already holds and paints only the uncovered strip. The
// strip stays the whole view when surface 0 is stale or the move is at least the view's height.
void ScrollStepper::DirectDrawStep(int32_t dy, bool dropHidden, const platform::Rect& rect) {
    RestoreLostSurfaces();
    const platform::Rect screen = GetDrawingScreenRect();
    const int W = screen.Width(), H = screen.Height();
    Qiv_DDraw_Surface* s0 = ddraw.Surface(0);
    platform::Rect strip{0, 0, W, H};
    if (dy != 0) {
        ShiftText(engine_, dy, dropHidden);
        if (surfaceValid[0] && (dy < 0 ? -dy : dy) < H) {
            strip = dy > 0 ? platform::Rect{0, 0, W, dy} : platform::Rect{0, H + dy, W, H};
            if (ddrawState == 1)
                s0->Scroll(dy, screen);
            else
                superScrollOffset = WrapIndex(int64_t(superScrollOffset) - dy, H);
        }
    } else if (surfaceValid[0]) {
        strip = rect;
    }
    PaintIntoSurface(s0, strip, screen, 0);
    PresentSurface(s0, screen, superScrollOffset);
    // The other phases still show the text before this move, so only surface 0 counts as current.
    InvalidateSurfaces();
    surfaceValid[0] = 1;
}

// The phases of the level's surfaces, S0 first: level 1 shows the half row, which at a
// supersampling factor of 4 is phase 2.
std::vector<int> ScrollStepper::SuperScrollPhases() const {
    const int R = std::clamp(engine_.extraPhases, 0, 3);
    if (R == 1)
        return {0, engine_.factor == 4 ? 2 : 1};
    std::vector<int> phases;
    for (int j = 0; j <= R; ++j)
        phases.push_back(j);
    return phases;
}

// Brings a surface to the new position: shifted up a row ("Direct X") or behind the new ring
// offset ("Direct X - Fast"), then its new bottom row painted at its phase.
void ScrollStepper::AdvanceSurface(int phase, const platform::Rect& screen) {
    Qiv_DDraw_Surface* s = ddraw.Surface(phase);
    if (ddrawState == 1)
        s->Scroll(-1, screen);
    PaintIntoSurface(s, {0, screen.Height() - 1, screen.Width(), screen.Height()}, screen, phase);
}

// Uses the time up to the deadline for rendering ahead. It sleeps only when that call returns true
// and more than ShortestWait remains; otherwise it polls, so that a sleep does not overrun a close
// deadline. A deadline already past returns at once.
void ScrollStepper::WaitInsideStep(int64_t deadline) {
    while (ReadCounter() < deadline) {
        if (loop_.renderAhead(loop_.user, engine_, deadline) && deadline - ReadCounter() > ShortestWait)
            loop_.waitShort(loop_.user);
    }
}

// Moves the text up one row in several frames: the higher phases at the old position, then surface
// 0 at the new one. With four phases, a base of 1000 and a period of 400, phase 1 is shown at the
// start, phase 2 at 1100, phase 3 at 1200 and surface 0 at 1300.
void ScrollStepper::SuperScrollStep(bool dropHidden) {
    RestoreLostSurfaces();
    const platform::Rect screen = GetDrawingScreenRect();
    const int H = screen.Height();
    const std::vector<int> phases = SuperScrollPhases();
    // Stale surfaces are painted before ShiftText, so that all phases start from the same old
    // position. Phase 0 comes first in the list, so a ring reset happens before the others are
    // painted.
    for (int phase : phases) {
        if (surfaceValid[phase])
            continue;
        if (phase == 0 && ddrawState == 2)
            superScrollOffset = 0;
        PaintIntoSurface(ddraw.Surface(phase), {0, 0, screen.Width(), H}, screen, phase);
        surfaceValid[phase] = 1;
    }
    // When steps follow too quickly for sub-row frames, surface 0 is shown once at its new
    // position and the loop below only advances the other surfaces.
    const bool show = timing_.stepPeriod >= timing_.superscrollThreshold;
    // Kept because phases not yet advanced still have their content laid out by the old ring.
    const int32_t oldRing = superScrollOffset;
    ShiftText(engine_, -1, dropHidden);
    if (show)
        PresentSurface(ddraw.Surface(phases[1]), screen, oldRing);
    if (ddrawState == 2)
        superScrollOffset = WrapIndex(int64_t(oldRing) + 1, H);
    AdvanceSurface(0, screen);
    if (!show)
        PresentSurface(ddraw.Surface(0), screen, superScrollOffset);
    const int64_t T = timing_.stepBase, P = timing_.stepPeriod, k = int64_t(phases.size());
    for (size_t m = 1; m < phases.size(); ++m) {
        WaitInsideStep(T + int64_t(m) * P / k);
        const bool last = m + 1 == phases.size();
        if (show)
            PresentSurface(ddraw.Surface(last ? 0 : phases[m + 1]), screen, last ? superScrollOffset : oldRing);
        // A phase is advanced only after the next frame has replaced it on the screen; its new
        // bottom row belongs to the following step.
        AdvanceSurface(phases[m], screen);
    }
}

// Wave mode: the text stays and the rows the wave passed are repainted.
void ScrollStepper::WaveStep(int32_t dy, int repaintMode, bool dropHidden, const platform::Rect& rect) {
    const int32_t H = engine_.viewHeight;
    const int32_t lineHeight = std::max(engine_.linePitch, 1);
    const int32_t w0 = engine_.waveOffset, g0 = engine_.waveExtra;
    // The old end of the band has to be taken before ShiftText changes the wave offset; the new
    // end is taken after it.
    const int32_t first = WrapIndex(dy >= 0 ? int64_t(w0) - 1 : int64_t(w0) - lineHeight, H);
    ShiftText(engine_, dy, dropHidden);
    const int32_t w1 = engine_.waveOffset;
    const int32_t last = WrapIndex(dy >= 0 ? int64_t(w1) - lineHeight : int64_t(w1) - 1, H);
    if (painter_.HasScrollBackground() && dy != 0)
        painter_.ShiftWaveBackground(w0, g0, dy);
    std::vector<platform::Rect> bands;
    if (dy != 0 && H >= 1) {
        // The band covers the passed rows and one line pitch beside them. If the offset goes from
        // 100 to 102 with a pitch of 20, rows 80 to 101 are painted. From 10 to 12 in a view of
        // 600 rows it wraps, giving rows 590 to 599 and 0 to 11.
        const int32_t a = dy > 0 ? last : first, b = dy > 0 ? first : last;
        const int W = engine_.viewWidth;
        if (a < b)
            bands.push_back({0, a, W, b + 1});
        else
            bands = {{0, a, W, H}, {0, 0, W, b + 1}};
    }
    const uint8_t mode = options_.GetScrollMode();
    if (mode == kScrollHardware && repaintMode < 2) {
        const platform::Rect limit = IsEmpty(rect) ? platform::Rect{0, 0, engine_.viewWidth, H} : rect;
        for (platform::Rect band : bands) {
            // The limit cuts the bands by height only; a band that falls outside it is skipped.
            band.top = std::max(band.top, limit.top);
            band.bottom = std::min(band.bottom, limit.bottom);
            if (band.top < band.bottom) {
                painter_.PaintWavePage(false, surface_.Pixels(), band, 0, 0);
                surface_.Flush(band);
            }
        }
    } else if ((mode == kScrollDirectX || mode == kScrollDirectXFast) && repaintMode < 2 && ddrawState > 0 &&
               ddraw.Surface(0)) {
        RestoreLostSurfaces();
        const platform::Rect screen = GetDrawingScreenRect();
        Qiv_DDraw_Surface* s0 = ddraw.Surface(0);
        if (!surfaceValid[0])
            bands = {{0, 0, screen.Width(), screen.Height()}};
        // The text does not move in wave mode, so the rows keep fixed places and no ring is
        // needed.
        superScrollOffset = 0;
        for (const platform::Rect& band : bands)
            PaintIntoSurface(s0, band, screen, 0);
        PresentSurface(s0, screen, 0);
        InvalidateSurfaces();
        surfaceValid[0] = 1;
    } else {
        RepaintSurface();
    }
}
