// The archives are committed: Debian's zip made most of them (Python's zipfile those with a
// deflated empty member and a name flagged as UTF-8) from files that SampleText gives, the
// members' names as unzip lists them (tests/common/data/zip/make.sh); make_zips.py there made
// the crafted ones with hostile names, names that share their beginnings, members sharing their
// bytes and entries without a name.

#include "common/containers/zip_reader.h"

#include "common/base/little_endian.h"
#include "platform/memory_stream.h"
#include "tests/support/damage_input.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::WidePath;

std::string Utf8(const QivWideString& s) {
    return s.ToWideString().empty() ? std::string() : fs::path(s.ToWideString()).string();
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> BufferBytes(const QivMem& m) {
    return std::vector<uint8_t>(m.Data(), m.Data() + m.Size());
}

// Deterministic text that compresses (words) with a random tail that does not.
std::string SampleText(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"reader ", "book ", "page ", "chapter ", "line\n", "word "};
    std::string s;
    while (s.size() < size * 3 / 4)
        s += words[rng() % 6];
    while (s.size() < size)
        s += char(rng());
    s.resize(size);
    return s;
}

struct Member {
    std::string name;
    int64_t size;
};

// Names (as UTF-8) and sizes as the reader lists them, skipping every member.
std::vector<Member> List(const std::string& archive) {
    QivZIP zip;
    std::vector<Member> members;
    if (!zip.Open(WidePath(archive), WidePath("/tmp")))
        return members;
    for (int guard = 0; guard < 10000; ++guard) {
        int64_t size = -7;
        const QivWideString name = zip.NextEntry(size);
        if (name.IsEmpty())
            break;
        members.push_back({Utf8(name), size});
        zip.SkipEntry();
    }
    return members;
}

// The files the archives were made from, by their names below the source folder.
struct SourceFile {
    const char* name;
    size_t size;
    unsigned seed;
};
constexpr SourceFile kSources[] = {
    {"a.txt", 5000, 1},     {"big.bin", 700000, 2},  // several 256 KiB pieces
    {"empty.txt", 0, 0},    {"sub/b.txt", 300, 3},         {"sub/deeper/c.txt", 70000, 4},
    {"dup/a.txt", 40, 5},  // the same name part as a.txt
};

// What a member holds: the source file of its name ("-", a member read from standard input,
// holds big.bin), nothing for a folder entry.
std::vector<uint8_t> SourceBytes(const std::string& member) {
    const std::string name = member == "-" ? "big.bin" : member;
    for (const SourceFile& f : kSources)
        if (name == f.name)
            return f.size ? Bytes(SampleText(f.size, f.seed)) : std::vector<uint8_t>();
    EXPECT_EQ(member.back(), '/') << "no source for " << member;
    return {};
}

// Writes the source folder of the archives into $QIV_ZIP_SOURCES; make.sh runs it.
TEST(ZipSources, DISABLED_Write) {
    const char* folder = std::getenv("QIV_ZIP_SOURCES");
    ASSERT_NE(folder, nullptr) << "QIV_ZIP_SOURCES names the folder to write";
    const std::string src = folder;
    for (const char* sub : {"/sub/deeper", "/dup", "/void"})
        fs::create_directories(src + sub);
    for (const SourceFile& f : kSources)
        testsupport::WriteAll(src + "/" + f.name, f.size ? SampleText(f.size, f.seed) : std::string());
}

// A committed archive.
std::string ZipData(const std::string& name) { return std::string(QIV_TEST_DATA) + "/zip/" + name; }

// The members' names as unzip lists them (NAME.names beside NAME.zip).
std::vector<std::string> UnzipNames(const std::string& archive) {
    const std::string listing = fs::path(ZipData(archive)).replace_extension(".names").string();
    std::istringstream lines(testsupport::ReadText(listing));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

class ZipFixtures : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Path("out")); }
    // A scratch file or folder of the test.
    std::string Path(const std::string& name) const { return dir_ / name; }

    testsupport::TempDir dir_;
};

