/*
 * Decodes LZX input into a circular window and copies each finished run to the caller's buffer.
 * LzxDecompressFailed takes runs of the smaller of the block's rest and the output still wanted;
 * ReadBlockHeaderFailed opens the next block and builds its Huffman tables, and DecodeRunFailed
 * fills the window, with DecodeMatchFailed for the matches. Window, code lengths, repeated offsets
 * and an unfinished block carry over between calls, while the bit reader starts afresh with each
 * call's input. LzxInitFailed has to succeed first, as it provides the window and the slot tables.
 */
#include "import/documents/qiv_lzx.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/base/little_endian.h"

namespace {

constexpr int kReadLengthsPretreeBroken = 202;
constexpr int kReadLengthsBadCode = 302;
constexpr unsigned kBlockVerbatim = 1, kBlockAligned = 2, kBlockUncompressed = 3;
constexpr int32_t kTranslationCallLimit = 32768;

uint8_t InputByte(const LzxBits& bits, uint32_t at) { return at < bits.size ? bits.input[at] : 0; }

// At least n (up to 17) bits in the buffer; past the input the words are zero.
void Ensure(LzxBits& bits, int n) {
    while (bits.count < n) {
        const uint32_t word = uint32_t(InputByte(bits, bits.at)) | uint32_t(InputByte(bits, bits.at + 1)) << 8;
        // A new word goes right below the bits still held: with 5 bits left it is shifted by 11.
        // The count is at most 16 here because n stops at 17, so the shift is never negative.
        bits.buffer |= word << (16 - bits.count);
        bits.count += 16;
        bits.at += 2;
    }
}

// n must be at least 1, as a shift by 32 is undefined; Read answers n == 0 itself.
uint32_t Peek(const LzxBits& bits, int n) { return bits.buffer >> (32 - n); }

void Remove(LzxBits& bits, int n) {
    bits.buffer = n >= 32 ? 0 : bits.buffer << n;
    bits.count -= n;
}

uint32_t Read(LzxBits& bits, int n) {
    if (n == 0) return 0;
    Ensure(bits, n);
    const uint32_t v = Peek(bits, n);
    Remove(bits, n);
    return v;
}

// One symbol through a decode table: direct lookup of the top bits, a tree walk for longer codes.
bool DecodeSymbol(LzxBits& bits, const uint16_t* table, const uint8_t* lengths, unsigned directBits,
                  unsigned symbols, unsigned& symbol) {
    Ensure(bits, 16);
    unsigned i = table[Peek(bits, int(directBits))];
    if (i >= symbols) {
        // An entry at or above the symbol count is a tree node, not a symbol. The walk goes on
        // with the first bit after the direct ones: with 12 direct bits the mask starts at 1 << 20
        // and is halved to the 13th bit from the top before its first use.
        uint32_t mask = uint32_t(1) << (32 - directBits);
        do {
            mask >>= 1;
            if (mask == 0) return false;
            i = (i << 1) | ((bits.buffer & mask) ? 1 : 0);
            i = table[i];
        } while (i >= symbols);
    }
    symbol = i;
    const int length = lengths[i];
    if (length > bits.count) return false;  // a code longer than the bits it was looked up by
    Remove(bits, length);
    return true;
}

}  // namespace

bool QivLZX::LzxInitFailed(int bits) {
    if (bits < kMinWindowBits || bits > kMaxWindowBits) return true;
    const uint32_t size = uint32_t(1) << bits;
    // A window that is too small goes before the larger one is requested; if that allocation fails
    // there is no window, and LzxDecompressFailed refuses to run.
    if (allocatedSize_ < size && window_) {
        window_.reset();
        allocatedSize_ = 0;
    }
    if (!window_) {
        // Zeroed: a stream's first matches may read before anything was written.
        window_.reset(new (std::nothrow) uint8_t[size]());
        if (!window_) return true;
        allocatedSize_ = size;
    }
    windowSize_ = size;

    // Extra offset bits per slot: none for slots 0 to 3, then one more for each pair (slots 4 and
    // 5 have 1, slots 6 and 7 have 2), up to 17 from slot 36 on.
    unsigned extra = 0;
    for (unsigned slot = 0; slot < 52; slot += 2) {
        extraBits_[slot] = uint8_t(extra);
        extraBits_[slot + 1] = uint8_t(extra);
        if (slot != 0 && extra < 17) ++extra;
    }
    // Each slot starts where the one before it ends: 0, 1, 2, 3, 4, 6, 8, 12, 16 and so on.
    uint32_t base = 0;
    for (unsigned slot = 0; slot < 51; ++slot) {
        positionBase_[slot] = base;
        base += uint32_t(1) << extraBits_[slot];
    }
    // Enough slots for the bases to reach the window size. The largest window has 50 slots, so 256
    // + 8 * 50 = 656 main elements, which is kMainSymbols.
    positionSlots_ = bits == 20 ? 42 : bits == 21 ? 50 : unsigned(2 * bits);
    mainElements_ = 256 + 8 * positionSlots_;

    r0_ = r1_ = r2_ = 1;
    headerRead_ = false;
    callCount_ = 0;
    blockRemaining_ = 0;
    blockType_ = 0;
    translationPosition_ = 0;
    translationStarted_ = false;
    windowPosition_ = 0;
    std::memset(mainLengths_, 0, sizeof mainLengths_);
    std::memset(lengthLengths_, 0, sizeof lengthLengths_);
    return false;
}

