/*
 * Unpacks LZ77 data, coded either in Huffman blocks or with the simpler prefixes of ARJ's method
 * 4, and hands the bytes to a sink. Both decode loops take their bits from LzhBitInput, whose
 * 16-bit window must be filled by Start before the first read, and write through a SlidingWindow
 * that serves as match history and output buffer at once. On the Huffman path, the code tables are
 * read anew whenever a block's symbol count runs out. Each loop ends on the caller's byte count,
 * not on an end mark, and Finish then sends the part-filled window. Format errors throw, while
 * input that runs out reads as zero bits.
 */
#include "import/archives/lzh_huffman.h"

#include <algorithm>
#include <cstring>

#include "import/archives/archive_member.h"

namespace {

constexpr int kSymbols = 510;       // 256 literals and 254 match lengths
constexpr int kSymbolBits = 12;     // symbol table index bits
constexpr int kAuxBits = 8;         // auxiliary and offset table index bits
constexpr int kAuxMax = 19;         // largest auxiliary alphabet
constexpr int kNodes = 2 * kSymbols - 1;
constexpr int kMaxCodeLength = 16;

// One decode table with its tree for the codes longer than the table's index.
struct CodeTable {
    // An entry below `symbols` is a decoded symbol; a higher one is the number of a tree node in
    // the decoder's left_ and right_.
    std::vector<uint16_t> table;
    std::vector<uint8_t> lengths;
    int symbols = 0;
    int tableBits = 0;
};

class HuffmanBlockDecoder {
public:
    HuffmanBlockDecoder(LzhBitInput& in, const LzhShape& shape) : in_(in), shape_(shape) {
        symbols_.table.assign(1 << kSymbolBits, 0);
        symbols_.lengths.assign(kSymbols, 0);
        symbols_.symbols = kSymbols;
        symbols_.tableBits = kSymbolBits;
        aux_.table.assign(1 << kAuxBits, 0);
        aux_.lengths.assign(kAuxMax, 0);
        aux_.tableBits = kAuxBits;
        offsets_.table.assign(1 << kAuxBits, 0);
        offsets_.lengths.assign(kAuxMax, 0);
        offsets_.tableBits = kAuxBits;
        left_.assign(kNodes * 2, 0);
        right_.assign(kNodes * 2, 0);
    }

    int DecodeSymbol() {
        // The three reads must keep this order: the symbol lengths are themselves coded with aux_,
        // and building offsets_ reuses the tree nodes of aux_. A stored count of 0 wraps on the
        // decrement below, giving a block of 65536 symbols.
        if (blockLeft_ == 0) {
            blockLeft_ = uint16_t(in_.Take(16));
            ReadAuxLengths(aux_, kAuxMax, 5, 3);
            ReadSymbolLengths();
            ReadAuxLengths(offsets_, shape_.offsetCount, shape_.offsetWidth, -1);
        }
        --blockLeft_;
        // The top 12 bits index the table, and the mask starts at the 13th, the first bit that
        // Build hangs in the tree. Lookup only peeks, so the code's own length is shifted out
        // afterwards.
        const int j = Lookup(symbols_, in_.Window() >> 4, 1 << 3);
        in_.Shift(symbols_.lengths[j]);
        return j;
    }

    int DecodeOffset() {
        const int j = Lookup(offsets_, in_.Window() >> 8, 1 << 7);
        in_.Shift(offsets_.lengths[j]);
        if (j == 0)
            return 0;
        // Symbol j gives the bit length of the offset, whose leading 1 is implied: j = 5 means 16
        // plus 4 more bits, so 16 to 31, and j = 1 means 1 with no more bits.
        return (1 << (j - 1)) + in_.Take(j - 1);
    }

private:
    [[noreturn]] void Fail(int line) const { throw ArchiveFormatError(shape_.module, line); }

    // The table entry, then down the tree while it names a node.
    int Lookup(const CodeTable& t, int index, int mask) {
        int j = t.table[index];
        int steps = 0;
        while (j >= t.symbols) {
            if (j >= kNodes * 2 || ++steps > kMaxCodeLength)
                Fail(__LINE__);
            j = (in_.Window() & mask) ? right_[j] : left_[j];
            mask >>= 1;
        }
        return j;
    }

