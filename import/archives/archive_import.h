#pragma once
// What the archive branch of the import needs besides the readers: the archive kinds by
// extension, the limits on nesting and on what one archive may unpack, and the private folders
// that members are unpacked into.
//
// Archives come from outside. Each archive operation unpacks into a fresh folder of its own in
// the temporary folder (mode 0700), and each member is handed on from a folder of its own, so a
// reader never hands on a file that it did not write and two members of one name never meet.

#include <cstdint>
#include <string>
#include <vector>

#include "common/text/wide_string.h"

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
