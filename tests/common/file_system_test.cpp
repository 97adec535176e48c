/*
 * Checks the file and folder wrappers, the copy functions and the conversion of file stamps to day
 * numbers. Most tests work inside a temporary folder: they act through the wrappers with wide
 * paths and then look at the result through native calls, so an error in the path conversion
 * cannot hide itself. The copy tests check three things together: the result code, the content of
 * the target, and the number of entries left in the folder. Settings shared by the whole process,
 * such as the current folder, environment and file-size limit, are changed for a few calls and
 * then restored.
 */
#include "common/files/file_system.h"

#include "common/files/path_names.h"
#include "tests/support/date_time.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class FileSystem : public ::testing::Test {
protected:
    // The native path of a name below the test folder.
    std::string Native(const std::string& name) const { return dir_ / name; }
    // The same as the program holds it (the test names are ASCII or UTF-8).
    QivWideString Wide(const std::string& name) const { return testsupport::WidePath(Native(name)); }
    void Write(const std::string& name, const std::string& content) const {
        testsupport::WriteAll(Native(name), content);
    }
    std::string Read(const std::string& name) const { return testsupport::ReadText(Native(name)); }
    // Counts direct children only; the iterator leaves out "." and "..", so an empty folder gives
    // 0.
    size_t CountEntries(const std::string& folder = "") const {
        return size_t(std::distance(fs::directory_iterator(Native(folder)), fs::directory_iterator()));
    }
    mode_t Mode(const std::string& name) const {
        // Zeroed first, so a failed stat yields mode 0. The mask 07777 keeps the permission bits
        // and drops the file type.
        struct stat st{};
        stat(Native(name).c_str(), &st);
        return st.st_mode & 07777;
    }
    testsupport::TempDir dir_;
    const std::string root_ = dir_.Path().string();
};

TEST(PlatformFlag, DetectsTheWideCalls) {
    DetectPlatform();
    EXPECT_EQ(PlatformFlag.load(), 1);
}

TEST_F(FileSystem, CreateOpenEraseWithUnicodeNames) {
    QivWideString path = Wide("\xD0\x96\xD1\x83\xD0\xBA.txt");
    int handle = CreateNewFile(path);
    ASSERT_NE(handle, -1);
    platform::WriteFile(handle, "abc", 3);
    platform::CloseFile(handle);
    EXPECT_EQ(Read("\xD0\x96\xD1\x83\xD0\xBA.txt"), "abc");  // UTF-8 on disk

    handle = OpenExistingFile(path, false);
    ASSERT_NE(handle, -1);
    // The handle itself opens without trouble; the lack of write access shows only when writing,
    // as -1.
    EXPECT_EQ(platform::WriteFile(handle, "x", 1), -1);  // read only
    platform::CloseFile(handle);
    EXPECT_TRUE(IsExistingFile(path));
    EXPECT_TRUE(EraseFile(path));
    EXPECT_FALSE(IsExistingFile(path));
    EXPECT_FALSE(EraseFile(path));
    EXPECT_EQ(OpenExistingFile(path, false), -1);
    EXPECT_EQ(OpenExistingFile(path, true), -1);

    std::u16string wide = Wide("w").ToWideString();
    handle = CreateNewFileWide(wide);
    ASSERT_NE(handle, -1);
    platform::CloseFile(handle);
    EXPECT_TRUE(IsExistingFileWide(wide));
    // A missing parent folder makes the plain call fail. CreateNewFileWithFolders, tested further
    // down, is the one that creates parents.
    EXPECT_EQ(CreateNewFile(Wide("missing/f")), -1);
}

// On disk a backslash is an ordinary character in a file name, so checking sub/inner.txt natively
// proves that the wrapper turned it into a separator.
TEST_F(FileSystem, BackslashSeparatesPathsGivenToTheWrappers) {
    ASSERT_TRUE(CreateFolder(Wide("sub")));
    QivWideString path(Wide("sub").ToWideString() + u"\\inner.txt");
    int handle = CreateNewFile(path);
    ASSERT_NE(handle, -1);
    platform::CloseFile(handle);
    EXPECT_TRUE(fs::exists(Native("sub/inner.txt")));
    EXPECT_TRUE(IsExistingFolder(QivWideString(Wide("sub").ToWideString() + u"\\")));
}

