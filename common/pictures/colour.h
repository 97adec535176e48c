#pragma once
// Colour choices: a text colour that reads on a given background, and a colour that a bitmap
// does not use (for a transparent key).

#include "platform/gfx/bitmap.h"
#include "platform/gfx/system_colors.h"

// Black (0x000000) on light colours and white (0xFFFFFF) on dark ones, by the luminance
// 0.2122249 r + 0.71551272 g + 0.07226238 b of the colour (system colours resolved) against
// 136.8418077.
TColor ContrastingTextColour(TColor colour);

// The first colour, in ascending order of blue * 65536 + green * 256 + red, that no pixel of the
// 24-bit bitmap has in the columns left to right - 1 of the rows top to bottom - 1; the
// rectangle is cut to the bitmap. false when every colour occurs, or the bitmap is not 24-bit.
bool FindUnusedColour(platform::Bitmap* bitmap, unsigned& colour, int left, int top, int right, int bottom);
