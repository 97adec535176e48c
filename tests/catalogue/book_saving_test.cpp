// Saving a book file in place and through a ".ib~" copy, each step failing, and moving a book
// file on disk, also during a save.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "catalogue/library_file.h"
#include "platform/files.h"
#include "tests/support/book_files.h"
#include "tests/support/crash_replay.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using bookfiles::Bytes;
using bookfiles::OneBook;
namespace fs = std::filesystem;

// Runs saves and moves of a book against real files, then compares the book object, the bytes on
// disk and what a separate library reads back. A save goes BeginSave, entry writes and
// StoreRecord, CommitSave; Save() keeps that order and offers a hook just before the commit, where
// tests inspect the half-done state or disturb the files. The mode is a library option, so it has
// to be set before the save begins. FileOperationWatch sees the file layer's operations as they
// happen, which lets a test count renames or swap a file right after one. The last test replays a
// recorded save cut off at different moments.
enum class Mode { kInPlace, kSafe };
constexpr Mode kModes[] = {Mode::kInPlace, Mode::kSafe};
const char* Name(Mode mode) { return mode == Mode::kSafe ? "safe save" : "in place"; }

// Setting option 1 to 0 selects the copy; for kInPlace nothing is set, so that mode relies on the
// option being absent. Going back from kSafe on the same library therefore needs
// libraryOptions.Clear() first.
void SetMode(QivLibrary& library, Mode mode) {
    if (mode == Mode::kSafe) library.libraryOptions.SetChildInt(1, 0);
}

// Cuts at the last dot, so "book.ibk" gives "book.ib~". The file name itself needs an extension,
// or a dot in a folder name would be taken instead.
std::string CopyOf(const std::string& native) { return native.substr(0, native.rfind('.')) + ".ib~"; }

using Stamps = bookfiles::FileStamps;
Stamps StatOf(const std::string& native) { return bookfiles::StatStamps(native); }

// Each value is kept as two 32-bit halves, low half at index 0: {5, 1} becomes 4294967301. The
// cast has to come before the shift, because shifting a 32-bit value by 32 is undefined. The order
// size, creation, last write must match what StatOf returns, since the two are compared whole.
Stamps StampsOf(const QivLibraryFile& book) {
    return {uint64_t(book.fileSize[1]) << 32 | book.fileSize[0],
            uint64_t(book.creationStamp[1]) << 32 | book.creationStamp[0],
            uint64_t(book.lastWriteStamp[1]) << 32 | book.lastWriteStamp[0]};
}

// What a book file holds, read by a catalogue of its own; ok is false when it does not open.
struct Contents {
    bool ok = false;
    Bytes options;
    std::u16string comments;
};

// Uses a fresh library and book object, so the result comes from the file and not from anything
// the tested book still holds in memory.
Contents ReadBack(const std::string& native) {
    QivLibrary library;
    QivLibraryFile book(&library, nullptr, nullptr, "", testsupport::WidePath(native));
    Contents c;
    book.OpenContainer();
    book.AddCloseNotify(nullptr, nullptr);
    if (!book.unavailable) {
        c.options = bookfiles::EntryBytes(book, u"Options");
        // A missing record leaves the comments empty, the same as a record without any, so callers
        // tell the two apart by the other fields or not at all.
        if (std::unique_ptr<QivOpt> record = book.ReadRecordEntry(QivWideString(), u"PubInfo"))
            c.comments = record->GetChildTextWide(37, u"");
        // Looks at the mark a second time, so that a book that became unavailable while its
        // entries were read does not count as good.
        c.ok = !book.unavailable;
    }
    book.CloseContainer();
    return c;
}

// Goes straight to the book's open container, which must not be null: call it between BeginSave
// and CommitSave, after checking that the book is still available.
void WriteEntry(QivLibraryFile& book, const char16_t* name, const Bytes& bytes) {
    bookfiles::PutEntry(*book.container, 1, name, book.textSecurity, bytes);
}

const Bytes kNewOptions(3000, 0x5A);

