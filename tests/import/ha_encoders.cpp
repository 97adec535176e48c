// Encoders of HA's two coders for the tests: each mirrors its decoder's model, step by step,
// choosing ranges by the symbol it knows instead of by a code value.

#include <algorithm>
#include <array>
#include <unordered_map>

#include "archive_writers.h"
#include "import/archives/ha_models.h"

namespace archivewriters {

namespace {

// The arithmetic encoder that HA's decoder reads: 16-bit low and high, pending underflow
// bits, bits written most significant first.
class ArithmeticEncoder {
public:
    // Narrows the interval to the symbol's share [low, high) of total. From the fresh state,
    // Encode(0, 40, 81) sets high_ to 65536 * 40 / 81 - 1 = 0x7E6A; its top bit equals that of
    // low_, so a 0 goes out and high_ becomes 0xFCD5. The new high_ must be computed before low_,
    // since both start from the old low_.
    void Encode(uint32_t low, uint32_t high, uint32_t total) {
        const uint32_t r = uint32_t(high_ - low_) + 1;
        high_ = uint16_t(low_ + (r * high) / total - 1);
        low_ = uint16_t(low_ + (r * low) / total);
        while (((high_ ^ low_) & 0x8000) == 0) {
            Emit((low_ & 0x8000) != 0);
            low_ = uint16_t(low_ << 1);
            high_ = uint16_t((high_ << 1) | 1);
        }
        // Here low_ starts with 01 and high_ with 10, so the next bit is still open while the
        // interval shrinks. The second bit is dropped from both and counted; Emit later writes
        // that many opposites of the bit that settles it.
        while ((low_ & 0x4000) && !(high_ & 0x4000)) {
            ++pending_;
            low_ = uint16_t((low_ << 1) & 0x7FFF);
            high_ = uint16_t((high_ << 1) | 0x8001);
        }
    }
    // Two more distinct bits, 01 or 10, name a value inside the final interval; zeros then fill
    // the last byte.
    Bytes Finish() {
        ++pending_;
        Emit((low_ & 0x4000) != 0);
        while (bitCount_ != 0)
            Put(false);
        return out_;
    }

private:
    void Emit(bool bit) {
        Put(bit);
        for (; pending_ > 0; --pending_)
            Put(!bit);
    }
    void Put(bool bit) {
        byte_ = uint8_t((byte_ << 1) | (bit ? 1 : 0));
        if (++bitCount_ == 8) {
            out_.push_back(byte_);
            byte_ = 0;
            bitCount_ = 0;
        }
    }

    uint16_t low_ = 0;
    uint16_t high_ = 0xFFFF;
    int pending_ = 0;
    uint8_t byte_ = 0;
    int bitCount_ = 0;
    Bytes out_;
};

// Gives the lower end of a leaf's range: the sum of the weights before it.
uint32_t Below(const HaFrequencyTree& tree, int leaf) {
    uint32_t sum = 0;
    for (int i = 0; i < leaf; ++i)
        sum += tree.Leaf(i);
    return sum;
}

constexpr int kDictionary = 31200;

// Greedy LZ coder: Run picks the longest match it finds or else a literal, and both are coded with
// adaptive tables. Each table is changed only after the symbol is coded, because the decoder can't
// know the symbol earlier.
class DictionaryEncoder {
public:
    DictionaryEncoder() {
        for (auto& pair : types_)
            pair[0] = pair[1] = 40;
        lengths_.Init(0);
        lengthEscapes_.Init(1);
        chars_.Init(0);
        charEscapes_.Init(1);
        positions_.Init(0);
        positions_.Add(0, 24, 6000);
    }

