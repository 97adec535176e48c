/*
 * Saves the program-wide configuration to real files in a temporary folder and loads it back into
 * a fresh GlobalConfig, so that what a test sees came from disk. Most tests share a fixture that
 * gathers the inputs of a save and names the current, old and temporary copies. Damage, stale
 * files, refused renames, killed processes and an older file form are produced by touching those
 * files between a save and a load. The fixture clears the global NoSaveFlag before each of its
 * tests and sets it again afterwards. The remaining tests check the built-in tables and the
 * placement of the library window in memory.
 */
#include "app/config_ids.h"
#include "app/global_config.h"
#include "options/profiles.h"
#include "app/program_state.h"
#include "app/program_values.h"
#include "book/options_store.h"
#include "common/files/cached_file.h"
#include "common/files/format_constants.h"
#include "common/containers/option_file.h"
#include "config_fakes.h"
#include "tests/support/fatal_child.h"
#include "tests/support/file_access.h"
#include "catalogue/library_file.h"
#include "platform/files.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;
using Bytes = testsupport::Bytes;
using enum QivOptionTrait;

// Goes through QString to get UTF-8, the form in which paths and the decoder's expected values are
// compared.
std::string Utf8(std::u16string_view text) {
    return QString::fromStdU16String(std::u16string(text)).toStdString();
}

// A value that differs from the row's default, fitting the row's kind and stored type.
void SetNonDefault(QivOptions& options, const QivOptionField& field) {
    // Widened to 64 bits, so def + 1 below cannot overflow even from the largest 32-bit default.
    const auto def = int64_t(field.DefaultNumber);
    switch (field.Kind) {
    case QivOptionKind::Int:
        options.SetInt(field.Id, def + 1);
        break;
    case QivOptionKind::Byte:
        // A non-zero default becomes 0 and not def + 1, because some byte rows are held to at most
        // 1 on loading and would not come back unchanged.
        options.SetInt(field.Id, def == 0 ? 1 : 0);
        break;
    case QivOptionKind::Color:
        // XOR with a non-zero mask changes the value whatever the default is, here in each of the
        // three low bytes: 0x533F00 becomes 0x431F30.
        options.SetInt(field.Id, int64_t(uint32_t(def) ^ 0x102030u));
        break;
    case QivOptionKind::Double:
        // 1.75 has an exact binary form, so it can be compared for equality after the round trip.
        options.SetDouble(field.Id, 1.75);
        break;
    case QivOptionKind::Wide:
        // The row's name is part of the text, so two rows whose values were exchanged would not
        // compare equal.
        options.SetWide(field.Id, QivWideString(u"Ширина " + QString(field.Name).toStdU16String()));
        break;
    case QivOptionKind::Ansi:
        options.SetAnsi(field.Id, QivWideString(u"Шрифт ").ToAnsiString() + field.Name);
        break;
    case QivOptionKind::None:
        break;
    }
}

// Factory defaults with every configuration row changed; the speed priority among them.
void SetAllNonDefault(QivOptions& options) {
    // The guard lives to the end of the function and so covers the defaults and the changes after
    // them.
    QivOptionsLoading loading(options);
    // Defaults come first: applied later they would undo the changes, and rows skipped below need
    // a defined value too.
    options.ApplyFactoryDefaults();
    for (const QivOptionField& f : QivOptionFields())
        if (IsConfigSetting(f))
            SetNonDefault(options, f);
}

// Every configuration row of a against b, by stored value.
void ExpectSameSettings(const QivOptions& a, const QivOptions& b, const char* when) {
    for (const QivOptionField& f : QivOptionFields()) {
        if (!IsConfigSetting(f))
            continue;
        // Each row is read through all four getters whatever its kind. This spares a switch here
        // and relies on equal rows giving equal answers through a getter of another kind.
        EXPECT_EQ(a.GetInt(f.Id), b.GetInt(f.Id)) << f.Name << " " << when;
        EXPECT_EQ(a.GetDouble(f.Id), b.GetDouble(f.Id)) << f.Name << " " << when;
        EXPECT_EQ(a.GetWide(f.Id), b.GetWide(f.Id)) << f.Name << " " << when;
        EXPECT_EQ(a.GetAnsi(f.Id), b.GetAnsi(f.Id)) << f.Name << " " << when;
    }
}

// GoogleTest builds a new fixture object for each test, so the folder, the profile store and the
// shortcut tables are never shared between tests. A test that wants other profiles or shortcuts in
// the file changes these members before it saves.
class GlobalConfigFiles : public ::testing::Test {
protected:
    void SetUp() override { NoSaveFlag = false; }
    void TearDown() override { NoSaveFlag = true; }

public:

    // The paths are public because AFailingSaveIsReportedAndLeavesTheFiles reaches them through a
    // GlobalConfigFiles reference. A test is a derived class, and C++ lets it use protected
    // members only through its own type.
    std::string Cfg() const { return dir / "Global.cfg"; }
    std::string Old() const { return dir / "GlobalOld.cfg"; }
    std::string Tmp() const { return dir / "Global.tmp"; }
    // The trailing slash belongs to the value that save and load receive.
    QivWideString Folder() const { return QivWideString(QString::fromStdString(dir.Path().string() + "/").toStdU16String()); }

