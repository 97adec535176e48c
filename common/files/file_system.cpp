/*
 * Gives the rest of the program its file and folder operations by turning paths into native form
 * and passing them to the platform layer. The existence tests read a path's attributes, and
 * ForceFolders builds on them to create missing parents. Copying opens the source, writes the
 * bytes to a replacement file and commits that under the target's name only when every byte has
 * been written. Functions that return an open handle leave closing it to the caller.
 */
#include "common/files/file_system.h"

#include <vector>

#include "common/files/path_names.h"
#include "common/text/text_conversions.h"
#include "platform/date_time.h"
#include "platform/native_path.h"
#include "platform/trash.h"

// Stays 0 until DetectPlatform runs, which stores 1 without testing anything.
std::atomic<int> PlatformFlag{0};

void DetectPlatform() {
    PlatformFlag.store(1);
}

namespace {

std::string Native(const QivWideString& path) { return NativePath(path); }

std::string Native(const std::u16string& path) {
    return platform::ToNativePath(path);
}

bool IsFileAttributes(uint32_t attributes) {
    // The invalid value is a marker, not a set of bits, so it must be ruled out before the
    // directory bit means anything. A missing path is thus neither a file nor a folder.
    return attributes != platform::kInvalidAttributes && !(attributes & platform::kAttrDirectory);
}

bool IsFolderAttributes(uint32_t attributes) {
    return attributes != platform::kInvalidAttributes && (attributes & platform::kAttrDirectory);
}

// The folder test ignores one trailing separator, but the root keeps its only one.
std::string FolderTestPath(std::u16string_view path) {
    // Removes one separator at most: "a/" is tested as "a", while "/" stays as it is.
    if (path.size() > 1 && IsPathSeparator(path.back()))
        path.remove_suffix(1);
    return platform::ToNativePath(path);
}

}  // namespace

// ---- wrappers -------------------------------------------------------------------------------

int CreateNewFile(const QivWideString& path) {
    return platform::CreateFileTruncating(Native(path));
}

int CreateNewFileWide(const std::u16string& path) {
    return platform::CreateFileTruncating(Native(path));
}

int CreateNewFileWithFolders(const QivWideString& path) {
    // The result is not tested because a bare file name has an empty folder part, for which
    // ForceFolders returns false although the file can still be created in the current folder.
    ForceFolders(ExtractFolder(path));
    return CreateNewFile(path);
}

int OpenExistingFile(const QivWideString& path, bool forWrite) {
    std::string native = Native(path);
    uint32_t attributes = platform::PathAttributes(native);
    // Only an existing read-only file takes the special open. A missing path falls through to the
    // plain open, which reports the failure.
    if (forWrite && attributes != platform::kInvalidAttributes && (attributes & platform::kAttrReadOnly))
        return platform::OpenReadOnlyFileForWrite(native);
    return platform::OpenFileExisting(native, forWrite);
}

bool EraseFile(const QivWideString& path) {
    return platform::RemoveFile(Native(path));
}

bool RemoveFolder(const QivWideString& path) {
    return platform::RemoveEmptyFolder(Native(path));
}

bool MoveFileTo(const QivWideString& from, const QivWideString& to) {
    return platform::MoveNoReplace(Native(from), Native(to));
}

bool CreateFolder(const QivWideString& path) {
    return platform::MakeFolder(Native(path));
}

bool MoveToRecycleBin(const QivWideString& path) {
    return platform::MoveToTrash(Native(path));
}

uint32_t GetPathAttributes(const QivWideString& path) {
    return platform::PathAttributes(Native(path));
}

bool SetPathAttributes(const QivWideString& path, uint32_t attributes) {
    return platform::ChangeAttributes(Native(path), attributes);
}

bool IsExistingFile(const QivWideString& path) {
    return IsFileAttributes(GetPathAttributes(path));
}

bool IsExistingFileWide(const std::u16string& path) {
    return IsFileAttributes(platform::PathAttributes(Native(path)));
}

bool IsExistingFolder(const QivWideString& path) {
    return IsFolderAttributes(platform::PathAttributes(FolderTestPath(path.View())));
}

bool IsExistingFolderWide(const std::u16string& path) {
    return IsFolderAttributes(platform::PathAttributes(FolderTestPath(path)));
}

bool IsExistingPath(const QivWideString& path) {
    return GetPathAttributes(path) != platform::kInvalidAttributes;
}

QivWideString GetFullPath(const QivWideString& path) {
    return QivWideString(platform::FromNativePath(platform::AbsolutePath(Native(path))));
}

void* LoadLibraryAltPath(const QivWideString& path) {
    return platform::LoadSharedLibrary(Native(path));
}

