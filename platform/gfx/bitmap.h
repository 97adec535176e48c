#pragma once
// In-memory bitmaps laid out as Windows' device-independent bitmaps: rows of
// 8-bit palette indexes, 24-bit blue-green-red pixels or 32-bit blue-green-red-alpha pixels,
// each row starting on a 4-byte boundary and reached through ScanLine (row 0 is the top).
// The pixels live in a QImage so that Qt code can paint on them and show them.

#include "platform/gfx/graphics.h"

#include <cstdint>
#include <memory>
#include <vector>

class QImage;

namespace platform {

class Canvas;

enum class PixelFormat { Bits8, Bits24, Bits32 };

class Bitmap {
public:
    Bitmap();
    Bitmap(int width, int height, PixelFormat format = PixelFormat::Bits24);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    int BytesPerPixel() const;
    // Bytes from one scan line to the next (0 while the bitmap is empty).
    int BytesPerLine() const;

    // Resizing keeps the pixels that stay inside and fills the new area with the canvas's brush
    // colour (8-bit bitmaps: the palette entry nearest to it). Throws std::bad_alloc when the
    // pixels cannot be allocated; a side of 0 or less gives an empty bitmap of that side.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }

    // Converts the pixels: 8-bit through the palette, 32 to 24 bits drops the alpha byte,
    // 24 to 32 bits adds an opaque one, to 8 bits picks palette entries for the colours.
    void SetPixelFormat(PixelFormat format);

    // The row's first byte; row must be inside 0 .. Height() - 1. Ends any painting in progress
    // first, so what the canvas drew is in memory.
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;

    // Palette of an 8-bit bitmap (at most 256 entries); empty for the other formats.
    std::vector<Color> Palette() const;
    void SetPalette(const std::vector<Color>& entries);

    Canvas& GetCanvas();

    // The pixels for Qt code (showing, saving, painting onto widgets); null while empty.
    QImage& Image();
    const QImage& Image() const;

private:
    void EndPainting() const;
    void Reallocate(int width, int height, PixelFormat format);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Bits24;
    std::vector<Color> palette_;  // 8-bit bitmaps; kept while the bitmap is empty too
    std::unique_ptr<QImage> image_;
    std::unique_ptr<Canvas> canvas_;
};

}  // namespace platform
