/*
 * Unpacks HA members packed by either of two methods, both read through one adaptive arithmetic
 * decoder. Threshold shows where the coded value lies within a total weight, the model finds the
 * symbol owning that place, and Take consumes its interval. DictionaryDecoder chooses between
 * literals and copies from a sliding window; ContextModelDecoder predicts each byte from up to
 * four bytes before it. The models adapt after each symbol and must do so just as the encoder's
 * did, so update order, rounding and limits belong to the format. Unpacked bytes leave through
 * HaOutput.
 */
#include "import/archives/ha_decoders.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "import/archives/archive_member.h"
#include "import/archives/ha_models.h"

namespace {

constexpr const char* kModule = "qiv_ha";

[[noreturn]] void Fail(int line) {
    throw ArchiveFormatError(kModule, line);
}

// Collects output bytes and hands them on in blocks; refuses more than the member's size.
class HaOutput {
public:
    HaOutput(int64_t size, HaSink sink, void* user) : size_(size), sink_(sink), user_(user) { block_.reserve(kBlock); }
    void Put(uint8_t c) {
        // Each round of either decoder's main loop puts at least one byte or returns, so this
        // limit also ends the loop when the data runs out without an end symbol.
        if (produced_ >= size_)
            Fail(__LINE__);
        ++produced_;
        block_.push_back(c);
        if (block_.size() == kBlock)
            Flush();
    }
    void Flush() {
        if (!block_.empty())
            sink_(user_, block_.data(), int(block_.size()));
        block_.clear();
    }
    int64_t Produced() const { return produced_; }

private:
    static constexpr size_t kBlock = 65536;
    std::vector<uint8_t> block_;
    int64_t size_;
    int64_t produced_ = 0;
    HaSink sink_;
    void* user_;
};

}  // namespace

// ---- frequency trees ------------------------------------------------------------------------------

void HaFrequencyTree::Init(uint16_t x) {
    // The leaves are t_[n_] to t_[2 * n_ - 1]. Node k holds the sum of nodes 2k and 2k + 1, which
    // makes t_[1] the total.
    std::fill(t_.begin() + n_, t_.end(), x);
    Sum();
}

// Raises leaf i and each node above it. When the total reaches limit the leaves are halved, but a
// 1 stays 1, so a known symbol remains codable: 5, 1, 0 becomes 2, 1, 0.
void HaFrequencyTree::Add(int i, int s, int limit) {
    for (int k = n_ + i; k > 0; k >>= 1)
        t_[size_t(k)] = uint16_t(t_[size_t(k)] + s);
    if (t_[1] < limit)
        return;
    for (int k = n_; k < 2 * n_; ++k)
        if (t_[size_t(k)] > 1)
            t_[size_t(k)] = uint16_t(t_[size_t(k)] >> 1);
    Sum();
}

// Empties the leaf and takes its weight out of each node above it, so Find passes it by until
// weight is added again.
void HaFrequencyTree::Remove(int i) {
    const uint16_t c = t_[size_t(n_ + i)];
    for (int k = n_ + i; k > 0; k >>= 1)
        t_[size_t(k)] = uint16_t(t_[size_t(k)] - c);
}

// Goes down one level at a time, stepping to the right sibling when x lies past the left one's
// weight. x must be below the total. With leaves 3, 1, 0, 4 and x = 5 it passes weight 4 on the
// first level and 0 on the second, and returns leaf 3 with low = 4.
int HaFrequencyTree::Find(uint32_t x, uint32_t& low) const {
    int k = 2;
    uint32_t sum = 0;
    for (;;) {
        if (x >= sum + t_[size_t(k)]) {
            sum += t_[size_t(k)];
            ++k;
        }
        if (k >= n_)
            break;
        k <<= 1;
    }
    low = sum;
    return k - n_;
}

void HaFrequencyTree::Sum() {
    for (int k = n_ - 1; k >= 1; --k)
        t_[size_t(k)] = uint16_t(t_[size_t(2 * k)] + t_[size_t(2 * k + 1)]);
}

// ---- arithmetic decoder -----------------------------------------------------------------------

HaArithmeticDecoder::HaArithmeticDecoder(QivFile& file, int64_t cursor, int64_t length)
    : file_(file), cursor_(cursor), end_(std::min(cursor + length, file.Size())) {}

// Gives 256, which no byte can be, once the data is used up. That is no error here: Start fills in
// zero bits and NextBit one bits.
int HaArithmeticDecoder::NextByte() {
    if (cursor_ >= end_)
        return 256;
    return file_.ReadByteAt(cursor_++);
}

