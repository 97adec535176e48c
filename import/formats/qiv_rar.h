#pragma once
// QivRar reads RAR archives (RAR 1.5 to 4.x and RAR 5, also multi-volume sets) through
// libarchive's RAR readers, with the operations of the other archive readers. Only regular
// files are listed: folders, links and other entries are passed over in the header step.
// libarchive cannot decrypt: an encrypted member is reported through OnError and passed over;
// an archive whose headers are encrypted is reported as unreadable.
//
// Volumes: "name.part1.rar", "name.part2.rar", ... (any width of the number) or "name.rar",
// "name.r00", "name.r01", ... beside the first; a volume missing between them is asked for
// through OnNextVolume when it is needed.
//
// Typical use as for the other readers: Open; NextEntry until empty; Close.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "import/formats/archive_member.h"

struct archive;
struct archive_entry;

class QivRar {
public:
    enum State : uint32_t { kNoHeader = 0, kHeaderPending = 1, kClosed = 2 };

    // A member (its output name) could not be extracted; text says why.
    using ErrorFn = void (*)(void* user, const QivWideString& member, const QivWideString& text);
    // The volume is missing; true with the name to try (the same name after the user put it
    // back), false to give up.
    using NextVolumeFn = bool (*)(void* user, const QivWideString& volume, QivWideString& answer);
    // A password for the member; kept for the dialog, libarchive never asks (it cannot decrypt).
    using PasswordFn = void (*)(void* user, const QivWideString& member, const QivWideString& archive,
                                std::string& password);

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

    ErrorFn OnError = nullptr;
    void* OnErrorUser = nullptr;
    NextVolumeFn OnNextVolume = nullptr;
    void* OnNextVolumeUser = nullptr;
    PasswordFn OnPassword = nullptr;
    void* OnPasswordUser = nullptr;

    // One volume of the set, opened when libarchive first reads from it.
    struct Volume {
        QivRar* owner = nullptr;
        std::string path;
        int fd = -1;
        bool givenUp = false;
        std::vector<uint8_t> buffer;
    };

    // The volumes that belong to the archive at path (found beside it, a gap included up to
    // the last one present); the path alone for a single archive.
    static std::vector<std::string> FindVolumes(const std::string& path);
    // Opens the volume, asking OnNextVolume while it is missing; false when given up.
    bool OpenVolume(Volume& volume);

private:
    bool ReadHeader();
    bool EnsureHeader();
    void Report(const QivWideString& member, const char16_t* text);
    void Fail(ArchiveMemberFault fault, const char16_t* text, const QivWideString& part);

    struct archive* archive_ = nullptr;
    struct archive_entry* entry_ = nullptr;
    std::vector<std::unique_ptr<Volume>> volumes_;
    QivWideString folder_;
    QivWideString archiveName_;
    QivWideString name_;
    int64_t size_ = 0;
    bool encrypted_ = false;
    bool unicode_ = true;
    bool volumeFailed_ = false;
    int headersRead_ = 0;
    State state_ = kClosed;
    ArchiveMemberFault fault_ = ArchiveMemberFault::kNone;
};
