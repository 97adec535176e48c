// Connecting a MyHomeLib catalogue of 600,000 books (60 members of 10,000 lines), written once
// into a temporary folder by the seeded generator bench/inpx_catalogue.py, beside the same
// members read and split by a Python loop (processor time of each). The peak resident size of
// this process is reported after the runs.
//
// BM_ConnectRepeatedLine reads the catalogue of one line repeated 2.4 million times (157 KB)
// that tests/library/window/data/make_inpx.py --full writes: the books made, whether it was
// refused, the seconds and the heap's peak growth (platform::HeapPeakWatch, seen at its start
// and end in an optimised build, so the books made are what it shows).
//
//     bench_inpx_connect_bench --benchmark_repetitions=3
// Environment: QIV_INPX_BOOKS sets another number of books.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "beside_peer.h"
#include "catalogue/catalogue.h"
#include "catalogue/myhomelib_catalog.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"

namespace {

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/bench/inpx_catalogue.py";

// The catalogue's folder, written at the first use and removed at exit.
struct Catalogue {
    std::string folder;
    int books = 600000;
    Catalogue() {
        if (const char* n = std::getenv("QIV_INPX_BOOKS")) books = std::atoi(n);
        std::string pattern = (std::filesystem::temp_directory_path() / "qivinpx.XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        const std::string command = "python3 '" + kScript + "' write '" + folder + "' " + std::to_string(books) + " 58";
        if (std::system(command.c_str()) != 0) folder.clear();
    }
    ~Catalogue() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

const Catalogue& Shared() {
    static const Catalogue catalogue;
    return catalogue;
}

void BM_ConnectCatalogue(benchmark::State& state) {
    const Catalogue& c = Shared();
    if (c.folder.empty()) {
        state.SkipWithError("the generator did not run (python3 and the word lists are needed)");
        return;
    }
    double engine = 0;
    double python = 0;
    int32_t books = 0;
    for (auto _ : state) {
        QivLibrary library;
        auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Bench");
        collection->folder = QivWideString(platform::FromNativePath(c.folder + "/lib/"));
        collection->sourceFile = QivWideString(platform::FromNativePath(c.folder + "/lib.inpx"));
        const double start = ThreadSeconds();
        const MyHomeLibReadResult result = ReadMyHomeLibCatalog(*collection, {});
        engine += ThreadSeconds() - start;
        books = result.books;
        if (result.failed) state.SkipWithError("the catalogue failed");
        state.PauseTiming();
        python += PeerReportedSeconds("python3 '" + kScript + "' read '" + c.folder + "'");
        state.ResumeTiming();
    }
    SetBesidePeerCounters(state, "python", engine, python);
    state.counters["books"] = books;
    state.counters["books/s"] = benchmark::Counter(double(books) * double(state.iterations()) / engine);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak RSS MiB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ConnectCatalogue)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ConnectRepeatedLine(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qivinpx.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return state.SkipWithError("no temporary folder");
    const std::string folder = pattern;
    const std::string script = std::string(QIV_SOURCE_DIR) + "/tests/library/window/data/make_inpx.py";
    std::filesystem::create_directory(folder + "/lib");
    std::ofstream(folder + "/lib/repeat.zip").flush();  // the book archive the member names
    if (std::system(("python3 '" + script + "' --full '" + folder + "'").c_str()) != 0) {
        std::filesystem::remove_all(folder);
        return state.SkipWithError("the catalogue could not be written (python3)");
    }
    int32_t books = 0;
    bool refused = false;
    int64_t grown = 0;
    for (auto _ : state) {
        QivLibrary library;
        auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Repeated");
        collection->folder = QivWideString(platform::FromNativePath(folder + "/lib/"));
        collection->sourceFile = QivWideString(platform::FromNativePath(folder + "/repeated-line.inpx"));
        const platform::HeapPeakWatch heap;
        const MyHomeLibReadResult result = ReadMyHomeLibCatalog(*collection, {});
        grown = heap.PeakGrowth();
        books = result.books;
        refused = result.failed;
    }
    std::filesystem::remove_all(folder);
    state.counters["books"] = books;
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["heap_MB"] = double(grown) / double(1 << 20);
}
BENCHMARK(BM_ConnectRepeatedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
