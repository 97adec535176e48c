#pragma once
// Old ".book" files for the tests, written from their layout: the 40-byte header, the byte-coded
// paragraph segments from offset 40, the block table, the paragraph table, the head digest, the
// settings tree (current or older binary form) and its tail digest. No such file exists outside
// old installations, so the tests make their own.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/records/property_record.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace oldbooks {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, size_t at, int64_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
}

inline Bytes TextRun(std::u16string_view text) {
    Bytes b{uint8_t(text.size())};
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}
inline Bytes Spaces(int m) { return {0, uint8_t(m)}; }
inline Bytes Break() { return {0, 0}; }
inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The older binary form of a property tree: 16-bit ID, 16-bit length, value, children, 0xFFFF.
inline void OldNode(Bytes& out, uint16_t id, const Bytes& value, const std::vector<Bytes>& children) {
    out.insert(out.end(), {uint8_t(id), uint8_t(id >> 8), uint8_t(value.size()), uint8_t(value.size() >> 8)});
    out.insert(out.end(), value.begin(), value.end());
    for (const Bytes& c : children) out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), {0xFF, 0xFF});
}

enum class Seal { Current, OlderTail, HeadOnly, None };

// An old book file: segments from offset 40, block table, paragraph table, head digest, tree.
struct OldBookSpec {
    std::vector<Bytes> segments;
    std::vector<int64_t> blockEntries;  // after the unread first entry; default: each segment's start
    Seal seal = Seal::Current;
    bool withBookmarks = true;
};

inline Bytes SettingsTree(const OldBookSpec& spec) {
    if (spec.seal == Seal::Current) {
        QivOpt tree;
        tree.SetChildInt(7, 1234);
        tree.SetChildInt64(25, 987654);
        if (spec.withBookmarks) tree.FindOrAddChild(2048)->SetChildInt(1, 5);
        return testsupport::OptBytes(tree);
    }
    Bytes child7, child25, marks, mark, root;
    OldNode(child7, 7, {0xD2, 0x04, 0, 0}, {});
    OldNode(child25, 25, {6, 7, 0, 0, 0, 0, 0, 0}, {});
    OldNode(mark, 1, {5, 0, 0, 0}, {});
    OldNode(marks, 2048, {}, {mark});
    std::vector<Bytes> children{child7, child25};
    if (spec.withBookmarks) children.push_back(marks);
    OldNode(root, 0, {}, children);
    return root;
}

// The file's bytes with room for the digests, and where they go.
struct OldBookBytes {
    Bytes bytes;
    int64_t headDigestAt = 0;
    int64_t settingsAt = 0;
};

inline OldBookBytes Layout(const OldBookSpec& spec) {
    OldBookBytes out;
    Bytes& b = out.bytes;
    b.assign(40, 0);
    std::memcpy(b.data(), "Lumivexaranthos", 16);
    std::vector<int64_t> starts;
    for (const Bytes& s : spec.segments) {
        starts.push_back(int64_t(b.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    starts.push_back(int64_t(b.size()));
    std::vector<int64_t> blocks{0};
    if (spec.blockEntries.empty())
        blocks.insert(blocks.end(), starts.begin() + 1, starts.end());
    else
        blocks.insert(blocks.end(), spec.blockEntries.begin(), spec.blockEntries.end());
    const int64_t o1 = int64_t(b.size()), n1 = int64_t(blocks.size());
    const int64_t o2 = o1 + 4 * n1, n2 = int64_t(starts.size());
    b.resize(size_t(o2 + 4 * n2 + 16));
    for (size_t k = 0; k < blocks.size(); k++) Put32(b, size_t(o1) + 4 * k, blocks[k]);
    for (size_t k = 0; k < starts.size(); k++) Put32(b, size_t(o2) + 4 * k, starts[k]);
    Put32(b, 16, 40);
    Put32(b, 20, o1);
    Put32(b, 24, n1);
    Put32(b, 28, o2);
    Put32(b, 32, n2);
    out.headDigestAt = o2 + 4 * n2;
    out.settingsAt = out.headDigestAt + 16;
    Put32(b, 36, out.settingsAt);
    const Bytes tree = SettingsTree(spec);
    b.insert(b.end(), tree.begin(), tree.end());
    b.resize(b.size() + 16);
    return out;
}

// Writes the file and, unless seal is None, the digest of the chosen seal into it.
inline void WriteOldBook(const std::string& native, const OldBookBytes& layout, Seal seal) {
    testsupport::WriteAll(native, layout.bytes);
    if (seal == Seal::None) return;
    QivFile f;
    f.Attach(OpenExistingFile(testsupport::WidePath(native), true), 16, 2);
    const int64_t tailAt = int64_t(layout.bytes.size()) - 16;
    if (seal == Seal::HeadOnly)
        f.WriteDigest(16, 1, kOptionFileSeedOlder, 0, layout.headDigestAt);
    else
        f.WriteDigest(16, 1, seal == Seal::Current ? kOptionFileSeed : kOptionFileSeedOlder, layout.settingsAt, tailAt);
    f.Close();
}

}  // namespace oldbooks
