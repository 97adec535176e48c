#pragma once
// The scroll step engine: moves the laid-out text by whole rows and brings the screen up to
// date by a full repaint, by shifting the surface's own pixels and painting the uncovered strip,
// or through the off-screen surfaces of the DirectDraw set, with sub-row frames in super scroll.
// It owns the DirectDraw set and what it knows of the set's surfaces; what it shows is painted
// through StepPainter.

#include "platform/gfx/graphics.h"
#include "view/ddraw.h"

#include <cstdint>
#include <vector>

class QivOptions;
class QivRenderParag;
class TQivScroll;
struct FrameLoopCalls;
struct StepTiming;

namespace platform {
class Bitmap;
}

// What the steps are painted with: the page painters, the surface's paint handler and the scroll
// background that moves with the text (the page painters implement it).
class StepPainter {
public:
    // Rows of the clip go into the target's scan lines (rows outside it are left out).
    virtual void PaintScrollPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x,
                                 int y, int wrapHeight, int phase, bool cropAllowed) = 0;
    virtual void PaintWavePage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x,
                               int y) = 0;
    // The whole page with its bars into the surface's pixels.
    virtual void PaintSurface(TQivScroll* sender) = 0;
    virtual bool HasScrollBackground() const = 0;
    // The background follows the text moved by d rows.
    virtual void ShiftBackground(int32_t d) = 0;
    // After a wave-mode move by d from wave place w0 with room s0 below it.
    virtual void ShiftWaveBackground(int32_t w0, int32_t s0, int64_t d) = 0;

protected:
    ~StepPainter() = default;
};

class ScrollStepper {
public:
    // The sub-row frames of super scroll are timed by timing; between them the engine renders
    // ahead and waits through loop. Hands the DirectDraw set to the engine.
    ScrollStepper(StepPainter& painter, QivRenderParag& engine, const QivOptions& options, TQivScroll& surface,
                  const StepTiming& timing, const FrameLoopCalls& loop);
    ~ScrollStepper();
    ScrollStepper(const ScrollStepper&) = delete;
    ScrollStepper& operator=(const ScrollStepper&) = delete;

    // Moves the laid-out text by dy rows (negative: up, forward) and shows the result.
    void ScrollStep(int32_t dy, int repaintMode, bool dropHidden, bool allowSuperScroll, const platform::Rect& rect);
    // The drawing area's place on the screen; a new place makes every off-screen surface stale.
    platform::Rect GetDrawingScreenRect();
    // Copies the surface's rectangle (screen coordinates) to the screen with that ring offset.
    void PresentSurface(Qiv_DDraw_Surface* surface, const platform::Rect& screen, int32_t ring);
    // Makes the DirectDraw set over the surface's screen with 4 surfaces: the number made.
    int32_t CreateDirectDraw();
    // Every off-screen surface is stale.
    void InvalidateSurfaces();

    uint8_t surfaceValid[4] = {};       // the off-screen surfaces that hold the page
    int32_t ddrawState = 0;             // 0 none, 1 "Direct X", 2 "Direct X - Fast"
    int32_t superScrollOffset = 0;      // the ring offset of "Direct X - Fast"
    Qiv_DDraw ddraw;                    // the DirectDraw set of the DirectX scroll modes
    platform::Rect lastDrawingScreenRect;

private:
    platform::Rect DrawingArea() const;
    void RestoreLostSurfaces();
    void RepaintSurface();
    void PaintIntoSurface(Qiv_DDraw_Surface* s, const platform::Rect& strip, const platform::Rect& screen, int phase);
    void SoftwareStep(int32_t dy, bool dropHidden);
    void HardwareStep(int32_t dy, bool dropHidden, const platform::Rect& rect);
    void DirectDrawStep(int32_t dy, bool dropHidden, const platform::Rect& rect);
    std::vector<int> SuperScrollPhases() const;
    void AdvanceSurface(int phase, const platform::Rect& screen);
    void WaitInsideStep(int64_t deadline);
    void SuperScrollStep(bool dropHidden);
    void WaveStep(int32_t dy, int repaintMode, bool dropHidden, const platform::Rect& rect);

    StepPainter& painter_;
    QivRenderParag& engine_;
    const QivOptions& options_;
    TQivScroll& surface_;
    const StepTiming& timing_;
    const FrameLoopCalls& loop_;
};
