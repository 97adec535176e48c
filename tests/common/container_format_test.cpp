// The disk format as another program sees it: the file is taken apart by its layout alone and
// the compressed parts are decoded with the bzip2 tool.

#include <algorithm>

#include "container_test_util.h"

namespace {

using namespace container_test;

// Each entry fixes one case of level and data. The file is then checked twice over: its layout
// through ReadImage, and every cluster's bytes against the matching slice of the original data.
TEST(ContainerFormat, ClusterPayloadsDecodeWithTheBzip2Tool) {
    TempDir dir;
    const std::string path = dir / "tool.ibk";
    struct Entry {
        std::u16string name;
        int level;
        Bytes data;
        char blockSize;  // the digit after "BZh" in every compressed cluster
    };
    const Entry entries[] = {
        {u"Big", 9, TextBytes(350000, 1), '4'},    // one cluster of 350000 bytes: block size 4
        {u"Ones", 1, TextBytes(250000, 2), '1'},   // clusters of 100000, 100000, 50000
        {u"Raw", 0, TextBytes(250000, 3), 0},      // level 0: clusters of 100000, stored raw
        {u"Noise", 5, RandomBytes(120000, 4), 0},  // does not compress: raw
    };
    {
        // The inner scope matters: nothing calls Close here, so it is the destructor that writes
        // the directory. ReadImage must come after the brace.
        QivContainer c;
        CreateAt(c, path, 9);
        for (const Entry& e : entries)
            Put(c, e.name, e.data, e.level);
    }
    const DiskImage im = ReadImage(path, dir / "scratch");
    EXPECT_NE(im.unpackedSize, 0u) << "the directory is compressed at default level 9";
    ASSERT_EQ(im.directory.size(), im.unpackedSize) << "and the tool decodes it";
    EXPECT_EQ(im.dataStart, uint64_t(kStart));
    ASSERT_EQ(im.entries.size(), 4u);

    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        // Looked up by name because the directory lists entries in tree order (Big, Noise, Ones,
        // Raw), not in the order they were put.
        const auto found = std::find_if(im.entries.begin(), im.entries.end(),
                                        [&](const ImageEntry& x) { return x.name == e.name; });
        ASSERT_NE(found, im.entries.end());
        // Level 0 shares the 100000-byte cluster of level 1; Big at level 9 gets 900000, so its
        // 350000 bytes fit in one.
        const int64_t clusterSize = int64_t(std::max(1, e.level)) * 100000;
        ASSERT_EQ(found->size, e.data.size());
        // Division rounded up: for Ones, (250000 + 99999) / 100000 = 3 clusters.
        ASSERT_EQ(found->clusters.size(), (e.data.size() + size_t(clusterSize) - 1) / size_t(clusterSize));
        // The directory keeps the requested level even when the data stayed raw: Noise is still
        // listed with level 5.
        EXPECT_EQ(found->level, e.level);
        EXPECT_FALSE(found->enciphered);
        for (size_t k = 0; k < found->clusters.size(); ++k) {
            const ImageCluster& cl = found->clusters[k];
            const Bytes stored = StoredForm(im, cl);
            const Bytes payload(stored.begin(), stored.end() - kCheck);
            // The check bytes cover the payload as stored, so for a compressed cluster they are
            // computed over the bzip2 stream, not over the unpacked data.
            EXPECT_EQ(Bytes(stored.end() - kCheck, stored.end()), CheckBytes(payload.data(), payload.size()));
            const size_t from = k * size_t(clusterSize);
            // The last cluster may be short: for Ones, k = 2 gives bytes 200000 to 250000, and the
            // min keeps the end inside the data.
            const Bytes slice(e.data.begin() + long(from),
                              e.data.begin() + long(std::min(from + size_t(clusterSize), e.data.size())));
            // A blockSize of 0 in the table stands for an entry expected raw, whatever its level.
            EXPECT_EQ(cl.compressed, e.blockSize != 0);
            if (cl.compressed) {
                // Must stop the test when it fails, since the next line reads four bytes of the
                // payload.
                ASSERT_GE(payload.size(), 4u);
                EXPECT_EQ(std::string(payload.begin(), payload.begin() + 4), std::string("BZh") + e.blockSize);
                EXPECT_EQ(RunBzip2("-dc", payload, dir / "scratch"), slice) << "cluster " << k;
            } else {
                EXPECT_EQ(payload, slice) << "cluster " << k;
            }
        }
    }
}

