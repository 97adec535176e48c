// Block placement and free space: growing in place, best fit, appending at the data end,
// placing again from scratch, shrinking, merging free ranges, and the raw-or-compressed rule.

#include "common/containers/container_compress.h"
#include "container_test_util.h"

namespace {

using namespace container_test;
using Ranges = std::vector<QivContainerRange>;

// Level-0 entries store n data bytes as n + 8: sizes below are chosen through that.
constexpr int64_t kStored = kCheck;

Ranges BlocksOf(QivContainer& c, std::u16string_view name, uint32_t cluster = 0) {
    Ranges r;
    for (const QivContainerFileBlock& b : c.FindFile(W(name), QivWideString())->Cluster(cluster)->blocks)
        r.push_back({b.start, b.end});
    return r;
}

// Stores an entry of level 0 whose stored form is exactly `stored` bytes.
void PutStored(QivContainer& c, std::u16string_view name, int64_t stored, uint32_t seed = 1) {
    Put(c, name, RandomBytes(size_t(stored - kStored), seed), 0);
}

void Drop(QivContainer& c, std::u16string_view name) { Put(c, name, Bytes(), 0); }

void Append(QivContainer& c, std::u16string_view name, const Bytes& data) {
    QivContainerOpenedFile* f = c.OpenFile(nullptr, W(name), QivWideString());
    f->Write(data.data(), int64_t(data.size()), f->Size());
    c.ReleaseOpenedFile(f);
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override { CreateAt(c, dir / "p.ibk", 0); }
    TempDir dir;
    QivContainer c;
};

TEST_F(Placement, NewClusterTakesBestFitOrAppends) {
    struct Case {
        const char* what;
        std::vector<int64_t> holes;  // free ranges, each followed by a used separator
        Ranges expected;             // blocks of a new cluster of 100 stored bytes, relative to S
        bool appended;               // the last block is at the old data end
    };
    const Case cases[] = {
        {"40 and 1000: the 1000-byte range", {40, 1000}, {{0 + 40 + 18, 0 + 40 + 18 + 100}}, false},
        {"only 30: under 32 bytes, appended", {30}, {{-1, -1}}, true},
        {"only 40: all 40, then 60 appended", {40}, {{0, 40}, {-1, -1}}, true},
        {"exact fit", {100, 40}, {{0, 100}}, false},
    };
    int file = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QivContainer fresh;
        CreateAt(fresh, dir / ("b" + std::to_string(file++) + ".ibk"), 0);
        int n = 0;
        for (int64_t hole : k.holes) {
            PutStored(fresh, u"hole" + std::u16string(1, char16_t(u'0' + n)), hole);
            PutStored(fresh, u"sep" + std::u16string(1, char16_t(u'0' + n)), 18);
            ++n;
        }
        for (int i = 0; i < n; ++i)
            Drop(fresh, u"hole" + std::u16string(1, char16_t(u'0' + i)));
        const int64_t end = fresh.DataEnd();
        PutStored(fresh, u"new", 100);
        Ranges expected;
        int64_t placed = 0;
        for (const QivContainerRange& r : k.expected) {
            if (r.start < 0) {
                expected.push_back({end, end + 100 - placed});
            } else {
                expected.push_back({kStart + r.start, kStart + r.end});
                placed += r.end - r.start;
            }
        }
        EXPECT_EQ(BlocksOf(fresh, u"new"), expected);
        EXPECT_EQ(fresh.DataEnd(), k.appended ? end + 100 - placed : end);
        EXPECT_EQ(Get(fresh, u"new"), RandomBytes(100 - kStored, 1));
    }
}

TEST_F(Placement, GrowingClusterExtendsIntoTheFollowingRangeFirst) {
    for (bool spare : {false, true}) {
        SCOPED_TRACE(spare ? "rest from the best-fitting range" : "rest appended at the data end");
        QivContainer g;
        CreateAt(g, dir / (spare ? "g1.ibk" : "g0.ibk"), 0);
        PutStored(g, u"A", 108);   // [16, 124)
        PutStored(g, u"H", 30);    // [124, 154): becomes the 30-byte range after A
        PutStored(g, u"Z", 18);    // [154, 172)
        if (spare) {
            PutStored(g, u"R", 500);  // [172, 672)
            PutStored(g, u"Y", 18);   // [672, 690)
            Drop(g, u"R");
        }
        Drop(g, u"H");
        const int64_t end = g.DataEnd();
        Append(g, u"A", RandomBytes(100, 3));  // 100 more stored bytes
        const int64_t rest = spare ? 172 : end;
        EXPECT_EQ(BlocksOf(g, u"A"), (Ranges{{16, 154}, {rest, rest + 70}}));
        EXPECT_EQ(g.FreeRanges(), (spare ? Ranges{{242, 672}} : Ranges{}));
        Bytes expected = RandomBytes(100, 1);
        const Bytes more = RandomBytes(100, 3);
        expected.insert(expected.end(), more.begin(), more.end());
        EXPECT_EQ(Get(g, u"A"), expected);
    }
}

