#pragma once
// The installed video compressors, shaped as Video for Windows' compressor list is called
// (ICInfo, ICOpen, ICGetInfo, ICSendMessage, ICClose). One compressor is installed: Motion-JPEG
// ("MJPG") over the JPEG encoder of the bitmap layer. It has a quality setting, meets a target
// data rate by lowering the quality of a frame that would exceed it, makes every frame a key
// frame, and has no about box or configure dialog.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A four-character code: the first character in the lowest byte.
constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kStreamTypeVideo = MakeFourcc('v', 'i', 'd', 's');
constexpr uint32_t kCompressorTypeVideo = MakeFourcc('v', 'i', 'd', 'c');
constexpr uint32_t kHandlerUncompressed = MakeFourcc('D', 'I', 'B', ' ');
constexpr uint32_t kHandlerMotionJpeg = MakeFourcc('M', 'J', 'P', 'G');

// Compressor flags (ICINFO dwFlags).
constexpr uint32_t kCompressorHasQuality = 0x1;  // VIDCF_QUALITY
constexpr uint32_t kCompressorMeetsDataRate = 0x2;  // VIDCF_CRUNCH

// Messages and answers of ICSendMessage.
constexpr uint32_t kMessageConfigure = 0x500A;  // ICM_CONFIGURE
constexpr uint32_t kMessageAbout = 0x500B;  // ICM_ABOUT
constexpr intptr_t kQueryBox = -1;  // first argument: "do you have that box?"
constexpr long kCompressorOk = 0;
constexpr long kCompressorUnsupported = -1;  // ICERR_UNSUPPORTED

enum class CompressorMode { Compress = 1, Decompress = 2 };

// ICINFO: what a compressor tells about itself.
struct CompressorInfo {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t flags = 0;
    std::u16string name;
    std::u16string description;
    std::u16string driver;
};

// BITMAPINFOHEADER, the format of a video stream's frames.
struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;  // positive: rows stored bottom-up
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;  // 0 BI_RGB, otherwise a four-character code
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// Bytes of one row of an uncompressed frame: 3 bytes a pixel, padded to 4 bytes.
constexpr uint64_t DibRowBytes(int32_t width) { return (uint64_t(width) * 3 + 3) / 4 * 4; }

// ICInfo: the index-th installed compressor of the type (kCompressorTypeVideo, or 0 for all);
// false past the last one.
bool CompressorAt(uint32_t type, int index, CompressorInfo& info);

// An open compressor (ICOpen); destroying it closes it (ICClose).
class Compressor {
public:
    explicit Compressor(CompressorInfo info) : info_(std::move(info)) {}

    // ICGetInfo.
    const CompressorInfo& Info() const { return info_; }
    // ICSendMessage: Motion-JPEG has neither about box nor configure dialog, so both messages
    // (queried or not) are answered kCompressorUnsupported, as is every other message.
    long SendMessage(uint32_t message, intptr_t first, intptr_t second);

    // The format of the compressed frames made of frames in `input`; false when the input
    // cannot be compressed (only 24-bit uncompressed frames can).
    bool OutputFormat(const BitmapInfoHeader& input, BitmapInfoHeader& output, std::string& error) const;

    // Compresses one frame of the input format at quality 0..100. With maxBytes above 0 a
    // frame that comes out larger is encoded again at the highest lower quality that fits
    // (quality 1 when none does).
    bool CompressFrame(const BitmapInfoHeader& input, const uint8_t* bits, int quality, uint64_t maxBytes,
                       std::vector<uint8_t>& out, std::string& error);

private:
    CompressorInfo info_;
    std::vector<uint8_t> trial_;
};

// ICOpen: the compressor of that type (stream or compressor type, or 0) and handler (letters
// in any case); null when none is installed or it cannot work in that mode.
std::unique_ptr<Compressor> OpenCompressor(uint32_t type, uint32_t handler, CompressorMode mode);

}  // namespace platform
