#pragma once
// Qiv_HA reads HA archives: members stored (method 0), packed by the sliding-dictionary coder
// (method 1) or by the order-4 context model (method 2), both over an arithmetic decoder, each
// checked against its CRC-32. A member whose data does not decode within its listed size, or
// whose end symbol does not come where the size says, yields no file.
//
// Typical use as for QivArj: Open; NextEntry until empty, each member extracted or skipped.

#include <cstdint>
#include <memory>
#include <string>

#include "common/cached_file.h"
#include "common/wide_string.h"
#include "import/formats/archive_member.h"

class Qiv_HA {
public:
    enum State : uint32_t { kNoHeader = 0, kHeaderPending = 1, kClosed = 2 };

    Qiv_HA() = default;
    Qiv_HA(const Qiv_HA&) = delete;
    Qiv_HA& operator=(const Qiv_HA&) = delete;

    // False when the archive cannot be opened.
    bool Open(const QivWideString& folder, const QivWideString& archive);
    // path + "\" + name (just the name without a path) and the unpacked length.
    QivWideString NextEntry(int64_t& size);
    void SkipEntry();
    QivWideString ExtractToFolder();
    void Close();

    State GetState() const { return state_; }
    ArchiveMemberFault LastFault() const { return fault_; }

private:
    bool ReadHeader();
    bool EnsureHeader();
    void PassData();
    static bool Unpack(void* self, ArchiveMemberOutput& output);
    bool UnpackInto(ArchiveMemberOutput& output);
    static void Emit(void* self, const uint8_t* data, int n);

    QivFile archive_;
    QivWideString folder_;
    int64_t cursor_ = 0;
    int64_t nextHeader_ = 0;
    State state_ = kClosed;
    ArchiveMemberFault fault_ = ArchiveMemberFault::kNone;

    int method_ = 0;
    int version_ = 0;
    uint32_t compressedLength_ = 0;
    uint32_t unpackedLength_ = 0;
    uint32_t storedCrc_ = 0;
    QivWideString path_;
    QivWideString name_;

    ArchiveMemberOutput* output_ = nullptr;
    uint32_t crc_ = 0;
};
