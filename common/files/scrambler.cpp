#include "common/files/scrambler.h"

#include "common/files/format_constants.h"
#include "common/base/little_endian.h"
#include "common/base/primitives.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string.h>  // explicit_bzero
#include <utility>

static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "the scramble generator needs the x87 80-bit extended type");

namespace {

constexpr int kValues = 65536;
constexpr int kTableBytes = kValues * 4;
constexpr int kPreparedBelow = 128;

void Wipe(void* p, size_t n) {
    if (n)
        explicit_bzero(p, n);
}

// Seeds reach the generator as raw words: only ordinary finite encodings are accepted, since
// an infinity, a NaN or an unnormal would keep the generator from ever producing a value.
bool IsOrdinaryExtended(QivExtended v) {
    unsigned exponent = v.signExponent & 0x7FFF;
    bool leadingBit = (v.mantissa >> 63) != 0;
    return exponent != 0x7FFF && (exponent == 0 || leadingBit);
}

}  // namespace

QivScrambleTable::~QivScrambleTable() { Wipe(entry, sizeof entry); }

QivCrypt::~QivCrypt() { Wipe(state.data(), state.size()); }

// ---- shuffle ------------------------------------------------------------------------------

namespace {

std::unique_ptr<QivScrambleTable> StartCycle() {
    auto table = std::make_unique<QivScrambleTable>();
    for (int v = 0; v < kValues; ++v) {
        table->entry[v].forward = uint16_t(v + 1);
        table->entry[v].inverse = uint16_t(v - 1);
    }
    return table;
}

// The value that i changes places with for a uniform u in [0, 1). The product is rounded to
// double before the floor; that rounding can reach 65536 - i for u just below 1, which would
// name a value outside the table, so the result is held at 65535.
int ShuffleTarget(int i, long double u) {
    double product = static_cast<double>(static_cast<long double>(kValues - i) * u);
    long c = i + static_cast<long>(std::floor(product));
    return c > kValues - 1 ? kValues - 1 : int(c);
}

// Exchanges the places of a and b on the cycle, keeping forward and inverse consistent.
void ExchangeOnCycle(QivScrambleEntry* e, int a, int b) {
    if (a == b)
        return;
    if (e[b].forward == a)
        std::swap(a, b);
    if (e[a].forward == b) {  // neighbours: p a b n becomes p b a n
        uint16_t p = e[a].inverse, n = e[b].forward;
        e[p].forward = uint16_t(b);
        e[b].inverse = p;
        e[b].forward = uint16_t(a);
        e[a].inverse = uint16_t(b);
        e[a].forward = n;
        e[n].inverse = uint16_t(a);
        return;
    }
    uint16_t pa = e[a].inverse, na = e[a].forward, pb = e[b].inverse, nb = e[b].forward;
    e[pa].forward = uint16_t(b);
    e[na].inverse = uint16_t(b);
    e[pb].forward = uint16_t(a);
    e[nb].inverse = uint16_t(a);
    e[b].inverse = pa;
    e[b].forward = na;
    e[a].inverse = pb;
    e[a].forward = nb;
}

// The seeded chaotic generator, in extended precision throughout.
class SeededGenerator {
public:
    explicit SeededGenerator(long double seed)
        : x_(seed),
          y_(QivExtendedToLongDouble(kScrambleGeneratorStart)),
          d_(QivExtendedToLongDouble(kScrambleGeneratorStep)) {}

    long double Next() {
        do {
            x_ = x_ / y_;
            x_ = y_ + x_;
            x_ = x_ - floorl(x_);
            y_ = y_ + d_;
        } while (x_ < 0.5L);
        return 2 * x_ - 1;
    }

private:
    long double x_, y_, d_;
};

std::unique_ptr<QivScrambleTable> TableFromSeed(QivExtended seed) {
    if (!IsOrdinaryExtended(seed))
        throw std::invalid_argument("scramble table seed is not a finite number");
    QivSafeFPU fpu;  // extended precision, round to nearest, whatever the caller had set
    auto table = StartCycle();
    SeededGenerator generator(QivExtendedToLongDouble(seed));
    // The generator runs 65536 times; its last output is not used, so it is not computed.
    for (int i = 0; i < kValues - 1; ++i)
        ExchangeOnCycle(table->entry, i, ShuffleTarget(i, generator.Next()));
    return table;
}

std::unique_ptr<QivScrambleTable> TableFromWords(const unsigned char* words) {
    auto table = StartCycle();
    for (int i = 0; i < kValues - 1; ++i) {
        long double u = static_cast<long double>(GetLE32(words + 4 * i)) / 4294967296.0L;
        ExchangeOnCycle(table->entry, i, ShuffleTarget(i, u));
    }
    return table;
}

}  // namespace

