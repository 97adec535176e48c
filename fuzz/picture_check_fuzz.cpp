// The import's check of a document's pictures: any bytes under any stated kind are accepted
// with a kind among JPEG, PNG, GIF, metafile and BMP and a size within the limits, or refused,
// and the bytes are never changed. The check may take the import's ceiling (set small) and no
// more than a fixed slack beyond it, whatever the picture decodes to: a picture that needs more
// is refused as too costly to check.

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "import/picture_check.h"
#include "markup/import_records.h"
#include "platform/heap_use.h"

using namespace fuzzsupport;

// Input: a selector byte (the stated kind = 1, 2, 3, 9 or 10 by the byte modulo 5; bit 7: no
// minimum size), then the picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint8_t kKinds[] = {1, 2, 3, 9, 10};
    const uint8_t stated = kKinds[data[0] % 5];
    PictureLimits limits = (data[0] & 0x80) ? PictureLimits{0, 0} : PictureLimits{};
    limits.checkMemory = kImportCeiling;
    QivImportImage image;
    image.bytes.Assign(data + 1, int64_t(size - 1));
    image.kind = stated;
    bool accepted = false;
    {
        const platform::HeapPeakWatch heap;
        accepted = ValidateImage(image, limits);
        Check(heap.PeakGrowth() <= kImportCeiling + kCeilingSlack, "the check takes no more than its memory limit");
    }
    Check(image.bytes.Size() == int64_t(size - 1) &&
              (size == 1 || std::memcmp(image.bytes.Data(), data + 1, size - 1) == 0),
          "the picture's bytes are never changed");
    if (!accepted) return 0;
    Check(image.kind == 1 || image.kind == 2 || image.kind == 3 || image.kind == stated,
          "an accepted picture keeps its kind or takes JPEG, PNG or GIF");
    if (image.kind != 9)
        Check(image.width >= limits.minWidth && image.height >= limits.minHeight && image.width < 65536 &&
                  image.height < 65536,
              "an accepted picture lies within the size limits");
    return 0;
}
