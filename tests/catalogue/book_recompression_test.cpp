// Rewriting a book file at another level: entries kept byte for byte, edited paragraphs merged
// with the bookmarks and the reading position moved, damaged books taken out of service, and the
// book file whole whatever step fails or when the process is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "book/book_object.h"
#include "book/reading_state.h"
#include "common/base/little_endian.h"
#include "common/containers/container.h"
#include "common/containers/option_container.h"
#include "catalogue/book_recompression.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"
#include "tests/support/book_file_fixture.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using bookfiles::Bytes;
using bookfiles::OneBook;
namespace fs = std::filesystem;

// An entry that no reading step knows, larger than three clusters of level 1.
Bytes OriginalBytes() {
    Bytes bytes(250000);
    // A fixed seed gives the same bytes at each call, and random bytes hardly compress, so the
    // entry stays large in the file too.
    std::mt19937 random(7);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// A book with an "Original" entry besides the usual ones.
struct BookWithOriginal : OneBook {
    // The base has to be built first because native comes from it; the file is then written at
    // that path. Info and PubInfo share one empty record at levels 0 and 9, while the other
    // entries start at level 1, so rewriting at 0 or 9 changes their level.
    explicit BookWithOriginal(const bookfiles::BookContent& content) : OneBook(content) {
        QivOpt info;
        const Bytes empty = bookfiles::RecordBytes(info);
        bookfile::WriteBookFile(native, {{u"Info", 0, empty},
                                         {u"Text", 1, content.text},
                                         {u"Index", 1, content.index},
                                         {u"IndexRaw", 1, content.indexRaw},
                                         {u"Options", 1, content.options},
                                         {u"Original", 1, OriginalBytes()},
                                         {u"PubInfo", 9, empty}});
    }
};

// What a book file holds, read through a catalogue of its own.
struct Stored {
    // Becomes true only after the container has opened and the reader has loaded its indexes.
    // Entries and levels can be filled while it is still false, so tests check it before using the
    // rest.
    bool ok = false;
    int defaultLevel = -1;
    std::map<std::u16string, Bytes> entries;
    std::map<std::u16string, int> levels;
    int32_t compression = -1;  // field 65 of "PubInfo"
    std::vector<std::u16string> paragraphs;  // read with edits
    std::unique_ptr<QivOpt> options = std::make_unique<QivOpt>();
};

// Builds a separate library and book object over the same path, so the result comes from the file
// and not from state kept in the book under test. A failure gives no message here; it shows as ok
// being false.
Stored ReadStored(const std::string& native) {
    Stored s;
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", testsupport::WidePath(native)};
    book.OpenContainer();
    book.AddCloseNotify(nullptr, nullptr);
    if (book.container && book.textSecurity) {
        s.defaultLevel = book.container->DefaultLevel();
        for (QivContainerFile* e : book.container->Entries()) {
            const std::u16string name(e->fileName.View());
            s.levels[name] = e->level;
            // Info gets a level but no bytes, so looking it up in entries throws.
            if (name != u"Info") s.entries[name] = bookfiles::EntryBytes(book, name.c_str());
        }
        QivOpt record;
        QivContainerOpenedFile* pub = book.container->OpenFile(book.bookSecurity, u"PubInfo", QivWideString());
        ReadOptFromContainerFile(&record, pub, 0);
        book.container->ReleaseOpenedFile(pub);
        // The default of -1 keeps a missing field apart from a stored level 0.
        s.compression = record.GetChildInt(catalogue_record::kIdCompression, -1);
        QivBookObject reader(&LibraryBookFileServices);
        // Both calls return true on failure, and the second runs only if the first succeeded.
        if (!reader.OpenFailed(&book) && !reader.LoadIndexesFailed()) {
            s.paragraphs = bookfile::ReadParagraphs(reader, true);
            s.options->CopyFrom(reader.options);
            s.ok = true;
        }
    }
    // Failures above fall through instead of returning, so the container is closed on each path,
    // after the reader's block has ended.
    book.CloseContainer();
    return s;
}

// The book file's path now: a rewrite also names it by the library's template.
std::string Native(const QivLibraryFile& book) { return platform::ToNativePath(book.path.View()); }

// The names in the book's folder: the book file alone.
std::vector<std::string> Alone(const QivLibraryFile& book) { return {fs::path(Native(book)).filename().string()}; }

// Cuts each UTF-16 unit to one char, which is enough for the plain entry names put in failure
// messages.
std::string Ascii(std::u16string_view name) { return std::string(name.begin(), name.end()); }

// The order of a directory listing is unspecified. The comparisons still hold because they expect
// one name or none.
std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

TEST(BookRecompression, WithoutEditsEveryEntryButInfoAndPubInfoKeepsItsBytesAtEachLevel) {
    bookfiles::BookContent content = bookfiles::TextBook({{u"Alpha"}, {u"Beta"}, {u"Gamma"}});
    QivOpt options;
    // Without edits the Options entry is expected back byte for byte, so this older position field
    // has to stay as it is; only the merging of an edited book turns it into child 25.
    options.SetChildInt(kBookOptPositionOld, 12);
    content.options = bookfiles::RecordBytes(options);
    BookWithOriginal b(content);
    const Stored before = ReadStored(b.native);
    ASSERT_TRUE(before.ok);
    // The same book is rewritten three times, each run reading the result of the one before, and
    // each is compared with the first file. The last pass goes from level 9 back to 0.
    for (int level : {0, 9, 0}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(RecompressBook(&b.book, level, {}), RecompressResult::kDone);
        const Stored after = ReadStored(Native(b.book));
        ASSERT_TRUE(after.ok);
        EXPECT_EQ(after.defaultLevel, level);
        EXPECT_EQ(after.compression, level) << "field 65 of the new catalogue record";
        EXPECT_EQ(b.book.compression, level);
        EXPECT_EQ(b.book.changed, 0);
        EXPECT_EQ(after.levels.at(u"Info"), 0);
        EXPECT_EQ(after.levels.at(u"PubInfo"), 9);
        for (const char16_t* name : {u"Text", u"Index", u"IndexRaw", u"Options", u"Original"}) {
            EXPECT_EQ(after.entries.at(name), before.entries.at(name)) << Ascii(name);
            EXPECT_EQ(after.levels.at(name), level) << Ascii(name);
        }
        EXPECT_EQ(FolderNames(b.dir.Path()), Alone(b.book));
    }
}

TEST(BookRecompression, EditedParagraphsAreMergedAndTheirRecordGoes) {
    OneBook b;  // paragraph 1 edited to "BETA"
    const Stored before = ReadStored(b.native);
    ASSERT_TRUE(before.ok);
    // Makes sure there is an edit to merge; otherwise the check that the record is gone would pass
    // for nothing.
    ASSERT_NE(before.options->FindChild(kPatchRecordId), nullptr);
    ASSERT_EQ(RecompressBook(&b.book, 5, {}), RecompressResult::kDone);
    const Stored after = ReadStored(Native(b.book));
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.paragraphs, before.paragraphs);
    EXPECT_EQ(after.paragraphs, (std::vector<std::u16string>{u"Alpha", u"BETA", u"Gamma"}));
    EXPECT_EQ(after.options->FindChild(kPatchRecordId), nullptr);
    EXPECT_EQ(after.options->GetChildInt(kBookOptOffset, 0), 16384) << "the other settings stay";
    EXPECT_EQ(after.defaultLevel, 5);
}

