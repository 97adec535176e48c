/*
 * Turns the page's elapsed time and the book positions of the visible text into rows of two
 * vertical bars, and fills those rows in a bitmap. Each bar keeps its last rectangle and last row
 * in the surface; a call that finds both unchanged paints nothing, and a changed rectangle forces
 * a full paint. Fills go through FillBar, which also sends them to the window unless
 * inSurfacePaint_ says that the caller will do so.
 */
#include "view/side_bars.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/threads/timer.h"
#include "platform/gfx/bitmap.h"
#include "view/page_time.h"
#include "view/pixel_rows.h"
#include "view/scroll_surface.h"
#include "view/view_navigation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMinCursorRows = 3;

}  // namespace

int32_t BarAreaRight(TQivScroll& surface, const platform::Rect& drawingArea) {
    // Added in 64 bits so that a huge bar width from the settings cannot overflow before the cut
    // to the bitmap.
    const int64_t right = int64_t(drawingArea.right) + std::max(surface.barAreaWidth, 0);
    return int32_t(std::min<int64_t>(right, surface.Pixels().Width()));
}

int32_t BarMark(int64_t position, int64_t b, int64_t e, int32_t height) {
    // Three rows are held back so that a cursor of the smallest height still fits below the last
    // mark. With height 103 the span is 100, and position 255 of a book 0 .. 1000 falls on 25.5,
    // which gives row 26.
    const int64_t span = int64_t(height) - 3;
    if (e <= b || span <= 0)
        return 0;
    // floor(x + 0.5) of (position - b) x span / (e - b), in 128 bits.
    const __int128 n = 2 * (__int128(position) - b) * span + (e - b);
    const __int128 d = 2 * __int128(e - b);
    // Division drops the fraction toward zero, so a negative quotient with a remainder is stepped
    // down to be a true floor. Positions outside the book then land on the first or last row
    // through the clamp.
    __int128 q = n / d;
    if (n % d != 0 && n < 0)
        --q;
    return int32_t(std::clamp<__int128>(q, 0, span));
}

SideBars::SideBars(const QivRenderParag& engine, const QivOptions& options, TQivScroll& surface, PageTime& pageTime,
                   const ViewNavigation& navigation)
    : engine_(engine), options_(options), surface_(surface), pageTime_(pageTime), navigation_(navigation) {}

platform::Rect SideBars::DrawingArea() const {
    return surface_.DrawingArea(engine_.viewWidth, engine_.viewHeight);
}

void SideBars::FillBar(platform::Bitmap& target, platform::Rect r, uint32_t color) {
    // The cut comes before the flush, so the window is asked only for rows that were really
    // written.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, target.Width());
    r.bottom = std::min(r.bottom, target.Height());
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    for (int y = r.top; y < r.bottom; ++y)
        pixel_rows::Fill(target.ScanLine(y), r.left, r.right, platform::Color(color));
    if (&target == &surface_.Pixels() && !inSurfacePaint_)
        surface_.Flush(r);
}

void SideBars::PaintPageTimeBar(platform::Bitmap& target, bool full) {
    const uint8_t mode = engine_.readingMode;
    if (!engine_.bookPageLayout && mode != QivRenderParag::kPageMode && mode != QivRenderParag::kSpeechMode)
        return;
    const int32_t L = DrawingArea().Width(), D = DrawingArea().Height();
    const platform::Rect r{L, 0, int32_t(std::min<int64_t>(int64_t(L) + std::max(surface_.progressBarWidth, 0),
                                                           surface_.Pixels().Width())),
                           D};
    // The stored row has a meaning only within the rectangle it was painted in, so a moved or
    // resized bar starts again.
    if (r != surface_.lastProgressBarRect) {
        surface_.lastProgressBarRect = r;
        surface_.lastProgressBarState = -1;
        full = true;
    }
    int32_t& last = surface_.lastProgressBarState;
    const uint32_t back = options_.ProgressBarBackColor, bar = options_.ProgressBarColor;
    // Without a display time there is nothing to divide by: the bar shows its background, and the
    // -1 makes the next timed call paint both parts.
    if (!(pageTime_.displayTime > 0)) {
        FillBar(target, r, back);
        last = -1;
        return;
    }
    const long double elapsed = pageTime_.Shown();
    // Half of the time on a bar of 600 rows gives row 300; time beyond the page's end stays at D.
    const int32_t d = int32_t(std::clamp<long double>(std::floor(elapsed / pageTime_.displayTime * D + 0.5L), 0, D));
    if (!full && d == last)
        return;
    // Time that went back, as on a new page, needs both colours again. Time that went on only adds
    // the rows from last to d.
    if (full || last < 0 || d < last) {
        if (d > 0)
            FillBar(target, {r.left, 0, r.right, d}, bar);
        if (d < D)
            FillBar(target, {r.left, d, r.right, D}, back);
    } else {
        FillBar(target, {r.left, last, r.right, d}, bar);
    }
    last = d;
}

