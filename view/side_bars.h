#pragma once
// The progress bar (how much of the page's display time has gone) and the navigation bar
// (where the visible text and the bookmarks lie in the book) at the right edge of the surface,
// and where the bars lie and where a position of the book shows on the navigation bar.

#include "platform/gfx/graphics.h"
#include "view/frame_loop.h"

#include <cstdint>

class QivOptions;
class QivRenderParag;
class TQivScroll;
class ViewNavigation;
struct PageTime;

namespace platform {
class Bitmap;
}

// The bars' right edge: the drawing area's right plus the bars' width, cut to the pixels.
int32_t BarAreaRight(TQivScroll& surface, const platform::Rect& drawingArea);
// The row of a position of the book b .. e on a navigation bar height rows high: 0 .. height - 3.
int32_t BarMark(int64_t position, int64_t b, int64_t e, int32_t height);

// Both bars are painted in full once and then only where they changed; every fill is cut to
// the bitmap, whatever widths the settings give or positions the bookmarks hold. The progress
// bar reads the page's time, the navigation bar the book's ends from the navigation.
class SideBars final : public BarPainter {
public:
    SideBars(const QivRenderParag& engine, const QivOptions& options, TQivScroll& surface, PageTime& pageTime,
             const ViewNavigation& navigation);
    SideBars(const SideBars&) = delete;
    SideBars& operator=(const SideBars&) = delete;

    // The progress bar into target (the surface's pixels, a frame or the teleprompter's).
    void PaintPageTimeBar(platform::Bitmap& target, bool full) override;
    // The navigation bar on the surface: the cursor top it drew.
    int32_t PaintNavigationBar(bool full) override;
    // Both bars in full, those the surface shows; from the surface's paint handler
    // (fromSurfacePaint) the handler shows the changed rows itself.
    void PaintInFull(platform::Bitmap& target, bool fromSurfacePaint);
    // The 10 ms position timer's tick: the progress bar where it changed.
    void TimerPositionTimer();

private:
    // Fills the rectangle cut to the target; the surface's changed rows are flushed unless its
    // paint handler is running (which shows them itself).
    void FillBar(platform::Bitmap& target, platform::Rect r, uint32_t color);
    platform::Rect DrawingArea() const;

    const QivRenderParag& engine_;
    const QivOptions& options_;
    TQivScroll& surface_;
    PageTime& pageTime_;
    const ViewNavigation& navigation_;
    bool inSurfacePaint_ = false;
};