// "Alpha" | "Beta", edited to "BETA LONGER" | "Gamma" "Delta" (two atoms). Old positions:
// paragraphs at 0, 12, 22, end 45; "Delta" at 33. The edit makes paragraph 1 fourteen bytes
// longer: paragraph 2 at 36, "Delta" at 47, the end at 59.
bookfiles::BookContent BookmarkBook(QivOpt& options) {
    // Adds the edit to the caller's options and serializes them here, so bookmarks and positions
    // must be set before the call. The sizes fit one byte plus two per character for an atom, and
    // one more byte to end the paragraph: "Beta" takes 1 + 8 + 1 = 10, "BETA LONGER" 1 + 22 + 1 =
    // 24, hence the shift of 14.
    bookfiles::BookContent content = bookfiles::TextBook({{u"Alpha"}, {u"Beta"}, {u"Gamma", u"Delta"}});
    QivStream patch;
    QivTextAtomWritePatch pw{&patch};
    pw.Write(kAtomText, 0, 11, u"BETA LONGER");
    pw.Write(kAtomBreak, 0, 0, nullptr);
    Bytes patchBytes(size_t(patch.Size()));
    patch.ReadAt(patchBytes.data(), 0, patch.Size());
    // The child's id is the paragraph's index counted from 0, so 1 replaces "Beta".
    options.FindOrAddChild(kPatchRecordId)->SetChildBinary(1, patchBytes.data(), uint32_t(patchBytes.size()));
    content.options = bookfiles::RecordBytes(options);
    return content;
}

