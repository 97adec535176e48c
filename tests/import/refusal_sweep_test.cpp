// Every allocation of a book's import may be the one that passes its ceiling. One small book of
// each kind the import reads is imported as the import window's run imports it (reader, engine,
// book writer, book file, catalogue), once cleanly and then once for every allocation site with
// that allocation refused, as the ceiling's guard refuses it: the first allocation of each
// distinct call stack of the book's thread, and of the workers it hands work to. After each
// import the process stands, and the book is refused with the ceiling's line and leaves nothing
// behind: no book file, no filing, no temporary file or extraction folder, an empty engine.
// (A refused book is never filed, so never filed shortened.) Leaks and the sanitizers' reports
// end the run where they run.

#include <execinfo.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive_writers.h"
#include "format_import_fixture.h"
#include "platform/allocation_watch.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* fmt, char* out_buf, size_t out_buf_size);
extern "C" void __sanitizer_set_death_callback(void (*callback)());
#endif

namespace {

namespace fs = std::filesystem;
using formatimport::FormatImport;
using platform::PlannedRefusals;

constexpr int64_t kCeiling = int64_t(64) << 20;
constexpr const char* kOverCeiling = "ERROR: The book needs more than 64 MB of memory to import, not imported - ";
constexpr const char* kFileTooLarge = "ERROR: File too large - ";
constexpr int kMostFrames = 256;

// ---- call stacks -----------------------------------------------------------------------------

struct Stack {
    void* frames[kMostFrames];
    int count = 0;
    uint64_t hash = 0;
};

// The frames of the import run's caller and above: left out of a stack of the book's thread,
// which only the frames below the run tell apart.
int runDepth = 0;

// The stack below the plan's choice: `caller` is the return address into the watch that asked.
Stack ThisStack(bool handed, void* caller) {
    Stack stack;
    stack.count = backtrace(stack.frames, kMostFrames);
    int first = 0;
    while (first < stack.count && stack.frames[first] != caller) ++first;
    if (first == stack.count) first = 0;
    const int hashed = handed || runDepth == 0 || stack.count < runDepth ? stack.count : stack.count - runDepth + 1;
    uint64_t hash = 1469598103934665603ull;
    for (int i = first; i < hashed; ++i) {
        hash ^= uint64_t(reinterpret_cast<uintptr_t>(stack.frames[i]));
        hash *= 1099511628211ull;
    }
    stack.hash = hash;
    return stack;
}

// The frames in words, past those of the watch and the plan.
std::string Describe(const Stack& stack) {
    std::string text;
    for (int i = 0; i < stack.count; ++i) {
        char line[512] = "";
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_symbolize_pc(stack.frames[i], "%p %F %L", line, sizeof line);
#else
        char** names = backtrace_symbols(&stack.frames[i], 1);
        if (names != nullptr) {
            snprintf(line, sizeof line, "%s", names[0]);
            free(names);
        }
#endif
        const std::string frame(line);
        if (frame.find("refusal_sweep_test") != std::string::npos && frame.find("Choose") != std::string::npos) continue;
        if (frame.find("allocation_watch") != std::string::npos) continue;
        text += "    " + frame + "\n";
        if (frame.find("TestBody") != std::string::npos) break;
    }
    return text;
}

// ---- the plans -------------------------------------------------------------------------------

// What a clean import allocated, site by site: the first number of each distinct stack of the
// book's thread, and each distinct stack of its workers.
struct Sites {
    struct Site {
        bool handed;
        int64_t number;  // of the book's thread: the first allocation with that stack
        Stack stack;
    };
    std::mutex mutex;
    std::vector<Site> sites;
    std::unordered_set<uint64_t> seen[2];

    static PlannedRefusals::Choice Choose(void* self, bool handed, int64_t number, int64_t) {
        auto& all = *static_cast<Sites*>(self);
        const Stack stack = ThisStack(handed, __builtin_return_address(0));
        const std::lock_guard hold(all.mutex);
        if (all.seen[handed].insert(stack.hash).second) all.sites.push_back({handed, number, stack});
        return PlannedRefusals::Choice::Pass;
    }
};

// Refuses one site: the allocation of its number when it has the site's stack, else the first
// after it that has (a book whose allocations came in another order); a worker's site, and any
// site when `anywhere`, the first allocation with its stack (dearer: every stack is taken).
struct OneRefusal {
    OneRefusal(const Sites::Site& refused, PlannedRefusals::Choice made, bool anywhere)
        : site(refused), choice(made), searching(anywhere) {}

    const Sites::Site& site;
    PlannedRefusals::Choice choice;
    std::mutex mutex;
    bool searching;
    bool made = false;
    bool displaced = false;

