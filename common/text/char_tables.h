#pragma once
// The four character tables, indexed by a UTF-16 code unit: the simple upper- and lower-case
// mappings and the class flags of Unicode 5.1.0, and the transliteration row of each unit.
//
// They are constant data, computed by the compiler from the run lists that
// tools/gen_char_tables.py writes: complete before any code runs, never written, and safe to
// read from any thread. There is nothing to build or initialise at start-up.

#include <array>
#include <cstdint>

// Class flag bits (from the general category).
constexpr uint8_t kCharLetter = 1;    // L*, and the combining marks Mn, Me
constexpr uint8_t kCharDigit = 2;     // N*
constexpr uint8_t kCharUpper = 4;     // Lu, Lt
constexpr uint8_t kCharLower = 8;     // Ll
constexpr uint8_t kCharPunct = 16;    // P*, Sc
constexpr uint8_t kCharDash = 32;     // Pc, Pd
constexpr uint8_t kCharMark = 128;    // Mn, Me

// Ranges that UnicodeData.txt gives by a First and a Last line (CJK ideographs, Hangul
// syllables) are flagged at those two code points only; the units between have flags 0.
extern const std::array<char16_t, 65536> UpperMap;
extern const std::array<char16_t, 65536> LowerMap;
extern const std::array<uint8_t, 65536> CharClassFlags;
// 0 for a unit without transliteration, else the 1-based number of its row in TranslitTable.
extern const std::array<uint16_t, 65536> TranslitIndex;

struct TranslitRow {
    char16_t upper;        // the unit, or the upper-case one of a pair
    char16_t lower;        // its lower-case twin, 0 when none
    const char* spelling;  // ASCII; upper-case for a pair
};
// Ends with a row whose two units are 0.
extern const TranslitRow TranslitTable[];

// A letter or digit, throughout the program.
inline bool IsLetterOrDigit(char16_t unit) {
    return (CharClassFlags[unit] & (kCharLetter | kCharDigit)) != 0;
}
