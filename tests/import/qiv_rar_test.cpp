#include "import/archives/qiv_rar.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "archive_walk.h"
#include "import/archives/rar_library_protocol.h"
#include "platform/child_process.h"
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
        // libarchive reads no solid RAR 4 archive past its first member: unar reads the rest.
        {"rar/junrar/rar4-solid.rar",
         {"file1.txt", "file2.txt", "file3.txt", "file4.txt", "file5.txt", "file6.txt", "file7.txt", "file8.txt", "file9.txt"},
         0},
        {"rar/rarfile/rar3-solid.rar", {"stest1.txt", "stest2.txt"}, 0},
        {"rar/libarchive/test_read_format_rar5_multiple_files_solid.rar", {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}, 0},
        {"rar/libarchive/test_read_format_rar5_unicode.rar", {"👋🌎.txt"}, 0},
        {"rar/libarchive/test_rar_multivolume_single_file.part1.rar", {"LibarchiveAddingTest.html"}, 0},
        {"rar/libarchive/test_rar_multivolume_multiple_files.part1.rar", {"LibarchiveAddingTest2.html", "LibarchiveAddingTest.html"}, 0},
        {"rar/rarfile/rar3-old.rar", {"bigfile.txt", "smallfile.txt"}, 0},
        {"rar/rarfile/rar5-vols.part1.rar", {"bigfile.txt", "smallfile.txt"}, 0},
        // Debian's libarchive 3.6.2 fails this member's CRC (so does bsdtar): unar reads it.
        {"rar/libarchive/test_read_format_rar_multi_lzss_blocks.rar", {"multi_lzss_blocks_test.txt"}, 0},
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

// Without a password (no dialog, or the dialog cancelled) each encrypted member is reported once
// and the others come out.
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

