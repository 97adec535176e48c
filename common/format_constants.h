#pragma once
// Format constants: the fixed values that the program's own files depend on (the scramble
// generator's parameters and the seeds of check values and seals). They make check values
// and obfuscation reproducible; they are not secrets and protect nothing. Changing any of
// them makes every file written before unreadable, so they never change.

#include "common/scrambler.h"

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