    void ReadAuxLengths(CodeTable& t, int count, int width, int special) {
        t.symbols = count;
        const int n = in_.Take(width);
        if (n == 0) {
            const int c = in_.Take(width);
            if (c >= count)
                Fail(__LINE__);
            // A count of 0 means that a single symbol is in use. With every entry set to c and
            // every length 0, a lookup returns c whatever the window holds and consumes no bits.
            std::fill(t.lengths.begin(), t.lengths.end(), 0);
            std::fill(t.table.begin(), t.table.end(), uint16_t(c));
            return;
        }
        if (n > count)
            Fail(__LINE__);
        int i = 0;
        while (i < n) {
            int c = in_.Window() >> 13;
            if (c == 7) {
                // Lengths from 7 up continue in unary after the three 1 bits, closed by a 0. For
                // 11110, c goes from 7 to 8 and c - 3 = 5 bits are consumed.
                for (int mask = 1 << 12; in_.Window() & mask; mask >>= 1) {
                    ++c;
                    if (c > kMaxCodeLength)
                        Fail(__LINE__);
                }
            }
            in_.Shift(c < 7 ? 3 : c - 3);
            t.lengths[i++] = uint8_t(c);
            // Once `special` lengths are stored, two bits tell how many zero lengths follow. As i
            // is at least 1 here, passing -1 turns this off.
            if (i == special) {
                const int zeros = in_.Take(2);
                if (i + zeros > count)
                    Fail(__LINE__);
                std::fill_n(t.lengths.begin() + i, zeros, 0);
                i += zeros;
            }
        }
        std::fill(t.lengths.begin() + i, t.lengths.end(), 0);
        Build(t);
    }

    void ReadSymbolLengths() {
        const int n = in_.Take(9);
        if (n == 0) {
            const int c = in_.Take(9);
            if (c >= kSymbols)
                Fail(__LINE__);
            std::fill(symbols_.lengths.begin(), symbols_.lengths.end(), 0);
            std::fill(symbols_.table.begin(), symbols_.table.end(), uint16_t(c));
            return;
        }
        if (n > kSymbols)
            Fail(__LINE__);
        int i = 0;
        while (i < n) {
            const int c = Lookup(aux_, in_.Window() >> 8, 1 << 7);
            in_.Shift(aux_.lengths[c]);
            // Codes 0 to 2 stand for runs of zero lengths: one, 3 to 18, or 20 to 531. Higher
            // codes are a length plus 2, so 18, the highest, gives 16. A run may pass n but not
            // the alphabet's end.
            int zeros = 0;
            if (c == 0)
                zeros = 1;
            else if (c == 1)
                zeros = in_.Take(4) + 3;
            else if (c == 2)
                zeros = in_.Take(9) + 20;
            if (zeros > 0) {
                if (i + zeros > kSymbols)
                    Fail(__LINE__);
                for (int k = 0; k < zeros; ++k)
                    symbols_.lengths[i++] = 0;
            } else {
                symbols_.lengths[i++] = uint8_t(c - 2);
            }
        }
        std::fill(symbols_.lengths.begin() + i, symbols_.lengths.end(), 0);
        Build(symbols_);
    }

