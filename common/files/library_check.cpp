/*
 * Computes one keyed digest over a whole byte buffer.
 */
#include "common/files/library_check.h"

#include "common/files/format_constants.h"
#include "common/files/scrambler.h"

#include <algorithm>

std::vector<uint8_t> LibraryFileDigest(const uint8_t* bytes, size_t count) {
    QivCrypt crypt;
    BuildScrambleTable(crypt, kEncoderLibrarySeed);
    KeyedDigestInit(crypt, kLibraryDigestBytes, 3);
    constexpr size_t kStep = size_t(1) << 20;
    // KeyedDigestUpdate takes an int count, so large input goes in steps of 1 MiB: 2.5 MiB is fed
    // as 1, 1 and 0.5.
    for (size_t at = 0; at < count; at += kStep)
        KeyedDigestUpdate(crypt, bytes + at, int(std::min(kStep, count - at)));
    return KeyedDigestFinal(crypt);
}