    // Saves options with the given book-list library (or none).
    std::optional<SaveFailure> Save(QivOptions& options, apptest::FakeLibraryWindow* library = nullptr,
                                    const QivWideString& lastBook = QivWideString()) {
        // A new GlobalConfig for each save, so nothing loaded earlier in the test can find its way
        // into the file.
        GlobalConfig config;
        ConfigSaveSources sources;
        // Fixed values that tests look for afterwards: code page 1251, width 700 and state 2. The
        // expected text of the Python decoder test repeats them, so a change here has to be made
        // there too.
        sources.codePage = 1251;
        sources.lastBook = lastBook;
        sources.placement = {.left = 10, .top = 20, .width = 700, .height = 500, .state = 2};
        sources.languageIndex = 0;
        // The sources only point at the fixture's members, which outlive the call.
        sources.profiles = &profiles;
        sources.shortcuts = &shortcuts;
        sources.library = library;
        return SaveGlobalConfig(config, options, sources, Folder());
    }
protected:
    bool Load(GlobalConfig& config) const { return LoadGlobalConfig(config, Folder(), ConfigLimits{}); }

    // The fixed-width font size of the file at path as it loads on its own.
    int32_t FixSizeIn(const std::string& path) const {
        // Reads one file directly and not through LoadGlobalConfig, which could fall back to the
        // other copy or set a damaged one aside. The result is -1 both for a file that does not
        // load and for one without ID 773.
        QivOpt tree;
        if (!LoadSealedOptFile(&tree, QivWideString(QString::fromStdString(path).toStdU16String())))
            return -1;
        return tree.GetChildInt(773, -1);
    }
    QivOptions WithFixSize(int32_t size) {
        QivOptions options;
        // Loading is raised only while the defaults go in and is back at 0 before the size is set,
        // so the size arrives as an ordinary change.
        options.Loading = 1;
        options.ApplyFactoryDefaults();
        options.Loading = 0;
        options.SetFixFontSize(size);
        return options;
    }
    // An empty result means that no failure was reported, so EXPECT_FALSE on this call asserts
    // that the save succeeded.
    std::optional<SaveFailure> SaveFixSize(int32_t size) {
        QivOptions options = WithFixSize(size);
        return Save(options);
    }

    testsupport::TempDir dir;
    QivOpt profiles;
    ShortcutTables shortcuts;
};

// The round trip has two legs, each checked on its own: from the file into config.defaults, then
// from there into live options through LoadSettingsDefaults. A failure message names the leg that
// lost the value.
TEST_F(GlobalConfigFiles, EveryRowSurvivesSaveLoadAndApplyUnderSpeedPriority) {
    QivOptions saved;
    SetAllNonDefault(saved);
    ASSERT_EQ(saved.QualityPriority, 0) << "the gated rows are written under the speed priority";
    saved.RightToLeft = 1;
    Save(saved, nullptr, QivWideString(u"Книга.ibk"));

    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    ExpectSameSettings(saved, config.defaults, "as program-wide defaults");
    EXPECT_EQ(config.rightToLeftDefault, 1);
    EXPECT_EQ(config.codePage, 1251);
    EXPECT_EQ(config.lastBook, QivWideString(u"Книга.ibk"));
    EXPECT_EQ(config.placement.state, 2);
    EXPECT_EQ(config.placement.width, 700);

    QivOptions applied;
    LoadSettingsDefaults(applied, config, nullptr, true);
    ExpectSameSettings(saved, applied, "after LoadSettingsDefaults(true)");
    EXPECT_EQ(applied.RightToLeft, 1);
    EXPECT_EQ(applied.PositionMode, 0) << "the gauge values are written, not read";
    EXPECT_EQ(applied.PageCount, 100);
    EXPECT_EQ(applied.PageSize, 2500);
    EXPECT_EQ(applied.BiDiMode, 1) << "a book without its own value reads right to left by default";
    // LoadSettingsDefaults has to leave both counters at zero; one left raised would stay in
    // effect after the call.
    EXPECT_EQ(applied.Loading, 0);
    EXPECT_EQ(applied.HoldCount, 0);
}

