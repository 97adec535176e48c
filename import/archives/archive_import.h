#pragma once
// What the archive branch of the import needs besides the readers: the archive kinds by
// extension, the limits on nesting and on what one archive may unpack, and the private folders
// that members are unpacked into.
//
// Archives come from outside. Each archive operation unpacks into a fresh folder of its own in
// the temporary folder (mode 0700), and each member is handed on from a folder of its own, so a
// reader never hands on a file that it did not write and two members of one name never meet.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text/wide_string.h"

class ImportHost;
class QivArchive;
class TAA_Import;

enum class ArchiveKind { Zip, Rar, Arj, Lzh, Ha };

// The kind named by the path's extension (upper-cased, compared exactly, in the order ".ZIP",
// ".RAR", ".ARJ", ".LZH", ".HA"); false for any other file.
bool ArchiveKindOfPath(const QivWideString& path, ArchiveKind& kind);

// An archive inside archives is opened up to this depth (the top-level archive is level 1).
constexpr int kMaxArchiveNesting = 8;
// What one top-level archive, its nested archives included, may unpack in all.
constexpr int64_t kMaxUnpackedPerArchive = int64_t(4) << 30;

// The separator of the parts of an origin chain.
inline constexpr char16_t kOriginSeparator[] = u" | ";

// The level of an archive whose origin chain this is: 1 for a file the user chose, one more for
// every archive it lies in.
int ArchiveLevelOfOrigin(const QivWideString& origin);
// The first part of an origin chain: the top-level file.
std::u16string OriginRoot(const QivWideString& origin);

// What everything inside one outermost archive may cost, at every level: what each level
// unpacks, and what the books of its members decode and hand to the markup engine, is drawn from
// one allowance of kExpansion times the outermost file's size (ImportBudget's best ratio). A
// small file that nests archives of copies would otherwise multiply that ratio at every level.
// Each book keeps its own limit within it; the 1 GiB that bounds one book does not bound the
// sum, as an archive's books are imported one after the other (a library's archive of many
// books unpacks to more than that).
class ArchiveAllowance {
public:
    // A new allowance, for an outermost file of that many bytes.
    void Start(int64_t outermostSize);
    // Takes bytes when they fit in what is left; false, taking nothing, when not.
    bool Take(int64_t bytes);
    // Takes bytes already spent, even past the allowance.
    void Spend(int64_t bytes) { spent_ += std::max<int64_t>(bytes, 0); }
    int64_t Left() const { return limit_ - spent_; }

private:
    int64_t limit_ = 0;
    int64_t spent_ = 0;
};

// The private folders of the archive operations of one run. Removed when their work is done, and
// all that are left at the end of the run (also a failed or cancelled one).
class ArchiveWorkFolders {
public:
    ArchiveWorkFolders() = default;
    ~ArchiveWorkFolders() { RemoveAll(); }
    ArchiveWorkFolders(const ArchiveWorkFolders&) = delete;
    ArchiveWorkFolders& operator=(const ArchiveWorkFolders&) = delete;

    // A new private folder (native path, no trailing "/") in the temporary folder; empty when
    // none could be made.
    std::string MakeOperationFolder(const std::string& temporary);
    // A new private folder inside an operation folder, for one member; empty on failure.
    std::string MakeMemberFolder(const std::string& operation);
    // Removes the operation folder when nothing is left in it.
    void ReleaseOperationFolder(const std::string& operation);
    // After a member's file is gone: removes its folder and, when empty, its operation folder.
    // Paths outside these folders are left alone.
    void ReleaseMemberFile(const std::string& file);
    // Removes every folder still held, with what it holds.
    void RemoveAll();
    bool IsEmpty() const { return operations_.empty(); }

private:
    struct Operation {
        std::string folder;
        int members = 0;
    };
    std::vector<Operation> operations_;
};

// The import run's archive branch: an archive's members listed, chosen in the member dialog,
// unpacked one by one into a private folder and each handed to the window's dispatch; every
// member, and the archive, that yields no file gets an error line in the window's log. It keeps
// the run's archive folders and what the top-level archive in hand has unpacked.
class ArchiveImport {
public:
    ArchiveImport(TAA_Import& window, ImportHost& host);
    ArchiveImport(const ArchiveImport&) = delete;
    ArchiveImport& operator=(const ArchiveImport&) = delete;

    // The archive's chosen members imported (origin: the archive's own origin chain).
    void ExtractArchiveForImport(ArchiveKind kind, const QivWideString& path, const QivWideString& memberFilter,
                                 const QivWideString& origin);
    // The RAR reader's callbacks: an error box; the box that asks for a missing volume (the
    // volume to try again, or empty to give up); the password dialog (the password, or empty).
    void RarError(const QivWideString& member, const QivWideString& text);
    QivWideString RarNextVolume(const QivWideString& volume);
    QivWideString RarPassword(const QivWideString& member, const QivWideString& archive);
    // While a member is handed on: what its book may still decode and hand, the outermost
    // archive's allowance left (at least 0); -1 when no member is in hand.
    int64_t MemberAllowanceLeft() const { return memberInHand_ ? std::max<int64_t>(allowance_.Left(), 0) : -1; }
    // What the book of the member in hand decoded and handed, out of that allowance.
    void ChargeMemberBook(int64_t bytes) {
        if (memberInHand_)
            allowance_.Spend(bytes);
    }
    // A member kept for a later job (a nested archive), given up once that job is done.
    void ReleaseMemberFile(const std::string& file) { folders_.ReleaseMemberFile(file); }
    // At the end of a run: every folder still held goes.
    void RemoveFolders() { folders_.RemoveAll(); }

    // What one top-level archive may unpack in all, nested archives included.
    int64_t unpackedCap = kMaxUnpackedPerArchive;

private:
    // The archive plan, shared by the five readers.
    template <class Reader>
    void ImportArchiveMembers(Reader& reader, const QivWideString& path, const QivWideString& memberFilter,
                              const QivWideString& origin);
    template <class Reader>
    void ListArchiveMembers(Reader& reader, QivArchive& list, const QivWideString& memberFilter);
    // False when the user chose to import nothing from the archive (no error: a choice).
    bool ChooseMembers(const QivArchive& list, bool filtered);
    template <class Reader>
    bool ExtractMarkedMembers(Reader& reader, const QivArchive& list, const std::string& operation,
                              const QivWideString& origin, bool& anyError);
    // Moves an unpacked file into a folder of its own and hands it to the dispatch.
    bool DispatchMember(const std::string& operation, const QivWideString& written, const QivWideString& origin);
    // Null when the member fits in what the top-level archive may still unpack and in its
    // allowance (it is counted in both); else the key of the line that says which it exceeds.
    const char* ReserveMember(int64_t size);

    TAA_Import& window_;
    ImportHost& host_;
    ArchiveWorkFolders folders_;
    // What the top-level archive in hand (the first part of the origin chain) has unpacked, and
    // its allowance.
    std::u16string unpackedRoot_;
    int64_t unpacked_ = 0;
    ArchiveAllowance allowance_;
    bool memberInHand_ = false;
};
