// CHM reading: every object of a book-sized help file (tika/testChm3.chm) read through Qiv_CHM,
// MB/s of output, beside extract_chmLib (libchm-bin) and 7zz x (7zip) unpacking the same file
// into a memory-backed folder, as ratios of processor time (the tools' time is their child
// processes' user and system time). A tool that is not installed is left out. The goal is 50 MB/s
// or more. The LIT half of this benchmark waits for the LIT reader.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "beside_peer.h"
#include "import/formats/qiv_chm.h"
#include "import/markup/import_engine.h"
#include "platform/native_path.h"

namespace {

const std::string kHelpFile = std::string(QIV_SOURCE_DIR) + "/tests/import/formats/data/chm/tika/testChm3.chm";

// Every object read whole; the bytes read.
uint64_t ReadEveryObject(QivImport& engine) {
    Qiv_CHM chm;
    if (chm.ChmOpenArchiveFailed(QivWideString::FromWideString(platform::FromNativePath(kHelpFile)), &engine)) return 0;
    uint64_t total = 0;
    std::vector<uint8_t> bytes;
    for (const auto& object : chm.Objects()) {
        bytes.resize(size_t(object->length));
        total += chm.ChmReadObject(*object, bytes.data(), object->length, 0);
    }
    return total;
}

double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool Installed(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

// The tool's unpacking of the help file into a fresh folder under /dev/shm (else the temporary folder).
double ToolSeconds(const std::string& command) {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path out = base / ("qiv-chm-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(out);
    const double before = ChildSeconds();
    std::system((command + " '" + kHelpFile + "' '" + out.string() + "' >/dev/null 2>&1").c_str());
    const double seconds = ChildSeconds() - before;
    std::filesystem::remove_all(out);
    return seconds;
}

void BM_ChmEveryObject(benchmark::State& state) {
    QivImport engine;
    uint64_t bytes = 0;
    for (auto _ : state) bytes += ReadEveryObject(engine);
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ChmEveryObject)->Unit(benchmark::kMillisecond);

void Beside(benchmark::State& state, const char* tool, const std::string& command) {
    if (!Installed(tool)) {
        state.SkipWithError((std::string(tool) + " is not installed").c_str());
        return;
    }
    QivImport engine;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        benchmark::DoNotOptimize(ReadEveryObject(engine));
        ours += ThreadSeconds() - start;
        theirs += ToolSeconds(command);
    }
    SetBesidePeerCounters(state, tool, ours, theirs);
}

void BM_ChmBesideExtractChmLib(benchmark::State& state) { Beside(state, "extract_chmLib", "extract_chmLib"); }
BENCHMARK(BM_ChmBesideExtractChmLib)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChmBeside7zz(benchmark::State& state) {
    // 7zz takes the folder as -o<folder> after the archive: a small shell wrapper gives it the same form.
    Beside(state, "7zz", "sh -c '7zz x -y -o\"$1\" \"$0\"'");
}
BENCHMARK(BM_ChmBeside7zz)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
