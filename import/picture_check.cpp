#include "import/picture_check.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include <QByteArray>
#include <QImage>

#include "common/base/little_endian.h"
#include "common/pictures/picture_loaders.h"
#include "markup/import_budget.h"
#include "markup/import_records.h"
#include "platform/allocation_watch.h"

namespace {

enum : uint8_t { kKindJpeg = 1, kKindPng = 2, kKindGif = 3, kKindMetafile = 9, kKindBmp = 10 };

struct Size {
    int width = 0;
    int height = 0;
};

// libjpeg's errors end in a jump back into the decoder's frame instead of exit(); a truncated
// stream (libjpeg's own warning) counts as an error too, since it decodes into grey filler.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

// Decodes the whole picture row by row into one reused row; false when libjpeg fails or the
// picture is larger than the caps (checked before any row is allocated). A picture of several
// scans keeps the coefficients of its whole image, which fail (libjpeg's memory held to its
// limit, with no backing store) when they need more than the limit.
bool DecodeJpegRows(jpeg_decompress_struct& jpeg, JpegErrors& errors, const uint8_t* bytes, int64_t count,
                    Size& size, bool& tooLarge) {
    static_assert(sizeof(JSAMPLE) == 1);
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&jpeg, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&jpeg, TRUE);
    size = {int(jpeg.image_width), int(jpeg.image_height)};
    if (jpeg.image_width > unsigned(kMaxPictureSide) || jpeg.image_height > unsigned(kMaxPictureSide) ||
        int64_t(jpeg.image_width) * jpeg.image_height > kMaxPicturePixels) {
        tooLarge = true;
        return false;
    }
    jpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg);
    JSAMPARRAY row = (*jpeg.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&jpeg), JPOOL_IMAGE,
                                               jpeg.output_width * jpeg.output_components, 1);
    while (jpeg.output_scanline < jpeg.output_height) jpeg_read_scanlines(&jpeg, row, 1);
    jpeg_finish_decompress(&jpeg);
    return true;
}

// 1 not a JPEG, 0 decoded (size set), 2 over the caps, 3 more memory than it may take.
int DecodeJpeg(const uint8_t* bytes, int64_t count, int64_t memory, Size& size) {
    jpeg_decompress_struct jpeg;
    JpegErrors errors;
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.emit_message = JpegMessage;
    jpeg_create_decompress(&jpeg);
    jpeg.mem->max_memory_to_use = long(std::min<int64_t>(memory, LONG_MAX));
    bool tooLarge = false;
    const bool decoded = DecodeJpegRows(jpeg, errors, bytes, count, size, tooLarge);
    const int failure = errors.manager.msg_code;
    jpeg_destroy_decompress(&jpeg);
    if (tooLarge) return kPictureRefusedBySize;
    if (decoded) return kPictureAccepted;
    return failure == JERR_NO_BACKING_STORE || failure == JERR_OUT_OF_MEMORY ? kPictureTooCostly
                                                                             : kPictureNotDecodable;
}

int DecodePng(const uint8_t* bytes, int64_t count, Size& size) {
    Qiv_PNG source;
    if (count > INT32_MAX || !PngDecodesWhole(source, bytes, int(count), size.width, size.height))
        return kPictureNotDecodable;
    return kPictureAccepted;
}

int DecodeGif(const uint8_t* bytes, int64_t count, Size& size) {
    Qiv_GIF source;
    if (count > INT32_MAX || !GifDecodesWhole(source, bytes, int(count), size.width, size.height))
        return kPictureNotDecodable;
    return kPictureAccepted;
}

// The file and information headers of a Windows bitmap, checked before any pixel is decoded:
// the signature, a known information header that fits, and pixel data inside the bytes (all
// rows of an uncompressed bitmap, as Windows reads them whole).
bool ReadBmpHeader(const uint8_t* bytes, int64_t count, Size& size, uint32_t& bitCount) {
    if (count < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint32_t dataOffset = GetLE32(bytes + 10);
    const uint32_t infoSize = GetLE32(bytes + 14);
    uint32_t compression = 0;
    if (infoSize == 12) {
        size = {int(GetLE16(bytes + 18)), int(GetLE16(bytes + 20))};
        bitCount = GetLE16(bytes + 24);
    } else if (infoSize >= 40 && infoSize <= 124 && count >= 14 + int64_t(infoSize)) {
        const int32_t width = int32_t(GetLE32(bytes + 18));
        const int32_t height = int32_t(GetLE32(bytes + 22));
        if (width <= 0 || height == 0 || height == INT32_MIN) return false;
        size = {width, height < 0 ? -height : height};
        bitCount = GetLE16(bytes + 28);
        compression = GetLE32(bytes + 30);
    } else {
        return false;
    }
    if (dataOffset < 14 + infoSize || dataOffset >= count) return false;
    if (compression != 0 && compression != 3) return true;  // run-length data: the decoder checks it
    // The row and the pixel data in checked arithmetic: a header may claim rows of more bytes
    // than 64 bits can count, which no file holds.
    const int64_t stride = (int64_t(size.width) * bitCount + 31) / 32 * 4;
    int64_t pixelBytes = 0;
    return stride > 0 && !__builtin_mul_overflow(stride, int64_t(size.height), &pixelBytes) &&
           pixelBytes <= count - dataOffset;
}

// The bytes of the image Qt reads a BMP into: a byte a pixel up to 8 bits, else four; rows of
// whole 32-bit words. Only for sides within kMaxPictureSide, where the product cannot overflow.
int64_t BmpImageBytes(const Size& size, uint32_t bitCount) {
    const int64_t rowBytes = (int64_t(size.width) * (bitCount <= 8 ? 1 : 4) + 3) / 4 * 4;
    return rowBytes * size.height;
}

int DecodeBmp(const uint8_t* bytes, int64_t count, int64_t memory, Size& size) {
    uint32_t bitCount = 0;
    if (!ReadBmpHeader(bytes, count, size, bitCount)) return kPictureNotDecodable;
    if (size.width > kMaxPictureSide || size.height > kMaxPictureSide ||
        int64_t(size.width) * size.height > kMaxPicturePixels)
        return size.width >= kPictureSideLimit || size.height >= kPictureSideLimit ? kPictureRefusedBySize
                                                                                    : kPictureNotDecodable;
    // Read whole: a run-length picture of a few bytes may unfold into the largest image.
    if (BmpImageBytes(size, bitCount) > memory) return kPictureTooCostly;
    // Qt's reader cannot pass a refusal; what it holds is bounded by the memory checked above.
    const platform::UnwatchedAllocations qt;
    QImage image;
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(count));
    if (!image.loadFromData(data, "BMP") || image.isNull()) return kPictureNotDecodable;
    size = {image.width(), image.height()};
    return kPictureAccepted;
}

