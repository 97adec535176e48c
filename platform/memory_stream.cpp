/*
 * Keeps a byte vector and a position that each method leaves within 0 .. Size(), so a copy at the
 * position never starts past the end.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

void MemoryStream::SetPosition(int64_t position) {
    position_ = std::clamp<int64_t>(position, 0, Size());
}

void MemoryStream::SetSize(int64_t size) {
    bytes_.resize(size_t(std::max<int64_t>(size, 0)));
    position_ = std::min(position_, Size());
}

int64_t MemoryStream::Write(const void* data, int64_t n) {
    if (n <= 0)
        return 0;
    // With 10 bytes held and the position at 8, writing 5 grows the stream to 13; writing 2
    // overwrites in place.
    if (position_ + n > Size())
        bytes_.resize(size_t(position_ + n));
    std::memcpy(bytes_.data() + position_, data, size_t(n));
    position_ += n;
    return n;
}

int64_t MemoryStream::Read(void* data, int64_t n) {
    // A negative n reads nothing.
    n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(n, 0));
    if (n > 0)
        std::memcpy(data, bytes_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

void MemoryStream::Clear() {
    bytes_.clear();
    position_ = 0;
}

}  // namespace platform
