#include "platform/files.h"

#include "platform/allocation_watch.h"
#include "platform/date_time.h"
#include "platform/descriptor_io.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// ---- recording ----------------------------------------------------------------------------------

std::atomic<FileOperationRecorder> g_recorder{nullptr};
std::atomic<void*> g_recorderData{nullptr};

bool Recording() {
    return g_recorder.load(std::memory_order_acquire) != nullptr;
}

uint64_t InodeOf(int fd) {
    struct stat st{};
    return fstat(fd, &st) == 0 ? uint64_t(st.st_ino) : 0;
}

void Record(const FileOperation& operation) {
    if (FileOperationRecorder recorder = g_recorder.load(std::memory_order_acquire))
        recorder(g_recorderData.load(std::memory_order_acquire), operation);
}

void RecordOnFile(FileOperation::Kind kind, int fd, int64_t offset = 0, const void* bytes = nullptr, int64_t n = 0) {
    if (!Recording())
        return;
    // The recorder's work, not the caller's: never refused (a destructor records a removal).
    const UnwatchedAllocations recording;
    FileOperation operation;
    operation.kind = kind;
    operation.file = InodeOf(fd);
    operation.offset = offset;
    if (n > 0)
        operation.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    Record(operation);
}

void RecordOnName(FileOperation::Kind kind, const std::string& path, const std::string& target = {}, int fd = -1) {
    if (!Recording())
        return;
    // The recorder's work, not the caller's: never refused (a destructor records a removal).
    const UnwatchedAllocations recording;
    FileOperation operation;
    operation.kind = kind;
    operation.path = path;
    operation.target = target;
    if (fd >= 0)
        operation.file = InodeOf(fd);
    Record(operation);
}

void RemoveRecorded(const std::string& path) {
    if (unlink(path.c_str()) == 0)
        RecordOnName(FileOperation::Kind::kRemove, path);
}

// The last component of a path, trailing separators ignored.
std::string_view LastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderPart(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The folder that holds path, for opening: "." for a bare name.
std::string FolderOf(const std::string& path) {
    std::string folder(FolderPart(path));
    return folder.empty() ? std::string(".") : folder;
}

// "." + name + "." + 12 lower-case hex digits + ".tmp", as CreateTemporaryBeside makes them.
bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
    constexpr std::string_view kSuffix = ".tmp";
    if (entry.size() != prefix.size() + 12 + kSuffix.size() || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(entry.size() - kSuffix.size()) != kSuffix)
        return false;
    for (char c : entry.substr(prefix.size(), 12))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string TemporaryPrefix(std::string_view name) {
    // Leave room for the additions within the 255-byte limit of a name.
    std::string prefix(".");
    prefix.append(name.substr(0, 200));
    prefix.push_back('.');
    return prefix;
}

bool IsDotName(std::string_view name) {
    return name == "." || name == "..";
}

uint32_t AttributesOf(unsigned mode, std::string_view name, bool isLink) {
    uint32_t attributes = 0;
    if (S_ISDIR(mode))
        attributes |= kAttrDirectory;
    if (!(mode & S_IWUSR))
        attributes |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.' && !IsDotName(name))
        attributes |= kAttrHidden;
    if (isLink)
        attributes |= kAttrReparsePoint;
    return attributes ? attributes : kAttrNormal;
}

uint64_t FileTimeOf(const statx_timestamp& t) {
    return FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// statx of dirFd/name: follows a symbolic link; a dangling link describes itself.
bool StatEntry(int dirFd, const char* name, struct statx& st, bool& isLink) {
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, mask, &st) != 0)
        return false;
    isLink = S_ISLNK(st.stx_mode);
    if (isLink) {
        struct statx target{};
        if (statx(dirFd, name, 0, mask, &target) == 0)
            st = target;
    }
    return true;
}

int64_t CopyContents(int from, int to) {
    std::vector<char> buffer(1 << 16);
    int64_t total = 0;
    for (;;) {
        int64_t got = ReadFile(from, buffer.data(), int64_t(buffer.size()));
        if (got < 0)
            return -1;
        if (got == 0)
            return total;
        if (WriteFile(to, buffer.data(), got) != got)
            return -1;
        total += got;
    }
}