TEST_F(Placement, BlockAtTheDataEndGrowsThere) {
    PutStored(c, u"A", 50);
    Append(c, u"A", RandomBytes(1000, 2));
    EXPECT_EQ(BlocksOf(c, u"A"), (Ranges{{kStart, kStart + 1050}}));
    EXPECT_EQ(c.DataEnd(), kStart + 1050);
}

TEST_F(Placement, NinthBlockPlacesTheClusterAgainFromScratch) {
    PutStored(c, u"G", 16);
    PutStored(c, u"S", 18);
    for (int i = 0; i < 10; ++i) {
        PutStored(c, u"h" + std::u16string(1, char16_t(u'0' + i)), 40);
        PutStored(c, u"s" + std::u16string(1, char16_t(u'0' + i)), 18);
    }
    for (int i = 0; i < 10; ++i)
        Drop(c, u"h" + std::u16string(1, char16_t(u'0' + i)));
    Bytes model = RandomBytes(16 - kStored, 1);
    for (int step = 1; step <= 8; ++step) {
        const Bytes more = RandomBytes(40, 100 + step);
        const int64_t end = c.DataEnd();
        Append(c, u"G", more);
        model.insert(model.end(), more.begin(), more.end());
        if (step < 8) {
            EXPECT_EQ(BlocksOf(c, u"G").size(), size_t(step + 1)) << "each growth takes a 40-byte range";
        } else {
            // Nine blocks are too many: all go back, and 336 bytes fit in no free range.
            EXPECT_EQ(BlocksOf(c, u"G"), (Ranges{{end, end + 16 + 8 * 40}}));
        }
    }
    EXPECT_EQ(Get(c, u"G"), model);
    c.ContainerFlush();
}

TEST_F(Placement, ShrinkingKeepsTheFirstBlockAndCutsTheSecond) {
    // Find 292 bytes that bzip2 packs into exactly 242 at level 1: 250 stored bytes.
    Bytes smaller;
    std::vector<uint8_t> out(ContainerPackCapacity(292, kCheck));
    for (uint32_t seed = 0; seed < 200 && smaller.empty(); ++seed)
        for (size_t k = 100; k < 292 && smaller.empty(); ++k) {
            Bytes d = RandomBytes(k, seed);
            d.resize(292, 0);
            if (ContainerCompress(d.data(), 292, 1, out.data(), uint32_t(out.size()), 1941) == 242)
                smaller = d;
        }
    ASSERT_FALSE(smaller.empty());

    PutStored(c, u"P", 200);  // [16, 216)
    PutStored(c, u"S", 18);   // [216, 234)
    Drop(c, u"P");
    Put(c, u"Q", RandomBytes(292, 5), 1);  // raw: 300 bytes over the 200 range and 100 at the end
    ASSERT_EQ(BlocksOf(c, u"Q"), (Ranges{{16, 216}, {234, 334}}));
    EXPECT_FALSE(c.FindFile(W(u"Q"), QivWideString())->Cluster(0)->compressed);

    QivContainerOpenedFile* f = c.OpenFile(nullptr, W(u"Q"), QivWideString());
    f->Write(smaller.data(), 292, 0);
    c.ReleaseOpenedFile(f);
    EXPECT_EQ(BlocksOf(c, u"Q"), (Ranges{{16, 216}, {234, 284}}));
    EXPECT_TRUE(c.FindFile(W(u"Q"), QivWideString())->Cluster(0)->compressed);
    EXPECT_EQ(c.DataEnd(), 284) << "the freed 50 bytes ended at the data end";
    EXPECT_EQ(Get(c, u"Q"), smaller);
}