int32_t SideBars::PaintNavigationBar(bool full) {
    const int32_t R = BarAreaRight(surface_, DrawingArea()), D = DrawingArea().Height();
    const platform::Rect r{std::max(R - std::max(surface_.navigationBarWidth, 0), 0), 0, R, D};
    if (r != surface_.lastNavigationBarRect) {
        surface_.lastNavigationBarRect = r;
        surface_.lastNavigationBarState = -1;
        full = true;
    }
    const int64_t b = navigation_.BookStart(), e = navigation_.BookEnd();
    // p and q are the start of the first visible line and the end of the last one. With no visible
    // line and the first line above the top, the text has been scrolled past, so both go to the
    // book's last position.
    int64_t p = b, q = b;
    if (engine_.firstScreenLine && engine_.lastScreenLine) {
        p = int64_t(engine_.firstScreenLine->line->start);
        q = int64_t(engine_.lastScreenLine->line->end);
    } else if (engine_.firstParag && engine_.firstParag->firstLine && engine_.firstParag->firstLine->y < 0) {
        p = q = e - 1;
    }
    // An empty book or a bar of 3 rows or less shows its background only.
    const bool marks = e > b && D > kMinCursorRows;
    auto mark = [&](int64_t position) { return BarMark(position, b, e, D); };
    const int32_t o = marks ? mark(p) : 0;
    // Only the cursor's top row is compared, so a change of bookmarks or colours shows only when
    // the caller asks for a full paint.
    if (!full && o == surface_.lastNavigationBarState)
        return o;
    const bool flush = !inSurfacePaint_;
    inSurfacePaint_ = true;  // one flush of the whole bar below
    FillBar(surface_.Pixels(), r, options_.NavigationBarBackColor);
    if (marks && p > 0) {
        // The cursor is at least 3 rows high. As o is at most D - 3, that minimum never reaches
        // past the bar's end.
        const int32_t c = std::max(mark(q), o + kMinCursorRows);
        FillBar(surface_.Pixels(), {r.left, o, r.right, c}, options_.NavigationBarCursorColor);
    }
    if (marks)
        for (const QivBookmarkObject* m = engine_.bookmarks.first; m; m = m->next) {
            const int32_t row = mark(m->Position);
            FillBar(surface_.Pixels(), {r.left, row, r.right, row + 1}, options_.NavigationBarBookmarkColor);
        }
    // Gives the flag back the value it had on entry, so a call from within PaintInFull goes on
    // holding its flushes.
    inSurfacePaint_ = !flush;
    if (flush)
        surface_.Flush(r);
    surface_.lastNavigationBarState = o;
    return o;
}

void SideBars::PaintInFull(platform::Bitmap& target, bool fromSurfacePaint) {
    inSurfacePaint_ = fromSurfacePaint;
    if (surface_.progressBarWidth > 0)
        PaintPageTimeBar(target, true);
    if (surface_.navigationBarWidth > 0)
        PaintNavigationBar(true);
    inSurfacePaint_ = false;
}

void SideBars::TimerPositionTimer() {
    if (surface_.progressBarWidth > 0)
        PaintPageTimeBar(surface_.Pixels(), false);
}