TEST_F(FileSystem, OpenForWriteKeepsTheReadOnlyAttribute) {
    Write("ro", "data");
    ASSERT_EQ(chmod(Native("ro").c_str(), 0444), 0);
    ASSERT_NE(GetPathAttributes(Wide("ro")) & platform::kAttrReadOnly, 0u);
    // Opening for writing must succeed although the mode is 0444, and the mode must be back
    // afterwards. Writing two bytes over "data" gives "DAta", which also shows that opening
    // neither cuts the file nor moves to its end.
    int handle = OpenExistingFile(Wide("ro"), true);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(platform::WriteFile(handle, "DA", 2), 2);
    platform::CloseFile(handle);
    EXPECT_EQ(Read("ro"), "DAta");
    EXPECT_EQ(Mode("ro"), 0444u);

    // A hidden file stays hidden: its name is its attribute.
    Write(".hidden", "h");
    handle = OpenExistingFile(Wide(".hidden"), true);
    ASSERT_NE(handle, -1);
    platform::CloseFile(handle);
    EXPECT_EQ(GetPathAttributes(Wide(".hidden")), platform::kAttrHidden);
}

TEST_F(FileSystem, AttributesAndExistence) {
    Write("f", "x");
    ASSERT_TRUE(CreateFolder(Wide("d")));
    struct Case {
        std::string name;
        bool file, folder, path;
    } cases[] = {
        {"f", true, false, true},
        {"d", false, true, true},
        {"d/", false, true, true},
        {"d//", false, true, true},
        {"missing", false, false, false},
    };
    // Trailing separators, even doubled, still name the folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsExistingFile(Wide(c.name)), c.file);
        EXPECT_EQ(IsExistingFileWide(Wide(c.name).ToWideString()), c.file);
        EXPECT_EQ(IsExistingFolder(Wide(c.name)), c.folder);
        EXPECT_EQ(IsExistingFolderWide(Wide(c.name).ToWideString()), c.folder);
        EXPECT_EQ(IsExistingPath(Wide(c.name)), c.path);
    }
    EXPECT_TRUE(IsExistingFolder(QivWideString(u"/")));
    EXPECT_FALSE(IsExistingFile(QivWideString()));
    EXPECT_FALSE(IsExistingFolder(QivWideString()));
    // A missing path gives a value with all bits set, so testing a single attribute bit would
    // wrongly succeed; compare the whole value first.
    EXPECT_EQ(GetPathAttributes(Wide("missing")), 0xFFFFFFFFu);

    EXPECT_TRUE(SetPathAttributes(Wide("f"), platform::kAttrReadOnly));
    EXPECT_EQ(GetPathAttributes(Wide("f")), platform::kAttrReadOnly);
    // Clearing all attributes reads back as kAttrNormal rather than 0, because a file without
    // other attributes reports that one.
    EXPECT_TRUE(SetPathAttributes(Wide("f"), 0));
    EXPECT_EQ(GetPathAttributes(Wide("f")), platform::kAttrNormal);
}

TEST_F(FileSystem, ForceFolders) {
    EXPECT_FALSE(ForceFolders(QivWideString()));

    ASSERT_TRUE(CreateFolder(Wide("a")));
    // A folder that already exists counts as success, unlike with CreateFolder, which refuses the
    // second call in the move test below.
    EXPECT_TRUE(ForceFolders(Wide("a")));
    EXPECT_EQ(CountEntries(), 1u);

    EXPECT_TRUE(ForceFolders(Wide("a/b/c")));
    EXPECT_TRUE(fs::is_directory(Native("a/b/c")));

    // A trailing separator names the same folder: created and reported as done.
    EXPECT_TRUE(ForceFolders(Wide("x/y/")));
    EXPECT_TRUE(fs::is_directory(Native("x/y")));
    // The backslash form needs both rules at once: separators are converted and the trailing one
    // is ignored.
    EXPECT_TRUE(ForceFolders(QivWideString(Wide("p").ToWideString() + u"\\q\\")));
    EXPECT_TRUE(fs::is_directory(Native("p/q")));

    // A file in the way.
    Write("file", "x");
    // A file stands where a folder is needed, so the chain cannot be built and the call reports
    // failure.
    EXPECT_FALSE(ForceFolders(Wide("file/sub")));

    // Relative to the current folder.
    fs::path saved = fs::current_path();
    fs::current_path(root_);
    EXPECT_TRUE(ForceFolders(QivWideString(u"rel/one")));
    fs::current_path(saved);
    EXPECT_TRUE(fs::is_directory(Native("rel/one")));

    int handle = CreateNewFileWithFolders(Wide("deep/er/file.bin"));
    ASSERT_NE(handle, -1);
    platform::CloseFile(handle);
    EXPECT_TRUE(fs::is_regular_file(Native("deep/er/file.bin")));
}

