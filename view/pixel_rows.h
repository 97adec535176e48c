#pragma once
// Row operations of the page painters on 24-bit blue-green-red pixel rows. Every operation
// takes the row's width and clips what it writes to it.

#include "platform/gfx/graphics.h"

#include <cstdint>

class QivRenderParag;
namespace platform {
class Bitmap;
}

// For a height h of 1 or more, v modulo h in 0 .. h - 1 (-1 gives h - 1); 0 when h is below 1.
int32_t WrapIndex(int64_t v, int32_t h);

namespace pixel_rows {

void Fill(uint8_t* row, int from, int to, platform::Color color);
// Maps channels of pixels from .. to - 1 through a 256-entry table.
void Map(uint8_t* row, int from, int to, const uint8_t* table);
// Each channel of pixels from .. to - 1 becomes floor((channel + colour's channel) / 2).
void MixHalf(uint8_t* row, int from, int to, platform::Color color);
// Blends colour into row pixels x0 .. x1 - 1 (x0 >= 0, x1 <= the row's width) by the coverage
// bytes starting at coverage[0] for pixel x0: 0 keeps the pixel, 255 sets the colour.
void Blend(const QivRenderParag& engine, uint8_t* row, int x0, int x1, const uint8_t* coverage,
           platform::Color color);

// Shifts the bitmap's rows inside the rectangle (clipped to the bitmap) by dy: dy > 0 moves
// them down; the rows they leave keep their old pixels.
void ShiftRows(platform::Bitmap& bitmap, int dy, const platform::Rect& rect);

}  // namespace pixel_rows
