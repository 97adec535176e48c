// Process start to the first frame of the last book read, for libraries of 1,000 and 100,000
// books: the real program, started as a user starts it, on a library that a start and close of
// the program left behind. The program writes the seconds from its process start to the frame
// into the file QIV_STARTUP_TIME_FILE names (app/startup_time.h).
//
// The libraries are made once and kept in the build tree (bench/startup-libraries/<count>/;
// remove a folder to make it anew). Each holds copies of one small book (a FictionBook of a few
// of Debian's licence paragraphs, imported once by the program) and, as its last book, a 1 MB
// FictionBook of the same prose, imported by a second start that reads the copies' records from
// their files and, closed by Escape, writes the configuration with the book list and the last
// book. A timed start is ended by SIGKILL once the frame is there (SIGTERM would close it as
// Exit does, saving), so the configuration stays as that close wrote it. The page cache is warm: the same library starts again and again.
//
// Run it under Xvfb at 1920 x 1080, Release (xdotool closes the making starts):
//   xvfb-run -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/release/bench/bench_startup_bench
// QIV_STARTUP_RUNS (5 by default) timed starts per library.
//
// Counters: start_p50_s, start_min_s, start_max_s (the program's own figure, in clock ticks of
// the kernel's process start time, 10 ms); spawn_p50_s (from the benchmark's spawn to the file
// seen, polled every 2 ms); books; making_s (the seconds of making the library, when this run
// made it); load_1min, the machine's load average when the row began.
//
// BM_StartImportingSmallBook: process start with "/IMPORT=" of a FictionBook of about 1 KB to
// the first frame of its book, every start the first of its session on an empty library (the
// language files are read and the book imported by the timed start). Beside it
// BM_StartShowingSmallBook: process start to the first frame of the same book, imported by an
// earlier start into a library of its own (no language file is read, nothing imported): the
// difference is what the first import costs. The same counters, and load_1min, the machine's
// load average when the row began.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kProseBookSize = size_t(1) << 20;
constexpr int kSmallBookParagraphs = 6;
constexpr int kFrameTimeoutMs = 600 * 1000;  // the making start of 100,000 books reads every record

int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

std::string FictionBook(const std::string& title, const std::string& paragraphs) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">\n"
           "<description><title-info><genre>reference</genre><author><first-name>Debian</first-name>"
           "<last-name>Project</last-name></author><book-title>" +
           title + "</book-title><lang>en</lang></title-info></description>\n<body><section>\n" + paragraphs +
           "</section></body></FictionBook>\n";
}

// The program's folders of one library: its books, and the user's folders it runs with.
struct Library {
    fs::path root;
    fs::path Books() const { return root / "books"; }
    fs::path TimeFile() const { return root / "startup-time.txt"; }
    fs::path ReadyMark() const { return root / "ready"; }

    testsupport::ChildProcess::Options Options() const {
        testsupport::ChildProcess::Options options;
        options.workingFolder = root;
        options.environment = {{"XDG_RUNTIME_DIR", root / "run"}, {"TMPDIR", root / "tmp"},
                               {"HOME", root / "home"},           {"XDG_DATA_HOME", root / "data"},
                               {"LANG", "C.UTF-8"},               {"QIV_STARTUP_TIME_FILE", TimeFile()}};
        return options;
    }
};

// One start of the program: spawned, then waited for until its first book frame is written.
struct Start {
    double programSeconds = -1;  // the program's figure
    double spawnSeconds = -1;    // the benchmark's, from the spawn to the file seen
    std::string error;
};

bool TimeWritten(const fs::path& file, double& seconds) {
    std::error_code ignored;
    if (!fs::exists(file, ignored))
        return false;
    const std::string text = testsupport::ReadText(file);
    if (text.empty() || text.back() != '\n')
        return false;
    seconds = std::atof(text.c_str());
    return true;
}

