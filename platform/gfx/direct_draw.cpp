/*
 * Keeps drawing surfaces in ordinary bitmaps and copies between them, under limits the caller
 * supplies. Drawing, clearing and copying reach their memory through Pixels(), which prefers an
 * attached bitmap to the surface's own. DirectDraw counts the off-screen surfaces it hands out,
 * and that count falls only through SurfaceReleased. The display and its surfaces refer to one
 * DisplayLimits, which must outlive them.
 */
#include "platform/gfx/direct_draw.h"

#include "platform/gfx/canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

DirectDrawSurface::DirectDrawSurface(int width, int height, bool primary, DisplayLimits& limits) : limits_(limits) {
    if (!primary)
        own_.SetSize(width, height);
}

DirectDrawSurface::~DirectDrawSurface() = default;

Bitmap& DirectDrawSurface::Pixels() {
    return attached_ ? *attached_ : own_;
}

int DirectDrawSurface::Width() const {
    return attached_ ? attached_->Width() : own_.Width();
}

int DirectDrawSurface::Height() const {
    return attached_ ? attached_->Height() : own_.Height();
}

// Stores the pointer without taking ownership, so the bitmap must outlive its use here; null
// returns the surface to its own pixels.
void DirectDrawSurface::Attach(Bitmap* bitmap, int screenLeft, int screenTop) {
    attached_ = bitmap;
    left_ = screenLeft;
    top_ = screenTop;
}

Canvas* DirectDrawSurface::GetDC() {
    if (lost_)
        return nullptr;
    dcOut_ = true;
    return &Pixels().GetCanvas();
}

void DirectDrawSurface::ReleaseDC() {
    // Tests dcOut_ and not lost_, so a canvas taken before the surface was lost is still released.
    if (!dcOut_)
        return;
    dcOut_ = false;
    Pixels().GetCanvas().Release();
}

uint32_t DirectDrawSurface::Restore() {
    if (!lost_)
        return kDDOk;
    if (limits_.restoreFails)
        return kDDErrGeneric;
    lost_ = false;
    Bitmap& p = Pixels();
    for (int r = 0; r < p.Height(); ++r)
        std::memset(p.ScanLine(r), 0, size_t(p.Width()) * 3);
    return kDDOk;
}

// Positions are screen positions: a surface's pixel (x, y) lies at (x + Left, y + Top).
uint32_t DirectDrawSurface::BltFast(int x, int y, DirectDrawSurface& source, const Rect& rect) {
    // Busy answers come before the lost test, so a copy on a lost surface uses one up too.
    if (limits_.busyAnswers > 0) {
        --limits_.busyAnswers;
        return kDDErrWasStillDrawing;
    }
    if (lost_ || source.lost_)
        return kDDErrSurfaceLost;
    Bitmap& from = source.Pixels();
    Bitmap& to = Pixels();
    // Into the source's and the target's pixel coordinates, clipped to both.
    int sl = rect.left - source.left_, st = rect.top - source.top_;
    int sr = rect.right - source.left_, sb = rect.bottom - source.top_;
    int dx = x - left_, dy = y - top_;
    // Both starts move by the larger overhang: sl = -5 with dx = -2 cuts 5, giving sl = 0 and dx =
    // 3.
    const int cutLeft = std::max({0, -sl, -dx}), cutTop = std::max({0, -st, -dy});
    sl += cutLeft, dx += cutLeft, st += cutTop, dy += cutTop;
    // The target's room counts from the cut start: with sl = 10, dx = 90 and a target 100 wide, sr
    // is at most 20.
    sr = std::min({sr, from.Width(), sl + to.Width() - dx});
    sb = std::min({sb, from.Height(), st + to.Height() - dy});
    if (sl >= sr || st >= sb)
        return kDDOk;
    const size_t bytes = size_t(sr - sl) * 3;
    std::vector<uint8_t> rows(bytes * size_t(sb - st));
    for (int r = st; r < sb; ++r)
        std::memcpy(&rows[size_t(r - st) * bytes], from.ScanLine(r) + 3 * sl, bytes);
    for (int r = st; r < sb; ++r)
        std::memcpy(to.ScanLine(dy + r - st) + 3 * dx, &rows[size_t(r - st) * bytes], bytes);
    return kDDOk;
}

std::unique_ptr<DirectDraw> DirectDraw::Create(Size screen, DisplayLimits& limits) {
    if (limits.refuseCreate || screen.cx < 1 || screen.cy < 1)
        return nullptr;
    return std::unique_ptr<DirectDraw>(new DirectDraw(screen, limits));
}

DirectDraw::~DirectDraw() = default;

std::unique_ptr<DirectDrawSurface> DirectDraw::CreatePrimarySurface() {
    return std::make_unique<DirectDrawSurface>(0, 0, true, limits_);
}

std::unique_ptr<DirectDrawSurface> DirectDraw::CreateOffscreenSurface() {
    if (offscreen_ >= limits_.maxSurfaces)
        return nullptr;
    ++offscreen_;
    return std::make_unique<DirectDrawSurface>(screen_.cx, screen_.cy, false, limits_);
}

void DirectDraw::SurfaceReleased() {
    // The floor of 0 keeps surplus calls from making room for more than maxSurfaces.
    offscreen_ = std::max(offscreen_ - 1, 0);
}

}  // namespace platform
