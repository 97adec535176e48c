// Saves killed at random moments. A child process saves in a loop, each save one generation:
// grown "Options", a large entry and the catalogue record all carry its number. The test kills
// the child with SIGKILL at a random moment, many rounds, in place and through a copy, for one
// book and for SaveChangedFiles over several: every book must open whole, with every entry of
// one generation, the last one the child reported or the one it was writing. Each child starts
// where a killed one left off, often beside a ".ib~" copy cut short, and must save again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/containers/container.h"
#include "catalogue/library_file.h"
#include "tests/support/book_files.h"
#include "tests/support/crash_replay.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using bookfiles::Bytes;
namespace fs = std::filesystem;

constexpr size_t kLargeEntry = 96 * 1024;
constexpr uint64_t kNoGeneration = UINT64_MAX;

// Bytes that tell their generation and whether they are whole: the number, then a sequence
// drawn from it.
Bytes Pattern(uint64_t generation, uint64_t salt, size_t size) {
    Bytes b(size);
    uint64_t x = generation * 0x9E3779B97F4A7C15ull + salt + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b[i] = uint8_t(i < 8 ? generation >> (8 * i) : x);
    }
    return b;
}

uint64_t GenerationOf(const Bytes& b, uint64_t salt) {
    if (b.size() < 8) return kNoGeneration;
    uint64_t generation = 0;
    for (int i = 0; i < 8; ++i) generation |= uint64_t(b[size_t(i)]) << (8 * i);
    return Pattern(generation, salt, b.size()) == b ? generation : kNoGeneration;
}

// "Options" grows and shrinks from one generation to the next.
size_t OptionsSize(uint64_t generation) { return 1000 + generation % 37 * 1500; }

QivWideString Comments(uint64_t generation) {
    return QivWideString(u"generation " + platform::FromNativePath(std::to_string(generation)));
}

// One generation into one book: false when the save failed.
bool SaveGeneration(QivLibraryFile& book, uint64_t generation) {
    book.BeginSave(true);
    if (book.unavailable) return false;
    bookfiles::PutEntry(*book.container, 1, u"Options", book.textSecurity, Pattern(generation, 1, OptionsSize(generation)));
    bookfiles::PutEntry(*book.container, 0, u"Images", book.textSecurity, Pattern(generation, 2, kLargeEntry));
    book.SetComments(Comments(generation));
    book.StoreRecord();
    book.CommitSave();
    return !book.unavailable;
}

// What a book file holds: its generation when it opens and every entry agrees, else a reason.
struct Found {
    uint64_t generation = kNoGeneration;
    std::string problem;
};

Found ReadGeneration(const std::string& native, bool recordOnly) {
    QivLibrary library;
    QivLibraryFile book(&library, nullptr, nullptr, "", testsupport::WidePath(native));
    Found found;
    book.OpenContainer();
    book.AddCloseNotify(nullptr, nullptr);
    try {
        if (book.unavailable) throw std::string("it does not open");
        std::unique_ptr<QivOpt> record = book.ReadRecordEntry(QivWideString(), u"PubInfo");
        if (!record) throw std::string("no record");
        const std::string comments = record->GetChildText(37, QivWideString()).ToAnsiString();
        if (comments.rfind("generation ", 0) != 0) throw "record: " + comments;
        found.generation = std::stoull(comments.substr(11));
        const uint64_t options = GenerationOf(bookfiles::EntryBytes(book, u"Options"), 1);
        const uint64_t images = GenerationOf(bookfiles::EntryBytes(book, u"Images"), 2);
        const uint64_t expected = recordOnly ? 0 : found.generation;
        if (options != expected || images != expected)
            throw "entries of generations " + std::to_string(options) + " and " + std::to_string(images);
    } catch (const std::string& problem) {
        found.problem = problem;
    } catch (const std::exception& e) {
        found.problem = e.what();
    }
    book.CloseContainer();
    return found;
}

struct Setup {
    bool safe = false;
    int books = 1;  // more than one: the child writes them back through SaveChangedFiles
};

std::string BookName(int i) { return "book" + std::to_string(i) + ".ibk"; }

// One generation: written into the one book, or stamped on every book and written back
// through SaveChangedFiles. False when a save failed.
bool SaveRound(QivLibrary& library, const std::vector<QivLibraryFile*>& books, uint64_t generation) {
    if (books.size() == 1) return SaveGeneration(*books[0], generation);
    for (QivLibraryFile* book : books) book->SetComments(Comments(generation));
    library.SaveChangedFiles(nullptr, u"");
    for (QivLibraryFile* book : books)
        if (book->unavailable || book->changed) return false;
    return true;
}

// The books of the catalogue of the test's folder; null when one does not open.
std::vector<QivLibraryFile*> AddBooks(QivLibrary& library, const testsupport::TempDir& dir, const Setup& setup) {
    if (setup.safe) library.libraryOptions.SetChildInt(1, 0);
    new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    std::vector<QivLibraryFile*> books;
    for (int i = 0; i < setup.books; ++i) {
        books.push_back(library.AddBookFile(testsupport::WidePath(dir / BookName(i))));
        if (books.back()->unavailable) return {};
    }
    return books;
}

