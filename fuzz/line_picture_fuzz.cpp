// Pictures on the lines of a book, as the reading view makes them: any bytes of any kind, at any
// layout size, give a 24-bit picture of exactly that size or an empty one, and never throw.
//
// Input: a kind byte (modulo 4: JPEG, PNG, GIF, BMP; bit 7: high-quality scaling), the layout
// width and height (one byte each, 0 to 255), then the picture's bytes.

#include "book/render_parag.h"
#include "fuzz/fuzz_support.h"
#include "view/line_picture.h"

using namespace fuzzsupport;

namespace {
// One engine for every input: its blending tables are half a megabyte, built by its constructor,
// and a line's picture reads nothing of it but the picture list.
QivRenderParag* gEngine = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gEngine = new QivRenderParag;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kinds[] = {kPictureJpeg, kPicturePng, kPictureGif, kPictureBmp};
    Input in(data, size);
    const uint8_t selector = in.Byte();
    const int width = in.Byte(), height = in.Byte();
    const std::string_view bytes = in.Rest();

    QivRenderParag& engine = *gEngine;
    auto* stored = new QivImageListObject(&engine.pictures);  // the list owns it
    stored->kind = kinds[selector % 4];
    stored->picture.Assign(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    const std::unique_ptr<LinePicture> picture = MakePicture(engine, 0, width, height, (selector & 0x80) != 0);
    const platform::Bitmap& bitmap = picture->bitmap;
    Check((bitmap.Width() == width && bitmap.Height() == height) || (bitmap.Width() == 0 && bitmap.Height() == 0),
          "a line's picture has its layout size or is empty");
    Check(picture->matrix != nullptr && picture->matrix->rowCount == bitmap.Height(),
          "the picture's matrix lies over its rows");
    if (bitmap.Width() > 0)
        Check(bitmap.Format() == platform::PixelFormat::Bits24,
              "a line's picture is 24-bit");
    return 0;
}