TEST_F(ZipFixtures, ListsAndExtractsLikeUnzip) {
    for (const char* name : {"deflated.zip", "stored.zip", "comment.zip", "descriptors.zip", "streamed.zip",
                             "streamed32.zip"}) {
        const std::string archive = ZipData(name);
        const std::vector<std::string> expected = UnzipNames(name);
        const std::vector<Member> listed = List(archive);
        std::vector<std::string> names;
        for (const Member& m : listed)
            names.push_back(m.name);
        ASSERT_EQ(names, expected) << name;

        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(archive), WidePath(Path("out"))));
        for (const Member& m : listed) {
            int64_t size = 0;
            ASSERT_EQ(Utf8(zip.NextEntry(size)), m.name);
            EXPECT_EQ(Utf8(zip.NextEntry(size)), m.name) << "a second call gives the same member";
            QivMem buffer;
            zip.ExtractToBuffer(buffer);
            const std::vector<uint8_t> reference = SourceBytes(m.name);
            EXPECT_EQ(BufferBytes(buffer), reference) << name << ": " << m.name;
            EXPECT_EQ(size, int64_t(reference.size())) << name << ": " << m.name;
        }
        int64_t size = 12345;
        EXPECT_TRUE(zip.NextEntry(size).IsEmpty());
        EXPECT_TRUE(zip.NextEntry(size).IsEmpty());
        EXPECT_EQ(size, 12345);
        EXPECT_EQ(zip.GetState(), QivZIP::kClosed);
    }
}

TEST_F(ZipFixtures, ExtractsIntoAFolderFlatAndSkipsFolderEntries) {
    const std::string out = Path("flat");
    fs::create_directories(out);
    QivZIP zip;
    ASSERT_TRUE(zip.Open(WidePath(ZipData("deflated.zip")), WidePath(out)));
    std::vector<std::string> results;
    int64_t size = 0;
    while (!zip.NextEntry(size).IsEmpty())
        results.push_back(Utf8(zip.ExtractToFolder()));
    const std::vector<std::string> names = UnzipNames("deflated.zip");
    ASSERT_EQ(results.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        if (n.back() == '/') {
            EXPECT_EQ(results[i], "") << n;  // folder entries are skipped
            continue;
        }
        const std::string part = fs::path(n).filename().string();
        EXPECT_EQ(results[i], out + "/" + part) << n;
    }
    // Only files, all in the folder itself; a.txt holds the last member of that name.
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(out)) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        written.push_back(e.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"a.txt", "b.txt", "big.bin", "c.txt", "empty.txt"}));
    EXPECT_EQ(testsupport::ReadAll(out + "/a.txt"), SourceBytes("dup/a.txt"));
    EXPECT_EQ(testsupport::ReadAll(out + "/big.bin"), SourceBytes("big.bin"));
    EXPECT_EQ(testsupport::ReadAll(out + "/c.txt"), SourceBytes("sub/deeper/c.txt"));
    EXPECT_EQ(fs::file_size(out + "/empty.txt"), 0u);
}

TEST_F(ZipFixtures, StreamsAppendAndEmptyMembersAddNothing) {
    for (const char* name : {"deflated.zip", "stored.zip"}) {
        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(ZipData(name)), WidePath(Path("out"))));
        platform::MemoryStream stream;
        stream.Write("HEAD", 4);
        std::vector<uint8_t> expected = Bytes("HEAD");
        int64_t size = 0;
        for (QivWideString n = zip.NextEntry(size); !n.IsEmpty(); n = zip.NextEntry(size)) {
            const std::string member = Utf8(n);
            zip.ExtractToStream(&stream);
            if (member.back() != '/') {
                const std::vector<uint8_t> bytes = SourceBytes(member);
                expected.insert(expected.end(), bytes.begin(), bytes.end());
            }
            ASSERT_EQ(stream.Size(), int64_t(expected.size())) << member;
        }
        EXPECT_EQ(std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Size()), expected);
    }
}

TEST_F(ZipFixtures, DeflatedEmptyMember) {
    const std::string archive = ZipData("pyempty.zip");
    const std::string out = Path("pyempty");
    fs::create_directories(out);
    QivZIP zip;
    ASSERT_TRUE(zip.Open(WidePath(archive), WidePath(out)));
    QivMem buffer;
    buffer.Assign("x", 1);
    zip.ExtractToBuffer(buffer);
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.Data(), nullptr);
    int64_t size = 0;
    EXPECT_EQ(Utf8(zip.NextEntry(size)), "f.txt");
    ASSERT_TRUE(zip.Open(WidePath(archive), WidePath(out)));
    EXPECT_EQ(Utf8(zip.ExtractToFolder()), out + "/e.txt");
    EXPECT_EQ(fs::file_size(out + "/e.txt"), 0u);
    platform::MemoryStream stream;
    zip.ExtractToStream(&stream);
    EXPECT_EQ(stream.Size(), 1);
}

