#pragma once
// Files and folders on POSIX, shaped as the program's file layer expects them: handles that are
// -1 on failure, attribute words in Windows' bit layout (FILE_ATTRIBUTE_...), a move that never
// replaces an existing file, and a folder reader that lists every entry with its size and
// times. Paths are native (UTF-8, "/").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An open file descriptor.
using FileHandle = int;
constexpr FileHandle kInvalidHandle = -1;

// Attribute bits. Read-only is a file without its owner's write permission; hidden is a name
// that starts with "."; a symbolic link adds the reparse-point bit to what it points at.
constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kAttrReparsePoint = 0x400;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// ---- handles ------------------------------------------------------------------------------

// Creates the file, or truncates an existing one, for reading and writing.
FileHandle CreateFileTruncating(const std::string& path);
// Creates a new file for reading and writing, only its owner may use it (mode 0600); fails when
// anything stands at the path already, a symbolic link included (never written through).
FileHandle CreateFileExclusive(const std::string& path);
// Opens an existing file (not a folder) for reading, or for reading and writing.
FileHandle OpenFileExisting(const std::string& path, bool forWrite);
// Opens a file without its owner's write permission for reading and writing: the permission
// is added for the moment of opening and the file's mode restored at once (the handle keeps
// its access). kInvalidHandle when the permission cannot be changed or the open fails.
FileHandle OpenReadOnlyFileForWrite(const std::string& path);
void CloseFile(FileHandle handle);
// A second handle on the same open file (sharing its position), closed on its own;
// kInvalidHandle on failure.
FileHandle DuplicateHandle(FileHandle handle);
// True when the handle was opened for writing (read and write, or write only).
bool HandleCanWrite(FileHandle handle);
// True when both handles are open on one file (the same device and inode).
bool SameOpenFile(FileHandle a, FileHandle b);
// origin: 0 from the start, 1 from the current position, 2 from the end. The new position,
// -1 on failure.
int64_t SeekFile(FileHandle handle, int64_t offset, int origin);
// Reads up to n bytes, fewer only at the end of the file; -1 on failure.
int64_t ReadFile(FileHandle handle, void* buffer, int64_t n);
// Writes n bytes; returns how many were written, -1 when none could be.
int64_t WriteFile(FileHandle handle, const void* buffer, int64_t n);
// Pushes the file's data to the disk.
bool FlushFile(FileHandle handle);
// Pushes a folder's names (files created, renamed, removed in it) to the disk. Some file
// systems cannot: false then.
bool SyncFolder(const std::string& folder);
// Cuts or extends the file at the handle's current position.
bool SetEndOfFile(FileHandle handle);

// ---- paths --------------------------------------------------------------------------------

// Deletes a file (never a folder).
bool RemoveFile(const std::string& path);
// Removes an empty folder.
bool RemoveEmptyFolder(const std::string& path);
// Creates one folder level.
bool MakeFolder(const std::string& path);
// Creates one folder level that only its owner may use (mode 0700), never taking over one that
// exists: Exists tells the caller to try another name.
enum class NewFolder { Made, Exists, Failed };
NewFolder MakePrivateFolder(const std::string& path);
// MakePrivateFolder, and the process holds the new folder (a lock on it) until it ends, however
// it ends: a running copy's folder is told from one that a copy killed or crashed left behind.
// Exists also when another copy's cleaner took the folder away before it was held.
NewFolder MakeHeldFolder(const std::string& path);
// Removes the empty folders in root that belong to the user, are named prefix and a decimal
// number, and that no running process holds (MakeHeldFolder); the number removed.
int RemoveUnheldEmptyFolders(const std::string& root, std::string_view prefix);
// Moves or renames a file or folder; fails when the target exists. A file moves to another
// file system by copy and delete.
bool MoveNoReplace(const std::string& from, const std::string& to);
// MoveNoReplace where the file system's rename cannot refuse to replace: a file gets a hard link
// at the target, then its old name is removed; a folder is renamed when nothing stands at the
// target. Once the link stands the file is moved, also when its old name cannot be removed
// (that name stays, a second name of the same file).
bool RenameKeepingTarget(const std::string& from, const std::string& to);
// Renames over an existing target. The file's data reaches the disk before the rename, and the
// rename before this returns, so that a power cut finds the old file or the whole new one.
bool RenameReplacing(const std::string& from, const std::string& to);
// Creates a new empty file with an unused name in the folder of target, for writing a file that
// later replaces target. The name is "." + target's name + "." + 12 hex digits + ".tmp"; the
// file stays locked while a handle on it is open, which tells it from one that a killed
// program left. kInvalidHandle on failure.
FileHandle CreateTemporaryBeside(const std::string& target, std::string& temporaryPath);
// Removes the temporary files of target's name that no open handle holds (left by a program
// that ended while writing one); the number removed.
int RemoveStaleTemporaries(const std::string& target);
// Removes the temporary files of any target in folder that no open handle holds and whose bytes
// start with signature (not empty: the files of one kind of the program's own); the number
// removed. Files of other names, other contents, and those a running writer holds stay.
int RemoveStaleTemporariesIn(const std::string& folder, std::string_view signature);

