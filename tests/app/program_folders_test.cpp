/*
 * Runs the folder steps of the start-up on throw-away directory trees and checks which paths come
 * out, what is created on disk and which existing files stay as they were. The broader tests build
 * an environment, pass it through Settle with a mode and perhaps switches, then compare the
 * returned paths and the files; the narrower ones call a single step. Where a step may end the
 * process, or file permissions must really bite, the work runs in a child process, and its exit
 * code and box text carry the verdict back. A test makes its own temporary directory, so no state
 * passes from one test to another.
 */
#include "app/program_folders.h"

#include "app/program_state.h"
#include "platform/files.h"
#include "tests/support/fatal_child.h"
#include "tests/support/file_access.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Goes from UTF-8 to UTF-16 through QString, so a name such as "Пётр" reaches the program as four
// units and not as its eight bytes.
QivWideString W(const std::string& utf8) {
    return QivWideString(std::u16string_view(QString::fromStdString(utf8).toStdU16String()));
}

// The way back from W, so that expectations can be written, and failures printed, as ordinary
// strings.
std::string U(const QivWideString& text) {
    return QString::fromStdU16String(std::u16string(text.View())).toStdString();
}

// A program in dir/prog/bin, user data under dir/data, temporary root dir/tmp.
FolderEnvironment EnvironmentIn(const TempDir& dir, const char* logon = "reader") {
    // Making a directory that already exists is not an error, so a test may call this again on the
    // same dir with another logon name.
    fs::create_directories(dir.Path() / "prog/bin");
    // The fields are filled by position: program file, data root, logon name, temporary root. Of
    // these paths just the folder prog/bin exists afterwards. The data and temporary folders are
    // left for the code under test to create, and a test that needs them beforehand makes them
    // itself.
    return {W(dir / "prog/bin/lumivexaranthos"), W(dir / "data"), W(logon), W(dir / "tmp")};
}

// The folder steps of the start-up, as the main window runs them.
ProgramFolders Settle(const FolderEnvironment& env, const StartupSwitches& switches, const ModeSettings& mode) {
    // The order matters. The books folder is chosen from the settled data folders, and it must
    // exist before the old configuration and the old book files can be moved into it.
    ProgramFolders folders = ProgramFolderOf(env);
    SettleDataFolders(folders, env, mode);
    folders.books = ChooseBooksFolder(folders, switches, mode, env);
    EnsureBooksFolder(folders.books);
    MoveOldConfiguration(folders);
    MoveOldBookFiles(folders);
    NameDataSubFolders(folders);
    folders.temporary = MakeTemporaryFolder(env);
    return folders;
}

// Leaving lib out gives the standard folder "Books/" in modes 1 and 2; mode 0 takes its folder
// name from the logon name and ignores lib.
ModeSettings Mode(int mode, const char* lib = "") {
    ModeSettings settings;
    settings.mode = mode;
    settings.lib = W(lib);
    return settings;
}

// Modes 0 and 2 keep everything beside the program, while mode 1 splits it: user data goes below
// the data root and shared data into prog/share. A relative lib is joined to the user data folder,
// so "Library" in mode 1 becomes data/.../Library/. An absolute one is used as it stands and gains
// a final slash if it has none: "elsewhere" ends as "elsewhere/", "abs/" is unchanged.
TEST(ProgramFolders, ThreeModes) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    const std::string prog = dir / "prog/bin/";
    const std::string data = dir / "data/Lumivexaranthos Professional Russian/";
    const std::string share = dir / "prog/share/Lumivexaranthos Professional Russian/";
    // The paths are compared as plain text, so expected folders carry their final slash.
    struct Case {
        ModeSettings mode;
        std::string userData, sharedData, books;
        bool userDataIsProgram;
    };
    const Case cases[] = {
        {Mode(0), prog, prog, prog + "Books-reader/", true},
        {Mode(0, "Ignored"), prog, prog, prog + "Books-reader/", true},
        {Mode(1), data, share, data + "Books/", false},
        {Mode(1, "Library"), data, share, data + "Library/", false},
        {Mode(1, (dir / "elsewhere").c_str()), data, share, dir / "elsewhere/", false},
        {Mode(2), prog, prog, prog + "Books/", true},
        {Mode(2, "Library"), prog, prog, prog + "Library/", true},
        {Mode(2, (dir / "abs/").c_str()), prog, prog, dir / "abs/", true},
    };
    // The cases share one tree, so folders made by an earlier case are still there for the later
    // ones.
    for (const Case& c : cases) {
        const ProgramFolders f = Settle(env, {}, c.mode);
        EXPECT_EQ(U(f.program), prog);
        EXPECT_EQ(U(f.userData), c.userData) << c.mode.mode;
        EXPECT_EQ(U(f.sharedData), c.sharedData) << c.mode.mode;
        EXPECT_EQ(f.userDataIsProgram, c.userDataIsProgram);
        EXPECT_EQ(U(f.books), c.books) << U(c.mode.lib);
        EXPECT_TRUE(fs::is_directory(U(f.books)));
        EXPECT_EQ(U(f.skins), c.sharedData + "Skins/");
        EXPECT_EQ(U(f.scrollSkins), c.sharedData + "SkinsScr/");
        EXPECT_EQ(U(f.dictionaries), c.userData + "SpchDict/");
        EXPECT_TRUE(fs::is_directory(U(f.dictionaries))) << "made for the user";
        EXPECT_EQ(U(f.languages), c.sharedData + "Languages/");
        EXPECT_FALSE(fs::exists(U(f.skins))) << "named, not made";
    }
}

