#include "import/archives/qiv_ha.h"

#include <gtest/gtest.h>

#include <random>

#include "archive_walk.h"
#include "archive_writers.h"
#include "tests/support/golden.h"
#include "tests/support/test_files.h"

using namespace archivewriters;
using testsupport::TempDir;

namespace {

std::vector<WalkedMember> ExtractHa(const Bytes& archive, const TempDir& out) {
    const std::string path = out / "archive.ha";
    testsupport::WriteAll(path, archive);
    std::filesystem::create_directory(out.Path() / "x");
    Qiv_HA ha;
    EXPECT_TRUE(ha.Open(Wide(out / "x"), Wide(path)));
    return WalkArchive(ha);
}

// Text with the repetitions of prose: words drawn from a small vocabulary by a fixed seed.
std::string Prose(size_t size, unsigned seed) {
    static const char* words[] = {"the ", "reader ", "book ", "of ", "and ", "a ", "page ", "turned ", "slowly ",
                                  "night ", "\n", "lamp ", "chapter ", "ends. ", "Once ", "upon ", "time, "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += words[random() % (sizeof words / sizeof *words)];
    text.resize(size);
    return text;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = char(random());
    return bytes;
}

struct Sample {
    const char* label;
    std::string data;
};

std::vector<Sample> Samples() {
    return {
        {"one byte", "x"},
        {"two equal bytes", "aa"},
        {"short text", "Once upon a time, once upon a time."},
        {"prose", Prose(70000, 1)},
        {"random bytes", RandomBytes(5000, 2)},
        {"all byte values", [] {
             std::string s;
             for (int k = 0; k < 3; ++k)
                 for (int c = 0; c < 256; ++c)
                     s += char(c);
             return s;
         }()},
        {"long runs", std::string(3000, 'z') + std::string(900, 'y') + "end"},
        // Past 10000 contexts the model recycles them, and after 2500 order-4 ones it stops at
        // order 3; the frequency nodes run out and are released.
        {"many contexts", Prose(120000, 3) + RandomBytes(60000, 4)},
    };
}

}  // namespace

// Both coders give back what was packed, and the end symbol ends the member where its size
// says.
TEST(Qiv_HA, MethodsOneAndTwoUnpackWhatTheEncodersPacked) {
    for (int method : {1, 2}) {
        for (const auto& sample : Samples()) {
            SCOPED_TRACE(std::string(sample.label) + ", method " + std::to_string(method));
            TempDir out;
            const auto members = ExtractHa(HaArchive({HaPacked("m.txt", sample.data, method)}), out);
            ASSERT_EQ(members.size(), 1u);
            ASSERT_FALSE(members[0].path.empty()) << int(members[0].fault);
            EXPECT_EQ(testsupport::ReadText(members[0].path), sample.data);
        }
    }
}

// The committed archive pins the coders' bytes: stored, method 1 and method 2 members of one
// text, a folder entry and an empty stored member.
TEST(Qiv_HA, CommittedArchiveUnpacks) {
    const std::string text = Prose(20000, 7);
    HaMember folder;
    folder.type = 0x2E;
    folder.path = "docs";
    folder.name = "sub";
    const Bytes made = HaArchive({HaStored("stored.txt", text), HaPacked("dictionary.txt", text, 1),
                                  HaPacked("context.txt", text, 2), folder, HaStored("empty.txt", "")});
    testsupport::ExpectGolden(TestData("ha/coders.ha"), made);
    TempDir out;
    const auto members = ExtractHa(testsupport::ReadAll(TestData("ha/coders.ha")), out);
    ASSERT_EQ(members.size(), 5u);
    for (int i : {0, 1, 2})
        EXPECT_EQ(testsupport::ReadText(members[size_t(i)].path), text) << members[size_t(i)].name;
    EXPECT_EQ(members[3].name, "docs\\sub");
    EXPECT_TRUE(members[3].path.empty());
    EXPECT_EQ(members[3].fault, ArchiveMemberFault::kFolder);
    EXPECT_EQ(testsupport::ReadText(members[4].path), "");
}

// Stored members from the layout: a type byte 0xFF is stored without a version check, a path
// is listed before the name, a wrong CRC leaves no file, an unknown version ends the walk.
TEST(Qiv_HA, HeaderCases) {
    HaMember ff = HaStored("ff.txt", "ff data");
    ff.type = 0xFF;
    HaMember withPath = HaStored("b.txt", "bbb");
    withPath.path = "dir";
    HaMember badCrc = HaStored("c.txt", "ccc");
    badCrc.crc ^= 1;
    HaMember after = HaStored("d.txt", "ddd");
    HaMember badVersion = HaStored("e.txt", "eee");
    badVersion.type = 0x30;
    TempDir out;
    const auto members = ExtractHa(HaArchive({ff, withPath, badCrc, after, badVersion, HaStored("f.txt", "f")}), out);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(testsupport::ReadText(members[0].path), "ff data");
    EXPECT_EQ(members[1].name, "dir\\b.txt");
    EXPECT_EQ(testsupport::ReadText(members[1].path), "bbb");
    EXPECT_TRUE(members[2].path.empty());
    EXPECT_EQ(members[2].fault, ArchiveMemberFault::kDamaged);
    EXPECT_EQ(testsupport::ReadText(members[3].path), "ddd");
    EXPECT_EQ(FilesBelow(out.Path() / "x"), (std::vector<std::string>{"b.txt", "d.txt", "ff.txt"}));
}

// A stream without its end symbol, or one whose end comes early or late against the listed
// size, yields no file; the walk goes on.
TEST(Qiv_HA, StreamsThatDoNotEndWhereTheSizeSaysYieldNothing) {
    const std::string text = Prose(3000, 9);
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        HaMember noEnd = HaPacked("noend.txt", text, method, false);
        HaMember tooShort = HaPacked("short.txt", text, method);
        tooShort.unpackedLength -= 10;
        HaMember tooLong = HaPacked("long.txt", text, method);
        tooLong.unpackedLength += 10;
        TempDir out;
        const auto members = ExtractHa(HaArchive({noEnd, tooShort, tooLong, HaPacked("good.txt", text, method)}), out);
        ASSERT_EQ(members.size(), 4u);
        for (int i : {0, 1, 2}) {
            EXPECT_TRUE(members[size_t(i)].path.empty()) << members[size_t(i)].name;
            EXPECT_EQ(members[size_t(i)].fault, ArchiveMemberFault::kDamaged);
        }
        EXPECT_EQ(FilesBelow(out.Path() / "x"), std::vector<std::string>{"good.txt"});
    }
}