TEST_F(FileSystem, MoveNeverReplacesAndRemoveFolderNeedsEmpty) {
    Write("a", "A");
    Write("b", "B");
    // The target exists, so the move is refused and b keeps its content; the move to the free name
    // c then succeeds.
    EXPECT_FALSE(MoveFileTo(Wide("a"), Wide("b")));
    EXPECT_EQ(Read("b"), "B");
    EXPECT_TRUE(MoveFileTo(Wide("a"), Wide("c")));
    EXPECT_EQ(Read("c"), "A");
    EXPECT_FALSE(IsExistingPath(Wide("a")));

    ASSERT_TRUE(CreateFolder(Wide("d")));
    EXPECT_FALSE(CreateFolder(Wide("d")));
    EXPECT_TRUE(MoveFileTo(Wide("c"), Wide("d/c")));
    // The folder still holds the moved file. Removing it works only once that file is erased.
    EXPECT_FALSE(RemoveFolder(Wide("d")));
    EXPECT_TRUE(EraseFile(Wide("d/c")));
    EXPECT_TRUE(RemoveFolder(Wide("d")));
}

TEST_F(FileSystem, MoveToRecycleBinUsesTheTrash) {
    std::string data = Native("data");
    const char* old = getenv("XDG_DATA_HOME");
    // Copied into a string because setenv may invalidate the pointer from getenv; afterwards the
    // pointer is only compared with null.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    Write("book.ibk", "book");
    bool moved = MoveToRecycleBin(Wide("book.ibk"));
    // Restored before the first assertion, which would otherwise leave the test early with the
    // changed environment still in place.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(moved);
    EXPECT_FALSE(fs::exists(Native("book.ibk")));
    // The layout is that of the desktop trash: the file goes to Trash/files and a record with the
    // suffix .trashinfo to Trash/info.
    EXPECT_EQ(Read("data/Trash/files/book.ibk"), "book");
    EXPECT_TRUE(fs::exists(Native("data/Trash/info/book.ibk.trashinfo")));
}

TEST_F(FileSystem, FullPathProgramAndLibraries) {
    // The path is resolved as text, so /a/b need not exist; "b" and ".." cancel out.
    EXPECT_EQ(GetFullPath(QivWideString(u"/a/b/../c")).ToWideString(), u"/a/c");
    EXPECT_EQ(GetFullPath(QivWideString(u"sub\\..\\x")), GetFullPath(QivWideString(u"x")));
    EXPECT_EQ(GetFullPath(QivWideString(u"x")).View().substr(0, 1), u"/");
    EXPECT_TRUE(GetFullPath(QivWideString()).IsEmpty());

    std::u16string program = GetProgramPathWide();
    // Ties the test to the name of its executable: building it as anything but test_common makes
    // this fail.
    EXPECT_EQ(ExtractNameWide(program), u"test_common");

    Dl_info info{};
    // Asks the loader which file holds an ICU function already in use. That supplies the path of a
    // real library without writing a system-dependent location into the test.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&u_strFromUTF8), &info), 0);
    std::string library = info.dli_fname;
    void* module = LoadLibraryAltPath(QivWideString(std::u16string(library.begin(), library.end())));
    EXPECT_NE(module, nullptr);
    if (module)
        dlclose(module);
    EXPECT_EQ(LoadLibraryAltPath(Wide("missing.so")), nullptr);
    EXPECT_EQ(LoadLibraryAltPath(QivWideString()), nullptr);
}

