/*
 * Checks how QivOpt trees are kept in files of their own: sealed files, which hold a tree from
 * offset 0 followed by a 16-byte digest, and bare trees at an offset of a cached QivFile. The seed
 * under which the seal holds also picks the form, current binary or older, in which the bytes are
 * parsed. A save goes through a temporary file next to the target, so the later tests kill saves
 * halfway and replay power cuts to see which file is found afterwards.
 */
#include "common/containers/option_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/files/format_constants.h"
#include "platform/files.h"
#include "tests/support/crash_replay.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::OptBytes;

// Builds a tree with several value types, IDs that do not ascend, non-ASCII text and a nested
// list. Child 500 has the value 3 as well as 300 children.
void FillSettings(QivOpt& root) {
    root.SetChildTextAnsi(265, "Arial");
    root.SetChildInt(266, 8);
    root.SetChildColor(271, int32_t(0x80000008));
    root.SetChildDouble(40, 1.25);
    root.SetChildInt64(41, -5);
    root.SetChildText(42, QivWideString(u"Путь/к/книге"));
    QivOpt* list = root.SetChildInt(500, 3);
    for (uint32_t i = 0; i < 300; ++i)
        list->SetChildInt(i, int32_t(i * i));
}

class OptionFile : public ::testing::Test {
protected:
    QivWideString Path() const { return testsupport::WidePath(path_); }
    Bytes OnDisk() const { return testsupport::ReadAll(path_); }
    void PutOnDisk(const Bytes& content) const { testsupport::WriteAll(path_, content); }
    // Writes content and seals it with the given seed, as a writer of that form would.
    void SealOnDisk(const Bytes& content, QivExtended seed) const {
        // The content has to be in the file before the digest is made from it, and Close comes
        // last so that a load through a new handle finds both.
        QivFile f;
        f.Attach(platform::CreateFileTruncating(path_), 16, 2);
        f.Write(content.data(), int(content.size()), 0);
        f.WriteDigest(kSealedOptDigestSize, 1, seed, 0, int64_t(content.size()));
        f.Close();
    }
    std::vector<std::string> FolderNames() const {
        // Directory order is unspecified, so a caller that expects more than one name has to sort
        // the result.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.Path()))
            names.push_back(e.path().filename().string());
        return names;
    }

    testsupport::TempDir dir_;
    const std::string path_ = dir_ / "Global.cfg";
};

TEST_F(OptionFile, SaveAndLoadRoundTrip) {
    QivOpt written;
    FillSettings(written);
    ASSERT_TRUE(SaveSealedOptFile(&written, Path()));

    const Bytes disk = OnDisk();
    const Bytes tree = OptBytes(written);
    ASSERT_EQ(disk.size(), tree.size() + 16);
    EXPECT_TRUE(std::equal(tree.begin(), tree.end(), disk.begin())) << "the tree from offset 0, then the seal";
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Global.cfg"}) << "no temporary file is left";

    QivOpt read;
    // A child that the file lacks: the byte comparison below fails unless loading replaces the old
    // tree instead of adding to it.
    read.SetChildInt(1, 1);
    ASSERT_TRUE(LoadSealedOptFile(&read, Path()));
    EXPECT_EQ(OptBytes(read), tree);
    EXPECT_EQ(read.GetChildTextAnsi(265, ""), "Arial");
    EXPECT_EQ(read.FindChild(500)->GetChildInt(299, 0), 299 * 299);
    EXPECT_EQ(read.GetChildText(42, QivWideString()), QivWideString(u"Путь/к/книге"));
}

TEST_F(OptionFile, SaveReplacesALongerFileWhole) {
    PutOnDisk(Bytes(100000, 0x55));
    QivOpt small;
    small.SetChildInt(1, 2);
    ASSERT_TRUE(SaveSealedOptFile(&small, Path()));
    EXPECT_EQ(OnDisk().size(), OptBytes(small).size() + 16);

    // The same through a file that is rewritten in place.
    PutOnDisk(Bytes(100000, 0x55));
    {
        QivFile f;
        f.Attach(platform::OpenFileExisting(path_, true), 16, 2);
        WriteSealedOpt(&small, &f);
    }
    EXPECT_EQ(OnDisk().size(), OptBytes(small).size() + 16);
    QivOpt back;
    EXPECT_TRUE(LoadSealedOptFile(&back, Path()));
    EXPECT_EQ(back.GetChildInt(1, 0), 2);
}

