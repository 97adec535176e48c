#pragma once
// Composes LZX streams for the decoder's tests: the stream header, uncompressed blocks, and
// verbatim blocks of one literal and one match symbol (each a 1-bit code) written through a
// three-symbol pretree. Bits fill 16-bit little-endian words from the top.

#include <cstdint>
#include <string>
#include <vector>

namespace lzxtest {

class LzxStreamWriter {
public:
    void Bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            word_ = uint16_t((word_ << 1) | ((value >> i) & 1));
            if (++held_ == 16) Flush();
        }
    }
    void Header(int32_t translationSize) {
        Bits(translationSize != 0, 1);
        if (translationSize != 0) {
            Bits(uint32_t(translationSize) >> 16, 16);
            Bits(uint32_t(translationSize) & 0xFFFF, 16);
        }
    }
    void BlockHeader(unsigned type, uint32_t length) {
        Bits(type, 3);
        Bits(length >> 8, 16);
        Bits(length & 255, 8);
    }
    // 1 to 16 pad bits, then R0..R2 and the bytes, and a pad byte after an odd block.
    void Uncompressed(const std::string& data, uint32_t r0 = 1, uint32_t r1 = 1, uint32_t r2 = 1) {
        BlockHeader(3, uint32_t(data.size()));
        Bits(0, 16 - held_);
        for (uint32_t r : {r0, r1, r2})
            for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(r >> (8 * i)));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        if (data.size() & 1) bytes_.push_back(0);
    }
    // A verbatim block whose main tree holds the literal and the match symbol (256 + 8 x slot +
    // length header), codes 0 and 1; the length tree is empty.
    void Verbatim(uint32_t length, unsigned mainElements, uint8_t literal, unsigned matchSymbol) {
        BlockHeader(1, length);
        Lengths(0, 256, literal, matchSymbol);
        Lengths(256, mainElements, literal, matchSymbol);
        Lengths(0, 249, 0xFFFF, 0xFFFF);
    }
    void Literal() { Bits(0, 1); }
    void Match() { Bits(1, 1); }
    // A frame ends: the decoder drops the bits up to the next word.
    void EndFrame() {
        if (held_ != 0) Bits(0, 16 - held_);
    }
    std::vector<uint8_t> Finish() {
        EndFrame();
        return bytes_;
    }

private:
    // Pretree: symbol 0 (length stays 0) code "0", 16 (0 becomes 1) "10", 17 "11" (unused).
    void Lengths(unsigned first, unsigned last, unsigned one, unsigned two) {
        for (unsigned i = 0; i < 20; ++i) Bits(i == 0 ? 1 : i == 16 || i == 17 ? 2 : 0, 4);
        for (unsigned s = first; s < last; ++s) {
            if (s == one || s == two)
                Bits(2, 2);
            else
                Bits(0, 1);
        }
    }
    void Flush() {
        bytes_.push_back(uint8_t(word_));
        bytes_.push_back(uint8_t(word_ >> 8));
        word_ = 0;
        held_ = 0;
    }

    std::vector<uint8_t> bytes_;
    uint16_t word_ = 0;
    int held_ = 0;
};

}  // namespace lzxtest
