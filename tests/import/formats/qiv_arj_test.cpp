#include "import/formats/qiv_arj.h"

#include <gtest/gtest.h>

#include "archive_walk.h"
#include "archive_writers.h"
#include "tests/support/test_files.h"

using testsupport::TempDir;

namespace {

struct ArjCase {
    const char* archive;
    std::vector<std::string> written;  // file names, in order
};

std::vector<WalkedMember> ExtractArj(const std::string& archive, const TempDir& out) {
    QivArj arj;
    EXPECT_TRUE(arj.Open(Wide(out.Path().string()), Wide(archive))) << archive;
    return WalkArchive(arj);
}

std::vector<std::string> WrittenNames(const std::vector<WalkedMember>& members) {
    std::vector<std::string> names;
    for (const auto& m : members)
        if (!m.path.empty())
            names.push_back(std::filesystem::path(m.path).filename().string());
    return names;
}

}  // namespace

// Methods 0 to 4 of empty, one-byte and longer-than-the-window members, an archive behind a
// 30000-byte stub, and outside fixtures: every file has the bytes `arj e` writes.
TEST(QivArj, FixturesGiveTheBytesOfArj) {
    const std::vector<std::string> three = {"empty.txt", "one.txt", "long.txt"};
    const ArjCase cases[] = {
        {"arj/made/m0.arj", three},
        {"arj/made/m1.arj", three},
        {"arj/made/m2.arj", three},
        {"arj/made/m3.arj", three},
        {"arj/made/m4.arj", three},
        {"arj/made/stub.arj", three},
        {"arj/Arj.method1.largefile.arj", {"alice29.txt"}},
        {"arj/Arj.method2.largefile.arj", {"alice29.txt"}},
        {"arj/Arj.method3.largefile.arj", {"alice29.txt"}},
        {"arj/Arj.method4.largefile.arj", {"alice29.txt"}},
        {"arj/bla.arj", {"test1.xml", "test2.xml"}},
        {"arj/bla.unix.arj", {"test1.xml", "test2.xml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir out;
        const auto members = ExtractArj(TestData(c.archive), out);
        const auto expected = ExpectedFiles(c.archive);
        EXPECT_EQ(WrittenNames(members), c.written);
        for (const auto& m : members) {
            if (!m.path.empty()) {
                EXPECT_TRUE(MatchesAnExpectedFile(m.path, expected)) << m.name;
            }
        }
    }
}

// A garbled member is listed but yields no file (reported as such); the next one comes out.
TEST(QivArj, GarbledMemberIsListedButNotWritten) {
    TempDir out;
    const auto members = ExtractArj(TestData("arj/made/garbled.arj"), out);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "long.txt");
    EXPECT_EQ(members[0].fault, ArchiveMemberFault::kGarbled);
    EXPECT_EQ(WrittenNames(members), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(FilesBelow(out.Path()), std::vector<std::string>{"one.txt"});
}

// Files that hold no valid header give no walk.
TEST(QivArj, FilesWithoutMainHeaderDoNotOpen) {
    TempDir out;
    testsupport::WriteAll(out / "text.arj", std::string("Just a text file given the ARJ extension.\n"));
    for (const std::string& path : {out / "text.arj", TestData("arj/zero_sized_headers-fail.arj")}) {
        QivArj arj;
        if (arj.Open(Wide(out.Path().string()), Wide(path))) {
            EXPECT_TRUE(WalkArchive(arj).empty()) << path;
        }
    }
    EXPECT_EQ(FilesBelow(out.Path()), std::vector<std::string>{"text.arj"});
}

// A member stored as DIR/BOOK.TXT with the slash flag is listed with "\" and lands flat; with a
// host other than MS-DOS bit 7 of each name byte is cleared first.
TEST(QivArj, NamesFollowTheFlagsAndTheHost) {
    archivewriters::ArjHeaderFields slash;
    slash.flags = 0x10;
    slash.hostSystem = 2;
    TempDir out;
    const std::string path = out / "names.arj";
    testsupport::WriteAll(path, archivewriters::StoredArj({{"DIR/BOOK.TXT", "book"}, {"\xC1\xC2.TXT", "ab"}}, slash));
    std::filesystem::create_directory(out.Path() / "x");
    QivArj arj;
    ASSERT_TRUE(arj.Open(Wide(out / "x"), Wide(path)));
    const auto members = WalkArchive(arj);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "DIR\\BOOK.TXT");
    EXPECT_EQ(members[1].name, "AB.TXT");
    EXPECT_EQ(FilesBelow(out.Path() / "x"), (std::vector<std::string>{"AB.TXT", "BOOK.TXT"}));
    EXPECT_EQ(testsupport::ReadText(out / "x/BOOK.TXT"), "book");
}
