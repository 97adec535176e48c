/*
 * Checks the scrambler's table builders, its in-place block passes and its keyed digest against
 * properties, pinned values and a second, plainer procedure. The tests follow one path: a builder
 * attaches a table to a QivCrypt, and then the passes or the digest calls run with that table.
 * ReferencePass recomputes the block passes step by step, and the sum-mode digest test builds on
 * it too. Tables are shared between QivCrypt objects through a cache, so a test about a first
 * build needs an input that no other test uses. Test data comes from seeded generators.
 */
#include "common/files/scrambler.h"

#include "common/files/format_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The standard fixes the output of mt19937, so the same size and seed give the same bytes on any
// platform. Each byte keeps the low 8 bits of one draw; a size of 0 gives an empty vector.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(rng());
    return b;
}

// One crypt record per builder, so every property below is checked for all three.
struct Builder {
    const char* name;
    std::function<void(QivCrypt&)> build;
};

// The word input has the size of a whole table: 65536 entries of 4 bytes are 262144 bytes. It is
// static because the returned functions use it after this call ends, and a lambda can name a
// static without capturing it.
std::vector<Builder> Builders() {
    static const Bytes words = RandomBytes(262144, 99);
    return {
        {"seed", [](QivCrypt& c) { BuildScrambleTable(c, kOptionFileSeed); }},
        {"words", [](QivCrypt& c) { BuildScrambleTableFromWords(c, words.data()); }},
        {"key", [](QivCrypt& c) { BuildScrambleTableFromKey(c, "a key of the program", 20); }},
    };
}

// ---- tables ----

TEST(ScrambleTable, EveryBuilderMakesOneCycleWithItsInverse) {
    for (const Builder& b : Builders()) {
        SCOPED_TRACE(b.name);
        QivCrypt c;
        b.build(c);
        // Stops the test here on a null table, since the walk below reads through the pointer.
        ASSERT_TRUE(c.table);
        const QivScrambleEntry* e = c.table->entry;
        std::vector<bool> seen(65536);
        unsigned v = 0;
        int steps = 0;
        // Follows the forward links from 0 until they lead back to 0. The check for a repeated
        // value also bounds the loop: a walk caught in a ring without 0 would otherwise run
        // forever.
        do {
            ASSERT_FALSE(seen[v]) << "value visited twice";
            seen[v] = true;
            ASSERT_EQ(e[e[v].forward].inverse, v);
            // No value may map to itself; this is also why scrambling a 2-byte block, which is a
            // single exchange, must change it.
            ASSERT_NE(e[v].forward, v);
            v = e[v].forward;
            ++steps;
        } while (v != 0);
        // A permutation may fall apart into several rings, each with a correct inverse. Coming
        // back to 0 after exactly 65536 distinct values rules that out.
        EXPECT_EQ(steps, 65536) << "the cycle through 0 misses values";
    }
}

TEST(ScrambleTable, SameInputGivesSameTableAndDifferentInputsDiffer) {
    Bytes words = RandomBytes(262144, 5);
    // Copies the entries out as raw bytes, so tables are compared by content even when they are
    // separate objects.
    auto tableBytes = [](const QivCrypt& c) {
        return Bytes(reinterpret_cast<const uint8_t*>(c.table->entry),
                     reinterpret_cast<const uint8_t*>(c.table->entry) + 262144);
    };
    QivCrypt a, b, other;
    BuildScrambleTableFromWords(a, words.data());
    BuildScrambleTableFromWords(b, words.data());
    EXPECT_EQ(tableBytes(a), tableBytes(b));
    words[103] ^= 0x80;  // the top byte of word 25: a low byte may leave every exchange as it was
    BuildScrambleTableFromWords(other, words.data());
    EXPECT_NE(tableBytes(a), tableBytes(other));

    // A key and the same key twice in a row fill the same 262144 bytes.
    BuildScrambleTableFromKey(a, "abc", 3);
    BuildScrambleTableFromKey(b, "abcabc", 6);
    EXPECT_EQ(tableBytes(a), tableBytes(b));
    BuildScrambleTableFromKey(other, "abd", 3);
    EXPECT_NE(tableBytes(a), tableBytes(other));

    // Seeds: built once and shared; distinct seeds give distinct tables.
    BuildScrambleTable(a, kOptionFileSeed);
    BuildScrambleTable(b, kOptionFileSeed);
    // Compares the pointers, not the contents: equal bytes would not show that the second call
    // reused the first table.
    EXPECT_EQ(a.table, b.table);
    BuildScrambleTable(other, kOptionFileSeedOlder);
    EXPECT_NE(tableBytes(a), tableBytes(other));
}