TEST_F(ZipFixtures, NamesInTheOemCodePageAndFlaggedUtf8) {
    // oem.zip holds a name in code page 866 (Debian's zip never sets the UTF-8 flag); utf8.zip one
    // that Python's zipfile flagged as UTF-8.
    const std::vector<Member> oem = List(ZipData("oem.zip")), utf8 = List(ZipData("utf8.zip"));
    ASSERT_EQ(oem.size(), 1u);
    ASSERT_EQ(utf8.size(), 1u);
    EXPECT_EQ(oem[0].name, "Привет.txt");
    EXPECT_EQ(utf8[0].name, "мир.txt");
    const std::string out = Path("names-out");
    fs::create_directories(out);
    QivZIP zip;
    ASSERT_TRUE(zip.Open(WidePath(ZipData("utf8.zip")), WidePath(out)));
    EXPECT_EQ(Utf8(zip.ExtractToFolder()), out + "/мир.txt");
    EXPECT_EQ(testsupport::ReadAll(out + "/мир.txt"), Bytes("utf"));
}

// ---- damaged archives --------------------------------------------------------------------------

size_t FindRecord(const std::vector<uint8_t>& zip, uint32_t signature, const std::string& name) {
    const size_t nameAt = signature == 0x02014B50 ? 46 : 30;
    for (size_t i = 0; i + nameAt + name.size() <= zip.size(); ++i) {
        if (GetLE32(&zip[i]) == signature && std::memcmp(&zip[i + nameAt], name.data(), name.size()) == 0)
            return i;
    }
    ADD_FAILURE() << "no record for " << name;
    return 0;
}

size_t DataStart(const std::vector<uint8_t>& zip, const std::string& name) {
    const size_t at = FindRecord(zip, 0x04034B50, name);
    return at + 30 + GetLE16(&zip[at + 26]) + GetLE16(&zip[at + 28]);
}

TEST_F(ZipFixtures, WithoutTheEndRecordMembersAreWalkedOnceFromTheFront) {
    const std::vector<uint8_t> good = testsupport::ReadAll(ZipData("deflated.zip"));
    const std::vector<std::string> expected = UnzipNames("deflated.zip");
    std::vector<uint8_t> cut(good.begin(), good.end() - 22);
    std::vector<uint8_t> junk = good;
    junk.resize(good.size() + 4194304 + 100, 0x55);  // a trailer past the end record's reach
    for (const auto* data : {&cut, &junk}) {
        const std::string file = Path("walk.zip");
        testsupport::WriteAll(file, *data);
        std::vector<std::string> names;
        for (const Member& m : List(file))
            names.push_back(m.name);
        EXPECT_EQ(names, expected);
        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(file), WidePath(Path("out"))));
        QivMem buffer;
        zip.ExtractToBuffer(buffer);  // a.txt
        EXPECT_EQ(BufferBytes(buffer), SourceBytes("a.txt"));
    }
}

// A walk that ends before the members do says so, naming the member it broke at when its header
// is whole; one that reaches the central directory or the end record lost nothing.
TEST_F(ZipFixtures, ATruncatedArchiveListsWhatIsWholeAndTellsWhereItBroke) {
    const std::vector<uint8_t> good = testsupport::ReadAll(ZipData("deflated.zip"));
    const size_t big = DataStart(good, "big.bin");
    struct Case {
        const char* what;
        size_t length;
        size_t listed;
        bool damaged;
        const char* broken;
    };
    const Case cases[] = {
        {"whole", good.size(), UnzipNames("deflated.zip").size(), false, ""},
        {"without its end record", good.size() - 22, UnzipNames("deflated.zip").size(), false, ""},
        {"cut in big.bin's data", big + 1000, 1, true, "big.bin"},
        {"cut in big.bin's header", FindRecord(good, 0x04034B50, "big.bin") + 20, 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Path("truncated.zip");
        testsupport::WriteAll(file, std::vector<uint8_t>(good.begin(), good.begin() + long(c.length)));
        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(file), WidePath(Path("out"))));
        std::vector<std::string> names;
        int64_t size = 0;
        for (QivWideString name; !(name = zip.NextEntry(size)).IsEmpty(); zip.SkipEntry())
            names.push_back(Utf8(name));
        ASSERT_EQ(names.size(), c.listed);
        EXPECT_EQ(names[0], "a.txt");
        EXPECT_EQ(zip.EndedOnDamage(), c.damaged);
        EXPECT_EQ(Utf8(zip.DamagedMemberName()), c.broken);
    }
}