// Lays out a bookmark value: the position as four little-endian bytes, then the text as UTF-16
// with the low byte first and no terminator. "note" gives 12 bytes, an empty text just 4.
Bytes Mark(uint32_t position, const std::u16string& text) {
    Bytes value(4);
    PutLE32(value.data(), position);
    for (char16_t u : text) {
        value.push_back(uint8_t(u));
        value.push_back(uint8_t(u >> 8));
    }
    return value;
}

TEST(BookRecompression, BookmarksAndTheReadingPositionMoveWithTheText) {
    // Positions after the edit go to the start of their atom and then gain 14: 25 lies in "Gamma"
    // (22 to 33), so it becomes 22 + 14 = 36. Inside the edited paragraph the old atoms are gone,
    // so 15 falls back to the paragraph's start, 12. 0x80000010 would be negative as a signed
    // number and sort before the text; it has to end at 59.
    const struct {
        const char* what;
        uint32_t old;
        uint32_t moved;
    } marks[] = {
        {"the start of the book", 0, 0},
        {"inside the edited paragraph: its start", 15, 12},
        {"a paragraph start after the edit", 22, 36},
        {"inside an atom: the nearest start before it", 25, 36},
        {"an atom start", 33, 47},
        {"the end of the text", 45, 59},
        {"past 2^31: after everything, not before", 0x80000010u, 59},
    };
    QivOpt options;
    QivOpt* record = options.FindOrAddChild(kBookOptBookmarks);
    uint32_t id = 0;
    for (const auto& m : marks) {
        const Bytes value = Mark(m.old, u"note");
        record->SetChildBinary(id++, value.data(), uint32_t(value.size()));
    }
    const Bytes bare = Mark(25, u"");  // 4 bytes: no bookmark
    // The id is not advanced here, so it still names this child when the result is checked.
    record->SetChildBinary(id, bare.data(), 4);
    options.SetChildInt64(kBookOptPosition, 34);  // inside "Delta"
    OneBook b(BookmarkBook(options));
    ASSERT_EQ(RecompressBook(&b.book, 3, {}), RecompressResult::kDone);
    const Stored after = ReadStored(Native(b.book));
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.paragraphs, (std::vector<std::u16string>{u"Alpha", u"BETA LONGER", u"GammaDelta"}));
    const QivOpt* moved = after.options->FindChild(kBookOptBookmarks);
    ASSERT_NE(moved, nullptr);
    for (uint32_t k = 0; k < std::size(marks); ++k) {
        const QivOpt* mark = moved->FindChild(k);
        ASSERT_NE(mark, nullptr) << marks[k].what;
        EXPECT_EQ(Bytes(mark->Value(), mark->Value() + mark->ValueLength()), Mark(marks[k].moved, u"note"))
            << marks[k].what;
    }
    // Had this been treated as a bookmark, its 25 would have become 36; a value without text must
    // come back unchanged.
    const QivOpt* kept = moved->FindChild(id);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Bytes(kept->Value(), kept->Value() + kept->ValueLength()), bare);
    EXPECT_EQ(StoredPosition(*after.options, -1), 47) << "the reading position inside \"Delta\"";
}

TEST(BookRecompression, TheOlderReadingPositionComesBackAsChild25) {
    QivOpt options;
    // 33 is the old start of "Delta", so the value has to move to 47 as well as change its field.
    options.SetChildInt(kBookOptPositionOld, 33);
    OneBook b(BookmarkBook(options));
    ASSERT_EQ(RecompressBook(&b.book, 1, {}), RecompressResult::kDone);
    const Stored after = ReadStored(Native(b.book));
    ASSERT_TRUE(after.ok);
    const QivOpt* position = after.options->FindChild(kBookOptPosition);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetInt64(), 47);
}