    static PlannedRefusals::Choice Choose(void* self, bool handed, int64_t number, int64_t) {
        auto& plan = *static_cast<OneRefusal*>(self);
        if (handed != plan.site.handed) return PlannedRefusals::Choice::Pass;
        const std::lock_guard hold(plan.mutex);
        if (plan.made) return PlannedRefusals::Choice::Pass;
        if (!handed && !plan.searching && number != plan.site.number) return PlannedRefusals::Choice::Pass;
        if (ThisStack(handed, __builtin_return_address(0)).hash != plan.site.stack.hash) {
            if (!handed && number == plan.site.number) plan.searching = plan.displaced = true;
            return PlannedRefusals::Choice::Pass;
        }
        plan.made = true;
        return plan.choice;
    }
};

// The site being refused, for the words of a crash.
const Sites::Site* currentSite = nullptr;

void DescribeSite() {
    if (currentSite != nullptr)
        fprintf(stderr, "The process ended while the allocation %s #%lld was refused:\n%s",
                currentSite->handed ? "of a worker" : "of the book's thread", (long long)currentSite->number,
                Describe(currentSite->stack).c_str());
}

void DescribeSiteAndAbort() {
    DescribeSite();
    std::abort();
}

// ---- the books -------------------------------------------------------------------------------

struct Fixture {
    const char* name;
    // Writes the file into the folder; its path.
    std::function<std::string(const fs::path& folder)> write;
    int books = 1;
};

// Named by its name alone in the test's name.
void PrintTo(const Fixture& fixture, std::ostream* out) {
    *out << fixture.name;
}

std::string Copy(const char* underData, const fs::path& folder) {
    const fs::path source = fs::path(QIV_TEST_DATA) / underData;
    const fs::path target = folder / source.filename();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
}

std::string Write(const fs::path& folder, const std::string& name, const testsupport::Bytes& bytes) {
    const std::string path = (folder / name).string();
    testsupport::WriteAll(path, bytes);
    return path;
}

testsupport::Bytes BytesOf(const std::string& text) {
    return testsupport::Bytes(text.begin(), text.end());
}

// A short text of two paragraphs, in UTF-8, with a few Cyrillic words.
const std::string kText =
    "Глава первая\n\nThe first paragraph of a short book, with a few words in Russian: "
    "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80.\n\n"
    "The second paragraph ends the book.\n";

std::vector<Fixture> Fixtures() {
    using archivewriters::Member;
    return {
        {"text_utf8", [](const fs::path& f) { return Write(f, "book.txt", BytesOf(kText)); }},
        {"text_cp1251", [](const fs::path& f) { return Copy("books/ude_1.cp1251.txt", f); }},
        {"fb2", [](const fs::path& f) { return Copy("books/pandoc-reader-notes.fb2", f); }},
        {"fb2_zip", [](const fs::path& f) { return Copy("zip/budget/pandoc-writer.fb2.zip", f); }},
        {"epub", [](const fs::path& f) { return Copy("epub/features.epub", f); }},
        {"rtf_picture", [](const fs::path& f) { return Copy("rtf-made/picture.rtf", f); }},
        {"html", [](const fs::path& f) { return Copy("books/epub2-pandoc-test.xhtml", f); }},
        {"lit", [](const fs::path& f) { return Copy("lit/book.lit", f); }},
        {"chm", [](const fs::path& f) { return Copy("chm/made/links/links.chm", f); }},
        {"palm_doc", [](const fs::path& f) { return Copy("palm/cyrillic-1251-lz77.pdb", f); }},
        {"tcr", [](const fs::path& f) { return Copy("palm/tcr-sample.tcr", f); }},
        {"rar_member", [](const fs::path& f) { return Copy("rar/junrar/rar3-ansi-name.rar", f); }},
        {"arj_member",
         [](const fs::path& f) { return Write(f, "book.arj", archivewriters::StoredArj({Member{"book.txt", kText}})); }},
        {"lzh_member",
         [](const fs::path& f) { return Write(f, "book.lzh", archivewriters::StoredLzh({Member{"book.txt", kText}})); }},
        {"ha_member",
         [](const fs::path& f) {
             return Write(f, "book.ha", archivewriters::HaArchive({archivewriters::HaStored("book.txt", kText)}));
         }},
    };
}

// ---- the sweep -------------------------------------------------------------------------------

class RefusalSweep : public FormatImport, public testing::WithParamInterface<Fixture> {
protected:
    void SetUp() override {
        FormatImport::SetUp();
        window.engine.budget.SetCeiling(kCeiling);
        // A small disk cache sends the book file's clusters to the compressing workers.
        shared->host.diskCacheBytes = int64_t(64) << 10;
        path_ = GetParam().write(in_.Path());
    }
    void TearDown() override {
        shared->host.diskCacheBytes = int64_t(16) << 20;
        FormatImport::TearDown();
    }

    // Imports the file as the run does; the books filed. Stacks are told apart below it.
    [[gnu::noinline]] size_t Run() {
        void* frames[kMostFrames];
        runDepth = backtrace(frames, kMostFrames);
        window.TntMemoLog->clear();
        window.SetModalResult(platform::ModalResult::None);
        const size_t before = filing.calls.size();
        window.QueueFile(testsupport::WidePath(path_));
        window.ImportQueueRun();
        return filing.calls.size() - before;
    }

