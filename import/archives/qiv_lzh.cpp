#include "import/archives/qiv_lzh.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "import/archives/lzh_huffman.h"
#include "platform/codepage.h"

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

// As a check function of the walk.
uint32_t Crc16(uint32_t crc, const uint8_t* data, int n) {
    const auto& table = Crc16Table();
    for (int i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace

QivLZH::QivLZH() : ArchiveMemberWalk(&Crc16) {}

bool QivLZH::Open(const QivWideString& folder, const QivWideString& archive) {
    if (!OpenArchive(folder, archive))
        return false;
    StartWalk(0);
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
        if (level_ > 2)
            fault_ = ArchiveMemberFault::kUnsupportedLevel;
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
    std::string name(nameBegin, std::find(nameBegin, nameBegin + n, 0));
    std::replace(name.begin(), name.end(), '/', '\\');
    storedCheck_ = uint16_t(bytes[size_t(22 + n)] | bytes[size_t(23 + n)] << 8);
    cursor_ = p + h + 2;
    if (level_ == 1)
        ReadLevel1Names(archive_.ReadU16At(p + h), name);
    SetName(name);
    return true;
}

// Level 1: extensions (type, data, 16-bit size of the next) follow the header inside the
// packed size; a name or folder there replaces the one in the header.
void QivLZH::ReadLevel1Names(int size, std::string& name) {
    const int64_t nextHeader = cursor_ + packed_;
    std::string folder;
    for (int64_t at = cursor_; size >= 3 && at + size <= nextHeader; at += size, size = archive_.ReadU16At(at - 2)) {
        const int type = archive_.ReadByteAt(at);
        std::string data(size_t(size - 3), '\0');
        archive_.Read(data.data(), size - 3, at + 1);
        if (type == 1)
            name = data;
        else if (type == 2)
            folder = data;
    }
    if (!folder.empty()) {
        std::replace(folder.begin(), folder.end(), '\xFF', '\\');
        if (folder.back() != '\\')
            folder += '\\';
        name = folder + name;
    }
}

void QivLZH::SetName(const std::string& name) {
    name_ = QivWideString::FromCodePage(name.data(), int(name.size()), platform::kOemCodePage);
}

bool QivLZH::ReadCommonFields(const std::vector<uint8_t>& bytes) {
    if (bytes[2] != '-' || bytes[3] != 'l' || bytes[6] != '-')
        return false;
    method_ = char(bytes[4] == 'h' ? bytes[5] : 'z');
    auto u32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    packed_ = u32(7);
    size_ = u32(11);
    stored_ = method_ == '0';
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
    SetName(folder + name);
    storedCheck_ = 0;
    cursor_ = p + h;
    return true;
}

ArchiveMemberFault QivLZH::Refusal(const QivWideString& part) const {
    if (method_ == 'd')
        return ArchiveMemberFault::kFolder;
    if (part.IsEmpty())
        return ArchiveMemberFault::kBadName;
    if (level_ != 0)
        return ArchiveMemberFault::kUnsupportedLevel;
    if (method_ != '0' && method_ != '4' && method_ != '5')
        return ArchiveMemberFault::kUnsupported;
    return ArchiveMemberFault::kNone;
}

void QivLZH::Decode(ArchiveByteSink sink, void* user) {
    if (method_ == '0') {
        CopyArchiveBytes(archive_, cursor_, packed_, 16384, sink, user);
        return;
    }
    LzhBitInput in(archive_, cursor_, packed_);
    DecodeLzhHuffman(in, kLzhShape, size_, sink, user);
}