// An installed copy (mode 1) under a prefix nobody may write, started by its user for the first
// time: the dictionary folder is made in the user's data folder with the shipped dictionaries
// (the "*.dic" files) in it, and nothing under the prefix is written or proved writable. A
// second start keeps what the user did to the folder.
TEST(ProgramFolders, AnInstalledCopyMakesTheDictionaryFolderForItsUser) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    const fs::path share = dir.Path() / "prog/share/Lumivexaranthos Professional Russian";
    const fs::path shipped = share / "SpchDict";
    const std::vector<fs::path> prefix = {share, shipped, dir.Path() / "prog/bin"};
    fs::create_directories(shipped);
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // two bytes of byte order mark and three UTF-16 characters make 8. The literal is split after
    // \xFE because the letter a is a hexadecimal digit and would be read as part of the escape.
    testsupport::WriteAll(shipped / "Names.dic", std::string("\xFF\xFE" "a\0=\0A\0", 8));
    testsupport::WriteAll(shipped / "Notes.txt", "not a dictionary");
    const fs::path dictionaries = dir.Path() / "data/Lumivexaranthos Professional Russian/SpchDict";
    // Read and execute let the folders be listed and entered but not changed. This has to come
    // after the files above are written.
    for (const fs::path& p : prefix) fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        // Permission bits do not hold back a privileged process, so the child first drops that
        // override and exits with 102 if it cannot; otherwise the test could pass without proving
        // anything. The separate codes tell the parent which step failed, since a test expectation
        // inside a child process would not be counted there.
        const apptest::ChildEnd end = apptest::RunInChild([&] {
            if (!testsupport::DropFileAccessOverride())
                std::_Exit(102);
            const ProgramFolders f = Settle(env, {}, Mode(1));
            if (U(f.dictionaries) != dictionaries.string() + "/")
                std::_Exit(103);
        });
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(end.boxText, "");
        // One comparison serves both passes. In the first, the file must have been copied; it is
        // deleted at the end of that pass, so in the second it must still be gone.
        EXPECT_EQ(start == 0, fs::exists(dictionaries / "Names.dic")) << "copied only into a new folder";
        EXPECT_FALSE(fs::exists(dictionaries / "Notes.txt"));
        // In the second pass there is nothing to delete, which fs::remove reports by its result
        // and not as an error.
        fs::remove(dictionaries / "Names.dic");  // the user's own choice
    }
    EXPECT_EQ(testsupport::ReadText(shipped / "Names.dic").size(), 8u);
    // Entries can be deleted only from a writable folder, so the rights go back before the tree is
    // cleared away.
    for (const fs::path& p : prefix) fs::permissions(p, fs::perms::owner_all);
}

