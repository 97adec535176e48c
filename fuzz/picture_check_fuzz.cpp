// The import's check of a document's pictures: any bytes under any stated kind are accepted
// with a kind among JPEG, PNG, GIF, metafile and BMP and a size within the limits, or refused,
// and the bytes are never changed. The check may take the import's ceiling (set small) and no
// more than a fixed slack beyond it, whatever the picture decodes to: a picture that needs more
// is refused as too costly to check. The check runs under a book's budget, as in the import, and
// each picture is checked a second time with one allocation of the check refused, as the
// import's ceiling refuses one (fuzz/refusal_support.h): the refusal reaches the caller.

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "fuzz/refusal_support.h"
#include "import/picture_check.h"
#include "markup/import_budget.h"
#include "markup/import_records.h"
#include "platform/heap_use.h"

using namespace fuzzsupport;

namespace {

// Checks the picture once; with a refusal made, the check ends refused.
void CheckOnce(const uint8_t* data, size_t size, const PlannedRefusal* refusal) {
    static const uint8_t kKinds[] = {1, 2, 3, 9, 10};
    const uint8_t stated = kKinds[data[0] % 5];
    PictureLimits limits = (data[0] & 0x80) ? PictureLimits{0, 0} : PictureLimits{};
    limits.checkMemory = kImportCeiling;
    QivImportImage image;
    image.bytes.Assign(data + 1, int64_t(size - 1));
    image.kind = stated;
    bool accepted = false;
    bool refused = false;
    {
        ImportBudget budget;
        budget.SetCeiling(kImportCeiling);
        budget.Start(int64_t(size));
        const platform::HeapPeakWatch heap;
        try {
            accepted = ValidateImage(image, limits);
        } catch (const ImportCeilingExceeded&) {
            refused = true;
        }
        Check(heap.PeakGrowth() <= kImportCeiling + kCeilingSlack, "the check takes no more than its memory limit");
        Check(refusal == nullptr || !refusal->Made() || budget.Refused(), "a refused allocation refuses the book");
        budget.Clear();
    }
    Check(image.bytes.Size() == int64_t(size - 1) &&
              (size == 1 || std::memcmp(image.bytes.Data(), data + 1, size - 1) == 0),
          "the picture's bytes are never changed");
    if (!accepted || refused) return;
    Check(image.kind == 1 || image.kind == 2 || image.kind == 3 || image.kind == stated,
          "an accepted picture keeps its kind or takes JPEG, PNG or GIF");
    if (image.kind != 9)
        Check(image.width >= limits.minWidth && image.height >= limits.minHeight && image.width < 65536 &&
                  image.height < 65536,
              "an accepted picture lies within the size limits");
}

}  // namespace

// Input: a selector byte (the stated kind = 1, 2, 3, 9 or 10 by the byte modulo 5; bit 7: no
// minimum size), then the picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ReadTwice(data, size, [&](const PlannedRefusal* refusal) { CheckOnce(data, size, refusal); });
    return 0;
}
