/*
 * Turns a stored book picture into a 24-bit bitmap of the size a line needs and hangs it on that
 * line. The path runs from the picture's entry to its bytes, through the decoder for its kind,
 * then through scaling into the target. Inner steps report failure by a false result or an
 * exception; MakePicture turns both into an empty bitmap. The line owns the result through its
 * first drawing cache until the release function deletes it.
 */
#include "view/line_picture.h"

#include "book/render_parag.h"
#include "common/base/byte_buffer.h"
#include "common/containers/container.h"
#include "common/pictures/picture_loaders.h"
#include "common/pictures/pixel_ops.h"
#include "platform/gfx/canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr int kGifPaletteBuffer = 1032;

// The sides are checked before the product, so the area is only worked out for sides within the
// limit.
bool WithinPictureLimits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// The picture's bytes: those held in memory, else read from the "Images" entry.
QivMem PictureBytes(QivRenderParag& engine, const QivImageListObject& picture) {
    QivMem bytes;
    if (!picture.picture.IsEmpty()) {
        bytes.Assign(picture.picture.Data(), picture.picture.Size());
        return bytes;
    }
    QivContainerOpenedFile* stream = engine.pictureStream;
    const int64_t size = picture.size;
    if (stream == nullptr || picture.offset == ~uint64_t(0) || size <= 0)
        return bytes;
    // Subtracting the size from the stream's length avoids an overflow in offset plus size. In a
    // stream of 1000 bytes a picture of 200 may start at 800, but not at 801. The unsigned
    // comparison comes first so that the cast to a signed offset keeps its value.
    if (size > kMaxStoredPictureBytes || picture.offset > uint64_t(stream->Size()) ||
        int64_t(picture.offset) > stream->Size() - size)
        throw std::runtime_error("the picture lies outside the book's pictures");
    bytes.Allocate(size);
    stream->Read(bytes.Data(), size, int64_t(picture.offset));
    return bytes;
}

// JPEG and BMP through Qt's image readers; the size is checked before anything is allocated.
bool DecodeWithQt(const QivMem& bytes, const char* format, platform::Bitmap& decoded) {
    // fromRawData does not copy, so the bytes must outlive the reader.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.Data()), qsizetype(bytes.Size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    // Some data yields no size before decoding; then the check after the read decides.
    if (size.isValid() && !WithinPictureLimits(size.width(), size.height()))
        return false;
    const QImage image = reader.read();
    if (image.isNull() || !WithinPictureLimits(image.width(), image.height()))
        return false;
    const QImage rows = image.convertToFormat(QImage::Format_BGR888);
    if (rows.isNull())
        throw std::bad_alloc();
    decoded.SetPixelFormat(platform::PixelFormat::Bits24);
    decoded.SetSize(rows.width(), rows.height());
    // Rows are copied one at a time because QImage may pad its scan lines; only width times 3
    // bytes are picture data.
    for (int y = 0; y < rows.height(); ++y)
        std::memcpy(decoded.ScanLine(y), rows.constScanLine(y), size_t(rows.width()) * 3);
    return true;
}

bool Decode(const QivMem& bytes, uint8_t kind, platform::Bitmap& decoded) {
    // The limit of 64 MiB, 67108864 bytes, also makes the cast to int below exact.
    if (bytes.IsEmpty() || bytes.Size() > kMaxStoredPictureBytes)
        return false;
    const int size = int(bytes.Size());
    switch (kind) {
    case kPictureJpeg: return DecodeWithQt(bytes, "jpeg", decoded);
    case kPictureBmp: return DecodeWithQt(bytes, "bmp", decoded);
    case kPicturePng: {
        Qiv_PNG source;
        return PngToBitmap(source, bytes.Data(), size, &decoded);
    }
    case kPictureGif: {
        uint8_t palette[kGifPaletteBuffer];
        Qiv_GIF source;
        // The decoder works in this local buffer, which must stay alive until GifToBitmap returns.
        source.paletteBuffer = palette;
        source.paletteBufferSize = kGifPaletteBuffer;
        if (!GifToBitmap(source, bytes.Data(), size, &decoded))
            return false;
        decoded.SetPixelFormat(platform::PixelFormat::Bits24);
        return true;
    }
    default: return false;
    }
}

}  // namespace