// Condenses a whole table or block into one number that can be pinned. The XOR has to come before
// the multiplication, and the unsigned product is meant to wrap modulo 2^64. Entries are hashed as
// they lie in memory, so the pinned values also depend on the byte order of their fields.
uint64_t Fnv1a64(const void* data, size_t n) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<const uint8_t*>(data)[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Two digits per byte keep the leading zero, so 0x0b becomes "0b" and the text is twice as long as
// the data. The buffer has room for the two digits and the terminator.
std::string Hex(const Bytes& b) {
    std::string s;
    char buf[3];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02x", v);
        s += buf;
    }
    return s;
}

// The pinned values come from data/scramble_reference.py, which emulates the generator in exact
// rational arithmetic rounded to 64-bit significands: they show that the extended-precision build
// reproduces the arithmetic exactly, whatever rounding mode the caller has set.
TEST(ScrambleTable, SeedTableMatchesTheExactReference) {
    QivExtended seed{0xD1B54A32D192ED03ULL, 0x3FFE};  // used by no other test: built here
    // The mode must be set before the first build with this seed, because a table taken from the
    // cache would run no arithmetic under it. It is put back right after the build, so that later
    // code on this thread rounds as usual.
    std::fesetround(FE_UPWARD);
    QivCrypt c;
    BuildScrambleTable(c, seed);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(Fnv1a64(c.table->entry, 262144), 0xa2b0b400b7103e4dULL);
    EXPECT_EQ(c.table->entry[0].forward, 10619);
    EXPECT_EQ(c.table->entry[7].forward, 27691);

    // The sample is 37 counting bytes and 18 characters, 55 bytes in all. That is no multiple of
    // 8, 16 or 32, so the digests below also have to handle a partial last block: 55 = 3 * 16 + 7.
    std::string text = "sealed option file";
    Bytes sample(37);
    for (int i = 0; i < 37; ++i)
        sample[i] = uint8_t(i);
    sample.insert(sample.end(), text.begin(), text.end());
    // The digests share one QivCrypt, so KeyedDigestInit has to clear what the previous one left
    // behind; otherwise the later pinned values would not match.
    auto digest = [&](int a, int b, bool whole) {
        KeyedDigestInit(c, a, b);
        (whole ? KeyedDigestUpdateWholeState : KeyedDigestUpdate)(c, sample.data(), int(sample.size()));
        return Hex(KeyedDigestFinal(c));
    };
    EXPECT_EQ(digest(16, 1, false), "7f9e9826b0058dee2ba2d650e13a2e33");
    EXPECT_EQ(digest(32, 1, true), "334216102462c515d75813b0485affb538f341ed62a5926e03474b093397d140");
    EXPECT_EQ(digest(16, 3, false), "46adb63e6b9019ce93a773d24c82b3e0");
    EXPECT_EQ(digest(8, 1, false), "120e25956d925f2e");

    // One pass over the bytes 0, 1, 2, ... of the check block and segment lengths.
    struct Pass {
        int n;
        bool inverse;
        uint64_t fnv;
    };
    for (Pass p : {Pass{8, false, 0xd6dfa27fb3f2aed1ULL}, Pass{8, true, 0xf80afd1d787b86bdULL},
                   Pass{256, false, 0x6a0c96767b4d4a27ULL}, Pass{256, true, 0x9200e6fee3b7479eULL}}) {
        Bytes block(size_t(p.n));
        for (int i = 0; i < p.n; ++i)
            block[i] = uint8_t(i);
        (p.inverse ? UnscrambleBlock : ScrambleBlock)(c, block.data(), p.n);
        EXPECT_EQ(Fnv1a64(block.data(), block.size()), p.fnv) << (p.inverse ? "inverse " : "forward ") << p.n;
    }
}

