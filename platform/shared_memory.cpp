#include "platform/shared_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Lock bytes of a block's lock file: the guard serialises the decisions of creating, opening
// and removing; every holder keeps a shared lock on the holder byte.
constexpr off_t kGuardByte = 0;
constexpr off_t kHolderByte = 1;
constexpr size_t kMaxEscapedName = 200;

bool SetLock(int fd, short type, off_t byte, bool wait) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    int r;
    do
        r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    while (r == -1 && errno == EINTR);
    return r == 0;
}

// True while another holder keeps the block (our own holder lock, if any, is not counted).
bool OtherHolderLives(int fd) {
    if (!SetLock(fd, F_WRLCK, kHolderByte, false))
        return true;
    SetLock(fd, F_UNLCK, kHolderByte, false);
    return false;
}

bool PrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// The user's runtime folder, or a private folder of the user's under /tmp.
std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && PrivateFolder(runtime))
        return runtime;
    std::string folder = "/tmp/qiv-" + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    return PrivateFolder(folder) ? folder : std::string();
}

std::string Escape(std::u16string_view name) {
    std::string out;
    for (char16_t c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%%%04X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// Opens the lock file with the guard held; the file may be removed and made anew meanwhile by
// a last holder, so the guard counts only on the file that the path still names.
int OpenGuarded(const std::string& path) {
    for (;;) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        struct stat held, named;
        if (!SetLock(fd, F_WRLCK, kGuardByte, true) || fstat(fd, &held) != 0 || held.st_uid != geteuid()) {
            close(fd);
            return -1;
        }
        if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return fd;
        close(fd);
    }
}

}  // namespace

std::string SharedMemoryObjectName(std::u16string_view name) {
    std::string escaped = Escape(name);
    struct stat folder;
    if (escaped.empty() || escaped.size() > kMaxEscapedName || stat(LockFolder().c_str(), &folder) != 0)
        return {};
    // The lock folder's identity is part of the name: the lock files that tie a block to live
    // holders sit there, so sessions (or test runs) with their own runtime folders never share.
    char scope[40];
    std::snprintf(scope, sizeof scope, "%llx.%llx", static_cast<unsigned long long>(folder.st_dev),
                  static_cast<unsigned long long>(folder.st_ino));
    return "/qiv-" + std::to_string(geteuid()) + "-" + scope + "-" + escaped;
}

bool SharedMemory::Begin(std::u16string_view name) {
    Close();
    objectName_ = SharedMemoryObjectName(name);
    std::string folder = LockFolder();
    if (objectName_.empty() || folder.empty())
        return false;
    lockPath_ = folder + "/" + objectName_.substr(1) + ".lock";
    lockFd_ = OpenGuarded(lockPath_);
    return lockFd_ >= 0;
}

void* SharedMemory::Finish(int shmFd, size_t size) {
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shmFd, 0);
    close(shmFd);
    if (address == MAP_FAILED || !SetLock(lockFd_, F_RDLCK, kHolderByte, false)) {
        if (address != MAP_FAILED)
            munmap(address, size);
        Abandon();
        return nullptr;
    }
    address_ = address;
    size_ = size;
    SetLock(lockFd_, F_UNLCK, kGuardByte, false);
    return address_;
}

void SharedMemory::Abandon() {
    if (lockFd_ >= 0) {
        if (!OtherHolderLives(lockFd_)) {
            shm_unlink(objectName_.c_str());
            unlink(lockPath_.c_str());
        }
        close(lockFd_);
    }
    lockFd_ = -1;
}

void* SharedMemory::Create(std::u16string_view name, size_t size, bool mustBeNew, bool* livedAlready) {
    if (livedAlready)
        *livedAlready = false;
    if (size == 0 || !Begin(name)) {
        Abandon();
        return nullptr;
    }
    int shmFd;
    if (OtherHolderLives(lockFd_)) {
        if (livedAlready)
            *livedAlready = true;
        struct stat st;
        shmFd = mustBeNew ? -1 : shm_open(objectName_.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (shmFd >= 0 && (fstat(shmFd, &st) != 0 || st.st_uid != geteuid() || size_t(st.st_size) < size)) {
            close(shmFd);
            shmFd = -1;
        }
    } else {
        // Nobody keeps what may be left under the name by a process that ended.
        shm_unlink(objectName_.c_str());
        shmFd = shm_open(objectName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (shmFd >= 0 && (fchmod(shmFd, 0600) != 0 || ftruncate(shmFd, off_t(size)) != 0)) {
            close(shmFd);
            shmFd = -1;
        }
    }
    if (shmFd < 0) {
        Abandon();
        return nullptr;
    }
    return Finish(shmFd, size);
}

void* SharedMemory::Open(std::u16string_view name) {
    if (!Begin(name) || !OtherHolderLives(lockFd_)) {
        Abandon();
        return nullptr;
    }
    int shmFd = shm_open(objectName_.c_str(), O_RDWR | O_CLOEXEC, 0);
    struct stat st;
    if (shmFd >= 0 && (fstat(shmFd, &st) != 0 || st.st_uid != geteuid() || st.st_size <= 0)) {
        close(shmFd);
        shmFd = -1;
    }
    if (shmFd < 0) {
        Abandon();
        return nullptr;
    }
    return Finish(shmFd, size_t(st.st_size));
}

void SharedMemory::Close() {
    if (address_)
        munmap(address_, size_);
    address_ = nullptr;
    size_ = 0;
    if (lockFd_ >= 0) {
        SetLock(lockFd_, F_WRLCK, kGuardByte, true);
        SetLock(lockFd_, F_UNLCK, kHolderByte, false);
        Abandon();
    }
}

}  // namespace platform
