#include "import/archives/qiv_ha.h"

#include <string>

#include "import/archives/ha_decoders.h"
#include "platform/codepage.h"

namespace {

constexpr int kMethodStored = 0;
constexpr int kMethodDictionary = 1;
constexpr int kMethodContextModel = 2;
constexpr int kMethodFolder = 14;
constexpr int kMethodSpecial = 15;
constexpr int kMaxNameBytes = 4096;

}  // namespace

bool Qiv_HA::Open(const QivWideString& folder, const QivWideString& archive) {
    if (!OpenArchive(folder, archive))
        return false;
    StartWalk(4);  // past the signature and the member count
    return true;
}

// A member header at the cursor. A type other than version 2 with a known method (or the byte
// 0xFF, taken as stored) is not an HA header: the walk ends there.
bool Qiv_HA::ReadHeader() {
    const int64_t end = archive_.Size();
    if (cursor_ >= end)
        return false;
    int64_t at = cursor_;
    const int type = archive_.ReadByte(at);
    if (type == 0xFF) {
        method_ = kMethodStored;
    } else {
        method_ = type & 0x0F;
        if (type >> 4 != 2 || (method_ >= 3 && method_ <= 13))
            return false;
    }
    if (at + 16 > end)
        return false;
    packed_ = archive_.ReadU32(at);
    size_ = archive_.ReadU32(at);
    storedCheck_ = archive_.ReadU32(at);
    stored_ = method_ == kMethodStored;
    at += 4;  // time
    const std::string path = archive_.ReadStringAt(kMaxNameBytes, at);
    at += int64_t(path.size()) + 1;
    const std::string name = archive_.ReadStringAt(kMaxNameBytes, at);
    at += int64_t(name.size()) + 1;
    if (at >= end)
        return false;
    const int machineInfo = archive_.ReadByte(at);
    at += machineInfo;
    if (at > end)
        return false;
    const QivWideString widePath = QivWideString::FromCodePage(path.data(), int(path.size()), platform::kOemCodePage);
    name_ = QivWideString::FromCodePage(name.data(), int(name.size()), platform::kOemCodePage);
    // Listed as path\name; the file takes the name's last part, which the path does not change.
    if (!widePath.IsEmpty())
        name_ = QivWideString(widePath.ToWideString() + u"\\" + name_.ToWideString());
    cursor_ = at;
    return true;
}

ArchiveMemberFault Qiv_HA::Refusal(const QivWideString& part) const {
    if (method_ == kMethodFolder || method_ == kMethodSpecial)
        return ArchiveMemberFault::kFolder;
    if (part.IsEmpty())
        return ArchiveMemberFault::kBadName;
    return ArchiveMemberFault::kNone;
}

void Qiv_HA::Decode(ArchiveByteSink sink, void* user) {
    if (size_ == 0)
        return;  // nothing to read: an empty member
    if (method_ == kMethodStored) {
        CopyArchiveBytes(archive_, cursor_, size_, 65536, sink, user);
        return;
    }
    HaArithmeticDecoder in(archive_, cursor_, packed_);
    if (method_ == kMethodDictionary)
        DecodeHaDictionary(in, size_, sink, user);
    else
        DecodeHaContextModel(in, size_, sink, user);
}