void HaArithmeticDecoder::Start() {
    high_ = 0xFFFF;
    low_ = 0;
    bits_ = 0;
    const int a = NextByte();
    const int b = NextByte();
    value_ = uint16_t(((a & 0xFF) << 8) | (b & 0xFF));
    if (a == 256)
        value_ = 0;
    else if (b == 256)
        value_ = uint16_t((a & 0xFF) << 8);
}

int HaArithmeticDecoder::NextBit() {
    bits_ = uint16_t(bits_ << 1);
    if ((bits_ & 0xFF) == 0) {
        const int b = NextByte();
        // The 1 put below the byte marks when it is used up. 0xA5 is loaded as 0x14B, whose bit 8
        // is the byte's top bit; after eight bits have been given out, the next shift brings the
        // marker to bit 8 above an empty low byte, and a new byte is read.
        bits_ = (b & 0x100) ? 0x100 : uint16_t((b << 1) | 1);
    }
    return (bits_ >> 8) & 1;
}

// Scales the coded value to a place from 0 to total - 1 and consumes nothing, so it can be asked
// again before Take. With low_ 0, high_ 0xFFFF, value_ 0x8000 and total 4 the place is (32769 * 4
// - 1) / 65536 = 2. Take must then be given the same total and an interval that holds this place.
uint32_t HaArithmeticDecoder::Threshold(uint32_t total) {
    if (total == 0)
        Fail(__LINE__);
    const uint32_t range = uint32_t(high_ - low_) + 1;
    return ((uint32_t(uint16_t(value_ - low_)) + 1) * total - 1) / range;
}

void HaArithmeticDecoder::Take(uint32_t low, uint32_t high, uint32_t total) {
    if (total == 0 || low >= high || high > total)
        Fail(__LINE__);
    const uint32_t r = uint32_t(high_ - low_) + 1;
    // high_ comes first because its formula still needs the old low_.
    high_ = uint16_t(low_ + (r * high) / total - 1);
    low_ = uint16_t(low_ + (r * low) / total);
    // Shifts out the leading bits on which both bounds agree. Taking 2 to 3 of 4 from the full
    // range gives 0x8000 to 0xBFFF; two shifts restore the full range, so a symbol of probability
    // 1/4 has cost two bits.
    while (((high_ ^ low_) & 0x8000) == 0) {
        low_ = uint16_t(low_ << 1);
        high_ = uint16_t((high_ << 1) | 1);
        value_ = uint16_t((value_ << 1) | NextBit());
    }
    // The bounds straddle the middle so closely that no leading bit is settled. Dropping the
    // second bit widens the range all the same: 0x7FFF to 0x8000 becomes 0x7FFE to 0x8001. Without
    // this the range could become too small to tell symbols apart.
    while ((low_ & 0x4000) && !(high_ & 0x4000)) {
        low_ = uint16_t((low_ << 1) & 0x7FFF);
        high_ = uint16_t((high_ << 1) | 0x8001);
        value_ = uint16_t(((value_ << 1) ^ 0x8000) | NextBit());
    }
}

// ---- method 1: the sliding-dictionary coder -------------------------------------------------------

namespace {

constexpr int kDictionary = 31200;
// Weights are halved at these limits, which keeps them within 16 bits and the decoder's products
// within 32, and lets recent data count for more.
constexpr int kTypeLimit = 6000;
constexpr int kCharLimit = 1000;
constexpr int kLengthLimit = 6000;
constexpr int kPositionLimit = 6000;

class DictionaryDecoder {
public:
    DictionaryDecoder(HaArithmeticDecoder& in, HaOutput& out) : in_(in), out_(out), dictionary_(kDictionary) {
        for (auto& pair : types_)
            pair[0] = pair[1] = 40;
        // No character or length is known at first, so each starts in its escape tree with weight
        // 1. Of the distance codes only code 0 has weight until the window grows.
        lengths_.Init(0);
        lengthEscapes_.Init(1);
        chars_.Init(0);
        charEscapes_.Init(1);
        positions_.Init(0);
        positions_.Add(0, 24, kPositionLimit);
    }

