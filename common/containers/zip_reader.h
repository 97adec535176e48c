#pragma once
// QivZIP reads ZIP archives member after member (through the central directory when the archive
// has one, else walking the local headers from the front) and extracts a member into a folder,
// a byte buffer or a memory stream. Stored members are copied, all others inflated as raw
// deflate data; every result is checked against the member's CRC-32 and size. No writer, no
// encryption, no ZIP64.
//
// Typical use: Open; NextEntry until it returns an empty name, each member either extracted or
// skipped; Close. A damaged record closes the reader: NextEntry then returns an empty name, and
// EndedOnDamage tells it from the archive's end. An entry whose member (its local header and
// data) shares a byte with a member listed before it is passed over and named in SharedEntries,
// and the walk goes on: one piece of data under many names would unpack once a name. So is an
// entry whose name is empty (or begins with a zero byte), named in NamelessEntries: an empty name
// is the walk's end to every caller; the members after it are read as if it were not there. Both
// notes name the first few entries and count the rest, so that an archive of a million such
// entries costs a count.
// QivFileError from the archive's file passes through; a failed extraction leaves the walk at
// the next member.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/byte_buffer.h"
#include "common/containers/passed_over_entries.h"
#include "common/files/cached_file.h"
#include "common/text/wide_string.h"

namespace platform {
class MemoryStream;
}

class QivZIP {
public:
    enum State : uint32_t { kNoMember = 0, kMemberPending = 1, kClosed = 2 };

    // Told, after every piece of a member it unpacks, the bytes done of the member's size; false
    // stops the extraction, which then fails as a whole (Stopped tells it from damage).
    using ProgressFn = bool (*)(void* user, int64_t done, int64_t total);
    // Told every kPollRecords records of the walk; false stops the walk, which then ends as at
    // the archive's end (Stopped tells it). It may also throw, which leaves no member pending.
    using WalkPollFn = bool (*)(void* user);
    static constexpr int kPollRecords = 256;

    // Largest member that ExtractToBuffer allocates at once.
    static constexpr int32_t kMaxBufferMember = 1 << 30;

    QivZIP() = default;
    ~QivZIP();
    QivZIP(const QivZIP&) = delete;
    QivZIP& operator=(const QivZIP&) = delete;

    // False when the archive cannot be opened. folder is where ExtractToFolder writes.
    bool Open(const QivWideString& archive, const QivWideString& folder);
    // The pending member's name (reading the next record first when none is pending) and its
    // uncompressed size; empty at the end or when closed, size then unchanged. Names flagged as
    // UTF-8 are read as UTF-8, others as OEM text.
    QivWideString NextEntry(int64_t& size);
    // Drops the pending member (reading the next record first when none is pending).
    void SkipEntry();
    // Writes the member into the extraction folder under its name part alone and returns the
    // file's path. The member is checked before it takes its place: whatever held the path (a
    // file, a link) is replaced unless it is a file with the same bytes. Empty when closed, for a
    // folder entry (skipped), and when the data fails its check or cannot be put in place (what
    // held the path is then left as it was). A failure, also a QivFileError thrown, ends this
    // member only: the walk goes on at the next.
    QivWideString ExtractToFolder();
    // True when the last ExtractToFolder could not create the member's file.
    bool CreateFailed() const { return createFailed_; }
    // The extractions from now on report their progress to fn (null: to no one).
    void SetProgress(ProgressFn fn, void* user) {
        progress_ = fn;
        progressUser_ = user;
    }
    // Told the name of every entry passed over for sharing bytes: only those it passes are noted
    // in SharedEntries (null: all).
    using NameFilterFn = bool (*)(void* user, std::u16string_view name);
    void SetSharedFilter(NameFilterFn fn, void* user) {
        sharedFilter_ = fn;
        sharedFilterUser_ = user;
    }
    // The walk from now on polls fn (null: no one).
    void SetWalkPoll(WalkPollFn fn, void* user) {
        walkPoll_ = fn;
        walkPollUser_ = user;
    }
    // True when the progress function stopped the last extraction, or the walk poll the walk.
    bool Stopped() const { return stopped_; }
    // The member's bytes; the buffer is empty for an empty member and when the data fails.
    void ExtractToBuffer(QivMem& buffer);
    // Writes the member at the stream's position; when the data fails the stream is cut back to
    // where it began.
    void ExtractToStream(platform::MemoryStream* stream);
    void Close();
    // Archive position of the central directory named by the end record, or 0 when no end
    // record lies within the last 4 MiB + 22 bytes.
    int64_t FindCentralDirectory();

