/*
 * Packs and unpacks single buffers with bzip2. A packing result of 0 means that the caller should
 * keep the plain bytes, while a bzip2 error throws with the caller's check number. Unpacking
 * reports failure by its return value instead.
 */
#include "common/container_compress.h"

#include <bzlib.h>

#include <algorithm>

#include "common/container_error.h"

namespace {
constexpr int kVerbosity = 0;
constexpr int kWorkFactor = 30;
constexpr int kSmallMemory = 0;
}  // namespace

int ContainerBlockSize(uint32_t n, int level) {
    // Rounds up to units of 100000 bytes, in 64 bits so that the sum cannot wrap: 250000 bytes
    // give 3, and a level of 9 is lowered to 3.
    const uint64_t v = std::clamp<uint64_t>((uint64_t(n) + 99999) / 100000, 1, 9);
    return int(std::min<uint64_t>(uint64_t(level), v));
}

uint32_t ContainerPackCapacity(uint32_t n, int checkLength) {
    return n + n / 64 + uint32_t(checkLength) + 608;
}

uint32_t ContainerCompress(const uint8_t* src, uint32_t n, int level, uint8_t* dst, uint32_t dstCapacity,
                           int failSite) {
    if (level <= 0 || n == 0)
        return 0;
    unsigned destLen = dstCapacity;
    // bzip2 takes non-const pointers but only reads the source.
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(dst), &destLen,
                                            const_cast<char*>(reinterpret_cast<const char*>(src)), n,
                                            ContainerBlockSize(n, level), kVerbosity, kWorkFactor);
    if (rc != BZ_OK)
        throw QivContainerError(failSite);
    // Output that is not smaller than the source counts as not packed.
    return destLen < n ? destLen : 0;
}

bool ContainerDecompress(const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t capacity, uint32_t expected) {
    if (expected > capacity)
        return false;
    // Limits bzip2 to the expected length: longer output fails there, shorter output fails the
    // comparison below.
    unsigned destLen = expected;
    const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(dst), &destLen,
                                              const_cast<char*>(reinterpret_cast<const char*>(src)), n,
                                              kSmallMemory, kVerbosity);
    return rc == BZ_OK && destLen == expected;
}