TEST_F(FileSystem, CopyHandleContents) {
    std::string content(30000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);
    Write("src", content);
    Write("empty", "");

    struct Case {
        const char* source;
        int exponent;
    } cases[] = {{"src", 16}, {"src", 10}, {"src", 0}, {"src", 40}, {"empty", 16}};
    // The result must be the same for third arguments from 0 to 40. All rounds share "dst"; the
    // last one copies an empty source and expects just "head", so CreateNewFile has to drop the
    // longer content of the round before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        int from = OpenExistingFile(Wide(c.source), false);
        int to = CreateNewFile(Wide("dst"));
        platform::WriteFile(to, "head", 4);  // the copy goes to the target's current position
        platform::SeekFile(from, 5, 0);      // and always starts at the source's start
        EXPECT_EQ(CopyHandleContents(from, to, c.exponent), 0);
        platform::CloseFile(from);
        platform::CloseFile(to);
        EXPECT_EQ(Read("dst"), "head" + Read(c.source));
    }

    int from = OpenExistingFile(Wide("src"), false);
    // Result 1 stands for a bad source, 2 for a bad target and 4 for a failed write. The last
    // needs a source with content, since an empty one would give nothing to write.
    EXPECT_EQ(CopyHandleContents(-1, from, 16), 1);
    EXPECT_EQ(CopyHandleContents(from, -1, 16), 2);
    // A target open for reading only: the first write fails.
    int readOnly = OpenExistingFile(Wide("empty"), false);
    EXPECT_EQ(CopyHandleContents(from, readOnly, 16), 4);
    platform::CloseFile(readOnly);
    platform::CloseFile(from);
}

TEST_F(FileSystem, CopyFileToResults) {
    Write("src", "source bytes");
    EXPECT_EQ(CopyFileTo(Wide("src"), Wide("new"), 2), 0);
    EXPECT_EQ(Read("new"), "source bytes");

    Write("old", "previous content that is longer");
    // An unusual mode, so that a target replaced by a freshly made file with default permissions
    // would be noticed.
    ASSERT_EQ(chmod(Native("old").c_str(), 0640), 0);
    EXPECT_EQ(CopyFileTo(Wide("src"), Wide("old"), 16), 0);
    EXPECT_EQ(Read("old"), "source bytes");
    EXPECT_EQ(Mode("old"), 0640u);

    // Onto itself: the content survives.
    EXPECT_EQ(CopyFileTo(Wide("src"), Wide("src"), 16), 0);
    EXPECT_EQ(Read("src"), "source bytes");

    EXPECT_EQ(CopyFileTo(Wide("missing"), Wide("x"), 16), 1);
    EXPECT_EQ(CopyFileTo(Wide("src"), Wide("nofolder/x"), 16), 2);
    ASSERT_TRUE(CreateFolder(Wide("folder")));
    // Result 2 covers a target that cannot be written: its folder is missing, it is a folder
    // itself, or it is read-only.
    EXPECT_EQ(CopyFileTo(Wide("src"), Wide("folder"), 16), 2);
    Write("locked", "keep");
    ASSERT_EQ(chmod(Native("locked").c_str(), 0444), 0);
    EXPECT_EQ(CopyFileTo(Wide("src"), Wide("locked"), 16), 2);
    // With this one the folder holds src, new, old, folder and locked, the five entries counted
    // below.
    EXPECT_EQ(Read("locked"), "keep");
    // Only the files made above: no temporary file is left behind.
    EXPECT_EQ(CountEntries(), 5u);
}

// The copy that never replaces takes only a free name; whatever holds the name stays as it was.
TEST_F(FileSystem, CopyFileNoReplaceToResults) {
    Write("src", "source bytes");
    Write("old", "previous");
    ASSERT_TRUE(CreateFolder(Wide("folder")));
    // The link leads to a name that does not exist. A check that follows links would call the name
    // free, so this case makes sure the link itself counts as holding it.
    ASSERT_EQ(symlink("nowhere", Native("dangling").c_str()), 0);
    EXPECT_EQ(CopyFileNoReplaceTo(Wide("src"), Wide("new"), 2), 0);
    EXPECT_EQ(Read("new"), "source bytes");
    // Result 4 here means that the name is taken, also by the source itself. A folder of that name
    // gives 2 instead, as in CopyFileTo.
    EXPECT_EQ(CopyFileNoReplaceTo(Wide("src"), Wide("old"), 16), 4);
    EXPECT_EQ(Read("old"), "previous");
    EXPECT_EQ(CopyFileNoReplaceTo(Wide("src"), Wide("src"), 16), 4);
    EXPECT_EQ(Read("src"), "source bytes");
    EXPECT_EQ(CopyFileNoReplaceTo(Wide("src"), Wide("dangling"), 16), 4);
    EXPECT_TRUE(fs::is_symlink(Native("dangling")));
    EXPECT_EQ(CopyFileNoReplaceTo(Wide("missing"), Wide("x"), 16), 1);
    EXPECT_EQ(CopyFileNoReplaceTo(Wide("src"), Wide("nofolder/x"), 16), 2);
    EXPECT_EQ(CopyFileNoReplaceTo(Wide("src"), Wide("folder"), 16), 2);
    // Only the files made above: no temporary file is left behind.
    EXPECT_EQ(CountEntries(), 5u);
}

