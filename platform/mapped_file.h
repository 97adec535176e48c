#pragma once
// A whole file mapped read-only into memory: its bytes are read in place, from the page cache
// the system shares between the processes that read the file, and only the pages looked at are
// ever read. The mapping goes with the object.
//
// A mapped file must not be cut short while it is mapped (its pages past the new end could
// then no longer be read): map only files that are replaced by renaming a new file over them,
// as installed data files are.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/files.h"

namespace platform {

class MappedFile {
public:
    // The whole file of the handle (open for reading), its pages read ahead; null when it is
    // empty or cannot be mapped. The handle stays the caller's and may be closed at once.
    static std::shared_ptr<const MappedFile> Map(FileHandle handle);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const uint8_t> Bytes() const { return {data_, size_}; }

private:
    MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    const uint8_t* data_;
    size_t size_;
};

}  // namespace platform
