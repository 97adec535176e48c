/*
 * Tests a file class that reads and writes through a few cluster buffers, by comparing what it
 * returns with the bytes on disk. A fixture makes the file in a temporary directory; the tests
 * choose the cluster size as a power of two and the buffer count, often two, to force reuse.
 * Written data stays in the cache until a buffer is reused, or until Flush, Truncate, Close or a
 * new Attach. Typed access, gaps, cuts and reuse come first, then failures, and last a digest
 * stored behind the range it covers.
 */
#include "common/files/cached_file.h"

#include "common/files/format_constants.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(rng() | 1);  // never zero, so zero bytes in a result stand out
    return b;
}

class CachedFile : public ::testing::Test {
protected:
    // Creates (or empties) the file and attaches it with clusters of 2^exponent bytes.
    void Create(QivFile& f, int exponent, int clusters) {
        f.Attach(platform::CreateFileTruncating(path_), exponent, clusters);
    }
    void Open(QivFile& f, int exponent, int clusters, bool forWrite = true) {
        f.Attach(platform::OpenFileExisting(path_, forWrite), exponent, clusters);
    }
    // Reads the file past the cache, so writes still held in a buffer do not show.
    Bytes OnDisk() const { return testsupport::ReadAll(path_); }
    void PutOnDisk(const Bytes& content) const { testsupport::WriteAll(path_, content); }
    Bytes ReadBack(QivFile& f, int64_t position, int count) {
        // Filled with 0xEE so that zeros in the result were put there by Read and not left from
        // the vector.
        Bytes b(size_t(count), 0xEE);
        f.Read(b.data(), count, position);
        return b;
    }

    testsupport::TempDir dir_;
    const std::string path_ = dir_ / "data.bin";
};

// ---- typed access ----

TEST_F(CachedFile, TypedWritersProduceTheirByteOrderOnDisk) {
    QivFile f;
    Create(f, 4, 2);
    int64_t cursor = 0;
    // Values wider than the field lose their high part: 0x1AB is stored as AB, and 0x11234 in 16
    // bits as 34 12.
    f.WriteByte(cursor, 0x1AB);
    f.WriteU16(cursor, 0x11234);
    f.WriteU16BE(0xBEEF, cursor);
    cursor += 2;
    int written = f.WriteBytes(cursor, "xyz", 3);
    EXPECT_EQ(written, 3);
    // Two UTF-16 units, low byte first, without a terminator: 41 00 36 04. The zero byte written
    // next, at position 12, makes the file 13 bytes long.
    f.WriteText(cursor, QivWideString(u"Aж"));
    f.WriteByteAt(0, cursor);
    EXPECT_EQ(cursor, 1 + 2 + 2 + 3 + 4);
    f.Close();
    EXPECT_EQ(OnDisk(), (Bytes{0xAB, 0x34, 0x12, 0xBE, 0xEF, 'x', 'y', 'z', 'A', 0, 0x36, 0x04, 0}));
}

TEST_F(CachedFile, TypedReadersAtPositionsAndCursors) {
    PutOnDisk(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 'h', 'i', 0, 'y', 'o'});
    QivFile f;
    Open(f, 2, 2);  // 4-byte clusters: the values straddle clusters
    EXPECT_EQ(f.ReadU16At(1), 0x0302);
    EXPECT_EQ(f.ReadU32At(3), 0x07060504u);
    EXPECT_EQ(f.ReadU64At(0), 0x8807060504030201ull);
    EXPECT_EQ(f.ReadU16BE(6), 0x0788);
    EXPECT_EQ(f.ReadU32BE(0), 0x01020304u);
    // The first argument limits the length and the second is the position. Reading ends at the
    // limit, a zero byte or the end of the file, whichever comes first.
    EXPECT_EQ(f.ReadStringAt(10, 8), "hi");
    EXPECT_EQ(f.ReadStringAt(1, 8), "h");
    EXPECT_EQ(f.ReadStringAt(10, 11), "yo") << "stops at the end of the file";

    int64_t cursor = 0;
    EXPECT_EQ(f.ReadByte(cursor), 0x01);
    EXPECT_EQ(f.ReadU16(cursor), 0x0302);
    EXPECT_EQ(f.ReadU32(cursor), 0x07060504u);
    uint8_t b;
    f.ReadBytes(cursor, &b, 1);
    EXPECT_EQ(b, 0x88);
    EXPECT_EQ(f.ReadString(cursor), "hi");
    EXPECT_EQ(cursor, 11) << "past the terminating zero";
    EXPECT_EQ(f.ReadString(cursor), "yo");
    EXPECT_EQ(cursor, 13);
}

