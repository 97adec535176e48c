#pragma once
// Where the side bars lie at the right edge of the surface and where a position of the book
// shows on the navigation bar.

#include "platform/gfx/graphics.h"

#include <cstdint>

class TQivScroll;

// The bars' right edge: the drawing area's right plus the bars' width, cut to the pixels.
int32_t BarAreaRight(TQivScroll& surface, const platform::Rect& drawingArea);
// The row of a position of the book b .. e on a navigation bar height rows high: 0 .. height - 3.
int32_t BarMark(int64_t position, int64_t b, int64_t e, int32_t height);