    void Run() {
        in_.Start();
        for (;;) {
            uint16_t* pair = types_[type_];
            const uint32_t a = pair[0];
            const uint32_t s = a + pair[1];
            // The extra slot above the two weights is the end symbol, which keeps weight 1
            // throughout.
            const uint32_t x = in_.Threshold(s + 1);
            if (x < a) {
                in_.Take(0, a, s + 1);
                pair[0] = uint16_t(pair[0] + 40);
                HalveIfFull(pair, s);
                // type_ keeps the last two choices as bits, 0 for a literal and 1 for a match, and
                // selects the weight pair for the next one: a literal followed by a match gives 1.
                type_ = (2 * type_) & 3;
                Literal();
            } else if (x < s) {
                in_.Take(a, s, s + 1);
                pair[1] = uint16_t(pair[1] + 40);
                HalveIfFull(pair, s);
                type_ = (2 * type_ + 1) & 3;
                Match();
            } else {
                in_.Take(s, s + 1, s + 1);
                return;
            }
        }
    }

private:
    static void HalveIfFull(uint16_t* pair, uint32_t s) {
        // s is the sum before the latest 40 was added, so a pair is halved only when it had
        // already reached the limit before this symbol.
        if (s < kTypeLimit)
            return;
        for (int i = 0; i < 2; ++i)
            pair[i] = std::max<uint16_t>(1, uint16_t(pair[i] >> 1));
    }

    // A symbol of a tree with an escape tree beside it for the symbols not yet seen.
    int Symbol(HaFrequencyTree& tree, HaFrequencyTree& escapes, uint16_t& weight, int leaves, int spread,
               int escapeStep, int escapeLimit) {
        const uint32_t t = tree.Total();
        const uint32_t total = t + weight;
        uint32_t low = 0;
        // Places below t belong to known symbols, the rest to the escape. For the first symbol t
        // is 0 and weight at least 1, so the escape is certain.
        if (in_.Threshold(total) < t) {
            const int c = tree.Find(in_.Threshold(total), low);
            in_.Take(low, low + tree.Leaf(c), total);
            return c;
        }
        in_.Take(t, total, total);
        const uint32_t et = escapes.Total();
        const int c = escapes.Find(in_.Threshold(et), low);
        in_.Take(low, low + escapes.Leaf(c), et);
        // The symbol leaves the escape tree because the caller adds it to the main tree next; left
        // in both, it would be codable in two ways.
        escapes.Remove(c);
        weight = escapes.Total() > 0 ? uint16_t(weight + escapeStep) : 0;
        // Symbols near a new one become likelier while they are still unseen. With 256 leaves and
        // spread 8, character 100 raises 92 to 107, and 250 raises 242 to 254; the upper end is
        // left out in both cases.
        const int top = c >= leaves - spread - 1 ? leaves - 1 : c + spread;
        for (int i = std::max(0, c - spread); i < top; ++i)
            if (escapes.Leaf(i) != 0)
                escapes.Add(i, 1, escapeLimit);
        return c;
    }

    void Literal() {
        const int c = Symbol(chars_, charEscapes_, charEscape_, 256, 8, 1, kCharLimit);
        chars_.Add(c, 1, kCharLimit);
        // A character whose count arrives at 3 is well established, so escapes become less likely;
        // the weight does not go below 1 here.
        if (chars_.Leaf(c) == 3)
            charEscape_ = charEscape_ < 2 ? 1 : uint16_t(charEscape_ - 1);
        Store(uint8_t(c));
        if (fill_ < kDictionary)
            ++fill_;
    }

