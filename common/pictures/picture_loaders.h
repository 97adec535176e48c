#pragma once
// PNG (libpng) and GIF (giflib) pictures held in memory, decoded into bitmaps. Both decoders read
// through a small memory-source record, so no picture is ever written to disk.

#include <cstdint>

namespace platform {
class Bitmap;
}

// Pictures larger than this are refused before anything is allocated for them.
constexpr int kMaxPictureSide = 32767;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;  // 64 Mi pixels, 256 MiB at 32 bits

// Memory source of the PNG decoder; the caller owns the data.
struct Qiv_PNG {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t position = 0;
};

// Memory source of the GIF decoder. The palette buffer (the caller's, 1032 bytes) receives the
// palette as a logical palette record: version 0x300, entry count, then red, green, blue and
// flags of each entry; it may be null.
struct Qiv_GIF {
    uint8_t* paletteBuffer = nullptr;
    int32_t paletteBufferSize = 1032;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t position = 0;
};

// Decodes the PNG into a 24-bit blue-green-red bitmap (alpha dropped, colours as decoded). False
// when libpng fails (damaged or truncated data), the interlace method is unknown, the picture is
// larger than the limits or its decoded layout is unusable.
bool PngToBitmap(Qiv_PNG& source, const void* data, int size, platform::Bitmap* bitmap);
// Decodes every row of the PNG as PngToBitmap does, each into the same one row, so that the
// picture is never held whole: true when it decodes, with its width and height. Fails where
// PngToBitmap fails.
bool PngDecodesWhole(Qiv_PNG& source, const void* data, int size, int& width, int& height);

// Decodes the first image of the GIF into an 8-bit palette bitmap of the logical screen's size,
// the image at its offset; the rest of the screen is palette index 0. False on a decoder error,
// a file that ends before any image, an image outside the screen or without a colour map, or a
// screen larger than the limits or of no area.
bool GifToBitmap(Qiv_GIF& source, const void* data, int size, platform::Bitmap* bitmap);
// The same check for the GIF's first image, row by row into one row of the screen: true when it
// decodes, with the logical screen's width and height. Fails where GifToBitmap fails.
bool GifDecodesWhole(Qiv_GIF& source, const void* data, int size, int& width, int& height);
