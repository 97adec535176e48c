#pragma once
// Picture arithmetic on scan lines: box reduction, row primitives over 24-bit blue-green-red
// pixels and 8-bit values, blends, channel tables, cross-fades and area-true resampling.
//
// Colours are platform::Color values (red in the low byte). The row primitives check nothing:
// callers guarantee n >= 1, rows long enough for n x factor elements and tables of the stated
// sizes. The bitmap-level calls refuse what they cannot do safely.

#include "common/pictures/matrix.h"

#include <cstdint>

#include "platform/gfx/graphics.h"

namespace platform {
class Bitmap;
}

// ---- bitmap reduction ------------------------------------------------------------------------

// Each target pixel becomes the truncated mean of a factor x factor block of the source (the
// block cut to the rows that exist at the bottom edge). Only factors 2, 3 and 4 do anything.
// Works on 24-bit pixels when the source is 24-bit, else on bytes. Refused (nothing changes)
// when the target's format differs from the source's or the source is narrower than
// factor x the target's width.
void DownsampleBitmap(platform::Bitmap* source, platform::Bitmap* target, int factor);

// ---- row primitives ----------------------------------------------------------------------------

void AddRowSums8(const uint8_t* row, int32_t* acc, int n, int factor);
void SubRowSums8(const uint8_t* row, int32_t* acc, int n, int factor);
// acc holds 3n sums: blue, green, red of each output pixel.
void AddRowSums24(const uint8_t* row, int32_t* acc, int n, int factor);
void DivideSums8(const int32_t* acc, uint8_t* out, int n, int rows, int factor);
void DivideSums24(const int32_t* acc, uint8_t* out, int n, int rows, int factor);
// n pixels become n bytes table[blue + green + red] from the start of the same buffer; the
// table has 766 entries.
void RgbToGrayByTable(uint8_t* pixels, int n, const uint8_t* table);
// n 32-bit pixels (blue, green, red, alpha; the alpha byte is not read) become n grey bytes,
// each the mean of the three channels rounded half up: s = blue + green + red gives
// floor((2 s + 3) / 6), as the reading engine's division table has it. grey may be pixels
// itself (the greys then fill the start of the buffer), else it must not overlap them.
void Rgb32ToGray(const uint8_t* pixels, uint8_t* grey, int n);
void FillPixels24(uint8_t* pixels, int n, platform::Color colour);
void BlendPixelsHalf24(uint8_t* pixels, int n, platform::Color colour);
// productTable: 511 rows (differences -255 .. 255) of 256 coverages, entry about
// difference x coverage x 256 / 255.
void BlendPixelsMasked24(uint8_t* pixels, const uint8_t* mask, int n, const int32_t* productTable,
                         platform::Color colour);
// Every colour byte of a 24-bit bitmap goes through the 256-entry table; other formats are left.
void ApplyChannelTable24(platform::Bitmap* bitmap, const uint8_t* table);

// target = first x fraction + second x (1 - fraction) over the first width x height pixels,
// cut to what all three 24-bit bitmaps hold; nothing happens when one is not 24-bit.
void CrossFadeBitmaps(int width, int height, platform::Bitmap* first, platform::Bitmap* target,
                      platform::Bitmap* second, double fraction);

// ---- resampling -------------------------------------------------------------------------------

// Area-true resampling into the target's existing size. 0 done; 1 refused (nothing changed)
// when a side of either bitmap is below 4 or either is not 24-bit.
int ResampleBitmap24(platform::Bitmap* source, platform::Bitmap* target);
// One 8-bit channel: area sums when shrinking an axis, point interpolation otherwise. 0 done;
// 1 refused when a side of either matrix is below 4 or either is not of type 8.
int ResampleChannelMatrix(const QivMatrix& source, QivMatrix& target);
// Channel 0, 1 or 2 (blue, green, red) of a 24-bit bitmap into an owned type 8 matrix of its
// size. True when refused (below 4 x 4, not 24-bit, or a bad channel).
bool BitmapChannelToMatrixFailed(platform::Bitmap* bitmap, int channel, QivMatrix& matrix);
// The matrix into one channel of the bitmap, which is made 24-bit and of the matrix's size.
// True when refused (fewer than 4 columns or rows, not type 8, or a bad channel).
bool MatrixToBitmapChannelFailed(const QivMatrix& matrix, platform::Bitmap* bitmap, int channel);