// The file is read by a separate decoder, since a mistake made alike in the writer and the reader
// would cancel out in a plain round trip.
TEST_F(GlobalConfigFiles, APythonDecoderFindsEachTypeEncodedAsTheFormatSays) {
    QivOptions saved;
    SetAllNonDefault(saved);
    saved.Loading = 1;
    saved.SetSapi4Volume(-5);  // a negative int takes all four bytes
    saved.SetCacheSize(0);     // 0 is an empty value
    // These differ from the 0, 100 and 2500 that the previous test finds after loading, so 101 and
    // 2501 in the decoder's result must come from the file.
    saved.PositionMode = 1;
    saved.PageCount = 101;
    saved.PageSize = 2501;
    saved.Loading = 0;
    Save(saved);

    // Looked up with at(), which throws for a kind not listed here, so a new stored type needs its
    // name added.
    static const std::map<QivOptionKind, std::string> kTypeNames = {
        {QivOptionKind::Int, "int"},       {QivOptionKind::Byte, "byte"}, {QivOptionKind::Color, "colour"},
        {QivOptionKind::Double, "double"}, {QivOptionKind::Wide, "wide"}, {QivOptionKind::Ansi, "text"}};
    std::string expected;
    for (const QivOptionField& f : QivOptionFields()) {
        if (!IsConfigSetting(f))
            continue;
        std::string value;
        // Stored selects the type name in the expected line, while Kind mostly decides how the
        // value is written as text. 1.75 is spelled out because std::to_string would give
        // 1.750000. Colours are cast to 32 signed bits, as the decoder sees them: 0xFF000005 is
        // expected as -16777211 and not as 4278190085.
        if (f.Stored == QivOptionKind::Double)
            value = "1.75";
        else if (f.Kind == QivOptionKind::Wide)
            value = Utf8(saved.GetWide(f.Id).View());
        else if (f.Kind == QivOptionKind::Ansi)
            value = Utf8(QivWideString::FromAnsiString(saved.GetAnsi(f.Id)).View());
        else
            value = std::to_string(f.Kind == QivOptionKind::Color ? int64_t(int32_t(saved.GetInt(f.Id)))
                                                                  : saved.GetInt(f.Id));
        expected += std::to_string(f.FileId) + " " + kTypeNames.at(f.Stored) + " " + value + "\n";
    }
    // Values that do not come from the loop over the option rows: among them are the code page,
    // state and width that Save fills in, and the page count and size set above.
    expected += "22 int 910\n3 int 1251\n32 int 2\n35 int 700\n104 int 1\n98 int 101\n103 int 2501\n";
    testsupport::WriteAll(dir / "expected.txt", expected);
    // The output has to be exactly OK and a newline. Whatever else the script prints shows up in
    // the failed comparison.
    const Bytes out = testsupport::Capture("/usr/bin/python3 " + std::string(QIV_SOURCE_DIR) +
                                           "/tests/app/data/config_decode.py " + Cfg() + " " + (dir / "expected.txt"));
    EXPECT_EQ(std::string(out.begin(), out.end()), "OK\n");
}

TEST_F(GlobalConfigFiles, ClampsApplyToCraftedValues) {
    // The tree is sealed and written directly, because the values are meant to reach the loader
    // without passing through a normal save. IDs left out of it are simply absent from the file.
    QivOpt tree;
    tree.SetChildInt(29, 11);      // past the disk-cache list
    tree.SetChildInt(263, 7);      // text formats of 2 or more
    // As a byte -3 is 253, which is above 1 and therefore ends as 1. A check for large values made
    // before the narrowing would have let the negative number through.
    tree.SetChildInt(1287, -3);    // narrowed to a byte, still above 1
    tree.SetChildInt(9, 5);        // past the language list
    // The length is given because a string built from the pointer alone would stop at the zero: 8
    // characters, the zero and 4 more make 13. Loading keeps the part before the zero.
    tree.SetChildTextWide(18, std::u16string(u"last.ibk\0junk", 13));
    ASSERT_TRUE(SaveSealedOptFile(&tree, QivWideString(QString::fromStdString(Cfg()).toStdU16String())));
    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    EXPECT_EQ(config.defaults.DiskCache, 4);
    EXPECT_EQ(config.defaults.ScrollTextFormat, 1);
    EXPECT_EQ(config.defaults.BookTextFormat, 1);
    // Unlike the rows above, an index past the list is not brought to the nearest valid one but
    // becomes -1.
    EXPECT_EQ(config.languageIndex, -1);
    EXPECT_EQ(config.lastBook, QivWideString(u"last.ibk"));
    // The crafted tree has no profile record, which is a different case from an empty one.
    EXPECT_FALSE(config.profilesLoaded);
}

TEST_F(GlobalConfigFiles, NoFileLeavesTheBuiltInValues) {
    GlobalConfig config;
    // False says that no file supplied values; the configuration is still filled and usable, as
    // the checks below show.
    EXPECT_FALSE(Load(config));
    EXPECT_EQ(config.placement.state, 0);
    EXPECT_EQ(config.placement.width, 640);
    EXPECT_EQ(config.placement.height, 480);
    EXPECT_EQ(config.defaults.PropFontSize, 26);
    EXPECT_EQ(config.shortcuts.reader, DefaultReaderShortcuts);
    // A missing file does not count as a damaged one.
    EXPECT_TRUE(config.setAside.empty());
}

TEST_F(GlobalConfigFiles, ADamagedCurrentCopyIsSetAsideAndTheOldOneUsed) {
    SaveFixSize(11);
    SaveFixSize(22);  // Global.cfg 22, GlobalOld.cfg 11
    Bytes bad = testsupport::ReadAll(Cfg());
    // One byte in the middle changes and the length stays, so the size gives no hint of the
    // damage. XOR with a non-zero value is certain to alter the byte.
    bad[bad.size() / 2] ^= 0x55;
    testsupport::WriteAll(Cfg(), bad);

    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    EXPECT_EQ(config.defaults.FixFontSize, 11);
    ASSERT_EQ(config.setAside.size(), 1u);
    EXPECT_EQ(testsupport::ReadAll(Cfg() + ".bad"), bad) << "kept byte for byte";
    EXPECT_FALSE(fs::exists(Cfg()));

    // Setting the damaged file aside has left no Global.cfg, so this save has nothing to rotate:
    // 33 becomes the current copy and GlobalOld.cfg keeps 11.
    SaveFixSize(33);
    EXPECT_EQ(FixSizeIn(Cfg()), 33);
    EXPECT_EQ(FixSizeIn(Old()), 11) << "the good copy is never rotated away by the damaged one";
    EXPECT_EQ(testsupport::ReadAll(Cfg() + ".bad"), bad);
    GlobalConfig again;
    ASSERT_TRUE(Load(again));
    EXPECT_TRUE(again.setAside.empty()) << "the user is told once";
}