// ---- builders -------------------------------------------------------------------------------

std::shared_ptr<const QivScrambleTable> SharedScrambleTable(QivExtended seed) {
    static std::mutex mutex;
    static std::map<std::pair<uint64_t, uint16_t>, std::shared_ptr<const QivScrambleTable>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[{seed.mantissa, seed.signExponent}];
    if (!slot)
        slot = TableFromSeed(seed);
    return slot;
}

void BuildScrambleTable(QivCrypt& crypt, QivExtended seed) { crypt.table = SharedScrambleTable(seed); }

namespace {

std::unique_ptr<QivScrambleTable> TableFromKey(const unsigned char* key, int keyLength) {
    std::vector<unsigned char> filled(kTableBytes);
    for (int i = 0; i < kTableBytes; ++i)
        filled[i] = key[i % keyLength];
    auto table = TableFromWords(filled.data());
    Wipe(filled.data(), filled.size());
    return table;
}

// Tables from words and keys, the most recently used first. Every book file opens with the
// same two keys, so each table is built once per process instead of on every open (about a
// millisecond each); the bound keeps a program that meets many keys (fuzzing) at 4 MiB.
class KeyedTableCache {
public:
    static constexpr size_t kTables = 8;

    std::shared_ptr<const QivScrambleTable> Get(bool fromKey, const unsigned char* input, size_t length) {
        std::lock_guard lock(mutex_);
        for (auto slot = slots_.begin(); slot != slots_.end(); ++slot)
            if (slot->fromKey == fromKey && slot->input.size() == length &&
                std::memcmp(slot->input.data(), input, length) == 0) {
                slots_.splice(slots_.begin(), slots_, slot);
                return slot->table;
            }
        // Built under the lock: a caller that needs the same table at the same moment waits
        // for it instead of building it twice.
        std::shared_ptr<const QivScrambleTable> table =
            fromKey ? TableFromKey(input, int(length)) : TableFromWords(input);
        if (slots_.size() == kTables)
            slots_.pop_back();
        slots_.emplace_front(fromKey, input, length, table);
        return table;
    }

private:
    struct Slot {
        Slot(bool fromKey, const unsigned char* bytes, size_t length, std::shared_ptr<const QivScrambleTable> table)
            : fromKey(fromKey), input(bytes, bytes + length), table(std::move(table)) {}
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { Wipe(input.data(), input.size()); }  // key bytes

        bool fromKey;
        std::vector<unsigned char> input;
        std::shared_ptr<const QivScrambleTable> table;
    };

    std::mutex mutex_;
    std::list<Slot> slots_;
};

KeyedTableCache& KeyedTables() {
    static KeyedTableCache cache;
    return cache;
}

}  // namespace

void BuildScrambleTableFromWords(QivCrypt& crypt, const void* words) {
    crypt.table = KeyedTables().Get(false, static_cast<const unsigned char*>(words), kTableBytes - 4);
}

void BuildScrambleTableFromKey(QivCrypt& crypt, const void* key, int keyLength) {
    if (keyLength < 1)
        throw std::invalid_argument("scramble key is empty");
    // Bytes past the table size are never used: a longer key is the same key.
    crypt.table = KeyedTables().Get(true, static_cast<const unsigned char*>(key), size_t(std::min(keyLength, kTableBytes)));
}

// ---- passes -------------------------------------------------------------------------------

