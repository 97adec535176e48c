#pragma once
// What the fuzz targets share: a cursor that splits one input into fields, a scratch folder for
// readers that take a path, and a check that ends the run when a reader breaks its promise.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzzsupport {

// Fields taken from the front of an input, little-endian; past the end they read as zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Left() const { return size_ - at_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint64_t Number(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(Byte()) << (8 * i);
        return v;
    }
    uint32_t U32() { return uint32_t(Number(4)); }
    uint64_t U64() { return Number(8); }
    // Up to n bytes from the front (fewer when the input ends first).
    std::string_view Take(size_t n) {
        n = std::min(n, Left());
        std::string_view s(reinterpret_cast<const char*>(data_) + at_, n);
        at_ += n;
        return s;
    }
    std::string_view Rest() { return Take(Left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The ceiling the import targets give a book's heap (ImportBudget::SetCeiling), and the most the
// heap's peak growth may pass it by whatever the input decodes to: allocations announced to the
// budget pass unseen by under 1 MiB at this ceiling (the larger of 1 MiB and a 32nd of the room),
// and the heap grows unannounced between two looks at it for a few milliseconds at most (they
// come faster as it nears the ceiling). A book that needs more ends refused (ImportCeilingExceeded).
inline constexpr int64_t kImportCeiling = int64_t(32) << 20;
inline constexpr int64_t kCeilingSlack = int64_t(4) << 20;

// A reader broke its promise: say which, and end the run so that the fuzzer keeps the input.
inline void Check(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

// A folder of this process under the temporary folder, removed when the process ends.
class ScratchFolder {
public:
    static const std::string& Path() {
        static ScratchFolder folder;
        return folder.path_;
    }
    // Writes the bytes to a file of that name in the folder; its path.
    static std::string Write(const std::string& name, std::string_view bytes) {
        const std::string path = Path() + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        Check(bool(out), "the scratch file can be written");
        return path;
    }

private:
    ScratchFolder() {
        std::error_code ignored;
        const auto shm = std::filesystem::path("/dev/shm");
        const auto base = std::filesystem::is_directory(shm, ignored) ? shm : std::filesystem::temp_directory_path();
        std::string pattern = (base / "qivfuzz.XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path_;
};

}  // namespace fuzzsupport