TEST_F(GlobalConfigFiles, BothCopiesDamagedGiveTheDefaults) {
    testsupport::WriteAll(Cfg(), Bytes(40, 0x11));
    testsupport::WriteAll(Old(), Bytes(5, 0x22));  // shorter than a seal
    // The result is false, as with no files at all; only setAside tells the two situations apart.
    GlobalConfig config;
    EXPECT_FALSE(Load(config));
    EXPECT_EQ(config.setAside.size(), 2u);
    EXPECT_EQ(config.defaults.FixFontSize, 12);
    EXPECT_EQ(testsupport::ReadAll(Old() + ".bad"), Bytes(5, 0x22));
}

TEST_F(GlobalConfigFiles, AStaleTemporaryFileIsIgnoredAndReplaced) {
    SaveFixSize(14);
    // Stands for a save that stopped before its rename. Loading must neither read it nor count it
    // as damage, and the next save must be able to write over it.
    testsupport::WriteAll(Tmp(), Bytes(100, 0x33));
    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    EXPECT_EQ(config.defaults.FixFontSize, 14);
    SaveFixSize(15);
    EXPECT_FALSE(fs::exists(Tmp()));
    EXPECT_EQ(FixSizeIn(Cfg()), 15);
    EXPECT_EQ(FixSizeIn(Old()), 14);
}

// Recipe of the older form: root { 6 = "old.ibk" (8-bit) ; 517 = 30 (one byte) }, 16-bit IDs
// and lengths, sealed under the older seed.
TEST_F(GlobalConfigFiles, AnOlderFormFileIsConvertedIntoANewFile) {
    // Numbers are stored low byte first: 0x05, 0x02 is 0x0205, or 517, followed by the length 1
    // and the value 30. Each record closes with 0xFFFF, and the last pair closes the root.
    const Bytes older{0x00, 0x00, 0x00, 0x00,                                               //
                      0x06, 0x00, 0x07, 0x00, 'o', 'l', 'd', '.', 'i', 'b', 'k', 0xFF, 0xFF,  //
                      0x05, 0x02, 0x01, 0x00, 30, 0xFF, 0xFF,                                //
                      0xFF, 0xFF};
    {
        QivFile f;
        f.Attach(platform::CreateFileTruncating(Cfg()), 16, 2);
        f.Write(older.data(), int(older.size()), 0);
        // The digest is taken over the content, from 0 to older.size(), so the content has to be
        // written before it.
        f.WriteDigest(kSealedOptDigestSize, 1, kOptionFileSeedOlder, 0, int64_t(older.size()));
        f.Close();
    }
    struct stat before{};
    ASSERT_EQ(stat(Cfg().c_str(), &before), 0);
    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    EXPECT_EQ(config.defaults.PropFontSize, 30);
    EXPECT_TRUE(config.lastBook.IsEmpty()) << "ID 6 is emptied by the conversion";
    struct stat after{};
    ASSERT_EQ(stat(Cfg().c_str(), &after), 0);
    // The new file is created while the old one still exists, so the two cannot share an inode
    // number; rewriting in place would have kept it.
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one";
    QivOpt tree;
    QivFile file;
    file.Attach(platform::OpenFileExisting(Cfg(), false), 16, 2);
    // The form is read straight from the file, since another LoadGlobalConfig would not show
    // whether the conversion had reached the disk.
    EXPECT_EQ(ReadSealedOptForm(&tree, &file), SealedOptForm::Current);
    // The fallback "x" tells an ID that is present but empty from one that is missing.
    EXPECT_EQ(tree.GetChildTextAnsi(6, "x"), "");
}

TEST_F(GlobalConfigFiles, ASaveKilledAtRandomLeavesAWholeConfiguration) {
    // Gives the first round a whole configuration to load even if the child is killed before it
    // finishes a save.
    SaveFixSize(1);
    // The fixed seed repeats the same delays in each run, though where in a save the kill lands
    // still depends on timing.
    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child never leaves this loop, so it cannot return into the test runner; only the
            // signal ends it.
            for (int32_t size = 2;; ++size)
                SaveFixSize(size);
        }
        ASSERT_GT(pid, 0);
        // Waits between 2,000 and 41,999 microseconds, to catch the child at different points of
        // its saves.
        usleep(useconds_t(2000 + random() % 40000));
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting also makes sure that the child is gone, so nothing writes to the folder during
        // the load.
        waitpid(pid, &status, 0);
        GlobalConfig config;
        ASSERT_TRUE(Load(config)) << "round " << round;
        // Which size was saved last is unknown; what matters is that one of the saved sizes comes
        // back.
        EXPECT_GE(config.defaults.FixFontSize, 1);
        EXPECT_TRUE(config.setAside.empty()) << "round " << round << ": no copy was ever damaged";
    }
}