// A file moved to another file system: copied beside the target under a temporary name, put
// in place without replacing anything, then the source removed.
bool MoveAcrossFileSystems(const std::string& from, const std::string& to) {
    struct stat st{};
    if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    std::string temporary;
    int target = CreateTemporaryBeside(to, temporary);
    bool ok = target >= 0 && CopyContents(source, target) == st.st_size;
    close(source);
    if (target >= 0) {
        timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ok && fchmod(target, st.st_mode & 07777) == 0 && futimens(target, times) == 0 && FlushFile(target);
        // Put in place while still open, and so locked: no cleaner takes it for a leftover.
        ok = ok && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
        if (ok)
            RecordOnName(FileOperation::Kind::kRename, temporary, to);
        close(target);
        if (!ok)
            RemoveRecorded(temporary);
    }
    if (ok && unlink(from.c_str()) != 0) {
        RemoveRecorded(to);
        ok = false;
    }
    if (ok) {
        RecordOnName(FileOperation::Kind::kRemove, from);
        SyncFolder(FolderOf(to));
    }
    return ok;
}

}  // namespace

// ---- handles ------------------------------------------------------------------------------

FileHandle CreateFileTruncating(const std::string& path) {
    if (path.empty())
        return kInvalidHandle;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0 && Recording()) {
        RecordOnName(FileOperation::Kind::kCreate, path, {}, fd);
        RecordOnFile(FileOperation::Kind::kCut, fd, 0);
    }
    return fd;
}

FileHandle CreateFileExclusive(const std::string& path) {
    if (path.empty())
        return kInvalidHandle;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && Recording())
        RecordOnName(FileOperation::Kind::kCreate, path, {}, fd);
    return fd;
}