// A user whose data folder cannot be written (the books elsewhere, given on the command line):
// the shipped dictionary folder is the dictionary folder, only read, and the folder that could
// not be made is named for the dictionary page; the start goes on without a box and writes
// nothing into the data folder or the shipped one.
TEST(ProgramFolders, AReadOnlyDataFolderLeavesTheShippedDictionariesInUse) {
    struct Case {
        const char* name;
        const char* readOnly;  // under dir: the folder the user may not write
    };
    const Case cases[] = {
        {"the data root", "data"},
        {"the program's data folder, its books folder writable", "data/Lumivexaranthos Professional Russian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const FolderEnvironment env = EnvironmentIn(dir);
        const fs::path shipped = dir.Path() / "prog/share/Lumivexaranthos Professional Russian/SpchDict";
        fs::create_directories(shipped);
        testsupport::WriteAll(shipped / "Names.dic", std::string("\xFF\xFE" "a\0=\0A\0", 8));
        const fs::path data = dir.Path() / "data/Lumivexaranthos Professional Russian";
        // With the whole data root read-only no books folder can be made inside it, so one is
        // given by switch. In the other case "Books" is made beforehand and stays writable while
        // its parent is locked, so the dictionary folder is the one thing that cannot be made.
        const bool booksGiven = std::string(c.readOnly) == "data";
        fs::create_directories(booksGiven ? dir.Path() / "data" : data / "Books");
        const fs::path readOnly = dir.Path() / c.readOnly;
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(shipped, fs::perms::owner_read | fs::perms::owner_exec);
        StartupSwitches switches;
        switches.booksPathGiven = booksGiven;
        switches.booksPath = W(dir / "books/");
        const apptest::ChildEnd end = apptest::RunInChild([&] {
            if (!testsupport::DropFileAccessOverride())
                std::_Exit(102);
            const ProgramFolders f = Settle(env, switches, Mode(1));
            if (U(f.dictionaries) != shipped.string() + "/")
                std::_Exit(103);
            // The name reported is the folder wanted in the user's data, while f.dictionaries
            // points at the shipped one in its place.
            if (U(f.dictionariesNotMade) != (data / "SpchDict/").string())
                std::_Exit(104);
        });
        fs::permissions(readOnly, fs::perms::owner_all);
        fs::permissions(shipped, fs::perms::owner_all);
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(end.boxText, "");
        EXPECT_FALSE(fs::exists(data / "SpchDict"));
        EXPECT_FALSE(fs::exists(data / ".SpchDict.copying"));
        // A default directory_iterator is the end position, so the distance is the number of
        // entries, names starting with a dot included.
        EXPECT_EQ(std::distance(fs::directory_iterator(shipped), fs::directory_iterator()), 1) << "only Names.dic";
    }

    // A folder that can be made gives no name.
    TempDir dir;
    const ProgramFolders f = Settle(EnvironmentIn(dir), {}, Mode(1));
    EXPECT_TRUE(f.dictionariesNotMade.IsEmpty());
}

// The first start's copy of the shipped dictionaries cut short, by a kill (one dictionary in
// place, the next one's temporary file left half written) or by a dictionary that could not be
// read: the next start copies what is missing, whole, and removes the kill's temporary file; a
// dictionary the user deletes after that is not copied again.
TEST(ProgramFolders, ACopyOfTheShippedDictionariesCutShortIsFinishedAtTheNextStart) {
    const std::string a("\xFF\xFE" "a\0=\0A\0", 8), b("\xFF\xFE" "b\0=\0B\0", 8), c("\xFF\xFE" "c\0=\0C\0", 8);
    // The kill is staged by laying out the files it would leave; the unreadable dictionary is a
    // real first start that meets a locked file.
    enum class Cut { kKill, kUnreadable };
    for (const Cut cut : {Cut::kKill, Cut::kUnreadable}) {
        SCOPED_TRACE(cut == Cut::kKill ? "killed" : "a dictionary not readable");
        TempDir dir;
        const FolderEnvironment env = EnvironmentIn(dir);
        const fs::path shipped = dir.Path() / "prog/share/Lumivexaranthos Professional Russian/SpchDict";
        fs::create_directories(shipped);
        testsupport::WriteAll(shipped / "A.dic", a);
        testsupport::WriteAll(shipped / "B.dic", b);
        testsupport::WriteAll(shipped / "C.dic", c);
        const fs::path data = dir.Path() / "data/Lumivexaranthos Professional Russian";
        const fs::path dictionaries = data / "SpchDict";
        if (cut == Cut::kKill) {
            // What the first start left when it was killed while it copied B.dic.
            fs::create_directories(dictionaries);
            // This empty file beside the folder marks the copy as unfinished. Without it the
            // existing dictionary folder would count as the user's own, and B.dic and C.dic would
            // never arrive.
            testsupport::WriteAll(data / ".SpchDict.copying", "");
            testsupport::WriteAll(dictionaries / "A.dic", a);
            // Three of the eight bytes: a part that must be neither kept nor taken for the
            // dictionary.
            testsupport::WriteAll(dictionaries / ".B.dic.0123456789ab.tmp", b.substr(0, 3));
        } else {
            // With no rights at all the file cannot be opened by the child. The start must still
            // end with 0, having copied A.dic. Nothing is asserted about C.dic, so the test does
            // not depend on the order in which the folder is read.
            fs::permissions(shipped / "B.dic", fs::perms::none);
            const apptest::ChildEnd end = apptest::RunInChild([&] {
                if (!testsupport::DropFileAccessOverride())
                    std::_Exit(102);
                Settle(env, {}, Mode(1));
            });
            // The next start has to be able to read B.dic, or it could not finish the copy.
            fs::permissions(shipped / "B.dic", fs::perms::owner_read | fs::perms::owner_write);
            ASSERT_EQ(end.exitCode, 0);
            ASSERT_TRUE(fs::exists(dictionaries / "A.dic"));
            ASSERT_FALSE(fs::exists(dictionaries / "B.dic"));
        }

        Settle(env, {}, Mode(1));
        // A missing file gives a marker text, so the comparison fails with a clear message and no
        // absent file is read.
        const auto read = [&](const char* name) {
            return fs::exists(dictionaries / name) ? testsupport::ReadText(dictionaries / name) : "(missing)";
        };
        EXPECT_EQ(read("A.dic"), a);
        EXPECT_EQ(read("B.dic"), b);
        EXPECT_EQ(read("C.dic"), c);
        // Three entries are the three dictionaries; a leftover temporary file would make it four.
        EXPECT_EQ(std::distance(fs::directory_iterator(dictionaries), fs::directory_iterator()), 3)
            << "no temporary file left";
        EXPECT_FALSE(fs::exists(data / ".SpchDict.copying"));

        // The mark is gone by now, so the copy counts as complete and a missing dictionary is left
        // missing.
        fs::remove(dictionaries / "B.dic");  // the user's own choice
        Settle(env, {}, Mode(1));
        EXPECT_FALSE(fs::exists(dictionaries / "B.dic"));
    }
}

// By mode and lib alone the folder would be prog/bin/Library/. The given one does not exist yet,
// nor does its parent.
TEST(ProgramFolders, CommandLineBooksFolderWinsOverTheMode) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    StartupSwitches switches;
    switches.booksPathGiven = true;
    switches.booksPath = W(dir / "given/deep/");
    const ProgramFolders f = Settle(env, switches, Mode(2, "Library"));
    EXPECT_EQ(U(f.books), dir / "given/deep/");
    EXPECT_TRUE(fs::is_directory(dir / "given/deep")) << "made with its parents";
}

