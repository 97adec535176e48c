/*
 * Copies a library image into an anonymous memory file, seals it and maps it with dlopen through
 * the descriptor's path under /proc/self/fd. The object owns one dlopen handle: Load drops the
 * earlier one first, a move leaves the source empty, and the destructor closes it. Addresses from
 * Symbol hold only while that library stays loaded.
 */
#include "platform/shared_library.h"

#include "platform/descriptor_io.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

SealedLibrary::~SealedLibrary() { Unload(); }

SealedLibrary::SealedLibrary(SealedLibrary&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}

SealedLibrary& SealedLibrary::operator=(SealedLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        module_ = std::exchange(other.module_, nullptr);
    }
    return *this;
}

bool SealedLibrary::Load(const std::vector<uint8_t>& bytes, const std::string& name, std::string& error) {
    // A failed load therefore leaves the object empty, not with the earlier library.
    Unload();
    Descriptor memory(memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (memory.Get() < 0) {
        error = std::string("cannot make a memory file for ") + name + ": " + std::strerror(errno);
        return false;
    }
    // The seals follow the write, which F_SEAL_WRITE would refuse, and precede dlopen, so the
    // mapped bytes cannot change afterwards.
    if (WriteAll(memory.Get(), bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        fcntl(memory.Get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        error = std::string("cannot seal the copy of ") + name + ": " + std::strerror(errno);
        return false;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(memory.Get());
    // RTLD_NOW reports unresolved functions here, not at their first call. The mapping outlives
    // the descriptor, which closes on return.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + name + ": " + (why != nullptr ? why : "unknown reason");
        return false;
    }
    return true;
}

void SealedLibrary::Unload() {
    if (module_ != nullptr)
        dlclose(module_);
    module_ = nullptr;
}

void* SealedLibrary::Symbol(const char* name) const { return module_ != nullptr ? dlsym(module_, name) : nullptr; }

}  // namespace platform
