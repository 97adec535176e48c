/*
 * Makes the two key set-ups of a book container, one from a large table computed from a fixed
 * seed, one from a short constant key. Changing the seed or the generator changes the table, and
 * with it the key for existing files.
 */
#include "catalogue/book_file_keys.h"

#include <memory>

#include "common/containers/container.h"
#include "common/files/format_constants.h"
#include "common/base/little_endian.h"

namespace {

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::unique_ptr<uint8_t[]> BuildBookKeyTable() {
    auto table = std::make_unique<uint8_t[]>(size_t(kBookKeyTableSize));
    uint64_t state = kBookKeyTableSeed;
    // Each step fills 8 bytes, 32768 steps in all; a table size that is no multiple of 8 would
    // make the last write run past the end.
    for (int64_t i = 0; i < kBookKeyTableSize; i += 8) {
        PutLE64(table.get() + i, SplitMix64(state));
    }
    return table;
}

}  // namespace

const uint8_t* BookKeyTable() {
    // Initialised once, even when several threads make the first call together.
    static const std::unique_ptr<uint8_t[]> table = BuildBookKeyTable();
    return table.get();
}

QivContainerSecurity* CreateBookSecurity(QivContainer& container) {
    return container.CreateSecurityFromTable(BookKeyTable(), kBookKeyTableSize, kBookSecuritySegment);
}

QivContainerSecurity* CreateTextSecurity(QivContainer& container) {
    return container.CreateSecurity(kBookTextKey, int(sizeof kBookTextKey), kBookSecuritySegment);
}
