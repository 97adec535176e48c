#pragma once
// A growable byte stream in memory with a position: writes land at the position and extend the
// stream as needed; reads stop at the end.

#include <cstdint>
#include <vector>

namespace platform {

class MemoryStream {
public:
    int64_t Size() const { return int64_t(bytes_.size()); }
    int64_t Position() const { return position_; }
    // Clamped to 0 .. Size().
    void SetPosition(int64_t position);
    // Cuts or extends (with zero bytes); the position stays inside.
    void SetSize(int64_t size);
    // Writes n bytes at the position and moves past them; returns n.
    int64_t Write(const void* data, int64_t n);
    // Reads up to n bytes from the position; returns how many.
    int64_t Read(void* data, int64_t n);
    void Clear();

    const uint8_t* Data() const { return bytes_.data(); }
    uint8_t* Data() { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

}  // namespace platform