    void Match() {
        // Brings a distance code into use for each doubling of the filled window. At the full
        // 31200 bytes limit_ stops at 32768 with 16 codes, as many as the tree has leaves.
        while (limit_ < fill_) {
            if (codes_ >= 16)
                Fail(__LINE__);
            positions_.Add(codes_, 24, kPositionLimit);
            ++codes_;
            limit_ *= 2;
        }
        uint32_t low = 0;
        const uint32_t pt = positions_.Total();
        int q = positions_.Find(in_.Threshold(pt), low);
        in_.Take(low, low + positions_.Leaf(q), pt);
        positions_.Add(q, 24, kPositionLimit);
        if (q > 1) {
            const int i = 1 << (q - 1);
            // Code q above 1 covers distances from 2^(q-1) up, and the topmost code only as far as
            // the window is filled. With fill_ = 5, limit_ is 8 and code 3 starts at 4, so m is 1
            // and distance 4 is the sole choice.
            const uint32_t m = (limit_ / 2 == i) ? uint32_t(fill_ - limit_ / 2) : uint32_t(i);
            const uint32_t y = in_.Threshold(m);
            in_.Take(y, y + 1, m);
            q = i + int(y);
        }
        int z = Symbol(lengths_, lengthEscapes_, lengthEscape_, 64, 4, 8, kLengthLimit);
        lengths_.Add(z, 8, kLengthLimit);
        if (lengths_.Leaf(z) == 24)
            lengthEscape_ = lengthEscape_ < 9 ? 1 : uint16_t(lengthEscape_ - 8);
        // Together the codes cover lengths 3 to 786 without a gap, the 3 being added below: codes
        // 0 to 14 give 3 to 17, code 16 gives 18 to 33, code 63 gives 770 to 785, and code 15
        // stands for 786.
        int length = z;
        if (z == 15) {
            length = 783;
        } else if (z > 15) {
            const uint32_t y = in_.Threshold(16);
            in_.Take(y, y + 1, 16);
            length = 16 * z + int(y) - 241;
        }
        length += 3;
        // Grows only after the distance is decoded, since the topmost code's range depends on the
        // fill before this match.
        if (fill_ < kDictionary)
            fill_ = std::min(fill_ + length, kDictionary);
        Copy(length, q);
    }

    void Store(uint8_t c) {
        dictionary_[size_t(position_)] = c;
        if (++position_ == kDictionary)
            position_ = 0;
        out_.Put(c);
    }

    void Copy(int length, int distance) {
        if (distance >= kDictionary)
            Fail(__LINE__);
        int from = position_ - distance - 1;
        if (from < 0)
            from += kDictionary;
        // Goes byte by byte because source and target may overlap: distance 0 means the byte just
        // written, so length 5 repeats that byte five times.
        for (int k = 0; k < length; ++k) {
            Store(dictionary_[size_t(from)]);
            if (++from == kDictionary)
                from = 0;
        }
    }

