// PNG pictures of books and backgrounds, decoded from memory: any bytes give a picture within
// the size limits or a refusal, with no allocation larger than the limits allow.

#include "common/pictures/picture_loaders.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/bitmap.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Bitmap bitmap;
    Qiv_PNG source;
    if (PngToBitmap(source, data, int(size), &bitmap))
        Check(bitmap.Width() >= 1 && bitmap.Height() >= 1 && bitmap.Width() <= kMaxPictureSide &&
                  bitmap.Height() <= kMaxPictureSide && bitmap.Format() == platform::PixelFormat::Bits24,
              "a decoded PNG is a 24-bit picture within the limits");
    return 0;
}
