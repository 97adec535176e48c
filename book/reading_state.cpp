#include "book/reading_state.h"

#include "book/bookmark.h"
#include "book/parag_info.h"
#include "common/containers/container.h"
#include "common/records/property_record.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBookmarkPositionBytes = 4;
constexpr uint32_t kPictureHeaderBytes = 11;  // width 2, height 2, kind 1, size 4, name length 2
// The picture headers read at most: a stored entry may claim a data area far beyond what any
// book needs (a few hundred bytes per picture); headers past it are not read.
constexpr uint64_t kMaxPictureTableBytes = uint64_t(64) << 20;

uint32_t U32At(std::span<const uint8_t> bytes, uint64_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t U16At(std::span<const uint8_t> bytes, uint64_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

int64_t StoredPosition(const QivOpt& options, int64_t firstPosition) {
    if (const QivOpt* position = options.FindChild(kBookOptPosition))
        return position->GetInt64();
    return options.GetChildInt(kBookOptPositionOld, int32_t(firstPosition));
}

int32_t StoredOffsetY(const QivOpt& options, int32_t height) {
    const int64_t place = int64_t(options.GetChildInt(kBookOptOffset, kDefaultViewOffset)) * height;
    return int32_t(place >> 16);  // arithmetic: the sign stays
}

int32_t PercentRead(int64_t top, int64_t first, int64_t size) {
    if (size <= first)
        return 0;
    return int32_t(std::floor(double(top - first) * 100 / double(size - first) + 0.5));
}

int32_t ViewOffsetOf(int32_t y, int32_t height) {
    if (height == 0)
        return kDefaultViewOffset;
    // Rounded up, so that reading it back (rounded down) gives y again: truncation lost a pixel
    // at every close and the view crept up over restarts.
    const int64_t scaled = int64_t(y) * 65536;
    const int64_t offset = scaled / height + (scaled % height > 0 ? 1 : 0);
    return int32_t(offset);
}

void TakeBookmarks(QivOpt& options, QivBookmark& list) {
    QivOpt* record = options.FindChild(kBookOptBookmarks);
    if (!record)
        return;
    for (QivOpt* child = record->FirstChild(); child; child = record->NextChild(child)) {
        const uint32_t length = child->ValueLength();
        if (length <= kBookmarkPositionBytes)
            continue;
        const std::span<const uint8_t> bytes(child->Value(), length);
        std::u16string note((length - kBookmarkPositionBytes) / 2, u'\0');
        for (size_t k = 0; k < note.size(); ++k)
            note[k] = char16_t(U16At(bytes, kBookmarkPositionBytes + 2 * k));
        list.AddFoundDuplicate(int64_t(U32At(bytes, 0)), QivWideString(note));
    }
    delete record;
}

void PutBookmarks(const QivBookmark& list, QivOpt& options) {
    if (list.count == 0) {
        delete options.FindChild(kBookOptBookmarks);
        return;
    }
    QivOpt* record = options.FindOrAddChild(kBookOptBookmarks);
    while (QivOpt* child = record->FirstChild())
        delete child;
    uint32_t k = 0;
    for (const QivBookmarkObject* mark = list.first; mark; mark = mark->next, ++k) {
        // An empty note is stored as one zero unit: a value of the position alone is dropped
        // when the book opens, and the bookmark would be lost one save later.
        const std::u16string_view note = mark->Note.IsEmpty() ? std::u16string_view(u"\0", 1) : mark->Note.View();
        std::vector<uint8_t> value(kBookmarkPositionBytes + 2 * note.size());
        const auto position = uint32_t(mark->Position);
        for (uint32_t b = 0; b < 4; ++b)
            value[b] = uint8_t(position >> (8 * b));
        for (size_t i = 0; i < note.size(); ++i) {
            value[4 + 2 * i] = uint8_t(note[i] & 0xFF);
            value[5 + 2 * i] = uint8_t(note[i] >> 8);
        }
        record->SetChildBinary(k, value.data(), uint32_t(value.size()));
    }
}

void ReadPictureTable(std::span<const uint8_t> head, uint64_t size, QivImageList& list) {
    list.Clear();
    if (head.size() < 8 || size < 8)
        return;
    const uint32_t count = U32At(head, 0);
    const uint64_t dataArea = std::min<uint64_t>(U32At(head, 4), head.size());
    uint64_t header = 8;
    uint64_t data = U32At(head, 4);  // sums of sizes: 64 bits, never wrapping
    for (uint32_t k = 0; k < count; ++k) {
        if (header + kPictureHeaderBytes > dataArea)
            break;
        const uint32_t pictureSize = U32At(head, header + 5);
        const uint64_t nameUnits = U16At(head, header + 9);
        const uint64_t nameAt = header + kPictureHeaderBytes;
        if (nameAt + 2 * nameUnits > dataArea || data + pictureSize > size)
            break;
        auto* picture = new QivImageListObject(&list);
        picture->width = U16At(head, header);
        picture->height = U16At(head, header + 2);
        picture->kind = head[header + 4];
        picture->size = pictureSize;
        picture->offset = data;
        std::u16string name(nameUnits, u'\0');
        for (uint64_t i = 0; i < nameUnits; ++i)
            name[i] = char16_t(U16At(head, nameAt + 2 * i));
        picture->name = QivWideString(name);
        header = nameAt + 2 * nameUnits;
        data += pictureSize;
    }
    list.BuildIndex();
}

void LoadPictureTable(QivContainerOpenedFile* images, QivImageList& list) {
    list.Clear();
    const int64_t size = images ? images->Size() : 0;
    if (size < 4)
        return;
    uint64_t headEnd = uint64_t(size);
    if (size >= 8) {
        uint8_t area[4];
        images->Read(area, 4, 4);
        headEnd = std::min<uint64_t>(headEnd, std::max<uint64_t>(8, U32At(area, 0)));
    }
    headEnd = std::min(headEnd, kMaxPictureTableBytes);
    std::vector<uint8_t> head(headEnd);
    images->Read(head.data(), int64_t(head.size()), 0);
    ReadPictureTable(head, uint64_t(size), list);
}
