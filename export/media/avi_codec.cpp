/*
 * Builds the list of video compressors and turns the entry the user picks into the writer of an
 * AVI file. Opening goes from the frame bitmap to the file, its video stream, the compressing
 * stream over that and finally the picture format; a step that fails stops the chain. Each written
 * frame is copied from the bitmap into a bottom-up buffer and passed to the compressing stream.
 * Closing takes the chain down in the opposite direction, because the upper parts rest on the
 * lower ones.
 */
#include "export/media/avi_codec.h"

#include "platform/video/compressors.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Both limits are inclusive: 8192 x 8192 is exactly 67108864 pixels and passes, while 32767 x
// 32767 keeps to the side limit but has far too many pixels. They also keep the image size, three
// bytes a pixel plus padding, well inside 32 bits.
constexpr int kMaxFrameSide = 32767;
constexpr int64_t kMaxFramePixels = int64_t(64) << 20;

}  // namespace

QivAVICodec::~QivAVICodec() {
    Close();
    if (owner != nullptr) {
        // The choice is dropped before unlinking, so the list never points at a destroyed entry.
        if (owner->chosen == this)
            owner->chosen = nullptr;
        owner->Unlink(this);
    }
}

std::string QivAVICodec::FourccToText(uint32_t code) {
    std::string text(4, '\0');
    // 0x20424944 gives "DIB ": 0x44 is D, 0x49 is I, 0x42 is B and 0x20 the space. The result has
    // four characters even when some of the bytes are zero.
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(uint8_t(code >> (8 * i)));
    return text;
}

uint32_t QivAVICodec::TextToFourcc(const std::string& text) {
    uint32_t code = 0;
    for (size_t i = 0; i < std::min<size_t>(text.size(), 4); ++i)
        code |= uint32_t(uint8_t(text[i])) << (8 * i);
    return code;
}

// Opens the compressor just for the question and lets it go on return. The uncompressed entry is
// not marked installed and is answered without opening anything.
long QivAVICodec::QueryBox(uint32_t message) const {
    if (!installed)
        return platform::kCompressorUnsupported;
    std::unique_ptr<platform::Compressor> compressor =
        platform::OpenCompressor(type, handler, platform::CompressorMode::Compress);
    if (compressor == nullptr)
        return platform::kCompressorUnsupported;
    return compressor->SendMessage(message, platform::kQueryBox, 0);
}

bool QivAVICodec::HasAbout() const { return QueryBox(platform::kMessageAbout) == platform::kCompressorOk; }

bool QivAVICodec::HasConfigure() const { return QueryBox(platform::kMessageConfigure) == platform::kCompressorOk; }

void QivAVICodec::ShowAbout() const {
    // The query used an instance of its own that is already gone, so the box needs a second one;
    // if that does not open, nothing is shown.
    if (!HasAbout())
        return;
    if (auto compressor = platform::OpenCompressor(type, handler, platform::CompressorMode::Compress))
        compressor->SendMessage(platform::kMessageAbout, 0, 0);
}

void QivAVICodec::ShowConfigure() const {
    if (!HasConfigure())
        return;
    if (auto compressor = platform::OpenCompressor(type, handler, platform::CompressorMode::Compress))
        compressor->SendMessage(platform::kMessageConfigure, 0, 0);
}

bool QivAVICodec::Fail(std::string text) {
    errorText_ = std::move(text);
    return false;
}

bool QivAVICodec::Open(const std::string& path, int width, int height, uint32_t rate, uint32_t scale) {
    Close();
    // Cleared after Close, so that trouble in finishing the previous file is not taken for a
    // failure of this open. A caller who wants that result calls Close itself first.
    errorText_.clear();
    if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide ||
        int64_t(width) * height > kMaxFramePixels)
        return Fail("video file \"" + path + "\": a frame of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels cannot be written");
    try {
        frameBitmap = std::make_unique<platform::Bitmap>(width, height, platform::PixelFormat::Bits24);
    } catch (const std::bad_alloc&) {
        return Fail("video file \"" + path + "\": no memory for a frame of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
    }

    std::string error;
    file = platform::AviFile::Open(path, platform::kAviOpenWrite | platform::kAviOpenCreate, error);
    if (file == nullptr)
        return Fail(error);
    file->SetSizeLimit(fileSizeLimit);

    platform::AviStreamInfo info;
    info.type = platform::kStreamTypeVideo;
    info.handler = handler;
    info.scale = scale;
    info.rate = rate;
    // Percent becomes a scale of 0 to 10000: 75 gives 7500, and an entry of 250 is held at 10000.
    info.quality = uint32_t(std::clamp(quality, 0, 100)) * 100;
    info.right = width;
    info.bottom = height;
    stream = file->CreateStream(info, error);
    if (stream == nullptr)
        return Fail(error);

    platform::AviCompressOptions options;
    options.type = platform::kStreamTypeVideo;
    options.handler = handler;
    // A negative interval becomes 0; converted directly to unsigned it would turn into a huge one.
    options.keyFrameEvery = uint32_t(std::max(keyFrameInterval, 0));
    options.quality = info.quality;
    // Entered in kilobytes a second; saturates rather than wraps.
    options.bytesPerSecond = uint32_t(std::min<int64_t>(int64_t(std::max(dataRate, 0)) * 1024, 0xFFFFFFFFLL));
    // The data rate is filled in either way; only this flag says whether it was asked for.
    options.flags = platform::kCompressValid | (forceKeyFrames ? platform::kCompressKeyFrames : 0) |
                    (useDataRate ? platform::kCompressDataRate : 0);
    compressedStream = platform::AviCompressedStream::Make(*stream, options, error);
    if (compressedStream == nullptr)
        return Fail("video file \"" + path + "\": " + error);

    platform::BitmapInfoHeader format;
    format.width = width;
    // A positive height declares the rows bottom-up, which is the order WriteFrame stores them in.
    format.height = height;
    format.compression = 0;
    // A 5 pixel row takes 15 bytes and is padded to 16, so 3 rows count 48.
    format.sizeImage = uint32_t(platform::DibRowBytes(width) * uint64_t(height));
    format.xPelsPerMeter = 1440;
    format.yPelsPerMeter = 1440;
    if (!compressedStream->SetFormat(0, format, error))
        return Fail(error);
    frameIndex = 0;
    bytesWritten = 0;
    return true;
}