// The child: saves generation after generation, reporting each one done on the pipe. Exit codes
// name what went wrong; a kill is the normal end.
[[noreturn]] void SaveForever(const testsupport::TempDir& dir, const Setup& setup, uint64_t first, int report) {
    QivLibrary library;
    const std::vector<QivLibraryFile*> books = AddBooks(library, dir, setup);
    if (books.empty()) _exit(20);
    for (uint64_t generation = first;; ++generation) {
        if (!SaveRound(library, books, generation)) _exit(21);
        if (write(report, &generation, sizeof generation) != sizeof generation) _exit(23);
    }
}

// The last generation the child reported, waiting up to a second for the first report.
uint64_t LastReported(int pipe, bool wait) {
    if (wait) {
        fcntl(pipe, F_SETFL, 0);
        uint64_t first = kNoGeneration;
        if (read(pipe, &first, sizeof first) != sizeof first) return kNoGeneration;
        fcntl(pipe, F_SETFL, O_NONBLOCK);
        uint64_t later = LastReported(pipe, false);
        return later == kNoGeneration ? first : later;
    }
    uint64_t last = kNoGeneration, value = 0;
    while (read(pipe, &value, sizeof value) == sizeof value) last = value;
    return last;
}

void KillSavesAtRandom(const Setup& setup, int rounds) {
    testsupport::TempDir dir;
    std::chrono::steady_clock::duration roundTime;
    {
        // Generation 0 of every book, written here; then one round timed as the child runs it.
        for (int i = 0; i < setup.books; ++i) {
            bookfiles::WriteBookFile(dir / BookName(i), bookfiles::SampleBook());
            QivLibrary library;
            QivLibraryFile book(&library, nullptr, nullptr, "", testsupport::WidePath(dir / BookName(i)));
            ASSERT_TRUE(SaveGeneration(book, 0));
        }
        QivLibrary library;
        const std::vector<QivLibraryFile*> books = AddBooks(library, dir, setup);
        ASSERT_FALSE(books.empty());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SaveRound(library, books, 0));
        roundTime = std::chrono::steady_clock::now() - start;
    }
    // A copy left over from before: the first child must save beside it.
    testsupport::WriteAll(dir / "book0.ib~", "cut short");

    std::mt19937 random(20240612);
    uint64_t committed = 0;
    int leftovers = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        leftovers += fs::exists(dir / "book0.ib~") ? 1 : 0;
        int pipes[2];
        ASSERT_EQ(pipe2(pipes, O_CLOEXEC | O_NONBLOCK), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) SaveForever(dir, setup, committed + 1, pipes[1]);
        close(pipes[1]);
        // The child saves at least once, then dies at a random moment of a later save.
        uint64_t reported = LastReported(pipes[0], true);
        std::this_thread::sleep_for(roundTime * std::uniform_real_distribution<double>(0, 1.25)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with code " << WEXITSTATUS(status)
                                         << " (20: a book did not open; 21: a save failed)";
        const uint64_t later = LastReported(pipes[0], false);
        close(pipes[0]);
        if (later != kNoGeneration) reported = later;
        ASSERT_NE(reported, kNoGeneration) << "the child saved nothing";
        uint64_t highest = 0;
        for (int i = 0; i < setup.books; ++i) {
            const Found found = ReadGeneration(dir / BookName(i), setup.books > 1);
            ASSERT_EQ(found.problem, "") << BookName(i);
            EXPECT_TRUE(found.generation == reported || found.generation == reported + 1)
                << BookName(i) << " holds generation " << found.generation << ", reported " << reported;
            highest = std::max(highest, found.generation);
        }
        committed = highest;
    }
    if (setup.safe) {
        EXPECT_GT(leftovers, 0);
    }
}

// Every moment at which a kill can stop an in-place save, a write in progress cut between two
// pages, replayed from the file changes of saves that grow and shrink "Options".
TEST(SaveCrash, EveryKillOfAnInPlaceSaveLeavesAWholeBook) {
    testsupport::TempDir dir, scratch;
    bookfiles::WriteBookFile(dir / BookName(0), bookfiles::SampleBook());
    {
        QivLibrary library;
        QivLibraryFile book(&library, nullptr, nullptr, "", testsupport::WidePath(dir / BookName(0)));
        ASSERT_TRUE(SaveGeneration(book, 0));
    }
    int states = 0;
    for (uint64_t generation = 1; generation <= 12; ++generation) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        QivLibrary library;
        const std::vector<QivLibraryFile*> books = AddBooks(library, dir, {false, 1});
        ASSERT_FALSE(books.empty());
        const testsupport::FolderImage before = testsupport::TakeFolderImage(dir.Path().string());
        testsupport::FileOperationLog log;
        ASSERT_TRUE(SaveRound(library, books, generation));
        log.Stop();
        const testsupport::CrashReplay replay(before, log.Operations());
        states += replay.CheckEveryKill(scratch.Path().string(), [&](const std::string& folder, const std::string& state) {
            const Found found = ReadGeneration(fs::path(folder) / BookName(0), false);
            EXPECT_EQ(found.problem, "") << state;
            EXPECT_TRUE(found.generation == generation - 1 || found.generation == generation) << state;
        });
    }
    std::printf("killed states checked: %d\n", states);
}

TEST(SaveCrash, OneBookInPlace) { KillSavesAtRandom({false, 1}, 25); }
TEST(SaveCrash, OneBookThroughACopy) { KillSavesAtRandom({true, 1}, 25); }
TEST(SaveCrash, ChangedBooksInPlace) { KillSavesAtRandom({false, 4}, 20); }
TEST(SaveCrash, ChangedBooksThroughCopies) { KillSavesAtRandom({true, 4}, 20); }

}  // namespace