// A file written whole or not at all: made under a temporary name beside its target (see
// CreateTemporaryBeside), it takes the target's name only when committed, with its data on the
// disk before the rename and the rename on the disk before the commit returns, so a failure never
// leaves a partial file where the target was. Dropped uncommitted, or on a failed commit, the
// temporary file is removed. Commit puts it over whatever holds the target's name; CommitNoReplace
// only takes a name that nothing holds, also nothing that appeared while the file was written.
class ReplacementFile {
public:
    // What Commit does with the file that holds the target's name.
    enum class OldFile {
        // Its contents are renewed: a symbolic link is written through to the file it points at
        // and the new file keeps the old one's permissions.
        kRenewed,
        // It goes, whatever it is: a link is replaced itself, never followed, and the new file
        // has the permissions of any new file.
        kDiscarded,
    };

    explicit ReplacementFile(const std::string& target, OldFile old = OldFile::kRenewed);
    // Removes the temporary file unless committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // kInvalidHandle when the temporary file could not be created, and after a commit. The
    // handle keeps the temporary file locked (no cleaner takes it for a leftover): a writer that
    // must close its own handle works on a DuplicateHandle of it.
    FileHandle Handle() const { return handle_; }
    // The temporary file's path while it is being written.
    const std::string& TemporaryPath() const { return temporary_; }
    // Flushes the temporary file, renames it over the target and puts the rename on the disk.
    // false (and the temporary file removed) on any failure.
    bool Commit();
    // The same, but never over anything that stands at the target's name, a file, a folder or a
    // link (also one that leads nowhere). false (and the temporary file removed) on any failure.
    bool CommitNoReplace();

private:
    bool Finish(bool replace);
    void Discard();

    std::string target_;
    std::string temporary_;
    FileHandle handle_ = kInvalidHandle;
    OldFile old_ = OldFile::kRenewed;
};

// The attribute word; kInvalidAttributes when the path does not exist.
uint32_t PathAttributes(const std::string& path);
// Applies the read-only bit (the others have no meaning here and are ignored).
bool ChangeAttributes(const std::string& path, uint32_t attributes);

// True when anything stands at path: a file, a folder, a link (also one that leads nowhere).
bool EntryExists(const std::string& path);
// True when both paths name one directory entry's file (links not followed): the same path, a
// spelling the file system takes for it, or another hard link.
bool SameEntry(const std::string& a, const std::string& b);
// True when both paths name one existing file or folder, however they are spelt.
bool SamePath(const std::string& a, const std::string& b);
// The absolute form of path, made from the current folder without touching the disk
// ("." and ".." resolved by text); empty for an empty path.
std::string AbsolutePath(const std::string& path);
// dlopen of a shared library by path; null on failure.
void* LoadSharedLibrary(const std::string& path);
// The running program's file.
std::string ProgramFilePath();

// ---- recording ----------------------------------------------------------------------------------

// One change that this layer made to a file or a folder, as a test that replays a run sees it.
// Files are named by their inode (one file system), so that a rename moves a name, not data.
struct FileOperation {
    enum class Kind { kCreate, kWrite, kCut, kSync, kRename, kRemove, kSyncFolder };
    Kind kind = Kind::kWrite;
    uint64_t file = 0;           // create, write, cut, sync: the file's inode
    int64_t offset = 0;          // write: where; cut: the new size
    std::vector<uint8_t> bytes;  // write: what was written
    std::string path;            // create, remove, sync folder: the path; rename: the old name
    std::string target;          // rename: the new name
};
using FileOperationRecorder = void (*)(void* userData, const FileOperation& operation);
// Every change from now on also goes to recorder, until it is set to null. While none is set a
// call costs one test of a pointer. The recorder is called after the change was made.
void SetFileOperationRecorder(FileOperationRecorder recorder, void* userData);

// ---- folder listing ---------------------------------------------------------------------------

// One entry of a folder; times are FILETIME values (UTC). The creation time is the birth time
// where the file system records one, else the last-write time.
struct FolderEntryInfo {
    uint32_t attributes = 0;
    uint64_t size = 0;
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
};

// The same description of one path (a symbolic link describes what it points at); false when
// nothing is there. Unlike a folder search, the name is never a pattern.
bool DescribePath(const std::string& path, FolderEntryInfo& info);

class FolderReader {
public:
    FolderReader() = default;
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // false when the folder cannot be listed.
    bool Open(const std::string& folder);
    // The next name in the order the system gives them, "." and ".." included; false at the end.
    bool Next(std::string& name);
    // Attributes, size and times of an entry of the open folder.
    bool Describe(const std::string& name, FolderEntryInfo& info) const;
    void Close();
    bool IsOpen() const { return dir_ != nullptr; }

private:
    void* dir_ = nullptr;  // DIR*
};

}  // namespace platform