// A write that fails in the middle (the file-size limit stands in for a full disk) leaves the
// old target as it was, or no target at all, and no temporary file.
TEST_F(FileSystem, FailedCopyLeavesNoPartialTarget) {
    // Four times the 64 KiB limit set below, and written before the limit applies, so the copy
    // starts well and then fails midway.
    Write("big", std::string(256 * 1024, 'b'));
    Write("target", "old target");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit
    // returns an error that the copy can handle.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered; without privileges a lowered hard limit could not be raised
    // again.
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int replaced = CopyFileTo(Wide("big"), Wide("target"), 12);
    int created = CopyFileTo(Wide("big"), Wide("fresh"), 12);
    // Limit and signal handler are restored before the checks, so a failing expectation can still
    // write its report and later tests are not affected.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(replaced, 4);
    EXPECT_EQ(created, 4);
    EXPECT_EQ(Read("target"), "old target");
    EXPECT_FALSE(fs::exists(Native("fresh")));
    EXPECT_EQ(CountEntries(), 2u);
}

// Supplies SetZone, so the test can change the local zone that a FILETIME is converted to.
class StampZone : public testsupport::ZoneTest {};

// Expected values from Python: (datetime(...) - datetime(1899, 12, 30)) in days; the FILETIME
// 133602912001234567 is 2024-05-16 00:00:00.123 UTC (09:30 in Adelaide, as "TZ=Australia/Adelaide
// date -d @1715817600" shows); the DOS stamp 0x285d645c is 2000-02-29 12:34:56 (zipinfo).
TEST_F(StampZone, FileStampToDateTime) {
    SetZone("UTC");
    // The fraction is cut to milliseconds: 0.123 s / 86400 is about 0.0000014236 days, while the
    // full 0.1234567 s would give 0.0000014289. The gap of about 5e-9 exceeds the tolerance of
    // 1e-9, so keep the tolerance that tight.
    EXPECT_NEAR(FileStampToDateTime(kStampFileTime, 133602912001234567ull), 45428.000001423614, 1e-9);
    SetZone("Australia/Adelaide");
    // Adelaide is 9.5 hours ahead, which adds 9.5 / 24 = 0.3958333 days.
    EXPECT_NEAR(FileStampToDateTime(kStampFileTime, 133602912001234567ull), 45428.39583475694, 1e-9);
    EXPECT_NEAR(FileStampToDateTime(kStampDos, 0x285d645c), 36585.52425925926, 1e-9);
    // The DOS stamp is local already: the zone does not move it.
    SetZone("UTC");
    EXPECT_NEAR(FileStampToDateTime(kStampDos, 0x285d645c), 36585.52425925926, 1e-9);
    // A DOS stamp fills only 32 bits, and whatever stands in the upper half must be ignored.
    EXPECT_NEAR(FileStampToDateTime(kStampDos, 0xFFFFFFFF00000000ull | 0x285d645c), 36585.52425925926, 1e-9);

    // The result 0 stands for a stamp that cannot be converted: an empty DOS stamp, a FILETIME
    // with its top bit set, or a kind that is not known, here 0 and 3.
    EXPECT_EQ(FileStampToDateTime(kStampDos, 0), 0);
    EXPECT_EQ(FileStampToDateTime(kStampFileTime, 0x8000000000000000ull), 0);
    EXPECT_EQ(FileStampToDateTime(0, 133602912001234567ull), 0);
    EXPECT_EQ(FileStampToDateTime(3, 133602912001234567ull), 0);
}

}  // namespace