    HaArithmeticDecoder& in_;
    HaOutput& out_;
    std::vector<uint8_t> dictionary_;
    int position_ = 0;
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

}  // namespace

int64_t DecodeHaDictionary(HaArithmeticDecoder& in, int64_t size, HaSink sink, void* user) {
    HaOutput out(size, sink, user);
    DictionaryDecoder decoder(in, out);
    decoder.Run();
    out.Flush();
    // The end symbol may come before size bytes were produced, so the count can be smaller than
    // size.
    return out.Produced();
}

// ---- method 2: the order-4 context model ------------------------------------------------------

namespace {

constexpr uint16_t kNone = HaContextModel::kNone;
constexpr int kContexts = HaContextModel::kContexts;
constexpr int kNodes = HaContextModel::kNodes;
constexpr int kHashSize = HaContextModel::kHashSize;
constexpr uint16_t kEscape = 256;
constexpr uint16_t kEscapeMark = HaContextModel::kEscapeMark;

}  // namespace

HaContextModel::HaContextModel() {
    hashHead_.assign(kHashSize, kNone);
    chain_.assign(kContexts, kNone);
    recencyPrev_.resize(kContexts);
    recencyNext_.resize(kContexts);
    order_.assign(kContexts, 255);
    distinct_.assign(kContexts, 0);
    total_.assign(kContexts, 0);
    lowCount_.assign(kContexts, 0);
    refresh_.assign(kContexts, 0);
    bytes_.assign(size_t(kContexts) * 4, 0);
    nodeChar_.assign(kNodes, 0);
    nodeFreq_.assign(kNodes, 0);
    nodeNext_.assign(kNodes, kNone);
    // A context's number is also the number of its first node, so the first kContexts nodes belong
    // to contexts for good. Only the nodes after them are chained as free.
    for (int i = 0; i < kContexts; ++i) {
        recencyNext_[size_t(i)] = uint16_t(i + 1);
        recencyPrev_[size_t(i)] = i == 0 ? kNone : uint16_t(i - 1);
    }
    for (int i = kContexts; i < kNodes - 1; ++i)
        nodeNext_[size_t(i)] = uint16_t(i + 1);
    nodeNext_[kNodes - 1] = kNone;
    initialEscape_[0] = 16;
    for (int i = 1; i <= 4; ++i)
        initialEscape_[i] = 15;
    int32_t s = 10;
    randomiser_.resize(kHashSize);
    for (auto& r : randomiser_) {
        // The Lehmer generator with multiplier 16807 modulo 2^31 - 1, split by Schrage's method so
        // that the products fit in 32 bits. The start value 10 gives 168070, whose low 14 bits
        // make the first entry 4230.
        s = 16807 * (s % 127773) - 2836 * (s / 127773);
        if (s <= 0)
            s += 2147483647;
        r = uint16_t(s & 0x3FFF);
    }
}

// Hashes the order most recent bytes, newest first; order 0 gives 0. A collision only lengthens a
// chain, because FindNext compares order and bytes.
uint16_t HaContextModel::HashOf(int order, const uint8_t* b) const {
    uint16_t h = 0;
    for (int j = 1; j <= order; ++j)
        h = j == 1 ? randomiser_[b[0]] : randomiser_[(b[j - 1] + h) & 0x3FFF];
    return h;
}

// Starts a new character: no context visited, no character excluded. The hashes stay valid until
// Learn shifts recent_, and AddContext relies on them.
uint16_t HaContextModel::FindFirst() {
    for (int j = 0; j <= 4; ++j)
        hash_[j] = HashOf(j, recent_);
    stack_ = 0;
    for (int i = 0; i < excluded_; ++i)
        excludedFlag_[excludedList_[i]] = false;
    excluded_ = 0;
    currentOrder_ = 5;
    return FindNext();
}

// Goes on below the order found last, so each call after an escape returns a shorter context, or
// kNone when no order is left.
uint16_t HaContextModel::FindNext() {
    for (int j = currentOrder_ - 1; j >= 0; --j) {
        int guard = 0;
        for (uint16_t x = hashHead_[hash_[j]]; x != kNone; x = chain_[x]) {
            if (++guard > kContexts)
                Fail(__LINE__);
            if (order_[x] == j && std::equal(recent_, recent_ + j, &bytes_[size_t(x) * 4])) {
                currentOrder_ = j;
                return x;
            }
        }
    }
    currentOrder_ = -1;
    return kNone;
}

uint32_t HaContextModel::EscapeWeight(uint16_t x, uint32_t e) const {
    // A context seen once says little by itself, so its escape weight comes from how often such
    // contexts of this order have failed lately.
    if (total_[x] == 1)
        return initialEscape_[order_[x]] >= 16 ? 2 : 1;
    // distinct_ counts the characters beyond the first, so 255 means that all 256 are known.
    if (distinct_[x] == 255)
        return 1;
    const uint32_t d = distinct_[x];
    // Many different characters for few occurrences make a new one likelier. Two characters seen
    // once each give e = 2, d = 1 and total 2: the weight becomes 2 * 2 * 2 / 2 = 4, plus 1 as
    // none has repeated, so 5.
    if (d != 0 && 2 * (d + 1) >= total_[x]) {
        e = e * 2 * (d + 1) / total_[x];
        if (d + 1 == total_[x])
            e += (d + 1) / 2;
    }
    return e == 0 ? 1 : e;
}

void HaContextModel::Push(uint16_t node, uint16_t context) {
    if (stack_ >= 5)
        Fail(__LINE__);
    // Records what Update must change once the character is known. Each context visited has a
    // lower order than the last, so orders 4 to 0 fill at most five entries.
    stackNode_[stack_] = node;
    stackContext_[stack_] = context;
    ++stack_;
}

void HaContextModel::Exclude(uint16_t x) {
    for (uint16_t n = x; n != kNone; n = nodeNext_[n]) {
        const uint8_t c = nodeChar_[n];
        if (!excludedFlag_[c]) {
            excludedFlag_[c] = true;
            excludedList_[excluded_++] = c;
        }
    }
}

uint16_t HaContextModel::LastNode(uint16_t x) const {
    uint16_t n = x;
    while (nodeNext_[n] != kNone)
        n = nodeNext_[n];
    return n;
}

void HaContextModel::FoundIn(uint16_t x, uint16_t n) {
    if (total_[x] == 1 && initialEscape_[order_[x]] != 0)
        --initialEscape_[order_[x]];
    Push(n, x);
}

void HaContextModel::EscapedFrom(uint16_t x) {
    if (total_[x] == 1 && initialEscape_[order_[x]] < 32)
        ++initialEscape_[order_[x]];
    // The coder has just said that the character is none of these, so shorter contexts leave them
    // out. The last node is recorded with the mark because Update hangs the new character's node
    // there.
    Exclude(x);
    Push(LastNode(x), uint16_t(x | kEscapeMark));
}

void HaContextModel::MoveToFront(uint16_t x) {
    if (x == recencyHead_)
        return;
    // The tail has no valid successor to relink; the list ends where recencyTail_ says, not at a
    // kNone link.
    if (x == recencyTail_) {
        recencyTail_ = recencyPrev_[x];
    } else {
        recencyNext_[recencyPrev_[x]] = recencyNext_[x];
        recencyPrev_[recencyNext_[x]] = recencyPrev_[x];
    }
    recencyPrev_[recencyHead_] = x;
    recencyNext_[x] = recencyHead_;
    recencyHead_ = x;
}

uint16_t HaContextModel::TakeFreeNode() {
    if (freeHead_ == kNone)
        ReleaseNodes();
    const uint16_t n = freeHead_;
    if (n == kNone)
        Fail(__LINE__);
    freeHead_ = nodeNext_[n];
    return n;
}

void HaContextModel::GiveBack(uint16_t n) {
    nodeNext_[n] = freeHead_;
    freeHead_ = n;
}

void HaContextModel::Update(uint8_t ch) {
    // Runs from the shortest visited context to the longest. The order matters, since TakeFreeNode
    // may trim other contexts on the way.
    for (int i = stack_ - 1; i >= 0; --i) {
        uint16_t x = stackContext_[i];
        uint16_t node = stackNode_[i];
        if (x & kEscapeMark) {
            x = uint16_t(x & ~kEscapeMark);
            // May run ReleaseNodes, which passes over the contexts on the stack; otherwise the
            // recorded last node could be freed before the new one is linked to it.
            const uint16_t n = TakeFreeNode();
            nodeNext_[node] = n;
            nodeNext_[n] = kNone;
            nodeFreq_[n] = 1;
            nodeChar_[n] = ch;
            ++distinct_[x];
            ++lowCount_[x];
            node = n;
        } else {
            ++nodeFreq_[node];
            // lowCount_ is the number of characters with a count below 3, so one leaves it on
            // reaching 3.
            if (nodeFreq_[node] == 3)
                --lowCount_[x];
        }
        ++total_[x];
        // A character below half the average count suggests that the statistics are stale. With 4
        // characters and total 40 the average is 10, so a count of 4 lowers refresh_. A new
        // context starts at 4, so four such characters in a row trigger Rescale.
        if (nodeFreq_[node] * 2u < total_[x] / (distinct_[x] + 1u))
            --refresh_[x];
        else if (refresh_[x] < 4)
            ++refresh_[x];
        if (refresh_[x] == 0 || total_[x] >= 8000)
            Rescale(x);
    }
}

void HaContextModel::Rescale(uint16_t x) {
    // Lifts refresh_ off 0, so after a rescale for stale counts one more rare character is enough
    // to rescale again.
    ++refresh_[x];
    total_[x] = 0;
    lowCount_[x] = 0;
    // Halves the counts but keeps each character: 7, 2, 1 becomes 3, 1, 1, with total 5 and two
    // low counts.
    for (uint16_t n = x; n != kNone; n = nodeNext_[n]) {
        if (nodeFreq_[n] > 1)
            nodeFreq_[n] = uint16_t(nodeFreq_[n] >> 1);
        total_[x] = uint16_t(total_[x] + nodeFreq_[n]);
        if (nodeFreq_[n] < 3)
            ++lowCount_[x];
    }
}

bool HaContextModel::OnStack(uint16_t x) const {
    for (int i = 0; i <= stack_ && i < 6; ++i)
        if ((stackContext_[i] & ~kEscapeMark) == x)
            return true;
    return false;
}

// Frees nodes of the next context (in turn) that has more than one character and is not
// being updated: its rarest characters go, the others' counts are divided.
void HaContextModel::ReleaseNodes() {
    uint16_t x = refreshPosition_;
    for (int guard = 0;; ++guard) {
        if (guard > kContexts)
            Fail(__LINE__);
        x = x == kContexts - 1 ? 0 : uint16_t(x + 1);
        // A context with a single character has no node to spare, as its first node cannot be
        // given back.
        if (nodeNext_[x] != kNone && !OnStack(x))
            break;
    }
    refreshPosition_ = x;
    uint16_t m = nodeFreq_[x];
    for (uint16_t n = nodeNext_[x]; n != kNone; n = nodeNext_[n])
        m = std::min(m, nodeFreq_[n]);
    // One more than the smallest count is both the bar for staying and the divisor. Counts 1, 1,
    // 4, 1, 6 give c = 2 and end as 2, 3.
    const uint16_t c = uint16_t(m + 1);
    // The first node cannot be freed, so when its own character is among the rarest, the next one
    // that stays is copied into it. If none stays, the last character is taken. The nodes up to
    // the copied one are given back.
    if (nodeFreq_[x] == m) {
        uint16_t n = nodeNext_[x];
        while (nodeFreq_[n] < c && nodeNext_[n] != kNone)
            n = nodeNext_[n];
        nodeChar_[x] = nodeChar_[n];
        nodeFreq_[x] = nodeFreq_[n];
        const uint16_t after = nodeNext_[n];
        for (uint16_t k = nodeNext_[x]; k != after;) {
            const uint16_t next = nodeNext_[k];
            GiveBack(k);
            k = next;
        }
        nodeNext_[x] = after;
        if (after == kNone) {
            distinct_[x] = 0;
            total_[x] = nodeFreq_[x];
            lowCount_[x] = nodeFreq_[x] <= 2 ? 1 : 0;
            return;
        }
    }
    nodeFreq_[x] = uint16_t(nodeFreq_[x] / c);
    total_[x] = nodeFreq_[x];
    lowCount_[x] = nodeFreq_[x] < 3 ? 1 : 0;
    distinct_[x] = 0;
    uint16_t previous = x;
    for (uint16_t n = nodeNext_[x]; n != kNone;) {
        const uint16_t next = nodeNext_[n];
        // At least one node is freed on each call, here or above, because some character holds the
        // smallest count.
        if (nodeFreq_[n] < c) {
            nodeNext_[previous] = next;
            GiveBack(n);
        } else {
            nodeFreq_[n] = uint16_t(nodeFreq_[n] / c);
            ++distinct_[x];
            total_[x] = uint16_t(total_[x] + nodeFreq_[n]);
            if (nodeFreq_[n] < 3)
                ++lowCount_[x];
            previous = n;
        }
        n = next;
    }
}

void HaContextModel::Unchain(uint16_t x) {
    // Uses the context's own stored bytes, as hash_ belongs to the current ones. Following the
    // links by address treats the chain's head like any other place.
    const uint16_t h = HashOf(order_[x], &bytes_[size_t(x) * 4]);
    uint16_t* link = &hashHead_[h];
    for (int guard = 0; *link != kNone; link = &chain_[*link]) {
        if (++guard > kContexts)
            Fail(__LINE__);
        if (*link == x) {
            *link = chain_[x];
            return;
        }
    }
}

void HaContextModel::AddContext(int j, uint8_t ch) {
    const uint16_t x = recencyTail_;
    MoveToFront(x);
    if (order_[x] != 255) {
        // Order 255 marks a context not used before. After a set number of order-4 contexts have
        // been recycled, maxOrder_ drops and Learn makes no new ones from the next character on.
        if (order_[x] == 4 && --order4Countdown_ == 0)
            maxOrder_ = 3;
        // Must come before order_ and bytes_ are overwritten, since they lead to the old chain.
        Unchain(x);
        for (uint16_t n = nodeNext_[x]; n != kNone;) {
            const uint16_t next = nodeNext_[n];
            GiveBack(n);
            n = next;
        }
    }
    order_[x] = uint8_t(j);
    std::copy(recent_, recent_ + 4, &bytes_[size_t(x) * 4]);
    nodeChar_[x] = ch;
    nodeFreq_[x] = 1;
    nodeNext_[x] = kNone;
    total_[x] = 1;
    lowCount_[x] = 1;
    distinct_[x] = 0;
    refresh_[x] = 4;
    chain_[x] = hashHead_[hash_[j]];
    hashHead_[hash_[j]] = x;
}

void HaContextModel::Learn(uint8_t ch, int lowest, int highest) {
    // Comes before the new contexts, which recycle the least recently used ones and could
    // otherwise replace a context that still awaits its update.
    Update(ch);
    // Adds the orders above the longest context found: if that was order 2 and highest is 5,
    // orders 4 and 3 are new. recent_ is shifted afterwards, because the new contexts stand for
    // the bytes before ch.
    for (int j = highest - 1; j >= lowest; --j)
        AddContext(j, ch);
    recent_[3] = recent_[2];
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
    recent_[0] = ch;
}

namespace {

class ContextModelDecoder {
public:
    ContextModelDecoder(HaArithmeticDecoder& in, HaOutput& out) : in_(in), out_(out) {}