TEST(ProgramFolders, LogonNameBecomesAFolderName) {
    TempDir dir;
    struct Case {
        const char* logon;
        const char* books;
    };
    const Case cases[] = {
        {"a/b", "Books-ab/"},
        {" \tann\\lee ", "Books-ann_lee/"},
        {"a*b:c<d>e?f|g\"h@i", "Books-abcdefghi/"},
        {"*/:?", "Books/"},
        {"", "Books/"},
        {"Пётр", "Books-Пётр/"},
    };
    for (const Case& c : cases) {
        const FolderEnvironment env = EnvironmentIn(dir, c.logon);
        const ProgramFolders f = ProgramFolderOf(env);
        EXPECT_EQ(U(ChooseBooksFolder(f, {}, Mode(0), env)), dir / "prog/bin/" + c.books) << c.logon;
    }
}

TEST(ProgramFolders, TemporaryFolderTakesTheNextFreeNumberPrivately) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    fs::create_directories(dir / "tmp");
    // Number 0 is taken by a file and number 1 by a folder that is not empty, so the first free
    // number is 2.
    testsupport::WriteAll(dir / "tmp/Lumivex-0", "a file");
    fs::create_directory(dir / "tmp/Lumivex-1");
    testsupport::WriteAll(dir / "tmp/Lumivex-1/member.txt", "left by an import");
    const QivWideString first = MakeTemporaryFolder(env);
    EXPECT_EQ(U(first), dir / "tmp/Lumivex-2/");
    // The word struct is needed because a function has the same name.
    struct stat st;
    ASSERT_EQ(stat((dir / "tmp/Lumivex-2").c_str(), &st), 0);
    // The mask removes the file type bits; 0700 leaves the folder to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Lumivex-2 is empty, but it is still in use by this process, so it must not be cleared away
    // as a leftover and the next call moves on to 3.
    EXPECT_EQ(U(MakeTemporaryFolder(env)), dir / "tmp/Lumivex-3/") << "a second copy gets its own";
    EXPECT_EQ(testsupport::ReadText(dir / "tmp/Lumivex-0"), "a file");
}