bool SoundWmfHeader(const uint8_t* bytes, int64_t count) {
    int64_t start = 0;
    if (count >= 22 && GetLE32(bytes) == 0x9AC6CDD7u) start = 22;  // the placeable header
    if (count - start < 18) return false;
    const uint8_t* h = bytes + start;
    const uint16_t type = GetLE16(h), headerWords = GetLE16(h + 2), version = GetLE16(h + 4);
    const int64_t words = GetLE32(h + 6);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x100 || version == 0x300) &&
           words >= 9 && 2 * words <= count - start;
}

bool SoundEmfHeader(const uint8_t* bytes, int64_t count) {
    if (count < 88 || GetLE32(bytes) != 1) return false;
    const uint32_t headerSize = GetLE32(bytes + 4);
    const uint32_t fileSize = GetLE32(bytes + 48);
    return GetLE32(bytes + 40) == 0x464D4520u && headerSize >= 88 && headerSize <= fileSize && fileSize <= count;
}

int DecodeAs(uint8_t kind, const uint8_t* bytes, int64_t count, int64_t memory, Size& size) {
    switch (kind) {
    case kKindJpeg: return DecodeJpeg(bytes, count, memory, size);
    case kKindPng: return DecodePng(bytes, count, size);
    case kKindGif: return DecodeGif(bytes, count, size);
    case kKindBmp: return DecodeBmp(bytes, count, memory, size);
    default: return kPictureNotDecodable;
    }
}

}  // namespace

bool HasSoundMetafileHeader(const uint8_t* bytes, int64_t count) {
    return bytes != nullptr && (SoundWmfHeader(bytes, count) || SoundEmfHeader(bytes, count));
}

int64_t PictureCheckMemory(const PictureLimits& limits) {
    const platform::AllocationWatch* watch = platform::AllocationWatch::OfThisThread();
    return watch != nullptr && watch->Active() ? std::clamp<int64_t>(watch->RoomLeft(), 0, limits.checkMemory)
                                               : limits.checkMemory;
}

int DecodeImage(QivImportImage& image, const PictureLimits& limits) {
    const int64_t count = image.bytes.Size();
    const uint8_t* bytes = image.bytes.Data();
    if (count <= 0 || bytes == nullptr) return kPictureNotDecodable;
    if (image.kind == kKindMetafile)
        return HasSoundMetafileHeader(bytes, count) ? kPictureAccepted : kPictureNotDecodable;
    Size size;
    int result = kPictureNotDecodable;
    try {
        result = DecodeAs(image.kind, bytes, count, PictureCheckMemory(limits), size);
    } catch (...) {
        // The book's refusal (at its ceiling, or by the heap) is not the picture's fault.
        if (const platform::AllocationWatch* watch = platform::AllocationWatch::OfThisThread(); watch && watch->Refused())
            throw;
        return kPictureNotDecodable;
    }
    if (result != kPictureAccepted) return result;
    if (size.width < limits.minWidth || size.height < limits.minHeight || size.width >= kPictureSideLimit ||
        size.height >= kPictureSideLimit)
        return kPictureRefusedBySize;
    image.width = size.width;
    image.height = size.height;
    return kPictureAccepted;
}

int CheckImage(QivImportImage& image, const PictureLimits& limits) {
    const int first = DecodeImage(image, limits);
    if (first != kPictureNotDecodable) return first;
    const uint8_t stated = image.kind;
    for (uint8_t kind : {kKindJpeg, kKindPng, kKindGif}) {
        if (kind == stated) continue;
        image.kind = kind;
        const int result = DecodeImage(image, limits);
        if (result != kPictureNotDecodable) return result;
    }
    image.kind = stated;
    return kPictureNotDecodable;
}
