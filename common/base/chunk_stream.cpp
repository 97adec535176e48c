/*
 * Keeps appended bytes in chunks of one size and turns a flat offset into a chunk number and a
 * place inside it by dividing. That works because every chunk but the last is full, so the chunk
 * size must stay fixed while chunks exist.
 */
#include "common/base/chunk_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

QivStream::QivStream(int chunkSize) : chunkSize_(chunkSize > 0 ? chunkSize : 65536) {}

void QivStream::SetChunkSize(int chunkSize) {
    if (size_ == 0 && chunks_.empty() && chunkSize > 0)
        chunkSize_ = chunkSize;
}

void QivStream::Append(const void* src, int count) {
    if (stop_ || count <= 0)
        return;
    // Tested by subtraction, as size_ + count could itself overflow; a refused append has stored
    // nothing yet.
    if (count > INT_MAX - size_)
        throw std::length_error("memory stream longer than 2 GiB");
    auto* from = static_cast<const uint8_t*>(src);
    while (count > 0) {
        // An empty stream counts as a full chunk, so both cases allocate below. With chunks of 4
        // and size 10, used is 10 - 2 x 4 = 2.
        int used = chunks_.empty() ? chunkSize_ : size_ - int(chunks_.size() - 1) * chunkSize_;
        if (used == chunkSize_) {
            chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size_t(chunkSize_)));
            used = 0;
        }
        int take = std::min(chunkSize_ - used, count);
        std::memcpy(chunks_.back().get() + used, from, size_t(take));
        from += take;
        count -= take;
        size_ += take;
    }
}

int QivStream::ReadAt(void* dst, int offset, int count) const {
    if (offset < 0 || offset >= size_ || count <= 0)
        return 0;
    int total = std::min(count, size_ - offset);
    auto* to = static_cast<uint8_t*>(dst);
    for (int copied = 0; copied < total;) {
        int at = offset + copied;
        int inside = at % chunkSize_;
        int take = std::min(total - copied, chunkSize_ - inside);
        std::memcpy(to + copied, chunks_[size_t(at / chunkSize_)].get() + inside, size_t(take));
        copied += take;
    }
    return total;
}

void QivStream::Clear() {
    while (!chunks_.empty())
        chunks_.pop_back();  // last first
    size_ = 0;
    stop_ = false;
}