// Makes the step fail at its count-th asking.
struct FailAt {
    RecompressStep step;
    int count;
    int asked = 0;
    // Static with a void pointer so that it can be passed as settings.failAt, with the object
    // itself as failData. The object must outlive the rewrite.
    static bool Ask(void* data, RecompressStep step) {
        auto* self = static_cast<FailAt*>(data);
        // Other steps are not counted, and the answer is true just once, when the count is
        // reached.
        return step == self->step && ++self->asked == self->count;
    }
};

TEST(BookRecompression, AFailedStepLeavesTheBookFileAsItWasAndNoOtherFile) {
    const struct {
        const char* what;
        RecompressStep step;
        int count;
        bool edited;
    } cases[] = {
        {"the second chunk of a copy", RecompressStep::kCopy, 2, false},
        {"a copy after the rebuilt text", RecompressStep::kCopy, 1, true},
        {"the flush", RecompressStep::kFlush, 1, false},
        {"the rename", RecompressStep::kRename, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The edited sample makes the rewrite rebuild the text, while the plain book has its
        // entries copied.
        BookWithOriginal b(c.edited ? bookfiles::SampleBook()
                                    : bookfiles::TextBook({{u"Alpha"}, {u"Beta"}, {u"Gamma"}}));
        const Bytes before = testsupport::ReadAll(b.native);
        // Differs from the requested 9, so the check below shows that a failed rewrite leaves the
        // field alone.
        b.book.compression = 1;
        FailAt fail{c.step, c.count};
        RecompressSettings settings;
        settings.failAt = &FailAt::Ask;
        settings.failData = &fail;
        EXPECT_EQ(RecompressBook(&b.book, 9, settings), RecompressResult::kFailed);
        // Equality also shows that the rewrite did not ask for this step again after the failure.
        EXPECT_EQ(fail.asked, c.count) << "the step was reached";
        EXPECT_EQ(testsupport::ReadAll(b.native), before);
        EXPECT_EQ(FolderNames(b.dir.Path()), std::vector<std::string>{"book.ibk"});
        EXPECT_EQ(b.book.compression, 1);
        EXPECT_EQ(b.book.unavailable, 0);
        EXPECT_EQ(b.book.container, nullptr) << "the book's container is let go";
        EXPECT_EQ(RecompressBook(&b.book, 9, {}), RecompressResult::kDone) << "a later try succeeds";
    }
}

TEST(BookRecompression, ABookWhoseDataDoesNotHoldTogetherIsTakenOutOfService) {
    // Each change breaks one thing in an otherwise usable book. The section lengths 5 and size -
    // 5, for example, still add up to the whole text, so only the position of the second section
    // is wrong.
    const struct {
        const char* what;
        void (*change)(bookfiles::BookContent&);
        RecompressResult result;
    } cases[] = {
        {"damaged Options", [](bookfiles::BookContent& c) { c.options = {0x00, 0x00, 0x3F}; },
         RecompressResult::kUnavailable},
        {"no Text", [](bookfiles::BookContent& c) { c.withText = false; }, RecompressResult::kUnavailable},
        {"an index past the text", [](bookfiles::BookContent& c) { c.indexRaw = bookfiles::Lengths({100000}); },
         RecompressResult::kUnavailable},
        {"a section start that is no paragraph start",
         [](bookfiles::BookContent& c) { c.index = bookfiles::Lengths({5, uint32_t(c.text.size()) - 5}); },
         RecompressResult::kUnavailable},
        {"an empty paragraph", [](bookfiles::BookContent& c) {
             // Four zero bytes in front are one more length, of 0. The sum of the lengths stays
             // the same, so only the empty paragraph can be refused.
             Bytes raw = c.indexRaw;
             raw.insert(raw.begin(), 4, 0);
             c.indexRaw = raw;
         }, RecompressResult::kUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bookfiles::BookContent content = bookfiles::SampleBook();  // edited: the text is rebuilt
        c.change(content);
        OneBook b(content);
        const Bytes before = testsupport::ReadAll(b.native);
        EXPECT_EQ(RecompressBook(&b.book, 9, {}), c.result);
        // Unlike a failed step, which leaves this at 0 and allows another try, damaged data sets
        // it, and the next call is refused.
        EXPECT_EQ(b.book.unavailable, 1);
        EXPECT_EQ(testsupport::ReadAll(b.native), before);
        EXPECT_EQ(FolderNames(b.dir.Path()), std::vector<std::string>{"book.ibk"});
        EXPECT_EQ(RecompressBook(&b.book, 9, {}), RecompressResult::kNotStarted) << "out of service";
    }
}

TEST(BookRecompression, NothingIsStartedWithoutABookFileOrALevel) {
    OneBook b;
    // Levels run from 0 to 9, so these two calls lie just outside either end.
    EXPECT_EQ(RecompressBook(&b.book, 10, {}), RecompressResult::kNotStarted);
    EXPECT_EQ(RecompressBook(&b.book, -1, {}), RecompressResult::kNotStarted);
    EXPECT_EQ(RecompressBook(nullptr, 1, {}), RecompressResult::kNotStarted);
    const Bytes before = testsupport::ReadAll(b.native);
    // Without write permission on the folder the book can still be read, but no file can be
    // created beside it.
    fs::permissions(b.dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    const bool privileged = access(b.dir.Path().c_str(), W_OK) == 0;  // root writes anyway
    if (!privileged) {
        EXPECT_EQ(RecompressBook(&b.book, 1, {}), RecompressResult::kNotStarted) << "no new file beside the book";
        EXPECT_EQ(testsupport::ReadAll(b.native), before);
        EXPECT_EQ(b.book.unavailable, 0);
    }
    // Has to come before the removal, since deleting a file needs write permission on its folder.
    fs::permissions(b.dir.Path(), fs::perms::owner_all);
    fs::remove(b.native);
    EXPECT_EQ(RecompressBook(&b.book, 1, {}), RecompressResult::kNotStarted);
    EXPECT_TRUE(FolderNames(b.dir.Path()).empty());
}

// A child rewrites the book between two levels, on and on, until it is killed; whenever that
// happens the book opens with its text, at one level or the other.
TEST(BookRecompression, AProcessKilledWhileRewritingLeavesABookThatOpens) {
    BookWithOriginal b(bookfiles::TextBook({{u"Alpha"}, {u"Beta"}, {u"Gamma"}}));
    const Stored first = ReadStored(b.native);
    ASSERT_TRUE(first.ok);
    // The child works on a copy of the parent's memory, so a path changed there would never reach
    // this book object. Renaming once before the fork keeps Native right for both processes.
    ASSERT_EQ(RecompressBook(&b.book, 1, {}), RecompressResult::kDone);  // the template's name from now on
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        // The child loops between levels 0 and 9 and leaves only by the signal or by _exit, so it
        // never runs into the parent's checks or exit handlers.
        if (child == 0) {
            for (int level = 0;; level = 9 - level)
                if (RecompressBook(&b.book, level, {}) != RecompressResult::kDone) _exit(3);
        }
        // Waits from 2 to just under 62 milliseconds, so the kill lands at differing points of a
        // rewrite.
        usleep(useconds_t(2000 + random() % 60000));
        kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the file is read, or it could still be replacing it. An
        // exit with code 3 means a rewrite failed, not that the kill arrived.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);
        const Stored now = ReadStored(Native(b.book));
        ASSERT_TRUE(now.ok);
        // Level 1 is what the rewrite before the loop left, and it remains if a child is killed
        // before finishing its first one.
        EXPECT_TRUE(now.defaultLevel == 0 || now.defaultLevel == 9 || now.defaultLevel == 1) << now.defaultLevel;
        EXPECT_EQ(now.paragraphs, first.paragraphs);
        EXPECT_EQ(now.entries.at(u"Original"), first.entries.at(u"Original"));
    }
    // A temporary file a killed run left goes at the next rewrite.
    ASSERT_EQ(RecompressBook(&b.book, 5, {}), RecompressResult::kDone);
    EXPECT_EQ(FolderNames(b.dir.Path()), Alone(b.book));
}

}  // namespace