    // What a run left in the books and temporary folders.
    std::vector<std::string> LeftBehind() const {
        std::vector<std::string> left;
        for (const fs::path& folder : {books.Path(), temporary.Path()})
            for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().string());
        return left;
    }

    void EmptyBooks() {
        for (const auto& entry : fs::directory_iterator(books.Path())) fs::remove_all(entry.path());
    }

    // One import with the site's allocation refused (or failed as the heap fails); the faults.
    // A site not met at its number is looked for in the whole import, once more.
    std::string RefuseOnce(const Sites::Site& site, PlannedRefusals::Choice choice, bool& displaced) {
        displaced = false;
        for (const bool anywhere : {false, true}) {
            OneRefusal plan(site, choice, anywhere);
            size_t filed = 0;
            currentSite = &site;
            {
                const PlannedRefusals armed(&OneRefusal::Choose, &plan);
                filed = Run();
            }
            currentSite = nullptr;
            displaced = displaced || plan.displaced || anywhere;
            if (plan.made) return Faults(filed);
            EmptyBooks();  // filed as the clean import files it
        }
        return "the site was not met again";
    }

    // What a refused import left wrong. A book whose whole file the heap could not hold says so
    // (the line of a file too large), as it did before there was a ceiling.
    std::string Faults(size_t filed) {
        std::string faults;
        const std::string log = "\n" + Log();
        if (filed != 0) faults += "a book was filed; ";
        if (log.find(std::string("\n") + kOverCeiling) == std::string::npos &&
            log.find(std::string("\n") + kFileTooLarge) == std::string::npos)
            faults += "no ceiling line:" + log + "; ";
        if (!LeftBehind().empty()) faults += "left behind: " + LeftBehind().front() + "; ";
        if (window.engine.firstItem != nullptr || window.engine.firstChunk != nullptr) faults += "the engine was not emptied; ";
        EmptyBooks();
        return faults;
    }

    void Sweep(PlannedRefusals::Choice choice);

    testsupport::TempDir in_;
    std::string path_;
};

// Every site, refused as the ceiling refuses (or failed as the heap fails); each a fault's words.
void RefusalSweep::Sweep(PlannedRefusals::Choice choice) {
    std::set_terminate(&DescribeSiteAndAbort);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(&DescribeSite);
#endif
    // Once to fill what the program keeps from book to book, once to record the sites.
    ASSERT_EQ(Run(), size_t(GetParam().books)) << Log();
    EmptyBooks();
    Sites sites;
    {
        const PlannedRefusals armed(&Sites::Choose, &sites);
        ASSERT_EQ(Run(), size_t(GetParam().books)) << Log();
    }
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    EXPECT_EQ(LeftBehind().size(), size_t(GetParam().books));
    EmptyBooks();
    ASSERT_FALSE(sites.sites.empty());

    int workers = 0, displaced = 0, faults = 0;
    for (const Sites::Site& site : sites.sites) {
        bool moved = false;
        const std::string fault = RefuseOnce(site, choice, moved);
        workers += site.handed;
        displaced += moved;
        if (!fault.empty() && ++faults <= 20)
            ADD_FAILURE() << "refused " << (site.handed ? "a worker's allocation" : "the book's allocation #")
                          << (site.handed ? "" : std::to_string(site.number)) << ": " << fault << "\n"
                          << Describe(site.stack);
    }
    EXPECT_EQ(faults, 0);
    RecordProperty("sites", int(sites.sites.size()));
    RecordProperty("workers' sites", workers);
    RecordProperty("found later than their number", displaced);
    std::printf("%s: %zu sites (%d of workers), %d found past their number\n", GetParam().name, sites.sites.size(),
                workers, displaced);
}

TEST_P(RefusalSweep, EveryAllocationOfTheBookRefusedOnceLeavesNothingBehind) {
    Sweep(PlannedRefusals::Choice::Refuse);
}

INSTANTIATE_TEST_SUITE_P(Books, RefusalSweep, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// malloc itself finding no memory for a block of the book's thread ends the book as its ceiling
// does: a markup book and a zipped ePub of pages, a style sheet and a picture, at every site.
using OutOfMemorySweep = RefusalSweep;

TEST_P(OutOfMemorySweep, EveryAllocationOfTheBookFailedOnceLeavesNothingBehind) {
    Sweep(PlannedRefusals::Choice::OutOfMemory);
}

std::vector<Fixture> OutOfMemoryFixtures() {
    std::vector<Fixture> chosen;
    for (const Fixture& fixture : Fixtures())
        if (std::string(fixture.name) == "fb2" || std::string(fixture.name) == "epub") chosen.push_back(fixture);
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Books, OutOfMemorySweep, testing::ValuesIn(OutOfMemoryFixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