// The steps of a save that writes new "Options" and a changed record.
void Save(QivLibraryFile& book, const std::function<void()>& between = {}) {
    // Sets the changed mark, without which StoreRecord would have nothing to store.
    book.SetComments(u"saved");
    book.BeginSave(true);
    // After a failed BeginSave there may be no container to write to. The later steps still run,
    // so the failure tests also cover StoreRecord and CommitSave on an unavailable book.
    if (!book.unavailable) WriteEntry(book, u"Options", kNewOptions);
    book.StoreRecord();
    // At this point the new content is written but not committed; in a safe save the book's own
    // file still has its old bytes.
    if (between) between();
    book.CommitSave();
}

// Calls a routine after each change the file layer makes, for as long as it lives.
class FileOperationWatch {
public:
    explicit FileOperationWatch(std::function<void(const platform::FileOperation&)> watch) : watch_(std::move(watch)) {
        // The file layer gets the address of this object, so the object must stay where it is
        // until the destructor has run.
        platform::SetFileOperationRecorder(&Call, this);
    }
    // Clears the recorder instead of restoring an earlier one, so the lifetimes of two watches
    // must not overlap.
    ~FileOperationWatch() { platform::SetFileOperationRecorder(nullptr, nullptr); }
    // A copy would not be the registered object, yet its destructor would still switch the
    // recording off.
    FileOperationWatch(const FileOperationWatch&) = delete;
    FileOperationWatch& operator=(const FileOperationWatch&) = delete;

private:
    // Turns the context pointer back into the watch. The routine runs inside the file operation's
    // own call, so it can change files before the book takes its next step.
    static void Call(void* self, const platform::FileOperation& op) { static_cast<FileOperationWatch*>(self)->watch_(op); }
    std::function<void(const platform::FileOperation&)> watch_;
};

// ---- saving --------------------------------------------------------------------------------------

TEST(BookSaving, BothModesStoreTheNewContentAndDescribeTheNewFile) {
    for (Mode mode : kModes) {
        SCOPED_TRACE(Name(mode));
        OneBook cat;
        SetMode(cat.library, mode);
        const Bytes before = testsupport::ReadAll(cat.native);
        // The hook tells the modes apart while the save is under way: the container is on the copy
        // in one and there is no copy in the other.
        Save(cat.book, [&] {
            EXPECT_EQ(fs::exists(CopyOf(cat.native)), mode == Mode::kSafe) << "the copy exists during the save";
            if (mode == Mode::kSafe) {
                EXPECT_EQ(testsupport::ReadAll(cat.native), before) << "the copy receives every write";
                EXPECT_EQ(cat.book.container->Path(), testsupport::WidePath(CopyOf(cat.native)));
            }
        });
        EXPECT_EQ(cat.book.unavailable, 0);
        EXPECT_EQ(cat.book.changed, 0);
        EXPECT_EQ(cat.book.container, nullptr);
        EXPECT_EQ(cat.book.openCount, 0);
        EXPECT_EQ(cat.library.busyCounter, 0);
        EXPECT_FALSE(fs::exists(CopyOf(cat.native)));
        EXPECT_TRUE(cat.book.saveCopyPath.IsEmpty());
        const Contents saved = ReadBack(cat.native);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.options, kNewOptions);
        EXPECT_EQ(saved.comments, u"saved");
        // A safe save puts another file under the book's name, so stamps kept from the old file
        // would no longer match.
        EXPECT_EQ(StampsOf(cat.book), StatOf(cat.native));
        EXPECT_EQ(cat.book.sizeText, std::to_string(StatOf(cat.native).size));
    }
}

