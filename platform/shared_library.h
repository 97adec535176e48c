#pragma once
// A shared library mapped from bytes the caller has checked: the bytes go into a sealed
// anonymous memory file that is loaded through its descriptor, so no file swapped in at the
// library's path after the check is ever run.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class SealedLibrary {
public:
    SealedLibrary() = default;
    ~SealedLibrary();
    SealedLibrary(SealedLibrary&& other) noexcept;
    SealedLibrary& operator=(SealedLibrary&& other) noexcept;
    SealedLibrary(const SealedLibrary&) = delete;
    SealedLibrary& operator=(const SealedLibrary&) = delete;

    // Loads the library held in bytes; false with the reason in error when it cannot.
    bool Load(const std::vector<uint8_t>& bytes, const std::string& name, std::string& error);
    void Unload();
    bool IsLoaded() const { return module_ != nullptr; }
    // Null when the library has no such symbol.
    void* Symbol(const char* name) const;

private:
    void* module_ = nullptr;
};

}  // namespace platform