TEST_F(ZipFixtures, CorruptDataFailsTheCheckAndLeavesNothing) {
    for (const char* name : {"deflated.zip", "stored.zip"}) {
        std::vector<uint8_t> bad = testsupport::ReadAll(ZipData(name));
        bad[DataStart(bad, "a.txt") + 100] ^= 0x21;
        const std::string file = Path(std::string("corrupt-") + name);
        testsupport::WriteAll(file, bad);
        const std::string out = Path(std::string("corrupt-out-") + name);
        fs::create_directories(out);

        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(file), WidePath(out)));
        EXPECT_TRUE(zip.ExtractToFolder().IsEmpty()) << name;
        EXPECT_FALSE(fs::exists(out + "/a.txt")) << name;
        // The reader goes on with the next member.
        EXPECT_EQ(Utf8(zip.ExtractToFolder()), out + "/big.bin");

        ASSERT_TRUE(zip.Open(WidePath(file), WidePath(out)));
        QivMem buffer;
        zip.ExtractToBuffer(buffer);
        EXPECT_EQ(buffer.Size(), 0) << name;

        ASSERT_TRUE(zip.Open(WidePath(file), WidePath(out)));
        platform::MemoryStream stream;
        stream.Write("kept", 4);
        zip.ExtractToStream(&stream);
        EXPECT_EQ(stream.Size(), 4) << name;
        EXPECT_EQ(std::memcmp(stream.Data(), "kept", 4), 0);
    }
}

TEST_F(ZipFixtures, CraftedCentralEntries) {
    const std::vector<uint8_t> good = testsupport::ReadAll(ZipData("deflated.zip"));
    const size_t central = FindRecord(good, 0x02014B50, "a.txt");
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"local header past the end", 42, 0x7FFFFFF0},
        {"local header at a wrong place", 42, 5},
        {"size of 2 GiB from a small member", 24, 0x7FFFFFFF},
        {"ZIP64 marker sizes", 20, 0xFFFFFFFF},
        {"data running past the end", 20, 0x7FFFFF00},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        PutLE32(&bad[central + c.offset], c.value);
        const std::string file = Path("crafted.zip");
        testsupport::WriteAll(file, bad);
        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(file), WidePath(Path("out"))));
        QivMem buffer;
        zip.ExtractToBuffer(buffer);
        EXPECT_EQ(buffer.Size(), 0) << c.what;
        // The damaged member is dropped, not left pending: the next one follows.
        int64_t size = 0;
        EXPECT_EQ(Utf8(zip.NextEntry(size)), "big.bin") << c.what;
        zip.ExtractToBuffer(buffer);
        EXPECT_EQ(BufferBytes(buffer), SourceBytes("big.bin")) << c.what;
    }
}

TEST_F(ZipFixtures, RandomDamageNeverCrashesOrHangs) {
    const std::vector<uint8_t> good = testsupport::ReadAll(ZipData("small.zip"));
    std::mt19937 rng(2024);
    testsupport::DamageInput damage("zip-random-damage.zip");
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bad = good;
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            // Mostly in the headers and the central directory, where the sizes live.
            const size_t at = rng() % 2 ? rng() % bad.size() : bad.size() - 1 - rng() % std::min<size_t>(bad.size(), 700);
            bad[at] = uint8_t(rng());
        }
        if (round % 10 == 0)
            bad.resize(rng() % bad.size());
        const std::string& file = damage.Keep(bad);
        QivZIP zip;
        if (!zip.Open(WidePath(file), WidePath(Path("out"))))
            continue;
        int steps = 0;
        int64_t size = 0;
        platform::MemoryStream stream;
        for (; steps < 100 && !zip.NextEntry(size).IsEmpty(); ++steps) {
            QivMem buffer;
            if (steps % 2)
                zip.ExtractToBuffer(buffer);
            else
                zip.ExtractToStream(&stream);
        }
        ASSERT_LT(steps, 100) << "round " << round << ": " << damage.Note();
    }
}

