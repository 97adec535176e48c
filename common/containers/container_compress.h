#pragma once
// bzip2 as the container uses it: buffer-to-buffer calls, the block size chosen from the data
// length and never above the level, verbosity 0, work factor 30, small-memory mode off.

#include <cstdint>

// At most this many worker threads of a container compress its clusters.
constexpr int kMaxPackWorkers = 6;

// Block size 1 .. 9 for n bytes at level 1 .. 9: min(level, ceil(n / 100000) limited to 1 .. 9).
int ContainerBlockSize(uint32_t n, int level);

// Room for the stored form of n bytes: the bzip2 worst case, the salt and the check bytes.
uint32_t ContainerPackCapacity(uint32_t n, int checkLength);

// Compresses n bytes at the level into dst (capacity from ContainerPackCapacity). Returns the
// compressed length, or 0 when the level is 0 or the result is not smaller than n (store raw).
// A failure of bzip2 raises QivContainerError with failSite.
uint32_t ContainerCompress(const uint8_t* src, uint32_t n, int level, uint8_t* dst, uint32_t dstCapacity,
                           int failSite);

// A function of ContainerCompress's kind.
using ContainerPackFn = uint32_t (*)(const uint8_t* src, uint32_t n, int level, uint8_t* dst, uint32_t dstCapacity,
                                     int failSite);

// Decompresses a whole bzip2 stream of n bytes into dst; true when it decodes to exactly
// expected bytes (never more than capacity are written).
bool ContainerDecompress(const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t capacity, uint32_t expected);