TEST_F(OptionFile, SaveIntoAMissingFolderFailsCleanly) {
    QivOpt opt;
    const QivWideString missing = testsupport::WidePath(dir_ / "no/such/Global.cfg");
    EXPECT_FALSE(SaveSealedOptFile(&opt, missing));
    EXPECT_FALSE(LoadSealedOptFile(&opt, missing));
}

TEST_F(OptionFile, DamagedFilesAreRejected) {
    QivOpt written;
    FillSettings(written);
    ASSERT_TRUE(SaveSealedOptFile(&written, Path()));
    const Bytes good = OnDisk();

    struct Case {
        const char* name;
        Bytes content;
    };
    std::vector<Case> cases;
    // The offsets hit the start, the middle, the tree's last byte (size - 17), the seal's first
    // byte (size - 16) and its last, so a change on either side of the border must be caught.
    for (size_t at : {size_t(0), size_t(5), good.size() / 2, good.size() - 17, good.size() - 16, good.size() - 1}) {
        Bytes b = good;
        b[at] ^= 0x01;
        cases.push_back({"one byte changed", b});
    }
    cases.push_back({"cut by one byte", Bytes(good.begin(), good.end() - 1)});
    cases.push_back({"one byte appended", [&] {
                         Bytes b = good;
                         b.push_back(0);
                         return b;
                     }()});
    cases.push_back({"only the seal", Bytes(good.end() - 16, good.end())});
    cases.push_back({"empty", {}});
    cases.push_back({"17 zero bytes", Bytes(17, 0)});
    for (const Case& c : cases) {
        PutOnDisk(c.content);
        QivOpt read;
        // A marker child: the tree may be emptied or filled only after the seal has been checked.
        read.SetChildInt(7, 7);
        EXPECT_FALSE(LoadSealedOptFile(&read, Path())) << c.name;
        EXPECT_EQ(read.GetChildInt(7, 0), 7) << c.name << ": a rejected file leaves the tree alone";
    }
}

TEST_F(OptionFile, OlderSeedMeansTheOlderForm) {
    // root (ID ignored, no value) { 3 = "ab" { 9 = 01 } ; 0x0102 = "" }
    const Bytes older{0x00, 0x00, 0x00, 0x00,                                    //
                      0x03, 0x00, 0x02, 0x00, 'a', 'b', 0x09, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                      0x02, 0x01, 0x00, 0x00, 0xFF, 0xFF,  //
                      0xFF, 0xFF};
    // Each node is a 16-bit ID, a 16-bit length, the value, its children and then FF FF, with
    // numbers low byte first. The four FF bytes after 9 = 01 close node 9 and then node 3; the
    // last two close the root.
    SealOnDisk(older, kOptionFileSeedOlder);
    QivOpt read;
    ASSERT_TRUE(LoadSealedOptFile(&read, Path()));
    EXPECT_EQ(read.ChildCount(), 2);
    EXPECT_EQ(read.GetChildTextAnsi(3, ""), "ab");
    EXPECT_EQ(read.FindChild(3)->GetChildInt(9, 0), 1);
    ASSERT_NE(read.FindChild(0x0102), nullptr);

    // The same bytes under the current seed are read in the binary form, where they are damage.
    SealOnDisk(older, kOptionFileSeed);
    QivOpt wrongForm;
    // Here the seal holds and the parsing fails, so the tree has already been cleared: child 1 is
    // gone, whereas a bad seal leaves the tree untouched.
    wrongForm.SetChildInt(1, 1);
    EXPECT_FALSE(LoadSealedOptFile(&wrongForm, Path()));
    EXPECT_EQ(wrongForm.ChildCount(), 0);

    // Changing the sealed content breaks the older seal too.
    SealOnDisk(older, kOptionFileSeedOlder);
    Bytes changed = OnDisk();
    // Offset 8 is the 'a' of "ab": four root bytes, two of ID and two of length come before it.
    // The seal is not made anew.
    changed[8] = 'X';
    PutOnDisk(changed);
    EXPECT_FALSE(LoadSealedOptFile(&read, Path()));
}

