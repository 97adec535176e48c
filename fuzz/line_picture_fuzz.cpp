// Pictures on the lines of a book, as the reading view makes them: any bytes of any kind, at any
// layout size, give a 24-bit picture of exactly that size or an empty one, and never throw.
//
// Input: a kind byte (modulo 4: JPEG, PNG, GIF, BMP; bit 7: high-quality scaling), the layout
// width and height (one byte each, 0 to 255), then the picture's bytes.
//
// A picture may state up to the loaders' 64 Mi pixels, but decoding and scaling one that large
// takes seconds optimised and above ten under the sanitizers, past the fuzzer's time-out per
// input, and a GIF of 40 bytes can state that much. So a picture stated above kMostPixels, yet
// within the loaders' limits, is not drawn here; one beyond those limits still goes to the
// loaders, which refuse it before allocating.
//
// With QIV_LINE_PICTURE_SEEDS set (the test fuzz.line_picture_seeds, over the seeds, which all
// decode), each input whose layout size is above 0 must also give its picture, the one a new
// engine holding that picture alone draws: a target that draws nothing, or another input's
// picture, fails there.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "book/render_parag.h"
#include "common/pictures/picture_loaders.h"
#include "fuzz/fuzz_support.h"
#include "view/line_picture.h"

using namespace fuzzsupport;

namespace {
// One engine for every input: its blending tables are half a megabyte, built by its constructor,
// and a line's picture reads nothing of it but the picture list, which holds only the picture of
// the input being drawn.
QivRenderParag* gEngine = nullptr;
bool gSeeds = false;

constexpr int64_t kMostPixels = int64_t(1) << 22;  // 4 Mi pixels, 2048 x 2048

struct Size {
    int64_t width = 0, height = 0;
};

// The size the picture states, read where its decoder reads it: a GIF's logical screen (bytes 6
// to 9), a PNG's IHDR chunk (which must come first), and for JPEG and BMP the header as Qt's
// reader sees it; 0 x 0 where it states none.
Size StatedSize(uint8_t kind, std::string_view bytes) {
    const auto byte = [&bytes](size_t at) { return int64_t(uint8_t(bytes[at])); };
    if (kind == kPictureGif)
        return bytes.size() < 10 ? Size{} : Size{byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
    if (kind == kPicturePng) {
        if (bytes.size() < 24)
            return {};
        // A side is an unsigned 32-bit word, made unsigned so that no byte shifts into a sign.
        const auto word = [&bytes](size_t at) {
            uint32_t value = 0;
            for (size_t i = at; i < at + 4; ++i) value = value << 8 | uint8_t(bytes[i]);
            return int64_t(value);
        };
        return {word(16), word(20)};
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, kind == kPictureJpeg ? "jpeg" : "bmp");
    const QSize size = reader.size();
    return size.isValid() ? Size{size.width(), size.height()} : Size{};
}

// Within the loaders' limits but above this target's.
// The sides are checked first: two stated sides of 32 bits each overflow their product.
bool TooCostly(Size size) {
    if (size.width > kMaxPictureSide || size.height > kMaxPictureSide)
        return false;
    const int64_t pixels = size.width * size.height;
    return pixels > kMostPixels && pixels <= kMaxPicturePixels;
}

// Appends the picture to the engine's list; it leaves the list when the result is destroyed.
std::unique_ptr<QivImageListObject> AddPicture(QivRenderParag& engine, uint8_t kind, std::string_view bytes) {
    auto stored = std::make_unique<QivImageListObject>(&engine.pictures);
    stored->kind = kind;
    stored->picture.Assign(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    return stored;
}

bool SamePixels(const platform::Bitmap& a, const platform::Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format())
        return false;
    const size_t row = size_t(a.Width()) * size_t(a.BytesPerPixel());
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0)
            return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gEngine = new QivRenderParag;
    gSeeds = std::getenv("QIV_LINE_PICTURE_SEEDS") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kinds[] = {kPictureJpeg, kPicturePng, kPictureGif, kPictureBmp};
    Input in(data, size);
    const uint8_t selector = in.Byte();
    const uint8_t kind = kinds[selector % 4];
    const bool highQuality = (selector & 0x80) != 0;
    const int width = in.Byte(), height = in.Byte();
    const std::string_view bytes = in.Rest();
    if (TooCostly(StatedSize(kind, bytes)))
        return 0;

    QivRenderParag& engine = *gEngine;
    const std::unique_ptr<QivImageListObject> stored = AddPicture(engine, kind, bytes);
    const std::unique_ptr<LinePicture> picture =
        MakePicture(engine, engine.pictures.count - 1, width, height, highQuality);
    const platform::Bitmap& bitmap = picture->bitmap;
    Check((bitmap.Width() == width && bitmap.Height() == height) || (bitmap.Width() == 0 && bitmap.Height() == 0),
          "a line's picture has its layout size or is empty");
    Check(picture->matrix != nullptr && picture->matrix->rowCount == bitmap.Height(),
          "the picture's matrix lies over its rows");
    if (bitmap.Width() > 0)
        Check(bitmap.Format() == platform::PixelFormat::Bits24,
              "a line's picture is 24-bit");
    if (gSeeds && width > 0 && height > 0) {
        Check(bitmap.Width() == width, "each seed gives its picture");
        QivRenderParag alone;
        const std::unique_ptr<QivImageListObject> only = AddPicture(alone, kind, bytes);
        Check(SamePixels(bitmap, MakePicture(alone, 0, width, height, highQuality)->bitmap),
              "the shared engine draws the input's own picture");
    }
    return 0;
}
