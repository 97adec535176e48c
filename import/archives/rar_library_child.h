#pragma once
// The RAR library in a child process: libarchive reads the archive inside the helper program
// lumivexaranthos-rar (installed beside the program), started with an argument vector in a
// process group of its own, under an address-space limit, with a time limit for the whole
// archive. A helper that dies, breaks the protocol or runs past its time is ended with its
// group; from then on every call fails and Died() says so.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/child_process.h"

// One header as libarchive gave it.
struct RarLibraryEntry {
    bool regular = false;  // a regular file (not a folder, link or hard link)
    bool sizeSet = false;
    int64_t size = 0;
    bool encrypted = false;
    std::string name;  // UTF-8 where libarchive could convert it
};

class RarLibraryChild {
public:
    // The path of a missing volume -> the path to try instead; empty gives up.
    using VolumeFn = std::function<std::string(const std::string& path)>;

    // The time limit of one archive: base plus perMiB for every MiB (started) of its volumes;
    // the time the user spends on a volume box is not counted.
    std::chrono::milliseconds base{60000};
    std::chrono::milliseconds perMiB{20000};
    int64_t addressSpace = int64_t(512) << 20;
    // The helper's absolute path.
    std::string program = DefaultProgram();

    RarLibraryChild() = default;
    ~RarLibraryChild();
    RarLibraryChild(const RarLibraryChild&) = delete;
    RarLibraryChild& operator=(const RarLibraryChild&) = delete;

    // Starts the helper on the volumes (bytes long in all) and opens the archive: libarchive's
    // code (ARCHIVE_OK when it opened).
    int Open(const std::vector<std::string>& volumes, int64_t bytes, VolumeFn askVolume);
    // The next header: its code (ARCHIVE_EOF at the end); entry is set when it is not below
    // ARCHIVE_WARN.
    int NextHeader(RarLibraryEntry& entry);
    int SkipData();
    // The current member's next bytes into data: their count, 0 at its end, a libarchive code
    // below zero on failure.
    int64_t ReadData(std::string& data);
    // Ends the helper (when it runs) and its group.
    void Stop();

    bool Running() const { return child_.Running(); }
    bool Died() const { return died_; }
    // The last failure's text from libarchive, and whether it had seen encrypted entries.
    const std::string& Error() const { return error_; }
    bool EncryptedEntries() const { return encryptedEntries_; }

    // Beside the program, unless SetDefaultProgram chose another (the tests do).
    static std::string DefaultProgram();
    static void SetDefaultProgram(const std::string& path);

private:
    // Sends the command and returns the answer's type with its body in body (volume requests
    // answered on the way); 0 when the helper died, broke the protocol or ran out of time.
    uint8_t Exchange(uint8_t command, const std::string& payload, std::string& body);
    bool SendMessage(uint8_t type, const std::string& payload);
    bool ReceiveMessage(uint8_t& type, std::string& body);
    bool WaitFor(short events);
    int Fail();
    // A kResult body into error_ and encryptedEntries_; the code, or the failure of a bad body.
    int TakeResult(uint8_t type, const std::string& body);

    platform::ChildProcess child_;
    int socket_ = -1;
    bool died_ = false;
    std::chrono::steady_clock::time_point deadline_;
    VolumeFn askVolume_;
    std::string error_;
    bool encryptedEntries_ = false;
};