// A save that fails is given up and reported with the file it was for; the program goes on and
// the configuration in force stays whole.
TEST_F(GlobalConfigFiles, AFailingSaveIsReportedAndLeavesTheFiles) {
    // Two saves, so that both copies exist with known contents: 8 in Global.cfg and 7 in
    // GlobalOld.cfg.
    EXPECT_FALSE(SaveFixSize(7));
    EXPECT_FALSE(SaveFixSize(8));
    const Bytes cfg = testsupport::ReadAll(Cfg());
    const Bytes old = testsupport::ReadAll(Old());
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas below convert to only because they capture
        // nothing; hence the fixture comes as an argument.
        void (*prepare)(const GlobalConfigFiles&);
    };
    // A folder cannot be opened for writing as a file, so the save fails at its first step.
    const auto tmpIsFolder = [](const GlobalConfigFiles& t) { fs::create_directory(t.Tmp()); };
    // A file cannot be renamed onto a folder, so rotating the current copy is refused. The file
    // inside keeps the folder from being removed as an empty one.
    const auto renameRefused = [](const GlobalConfigFiles& t) {
        fs::remove(t.Old());
        fs::create_directory(t.Old());
        testsupport::WriteAll(t.Old() + "/keep", "x");
    };
    for (const Case& c : {Case{"Global.tmp is a folder", tmpIsFolder}, Case{"a rename refused", renameRefused}}) {
        c.prepare(*this);
        const std::optional<SaveFailure> failure = SaveFixSize(99);
        ASSERT_TRUE(failure) << c.name;
        // The failure names Global.cfg, the file being saved, though the obstacle is at another
        // path.
        EXPECT_EQ(Utf8(failure->path.View()), Cfg()) << c.name;
        EXPECT_EQ(testsupport::ReadAll(Cfg()), cfg) << c.name;
        GlobalConfig config;
        ASSERT_TRUE(Load(config)) << c.name;
        EXPECT_EQ(config.defaults.FixFontSize, 8) << c.name;
        // Restores the starting state for the next case. remove_all is used because either path
        // may now be a folder with content.
        fs::remove_all(Tmp());
        fs::remove_all(Old());
        testsupport::WriteAll(Old(), old);
    }
}

// A books folder that refuses new files: the save fails with that cause and leaves both copies
// and no "Global.tmp"; once the folder can be written, the next save goes through.
TEST_F(GlobalConfigFiles, AReadOnlyFolderKeepsTheOldCopyUntilItCanBeWritten) {
    EXPECT_FALSE(SaveFixSize(7));
    EXPECT_FALSE(SaveFixSize(8));
    const Bytes cfg = testsupport::ReadAll(Cfg());
    const Bytes old = testsupport::ReadAll(Old());
    // Runs in a child process, so that giving up file access rights and leaving early do not
    // affect the test runner.
    const apptest::ChildEnd end = apptest::RunInChild([this, &cfg, &old] {
        int step = 0;
        // The exit code carries the number of the check that failed: 12 means the second one, on
        // the reported path and cause.
        const auto check = [&](bool ok) {
            ++step;
            if (!ok)
                std::_Exit(10 + step);
        };
        check(testsupport::DropFileAccessOverride());
        // Without write permission no entry of the folder can be created, renamed or removed,
        // while the files in it stay readable.
        fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
        const std::optional<SaveFailure> failure = SaveFixSize(99);
        check(failure && Utf8(failure->path.View()) == Cfg() && failure->cause == EACCES);
        check(testsupport::ReadAll(Cfg()) == cfg && testsupport::ReadAll(Old()) == old);
        check(!fs::exists(Tmp()));
        fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
        check(!SaveFixSize(100));
        // A normal rotation follows: the bytes that held size 8 are now the old copy, and the
        // failed save of 99 has left no trace.
        check(FixSizeIn(Cfg()) == 100 && testsupport::ReadAll(Old()) == cfg);
        // std::_Exit runs no destructors, so the child's copy of the fixture does not remove the
        // folder that the parent still uses.
        std::_Exit(0);
    });
    // Repeated in the parent because a child that stopped early leaves the folder read-only, and
    // its files could then not be deleted.
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.boxText, "") << "nothing ends the program";
}

TEST_F(GlobalConfigFiles, NothingIsSavedUnderTheNoSaveFlagOrAfterTheLibraryShutDown) {
    NoSaveFlag = true;
    SaveFixSize(5);
    EXPECT_FALSE(fs::exists(Cfg()));
    // Cleared again, so that the second half depends on the library's shutdown alone.
    NoSaveFlag = false;
    apptest::FakeLibraryWindow library;
    library.shutdown = true;
    QivOptions options = WithFixSize(5);
    Save(options, &library);
    EXPECT_FALSE(fs::exists(Cfg()));
}

// ---- profiles, shortcuts, the library window ------------------------------------------------