// A copy killed or crashed leaves its temporary folder; the next start removes it when it is
// empty, and nothing else of the temporary root.
TEST(ProgramFolders, EmptyTemporaryFoldersOfCopiesNoLongerRunningAreRemoved) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    const fs::path root = dir.Path() / "tmp";
    fs::create_directories(root / "elsewhere");
    fs::create_directory(root / "Lumivex-0");
    fs::create_directory(root / "Lumivex-1");
    testsupport::WriteAll(root / "Lumivex-1/member.txt", "left by an import");
    testsupport::WriteAll(root / "Lumivex-2", "a file");
    // This folder is empty like the leftovers, but it is held as a running copy would hold it, and
    // that alone must save it.
    ASSERT_EQ(platform::MakeHeldFolder(root / "Lumivex-3"), platform::NewFolder::Made) << "a running copy's";
    // The gap before 17 shows that leftovers are found wherever their number lies, not just up to
    // the first unused one. The next names lack a number or differ in case, so they are not the
    // program's to remove.
    fs::create_directory(root / "Lumivex-17");
    fs::create_directory(root / "Lumivex-x");
    fs::create_directory(root / "Lumivex-");
    fs::create_directory(root / "lumivex-4");
    // A link to an empty folder has a matching name but is not a folder itself: neither the link
    // nor its target may go.
    fs::create_directory_symlink(root / "elsewhere", root / "Lumivex-5");
    struct Case {
        const char* name;
        bool stays;
    };
    const Case cases[] = {
        {"Lumivex-1", true},  {"Lumivex-2", true},  {"Lumivex-3", true},  {"Lumivex-17", false},
        {"Lumivex-x", true},  {"Lumivex-", true},   {"lumivex-4", true},  {"Lumivex-5", true},
        {"elsewhere", true},
    };
    // Lumivex-0 is removed as a leftover and then made anew, so it exists afterwards and is
    // checked by this name instead of in the table.
    EXPECT_EQ(U(MakeTemporaryFolder(env)), (root / "Lumivex-0/").string()) << "the name freed is taken again";
    // symlink_status looks at the link itself, where a plain exists would follow it and answer for
    // the target.
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(root / c.name)), c.stays) << c.name;
    EXPECT_EQ(testsupport::ReadText(root / "Lumivex-1/member.txt"), "left by an import");
}

// Three missing levels have to be made before the numbered folder, which starts at 0 in a fresh
// root.
TEST(ProgramFolders, MissingTemporaryRootIsMade) {
    TempDir dir;
    FolderEnvironment env = EnvironmentIn(dir);
    env.temporaryRoot = W(dir / "no/such/tmp");
    EXPECT_EQ(U(MakeTemporaryFolder(env)), dir / "no/such/tmp/Lumivex-0/");
}

// The check runs in the test's own process, so each call must return: ending the program would end
// the test run. The single entry counted is the user's file, which shows that whatever the check
// creates is removed again.
TEST(ProgramFolders, AccessTestNeverTouchesTheUsersFile) {
    TempDir dir;
    testsupport::WriteAll(dir / "Lumivex.tmp", "the user's notes");
    CheckFolderAccess(W(dir.Path().string()));
    EXPECT_EQ(testsupport::ReadText(dir / "Lumivex.tmp"), "the user's notes");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1) << "nothing left";
    CheckFolderAccess(W(dir / "missing"));  // nothing to test
}

// In mode 0 the books folder is prog/bin/Books-reader/, so the file has to leave prog/bin and
// arrive there with its text unchanged.
TEST(ProgramFolders, OldConfigurationMovesIntoTheBooksFolder) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    testsupport::WriteAll(dir / "prog/bin/Global.cfg", "old configuration");
    const ProgramFolders f = Settle(env, {}, Mode(0));
    EXPECT_FALSE(fs::exists(dir / "prog/bin/Global.cfg"));
    EXPECT_EQ(testsupport::ReadText(U(f.books) + "Global.cfg"), "old configuration");
}