TEST(ScrambleTable, ConcurrentFirstUseBuildsOneTable) {
    // Each input is used here first; book files are opened off the interface thread.
    const std::vector<Builder> fresh = {
        {"seed", [](QivCrypt& c) { BuildScrambleTable(c, QivExtended{0xC0FFEE0000000000ULL, 0x3FFE}); }},
        {"key", [](QivCrypt& c) { BuildScrambleTableFromKey(c, "first used by eight threads", 27); }},
    };
    for (const Builder& b : fresh) {
        SCOPED_TRACE(b.name);
        // The vector has its full size before the threads start, so the references they hold stay
        // valid, and each thread fills its own element. The results are read only after the joins.
        std::vector<QivCrypt> got(8);
        std::vector<std::thread> threads;
        for (QivCrypt& c : got)
            threads.emplace_back([&] { b.build(c); });
        for (auto& t : threads)
            t.join();
        // Pointer equality is the point: eight separate tables with equal contents would fail
        // here.
        for (const QivCrypt& c : got)
            EXPECT_EQ(c.table, got[0].table);
    }
}

// The size comes from the array type of the entry member, so it covers the whole table; were that
// member a pointer, sizeof would give the size of the pointer.
Bytes TableBytes(const QivScrambleTable& t) {
    const auto* p = reinterpret_cast<const uint8_t*>(t.entry);
    return Bytes(p, p + sizeof t.entry);
}

// Opening a book file must not rebuild its tables; a program that meets many keys must not
// keep every table.
TEST(ScrambleTable, TablesFromWordsAndKeysAreBuiltOncePerInputAndKeptBounded) {
    const Bytes words = RandomBytes(262144, 17);
    QivCrypt a, b;
    BuildScrambleTableFromWords(a, words.data());
    BuildScrambleTableFromWords(b, words.data());
    EXPECT_EQ(a.table, b.table);

    // The key sits in a buffer of its own so that it can be changed after the build. A cache that
    // kept only the address would then see "look" and miss the lookup for "book".
    Bytes key = {'b', 'o', 'o', 'k'};
    BuildScrambleTableFromKey(a, key.data(), 4);
    key[0] = 'l';  // the cache keeps its own copy of the key
    BuildScrambleTableFromKey(b, "book", 4);
    EXPECT_EQ(a.table, b.table);

    // Holding this pointer keeps the old table alive after the cache drops it. Its address
    // therefore can't be given to a new table, which could make the inequality checks below fail
    // by chance.
    const std::shared_ptr<const QivScrambleTable> first = a.table;
    for (int i = 0; i < 16; ++i) {
        QivCrypt other;
        // The bytes of the loop counter serve as the key, which gives sixteen different keys of
        // equal length. For 0 the key is four zero bytes, which is not an empty key.
        BuildScrambleTableFromKey(other, &i, int(sizeof i));
        EXPECT_NE(other.table, first);
    }
    BuildScrambleTableFromKey(b, "book", 4);
    EXPECT_NE(b.table, first) << "sixteen other keys later the table is still held";
    // Being dropped from the cache must cost only time: the table built again has the same
    // contents as the one still held here.
    EXPECT_EQ(TableBytes(*b.table), TableBytes(*first));
}

// In the extended format the top bit of the significand is stored, not implied. A nonzero exponent
// with that bit clear, as in 0x4000000000000000 with 0x3FFE, is therefore no valid number and is
// refused like the infinities and NaNs, whose exponent bits are all ones.
TEST(ScrambleTable, RefusesSeedsThatAreNotFiniteNumbersAndEmptyKeys) {
    QivCrypt c;
    EXPECT_THROW(BuildScrambleTable(c, QivExtended{0xC000000000000000ULL, 0x7FFF}), std::invalid_argument);  // NaN
    EXPECT_THROW(BuildScrambleTable(c, QivExtended{0x8000000000000000ULL, 0xFFFF}), std::invalid_argument);  // -inf
    EXPECT_THROW(BuildScrambleTable(c, QivExtended{0x4000000000000000ULL, 0x3FFE}), std::invalid_argument);  // unnormal
    EXPECT_THROW(BuildScrambleTableFromKey(c, "", 0), std::invalid_argument);
    BuildScrambleTable(c, QivExtended{0, 0});  // zero is an ordinary seed
    EXPECT_TRUE(c.table);
}