// Covers both directions: the shared lengths as written to the directory, then a fresh open that
// has to rebuild each full group name from them.
TEST(ContainerFormat, GroupNamesShareTheirPrefixWithThePreviousEntry) {
    TempDir dir;
    const std::string path = dir / "groups.ibk";
    {
        QivContainer c;
        CreateAt(c, path, 0);
        for (auto [file, group] : {std::pair{u"a", u""}, {u"b", u""}, {u"x", u"abcD"}, {u"y", u"abcd"},
                                   {u"z", u"abcdef"}, {u"w", u"q"}}) {
            QivContainerOpenedFile* f = c.CreateFile(0, W(file), W(group), nullptr);
            // Each entry holds the first letter of its own name, so the reads at the end show that
            // name and group lead to the right entry.
            f->WriteByte(uint8_t(file[0]), 0);
            c.ReleaseOpenedFile(f);
        }
    }
    const DiskImage im = ReadImage(path, dir / "scratch");
    struct Expected {
        std::u16string name, group;
        int shared;
    };
    // Tree order: by group name, then file name, unit by unit ('D' sorts before 'd').
    const Expected expected[] = {{u"a", u"", 0},     {u"b", u"", 0},       {u"x", u"abcD", 0},
                                 {u"y", u"abcd", 3}, {u"z", u"abcdef", 4}, {u"w", u"q", 0}};
    // The loop below indexes six entries, so a wrong count has to end the test here.
    ASSERT_EQ(im.entries.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(im.entries[i].name, expected[i].name);
        EXPECT_EQ(im.entries[i].group, expected[i].group);
        // The comparison is case-sensitive and only with the entry just before: "abcd" after
        // "abcD" shares 3 units, and "q" after "abcdef" shares none.
        EXPECT_EQ(im.entries[i].shared, expected[i].shared) << "entry " << i;
    }
    // The rest length stored for "abcdef" after "abcd" is 2 units.
    EXPECT_EQ(GetLE16(im.directory.data() + im.entries[4].at + 16), 2u);

    QivContainer c;
    OpenAt(c, path);
    for (const Expected& e : expected) {
        QivContainerOpenedFile* f = c.OpenFile(nullptr, W(e.name), W(e.group));
        EXPECT_EQ(f->ReadByte(0), uint8_t(e.name[0]));
        c.ReleaseOpenedFile(f);
    }
}

TEST(ContainerFormat, EncipheredDirectoryAndEntriesHideTheirBytes) {
    TempDir dir;
    const std::string path = dir / "hidden.ibk";
    const Bytes text = TextBytes(2000, 5);
    {
        QivContainer c;
        QivContainerSecurity* s = c.CreateSecurity(kKey, 18, 100);
        CreateAt(c, path, 0, s);
        // Level 0 keeps the text uncompressed, so only enciphering can hide it from the search
        // below. The name's five UTF-16 units are the 2 * 5 in the expected size.
        Put(c, u"Plain", text, 0, s);
    }
    const Bytes f = ReadAll(path);
    const std::string all(f.begin(), f.end());
    EXPECT_EQ(all.find("Qiv1"), std::string::npos) << "trailer and directory are enciphered";
    EXPECT_EQ(all.find(std::string(text.begin(), text.begin() + 40)), std::string::npos);
    // Stored sizes: the entry 2000 + salt + check, the trailer 20 + salt + check.
    EXPECT_EQ(f.size(), size_t(kStart) + (2000 + 8 + kCheck) + (13 + 19 + 2 * 5 + 17 + 8 + kCheck) + (20 + 8 + kCheck));
}

}  // namespace
