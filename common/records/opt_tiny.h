#pragma once
// A compact, flat store of numbered byte records with a byte serialisation. The export packs
// numbered values into one buffer with it and hands the bytes to its worker threads.
//
// Serialised form (little-endian): u32 item count n, then n records, each u32 record length
// r (= data size + 8), u32 id, u32 second field and r - 8 data bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/text/wide_string.h"

// Base of objects an item may own in place of bytes.
class QivOptTinyItemData {
public:
    virtual ~QivOptTinyItemData() = default;
};

class QivOptTinyItem {
public:
    int32_t id = 0;
    int32_t second = 0;  // a value stored with the record; its meaning is the users'

    QivOptTinyItem() = default;
    QivOptTinyItem(QivOptTinyItem&&) noexcept = default;
    QivOptTinyItem& operator=(QivOptTinyItem&&) noexcept = default;

    int32_t Size() const { return int32_t(bytes_.size()); }
    const uint8_t* Bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    QivOptTinyItemData* Object() const { return object_.get(); }

    // Releases what the item owns and stores a copy of n bytes (none when n < 1).
    void SetBytes(const void* bytes, int32_t n);
    // Releases what the item owns and takes the object; the size becomes 0.
    void SetObject(std::unique_ptr<QivOptTinyItemData> object);
    // Copies min(size, n) bytes and zero-fills the rest of the n bytes.
    void GetBytes(void* buffer, int32_t n) const;

    void SetString(const QivWideString& text);
    void SetWideString(const std::u16string& text);
    // size / 2 units; an odd last byte is ignored.
    QivWideString GetString() const;
    std::u16string GetWideString() const;

    // Writes id, second field and the data bytes; returns the position after them.
    uint8_t* Serialize(uint8_t* out) const;
    // Reads a record of r bytes (id, second field, then r - 8 data bytes); the caller has
    // checked that r bytes are there and that r is at least 8. Returns the position after it.
    const uint8_t* Deserialize(const uint8_t* in, uint32_t r);

private:
    void Release();

    std::vector<uint8_t> bytes_;
    std::unique_ptr<QivOptTinyItemData> object_;
};

class QivOptTiny {
public:
    std::vector<QivOptTinyItem> items;

    int32_t Count() const { return int32_t(items.size()); }
    // Existing items keep their places and contents up to n; the rest are destroyed; new ones
    // are empty. n <= 0 empties the store.
    void Resize(int32_t n);

    int64_t SerializedSize() const;
    // Writes SerializedSize() bytes; returns the position after them.
    uint8_t* Serialize(uint8_t* out) const;
    // Never reads past length. Input too short to hold a count, or a count that the input could
    // not describe, empties the store; a record that does not fit ends the reading, and the
    // items without a record stay as they were.
    void Deserialize(const void* in, int64_t length);
};
