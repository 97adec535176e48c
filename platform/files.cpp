#include "platform/files.h"

#include "platform/date_time.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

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
        ok = ok && fchmod(target, st.st_mode & 07777) == 0 && futimens(target, times) == 0 && fsync(target) == 0;
        ok = close(target) == 0 && ok;
        ok = ok && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
        if (!ok)
            unlink(temporary.c_str());
    }
    if (ok && unlink(from.c_str()) != 0) {
        unlink(to.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace

// ---- handles ------------------------------------------------------------------------------

FileHandle CreateFileTruncating(const std::string& path) {
    if (path.empty())
        return kInvalidHandle;
    return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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

int64_t SeekFile(FileHandle handle, int64_t offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t result = lseek(handle, off_t(offset), whence);
    return result < 0 ? -1 : int64_t(result);
}

int64_t ReadFile(FileHandle handle, void* buffer, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        ssize_t got = read(handle, static_cast<char*>(buffer) + done, size_t(n - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

int64_t WriteFile(FileHandle handle, const void* buffer, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        ssize_t put = write(handle, static_cast<const char*>(buffer) + done, size_t(n - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return done > 0 ? done : -1;
        done += put;
    }
    return done;
}

bool FlushFile(FileHandle handle) {
    return fsync(handle) == 0;
}

bool SetEndOfFile(FileHandle handle) {
    off_t position = lseek(handle, 0, SEEK_CUR);
    return position >= 0 && ftruncate(handle, position) == 0;
}

// ---- paths --------------------------------------------------------------------------------

bool RemoveFile(const std::string& path) {
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool RemoveEmptyFolder(const std::string& path) {
    return !path.empty() && rmdir(path.c_str()) == 0;
}

bool MakeFolder(const std::string& path) {
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty())
        return false;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV)
        return MoveAcrossFileSystems(from, to);
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse to replace on its own: a hard link can, for files.
    struct stat st{};
    if (lstat(from.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (link(from.c_str(), to.c_str()) == 0)
            return unlink(from.c_str()) == 0;
        if (errno != EPERM && errno != ENOTSUP)
            return false;
    }
    struct stat existing{};
    if (lstat(to.c_str(), &existing) == 0 || errno != ENOENT)
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() && rename(from.c_str(), to.c_str()) == 0;
}

FileHandle CreateTemporaryBeside(const std::string& target, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    std::string_view name = LastComponent(target);
    // Leave room for the additions within the 255-byte limit of a name.
    std::string base = "." + std::string(name.substr(0, 200));
    std::string folder(FolderPart(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t mix = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (uint64_t(getpid()) << 32) ^ counter.fetch_add(1);
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".%012llx.tmp", (unsigned long long)(mix & 0xFFFFFFFFFFFFull));
        std::string candidate = folder + base + suffix;
        int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporaryPath = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return kInvalidHandle;
    }
    return kInvalidHandle;
}

ReplacementFile::ReplacementFile(const std::string& target) {
    char resolved[PATH_MAX];
    struct stat st{};
    bool isLink = lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    target_ = isLink && realpath(target.c_str(), resolved) ? std::string(resolved) : target;
    if (!target_.empty())
        handle_ = CreateTemporaryBeside(target_, temporary_);
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

void ReplacementFile::Discard() {
    if (handle_ == kInvalidHandle)
        return;
    close(handle_);
    handle_ = kInvalidHandle;
    unlink(temporary_.c_str());
}

bool ReplacementFile::Commit() {
    if (handle_ == kInvalidHandle)
        return false;
    struct stat old{};
    bool ok = fsync(handle_) == 0;
    if (ok && stat(target_.c_str(), &old) == 0)
        ok = fchmod(handle_, old.st_mode & 07777) == 0;
    int fd = handle_;
    handle_ = kInvalidHandle;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok)
        unlink(temporary_.c_str());
    return ok;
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

bool FolderReader::Describe(const std::string& name, FolderEntryInfo& info) const {
    if (!dir_)
        return false;
    struct statx st{};
    bool isLink = false;
    if (!StatEntry(dirfd(static_cast<DIR*>(dir_)), name.c_str(), st, isLink))
        return false;
    info.attributes = AttributesOf(st.stx_mode, name, isLink);
    info.size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
    info.lastWriteTime = FileTimeOf(st.stx_mtime);
    info.lastAccessTime = FileTimeOf(st.stx_atime);
    info.creationTime = (st.stx_mask & STATX_BTIME) ? FileTimeOf(st.stx_btime) : info.lastWriteTime;
    return true;
}

void FolderReader::Close() {
    if (dir_)
        closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
}

}  // namespace platform
