// The book file object: counted container access, close notifications and the unavailable
// mark, on real book files; and a book opened through it for reading its text.

#include "catalogue/library_file.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "book/book_object.h"
#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "platform/files.h"
#include "tests/support/book_file_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/book_files.h"
#include "tests/support/wide_text.h"

namespace {

using bookfiles::BookContent;
using bookfiles::Bytes;
using bookfiles::EntryBytes;
using bookfiles::Lengths;
using bookfiles::SampleBook;
using bookfiles::WriteBookFile;
using Catalogue = bookfiles::OneBook;

// Records the close notifications it receives.
struct NotifyLog {
    // Names in the order of the calls, so that tests can check both order and number.
    std::vector<std::string> calls;
    // Starts true and only ever turns false. It stays true when no call came at all, so it means
    // something only beside a check of calls.
    bool containerOpenDuringCall = true;
};

// The callback receives the address of this object, so a listener and its log must outlive the
// registration.
struct Listener {
    NotifyLog* log;
    std::string name;
    static void Closed(void* context, QivLibraryFile* book) {
        auto* self = static_cast<Listener*>(context);
        self->log->calls.push_back(self->name);
        // Looks up an entry through the container, to show that it can still be used while the
        // notification runs.
        if (!book->container || !book->container->FileExists(u"Text", QivWideString()))
            self->log->containerOpenDuringCall = false;
    }
};

// ---- counted container access -----------------------------------------------------------------

TEST(LibraryFileContainer, OpensOnceAndClosesWithTheLastOpener) {
    Catalogue cat;
    QivLibraryFile& book = cat.book;
    book.OpenContainer();
    ASSERT_NE(book.container, nullptr);
    ASSERT_NE(book.bookSecurity, nullptr);
    QivContainer* first = book.container;
    // The second opening keeps the same container and only raises the count.
    book.OpenContainer();
    EXPECT_EQ(book.container, first);
    EXPECT_EQ(book.openCount, 2);
    // Opening alone, even twice, leaves textSecurity null; it appears with AddCloseNotify.
    EXPECT_EQ(book.textSecurity, nullptr);

    NotifyLog log;
    Listener a{&log, "A"};
    book.AddCloseNotify(Listener::Closed, &a);
    EXPECT_NE(book.textSecurity, nullptr);

    // Takes the count from 2 to 1: the container stays and no listener is told yet.
    book.CloseContainer();
    EXPECT_EQ(book.container, first);
    EXPECT_TRUE(log.calls.empty());
    // The last close runs the notifications first, then drops the container and both keys.
    book.CloseContainer();
    EXPECT_EQ(book.container, nullptr);
    EXPECT_EQ(book.bookSecurity, nullptr);
    EXPECT_EQ(book.textSecurity, nullptr);
    EXPECT_EQ(book.openCount, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A"}));
    EXPECT_TRUE(log.containerOpenDuringCall);
    // An ordinary close must not leave the book marked as unavailable.
    EXPECT_EQ(book.unavailable, 0);
    EXPECT_EQ(cat.library.busyCounter, 0);
}

TEST(LibraryFileContainer, NotificationsRunNewestFirstOncePerOpening) {
    Catalogue cat;
    NotifyLog log;
    Listener a{&log, "A"}, b{&log, "B"}, c{&log, "C"};
    cat.book.OpenContainer();
    // Registered as A, B, C, so the calls must come back as C, B, A.
    for (Listener* l : {&a, &b, &c}) cat.book.AddCloseNotify(Listener::Closed, l);
    cat.book.CloseContainer();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(cat.book.firstNotify, nullptr);
    EXPECT_EQ(cat.book.lastNotify, nullptr);

    // A new opening starts with none; without a callback nothing is registered.
    log.calls.clear();
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    EXPECT_NE(cat.book.textSecurity, nullptr);
    EXPECT_EQ(cat.book.firstNotify, nullptr);
    cat.book.CloseContainer();
    EXPECT_TRUE(log.calls.empty());
}

TEST(LibraryFileContainer, ClosingABookNeverOpenedOnlyResetsTheCount) {
    Catalogue cat;
    // With no opening to match, the count has to stay at 0 and not fall to -1, or the next opening
    // would be miscounted.
    cat.book.CloseContainer();
    EXPECT_EQ(cat.book.openCount, 0);
    EXPECT_EQ(cat.book.container, nullptr);
    EXPECT_EQ(cat.book.unavailable, 0);
}

TEST(LibraryFileContainer, FilesThatAreNoBookFilesMakeTheBookUnavailable) {
    // Each function spoils the file at the given path in one way: a wrong, cut or bare signature,
    // a removed file, or damage behind a good signature.
    const std::function<void(const std::string&)> damages[] = {
        [](const std::string& p) {  // another version digit in the signature
            Bytes f = testsupport::ReadAll(p);
            // Index 15 is the last of the 16 signature bytes, so the first 15 still match.
            f[15] = '1';
            testsupport::WriteAll(p, f);
        },
        [](const std::string& p) { testsupport::WriteAll(p, Bytes(kBookFileSignature, kBookFileSignature + 10)); },
        [](const std::string& p) { testsupport::WriteAll(p, Bytes(kBookFileSignature, kBookFileSignature + 16)); },
        [](const std::string& p) { std::filesystem::remove(p); },
        [](const std::string& p) {  // a container cut short
            Bytes f = testsupport::ReadAll(p);
            f.resize(f.size() / 2);
            testsupport::WriteAll(p, f);
        },
        [](const std::string& p) {  // the trailer damaged
            Bytes f = testsupport::ReadAll(p);
            // Flips a single bit in the third byte from the end; the length and all other bytes
            // stay as they were.
            f[f.size() - 3] ^= 0x40;
            testsupport::WriteAll(p, f);
        },
        [](const std::string& p) {  // garbage after the signature
            Bytes f(kBookFileSignature, kBookFileSignature + 16);
            // A fixed rule, so that a failure can be repeated: i = 1 gives 7919 >> 3 = 989, stored
            // as 221.
            for (int i = 0; i < 5000; i++) f.push_back(uint8_t(i * 7919 >> 3));
            testsupport::WriteAll(p, f);
        },
    };
    int n = 0;
    for (const auto& damage : damages) {
        // Puts the position in the table into failure messages, counted from 0: 3 is the removed
        // file, for example.
        SCOPED_TRACE(n++);
        // A new book for each kind of damage, because the unavailable mark would carry over from
        // one to the next.
        Catalogue cat;
        damage(cat.native);
        NotifyLog log;
        Listener a{&log, "A"};
        // A bad file is not reported by an exception here: the container stays null and
        // unavailable becomes 1.
        cat.book.OpenContainer();
        EXPECT_EQ(cat.book.container, nullptr);
        EXPECT_EQ(cat.book.bookSecurity, nullptr);
        EXPECT_EQ(cat.book.unavailable, 1);
        // Registering on a book that failed to open must not produce a text key either.
        cat.book.AddCloseNotify(Listener::Closed, &a);
        EXPECT_EQ(cat.book.textSecurity, nullptr);
        // The opener still makes its matching close after a failed opening, and the count must end
        // at 0.
        cat.book.CloseContainer();
        EXPECT_EQ(cat.book.openCount, 0);
        EXPECT_EQ(cat.library.busyCounter, 0);
    }
}

TEST(LibraryFileContainer, ForcedUnavailableClosesForEveryOpener) {
    Catalogue cat;
    NotifyLog log;
    Listener a{&log, "A"};
    cat.book.OpenContainer();
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(Listener::Closed, &a);
    // Closes at once although two openers are counted: the listener is told, the container goes
    // and the count drops from 2 to 0.
    cat.book.SetUnavailable(true);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A"}));
    EXPECT_EQ(cat.book.container, nullptr);
    EXPECT_EQ(cat.book.openCount, 0);
    // The two openers do not know of the forced close and still make their own calls. These must
    // neither notify again nor take the count below 0.
    cat.book.CloseContainer();
    cat.book.CloseContainer();
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(cat.book.openCount, 0);
    cat.book.SetUnavailable(true);  // no change: nothing runs again
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST(LibraryFileContainer, ForcedUnavailableWritesNothingMore) {
    Catalogue cat;
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    // OpenContainer gives read access only, so the switch has to come before the write below.
    ASSERT_TRUE(cat.book.ReopenForWriting());  // a save begins
    QivContainerOpenedFile* f = cat.book.container->OpenFile(cat.book.textSecurity, u"Options", QivWideString());
    const Bytes junk(50000, 0x33);
    f->Write(junk.data(), int64_t(junk.size()), 0);
    cat.book.container->ReleaseOpenedFile(f);
    // Without pending changes the test would prove nothing, as there would be nothing for the
    // close to hold back.
    ASSERT_TRUE(cat.book.container->IsModified());
    // Taken after the write, so it includes what that write has already put into the file; only
    // what the forced close adds would show as a difference.
    const Bytes before = testsupport::ReadAll(cat.native);
    cat.book.SetUnavailable(true);
    // The container's directory was not written: the file stays as the last flush left it.
    EXPECT_EQ(testsupport::ReadAll(cat.native), before);
    cat.book.CloseContainer();
    EXPECT_EQ(testsupport::ReadAll(cat.native), before);

    // The stored cluster went beside the flushed one: the book opens and reads as it was.
    QivLibraryFile again(&cat.library, nullptr, &cat.own, "", testsupport::WidePath(cat.native));
    again.OpenContainer();
    again.AddCloseNotify(nullptr, nullptr);
    ASSERT_EQ(again.unavailable, 0);
    ASSERT_NE(again.textSecurity, nullptr);
    const BookContent content = SampleBook();
    const struct {
        const char* what;
        const char16_t* name;
        // A reference into content above, which therefore has to live as long as this table.
        const Bytes& bytes;
    } entries[] = {{"Text", u"Text", content.text},
                   {"Index", u"Index", content.index},
                   {"IndexRaw", u"IndexRaw", content.indexRaw},
                   {"Options", u"Options", content.options}};
    for (const auto& entry : entries) {
        QivContainerOpenedFile* e = again.container->OpenFile(again.textSecurity, entry.name, QivWideString());
        Bytes got(size_t(e->Size()));
        e->Read(got.data(), int64_t(got.size()), 0);
        again.container->ReleaseOpenedFile(e);
        // Options must show its old bytes and not the 50000 of 0x33, because the directory that
        // would lead to the new ones was never written.
        EXPECT_EQ(got, entry.bytes) << entry.what;
    }
    again.CloseContainer();
}

TEST(LibraryFileContainer, TheDestructorClosesWhateverTheCount) {
    testsupport::TempDir dir;
    const std::string native = dir / "b.ibk";
    WriteBookFile(native, SampleBook());
    QivLibrary library;
    // The log and the listener stand outside the inner block because the callback runs from the
    // book's destructor at its end.
    NotifyLog log;
    Listener a{&log, "A"};
    {
        QivLibraryFile book(&library, nullptr, nullptr, "", testsupport::WidePath(native));
        book.OpenContainer();
        // Two openings and no close, so the destructor meets a count of 2 and still has to close
        // and notify once.
        book.OpenContainer();
        book.AddCloseNotify(Listener::Closed, &a);
    }
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A"}));
    EXPECT_EQ(library.busyCounter, 0);
}

// ---- a book opened for reading its text ---------------------------------------------------------

TEST(BookObject, OpensABookFileAndReadsItsText) {
    Catalogue cat;
    QivBookObject b(&LibraryBookFileServices);
    // The method returns true on failure. On success it holds one opening of the container until
    // Close.
    ASSERT_FALSE(b.OpenFailed(&cat.book));
    EXPECT_EQ(cat.book.openCount, 1);
    const BookContent content = SampleBook();
    EXPECT_EQ(b.textLength, content.text.size());
    EXPECT_EQ(b.options.GetChildInt(2, 0), 16384);
    ASSERT_NE(b.patches, nullptr);
    // Loading the indexes is a separate step after opening; the options and the patches are there
    // before it.
    ASSERT_FALSE(b.LoadIndexesFailed());
    // Three paragraphs give a count of 4 and two sections a count of 3: the last item marks the
    // end, as the position check below shows for the sections.
    EXPECT_EQ(b.paragraphs.count, 4);
    EXPECT_EQ(b.sections.count, 3);
    EXPECT_EQ(b.sections.last->position, b.textLength);
    EXPECT_EQ(bookfile::ReadParagraphs(b, false), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    // Only the second paragraph has an edit; the other two come through unchanged.
    EXPECT_EQ(bookfile::ReadParagraphs(b, true), (std::vector<std::u16string>{u"Alpha", u"BETA", u"Gamma"}));

    // A second opener keeps the container while the book object closes.
    cat.book.OpenContainer();
    // Gives back only the book object's own opening: the count goes from 2 to 1 and the container
    // stays for the other opener.
    b.Close();
    EXPECT_EQ(b.book, nullptr);
    EXPECT_EQ(b.paragraphs.count, 0);
    EXPECT_EQ(cat.book.openCount, 1);
    cat.book.CloseContainer();
    EXPECT_EQ(cat.book.container, nullptr);

    // Opening again (twice: the second closes the first).
    ASSERT_FALSE(b.OpenFailed(&cat.book));
    ASSERT_FALSE(b.OpenFailed(&cat.book));
    // Had the second opening not closed the first, the count would be 2.
    EXPECT_EQ(cat.book.openCount, 1);
    EXPECT_EQ(cat.library.busyCounter, 0);
}

TEST(BookObject, RefusesBooksItMayNotOpen) {
    Catalogue cat;
    QivBookObject b(&LibraryBookFileServices);
    EXPECT_TRUE(b.LoadIndexesFailed());  // nothing open

    QivLibraryCollection mounted(&cat.library, QivLibraryCollection::kMountedIndex, u"Index");
    // The collection decides here: the same book file is refused while it belongs to a mounted
    // index.
    cat.book.collection = &mounted;
    EXPECT_TRUE(b.OpenFailed(&cat.book));
    EXPECT_EQ(cat.book.openCount, 0);  // the container was not touched
    EXPECT_EQ(cat.book.container, nullptr);
    // Put back so that the next refusal comes from the unavailable mark alone, and so that the
    // book does not keep a pointer to mounted, which is destroyed before cat.
    cat.book.collection = &cat.own;

    cat.book.SetUnavailable(true);
    EXPECT_TRUE(b.OpenFailed(&cat.book));
    EXPECT_EQ(cat.book.openCount, 0);
}

TEST(BookObject, ABadBookFileOpensAsUnavailable) {
    Catalogue cat;
    Bytes f = testsupport::ReadAll(cat.native);
    // Starts behind the 16 signature bytes, so the file still looks like a book and fails on what
    // follows. XOR with a nonzero value changes each byte it touches.
    for (size_t i = 16; i < f.size(); i += 7) f[i] ^= 0x5A;
    testsupport::WriteAll(cat.native, f);
    QivBookObject b(&LibraryBookFileServices);
    EXPECT_TRUE(b.OpenFailed(&cat.book));
    EXPECT_EQ(cat.book.unavailable, 1);
    EXPECT_EQ(cat.book.openCount, 0);
    // After a failed opening the object holds no book, and the opening it made has been given
    // back.
    EXPECT_EQ(b.book, nullptr);
}

TEST(BookObject, IndexesThatDoNotFitTheTextAreRefused) {
    // Each case replaces one index and leaves the other intact, so a refusal can be traced to the
    // one named. The third is 4000 zero bytes, or 1000 lengths of 0: their sum never passes the
    // text, so the number of paragraphs has to give it away.
    const struct {
        const char* what;
        bool raw;  // damage "IndexRaw" (else "Index")
        Bytes lengths;
    } cases[] = {
        {"paragraphs past the text", true, Lengths({7, 7, 7, 100})},
        {"sections past the text", false, Lengths({1000})},
        {"more paragraphs than bytes", true, Bytes(4 * 1000, 0)},
    };
    for (const auto& c : cases) {
        BookContent content = SampleBook();
        (c.raw ? content.indexRaw : content.index) = c.lengths;
        Catalogue cat(content);
        NotifyLog log;
        Listener reader{&log, "reader"};
        cat.book.OpenContainer();  // another opener, as the reading window is
        cat.book.AddCloseNotify(Listener::Closed, &reader);
        QivBookObject b(&LibraryBookFileServices);
        // Opening still succeeds, since the indexes are not examined until LoadIndexesFailed.
        ASSERT_FALSE(b.OpenFailed(&cat.book)) << c.what;
        EXPECT_TRUE(b.LoadIndexesFailed()) << c.what;
        EXPECT_EQ(b.book, nullptr) << c.what;
        EXPECT_EQ(b.paragraphs.count, 0) << c.what;
        EXPECT_EQ(b.sections.count, 0) << c.what;
        // Bad indexes condemn the book for all its openers: the container is closed under the
        // reader too, who learns of it by the notification.
        EXPECT_EQ(cat.book.unavailable, 1) << c.what;
        EXPECT_EQ(cat.book.container, nullptr) << c.what;
        EXPECT_EQ(log.calls, (std::vector<std::string>{"reader"})) << c.what;
        // The reader's own close comes late and must find the count already at 0.
        cat.book.CloseContainer();
        EXPECT_EQ(cat.book.openCount, 0) << c.what;
    }
}

TEST(BookObject, ADamagedOptionsRecordMakesTheBookUnavailable) {
    BookContent content = SampleBook();
    // Replaces the options with bytes that do not parse as a record. Opening reads the options, so
    // it fails here and not when the indexes are loaded.
    content.options = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Catalogue cat(content);
    QivBookObject b(&LibraryBookFileServices);
    EXPECT_TRUE(b.OpenFailed(&cat.book));
    EXPECT_EQ(cat.book.unavailable, 1);
    EXPECT_EQ(cat.book.openCount, 0);
}

TEST(BookObject, AMissingEntryRaisesAfterClosing) {
    BookContent content = SampleBook();
    content.withText = false;
    Catalogue cat(content);
    QivBookObject b(&LibraryBookFileServices);
    // A missing Text entry comes out as an exception and not as a true result, so callers have to
    // be ready for both. The book is closed before the exception leaves, as the checks below show.
    EXPECT_THROW(b.OpenFailed(&cat.book), QivContainerError);
    EXPECT_EQ(b.book, nullptr);
    EXPECT_EQ(cat.book.openCount, 0);
    EXPECT_EQ(cat.book.container, nullptr);
}

// ---- read access, and write access when a save begins ------------------------------------------

TEST(LibraryFileAccess, OpensForReadingAndForWritingOnlyWhenASaveBegins) {
    Catalogue cat;
    // With no container open there is nothing to switch, and the call answers false.
    EXPECT_FALSE(cat.book.ReopenForWriting()) << "nothing is open";
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    ASSERT_EQ(cat.book.unavailable, 0);
    EXPECT_FALSE(platform::HandleCanWrite(cat.book.container->Handle()));

    ASSERT_TRUE(cat.book.ReopenForWriting());
    EXPECT_TRUE(platform::HandleCanWrite(cat.book.container->Handle()));
    // A repeated call is harmless and answers true, so a save need not ask first whether the file
    // can be written.
    EXPECT_TRUE(cat.book.ReopenForWriting()) << "already writable";
    const Bytes options{1, 2, 3, 4, 5};
    // The book already has an Options entry; after this the name leads to the five new bytes.
    QivContainerOpenedFile* f = cat.book.container->CreateFile(1, u"Options", QivWideString(), cat.book.textSecurity);
    f->Write(options.data(), int64_t(options.size()), 0);
    cat.book.container->ReleaseOpenedFile(f);
    EXPECT_EQ(EntryBytes(cat.book, u"Text"), SampleBook().text) << "the container reads on after the switch";
    cat.book.CloseContainer();

    // Opens the file afresh, so that the bytes below come from disk and not from the state of the
    // earlier container.
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    EXPECT_EQ(EntryBytes(cat.book, u"Options"), options) << "the write reached the file";
    cat.book.CloseContainer();
    EXPECT_EQ(cat.library.busyCounter, 0);
}

TEST(LibraryFileAccess, AReadOnlyBookFileOpensAndStaysUntouched) {
    Catalogue cat;
    std::filesystem::permissions(cat.native, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // Contents and time are recorded after the mode change and before the first opening, so a
    // difference later can only come from using the book.
    const Bytes before = testsupport::ReadAll(cat.native);
    const auto stamp = std::filesystem::last_write_time(cat.native);
    QivBookObject b(&LibraryBookFileServices);
    ASSERT_FALSE(b.OpenFailed(&cat.book));
    ASSERT_FALSE(b.LoadIndexesFailed());
    EXPECT_EQ(bookfile::ReadParagraphs(b, true), (std::vector<std::u16string>{u"Alpha", u"BETA", u"Gamma"}));
    // Checked while the book is still open, because Close gives the container back.
    EXPECT_FALSE(platform::HandleCanWrite(cat.book.container->Handle()));
    b.Close();
    EXPECT_EQ(cat.book.unavailable, 0);
    EXPECT_EQ(testsupport::ReadAll(cat.native), before);
    // Catches a rewrite with identical bytes, which the comparison of contents would miss.
    EXPECT_EQ(std::filesystem::last_write_time(cat.native), stamp);
    EXPECT_EQ(std::filesystem::status(cat.native).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
}

// Mode bits stop no one running as root: a child process that has become "nobody" reads a
// book file that it may not write, as a user does with a book of someone else's library.
TEST(LibraryFileAccess, AUserWhoMayNotWriteTheFileReadsTheBook) {
    // Only root may switch to another user, so for other users the test is skipped and does not
    // fail.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a child as another user";
    Catalogue cat;
    // To reach the file, the other user needs the execute bit on its directory; read permission on
    // the file alone is not enough.
    std::filesystem::permissions(cat.dir.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
    std::filesystem::permissions(cat.native, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    const Bytes before = testsupport::ReadAll(cat.native);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Exit codes name the step that went wrong.
        constexpr uid_t kNobody = 65534;
        // Groups go first and the user id last: once setuid has given up root, the process may no
        // longer change its groups. The child leaves by _exit, so it neither runs the destructors
        // it shares with the parent, such as that of the temporary directory, nor returns into the
        // test runner.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(10);
        QivLibrary library;
        QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
        QivLibraryFile book{&library, nullptr, &own, "", testsupport::WidePath(cat.native)};
        book.OpenContainer();
        book.AddCloseNotify(nullptr, nullptr);
        if (book.unavailable || !book.textSecurity) _exit(11);
        // The switch has to fail here, and the failure must leave the read-only container in use
        // and the book available, which the next line checks.
        if (book.ReopenForWriting()) _exit(12);
        if (book.unavailable || EntryBytes(book, u"Text") != SampleBook().text) _exit(13);
        book.CloseContainer();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself; after a signal there is
    // none to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become nobody; 11: the book opened as unavailable; "
                                         "12: it opened for writing; 13: it did not read on after that";
    EXPECT_EQ(testsupport::ReadAll(cat.native), before);
}

TEST(LibraryFileAccess, APathThatNamesAnotherFileByNowIsNotWrittenInto) {
    Catalogue cat;
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    // On POSIX an open handle follows the file and not its name, so the book goes on reading
    // moved.ibk while the old path gets a new file.
    std::filesystem::rename(cat.native, cat.dir / "moved.ibk");
    WriteBookFile(cat.native, SampleBook());
    const Bytes newcomer = testsupport::ReadAll(cat.native);
    // The new file could be opened for writing, so the refusal has to come from noticing that it
    // is not the file already open.
    EXPECT_FALSE(cat.book.ReopenForWriting());
    EXPECT_FALSE(platform::HandleCanWrite(cat.book.container->Handle()));
    EXPECT_EQ(EntryBytes(cat.book, u"Text"), SampleBook().text) << "reads on from the file it opened";
    cat.book.CloseContainer();
    // Closing must leave the new file alone as well, not only the refused switch.
    EXPECT_EQ(testsupport::ReadAll(cat.native), newcomer);
}

}  // namespace
