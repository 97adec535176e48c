/*
 * Exercises an append-only byte stream stored in chunks and read back by offset. Appends and reads
 * may cross chunk ends, and a read returns how many bytes it copied, which is 0 for an offset
 * outside the data. The stop flag and the chunk size are state that changes what later calls do.
 */
#include "common/base/chunk_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

// The division term keeps the bytes from repeating every 256: byte 0 is 0 and byte 256 is 1. Data
// taken from the wrong chunk therefore shows up as a mismatch.
std::vector<uint8_t> Pattern(int n, int start = 0) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = uint8_t((start + i) * 7 + (start + i) / 251);
    return v;
}

TEST(ChunkStream, AppendsAcrossChunksAndReadsAnyRange) {
    // With size 1 each byte ends a chunk; with 4096 all 1000 bytes fit into one.
    for (int chunk : {1, 3, 16, 4096}) {
        SCOPED_TRACE(chunk);
        QivStream s(chunk);
        std::vector<uint8_t> all = Pattern(1000);
        // Pieces of awkward sizes, so appends end inside, at and across chunk ends.
        int at = 0;
        for (int piece : {0, 1, 2, 15, 16, 17, 100, 849}) {
            s.Append(all.data() + at, piece);
            at += piece;
        }
        ASSERT_EQ(at, 1000);
        EXPECT_EQ(s.Size(), 1000);
        std::mt19937 rng(static_cast<unsigned>(chunk));
        for (int round = 0; round < 300; ++round) {
            // Offsets reach 1009, so some rounds start at or past the end.
            int offset = int(rng() % 1010), count = int(rng() % 300);
            // The spare last byte keeps its 0xEE unless a read writes too far.
            std::vector<uint8_t> out(size_t(count) + 1, 0xEE);
            int got = s.ReadAt(out.data(), offset, count);
            // A read over the end is cut: offset 990 with count 300 gives 10.
            int expect = offset >= 1000 ? 0 : std::min(count, 1000 - offset);
            ASSERT_EQ(got, expect) << offset << " " << count;
            for (int i = 0; i < got; ++i)
                ASSERT_EQ(out[size_t(i)], all[size_t(offset + i)]);
            EXPECT_EQ(out[size_t(got)], 0xEE) << "wrote past the count it returned";
        }
    }
}

TEST(ChunkStream, ReadsAtTheEndBackwardsAndOutOfRange) {
    QivStream s(8);
    std::vector<uint8_t> all = Pattern(20);
    s.Append(all.data(), 20);
    uint8_t buf[32];
    EXPECT_EQ(s.ReadAt(buf, 20, 5), 0) << "offset equal to the length";
    EXPECT_EQ(s.ReadAt(buf, 25, 5), 0);
    EXPECT_EQ(s.ReadAt(buf, -1, 5), 0);
    EXPECT_EQ(s.ReadAt(buf, 3, 0), 0);
    EXPECT_EQ(s.ReadAt(buf, 17, 2), 2);
    EXPECT_EQ(s.ReadAt(buf, 2, 3), 3) << "a smaller offset after a larger one";
    EXPECT_EQ(buf[0], all[2]);
    EXPECT_EQ(s.ReadAt(buf, 0, 32), 20);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), buf));
}

TEST(ChunkStream, StopFlagDropsAppendsAndClearResets) {
    QivStream s(4);
    std::vector<uint8_t> data = Pattern(10);
    s.Append(data.data(), 10);
    s.SetStop(true);
    s.Append(data.data(), 10);
    EXPECT_EQ(s.Size(), 10);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_FALSE(s.Stopped());
    uint8_t b;
    EXPECT_EQ(s.ReadAt(&b, 0, 1), 0);
    s.Append(data.data() + 5, 5);
    // Offsets restart at 0 after Clear, so offset 4 is the fifth new byte, data[9].
    EXPECT_EQ(s.ReadAt(&b, 4, 1), 1);
    EXPECT_EQ(b, data[9]);
}

TEST(ChunkStream, ChunkSizeIsFixedOnceDataArrives) {
    QivStream s;
    s.SetChunkSize(10);
    EXPECT_EQ(s.ChunkSize(), 10);
    uint8_t b = 1;
    s.Append(&b, 1);
    // One stored byte is enough to fix the size; the call is ignored.
    s.SetChunkSize(3);
    EXPECT_EQ(s.ChunkSize(), 10);
}

}  // namespace