// ---- block passes ----

// The passes written out as plainly as the format describes them.
void ReferencePass(const QivScrambleEntry* e, Bytes& data, bool inverse) {
    int n = int(data.size());
    // Returns a function that exchanges one pair: data[i] is the low byte and data[j] the high
    // byte of a 16-bit value, which is looked up and split again. The inner lambda copies i
    // because it runs after the outer call has returned.
    auto step = [&](int i) {
        return [&, i](int d) {
            // The partner wraps around at the end of the block. As 0 < d < n, it is never the byte
            // at i itself.
            int j = (i + d) % n;
            int v = data[i] + 256 * data[j];
            int r = inverse ? e[v].inverse : e[v].forward;
            data[i] = uint8_t(r & 0xFF);
            data[j] = uint8_t(r >> 8);
        };
    };
    if (n < 2)
        return;
    // The distance doubles each round, and the order inside a round matters where pairs overlap.
    // For n = 5 the pairs are (0,1) (2,3) (4,0), then (0,2) (1,3) (4,1), then (0,4) (1,0) (2,1)
    // (3,2).
    if (!inverse) {
        for (int d = 1; d < n; d *= 2)
            for (int s = 0; s < n; s += 2 * d)
                for (int i = s; i <= std::min(s + d, n) - 1; ++i)
                    step(i)(d);
        return;
    }
    // The inverse has to undo the exchanges in exactly the opposite order. It starts at half the
    // smallest power of two that is not below n: for n = 5 top is 8 and the first distance 4,
    // giving (3,2) (2,1) (1,0) (0,4).
    int top = 1;
    while (top < n)
        top *= 2;
    // The start value of g is the last group of the forward round: for n = 5 and d = 2 it is 4 / 4
    // * 4 = 4, so the pair (4,1) is undone before (1,3) and (0,2).
    for (int d = top / 2; d >= 1; d /= 2)
        for (int g = (n - 1) / (2 * d) * (2 * d); g >= 0; g -= 2 * d)
            for (int i = std::min(g + d, n) - 1; i >= g; --i)
                step(i)(d);
}

TEST(ScrambleBlock, UnscrambleUndoesScrambleForEveryLength) {
    std::vector<int> lengths;
    for (int n = 0; n <= 300; ++n)
        lengths.push_back(n);
    lengths.push_back(262144);
    for (const Builder& b : Builders()) {
        SCOPED_TRACE(b.name);
        QivCrypt c;
        b.build(c);
        for (int n : lengths) {
            Bytes original = RandomBytes(size_t(n), uint32_t(n));
            Bytes data = original;
            ScrambleBlock(c, data.data(), n);
            // Shorter blocks hold no pair and stay unchanged, so a difference can be asked for
            // only from 2 bytes on.
            if (n >= 2) {
                EXPECT_NE(data, original) << n;
            }
            UnscrambleBlock(c, data.data(), n);
            ASSERT_EQ(data, original) << n;
        }
    }
}

// One byte has no partner to be exchanged with. With length 0 the pointer may be null, so a pass
// has to look at the length before it touches the data.
TEST(ScrambleBlock, ShortBlocksStayAsTheyAre) {
    QivCrypt c;
    BuildScrambleTable(c, kOptionFileSeed);
    uint8_t one = 0x5A;
    ScrambleBlock(c, &one, 1);
    EXPECT_EQ(one, 0x5A);
    UnscrambleBlock(c, &one, 1);
    EXPECT_EQ(one, 0x5A);
    ScrambleBlock(c, nullptr, 0);
    UnscrambleBlock(c, nullptr, 0);
}