namespace {

// Calls step(i, j) for every pair of one forward pass over n bytes, in the pass's order.
template <class Step>
void ForEachForwardPair(int64_t n, Step step) {
    for (int64_t d = 1; d < n; d *= 2)
        for (int64_t s = 0; s < n; s += 2 * d) {
            int64_t end = std::min(s + d, n);
            for (int64_t i = s; i < end; ++i) {
                int64_t j = i + d;
                step(i, j < n ? j : j - n);
            }
        }
}

// The same for the inverse pass: rounds, groups and pairs in reverse.
template <class Step>
void ForEachInversePair(int64_t n, Step step) {
    int64_t top = 1;
    while (top < n)
        top *= 2;
    for (int64_t d = top / 2; d >= 1; d /= 2)
        for (int64_t g = (n - 1) / (2 * d) * (2 * d); g >= 0; g -= 2 * d)
            for (int64_t i = std::min(g + d, n) - 1; i >= g; --i) {
                int64_t j = i + d;
                step(i, j < n ? j : j - n);
            }
}

// Short blocks: the pair sequence of each length and direction is prepared at its first use
// and kept for the process (byte offsets fit in a byte below 128).
const std::vector<uint8_t>& PreparedPairs(int n, bool inverse) {
    struct Cache {
        std::once_flag once[kPreparedBelow];
        std::vector<uint8_t> pairs[kPreparedBelow];
    };
    static Cache forward, backward;
    Cache& cache = inverse ? backward : forward;
    std::call_once(cache.once[n], [&] {
        std::vector<uint8_t>& out = cache.pairs[n];
        auto record = [&](int64_t i, int64_t j) {
            out.push_back(uint8_t(i));
            out.push_back(uint8_t(j));
        };
        if (inverse)
            ForEachInversePair(n, record);
        else
            ForEachForwardPair(n, record);
    });
    return cache.pairs[n];
}

const QivScrambleEntry* RequireTable(const QivCrypt& crypt) {
    if (!crypt.table)
        throw std::logic_error("scramble table not built");
    return crypt.table->entry;
}

// A length that is a power of two has no wrap-around: every byte is in exactly one pair of a
// round, so the pairs of a round may be taken in any order with the same result. With the
// length and the distance fixed the compiler unrolls the loops and the lookups of a round
// overlap. The container enciphers in segments of 256 bytes and checks in blocks of 8.
template <int N, int D, bool Inverse>
void PowerOfTwoRound(const QivScrambleEntry* e, uint8_t* p) {
    auto look = [e](unsigned v) { return Inverse ? e[v].inverse : e[v].forward; };
    if constexpr (N <= 16) {
        for (int s = 0; s < N; s += 2 * D)
            for (int i = s; i < s + D; ++i) {
                const uint16_t r = look(p[i] | p[i + D] << 8);
                p[i] = uint8_t(r);
                p[i + D] = uint8_t(r >> 8);
            }
    } else {
        // Collect the pair words, look them up, put them back: the first and last loops become
        // byte shuffles and the lookups need nothing from each other.
        uint16_t words[N / 2];
        int k = 0;
        for (int s = 0; s < N; s += 2 * D)
            for (int i = s; i < s + D; ++i)
                words[k++] = uint16_t(p[i] | p[i + D] << 8);
        for (uint16_t& w : words)
            w = look(w);
        k = 0;
        for (int s = 0; s < N; s += 2 * D)
            for (int i = s; i < s + D; ++i, ++k) {
                p[i] = uint8_t(words[k]);
                p[i + D] = uint8_t(words[k] >> 8);
            }
    }
}

// Forward rounds have the distances 1, 2, 4, ..., inverse rounds the same from the top down.
template <int N, bool Inverse, size_t... Round>
void PowerOfTwoRounds(const QivScrambleEntry* e, uint8_t* p, std::index_sequence<Round...>) {
    (PowerOfTwoRound<N, (Inverse ? N >> (Round + 1) : 1 << Round), Inverse>(e, p), ...);
}

template <int N, bool Inverse>
void PowerOfTwoPass(const QivScrambleEntry* e, uint8_t* p) {
    static_assert(N >= 2 && (N & (N - 1)) == 0);
    PowerOfTwoRounds<N, Inverse>(e, p, std::make_index_sequence<std::countr_zero(unsigned(N))>());
}

// One pass over n bytes in either direction: each pair of the direction's order is replaced
// through the table's word for that direction.
void Pass(const QivScrambleEntry* e, uint8_t* p, int64_t n, bool inverse) {
    const uint16_t QivScrambleEntry::*word = inverse ? &QivScrambleEntry::inverse : &QivScrambleEntry::forward;
    auto step = [&](int64_t i, int64_t j) {
        uint16_t r = e[p[i] | p[j] << 8].*word;
        p[i] = uint8_t(r);
        p[j] = uint8_t(r >> 8);
    };
    if (n < 2)
        return;
    if (n == 8)
        return inverse ? PowerOfTwoPass<8, true>(e, p) : PowerOfTwoPass<8, false>(e, p);
    if (n == 256)
        return inverse ? PowerOfTwoPass<256, true>(e, p) : PowerOfTwoPass<256, false>(e, p);
    if (n < kPreparedBelow) {
        const std::vector<uint8_t>& pairs = PreparedPairs(int(n), inverse);
        for (size_t k = 0; k < pairs.size(); k += 2)
            step(pairs[k], pairs[k + 1]);
        return;
    }
    if (inverse)
        ForEachInversePair(n, step);
    else
        ForEachForwardPair(n, step);
}

void ForwardPass(const QivScrambleEntry* e, uint8_t* p, int64_t n) {
    Pass(e, p, n, false);
}

void InversePass(const QivScrambleEntry* e, uint8_t* p, int64_t n) {
    Pass(e, p, n, true);
}

}  // namespace

void ScrambleBlock(const QivCrypt& crypt, void* data, int length) {
    const QivScrambleEntry* e = RequireTable(crypt);
    ForwardPass(e, static_cast<uint8_t*>(data), length);
}

