#include "import/archives/qiv_arj.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/base/little_endian.h"
#include "import/archives/lzh_huffman.h"
#include "platform/codepage.h"

namespace {

constexpr int kHeaderId = 0xEA60;
constexpr int kMaxBasicHeader = 2600;
constexpr int kMaxName = 511;
constexpr int kFlagGarbled = 0x01;
constexpr int kFlagSlashSeparator = 0x10;
constexpr int64_t kSearchBlock = 1 << 20;
constexpr LzhShape kArjShape{26624, 17, 5, "qiv_arj"};

}  // namespace

bool QivArj::Open(const QivWideString& folder, const QivWideString& archive) {
    if (!OpenArchive(folder, archive))
        return false;
    if (!FindMainHeader()) {
        Close();
        return false;
    }
    // The main header reads like a member header; its name is the archive's own.
    if (!ReadHeader()) {
        Close();
        return false;
    }
    StartWalk(cursor_);
    return true;
}

// The first position holding the header id, a plausible size and a basic header whose CRC-32
// matches: an archive behind a self-extracting stub of any length is found. The file is read
// once, in blocks, and the CRC-32 of each block's every prefix kept: a header's CRC-32 comes
// from the prefixes at its two ends, so a candidate costs the same whatever its size, and a
// file of header ids in a row is searched as fast as any other.
bool QivArj::FindMainHeader() {
    const int64_t size = archive_.Size();
    // Behind the block's last candidate: its id, size, largest header and CRC.
    constexpr int64_t kReach = 4 + kMaxBasicHeader + 4;
    const z_crc_t* table = get_crc_table();
    std::vector<uint8_t> bytes;
    // prefix[i]: the CRC-32 register (not complemented) after the block's first i bytes.
    std::vector<uint32_t> prefix;
    // The operator that moves a CRC-32 over n zero bytes, made once for each header size met.
    std::vector<uLong> shift(kMaxBasicHeader + 1, 0);
    for (int64_t start = 0; start + 2 < size; start += kSearchBlock) {
        const int64_t count = std::min(size - start, kSearchBlock + kReach);
        bytes.resize(size_t(count));
        archive_.Read(bytes.data(), int(count), start);
        prefix.resize(size_t(count) + 1);
        prefix[0] = 0xFFFFFFFFu;
        for (size_t i = 0; i < size_t(count); ++i)
            prefix[i + 1] = uint32_t(table[(prefix[i] ^ bytes[i]) & 0xFF]) ^ (prefix[i] >> 8);
        const int64_t last = std::min(count, kSearchBlock);
        for (int64_t i = 0; i < last && start + i + 2 < size; ++i) {
            if (bytes[size_t(i)] != 0x60 || bytes[size_t(i) + 1] != 0xEA || i + 4 > count)
                continue;
            const int b = bytes[size_t(i) + 2] | bytes[size_t(i) + 3] << 8;
            if (b < 1 || b > kMaxBasicHeader || start + i + 8 + b > size)
                continue;
            if (shift[size_t(b)] == 0)
                shift[size_t(b)] = crc32_combine_gen(b);
            // The CRC-32 of bytes [i + 4, i + 4 + b): the prefix at the end, less the prefix at the
            // start moved over the header's b bytes.
            const uint32_t before = ~prefix[size_t(i) + 4], whole = ~prefix[size_t(i) + 4 + size_t(b)];
            const uint32_t crc = whole ^ uint32_t(crc32_combine_op(before, 0, shift[size_t(b)]));
            if (crc == GetLE32(&bytes[size_t(i) + 4 + size_t(b)])) {
                cursor_ = start + i;
                return true;
            }
        }
    }
    return false;
}

// One header block at the cursor; false when it is broken or ends the archive.
bool QivArj::ReadHeader() {
    const int64_t end = archive_.Size();
    if (cursor_ + 4 > end || archive_.ReadU16At(cursor_) != kHeaderId)
        return false;
    const int b = archive_.ReadU16At(cursor_ + 2);
    if (b < 1 || b > kMaxBasicHeader || cursor_ + 8 + b > end)
        return false;
    std::vector<uint8_t> h(static_cast<size_t>(b));
    archive_.Read(h.data(), b, cursor_ + 4);
    if (ArchiveCrc32(0, h.data(), b) != archive_.ReadU32At(cursor_ + 4 + b))
        return false;
    const int fixed = h[0];
    if (b < 30 || fixed < 30 || fixed > b)
        return false;
    minVersion_ = h[2];
    const int hostSystem = h[3];
    flags_ = h[4];
    method_ = h[5];
    fileType_ = h[6];
    auto u32 = [&h](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24; };
    const int32_t compressedSize = int32_t(u32(12));
    const int32_t uncompressedSize = int32_t(u32(16));
    storedCheck_ = u32(20);
    if (compressedSize < 0 || uncompressedSize < 0)
        return false;
    packed_ = compressedSize;
    size_ = uncompressedSize;
    stored_ = method_ == 0;
    const auto nameEnd = std::find(h.begin() + fixed, h.end(), 0);
    std::string name(h.begin() + fixed, h.begin() + fixed + std::min<ptrdiff_t>(nameEnd - (h.begin() + fixed), kMaxName));
    if (hostSystem != 0)
        for (char& c : name)
            c = char(c & 0x7F);
    if (flags_ & kFlagSlashSeparator)
        std::replace(name.begin(), name.end(), '/', '\\');
    name_ = QivWideString::FromCodePage(name.data(), int(name.size()), platform::kOemCodePage);
    // Extended headers, each with its CRC, until a size of 0.
    cursor_ += 8 + b;
    while (cursor_ + 2 <= end) {
        const int e = archive_.ReadU16At(cursor_);
        cursor_ += 2;
        if (e == 0)
            return true;
        cursor_ += e + 4;
    }
    return false;
}

ArchiveMemberFault QivArj::Refusal(const QivWideString& part) const {
    if (part.IsEmpty())
        return ArchiveMemberFault::kBadName;
    if (flags_ & kFlagGarbled)
        return ArchiveMemberFault::kGarbled;
    if (minVersion_ > 3 || method_ > 4 || fileType_ > 1)
        return ArchiveMemberFault::kUnsupported;
    return ArchiveMemberFault::kNone;
}

void QivArj::Decode(ArchiveByteSink sink, void* user) {
    if (method_ == 0) {
        CopyArchiveBytes(archive_, cursor_, packed_, 4096, sink, user);
        return;
    }
    LzhBitInput in(archive_, cursor_, packed_);
    if (method_ == 4)
        DecodeArjFast(in, size_, sink, user);
    else
        DecodeLzhHuffman(in, kArjShape, size_, sink, user);
}