TEST(BookSaving, CollectionsAndStatesThatSaveNothing) {
    const struct {
        const char* what;
        int32_t kind;
        bool unavailable;
        bool changed;
    } cases[] = {
        {"a book of a mounted index", QivLibraryCollection::kMountedIndex, false, true},
        {"a book of a mounted folder stores no record", QivLibraryCollection::kMountedFolder, false, true},
        {"a book list's book stores no record", QivLibraryCollection::kBookList, false, true},
        {"an unavailable book", QivLibraryCollection::kOwnLibrary, true, true},
        {"an unchanged book stores no record", QivLibraryCollection::kOwnLibrary, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneBook cat;
        QivLibraryCollection other(&cat.library, c.kind, u"Other");
        // The other collection stands in just for this round; the assignment at the end of the
        // loop undoes it.
        if (c.kind != QivLibraryCollection::kOwnLibrary) cat.book.collection = &other;
        if (c.unavailable) cat.book.SetUnavailable(true);
        cat.book.changed = c.changed;
        const Bytes before = testsupport::ReadAll(cat.native);
        // Compared with the count before the save, which shows that BeginSave and CommitSave
        // balance even when nothing is stored.
        const int32_t busy = cat.library.busyCounter;
        cat.book.BeginSave(false);
        // These two cases must not open a container at all. For the others this is left open, and
        // the byte comparison below shows that nothing was written.
        if (c.kind == QivLibraryCollection::kMountedIndex || c.unavailable) {
            EXPECT_EQ(cat.book.container, nullptr);
        }
        cat.book.StoreRecord();
        cat.book.CommitSave();
        // A book outside the own library must not be moved either; reading the old path below
        // would fail to match if it had been.
        if (c.kind != QivLibraryCollection::kOwnLibrary) cat.book.MoveTo(testsupport::WidePath(cat.dir / "moved.ibk"));
        EXPECT_EQ(testsupport::ReadAll(cat.native), before);
        EXPECT_EQ(cat.book.changed, c.changed);
        EXPECT_EQ(cat.book.unavailable, c.unavailable);
        EXPECT_EQ(cat.library.busyCounter, busy);
        EXPECT_EQ(cat.book.openCount, 0);
        // The other collection is declared after cat and so destroyed before it; the book must not
        // still point to it when cat goes.
        cat.book.collection = &cat.own;
    }
}

// Without BeginSave there is no container, so storing makes the book unavailable. The changed mark
// stays, because the edit has not reached the file.
TEST(BookSaving, StoringARecordNeedsAnOpenContainer) {
    OneBook cat;
    cat.book.changed = 1;
    cat.book.StoreRecord();
    EXPECT_EQ(cat.book.unavailable, 1);
    EXPECT_EQ(cat.book.changed, 1);
}

// The mark may go only if the committed record is still the latest one. Clearing it at StoreRecord
// would lose the edit when the commit fails, and clearing it at every commit would lose an edit
// made after storing.
TEST(BookSaving, TheChangedMarkGoesOnlyWithTheCommitOfTheStoredRecord) {
    const struct {
        const char* what;
        bool store;
        bool changeAfterStoring;
        uint8_t changedAfter;
    } cases[] = {
        {"stored and committed", true, false, 0},
        {"changed again after storing", true, true, 1},
        {"committed without storing", false, false, 1},
    };
    for (const auto& c : cases) {
        OneBook cat;
        cat.book.SetComments(u"one");
        cat.book.BeginSave(false);
        if (c.store) cat.book.StoreRecord();
        EXPECT_EQ(cat.book.changed, 1) << c.what << ": set until the commit";
        // This edit is not in the record already stored, so the commit has to leave the mark at 1.
        if (c.changeAfterStoring) cat.book.SetPercentRead(40);
        cat.book.CommitSave();
        EXPECT_EQ(cat.book.changed, c.changedAfter) << c.what;
        EXPECT_EQ(cat.book.unavailable, 0) << c.what;
    }
}

// A child process whose files may not grow past limit bytes (binding for root too) saves a
// large record into the book; its exit code says what it saw.
int SaveUnderFileSizeLimit(const std::string& native, Mode mode, rlim_t limit) {
    // The limit holds for a whole process and lowering the hard limit cannot be undone without
    // privileges, so it is set in a child and the test's own writes stay unlimited.
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        const rlimit cap{limit, limit};
        // _exit ends the child without running the exit handlers or flushing the buffers it
        // inherited from the test process.
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(10);
        QivLibrary library;
        SetMode(library, mode);
        QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"Library");
        QivLibraryFile book(&library, nullptr, &own, "", testsupport::WidePath(native));
        // More than the limit lets the file take, in a text that does not compress.
        std::u16string comments(size_t(limit), u' ');
        // A fixed seed gives the same text in each run. There are as many characters as the limit
        // has bytes, at two bytes each, so the plain text is twice the limit.
        uint32_t x = 12345;
        // Takes the upper half of the generator's state, as its low bits repeat quickly, and maps
        // it to 0x4E00 up to 0x9DFF. That range lies below the surrogates, so each unit is a valid
        // character by itself.
        for (char16_t& c : comments) c = char16_t(0x4E00 + ((x = x * 1103515245 + 12345) >> 16) % 0x5000);
        book.SetComments(QivWideString(comments));
        book.BeginSave(false);
        book.StoreRecord();
        book.CommitSave();
        // The checks run in this order and the first that fails gives the exit code, so 12 or 13
        // also means that the save was reported as failed.
        if (!book.unavailable) _exit(11);
        if (!book.changed) _exit(12);
        if (library.busyCounter != 0 || book.container) _exit(13);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches none of the exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BookSaving, AFileSizeLimitFailsTheSaveAndLeavesTheBookFileWhole) {
    for (Mode mode : kModes) {
        SCOPED_TRACE(Name(mode));
        OneBook cat;
        // The limits follow from the file's size: for 10000 bytes a safe save may write 5000, less
        // than the copy needs, and an in-place save 14096, too little for a record of 14096
        // two-byte characters.
        const Bytes before = testsupport::ReadAll(cat.native);
        // Safe: the copy itself is cut short. In place: the file cannot take the new record.
        const rlim_t limit = mode == Mode::kSafe ? before.size() / 2 : before.size() + 4096;
        EXPECT_EQ(SaveUnderFileSizeLimit(cat.native, mode, limit), 0)
            << "10: no limit set; 11: the save passed as done; 12: the changed mark went; 13: busy or open";
        const Contents after = ReadBack(cat.native);
        ASSERT_TRUE(after.ok);
        // Compares contents, not bytes, because a failed in-place save may have left the file
        // changed outside its valid entries. The safe mode is held to identical bytes below.
        EXPECT_EQ(after.options, bookfiles::SampleBook().options);
        EXPECT_EQ(after.comments, u"");
        if (mode == Mode::kSafe) {
            EXPECT_EQ(testsupport::ReadAll(cat.native), before);
            EXPECT_FALSE(fs::exists(CopyOf(cat.native))) << "the partial copy is removed";
        }
    }
}

