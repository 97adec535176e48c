// Books that name one piece of data many times, imported by the import window's importers into
// closed book files (languages of the build, library settings at their defaults).
// LIT (BM_LitShapeImport):
//   0 a document of 32 MiB of text in some 32 KB of LZX, named 16 times in the spine (a 52 KB file);
//   1 a document whose entry lies in 128 windows of 2 MiB (256 MiB) of its section (a 340 KB file);
//   2 twenty documents, each naming the whole of a section of 1 GiB (a 1.3 MB file);
//   3 4,000 compressed sections under one name, one storage with a window of 2 MiB, a page in
//     each (a 560 KB file);
//   4 a manifest of 60,001 items and a spine that names the last of them 262,129 times, its page
//     holding 65,537 links to no item (an 840 KB file).
// CHM (BM_ChmShapeImport):
//   0 one page of 1 MiB, listed under 512 names (a 1 MB file);
//   1 24 pages that each name one range of 32 MiB of zeros (a 49 KB file);
//   2 8 pages over overlapping ranges of 8 MiB of zeros (a 16 KB file);
//   3 64 linked pages over one interval of 8 MiB, each a byte shorter than the one before (a 48 KB
//     file);
//   4 1,000 pages over overlapping ranges of 64 KiB of paragraphs (a 99 KB file);
//   5 one picture of 28 KB under 5,000 names, each shown by one page (a 269 KB file).
// ePub (BM_EpubShapeImport):
//   0 a book of one chapter whose archive also holds 400 members of 1 MiB of zeros that no item
//     names (a 461 KB file);
//   1, 2 a cut archive whose spine names 20,000 (157 KB) and 60,000 (469 KB) documents it lacks.
// TCR (BM_TcrShapeImport), 1.9 million codes each:
//   0 each code a line of 255 bytes (485 MB of text from a 1.97 MB file);
//   1, 2, 3 each code 8, 16 and 32 bytes (15, 30 and 61 MB of text).
// ePub, one long value named many times (BM_EpubNamedOnceImport):
//   0, 1 a page whose href is 1 MiB of "a/../", named 2,000 (a 2.6 KB file) and 20,000 times
//     (3.7 KB) in the spine;
//   2 a chain of 20,000 fallbacks, each item named once in the spine and the first 20,000 times
//     more (a 217 KB file);
//   3, 4 a package in a folder of 32 KiB with 1,000,000 items alike (a 275 KB file) and 100,000
//     items of their own (633 KB) naming pictures the archive lacks.
// Each is imported once or refused by the book's budget; the counters give the seconds (and the
// process's processor seconds, "cpu_s", which the machine's load does not lengthen), whether a
// book was made (else the label holds the log's line), the heap's peak growth while it was
// imported (platform::HeapPeakWatch, seen at the import's polls in an optimised build) and the
// process's peak resident size so far (run one row at a time for its own:
// --benchmark_filter=BM_LitShapeImport/1/).
//
// The books are made when the benchmark starts, in a temporary folder, by
// tests/import/data/lit/make_repeats.py --large, tests/import/data/chm/budget/make.py --full,
// tests/import/data/epub/make_costly_epubs.py --full,
// tests/import/data/epub/make_named_once_epubs.py --full and
// tests/import/data/palm/make_palm_fixtures.py --full (python3).
//
//   build/release/bench/bench_repeated_data_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "import_setup.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"

