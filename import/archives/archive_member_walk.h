#pragma once
// ArchiveMemberWalk is the member walk of the ARJ, LZH and HA readers: the pending header,
// listing, passing a member's data, unpacking it into a member file checked against the CRC
// its header holds, and closing. A reader adds its Open, its header parsing, the reasons it
// refuses a member and its decoders.
//
// Typical use: Open; NextEntry until it returns an empty name, each member either extracted or
// skipped; Close. A member that yields no file says why through LastFault; damaged data drops
// that member only, the walk goes on at the next header. A header that cannot be read ends the
// walk (LastFault then says why, when the reader knows). A member whose name is empty is passed
// over and named in NamelessEntries (the first few by place, the rest counted): an empty name is
// the walk's end to every caller. QivFileError from the archive passes.

#include <cstdint>

#include "common/containers/passed_over_entries.h"
#include "common/files/cached_file.h"
#include "common/text/wide_string.h"
#include "import/archives/archive_member.h"

class ArchiveMemberWalk {
public:
    enum State : uint32_t { kNoHeader = 0, kHeaderPending = 1, kClosed = 2 };
    // A check value over unpacked bytes (a CRC), continued from check.
    using CheckFunction = uint32_t (*)(uint32_t check, const uint8_t* data, int n);
    // Told, after every kProgressStep bytes a member unpacks, the bytes done of its size; false
    // stops the member, which then yields no file.
    using ProgressFn = bool (*)(void* user, int64_t done, int64_t total);
    static constexpr int64_t kProgressStep = int64_t(1) << 20;
    // Told every kPollHeaders headers the walk reads; false stops the walk, which then ends as at
    // the archive's end. It may also throw, which leaves no member pending.
    using WalkPollFn = bool (*)(void* user);
    static constexpr int kPollHeaders = 256;

    explicit ArchiveMemberWalk(CheckFunction check) : check_(check) {}
    virtual ~ArchiveMemberWalk() = default;
    ArchiveMemberWalk(const ArchiveMemberWalk&) = delete;
    ArchiveMemberWalk& operator=(const ArchiveMemberWalk&) = delete;

    // The pending member's name ("\" between folders) and uncompressed size; empty at the end,
    // after a broken header, or when closed.
    QivWideString NextEntry(int64_t& size);
    void SkipEntry();
    // The path of the file written, empty when none was (LastFault says why).
    QivWideString ExtractToFolder();
    void Close();
    // The extractions from now on report their progress to fn (null: to no one).
    void SetProgress(ProgressFn fn, void* user) {
        progress_ = fn;
        progressUser_ = user;
    }

    // The walk from now on polls fn (null: no one).
    void SetWalkPoll(WalkPollFn fn, void* user) {
        walkPoll_ = fn;
        walkPollUser_ = user;
    }

    State GetState() const { return state_; }
    ArchiveMemberFault LastFault() const { return fault_; }
    // The members this walk passed over (since Open) because their name is empty, each named by
    // its place among the headers the walk read ("#2" for the second), in order.
    const PassedOverEntries& NamelessEntries() const { return nameless_; }

protected:
    // Opens the archive to unpack into folder; false when it cannot be opened.
    bool OpenArchive(const QivWideString& folder, const QivWideString& archive);
    // The walk's next header is at the given position.
    void StartWalk(int64_t header);

    // Reads the header at cursor_: fills the pending member below and leaves cursor_ at its
    // data. False when the header is broken or ends the archive (fault_ may say why).
    virtual bool ReadHeader() = 0;
    // Why the pending member, whose file would be named part, is not unpacked (kNone when it
    // is); the walk itself then refuses sizes it does not believe and damaged stored members.
    virtual ArchiveMemberFault Refusal(const QivWideString& part) const = 0;
    // Unpacks the pending member's data at cursor_ into the sink; ArchiveFormatError when the
    // data is damaged.
    virtual void Decode(ArchiveByteSink sink, void* user) = 0;

    QivFile archive_;
    int64_t cursor_ = 0;
    ArchiveMemberFault fault_ = ArchiveMemberFault::kNone;

    // The pending member.
    QivWideString name_;
    int64_t size_ = 0;    // unpacked
    int64_t packed_ = 0;  // from its data to the next header
    uint32_t storedCheck_ = 0;
    bool stored_ = false;  // copied as it stands: its packed size is its size

private:
    bool EnsureHeader();
    void PassData();
    static bool Unpack(void* self, ArchiveMemberOutput& output);
    static void Emit(void* self, const uint8_t* data, int n);

    CheckFunction check_;
    QivWideString folder_;
    State state_ = kClosed;
    int64_t headersRead_ = 0;
    PassedOverEntries nameless_;
    WalkPollFn walkPoll_ = nullptr;
    void* walkPollUser_ = nullptr;

    // The member being unpacked.
    ArchiveMemberOutput* output_ = nullptr;
    uint32_t crc_ = 0;
    ProgressFn progress_ = nullptr;
    void* progressUser_ = nullptr;
    int64_t reported_ = 0;  // the bytes of the member last reported
};

// The CRC-32 of zlib, as a CheckFunction.
uint32_t ArchiveCrc32(uint32_t check, const uint8_t* data, int n);