TEST_F(OptionFile, SealedTreeMayNotReachIntoTheSeal) {
    // A tree without its closing byte, sealed: the reader must stop at the seal, not read the
    // seal's bytes as the tree's end.
    SealOnDisk(Bytes{0x00, 0x00, 0x01, 0x05, 0x07}, kOptionFileSeed);
    // The seal matches these five bytes, so the refusal comes from the parser and the tree ends up
    // empty.
    QivOpt read;
    EXPECT_FALSE(LoadSealedOptFile(&read, Path()));
    EXPECT_EQ(read.ChildCount(), 0);
}

TEST_F(OptionFile, TreesAtAnOffsetOfACachedFile) {
    QivOpt a;
    FillSettings(a);
    QivOpt b;
    // The vector is gone at the end of this statement, so the tree needs its own copy of the
    // bytes. At 4096 bytes a cluster, 70000 bytes reach over at least 18.
    b.SetChildBinary(1, Bytes(70000, 0x3C).data(), 70000);  // spans clusters of 4 KiB
    int64_t endA, endB;
    {
        QivFile f;
        f.Attach(platform::CreateFileTruncating(path_), 12, 2);
        // Takes bytes 0 and 1, which is why the first tree starts at 2.
        f.WriteU16At(0xABCD, 0);
        endA = WriteOptToQivFile(&a, &f, 2);
        endB = WriteOptToQivFile(&b, &f, endA);
    }
    EXPECT_EQ(endA, 2 + int64_t(OptBytes(a).size()));
    EXPECT_EQ(endB, endA + int64_t(OptBytes(b).size()));

    QivFile f;
    f.Attach(platform::OpenFileExisting(path_, false), 12, 2);
    QivOpt readA, readB;
    ReadOptFromQivFile(&readA, &f, 2);
    ReadOptFromQivFile(&readB, &f, endA);
    EXPECT_EQ(OptBytes(readA), OptBytes(a));
    EXPECT_EQ(OptBytes(readB), OptBytes(b));

    QivOpt past;
    int thrown = 0;
    try {
        ReadOptFromQivFile(&past, &f, endB - 1);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 1);
}

TEST_F(OptionFile, OlderFormFromACachedFile) {
    // 0x99 is filler ahead of the start offset 1. Then come the empty root header, ID 7, length 1
    // and the value 0x2A = 42, and FF FF twice to close the child and the root. There is no seal.
    PutOnDisk(Bytes{0x99, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00, 0x2A, 0xFF, 0xFF, 0xFF, 0xFF});
    QivFile f;
    f.Attach(platform::OpenFileExisting(path_, false), 16, 2);
    QivOpt read;
    ReadOldOptFromQivFile(&read, &f, 1);
    EXPECT_EQ(read.GetChildInt(7, 0), 42);
}

}  // namespace

