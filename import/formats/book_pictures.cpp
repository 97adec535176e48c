#include "import/formats/book_pictures.h"

#include <algorithm>
#include <vector>

#include "common/containers/container.h"
#include "common/base/little_endian.h"
#include "import/markup/import_records.h"
#include "import/markup/reference_tables.h"

namespace {

// Names of 65535 units or more keep their first 65534.
constexpr int kMaxNameUnits = 65534;

bool IsBookPictureKind(uint8_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 9 || kind == 10; }

void AppendDescription(std::vector<uint8_t>& out, const QivImportImage& image) {
    const std::u16string_view name = image.name.View();
    const size_t units = std::min<size_t>(name.size(), kMaxNameUnits);
    AppendLE16(out, uint16_t(image.width));
    AppendLE16(out, uint16_t(image.height));
    out.push_back(image.kind);
    AppendLE32(out, uint32_t(image.bytes.Size()));
    AppendLE16(out, uint16_t(units));
    for (size_t i = 0; i < units; i++) AppendLE16(out, uint16_t(name[i]));
}

}  // namespace

int32_t BookPictureNumbers::Number(QivImportImage& image) {
    if (image.number >= 0) return image.number;
    if (image.number != -1) return -1;
    if (image.kind == 0) image.kind = uint8_t(PictureKindFromExtension(image.name));
    if (!IsBookPictureKind(image.kind)) return -1;
    if (image.bytes.Size() <= 0) {
        image.number = -2;
        return -1;
    }
    if (!ValidateImage(image, limits_)) return -1;
    image.number = next_++;
    return image.number;
}

bool WritePictureTable(QivContainerOpenedFile* entry, QivImportImage* first, int32_t count, FileProgressBar& progress) {
    std::vector<QivImportImage*> pictures;
    for (QivImportImage* image = first; image != nullptr && int32_t(pictures.size()) < count; image = image->next)
        if (image->number >= 0) pictures.push_back(image);
    if (int32_t(pictures.size()) != count) return false;
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const QivImportImage* a, const QivImportImage* b) { return a->number < b->number; });
    std::vector<uint8_t> head;
    AppendLE32(head, uint32_t(count));
    AppendLE32(head, 0);
    for (size_t i = 0; i < pictures.size(); i++) {
        progress.Show(int64_t(i), count);
        AppendDescription(head, *pictures[i]);
    }
    PutLE32(head.data() + 4, uint32_t(head.size()));
    entry->Write(head.data(), int64_t(head.size()), 0);
    int64_t position = int64_t(head.size());
    for (const QivImportImage* image : pictures) {
        if (image->bytes.Size() > 0) entry->Write(image->bytes.Data(), image->bytes.Size(), position);
        position += image->bytes.Size();
    }
    progress.Hide();
    return true;
}
