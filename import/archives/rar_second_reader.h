#pragma once
// The second RAR reader: the lsar and unar programs (Debian package "unar") read what
// libarchive cannot: encrypted members, solid RAR 4 archives past their first member, members
// whose CRC libarchive fails and archives whose headers are encrypted. Each program runs as a
// child process started with an argument vector (never a shell), as the leader of its own
// process group, with an address-space limit and a file-size limit; a child past a limit is
// ended with its whole group and its run fails. The runs over one archive share one time limit,
// which comes from the bytes of the archive itself (what the programs read), never from the
// sizes its headers claim; the time a person spends between the runs is not counted.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// One entry of lsar's listing, as checked outside input.
struct RarListedMember {
    int64_t index = 0;  // lsar's index, the one unar's -i takes
    std::string name;   // the stored name, UTF-8, "/" between folders
    int64_t size = 0;
    bool encrypted = false;
};

enum class RarToolOutcome {
    kDone,
    kMissing,         // the program is not on PATH
    kNeedsPassword,   // the listing needs a password (encrypted headers), or the one given is wrong
    kFailed,          // it exited with an error, died, or wrote what it should not have
    kTimedOut,        // it ran past its time limit (or past its output cap) and was ended
    kTooMany,         // the listing holds more members than one archive may have
};

class RarSecondReader {
public:
    // The time limit of the runs over one archive: base plus perMiB for every MiB (started) of
    // the archive's bytes (all its volumes).
    std::chrono::milliseconds base{60000};
    std::chrono::milliseconds perMiB{20000};
    // The address-space limit of the child.
    int64_t addressSpace = int64_t(512) << 20;
    // The most members one archive may list.
    size_t maxMembers = 65536;

    // Starts the time limit of an archive of these bytes for the runs that follow. Until it is
    // called the limit is that of an empty archive.
    void StartArchive(int64_t archiveBytes);
    // What is left of the archive's time limit.
    std::chrono::milliseconds TimeLeft() const { return left_; }

    // The regular files of the archive (folders and links left out), in lsar's order.
    RarToolOutcome List(const std::string& archive, const std::string& password,
                        std::vector<RarListedMember>& members);
    // Unpacks the member into folder, which is new, private and empty; on kDone file is the one
    // regular file it wrote there, exactly size bytes long. Anything else it wrote is removed.
    RarToolOutcome Extract(const std::string& archive, const RarListedMember& member, const std::string& password,
                           const std::string& folder, std::string& file);
    // Unpacks the members, all with one password, in one run into folder, which is new, private
    // and empty. On kDone files[i] is the regular file of members[i], exactly its size long and
    // at its stored name inside folder, or empty when it is not there so (a name the program
    // changed, say). On any other outcome nothing is kept.
    RarToolOutcome ExtractMany(const std::string& archive, const std::vector<RarListedMember>& members,
                               const std::string& password, const std::string& folder,
                               std::vector<std::string>& files);

    // Checks lsar's JSON output; false when it is not a listing of an archive.
    static bool ParseListing(const std::string& json, std::vector<RarListedMember>& members, bool& needsPassword);

private:
    std::chrono::milliseconds left_ = base + perMiB;
};