TEST_F(CachedFile, ByteReadersAtTheEndOfTheFile) {
    PutOnDisk(Bytes{0x10, 0x20, 0x30, 0x40, 0xAB, 0xCD});
    QivFile f;
    Open(f, 4, 2);
    EXPECT_EQ(f.ReadByteAt(5), 0xCD);
    // 256 lies outside the byte range, so the end of the file cannot be confused with a stored
    // byte.
    EXPECT_EQ(f.ReadByteAt(6), 256);
    EXPECT_EQ(f.ReadByteAt(1000), 256);
    EXPECT_EQ(f.ReadU32BE(4), 0xABCD0000u) << "the last two bytes in bits 16 to 31";
    int64_t cursor = 6;
    EXPECT_EQ(f.ReadByte(cursor), 256);
    EXPECT_EQ(cursor, 7) << "advances even at the end";
}

// ---- size, gaps and stale bytes ----

TEST_F(CachedFile, WritingPastTheEndExtendsTheSizeAtOnce) {
    QivFile f;
    Create(f, 4, 2);
    Bytes data = Pattern(5, 1);
    // Bytes 40 to 44 go into the cluster from 32 to 47. Size counts them at once, though the disk
    // file is still empty.
    f.Write(data.data(), 5, 40);
    EXPECT_EQ(f.Size(), 45);
    EXPECT_TRUE(OnDisk().empty()) << "nothing written back yet";
    // The gap before the write reads as zeros now and after reopening.
    EXPECT_EQ(ReadBack(f, 0, 40), Bytes(40, 0));
    f.Close();
    Bytes disk = OnDisk();
    ASSERT_EQ(disk.size(), 45u);
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 40), Bytes(40, 0));
    EXPECT_EQ(Bytes(disk.begin() + 40, disk.end()), data);
}

TEST_F(CachedFile, ReadsPastTheValidDataNeverReturnStaleCacheBytes) {
    Bytes content = Pattern(100, 2);
    PutOnDisk(content);
    QivFile f;
    Open(f, 4, 2);  // two 16-byte clusters
    ReadBack(f, 0, 32);  // both buffers full of file bytes
    // The tail cluster reuses a full buffer: its 12 bytes past the end must be zero.
    Bytes tail = ReadBack(f, 96, 16);
    EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 4), Bytes(content.begin() + 96, content.end()));
    EXPECT_EQ(Bytes(tail.begin() + 4, tail.end()), Bytes(12, 0));
    ReadBack(f, 0, 32);
    EXPECT_EQ(ReadBack(f, 200, 20), Bytes(20, 0)) << "wholly past the end";
    EXPECT_EQ(f.Size(), 100) << "reading does not extend the file";

    // A cut keeps no bytes past the new end in a cached cluster.
    ReadBack(f, 80, 16);
    // The cluster from 80 to 95 is cached, so the cut must also hide its bytes 85 to 95, 11 in
    // all.
    f.Truncate(85);
    Bytes cut = ReadBack(f, 80, 16);
    EXPECT_EQ(Bytes(cut.begin(), cut.begin() + 5), Bytes(content.begin() + 80, content.begin() + 85));
    EXPECT_EQ(Bytes(cut.begin() + 5, cut.end()), Bytes(11, 0));
    EXPECT_EQ(f.ReadByteAt(85), 256);
}