FileHandle OpenFileExisting(const std::string& path, bool forWrite) {
    if (path.empty())
        return kInvalidHandle;
    int fd = open(path.c_str(), (forWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return kInvalidHandle;
    struct stat st{};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return kInvalidHandle;
    }
    return fd;
}

FileHandle OpenReadOnlyFileForWrite(const std::string& path) {
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return kInvalidHandle;
    mode_t mode = st.st_mode & 07777;
    if (chmod(path.c_str(), mode | S_IWUSR) != 0)
        return kInvalidHandle;
    FileHandle handle = OpenFileExisting(path, true);
    chmod(path.c_str(), mode);
    return handle;
}

void CloseFile(FileHandle handle) {
    if (handle >= 0)
        close(handle);
}

FileHandle DuplicateHandle(FileHandle handle) {
    return handle >= 0 ? fcntl(handle, F_DUPFD_CLOEXEC, 0) : kInvalidHandle;
}

bool HandleCanWrite(FileHandle handle) {
    const int flags = handle >= 0 ? fcntl(handle, F_GETFL) : -1;
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

bool SameOpenFile(FileHandle a, FileHandle b) {
    struct stat sa{}, sb{};
    return a >= 0 && b >= 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int64_t SeekFile(FileHandle handle, int64_t offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t result = lseek(handle, off_t(offset), whence);
    return result < 0 ? -1 : int64_t(result);
}

int64_t ReadFile(FileHandle handle, void* buffer, int64_t n) {
    return n > 0 ? int64_t(ReadAll(handle, buffer, size_t(n))) : 0;
}

int64_t WriteFile(FileHandle handle, const void* buffer, int64_t n) {
    const int64_t at = Recording() ? int64_t(lseek(handle, 0, SEEK_CUR)) : 0;
    const int64_t done = n > 0 ? int64_t(WriteAll(handle, buffer, size_t(n))) : 0;
    if (done > 0)
        RecordOnFile(FileOperation::Kind::kWrite, handle, at, buffer, done);
    return done;
}

bool FlushFile(FileHandle handle) {
    if (fsync(handle) != 0)
        return false;
    RecordOnFile(FileOperation::Kind::kSync, handle);
    return true;
}

bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    if (ok)
        RecordOnName(FileOperation::Kind::kSyncFolder, folder);
    return ok;
}

bool SetEndOfFile(FileHandle handle) {
    off_t position = lseek(handle, 0, SEEK_CUR);
    if (position < 0 || ftruncate(handle, position) != 0)
        return false;
    RecordOnFile(FileOperation::Kind::kCut, handle, int64_t(position));
    return true;
}

// ---- paths --------------------------------------------------------------------------------

bool RemoveFile(const std::string& path) {
    if (path.empty() || unlink(path.c_str()) != 0)
        return false;
    RecordOnName(FileOperation::Kind::kRemove, path);
    return true;
}

bool RemoveEmptyFolder(const std::string& path) {
    return !path.empty() && rmdir(path.c_str()) == 0;
}

bool MakeFolder(const std::string& path) {
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

NewFolder MakePrivateFolder(const std::string& path) {
    if (path.empty())
        return NewFolder::Failed;
    if (mkdir(path.c_str(), 0700) == 0)
        return NewFolder::Made;
    return errno == EEXIST ? NewFolder::Exists : NewFolder::Failed;
}

namespace {

// The folders MakeHeldFolder made, open and locked: the locks go with the process.
struct FolderHolds {
    std::mutex mutex;
    std::vector<int> handles;
    ~FolderHolds() {
        for (const int handle : handles)
            close(handle);
    }
};

FolderHolds& HeldFolders() {
    static FolderHolds holds;
    return holds;
}

bool IsNumberedName(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || !name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

NewFolder MakeHeldFolder(const std::string& path) {
    const NewFolder made = MakePrivateFolder(path);
    if (made != NewFolder::Made)
        return made;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        rmdir(path.c_str());
        return NewFolder::Failed;
    }
    // A cleaner may have removed the folder between its making and the lock: then it has no
    // link left, and the caller takes another name. Where the file system has no locks,
    // cleaners cannot lock it either and leave it alone.
    struct stat st{};
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink == 0) {
        close(fd);
        return NewFolder::Exists;
    }
    FolderHolds& holds = HeldFolders();
    const std::lock_guard<std::mutex> lock(holds.mutex);
    holds.handles.push_back(fd);
    return NewFolder::Made;
}

int RemoveUnheldEmptyFolders(const std::string& root, std::string_view prefix) {
    std::error_code error;
    std::filesystem::directory_iterator entries(root.empty() ? "." : root, error);
    if (error)
        return 0;
    int removed = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().string();
        if (!IsNumberedName(name, prefix))
            continue;
        const std::string path = entry.path().string();
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Only an empty folder goes (rmdir refuses any other), one of the user's own that no
        // running copy holds, and only while its name still leads to it.
        struct stat held{}, named{};
        if (fstat(fd, &held) == 0 && held.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev &&
            rmdir(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    return removed;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty())
        return false;
    bool moved = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && errno == EXDEV)
        return MoveAcrossFileSystems(from, to);
    moved = moved || ((errno == EINVAL || errno == ENOSYS) && RenameKeepingTarget(from, to));
    if (moved)
        RecordOnName(FileOperation::Kind::kRename, from, to);
    return moved;
}

// A hard link can refuse to replace where the file system's rename cannot.
bool RenameKeepingTarget(const std::string& from, const std::string& to) {
    struct stat st{};
    if (lstat(from.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (link(from.c_str(), to.c_str()) == 0) {
            // The file stands at the target whole: moved, whether or not the old name goes.
            unlink(from.c_str());
            return true;
        }
        if (errno != EPERM && errno != ENOTSUP)
            return false;
    }
    struct stat existing{};
    if (lstat(to.c_str(), &existing) == 0 || errno != ENOENT)
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty())
        return false;
    // The data first: a rename that reaches the disk before it leaves an empty or partial file
    // under the target's name. A source that cannot be opened has nothing of ours to sync.
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        const bool synced = FlushFile(fd);
        close(fd);
        if (!synced)
            return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0)
        return false;
    RecordOnName(FileOperation::Kind::kRename, from, to);
    // The rename itself reaches the disk with the folders; one that cannot be synced is left to
    // the system's own write-back.
    SyncFolder(FolderOf(to));
    if (FolderOf(from) != FolderOf(to))
        SyncFolder(FolderOf(from));
    return true;
}

FileHandle CreateTemporaryBeside(const std::string& target, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = TemporaryPrefix(LastComponent(target));
    std::string folder(FolderPart(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t mix = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (uint64_t(getpid()) << 32) ^ counter.fetch_add(1);
        char suffix[32];
        snprintf(suffix, sizeof suffix, "%012llx.tmp", (unsigned long long)(mix & 0xFFFFFFFFFFFFull));
        std::string candidate = folder + prefix + suffix;
        int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return kInvalidHandle;
        if (fd < 0)
            continue;
        // Locked for as long as it is open. A cleaner may have removed the name between the
        // open and the lock: then the file has no link left, and another name is taken. Where
        // the file system has no locks, cleaners cannot lock it either and leave it alone.
        struct stat st{};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink == 0) {
            close(fd);
            continue;
        }
        // The file is there: nothing from here may fail before its caller holds it.
        temporaryPath.swap(candidate);
        RecordOnName(FileOperation::Kind::kCreate, temporaryPath, {}, fd);
        return fd;
    }
    return kInvalidHandle;
}

namespace {

// Any name CreateTemporaryBeside makes: "." + a name of at least one character + "." + 12
// lower-case hex digits + ".tmp".
bool IsAnyTemporaryName(std::string_view entry) {
    constexpr size_t kTail = 1 + 12 + 4;  // "." + digits + ".tmp"
    if (entry.size() < 2 + kTail || entry[0] != '.' || entry[entry.size() - kTail] != '.')
        return false;
    return IsTemporaryName(entry, entry.substr(0, entry.size() - kTail + 1));
}

// Removes the temporary file at path when no open handle holds it (a writer that is alive holds
// its lock), it is a regular file still named so, and it starts with signature (any start when
// signature is empty). True when it was removed.
bool RemoveWhenStale(const std::string& path, std::string_view signature) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat held{}, named{};
    bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode);
    if (stale && !signature.empty()) {
        std::string head(signature.size(), '\0');
        stale = pread(fd, head.data(), head.size(), 0) == ssize_t(head.size()) && head == signature;
    }
    stale = stale && lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev &&
            unlink(path.c_str()) == 0;
    if (stale)
        RecordOnName(FileOperation::Kind::kRemove, path);
    close(fd);
    return stale;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& target) {
    const std::string_view name = LastComponent(target);
    if (name.empty())
        return 0;
    const std::string prefix = TemporaryPrefix(name);
    const std::string folder(FolderPart(target));
    DIR* dir = opendir(FolderOf(target).c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir))
        if (IsTemporaryName(entry->d_name, prefix) && RemoveWhenStale(folder + entry->d_name, {}))
            ++removed;
    closedir(dir);
    return removed;
}