    // The canonical code of the lengths: short codes fill table ranges, long ones hang trees
    // from table entries. Lengths that do not fill the code space exactly are refused.
    void Build(CodeTable& t) {
        const int tb = t.tableBits;
        const int ts = 1 << tb;
        uint16_t count[17] = {};
        uint16_t start[18] = {};
        uint16_t weight[17] = {};
        for (int s = 0; s < t.symbols; ++s)
            ++count[t.lengths[s]];
        // start[i] is the first code of length i, left-aligned in 16 bits. Lengths 1, 2, 2 give
        // start[2] = 32768 and start[3] = 65536, which wraps to 0; a full code therefore leaves
        // start[17] at 0.
        for (int i = 1; i <= 16; ++i)
            start[i + 1] = uint16_t(start[i] + (count[i] << (16 - i)));
        if (start[17] != 0)
            Fail(__LINE__);
        // Codes that fit the index are rescaled to table entries, longer ones stay in 16-bit
        // units. With 8 table bits, lengths 1, 2, 2 fill entries 0-127, 128-191 and 192-255.
        for (int i = 1; i <= tb; ++i) {
            start[i] = uint16_t(start[i] >> (16 - tb));
            weight[i] = uint16_t(1 << (tb - i));
        }
        for (int i = tb + 1; i <= 16; ++i)
            weight[i] = uint16_t(1 << (16 - i));
        // Entries past the short codes are cleared because the tree building below takes 0 for an
        // empty slot. When the short codes cover the whole table, the start has wrapped to 0 and
        // nothing needs clearing.
        const int first = start[tb + 1] >> (16 - tb);
        if (first != 0)
            std::fill(t.table.begin() + first, t.table.end(), 0);
        // Node numbers begin just past the symbols, which is how Lookup tells a node from a
        // symbol.
        int avail = t.symbols;
        const int mask = 1 << (15 - tb);
        for (int s = 0; s < t.symbols; ++s) {
            const int l = t.lengths[s];
            if (l == 0)
                continue;
            int k = start[l];
            const int next = k + weight[l];
            if (l <= tb) {
                if (next > ts)
                    Fail(__LINE__);
                std::fill(t.table.begin() + k, t.table.begin() + next, uint16_t(s));
            } else {
                // Starts at the table entry for the code's leading bits and goes down one node per
                // remaining bit, creating nodes where the slot is empty. Meeting a symbol on the
                // way means that a shorter code is a prefix of this one, which is refused. The
                // pointer stays valid because the vectors never grow here.
                uint16_t* slot = &t.table[k >> (16 - tb)];
                for (int i = l - tb; i > 0; --i) {
                    if (*slot == 0) {
                        if (avail >= kNodes * 2)
                            Fail(__LINE__);
                        left_[avail] = right_[avail] = 0;
                        *slot = uint16_t(avail++);
                    }
                    if (*slot < t.symbols)
                        Fail(__LINE__);
                    slot = (k & mask) ? &right_[*slot] : &left_[*slot];
                    k <<= 1;
                }
                *slot = uint16_t(s);
            }
            start[l] = uint16_t(next);
        }
    }

    LzhBitInput& in_;
    const LzhShape& shape_;
    CodeTable symbols_;
    CodeTable aux_;
    CodeTable offsets_;
    // Child links shared by all three tables. Symbol nodes start at 510, well above the few that
    // the small alphabets need, so building offsets_ leaves the symbol tree intact.
    std::vector<uint16_t> left_;
    std::vector<uint16_t> right_;
    uint16_t blockLeft_ = 0;
};

// The sliding window shared by the decoders: literals and matches go in, whole windows out.
class SlidingWindow {
public:
    SlidingWindow(int size, LzhSink sink, void* user) : data_(size), sink_(sink), user_(user) {}

    void Put(uint8_t c) {
        data_[r_] = c;
        if (++r_ == int(data_.size()))
            FlushWhole();
    }
    // Copies n bytes from d + 1 bytes back.
    void Copy(int d, int64_t n) {
        const int size = int(data_.size());
        // d must be below the window size, since the index is wrapped only once. Copying byte by
        // byte lets a match overlap its own output: d = 0 with n = 5 repeats the last byte five
        // times.
        int i = r_ - d - 1;
        if (i < 0)
            i += size;
        for (; n > 0; --n) {
            const uint8_t c = data_[i];
            if (++i == size)
                i = 0;
            Put(c);
        }
    }
    void Finish() {
        if (r_ > 0)
            sink_(user_, data_.data(), r_);
        r_ = 0;
    }

private:
    void FlushWhole() {
        // The sink gets a pointer into the window itself, so it must use the bytes before
        // returning. They stay in place as history for later matches until overwritten.
        sink_(user_, data_.data(), r_);
        r_ = 0;
    }

    std::vector<uint8_t> data_;
    int r_ = 0;
    LzhSink sink_;
    void* user_;
};

}  // namespace

LzhBitInput::LzhBitInput(QivFile& file, int64_t cursor, int64_t left) : file_(file), cursor_(cursor), left_(left) {}

uint8_t LzhBitInput::NextByte() {
    if (bufferPos_ == bufferFill_) {
        const int64_t inFile = std::max<int64_t>(0, file_.Size() - cursor_);
        const int n = int(std::min<int64_t>({left_, inFile, int64_t(sizeof buffer_)}));
        // With no input left the buffer stays empty, so further calls come back here and return 0
        // again.
        if (n <= 0) {
            left_ = 0;
            return 0;
        }
        file_.Read(buffer_, n, cursor_);
        cursor_ += n;
        left_ -= n;
        bufferFill_ = n;
        bufferPos_ = 0;
    }
    return buffer_[bufferPos_++];
}

void LzhBitInput::Start() {
    window_ = 0;
    reserve_ = 0;
    reserveBits_ = 0;
    Shift(16);
}

