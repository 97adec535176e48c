#include "import/formats/qiv_lzh.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/path_names.h"
#include "import/formats/lzh_huffman.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

constexpr LzhShape kLzhShape{16384, 14, 4, "qiv_lzh"};

// The reflected CRC-16 of polynomial 0xA001, starting at 0.
const std::array<uint16_t, 256>& Crc16Table() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            t[i] = uint16_t(c);
        }
        return t;
    }();
    return table;
}

uint16_t Crc16(uint16_t crc, const uint8_t* data, int n) {
    const auto& table = Crc16Table();
    for (int i = 0; i < n; ++i)
        crc = uint16_t(table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace

bool QivLZH::Open(const QivWideString& folder, const QivWideString& archive) {
    Close();
    const platform::FileHandle handle = platform::OpenFileExisting(platform::ToNativePath(archive.View()), false);
    if (handle == platform::kInvalidHandle)
        return false;
    archive_.Attach(handle, 16, 3);
    folder_ = AddTrailingBackslash(folder);
    cursor_ = 0;
    state_ = kNoHeader;
    return true;
}

// A header at the cursor; false ends the walk. Levels 0 and 1 keep their size and checksum in
// the first two bytes (a level-1 member's packed size covers its extensions); level 2 has a
// 16-bit size and its name in an extension. Only level 0 is unpacked, the others are listed.
bool QivLZH::ReadHeader() {
    const int64_t p = cursor_;
    if (p + 22 > archive_.Size())
        return false;
    level_ = archive_.ReadByteAt(p + 20);
    if (level_ == 2)
        return ReadLevel2Header();
    const int h = archive_.ReadByteAt(p);
    if (level_ > 2 || h < 22 || p + h + 2 > archive_.Size()) {
        fault_ = level_ > 2 ? ArchiveMemberFault::kUnsupportedLevel : fault_;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(h) + 2);
    archive_.Read(bytes.data(), h + 2, p);
    int sum = 0;
    for (int i = 2; i < h + 2; ++i)
        sum += bytes[size_t(i)];
    if ((sum & 0xFF) != bytes[1] || !ReadCommonFields(bytes))
        return false;
    const int n = bytes[21];
    if (22 + n + 2 > h + 2)
        return false;
    const auto nameBegin = bytes.begin() + 22;
    name_.assign(nameBegin, std::find(nameBegin, nameBegin + n, 0));
    std::replace(name_.begin(), name_.end(), '/', '\\');
    storedCrc_ = uint16_t(bytes[size_t(22 + n)] | bytes[size_t(23 + n)] << 8);
    cursor_ = p + h + 2;
    nextHeader_ = cursor_ + packedSize_;
    if (level_ == 1)
        ReadLevel1Names(archive_.ReadU16At(p + h));
    return true;
}

// Level 1: extensions (type, data, 16-bit size of the next) follow the header inside the
// packed size; a name or folder there replaces the one in the header.
void QivLZH::ReadLevel1Names(int size) {
    std::string folder;
    for (int64_t at = cursor_; size >= 3 && at + size <= nextHeader_; at += size, size = archive_.ReadU16At(at - 2)) {
        const int type = archive_.ReadByteAt(at);
        std::string data(size_t(size - 3), '\0');
        archive_.Read(data.data(), size - 3, at + 1);
        if (type == 1)
            name_ = data;
        else if (type == 2)
            folder = data;
    }
    if (!folder.empty()) {
        std::replace(folder.begin(), folder.end(), '\xFF', '\\');
        if (folder.back() != '\\')
            folder += '\\';
        name_ = folder + name_;
    }
}

bool QivLZH::ReadCommonFields(const std::vector<uint8_t>& bytes) {
    if (bytes[2] != '-' || bytes[3] != 'l' || bytes[6] != '-')
        return false;
    method_ = char(bytes[4] == 'h' ? bytes[5] : 'z');
    auto u32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    packedSize_ = u32(7);
    unpackedSize_ = u32(11);
    return true;
}

// Level 2: the whole header's 16-bit size, then extensions (16-bit size, type, data) up to a
// size of 0; type 1 holds the name, type 2 the folder with 0xFF between its parts.
bool QivLZH::ReadLevel2Header() {
    const int64_t p = cursor_;
    const int h = archive_.ReadU16At(p);
    if (h < 26 || p + h > archive_.Size())
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(h));
    archive_.Read(bytes.data(), h, p);
    if (!ReadCommonFields(bytes))
        return false;
    std::string folder;
    std::string name;
    for (size_t at = 24; at + 2 <= bytes.size();) {
        const size_t size = bytes[at] | bytes[at + 1] << 8;
        if (size == 0)
            break;
        if (size < 3 || at + size > bytes.size())
            return false;
        const auto data = bytes.begin() + ptrdiff_t(at + 3);
        const auto end = bytes.begin() + ptrdiff_t(at + size);
        if (bytes[at + 2] == 1)
            name.assign(data, end);
        else if (bytes[at + 2] == 2)
            folder.assign(data, end);
        at += size;
    }
    std::replace(folder.begin(), folder.end(), '\xFF', '\\');
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    name_ = folder + name;
    storedCrc_ = 0;
    cursor_ = p + h;
    nextHeader_ = cursor_ + packedSize_;
    return true;
}

bool QivLZH::EnsureHeader() {
    if (state_ == kClosed)
        return false;
    if (state_ == kNoHeader) {
        fault_ = ArchiveMemberFault::kNone;
        if (!ReadHeader()) {
            Close();
            return false;
        }
        state_ = kHeaderPending;
    }
    return true;
}

QivWideString QivLZH::MemberName() const {
    return QivWideString::FromCodePage(name_.data(), int(name_.size()), platform::kOemCodePage);
}

QivWideString QivLZH::NextEntry(int64_t& size) {
    if (!EnsureHeader())
        return QivWideString();
    size = unpackedSize_;
    return MemberName();
}

void QivLZH::PassData() {
    cursor_ = nextHeader_;
    state_ = kNoHeader;
}

void QivLZH::SkipEntry() {
    if (EnsureHeader())
        PassData();
}

void QivLZH::Emit(void* self, const uint8_t* data, int n) {
    auto* lzh = static_cast<QivLZH*>(self);
    lzh->crc_ = Crc16(lzh->crc_, data, n);
    lzh->output_->Write(data, n);
}

bool QivLZH::Unpack(void* self, ArchiveMemberOutput& output) {
    return static_cast<QivLZH*>(self)->UnpackInto(output);
}

bool QivLZH::UnpackInto(ArchiveMemberOutput& output) {
    output_ = &output;
    crc_ = 0;
    try {
        if (method_ == '0') {
            CopyArchiveBytes(archive_, cursor_, packedSize_, 16384, &QivLZH::Emit, this);
        } else {
            LzhBitInput in(archive_, cursor_, packedSize_);
            DecodeLzhHuffman(in, kLzhShape, unpackedSize_, &QivLZH::Emit, this);
        }
    } catch (const ArchiveFormatError&) {
        output_ = nullptr;
        return false;
    }
    output_ = nullptr;
    return crc_ == storedCrc_ && output.Written() == int64_t(unpackedSize_);
}

QivWideString QivLZH::ExtractToFolder() {
    fault_ = ArchiveMemberFault::kNone;
    if (!EnsureHeader())
        return QivWideString();
    const QivWideString part = ArchiveMemberFileName(MemberName());
    if (method_ == 'd')
        fault_ = ArchiveMemberFault::kFolder;
    else if (part.IsEmpty())
        fault_ = ArchiveMemberFault::kBadName;
    else if (level_ != 0)
        fault_ = ArchiveMemberFault::kUnsupportedLevel;
    else if (method_ != '0' && method_ != '4' && method_ != '5')
        fault_ = ArchiveMemberFault::kUnsupported;
    else if (!ArchiveMemberSizeAllowed(unpackedSize_, packedSize_, cursor_, archive_.Size()))
        fault_ = ArchiveMemberFault::kCapped;
    else if (method_ == '0' && packedSize_ != unpackedSize_)
        fault_ = ArchiveMemberFault::kDamaged;
    if (fault_ != ArchiveMemberFault::kNone) {
        PassData();
        return QivWideString();
    }
    // A member that cannot be written, or whose writing fails, is that member's fault alone: the
    // walk goes on at the next member.
    QivWideString path;
    try {
        path = WriteArchiveMember(QivWideString(folder_.ToWideString() + part.ToWideString()), &QivLZH::Unpack, this,
                                  fault_);
    } catch (...) {
        PassData();
        throw;
    }
    PassData();
    return path;
}

void QivLZH::Close() {
    CloseArchiveFile(archive_);
    state_ = kClosed;
}