namespace {

// The books of one format, made once by their script; an empty folder name when python3 could
// not make them.
struct Shapes {
    Shapes(const std::string& script, const char* option) {
        if (testsupport::Run("python3 " + testsupport::Quote(std::string(QIV_SOURCE_DIR) + "/" + script) + " " +
                             option + " " + testsupport::Quote(folder.Path().string())) == 0)
            path = folder.Path().string();
    }
    testsupport::TempDir folder;
    std::string path;
};

const Shapes& LitBooks() {
    static const Shapes shapes("tests/import/data/lit/make_repeats.py", "--large");
    return shapes;
}

const Shapes& ChmBooks() {
    static const Shapes shapes("tests/import/data/chm/budget/make.py", "--full");
    return shapes;
}

const Shapes& EpubBooks() {
    static const Shapes shapes("tests/import/data/epub/make_costly_epubs.py", "--full");
    return shapes;
}

const Shapes& NamedOnceBooks() {
    static const Shapes shapes("tests/import/data/epub/make_named_once_epubs.py", "--full");
    return shapes;
}

const Shapes& TcrBooks() {
    static const Shapes shapes("tests/import/data/palm/make_palm_fixtures.py", "--full");
    return shapes;
}

QivWideString Wide(const std::string& path) { return QivWideString(platform::FromNativePath(path)); }

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void ImportShape(benchmark::State& state, const Shapes& books, const char* name) {
    if (books.path.empty()) {
        state.SkipWithError("the books could not be made (python3)");
        return;
    }
    const std::string source = books.path + "/" + name;
    benchimport::ImportSetUp& setUp = benchimport::SetUp();
    testsupport::TempDir folder;
    setUp.host.books = Wide(folder.Path().string() + "/");
    double seconds = 0;
    double cpuSeconds = 0;
    bool made = false;
    int64_t heap = 0;
    for (auto _ : state) {
        setUp.lastBook.clear();
        setUp.window->TntMemoLog->clear();
        const platform::HeapPeakWatch watch;
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        setUp.importers->ImportDispatchByExtension(*setUp.window, Wide(source), Wide(source));
        cpuSeconds += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heap = std::max(heap, watch.PeakGrowth());
        made = !setUp.lastBook.empty();
    }
    state.counters["s"] = seconds / double(state.iterations());
    state.counters["cpu_s"] = cpuSeconds / double(state.iterations());
    state.counters["book"] = made ? 1 : 0;
    state.counters["heap_MB"] = double(heap) / double(1 << 20);
    state.counters["peak_MB"] = PeakResidentMb();
    if (!made) state.SetLabel(platform::ToNativePath(setUp.window->LogText()).substr(0, 60));
}

void BM_LitShapeImport(benchmark::State& state) {
    const char* const shapes[] = {"spine-repeats.lit", "spread-entry.lit", "spread-items.lit", "shared-storage.lit",
                                  "long-spine.lit"};
    ImportShape(state, LitBooks(), shapes[state.range(0)]);
}
BENCHMARK(BM_LitShapeImport)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ChmShapeImport(benchmark::State& state) {
    const char* const shapes[] = {"one-page-512-names.chm",        "zeros-24-pages-one-range.chm",
                                  "zeros-8-pages-overlapping.chm", "chain-64-pages.chm",
                                  "overlapping-1000-pages.chm",    "one-picture-5000-names.chm"};
    ImportShape(state, ChmBooks(), shapes[state.range(0)]);
}
BENCHMARK(BM_ChmShapeImport)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_EpubShapeImport(benchmark::State& state) {
    const char* const shapes[] = {"unnamed-members.epub", "missing-documents-20000.epub",
                                  "missing-documents-60000.epub"};
    ImportShape(state, EpubBooks(), shapes[state.range(0)]);
}
BENCHMARK(BM_EpubShapeImport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_TcrShapeImport(benchmark::State& state) {
    const char* const shapes[] = {"tcr-255-fold.tcr", "tcr-8-fold.tcr", "tcr-16-fold.tcr", "tcr-32-fold.tcr"};
    ImportShape(state, TcrBooks(), shapes[state.range(0)]);
}
BENCHMARK(BM_TcrShapeImport)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_EpubNamedOnceImport(benchmark::State& state) {
    const char* const shapes[] = {"long-href-repeats-2000.epub", "long-href-repeats-20000.epub",
                                  "fallback-chain-20000.epub", "long-folder-same.epub", "long-folder-distinct.epub"};
    ImportShape(state, NamedOnceBooks(), shapes[state.range(0)]);
}
BENCHMARK(BM_EpubNamedOnceImport)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