// blockRemaining_ stays as it is: with bytes of a block left, the cleared type makes
// DecodeRunFailed fail, so a reset belongs between blocks. The cleared type also keeps the next
// header read from skipping a pad byte of an earlier uncompressed block.
void QivLZX::LzxReset() {
    blockType_ = 0;
    blockLength_ = 0;
    headerRead_ = false;
    r0_ = r1_ = r2_ = 1;
    std::memset(mainLengths_, 0, kMainSymbols);
    std::memset(lengthLengths_, 0, kLengthSymbols);
}

// Unlike LzxReset this leaves the block type and length alone, since the header read that calls it
// sets both right after.
void QivLZX::Restart() {
    headerRead_ = false;
    std::memset(mainLengths_, 0, kMainSymbols);
    std::memset(lengthLengths_, 0, kLengthSymbols);
    r0_ = r1_ = r2_ = 1;
}

// Codes are handed out by rising length, then by symbol number. A code of up to directBits bits
// fills every entry that starts with it: with 6 direct bits, a 2-bit code fills 16 of the 64
// entries.
int QivLZX::LzxMakeDecodeTable(unsigned symbols, unsigned directBits, const uint8_t* lengths, uint16_t* table,
                               unsigned tableSize) {
    const uint32_t tableMask = uint32_t(1) << directBits;
    uint32_t position = 0;
    uint32_t bitMask = tableMask >> 1;
    unsigned bitNumber = 1;
    for (; bitNumber <= directBits; ++bitNumber, bitMask >>= 1) {
        for (unsigned symbol = 0; symbol < symbols; ++symbol) {
            if (lengths[symbol] != bitNumber) continue;
            if (position + bitMask > tableMask) return 1;
            std::fill(table + position, table + position + bitMask, uint16_t(symbol));
            position += bitMask;
        }
    }
    if (position == tableMask) return 0;

    // Zero marks an entry with no node yet. Nodes are numbered from half the direct size, so that
    // their pairs start right behind the direct entries: with 12 bits, node 2048 owns 4096 and
    // 4097. The decoder relies on these numbers being no smaller than the symbol count.
    std::fill(table + position, table + tableMask, uint16_t(0));
    // Longer codes hang off their direct entry as a binary tree; node k owns entries 2k, 2k+1.
    uint32_t nextNode = tableMask >> 1;
    // The position now has 16 fraction bits, as a longer code covers only part of a direct entry:
    // a code one bit longer than directBits advances it by 1 << 15, half an entry.
    uint32_t longPosition = position << 16;
    const uint32_t longMask = tableMask << 16;
    bitMask = uint32_t(1) << 15;
    for (; bitNumber <= 16; ++bitNumber, bitMask >>= 1) {
        for (unsigned symbol = 0; symbol < symbols; ++symbol) {
            if (lengths[symbol] != bitNumber) continue;
            if (longPosition >= longMask) return 1;
            uint32_t leaf = longPosition >> 16;
            for (unsigned step = 0; step < bitNumber - directBits; ++step) {
                if (table[leaf] == 0) {
                    if (2 * nextNode + 1 >= tableSize) return 1;
                    table[2 * nextNode] = 0;
                    table[2 * nextNode + 1] = 0;
                    table[leaf] = uint16_t(nextNode++);
                }
                leaf = uint32_t(table[leaf]) << 1;
                // The code's bits after the direct ones are the top fraction bits, and each picks
                // the left or right entry of a node's pair.
                if ((longPosition >> (15 - step)) & 1) ++leaf;
                if (leaf >= tableSize) return 1;
            }
            table[leaf] = uint16_t(symbol);
            longPosition += bitMask;
            if (longPosition > longMask) return 1;
        }
    }
    if (longPosition == longMask) return 0;
    // An incomplete code is accepted only when no symbol has a length, as for a tree that its
    // block does not use.
    for (unsigned symbol = 0; symbol < symbols; ++symbol)
        if (lengths[symbol] != 0) return 1;
    return 0;
}