TEST_F(GlobalConfigFiles, ProfilesAndShortcutsComeBackAndUnknownShortcutIdsAreIgnored) {
    profiles.FindOrAddChild(3)->SetTextAnsi("mine");
    // Entries 33 and 49 are the last of their tables: 34 reader and 50 library actions with two
    // codes each make the 168 children counted below.
    shortcuts.reader[33] = {0x4042, 0x2041};
    shortcuts.library[49] = {0x8058, 0};
    SaveFixSize(12);
    // Children beyond both tables, written by hand.
    QivOpt tree;
    ASSERT_TRUE(LoadSealedOptFile(&tree, QivWideString(QString::fromStdString(Cfg()).toStdU16String())));
    QivOpt* record = tree.FindChild(kCfgShortcuts);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ChildCount(), 168);
    // 1092 is 1024 + 2 × 34, the first ID past the reader's codes. These IDs must change neither
    // table.
    for (uint32_t id : {1092u, 1093u, 1254u, 1255u})
        record->SetChildInt(id, 0x4051);
    record->SetChildInt(1024, 0x4051);  // reader action 0, first code
    ASSERT_TRUE(SaveSealedOptFile(&tree, QivWideString(QString::fromStdString(Cfg()).toStdU16String())));

    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    EXPECT_TRUE(config.profilesLoaded);
    EXPECT_EQ(config.profiles.ChildCount(), 1);
    // Starts from the default tables, so the comparison also shows that no other entry was
    // touched.
    ShortcutTables want;
    want.reader[33] = {0x4042, 0x2041};
    want.library[49] = {0x8058, 0};
    want.reader[0].first = 0x4051;
    EXPECT_EQ(config.shortcuts.reader, want.reader);
    EXPECT_EQ(config.shortcuts.library, want.library);
}

TEST_F(GlobalConfigFiles, AnEmptyProfileRecordAddsNoBuiltInProfile) {
    SaveFixSize(12);  // an empty profile store is written as an empty record 2304
    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    // A record that is present but empty counts as loaded; otherwise a user who had deleted all
    // profiles would get some back.
    EXPECT_TRUE(config.profilesLoaded);
    EXPECT_EQ(config.profiles.ChildCount(), 0);
}

TEST(BuiltInProfiles, AreExactlyOneToEightTenAndEleven) {
    QivOpt store;
    AddBuiltInProfiles(store);
    std::vector<uint32_t> ids;
    // Collected in the order of the store, so the comparison covers the order as well as the gap
    // at 9.
    for (QivOpt* p = store.FirstChild(); p; p = store.NextChild(p))
        ids.push_back(p->Id());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11}));
    const QivOpt* defaults = store.FindChild(6);
    EXPECT_EQ(defaults->GetChildInt(516, 0), 0x533F00);
    EXPECT_EQ(defaults->GetChildInt(772, 0), 0x4A3800);
    // Their first letters in the font colours, as the settings' defaults, not in white.
    EXPECT_EQ(defaults->GetChildInt(545, 0), 0x533F00);
    EXPECT_EQ(defaults->GetChildInt(801, 0), 0x4A3800);
    EXPECT_EQ(store.FindChild(1)->GetChildInt(545, 0), 0x008000);
    EXPECT_EQ(QivWideString::FromAnsiString(defaults->GetTextAnsi()), QivWideString(u"Цвета Lumivexaranthos по умолчанию"));
    // This profile holds a single value, under the ID that the conversion test loads as
    // PropFontSize.
    EXPECT_EQ(store.FindChild(10)->ChildCount(), 1);
    EXPECT_EQ(store.FindChild(10)->GetChildInt(517, 0), 28);
}

TEST(BuiltInShortcuts, NoCodeRepeatsWithinATable) {
    // A multiset keeps repeated codes and a set drops them, so equal sizes below mean that nothing
    // repeats. Zero marks an unused slot and is skipped. The tables are counted apart, since one
    // code may serve in both.
    std::multiset<uint16_t> reader, library;
    for (const ShortcutEntry& e : DefaultReaderShortcuts)
        for (uint16_t c : {e.first, e.second})
            if (c)
                reader.insert(c);
    for (const ShortcutEntry& e : DefaultLibraryShortcuts)
        for (uint16_t c : {e.first, e.second})
            if (c)
                library.insert(c);
    EXPECT_EQ(std::set<uint16_t>(reader.begin(), reader.end()).size(), reader.size());
    EXPECT_EQ(std::set<uint16_t>(library.begin(), library.end()).size(), library.size());
    EXPECT_EQ(DefaultReaderShortcuts[14].first, 0x4024);  // Ctrl+Home
    EXPECT_EQ(DefaultLibraryShortcuts[31].first, 0x8058);  // Alt+X
}

