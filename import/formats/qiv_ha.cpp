#include "import/formats/qiv_ha.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "common/path_names.h"
#include "import/formats/ha_decoders.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

constexpr int kMethodStored = 0;
constexpr int kMethodDictionary = 1;
constexpr int kMethodContextModel = 2;
constexpr int kMethodFolder = 14;
constexpr int kMethodSpecial = 15;
constexpr int kMaxNameBytes = 4096;

}  // namespace

bool Qiv_HA::Open(const QivWideString& folder, const QivWideString& archive) {
    Close();
    const platform::FileHandle handle = platform::OpenFileExisting(platform::ToNativePath(archive.View()), false);
    if (handle == platform::kInvalidHandle)
        return false;
    archive_.Attach(handle, 16, 3);
    folder_ = AddTrailingBackslash(folder);
    cursor_ = 4;  // past the signature and the member count
    state_ = kNoHeader;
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
        version_ = 2;
        method_ = kMethodStored;
    } else {
        version_ = type >> 4;
        method_ = type & 0x0F;
        if (version_ != 2 || (method_ >= 3 && method_ <= 13))
            return false;
    }
    if (at + 16 > end)
        return false;
    compressedLength_ = archive_.ReadU32(at);
    unpackedLength_ = archive_.ReadU32(at);
    storedCrc_ = archive_.ReadU32(at);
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
    path_ = QivWideString::FromCodePage(path.data(), int(path.size()), platform::kOemCodePage);
    name_ = QivWideString::FromCodePage(name.data(), int(name.size()), platform::kOemCodePage);
    cursor_ = at;
    nextHeader_ = at + compressedLength_;
    return true;
}

bool Qiv_HA::EnsureHeader() {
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

QivWideString Qiv_HA::NextEntry(int64_t& size) {
    if (!EnsureHeader())
        return QivWideString();
    size = unpackedLength_;
    if (path_.IsEmpty())
        return name_;
    return QivWideString(path_.ToWideString() + u"\\" + name_.ToWideString());
}

void Qiv_HA::PassData() {
    cursor_ = nextHeader_;
    state_ = kNoHeader;
}

void Qiv_HA::SkipEntry() {
    if (EnsureHeader())
        PassData();
}

void Qiv_HA::Emit(void* self, const uint8_t* data, int n) {
    auto* ha = static_cast<Qiv_HA*>(self);
    ha->crc_ = uint32_t(crc32(ha->crc_, data, uInt(n)));
    ha->output_->Write(data, n);
}

bool Qiv_HA::Unpack(void* self, ArchiveMemberOutput& output) {
    return static_cast<Qiv_HA*>(self)->UnpackInto(output);
}

bool Qiv_HA::UnpackInto(ArchiveMemberOutput& output) {
    output_ = &output;
    crc_ = 0;
    try {
        if (unpackedLength_ == 0) {
            // Nothing to read: an empty member.
        } else if (method_ == kMethodStored) {
            CopyArchiveBytes(archive_, cursor_, unpackedLength_, 65536, &Qiv_HA::Emit, this);
        } else {
            HaArithmeticDecoder in(archive_, cursor_, compressedLength_);
            if (method_ == kMethodDictionary)
                DecodeHaDictionary(in, unpackedLength_, &Qiv_HA::Emit, this);
            else
                DecodeHaContextModel(in, unpackedLength_, &Qiv_HA::Emit, this);
        }
    } catch (const ArchiveFormatError&) {
        output_ = nullptr;
        return false;
    }
    output_ = nullptr;
    return crc_ == storedCrc_ && output.Written() == int64_t(unpackedLength_);
}

QivWideString Qiv_HA::ExtractToFolder() {
    fault_ = ArchiveMemberFault::kNone;
    if (!EnsureHeader())
        return QivWideString();
    const QivWideString part = ArchiveMemberFileName(name_);
    if (method_ == kMethodFolder || method_ == kMethodSpecial)
        fault_ = ArchiveMemberFault::kFolder;
    else if (part.IsEmpty())
        fault_ = ArchiveMemberFault::kBadName;
    else if (!ArchiveMemberSizeAllowed(unpackedLength_, compressedLength_, cursor_, archive_.Size()))
        fault_ = ArchiveMemberFault::kCapped;
    else if (method_ == kMethodStored && compressedLength_ != unpackedLength_)
        fault_ = ArchiveMemberFault::kDamaged;
    if (fault_ != ArchiveMemberFault::kNone) {
        PassData();
        return QivWideString();
    }
    // A member that cannot be written, or whose writing fails, is that member's fault alone: the
    // walk goes on at the next member.
    QivWideString path;
    try {
        path = WriteArchiveMember(QivWideString(folder_.ToWideString() + part.ToWideString()), &Qiv_HA::Unpack, this,
                                  fault_);
    } catch (...) {
        PassData();
        throw;
    }
    PassData();
    return path;
}

void Qiv_HA::Close() {
    CloseArchiveFile(archive_);
    state_ = kClosed;
}
