#pragma once
// The reading view's DirectDraw set: one display object in normal cooperative mode, the primary
// surface (the reading surface's pixels at their place on the screen) and a list of screen-sized
// off-screen surfaces that the scroll step engine paints rows into, shifts and copies to the
// screen.

#include "platform/gfx/direct_draw.h"

#include <cstdint>
#include <memory>

namespace platform {
class Canvas;
}

class Qiv_DDraw;

class Qiv_DDraw_Surface {
public:
    // Appended to the owner's list, closed.
    Qiv_DDraw_Surface(Qiv_DDraw* owner, std::unique_ptr<platform::DirectDrawSurface> surface);
    // Unlinks itself (the owner's count drops by one) and releases its context and surface.
    ~Qiv_DDraw_Surface();
    Qiv_DDraw_Surface(const Qiv_DDraw_Surface&) = delete;
    Qiv_DDraw_Surface& operator=(const Qiv_DDraw_Surface&) = delete;

    // Shifts the content inside the rectangle by dy rows. True on failure.
    bool Scroll(int32_t dy, const platform::Rect& rect);
    // Copies the rectangle to the same place, respectively to (x, y), of the screen. True on
    // failure.
    bool CopyToScreen(const platform::Rect& rect);
    bool CopyToScreenAt(int x, int y, const platform::Rect& rect);

    // Opens the surface for drawing: the canvas over its context (restoring lost surfaces once
    // when there is none), or null when none could be had (then nothing is held).
    platform::Canvas* Open();
    void Close();
    platform::Bitmap& Pixels() { return surface->Pixels(); }

    std::unique_ptr<platform::DirectDrawSurface> surface;
    platform::Canvas* canvas = nullptr;
    int32_t openCount = 0;
    Qiv_DDraw_Surface* next = nullptr;
    Qiv_DDraw_Surface* previous = nullptr;
    Qiv_DDraw* owner;

private:
    bool Copy(platform::DirectDrawSurface& target, int x, int y, const platform::Rect& rect);
};

class Qiv_DDraw {
public:
    Qiv_DDraw() = default;
    ~Qiv_DDraw() { Release(); }
    Qiv_DDraw(const Qiv_DDraw&) = delete;
    Qiv_DDraw& operator=(const Qiv_DDraw&) = delete;

    // Makes the display object over a screen of that size with the given pixels as primary and
    // up to count off-screen surfaces: their number (0 on failure; 1 and no change when the
    // object exists already).
    int32_t Create(platform::Bitmap* primaryPixels, platform::Size screen, int32_t count);
    void Release();
    // Restores the primary, then the surface: the first error, or success.
    uint32_t Restore(Qiv_DDraw_Surface* surface);
    // Where the primary's pixels lie on the screen.
    void PlacePrimary(int left, int top);
    // The n-th surface (0 the first), or null.
    Qiv_DDraw_Surface* Surface(int n) const;

    // What the display allows (the program's display: no limits).
    platform::DisplayLimits limits;
    std::unique_ptr<platform::DirectDraw> directDraw;
    std::unique_ptr<platform::DirectDrawSurface> primary;
    int32_t surfaceCount = 0;
    int32_t busyCount = 0;
    Qiv_DDraw_Surface* first = nullptr;
    Qiv_DDraw_Surface* last = nullptr;
};