int RemoveStaleTemporariesIn(const std::string& folder, std::string_view signature) {
    if (signature.empty())
        return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir))
        if (IsAnyTemporaryName(entry->d_name) && RemoveWhenStale(prefix + entry->d_name, signature))
            ++removed;
    closedir(dir);
    return removed;
}

ReplacementFile::ReplacementFile(const std::string& target, OldFile old) : old_(old) {
    char resolved[PATH_MAX];
    struct stat st{};
    const bool isLink = lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    target_ = old == OldFile::kRenewed && isLink && realpath(target.c_str(), resolved) ? std::string(resolved) : target;
    if (!target_.empty())
        handle_ = CreateTemporaryBeside(target_, temporary_);
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

void ReplacementFile::Discard() {
    if (handle_ == kInvalidHandle)
        return;
    RemoveRecorded(temporary_);
    close(handle_);
    handle_ = kInvalidHandle;
}

bool ReplacementFile::Commit() {
    return Finish(true);
}

bool ReplacementFile::CommitNoReplace() {
    return Finish(false);
}

// The permissions first, then the data, so both are on the disk before the rename names them;
// renamed while still open, and so locked, so that no cleaner takes it for a leftover.
bool ReplacementFile::Finish(bool replace) {
    if (handle_ == kInvalidHandle)
        return false;
    // Once the file has its name nothing may stop its caller: no allocation here is refused.
    const UnwatchedAllocations settling;
    struct stat old{};
    bool ok = !replace || old_ == OldFile::kDiscarded || stat(target_.c_str(), &old) != 0 ||
              fchmod(handle_, old.st_mode & 07777) == 0;
    ok = ok && FlushFile(handle_);
    if (ok && replace) {
        ok = rename(temporary_.c_str(), target_.c_str()) == 0;
        if (ok)
            RecordOnName(FileOperation::Kind::kRename, temporary_, target_);
    } else if (ok) {
        ok = MoveNoReplace(temporary_, target_);  // records the rename itself
    }
    if (!ok) {
        Discard();
        return false;
    }
    close(handle_);
    handle_ = kInvalidHandle;
    // Without this the rename may still be lost to a power cut; a folder that cannot be synced
    // is left to the system's own write-back.
    SyncFolder(FolderOf(target_));
    return true;
}

// ---- recording ----------------------------------------------------------------------------------

void SetFileOperationRecorder(FileOperationRecorder recorder, void* userData) {
    g_recorderData.store(userData, std::memory_order_release);
    g_recorder.store(recorder, std::memory_order_release);
}

uint32_t PathAttributes(const std::string& path) {
    if (path.empty())
        return kInvalidAttributes;
    struct statx st{};
    bool isLink = false;
    if (!StatEntry(AT_FDCWD, path.c_str(), st, isLink))
        return kInvalidAttributes;
    // A dangling link names nothing that could be opened.
    if (S_ISLNK(st.stx_mode))
        return kInvalidAttributes;
    return AttributesOf(st.stx_mode, LastComponent(path), isLink);
}

bool ChangeAttributes(const std::string& path, uint32_t attributes) {
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & kAttrReadOnly) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return wanted == mode || chmod(path.c_str(), wanted) == 0;
}

