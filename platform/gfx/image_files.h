#pragma once
// Writing 24-bit bitmaps as picture files: uncompressed BMP (rows bottom-up, each padded to 4
// bytes, as the format stores them) and baseline JPEG through libjpeg-turbo. The JPEG encoder
// takes any block of blue-green-red rows, so that the video export's Motion-JPEG compressor
// encodes the bottom-up frames it is given with the same code as the picture files.
// All calls return true on success and otherwise say in `error` what failed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Bitmap;

// Rows of blue-green-red pixels: the first row shown (the top) and the step to the next one,
// negative for bottom-up blocks.
struct BgrRows {
    const uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
};

// The rows of a 24-bit bitmap (empty rows for an empty bitmap or another pixel format).
BgrRows RowsOf(const Bitmap& bitmap);

// The whole BMP file of a 24-bit bitmap: file header, 40-byte BITMAPINFOHEADER, pixels.
bool EncodeBmp24(const Bitmap& bitmap, std::vector<uint8_t>& file, std::string& error);
bool SaveBmp24(const Bitmap& bitmap, const std::string& path, std::string& error);

// Baseline JPEG with the standard tables scaled for quality 0..100 (0 counts as 1, as in
// libjpeg) and 2x2 chroma subsampling. `out` is replaced by the encoded bytes.
bool EncodeJpeg(const BgrRows& rows, int quality, std::vector<uint8_t>& out, std::string& error);
bool SaveJpeg(const Bitmap& bitmap, int quality, const std::string& path, std::string& error);

// Writes bytes to a new or truncated file; false with the reason in `error`.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace platform