    Bytes Run(const std::string& data, bool withEnd) {
        std::unordered_map<uint32_t, std::vector<int>> seen;  // 3-byte prefix -> positions
        for (size_t i = 0; i < data.size();) {
            int bestLength = 0;
            int bestDistance = 0;
            if (i + 3 <= data.size()) {
                const uint32_t key = uint8_t(data[i]) | uint8_t(data[i + 1]) << 8 | uint32_t(uint8_t(data[i + 2])) << 16;
                auto& list = seen[key];
                int tries = 0;
                // Newest positions come first, so distances only grow and the first one too far
                // ends the search. At most 32 are tried, and on equal lengths the nearest stays.
                for (auto it = list.rbegin(); it != list.rend() && tries < 32; ++it, ++tries) {
                    const int d = int(i) - *it - 1;
                    if (d >= fill_ || d >= kDictionary)
                        break;
                    int length = 0;
                    // A match may run into the bytes it produces: "aaaaaa" is one literal, then
                    // length 5 at distance 0. The limit of 785 is the longest length that leaf 63
                    // with extra value 15 expresses.
                    while (i + size_t(length) < data.size() && length < 785 && data[size_t(*it + length)] == data[i + size_t(length)])
                        ++length;
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = d;
                    }
                }
                list.push_back(int(i));
            }
            if (bestLength >= 3 && bestLength != 786) {
                Match(bestLength, bestDistance);
                // Positions inside the match are indexed too, so later matches can start there;
                // the match's own start is already in the list.
                for (int k = 1; k < bestLength; ++k) {
                    const size_t j = i + size_t(k);
                    if (j + 3 <= data.size())
                        seen[uint8_t(data[j]) | uint8_t(data[j + 1]) << 8 | uint32_t(uint8_t(data[j + 2])) << 16].push_back(int(j));
                }
                i += size_t(bestLength);
            } else {
                Literal(uint8_t(data[i]));
                ++i;
            }
        }
        // Literals own [0, a) and matches [a, s); the one unit above both is the end mark.
        if (withEnd) {
            const uint32_t s = types_[type_][0] + types_[type_][1];
            out_.Encode(s, s + 1, s + 1);
        }
        return out_.Finish();
    }

private:
    // s is the sum before the latest 40 was added. A pair starts at 80, so 148 symbols bring it to
    // 6000 and the next one halves it. The floor of 1 keeps either choice codable.
    static void HalveIfFull(uint16_t* pair, uint32_t s) {
        if (s < 6000)
            return;
        for (int i = 0; i < 2; ++i)
            pair[i] = std::max<uint16_t>(1, uint16_t(pair[i] >> 1));
    }

    // Codes c from tree if it has been seen there; otherwise sends an escape of the given weight
    // and codes c from escapes, which holds the symbols not yet seen. The caller adds c to tree
    // afterwards.
    void Symbol(int c, HaFrequencyTree& tree, HaFrequencyTree& escapes, uint16_t& weight, int leaves, int spread,
                int escapeStep, int escapeLimit) {
        const uint32_t t = tree.Total();
        const uint32_t total = t + weight;
        if (tree.Leaf(c) > 0) {
            const uint32_t low = Below(tree, c);
            out_.Encode(low, low + tree.Leaf(c), total);
            return;
        }
        out_.Encode(t, total, total);
        const uint32_t low = Below(escapes, c);
        out_.Encode(low, low + escapes.Leaf(c), escapes.Total());
        escapes.Remove(c);
        // Once no unseen symbol is left, the escape needs no room.
        weight = escapes.Total() > 0 ? uint16_t(weight + escapeStep) : 0;
        // Unseen neighbours become likelier; the upper end is exclusive. For byte 100 and spread
        // 8, that is 92 to 107. Zero leaves are skipped so that symbols already seen don't return.
        const int top = c >= leaves - spread - 1 ? leaves - 1 : c + spread;
        for (int i = std::max(0, c - spread); i < top; ++i)
            if (escapes.Leaf(i) != 0)
                escapes.Add(i, 1, escapeLimit);
    }