void UnscrambleBlock(const QivCrypt& crypt, void* data, int length) {
    const QivScrambleEntry* e = RequireTable(crypt);
    InversePass(e, static_cast<uint8_t*>(data), length);
}

// ---- keyed digest ---------------------------------------------------------------------------

namespace {

void CompressSumMode(QivCrypt& c) {
    const QivScrambleEntry* e = c.table->entry;
    uint8_t* state = c.state.data();
    int a = c.digestSize;
    if (c.blockCount == 1) {
        uint8_t* block = c.InputBlock();
        ForwardPass(e, block, a);
        for (int k = 0; k < a; ++k)
            state[k] = uint8_t(state[k] + block[k]);
        return;
    }
    // The fold: halve the state into itself until the digest size is reached.
    for (int h = c.stateSize / 2; h >= a; h /= 2)
        for (int k = 0; k < h; ++k)
            state[k] = uint8_t(e[state[k] | state[k + h] << 8].forward);
    ForwardPass(e, state, a);
}

void Compress(QivCrypt& c) {
    if (c.mode == 1)
        ForwardPass(c.table->entry, c.state.data(), c.stateSize);
    else
        CompressSumMode(c);
}

// Sum mode with one block of 8 bytes (the container's check): whole blocks are taken straight
// from the input, and the digest bytes are summed in a local copy. Returns the bytes taken.
int SumWholeBlocksOf8(QivCrypt& c, const uint8_t* src, int count) {
    const QivScrambleEntry* e = c.table->entry;
    uint8_t sum[8];
    std::memcpy(sum, c.state.data(), 8);
    const int whole = count / 8 * 8;
    for (int at = 0; at < whole; at += 8) {
        uint8_t block[8];
        std::memcpy(block, src + at, 8);
        PowerOfTwoPass<8, false>(e, block);
        for (int k = 0; k < 8; ++k)
            sum[k] = uint8_t(sum[k] + block[k]);
    }
    std::memcpy(c.state.data(), sum, 8);
    return whole;
}

void Feed(QivCrypt& c, const void* bytes, int count, uint32_t mode) {
    RequireTable(c);
    if (c.state.empty())
        throw std::logic_error("keyed digest not started");
    c.mode = mode;
    auto* src = static_cast<const uint8_t*>(bytes);
    const bool sumOf8 = mode == 0 && c.blockCount == 1 && c.digestSize == 8;
    while (count > 0) {
        if (sumOf8 && c.fill == 0 && count >= 8) {
            const int taken = SumWholeBlocksOf8(c, src, count);
            src += taken;
            count -= taken;
            continue;
        }
        int take = std::min(c.blockSize - c.fill, count);
        std::memcpy(c.InputBlock() + c.fill, src, size_t(take));
        c.fill += take;
        src += take;
        count -= take;
        if (c.fill == c.blockSize) {
            Compress(c);
            c.fill = 0;
        }
    }
}

void ReleaseState(QivCrypt& c) {
    Wipe(c.state.data(), c.state.size());
    std::vector<uint8_t>().swap(c.state);
}

}  // namespace

void KeyedDigestInit(QivCrypt& crypt, int digestSize, int blockCount) {
    RequireTable(crypt);
    if (digestSize < 1)
        throw std::invalid_argument("digest size below 1");
    if (blockCount < 1)
        blockCount = 1;
    int64_t stateSize = int64_t(digestSize) * (int64_t(blockCount) + 1);
    if (stateSize > INT_MAX)
        throw std::invalid_argument("digest state too large");
    ReleaseState(crypt);
    crypt.state.assign(size_t(stateSize), 0);
    crypt.digestSize = digestSize;
    crypt.blockCount = blockCount;
    crypt.stateSize = int(stateSize);
    crypt.blockSize = digestSize * blockCount;
    crypt.fill = 0;
}

void KeyedDigestUpdate(QivCrypt& crypt, const void* bytes, int count) { Feed(crypt, bytes, count, 0); }

void KeyedDigestUpdateWholeState(QivCrypt& crypt, const void* bytes, int count) { Feed(crypt, bytes, count, 1); }

std::vector<uint8_t> KeyedDigestFinal(QivCrypt& crypt) {
    RequireTable(crypt);
    if (crypt.state.empty())
        throw std::logic_error("keyed digest not started");
    if (crypt.fill > 0) {
        std::memset(crypt.InputBlock() + crypt.fill, 0, size_t(crypt.blockSize - crypt.fill));
        Compress(crypt);
        crypt.fill = 0;
    }
    std::vector<uint8_t> digest(crypt.state.begin(), crypt.state.begin() + crypt.digestSize);
    ReleaseState(crypt);
    return digest;
}