TEST(LibraryWindowAtFirstShowing, PlacementIsHeldToTheScreen) {
    struct Case {
        const char* name;
        std::vector<uint8_t> placement;  // empty: no record 2312
        int32_t left, top, width, height;
    };
    // Writes each number low byte first, as the record holds it: 300 becomes 0x2C, 0x01.
    const auto le = [](std::initializer_list<uint16_t> v) {
        std::vector<uint8_t> out;
        for (uint16_t x : v) {
            out.push_back(uint8_t(x));
            out.push_back(uint8_t(x >> 8));
        }
        return out;
    };
    // Size is settled before place. A width of 5000 is cut to 1024, which moves the left edge from
    // 50 to 0. At 1000 a window 300 wide would pass the right edge, so it moves to 1024 - 300 =
    // 724, and the top to 768 - 200 = 568. The lone byte 5 is padded with zeros, and the zero
    // sizes rise to the minimum of 100 by 80. Negative places stay as they are. Without a record,
    // 800 by 600 is centred at (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
    const Case cases[] = {
        {"inside", le({10, 20, 300, 200}), 10, 20, 300, 200},
        {"wider than the screen", le({50, 0, 5000, 200}), 0, 0, 1024, 200},
        {"below the minimum", le({0, 0, 10, 10}), 0, 0, 100, 80},
        {"off the right edge", le({1000, 700, 300, 200}), 724, 568, 300, 200},
        {"short value padded", {0x05}, 5, 0, 100, 80},
        {"left of and above the screen", le({uint16_t(-40), uint16_t(-12), 300, 200}), -40, -12, 300, 200},
        {"none: centred", {}, 112, 84, 800, 600},
    };
    for (const Case& c : cases) {
        GlobalConfig config;
        if (!c.placement.empty())
            config.store.SetChildBinary(kCfgLibraryPlacement, c.placement.data(), uint32_t(c.placement.size()));
        apptest::FakeLibraryWindow window;
        window.values.minWidth = 100;
        window.values.minHeight = 80;
        apptest::FakeImportWindow import;
        QivOptions options;
        ConfigLimits limits;
        limits.screenWidth = 1024;
        limits.screenHeight = 768;
        PlaceLibraryWindow(config, window, import, options, limits);
        const LibraryWindowValues& v = window.values;
        EXPECT_EQ(v.left, c.left) << c.name;
        EXPECT_EQ(v.top, c.top) << c.name;
        EXPECT_EQ(v.width, c.width) << c.name;
        EXPECT_EQ(v.height, c.height) << c.name;
        EXPECT_EQ(v.placementStored, c.placement.empty() ? 0 : 1)
            << c.name << ": without a placement the window centres itself on its screen";
        EXPECT_EQ(window.library.libraryOptions.GetChildInt(1, 0), 1) << "the import's defaults fill the options";
    }
}

// A window on a screen left of or above the main one comes back there, and the stored bytes are
// the 16-bit two's complement of its place, as any reader of the record expects them.
TEST_F(GlobalConfigFiles, ANegativeLibraryPlaceRoundTrips) {
    apptest::FakeLibraryWindow window;
    window.values.left = -300;
    window.values.top = -2;
    window.values.width = 700;
    window.values.height = 500;
    QivOptions options;
    Save(options, &window);

    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    const QivOpt* stored = config.store.FindChild(kCfgLibraryPlacement);
    ASSERT_NE(stored, nullptr);
    // Checked with ASSERT because the next line reads eight bytes from the value.
    ASSERT_EQ(stored->ValueLength(), 8u);
    const std::vector<uint8_t> bytes(stored->Value(), stored->Value() + 8);
    // -300 is 65236 as an unsigned 16-bit number, 0xFED4, stored as 0xD4, 0xFE; -2 is 0xFFFE. The
    // sizes follow as 700 = 0x02BC and 500 = 0x01F4.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xD4, 0xFE, 0xFE, 0xFF, 0xBC, 0x02, 0xF4, 0x01}));
    apptest::FakeLibraryWindow restored;
    apptest::FakeImportWindow import;
    PlaceLibraryWindow(config, restored, import, options, ConfigLimits{1920, 1080});
    EXPECT_EQ(restored.values.left, -300);
    EXPECT_EQ(restored.values.top, -2);
    EXPECT_EQ(restored.values.width, 700);
    EXPECT_EQ(restored.values.height, 500);
}