// ---- crafted archives (tests/common/data/zip, made by make_zips.py there) ----------------------

// Every file below root (links included), as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_symlink() || !e.is_directory())
            files.push_back(e.path().lexically_relative(root).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ZipReaderFolder, HostileNamesLandInsideTheFolder) {
    testsupport::TempDir dir;
    const std::string out = dir / "a/b/out";
    fs::create_directories(out);
    const std::string absolute = "/tmp/qiv_hostile_abs.txt";
    fs::remove(absolute);
    QivZIP zip;
    ASSERT_TRUE(zip.Open(WidePath(ZipData("hostile.zip")), WidePath(out)));
    std::vector<std::string> results;
    int64_t size = 0;
    while (!zip.NextEntry(size).IsEmpty())
        results.push_back(Utf8(zip.ExtractToFolder()));
    const std::string o = out + "/";
    EXPECT_EQ(results, (std::vector<std::string>{o + "up.txt", o + "qiv_hostile_abs.txt", o + "back.txt",
                                                 o + "drive.txt", o + "x.txt", "", "", "", o + "link.txt"}));
    EXPECT_EQ(FilesBelow(dir.Path()),
              (std::vector<std::string>{"a/b/out/back.txt", "a/b/out/drive.txt", "a/b/out/link.txt",
                                        "a/b/out/qiv_hostile_abs.txt", "a/b/out/up.txt", "a/b/out/x.txt"}));
    EXPECT_FALSE(fs::exists(absolute));
    // A link member is written as a file holding the link's text, never as a link.
    EXPECT_FALSE(fs::is_symlink(o + "link.txt"));
    EXPECT_EQ(testsupport::ReadText(o + "link.txt"), "/etc/passwd");
    EXPECT_EQ(testsupport::ReadText(o + "back.txt"), "back");
}

// same_name.zip: one/same.txt, two/same.txt, then three/same.txt with a wrong CRC-32.
const std::string kFirstMember = [] {
    std::string s;
    for (int i = 0; i < 20; ++i)
        s += "first member ";
    return s;
}();

TEST(ZipReaderFolder, WhatHoldsTheNameIsReplacedNeverWrittenThrough) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& place, const std::string& outside);
        bool extracted;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}, true},
        {"a stale file", [](const std::string& p, const std::string&) { testsupport::WriteAll(p, std::string("stale")); },
         true},
        {"a file with other bytes of the same size",
         [](const std::string& p, const std::string&) { testsupport::WriteAll(p, std::string(kFirstMember.size(), 'z')); },
         true},
        {"a link to a file outside",
         [](const std::string& p, const std::string& outside) {
             testsupport::WriteAll(outside, std::string("outside"));
             fs::create_symlink(outside, p);
         },
         true},
        {"a dangling link to outside", [](const std::string& p, const std::string& outside) { fs::create_symlink(outside, p); },
         true},
        {"a folder", [](const std::string& p, const std::string&) { fs::create_directory(p); }, false},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string out = dir / "out", place = out + "/same.txt", outside = dir / "outside.txt";
        fs::create_directories(out);
        c.prepare(place, outside);
        const std::vector<std::string> before = FilesBelow(dir.Path());
        const std::string outsideBefore = fs::exists(outside) ? testsupport::ReadText(outside) : "";
        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(ZipData("same_name.zip")), WidePath(out)));
        const std::string result = Utf8(zip.ExtractToFolder());
        if (c.extracted) {
            EXPECT_EQ(result, place) << c.what;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place))) << c.what;
            EXPECT_EQ(testsupport::ReadText(place), kFirstMember) << c.what;
        } else {
            EXPECT_EQ(result, "") << c.what;
            EXPECT_TRUE(fs::is_directory(place)) << c.what;
        }
        // Nothing changed outside the folder, and no temporary file stayed behind.
        EXPECT_EQ(fs::exists(outside) ? testsupport::ReadText(outside) : "", outsideBefore) << c.what;
        std::vector<std::string> after = FilesBelow(dir.Path());
        if (c.extracted && std::find(before.begin(), before.end(), "out/same.txt") == before.end())
            EXPECT_EQ(after.size(), before.size() + 1) << c.what;
        else
            EXPECT_EQ(after, before) << c.what;
        // The reader goes on with the next member.
        int64_t size = 0;
        EXPECT_EQ(Utf8(zip.NextEntry(size)), "two/same.txt") << c.what;
    }
}