TEST_F(CachedFile, AGapBeyondTheDiskEndLoadsAsZeros) {
    PutOnDisk(Pattern(20, 3));
    QivFile f;
    Open(f, 4, 2);
    Bytes data = Pattern(4, 4);
    f.Write(data.data(), 4, 1000);  // the logical size passes the disk's end
    ReadBack(f, 0, 32);              // evicts the written cluster: it goes to disk
    EXPECT_EQ(ReadBack(f, 500, 16), Bytes(16, 0));
    EXPECT_EQ(ReadBack(f, 1000, 4), data);
    // Another gap cluster, loaded while the disk is shorter than the logical size.
    Bytes more = Pattern(4, 5);
    // The disk ends at 1004 and the logical size is now 2004, so position 1500 lies inside the
    // file but beyond what the disk can supply.
    f.Write(more.data(), 4, 2000);
    EXPECT_EQ(ReadBack(f, 1500, 16), Bytes(16, 0));
    f.Close();
    EXPECT_EQ(OnDisk().size(), 2004u);
}

// ---- the cache ----

TEST_F(CachedFile, AWriteOverThreeClustersWithTwoCachedWritesBackWhileItGoes) {
    QivFile f;
    Create(f, 4, 2);
    Bytes data = Pattern(48, 6);
    // With two buffers of 16 bytes, the third cluster takes the buffer of the first, so bytes 0 to
    // 15 are on disk before the call returns and the other 32 are still cached.
    f.Write(data.data(), 48, 0);
    Bytes early = OnDisk();
    ASSERT_EQ(early.size(), 16u) << "the first cluster was reused for the third";
    EXPECT_EQ(early, Bytes(data.begin(), data.begin() + 16));
    EXPECT_EQ(ReadBack(f, 0, 48), data);
    f.Close();
    EXPECT_EQ(OnDisk(), data);
}

TEST_F(CachedFile, RandomWritesAndReadsMatchAModelAlsoAfterReopening) {
    std::mt19937 rng(8);
    // A plain vector is the model and gets each change the file gets; the fixed seed makes a
    // failing step repeatable.
    Bytes model;
    for (int exponent : {3, 4, 6}) {
        SCOPED_TRACE(exponent);
        model.clear();
        QivFile f;
        Create(f, exponent, 2);
        for (int step = 0; step < 600; ++step) {
            // Half of the steps write and four in ten read. Of the remaining tenth, a quarter
            // truncates and the rest closes, compares the disk and reopens.
            int op = int(rng() % 10);
            int64_t position = int64_t(rng() % 700);
            int count = int(rng() % 150);
            if (op < 5) {
                Bytes data = Pattern(size_t(count), unsigned(step));
                f.Write(data.data(), count, position);
                // A write of zero bytes must not extend the file, even at a position beyond its
                // end. A nonempty one past the end leaves a gap, which the model fills with zeros.
                if (count > 0) {
                    if (model.size() < size_t(position + count))
                        model.resize(size_t(position + count), 0);
                    std::copy(data.begin(), data.end(), model.begin() + position);
                }
            } else if (op < 9) {
                Bytes expect(size_t(count), 0);
                for (int i = 0; i < count; ++i)
                    if (size_t(position + i) < model.size())
                        expect[size_t(i)] = model[size_t(position + i)];
                ASSERT_EQ(ReadBack(f, position, count), expect) << "step " << step;
            } else if (rng() % 4 == 0) {
                f.Truncate(position);
                // Truncate never grows the file, so the model changes only when the cut lies below
                // its size.
                if (size_t(position) < model.size())
                    model.resize(size_t(position));
            } else {
                f.Close();
                ASSERT_EQ(OnDisk(), model) << "step " << step;
                Open(f, exponent, 2);
            }
            ASSERT_EQ(f.Size(), int64_t(model.size()));
        }
        f.Close();
        EXPECT_EQ(OnDisk(), model);
    }
}

TEST_F(CachedFile, TruncateAtOrAboveTheSizeOnlyFlushes) {
    QivFile f;
    Create(f, 4, 2);
    Bytes data = Pattern(30, 9);
    f.Write(data.data(), 30, 0);
    f.Truncate(30);
    EXPECT_EQ(OnDisk(), data) << "flushed";
    f.Truncate(100);
    EXPECT_EQ(f.Size(), 30);
    f.Truncate(10);
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(ReadBack(f, 0, 10), Bytes(data.begin(), data.begin() + 10)) << "cached data below the cut";
    EXPECT_EQ(OnDisk(), Bytes(data.begin(), data.begin() + 10));
}

TEST_F(CachedFile, AttachOnAnAttachedFileClosesThePreviousOne) {
    QivFile f;
    Create(f, 4, 2);
    Bytes data = Pattern(20, 10);
    f.Write(data.data(), 20, 0);
    std::string other = dir_ / "other.bin";
    // The old file's 20 cached bytes must reach the disk before its handle is dropped.
    f.Attach(platform::CreateFileTruncating(other), 4, 3);
    EXPECT_EQ(OnDisk(), data);
    EXPECT_EQ(f.Size(), 0);
    f.Close();
    f.Close();  // twice: nothing the second time
    QivFile never;
    never.Close();
    EXPECT_FALSE(never.IsAttached());
}

// ---- failures ----

TEST_F(CachedFile, AccessWithoutAFileThrows) {
    QivFile f;
    uint8_t b = 0;
    int64_t cursor = 0;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    for (const Case& c : std::vector<Case>{
             {"Read", [&] { f.Read(&b, 1, 0); }},
             {"Write", [&] { f.Write(&b, 1, 0); }},
             {"ReadByteAt", [&] { f.ReadByteAt(0); }},
             {"ReadString", [&] { f.ReadString(cursor); }},
             {"WriteDigest", [&] { f.WriteDigest(16, 1, kOptionFileSeed, 0, 0); }},
         }) {
        // Caught per case, so the later calls still run and a failure names its call. The same
        // Line value is expected from each of them.
        try {
            c.call();
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const QivFileError& e) {
            EXPECT_EQ(e.Line(), 272) << c.name;
        }
    }
    f.Read(&b, 0, 0);  // a count of 0 does nothing, even without a file
}

TEST_F(CachedFile, NegativePositionsAndBadHandlesThrow) {
    QivFile f;
    Create(f, 4, 2);
    uint8_t b = 1;
    EXPECT_THROW(f.Write(&b, 1, -5), QivFileError);
    EXPECT_THROW(f.Read(&b, 1, -5), QivFileError);
    EXPECT_THROW(f.Truncate(-1), QivFileError);
    QivFile bad;
    EXPECT_THROW(bad.Attach(platform::kInvalidHandle, 4, 2), QivFileError);
    EXPECT_FALSE(bad.IsAttached());
}

TEST_F(CachedFile, AFailedWriteBackOnCloseIsReportedAndTheDataKept) {
    PutOnDisk(Pattern(10, 11));
    QivFile f;
    Open(f, 4, 2, /*forWrite=*/false);
    uint8_t b = 0x55;
    f.WriteByteAt(b, 3);  // cached; the handle cannot write
    // Both Flush and Close throw here, and neither discards the byte: the read after them still
    // finds 0x55 in the cache.
    EXPECT_THROW(f.Flush(), QivFileError);
    try {
        f.Close();
        ADD_FAILURE() << "Close swallowed the failed write-back";
    } catch (const QivFileError& e) {
        EXPECT_EQ(e.Line(), QivFileError::kWriteBackShort);
        // rfind with a start of 0 tests for a prefix; the text after the last colon is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Qiv_Files: 146: cluster could not be written whole: ", 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(f.IsAttached()) << "the handle stays so the data can still be written";
    EXPECT_EQ(f.ReadByteAt(3), 0x55);

    // The destructor cannot throw: it records the loss and lets the handle go.
    int before = QivFile::DroppedCloseFailures();
    {
        QivFile g;
        Open(g, 4, 2, false);
        g.WriteByteAt(1, 0);
    }
    // The counter is static, so only its change is compared. f is still attached with its
    // unwritten byte, and its own destructor runs after this check.
    EXPECT_EQ(QivFile::DroppedCloseFailures(), before + 1);
}

// ---- keyed digest ----

TEST_F(CachedFile, DigestSealsARangeAndDetectsEveryChangedByte) {
    Bytes content = Pattern(70, 12);
    QivFile f;
    Create(f, 4, 2);  // small clusters: the range crosses many of them
    f.Write(content.data(), 70, 0);
    // The 16 digest bytes go right behind the range, so the file grows from 70 to 86. VerifyDigest
    // returns 0 for a match and 1 for a mismatch.
    f.WriteDigest(16, 1, kOptionFileSeed, 0, 70);
    EXPECT_EQ(f.Size(), 86);
    EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeed, 0, 70), 0);
    EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeedOlder, 0, 70), 1) << "another seed";
    f.Close();
    Bytes sealed = OnDisk();
    ASSERT_EQ(sealed.size(), 86u);

    // Goes through the 70 data bytes and the 16 digest bytes alike, flipping a single bit in each.
    // The file is opened afresh each time, so that no cluster from the last round is still cached.
    for (size_t i = 0; i < sealed.size(); ++i) {
        Bytes changed = sealed;
        changed[i] ^= 0x04;
        PutOnDisk(changed);
        Open(f, 4, 2, false);
        EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeed, 0, 70), 1) << "byte " << i;
        f.Close();
    }
    PutOnDisk(Bytes(sealed.begin(), sealed.end() - 1));
    Open(f, 4, 2, false);
    EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeed, 0, 70), 1) << "shorter than the range and digest";
    f.Close();
    PutOnDisk(sealed);
    // The digest depends on the bytes and not on the clusters, so clusters of 65536 bytes give the
    // same result as those of 16.
    Open(f, 16, 3, false);
    EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeed, 0, 70), 0) << "other cluster geometry";
}

TEST_F(CachedFile, DigestOverARangePastTheEndThrowsInsteadOfLooping) {
    QivFile f;
    Create(f, 4, 2);
    Bytes content = Pattern(20, 13);
    f.Write(content.data(), 20, 0);
    try {
        // The range asks for 21 bytes of a 20-byte file. Size must stay 20, so the error has to
        // come before the first digest byte is written.
        f.WriteDigest(16, 1, kOptionFileSeed, 0, 21);
        ADD_FAILURE() << "no error";
    } catch (const QivFileError& e) {
        EXPECT_EQ(e.Line(), QivFileError::kRangePastEnd);
    }
    EXPECT_EQ(f.Size(), 20) << "nothing written";
}

TEST_F(CachedFile, DigestCoversAGapInsideTheFile) {
    // A cluster loaded while the file was short still digests the zeros of the gap.
    QivFile f;
    Create(f, 4, 3);
    uint8_t b = 7;
    f.Write(&b, 1, 0);
    // Leaves bytes 1 to 99 as a gap; the range of 101 bytes takes in both written bytes and the
    // whole gap.
    f.Write(&b, 1, 100);
    f.WriteDigest(16, 1, kOptionFileSeed, 0, 101);
    EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeed, 0, 101), 0);
    f.Close();
    Open(f, 6, 2, false);
    EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeed, 0, 101), 0);
}

TEST_F(CachedFile, AGapInACachedClusterReadsAsZerosWhateverItsBufferHeld) {
    // Cluster buffers are not cleared: a cluster loaded short, in a buffer that held other data,
    // must still read, and digest, the gap that a later write beyond it opens as zeros.
    PutOnDisk(Pattern(4, 9));
    QivFile f;
    Open(f, 4, 2);
    Bytes data = Pattern(32, 10);
    f.Write(data.data(), 32, 64);  // both buffers full of nonzero bytes
    f.Truncate(4);
    EXPECT_EQ(f.ReadByteAt(0), int(Pattern(4, 9)[0]));  // loads [0, 16) short, in a used buffer
    uint8_t b = 7;
    // Position 40 is in the cluster from 32 to 47, so the size becomes 41 while cluster 0 stays in
    // its buffer, loaded with only 4 valid bytes. Bytes 4 to 15 are now inside the file and must
    // read as zeros.
    f.Write(&b, 1, 40);  // the file now passes the cached cluster
    EXPECT_EQ(f.ReadByteAt(10), 0);
    EXPECT_EQ(ReadBack(f, 4, 12), Bytes(12, 0));
    Bytes expect(41, 0);
    std::copy_n(Pattern(4, 9).begin(), 4, expect.begin());
    expect[40] = 7;
    EXPECT_EQ(ReadBack(f, 0, 41), expect);
    f.WriteDigest(16, 1, kOptionFileSeed, 0, 41);
    f.Close();
    const Bytes disk = OnDisk();
    ASSERT_EQ(disk.size(), 41u + 16u);
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 41), expect);
    Open(f, 6, 2, false);
    EXPECT_EQ(f.VerifyDigest(16, 1, kOptionFileSeed, 0, 41), 0);
}

}  // namespace