bool QivAVICodec::WriteFrame() {
    if (compressedStream == nullptr || frameBitmap == nullptr)
        return Fail("no video file is open to take the frame");
    const int height = frameBitmap->Height();
    const size_t rowBytes = size_t(platform::DibRowBytes(frameBitmap->Width()));
    // The buffer is kept between frames and files, so the padding may hold old pixels and is
    // cleared row by row. For 5 x 3 pixels, row 0 goes to offset 32 and row 2 to offset 0, each
    // with 15 bytes copied and 1 cleared.
    bottomUp_.resize(rowBytes * size_t(height));
    const platform::Bitmap& frame = *frameBitmap;
    const size_t pixelBytes = size_t(frameBitmap->Width()) * 3;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bottomUp_.data() + size_t(height - 1 - y) * rowBytes;
        std::memcpy(row, frame.ScanLine(y), pixelBytes);
        std::memset(row + pixelBytes, 0, rowBytes - pixelBytes);  // padding stays zero in the file
    }
    uint64_t written = 0;
    std::string error;
    if (!compressedStream->Write(int32_t(frameIndex), bottomUp_.data(), bottomUp_.size(), written, error))
        return Fail(error);
    // Counted only after success: a failed frame leaves its number to the next attempt.
    ++frameIndex;
    bytesWritten += written;
    return true;
}

bool QivAVICodec::Close() {
    // The compressing stream works on the file's stream, so it goes before the file. The plain
    // stream pointer is only forgotten here, not deleted.
    compressedStream.reset();
    stream = nullptr;
    bool finished = true;
    if (file != nullptr) {
        std::string error;
        // The error text is replaced only when finishing fails, so the reason of an earlier failed
        // Open or WriteFrame survives the closing.
        finished = file->Close(error);
        if (!finished)
            errorText_ = error;
        file.reset();
    }
    frameBitmap.reset();
    return finished;
}

bool QivAVICodec::HasRoomFor(uint64_t frameBytes) const {
    // A file that would end exactly at the limit already counts as full.
    return file != nullptr && file->ClosedSizeWith(frameBytes) < file->SizeLimit();
}

// ---- the list ----------------------------------------------------------------------------------

void QivAVI::Clear() {
    // The entries' destructors read and change the choice, so the list object must still be whole
    // while they run.
    QivOwnerList<QivAVICodec>::Clear();
    chosen = nullptr;
}

void QivAVI::Fill() {
    // Pointers obtained from the list earlier are invalid from here on.
    Clear();
    auto* first = new QivAVICodec(this);
    first->type = platform::kStreamTypeVideo;
    first->codeText = "DIB ";
    first->handler = QivAVICodec::TextToFourcc(first->codeText);
    first->description = u"Uncompressed RGB";
    LinkLast(first);
    platform::CompressorInfo found;
    for (int i = 0; platform::CompressorAt(platform::kCompressorTypeVideo, i, found); ++i) {
        std::unique_ptr<platform::Compressor> compressor =
            platform::OpenCompressor(found.type, found.handler, platform::CompressorMode::Compress);
        // A compressor that does not open is skipped without ending the search, so list positions
        // can differ from the system's: if number 1 fails, number 2 stands at position 2, behind
        // the uncompressed entry and number 0.
        if (compressor == nullptr)
            continue;
        const platform::CompressorInfo& info = compressor->Info();
        auto* entry = new QivAVICodec(this);
        entry->installed = true;
        entry->type = info.type;
        entry->handler = info.handler;
        entry->codeText = QivAVICodec::FourccToText(info.handler);
        entry->hasQuality = (info.flags & platform::kCompressorHasQuality) != 0;
        entry->name = QivWideString::FromWideString(info.name);
        entry->description = QivWideString::FromWideString(info.description);
        entry->driver = QivWideString::FromWideString(info.driver);
        LinkLast(entry);
    }
}

QivAVICodec* QivAVI::At(int index) const {
    QivAVICodec* entry = first;
    for (int i = 0; entry != nullptr && i < index; ++i)
        entry = entry->next;
    // A negative index skips the loop and would otherwise yield the first entry.
    return index < 0 ? nullptr : entry;
}

QivAVICodec* QivAVI::FindDescription(const QivWideString& text) const {
    // The comparison is exact, and of entries with equal descriptions the earliest wins.
    for (QivAVICodec* entry = first; entry != nullptr; entry = entry->next)
        if (entry->description.View() == text.View())
            return entry;
    return nullptr;
}
