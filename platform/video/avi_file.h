#pragma once
// AVI 1.0 files of one video stream, shaped as Video for Windows' AVI file calls are used
// (AVIFileOpenW, AVIFileCreateStreamW, AVIMakeCompressedStream, AVIStreamSetFormat,
// AVIStreamWrite, AVIStreamRelease, AVIFileRelease). The file is
//   RIFF "AVI " { LIST "hdrl" { avih, LIST "strl" { strh, strf } }, LIST "movi" { frames }, idx1 }
// with "00db" chunks for uncompressed frames and "00dc" for compressed ones, every frame a key
// frame. The headers are written when the stream gets its format and again, with the frame
// count, when the file is closed; a frame that cannot be written is cut off again, so the file
// closes with the frames before it. A file never reaches its size limit (2 GiB unless set).

#include "platform/files.h"
#include "platform/video/compressors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// AVISTREAMINFO's fields that the writer stores.
struct AviStreamInfo {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;  // rate / scale frames a second
    uint32_t start = 0;
    uint32_t quality = 0;  // 0..10000
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the frame rectangle
};

// AVICOMPRESSOPTIONS' fields of a video stream.
struct AviCompressOptions {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t keyFrameEvery = 0;
    uint32_t quality = 0;  // 0..10000
    uint32_t bytesPerSecond = 0;
    uint32_t flags = 0;
};
constexpr uint32_t kCompressDataRate = 0x2;  // AVICOMPRESSF_DATARATE
constexpr uint32_t kCompressKeyFrames = 0x4;  // AVICOMPRESSF_KEYFRAMES
constexpr uint32_t kCompressValid = 0x8;  // AVICOMPRESSF_VALID

// AVIFileOpenW's mode bits.
constexpr uint32_t kAviOpenWrite = 0x1;  // OF_WRITE
constexpr uint32_t kAviOpenCreate = 0x1000;  // OF_CREATE

constexpr uint64_t kAviDefaultSizeLimit = uint64_t(1) << 31;  // 2 GiB, never reached
constexpr uint32_t kAviIndexKeyFrame = 0x10;  // AVIIF_KEYFRAME
constexpr uint32_t kAviHasIndex = 0x10;  // AVIF_HASINDEX

class AviFile;

// The video stream of an AVI file, owned by the file.
class AviStream {
public:
    AviStream(AviFile& file, const AviStreamInfo& info) : file_(file), info_(info) {}
    AviStream(const AviStream&) = delete;
    AviStream& operator=(const AviStream&) = delete;

    const AviStreamInfo& Info() const { return info_; }
    // The format of its frames; set once, at position 0, before the first frame.
    bool SetFormat(int32_t position, const BitmapInfoHeader& format, std::string& error);
    const BitmapInfoHeader& Format() const { return format_; }
    bool HasFormat() const { return hasFormat_; }
    // Appends one frame at `position`, which must be the number of frames written so far.
    bool Write(int32_t position, const uint8_t* data, uint32_t bytes, std::string& error);
    uint32_t Frames() const { return uint32_t(index_.size()); }

private:
    friend class AviFile;
    struct IndexEntry {
        uint32_t offset;  // from the "movi" code
        uint32_t size;
    };

    AviFile& file_;
    AviStreamInfo info_;
    BitmapInfoHeader format_;
    bool hasFormat_ = false;
    std::vector<IndexEntry> index_;
    uint32_t largestFrame_ = 0;
};

class AviFile {
public:
    // AVIFileOpenW with write and create: a new file (an existing one is replaced).
    static std::unique_ptr<AviFile> Open(const std::string& path, uint32_t mode, std::string& error);
    // Closes the file as Close does, without reporting.
    ~AviFile();
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    // AVIFileCreateStreamW: the one video stream of the file.
    AviStream* CreateStream(const AviStreamInfo& info, std::string& error);
    // Writes the index and the final headers and closes the file; true when all of it was written.
    bool Close(std::string& error);
    bool IsOpen() const { return handle_ != kInvalidHandle; }

    // The file stays below this many bytes, index included.
    void SetSizeLimit(uint64_t bytes) { sizeLimit_ = bytes; }
    uint64_t SizeLimit() const { return sizeLimit_; }
    // The size the file would have when closed after one more frame of that many bytes.
    uint64_t ClosedSizeWith(uint64_t frameBytes) const;
    const std::string& Path() const { return path_; }

private:
    friend class AviStream;
    AviFile(std::string path, FileHandle handle) : path_(std::move(path)), handle_(handle) {}
    std::vector<uint8_t> Headers() const;
    bool WriteHeaders(std::string& error);
    bool AppendChunk(uint32_t code, const uint8_t* data, uint32_t bytes, std::string& error);
    std::string Failure(const char* what) const;

    std::string path_;
    FileHandle handle_ = kInvalidHandle;
    std::unique_ptr<AviStream> stream_;
    uint64_t moviEnd_ = 0;  // end of the last whole frame chunk
    uint64_t sizeLimit_ = kAviDefaultSizeLimit;
};

// AVIMakeCompressedStream: frames written here are compressed by the handler of the options
// ("DIB " or 0: stored as they are) and written to the stream.
class AviCompressedStream {
public:
    // Null with the reason in `error` when the handler is not installed.
    static std::unique_ptr<AviCompressedStream> Make(AviStream& stream, const AviCompressOptions& options,
                                                     std::string& error);
    // AVIStreamSetFormat: the format of the frames given to Write (24-bit uncompressed); the
    // stream gets the compressor's output format.
    bool SetFormat(int32_t position, const BitmapInfoHeader& format, std::string& error);
    // AVIStreamWrite of one frame: `bytes` must hold the whole frame of the format set (rows
    // padded to 4 bytes); `written` gets the bytes stored for it.
    bool Write(int32_t position, const uint8_t* data, uint64_t bytes, uint64_t& written, std::string& error);

private:
    AviCompressedStream(AviStream& stream, const AviCompressOptions& options, std::unique_ptr<Compressor> compressor)
        : stream_(stream), options_(options), compressor_(std::move(compressor)) {}
    uint64_t FrameBudget() const;

    AviStream& stream_;
    AviCompressOptions options_;
    std::unique_ptr<Compressor> compressor_;  // null: stored as they are
    BitmapInfoHeader input_;
    bool hasFormat_ = false;
    std::vector<uint8_t> compressed_;
};

}  // namespace platform