TEST(ProgramFolders, NoConfigurationIsDeleted) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    // Both places hold one: each stays as it is.
    fs::create_directories(dir / "prog/bin/Books-reader");
    testsupport::WriteAll(dir / "prog/bin/Global.cfg", "older");
    testsupport::WriteAll(dir / "prog/bin/Books-reader/Global.cfg", "newer");
    Settle(env, {}, Mode(0));
    EXPECT_EQ(testsupport::ReadText(dir / "prog/bin/Global.cfg"), "older");
    EXPECT_EQ(testsupport::ReadText(dir / "prog/bin/Books-reader/Global.cfg"), "newer");

    // One folder for both, spelt another way: the only configuration stays.
    TempDir other;
    const FolderEnvironment env2 = EnvironmentIn(other);
    testsupport::WriteAll(other / "prog/bin/Global.cfg", "the only one");
    StartupSwitches switches;
    switches.booksPathGiven = true;
    // This path leads to prog/bin itself, though its text differs from the program folder's.
    // Comparing the texts would see two folders and try to move the file onto itself. The spelling
    // is kept in f.books as it was given.
    switches.booksPath = W(other / "prog/./bin/../bin/");
    const ProgramFolders f = Settle(env2, switches, Mode(0));
    EXPECT_EQ(testsupport::ReadText(other / "prog/bin/Global.cfg"), "the only one");
    EXPECT_EQ(U(f.books), other / "prog/./bin/../bin/");
}

// Moves go from prog/bin/Books/ to Books-reader/, for files ending in .ibk in either case. A book
// present in both places stays in both, each with its own text, and other files stay behind.
TEST(ProgramFolders, OldBookFilesMoveIntoThePerUserFolder) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    const std::string old = dir / "prog/bin/Books/";
    // A folder with the ending of a book, to show that the name alone is not enough to be moved.
    fs::create_directories(old + "sub.ibk");
    fs::create_directories(dir / "prog/bin/Books-reader");
    testsupport::WriteAll(old + "a.ibk", "book a");
    testsupport::WriteAll(old + "B.IBK", "book b");
    testsupport::WriteAll(old + "c.ibk", "old c");
    testsupport::WriteAll(dir / "prog/bin/Books-reader/c.ibk", "kept c");
    testsupport::WriteAll(old + "notes.txt", "notes");
    Settle(env, {}, Mode(0));
    const std::string books = dir / "prog/bin/Books-reader/";
    EXPECT_EQ(testsupport::ReadText(books + "a.ibk"), "book a");
    EXPECT_EQ(testsupport::ReadText(books + "B.IBK"), "book b");
    EXPECT_EQ(testsupport::ReadText(books + "c.ibk"), "kept c") << "an existing book is never replaced";
    EXPECT_EQ(testsupport::ReadText(old + "c.ibk"), "old c");
    EXPECT_EQ(testsupport::ReadText(old + "notes.txt"), "notes");
    EXPECT_TRUE(fs::is_directory(old + "sub.ibk")) << "folders stay";

    // Emptied of everything, the old folder goes.
    fs::remove(old + "c.ibk");
    fs::remove(old + "notes.txt");
    fs::remove(old + "sub.ibk");
    testsupport::WriteAll(old + "d.ibk", "book d");
    // d.ibk is now the sole entry, so moving it empties the old folder, and an empty one is
    // removed. After the first start it had to stay because of what was left in it.
    Settle(env, {}, Mode(0));
    EXPECT_EQ(testsupport::ReadText(books + "d.ibk"), "book d");
    EXPECT_FALSE(fs::exists(old));
}

// In mode 1 the books lie in the user's data folder, and files beside the program are not touched.
TEST(ProgramFolders, OldBookFilesStayInMode1) {
    TempDir dir;
    const FolderEnvironment env = EnvironmentIn(dir);
    fs::create_directories(dir / "prog/bin/Books");
    testsupport::WriteAll(dir / "prog/bin/Books/a.ibk", "book a");
    Settle(env, {}, Mode(1));
    EXPECT_TRUE(fs::exists(dir / "prog/bin/Books/a.ibk"));
}

// ---- failures, each in a child: the box's text and the exit code ----------------------------

struct FailureCase {
    const char* what;
    std::function<void(const TempDir&)> run;
    std::string message;  // the box's first line
    std::string folder;   // its second line, below dir ("" : as given)
};