    void Run() {
        in_.Start();
        for (;;) {
            uint16_t x = model_.FindFirst();
            const int lowest = x == kNone ? 0 : model_.Order(x) + 1;
            const int highest = model_.MaxOrder() + 1;
            uint16_t c;
            for (;;) {
                if (x == kNone) {
                    c = DecodeUnknown();
                    break;
                }
                // Nothing is excluded until the first escape, and each escape excludes at least
                // the character of the context's first node, so DecodeFirst serves the first
                // context and DecodeLater the ones after it.
                c = model_.ExcludedCount() > 0 ? DecodeLater(x) : DecodeFirst(x);
                if (c != kEscape) {
                    model_.MoveToFront(x);
                    break;
                }
                x = model_.FindNext();
            }
            // Escapes from contexts are handled in the inner loop, so this one can only come from
            // DecodeUnknown.
            if (c == kEscape)
                return;  // the end of the member
            model_.Learn(uint8_t(c), lowest, highest);
            out_.Put(uint8_t(c));
        }
    }

    uint16_t DecodeFirst(uint16_t x) {
        const uint32_t e = model_.EscapeWeight(x, model_.LowCount(x));
        const uint32_t t = model_.Total(x);
        // After a run of hits the characters' weights are doubled or quadrupled against the
        // escape. With t = 3, e = 1 and run = 10 the escape has 1 of 13 instead of 1 of 4.
        const int s = model_.run < 5 ? 0 : (t <= 4 && model_.run == 10) ? 2 : 1;
        const uint32_t all = (t << s) + e;
        const uint32_t v = in_.Threshold(all) >> s;
        uint32_t sum = 0;
        for (uint16_t n = x; n != kNone; n = model_.Next(n)) {
            if (v < sum + model_.Freq(n)) {
                in_.Take(sum << s, (sum + model_.Freq(n)) << s, all);
                model_.FoundIn(x, n);
                if (model_.run < 10)
                    ++model_.run;
                return model_.Char(n);
            }
            sum += model_.Freq(n);
        }
        in_.Take(t << s, all, all);
        model_.EscapedFrom(x);
        model_.run = 0;
        return kEscape;
    }