Start StartProgram(const Library& library, std::unique_ptr<testsupport::ChildProcess>& child,
                   const std::vector<std::string>& arguments) {
    std::error_code ignored;
    fs::remove(library.TimeFile(), ignored);
    // A start that was ended leaves its temporary folder.
    for (const auto& entry : fs::directory_iterator(library.root / "tmp"))
        fs::remove_all(entry.path(), ignored);
    Start start;
    const auto spawned = Clock::now();
    child = std::make_unique<testsupport::ChildProcess>(QIV_PROGRAM, arguments, library.Options());
    if (!child->Started()) {
        start.error = "the program did not start";
        return start;
    }
    const auto end = spawned + std::chrono::milliseconds(kFrameTimeoutMs);
    while (!TimeWritten(library.TimeFile(), start.programSeconds)) {
        const int code = child->Wait(2);
        if (code != testsupport::ChildProcess::kRunning) {
            start.error = "the program ended (" + std::to_string(code) + ") before a book was shown: " + child->Errors();
            return start;
        }
        if (Clock::now() > end) {
            start.error = "no book was shown within " + std::to_string(kFrameTimeoutMs / 1000) + " s";
            return start;
        }
    }
    start.spawnSeconds = std::chrono::duration<double>(Clock::now() - spawned).count();
    return start;
}

// Closes the program as its user does, by Escape on its main window; false when it did not end
// with 0 within the time.
bool CloseByEscape(testsupport::ChildProcess& child) {
    testsupport::Run("xdotool search --limit 1 --name '^Lumivexaranthos Professional [0-9]' windowfocus --sync "
                     ">/dev/null 2>&1");
    testsupport::Run("xdotool key Escape >/dev/null 2>&1");
    return child.Wait(kFrameTimeoutMs) == 0;
}

std::string Books(const fs::path& folder) {
    return "/BOOKS_PATH=" + folder.string();
}

// Makes the library of count books unless it is there; an error text, empty when it is ready.
std::string MakeLibrary(const Library& library, int count) {
    if (fs::exists(library.ReadyMark()))
        return {};
    fs::remove_all(library.root);
    for (const char* folder : {"books", "run", "tmp", "home", "data", "sources"})
        fs::create_directories(library.root / folder);
    chmod((library.root / "run").c_str(), 0700);
    const std::vector<std::string> paragraphs = testsupport::LicenceParagraphs();
    std::string few, prose;
    for (int i = 0; i < kSmallBookParagraphs; ++i)
        few += paragraphs[size_t(i) % paragraphs.size()];
    for (size_t i = 0; prose.size() < kProseBookSize; ++i)
        prose += paragraphs[i % paragraphs.size()];
    const fs::path small = library.root / "sources/small.fb2", last = library.root / "sources/licences.fb2";
    testsupport::WriteAll(small, FictionBook("A Few Licences", few));
    testsupport::WriteAll(last, FictionBook("The Licences", prose));

    std::unique_ptr<testsupport::ChildProcess> child;
    Start start = StartProgram(library, child, {Books(library.Books()), "/IMPORT=" + small.string()});
    if (!start.error.empty())
        return "importing the small book: " + start.error;
    if (!CloseByEscape(*child))
        return "the start that imported the small book did not close";
    fs::path book;
    for (const auto& entry : fs::directory_iterator(library.Books()))
        if (entry.path().extension() == ".ibk")
            book = entry.path();
    if (book.empty())
        return "the small book's file was not made";
    for (int i = 1; i < count - 1; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "copy-%06d.ibk", i);
        fs::copy_file(book, library.Books() / name);
    }
    start = StartProgram(library, child, {Books(library.Books()), "/IMPORT=" + last.string()});
    if (!start.error.empty())
        return "importing the last book: " + start.error;
    if (!CloseByEscape(*child))
        return "the start that imported the last book did not close";
    testsupport::WriteAll(library.ReadyMark(), "made by bench_startup_bench\n");
    return {};
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The timed starts of one row: each ended by SIGKILL once its frame is there, so that the
// configuration stays as the library's making left it.
struct TimedStarts {
    std::vector<double> program, spawn;

    // False, with the row skipped, when the program did not show its frame.
    bool Run(benchmark::State& state, const Library& library, const std::vector<std::string>& arguments) {
        std::unique_ptr<testsupport::ChildProcess> child;
        const Start start = StartProgram(library, child, arguments);
        if (!start.error.empty()) {
            state.SkipWithError(start.error.c_str());
            return false;
        }
        child->Signal(SIGKILL);
        child->Wait(10000);
        program.push_back(start.programSeconds);
        spawn.push_back(start.spawnSeconds);
        state.SetIterationTime(start.programSeconds);
        return true;
    }

