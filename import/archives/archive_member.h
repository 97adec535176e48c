#pragma once
// What the ARJ, HA, LZH and RAR readers share about the members they write: where a member may
// land, which sizes are believed, why a member yielded no file, and the output file itself.
// Archive names come from outside: a member lands in the extraction folder under the last part
// of its name only, and its file is created new (never over a file or through a link) and
// removed again unless its data passed the check.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/files/cached_file.h"
#include "common/text/wide_string.h"

// Why the last ExtractToFolder wrote nothing (kNone when it wrote a file).
enum class ArchiveMemberFault {
    kNone,
    kFolder,            // a folder entry: nothing to write, no error
    kDamaged,           // format error, CRC or size mismatch, data cut short
    kCapped,            // listed larger than the import reads, or packed implausibly well
    kGarbled,           // password protected (ARJ)
    kEncrypted,         // encrypted data (RAR)
    kUnsupported,       // a method or version this reader does not unpack
    kUnsupportedLevel,  // an LZH header level other than 0
    kBadName,           // the name's last part is empty, "." or ".."
    kExists,            // something stands at the target already
    kCannotCreate,      // the file could not be created
};

// The import reads no larger file.
constexpr int64_t kMaxArchiveMemberSize = int64_t(1) << 30;
// No coder of these formats packs better than this.
constexpr int64_t kMaxArchiveExpansion = 1032;

// A decoder met data that no encoder writes (a prefix code that is not complete, a count or an
// offset out of bounds). Caught by the reader, which drops the member.
class ArchiveFormatError : public std::runtime_error {
public:
    ArchiveFormatError(const char* module, int line);
    int Line() const { return line_; }

private:
    int line_;
};

// The part of a stored name after its last "/", "\" or ":"; empty when that part is empty,
// "." or "..".
QivWideString ArchiveMemberFileName(const QivWideString& name);

// True when a member listed with these sizes may be unpacked: at most kMaxArchiveMemberSize,
// at most kMaxArchiveExpansion times its packed size, and its data inside the archive.
bool ArchiveMemberSizeAllowed(int64_t unpacked, int64_t packed, int64_t dataStart, int64_t archiveSize);

class ArchiveMemberOutput;

// Where unpacked bytes go.
using ArchiveByteSink = void (*)(void* user, const uint8_t* data, int n);

// Copies length bytes of a stored member from the archive at `at` into the sink, in pieces of
// `piece` bytes aligned to multiples of it (the first one shorter).
void CopyArchiveBytes(QivFile& file, int64_t at, int64_t length, int piece, ArchiveByteSink sink, void* user);

// Fills a member's output from the archive; false when the data is damaged.
using ArchiveMemberUnpack = bool (*)(void* reader, ArchiveMemberOutput& output);

// Writes a member at path: creates the file new, fills it through unpack and keeps it. The
// path, or empty with fault set (kExists, kCannotCreate or kDamaged; nothing stays behind). A
// QivFileError of the writing passes on, and nothing stays behind either.
QivWideString WriteArchiveMember(const QivWideString& path, ArchiveMemberUnpack unpack, void* reader,
                                 ArchiveMemberFault& fault);

// Closes an archive read through the cached file; a failure loses nothing of ours.
void CloseArchiveFile(QivFile& file);

// A member's output file. Create makes it new; Keep closes it for good; otherwise the
// destructor (or Discard) closes and removes it, so nothing partial stays after an error.
class ArchiveMemberOutput {
public:
    ArchiveMemberOutput() = default;
    ~ArchiveMemberOutput();
    ArchiveMemberOutput(const ArchiveMemberOutput&) = delete;
    ArchiveMemberOutput& operator=(const ArchiveMemberOutput&) = delete;

    // kNone when created, else kExists or kCannotCreate.
    ArchiveMemberFault Create(const QivWideString& path);
    void Write(const void* data, int n);
    int64_t Written() const { return cursor_; }
    // Closes the file and keeps it. When the close fails (the data did not reach the disk) the
    // file is removed and the QivFileError passes on.
    void Keep();
    // Closes and removes the file.
    void Discard();

private:
    QivFile file_;
    std::string path_;
    int64_t cursor_ = 0;
};
