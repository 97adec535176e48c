/*
 * Unpacks run lists and transliteration rows into tables with one entry per UTF-16 unit. The run
 * structs stand before the included data, which needs them, and the expanders after it, since
 * their results are computed from it. constinit makes the build fail if a table cannot be computed
 * at compile time.
 */
#include "common/text/char_tables.h"

#include <span>

namespace {

// Each unit start + j * step (j < count) maps to itself plus delta, modulo 65536.
struct CaseRun {
    uint16_t start;
    uint8_t count;
    uint8_t step;
    uint16_t delta;
};

// count units from start carry value.
struct ClassRun {
    uint8_t value;
    uint8_t count;
    uint16_t start;
};

}  // namespace

#include "common/text/char_tables_data.inc"

namespace {

constexpr std::array<char16_t, 65536> ExpandCaseRuns(std::span<const CaseRun> runs) {
    // Starts as the identity, so a unit that no run covers maps to itself.
    std::array<char16_t, 65536> map{};
    for (unsigned u = 0; u < 65536; ++u)
        map[u] = char16_t(u);
    for (const CaseRun& run : runs) {
        for (unsigned j = 0; j < run.count; ++j) {
            const unsigned u = (run.start + j * run.step) & 0xFFFF;
            // The sum wraps, so a delta of 65535 means minus one: 0x0101 becomes 0x0100.
            map[u] = char16_t((u + run.delta) & 0xFFFF);
        }
    }
    return map;
}

constexpr std::array<uint8_t, 65536> ExpandClassRuns(std::span<const ClassRun> runs) {
    std::array<uint8_t, 65536> flags{};
    for (const ClassRun& run : runs)
        for (unsigned j = 0; j < run.count; ++j)
            flags[run.start + j] = run.value;
    return flags;
}

constexpr std::array<uint16_t, 65536> ExpandTranslit() {
    std::array<uint16_t, 65536> index{};
    for (unsigned m = 0; TranslitTable[m].upper != 0 || TranslitTable[m].lower != 0; ++m) {
        // Rows are stored plus one, leaving 0 for "no row"; the test keeps a missing twin from
        // writing entry 0.
        if (TranslitTable[m].upper)
            index[TranslitTable[m].upper] = uint16_t(m + 1);
        if (TranslitTable[m].lower)
            index[TranslitTable[m].lower] = uint16_t(m + 1);
    }
    return index;
}

}  // namespace

constinit const std::array<char16_t, 65536> UpperMap = ExpandCaseRuns(kUpperRuns);
constinit const std::array<char16_t, 65536> LowerMap = ExpandCaseRuns(kLowerRuns);
constinit const std::array<uint8_t, 65536> CharClassFlags = ExpandClassRuns(kClassRuns);
constinit const std::array<uint16_t, 65536> TranslitIndex = ExpandTranslit();
