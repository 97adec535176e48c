// Pictures on the lines of a book, as the reading view makes them: any bytes of any kind, at any
// layout size, give a 24-bit picture of exactly that size or an empty one, and never throw.
//
// Input: a kind byte (modulo 4: JPEG, PNG, GIF, BMP; bit 7: high-quality scaling), the layout
// width and height (one byte each, 0 to 255), then the picture's bytes.
//
// With QIV_LINE_PICTURE_SEEDS set (the test fuzz.line_picture_seeds, over the seeds, which all
// decode), each input whose layout size is above 0 must also give its picture, the one a new
// engine holding that picture alone draws: a target that draws nothing, or another input's
// picture, fails there.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "book/render_parag.h"
#include "fuzz/fuzz_support.h"
#include "view/line_picture.h"

using namespace fuzzsupport;

namespace {
// One engine for every input: its blending tables are half a megabyte, built by its constructor,
// and a line's picture reads nothing of it but the picture list, which holds only the picture of
// the input being drawn.
QivRenderParag* gEngine = nullptr;
bool gSeeds = false;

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