// Headers that no password opens: unar 1.10 cannot read encrypted RAR 3 headers, and without a
// password none can be read.
TEST(QivRar, EncryptedHeadersMakeTheArchiveUnreadable) {
    for (const char* archive : {"rar/libarchive/test_read_format_rar_encryption_header.rar",
                                "rar/libarchive/test_read_format_rar4_encrypted_filenames.rar", "rar/rarfile/rar5-hpsw.rar"}) {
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

namespace {

// The password answers in turn ("" when none is left) and the members they were asked for.
struct PasswordEvents : RarEvents {
    std::vector<std::string> answers;
    std::vector<std::string> asked;  // "member in archive"
};

void AnswerPassword(void* user, const QivWideString& member, const QivWideString& archive, std::string& password) {
    auto* events = static_cast<PasswordEvents*>(user);
    events->asked.push_back(Utf8(member) + " in " + Utf8(archive));
    password = events->answers.empty() ? "" : events->answers.front();
    if (!events->answers.empty())
        events->answers.erase(events->answers.begin());
}

std::vector<WalkedMember> ExtractWithPasswords(QivRar& rar, const std::string& archive, const TempDir& out,
                                               PasswordEvents& events) {
    rar.OnError = RecordError;
    rar.OnErrorUser = &events;
    rar.OnPassword = AnswerPassword;
    rar.OnPasswordUser = &events;
    if (!rar.Open(Wide(out.Path().string()), Wide(archive)))
        return {};
    return WalkArchive(rar);
}

// Writes an executable shell script named name into folder.
void WriteScript(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
    const auto path = folder / name;
    testsupport::WriteAll(path.string(), "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// PATH for the life of the scope.
class PathScope {
public:
    explicit PathScope(const std::string& path) : saved_(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathScope() { setenv("PATH", saved_.c_str(), 1); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    std::string saved_;
};

// True while the process lives (a zombie has ended: its parent may not have reaped it yet).
bool Running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// True once the process has ended, within 30 s: a process of a group killed with SIGKILL that is
// not the reader's child (which the reader waits for) ends when the system next runs it, a moment
// later on a busy machine. One that was not killed runs on (sleep 600).
bool EndsAfterTheKill(pid_t pid) {
    const auto killed = std::chrono::steady_clock::now();
    while (Running(pid) && std::chrono::steady_clock::now() - killed < std::chrono::seconds(30))
        usleep(10000);
    return !Running(pid);
}

// The shell words that find unar's output folder (-o) among its arguments.
const char* const kOutputOf = "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && OUT=\"$2\"; shift; done\n";

}  // namespace

// Encrypted members: the right password extracts the bytes unar writes, and serves the encrypted
// members after it too (unar unpacks them in one run); a wrong one or none fails that member only,
// and the next is asked for again; encrypted headers are asked for once, with the archive's name.
TEST(QivRar, PasswordsReachUnar) {
    struct Case {
        std::string archive;
        std::vector<std::string> answers;
        std::vector<std::string> written;
        std::vector<std::string> errors;
        size_t asked;
    };
    const Case cases[] = {
        {"rar/rarfile/rar5-psw.rar", {"password"}, {"stest1.txt", "stest2.txt"}, {}, 1},
        {"rar/rarfile/rar5-psw.rar", {"wrong", "password"}, {"stest2.txt"}, {"stest1.txt: File CRC error"}, 2},
        {"rar/rarfile/rar5-psw.rar", {"", "password"}, {"stest2.txt"},
         {"stest1.txt: Encrypted file: it cannot be read"}, 2},
        {"rar/rarfile/rar3-comment-psw.rar", {"password"}, {"file1.txt", "file2.txt"}, {}, 1},
        {"rar/rarfile/rar202-comment-psw.rar", {"password"}, {"FILE1.TXT", "FILE2.TXT"}, {}, 1},
        {"rar/rarfile/rar5-hpsw.rar", {"password"}, {"stest1.txt", "stest2.txt"}, {}, 1},
        {"rar/rarfile/rar5-hpsw.rar", {"wrong"}, {}, {"rar5-hpsw.rar: Encrypted archive headers: the archive cannot be read"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive + " " + ::testing::PrintToString(c.answers));
        TempDir out;
        PasswordEvents events;
        events.answers = c.answers;
        QivRar rar;
        const auto members = ExtractWithPasswords(rar, TestData(c.archive), out, events);
        const auto expected = ExpectedFiles(c.archive);
        std::vector<std::string> written;
        for (const auto& m : members) {
            if (m.path.empty())
                continue;
            written.push_back(std::filesystem::path(m.path).filename().string());
            EXPECT_TRUE(MatchesAnExpectedFile(m.path, expected)) << m.name;
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(events.errors, c.errors);
        EXPECT_EQ(events.asked.size(), c.asked) << ::testing::PrintToString(events.asked);
        EXPECT_EQ(FilesBelow(out.Path()), written);
        EXPECT_FALSE(rar.SecondReaderMissing());
    }
}

// The PPMd and LZSS member whose CRC libarchive 3.6.2 fails comes out whole through unar.
TEST(QivRar, PpmdMemberThatLibarchiveFailsComesFromUnar) {
    const std::string archive = "rar/libarchive/test_read_format_rar_ppmd_lzss_conversion.rar";
    TempDir out;
    RarEvents events;
    const auto members = ExtractRar(TestData(archive), out, events);
    ASSERT_EQ(members.size(), 1u);
    ASSERT_FALSE(members[0].path.empty()) << ::testing::PrintToString(events.errors);
    EXPECT_TRUE(MatchesAnExpectedFile(members[0].path, ExpectedFiles(archive)));
    EXPECT_TRUE(events.errors.empty()) << ::testing::PrintToString(events.errors);
}

// A unar that misbehaves: each run ends (its whole process group too), leaves nothing behind or
// outside, fails only its member, and the next member follows through libarchive. The runs that
// end on their own (or at the file-size limit) have far more time than they take; only the time
// limit ends the one that hangs, and that run shows something only once the script had started
// its processes: while lsar's listing and the script's start, which share the archive's time,
// did not fit into it on a busy machine, the run is made again with twice the time.
TEST(QivRar, MisbehavingUnarFailsOnlyItsMember) {
    struct Case {
        const char* what;
        std::string body;
        size_t processes;  // the pids the script writes once it has started them all
        bool hangs;        // only the time limit ends it
    };
    const Case cases[] = {
        {"hangs", "sleep 600 &\necho $$ $! > \"$PIDS/pid\"\nwait\n", 2, true},
        {"writes forever", std::string(kOutputOf) + "echo $$ > \"$PIDS/pid\"\nexec cat /dev/zero > \"$OUT/foo.txt\"\n", 1,
         false},
        {"writes outside and through a link",
         std::string(kOutputOf) + "echo $$ > \"$PIDS/pid\"\necho escaped > \"$OUT/../escaped.txt\"\n"
                                  "ln -s \"$PIDS/victim\" \"$OUT/foo.txt\"\nexit 0\n",
         1, false},
        {"writes two files", std::string(kOutputOf) + "echo $$ > \"$PIDS/pid\"\nprintf 0123456789abcdef > \"$OUT/foo.txt\"\n"
                                                      "printf x > \"$OUT/other.txt\"\n",
         1, false},
        {"exits 1", "echo $$ > \"$PIDS/pid\"\nexit 1\n", 1, false},
    };
    const std::string archive = "rar/libarchive/test_read_format_rar_encryption_partially.rar";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::chrono::milliseconds limit(c.hangs ? 3000 : 60000);; limit *= 2) {
            SCOPED_TRACE(limit.count());
            TempDir root;
            std::filesystem::create_directories(root.Path() / "bin");
            std::filesystem::create_directories(root.Path() / "pids");
            std::filesystem::create_directories(root.Path() / "out/x");
            testsupport::WriteAll((root.Path() / "pids/victim").string(), std::string("keep"));
            WriteScript(root.Path() / "bin", "unar", "PIDS='" + (root.Path() / "pids").string() + "'\n" + c.body);
            PathScope path((root.Path() / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : ""));
            PasswordEvents events;
            events.answers = {"12345678"};
            QivRar rar;
            rar.SecondReader().base = limit;
            rar.SecondReader().perMiB = std::chrono::milliseconds(0);
            rar.OnError = RecordError;
            rar.OnErrorUser = &events;
            rar.OnPassword = AnswerPassword;
            rar.OnPasswordUser = &events;
            ASSERT_TRUE(rar.Open(Wide(root / "out/x"), Wide(TestData(archive))));
            const auto members = WalkArchive(rar);
            std::vector<pid_t> pids;
            std::istringstream pidText(testsupport::ReadText((root.Path() / "pids/pid").string()));
            for (pid_t pid; pidText >> pid;)
                pids.push_back(pid);
            if (pids.size() < c.processes && limit < std::chrono::minutes(2))
                continue;
            ASSERT_EQ(pids.size(), c.processes) << "unar did not start its processes within the limit";
            ASSERT_EQ(members.size(), 2u);
            EXPECT_TRUE(members[0].path.empty());
            EXPECT_EQ(members[0].fault, ArchiveMemberFault::kEncrypted);
            EXPECT_EQ(members[1].path, root / "out/x/bar.txt");
            EXPECT_EQ(events.errors.size(), 1u) << ::testing::PrintToString(events.errors);
            // Only the member libarchive read, the scripts, their pid list and the untouched victim.
            EXPECT_EQ(FilesBelow(root.Path()),
                      (std::vector<std::string>{"bin/unar", "out/x/bar.txt", "pids/pid", "pids/victim"}));
            EXPECT_EQ(testsupport::ReadText((root.Path() / "pids/victim").string()), "keep");
            for (pid_t pid : pids)
                EXPECT_TRUE(EndsAfterTheKill(pid)) << "process " << pid << " still runs";
            break;
        }
    }
}

// Without unar on PATH the members that need it are reported as before, and the reader says so.
TEST(QivRar, MissingUnarIsSaid) {
    TempDir emptyPath;
    PathScope path(emptyPath.Path().string());
    TempDir out;
    PasswordEvents events;
    events.answers = {"12345678"};
    QivRar rar;
    const auto members = ExtractWithPasswords(rar, TestData("rar/libarchive/test_read_format_rar_encryption_partially.rar"),
                                              out, events);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_TRUE(members[0].path.empty());
    EXPECT_FALSE(members[1].path.empty());
    EXPECT_TRUE(events.asked.empty());
    EXPECT_EQ(events.errors, std::vector<std::string>{"foo.txt: Encrypted file: it cannot be read"});
    EXPECT_TRUE(rar.SecondReaderMissing());
}

// The archives of data/rar/made (make_solid_stored.py there): stored RAR 2.9 archives whose
// members after the first are solid, which libarchive does not read, so unar unpacks them.
namespace {

// A unar that records each run's member indexes and then runs the real one. The runs share the
// file-size limit of the members, so the record is in names: a folder a run, an empty file an
// index.
struct LoggingUnar {
    LoggingUnar() : real(platform::FindProgram("unar")) {
        std::filesystem::create_directories(root.Path() / "bin");
        std::filesystem::create_directories(root.Path() / "runs");
        WriteScript(root.Path() / "bin", "unar",
                    "run='" + (root.Path() / "runs").string() + "'/$$\nmkdir \"$run\"\nfor a in \"$@\"; do\n"
                    "    case \"$a\" in *[!0-9]*|'') ;; *) : > \"$run/$a\" ;; esac\ndone\nexec '" + real + "' \"$@\"\n");
    }
    std::string Bin() const { return (root.Path() / "bin").string(); }
    // Each run's member indexes, in order.
    std::vector<std::vector<int>> Runs() const {
        std::vector<std::vector<int>> runs;
        for (const auto& run : std::filesystem::directory_iterator(root.Path() / "runs")) {
            runs.emplace_back();
            for (const auto& index : std::filesystem::directory_iterator(run.path()))
                runs.back().push_back(std::stoi(index.path().filename().string()));
            std::sort(runs.back().begin(), runs.back().end());
        }
        return runs;
    }
    TempDir root;
    std::string real;
};

}  // namespace

// 300 members that unar unpacks (the first is libarchive's) take one run of unar for the whole
// walk, not one each; with only some members wanted, that run names exactly those.
TEST(QivRar, MembersThatUnarUnpacksGoInOneRun) {
    const std::string archive = TestData("rar/made/solid-300.rar");
    for (const int every : {1, 3}) {
        SCOPED_TRACE(every);
        LoggingUnar unar;
        ASSERT_FALSE(unar.real.empty()) << "unar is not installed; scripts/install-deps installs it";
        PathScope path(unar.Bin() + ":" + (getenv("PATH") ? getenv("PATH") : ""));
        TempDir out;
        RarEvents events;
        QivRar rar;
        rar.OnError = RecordError;
        rar.OnErrorUser = &events;
        std::vector<bool> wanted(300);
        std::vector<int> wantedByUnar;
        for (int i = 0; i < 300; ++i) {
            wanted[size_t(i)] = i % every == 0;
            if (wanted[size_t(i)] && i > 0)
                wantedByUnar.push_back(i);
        }
        rar.SetWanted(wanted);
        ASSERT_TRUE(rar.Open(Wide(out.Path().string()), Wide(archive)));
        int written = 0;
        for (int i = 0;; ++i) {
            int64_t size = 0;
            const QivWideString name = rar.NextEntry(size);
            if (name.IsEmpty())
                break;
            if (!wanted[size_t(i)]) {
                rar.SkipEntry();
                continue;
            }
            const std::string file = Utf8(rar.ExtractToFolder());
            char expected[80];
            snprintf(expected, sizeof expected, "Book %d\nA line of the book numbered %d.\n", i + 1, i + 1);
            ASSERT_FALSE(file.empty()) << Utf8(name) << " " << ::testing::PrintToString(events.errors);
            EXPECT_EQ(testsupport::ReadText(file), expected);
            ++written;
        }
        rar.Close();
        EXPECT_EQ(written, int(wantedByUnar.size()) + 1);
        EXPECT_TRUE(events.errors.empty()) << ::testing::PrintToString(events.errors);
        EXPECT_EQ(unar.Runs(), std::vector<std::vector<int>>{wantedByUnar});
        EXPECT_EQ(FilesBelow(out.Path()).size(), size_t(written)) << "nothing else is left";
    }
}

// A member whose name begins with a zero byte, among members that unar unpacks: both walks pass it
// over and name it by its place, and the members listed after it keep their places among the
// archive's, so that the wanted ones still go in one run of unar.
TEST(QivRar, AMemberWithoutANameIsPassedOverAndTheOthersGoInOneRun) {
    LoggingUnar unar;
    ASSERT_FALSE(unar.real.empty()) << "unar is not installed; scripts/install-deps installs it";
    PathScope path(unar.Bin() + ":" + (getenv("PATH") ? getenv("PATH") : ""));
    TempDir out;
    RarEvents events;
    QivRar rar;
    rar.OnError = RecordError;
    rar.OnErrorUser = &events;
    const std::string archive = TestData("rar/made/solid-nameless.rar");
    const std::map<std::string, std::string> texts = {{"a.txt", "alpha\n"}, {"c.txt", "charlie\n"}, {"d.txt", "delta\n"}};
    for (const bool extract : {false, true}) {
        SCOPED_TRACE(extract);
        ASSERT_TRUE(rar.Open(Wide(out.Path().string()), Wide(archive)));
        std::vector<std::string> names;
        for (const WalkedMember& m : WalkArchive(rar, extract)) {
            names.push_back(m.name);
            if (extract) {
                EXPECT_EQ(testsupport::ReadText(m.path), texts.at(m.name));
            }
        }
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
        EXPECT_EQ(rar.NamelessEntries().Count(), 1);
        ASSERT_EQ(rar.NamelessEntries().Named().size(), 1u);
        EXPECT_EQ(Utf8(rar.NamelessEntries().Named()[0]), "#2");
        rar.SetWanted({true, true, true});
    }
    EXPECT_TRUE(events.errors.empty()) << ::testing::PrintToString(events.errors);
    EXPECT_EQ(unar.Runs(), (std::vector<std::vector<int>>{{2, 3}}));
}

// The runs over an archive share the time its own bytes give, whatever its headers list: a unar
// that never ends on a member listed at 1 GiB (an archive of 117 bytes) is ended when the
// archive's time is up (3.1 s here), not after the time the listed size would give (105 s).
TEST(QivRar, UnarsTimeComesFromTheArchiveNotTheListedSize) {
    TempDir root;
    std::filesystem::create_directories(root.Path() / "bin");
    WriteScript(root.Path() / "bin", "unar", "exec sleep 600\n");
    PathScope path((root.Path() / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : ""));
    TempDir out;
    RarEvents events;
    QivRar rar;
    rar.SecondReader().base = std::chrono::milliseconds(3000);
    rar.SecondReader().perMiB = std::chrono::milliseconds(100);
    rar.OnError = RecordError;
    rar.OnErrorUser = &events;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(rar.Open(Wide(out.Path().string()), Wide(TestData("rar/made/solid-listed-1gib.rar"))));
    const auto members = WalkArchive(rar);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1].size, int64_t(1) << 30);
    EXPECT_FALSE(members[0].path.empty());
    EXPECT_TRUE(members[1].path.empty());
    EXPECT_EQ(events.errors, std::vector<std::string>{"b.txt: Unknown Error"});
    EXPECT_LE(rar.SecondReader().TimeLeft().count(), 0);
}

// An archive that lists more members than one archive may have is refused in words.
TEST(QivRar, AnArchiveOfTooManyMembersIsRefused) {
    TempDir out;
    RarEvents events;
    QivRar rar;
    rar.SecondReader().maxMembers = 100;
    rar.OnError = RecordError;
    rar.OnErrorUser = &events;
    ASSERT_TRUE(rar.Open(Wide(out.Path().string()), Wide(TestData("rar/made/solid-300.rar"))));
    const auto members = WalkArchive(rar);
    ASSERT_EQ(members.size(), 1u) << "libarchive's first member";
    EXPECT_EQ(events.errors, std::vector<std::string>{"solid-300.rar: Too many members: the archive cannot be read"});
}

// lsar's JSON is outside input: a listing is taken only when every entry it keeps is sound.
TEST(RarSecondReader, ListingIsChecked) {
    struct Case {
        const char* json;
        bool taken;
        size_t files;
        bool needsPassword;
    };
    const Case cases[] = {
        {R"({"lsarContents":[{"XADFileName":"a.txt","XADIndex":0,"XADFileSize":5},
            {"XADFileName":"d","XADIndex":1,"XADIsDirectory":1},{"XADFileName":"l","XADIndex":2,"XADIsLink":1},
            {"XADFileName":"e.txt","XADIndex":3,"XADFileSize":0,"XADIsEncrypted":1}]})", true, 2, false},
        {R"({"lsarContents":[{"XADFileName":"a","XADIndex":0,"XADFileSize":-1}]})", false, 0, false},
        {R"({"lsarContents":[{"XADFileName":"a","XADIndex":0,"XADFileSize":1e300}]})", false, 0, false},
        {R"({"lsarContents":[{"XADFileName":"a","XADIndex":0.5,"XADFileSize":1}]})", false, 0, false},
        {R"({"lsarContents":[{"XADFileName":"a","XADIndex":-3,"XADFileSize":1}]})", false, 0, false},
        {R"({"lsarContents":[{"XADFileName":7,"XADIndex":0,"XADFileSize":1}]})", false, 0, false},
        {R"({"lsarContents":[{"XADIndex":0,"XADFileSize":1}]})", false, 0, false},
        {R"({"lsarContents":[{"XADFileName":"a","XADIndex":0,"XADFileSize":"12"}]})", false, 0, false},
        {R"({"lsarContents":[7]})", false, 0, false},
        {R"({"lsarContents":{}})", false, 0, false},
        {R"({"lsarContents":[],"lsarError":2})", false, 0, true},
        {R"({"lsarContents":[],"lsarError":15})", false, 0, true},
        {R"({"lsarContents":[],"lsarError":3})", false, 0, false},
        {R"({"lsarContents":[)", false, 0, false},
        {"", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<RarListedMember> members;
        bool needsPassword = true;
        EXPECT_EQ(RarSecondReader::ParseListing(c.json, members, needsPassword), c.taken);
        EXPECT_EQ(members.size(), c.files);
        EXPECT_EQ(needsPassword, c.needsPassword);
    }
}

// Hostile names from lsar's listing land, if at all, as "x" in the folder; a name that unar
// would write through the archive's own link stays in its private folder.
TEST(QivRar, HostileNamesThroughTheSecondReaderStayInTheFolder) {
    // (An empty name ends a walk in every reader: it is not among them.)
    const char* const names[] = {"../x", "/etc/x", "..\\x", "C:\\x", "C:x", "a/../../x", ".", "..", "a/.."};
    std::string json = R"({"lsarContents":[)";
    for (size_t i = 0; i < std::size(names); ++i) {
        std::string quoted;
        for (const char* p = names[i]; *p; ++p)
            quoted += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
        json += (i ? "," : "") + std::string(R"({"XADFileName":")") + quoted + R"(","XADIndex":)" + std::to_string(i) +
                R"(,"XADFileSize":7})";
    }
    json += "]}";
    TempDir root;
    std::filesystem::create_directories(root.Path() / "bin");
    std::filesystem::create_directories(root.Path() / "a/b/target");
    testsupport::WriteAll((root.Path() / "listing.json").string(), json);
    WriteScript(root.Path() / "bin", "lsar", "cat '" + (root.Path() / "listing.json").string() + "'\n");
    // unar writes the member under the name it was given, as the real one does with such names.
    WriteScript(root.Path() / "bin", "unar", std::string(kOutputOf) + "mkdir -p \"$OUT/sub\"\nprintf payload > \"$OUT/sub/member\"\n");
    PathScope path((root.Path() / "bin").string() + ":/usr/bin:/bin");
    PasswordEvents events;
    QivRar rar;
    rar.OnError = RecordError;
    rar.OnErrorUser = &events;
    rar.OnPassword = AnswerPassword;
    rar.OnPasswordUser = &events;
    // Encrypted headers send the walk to lsar's listing.
    ASSERT_TRUE(rar.Open(Wide(root / "a/b/target"), Wide(TestData("rar/rarfile/rar5-hpsw.rar"))));
    const auto members = WalkArchive(rar);
    EXPECT_EQ(members.size(), std::size(names));
    for (const auto& m : members) {
        if (!m.path.empty()) {
            EXPECT_EQ(m.path, root / "a/b/target/x");
        }
    }
    for (const auto& f : FilesBelow(root.Path())) {
        EXPECT_TRUE(f == "a/b/target/x" || f == "listing.json" || f.rfind("bin/", 0) == 0) << f;
    }
}

// The archive's own links (up -> /tmp/..., up/pwned.txt) read through unar member by member:
// nothing lands outside the private folder.
TEST(RarSecondReader, LinkTraversalStaysInside) {
    const std::string archive = TestData("rar/rarfile/rar5-evil-symlink-traversal.rar");
    RarSecondReader second;
    std::vector<RarListedMember> members;
    ASSERT_EQ(second.List(archive, "", members), RarToolOutcome::kDone);
    ASSERT_FALSE(members.empty());
    TempDir root;
    for (const auto& member : members) {
        SCOPED_TRACE(member.name);
        const std::string folder = (root.Path() / ("m" + std::to_string(member.index))).string();
        std::filesystem::create_directory(folder);
        std::string file;
        if (second.Extract(archive, member, "", folder, file) == RarToolOutcome::kDone) {
            EXPECT_EQ(file.rfind(folder + "/", 0), 0u) << file;
        }
    }
    for (const auto& f : FilesBelow(root.Path())) {
        EXPECT_EQ(f[0], 'm') << f;
    }
}

namespace {

// The shell words that print the bytes (octal escapes, which every printf reads alike).
std::string PrintBytes(const std::string& bytes) {
    std::string words = "printf '";
    for (const char c : bytes) {
        char escape[8];
        snprintf(escape, sizeof escape, "\\%03o", unsigned(uint8_t(c)));
        words += escape;
    }
    return words + "'\n";
}

// What a sound library helper answers to the opening and the first header: one member, a.txt,
// of claimed size bytes.
std::string OpenedWithOneMember(int64_t size) {
    std::string result, entry;
    rarlibrary::PutNumber(result, 0);
    rarlibrary::PutNumber(result, 0);
    for (const int64_t number : {int64_t(1), int64_t(1), size, int64_t(0)})
        rarlibrary::PutNumber(entry, number);
    entry += "a.txt";
    return PrintBytes(rarlibrary::Frame(rarlibrary::kResult, result) + rarlibrary::Frame(rarlibrary::kEntry, entry));
}

}  // namespace

// A library helper that hangs, dies or sends what it should not, on opening or within a member:
// it ends within the archive's time limit with its whole group, nothing of the member stays,
// and the archive is one line (or, failing to open, the import's own).
TEST(QivRar, MisbehavingLibraryHelperEndsTheArchiveWithinItsLimit) {
    struct Case {
        const char* what;
        std::string body;
        bool opens;
    };
    const std::string hang = "sleep 600 &\necho $! >> \"$PIDS/pid\"\nwait\n";
    const std::string data =
        PrintBytes(rarlibrary::Frame(rarlibrary::kData, std::string(rarlibrary::kDataPiece, 'x')).substr(0, 5));
    const std::string archive = TestData("rar/libarchive/test_read_format_rar.rar");
    // It dies once the reader asked for the member's data: the opening, the header, the read.
    const std::string asked = "head -c " + std::to_string(3 * rarlibrary::kHeaderBytes + archive.size() + 1) + " > /dev/null\n";
    const Case cases[] = {
        {"hangs on opening", hang, false},
        {"dies on opening", "kill -KILL $$\n", false},
        {"exits on opening", "exit 0\n", false},
        {"writes forever on opening", "exec cat /dev/zero\n", false},
        {"hangs in a member", OpenedWithOneMember(5) + hang, true},
        {"dies in a member", OpenedWithOneMember(5) + asked + "kill -SEGV $$\n", true},
        {"writes garbage in a member", OpenedWithOneMember(5) + "exec cat /dev/zero\n", true},
        {"sends data forever", OpenedWithOneMember(int64_t(900) << 20) + "while :; do " + data +
                                   "head -c 65536 /dev/zero; done\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        std::filesystem::create_directories(root.Path() / "out");
        WriteScript(root.Path(), "helper", "PIDS='" + root.Path().string() + "'\necho $$ > \"$PIDS/pid\"\n" + c.body);
        RarEvents events;
        const auto started = std::chrono::steady_clock::now();
        std::vector<WalkedMember> members;
        {
            QivRar rar;
            rar.LibraryChild().program = (root.Path() / "helper").string();
            rar.LibraryChild().base = std::chrono::milliseconds(500);
            rar.LibraryChild().perMiB = std::chrono::milliseconds(0);
            rar.OnError = RecordError;
            rar.OnErrorUser = &events;
            ASSERT_EQ(rar.Open(Wide(root / "out"), Wide(archive)), c.opens);
            if (c.opens)
                members = WalkArchive(rar);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        if (c.opens) {
            ASSERT_EQ(members.size(), 1u);
            EXPECT_TRUE(members[0].path.empty());
            EXPECT_EQ(members[0].fault, ArchiveMemberFault::kDamaged);
            EXPECT_EQ(events.errors, std::vector<std::string>{"test_read_format_rar.rar: Read error"});
        } else {
            EXPECT_TRUE(events.errors.empty()) << ::testing::PrintToString(events.errors);
        }
        EXPECT_TRUE(FilesBelow(root.Path() / "out").empty());
        std::istringstream pids(testsupport::ReadText((root.Path() / "pid").string()));
        for (pid_t pid; pids >> pid;)
            EXPECT_TRUE(EndsAfterTheKill(pid)) << "process " << pid << " still runs";
    }
}

// A 125-byte RAR whose tables make libarchive 3.6.2 allocate and touch about 1 GB (and hand out
// 4 bytes after it) fails quickly against the helper's address-space limit: no file, one line.
TEST(QivRar, LibraryMeetsItsAddressSpaceLimit) {
    TempDir emptyPath;
    PathScope path(emptyPath.Path().string());
    TempDir out;
    RarEvents events;
    const auto members = ExtractRar(TestData("rar/libarchive/malformed/test_read_format_rar_unbound_staticdata.rar"), out, events);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_TRUE(members[0].path.empty());
    EXPECT_EQ(events.errors, std::vector<std::string>{"poc_b76.txt: Unknown Error"});
    EXPECT_TRUE(FilesBelow(out.Path()).empty());
}
