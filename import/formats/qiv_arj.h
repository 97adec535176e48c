#pragma once
// QivArj reads ARJ archives member after member: it finds the main header (also behind a
// program stub of any length), walks the member headers and unpacks members stored with
// methods 0 to 4 into a folder, each checked against its CRC-32.
//
// Typical use: Open; NextEntry until it returns an empty name, each member either extracted or
// skipped; Close. A member that yields no file says why through LastFault; damaged data drops
// that member only, the walk goes on at the next header. QivFileError from the archive passes.

#include <cstdint>
#include <string>

#include "common/cached_file.h"
#include "common/wide_string.h"
#include "import/formats/archive_member.h"

class QivArj {
public:
    enum State : uint32_t { kNoHeader = 0, kHeaderPending = 1, kClosed = 2 };

    QivArj() = default;
    QivArj(const QivArj&) = delete;
    QivArj& operator=(const QivArj&) = delete;

    // False when the archive cannot be opened or holds no main header.
    bool Open(const QivWideString& folder, const QivWideString& archive);
    // The pending member's name (OEM text, "\" between folders) and uncompressed size; empty at
    // the end, after a broken header, or when closed.
    QivWideString NextEntry(int64_t& size);
    void SkipEntry();
    // The path of the file written, empty when none was (LastFault says why).
    QivWideString ExtractToFolder();
    void Close();

    State GetState() const { return state_; }
    ArchiveMemberFault LastFault() const { return fault_; }

private:
    bool FindMainHeader();
    bool ReadHeader();
    bool EnsureHeader();
    void PassData();
    QivWideString MemberName() const;
    static bool Unpack(void* self, ArchiveMemberOutput& output);
    bool UnpackInto(ArchiveMemberOutput& output);
    static void Emit(void* self, const uint8_t* data, int n);

    QivFile archive_;
    QivWideString folder_;
    int64_t cursor_ = 0;
    State state_ = kClosed;
    ArchiveMemberFault fault_ = ArchiveMemberFault::kNone;

    // The pending header.
    int minVersion_ = 0;
    int hostSystem_ = 0;
    int flags_ = 0;
    int method_ = 0;
    int fileType_ = 0;
    int32_t compressedSize_ = 0;
    int32_t uncompressedSize_ = 0;
    uint32_t storedCrc_ = 0;
    std::string name_;

    // The member being unpacked.
    ArchiveMemberOutput* output_ = nullptr;
    uint32_t crc_ = 0;
};
