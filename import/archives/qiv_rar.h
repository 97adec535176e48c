#pragma once
// QivRar reads RAR archives (RAR 1.5 to 4.x and RAR 5, also multi-volume sets) through
// libarchive's RAR readers, with the operations of the other archive readers. Only regular
// files are listed: folders, links and other entries are passed over in the header step.
// What libarchive cannot read goes to the second reader (lsar and unar, rar_second_reader.h):
// an encrypted member (its password asked through OnPassword), the members of a solid RAR 4
// archive past the first, a member whose CRC libarchive fails, and an archive whose headers
// are encrypted (listed by lsar with the password). Without the second reader those members
// are reported through OnError as before, and SecondReaderMissing says why. The members that
// unar unpacks go in one run where one password serves them (SetWanted names the ones the walk
// will take), and all runs over the archive share one time limit from the archive's bytes.
//
// libarchive reads in a child process (rar_library_child.h): an archive that makes it allocate
// without end, loop or crash ends only that process, and is the archive's error line.
//
// Volumes: "name.part1.rar", "name.part2.rar", ... (any width of the number) or "name.rar",
// "name.r00", "name.r01", ... beside the first; a volume missing between them is asked for
// through OnNextVolume when it is needed.
//
// Typical use as for the other readers: Open; NextEntry until empty; Close. A member whose name
// is empty is passed over and named in NamelessEntries (the first few by place, the rest
// counted), as the other readers do.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/containers/passed_over_entries.h"
#include "common/text/wide_string.h"
#include "import/archives/archive_member.h"
#include "import/archives/rar_library_child.h"
#include "import/archives/rar_second_reader.h"

class QivRar {
public:
    enum State : uint32_t { kNoHeader = 0, kHeaderPending = 1, kClosed = 2 };

    // A member (its output name) could not be extracted; text says why.
    using ErrorFn = void (*)(void* user, const QivWideString& member, const QivWideString& text);
    // The volume is missing; true with the name to try (the same name after the user put it
    // back), false to give up.
    using NextVolumeFn = bool (*)(void* user, const QivWideString& volume, QivWideString& answer);
    // A password for the member (its output name) of the archive (its file name); an empty
    // answer (the dialog cancelled) fails the member. For encrypted headers the member is the
    // archive's file name.
    using PasswordFn = void (*)(void* user, const QivWideString& member, const QivWideString& archive,
                                std::string& password);

    // Told every kPollHeaders entries the walk reads; false stops the walk, which then ends as at
    // the archive's end.
    using WalkPollFn = bool (*)(void* user);
    static constexpr int kPollHeaders = 256;

    QivRar();
    ~QivRar();
    QivRar(const QivRar&) = delete;
    QivRar& operator=(const QivRar&) = delete;

    // False when the archive is missing or is not RAR. unicode is the interface flag (both
    // interfaces make the same calls here).
    bool Open(const QivWideString& folder, const QivWideString& archive, bool unicode = true);
    QivWideString NextEntry(int64_t& size);
    void SkipEntry();
    QivWideString ExtractToFolder();
    void Close();

    State GetState() const { return state_; }
    ArchiveMemberFault LastFault() const { return fault_; }
    bool UsesUnicode() const { return unicode_; }
    // True once a member or the listing needed the second reader and it was not installed.
    bool SecondReaderMissing() const { return secondMissing_; }
    // The second reader's limits (the tests shorten its time limit).
    RarSecondReader& SecondReader() { return second_; }
    // The members (by their place among those the last walk listed, in the walk's order) that
    // the next walk will extract; the others are skipped. Without it every member is wanted.
    void SetWanted(const std::vector<bool>& wanted);
    // The members this walk passed over (since Open) because their name is empty, each named by
    // its place among the archive's regular files ("#2" for the second), in order.
    const PassedOverEntries& NamelessEntries() const { return nameless_; }
    // The walk from now on polls fn (null: no one).
    void SetWalkPoll(WalkPollFn fn, void* user) {
        walkPoll_ = fn;
        walkPollUser_ = user;
    }
    // The library's child process: its program and limits (the tests change them).
    RarLibraryChild& LibraryChild() { return library_; }

    ErrorFn OnError = nullptr;
    void* OnErrorUser = nullptr;
    NextVolumeFn OnNextVolume = nullptr;
    void* OnNextVolumeUser = nullptr;
    PasswordFn OnPassword = nullptr;
    void* OnPasswordUser = nullptr;