    void Literal(uint8_t c) {
        uint16_t* pair = types_[type_];
        const uint32_t a = pair[0];
        const uint32_t s = a + pair[1];
        out_.Encode(0, a, s + 1);
        pair[0] = uint16_t(pair[0] + 40);
        HalveIfFull(pair, s);
        // type_ holds the last two choices, 0 for a literal and 1 for a match, and selects the
        // pair for the next one.
        type_ = (2 * type_) & 3;
        Symbol(c, chars_, charEscapes_, charEscape_, 256, 8, 1, 1000);
        chars_.Add(c, 1, 1000);
        // A byte's third use makes new bytes look less likely, so the escape weight drops by one,
        // but not below 1.
        if (chars_.Leaf(c) == 3)
            charEscape_ = charEscape_ < 2 ? 1 : uint16_t(charEscape_ - 1);
        if (fill_ < kDictionary)
            ++fill_;
    }

    void Match(int length, int distance) {
        uint16_t* pair = types_[type_];
        const uint32_t a = pair[0];
        const uint32_t s = a + pair[1];
        out_.Encode(a, s, s + 1);
        pair[1] = uint16_t(pair[1] + 40);
        HalveIfFull(pair, s);
        type_ = (2 * type_ + 1) & 3;
        // Opens a position code for each doubling of the filled dictionary. This must precede the
        // coding of q, whose leaf would otherwise be empty. At fill_ 5, limit_ becomes 8 and codes
        // 0 to 3 are open.
        while (limit_ < fill_) {
            positions_.Add(codes_, 24, 6000);
            ++codes_;
            limit_ *= 2;
        }
        int q = 0;
        while ((1 << q) <= distance)
            ++q;
        const uint32_t low = Below(positions_, q);
        out_.Encode(low, low + positions_.Leaf(q), positions_.Total());
        positions_.Add(q, 24, 6000);
        if (q > 1) {
            const int i = 1 << (q - 1);
            // Code q covers distances from 2^(q-1) to 2^q - 1, but the topmost code only reaches
            // what is filled. With fill_ 5, distance 4 has q = 3 and m = 1, so its offset costs
            // nothing; distance 3 has q = 2 and offset 1 of 2.
            const uint32_t m = (limit_ / 2 == i) ? uint32_t(fill_ - limit_ / 2) : uint32_t(i);
            out_.Encode(uint32_t(distance - i), uint32_t(distance - i + 1), m);
        }
        const int len = length - 3;
        int z = len;
        int y = -1;
        if (len == 783) {
            z = 15;
        } else if (len >= 15) {
            // Lengths from 18 up share a leaf in groups of 16: length 18 gives z = 16, y = 0, and
            // length 785 gives z = 63, y = 15.
            z = (len + 241) / 16;
            y = (len + 241) % 16;
        }
        Symbol(z, lengths_, lengthEscapes_, lengthEscape_, 64, 4, 8, 6000);
        lengths_.Add(z, 8, 6000);
        if (lengths_.Leaf(z) == 24)
            lengthEscape_ = lengthEscape_ < 9 ? 1 : uint16_t(lengthEscape_ - 8);
        if (y >= 0)
            out_.Encode(uint32_t(y), uint32_t(y + 1), 16);
        if (fill_ < kDictionary)
            fill_ = std::min(fill_ + length, kDictionary);
    }

