#pragma once
// QivLZX decodes LZX streams, the compression of the "MSCompressed" sections of CHM and LIT
// files: verbatim, aligned-offset and uncompressed blocks over a window of 2^15..2^21 bytes, with
// the E8 call translation. One call produces any number of 32768-byte frames. The reader of a
// container drives it: LzxInitFailed before a stream, LzxReset at each reset point the container
// records, LzxDecompressFailed for each piece of output.
//
// The bit reader gives zero bits past the end of the input, so callers owe no slack bytes; the
// window is allocated in LzxInitFailed only, never while decoding.

#include <cstdint>
#include <memory>

// The bit reader of one call: a 32-bit buffer read from its top, refilled by 16-bit
// little-endian words. `at` may run past `size`; bytes there read as zero.
struct LzxBits {
    uint32_t buffer = 0;
    int count = 0;
    const uint8_t* input = nullptr;
    uint32_t size = 0;
    uint32_t at = 0;
};

class QivLZX {
public:
    static constexpr int kMinWindowBits = 15;
    static constexpr int kMaxWindowBits = 21;
    static constexpr uint32_t kFrameSize = 32768;
    // No stream gives more bytes than this per byte of it: a match of at most 257 bytes takes
    // two bits at the least (a main and a length code of one bit each).
    static constexpr uint64_t kMaxExpansion = 257 * 8 / 2;

    QivLZX() = default;
    QivLZX(const QivLZX&) = delete;
    QivLZX& operator=(const QivLZX&) = delete;

    // Prepares a stream with a window of 2^bits bytes; true when bits is outside 15..21 or the
    // window cannot be allocated. A larger window of an earlier call is kept and reused.
    bool LzxInitFailed(int bits);
    // A reset point: trees, repeated offsets and the stream header start over; the window, its
    // position, the call count and the translation position stay.
    void LzxReset();
    // Decodes exactly outputLength bytes; true on any failure (the stream is then to be
    // discarded: LzxInitFailed and LzxReset before decoding again).
    bool LzxDecompressFailed(const uint8_t* input, uint32_t inputLength, uint8_t* output, int32_t outputLength);

    // A decode that starts at a reset point inside a stream takes the call count and translation
    // position a pass from the stream's start has there.
    void LzxSetStreamPosition(uint32_t calls, int32_t translationPosition) {
        callCount_ = calls;
        translationPosition_ = translationPosition;
    }

    // A canonical Huffman decode table: 0 built, 1 when the lengths over-subscribe the code space
    // or leave it incomplete while some length is non-zero.
    static int LzxMakeDecodeTable(unsigned symbols, unsigned directBits, const uint8_t* lengths, uint16_t* table,
                                  unsigned tableSize);
    // Reads the lengths of symbols first..last-1 as deltas through a freshly read pretree:
    // 0 done, 202 the pretree cannot be built, 302 an invalid pretree code.
    int LzxReadLengths(uint8_t* lengths, unsigned first, unsigned last, LzxBits& bits);

    uint32_t WindowSize() const { return windowSize_; }
    uint32_t AllocatedSize() const { return allocatedSize_; }
    unsigned PositionSlots() const { return positionSlots_; }
    unsigned MainElements() const { return mainElements_; }
    uint32_t CallCount() const { return callCount_; }
    int32_t TranslationPosition() const { return translationPosition_; }

private:
    static constexpr unsigned kPretreeSymbols = 20, kPretreeBits = 6;
    static constexpr unsigned kMainSymbols = 656, kMainBits = 12;
    static constexpr unsigned kLengthSymbols = 250, kLengthBits = 12;
    static constexpr unsigned kAlignedSymbols = 8, kAlignedBits = 7;
    static constexpr unsigned kLengthSlack = 64;  // a run code may write past the range read

    bool ReadBlockHeaderFailed(LzxBits& bits);
    bool DecodeRunFailed(LzxBits& bits, uint32_t run);
    bool DecodeMatchFailed(LzxBits& bits, unsigned symbol, uint32_t runEnd);
    void Restart();
    void Translate(uint8_t* output, int32_t length);

    uint32_t positionBase_[51] = {};
    uint8_t extraBits_[52] = {};
    std::unique_ptr<uint8_t[]> window_;
    uint32_t windowSize_ = 0;
    uint32_t allocatedSize_ = 0;
    uint32_t r0_ = 1, r1_ = 1, r2_ = 1;
    bool headerRead_ = false;
    uint32_t callCount_ = 0;
    int32_t blockRemaining_ = 0;
    unsigned positionSlots_ = 0;
    unsigned mainElements_ = 0;
    unsigned blockType_ = 0;
    int32_t translationPosition_ = 0;
    bool translationStarted_ = false;
    uint32_t windowPosition_ = 0;
    uint32_t blockLength_ = 0;
    int32_t translationSize_ = 0;

    uint16_t pretreeTable_[(1 << kPretreeBits) + 2 * kPretreeSymbols] = {};
    uint8_t pretreeLengths_[kPretreeSymbols + kLengthSlack] = {};
    uint16_t mainTable_[(1 << kMainBits) + 2 * kMainSymbols] = {};
    uint8_t mainLengths_[kMainSymbols + kLengthSlack] = {};
    uint16_t lengthTable_[(1 << kLengthBits) + 2 * kLengthSymbols] = {};
    uint8_t lengthLengths_[kLengthSymbols + kLengthSlack] = {};
    uint16_t alignedTable_[(1 << kAlignedBits) + 2 * kAlignedSymbols] = {};
    uint8_t alignedLengths_[kAlignedSymbols + kLengthSlack] = {};
};