int QivLZX::LzxReadLengths(uint8_t* lengths, unsigned first, unsigned last, LzxBits& bits) {
    for (unsigned i = 0; i < kPretreeSymbols; ++i)
        pretreeLengths_[i] = uint8_t(Read(bits, 4));
    if (LzxMakeDecodeTable(kPretreeSymbols, kPretreeBits, pretreeLengths_, pretreeTable_,
                           sizeof pretreeTable_ / sizeof pretreeTable_[0]) != 0)
        return kReadLengthsPretreeBroken;
    // The new length is old minus symbol, modulo 17; adding 34 keeps the sum positive. Old 3 with
    // symbol 5 gives 32 % 17 = 15. Results stay within 0 to 16, the lengths the table builder
    // handles.
    const auto delta = [](unsigned old, unsigned symbol) { return uint8_t((old + 17 * 2 - symbol) % 17); };
    unsigned x = first;
    while (x < last) {
        unsigned symbol = 0;
        if (!DecodeSymbol(bits, pretreeTable_, pretreeLengths_, kPretreeBits, kPretreeSymbols, symbol))
            return kReadLengthsBadCode;
        if (symbol == 17 || symbol == 18) {
            // The longest run is 31 + 20 = 51 zeros and starts at last - 1 at the latest, so it
            // can write 50 bytes past the range; the array passed in needs that slack.
            unsigned run = symbol == 17 ? Read(bits, 4) + 4 : Read(bits, 5) + 20;
            while (run-- > 0) lengths[x++] = 0;
        } else if (symbol == 19) {
            unsigned run = Read(bits, 1) + 4;
            if (!DecodeSymbol(bits, pretreeTable_, pretreeLengths_, kPretreeBits, kPretreeSymbols, symbol))
                return kReadLengthsBadCode;
            // The delta is taken once, against the old length at the run's start, and its result
            // fills all 4 or 5 places.
            const uint8_t value = delta(lengths[x], symbol);
            while (run-- > 0) lengths[x++] = value;
        } else {
            lengths[x] = delta(lengths[x], symbol);
            ++x;
        }
    }
    return 0;
}