    ArithmeticEncoder out_;
    uint16_t types_[4][2];
    int type_ = 0;
    HaFrequencyTree lengths_{64};
    HaFrequencyTree lengthEscapes_{64};
    HaFrequencyTree chars_{256};
    HaFrequencyTree charEscapes_{256};
    HaFrequencyTree positions_{16};
    uint16_t charEscape_ = 1;
    uint16_t lengthEscape_ = 8;
    int fill_ = 0;
    int limit_ = 1;
    int codes_ = 1;
};

// Codes each byte in the first context that holds it, escaping from those that don't, and falls
// back to EncodeUnknown when contexts run out.
class ContextModelEncoder {
public:
    Bytes Run(const std::string& data, bool withEnd) {
        for (size_t i = 0; i <= data.size(); ++i) {
            const int ch = i < data.size() ? uint8_t(data[i]) : 256;
            if (ch == 256 && !withEnd)
                break;
            uint16_t x = model_->FindFirst();
            // Taken before the loop, because x moves on with each escape while Learn needs the
            // order of the context found first.
            const int lowest = x == HaContextModel::kNone ? 0 : model_->Order(x) + 1;
            const int highest = model_->MaxOrder() + 1;
            for (;;) {
                if (x == HaContextModel::kNone) {
                    EncodeUnknown(ch);
                    break;
                }
                if (model_->ExcludedCount() > 0 ? EncodeLater(x, ch) : EncodeFirst(x, ch)) {
                    model_->MoveToFront(x);
                    break;
                }
                x = model_->FindNext();
            }
            // The end symbol must not be learned: cast to a byte, 256 would become 0.
            if (ch == 256)
                break;
            model_->Learn(uint8_t(ch), lowest, highest);
        }
        return out_.Finish();
    }

private:
    bool EncodeFirst(uint16_t x, int ch) {
        HaContextModel& m = *model_;
        const uint32_t e = m.EscapeWeight(x, m.LowCount(x));
        const uint32_t t = m.Total(x);
        // A run of hits scales the frequencies but not the escape weight, making hits cheaper.
        // With t = 3 and e = 1, hits own 3 of 4 units at run 0 and 12 of 13 at run 10.
        const int s = m.run < 5 ? 0 : (t <= 4 && m.run == 10) ? 2 : 1;
        const uint32_t all = (t << s) + e;
        uint32_t sum = 0;
        for (uint16_t n = x; n != HaContextModel::kNone; n = m.Next(n)) {
            if (m.Char(n) == ch) {
                out_.Encode(sum << s, (sum + m.Freq(n)) << s, all);
                m.FoundIn(x, n);
                if (m.run < 10)
                    ++m.run;
                return true;
            }
            sum += m.Freq(n);
        }
        out_.Encode(t << s, all, all);
        m.EscapedFrom(x);
        m.run = 0;
        return false;
    }

    // Excluded bytes take no part in the sums, so the range is shared only by bytes still
    // possible; z counts those with a frequency below 3 for the escape weight.
    bool EncodeLater(uint16_t x, int ch) {
        HaContextModel& m = *model_;
        uint32_t t = 0;
        uint32_t z = 0;
        for (uint16_t n = x; n != HaContextModel::kNone; n = m.Next(n)) {
            if (m.IsExcluded(m.Char(n)))
                continue;
            t += m.Freq(n);
            z += m.Freq(n) < 3;
        }
        const uint32_t w = t + m.EscapeWeight(x, z);
        uint32_t sum = 0;
        for (uint16_t n = x; n != HaContextModel::kNone; n = m.Next(n)) {
            if (m.IsExcluded(m.Char(n)))
                continue;
            if (m.Char(n) == ch) {
                out_.Encode(sum, sum + m.Freq(n), w);
                m.FoundIn(x, n);
                ++m.run;
                return true;
            }
            sum += m.Freq(n);
        }
        out_.Encode(t, w, w);
        m.EscapedFrom(x);
        return false;
    }

    // All symbols not excluded are equally likely. With only 'a' and 'b' excluded, 'c' is number
    // 97 of 255, and the end symbol 256 takes the last place.
    void EncodeUnknown(int ch) {
        const uint32_t total = 257 - uint32_t(model_->ExcludedCount());
        uint32_t i = 0;
        for (int c = 0; c < ch; ++c)
            if (!model_->IsExcluded(c))
                ++i;
        out_.Encode(i, i + 1, total);
    }

    ArithmeticEncoder out_;
    std::unique_ptr<HaContextModel> model_ = std::make_unique<HaContextModel>();
};

}  // namespace

// A new encoder for each call starts from the initial tables. Without withEnd no end mark is
// written, so the reader has to know the length.
Bytes EncodeHaDictionary(const std::string& data, bool withEnd) {
    return DictionaryEncoder().Run(data, withEnd);
}

Bytes EncodeHaContextModel(const std::string& data, bool withEnd) {
    return ContextModelEncoder().Run(data, withEnd);
}

}  // namespace archivewriters