TEST(ScrambleBlock, EveryFormMatchesThePlainProcedure) {
    // Below 128 bytes the prepared pair lists run; 8 and 256 bytes (the container's check block
    // and segment) have fixed-length forms; other lengths the general loops. 3, 5 and 7 have
    // overlapping pairs at the wrap-around inside one round. Tables from random keys.
    std::mt19937 rng(11);
    for (int table = 0; table < 4; ++table) {
        const Bytes key = RandomBytes(1 + rng() % 40, rng());
        QivCrypt c;
        BuildScrambleTableFromKey(c, key.data(), int(key.size()));
        for (int n : {2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 100, 127, 128, 129, 255, 256, 257, 511, 512, 513, 1000}) {
            Bytes data = RandomBytes(size_t(n), rng());
            Bytes expect = data;
            ReferencePass(c.table->entry, expect, false);
            ScrambleBlock(c, data.data(), n);
            ASSERT_EQ(data, expect) << "forward " << n;
            // The inverse starts from the scrambled bytes that were just found equal. The ASSERT
            // above ends the test on a mismatch, so a forward error is not reported as an inverse
            // one.
            ReferencePass(c.table->entry, expect, true);
            UnscrambleBlock(c, data.data(), n);
            ASSERT_EQ(data, expect) << "inverse " << n;
        }
    }
}

// A new QivCrypt holds no table. The digest has to refuse at its start, not at the first block,
// and a logic_error marks this as a mistake in the order of calls.
TEST(ScrambleBlock, WithoutTableThrows) {
    QivCrypt c;
    uint8_t buf[4] = {};
    EXPECT_THROW(ScrambleBlock(c, buf, 4), std::logic_error);
    EXPECT_THROW(KeyedDigestInit(c, 16, 1), std::logic_error);
}

// ---- keyed digest ----

using Update = void (*)(QivCrypt&, const void*, int);

// Runs one complete digest: start, one update per piece in the given order, finish. An empty list
// makes no update call at all, unlike a list with one empty piece.
Bytes Digest(QivCrypt& c, int a, int b, Update update, const std::vector<Bytes>& pieces) {
    KeyedDigestInit(c, a, b);
    for (const Bytes& p : pieces)
        update(c, p.data(), int(p.size()));
    return KeyedDigestFinal(c);
}

// The cut after 7 of 20 bytes falls inside a block for the digest lengths 8, 16 and 32, so the
// first call has to leave a partial block for the second to complete. Feeding 1000 bytes singly
// carries this to the extreme.
TEST(KeyedDigest, SplittingTheInputDoesNotChangeTheDigest) {
    QivCrypt c;
    BuildScrambleTable(c, kOptionFileSeed);
    Bytes all = RandomBytes(20, 1);
    Bytes head(all.begin(), all.begin() + 7), tail(all.begin() + 7, all.end());
    struct Case {
        int a, b;
        Update update;
    };
    for (Case k : {Case{16, 1, KeyedDigestUpdate}, Case{16, 1, KeyedDigestUpdateWholeState},
                   Case{8, 1, KeyedDigestUpdate}, Case{32, 1, KeyedDigestUpdateWholeState},
                   Case{16, 3, KeyedDigestUpdate}, Case{4, 7, KeyedDigestUpdate}}) {
        SCOPED_TRACE(testing::Message() << "a " << k.a << " b " << k.b);
        Bytes whole = Digest(c, k.a, k.b, k.update, {all});
        EXPECT_EQ(whole.size(), size_t(k.a));
        EXPECT_EQ(Digest(c, k.a, k.b, k.update, {head, tail}), whole);
        Bytes big = RandomBytes(1000, 2);
        std::vector<Bytes> bytewise;
        for (uint8_t v : big)
            bytewise.push_back(Bytes{v});
        EXPECT_EQ(Digest(c, k.a, k.b, k.update, bytewise), Digest(c, k.a, k.b, k.update, {big}));
    }
}

TEST(KeyedDigest, EmptyInputAndZeroBlock) {
    QivCrypt c;
    BuildScrambleTable(c, kOptionFileSeed);
    // Without input no block is scrambled, and the digest is the zero state it started from.
    EXPECT_EQ(Digest(c, 16, 1, KeyedDigestUpdate, {}), Bytes(16, 0));
    EXPECT_EQ(Digest(c, 32, 1, KeyedDigestUpdateWholeState, {}), Bytes(32, 0));

    Bytes zeros(16, 0);
    Bytes pass = zeros;
    ScrambleBlock(c, pass.data(), 16);
    EXPECT_EQ(Digest(c, 16, 1, KeyedDigestUpdate, {zeros}), pass);
    // No length is mixed in: trailing zeros up to the block boundary do not count.
    EXPECT_EQ(Digest(c, 16, 1, KeyedDigestUpdate, {Bytes{1, 2, 3}}),
              Digest(c, 16, 1, KeyedDigestUpdate, {Bytes{1, 2, 3, 0, 0}}));
}

