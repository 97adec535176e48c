#include "import/archives/qiv_arj.h"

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

namespace {

// Bits most significant first, as the ARJ decoders read them.
class BitWriter {
public:
    BitWriter& Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            byte_ = uint8_t((byte_ << 1) | ((value >> i) & 1));
            if (++count_ == 8) {
                bytes_.push_back(char(byte_));
                count_ = 0;
                byte_ = 0;
            }
        }
        return *this;
    }
    std::string Bytes() const {
        std::string out = bytes_;
        if (count_ > 0)
            out += char(byte_ << (8 - count_));
        return out;
    }

private:
    std::string bytes_;
    uint8_t byte_ = 0;
    int count_ = 0;
};

// An archive of one method-1 member with the given packed bits and unpacked text, then a
// stored member.
testsupport::Bytes HuffmanArj(const std::string& packed, const std::string& text) {
    using namespace archivewriters;
    Bytes out;
    ArjHeaderFields main;
    main.fileType = 2;
    PutArjHeader(out, "t.arj", main, 0, 0, 0);
    ArjHeaderFields method1;
    method1.method = 1;
    PutArjHeader(out, "coded.txt", method1, uint32_t(packed.size()), uint32_t(text.size()), Crc32(text));
    out.insert(out.end(), packed.begin(), packed.end());
    PutArjHeader(out, "after.txt", {}, 5, 5, Crc32(std::string("after")));
    const std::string after = "after";
    out.insert(out.end(), after.begin(), after.end());
    PutU16(out, 0xEA60);
    PutU16(out, 0);
    return out;
}

}  // namespace

// Hand-made method-1 blocks: a block whose symbol count is 0 decodes every symbol as the one
// 9-bit value that follows, using no bits; counts, lengths and offsets out of bounds are
// refused, the member leaves no file and the walk goes on with the next one.
TEST(QivArj, HuffmanBlockEdges) {
    struct Case {
        const char* label;
        std::string packed;
        std::string text;
        bool good;
    };
    const Case cases[] = {
        {"single symbol", BitWriter().Put(10, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put('A', 9).Put(0, 5).Put(0, 5).Bytes(),
         std::string(10, 'A'), true},
        {"auxiliary count 31 of 19", BitWriter().Put(10, 16).Put(31, 5).Put(0, 32).Put(0, 32).Bytes(), std::string(10, 'A'), false},
        {"single auxiliary value out of range", BitWriter().Put(10, 16).Put(0, 5).Put(25, 5).Put(0, 32).Bytes(),
         std::string(10, 'A'), false},
        {"single symbol out of range", BitWriter().Put(10, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(511, 9).Put(0, 10).Bytes(),
         std::string(10, 'A'), false},
        {"symbol count 511 of 510", BitWriter().Put(10, 16).Put(0, 5).Put(0, 5).Put(511, 9).Put(0, 32).Bytes(), std::string(10, 'A'), false},
        // Matches whose single offset symbol 16 means at least 32768 back: beyond the window.
        {"offset beyond the window", BitWriter().Put(10, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(300, 9).Put(0, 5).Put(16, 5).Put(0, 32).Bytes(),
         std::string(10, 'A'), false},
        {"incomplete auxiliary code", BitWriter().Put(10, 16).Put(2, 5).Put(1, 3).Put(2, 3).Put(0, 32).Put(0, 32).Bytes(),
         std::string(10, 'A'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir out;
        testsupport::WriteAll(out / "t.arj", HuffmanArj(c.packed, c.text));
        std::filesystem::create_directory(out.Path() / "x");
        QivArj arj;
        ASSERT_TRUE(arj.Open(Wide(out / "x"), Wide(out / "t.arj")));
        const auto members = WalkArchive(arj);
        ASSERT_EQ(members.size(), 2u);
        if (c.good) {
            EXPECT_EQ(testsupport::ReadText(members[0].path), c.text);
        } else {
            EXPECT_TRUE(members[0].path.empty());
            EXPECT_EQ(members[0].fault, ArchiveMemberFault::kDamaged);
        }
        EXPECT_EQ(testsupport::ReadText(out / "x/after.txt"), "after");
    }
}
