/*
 * Exercises the file layer on real files in a temporary folder, together with path conversion, the
 * trash and the shutdown request. TempFolder brings the folder and short read and write helpers;
 * Trash adds a data home inside it, so nothing reaches the user's own trash. The power cut tests
 * follow one path: take an image of the folder, record the operations while a log is open, replay
 * them in the states a crash could leave, and look at the target in each. The shutdown tests
 * change process-wide state, the handler and PATH, and reset it at their end.
 */
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/shutdown.h"
#include "platform/trash.h"
#include "tests/support/crash_replay.h"
#include "tests/support/file_access.h"
#include "tests/support/shutdown_probe.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
class TempFolder : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_ / name; }
    void Write(const std::string& name, const std::string& content) const { testsupport::WriteAll(Path(name), content); }
    std::string Read(const std::string& path) const { return testsupport::ReadText(path); }
    testsupport::TempDir dir_;
    // Initialized from dir_, so it has to stay declared after it.
    const std::string root_ = dir_.Path().string();
};

TEST(NativePath, ConvertsBothWays) {
    EXPECT_EQ(platform::ToNativePath(u"a\\b/c"), "a/b/c");
    EXPECT_EQ(platform::ToNativePath(u"\u0416\u0443\u043a.txt"), "\xD0\x96\xD1\x83\xD0\xBA.txt");
    EXPECT_EQ(platform::ToNativePath(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone surrogate has no UTF-8 form and becomes U+FFFD, the three bytes EF BF BD; the rest of
    // the name is kept.
    EXPECT_EQ(platform::ToNativePath(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(platform::ToNativePath(u""), "");
    EXPECT_EQ(platform::FromNativePath("\xD0\x96\xD1\x83\xD0\xBA"), u"\u0416\u0443\u043a");
    EXPECT_EQ(platform::FromNativePath("\xF0\x9F\x98\x80"), u"\U0001F600");
    // A byte that is not UTF-8 also becomes U+FFFD, so such a name converted there and back no
    // longer names the same file.
    EXPECT_EQ(platform::FromNativePath("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(platform::FromNativePath(""), u"");
}

TEST_F(TempFolder, HandlesReadWriteSeekAndTruncate) {
    platform::FileHandle h = platform::CreateFileTruncating(Path("f"));
    ASSERT_NE(h, platform::kInvalidHandle);
    EXPECT_EQ(platform::WriteFile(h, "hello world", 11), 11);
    // The last argument is the origin, as for lseek: 0 counts from the start and 2 from the end.
    // The result is the new position, so seeking to the end yields the length.
    EXPECT_EQ(platform::SeekFile(h, 0, 2), 11);
    EXPECT_EQ(platform::SeekFile(h, 5, 0), 5);
    // Cuts at the current position, which the seek before it set to 5; without that seek the file
    // would keep all 11 bytes.
    EXPECT_TRUE(platform::SetEndOfFile(h));
    EXPECT_EQ(platform::SeekFile(h, 0, 0), 0);
    char buffer[16] = {};
    // Asking for more than is left gives the shorter count and is no failure. The buffer starts
    // zeroed, so the text read into it is terminated.
    EXPECT_EQ(platform::ReadFile(h, buffer, 16), 5);
    EXPECT_EQ(std::string(buffer), "hello");
    EXPECT_TRUE(platform::FlushFile(h));
    platform::CloseFile(h);

    // Creating again truncates.
    h = platform::CreateFileTruncating(Path("f"));
    // Position 0 at the end shows that the five bytes from before are gone.
    EXPECT_EQ(platform::SeekFile(h, 0, 2), 0);
    platform::CloseFile(h);

    EXPECT_EQ(platform::OpenFileExisting(Path("missing"), false), platform::kInvalidHandle);
    EXPECT_EQ(platform::OpenFileExisting(root_, false), platform::kInvalidHandle);  // a folder
    EXPECT_EQ(platform::CreateFileTruncating(root_), platform::kInvalidHandle);
    EXPECT_EQ(platform::CreateFileTruncating(""), platform::kInvalidHandle);
}

TEST_F(TempFolder, AttributesFollowPermissionsNamesAndLinks) {
    Write("plain", "x");
    Write(".hidden", "x");
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    // The target is relative to the folder of the link, so the working directory does not matter.
    ASSERT_EQ(symlink("plain", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);

    // The normal attribute stands only where nothing else applies: the hidden file below reports
    // hidden alone.
    EXPECT_EQ(platform::PathAttributes(Path("plain")), platform::kAttrNormal);
    EXPECT_EQ(platform::PathAttributes(Path(".hidden")), platform::kAttrHidden);
    EXPECT_EQ(platform::PathAttributes(Path("dir")), platform::kAttrDirectory);
    EXPECT_EQ(platform::PathAttributes(Path("dir") + "/"), platform::kAttrDirectory);
    EXPECT_EQ(platform::PathAttributes(Path("link")), platform::kAttrReparsePoint);
    // The link exists but what it points at does not, and that counts as missing.
    EXPECT_EQ(platform::PathAttributes(Path("dangling")), platform::kInvalidAttributes);
    EXPECT_EQ(platform::PathAttributes(Path("missing")), platform::kInvalidAttributes);
    EXPECT_EQ(platform::PathAttributes(""), platform::kInvalidAttributes);

    ASSERT_TRUE(platform::ChangeAttributes(Path("plain"), platform::kAttrReadOnly));
    EXPECT_EQ(platform::PathAttributes(Path("plain")), platform::kAttrReadOnly);
    struct stat st{};
    stat(Path("plain").c_str(), &st);
    // Read-only takes the write permission from owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // Attributes without the read-only bit make the file writable again.
    ASSERT_TRUE(platform::ChangeAttributes(Path("plain"), 0));
    EXPECT_EQ(platform::PathAttributes(Path("plain")), platform::kAttrNormal);
    EXPECT_FALSE(platform::ChangeAttributes(Path("missing"), 0));
}

TEST_F(TempFolder, MoveNeverReplaces) {
    Write("a", "A");
    Write("b", "B");
    EXPECT_FALSE(platform::MoveNoReplace(Path("a"), Path("b")));
    // A refused move must leave both sides as they were, so source and target are both read.
    EXPECT_EQ(Read(Path("a")), "A");
    EXPECT_EQ(Read(Path("b")), "B");
    EXPECT_TRUE(platform::MoveNoReplace(Path("a"), Path("c")));
    EXPECT_FALSE(fs::exists(Path("a")));
    EXPECT_EQ(Read(Path("c")), "A");
    EXPECT_FALSE(platform::MoveNoReplace(Path("missing"), Path("d")));

    ASSERT_TRUE(platform::MakeFolder(Path("dir")));
    EXPECT_FALSE(platform::MakeFolder(Path("dir")));
    EXPECT_TRUE(platform::MoveNoReplace(Path("dir"), Path("dir2")));
    EXPECT_TRUE(fs::is_directory(Path("dir2")));

    // The counterpart that does replace: b held "B" and now has the contents that started in a and
    // went through c.
    EXPECT_TRUE(platform::RenameReplacing(Path("c"), Path("b")));
    EXPECT_EQ(Read(Path("b")), "A");
}

// The move where the file system's rename cannot refuse to replace, run in a child that holds
// no more file access than its owner: a folder that keeps its names keeps them from root too.
bool RenameKeepingTargetAsOwner(const std::string& from, const std::string& to) {
    // Giving up file access is done in a child, so the test process keeps its own. The child
    // leaves with _exit, which skips the exit handlers and the flushing of buffers copied from the
    // parent, and reports through its exit status.
    const pid_t child = fork();
    if (child == 0)
        _exit(testsupport::DropFileAccessOverride() && platform::RenameKeepingTarget(from, to) ? 0 : 1);
    int status = 0;
    // False covers a failed fork, a child ended by a signal, access that could not be dropped and
    // a refused move; the caller cannot tell these apart.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file is moved by a hard link, which never replaces: once it stands at the target the move
// has succeeded, also when the source's folder does not let its old name go (a saved file is
// saved, whatever became of its temporary name).
TEST_F(TempFolder, RenameKeepingTargetMovesByAHardLink) {
    const struct {
        const char* name;
        bool targetTaken;
        bool sourceKept;  // the source's folder refuses to remove a name
        bool moved;
    } cases[] = {
        {"a free target", false, false, true},
        {"a taken target", true, false, false},
        {"an old name that cannot go", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, since the rows leave different files and permissions behind.
        const testsupport::TempDir dir;
        fs::create_directories(dir / "from");
        fs::create_directories(dir / "to");
        testsupport::WriteAll(dir / "from/book", "new");
        // Removing a name needs write permission on the folder that holds it. Taking that away
        // from "from" keeps the old name there, while the new link in "to" can still be made.
        if (c.targetTaken)
            testsupport::WriteAll(dir / "to/book", "old");
        if (c.sourceKept)
            fs::permissions(dir / "from", fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(RenameKeepingTargetAsOwner(dir / "from/book", dir / "to/book"), c.moved);
        // Given back so that the temporary folder can be removed afterwards.
        fs::permissions(dir / "from", fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(Read(dir / "to/book"), c.targetTaken ? "old" : "new");
        // The old name stays if the move was refused or its folder kept it. Row by row: gone for
        // the free target, still there for the taken one, and still there beside the new name in
        // the last.
        EXPECT_EQ(fs::exists(dir / "from/book"), !c.moved || c.sourceKept);
    }
    // A folder, by a rename after a look at the target.
    ASSERT_TRUE(platform::MakeFolder(Path("dir")));
    // Folders cannot be hard-linked, so they need a way of their own, and an existing folder at
    // the target must still stop the move.
    ASSERT_TRUE(platform::MakeFolder(Path("taken")));
    EXPECT_FALSE(platform::RenameKeepingTarget(Path("dir"), Path("taken")));
    EXPECT_TRUE(platform::RenameKeepingTarget(Path("dir"), Path("moved")));
    EXPECT_TRUE(fs::is_directory(Path("moved")));
    EXPECT_FALSE(platform::RenameKeepingTarget(Path("missing"), Path("other")));
}

TEST_F(TempFolder, RemoveFileAndFolder) {
    Write("f", "x");
    ASSERT_TRUE(platform::MakeFolder(Path("dir")));
    Write("dir/inner", "x");
    // Each call handles its own kind: RemoveFile refuses a folder, and RemoveEmptyFolder refuses
    // one with something in it. The inner file therefore has to go first.
    EXPECT_FALSE(platform::RemoveFile(Path("dir")));
    EXPECT_FALSE(platform::RemoveEmptyFolder(Path("dir")));
    EXPECT_TRUE(platform::RemoveFile(Path("dir/inner")));
    EXPECT_TRUE(platform::RemoveEmptyFolder(Path("dir")));
    EXPECT_TRUE(platform::RemoveFile(Path("f")));
    EXPECT_FALSE(platform::RemoveFile(Path("f")));
}

TEST_F(TempFolder, PrivateFolderIsNewOrTellsWhy) {
    Write("file", "x");
    EXPECT_EQ(platform::MakePrivateFolder(Path("new")), platform::NewFolder::Made);
    struct stat st;
    ASSERT_EQ(stat(Path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Exists means that the name is taken, by a folder or by anything else. Failed means that
    // nothing could be made there: the parent is a file or missing, or the path is empty.
    EXPECT_EQ(platform::MakePrivateFolder(Path("new")), platform::NewFolder::Exists);
    EXPECT_EQ(platform::MakePrivateFolder(Path("file")), platform::NewFolder::Exists) << "a file holds the name";
    EXPECT_EQ(platform::MakePrivateFolder(Path("file/sub")), platform::NewFolder::Failed);
    EXPECT_EQ(platform::MakePrivateFolder(Path("missing/sub")), platform::NewFolder::Failed);
    EXPECT_EQ(platform::MakePrivateFolder(""), platform::NewFolder::Failed);
}

TEST_F(TempFolder, SamePathComparesFilesNotSpellings) {
    fs::create_directory(Path("a"));
    Write("a/f", "x");
    fs::create_symlink(Path("a"), Path("link"));
    EXPECT_TRUE(platform::SamePath(Path("a"), Path("a/../a/.")));
    EXPECT_TRUE(platform::SamePath(Path("a"), Path("link")));
    EXPECT_TRUE(platform::SamePath(Path("a/f"), Path("link/f")));
    EXPECT_FALSE(platform::SamePath(Path("a"), Path("a/f")));
    // A path without a file is not even the same as itself, because there is nothing to compare;
    // equal spelling does not count.
    EXPECT_FALSE(platform::SamePath(Path("missing"), Path("missing")));
    EXPECT_FALSE(platform::SamePath("", ""));
}

TEST_F(TempFolder, TemporaryBesideIsNewAndHidden) {
    std::string first, second;
    platform::FileHandle a = platform::CreateTemporaryBeside(Path("target.bin"), first);
    platform::FileHandle b = platform::CreateTemporaryBeside(Path("target.bin"), second);
    // The same target is asked for twice while the first file is still open, so the names must
    // differ by more than the target's name.
    ASSERT_NE(a, platform::kInvalidHandle);
    ASSERT_NE(b, platform::kInvalidHandle);
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(root_));
    EXPECT_EQ(fs::path(first).filename().string().rfind(".target.bin.", 0), 0u);
    platform::CloseFile(a);
    platform::CloseFile(b);
    // The dots, twelve characters and ".tmp" around the name add 18, so 250 would become 268,
    // beyond the 255 bytes that common file systems allow for a name. The temporary name has to be
    // shortened.
    std::string longTarget = Path(std::string(250, 'n'));
    platform::FileHandle c = platform::CreateTemporaryBeside(longTarget, first);
    EXPECT_NE(c, platform::kInvalidHandle);
    platform::CloseFile(c);
    EXPECT_EQ(platform::CreateTemporaryBeside(Path("missing/target"), first), platform::kInvalidHandle);
}

// What a program that ended while writing left: temporaries of the pattern that start with the
// signature and that no open handle holds go; every other file stays, the user's among them.
TEST_F(TempFolder, StaleTemporariesOfOneKindAreRemovedAndNothingElse) {
    const std::string sig = "SIGNATURE";
    std::string held;
    // Kept open until near the end of the test: the open handle is what protects this file from
    // the first cleaning.
    const platform::FileHandle writer = platform::CreateTemporaryBeside(Path("b.ibk"), held);
    ASSERT_NE(writer, platform::kInvalidHandle);
    ASSERT_EQ(platform::WriteFile(writer, sig.data(), int64_t(sig.size())), int64_t(sig.size()));
    std::string left;
    const platform::FileHandle gone = platform::CreateTemporaryBeside(Path("a.ibk"), left);
    ASSERT_NE(gone, platform::kInvalidHandle);
    // The 11 is the length of " and a book", counted by hand, and has to change with the text.
    platform::WriteFile(gone, (sig + " and a book").data(), int64_t(sig.size()) + 11);
    platform::CloseFile(gone);  // as a killed program's descriptors are
    // With ".ibk" the target's name has 244 characters and the full temporary name would have 262.
    // This checks that a shortened name is still recognized as a leftover.
    const std::string longName(240, 'n');
    std::string longLeft;
    const platform::FileHandle longGone = platform::CreateTemporaryBeside(Path(longName + ".ibk"), longLeft);
    ASSERT_NE(longGone, platform::kInvalidHandle);
    platform::WriteFile(longGone, sig.data(), int64_t(sig.size()));
    platform::CloseFile(longGone);
    const std::vector<std::string> kept = {
        ".c.ibk.0123456789ab.tmp.keep",  // a user's file, other patterns
        ".c.ibk.0123456789xy.tmp",
        "c.ibk.0123456789ab.tmp",
        "..0123456789ab.tmp",
        ".d.ibk.0123456789ab.tmp",  // the pattern, other contents
        ".e.ibk.0123456789ab.tmp",  // shorter than the signature
        "book.ibk",
    };
    // All but two of these files begin with the signature, so it is their names alone that keep
    // them. The other two have a matching name and are kept by their contents.
    for (const std::string& name : kept)
        Write(name, name == ".e.ibk.0123456789ab.tmp" ? "SIGN" : name == ".d.ibk.0123456789ab.tmp" ? "a text" : sig);
    fs::create_directory(Path(".f.ibk.0123456789ab.tmp"));
    // The link has a matching name and leads to a file with the signature, so a cleaner that
    // followed links would take it for a leftover.
    Write("target", sig);
    fs::create_symlink(Path("target"), Path(".g.ibk.0123456789ab.tmp"));

    // The two are the closed files, one of them with the shortened name.
    EXPECT_EQ(platform::RemoveStaleTemporariesIn(root_, sig), 2);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(longLeft));
    EXPECT_TRUE(fs::exists(held)) << "a running writer holds it";
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(Path(name))) << name;
    EXPECT_TRUE(fs::is_directory(Path(".f.ibk.0123456789ab.tmp")));
    EXPECT_TRUE(fs::is_symlink(Path(".g.ibk.0123456789ab.tmp")));
    EXPECT_TRUE(fs::exists(Path("target")));
    platform::CloseFile(writer);
    // The same file that was passed over before is removed now, so only the open handle made the
    // difference.
    EXPECT_EQ(platform::RemoveStaleTemporariesIn(root_, sig), 1) << "once its writer is gone";
    // Every file begins with an empty signature, so treating it as a match would also remove the
    // files kept for their contents.
    EXPECT_EQ(platform::RemoveStaleTemporariesIn(root_, ""), 0) << "no kind given: nothing";
}

// Every change reaches the recorder with what it changed; nothing does once it is off.
TEST_F(TempFolder, RecorderSeesEveryChange) {
    using Kind = platform::FileOperation::Kind;
    Write("old", "o");
    std::vector<platform::FileOperation> ops;
    uint64_t inode = 0;
    {
        // Recording runs from here until Stop, so the file "old" written above does not show up in
        // the list.
        testsupport::FileOperationLog log;
        const platform::FileHandle h = platform::CreateFileTruncating(Path("f"));
        ASSERT_NE(h, platform::kInvalidHandle);
        struct stat st{};
        fstat(h, &st);
        // Taken while the handle is open, because the file is renamed and then removed before the
        // comparison.
        inode = uint64_t(st.st_ino);
        platform::WriteFile(h, "hello world", 11);
        // Seeking is not recorded itself; it shows in the offset of the next write, here 6, and of
        // the cut, here 5.
        platform::SeekFile(h, 6, 0);
        platform::WriteFile(h, "W", 1);
        platform::SeekFile(h, 5, 0);
        platform::SetEndOfFile(h);
        platform::FlushFile(h);
        platform::CloseFile(h);
        platform::RenameReplacing(Path("f"), Path("old"));
        platform::RemoveFile(Path("old"));
        log.Stop();
        // Done after Stop, so it must not appear. The file does not exist either, and the return
        // value is not looked at.
        platform::RemoveFile(Path("unrecorded"));
        ops = log.Operations();
    }
    struct Expected {
        Kind kind;
        int64_t offset;
        std::string bytes, path, target;
    };
    // Creating shows as two steps, the name and a cut to 0. The first sync answers FlushFile; a
    // second one stands before the rename, so the contents are on disk before the name changes,
    // and the folder is synced after it to keep the new name.
    const Expected expected[] = {
        {Kind::kCreate, 0, "", Path("f"), ""},      {Kind::kCut, 0, "", "", ""},
        {Kind::kWrite, 0, "hello world", "", ""},   {Kind::kWrite, 6, "W", "", ""},
        {Kind::kCut, 5, "", "", ""},                {Kind::kSync, 0, "", "", ""},
        {Kind::kSync, 0, "", "", ""},               {Kind::kRename, 0, "", Path("f"), Path("old")},
        {Kind::kSyncFolder, 0, "", root_ + "/", ""}, {Kind::kRemove, 0, "", Path("old"), ""},
    };
    // The loop below indexes both lists together and needs them equally long.
    ASSERT_EQ(ops.size(), std::size(expected));
    for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops[i].kind, expected[i].kind);
        EXPECT_EQ(ops[i].offset, expected[i].offset);
        EXPECT_EQ(std::string(ops[i].bytes.begin(), ops[i].bytes.end()), expected[i].bytes);
        EXPECT_EQ(ops[i].path, expected[i].path);
        EXPECT_EQ(ops[i].target, expected[i].target);
        // These three kinds are recorded by path, so the inode is compared only for the others.
        if (ops[i].kind != Kind::kRename && ops[i].kind != Kind::kRemove && ops[i].kind != Kind::kSyncFolder) {
            EXPECT_EQ(ops[i].file, inode);
        }
    }
}

// A new file written without a sync and renamed over an old one: whatever a power cut keeps,
// the target is the old file or the whole new one, and once the rename has returned, the new.
TEST_F(TempFolder, ReplacingRenameSurvivesAPowerCut) {
    Write("target", "old contents");
    Write("new", "");
    // Has to be taken before recording starts, because the replay applies the operations to this
    // image. The empty "new" is part of it, so only its writing and renaming are replayed.
    const testsupport::FolderImage before = testsupport::TakeFolderImage(root_);
    std::vector<platform::FileOperation> ops;
    {
        testsupport::FileOperationLog log;
        const platform::FileHandle h = platform::OpenFileExisting(Path("new"), true);
        platform::WriteFile(h, "new contents, longer", 20);
        platform::CloseFile(h);
        ASSERT_TRUE(platform::RenameReplacing(Path("new"), Path("target")));
        log.Stop();
        ops = log.Operations();
    }
    testsupport::TempDir scratch;
    const testsupport::CrashReplay replay(before, ops);
    replay.CheckEveryCrash(scratch.Path().string(), [&](const std::string& folder, const std::string& state) {
        const std::string found = Read(folder + "/target");
        EXPECT_TRUE(found == "old contents" || found == "new contents, longer") << found << "\n" << state;
    });
    // The state after the last operation: the rename has returned by then, so the old contents are
    // no longer accepted here.
    testsupport::CrashReplay::WriteImage(replay.Synced(replay.Size()), scratch.Path().string());
    EXPECT_EQ(Read(scratch / "target"), "new contents, longer");
    EXPECT_FALSE(fs::exists(scratch / "new"));
}

// Looks at one level only, and directory_iterator leaves out "." and "..". A count that equals the
// files the test knows of means that no temporary file remains.
size_t CountEntries(const std::string& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(TempFolder, ReplacementFileTakesThePlaceOnlyOnCommit) {
    Write("target", "old");
    // A mode that differs from the usual one for new files, so that taking it over can be seen
    // after the commit.
    ASSERT_EQ(chmod(Path("target").c_str(), 0640), 0);
    {
        // The inner block matters: the temporary file is removed when the object is destroyed,
        // before the checks below it.
        platform::ReplacementFile file(Path("target"));
        ASSERT_NE(file.Handle(), platform::kInvalidHandle);
        platform::WriteFile(file.Handle(), "partial", 7);
        // Dropped without Commit: the old file stays and the temporary one goes.
    }
    EXPECT_EQ(Read(Path("target")), "old");
    EXPECT_EQ(CountEntries(root_), 1u);
    {
        platform::ReplacementFile file(Path("target"));
        platform::WriteFile(file.Handle(), "new", 3);
        ASSERT_TRUE(file.Commit());
        // A commit can succeed once; afterwards there is no temporary file left to put in place.
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Read(Path("target")), "new");
    struct stat st{};
    stat(Path("target").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(CountEntries(root_), 1u);

    // Through a symbolic link the linked file is replaced; the link stays a link.
    ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
    {
        platform::ReplacementFile file(Path("link"));
        platform::WriteFile(file.Handle(), "linked", 6);
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(Read(Path("target")), "linked");

    // Construction does not report a missing folder by itself. The invalid handle does, and Commit
    // then fails without further harm.
    platform::ReplacementFile nowhere(Path("missing/target"));
    EXPECT_EQ(nowhere.Handle(), platform::kInvalidHandle);
    EXPECT_FALSE(nowhere.Commit());
}

// The file is written beside its target under a hidden name of the target's own, held locked
// while it is written so that no cleaner takes it for a leftover.
TEST_F(TempFolder, ReplacementFileIsWrittenBesideItsTarget) {
    Write("target", "old");
    {
        platform::ReplacementFile file(Path("target"));
        ASSERT_NE(file.Handle(), platform::kInvalidHandle);
        // Read while the object lives, as the file under this name goes with it.
        const fs::path temporary(file.TemporaryPath());
        EXPECT_EQ(temporary.parent_path(), dir_.Path());
        EXPECT_EQ(temporary.filename().string().rfind(".target.", 0), 0u) << temporary;
        EXPECT_TRUE(fs::is_regular_file(temporary));
        // The cleaner finds the name but passes over the file as long as its writer holds it, so
        // it counts 0.
        EXPECT_EQ(platform::RemoveStaleTemporaries(Path("target")), 0);
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_EQ(CountEntries(root_), 1u);
}

// Without replacing: the file takes a free name only, never one that appeared while it was
// written, nor a folder, nor the file a link points at, nor a dangling link; a refused commit
// removes the temporary file at once and leaves the other file as it was.
TEST_F(TempFolder, ReplacementFileCommittedWithoutReplacingTakesOnlyAFreeName) {
    {
        platform::ReplacementFile file(Path("new"));
        platform::WriteFile(file.Handle(), "whole", 5);
        ASSERT_TRUE(file.CommitNoReplace());
        EXPECT_FALSE(file.CommitNoReplace());
        // A commit also gives up the handle, so nothing more can be written through the object.
        EXPECT_EQ(file.Handle(), platform::kInvalidHandle);
    }
    EXPECT_EQ(Read(Path("new")), "whole");
    ASSERT_EQ(symlink("new", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
    ASSERT_TRUE(platform::MakeFolder(Path("folder")));
    // Three of the names are taken from the start, each by a different kind of entry, yet a
    // temporary file can be opened for them: the refusal comes only with the commit. "late" is
    // still free when its object is made.
    for (const char* name : {"late", "link", "dangling", "folder"}) {
        platform::ReplacementFile file(Path(name));
        ASSERT_NE(file.Handle(), platform::kInvalidHandle) << name;
        platform::WriteFile(file.Handle(), "mine", 4);
        if (std::string(name) == "late")
            Write("late", "theirs");  // made by someone else while ours was written
        EXPECT_FALSE(file.CommitNoReplace()) << name;
        // Checked while the object still exists, so it is the refused commit and not the
        // destructor that removed the file.
        EXPECT_FALSE(fs::exists(file.TemporaryPath())) << name;
    }
    EXPECT_EQ(Read(Path("late")), "theirs");
    EXPECT_EQ(Read(Path("new")), "whole");
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_TRUE(fs::is_symlink(Path("dangling")));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    EXPECT_EQ(CountEntries(root_), 5u);  // new, late, link, dangling, folder: no temporary file left
}

// A file that discards the old one replaces what holds the name, a link itself included (never
// the file it points at), and keeps nothing of it: the permissions are those of a new file.
TEST_F(TempFolder, ReplacementFileThatDiscardsTheOldOneReplacesTheNameItself) {
    using OldFile = platform::ReplacementFile::OldFile;
    // An ordinary new file, made to learn which permissions the process gives by default; the
    // expected mode is read from it and not written down, since it depends on the umask.
    Write("fresh", "");
    struct stat fresh{};
    ASSERT_EQ(stat(Path("fresh").c_str(), &fresh), 0);
    Write("outside", "outside");
    Write("plain", "old");
    // Owner-only, so a replacement that took over the old permissions would be noticed.
    ASSERT_EQ(chmod(Path("plain").c_str(), 0600), 0);
    ASSERT_EQ(symlink("outside", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
    for (const char* name : {"plain", "link", "dangling", "missing"}) {
        {
            platform::ReplacementFile file(Path(name), OldFile::kDiscarded);
            platform::WriteFile(file.Handle(), "new", 3);
            ASSERT_TRUE(file.Commit()) << name;
        }
        struct stat st{};
        // lstat looks at the name itself. With stat, a link left in place would pass for the
        // regular file behind it.
        ASSERT_EQ(lstat(Path(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 07777, fresh.st_mode & 07777) << name;
        EXPECT_EQ(Read(Path(name)), "new") << name;
    }
    EXPECT_EQ(Read(Path("outside")), "outside");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_EQ(CountEntries(root_), 6u);  // fresh, outside and the four names: no temporary file left
}

// Whatever a power cut keeps of a commit, the target is the old file (or none) or the whole new
// one, never a part; once the commit has returned, the new one.
TEST_F(TempFolder, ReplacementFileCommitSurvivesAPowerCut) {
    const std::string contents(10000, 'n');
    // Both ways of committing run through the same steps. Without replacing there is no old file,
    // so the target may also be absent after a crash.
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replacing" : "not replacing");
        testsupport::TempDir folder;
        const std::string target = folder / "target";
        if (replace)
            testsupport::WriteAll(target, std::string("old contents"));
        const testsupport::FolderImage before = testsupport::TakeFolderImage(folder.Path().string());
        std::vector<platform::FileOperation> ops;
        {
            testsupport::FileOperationLog log;
            platform::ReplacementFile file(target);
            // Nothing is flushed here by the test, so whatever safety the replay finds comes from
            // the commit.
            platform::WriteFile(file.Handle(), contents.data(), int64_t(contents.size()));
            ASSERT_TRUE(replace ? file.Commit() : file.CommitNoReplace());
            log.Stop();
            ops = log.Operations();
        }
        testsupport::TempDir scratch;
        const testsupport::CrashReplay replay(before, ops);
        replay.CheckEveryCrash(scratch.Path().string(), [&](const std::string& crashed, const std::string& state) {
            const std::string path = crashed + "/target";
            // An absent target is right only where none existed before. The return leaves just
            // this callback, and the next state is still checked.
            if (!fs::exists(path)) {
                EXPECT_FALSE(replace) << state;
                return;
            }
            const std::string found = Read(path);
            // A partial file would match neither text, and the old contents are accepted only in
            // the run that had them.
            EXPECT_TRUE(found == contents || (replace && found == "old contents")) << found.size() << "\n" << state;
        });
        testsupport::CrashReplay::WriteImage(replay.Synced(replay.Size()), scratch.Path().string());
        EXPECT_EQ(Read(scratch / "target"), contents);
    }
}

TEST_F(TempFolder, AbsolutePathIsLexical) {
    std::string cwd = fs::current_path().string();
    // Works on the text alone: none of these folders need exist, and ".." drops the name before it
    // even if that were a link.
    EXPECT_EQ(platform::AbsolutePath("/a/b/../c/./d"), "/a/c/d");
    // A trailing slash is kept.
    EXPECT_EQ(platform::AbsolutePath("/a/b/"), "/a/b/");
    EXPECT_EQ(platform::AbsolutePath("x/y"), cwd + "/x/y");
    EXPECT_EQ(platform::AbsolutePath(""), "");
}

TEST(Program, PathAndLibraries) {
    std::string self = platform::ProgramFilePath();
    EXPECT_TRUE(fs::exists(self));
    // Tied to the name of the test program, so renaming that breaks this line.
    EXPECT_EQ(fs::path(self).filename(), "test_platform");
    EXPECT_EQ(platform::LoadSharedLibrary(""), nullptr);
    EXPECT_EQ(platform::LoadSharedLibrary("/nonexistent/libnothing.so"), nullptr);
}

TEST_F(TempFolder, FolderReaderListsEveryEntryWithDetails) {
    Write("a.txt", "12345");
    ASSERT_TRUE(platform::MakeFolder(Path("sub")));
    // Points back at the folder being read, so a reader that went into links would not come to an
    // end.
    ASSERT_EQ(symlink(root_.c_str(), Path("loop").c_str()), 0);
    platform::FolderReader reader;
    ASSERT_TRUE(reader.Open(root_));
    // A set, because the order in which a folder gives its entries is not fixed.
    std::set<std::string> names;
    std::string name;
    while (reader.Next(name))
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.txt", "sub", "loop"}));

    platform::FolderEntryInfo info;
    ASSERT_TRUE(reader.Describe("a.txt", info));
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes, platform::kAttrNormal);
    struct stat st{};
    stat(Path("a.txt").c_str(), &st);
    // The constant is 1970 counted from 1601 in steps of 100 ns; a second adds 10000000 steps and
    // every 100 ns one more.
    EXPECT_EQ(info.lastWriteTime, 116444736000000000ull + uint64_t(st.st_mtim.tv_sec) * 10000000 +
                                      uint64_t(st.st_mtim.tv_nsec) / 100);
    EXPECT_NE(info.creationTime, 0u);
    ASSERT_TRUE(reader.Describe("sub", info));
    EXPECT_EQ(info.attributes, platform::kAttrDirectory);
    ASSERT_TRUE(reader.Describe("loop", info));
    // A link to a folder carries both bits, so a caller can see that it leads to a folder and also
    // that it is a link.
    EXPECT_EQ(info.attributes, platform::kAttrDirectory | platform::kAttrReparsePoint);
    EXPECT_FALSE(reader.Describe("missing", info));
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    // Reading after Close gives false, the same answer as at the end of a list.
    EXPECT_FALSE(reader.Next(name));
    EXPECT_FALSE(reader.Open(Path("missing")));
}

// Points XDG_DATA_HOME into the temporary folder for the length of a test. The variable belongs to
// the whole process, so it is put back in TearDown, which also runs after a failed assertion.
class Trash : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        const char* old = getenv("XDG_DATA_HOME");
        savedDataHome_ = old ? old : "";
        // Remembered apart from the value, because a variable that was unset must be unset again
        // and not left empty.
        hadDataHome_ = old != nullptr;
        setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    }
    void TearDown() override {
        if (hadDataHome_)
            setenv("XDG_DATA_HOME", savedDataHome_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        TempFolder::TearDown();
    }
    std::string savedDataHome_;
    bool hadDataHome_ = false;
};

// Gives what follows "key=" on the first line that starts with it. A missing key and an empty
// value both come back as an empty string.
std::string InfoLine(const std::string& info, const std::string& key) {
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

TEST_F(Trash, MovesFilesAndFoldersWithTheirRecords) {
    // The space and the Cyrillic letter test the two forms of the name: kept as it is for the
    // file, written as %20 and %D0%96 in the record.
    Write("a b\xD0\x96.txt", "one");
    ASSERT_TRUE(platform::MoveToTrash(Path("a b\xD0\x96.txt")));
    EXPECT_FALSE(fs::exists(Path("a b\xD0\x96.txt")));
    std::string trash = Path("data/Trash");
    EXPECT_EQ(Read(trash + "/files/a b\xD0\x96.txt"), "one");
    std::string info = Read(trash + "/info/a b\xD0\x96.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u);
    char resolved[PATH_MAX];
    // The record holds the resolved path, so the expected one has to be resolved too in case the
    // temporary folder is reached through a link.
    ASSERT_NE(realpath(root_.c_str(), resolved), nullptr);
    EXPECT_EQ(InfoLine(info, "Path"), std::string(resolved) + "/a%20b%D0%96.txt");
    std::string date = InfoLine(info, "DeletionDate");
    // The form is YYYY-MM-DDThh:mm:ss, 19 characters with the T at index 10.
    ASSERT_EQ(date.size(), 19u);
    EXPECT_EQ(date[10], 'T');

    // A second item of the same name gets a name of its own; nothing in the trash is replaced.
    Write("a b\xD0\x96.txt", "two");
    ASSERT_TRUE(platform::MoveToTrash(Path("a b\xD0\x96.txt")));
    EXPECT_EQ(Read(trash + "/files/a b\xD0\x96.txt"), "one");
    // The number goes behind the whole name, extension included, and the record gets the same name
    // so that the pair stays together.
    EXPECT_EQ(Read(trash + "/files/a b\xD0\x96.txt.2"), "two");
    EXPECT_TRUE(fs::exists(trash + "/info/a b\xD0\x96.txt.2.trashinfo"));

    ASSERT_TRUE(platform::MakeFolder(Path("folder")));
    Write("folder/inner", "x");
    // The trailing slash must not leave an empty name: the item still arrives as "folder".
    ASSERT_TRUE(platform::MoveToTrash(Path("folder") + "/"));
    EXPECT_EQ(Read(trash + "/files/folder/inner"), "x");

    struct stat st{};
    ASSERT_EQ(stat(trash.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Trash, RefusesWhatCannotBeTrashed) {
    EXPECT_FALSE(platform::MoveToTrash(Path("missing")));
    EXPECT_FALSE(platform::MoveToTrash(""));
    // The root and a path ending in "." have no last name under which they could be moved.
    EXPECT_FALSE(platform::MoveToTrash("/"));
    EXPECT_FALSE(platform::MoveToTrash(root_ + "/."));
}

TEST_F(Trash, VolumeTrashRecordsRelativePaths) {
    ASSERT_TRUE(platform::MakeFolder(Path("volume")));
    ASSERT_TRUE(platform::MakeFolder(Path("volume/books")));
    Write("volume/books/b.txt", "book");
    ASSERT_TRUE(platform::MoveToVolumeTrash(Path("volume/books/b.txt"), Path("volume")));
    // Each user has a folder of their own at the top of the volume, with the user id in its name.
    std::string own = Path("volume/.Trash-" + std::to_string(getuid()));
    EXPECT_EQ(Read(own + "/files/b.txt"), "book");
    // Counted from the top of the volume, so the record still holds when the volume is mounted
    // elsewhere.
    EXPECT_EQ(InfoLine(Read(own + "/info/b.txt.trashinfo"), "Path"), "books/b.txt");

    // An administrator's sticky .Trash folder is preferred; a plain one is not trusted.
    ASSERT_TRUE(platform::MakeFolder(Path("volume/.Trash")));
    Write("volume/c.txt", "c");
    ASSERT_TRUE(platform::MoveToVolumeTrash(Path("volume/c.txt"), Path("volume")));
    // .Trash exists now but lacks the sticky bit, so the file still goes to the user's own folder.
    EXPECT_TRUE(fs::exists(own + "/files/c.txt"));
    // 01777 adds the sticky bit, which lets users delete only their own entries in a folder open
    // to all. From here on a subfolder named by the user id is used.
    ASSERT_EQ(chmod(Path("volume/.Trash").c_str(), 01777), 0);
    Write("volume/d.txt", "d");
    ASSERT_TRUE(platform::MoveToVolumeTrash(Path("volume/d.txt"), Path("volume")));
    EXPECT_TRUE(fs::exists(Path("volume/.Trash/" + std::to_string(getuid()) + "/files/d.txt")));

    // A path outside the volume is refused.
    Write("outside", "x");
    EXPECT_FALSE(platform::MoveToVolumeTrash(Path("outside"), Path("volume")));
    // A refusal must leave the file where it was.
    EXPECT_TRUE(fs::exists(Path("outside")));
}

TEST(Shutdown, GoesThroughTheInstalledHandler) {
    testsupport::ShutdownProbe probe;
    // The handler receives a pointer to the local probe, so it must be taken out again before the
    // probe goes out of scope, as the last line does.
    platform::SetShutdownHandler(testsupport::ProbeShutdown, &probe);
    EXPECT_TRUE(platform::RequestSystemShutdown());
    probe.answer = false;
    // The handler's own answer is passed on to the caller, and a refusal still counts as a call.
    EXPECT_FALSE(platform::RequestSystemShutdown());
    EXPECT_EQ(probe.calls, 2);
    // Restoring the system's handler is not followed by a request here: tests never shut down.
    platform::SetShutdownHandler(nullptr, nullptr);
}

// The system's handler runs the systemctl on PATH. PATH holds only a stand-in here, so no
// request can reach the real one.
TEST(Shutdown, SystemHandlerRunsSystemctlPoweroff) {
    platform::SetShutdownHandler(nullptr, nullptr);
    testsupport::TempDir dir;
    const std::string called = dir / "called";
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    // Has to come before the first request, because from then on the real systemctl cannot be
    // found.
    setenv("PATH", dir.Path().c_str(), 1);
    for (const int code : {0, 1}) {
        SCOPED_TRACE(code);
        const std::string script = dir / "systemctl";
        // The script notes its arguments and ends with the given code. It gets by with the shell's
        // own echo, as no other program is on PATH; the shell itself is named by its full path.
        testsupport::WriteAll(script, "#!/bin/sh\necho \"$@\" > '" + called + "'\nexit " + std::to_string(code) + "\n");
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        // The exit code decides: 0 counts as accepted, anything else as refused.
        EXPECT_EQ(platform::RequestSystemShutdown(), code == 0);
        EXPECT_EQ(testsupport::ReadText(called), "poweroff\n");
    }
    std::filesystem::remove(dir / "systemctl");
    EXPECT_FALSE(platform::RequestSystemShutdown());  // none on PATH
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace
