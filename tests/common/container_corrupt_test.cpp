// Damaged and crafted container files: each check names its failure site, and no damage is
// ever read as data.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "container_test_util.h"

namespace {

using namespace container_test;

// Overwrites n bytes in place, lowest byte first, and never grows the vector, so the whole field
// must already lie inside it.
void SetLE(Bytes& b, size_t at, uint64_t v, int n) { PutLE(&b[at], v, n); }

// A: level 1, three compressed clusters; B: level 0, one raw cluster; C: emptied, leaving a
// free range between them. The directory is stored raw (default level 0) so that tests can
// edit it and seal it again.
struct Base {
    // Must stay the first member: path is built from it during initialisation, and members are
    // initialised in the order of declaration.
    TempDir dir;
    std::string path = dir / "base.ibk";
    Bytes a = TextBytes(250000, 1), b = RandomBytes(5000, 2);
    DiskImage im;

    Base() {
        {
            // The inner scope destroys the container before the image is read from its file.
            QivContainer c;
            CreateAt(c, path, 0);
            Put(c, u"A", a, 1);
            // C has to be stored before B. Emptying it later then leaves a gap with B's block
            // behind it, not free space at the end of the data.
            Put(c, u"C", RandomBytes(1000, 3), 0);
            Put(c, u"B", b, 0);
            Put(c, u"C", Bytes(), 0);
        }
        im = ReadImage(path, dir / "scratch");
    }
    // The directory lists entries as A, B, C, not in the order they were stored, so B is at index
    // 1.
    const ImageEntry& A() const { return im.entries[0]; }
    const ImageEntry& B() const { return im.entries[1]; }
};

// Opens the file and reads every entry; the site of the failure, 0 when all went through.
int OpenAndReadAll(const std::string& path, QivExtended seed = kSeed) {
    // Opening checks the trailer and the directory, but cluster contents are checked only when
    // read. Both steps therefore run under SiteOf, and the first failure ends the run and gives
    // the result.
    return SiteOf([&] {
        QivContainer c;
        OpenAt(c, path, nullptr, kCache, seed);
        for (QivContainerFile* e : c.Entries()) {
            const Bytes data = Get(c, e->fileName.View());
            ASSERT_EQ(int64_t(data.size()), e->size);
        }
    });
}

// Each case makes one change to a sound file and expects the failure of one particular check.
// Reaching the later checks takes a valid seal, so most cases edit the trailer or directory in its
// plain form and have its check computed again.
TEST(ContainerDamage, EachBrokenCheckNamesItsSite) {
    Base base;
    const DiskImage& im = base.im;
    // The edits below use fixed positions that hold only for this shape: one free range ahead of
    // the entries, three clusters in A, and a raw cluster in B.
    ASSERT_EQ(im.entries.size(), 3u);
    ASSERT_EQ(im.freeRanges.size(), 1u);
    ASSERT_EQ(base.A().clusters.size(), 3u);
    ASSERT_TRUE(base.A().clusters[0].compressed);
    ASSERT_FALSE(base.B().clusters[0].compressed);

    using Make = std::function<Bytes(const DiskImage&)>;
    // Changes the finished file without renewing any check, so a changed trailer or directory byte
    // is reported as 827 before its meaning is looked at.
    auto file = [](std::function<void(Bytes&)> edit) -> Make {
        return [edit](const DiskImage& im) {
            Bytes f = im.file;
            edit(f);
            return f;
        };
    };
    // Edits the 20-byte trailer and seals it again. Its fields are the magic at 0, the stored
    // directory size at 4, the unpacked size at 8, which is 0 for a raw directory, and the data
    // start at 12.
    auto trailer = [](std::function<void(Bytes&)> edit) -> Make {
        return [edit](const DiskImage& im) {
            Bytes t = TrailerOf(im);
            edit(t);
            return WithTrailer(im, t);
        };
    };
    // Edits the directory and seals it again. Bytes 0 to 12 hold the magic, the number of free
    // ranges at 4, the number of entries at 8 and the default level at 12. The single free range
    // follows, with its offset at 13 and its size at 21.
    auto directory = [](std::function<void(Bytes&)> edit) -> Make {
        return [edit](const DiskImage& im) {
            Bytes d = im.directory;
            edit(d);
            return WithDirectory(im, d);
        };
    };
    // Within an entry the size is at 0, the cluster count at 8, the name length at 12, the shared
    // prefix at 14 and the level at 18. A cluster record starts with a byte holding the block
    // count and, in its top bit, the compressed flag; each block adds an 8-byte offset and an
    // 8-byte size.
    const size_t a = base.A().at, a0 = base.A().clusters[0].at, a1 = base.A().clusters[1].at;
    const size_t b0 = base.B().clusters[0].at;
    const uint64_t bBlock = base.B().clusters[0].blocks[0].offset;

    struct Case {
        const char* what;
        Make make;
        int site;
    };
    // Neighbouring cases show the order of the checks. A free range that reaches the directory
    // fails alone with 925, while one lying over B's block passes that check and fails with 970
    // once the block records are read. The shared block case copies 16 bytes, offset and size,
    // from A's first cluster record to its second.
    const Case cases[] = {
        {"file shorter than the trailer block", file([](Bytes& f) { f.resize(20); }), 813},
        {"trailer byte changed", file([&](Bytes& f) { f[im.trailerAt + 6] ^= 1; }), 827},
        {"trailer check byte changed", file([&](Bytes& f) { f.back() ^= 0x80; }), 827},
        {"directory byte changed", file([&](Bytes& f) { f[im.directoryAt + 40] ^= 4; }), 827},
        {"trailer magic", trailer([](Bytes& t) { t[3] = '2'; }), 880},
        {"directory larger than the file", trailer([&](Bytes& t) { SetLE(t, 4, im.trailerAt + 1, 4); }), 813},
        {"directory too short for its check", trailer([](Bytes& t) { SetLE(t, 4, 3, 4); }), 827},
        {"data start beyond the directory", trailer([&](Bytes& t) { SetLE(t, 12, im.directoryAt + 1, 8); }), 813},
        {"data start negative", trailer([](Bytes& t) { SetLE(t, 12, ~0ull, 8); }), 813},
        {"raw directory marked packed",
         trailer([&](Bytes& t) { SetLE(t, 8, im.directory.size(), 4); }), 903},
        {"unpacked size above any directory", trailer([](Bytes& t) { SetLE(t, 8, 0xFFFFFFFF, 4); }), 903},
        {"directory of 12 bytes", directory([](Bytes& d) { d.resize(12); }), 911},
        {"directory magic", directory([](Bytes& d) { d[0] = 'q'; }), 914},
        {"default level 10", directory([](Bytes& d) { d[12] = 10; }), 951},
        {"free ranges past the end", directory([](Bytes& d) { SetLE(d, 4, 0xFFFFFFFF, 4); }), 925},
        {"free range of size 0", directory([](Bytes& d) { SetLE(d, 21, 0, 8); }), 925},
        {"free range in the directory", directory([&](Bytes& d) { SetLE(d, 13, im.directoryAt, 8); }), 925},
        {"free range before the data start", directory([](Bytes& d) { SetLE(d, 13, 4, 8); }), 925},
        {"free range over a block", directory([&](Bytes& d) { SetLE(d, 13, bBlock, 8); }), 970},
        {"one entry more than stored", directory([](Bytes& d) { SetLE(d, 8, 4, 4); }), 936},
        {"entry size wants another cluster", directory([&](Bytes& d) { SetLE(d, a, 350000, 8); }), 936},
        {"entry size of 4 GiB", directory([&](Bytes& d) { SetLE(d, a, 1ull << 32, 8); }), 936},
        {"cluster count too small", directory([&](Bytes& d) { SetLE(d, a + 8, 2, 4); }), 936},
        {"name longer than the directory", directory([&](Bytes& d) { SetLE(d, a + 12, 0xFFFF, 2); }), 941},
        {"shared prefix longer than the previous group",
         directory([&](Bytes& d) { SetLE(d, base.B().at + 14, 1, 2); }), 941},
        {"entry level 10", directory([&](Bytes& d) { d[a + 18] = 10; }), 951},
        {"cluster record past the end", directory([&](Bytes& d) { d.resize(a0); }), 965},
        {"block entries past the end", directory([&](Bytes& d) { d.resize(a0 + 9); }), 970},
        {"block count past the end", directory([&](Bytes& d) { d[b0] = 0x7F; }), 970},
        {"block inside the directory", directory([&](Bytes& d) { SetLE(d, a0 + 1, im.directoryAt, 8); }), 970},
        {"block of size 0", directory([&](Bytes& d) { SetLE(d, a0 + 9, 0, 8); }), 970},
        {"block larger than a stored cluster", directory([&](Bytes& d) { SetLE(d, a0 + 9, 200000, 8); }), 970},
        {"two clusters share a block",
         directory([&](Bytes& d) { std::copy(d.begin() + long(a0 + 1), d.begin() + long(a0 + 17), d.begin() + long(a1 + 1)); }),
         970},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string path = base.dir / "case.ibk";
        // The same path is written again for each case, so every image has to be complete in
        // itself.
        WriteAll(path, k.make(im));
        EXPECT_EQ(OpenAndReadAll(path), k.site);
    }
}

// Here the trailer and directory are valid in every case, and the damage shows only when a cluster
// is fetched. The stored size is checked first, then the cluster's check, then the unpacked
// length.
TEST(ContainerDamage, ClusterChecksFailOnFirstRead) {
    Base base;
    const DiskImage& im = base.im;
    const ImageCluster& b0 = base.B().clusters[0];
    const ImageCluster& a0 = base.A().clusters[0];
    const ImageCluster& a2 = base.A().clusters[2];

    struct Case {
        const char* what;
        std::function<Bytes()> make;
        int site;
    };
    const Case cases[] = {
        {"cluster byte changed",
         [&] {
             Bytes f = im.file;
             f[b0.blocks[0].offset + 10] ^= 1;
             return f;
         },
         1799},
        {"cluster check byte changed",
         [&] {
             Bytes f = im.file;
             // The check is the last part of the stored block, so this changes the check and
             // leaves the data alone.
             f[a0.blocks[0].offset + a0.blocks[0].size - 1] ^= 1;
             return f;
         },
         1799},
        {"stored size not above the check length",
         [&] {
             Bytes d = im.directory;
             // A stored size equal to the check length leaves no data at all, and it is refused
             // before the block is read.
             SetLE(d, b0.at + 9, kCheck, 8);
             return WithDirectory(im, d);
         },
         1775},
        {"raw cluster marked compressed",
         [&] {
             Bytes d = im.directory;
             // Sets only the compressed flag. The stored bytes still match their check, so the
             // failure comes from unpacking them.
             d[b0.at] |= 0x80;
             return WithDirectory(im, d);
         },
         1823},
        {"compressed clusters swapped: the first unpacks short",
         [&] {
             Bytes d = im.directory;
             // A record with one block takes 17 bytes: 1 for count and flag, 8 for the offset and
             // 8 for the size.
             Bytes first(d.begin() + long(a0.at), d.begin() + long(a0.at + 17));
             // Both clusters keep valid checks after the swap. A's last cluster holds only the
             // remainder of the 250000 bytes, so in first place it unpacks to fewer bytes than a
             // full cluster needs.
             std::copy(d.begin() + long(a2.at), d.begin() + long(a2.at + 17), d.begin() + long(a0.at));
             std::copy(first.begin(), first.end(), d.begin() + long(a2.at));
             return WithDirectory(im, d);
         },
         1823},
        {"raw cluster one byte short under a valid check",
         [&] {
             DiskImage cut = im;
             const Bytes stored = StoredForm(im, b0);
             // Drops the old check and one data byte, which leaves 4999 of B's 5000 bytes. The new
             // check is computed over the shorter data, so only the length can give it away.
             Bytes payload(stored.begin(), stored.end() - kCheck - 1);
             const Bytes check = CheckBytes(payload.data(), payload.size());
             payload.insert(payload.end(), check.begin(), check.end());
             std::copy(payload.begin(), payload.end(), cut.file.begin() + long(b0.blocks[0].offset));
             Bytes d = im.directory;
             // The recorded size must shrink as well, or the check would be looked for one byte
             // too late.
             SetLE(d, b0.at + 9, payload.size(), 8);
             return WithDirectory(cut, d);
         },
         1823},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string path = base.dir / "case.ibk";
        WriteAll(path, k.make());
        QivContainer c;
        OpenAt(c, path);  // the directory is sound: open succeeds
        EXPECT_EQ(SiteOf([&] {
                      // Reads all entries, because some cases damage A and others B; the first
                      // failure leaves the loop.
                      for (QivContainerFile* e : c.Entries())
                          Get(c, e->fileName.View());
                  }),
                  k.site);
    }
}

TEST(ContainerDamage, MessagesSayWhatFailedInWords) {
    Base base;
    Bytes f = base.im.file;
    f[base.B().clusters[0].blocks[0].offset + 10] ^= 1;
    const std::string path = base.dir / "case.ibk";
    WriteAll(path, f);
    QivContainer c;
    OpenAt(c, path);
    try {
        Get(c, u"B");
        // Reached only if Get returns normally, which would otherwise let the test pass without an
        // exception.
        ADD_FAILURE() << "the damaged cluster was read";
    } catch (const QivContainerError& e) {
        EXPECT_STREQ(e.what(), "Qiv_Compress: 1799: cluster check failed");
    }

    // Every site has words of its own.
    namespace s = container_site;
    const int sites[] = {s::kEntryWrite,      s::kEntryRead,       s::kSecurityTable,    s::kSecurityKey,
                         s::kBlockPosition,   s::kBlockSeek,       s::kBlockRead,        s::kBlockCheck,
                         s::kTrailerMagic,    s::kDirectoryUnpack, s::kDirectoryShort,   s::kDirectoryMagic,
                         s::kFreeRange,       s::kEntryHead,       s::kEntryNames,       s::kEntryLevel,
                         s::kClusterRecord,   s::kBlockRecords,    s::kCreateLevel,      s::kCheckLength,
                         s::kDirectoryCompress, s::kFlushSeek,     s::kDirectoryWrite,   s::kTrailerWrite,
                         s::kEntryMissing,    s::kEntrySecurity,   s::kClusterStoredSize, s::kClusterSeek,
                         s::kClusterRead,     s::kClusterBlockSum, s::kClusterCheck,     s::kClusterUnpack,
                         s::kNoDiskFile,      s::kClusterCompress, s::kStoreSeek,        s::kStoreWrite,
                         s::kStoreBlockSum};
    // Starting with the text for 0 means that no site may share the words used when nothing
    // failed.
    std::set<std::string> texts{ContainerSiteText(0)};
    for (int site : sites)
        EXPECT_TRUE(texts.insert(ContainerSiteText(site)).second) << site << ": " << ContainerSiteText(site);
}

// Free ranges are left out because no check covers their contents: a change there is expected to
// go unnoticed.
TEST(ContainerDamage, EveryChangedByteOutsideFreeSpaceIsCaught) {
    Base base;
    const DiskImage& im = base.im;
    const std::string path = base.dir / "flip.ibk";
    auto inFreeRange = [&](uint64_t at) {
        // Ranges are half open: the byte at offset + size already belongs to whatever follows.
        for (const ImageBlock& r : im.freeRanges)
            if (at >= r.offset && at < r.offset + r.size)
                return true;
        return false;
    };
    int tried = 0;
    // The division comes before the OR. A file of 30000 bytes gives 200, then 201; a very small
    // file still gives 1, so the loop always advances.
    const uint64_t step = im.file.size() / 150 | 1;  // odd, so positions vary inside records
    for (uint64_t at = uint64_t(kStart); at < im.file.size(); at += step) {
        if (inFreeRange(at))
            continue;
        Bytes f = im.file;
        f[at] ^= 0x10;
        WriteAll(path, f);
        // Only a full read will do, since a changed cluster byte does not keep the file from
        // opening.
        EXPECT_NE(OpenAndReadAll(path), 0) << "byte " << at;
        ++tried;
    }
    // Makes sure the loop really tested positions and did not skip nearly all of them as free
    // space.
    EXPECT_GT(tried, 120);
}

TEST(ContainerDamage, WrongSeedOrMissingSetUpFailsTheTrailer) {
    TempDir dir;
    const std::string plain = dir / "plain.ibk", secret = dir / "secret.ibk";
    {
        QivContainer c;
        CreateAt(c, plain, 1);
        Put(c, u"A", TextBytes(1000, 1), 1);
    }
    {
        QivContainer c;
        CreateAt(c, secret, 1, c.CreateSecurity(kKey, 10, 256));
        Put(c, u"A", TextBytes(1000, 1), 1);
    }
    // The seed takes part in the checks, so an undamaged file opened with another seed fails at
    // the trailer.
    EXPECT_EQ(OpenAndReadAll(plain, kOtherSeed), 827);
    const int withoutSetUp = OpenAndReadAll(secret);
    // Without the right key the trailer may fail either at its check or at its magic, so both
    // sites are accepted.
    EXPECT_TRUE(withoutSetUp == 827 || withoutSetUp == 880) << withoutSetUp;
    QivContainer c;
    QivContainerSecurity* wrong = c.CreateSecurity("another key", 11, 256);
    const int wrongKey = SiteOf([&] { OpenAt(c, secret, wrong); });
    EXPECT_TRUE(wrongKey == 827 || wrongKey == 880) << wrongKey;
    QivContainer right;
    // Opening with the right key shows that the failures above came from the set-up and not from
    // the file.
    OpenAt(right, secret, right.CreateSecurity(kKey, 10, 256));
    EXPECT_EQ(Get(right, u"A"), TextBytes(1000, 1));
}

// ---- failures of the disk file underneath ---------------------------------------------------------

TEST(ContainerDisk, ReadsFailOnSeekShortReadAndNegativePosition) {
    Base base;
    QivContainer c;
    OpenAt(c, base.path);
    EXPECT_EQ(SiteOf([&] { c.ReadCheckedBlock(20 + kCheck, nullptr, -1); }), 813);
    // Asks for 100 bytes where only 50 are left: the seek works and the read comes up short.
    EXPECT_EQ(SiteOf([&] { c.ReadCheckedBlock(100, nullptr, int64_t(base.im.file.size()) - 50); }), 817);

    // The file loses its tail under an open container: a cluster cannot be read whole.
    std::filesystem::resize_file(base.path, base.B().clusters[0].blocks[0].offset + 100);
    // B's block needs its 5000 bytes and the check, but only 100 bytes of it remain in the file.
    EXPECT_EQ(SiteOf([&] { Get(c, u"B"); }), 1785);

    // A handle that cannot seek.
    int fds[2];
    // A pipe has no position, so every seek on it fails, whatever the offset.
    ASSERT_EQ(pipe(fds), 0);
    // Kept so that the container can be given its real file back; switching does not close the
    // handle it replaces.
    const platform::FileHandle file = c.Handle();
    c.SwitchFile(fds[0], PathOf(base.path));
    EXPECT_EQ(SiteOf([&] { Get(c, u"A"); }), 1784);
    EXPECT_EQ(SiteOf([&] { c.ReadCheckedBlock(20 + kCheck, nullptr, 0); }), 814);
    // Has to come before the pipe is closed, or the container would be left with a closed handle.
    c.SwitchFile(file, PathOf(base.path));
    close(fds[1]);
    platform::CloseFile(fds[0]);
}

// The book was moved or replaced while open: a store that fails on the container's handle may
// not be written into the file that the path names now.
TEST(ContainerDisk, AFailedStoreLeavesTheFileNowAtThePathAlone) {
    TempDir dir;
    const std::string path = dir / "moved.ibk";
    {
        QivContainer c;
        CreateAt(c, path, 1);
        Put(c, u"A", TextBytes(5000, 1), 1);
        c.Close();
    }
    QivContainer c;
    // The handle is opened without write access, so the store below must fail.
    c.ContainerOpen(kCache, platform::OpenFileExisting(path, false), nullptr, kCheck, kSeed, PathOf(path));
    // The open handle follows the moved file, while the path becomes free for a different one.
    ASSERT_TRUE(platform::MoveNoReplace(path, dir / "elsewhere.ibk"));
    const Bytes other = RandomBytes(4000, 2);
    WriteAll(path, other);

    QivContainerOpenedFile* f = c.CreateFile(0, W(u"B"), QivWideString(), nullptr);
    // The write goes only to memory; storing is first attempted when the file is released.
    f->Write(other.data(), int64_t(other.size()), 0);
    EXPECT_EQ(SiteOf([&] { c.ReleaseOpenedFile(f); }), 2132);
    EXPECT_EQ(ReadAll(path), other);
    // Closing may fail again for the same reason. The result is ignored, since what matters is
    // that the file at the path stays unchanged.
    SiteOf([&] { c.Close(); });
    EXPECT_EQ(ReadAll(path), other);
}

TEST(ContainerDisk, StoresFailWithoutAWritableFile) {
    TempDir dir;
    const std::string path = dir / "w.ibk";
    QivContainer c;
    CreateAt(c, path, 1);
    // Puts a complete container on disk first, so the real file is sound when it is switched back
    // in at the end.
    c.ContainerFlush();
    const platform::FileHandle file = c.Handle();

    // No disk file at all.
    c.SwitchFile(platform::kInvalidHandle, PathOf(path));
    QivContainerOpenedFile* f = c.CreateFile(1, W(u"X"), QivWideString(), nullptr);
    f->Write(TextBytes(300, 1).data(), 300, 0);
    // The failed release keeps f open with its bytes, which is why the same f can be released
    // again on the handles that follow.
    EXPECT_EQ(SiteOf([&] { c.ReleaseOpenedFile(f); }), 1923);
    EXPECT_EQ(SiteOf([&] { c.ContainerFlush(); }), 1923) << "a changed container with nowhere to go";

    // A read-only handle: the write is tried once more on the same handle, never on a new one.
    const platform::FileHandle readOnly = platform::OpenFileExisting(path, false);
    c.SwitchFile(readOnly, PathOf(path));
    EXPECT_EQ(SiteOf([&] { c.ReleaseOpenedFile(f); }), 2132);
    EXPECT_EQ(c.Handle(), readOnly) << "the handle is kept";
    // The container still holds this handle, so nothing may use it before the next switch.
    platform::CloseFile(readOnly);

    // A handle that cannot seek.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    c.SwitchFile(fds[1], PathOf(path));
    // The seek before the write fails, so this gives 2111 and not the write failure 2132.
    EXPECT_EQ(SiteOf([&] { c.ReleaseOpenedFile(f); }), 2111);
    c.ReleaseOpenedFile(c.CreateFile(1, W(u"X"), QivWideString(), nullptr));  // nothing left to store
    // With no cluster left to store, the flush gets as far as the directory and fails at its own
    // seek.
    EXPECT_EQ(SiteOf([&] { c.ContainerFlush(); }), 1326);
    close(fds[0]);

    // Back on the real file the same container stores and flushes, and the file opens.
    c.SwitchFile(file, PathOf(path));
    Put(c, u"Y", TextBytes(5000, 2), 1);
    c.Close();
    QivContainer again;
    OpenAt(again, path);
    EXPECT_EQ(Get(again, u"Y"), TextBytes(5000, 2));
    close(fds[1]);
}

TEST(ContainerDisk, FailedEvictionLosesNoWrittenBytes) {
    // A cluster that grows makes room in the cache; when storing the evicted cluster fails,
    // both clusters keep their bytes and reach the disk with the next flush.
    TempDir dir;
    const std::string path = dir / "evict.ibk";
    Bytes a = TextBytes(150000, 1), b = RandomBytes(300, 2);
    const Bytes patch = RandomBytes(300, 3), more = RandomBytes(300, 4);
    QivContainer c;
    // The cache limit of 150000 is smaller than A's buffer alone, which forces the evictions this
    // test needs.
    CreateAt(c, path, 1, nullptr, 150000);
    Put(c, u"A", a, 2);  // one cluster with a 200000-byte buffer
    Put(c, u"B", b, 1);  // evicts A's clean cluster
    QivContainerOpenedFile* fa = c.OpenFile(nullptr, W(u"A"), QivWideString());
    fa->Write(patch.data(), 300, 0);  // A's cluster is loaded again and modified
    std::copy(patch.begin(), patch.end(), a.begin());
    // A's 200000 bytes and B's 100000 are twice the limit, so the next request for room has to
    // evict something.
    ASSERT_EQ(c.CachedBytes(), 300000);

    const platform::FileHandle file = c.Handle();
    c.SwitchFile(platform::kInvalidHandle, PathOf(path));
    QivContainerOpenedFile* fb = c.OpenFile(nullptr, W(u"B"), QivWideString());
    // B grows from 300 to 600 bytes. Making room means storing A's modified cluster, and there is
    // no file to store it in.
    EXPECT_EQ(SiteOf([&] { fb->Write(more.data(), 300, 300); }), 1923);
    // The expected content includes the new bytes although Write threw: the failure concerned A's
    // eviction, not B's data.
    b.insert(b.end(), more.begin(), more.end());
    EXPECT_EQ(c.CachedBytes(), 300000) << "the growing cluster is back in the cache";

    c.SwitchFile(file, PathOf(path));
    // Both files are released only after the real handle is back, so their modified clusters can
    // now be stored.
    c.ReleaseOpenedFile(fa);
    c.ReleaseOpenedFile(fb);
    c.Close();
    QivContainer again;
    OpenAt(again, path);
    EXPECT_EQ(Get(again, u"A"), a);
    EXPECT_EQ(Get(again, u"B"), b);
}

TEST(ContainerDisk, ShortDirectoryAndTrailerWritesFail) {
    // A file size limit lets the first bytes through and cuts the rest short.
    TempDir dir;
    const std::string path = dir / "limit.ibk";
    QivContainer c;
    CreateAt(c, path, 0);
    Put(c, u"A", RandomBytes(20000, 1), 0);
    c.ContainerFlush();
    const int64_t directoryAt = c.DataEnd();
    // Serves as the expected file content after each failed flush and supplies the directory size
    // for the limits.
    const DiskImage im = ReadImage(path, dir / "scratch");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write reports the failure instead.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    auto limitTo = [&](rlim_t n) {
        rlimit r = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the soft one can be
        // raised again later.
        r.rlim_cur = n;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    };
    Put(c, u"B", Bytes(), 0);  // changes only the directory
    // The new directory cannot go over the one the file names: it goes after that one's
    // trailer, and a failed write is cut off again, leaving the file as the last flush left it.
    const rlim_t fileEnd = rlim_t(im.file.size());
    ASSERT_EQ(fileEnd, rlim_t(directoryAt) + im.storedSize + 20 + kCheck);
    // Lets 10 bytes of the new directory through, so its write is cut short, not refused outright.
    limitTo(fileEnd + 10);
    EXPECT_EQ(SiteOf([&] { c.ContainerFlush(); }), 1327);
    EXPECT_EQ(ReadAll(path), im.file);
    // B adds a 21-byte record, the room of the old directory a 16-byte free range.
    limitTo(fileEnd + im.storedSize + 21 + 16 + 10);
    // The limit covers the whole new directory, which is 37 bytes longer than the old one, and 10
    // bytes of the trailer. The directory write therefore succeeds and the trailer write fails.
    EXPECT_EQ(SiteOf([&] { c.ContainerFlush(); }), 1363);
    EXPECT_EQ(ReadAll(path), im.file);
    // The limit has to be lifted before the last flush, which writes past the old end of the file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    c.ContainerFlush();  // a failed flush left the container modified: this one writes it all
    c.Close();
    QivContainer again;
    OpenAt(again, path);
    EXPECT_TRUE(again.FileExists(W(u"B"), QivWideString()));
    EXPECT_EQ(Get(again, u"A"), RandomBytes(20000, 1));
}

}  // namespace