    State GetState() const { return state_; }
    // Once NextEntry has returned an empty name: true when the walk ended on a record that could
    // not be read (the archive is cut short or damaged there) rather than where the members end.
    bool EndedOnDamage() const { return endedOnDamage_; }
    // The member whose record ended the walk on damage, when its name could be read; else empty.
    QivWideString DamagedMemberName() const;
    // The entries this walk passed over (since Open) because their member's bytes meet those of
    // a member listed before them, by name, in the walk's order.
    const PassedOverEntries& SharedEntries() const { return shared_; }
    // The entries this walk passed over (since Open) because their name is empty once decoded,
    // each named by its place among the entries the walk read ("#2" for the second), in order.
    const PassedOverEntries& NamelessEntries() const { return nameless_; }

private:
    enum class Target { Buffer, Stream, Folder };

    enum class Record { kMember, kShared, kNameless, kFailed };
    // Reads the record at the position. kShared and kNameless leave the record after it in
    // nextRecord_.
    Record ReadRecord();
    // Takes [start, end) as the bytes of the member just read; false when a member read before
    // holds one of them.
    bool TakeSpan(int64_t start, int64_t end);
    // The end of the member whose local header is at header, when a header stands there and its
    // data lies within the archive (else the member yields nothing and spans nothing: -1).
    int64_t MemberEnd(int64_t header);
    // Whether the record at the position ends the walk where a sound archive ends it.
    bool AtArchiveEnd();
    void ReadSharedFields(int64_t at);
    bool EnsureMember();
    QivWideString MemberName() const;
    void DropMember();
    bool SeekData();
    bool Extract(Target target);
    void Deliver(const uint8_t* data, int n);
    // Reports the bytes produced so far; false when told to stop.
    bool GoOn();
    void CopyStored();
    void Inflate();
    bool SizesPlausible() const;

    QivFile archive_;
    QivFile output_;
    int64_t position_ = 0;
    int64_t outputPosition_ = 0;
    int64_t produced_ = 0;  // bytes the copy or the inflation produced, delivered or not
    int64_t nextRecord_ = 0;
    QivWideString folder_;
    uint32_t method_ = 0;
    int32_t compressedSize_ = 0;
    int32_t uncompressedSize_ = 0;
    std::string name_;  // as stored
    bool utf8Name_ = false;
    uint32_t storedCrc_ = 0;
    State state_ = kClosed;
    uint32_t runningCrc_ = 0;
    QivMem* targetBuffer_ = nullptr;
    platform::MemoryStream* targetStream_ = nullptr;
    int64_t streamStart_ = 0;
    bool open_ = false;
    bool central_ = false;
    bool walking_ = false;  // records have been read from local headers
    std::map<int64_t, int64_t> spans_;  // the members read so far: start of each -> its end
    bool createFailed_ = false;
    ProgressFn progress_ = nullptr;
    void* progressUser_ = nullptr;
    bool stopped_ = false;
    WalkPollFn walkPoll_ = nullptr;
    void* walkPollUser_ = nullptr;
    int64_t recordsRead_ = 0;
    NameFilterFn sharedFilter_ = nullptr;
    void* sharedFilterUser_ = nullptr;
    PassedOverEntries shared_;
    PassedOverEntries nameless_;
    int64_t entriesRead_ = 0;  // records read as entries, whatever became of them
    bool endedOnDamage_ = false;
    std::string damagedName_;  // as stored
    bool damagedUtf8Name_ = false;
};
