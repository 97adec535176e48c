#pragma once
// The static-Huffman sliding-window coding that ARJ (methods 1 to 3) and LZH (-lh4-, -lh5-)
// share, and ARJ's fast method 4 on the same bit input. Every count, length, offset and tree
// node read from the data is checked: a violation throws ArchiveFormatError.

#include <cstdint>
#include <vector>

#include "common/files/cached_file.h"
#include "import/archives/archive_member.h"

// Bits from an archive's member data: a 16-bit window W refilled from a reserve byte, reading at
// most `left` bytes from the cursor (zeros after them).
class LzhBitInput {
public:
    LzhBitInput(QivFile& file, int64_t cursor, int64_t left);
    // W = 0, then 16 bits shifted in.
    void Start();
    void Shift(int n);
    int Take(int n);
    uint16_t Window() const { return window_; }

private:
    uint8_t NextByte();

    QivFile& file_;
    int64_t cursor_;
    int64_t left_;
    uint8_t buffer_[4096];
    int bufferFill_ = 0;
    int bufferPos_ = 0;
    uint16_t window_ = 0;
    uint8_t reserve_ = 0;
    int reserveBits_ = 0;
};

// Where decoded bytes go: whole windows and the rest at the end.
using LzhSink = ArchiveByteSink;

struct LzhShape {
    int windowSize;   // ARJ 26624, LZH 16384
    int offsetCount;  // offset symbols: ARJ 17, LZH 14
    int offsetWidth;  // bits of the offset-length count: ARJ 5, LZH 4
    const char* module;
};

// Decodes exactly `size` bytes (a match that runs past it is cut) into the sink.
void DecodeLzhHuffman(LzhBitInput& in, const LzhShape& shape, int64_t size, LzhSink sink, void* user);
// ARJ method 4.
void DecodeArjFast(LzhBitInput& in, int64_t size, LzhSink sink, void* user);