void LzhBitInput::Shift(int n) {
    // The vacated low bits are filled from reserve_, whose low reserveBits_ bits are still unread.
    // Its used bits are ORed in too, but they fall on the same bits already in the window or
    // beyond its top, so they change nothing.
    window_ = uint16_t(window_ << n);
    while (n > reserveBits_) {
        n -= reserveBits_;
        window_ = uint16_t(window_ | (reserve_ << n));
        reserve_ = NextByte();
        reserveBits_ = 8;
    }
    reserveBits_ -= n;
    window_ = uint16_t(window_ | (reserve_ >> reserveBits_));
}

// n may be at most 16, the width of the window.
int LzhBitInput::Take(int n) {
    if (n == 0)
        return 0;
    const int x = window_ >> (16 - n);
    Shift(n);
    return x;
}

void DecodeLzhHuffman(LzhBitInput& in, const LzhShape& shape, int64_t size, LzhSink sink, void* user) {
    SlidingWindow window(shape.windowSize, sink, user);
    HuffmanBlockDecoder decoder(in, shape);
    in.Start();
    int64_t produced = 0;
    while (produced < size) {
        const int c = decoder.DecodeSymbol();
        if (c <= 255) {
            window.Put(uint8_t(c));
            ++produced;
            continue;
        }
        // Symbols 256 to 509 mean lengths 3 to 256. The cut keeps a last match from running past
        // size.
        const int64_t length = std::min<int64_t>(c - 253, size - produced);
        const int d = decoder.DecodeOffset();
        if (d >= shape.windowSize)
            throw ArchiveFormatError(shape.module, __LINE__);
        window.Copy(d, length);
        produced += length;
    }
    window.Finish();
}

namespace {

constexpr int kArjWindow = 26624;

// The bit cache of ARJ's method 4 over the shared bit input.
class FastBits {
public:
    explicit FastBits(LzhBitInput& in) : in_(in) {}
    int Bit() {
        if (fill_ <= 0)
            Refill();
        const int bit = cache_ >> 15;
        cache_ = uint16_t(cache_ << 1);
        --fill_;
        return bit;
    }
    int Bits(int k) {
        if (k == 0)
            return 0;
        if (fill_ < k)
            Refill();
        const int x = cache_ >> (16 - k);
        cache_ = uint16_t(cache_ << k);
        fill_ -= k;
        return x;
    }
    // A run of up to `most` 1 bits (ended early by a 0) counted from `first`, then that many bits.
    int Code(int first, int most) {
        // Each 1 bit skips the values of the narrower width and adds one bit to the next. Code(0,
        // 7) on 110 gives plus = 1 + 2 = 3 and reads 2 bits, so 3 to 6. After `most` ones no
        // closing 0 is read. Code(9, 4) reaches at most 7680 + 8191 = 15871.
        int w = first;
        int plus = 0;
        int power = 1 << first;
        while (w < first + most && Bit()) {
            plus += power;
            power <<= 1;
            ++w;
        }
        return plus + Bits(w);
    }

private:
    void Refill() {
        // The cache's unused low bits are zero after the left shifts, so the new bits can be ORed
        // in. This reads ahead of what was asked for, so nothing else may read from in_ while the
        // cache is in use.
        cache_ = uint16_t(cache_ | (in_.Window() >> fill_));
        in_.Shift(16 - fill_);
        fill_ = 16;
    }

    LzhBitInput& in_;
    uint16_t cache_ = 0;
    int fill_ = 0;
};

}  // namespace

void DecodeArjFast(LzhBitInput& in, int64_t size, LzhSink sink, void* user) {
    SlidingWindow window(kArjWindow, sink, user);
    in.Start();
    FastBits bits(in);
    int64_t produced = 0;
    while (produced < size) {
        const int c = bits.Code(0, 7);
        if (c == 0) {
            window.Put(uint8_t(bits.Bits(8)));
            ++produced;
            continue;
        }
        // Code 0 marked a literal, so matches start at 1, and codes 1 to 254 give lengths 3 to
        // 256.
        const int64_t length = std::min<int64_t>(c + 2, size - produced);
        const int d = bits.Code(9, 4);
        if (d >= kArjWindow)
            throw ArchiveFormatError("qiv_arj", __LINE__);
        window.Copy(d, length);
        produced += length;
    }
    window.Finish();
}
