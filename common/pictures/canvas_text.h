#pragma once
// UTF-16 text on a canvas: measuring, drawing clipped and right to left, the style bits; the
// 8-bit interface texts; two picture helpers.

#include <cstdint>
#include <string>

#include "common/text/wide_string.h"
#include "platform/gfx/canvas.h"

namespace platform {
class Bitmap;
}

// 8-bit interface text to UTF-16: code page 1251 when the interface language is Russian, 1252
// for English, German, French and Spanish. An empty text gives the null string.
QivWideString AnsiToQivWide(const std::string& text);

// Measured in the canvas's current font; an empty text is 0 wide and one line high.
int CanvasTextWidth(platform::Canvas& canvas, const QivWideString& text);
int CanvasTextHeight(platform::Canvas& canvas, const QivWideString& text);
platform::Size CanvasTextExtent(platform::Canvas& canvas, const QivWideString& text);

// Draws the text with its cell's top left at x, y, nothing outside rect.
void CanvasTextOutClipped(platform::Canvas& canvas, const platform::Rect& rect, int x, const QivWideString& text,
                          int y);
// Draws right to left: with a solid brush rect is filled first; then each unit from the first
// is drawn clipped to rect with a clear brush, its right edge at x, and x moves left by its
// width. The brush is restored.
void CanvasTextOutRtl(platform::Canvas& canvas, const platform::Rect& rect, int x, const QivWideString& text,
                      int y);

// Style bits 1 bold, 2 italic, 4 underline, 8 strike-out; underline also for link >= 0.
void SetCanvasFontStyle(platform::Canvas& canvas, int flags, int link);
// The style bits that SetCanvasFontStyle gives the canvas.
uint8_t CanvasFontStyle(int flags, int link);

// Byte size of a shell item-ID list: its items' 16-bit sizes plus 2 for the terminator; 0 for
// a null list.
int GetItemIdListSize(const void* list);

// A factor of 1 (or less) returns the bitmap itself; otherwise a new bitmap, which the caller
// deletes, of the same pixel format and the bitmap's sides divided by the factor.
platform::Bitmap* CreateReducedBitmap(platform::Bitmap* bitmap, int factor);
