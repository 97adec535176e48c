#pragma once
// The two HA coders: the sliding-dictionary coder (method 1) and the order-4 context model
// (method 2), each decoding through HA's arithmetic decoder from a member's data. Both end at
// their end symbol; output past `size` bytes, or data that no encoder writes, throws
// ArchiveFormatError.

#include <cstdint>

#include "common/files/cached_file.h"
#include "import/archives/archive_member.h"

using HaSink = ArchiveByteSink;

// The arithmetic decoder: 16-bit high, low and code value, bits from the member's data (bytes
// past it read as all ones, the two start bytes as zero).
class HaArithmeticDecoder {
public:
    HaArithmeticDecoder(QivFile& file, int64_t cursor, int64_t length);
    void Start();
    // The value in [0, total) that the code value points at.
    uint32_t Threshold(uint32_t total);
    // Narrows the range to [low, high) of total.
    void Take(uint32_t low, uint32_t high, uint32_t total);

private:
    int NextByte();
    int NextBit();

    QivFile& file_;
    int64_t cursor_;
    int64_t end_;
    uint16_t high_ = 0xFFFF;
    uint16_t low_ = 0;
    uint16_t value_ = 0;
    uint16_t bits_ = 0;
};

// Returns the number of bytes produced (at most size; reaching more throws).
int64_t DecodeHaDictionary(HaArithmeticDecoder& in, int64_t size, HaSink sink, void* user);
int64_t DecodeHaContextModel(HaArithmeticDecoder& in, int64_t size, HaSink sink, void* user);
