#include "common/scrambler.h"

#include "common/format_constants.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(c.table);
        const QivScrambleEntry* e = c.table->entry;
        std::vector<bool> seen(65536);
        unsigned v = 0;
        int steps = 0;
        do {
            ASSERT_FALSE(seen[v]) << "value visited twice";
            seen[v] = true;
            ASSERT_EQ(e[e[v].forward].inverse, v);
            ASSERT_NE(e[v].forward, v);
            v = e[v].forward;
            ++steps;
        } while (v != 0);
        EXPECT_EQ(steps, 65536) << "the cycle through 0 misses values";
    }
}

TEST(ScrambleTable, SameInputGivesSameTableAndDifferentInputsDiffer) {
    Bytes words = RandomBytes(262144, 5);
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
    EXPECT_EQ(a.table, b.table);
    BuildScrambleTable(other, kOptionFileSeedOlder);
    EXPECT_NE(tableBytes(a), tableBytes(other));
}

uint64_t Fnv1a64(const void* data, size_t n) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<const uint8_t*>(data)[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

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
    std::fesetround(FE_UPWARD);
    QivCrypt c;
    BuildScrambleTable(c, seed);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(Fnv1a64(c.table->entry, 262144), 0xa2b0b400b7103e4dULL);
    EXPECT_EQ(c.table->entry[0].forward, 10619);
    EXPECT_EQ(c.table->entry[7].forward, 27691);

    std::string text = "sealed option file";
    Bytes sample(37);
    for (int i = 0; i < 37; ++i)
        sample[i] = uint8_t(i);
    sample.insert(sample.end(), text.begin(), text.end());
    auto digest = [&](int a, int b, bool whole) {
        KeyedDigestInit(c, a, b);
        (whole ? KeyedDigestUpdateWholeState : KeyedDigestUpdate)(c, sample.data(), int(sample.size()));
        return Hex(KeyedDigestFinal(c));
    };
    EXPECT_EQ(digest(16, 1, false), "7f9e9826b0058dee2ba2d650e13a2e33");
    EXPECT_EQ(digest(32, 1, true), "334216102462c515d75813b0485affb538f341ed62a5926e03474b093397d140");
    EXPECT_EQ(digest(16, 3, false), "46adb63e6b9019ce93a773d24c82b3e0");
}

TEST(ScrambleTable, ConcurrentFirstUseBuildsOneTable) {
    QivExtended seed{0xC0FFEE0000000000ULL, 0x3FFE};
    std::vector<std::shared_ptr<const QivScrambleTable>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { got[t] = SharedScrambleTable(seed); });
    for (auto& t : threads)
        t.join();
    for (auto& p : got)
        EXPECT_EQ(p, got[0]);
}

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
    auto step = [&](int i) {
        return [&, i](int d) {
            int j = (i + d) % n;
            int v = data[i] + 256 * data[j];
            int r = inverse ? e[v].inverse : e[v].forward;
            data[i] = uint8_t(r & 0xFF);
            data[j] = uint8_t(r >> 8);
        };
    };
    if (n < 2)
        return;
    if (!inverse) {
        for (int d = 1; d < n; d *= 2)
            for (int s = 0; s < n; s += 2 * d)
                for (int i = s; i <= std::min(s + d, n) - 1; ++i)
                    step(i)(d);
        return;
    }
    int top = 1;
    while (top < n)
        top *= 2;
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
            if (n >= 2) {
                EXPECT_NE(data, original) << n;
            }
            UnscrambleBlock(c, data.data(), n);
            ASSERT_EQ(data, original) << n;
        }
    }
}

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

TEST(ScrambleBlock, PreparedAndGeneralFormsMatchThePlainProcedure) {
    QivCrypt c;
    BuildScrambleTable(c, kBookContainerCheckSeed);
    // Below 128 bytes the prepared pair lists run; from 128 the general loops. 3, 5 and 7 have
    // overlapping pairs at the wrap-around inside one round.
    for (int n : {2, 3, 5, 7, 8, 9, 16, 31, 100, 127, 128, 129, 255, 1000}) {
        Bytes data = RandomBytes(size_t(n), 7u + uint32_t(n));
        Bytes expect = data;
        ReferencePass(c.table->entry, expect, false);
        ScrambleBlock(c, data.data(), n);
        ASSERT_EQ(data, expect) << "forward " << n;
        ReferencePass(c.table->entry, expect, true);
        UnscrambleBlock(c, data.data(), n);
        ASSERT_EQ(data, expect) << "inverse " << n;
    }
}

TEST(ScrambleBlock, WithoutTableThrows) {
    QivCrypt c;
    uint8_t buf[4] = {};
    EXPECT_THROW(ScrambleBlock(c, buf, 4), std::logic_error);
    EXPECT_THROW(KeyedDigestInit(c, 16, 1), std::logic_error);
}

// ---- keyed digest ----

using Update = void (*)(QivCrypt&, const void*, int);

Bytes Digest(QivCrypt& c, int a, int b, Update update, const std::vector<Bytes>& pieces) {
    KeyedDigestInit(c, a, b);
    for (const Bytes& p : pieces)
        update(c, p.data(), int(p.size()));
    return KeyedDigestFinal(c);
}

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

TEST(KeyedDigest, SumModeAddsEachScrambledBlock) {
    QivCrypt c;
    BuildScrambleTable(c, kOptionFileSeed);
    Bytes input = RandomBytes(40, 3);  // two full blocks and a partial one
    Bytes expect(16, 0);
    for (int at = 0; at < 40; at += 16) {
        Bytes block(16, 0);
        std::copy(input.begin() + at, input.begin() + std::min(at + 16, 40), block.begin());
        ScrambleBlock(c, block.data(), 16);
        for (int k = 0; k < 16; ++k)
            expect[k] = uint8_t(expect[k] + block[k]);
    }
    EXPECT_EQ(Digest(c, 16, 1, KeyedDigestUpdate, {input}), expect);
}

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
    for (size_t i = 0; i < input.size(); ++i) {
        Bytes changed = input;
        changed[i] ^= 0x01;
        EXPECT_NE(Digest(c, 16, 1, KeyedDigestUpdate, {changed}), base) << i;
    }
}

}  // namespace
