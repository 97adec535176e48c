// What a book of long words costs to import and to read, beside prose, at the sizes of the report
// that found the cost: 8 MiB of words of 200 letters one blank apart on one line, 32 MiB of prose
// in lines and paragraphs, and one run of 32 MiB of letters, as text and as the one paragraph of
// an HTML page (the route a LIT book's documents take). Each text (tests/import/long_text_shapes.h)
// is imported by the import window's importers into a closed book file, with the languages of the
// build and the library settings at their defaults, then opened by the main window's book reader
// over a reading view 640 x 480, whose laid-out window is rendered as the idle frames render it.
//
// Counters: "import_s" and "open_s" (wall time; the open includes the rendering);
// "import_peak_MB" and "open_peak_MB", the heap's highest growth (the allocator's bytes in use,
// sampled every millisecond by a thread of the benchmark) while the book is imported, and while
// it is opened and rendered; "held_MB", what the open book holds once rendered;
// "import_B_per_char" and "open_B_per_char", the peaks per character of the text.
//
//   build/release/bench/bench_long_words_bench

#include <benchmark/benchmark.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "import_setup.h"
#include "opened_book.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"
#include "tests/import/long_text_shapes.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The heap's highest growth while it lives: a peak watch, with a thread that reads the heap's
// figure every millisecond (outside a sanitizer the watch sees the heap only when it is read).
class HeapSampler {
public:
    HeapSampler() : thread_([this] {
        while (!done_) {
            platform::HeapBytesInUse();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~HeapSampler() { Stop(); }
    HeapSampler(const HeapSampler&) = delete;
    HeapSampler& operator=(const HeapSampler&) = delete;

    int64_t PeakGrowth() {
        Stop();
        return watch_.PeakGrowth();
    }

private:
    void Stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

    platform::HeapPeakWatch watch_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

enum Shape { kWords200, kProse, kRun, kRunParagraph };

struct Input {
    std::string name;
    std::string text;
};

Input MakeInput(Shape shape) {
    const size_t mib = size_t(1) << 20;
    switch (shape) {
    case kWords200: return {"words-200.txt", longtext::LongWordsText(8 * mib, 200)};
    case kProse: return {"prose.txt", longtext::ProseText(32 * mib, "\n", true)};
    case kRun: return {"letters-run.txt", longtext::LongWordsText(32 * mib, 32 * mib)};
    case kRunParagraph: return {"letters-paragraph.html", longtext::HtmlPage(longtext::LongWordsText(32 * mib, 32 * mib))};
    }
    return {};
}

void BM_ImportAndOpen(benchmark::State& state, Shape shape) {
    benchimport::ImportSetUp& setUp = benchimport::SetUp();
    const testsupport::TempDir folder;
    setUp.host.books = QivWideString(platform::FromNativePath(folder.Path().string() + "/"));
    const Input input = MakeInput(shape);
    const std::string path = folder / input.name;
    testsupport::WriteAll(path, input.text);
    const double characters = double(QString::fromUtf8(input.text).size());
    double importSeconds = 0, openSeconds = 0;
    int64_t importPeak = 0, openPeak = 0, held = 0;
    for (auto _ : state) {
        setUp.lastBook.clear();
        const QivWideString wide(platform::FromNativePath(path));
        Clock::time_point start = Clock::now();
        {
            HeapSampler sampler;
            setUp.importers->ImportDispatchByExtension(*setUp.window, wide, wide);
            importPeak = sampler.PeakGrowth();
        }
        importSeconds = SecondsSince(start);
        if (setUp.lastBook.empty()) {
            state.SkipWithError("the text was not imported");
            return;
        }
        const int64_t before = platform::HeapBytesInUse();
        start = Clock::now();
        HeapSampler sampler;
        benchbook::OpenBook book(setUp.lastBook);
        while (book.opened && !book.engine.RenderPending(0)) {
        }
        openPeak = sampler.PeakGrowth();
        openSeconds = SecondsSince(start);
        held = platform::HeapBytesInUse() - before;
        if (!book.opened) {
            state.SkipWithError("the book did not open");
            return;
        }
    }
    const double mb = 1e6;
    state.counters["import_s"] = importSeconds;
    state.counters["open_s"] = openSeconds;
    state.counters["import_peak_MB"] = double(importPeak) / mb;
    state.counters["open_peak_MB"] = double(openPeak) / mb;
    state.counters["held_MB"] = double(held) / mb;
    state.counters["import_B_per_char"] = double(importPeak) / characters;
    state.counters["open_B_per_char"] = double(openPeak) / characters;
}
BENCHMARK_CAPTURE(BM_ImportAndOpen, words_200_letters_8MiB, kWords200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportAndOpen, prose_32MiB, kProse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportAndOpen, letters_run_32MiB, kRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportAndOpen, letters_run_paragraph_32MiB, kRunParagraph)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
