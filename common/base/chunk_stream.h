#pragma once
// A growable in-memory byte stream held as equal chunks: the collector of output whose length
// is open. Appending never moves bytes already stored.

#include <cstdint>
#include <memory>
#include <vector>

class QivStream {
public:
    explicit QivStream(int chunkSize = 65536);
    QivStream(const QivStream&) = delete;
    QivStream& operator=(const QivStream&) = delete;

    // The owner sets the chunk size before the first append; ignored while the stream holds data.
    void SetChunkSize(int chunkSize);
    int ChunkSize() const { return chunkSize_; }

    // Stores count bytes at the end; does nothing while the stop flag is set. A stream cannot
    // pass 2^31 - 1 bytes (its offsets are 32-bit): a longer one throws std::length_error.
    void Append(const void* src, int count);
    // Copies up to count bytes from the offset; returns how many were copied (0 at or past
    // the end, or for a negative offset).
    int ReadAt(void* dst, int offset, int count) const;
    // Frees every chunk and clears the stop flag.
    void Clear();

    int Size() const { return size_; }
    bool Stopped() const { return stop_; }
    // While set, appends are dropped.
    void SetStop(bool stop) { stop_ = stop; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;  // chunk i starts at i x chunk size
    int chunkSize_;
    int size_ = 0;
    bool stop_ = false;
};
