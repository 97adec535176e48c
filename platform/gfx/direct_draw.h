#pragma once
// A stand-in for the DirectDraw calls the reading view makes: a display object whose primary
// surface is a bitmap at a known place on the screen (the reading surface's pixels, which its
// owner flushes to the window), off-screen plain surfaces of the screen's size in 24-bit pixels
// with device contexts (a canvas over the surface's bitmap), lost and restored surfaces, and fast
// copies between surfaces, clipped to both. The limits a display imposes (how many surfaces fit,
// copies refused while the display is busy, surfaces lost) are settings of the display, so
// tests and the program go through the same calls.

#include "platform/gfx/bitmap.h"
#include "platform/gfx/graphics.h"

#include <cstdint>
#include <memory>

namespace platform {

class Canvas;

// Results of the calls, with DirectDraw's values for the two the callers test.
enum DDResult : uint32_t {
    kDDOk = 0,
    kDDErrGeneric = 0x80004005,
    kDDErrSurfaceLost = 0x887601C2,
    kDDErrWasStillDrawing = 0x8876021C,
};

// What the display allows; tests change it before or between calls.
struct DisplayLimits {
    int maxSurfaces = 64;          // off-screen surfaces that fit in display memory
    bool refuseCreate = false;     // no display object can be made
    int busyAnswers = 0;           // the next copies report the display busy this many times
    bool restoreFails = false;
};

class DirectDrawSurface {
public:
    DirectDrawSurface(int width, int height, bool primary, DisplayLimits& limits);
    ~DirectDrawSurface();
    DirectDrawSurface(const DirectDrawSurface&) = delete;
    DirectDrawSurface& operator=(const DirectDrawSurface&) = delete;

    // The canvas over the pixels, or null while the surface is lost.
    Canvas* GetDC();
    void ReleaseDC();
    // Brings back a lost surface; its content is undefined (cleared to black) afterwards.
    uint32_t Restore();
    bool IsLost() const { return lost_; }
    // Marks the surface lost, as a mode change does.
    void Lose() { lost_ = true; }

    // Copies the source rectangle to (x, y) of this surface, both clipped; source may be this
    // surface (overlapping rows are copied as if through a buffer).
    uint32_t BltFast(int x, int y, DirectDrawSurface& source, const Rect& rect);
    // Copies of this stand-in finish at once.
    bool IsBltDone() const { return true; }

    int Width() const;
    int Height() const;
    // The pixels: the surface's own, or for the primary the bitmap it is attached to.
    Bitmap& Pixels();
    // The primary's bitmap and its place on the screen.
    void Attach(Bitmap* bitmap, int screenLeft, int screenTop);
    int Left() const { return left_; }
    int Top() const { return top_; }

private:
    Bitmap own_;
    Bitmap* attached_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    bool lost_ = false;
    bool dcOut_ = false;
    DisplayLimits& limits_;
};

class DirectDraw {
public:
    // Null when the display refuses.
    static std::unique_ptr<DirectDraw> Create(Size screen, DisplayLimits& limits);
    ~DirectDraw();
    DirectDraw(const DirectDraw&) = delete;
    DirectDraw& operator=(const DirectDraw&) = delete;

    uint32_t SetCooperativeLevelNormal() { return kDDOk; }
    std::unique_ptr<DirectDrawSurface> CreatePrimarySurface();
    // Screen-sized; null once the display holds as many as it allows.
    std::unique_ptr<DirectDrawSurface> CreateOffscreenSurface();
    // Called when an off-screen surface is released.
    void SurfaceReleased();
    Size Screen() const { return screen_; }

private:
    DirectDraw(Size screen, DisplayLimits& limits) : screen_(screen), limits_(limits) {}
    Size screen_;
    int offscreen_ = 0;
    DisplayLimits& limits_;
};

}  // namespace platform
