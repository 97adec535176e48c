/*
 * Keeps a flat list of items, each holding two numbers and either bytes or an owned object, and
 * turns the list into one buffer and back. The store writes the count and each record's length,
 * while the item writes its head and data. Serialize checks no bounds, so the caller provides
 * SerializedSize() bytes first. Owned objects are not written: such an item comes out as a record
 * without data.
 */
#include "common/records/opt_tiny.h"

#include <algorithm>
#include <cstring>

#include "common/base/little_endian.h"

namespace {

constexpr uint32_t kRecordHead = 8;  // id and second field

}  // namespace

// ---- item -----------------------------------------------------------------------------------

void QivOptTinyItem::Release() {
    bytes_ = {};
    object_.reset();
}

void QivOptTinyItem::SetBytes(const void* bytes, int32_t n) {
    // The old content goes before the copy, so bytes must not point into this item's own data.
    Release();
    if (n > 0) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        bytes_.assign(p, p + n);
    }
}

void QivOptTinyItem::SetObject(std::unique_ptr<QivOptTinyItemData> object) {
    Release();
    object_ = std::move(object);
}

void QivOptTinyItem::GetBytes(void* buffer, int32_t n) const {
    if (n <= 0)
        return;
    // With 3 bytes stored and n = 8, 3 are copied and 5 are zeroed.
    const int32_t copied = std::min(Size(), n);
    if (copied > 0)
        std::memcpy(buffer, bytes_.data(), size_t(copied));
    std::memset(static_cast<uint8_t*>(buffer) + copied, 0, size_t(n - copied));
}

void QivOptTinyItem::SetString(const QivWideString& text) {
    Release();
    AppendLE16Units(bytes_, text.View());
}

void QivOptTinyItem::SetWideString(const std::u16string& text) {
    Release();
    AppendLE16Units(bytes_, text);
}

std::u16string QivOptTinyItem::GetWideString() const {
    return GetLE16Units(bytes_.data(), size_t(Size() / 2));
}

QivWideString QivOptTinyItem::GetString() const {
    return QivWideString::FromWideString(GetWideString());
}

uint8_t* QivOptTinyItem::Serialize(uint8_t* out) const {
    PutLE32(out, uint32_t(id));
    PutLE32(out + 4, uint32_t(second));
    out += kRecordHead;
    if (!bytes_.empty())
        std::memcpy(out, bytes_.data(), bytes_.size());
    return out + bytes_.size();
}

const uint8_t* QivOptTinyItem::Deserialize(const uint8_t* in, uint32_t r) {
    id = int32_t(GetLE32(in));
    second = int32_t(GetLE32(in + 4));
    in += kRecordHead;
    if (r > kRecordHead) {
        SetBytes(in, int32_t(r - kRecordHead));
        return in + (r - kRecordHead);
    }
    // A record with r = 8 has no data, and whatever the item held before must go.
    Release();
    return in;
}

// ---- store ----------------------------------------------------------------------------------

void QivOptTiny::Resize(int32_t n) {
    if (n <= 0) {
        // Swapping with an empty vector also gives back the storage, which clear() would keep.
        std::vector<QivOptTinyItem>().swap(items);
        return;
    }
    items.resize(size_t(n));
}

int64_t QivOptTiny::SerializedSize() const {
    int64_t size = 4;
    // Two items of 3 and 0 bytes take 4 + 15 + 12 = 31 bytes.
    for (const QivOptTinyItem& item : items)
        size += 4 + kRecordHead + int64_t(item.Size());
    return size;
}

uint8_t* QivOptTiny::Serialize(uint8_t* out) const {
    PutLE32(out, uint32_t(items.size()));
    out += 4;
    for (const QivOptTinyItem& item : items) {
        // The length covers the head and the data but not its own four bytes.
        PutLE32(out, kRecordHead + uint32_t(item.Size()));
        out = item.Serialize(out + 4);
    }
    return out;
}

void QivOptTiny::Deserialize(const void* in, int64_t length) {
    if (!in || length < 4) {
        Resize(0);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(in);
    const uint32_t n = GetLE32(p);
    int64_t remaining = length - 4;
    // Serialize never writes more items than bytes; a larger count is damage, and taking it
    // would size the store from a number the input cannot back.
    if (int64_t(n) > remaining) {
        Resize(0);
        return;
    }
    // Items already present keep their contents until a record overwrites them, so a reading that
    // stops early can leave old and new items side by side.
    Resize(int32_t(n));
    p += 4;
    for (QivOptTinyItem& item : items) {
        // The smallest record takes 12 bytes, its length and its head, so the length is read only
        // when that many remain.
        if (remaining < 4 + int64_t(kRecordHead))
            break;
        const uint32_t r = GetLE32(p);
        // Lengths are 64-bit here so that r + 4 cannot wrap; a record shorter than its own
        // head is not one Serialize writes, so it ends the reading too.
        if (r < kRecordHead || remaining < int64_t(r) + 4)
            break;
        p = item.Deserialize(p + 4, r);
        remaining -= int64_t(r) + 4;
    }
}