    void Report(benchmark::State& state) const {
        state.counters["start_p50_s"] = Percentile(program, 0.5);
        state.counters["start_min_s"] = Percentile(program, 0);
        state.counters["start_max_s"] = Percentile(program, 1);
        state.counters["spawn_p50_s"] = Percentile(spawn, 0.5);
    }
};

double LoadAverage() {
    const std::string text = testsupport::ReadText("/proc/loadavg");
    return text.empty() ? -1 : std::atof(text.c_str());
}

void BM_StartToLastBookFrame(benchmark::State& state) {
    const double load = LoadAverage();
    const int count = int(state.range(0));
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display (run it under xvfb-run): xdotool closes the making starts");
        return;
    }
    const Library library{fs::path(QIV_STARTUP_LIBRARIES) / std::to_string(count)};
    const bool made = !fs::exists(library.ReadyMark());
    const auto making = Clock::now();
    const std::string error = MakeLibrary(library, count);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (made)
        state.counters["making_s"] = std::chrono::duration<double>(Clock::now() - making).count();
    TimedStarts starts;
    for (auto _ : state) {
        if (!starts.Run(state, library, {Books(library.Books())}))
            return;
    }
    state.counters["books"] = count;
    state.counters["load_1min"] = load;
    starts.Report(state);
}

// The book of about 1 KB of the rows that import it.
std::string SmallBook() {
    std::string paragraphs;
    for (const std::string& paragraph : testsupport::LicenceParagraphs())
        if (paragraphs.size() + paragraph.size() < 700)
            paragraphs += paragraph;
    return FictionBook("A Short Book", paragraphs);
}

// A library no start has seen, with the small book in its sources; the book's path.
fs::path EmptyLibraryWithSmallBook(const Library& library) {
    fs::remove_all(library.root);
    for (const char* folder : {"books", "run", "tmp", "home", "data", "sources"})
        fs::create_directories(library.root / folder);
    chmod((library.root / "run").c_str(), 0700);
    const fs::path source = library.root / "sources/short.fb2";
    testsupport::WriteAll(source, SmallBook());
    return source;
}

void BM_StartImportingSmallBook(benchmark::State& state) {
    const double load = LoadAverage();
    const Library library{fs::path(QIV_STARTUP_LIBRARIES) / "import-1kb"};
    TimedStarts starts;
    for (auto _ : state) {
        // The import is the session's first.
        const fs::path source = EmptyLibraryWithSmallBook(library);
        if (!starts.Run(state, library, {Books(library.Books()), "/IMPORT=" + source.string()}))
            return;
    }
    state.counters["book_bytes"] = double(SmallBook().size());
    state.counters["load_1min"] = load;
    starts.Report(state);
}

void BM_StartShowingSmallBook(benchmark::State& state) {
    const double load = LoadAverage();
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display (run it under xvfb-run): xdotool closes the making start");
        return;
    }
    const Library library{fs::path(QIV_STARTUP_LIBRARIES) / "show-1kb"};
    const fs::path source = EmptyLibraryWithSmallBook(library);
    std::unique_ptr<testsupport::ChildProcess> child;
    const Start made = StartProgram(library, child, {Books(library.Books()), "/IMPORT=" + source.string()});
    if (!made.error.empty() || !CloseByEscape(*child)) {
        state.SkipWithError(("importing the small book: " + (made.error.empty() ? "no close" : made.error)).c_str());
        return;
    }
    TimedStarts starts;
    for (auto _ : state)
        if (!starts.Run(state, library, {Books(library.Books())}))
            return;
    state.counters["book_bytes"] = double(SmallBook().size());
    state.counters["load_1min"] = load;
    starts.Report(state);
}
BENCHMARK(BM_StartImportingSmallBook)
    ->Iterations(EnvironmentNumber("QIV_STARTUP_RUNS", 5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartShowingSmallBook)
    ->Iterations(EnvironmentNumber("QIV_STARTUP_RUNS", 5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StartToLastBookFrame)
    ->ArgName("books")
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(EnvironmentNumber("QIV_STARTUP_RUNS", 5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
