#include "import/formats/qiv_lzh.h"

#include <gtest/gtest.h>

#include "archive_walk.h"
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