    // The volumes that belong to the archive at path (found beside it, a gap included up to
    // the last one present); the path alone for a single archive.
    static std::vector<std::string> FindVolumes(const std::string& path);

private:
    // A volume the library could not open: the path OnNextVolume gives, empty when given up.
    std::string AskVolume(const std::string& path);
    // The library's process ended (a limit, a crash): the archive's error line, and the end.
    void LibraryDied();
    // Passes the rest of the current member's data; false when the library died doing so.
    bool SkipLibraryData();
    bool ReadHeader();
    // Counts an entry the walk reads and polls every kPollHeaders; false when told to stop.
    bool GoOnWalking();
    bool EnsureHeader();
    void Report(const QivWideString& member, const char16_t* text);
    // Passes over the member at place (among the regular files) for want of a name.
    void NoteNameless(size_t place);
    void Fail(ArchiveMemberFault fault, const char16_t* text, const QivWideString& part);
    void FreeLibarchive();

    // ---- the second reader ----
    // Lists the archive through lsar (once per Open), asking for the headers' password when
    // lsar needs one; false when that fails.
    bool ListBySecond();
    // libarchive cannot read on (encrypted headers, a solid archive, damage): the walk goes on
    // over lsar's listing after the regular files libarchive gave; false when lsar has no more.
    bool ContinueBySecond();
    // The lsar entry of the current libarchive member (the ordinal-th regular file, by name).
    const RarListedMember* SecondEntryOfCurrent();
    // Unpacks the member through unar into a private folder and moves it to target; the fault
    // otherwise (with its text reported, or the text given when unar is missing).
    QivWideString ExtractBySecond(const RarListedMember& member, const QivWideString& part, bool encrypted,
                                  const char16_t* failText);
    std::string AskPassword(const QivWideString& member);
    // After libarchive failed to read the current member: the member through unar, and after
    // a fatal failure the rest of the walk over lsar's listing.
    QivWideString RetryBySecond(bool fatal, const QivWideString& part, const char16_t* text);
    bool Wanted(size_t place) const { return wanted_.empty() || (place < wanted_.size() && wanted_[place]); }
    // Unpacks, in one unar run with the password, the member at place in lsar's listing and the
    // wanted members after it that unar will unpack with the same password; their files wait in
    // batchFiles_ for their turn. Nothing when no other member joins it.
    void ExtractBatch(size_t place, const std::string& password);
    // Removes the files of the batches that no extraction took.
    void DropBatches();

    RarLibraryChild library_;
    QivWideString folder_;
    QivWideString archiveName_;
    QivWideString name_;
    int64_t size_ = 0;
    bool encrypted_ = false;
    bool unicode_ = true;
    bool volumeFailed_ = false;
    int headersRead_ = 0;
    State state_ = kClosed;

    RarSecondReader second_;
    std::string archivePath_;  // absolute, native
    int fileOrdinal_ = -1;  // the current libarchive member's number among the regular files
    bool secondListed_ = false;
    bool secondListFailed_ = false;
    std::vector<RarListedMember> secondList_;
    // Walking lsar's listing instead of libarchive's: the current entry's position.
    bool bySecond_ = false;
    size_t secondAt_ = 0;
    bool secondMissing_ = false;
    bool secondNeedsPassword_ = false;  // lsar's listing failed for want of the right password
    bool secondTooMany_ = false;        // lsar listed more members than an archive may have
    // The password of the archive's headers, kept from the listing pass to the extraction
    // pass of the same archive.
    std::string headerPassword_;
    std::string headerPasswordOf_;
    ArchiveMemberFault fault_ = ArchiveMemberFault::kNone;
    std::vector<bool> wanted_;  // by place among the archive's regular files
    WalkPollFn walkPoll_ = nullptr;
    void* walkPollUser_ = nullptr;
    int64_t entriesWalked_ = 0;
    PassedOverEntries nameless_;
    // By place among the archive's regular files, up to the last nameless one: true for those.
    std::vector<bool> namelessAt_;
    std::vector<bool> batchTried_;              // by place in lsar's listing
    std::map<size_t, std::string> batchFiles_;  // place in lsar's listing -> its unpacked file
    std::vector<std::string> batchFolders_;     // the private folders of the batch runs
};
