#pragma once
// The list of installed video compressors (QivAVI) and its entries (QivAVICodec). The first
// entry is always uncompressed 24-bit video ("DIB "); the others come from the compressor list
// of platform/video. The chosen entry also writes the AVI files of the video export, one at a
// time: the caller opens a file, draws each frame into the entry's frame bitmap and writes it.
//
// Results follow our convention (true = success), and a failure leaves its reason in words in
// ErrorText(). Frames are stored with their rows padded to 4 bytes, as the format's image size
// counts them, and the data rate entered in kilobytes a second reaches the compressor as
// x 1024 bytes a second.

#include "common/base/owner_list.h"
#include "common/text/wide_string.h"
#include "platform/gfx/bitmap.h"
#include "platform/video/avi_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QivAVI;

class QivAVICodec {
public:
    explicit QivAVICodec(QivAVI* owner) : owner(owner) {}
    // Closes the file, clears the list's choice when it is this entry and unlinks it.
    ~QivAVICodec();
    QivAVICodec(const QivAVICodec&) = delete;
    QivAVICodec& operator=(const QivAVICodec&) = delete;

    // The four bytes of a code as four 8-bit characters, lowest byte first.
    static std::string FourccToText(uint32_t code);
    // The first four bytes of the text (fewer when it is shorter, the rest 0) as a code.
    static uint32_t TextToFourcc(const std::string& text);

    // Whether the compressor answers the about or configure query (never the first entry's).
    bool HasAbout() const;
    bool HasConfigure() const;
    // Shows the compressor's own box when it has one.
    void ShowAbout() const;
    void ShowConfigure() const;

    // Starts a new AVI file of width x height frames at rate / scale frames a second; closes
    // the file open before. Creates the frame bitmap. What was opened before a failure stays
    // until Close.
    bool Open(const std::string& path, int width, int height, uint32_t rate, uint32_t scale);
    // Writes the frame bitmap as the next frame. Without an open file it fails.
    bool WriteFrame();
    // Finishes and closes the file (index and headers), frees the frame bitmap; true when the
    // file was finished or none was open.
    bool Close();
    bool IsOpen() const { return file != nullptr; }

    // Whether a frame of that many bytes, with its chunk head and index entry, still fits in
    // the open file below its size limit (false when no file is open).
    bool HasRoomFor(uint64_t frameBytes) const;
    // The size limit of the files this entry opens (2 GiB; tests set a small one).
    uint64_t fileSizeLimit = platform::kAviDefaultSizeLimit;

    // The reason of the last failure, naming the file.
    const std::string& ErrorText() const { return errorText_; }

    // The open file, its video stream and the compressing stream over it (or none).
    std::unique_ptr<platform::AviFile> file;
    platform::AviStream* stream = nullptr;
    std::unique_ptr<platform::AviCompressedStream> compressedStream;
    QivAVICodec* next = nullptr;
    QivAVICodec* previous = nullptr;
    QivAVI* owner = nullptr;
    uint32_t frameIndex = 0;
    // The picture of the next frame, width x height of the open file; null while closed.
    std::unique_ptr<platform::Bitmap> frameBitmap;
    uint32_t type = 0;
    uint32_t handler = 0;
    std::string codeText;
    QivWideString name;
    QivWideString description;
    QivWideString driver;
    int32_t quality = 0;  // 0..100
    int32_t keyFrameInterval = 0;
    int32_t dataRate = 0;  // kilobytes a second, as entered
    uint64_t bytesWritten = 0;
    bool installed = false;
    bool hasQuality = false;
    bool forceKeyFrames = false;
    bool useDataRate = false;

private:
    bool Fail(std::string text);
    long QueryBox(uint32_t message) const;

    std::vector<uint8_t> bottomUp_;  // the frame bitmap's rows, last row first
    std::string errorText_;
};

class QivAVI : public QivOwnerList<QivAVICodec> {
public:
    QivAVI() = default;
    ~QivAVI() { Clear(); }

    // Rebuilds the list: "Uncompressed RGB" first, then every installed compressor that opens.
    void Fill();
    // Closes and destroys every entry; the choice becomes none.
    void Clear();
    // The i-th entry (none past the last).
    QivAVICodec* At(int index) const;
    QivAVICodec* FindDescription(const QivWideString& description) const;

    QivAVICodec* chosen = nullptr;
};