TEST(ZipReaderFolder, AFileWithTheSameBytesIsKept) {
    testsupport::TempDir dir;
    const std::string place = dir / "same.txt";
    testsupport::WriteAll(place, kFirstMember);
    const auto inode = [&] {
        struct stat st {};
        return stat(place.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    QivZIP zip;
    ASSERT_TRUE(zip.Open(WidePath(ZipData("same_name.zip")), WidePath(dir.Path().string())));
    EXPECT_EQ(Utf8(zip.ExtractToFolder()), place);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{"same.txt"});
}

TEST(ZipReaderFolder, EachMemberOfANameReplacesTheLastAndAFailedOneKeepsIt) {
    testsupport::TempDir dir;
    QivZIP zip;
    ASSERT_TRUE(zip.Open(WidePath(ZipData("same_name.zip")), WidePath(dir.Path().string())));
    const std::string place = dir / "same.txt";
    EXPECT_EQ(Utf8(zip.ExtractToFolder()), place);
    EXPECT_EQ(testsupport::ReadText(place), kFirstMember);
    EXPECT_EQ(Utf8(zip.ExtractToFolder()), place);
    EXPECT_EQ(testsupport::ReadText(place).substr(0, 14), "second member ");
    EXPECT_EQ(Utf8(zip.ExtractToFolder()), "");  // the damaged third
    EXPECT_EQ(testsupport::ReadText(place).substr(0, 14), "second member ");
    EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{"same.txt"});
}

// The entries passed over as a list's first ten names, with the count of all in the list.
struct PassedOver {
    std::vector<std::string> named;
    int64_t count = 0;
};

PassedOver NamedAndCounted(const std::vector<std::string>& all) {
    return {std::vector<std::string>(all.begin(), all.begin() + std::min<size_t>(all.size(), 10)),
            int64_t(all.size())};
}

void ExpectPassedOver(const PassedOverEntries& entries, const std::vector<std::string>& all) {
    std::vector<std::string> named;
    for (const QivWideString& name : entries.Named())
        named.push_back(Utf8(name));
    const PassedOver expected = NamedAndCounted(all);
    EXPECT_EQ(named, expected.named);
    EXPECT_EQ(entries.Count(), expected.count);
}

// The names a walk of the whole archive lists; each member extracts whole, bytes of its own.
std::vector<std::string> ListedAndExtracted(QivZIP& zip) {
    std::vector<std::string> names;
    int64_t size = 0;
    for (QivWideString name; !(name = zip.NextEntry(size)).IsEmpty();) {
        names.push_back(Utf8(name));
        QivMem buffer;
        zip.ExtractToBuffer(buffer);
        EXPECT_EQ(buffer.Size(), size) << names.back();
        EXPECT_GT(size, 0) << names.back();
    }
    return names;
}

// Entries that name bytes another entry names (its local header and data, all of them or a part)
// are passed over and named; the walk goes on with the members after them, which extract whole.
// One piece of data under many names would unpack once per name.
TEST(ZipReaderShared, MembersSharingBytesArePassedOverAndTheWalkGoesOn) {
    std::vector<std::string> copies;
    for (int n = 1; n <= 600; ++n)
        copies.push_back("copy-" + std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n) + ".txt");
    struct Case {
        const char* archive;
        std::vector<std::string> listed, shared;
    };
    const Case cases[] = {
        {"shared_header.zip", {"one.txt"}, {"two.txt", "three.txt"}},  // three names, one header
        {"nested_header.zip", {"outer.bin"}, {"inner.txt"}},           // a member inside another's data
        {"nested_header_reversed.zip", {"inner.txt"}, {"outer.bin"}},  // the same, the inner one first
        {"shared_between.zip", {"one.txt", "last.txt"}, copies},       // a member of its own after them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(ZipData(c.archive)), WidePath("/tmp")));
        EXPECT_EQ(ListedAndExtracted(zip), c.listed);
        ExpectPassedOver(zip.SharedEntries(), c.shared);
        EXPECT_FALSE(zip.EndedOnDamage());
    }
}

