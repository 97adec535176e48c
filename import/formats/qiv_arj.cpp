#include "import/formats/qiv_arj.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "common/little_endian.h"
#include "common/path_names.h"
#include "import/formats/lzh_huffman.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

constexpr int kHeaderId = 0xEA60;
constexpr int kMaxBasicHeader = 2600;
constexpr int kMaxName = 511;
constexpr int kFlagGarbled = 0x01;
constexpr int kFlagSlashSeparator = 0x10;
constexpr int64_t kSearchBlock = 1 << 20;
constexpr LzhShape kArjShape{26624, 17, 5, "qiv_arj"};

uint32_t Crc32(const uint8_t* data, size_t n) {
    return uint32_t(crc32(0, data, uInt(n)));
}

}  // namespace

bool QivArj::Open(const QivWideString& folder, const QivWideString& archive) {
    Close();
    const platform::FileHandle handle = platform::OpenFileExisting(platform::ToNativePath(archive.View()), false);
    if (handle == platform::kInvalidHandle)
        return false;
    archive_.Attach(handle, 16, 3);
    if (!FindMainHeader()) {
        Close();
        return false;
    }
    folder_ = AddTrailingBackslash(folder);
    state_ = kNoHeader;
    // The main header reads like a member header; its name is the archive's own.
    int64_t size = 0;
    if (NextEntry(size).IsEmpty() && state_ == kClosed)
        return false;
    state_ = kNoHeader;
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
    if (Crc32(h.data(), h.size()) != archive_.ReadU32At(cursor_ + 4 + b))
        return false;
    const int fixed = h[0];
    if (b < 30 || fixed < 30 || fixed > b)
        return false;
    minVersion_ = h[2];
    hostSystem_ = h[3];
    flags_ = h[4];
    method_ = h[5];
    fileType_ = h[6];
    auto u32 = [&h](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24; };
    compressedSize_ = int32_t(u32(12));
    uncompressedSize_ = int32_t(u32(16));
    storedCrc_ = u32(20);
    if (compressedSize_ < 0 || uncompressedSize_ < 0)
        return false;
    const auto nameEnd = std::find(h.begin() + fixed, h.end(), 0);
    name_.assign(h.begin() + fixed, h.begin() + fixed + std::min<ptrdiff_t>(nameEnd - (h.begin() + fixed), kMaxName));
    if (hostSystem_ != 0)
        for (char& c : name_)
            c = char(c & 0x7F);
    if (flags_ & kFlagSlashSeparator)
        std::replace(name_.begin(), name_.end(), '/', '\\');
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

bool QivArj::EnsureHeader() {
    if (state_ == kClosed)
        return false;
    if (state_ == kNoHeader) {
        if (!ReadHeader()) {
            Close();
            return false;
        }
        state_ = kHeaderPending;
    }
    return true;
}

QivWideString QivArj::MemberName() const {
    return QivWideString::FromCodePage(name_.data(), int(name_.size()), platform::kOemCodePage);
}

QivWideString QivArj::NextEntry(int64_t& size) {
    if (!EnsureHeader())
        return QivWideString();
    size = uncompressedSize_;
    return MemberName();
}

void QivArj::PassData() {
    cursor_ += compressedSize_;
    state_ = kNoHeader;
}

void QivArj::SkipEntry() {
    if (EnsureHeader())
        PassData();
}

void QivArj::Emit(void* self, const uint8_t* data, int n) {
    auto* arj = static_cast<QivArj*>(self);
    arj->crc_ = uint32_t(crc32(arj->crc_, data, uInt(n)));
    arj->output_->Write(data, n);
}

// Runs the member's method into the output; false when the data is damaged.
bool QivArj::Unpack(void* self, ArchiveMemberOutput& output) {
    return static_cast<QivArj*>(self)->UnpackInto(output);
}

bool QivArj::UnpackInto(ArchiveMemberOutput& output) {
    output_ = &output;
    crc_ = 0;
    try {
        if (method_ == 0) {
            CopyArchiveBytes(archive_, cursor_, compressedSize_, 4096, &QivArj::Emit, this);
        } else {
            LzhBitInput in(archive_, cursor_, compressedSize_);
            if (method_ == 4)
                DecodeArjFast(in, uncompressedSize_, &QivArj::Emit, this);
            else
                DecodeLzhHuffman(in, kArjShape, uncompressedSize_, &QivArj::Emit, this);
        }
    } catch (const ArchiveFormatError&) {
        output_ = nullptr;
        return false;
    }
    output_ = nullptr;
    return crc_ == storedCrc_ && output.Written() == uncompressedSize_;
}

QivWideString QivArj::ExtractToFolder() {
    fault_ = ArchiveMemberFault::kNone;
    if (!EnsureHeader())
        return QivWideString();
    const QivWideString part = ArchiveMemberFileName(MemberName());
    if (part.IsEmpty())
        fault_ = ArchiveMemberFault::kBadName;
    else if (flags_ & kFlagGarbled)
        fault_ = ArchiveMemberFault::kGarbled;
    else if (minVersion_ > 3 || method_ > 4 || fileType_ > 1)
        fault_ = ArchiveMemberFault::kUnsupported;
    else if (!ArchiveMemberSizeAllowed(uncompressedSize_, compressedSize_, cursor_, archive_.Size()))
        fault_ = ArchiveMemberFault::kCapped;
    else if (method_ == 0 && compressedSize_ != uncompressedSize_)
        fault_ = ArchiveMemberFault::kDamaged;
    if (fault_ != ArchiveMemberFault::kNone) {
        PassData();
        return QivWideString();
    }
    // A member that cannot be written, or whose writing fails, is that member's fault alone: the
    // walk goes on at the next member.
    QivWideString path;
    try {
        path = WriteArchiveMember(QivWideString(folder_.ToWideString() + part.ToWideString()), &QivArj::Unpack, this,
                                  fault_);
    } catch (...) {
        PassData();
        throw;
    }
    PassData();
    return path;
}

void QivArj::Close() {
    CloseArchiveFile(archive_);
    state_ = kClosed;
}