bool EntryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool SameEntry(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return !a.empty() && !b.empty() && lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SamePath(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty())
        return {};
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error)
        return {};
    return full.lexically_normal().string();
}

void* LoadSharedLibrary(const std::string& path) {
    // An empty name would hand back the program itself.
    if (path.empty())
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string ProgramFilePath() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (size_t(n) < buffer.size()) {
            buffer.resize(size_t(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// ---- folder listing ---------------------------------------------------------------------------

FolderReader::~FolderReader() {
    Close();
}

bool FolderReader::Open(const std::string& folder) {
    Close();
    if (folder.empty())
        return false;
    dir_ = opendir(folder.c_str());
    return dir_ != nullptr;
}

bool FolderReader::Next(std::string& name) {
    if (!dir_)
        return false;
    dirent* entry = readdir(static_cast<DIR*>(dir_));
    if (!entry)
        return false;
    name = entry->d_name;
    return true;
}

namespace {

bool DescribeEntry(int dirFd, const std::string& name, FolderEntryInfo& info) {
    struct statx st{};
    bool isLink = false;
    if (!StatEntry(dirFd, name.c_str(), st, isLink))
        return false;
    info.attributes = AttributesOf(st.stx_mode, LastComponent(name), isLink);
    info.size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
    info.lastWriteTime = FileTimeOf(st.stx_mtime);
    info.lastAccessTime = FileTimeOf(st.stx_atime);
    info.creationTime = (st.stx_mask & STATX_BTIME) ? FileTimeOf(st.stx_btime) : info.lastWriteTime;
    return true;
}

}  // namespace

bool FolderReader::Describe(const std::string& name, FolderEntryInfo& info) const {
    return dir_ && DescribeEntry(dirfd(static_cast<DIR*>(dir_)), name, info);
}

bool DescribePath(const std::string& path, FolderEntryInfo& info) {
    return !path.empty() && DescribeEntry(AT_FDCWD, path, info);
}

void FolderReader::Close() {
    if (dir_)
        closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
}

}  // namespace platform