bool QivLZX::ReadBlockHeaderFailed(LzxBits& bits) {
    if (blockType_ == kBlockUncompressed) {
        // The raw bytes were taken from the input directly; an odd block has one pad byte.
        if (blockLength_ & 1) ++bits.at;
        bits.buffer = 0;
        bits.count = 0;
    }
    // The position can equal the window size here because LzxDecompressFailed wraps it only after
    // the header is read. A block that begins on a full window thus reads the stream header again.
    if (windowPosition_ == windowSize_) Restart();
    if (!headerRead_) {
        translationSize_ = 0;
        if (Read(bits, 1)) {
            const uint32_t hi = Read(bits, 16);
            const uint32_t lo = Read(bits, 16);
            translationSize_ = int32_t((hi << 16) | lo);
        }
        headerRead_ = true;
    }
    blockType_ = Read(bits, 3);
    // The 24-bit length comes in two reads, as Ensure handles at most 17 bits: 0x0080 and 0x00
    // make 32768.
    const uint32_t hi = Read(bits, 16);
    const uint32_t lo = Read(bits, 8);
    blockLength_ = (hi << 8) | lo;
    blockRemaining_ = int32_t(blockLength_);

    switch (blockType_) {
    case kBlockAligned:
        for (unsigned i = 0; i < kAlignedSymbols; ++i)
            alignedLengths_[i] = uint8_t(Read(bits, 3));
        if (LzxMakeDecodeTable(kAlignedSymbols, kAlignedBits, alignedLengths_, alignedTable_,
                               sizeof alignedTable_ / sizeof alignedTable_[0]) != 0)
            return true;
        [[fallthrough]];
    case kBlockVerbatim:
        // Literals and match symbols are read as two ranges, each with its own pretree, as deltas
        // on the previous block's lengths.
        if (LzxReadLengths(mainLengths_, 0, 256, bits) != 0) return true;
        if (LzxReadLengths(mainLengths_, 256, mainElements_, bits) != 0) return true;
        if (LzxMakeDecodeTable(kMainSymbols, kMainBits, mainLengths_, mainTable_,
                               sizeof mainTable_ / sizeof mainTable_[0]) != 0)
            return true;
        // Without a code for 0xE8 the block has no such literal. Once set, the flag lasts until
        // the next LzxInitFailed.
        if (mainLengths_[0xE8] != 0) translationStarted_ = true;
        if (LzxReadLengths(lengthLengths_, 0, kLengthSymbols - 1, bits) != 0) return true;
        return LzxMakeDecodeTable(kLengthSymbols, kLengthBits, lengthLengths_, lengthTable_,
                                  sizeof lengthTable_ / sizeof lengthTable_[0]) != 0;
    case kBlockUncompressed: {
        translationStarted_ = true;
        // Up to 16 pad bits align the stream; a word read beyond them is given back.
        Ensure(bits, 16);
        // With 5 bits left, Ensure brings the count to 21: the 5 are the pad and the new word is
        // data. With none left, the count is 16 and the whole word is the pad.
        if (bits.count > 16) bits.at -= 2;
        bits.buffer = 0;
        bits.count = 0;
        if (uint64_t(bits.at) + 12 > bits.size) return true;
        r0_ = GetLE32(bits.input + bits.at);
        r1_ = GetLE32(bits.input + bits.at + 4);
        r2_ = GetLE32(bits.input + bits.at + 8);
        bits.at += 12;
        return false;
    }
    default: return true;
    }
}

bool QivLZX::DecodeMatchFailed(LzxBits& bits, unsigned symbol, uint32_t runEnd) {
    // The low three bits are the length header and the rest is the slot: symbol 293 leaves 37, so
    // slot 4 and length 5 + 2 = 7.
    symbol -= 256;
    uint32_t length = symbol & 7;
    if (length == 7) {
        unsigned extraLength = 0;
        if (!DecodeSymbol(bits, lengthTable_, lengthLengths_, kLengthBits, kLengthSymbols, extraLength)) return true;
        length += extraLength;
    }
    length += 2;
    const unsigned slot = symbol >> 3;
    uint32_t offset = 0;
    if (slot == 0) {
        offset = r0_;
    } else if (slot == 1) {
        offset = r1_;
        r1_ = r0_;
        r0_ = offset;
    } else if (slot == 2) {
        offset = r2_;
        // The first and third offsets change places; the second stays.
        r2_ = r0_;
        r0_ = offset;
    } else {
        const unsigned extra = extraBits_[slot];
        // Bases are 2 above the real offsets: slot 4 has base 4 and one extra bit, so it gives
        // offset 2 or 3.
        offset = positionBase_[slot] - 2;
        if (blockType_ == kBlockAligned && extra >= 3) {
            // In an aligned block the low three bits of the offset come from the aligned tree and
            // only the bits above them are read plainly. Slot 10 has 4 extra bits: one plain bit
            // worth 8, then a symbol from 0 to 7.
            if (extra > 3) offset += Read(bits, int(extra - 3)) << 3;
            unsigned aligned = 0;
            if (!DecodeSymbol(bits, alignedTable_, alignedLengths_, kAlignedBits, kAlignedSymbols, aligned))
                return true;
            offset += aligned;
        } else if (extra > 0) {
            offset += Read(bits, int(extra));
        } else {
            offset = 1;
        }
        r2_ = r1_;
        r1_ = r0_;
        r0_ = offset;
    }
    // Offsets of an uncompressed block's header are any value; a match may not end past its run.
    if (offset == 0 || offset > windowSize_ || length > runEnd - windowPosition_) return true;
    const uint32_t mask = windowSize_ - 1;
    uint8_t* window = window_.get();
    // The copy goes byte by byte because source and target may overlap: offset 1 repeats the last
    // byte. The mask takes a source before the window's start to its end.
    for (uint32_t k = 0; k < length; ++k, ++windowPosition_)
        window[windowPosition_] = window[(windowPosition_ - offset) & mask];
    return false;
}