// An entry whose name is empty, or begins with a zero byte, is passed over and named by its place,
// wherever it stands, through the central directory or the local headers; the members after it
// are listed and extract whole. It takes no bytes: an entry after it naming its member is read.
// Of thousands of them the first ten are named and the rest counted.
TEST(ZipReaderNameless, EntriesWithoutANameArePassedOverAndTheWalkGoesOn) {
    testsupport::TempDir made;
    std::vector<std::pair<std::string, std::string>> many = {{"one.txt", "one"}};
    std::vector<std::string> places;
    for (int n = 2; n <= 3001; ++n) {
        many.push_back({"", ""});
        places.push_back("#" + std::to_string(n));
    }
    many.push_back({"last.txt", "last"});
    const std::string manyPath = made / "many_nameless.zip";
    testsupport::WriteAll(manyPath, testsupport::StoredZip(many));
    struct Case {
        std::string archive;
        std::vector<std::string> listed, nameless;
    };
    const Case cases[] = {
        {ZipData("nameless_middle.zip"), {"one.txt", "three.txt"}, {"#2"}},
        {ZipData("nameless_first.zip"), {"two.txt", "three.txt"}, {"#1"}},  // its name begins with a zero byte
        {ZipData("nameless_last.zip"), {"one.txt", "two.txt"}, {"#3"}},
        {ZipData("nameless_local.zip"), {"one.txt", "three.txt"}, {"#2"}},  // through the local headers
        {ZipData("nameless_alias.zip"), {"one.txt"}, {"#1"}},
        {manyPath, {"one.txt", "last.txt"}, places},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        QivZIP zip;
        ASSERT_TRUE(zip.Open(WidePath(c.archive), WidePath("/tmp")));
        EXPECT_EQ(ListedAndExtracted(zip), c.listed);
        ExpectPassedOver(zip.NamelessEntries(), c.nameless);
        EXPECT_TRUE(zip.SharedEntries().Empty());
        EXPECT_FALSE(zip.EndedOnDamage());
    }
}

// The walk's poll is told between records, also within a long run of entries passed over: false
// stops the walk there, which is no damage; a throw leaves no member pending.
TEST(ZipReaderShared, TheWalkPollReachesARunOfEntriesPassedOver) {
    QivZIP zip;
    ASSERT_TRUE(zip.Open(WidePath(ZipData("shared_between.zip")), WidePath("/tmp")));
    int polls = 0;
    zip.SetWalkPoll([](void* count) { return ++*static_cast<int*>(count) < 2; }, &polls);
    int64_t size = 0;
    EXPECT_EQ(Utf8(zip.NextEntry(size)), "one.txt");
    zip.SkipEntry();
    EXPECT_TRUE(zip.NextEntry(size).IsEmpty());
    EXPECT_EQ(polls, 2);
    EXPECT_TRUE(zip.Stopped());
    EXPECT_FALSE(zip.EndedOnDamage());
    EXPECT_LT(zip.SharedEntries().Count(), 600);

    struct Cancelled {};
    ASSERT_TRUE(zip.Open(WidePath(ZipData("shared_between.zip")), WidePath("/tmp")));
    EXPECT_FALSE(zip.Stopped());
    zip.SetWalkPoll([](void*) -> bool { throw Cancelled(); }, nullptr);
    EXPECT_EQ(Utf8(zip.NextEntry(size)), "one.txt");
    zip.SkipEntry();
    EXPECT_THROW(zip.NextEntry(size), Cancelled);
    EXPECT_EQ(zip.GetState(), QivZIP::kNoMember);
}

TEST(ZipReader, MissingArchiveAndClosedReader) {
    QivZIP zip;
    EXPECT_FALSE(zip.Open(QivWideString(u"/nonexistent/archive.zip"), QivWideString(u"/tmp")));
    int64_t size = 3;
    EXPECT_TRUE(zip.NextEntry(size).IsEmpty());
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(zip.ExtractToFolder().IsEmpty());
    QivMem buffer;
    zip.ExtractToBuffer(buffer);
    EXPECT_EQ(buffer.Size(), 0);
}

}  // namespace