std::u16string GetProgramPathWide() {
    return platform::FromNativePath(platform::ProgramFilePath());
}

// Works upwards until it meets a folder that exists or runs out of parents, then creates on the
// way back. For "a/b/c" with only "a" present it makes "a/b" and then "a/b/c". If a parent cannot
// be made, nothing below it is tried.
bool ForceFolders(const QivWideString& path) {
    if (path.IsEmpty())
        return false;
    if (IsExistingFolder(path))
        return true;
    QivWideString parent = RemoveTrailingBackslash(ExtractFolder(path));
    bool ok = parent.IsEmpty() || ForceFolders(parent);
    // A path with a trailing separator names the folder that the step for its parent has just
    // made: finding it there is success.
    return ok && (CreateFolder(path) || IsExistingFolder(path));
}

// ---- copying and file information ---------------------------------------------------------

int CopyHandleContents(int source, int target, int blockExponent) {
    if (source == platform::kInvalidHandle)
        return 1;
    if (target == platform::kInvalidHandle)
        return 2;
    // Seeking to the end yields the size, and the second seek goes back so that copying starts at
    // the first byte wherever the handle stood. A source that cannot seek gives 3. The target is
    // written from its current position.
    int64_t size = platform::SeekFile(source, 0, 2);
    if (size < 0 || platform::SeekFile(source, 0, 0) != 0)
        return 3;
    // The exponent is held between 0 and 30, so a block is at most 1 GiB. A smaller file shrinks
    // the buffer to its own size, and an empty one needs neither buffer nor loop and still
    // succeeds.
    int64_t block = int64_t(1) << (blockExponent < 0 ? 0 : blockExponent > 30 ? 30 : blockExponent);
    if (size < block)
        block = size;
    if (block > 0) {
        std::vector<char> buffer(static_cast<size_t>(block));
        for (int64_t left = size; left > 0;) {
            // With exponent 16 a file of 150000 bytes is read as 65536, 65536 and 18928. Short
            // reads only add rounds, but a source that ends before the measured size gives 3, and
            // bytes appended during the copy are left out.
            int64_t got = platform::ReadFile(source, buffer.data(), left < block ? left : block);
            if (got < 1)
                return 3;
            left -= got;
            // A partial write counts as a failure and is not continued.
            if (platform::WriteFile(target, buffer.data(), got) != got)
                return 4;
        }
    }
    platform::FlushFile(target);
    return 0;
}

namespace {

int CopyWhole(const QivWideString& source, const QivWideString& target, int blockExponent, bool replace) {
    int from = OpenExistingFile(source, false);
    if (from == platform::kInvalidHandle)
        return 1;
    // Where creating the target would fail (a folder, a read-only file), the copy fails too.
    std::string native = Native(target);
    uint32_t attributes = platform::PathAttributes(native);
    // Stands for a target that is refused by its attributes as well as for one whose replacement
    // file could not be created.
    int result = 2;
    if (attributes == platform::kInvalidAttributes ||
        !(attributes & (platform::kAttrDirectory | platform::kAttrReadOnly))) {
        platform::ReplacementFile to(native);
        if (to.Handle() != platform::kInvalidHandle) {
            result = CopyHandleContents(from, to.Handle(), blockExponent);
            // Reached with a complete copy only. An existing target is not refused beforehand when
            // replace is false; CommitNoReplace decides that after the copying, and its refusal is
            // reported as 4, like a failed write.
            if (result == 0 && !(replace ? to.Commit() : to.CommitNoReplace()))
                result = 4;
        }
    }
    platform::CloseFile(from);
    return result;
}

}  // namespace

int CopyFileTo(const QivWideString& source, const QivWideString& target, int blockExponent) {
    return CopyWhole(source, target, blockExponent, true);
}

int CopyFileNoReplaceTo(const QivWideString& source, const QivWideString& target, int blockExponent) {
    return CopyWhole(source, target, blockExponent, false);
}

// A FILETIME stamp is UTC and is shifted to local time first; a DOS stamp already holds local time
// and is only decoded, from its low 32 bits. The result is 0 for another kind or a stamp that
// cannot be converted.
TDateTime FileStampToDateTime(int kind, uint64_t stamp) {
    SYSTEMTIME st;
    TDateTime result = 0;
    if (kind == kStampFileTime) {
        uint64_t local = 0;
        if (platform::FileTimeToLocalFileTime(stamp, local) && platform::FileTimeToSystemTime(local, st))
            platform::SystemTimeToDateTime(st, result);
    } else if (kind == kStampDos) {
        if (platform::DosDateTimeToSystemTime(uint32_t(stamp), st))
            platform::SystemTimeToDateTime(st, result);
    }
    return result;
}
