#pragma once
// Little-endian values in bytes, the byte order of every stored format of the program: put into
// and got from bytes one by one, so that the host's own byte order and alignment never matter.
// Every reader and writer of a stored format goes through these; none keeps a codec of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline void PutLE16(uint8_t* out, uint16_t v) {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}

inline void PutLE32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

inline void PutLE64(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

// The low n bytes of v (n from 0 to 8).
inline void PutLE(uint8_t* out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t GetLE64(const uint8_t* p) { return uint64_t(GetLE32(p)) | uint64_t(GetLE32(p + 4)) << 32; }

// n bytes (0 to 8) as an unsigned number.
inline uint64_t GetLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void AppendLE64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The low n bytes of v (n from 0 to 8) at the end of bytes kept in a string.
inline void AppendLE(std::string& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

// UTF-16 text as UTF-16LE bytes, without count or terminator.
inline void PutLE16Units(uint8_t* out, std::u16string_view units) {
    for (char16_t u : units) {
        PutLE16(out, uint16_t(u));
        out += 2;
    }
}

inline void AppendLE16Units(std::vector<uint8_t>& out, std::u16string_view units) {
    const size_t at = out.size();
    out.resize(at + 2 * units.size());
    PutLE16Units(out.data() + at, units);
}

// count units from 2 x count UTF-16LE bytes, into a buffer the caller may reuse.
inline void GetLE16Units(const uint8_t* p, size_t count, std::u16string& units) {
    units.resize(count);
    for (size_t i = 0; i < count; ++i)
        units[i] = char16_t(GetLE16(p + 2 * i));
}

// count units from 2 x count UTF-16LE bytes.
inline std::u16string GetLE16Units(const uint8_t* p, size_t count) {
    std::u16string units;
    GetLE16Units(p, count, units);
    return units;
}

// Reads values front to back from bytes it does not own, never past their end: a read that does
// not fit takes nothing, gives 0 and marks the reader failed for good. Callers check Has before a
// record, or Failed after one.
class LittleEndianReader {
public:
    LittleEndianReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return size_ - position_; }
    // Whether n more bytes are there.
    bool Has(uint64_t n) const { return n <= Remaining(); }
    bool Failed() const { return failed_; }

    uint8_t U8() { return uint8_t(Number(1)); }
    uint16_t U16() { return uint16_t(Number(2)); }
    uint32_t U32() { return uint32_t(Number(4)); }
    uint64_t U64() { return Number(8); }
    // n bytes (0 to 8) as an unsigned number.
    uint64_t Number(int n) {
        const uint8_t* p = Take(size_t(n));
        return p ? GetLE(p, n) : 0;
    }
    // The next n bytes in place, or null when fewer remain.
    const uint8_t* Take(size_t n) {
        if (failed_ || n > Remaining()) {
            failed_ = true;
            return nullptr;
        }
        const uint8_t* p = data_ + position_;
        position_ += n;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool failed_ = false;
};
