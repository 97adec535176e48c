/*
 * Maps a regular, non-empty file read-only and hands it out under shared ownership; the last
 * owner's release unmaps it.
 */
#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace platform {

std::shared_ptr<const MappedFile> MappedFile::Map(FileHandle handle) {
    struct stat st{};
    // mmap refuses a length of 0, so an empty file ends here with null.
    if (handle == kInvalidHandle || fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return nullptr;
    const size_t size = size_t(st.st_size);
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, handle, 0);
    if (data == MAP_FAILED)
        return nullptr;
    return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const uint8_t*>(data), size));
}

MappedFile::~MappedFile() {
    munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace platform
