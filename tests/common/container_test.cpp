// Containers end to end: create, write, flush, reopen and read back; entries, names, the
// opened-file window and the cluster cache.

#include <algorithm>
#include <map>

#include "container_test_util.h"

namespace {

using namespace container_test;

// Checks QivContainer by driving it through real files in a temporary folder and comparing what
// comes back with expected bytes or an in-memory model. Typical tests create a container in an
// inner block, let it go out of scope, then open the same path with a second object, so the data
// has to come from disk. Entries are reached through opened-file objects that are created or
// opened, used and then released; releasing writes waiting window bytes to the entry. Refusals are
// checked by the site number of the raised error. Random input uses fixed seeds, so a failure
// repeats.
TEST(Container, EmptyContainerHasThirteenByteDirectoryStoredRaw) {
    TempDir dir;
    const std::string path = dir / "empty.ibk";
    {
        QivContainer c;
        CreateAt(c, path, 9);
        c.ContainerFlush();
    }
    const Bytes f = ReadAll(path);
    // The caller's 16 bytes, then 13 of directory and 20 of trailer, both followed by 8 check
    // bytes: 16 + 21 + 28 = 65. With nothing stored, the directory starts right at the data start.
    ASSERT_EQ(f.size(), size_t(kStart + 13 + kCheck + 20 + kCheck));
    EXPECT_EQ(Bytes(f.begin(), f.begin() + kStart), Bytes(kStart, 0xA5)) << "the caller's bytes stay";
    const uint8_t* d = f.data() + kStart;
    // The mark, the free-range count at 4, the entry count at 8 and the default level at 12. Both
    // counts are zero, so no records follow these 13 bytes.
    EXPECT_EQ(Bytes(d, d + 13), (Bytes{'Q', 'i', 'v', '1', 0, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(Bytes(d + 13, d + 13 + kCheck), CheckBytes(d, 13));
    const uint8_t* t = d + 13 + kCheck;
    Bytes trailer{'Q', 'i', 'v', '1'};
    // The stored size counts the check bytes too, 13 + 8 = 21; a reader steps back that far from
    // the trailer to find the directory.
    AppendLE32(trailer, 13 + kCheck);
    AppendLE32(trailer, 0);  // stored raw: compression does not make 13 bytes smaller
    AppendLE64(trailer, kStart);
    EXPECT_EQ(Bytes(t, t + 20), trailer);
    EXPECT_EQ(Bytes(t + 20, t + 20 + kCheck), CheckBytes(t, 20));

    QivContainer c;
    OpenAt(c, path);
    EXPECT_TRUE(c.Entries().empty());
    EXPECT_EQ(c.DataEnd(), kStart);
    EXPECT_EQ(c.DefaultLevel(), 9);
    EXPECT_FALSE(c.IsModified());
}

// The two flags are separate because the set-ups travel by different calls: an entry gets its own
// on CreateFile and OpenFile, the directory on Create and ContainerOpen.
struct RoundTripCase {
    int level;
    bool enciphered;
    bool directoryEnciphered;
};

class ContainerRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The tiling check runs on the writing and the reading side, so the ranges rebuilt from the
// directory must cover the data area as exactly as the writer's did.
TEST_P(ContainerRoundTrip, EntriesReadBackByteForByte) {
    const RoundTripCase tc = GetParam();
    TempDir dir;
    const std::string path = dir / "book.ibk";
    const std::map<std::u16string, Bytes> entries = {
        {u"Text", TextBytes(350000, 1)},         // several clusters at every level
        {u"Options", RandomBytes(1000, 2)},      // incompressible: stored raw
        {u"Index", TextBytes(1, 3)},
        {u"Zeros", Bytes(250000, 0)},
        {u"Empty", Bytes()},
        {u"Exact", RandomBytes(size_t(std::max(1, tc.level)) * 100000, 4)},  // exactly one full cluster
    };
    {
        QivContainer c;
        // Directory and entries get different keys and numbers, so mixing up the two set-ups would
        // show when reading back.
        QivContainerSecurity* ds = tc.directoryEnciphered ? c.CreateSecurity(kKey, 18, 4096) : nullptr;
        QivContainerSecurity* es = tc.enciphered ? c.CreateSecurity("entry key", 9, 512) : nullptr;
        CreateAt(c, path, tc.level, ds);
        for (const auto& [name, data] : entries)
            Put(c, name, data, tc.level, es);
        c.ContainerFlush();
        ExpectTiled(c);
    }
    QivContainer c;
    QivContainerSecurity* ds = tc.directoryEnciphered ? c.CreateSecurity(kKey, 18, 4096) : nullptr;
    QivContainerSecurity* es = tc.enciphered ? c.CreateSecurity("entry key", 9, 512) : nullptr;
    OpenAt(c, path, ds);
    ASSERT_EQ(c.Entries().size(), entries.size());
    for (const auto& [name, data] : entries) {
        EXPECT_EQ(c.GetFileSize(W(name), QivWideString()), int64_t(data.size()));
        EXPECT_EQ(Get(c, name, es), data) << std::string(name.begin(), name.end());
        const QivContainerFile* e = c.FindFile(W(name), QivWideString());
        EXPECT_EQ(e->level, tc.level);
        EXPECT_EQ(e->enciphered, tc.enciphered);
        // Rounds up: at level 1 a cluster takes 100000 bytes, so 350000 bytes give (350000 +
        // 99999) / 100000 = 4. An empty entry gives 0, and an entry of exactly one cluster gives
        // 1, with no empty cluster behind it.
        EXPECT_EQ(e->clusterCount, int((data.size() + e->clusterSize - 1) / e->clusterSize));
    }
    ExpectTiled(c);
}

// Levels 0 and 9 run plain and with both kinds of enciphering. Level 1 runs plain and with
// enciphered entries under a plain directory, so an entry's set-up must work without one for the
// directory.
INSTANTIATE_TEST_SUITE_P(LevelsAndEnciphering, ContainerRoundTrip,
                         ::testing::Values(RoundTripCase{0, false, false}, RoundTripCase{1, false, false},
                                           RoundTripCase{9, false, false}, RoundTripCase{0, true, true},
                                           RoundTripCase{1, true, false}, RoundTripCase{9, true, true}));

// Many flush and reopen cycles with entries replaced, grown, overwritten and shrunk (replaced by
// shorter data), against a plain model of what each entry holds.
TEST(Container, ManyFlushCyclesKeepEveryEntryExact) {
    TempDir dir;
    const std::string path = dir / "cycles.ibk";
    std::map<std::u16string, Bytes> model;
    std::map<std::u16string, int> levels;
    std::mt19937 rng(7);
    {
        QivContainer c;
        CreateAt(c, path, 1, nullptr, 300000);
        c.ContainerFlush();
    }
    for (int cycle = 0; cycle < 40; ++cycle) {
        // A new container in each cycle takes its entries and free ranges from the directory that
        // was flushed last, not from memory.
        QivContainer c;
        OpenAt(c, path, nullptr, 300000);
        for (int op = 0; op < 6; ++op) {
            // Six names for 240 operations, so the same entries are changed again and again.
            const std::u16string name = u"entry" + std::u16string(1, char16_t(u'A' + rng() % 6));
            const int kind = int(rng() % 4);
            // About one size in three ranges up to 299999, enough for several clusters at low
            // levels; the others stay below 3000. Zero can come up, hence the guards around the
            // writes below: an entry refuses a write of no bytes.
            const size_t n = rng() % 3 == 0 ? rng() % 300000 : rng() % 3000;
            Bytes data = rng() % 2 ? TextBytes(n, rng()) : RandomBytes(n, rng());
            // A name that is not there yet is created whatever the kind, since the other branches
            // need an existing entry.
            if (kind == 0 || !model.count(name)) {  // replace
                const int level = int(rng() % 3) * 4 + (rng() % 2);  // 0, 1, 4, 5, 8, 9
                Put(c, name, data, level);
                model[name] = data;
                levels[name] = level;
            } else if (kind == 1) {  // append
                QivContainerOpenedFile* f = c.OpenFile(nullptr, W(name), QivWideString());
                // Writing at the current size is how an entry grows; a position beyond it is
                // refused.
                if (!data.empty())
                    f->Write(data.data(), int64_t(data.size()), f->Size());
                c.ReleaseOpenedFile(f);
                model[name].insert(model[name].end(), data.begin(), data.end());
            } else if (kind == 2 && !model[name].empty()) {  // overwrite inside, maybe past the end
                Bytes& m = model[name];
                // The branch condition keeps the size above zero, which the remainder needs. The
                // start lies inside the entry but the end may pass it: 1000 bytes at 800 of a
                // 1000-byte entry leave 1800.
                const size_t at = rng() % m.size();
                QivContainerOpenedFile* f = c.OpenFile(nullptr, W(name), QivWideString());
                if (!data.empty())
                    f->Write(data.data(), int64_t(data.size()), int64_t(at));
                c.ReleaseOpenedFile(f);
                if (at + data.size() > m.size())
                    m.resize(at + data.size());
                std::copy(data.begin(), data.end(), m.begin() + long(at));
            } else {  // shrink: same names, shorter bytes
                // Kind 3 comes here, and kind 2 when the entry is empty. Shrinking means writing
                // the kept third as a new entry of the same name and level: 5 bytes become 1, and
                // 2 bytes become none.
                Bytes& m = model[name];
                m.resize(m.size() / 3);
                Put(c, name, m, levels[name]);
            }
        }
        c.ContainerFlush();
        // Checked in each cycle, so a lost or doubly used range shows up in the cycle that caused
        // it.
        ExpectTiled(c);
        if (cycle % 5 == 4) {
            for (const auto& [name, data] : model)
                ASSERT_EQ(Get(c, name), data) << "cycle " << cycle;
        }
    }
    QivContainer c;
    OpenAt(c, path);
    for (const auto& [name, data] : model)
        EXPECT_EQ(Get(c, name), data);
    ExpectTiled(c);
}

// Contrasts two layers: e, the entry, refuses a range it cannot serve in full, while f, the opened
// file, lets small writes wait in a window and cuts reads short at the entry's end. Site 326 marks
// refused writes, 355 refused reads.
TEST(ContainerEntry, WritesAndReadsFollowTheRules) {
    TempDir dir;
    QivContainer c;
    CreateAt(c, dir / "e.ibk", 1);
    QivContainerOpenedFile* f = c.CreateFile(1, W(u"E"), QivWideString(), nullptr);
    // Taken once and used further down: the entry object must outlast the releases and reopenings
    // of f.
    QivContainerFile* e = c.FindFile(W(u"E"), QivWideString());
    const uint8_t b = 0x5A;
    Bytes buf(300, 0xEE);

    // One byte at 0 of a new entry, released, opened again.
    f->Write(&b, 1, 0);
    c.ReleaseOpenedFile(f);
    EXPECT_EQ(c.GetFileSize(W(u"E"), QivWideString()), 1);
    f = c.OpenFile(nullptr, W(u"E"), QivWideString());
    EXPECT_EQ(f->ReadByte(0), 0x5A);
    EXPECT_EQ(SiteOf([&] { f->ReadByte(1); }), 355) << "a byte read at the entry size";
    // The size is 1, so position 1 would append and 2 is the first that would leave a gap.
    EXPECT_EQ(SiteOf([&] { e->Write(&b, 1, 2); }), 326) << "past the size";
    EXPECT_EQ(SiteOf([&] { e->Write(&b, 0, 0); }), 326);
    EXPECT_EQ(SiteOf([&] { e->Write(&b, 1, -1); }), 326);
    EXPECT_EQ(SiteOf([&] { e->Read(buf.data(), 2, 0); }), 355) << "ends past the size";
    EXPECT_EQ(SiteOf([&] { e->Read(buf.data(), 0, 0); }), 355);
    EXPECT_EQ(SiteOf([&] { e->Read(buf.data(), 1, -1); }), 355);

    // A small write past the size waits in the window and fails when written back.
    f->Write(&b, 1, 5);
    EXPECT_EQ(SiteOf([&] { c.ReleaseOpenedFile(f); }), 326);
    // The release that raised is followed by one that must go through. The size of 5 checked below
    // shows that the refused byte is gone, as keeping it at position 5 would give 6.
    c.ReleaseOpenedFile(f);

    // Writing exactly at the size appends.
    f = c.OpenFile(nullptr, W(u"E"), QivWideString());
    // Bytes are stored low end first: positions 1 to 4 hold 01, 02, 03, 04. The size becomes 1 + 4
    // = 5, and the word at 3 reads 03, 04, which is 0x0403.
    f->WriteDword(0x04030201, 1);
    EXPECT_EQ(f->Size(), 5);
    EXPECT_EQ(f->ReadDword(1), 0x04030201u);
    EXPECT_EQ(f->ReadWord(3), 0x0403);
    c.ReleaseOpenedFile(f);
    // The entry's own size is compared after the release, because until then the bytes may still
    // wait in the window.
    EXPECT_EQ(e->size, 5);

    // Reads of 300 bytes of a 100-byte entry fill 100 and leave the rest as it was.
    const Bytes hundred = RandomBytes(100, 9);
    Put(c, u"H", hundred, 1);
    f = c.OpenFile(nullptr, W(u"H"), QivWideString());
    f->Read(buf.data(), 300, 0);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 100), hundred);
    EXPECT_EQ(std::count(buf.begin() + 100, buf.end(), 0xEE), 200);
    // A small read across the end returns the bytes up to the end.
    Bytes small(50, 0xEE);
    f->Read(small.data(), 50, 80);
    EXPECT_EQ(Bytes(small.begin(), small.begin() + 20), Bytes(hundred.begin() + 80, hundred.end()));
    // A read that starts at the size has no byte to give, so it raises instead of being cut short,
    // for small and large lengths alike.
    EXPECT_EQ(SiteOf([&] { f->Read(small.data(), 10, 100); }), 355);
    EXPECT_EQ(SiteOf([&] { f->Read(buf.data(), 300, 100); }), 355);
    c.ReleaseOpenedFile(f);
}

TEST(ContainerEntry, SmallAccessesMixWithLargeOnes) {
    // Bytes, words, double words and short runs through the window, interleaved with large
    // writes and reads, against a model; then checked again after a reopen.
    TempDir dir;
    const std::string path = dir / "w.ibk";
    Bytes model;
    std::mt19937 rng(11);
    {
        QivContainer c;
        CreateAt(c, path, 1, nullptr, 200000);
        QivContainerOpenedFile* f = c.CreateFile(1, W(u"W"), QivWideString(), nullptr);
        for (int i = 0; i < 20000; ++i) {
            const int64_t size = int64_t(model.size());
            // Runs from 0 to the size inclusive: the size itself appends, and anything beyond
            // would be refused.
            const int64_t p = size ? int64_t(rng() % (size + 1)) : 0;
            const int kind = int(rng() % 8);
            // Applies the same write to the model, which must grow before the copy so that the
            // target range exists.
            auto put = [&](const Bytes& d) {
                if (size_t(p) + d.size() > model.size())
                    model.resize(size_t(p) + d.size());
                std::copy(d.begin(), d.end(), model.begin() + p);
            };
            if (kind == 0) {
                const uint8_t v = uint8_t(rng());
                f->WriteByte(v, p);
                put({v});
            } else if (kind == 1) {
                const uint16_t v = uint16_t(rng());
                f->WriteWord(v, p);
                // The model spells out the order, low byte first, so the check does not lean on
                // the host's own byte order.
                put({uint8_t(v), uint8_t(v >> 8)});
            } else if (kind == 2) {
                const uint32_t v = rng();
                f->WriteDword(v, p);
                put({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
            } else if (kind == 3) {
                // Half of the runs take 1 to 255 bytes and half 256 to 5255, to mix small and
                // large writes.
                const Bytes d = RandomBytes(rng() % 2 ? 1 + rng() % 255 : 256 + rng() % 5000, rng());
                f->Write(d.data(), int64_t(d.size()), p);
                put(d);
            } else if (size > 0 && p < size) {
                // Kinds 4 to 7 read, and only when p lies before the end, since a read at the size
                // raises. Kind 5 takes a single byte, kind 4 up to 255 and the other two up to
                // 4000.
                const int64_t n = kind == 4 ? 1 + rng() % 255 : 1 + rng() % 4000;
                // A read may run over the end: of 50 bytes asked for at 80 in a 100-byte entry, 20
                // can be compared.
                const int64_t valid = std::min<int64_t>(n, size - p);
                Bytes got(size_t(n), 0);
                if (kind == 5)
                    got[0] = f->ReadByte(p);
                else
                    f->Read(got.data(), n, p);
                const int64_t check = kind == 5 ? 1 : valid;
                ASSERT_TRUE(std::equal(got.begin(), got.begin() + check, model.begin() + p)) << "step " << i;
            }
            // Checked while f is open, so the size has to count bytes that still wait in the
            // window.
            ASSERT_EQ(f->Size(), int64_t(model.size()));
            // Two level 1 clusters fill the limit of 200000, and one more of 100000 may come on
            // top.
            ASSERT_LE(c.CachedBytes(), 300000) << "the cache limit plus the cluster being loaded";
        }
        // Must come before Close, so that bytes left in the window reach the entry.
        c.ReleaseOpenedFile(f);
        c.Close();
    }
    QivContainer c;
    OpenAt(c, path);
    EXPECT_EQ(Get(c, u"W"), model);
}

TEST(ContainerEntry, TwoHundredFiftyThousandBytesMakeThreeClusters) {
    TempDir dir;
    QivContainer c;
    CreateAt(c, dir / "g.ibk", 1);
    Put(c, u"G", TextBytes(250000, 5), 1);
    const QivContainerFile* e = c.FindFile(W(u"G"), QivWideString());
    ASSERT_EQ(e->clusterCount, 3);
    EXPECT_EQ(e->size, 250000);
    std::vector<int64_t> lengths;
    // The lengths count unpacked bytes, although this text compresses well. The last cluster takes
    // the rest, 250000 - 2 * 100000.
    for (const QivContainerFileCluster* k = e->firstCluster; k; k = k->next)
        lengths.push_back(k->end - k->start);
    EXPECT_EQ(lengths, (std::vector<int64_t>{100000, 100000, 50000}));
}

TEST(ContainerEntry, CacheKeepsAtMostTheLimitPlusOneCluster) {
    TempDir dir;
    const std::string path = dir / "cache.ibk";
    {
        QivContainer c;
        CreateAt(c, path, 1);
        Put(c, u"C", TextBytes(400000, 6), 1);
        c.Close();
    }
    QivContainer c;
    // A new container starts with nothing loaded, so the cached bytes below come from these reads
    // alone.
    OpenAt(c, path, nullptr, 200000);
    QivContainerOpenedFile* f = c.OpenFile(nullptr, W(u"C"), QivWideString());
    const QivContainerFile* e = c.FindFile(W(u"C"), QivWideString());
    Bytes buf(1000);
    // Touches clusters 0, 1 and 2 in turn. The first two reach the limit of 200000 exactly and the
    // third is still admitted, which gives 300000.
    for (int k = 0; k < 3; ++k)
        f->Read(buf.data(), 1000, int64_t(k) * 100000);
    EXPECT_EQ(c.CachedBytes(), 300000);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(e->Cluster(uint32_t(k))->IsLoaded());
    // Position 300000 lies in cluster 3. One cluster leaves for the one that comes, so the total
    // stays at 300000 instead of reaching 400000.
    f->Read(buf.data(), 1000, 300000);
    EXPECT_FALSE(e->Cluster(0)->IsLoaded()) << "the least recently loaded one goes first";
    EXPECT_TRUE(e->Cluster(3)->IsLoaded());
    EXPECT_EQ(c.CachedBytes(), 300000);
    c.ReleaseOpenedFile(f);
}

// Opening an entry that is already open returns the same object with a higher count, so both users
// work through one window. Each open needs its own release, and the last one unbinds the object
// from the entry.
TEST(ContainerEntry, OpenTwiceSharesOneObject) {
    TempDir dir;
    QivContainer c;
    CreateAt(c, dir / "o.ibk", 0);
    Put(c, u"A", Bytes(10, 1), 0);
    QivContainerOpenedFile* first = c.OpenFile(nullptr, W(u"A"), QivWideString());
    QivContainerOpenedFile* second = c.OpenFile(nullptr, W(u"A"), QivWideString());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->referenceCount, 2);
    c.ReleaseOpenedFile(first);
    EXPECT_EQ(first->entry, c.FindFile(W(u"A"), QivWideString())) << "still bound after one release";
    c.ReleaseOpenedFile(second);
    // The pointer can still be read after the last release because the object goes back to a pool
    // and is not deleted.
    EXPECT_EQ(first->entry, nullptr);
    c.ReleaseOpenedFile(second);  // a further release of an idle object changes nothing
    EXPECT_EQ(c.OpenFile(nullptr, W(u"A"), QivWideString()), first) << "the pool gives it out again";
}

TEST(ContainerEntry, ReplacingAnEntryFreesItsBlocks) {
    TempDir dir;
    const std::string path = dir / "r.ibk";
    QivContainer c;
    CreateAt(c, path, 0);
    Put(c, u"A", RandomBytes(5000, 1), 0);
    Put(c, u"B", RandomBytes(3000, 2), 0);
    QivContainerOpenedFile* stale = c.OpenFile(nullptr, W(u"A"), QivWideString());
    Put(c, u"A", Bytes(), 0);
    // A was stored first, so its block starts at 16 and ends after 5000 data and 8 check bytes, at
    // 5024. B's block lies behind it, so the range stays a hole and the data area cannot shrink
    // yet.
    EXPECT_EQ(c.FreeRanges(), (std::vector<QivContainerRange>{{kStart, kStart + 5000 + kCheck}}));
    EXPECT_EQ(SiteOf([&] { stale->ReadByte(0); }), 1419) << "an object of a replaced entry names no entry";
    c.ReleaseOpenedFile(stale);

    // With nothing else stored, E returns to S and the file ends after directory and trailer.
    Put(c, u"B", Bytes(), 0);
    EXPECT_TRUE(c.FreeRanges().empty());
    EXPECT_EQ(c.DataEnd(), kStart);
    c.ContainerFlush();
    const DiskImage im = ReadImage(path, dir / "scratch");
    // ReadImage finds this offset by stepping back from the end of the file, so a value of 16 also
    // shows that no old block bytes are left behind the trailer.
    EXPECT_EQ(im.directoryAt, uint64_t(kStart));
    EXPECT_EQ(im.file.size(), im.trailerAt + 20 + kCheck);
}

TEST(ContainerEntry, NamesAreCleanedBeforeUse) {
    struct Case {
        std::u16string file, group, cleanFile, cleanGroup;
    };
    // Outer spaces and tabs go, as do control characters and the listed punctuation inside a name.
    // A group also loses trailing backslashes, even with spaces between them. The last row shows
    // characters that must stay.
    const Case cases[] = {
        {u"  Text\t", u"", u"Text", u""},
        {u"a\"b*c/d:e<f>g?h@i\\j|k\x7F" u"l", u"", u"abcdefghijkl", u""},
        {u"x\x01y", u" \tGroup\\ \\", u"xy", u"Group"},
        {u"Name", u"  Lead", u"Name", u"Lead"},
        {u"=#Keep", u"g", u"=#Keep", u"g"},
    };
    TempDir dir;
    QivContainer c;
    CreateAt(c, dir / "n.ibk", 0);
    for (const Case& k : cases) {
        QivContainerOpenedFile* f = c.CreateFile(0, W(k.file), W(k.group), nullptr);
        f->WriteByte(1, 0);
        c.ReleaseOpenedFile(f);
        EXPECT_TRUE(c.FileExists(W(k.cleanFile), W(k.cleanGroup)));
        // Lookups clean the names they are given, so the raw spelling finds the entry too.
        EXPECT_TRUE(c.FileExists(W(k.file), W(k.group)));
        const QivContainerFile* e = c.FindFile(W(k.file), W(k.group));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->fileName.View(), k.cleanFile);
        EXPECT_EQ(e->groupName.View(), k.cleanGroup);
    }
    EXPECT_FALSE(c.FileExists(W(u"text"), QivWideString())) << "names match unit for unit";
    // A missing entry gives -1, which keeps it apart from an empty one with size 0; OpenFile
    // raises for a missing name instead.
    EXPECT_EQ(c.GetFileSize(W(u"missing"), QivWideString()), -1);
}

TEST(ContainerEntry, OpenChecksPresenceAndSetUp) {
    TempDir dir;
    QivContainer c;
    CreateAt(c, dir / "s.ibk", 0);
    QivContainerSecurity* s = c.CreateSecurity(kKey, 5, 64);
    Put(c, u"Plain", Bytes(3, 1), 0);
    Put(c, u"Secret", Bytes(3, 2), 0, s);
    EXPECT_EQ(SiteOf([&] { c.OpenFile(nullptr, W(u"Nothing"), QivWideString()); }), 1419);
    // The check works both ways: a set-up for a plain entry is refused just like none for an
    // enciphered one.
    EXPECT_EQ(SiteOf([&] { c.OpenFile(s, W(u"Plain"), QivWideString()); }), 1420);
    EXPECT_EQ(SiteOf([&] { c.OpenFile(nullptr, W(u"Secret"), QivWideString()); }), 1420);
    EXPECT_EQ(SiteOf([&] { c.CreateFile(10, W(u"X"), QivWideString(), nullptr); }), 1077);
    // Name lengths are 16-bit numbers in the directory.
    const std::u16string longName(0x10000, u'n');
    EXPECT_EQ(SiteOf([&] { c.CreateFile(0, W(longName), QivWideString(), nullptr); }), 941);
    EXPECT_EQ(SiteOf([&] { c.CreateFile(0, W(u"X"), W(longName), nullptr); }), 941);
    EXPECT_EQ(SiteOf([&] { c.CreateFile(0, W(longName.substr(1)), QivWideString(), nullptr); }), 0);
}

TEST(Container, CreateAndSetUpsRefuseBadArguments) {
    TempDir dir;
    QivContainer c;
    EXPECT_EQ(SiteOf([&] { CreateAt(c, dir / "l.ibk", 10); }), 1077);
    EXPECT_FALSE(c.IsOpen());

    // Check lengths the digest cannot give, and a seed no table can be built from, are refused
    // on create before the handle is taken; open refuses the lengths before reading anything.
    const std::string path = dir / "c.ibk";
    {
        QivContainer flushed;
        // Leaves a file on disk for the calls below, which open an existing one.
        CreateAt(flushed, path, 1);
    }
    for (int length : {0, -8, 4097}) {
        SCOPED_TRACE(length);
        const platform::FileHandle h = platform::OpenFileExisting(path, true);
        EXPECT_EQ(SiteOf([&] { c.Create(kCache, h, nullptr, 1, kStart, length, kSeed, PathOf(path)); }), 1078);
        EXPECT_FALSE(c.IsOpen());
        // A refused Create leaves the handle with its caller, so the test closes it in each turn.
        platform::CloseFile(h);
        QivContainer opened;
        EXPECT_EQ(SiteOf([&] {
                      opened.ContainerOpen(kCache, platform::OpenFileExisting(path, true), nullptr, length, kSeed,
                                           PathOf(path));
                  }),
                  1078);
    }
    const platform::FileHandle h = platform::OpenFileExisting(path, true);
    // All exponent bits set with a nonzero fraction is how the 80-bit extended format writes a
    // NaN. The refusal is a std::invalid_argument, which SiteOf does not catch, hence the plain
    // throw check.
    const QivExtended notANumber{0xC000000000000000ULL, 0x7FFF};
    EXPECT_THROW(c.Create(kCache, h, nullptr, 1, kStart, kCheck, notANumber, PathOf(path)), std::invalid_argument);
    EXPECT_FALSE(c.IsOpen());
    platform::CloseFile(h);
    EXPECT_EQ(SiteOf([&] { CreateAt(c, path, 1); }), 0) << "the lengths the digest gives pass";
    EXPECT_EQ(SiteOf([&] { c.CreateSecurity(kKey, 0, 64); }), 789);
    const Bytes table(262144, 7);
    // One byte short of the 262144 that the next call gets accepted.
    EXPECT_EQ(SiteOf([&] { c.CreateSecurityFromTable(table.data(), 262143, 64); }), 779);
    EXPECT_EQ(SiteOf([&] { c.CreateSecurityFromTable(table.data(), 262144, 64); }), 0);
}

// One set-up serves both the directory and the entry. Neither flush nor Close is called, so the
// file has to be completed when the first container goes out of scope.
TEST(Container, TableSetUpReadsWhatItWrote) {
    TempDir dir;
    const std::string path = dir / "t.ibk";
    const Bytes table = RandomBytes(262144, 12);
    const Bytes data = TextBytes(120000, 13);
    {
        QivContainer c;
        QivContainerSecurity* s = c.CreateSecurityFromTable(table.data(), int64_t(table.size()), 1000);
        CreateAt(c, path, 5, s);
        Put(c, u"T", data, 5, s);
    }
    QivContainer c;
    QivContainerSecurity* s = c.CreateSecurityFromTable(table.data(), int64_t(table.size()), 1000);
    OpenAt(c, path, s);
    EXPECT_EQ(Get(c, u"T", s), data);
}

TEST(Container, CopyToNewFileThenSwitch) {
    TempDir dir;
    const std::string path = dir / "orig.ibk", copyPath = dir / "copy.ibk";
    const Bytes a = TextBytes(150000, 1), b = RandomBytes(7000, 2);
    QivContainer c;
    CreateAt(c, path, 1);
    Put(c, u"A", a, 1);
    // The copy is compared with the file on disk, so entry and directory have to be written first.
    c.ContainerFlush();
    const platform::FileHandle copy = c.CopyToNewFile(PathOf(copyPath));
    ASSERT_NE(copy, platform::kInvalidHandle);
    EXPECT_EQ(ReadAll(copyPath), ReadAll(path));
    // Fetched before the switch, while the container still works on the old file. Closing that
    // handle afterwards falls to the caller.
    const platform::FileHandle old = c.Handle();
    c.SwitchFile(copy, PathOf(copyPath));
    platform::CloseFile(old);
    Put(c, u"B", b, 1);
    // Brings B and the new directory into the copy before both files are opened again.
    c.Close();

    QivContainer original;
    OpenAt(original, path);
    EXPECT_FALSE(original.FileExists(W(u"B"), QivWideString())) << "the old file is untouched";
    QivContainer switched;
    OpenAt(switched, copyPath);
    EXPECT_EQ(Get(switched, u"A"), a);
    EXPECT_EQ(Get(switched, u"B"), b);

    // A copy that cannot be created is reported by the returned handle, not by a raised error.
    EXPECT_EQ(c.CopyToNewFile(PathOf(dir / "no/such/folder/x.ibk")), platform::kInvalidHandle);
}

TEST(Container, CreatedEntryReachesTheDirectoryUnwritten) {
    TempDir dir;
    const std::string path = dir / "u.ibk";
    {
        QivContainer c;
        CreateAt(c, path, 0);
        c.ContainerFlush();
        // The flush before it leaves this creation as the sole change. Creating an entry must
        // therefore count as a modification by itself, or the reopened container would give -1 for
        // it instead of 0.
        c.ReleaseOpenedFile(c.CreateFile(0, W(u"Blank"), QivWideString(), nullptr));
    }
    QivContainer c;
    OpenAt(c, path);
    EXPECT_EQ(c.GetFileSize(W(u"Blank"), QivWideString()), 0);
}

}  // namespace
