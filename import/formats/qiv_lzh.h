#pragma once
// QivLZH reads LZH archives with level-0 member headers: members stored with -lh0- are copied,
// -lh4- and -lh5- decoded (static Huffman over a sliding window), each checked against its
// CRC-16. Members of other methods or header levels are listed and passed over (LastFault
// says why); the walk ends at a header it cannot read.
//
// Typical use as for QivArj: Open; NextEntry until empty, each member extracted or skipped.

#include <cstdint>
#include <string>
#include <vector>

#include "common/cached_file.h"
#include "common/wide_string.h"
#include "import/formats/archive_member.h"

class QivLZH {
public:
    enum State : uint32_t { kNoHeader = 0, kHeaderPending = 1, kClosed = 2 };

    QivLZH() = default;
    QivLZH(const QivLZH&) = delete;
    QivLZH& operator=(const QivLZH&) = delete;

    // False when the archive cannot be opened.
    bool Open(const QivWideString& folder, const QivWideString& archive);
    QivWideString NextEntry(int64_t& size);
    void SkipEntry();
    QivWideString ExtractToFolder();
    void Close();

    State GetState() const { return state_; }
    ArchiveMemberFault LastFault() const { return fault_; }

private:
    bool ReadHeader();
    bool ReadLevel2Header();
    void ReadLevel1Names(int size);
    bool ReadCommonFields(const std::vector<uint8_t>& bytes);
    bool EnsureHeader();
    void PassData();
    QivWideString MemberName() const;
    static bool Unpack(void* self, ArchiveMemberOutput& output);
    bool UnpackInto(ArchiveMemberOutput& output);
    static void Emit(void* self, const uint8_t* data, int n);

    QivFile archive_;
    QivWideString folder_;
    int64_t cursor_ = 0;
    int64_t nextHeader_ = 0;
    State state_ = kClosed;
    ArchiveMemberFault fault_ = ArchiveMemberFault::kNone;

    char method_ = 0;  // the digit of "-lhN-"
    int level_ = 0;
    uint32_t packedSize_ = 0;
    uint32_t unpackedSize_ = 0;
    std::string name_;
    uint16_t storedCrc_ = 0;

    ArchiveMemberOutput* output_ = nullptr;
    uint16_t crc_ = 0;
};