// The input cut into pieces of the given sizes, taken in turn.
std::vector<Bytes> Pieces(const Bytes& input, const std::vector<size_t>& sizes) {
    std::vector<Bytes> out;
    // The sizes are used in rotation and the last piece is cut to what is left: 40 bytes with
    // sizes 3, 21, 1, 8, 64 give 3, 21, 1, 8, 7. The list must not be empty and needs a nonzero
    // size, or the loop would not advance.
    for (size_t at = 0, k = 0; at < input.size(); k = (k + 1) % sizes.size()) {
        const size_t n = std::min(sizes[k], input.size() - at);
        out.emplace_back(input.begin() + long(at), input.begin() + long(at + n));
        at += n;
    }
    return out;
}

// The expected digest is built without the digest code: pad each block with zeros, scramble it,
// and add it byte by byte modulo 256, with no carry into the next byte. For a = 8 and n = 9 that
// is one full block and one block of a single byte and seven zeros.
TEST(KeyedDigest, SumModeAddsEachScrambledBlock) {
    QivCrypt c;
    BuildScrambleTable(c, kBookContainerCheckSeed);
    // 8 is the container's check length (whole blocks go a faster way), 16 the seal's.
    for (int a : {8, 16})
        for (int n : {0, 1, 7, 8, 9, 40, 1001}) {
            SCOPED_TRACE(testing::Message() << "a " << a << " n " << n);
            const Bytes input = RandomBytes(size_t(n), uint32_t(a * 10000 + n));
            Bytes expect(size_t(a), 0);
            for (int at = 0; at < n; at += a) {
                Bytes block(size_t(a), 0);
                std::copy(input.begin() + at, input.begin() + std::min(at + a, n), block.begin());
                ReferencePass(c.table->entry, block, false);
                for (int k = 0; k < a; ++k)
                    expect[k] = uint8_t(expect[k] + block[k]);
            }
            EXPECT_EQ(Digest(c, a, 1, KeyedDigestUpdate, {input}), expect);
            // Partial blocks pending between whole ones.
            EXPECT_EQ(Digest(c, a, 1, KeyedDigestUpdate, Pieces(input, {3, 21, 1, 8, 64})), expect);
        }
}

// The state is 32 bytes, the digest in front and the current block behind it. Both halves are
// scrambled together, but just the front half carries over, because the back half is zeroed and
// refilled before each pass. The second block here is 8 input bytes and 8 zeros.
TEST(KeyedDigest, WholeStateModeScramblesDigestAndBlockTogether) {
    QivCrypt c;
    BuildScrambleTable(c, kOptionFileSeed);
    Bytes input = RandomBytes(24, 4);  // one full block of 16 and a partial one
    Bytes state(32, 0);
    for (int at = 0; at < 24; at += 16) {
        std::fill(state.begin() + 16, state.end(), 0);
        std::copy(input.begin() + at, input.begin() + std::min(at + 16, 24), state.begin() + 16);
        ScrambleBlock(c, state.data(), 32);
    }
    EXPECT_EQ(Digest(c, 16, 1, KeyedDigestUpdateWholeState, {input}), Bytes(state.begin(), state.begin() + 16));
}

TEST(KeyedDigest, ChangesWithTheInputAndTheTable) {
    QivCrypt c, other;
    BuildScrambleTable(c, kOptionFileSeed);
    BuildScrambleTable(other, kOptionFileSeedOlder);
    Bytes input = RandomBytes(100, 5);
    Bytes base = Digest(c, 16, 1, KeyedDigestUpdate, {input});
    EXPECT_NE(Digest(other, 16, 1, KeyedDigestUpdate, {input}), base);
    // Flips the lowest bit of one byte at a time. As 100 = 6 * 16 + 4, this covers the partial
    // last block as well as the full ones.
    for (size_t i = 0; i < input.size(); ++i) {
        Bytes changed = input;
        changed[i] ^= 0x01;
        EXPECT_NE(Digest(c, 16, 1, KeyedDigestUpdate, {changed}), base) << i;
    }
}

}  // namespace
