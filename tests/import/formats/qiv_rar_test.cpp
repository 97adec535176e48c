#include "import/formats/qiv_rar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archive_walk.h"
#include "tests/support/test_files.h"

using testsupport::TempDir;

namespace {

// What OnError and OnNextVolume heard, and how the volume box answers.
struct RarEvents {
    std::vector<std::string> errors;  // "member: text"
    std::vector<std::string> volumesAsked;
    // Called when a volume is asked for: true answers OK (after it may put the volume back).
    std::function<bool(const std::string&)> answer;
};

void RecordError(void* user, const QivWideString& member, const QivWideString& text) {
    static_cast<RarEvents*>(user)->errors.push_back(Utf8(member) + ": " + Utf8(text));
}

bool AskVolume(void* user, const QivWideString& volume, QivWideString& answer) {
    auto* events = static_cast<RarEvents*>(user);
    events->volumesAsked.push_back(Utf8(volume));
    if (!events->answer || !events->answer(Utf8(volume)))
        return false;
    answer = volume;
    return true;
}

std::vector<WalkedMember> ExtractRar(const std::string& archive, const TempDir& out, RarEvents& events) {
    QivRar rar;
    rar.OnError = RecordError;
    rar.OnErrorUser = &events;
    rar.OnNextVolume = AskVolume;
    rar.OnNextVolumeUser = &events;
    EXPECT_TRUE(rar.Open(Wide(out.Path().string()), Wide(archive))) << archive;
    return WalkArchive(rar);
}

struct RarCase {
    const char* archive;
    std::vector<std::string> written;  // names of the files written, in order
    int errors;                        // OnError reports
};

}  // namespace