void ScalePictureInto(platform::Bitmap& source, platform::Bitmap& target, int width, int height, bool highQuality) {
    target.SetPixelFormat(platform::PixelFormat::Bits24);
    target.SetSize(width, height);
    // The target already has its new size here; with an empty side in either bitmap there is
    // nothing to scale.
    if (target.Width() == 0 || target.Height() == 0 || source.Width() == 0 || source.Height() == 0)
        return;
    if (highQuality) {
        // The resampler takes 24-bit bitmaps, so the caller's source may be converted in place. A
        // result other than 0 falls through to plain stretching.
        source.SetPixelFormat(platform::PixelFormat::Bits24);
        if (ResampleBitmap24(&source, &target) == 0)
            return;
    }
    // Qt allows only one active painter on an image, so the canvases let go before the QPainter
    // starts.
    source.GetCanvas().Release();
    target.GetCanvas().Release();
    QPainter painter(&target.Image());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, width, height), source.Image());
}

void DecodeImageStream(QivRenderParag& engine, platform::Bitmap& target, int pictureIndex, int width, int height,
                       bool highQuality) {
    target.SetPixelFormat(platform::PixelFormat::Bits24);
    if (pictureIndex < 0)
        return;
    const QivImageListObject* picture = engine.pictures.Entry(pictureIndex);
    if (picture == nullptr)
        return;
    const QivMem bytes = PictureBytes(engine, *picture);
    platform::Bitmap decoded;
    if (Decode(bytes, picture->kind, decoded))
        ScalePictureInto(decoded, target, width, height, highQuality);
}

LinePicture* PictureOf(const QivRenderLineObject* line) {
    return static_cast<LinePicture*>(line->drawCache[0]);
}

std::unique_ptr<LinePicture> MakePicture(QivRenderParag& engine, int pictureIndex, int width, int height,
                                         bool highQuality) {
    auto picture = std::make_unique<LinePicture>();
    // Whatever goes wrong (a damaged entry, a decoder that throws, a size that cannot be
    // allocated), the line shows an empty picture: a bad picture must not end the program.
    try {
        if (WithinPictureLimits(width, height))
            DecodeImageStream(engine, picture->bitmap, pictureIndex, width, height, highQuality);
    } catch (...) {
        picture->bitmap.SetSize(0, 0);
    }
    // A failed decode leaves some other size. This check ensures that callers get either exactly
    // the requested size or 0 x 0.
    if (picture->bitmap.Width() != width || picture->bitmap.Height() != height)
        picture->bitmap.SetSize(0, 0);
    // The matrix is built last because it refers to the bitmap's scan lines, and a later SetSize
    // could replace them. It keeps the bitmap's address, so the structure stays on the heap and is
    // not moved.
    picture->matrix = std::make_unique<QivMatrix>(&picture->bitmap);
    return picture;
}

void MakeLinePicture(QivRenderParag& engine, QivRenderLineObject* line, int pictureIndex, bool highQuality) {
    if (PictureOf(line) != nullptr || line->pictureWidth <= 0 || line->pictureHeight <= 0)
        return;
    // The line takes ownership. An empty picture is stored as well, so a damaged one is not
    // decoded again at each drawing.
    line->drawCache[0] =
        MakePicture(engine, pictureIndex, line->pictureWidth, line->pictureHeight, highQuality).release();
}

void ReleaseLinePicture(void*, void* cache) {
    // The cast back to LinePicture is what makes delete run the destructors of the matrix and the
    // bitmap.
    delete static_cast<LinePicture*>(cache);
}