TEST(ProgramFolders, FailuresEndTheProgramWithTheirMessage) {
    TempDir dir;
    // A path that runs through a plain file cannot be created by any user, and /proc refuses new
    // folders even to a privileged one, so these cases need no change of rights in the child.
    testsupport::WriteAll(dir / "file", "a file in the way");
    const std::string books = "Can not create directory for the books:";
    const std::string access =
        "Full access rights (Read, Write, Create, Erase, Modify, File-scan) must be granted for the directory:";
    const std::string temporary = "Can not create temporary directory:";
    auto ensure = [](const char* folder) { return [folder](const TempDir&) { EnsureBooksFolder(W(folder)); }; };
    auto ensureBelow = [](const char* name) {
        return [name](const TempDir& d) { EnsureBooksFolder(W(d / name)); };
    };
    // An empty root selects the file in the way below dir. The inner function keeps its own copy
    // of root, as it runs after this call has returned.
    auto temporaryIn = [](std::string root) {
        return [root](const TempDir& d) {
            FolderEnvironment env;
            env.temporaryRoot = W(root.empty() ? d / "file" : root);
            MakeTemporaryFolder(env);
        };
    };
    // A folder that cannot be made and one that exists but cannot be written give different
    // messages: "/proc/qiv-books/" gets the first, "/proc/" the second. The root "/" is expected
    // to give the first although it exists.
    const FailureCase cases[] = {
        {"books under /proc", ensure("/proc/qiv-books/"), books, "/proc/qiv-books/"},
        {"books through a file", ensureBelow("file/books/"), books, dir / "file/books/"},
        {"empty /BOOKS_PATH=", ensure("/"), books, "/"},
        {"books folder not writable", ensure("/proc/"), access, "/proc/"},
        {"dictionary folder not writable", [](const TempDir&) {
             ProgramFolders f;
             f.sharedData = W("/proc/");
             f.dictionaries = W("/proc/");
             CheckFolderAccess(f.dictionaries);
         }, access, "/proc/"},
        {"temporary root under /proc", temporaryIn("/proc"), temporary, "/proc/Lumivex-0/"},
        {"temporary root through a file", temporaryIn(""), temporary, dir / "file/Lumivex-0/"},
        // A "lib" of "Mode.cfg" with a control character names no folder: it is shown, not made.
        {"lib with a control character", [](const TempDir& d) {
             // Mode 1 is used because mode 0 ignores lib. Choosing the folder is enough to end the
             // program, and each control character is shown by its code, so the tab becomes
             // <U+0009>. The literal is split because the b would otherwise join the escape \x01.
             const FolderEnvironment env = EnvironmentIn(d);
             ChooseBooksFolder(ProgramFolderOf(env), {}, Mode(1, "a\x01" "b\tc\x7f"), env);
         }, "The books folder named in \"Mode.cfg\" holds a control character:", "a<U+0001>b<U+0009>c<U+007F>"},
    };
    // A child per case lets the remaining cases run after one has ended its process.
    for (const FailureCase& c : cases) {
        const apptest::ChildEnd end = apptest::RunInChild([&] { c.run(dir); });
        EXPECT_EQ(end.exitCode, kFatalExitCode) << c.what;
        EXPECT_EQ(end.boxText, c.message + "\n" + c.folder) << c.what;
    }
}

// The counterpart of the failures: the same functions on usable folders must leave the exit code 0
// and the box empty.
TEST(ProgramFolders, ProofsThatSucceedShowNothing) {
    TempDir dir;
    const apptest::ChildEnd end = apptest::RunInChild([&] {
        // Where "lib" has no effect (mode 0, a books path given) its characters do not matter.
        const FolderEnvironment program = EnvironmentIn(dir);
        ChooseBooksFolder(ProgramFolderOf(program), {}, Mode(0, "a\x01" "b"), program);
        StartupSwitches switches;
        switches.booksPathGiven = true;
        switches.booksPath = W(dir / "given/");
        ChooseBooksFolder(ProgramFolderOf(program), switches, Mode(1, "a\x01" "b"), program);
        // The folder has to be made first, because the access check passes over a missing folder
        // and would then prove nothing.
        EnsureBooksFolder(W(dir / "books/"));
        CheckFolderAccess(W(dir / "books/"));
        FolderEnvironment env;
        env.temporaryRoot = W(dir.Path().string());
        MakeTemporaryFolder(env);
    });
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.boxText, "");
}

}  // namespace