TEST_F(GlobalConfigFiles, LibraryValuesAndBookListRoundTrip) {
    apptest::FakeLibraryWindow window;
    // Filled by position, so a change in the order of the members of LibraryWindowValues would
    // shift these values without a word from the compiler where the types fit.
    window.values = {5, 6, 640, 400, 0, 0, 2, 250, 90, 3, QivWideString(u"Автор"), QivWideString(u"b"), 1, 4, 1};
    window.expanded.SetChildTextWide(0, u"Раздел");
    window.library.libraryOptions.SetChildInt(36, 5);
    QivLibraryCollection own{&window.library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryCollection mounted{&window.library, QivLibraryCollection::kMountedFolder, u"Other"};
    // Constructing a file with the library is enough to put it in the book list; nothing else adds
    // it. The order of construction gives the positions 0, 1 and 2 used as IDs below.
    new QivLibraryFile(&window.library, nullptr, &own, "", QivWideString(u"/x/first.ibk"));
    new QivLibraryFile(&window.library, nullptr, &mounted, "", QivWideString(u"/y/skipped.ibk"));
    new QivLibraryFile(&window.library, nullptr, &own, "", QivWideString(u"/x/third.ibk"));
    QivOptions options = WithFixSize(12);
    options.DeleteToRecycleBin = 0;
    Save(options, &window);

    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    const QivOpt* list = config.store.FindChild(kCfgBookList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ChildCount(), 2);
    EXPECT_EQ(list->GetChildText(0, QivWideString()), QivWideString(u"first.ibk"));
    EXPECT_EQ(list->FindChild(1), nullptr) << "books of other collections leave a gap";
    EXPECT_EQ(list->GetChildText(2, QivWideString()), QivWideString(u"third.ibk"));

    apptest::FakeLibraryWindow restored;
    QivOptions live;
    // Set to the opposite of the saved value, so that the 0 found later must have come from the
    // store.
    live.DeleteToRecycleBin = 1;
    // The view is restored in two calls: this one brings back the tree, sorting, expanded nodes
    // and recycle-bin choice, and PlaceLibraryWindow the place, panel width, window state and
    // library options.
    RestoreLibraryView(config.store, restored, live);
    EXPECT_EQ(restored.values.treeKind, 3);
    EXPECT_EQ(restored.values.treeFirst, QivWideString(u"Автор"));
    EXPECT_EQ(restored.values.sortColumn, 4);
    EXPECT_EQ(restored.values.sortDescending, 1);
    EXPECT_EQ(live.DeleteToRecycleBin, 0);
    EXPECT_EQ(restored.expanded.GetChildTextWide(0, u""), u"Раздел");
    apptest::FakeImportWindow import;
    PlaceLibraryWindow(config, restored, import, live, ConfigLimits{1920, 1080});
    EXPECT_EQ(restored.values.panelLeftWidth, 250);
    EXPECT_EQ(restored.values.windowState, 2);
    EXPECT_EQ(restored.values.left, 5);
    EXPECT_EQ(restored.library.libraryOptions.GetChildInt(36, 0), 5);
}

// A configuration with a book list, its catalogue records and preview paragraphs, as the save
// writes it: loading it and writing the store back, and loading the books from its list into a
// catalogue and saving that, give the file's bytes again.
TEST_F(GlobalConfigFiles, LoadedConfigurationAndCatalogueSaveByteForByte) {
    apptest::FakeLibraryWindow window;
    window.values = {5, 6, 640, 400, 0, 0, 2, 250, 90, 3, QivWideString(u"Автор"), QivWideString(u"b"), 1, 4, 1};
    window.expanded.SetChildTextWide(0, u"Раздел");
    QivLibraryCollection own{&window.library, QivLibraryCollection::kOwnLibrary, u"Library"};
    for (int i = 0; i < 60; ++i) {
        QivOpt record;
        record.SetChildInt(0, 100000 + i);
        // Runs from 0 to 59 × 7919 = 467221, so numbers of different byte lengths occur in the
        // file.
        record.SetChildInt(4, i * 7919);
        if (i % 9 != 0) {  // some books have no author and title, but paragraphs
            record.SetChildTextWide(33, u"Автор " + std::u16string(size_t(i % 4 + 1), u'ж'));
            record.SetChildTextWide(34, u"Title " + std::u16string(size_t(i % 70 + 1), u't'));
        }
        if (i % 3 == 0)
            record.SetChildTextWide(39, u"Серия " + std::u16string(1, char16_t(u'0' + i % 10)));
        record.SetChildTextAnsi(48, std::to_string(5000 + i));
        record.SetChildTextAnsi(51, "2026-12-12  21:00:00");
        record.SetChildInt(64, i % 101);
        record.SetChildBool(67, i % 9 == 0);
        // Three paragraphs of 80, 160 and 240 characters.
        if (i % 9 == 0)
            for (uint32_t k = 0; k < 3; ++k)
                record.FindOrAddChild(96)->SetChildTextWide(k, std::u16string(80 * (k + 1), u'п'));
        // The letter and digit before the extension make each name unique: book 27 gets b and 1.
        // The varying run of x gives names of different lengths.
        const std::u16string name = u"книга" + std::u16string(size_t(i % 5 + 1), u'x') + char16_t(u'a' + i % 26) +
                                    std::u16string(1, char16_t(u'0' + i / 26)) + u".ibk";
        new QivLibraryFile(&window.library, &record, &own, std::to_string(100000 + i), QivWideString(u"/x/" + name));
    }
    QivOptions options = WithFixSize(12);
    ASSERT_FALSE(Save(options, &window).has_value());
    const Bytes written = testsupport::ReadAll(Cfg());
    // Guards against a comparison that passes because hardly anything was written.
    ASSERT_GT(written.size(), 10000u);

    GlobalConfig config;
    ASSERT_TRUE(Load(config));
    ASSERT_TRUE(WriteGlobalConfigFiles(config.store, Folder()));
    // Compared inside EXPECT_TRUE, so that a mismatch does not print thousands of bytes.
    EXPECT_TRUE(testsupport::ReadAll(Cfg()) == written) << "the store written back as it was loaded";

    GlobalConfig again;
    ASSERT_TRUE(Load(again));
    apptest::FakeLibraryWindow loaded;
    // The window's values and expanded nodes are saved in the same file, so they have to match
    // before the book records can be compared by bytes.
    loaded.values = window.values;
    loaded.expanded.CopyFrom(window.expanded);
    QivLibraryCollection main{&loaded.library, QivLibraryCollection::kOwnLibrary, u"Library"};
    const QivOpt* list = again.store.FindChild(kCfgBookList);
    ASSERT_NE(list, nullptr);
    // Each list entry serves as the record of its book, its own text giving the file name and
    // child 0 the number. Going through the list in order keeps the positions, and so the bytes,
    // the same.
    for (const QivOpt* entry = list->FirstChild(); entry; entry = list->NextChild(entry))
        new QivLibraryFile(&loaded.library, entry, &main, std::to_string(entry->GetChildInt(0, 0)),
                           QivWideString(u"/x/" + entry->GetTextWide()));
    EXPECT_EQ(loaded.library.bookCount, 60);
    ASSERT_FALSE(Save(options, &loaded).has_value());
    EXPECT_TRUE(testsupport::ReadAll(Cfg()) == written) << "the catalogue's records saved again";
}

}  // namespace