// Files written have the bytes unar writes; folders and links are not listed; encrypted
// members are reported once each and the others still come out.
TEST(QivRar, FixturesGiveTheBytesOfUnar) {
    const RarCase cases[] = {
        // A second member of the same last name finds the first in its place.
        {"rar/libarchive/test_read_format_rar.rar", {"test.txt"}, 1},
        {"rar/libarchive/test_read_format_rar_compress_normal.rar", {"LibarchiveAddingTest.html", "test.txt"}, 1},
        {"rar/libarchive/test_read_format_rar_subblock.rar", {"test.txt"}, 0},
        {"rar/libarchive/test_read_format_rar_noeof.rar", {"test.txt"}, 0},
        // Names without the Unicode extension are OEM (866) text.
        {"rar/libarchive/test_read_format_rar_unicode.rar",
         {"新規テキスト ドキュメント.txt", "漢字長いファイル名long-filename-in-漢字.txt", "abcdefghijklmnopqrsуГЖуВ╣уГИ.txt"}, 0},
        // libarchive reads no solid RAR 4 archive past its first member: reported.
        {"rar/junrar/rar4-solid.rar", {"file1.txt"}, 1},
        {"rar/libarchive/test_read_format_rar5_multiple_files_solid.rar", {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}, 0},
        {"rar/libarchive/test_read_format_rar5_unicode.rar", {"👋🌎.txt"}, 0},
        {"rar/libarchive/test_rar_multivolume_single_file.part1.rar", {"LibarchiveAddingTest.html"}, 0},
        {"rar/libarchive/test_rar_multivolume_multiple_files.part1.rar", {"LibarchiveAddingTest2.html", "LibarchiveAddingTest.html"}, 0},
        {"rar/rarfile/rar3-old.rar", {"bigfile.txt", "smallfile.txt"}, 0},
        {"rar/rarfile/rar5-vols.part1.rar", {"bigfile.txt", "smallfile.txt"}, 0},
        // Debian's libarchive 3.6.2 fails this member's CRC (so does bsdtar): reported, no file.
        {"rar/libarchive/test_read_format_rar_multi_lzss_blocks.rar", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir out;
        RarEvents events;
        const auto members = ExtractRar(TestData(c.archive), out, events);
        const auto expected = ExpectedFiles(c.archive);
        std::vector<std::string> written;
        for (const auto& m : members) {
            if (m.path.empty())
                continue;
            written.push_back(std::filesystem::path(m.path).filename().string());
            EXPECT_TRUE(MatchesAnExpectedFile(m.path, expected)) << m.name;
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(int(events.errors.size()), c.errors) << ::testing::PrintToString(events.errors);
    }
}

// libarchive cannot decrypt: each encrypted member is reported once and the others come out.
TEST(QivRar, EncryptedMembersAreReportedAndTheOthersExtracted) {
    TempDir out;
    RarEvents events;
    const auto members = ExtractRar(TestData("rar/libarchive/test_read_format_rar4_encrypted.rar"), out, events);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(testsupport::ReadText(out / "a.txt"), "This is from a.txt");
    EXPECT_EQ(testsupport::ReadText(out / "c.txt"), "This is from c.txt");
    EXPECT_EQ(members[1].fault, ArchiveMemberFault::kEncrypted);
    EXPECT_EQ(members[3].fault, ArchiveMemberFault::kEncrypted);
    EXPECT_EQ(events.errors, (std::vector<std::string>{"b.txt: Encrypted file: it cannot be read",
                                                        "d.txt: Encrypted file: it cannot be read"}));
    EXPECT_EQ(FilesBelow(out.Path()), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST(QivRar, EncryptedHeadersMakeTheArchiveUnreadable) {
    for (const char* archive : {"rar/libarchive/test_read_format_rar_encryption_header.rar",
                                "rar/libarchive/test_read_format_rar4_encrypted_filenames.rar"}) {
        SCOPED_TRACE(archive);
        TempDir out;
        RarEvents events;
        QivRar rar;
        rar.OnError = RecordError;
        rar.OnErrorUser = &events;
        if (rar.Open(Wide(out.Path().string()), Wide(TestData(archive)))) {
            EXPECT_TRUE(WalkArchive(rar).empty());
        }
        EXPECT_EQ(events.errors.size(), 1u) << ::testing::PrintToString(events.errors);
        EXPECT_TRUE(FilesBelow(out.Path()).empty());
    }
}

// A volume missing between the first and the last is asked for when it is needed: Cancel
// reports the member, OK once the volume is back extracts it.
TEST(QivRar, MissingMiddleVolumeIsAskedFor) {
    const std::string set = "rar/libarchive/test_rar_multivolume_single_file.part";
    for (const bool putBack : {false, true}) {
        SCOPED_TRACE(putBack);
        TempDir volumes;
        for (int k : {1, 3})
            std::filesystem::copy_file(TestData(set + std::to_string(k) + ".rar"),
                                       volumes / ("v.part" + std::to_string(k) + ".rar"));
        TempDir out;
        RarEvents events;
        events.answer = [&](const std::string& volume) {
            if (putBack)
                std::filesystem::copy_file(TestData(set + "2.rar"), volume);
            return putBack;
        };
        const auto members = ExtractRar(volumes / "v.part1.rar", out, events);
        EXPECT_EQ(events.volumesAsked, std::vector<std::string>{volumes / "v.part2.rar"});
        ASSERT_EQ(members.size(), 1u);
        if (putBack) {
            EXPECT_TRUE(MatchesAnExpectedFile(members[0].path, ExpectedFiles(set + "1.rar")));
            EXPECT_TRUE(events.errors.empty());
        } else {
            EXPECT_TRUE(members[0].path.empty());
            EXPECT_EQ(events.errors, std::vector<std::string>{"LibarchiveAddingTest.html: Volume open error"});
            EXPECT_TRUE(FilesBelow(out.Path()).empty());
        }
    }
}

// Links, also one that points out of the folder, are never followed or made; nothing lands
// outside the folder.
TEST(QivRar, LinksAreNotFiles) {
    TempDir root;
    std::filesystem::create_directory(root.Path() / "out");
    RarEvents events;
    QivRar rar;
    ASSERT_TRUE(rar.Open(Wide(root / "out"), Wide(TestData("rar/rarfile/rar5-evil-symlink-traversal.rar"))));
    const auto members = WalkArchive(rar);
    for (const auto& m : members) {
        if (!m.path.empty()) {
            EXPECT_EQ(std::filesystem::path(m.path).parent_path(), root.Path() / "out");
        }
    }
    for (const auto& f : FilesBelow(root.Path())) {
        EXPECT_EQ(f.rfind("out/", 0), 0u) << f;
    }
}

// Volumes are found beside the first whatever the case of their names, in both schemes.
TEST(QivRar, VolumeNamesIgnoreCase) {
    struct Set {
        std::string fixture;               // the set as expected.tsv names it
        std::vector<std::string> sources;  // fixture names
        std::vector<std::string> copies;   // their names beside each other
    };
    const Set sets[] = {
        {"rar/libarchive/test_rar_multivolume_single_file.part1.rar",
         {"rar/libarchive/test_rar_multivolume_single_file.part1.rar", "rar/libarchive/test_rar_multivolume_single_file.part2.rar",
          "rar/libarchive/test_rar_multivolume_single_file.part3.rar"},
         {"V.PART1.RAR", "v.part2.rar", "V.Part3.Rar"}},
        {"rar/rarfile/rar3-old.rar",
         {"rar/rarfile/rar3-old.rar", "rar/rarfile/rar3-old.r00", "rar/rarfile/rar3-old.r01"},
         {"OLD.RAR", "old.r00", "Old.R01"}},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.fixture);
        TempDir volumes;
        for (size_t i = 0; i < set.sources.size(); ++i)
            std::filesystem::copy_file(TestData(set.sources[i]), volumes / set.copies[i]);
        TempDir out;
        RarEvents events;
        const auto members = ExtractRar(volumes / set.copies[0], out, events);
        const auto expected = ExpectedFiles(set.fixture);
        ASSERT_FALSE(members.empty());
        for (const auto& m : members) {
            ASSERT_FALSE(m.path.empty()) << m.name;
            EXPECT_TRUE(MatchesAnExpectedFile(m.path, expected)) << m.name;
        }
        EXPECT_TRUE(events.volumesAsked.empty());
        EXPECT_TRUE(events.errors.empty());
    }
}
