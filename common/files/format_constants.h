#pragma once
// Format constants: the fixed values that the program's own files depend on (the scramble
// generator's parameters and the seeds of check values and seals). They make check values
// and obfuscation reproducible; they are not secrets and protect nothing. Changing any of
// them makes every file written before unreadable, so they never change.

#include <cstdint>

#include "common/base/extended_real.h"

// The seeded generator behind BuildScrambleTable: the start value of its second state value
// (about 0.121) and the increment added to it on every step (about 7.5e-12).
inline constexpr QivExtended kScrambleGeneratorStart{0xf7af7ae1395966ceULL, 0x3FFB};
inline constexpr QivExtended kScrambleGeneratorStep{0x83a4ab388b10ce85ULL, 0x3FDA};

// Digest seeds of sealed option files: the current one marks the binary record form, the older
// one the older form.
inline constexpr QivExtended kOptionFileSeed{0xb92f165d396413dfULL, 0x3FFE};
inline constexpr QivExtended kOptionFileSeedOlder{0xcc247d619be0993cULL, 0x3FFE};

// Seed of the check table of the containers inside book files.
inline constexpr QivExtended kBookContainerCheckSeed{0x850f9cea997da1c4ULL, 0x3FFE};

// Seed of the book key table, the 262144-byte table behind the enciphering of a book file's
// directory, "Info" and "PubInfo" (expanded by a splitmix64 sequence).
inline constexpr uint64_t kBookKeyTableSeed = 0x6a1c3e5b9d207f48ULL;

// Key of the enciphering of a book file's text entries ("Text", "Index", "IndexRaw", "Images",
// "Original", "Options"); the same for every book file.
inline constexpr unsigned char kBookTextKey[16] = {0x4c, 0x75, 0x6d, 0x69, 0x76, 0x65, 0x78, 0x2d,
                                                   0x54, 0x65, 0x78, 0x74, 0x2d, 0x31, 0x2e, 0x30};

// The key table of language files: this text, repeated with its terminating zero byte to 262144
// bytes, then scrambled under the seed.
inline constexpr char kLanguageKeyText[] = "Lumivexaranthos language module 1.0";
inline constexpr QivExtended kLanguageKeySeed{0xa7d3c1e95b2f4068ULL, 0x3FFE};

// Seed of the check table of the containers inside language files.
inline constexpr QivExtended kLanguageContainerCheckSeed{0xe4b1963c5a0d7f21ULL, 0x3FFE};

// Seed of the keyed digest that identifies the one build of the MP3 encoder library the program
// accepts (its size and digest are written into the program when it is built).
inline constexpr QivExtended kEncoderLibrarySeed{0xd35b8e07a16c4f92ULL, 0x3FFE};
