#pragma once
// Named shared memory over POSIX shared memory. Names are per user and the blocks private to the
// user (mode 0600). A block lives while some object holds it: each holder keeps a shared lock on a
// lock file in the user's runtime folder, so a process that crashed holds nothing, and the next
// creation starts afresh instead of finding a block that nobody keeps. The last holder to close
// removes the block.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory() { Close(); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Maps size bytes of the block under the name for reading and writing. A block that lives
    // already is used unchanged (it must hold at least size bytes); otherwise a new one filled
    // with zeros is made. With mustBeNew a living block is a failure. Null on failure.
    // livedAlready, when given, tells whether a living block was found (also when that made
    // the call fail), as Windows reports ERROR_ALREADY_EXISTS for a mapping.
    void* Create(std::u16string_view name, size_t size, bool mustBeNew = false, bool* livedAlready = nullptr);
    // Maps the whole living block under the name; null when none lives.
    void* Open(std::u16string_view name);
    void Close();

    void* Address() const { return address_; }
    size_t Size() const { return size_; }

private:
    bool Begin(std::u16string_view name);
    void* Finish(int shmFd, size_t size);
    void Abandon();

    int lockFd_ = -1;
    void* address_ = nullptr;
    size_t size_ = 0;
    std::string objectName_;
    std::string lockPath_;
};

// The system object name of a shared block (per user and per runtime folder; characters outside
// a safe set escaped). Empty when the name is too long for the system.
std::string SharedMemoryObjectName(std::u16string_view name);

}  // namespace platform
