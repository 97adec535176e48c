/*
 * Numbers a book's pictures and lays them out in one entry, descriptions first and bytes after.
 * Number runs first and leaves its verdict in the image's own number field: 0 and up is a place in
 * the table, -1 is undecided, -2 is refused. WritePictureTable then gathers the numbered images
 * from the linked list, sorts them and passes them to WritePictureEntry as records. The table
 * stores no numbers, so a picture's number is simply its place in it.
 */
#include "import/book_pictures.h"

#include <algorithm>
#include <vector>

#include "common/containers/container.h"
#include "common/base/little_endian.h"
#include "markup/import_records.h"
#include "markup/reference_tables.h"

namespace {

// Names of 65535 units or more keep their first 65534.
constexpr size_t kMaxNameUnits = 65534;

bool IsBookPictureKind(uint8_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 9 || kind == 10; }

void AppendHead(std::vector<uint8_t>& out, const PictureRecord& picture) {
    const size_t units = std::min(picture.name.size(), kMaxNameUnits);
    AppendLE16(out, uint16_t(picture.width));
    AppendLE16(out, uint16_t(picture.height));
    out.push_back(picture.kind);
    AppendLE32(out, picture.size);
    AppendLE16(out, uint16_t(units));
    for (size_t i = 0; i < units; i++) AppendLE16(out, uint16_t(picture.name[i]));
}

}  // namespace

std::vector<uint8_t> PictureTableHead(std::span<const PictureRecord> pictures) {
    std::vector<uint8_t> head;
    AppendLE32(head, uint32_t(pictures.size()));
    AppendLE32(head, 0);
    for (const PictureRecord& picture : pictures) AppendHead(head, picture);
    // The data area begins where the head ends, which is known only once every record is in, so
    // the zero appended above is overwritten here. One picture with a 3-unit name gives 8 + 11 + 6
    // = 25.
    PutLE32(head.data() + 4, uint32_t(head.size()));
    return head;
}

std::vector<uint64_t> WritePictureEntry(QivContainerOpenedFile* entry, std::span<const PictureRecord> pictures,
                                        const std::function<void(size_t)>& written) {
    const std::vector<uint8_t> head = PictureTableHead(pictures);
    entry->Write(head.data(), int64_t(head.size()), 0);
    std::vector<uint64_t> positions;
    positions.reserve(pictures.size());
    uint64_t position = head.size();
    for (size_t i = 0; i < pictures.size(); i++) {
        // An empty picture gets a position too, the same as its successor's, so the result stays
        // parallel to the pictures.
        positions.push_back(position);
        if (pictures[i].size > 0) entry->Write(pictures[i].bytes, pictures[i].size, int64_t(position));
        position += pictures[i].size;
        if (written) written(i);
    }
    return positions;
}

int32_t BookPictureNumbers::Number(QivImportImage& image) {
    if (image.number >= 0) return image.number;
    if (image.number != -1) return -1;
    if (image.kind == 0) image.kind = uint8_t(PictureKindFromExtension(image.name));
    if (!IsBookPictureKind(image.kind)) return -1;
    if (image.bytes.Size() <= 0) {
        image.number = -2;
        return -1;
    }
    const int64_t memory = PictureCheckMemory(limits_);
    const int result = CheckImage(image, limits_);
    if (result == kPictureTooCostly) {
        image.number = -2;
        tooCostly_.push_back({image.name, memory});
    }
    if (result != kPictureAccepted) return -1;
    // Only an accepted picture uses up a number, so the numbers run from 0 without gaps and next_
    // is also their count.
    image.number = next_++;
    return image.number;
}

bool WritePictureTable(QivContainerOpenedFile* entry, QivImportImage* first, int32_t count, FileProgressBar& progress) {
    std::vector<QivImportImage*> pictures;
    for (QivImportImage* image = first; image != nullptr && int32_t(pictures.size()) < count; image = image->next)
        if (image->number >= 0) pictures.push_back(image);
    if (int32_t(pictures.size()) != count) return false;
    // The list may be in another order than the numbers, which follow the calls to Number.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const QivImportImage* a, const QivImportImage* b) { return a->number < b->number; });
    // The records borrow the images' bytes and names, so the images must stay unchanged until the
    // entry is written.
    std::vector<PictureRecord> records;
    records.reserve(pictures.size());
    for (const QivImportImage* image : pictures)
        records.push_back({image->width, image->height, image->kind, image->bytes.Data(), uint32_t(image->bytes.Size()),
                           image->name.View()});
    WritePictureEntry(entry, records, [&](size_t i) {
        progress.Show(int64_t(i), count);
        progress.Poll();
    });
    progress.Hide();
    return true;
}