    uint16_t DecodeLater(uint16_t x) {
        // Counts only characters not yet ruled out. If none is left t is 0, and the escape takes
        // the whole range, its weight being at least 1.
        uint32_t t = 0;
        uint32_t z = 0;
        for (uint16_t n = x; n != kNone; n = model_.Next(n)) {
            if (model_.IsExcluded(model_.Char(n)))
                continue;
            t += model_.Freq(n);
            z += model_.Freq(n) < 3;
        }
        const uint32_t w = t + model_.EscapeWeight(x, z);
        const uint32_t v = in_.Threshold(w);
        uint32_t sum = 0;
        for (uint16_t n = x; n != kNone; n = model_.Next(n)) {
            if (model_.IsExcluded(model_.Char(n)))
                continue;
            if (v < sum + model_.Freq(n)) {
                in_.Take(sum, sum + model_.Freq(n), w);
                model_.FoundIn(x, n);
                // Needs no cap: the escape that led here set run to 0.
                ++model_.run;
                return model_.Char(n);
            }
            sum += model_.Freq(n);
        }
        in_.Take(t, w, w);
        model_.EscapedFrom(x);
        return kEscape;
    }

    // A character no context knows; the slot after the last one is the end of the member.
    uint16_t DecodeUnknown() {
        // Each character not excluded has one slot, and the end has one more. With none excluded,
        // place 65 is character 65 and place 256 the end; if 65 is excluded, place 65 is character
        // 66.
        const uint32_t total = 257 - uint32_t(model_.ExcludedCount());
        const uint32_t v = in_.Threshold(total);
        uint32_t i = 0;
        for (int c = 0; c < 256; ++c) {
            if (model_.IsExcluded(c))
                continue;
            if (v < i + 1) {
                in_.Take(i, i + 1, total);
                return uint16_t(c);
            }
            ++i;
        }
        in_.Take(i, i + 1, total);
        return kEscape;
    }

private:
    HaArithmeticDecoder& in_;
    HaOutput& out_;
    HaContextModel model_;
};

}  // namespace

int64_t DecodeHaContextModel(HaArithmeticDecoder& in, int64_t size, HaSink sink, void* user) {
    HaOutput out(size, sink, user);
    auto decoder = std::make_unique<ContextModelDecoder>(in, out);
    decoder->Run();
    out.Flush();
    return out.Produced();
}
