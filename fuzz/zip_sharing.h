#pragma once
// Which entry of a ZIP archive first names bytes that an entry before it named: the oracle of the
// targets that read ZIP archives, written apart from the reader. It walks the records as the
// reader does (from the central directory the last end record names, else from the front through
// the local headers) and takes each member's local header and data as its bytes, where a local
// header stands and the data lies within the archive (a member elsewhere yields nothing).

#include <cstdint>
#include <iterator>
#include <map>
#include <string>

namespace fuzzsupport {

// The walk's number (from 0) of the first entry whose bytes meet those of an entry before it, or
// -1 when the walk ends (where the members end, or at a record it cannot read) before any such
// entry. A listing may end sooner (at an empty name): a caller compares this with what it listed.
inline int FirstSharingEntry(const std::string& zip) {
    const int64_t size = int64_t(zip.size());
    const auto u16 = [&zip](int64_t at) {
        return uint32_t(uint8_t(zip[size_t(at)])) | uint32_t(uint8_t(zip[size_t(at + 1)])) << 8;
    };
    const auto u32 = [&u16](int64_t at) { return u16(at) | u16(at + 2) << 16; };
    constexpr uint32_t kEnd = 0x06054B50, kCentral = 0x02014B50, kLocal = 0x04034B50;
    int64_t position = 0;
    for (int64_t p = size - 22, lowest = p - 4194304; p >= 0 && p >= lowest; --p)
        if (u32(p) == kEnd) {
            position = u32(p + 16);
            break;
        }
    std::map<int64_t, int64_t> spans;  // start -> end
    const auto meets = [&spans](int64_t start, int64_t end) {
        const auto after = spans.lower_bound(start);
        if ((after != spans.end() && after->first < end) || (after != spans.begin() && std::prev(after)->second > start))
            return true;
        spans.emplace(start, end);
        return false;
    };
    bool walking = false;
    for (int entry = 0;; ++entry) {
        if (position + 30 > size)
            return -1;
        const int64_t p = position;
        if (u32(p) == kLocal) {
            const int64_t packed = int32_t(u32(p + 18));
            const int64_t next = p + 30 + u16(p + 26) + u16(p + 28) + packed;
            if (packed < 0 || next > size)
                return -1;
            if (meets(p, next))
                return entry;
            position = next;
            walking = true;
        } else if (u32(p) == kCentral && !walking && p + 46 <= size) {
            const int64_t next = p + 46 + u16(p + 28) + u16(p + 30) + u16(p + 32);
            if (next > size)
                return -1;
            const int64_t header = u32(p + 42);
            const int64_t packed = int32_t(u32(p + 20));
            if (header + 30 <= size && u32(header) == kLocal && packed >= 0) {
                const int64_t end = header + 30 + u16(header + 26) + u16(header + 28) + packed;
                if (end <= size && meets(header, end))
                    return entry;
            }
            position = next;
        } else {
            return -1;
        }
    }
}

}  // namespace fuzzsupport
