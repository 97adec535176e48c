#pragma once
// QivExtended, an 80-bit extended-precision value in its stored form.

#include <cstdint>

// An 80-bit extended-precision value as stored: 64-bit mantissa (explicit leading bit) and a
// 16-bit word with the sign in bit 15 and the biased exponent below.
struct QivExtended {
    uint64_t mantissa = 0;
    uint16_t signExponent = 0;
};

// Converts to the machine's extended type (x87 80-bit; the build requires it).
long double QivExtendedToLongDouble(QivExtended value);
