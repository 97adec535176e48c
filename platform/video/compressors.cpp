#include "platform/video/compressors.h"

#include "platform/gfx/image_files.h"

#include <cctype>

namespace platform {

namespace {

CompressorInfo MotionJpegInfo() {
    CompressorInfo info;
    info.type = kCompressorTypeVideo;
    info.handler = kHandlerMotionJpeg;
    info.flags = kCompressorHasQuality | kCompressorMeetsDataRate;
    info.name = u"MJPG";
    info.description = u"Motion JPEG (libjpeg-turbo)";
    info.driver = u"libjpeg-turbo";
    return info;
}

uint32_t UpperFourcc(uint32_t code) {
    uint32_t upper = 0;
    for (int i = 0; i < 4; ++i)
        upper |= uint32_t(std::toupper(int(uint8_t(code >> (8 * i))))) << (8 * i);
    return upper;
}

bool IsVideoType(uint32_t type) { return type == 0 || type == kCompressorTypeVideo || type == kStreamTypeVideo; }

}  // namespace

bool CompressorAt(uint32_t type, int index, CompressorInfo& info) {
    if (!IsVideoType(type) || index != 0)
        return false;
    info = MotionJpegInfo();
    return true;
}

std::unique_ptr<Compressor> OpenCompressor(uint32_t type, uint32_t handler, CompressorMode mode) {
    if (!IsVideoType(type) || mode != CompressorMode::Compress || UpperFourcc(handler) != kHandlerMotionJpeg)
        return nullptr;
    return std::make_unique<Compressor>(MotionJpegInfo());
}

long Compressor::SendMessage(uint32_t, intptr_t, intptr_t) { return kCompressorUnsupported; }

bool Compressor::OutputFormat(const BitmapInfoHeader& input, BitmapInfoHeader& output, std::string& error) const {
    if (input.bitCount != 24 || input.compression != 0 || input.planes != 1 || input.width <= 0 ||
        input.height == 0) {
        error = "the Motion-JPEG compressor takes only 24-bit uncompressed frames";
        return false;
    }
    output = input;
    output.compression = kHandlerMotionJpeg;
    output.height = input.height < 0 ? -input.height : input.height;
    output.sizeImage = uint32_t(uint64_t(output.width) * uint64_t(output.height) * 3);
    return true;
}

bool Compressor::CompressFrame(const BitmapInfoHeader& input, const uint8_t* bits, int quality,
                               uint64_t maxBytes, std::vector<uint8_t>& out, std::string& error) {
    BitmapInfoHeader output;
    if (!OutputFormat(input, output, error))
        return false;
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(DibRowBytes(input.width));
    BgrRows rows;
    rows.width = input.width;
    rows.height = output.height;
    rows.top = input.height > 0 ? bits + (rows.height - 1) * rowBytes : bits;
    rows.stride = input.height > 0 ? -rowBytes : rowBytes;
    if (!EncodeJpeg(rows, quality, out, error))
        return false;
    if (maxBytes == 0 || out.size() <= maxBytes)
        return true;
    // The highest quality below the asked one whose frame fits.
    int low = 1, high = quality - 1;
    bool fitted = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (!EncodeJpeg(rows, middle, trial_, error))
            return false;
        if (trial_.size() <= maxBytes) {
            out.swap(trial_);
            fitted = true;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return fitted || EncodeJpeg(rows, 1, out, error);
}

}  // namespace platform
