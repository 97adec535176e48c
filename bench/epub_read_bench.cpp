// The ePub reader on a 20 MB prose book made by pandoc, beside `pandoc -f epub -t plain` on the
// same file; and the peak memory of a read.
//
// The book: bench/prose_inputs.h, made when the benchmark starts, in a temporary folder (pandoc
// must be installed).
//
// Rows: the reader alone (read and feed), and the reader with the engine's decoding and markup
// parsing of every document. Counters: MB/s of ours over the 20 MB of prose, pandoc's MB/s, and
// "ratio", pandoc's time divided by ours (above 1 ours is faster). The memory row runs one read
// and feed in a child process: "peak_MB" is how far its resident size rises above what it held
// before (the engine's own tables included), "members_MB" what the archive's members hold.
//
//   build/release/bench/bench_epub_read_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "import/documents/epub_reader.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"
#include "prose_inputs.h"
#include "tests/support/test_files.h"

namespace {

using proseinputs::kProseSize;

struct ProseBook {
    testsupport::TempDir dir;
    std::string path;  // empty when pandoc could not make it
};

const ProseBook& Book() {
    static ProseBook book;
    static const bool made = !(book.path = proseinputs::MakeProseEpub(book.dir.Path().string())).empty();
    (void)made;
    return book;
}

QivWideString Wide(const std::string& path) { return QivWideString(std::u16string_view(platform::FromNativePath(path))); }

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ReadAndFeed(QivImport& engine, const std::string& path, bool decode) {
    const auto start = std::chrono::steady_clock::now();
    // Each read is a book of its own, with the budget the import gives a file of its size.
    engine.budget.Start(int64_t(std::filesystem::file_size(path)));
    Qiv_ePub reader;
    if (EPubReadFailed(reader, Wide(path), &engine))
        return -1;
    reader.FeedAll();
    if (decode) {
        QivSpellCheckCodepage* utf8 = engine.spellCheck.FindCodepage(-3);
        for (;;) {
            const int result = engine.DecodeChunks(utf8, 0);
            engine.ParseMarkup();
            engine.ClearDocument();
            if (result != 2)
                break;
        }
    }
    return Seconds(start);
}

double PandocSeconds(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    if (testsupport::Run("pandoc -f epub -t plain -o /dev/null '" + path + "'") != 0)
        return -1;
    return Seconds(start);
}

void BesidePandoc(benchmark::State& state, bool decode) {
    const ProseBook& book = Book();
    if (book.path.empty()) {
        state.SkipWithError("pandoc could not make the book (is it installed?)");
        return;
    }
    QivImport engine;
    double ours = 0;
    for (auto _ : state) {
        const double seconds = ReadAndFeed(engine, book.path, decode);
        if (seconds < 0) {
            state.SkipWithError("the reader refused the book");
            return;
        }
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    const double theirs = PandocSeconds(book.path) * double(state.iterations());
    const double mb = double(kProseSize) / 1e6 * double(state.iterations());
    state.counters["ours_MB/s"] = benchmark::Counter(mb / ours);
    state.counters["pandoc_MB/s"] = benchmark::Counter(mb / theirs);
    state.counters["ratio"] = benchmark::Counter(theirs / ours);
}

void BM_ReaderBesidePandoc(benchmark::State& state) { BesidePandoc(state, false); }
BENCHMARK(BM_ReaderBesidePandoc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReaderAndParsingBesidePandoc(benchmark::State& state) { BesidePandoc(state, true); }
BENCHMARK(BM_ReaderAndParsingBesidePandoc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A small ePub (a few KB, the import tests' "variant-guide.epub") read and fed: the fixed cost of
// an open, which a folder of small books pays per book.
void BM_SmallBookRead(benchmark::State& state) {
    const std::string path = std::string(QIV_SOURCE_DIR) + "/tests/import/data/epub/variant-guide.epub";
    QivImport engine;
    for (auto _ : state)
        if (ReadAndFeed(engine, path, false) < 0) {
            state.SkipWithError("the reader refused the book");
            return;
        }
}
BENCHMARK(BM_SmallBookRead)->Unit(benchmark::kMicrosecond);

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& key) {
    std::istringstream status(testsupport::ReadText("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

// How far the resident size of a child rises above its start while it runs work, in MB. The
// child resets its high-water mark first (a fork inherits the parent's).
double ChildPeakMb(const std::function<void()>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        testsupport::WriteAll("/proc/self/clear_refs", "5", 1);
        const long start = StatusKb("VmRSS");
        work();
        const long rise = StatusKb("VmHWM") - start;
        const ssize_t written = write(pipeEnds[1], &rise, sizeof rise);
        _exit(written == sizeof rise ? 0 : 1);
    }
    close(pipeEnds[1]);
    long rise = -1024;
    if (read(pipeEnds[0], &rise, sizeof rise) != sizeof rise)
        rise = -1024;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return double(rise) / 1024.0;
}

void BM_ReaderPeakMemory(benchmark::State& state) {
    const ProseBook& book = Book();
    if (book.path.empty()) {
        state.SkipWithError("pandoc could not make the book (is it installed?)");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        peak = ChildPeakMb([&] {
            QivImport engine;
            ReadAndFeed(engine, book.path, false);
        });
    }
    QivImport engine;
    Qiv_ePub reader;
    EPubReadFailed(reader, Wide(book.path), &engine);
    double members = 0;
    for (const Qiv_ePub_File& member : reader.Members())
        members += double(member.data.Size()) / 1e6;
    state.counters["peak_MB"] = benchmark::Counter(peak);
    state.counters["members_MB"] = benchmark::Counter(members);
}
BENCHMARK(BM_ReaderPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
