// GIF pictures of books, decoded from memory: any bytes give the first image on a screen
// within the size limits or a refusal.

#include "common/pictures/picture_loaders.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/bitmap.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Bitmap bitmap;
    uint8_t palette[1032];
    Qiv_GIF source;
    source.paletteBuffer = palette;
    if (GifToBitmap(source, data, int(size), &bitmap))
        Check(bitmap.Width() >= 1 && bitmap.Height() >= 1 && bitmap.Width() <= kMaxPictureSide &&
                  bitmap.Height() <= kMaxPictureSide && bitmap.Format() == platform::PixelFormat::Bits8,
              "a decoded GIF is an 8-bit picture within the limits");
    return 0;
}