// Once flushed, the directory on disk names every block: a cluster stored again goes to new
// space instead of growing where it is, and the blocks it leaves, like those of a deleted entry,
// wait for the next flush before anything else may use them.
TEST_F(Placement, FlushedBlocksAreReusedOnlyAfterTheNextFlush) {
    PutStored(c, u"A", 108);  // [16, 124)
    PutStored(c, u"H", 40);   // [124, 164): a free range once H is emptied
    PutStored(c, u"Z", 18);   // [164, 182)
    Drop(c, u"H");
    c.ContainerFlush();
    ASSERT_EQ(c.DataEnd(), 182);

    Append(c, u"A", RandomBytes(100, 3));  // 208 stored bytes: not grown in place
    EXPECT_EQ(BlocksOf(c, u"A"), (Ranges{{182, 390}}));
    EXPECT_EQ(c.PendingRanges(), (Ranges{{16, 124}}));
    EXPECT_EQ(c.FreeRanges(), (Ranges{{124, 164}}));
    Drop(c, u"Z");
    EXPECT_EQ(c.PendingRanges(), (Ranges{{16, 124}, {164, 182}}));
    PutStored(c, u"N", 40);  // free in the flushed directory too: taken at once
    EXPECT_EQ(BlocksOf(c, u"N"), (Ranges{{124, 164}}));
    Append(c, u"N", RandomBytes(10, 4));  // placed since the flush, but what follows it waits
    EXPECT_EQ(BlocksOf(c, u"N"), (Ranges{{124, 164}, {390, 400}}));

    c.ContainerFlush();
    EXPECT_TRUE(c.PendingRanges().empty());
    EXPECT_EQ(c.FreeRanges(), (Ranges{{16, 124}, {164, 182}}));
    PutStored(c, u"M", 100);
    EXPECT_EQ(BlocksOf(c, u"M"), (Ranges{{16, 116}}));

    Bytes a = RandomBytes(100, 1);
    const Bytes more = RandomBytes(100, 3);
    a.insert(a.end(), more.begin(), more.end());
    EXPECT_EQ(Get(c, u"A"), a);
    Bytes n = RandomBytes(32, 1);
    const Bytes tail = RandomBytes(10, 4);
    n.insert(n.end(), tail.begin(), tail.end());
    EXPECT_EQ(Get(c, u"N"), n);
}

TEST_F(Placement, FreeingMergesNeighboursAndLowersTheDataEnd) {
    PutStored(c, u"A", 1000);  // [16, 1016): the ranges below are freed by hand
    c.ContainerFreeBlock(100, 200);
    c.ContainerFreeBlock(300, 400);
    EXPECT_EQ(c.FreeRanges(), (Ranges{{100, 200}, {300, 400}}));
    c.ContainerFreeBlock(200, 300);
    EXPECT_EQ(c.FreeRanges(), (Ranges{{100, 400}})) << "one range covers all three";
    c.ContainerFreeBlock(50, 100);
    c.ContainerFreeBlock(400, 450);
    EXPECT_EQ(c.FreeRanges(), (Ranges{{50, 450}}));
    c.ContainerFreeBlock(600, 700);
    c.ContainerFreeBlock(700, 1016);  // ends at E: E drops over [600, 700) too
    EXPECT_EQ(c.DataEnd(), 600);
    c.ContainerFreeBlock(450, 600);
    EXPECT_EQ(c.DataEnd(), 50);
    EXPECT_TRUE(c.FreeRanges().empty());
}

TEST(ClusterForm, ZerosAreStoredCompressedAndNoiseRaw) {
    TempDir dir;
    QivContainer c;
    CreateAt(c, dir / "z.ibk", 1);
    Put(c, u"Zeros", Bytes(100000, 0), 1);
    Put(c, u"Noise", RandomBytes(100000, 8), 1);
    Put(c, u"Level0", Bytes(100000, 0), 0);
    const QivContainerFileCluster* z = c.FindFile(W(u"Zeros"), QivWideString())->Cluster(0);
    const QivContainerFileCluster* n = c.FindFile(W(u"Noise"), QivWideString())->Cluster(0);
    const QivContainerFileCluster* l = c.FindFile(W(u"Level0"), QivWideString())->Cluster(0);
    EXPECT_TRUE(z->compressed);
    EXPECT_LT(z->storedSize, 1000);
    EXPECT_FALSE(n->compressed);
    EXPECT_EQ(n->storedSize, 100000 + kCheck);
    EXPECT_FALSE(l->compressed) << "level 0 always stores raw";
    EXPECT_EQ(l->storedSize, 100000 + kCheck);
}

TEST(ClusterForm, BlockSizeFollowsLengthAndLevel) {
    struct Case {
        uint32_t n;
        int level;
        int blockSize;
    };
    const Case cases[] = {{1, 9, 1},       {100000, 9, 1}, {100001, 9, 2}, {250000, 9, 3},
                          {900000, 9, 9},  {5000000, 9, 9}, {900000, 1, 1}, {350000, 2, 2},
                          {350000, 5, 4},  {0, 5, 1}};
    for (const Case& k : cases)
        EXPECT_EQ(ContainerBlockSize(k.n, k.level), k.blockSize) << k.n << " at level " << k.level;
}

TEST(ClusterForm, EncipheringUndoesItselfForEverySegmentShape) {
    TempDir dir;
    QivContainer c;
    for (int segment : {0, 7, 8, 9, 64, 100}) {
        QivContainerSecurity* s = c.CreateSecurity(kKey, 11, segment);
        for (uint32_t n : {8u, 9u, 15u, 16u, 17u, 63u, 64u, 127u, 128u, 129u, 200u, 1000u, 4099u}) {
            const Bytes plain = RandomBytes(n, n * 31 + uint32_t(segment));
            Bytes b = plain;
            s->Encipher(b.data(), n);
            EXPECT_NE(b, plain);
            s->Decipher(b.data(), n);
            EXPECT_EQ(b, plain) << "segment " << segment << ", " << n << " bytes";
        }
    }
}

}  // namespace