TEST(BookSaving, AFailedRenameOrReopenNeverPassesAsDone) {
    for (bool renameFails : {true, false}) {
        SCOPED_TRACE(renameFails ? "the copy is gone before the rename" : "another file takes the name at the rename");
        OneBook cat;
        SetMode(cat.library, Mode::kSafe);
        const Bytes before = testsupport::ReadAll(cat.native);
        std::unique_ptr<FileOperationWatch> watch;
        Save(cat.book, [&] {
            if (renameFails) {
                // With the copy moved away, the commit's rename has no source, and the book's file
                // must stay as it was.
                fs::rename(CopyOf(cat.native), cat.dir / "elsewhere");
                return;
            }
            // Created in the hook, so it sees the commit's operations and not those of the earlier
            // steps.
            watch = std::make_unique<FileOperationWatch>([&cat](const platform::FileOperation& op) {
                if (op.kind != platform::FileOperation::Kind::kRename || op.target != cat.native) return;
                // Runs right after the copy got the book's name: the new file is moved aside and a
                // foreign one put there before the book reopens it. These calls bypass the
                // platform layer, so they do not trigger the watch again.
                fs::rename(cat.native, cat.native + ".taken");
                testsupport::WriteAll(cat.native, "a stranger");
            });
        });
        watch.reset();
        EXPECT_EQ(cat.book.unavailable, 1);
        EXPECT_EQ(cat.book.changed, 1);
        EXPECT_EQ(cat.book.container, nullptr);
        EXPECT_EQ(cat.library.busyCounter, 0);
        EXPECT_TRUE(cat.book.saveCopyPath.IsEmpty());
        EXPECT_EQ(cat.book.path, testsupport::WidePath(cat.native));
        if (renameFails)
            EXPECT_EQ(testsupport::ReadAll(cat.native), before);
        else
            EXPECT_EQ(testsupport::ReadText(cat.native), "a stranger") << "what took the name is not written into";
    }
}

TEST(BookSaving, AnInPlaceSaveRefusesAFileThatTookTheBooksName) {
    OneBook cat;
    // The open handle stays with the old file when that is renamed, while the path comes to name
    // another file.
    cat.book.OpenContainer();  // a reader holds the book open
    fs::rename(cat.native, cat.dir / "old.ibk");
    // The newcomer is a valid book, so it has to be refused for being a different file, not for
    // being unreadable.
    bookfiles::WriteBookFile(cat.native, bookfiles::SampleBook());
    const Bytes newcomer = testsupport::ReadAll(cat.native);
    Save(cat.book);
    EXPECT_EQ(cat.book.unavailable, 1);
    EXPECT_EQ(cat.book.changed, 1);
    EXPECT_EQ(testsupport::ReadAll(cat.native), newcomer);
    EXPECT_EQ(cat.library.busyCounter, 0);
    cat.book.CloseContainer();
}

