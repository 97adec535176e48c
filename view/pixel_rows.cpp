/*
 * Edits rows of three-byte pixels in place, blue first, so pixel x starts at byte 3 * x. Fill, Map
 * and MixHalf raise a negative from to 0 but take to as given, so callers keep it within the row.
 * ShiftRows clips its rectangle itself.
 */
#include "view/pixel_rows.h"

#include "book/render_parag.h"
#include "platform/gfx/bitmap.h"

#include <algorithm>
#include <cstring>

int32_t WrapIndex(int64_t v, int32_t h) {
    if (h < 1)
        return 0;
    // The remainder takes the sign of v: -7 with h 5 gives -2, which becomes 3.
    const int64_t r = v % h;
    return int32_t(r < 0 ? r + h : r);
}

namespace pixel_rows {

void Fill(uint8_t* row, int from, int to, platform::Color color) {
    const uint8_t b = uint8_t(platform::BlueOf(color)), g = uint8_t(platform::GreenOf(color)),
                  r = uint8_t(platform::RedOf(color));
    for (int x = std::max(from, 0); x < to; ++x) {
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
    }
}

void Map(uint8_t* row, int from, int to, const uint8_t* table) {
    for (int i = 3 * std::max(from, 0); i < 3 * to; ++i)
        row[i] = table[row[i]];
}

void MixHalf(uint8_t* row, int from, int to, platform::Color color) {
    // Held as int so the sums cannot wrap: 255 and 100 give 355 / 2 = 177.
    const int b = platform::BlueOf(color), g = platform::GreenOf(color), r = platform::RedOf(color);
    for (int x = std::max(from, 0); x < to; ++x) {
        row[3 * x] = uint8_t((row[3 * x] + b) / 2);
        row[3 * x + 1] = uint8_t((row[3 * x + 1] + g) / 2);
        row[3 * x + 2] = uint8_t((row[3 * x + 2] + r) / 2);
    }
}

void Blend(const QivRenderParag& engine, uint8_t* row, int x0, int x1, const uint8_t* coverage,
           platform::Color color) {
    const int channel[3] = {platform::BlueOf(color), platform::GreenOf(color), platform::RedOf(color)};
    for (int x = x0; x < x1; ++x) {
        const int c = coverage[x - x0];
        if (c == 0)
            continue;
        uint8_t* p = row + 3 * x;
        // Full coverage takes the colour as it is; partial coverage adds a scaled part of the
        // difference to the old channel.
        for (int k = 0; k < 3; ++k)
            p[k] = c == 255 ? uint8_t(channel[k]) : uint8_t(p[k] + engine.Blend(channel[k] - p[k], c) / 256);
    }
}

void ShiftRows(platform::Bitmap& bitmap, int dy, const platform::Rect& rect) {
    const int left = std::max(rect.left, 0), right = std::min(rect.right, bitmap.Width());
    const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, bitmap.Height());
    if (dy == 0 || left >= right || bottom - top <= (dy < 0 ? -dy : dy))
        return;
    const size_t bytes = size_t(right - left) * 3;
    // Goes from the far end so that no source row is overwritten before it is read: for rows 0 to
    // 9 and dy 3, row 9 is filled from 6, and last row 3 from 0.
    if (dy > 0)
        for (int r = bottom - 1; r >= top + dy; --r)
            std::memcpy(bitmap.ScanLine(r) + 3 * left, bitmap.ScanLine(r - dy) + 3 * left, bytes);
    else
        for (int r = top; r < bottom + dy; ++r)
            std::memcpy(bitmap.ScanLine(r) + 3 * left, bitmap.ScanLine(r - dy) + 3 * left, bytes);
}

}  // namespace pixel_rows
