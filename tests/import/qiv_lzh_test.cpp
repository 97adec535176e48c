#include "import/archives/qiv_lzh.h"

#include <gtest/gtest.h>

#include "archive_walk.h"
#include "archive_writers.h"
#include "tests/support/test_files.h"

using testsupport::TempDir;

namespace {

struct LzhCase {
    const char* archive;
    int written;  // files this reader writes (level-0 members of -lh0-, -lh4-, -lh5-)
    int listed;   // members listed before the walk ends
};

// Level-0 archives unpack; members of other levels and methods are listed and passed over;
// every file written has the bytes lhasa writes.
const LzhCase kLzhCases[] = {
    {"lzh/libarchive/test_read_format_lha_header0.lzh", 2, 6},
    {"lzh/libarchive/test_read_format_lha_header1.lzh", 0, 6},
    {"lzh/libarchive/test_read_format_lha_header2.lzh", 0, 6},
    {"lzh/libarchive/test_read_format_lha_header3.lzh", 0, 0},
    {"lzh/lhasa/lha_unix114i/h0_lh5.lzh", 1, 1},
    {"lzh/lhasa/lha_amiga_122/lh4.lzh", 1, 1},
    {"lzh/commons-compress/test-amiga-l0-lh4.lha", 1, 1},
    {"lzh/commons-compress/test-macos-l0-lh5-rle.lha", 1, 1},
    {"lzh/lhasa/lha_unix114i/h1_lh5.lzh", 0, 1},
    {"lzh/lhasa/lha_unix114i/h1_lh6.lzh", 0, 1},
    {"lzh/lhasa/lharc113/lh1.lzh", 0, 1},
};

}  // namespace

TEST(QivLZH, FixturesGiveTheBytesOfLhasa) {
    for (const auto& c : kLzhCases) {
        SCOPED_TRACE(c.archive);
        TempDir out;
        QivLZH lzh;
        ASSERT_TRUE(lzh.Open(Wide(out.Path().string()), Wide(TestData(c.archive))));
        const auto members = WalkArchive(lzh);
        const auto expected = ExpectedFiles(c.archive);
        int written = 0;
        for (const auto& m : members) {
            if (m.path.empty())
                continue;
            ++written;
            EXPECT_TRUE(MatchesAnExpectedFile(m.path, expected)) << m.name;
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(int(members.size()), c.listed);
        EXPECT_EQ(int(FilesBelow(out.Path()).size()), written);
    }
}

// DOCS/A.TXT is listed with "\" and lands flat; a file already in place is passed over in step;
// a header whose checksum is wrong ends the walk before it.
TEST(QivLZH, NamesExistingFilesAndBrokenHeaders) {
    TempDir out;
    const std::string path = out / "a.lzh";
    testsupport::Bytes bytes = archivewriters::StoredLzh({{"DOCS/A.TXT", "a"}, {"B.TXT", "new"}, {"C.TXT", "c"}, {"D.TXT", "d"}});
    // The fourth header's checksum byte (after three members of 24 + name + data bytes each).
    const size_t fourth = (2 + 22 + 10 + 2 + 1) + (2 + 22 + 5 + 2 + 3) + (2 + 22 + 5 + 2 + 1);
    bytes[fourth + 1] ^= 0x55;
    testsupport::WriteAll(path, bytes);
    std::filesystem::create_directory(out.Path() / "x");
    testsupport::WriteAll(out / "x/B.TXT", std::string("old"));
    QivLZH lzh;
    ASSERT_TRUE(lzh.Open(Wide(out / "x"), Wide(path)));
    const auto members = WalkArchive(lzh);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "DOCS\\A.TXT");
    EXPECT_EQ(members[1].fault, ArchiveMemberFault::kExists);
    EXPECT_EQ(testsupport::ReadText(out / "x/B.TXT"), "old");
    EXPECT_EQ(FilesBelow(out.Path() / "x"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
}