TEST(BookSaving, ALeftoverCopyNeverStopsTheNextSave) {
    const struct {
        const char* what;
        std::function<void(const std::string& copy, const std::string& victim)> leave;
    } cases[] = {
        {"a copy cut short", [](const std::string& copy, const std::string&) { testsupport::WriteAll(copy, "junk"); }},
        {"a read-only copy",
         [](const std::string& copy, const std::string&) {
             testsupport::WriteAll(copy, "junk");
             // The permissions are set after the text is written, since the write would otherwise
             // be refused to an ordinary user.
             fs::permissions(copy, fs::perms::owner_read);
         }},
        {"a link to another file",
         [](const std::string& copy, const std::string& victim) { fs::create_symlink(victim, copy); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneBook cat;
        SetMode(cat.library, Mode::kSafe);
        const std::string victim = cat.dir / "victim";
        testsupport::WriteAll(victim, "not to be touched");
        c.leave(CopyOf(cat.native), victim);
        Save(cat.book);
        EXPECT_EQ(cat.book.unavailable, 0);
        EXPECT_EQ(ReadBack(cat.native).options, kNewOptions);
        // symlink_status looks at the link itself; a plain exists would follow it and report a
        // dangling link as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(CopyOf(cat.native))));
        EXPECT_EQ(testsupport::ReadText(victim), "not to be touched");
    }
}

TEST(BookSaving, AnInPlaceSaveWritesThroughAContainerLeftForReading) {
    OneBook cat;
    cat.book.OpenContainer();  // a reader keeps the container open throughout
    cat.book.AddCloseNotify(nullptr, nullptr);
    const std::string moved = cat.dir / "moved.ibk";
    cat.book.MoveTo(testsupport::WidePath(moved));
    ASSERT_EQ(cat.book.unavailable, 0);
    // The handle cannot write here, so the first in-place round must gain write access while the
    // reader keeps the container open.
    EXPECT_FALSE(platform::HandleCanWrite(cat.book.container->Handle())) << "a move keeps the reading handle";
    int round = 0;
    // In place comes again after the safe round because the container then stands on the file that
    // the copy became, and writing has to work through that one too.
    for (Mode mode : {Mode::kInPlace, Mode::kSafe, Mode::kInPlace}) {
        SCOPED_TRACE(round);
        // SetMode does not take the safe option back, so without this the third round would go
        // through a copy as well.
        cat.library.libraryOptions.Clear();
        SetMode(cat.library, mode);
        // The rounds write bytes of 1, 2 and 3, so content left over from an earlier round cannot
        // pass for the new one.
        const Bytes options(500, uint8_t(++round));
        cat.book.BeginSave(false);
        ASSERT_EQ(cat.book.unavailable, 0) << Name(mode);
        WriteEntry(cat.book, u"Options", options);
        cat.book.CommitSave();
        ASSERT_EQ(cat.book.unavailable, 0) << Name(mode);
        EXPECT_EQ(bookfiles::EntryBytes(cat.book, u"Text"), bookfiles::SampleBook().text) << "the reader reads on";
        EXPECT_EQ(ReadBack(moved).options, options);
    }
    cat.book.CloseContainer();
    EXPECT_EQ(cat.book.openCount, 0);
    // The saves after the move must not bring the old path back.
    EXPECT_FALSE(fs::exists(cat.native));
}

TEST(BookSaving, RefreshingAGoneFileKeepsTheStamps) {
    OneBook cat;
    cat.book.RefreshFileInfo();
    const Stamps known = StampsOf(cat.book);
    EXPECT_EQ(known, StatOf(cat.native));
    fs::remove(cat.native);
    // Shows that a refresh rebuilds the text from the size it kept, even though the file can no
    // longer be asked.
    cat.book.sizeText = "stale";
    cat.book.RefreshFileInfo();
    EXPECT_EQ(StampsOf(cat.book), known);
    EXPECT_EQ(cat.book.sizeText, std::to_string(known.size));
}

// ---- moving ----------------------------------------------------------------------------------------

TEST(BookMoving, RenamesWithoutReplacingAndTheContainerFollows) {
    const struct {
        const char* what;
        const char* name;      // the new name in the folder
        bool existing;         // a file of that name is there already
        // True when the book ends up at the target, which includes the same path, where no rename
        // is needed.
        bool moves;
    } cases[] = {
        {"a new name", "renamed.ibk", false, true},
        {"only the case of letters changes", "Book.ibk", false, true},
        {"onto an existing file", "taken.ibk", true, false},
        {"the same path", "book.ibk", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneBook cat;
        const std::string target = cat.dir / c.name;
        if (c.existing) testsupport::WriteAll(target, "someone else's");
        cat.book.OpenContainer();
        cat.book.AddCloseNotify(nullptr, nullptr);
        const Bytes before = testsupport::ReadAll(cat.native);
        std::vector<std::string> renames;
        {
            // The inner block ends the watch right after the move, so the list holds that move's
            // renames alone.
            FileOperationWatch watch([&](const platform::FileOperation& op) {
                if (op.kind == platform::FileOperation::Kind::kRename) renames.push_back(op.path + " > " + op.target);
            });
            cat.book.MoveTo(testsupport::WidePath(target));
        }
        EXPECT_EQ(cat.library.busyCounter, 0);
        if (!c.moves) {
            // A refused move outside a save does no harm to the book: its container stays open and
            // readable.
            EXPECT_EQ(cat.book.unavailable, 0) << "the book reads on at its old path";
            EXPECT_EQ(testsupport::ReadText(target), "someone else's");
            EXPECT_EQ(testsupport::ReadAll(cat.native), before);
            EXPECT_EQ(cat.book.path, testsupport::WidePath(cat.native));
            EXPECT_TRUE(renames.empty());
            EXPECT_EQ(bookfiles::EntryBytes(cat.book, u"Text"), bookfiles::SampleBook().text);
            cat.book.CloseContainer();
            continue;
        }
        EXPECT_EQ(cat.book.unavailable, 0);
        EXPECT_EQ(cat.book.path, testsupport::WidePath(target));
        EXPECT_EQ(testsupport::ReadAll(target), before);
        EXPECT_EQ(renames.size(), target == cat.native ? 0u : 1u) << "one rename, through no other name";
        if (target != cat.native) {
            EXPECT_FALSE(fs::exists(cat.native));
        }
        EXPECT_EQ(cat.book.container->Path(), testsupport::WidePath(target));
        EXPECT_EQ(bookfiles::EntryBytes(cat.book, u"Text"), bookfiles::SampleBook().text) << "reads on";
        cat.book.CloseContainer();
    }
}

// Swaps a stranger in between the rename and the reopening. A book that trusted the name would go
// on with a file that is not its own, so it must become unavailable without an open container.
TEST(BookMoving, TheReopenedFileMustBeTheMovedOne) {
    OneBook cat;
    cat.book.OpenContainer();
    const std::string target = cat.dir / "renamed.ibk";
    {
        FileOperationWatch watch([&](const platform::FileOperation& op) {
            if (op.kind != platform::FileOperation::Kind::kRename || op.target != target) return;
            fs::rename(target, cat.dir / "away.ibk");
            testsupport::WriteAll(target, "a stranger");
        });
        cat.book.MoveTo(testsupport::WidePath(target));
    }
    EXPECT_EQ(cat.book.unavailable, 1);
    EXPECT_EQ(cat.book.container, nullptr);
    EXPECT_EQ(testsupport::ReadText(target), "a stranger");
    // Pairs with the OpenContainer above even though the container is already gone.
    cat.book.CloseContainer();
}

TEST(BookMoving, DuringASafeSaveTheCommitPutsTheBookAtTheNewPath) {
    const struct {
        const char* what;
        bool takenAtMove;    // a file stands at the new path when MoveTo is called
        bool takenAtCommit;  // one comes there between MoveTo and CommitSave
    } cases[] = {
        {"a free name", false, false},
        {"a name taken before the move", true, false},
        {"a name taken before the commit", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneBook cat;
        SetMode(cat.library, Mode::kSafe);
        const std::string target = cat.dir / "renamed.ibk";
        if (c.takenAtMove) testsupport::WriteAll(target, "someone else's");
        const Bytes before = testsupport::ReadAll(cat.native);
        Save(cat.book, [&] {
            // During a safe save a move just records the new path; the file gets there when the
            // commit renames the copy.
            cat.book.MoveTo(testsupport::WidePath(target));
            if (!c.takenAtMove) {
                EXPECT_EQ(cat.book.path, testsupport::WidePath(target)) << "only the path changes";
                EXPECT_FALSE(fs::exists(target));
                EXPECT_EQ(testsupport::ReadAll(cat.native), before);
            }
            if (c.takenAtCommit) testsupport::WriteAll(target, "someone else's");
        });
        EXPECT_EQ(cat.library.busyCounter, 0);
        if (!c.takenAtMove && !c.takenAtCommit) {
            EXPECT_EQ(cat.book.unavailable, 0);
            EXPECT_EQ(ReadBack(target).options, kNewOptions);
            EXPECT_FALSE(fs::exists(cat.native)) << "the old file goes once the new one is in place";
            EXPECT_FALSE(fs::exists(CopyOf(cat.native)));
            EXPECT_EQ(StampsOf(cat.book), StatOf(target));
            continue;
        }
        // Unlike a refused move outside a save, a taken name here fails the whole save: the new
        // content is not stored, the changed mark stays and the book returns to its old path.
        EXPECT_EQ(cat.book.unavailable, 1);
        EXPECT_EQ(cat.book.changed, 1);
        EXPECT_EQ(testsupport::ReadText(target), "someone else's") << "nothing is replaced";
        EXPECT_EQ(testsupport::ReadAll(cat.native), before);
        EXPECT_EQ(cat.book.path, testsupport::WidePath(cat.native)) << "the book stays with its file";
    }
}


// ---- power cuts --------------------------------------------------------------------------------

// A power cut keeps what was synced and any part of the rest: at every moment of a save, one of
// the book's names must hold the whole old book or the whole new one.
TEST(BookSaving, APowerCutLeavesAWholeBookUnderOneOfItsNames) {
    const struct {
        const char* what;
        Mode mode;
        bool writes;  // new "Options" and a changed record, or nothing at all
        bool moves;   // renamed during the save
    } cases[] = {
        {"in place", Mode::kInPlace, true, false},
        {"through a copy", Mode::kSafe, true, false},
        {"through a copy, moved during the save", Mode::kSafe, true, true},
        {"through a copy that nothing wrote into, moved during the save", Mode::kSafe, false, true},
    };
    const Bytes oldOptions = bookfiles::SampleBook().options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneBook cat;
        SetMode(cat.library, c.mode);
        testsupport::TempDir scratch;
        // The replay starts from this image, so it has to be taken before the first logged
        // operation.
        const testsupport::FolderImage before = testsupport::TakeFolderImage(cat.dir.Path().string());
        std::vector<platform::FileOperation> operations;
        {
            testsupport::FileOperationLog log;
            const auto move = [&] {
                if (c.moves) cat.book.MoveTo(testsupport::WidePath(cat.dir / "renamed.ibk"));
            };
            if (c.writes) {
                Save(cat.book, move);
            } else {
                // Nothing is written between begin and commit, yet the copy becomes the book at
                // the new name, so it must hold the whole old content by itself.
                cat.book.BeginSave(false);
                move();
                cat.book.CommitSave();
            }
            log.Stop();
            operations = log.Operations();
        }
        // The replay proves something only for a save that succeeds when it is not interrupted.
        ASSERT_EQ(cat.book.unavailable, 0);
        const testsupport::CrashReplay replay(before, operations);
        replay.CheckEveryCrash(scratch.Path().string(), [&](const std::string& folder, const std::string& state) {
            bool whole = false;
            // The cut may fall before or after the rename, so both names are tried and one whole
            // book is enough; a name without a readable file counts as not whole.
            for (const char* name : {"book.ibk", "renamed.ibk"}) {
                const Contents found = ReadBack(folder + "/" + name);
                // Options and comments must come from the same side of the save: new options with
                // empty comments would be a half-saved book and do not count.
                whole = whole || (found.ok && ((found.options == oldOptions && found.comments.empty()) ||
                                               (found.options == kNewOptions && found.comments == u"saved")));
            }
            EXPECT_TRUE(whole) << state;
        });
    }
}

}  // namespace