bool QivLZX::DecodeRunFailed(LzxBits& bits, uint32_t run) {
    const uint32_t runEnd = windowPosition_ + run;
    uint8_t* window = window_.get();
    if (blockType_ == kBlockUncompressed) {
        if (uint64_t(bits.at) + run > bits.size) return true;
        std::memcpy(window + windowPosition_, bits.input + bits.at, run);
        bits.at += run;
        windowPosition_ = runEnd;
        return false;
    }
    if (blockType_ != kBlockVerbatim && blockType_ != kBlockAligned) return true;  // a reset mid-block
    while (windowPosition_ < runEnd) {
        unsigned symbol = 0;
        if (!DecodeSymbol(bits, mainTable_, mainLengths_, kMainBits, kMainSymbols, symbol)) return true;
        if (symbol < 256) {
            window[windowPosition_++] = uint8_t(symbol);
        } else if (symbol >= mainElements_ || DecodeMatchFailed(bits, symbol, runEnd)) {
            return true;
        }
        // Each 32768-byte frame starts on a 16-bit boundary of the input.
        if ((windowPosition_ & (kFrameSize - 1)) == 0 && windowPosition_ != 0) {
            // Whole words stay and the odd bits go: of 21 bits 5 are dropped, of 9 all are.
            if (bits.count > 16)
                Remove(bits, bits.count - 16);
            else if (bits.count < 16)
                Remove(bits, bits.count);
        }
    }
    return false;
}

bool QivLZX::LzxDecompressFailed(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                 int32_t outputLength) {
    if (outputLength < 0 || !window_) return true;
    LzxBits bits;
    bits.input = input;
    bits.size = input != nullptr ? inputLength : 0;
    uint8_t* out = output;
    int32_t wanted = outputLength;
    while (wanted > 0) {
        if (blockRemaining_ == 0 && ReadBlockHeaderFailed(bits)) return true;
        // Decoding looks ahead up to 16 bits, so one word past the input is allowed as long as it
        // still lies unused in the buffer.
        if (bits.at > bits.size && (bits.at > bits.size + 2 || bits.count < 16)) return true;
        const int32_t run = std::min(blockRemaining_, wanted);
        blockRemaining_ -= run;
        wanted -= run;
        windowPosition_ &= windowSize_ - 1;
        // A run may not cross the window's end: in a window of 32768 bytes, 4000 bytes from
        // position 30000 fail.
        if (uint64_t(windowPosition_) + uint32_t(run) > windowSize_) return true;
        const uint32_t start = windowPosition_;
        if (DecodeRunFailed(bits, uint32_t(run))) return true;
        // A run that took bits past the input decoded the zeros there: the input was cut short.
        if (uint64_t(bits.at) * 8 - uint64_t(bits.count) > uint64_t(bits.size) * 8) return true;
        // Copied before any translation, so that later matches still find the untranslated bytes
        // in the window.
        std::memcpy(out, window_.get() + start, size_t(run));
        out += run;
    }
    const uint32_t callsBefore = callCount_++;
    if (callsBefore < uint32_t(kTranslationCallLimit) && translationSize_ != 0) Translate(output, outputLength);
    return false;
}

void QivLZX::Translate(uint8_t* output, int32_t length) {
    const uint32_t start = uint32_t(translationPosition_);
    // The position moves on even when nothing is translated below, as later calls count from it;
    // the unsigned sum avoids signed overflow.
    translationPosition_ = int32_t(start + uint32_t(length));
    if (length <= 6 || !translationStarted_) return;
    // The last 10 bytes of a call are never translated.
    int64_t position = int32_t(start);
    for (int32_t i = 0; i < length - 10;) {
        if (output[i++] != 0xE8) {
            ++position;
            continue;
        }
        uint8_t* p = output + i;
        const int64_t absolute = int32_t(GetLE32(p));
        // The operand holds an absolute target and becomes relative to the 0xE8 byte: at position
        // 1000, 5000 becomes 4000. A negative one has the translation size added: -200 with size
        // 100000 becomes 99800.
        if (absolute >= -position && absolute < translationSize_) {
            const uint32_t relative = absolute >= 0 ? uint32_t(absolute - position)
                                                    : uint32_t(absolute + translationSize_);
            p[0] = uint8_t(relative);
            p[1] = uint8_t(relative >> 8);
            p[2] = uint8_t(relative >> 16);
            p[3] = uint8_t(relative >> 24);
        }
        // The operand is stepped over whether changed or not, so a 0xE8 inside it starts no
        // translation.
        i += 4;
        position += 5;
    }
}