namespace {

// A save killed while it writes: a child process starts one and is killed before the rename.
void KilledSave(const std::string& path) {
    // A failed ASSERT leaves this function but not the test that called it; the count of names
    // after the calls catches a save that left nothing.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::ReplacementFile replacement(path);
        const Bytes half(25000, 0x11);
        platform::WriteFile(replacement.Handle(), half.data(), int64_t(half.size()));
        // SIGKILL cannot be caught, so no destructor runs and the half-written temporary file
        // stays.
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// The next save or load removes what killed saves left, and nothing else: not a save in
// progress, not names that only look alike.
TEST_F(OptionFile, StaleTemporaryFilesOfKilledSavesGo) {
    QivOpt opt;
    FillSettings(opt);
    ASSERT_TRUE(SaveSealedOptFile(&opt, Path()));
    // Each name misses the temporary pattern in one way: no digits and suffix, four digits,
    // capital digits, another file's name, no leading dot.
    const std::vector<std::string> alike = {".Global.cfg.notes", ".Global.cfg.0123.tmp", ".Global.cfg.0123456789AB.tmp",
                                            ".Other.cfg.0123456789ab.tmp", "Global.cfg.0123456789ab.tmp"};
    for (const std::string& name : alike)
        testsupport::WriteAll(dir_ / name, "kept");
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<std::string> expected = alike;
    expected.push_back("Global.cfg");

    for (bool byLoad : {false, true}) {
        SCOPED_TRACE(byLoad ? "load" : "save");
        KilledSave(path_);
        KilledSave(path_);
        ASSERT_EQ(FolderNames().size(), expected.size() + 2);
        {
            // Alive during the save or load, so its temporary file must survive: 6 + 1 names. The
            // end of the block drops it without a rename.
            platform::ReplacementFile inProgress(path_);
            ASSERT_NE(inProgress.Handle(), platform::kInvalidHandle);
            QivOpt back;
            ASSERT_TRUE(byLoad ? LoadSealedOptFile(&back, Path()) : SaveSealedOptFile(&opt, Path()));
            EXPECT_EQ(FolderNames().size(), expected.size() + 1) << "the save in progress keeps its file";
        }
        EXPECT_EQ(sorted(FolderNames()), sorted(expected));
    }
}

// A power cut keeps what was synced and any part of the rest, in any order. Every state that one
// can leave during a save loads as the old file (or finds none where there was none) or as the
// new one; once the save has returned, what was synced alone is the new file.
TEST_F(OptionFile, APowerCutDuringASaveFindsTheOldOrTheNewFile) {
    QivOpt older, newer;
    older.SetChildTextAnsi(265, "Arial");
    FillSettings(newer);
    const Bytes olderTree = OptBytes(older), newerTree = OptBytes(newer);
    int states = 0;
    for (bool hadFile : {true, false}) {
        SCOPED_TRACE(hadFile ? "over an old file" : "where there was none");
        fs::remove(path_);
        if (hadFile) {
            ASSERT_TRUE(SaveSealedOptFile(&older, Path()));
        }
        // The image is the state the replay starts from, so it is taken after the older file is
        // saved and before logging starts.
        const testsupport::FolderImage before = testsupport::TakeFolderImage(dir_.Path().string());
        std::vector<platform::FileOperation> operations;
        {
            testsupport::FileOperationLog log;
            ASSERT_TRUE(SaveSealedOptFile(&newer, Path()));
            log.Stop();
            operations = log.Operations();
        }
        testsupport::TempDir scratch;
        const std::string copy = scratch / "Global.cfg";
        auto loaded = [&]() -> std::string {
            // Tells a file that exists but does not load from no file at all, because only the
            // second is allowed, and only where there was no file before.
            QivOpt back;
            if (!LoadSealedOptFile(&back, testsupport::WidePath(copy)))
                return fs::exists(copy) ? "rejected" : "none";
            const Bytes tree = OptBytes(back);
            return tree == olderTree ? "old" : tree == newerTree ? "new" : "another tree";
        };
        const testsupport::CrashReplay replay(before, operations);
        states += replay.CheckEveryCrash(scratch.Path().string(), [&](const std::string&, const std::string& state) {
            const std::string found = loaded();
            EXPECT_TRUE(found == "new" || found == (hadFile ? "old" : "none")) << found << "\n" << state;
        });
        // With all operations done, only the synced part is laid out, and the new file has to be
        // complete in it.
        testsupport::CrashReplay::WriteImage(replay.Synced(replay.Size()), scratch.Path().string());
        EXPECT_EQ(loaded(), "new") << "a save that returned is on the disk";
    }
    std::printf("power-cut states checked: %d\n", states);
}

}  // namespace
