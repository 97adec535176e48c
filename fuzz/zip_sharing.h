#pragma once
// The entries of a ZIP archive that name bytes an entry before them named: the oracle of the
// targets that read ZIP archives, written apart from the reader. It walks the records as the
// reader does (from the central directory the last end record names, else from the front through
// the local headers) and takes each member's local header and data as its bytes, where a local
// header stands and the data lies within the archive (a member elsewhere yields nothing). An
// entry whose bytes meet those of an entry before it is passed over, and the walk goes on; so is
// an entry whose name is empty up to its first zero byte, which takes no bytes.

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fuzzsupport {

struct ZipWalk {
    int members = 0;                  // entries the walk takes as members
    std::vector<std::string> shared;  // the names (as stored, up to a zero byte) of those passed over
    int nameless = 0;                 // entries passed over for want of a name
};

// The walk to where the members end, or to a record it cannot read.
inline ZipWalk WalkZip(const std::string& zip) {
    const int64_t size = int64_t(zip.size());
    const auto u16 = [&zip](int64_t at) {
        return uint32_t(uint8_t(zip[size_t(at)])) | uint32_t(uint8_t(zip[size_t(at + 1)])) << 8;
    };
    const auto u32 = [&u16](int64_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto name = [&zip](int64_t at, int64_t length) {
        const std::string stored = zip.substr(size_t(at), size_t(length));
        return stored.substr(0, stored.find('\0'));
    };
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
    ZipWalk walk;
    bool walking = false;
    for (;;) {
        if (position + 30 > size)
            return walk;
        const int64_t p = position;
        bool shared = false;
        if (u32(p) == kLocal) {
            const int64_t packed = int32_t(u32(p + 18));
            const int64_t next = p + 30 + u16(p + 26) + u16(p + 28) + packed;
            if (packed < 0 || next > size)
                return walk;
            position = next;
            walking = true;
            if (name(p + 30, u16(p + 26)).empty()) {
                ++walk.nameless;
                continue;
            }
            shared = meets(p, next);
            if (shared)
                walk.shared.push_back(name(p + 30, u16(p + 26)));
        } else if (u32(p) == kCentral && !walking && p + 46 <= size) {
            const int64_t next = p + 46 + u16(p + 28) + u16(p + 30) + u16(p + 32);
            if (next > size)
                return walk;
            position = next;
            if (name(p + 46, u16(p + 28)).empty()) {
                ++walk.nameless;
                continue;
            }
            const int64_t header = u32(p + 42);
            const int64_t packed = int32_t(u32(p + 20));
            if (header + 30 <= size && u32(header) == kLocal && packed >= 0) {
                const int64_t end = header + 30 + u16(header + 26) + u16(header + 28) + packed;
                shared = end <= size && meets(header, end);
                if (shared)
                    walk.shared.push_back(name(p + 46, u16(p + 28)));
            }
        } else {
            return walk;
        }
        walk.members += !shared;
    }
}

}  // namespace fuzzsupport
