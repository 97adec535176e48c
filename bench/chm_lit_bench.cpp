// CHM and LIT reading.
//
// CHM: every object of a book-sized help file (tests/import/data/chm/tika/testChm3.chm)
// and of a help file of 20 MB of prose read through Qiv_CHM, MB/s of output, beside
// extract_chmLib (libchm-bin) and 7zz x (7zip) unpacking the same file into a memory-backed
// folder, as ratios of processor time (the tools' time is their child processes' user and system
// time). The goal is 50 MB/s or more.
//
// LIT: the prose help file's compressed stream laid out as a LIT section (the same LZX bytes), all
// of it decoded through ReadLitSection, beside extract_chmLib on the help file.
//
// Imports: the prose help file, and a LIT book of the same pages, each imported by the import
// window's importers into a closed book file (languages of the build, library settings at their
// defaults); MB/s of source bytes.
//
// Inputs made when the benchmark starts, in a temporary folder: the licence prose of
// tests/support/licence_prose.h, one <p> per paragraph, 400 paragraphs to a page with its <h1>,
// pages until they hold 20 MB; the help file made of them by chmcmd (fp-utils, which only the
// benchmark's set-up installs); the two LIT files made by tests/import/data/lit/make_lit.py
// (--from-chm and --prose). Without chmcmd those rows are skipped; a tool that is not installed is
// left out.
//
//   build/release/bench/bench_chm_lit_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "beside_peer.h"
#include "import_setup.h"
#include "import/format_importers.h"
#include "import/documents/qiv_chm.h"
#include "import/documents/qiv_lit.h"
#include "markup/import_engine.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/native_path.h"
#include "tests/import/import_window_fixture.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

namespace {

constexpr size_t kProseSize = size_t(20) << 20;
const std::string kTikaFile = std::string(QIV_SOURCE_DIR) + "/tests/import/data/chm/tika/testChm3.chm";
const std::string kLitWriter = std::string(QIV_SOURCE_DIR) + "/tests/import/data/lit/make_lit.py";

bool Installed(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

QivWideString Wide(const std::string& path) { return QivWideString(platform::FromNativePath(path)); }

// The prose pages, the help file and the two LIT files, made once; empty paths when chmcmd is missing.
struct ProseInputs {
    ProseInputs() {
        if (!Installed("chmcmd") || !Installed("python3")) return;
        const std::vector<std::string> paragraphs = testsupport::LicenceParagraphs();
        std::string files;
        size_t total = 0;
        for (size_t n = 0, page = 0; total < kProseSize; ++page) {
            const std::string name = "p" + std::to_string(10000 + page).substr(1) + ".htm";
            std::string html = "<html><head><title>Chapter " + std::to_string(page + 1) + "</title></head><body>\n<h1>Chapter " +
                               std::to_string(page + 1) + "</h1>\n";
            for (int k = 0; k < 400 && total < kProseSize; ++k, ++n) {
                total += paragraphs[n % paragraphs.size()].size();
                html += paragraphs[n % paragraphs.size()];
            }
            testsupport::WriteAll(folder / name, html + "</body></html>\n");
            files += name + "\n";
        }
        testsupport::WriteAll(folder / "prose.hhp", "[OPTIONS]\nCompiled file=prose.chm\nDefault topic=p0000.htm\n"
                                                    "Title=Prose\n\n[FILES]\n" + files);
        const std::string in = "cd " + testsupport::Quote(folder.Path().string()) + " && ";
        if (testsupport::Run(in + "chmcmd prose.hhp >/dev/null 2>&1") != 0 && !std::filesystem::exists(folder / "prose.chm"))
            return;
        if (testsupport::Run(in + "python3 " + testsupport::Quote(kLitWriter) + " --from-chm prose.chm stream.lit") != 0 ||
            testsupport::Run(in + "python3 " + testsupport::Quote(kLitWriter) + " --prose . prose.lit") != 0)
            return;
        chm = folder / "prose.chm";
        streamLit = folder / "stream.lit";
        bookLit = folder / "prose.lit";
    }
    testsupport::TempDir folder;
    std::string chm, streamLit, bookLit;
};

const ProseInputs& Prose() {
    static const ProseInputs inputs;
    return inputs;
}

const std::string& HelpFile(int which) { return which == 0 ? kTikaFile : Prose().chm; }

// Every object read whole; the bytes read.
uint64_t ReadEveryObject(QivImport& engine, const std::string& file) {
    Qiv_CHM chm;
    if (chm.ChmOpenArchiveFailed(Wide(file), &engine)) return 0;
    uint64_t total = 0;
    std::vector<uint8_t> bytes;
    for (const auto& object : chm.Objects()) {
        bytes.resize(size_t(object->length));
        total += chm.ChmReadObject(*object, bytes.data(), object->length, 0);
    }
    return total;
}

// The LIT file's one entry, which spans its section, decoded whole; its length.
uint64_t ReadLitStream(QivImport& engine, const std::string& file) {
    QivLit lit;
    if (lit.OpenLitFileFailed(Wide(file), &engine)) return 0;
    const QivLitEntry* entry = lit.FindLitEntry(u"/data/all/content");
    std::vector<uint8_t> bytes;
    return entry && !lit.ReadLitSectionFailed(*entry, bytes) ? bytes.size() : 0;
}

double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The tool's unpacking of the help file into a fresh folder under /dev/shm (else the temporary folder).
double ToolSeconds(const std::string& command, const std::string& file) {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path out = base / ("qiv-chm-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(out);
    const double before = ChildSeconds();
    std::system((command + " '" + file + "' '" + out.string() + "' >/dev/null 2>&1").c_str());
    const double seconds = ChildSeconds() - before;
    std::filesystem::remove_all(out);
    return seconds;
}

bool HaveInput(benchmark::State& state, const std::string& file) {
    if (!file.empty()) return true;
    state.SkipWithError("no prose help file: install chmcmd (fp-utils)");
    return false;
}

// Arg 0: testChm3.chm, 1: the prose help file.
void BM_ChmEveryObject(benchmark::State& state) {
    const std::string& file = HelpFile(int(state.range(0)));
    if (!HaveInput(state, file)) return;
    QivImport engine;
    uint64_t bytes = 0;
    for (auto _ : state) bytes += ReadEveryObject(engine, file);
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ChmEveryObject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

using Reader = uint64_t (*)(QivImport&, const std::string&);

void Beside(benchmark::State& state, Reader read, const std::string& ours, const std::string& help, const char* tool,
            const std::string& command) {
    if (!HaveInput(state, ours) || !HaveInput(state, help)) return;
    if (!Installed(tool)) {
        state.SkipWithError((std::string(tool) + " is not installed").c_str());
        return;
    }
    QivImport engine;
    double oursSeconds = 0, theirs = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        bytes += read(engine, ours);
        oursSeconds += ThreadSeconds() - start;
        theirs += ToolSeconds(command, help);
    }
    state.SetBytesProcessed(int64_t(bytes));
    SetBesidePeerCounters(state, tool, oursSeconds, theirs);
}

void BM_ChmBesideExtractChmLib(benchmark::State& state) {
    const std::string& file = HelpFile(int(state.range(0)));
    Beside(state, ReadEveryObject, file, file, "extract_chmLib", "extract_chmLib");
}
BENCHMARK(BM_ChmBesideExtractChmLib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChmBeside7zz(benchmark::State& state) {
    const std::string& file = HelpFile(int(state.range(0)));
    // 7zz takes the folder as -o<folder> after the archive: a small shell wrapper gives it the same form.
    Beside(state, ReadEveryObject, file, file, "7zz", "sh -c '7zz x -y -o\"$1\" \"$0\"'");
}
BENCHMARK(BM_ChmBeside7zz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same LZX bytes: our section decode against extract_chmLib's whole unpacking of the help file.
void BM_LitSectionBesideExtractChmLib(benchmark::State& state) {
    Beside(state, ReadLitStream, Prose().streamLit, Prose().chm, "extract_chmLib", "extract_chmLib");
}
BENCHMARK(BM_LitSectionBesideExtractChmLib)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- imports to a closed book ----------------------------------------------------------------------

using benchimport::ImportSetUp;
using benchimport::SetUp;

void ImportToBook(benchmark::State& state, const std::string& source) {
    if (!HaveInput(state, source)) return;
    ImportSetUp& setUp = SetUp();
    setUp.lastBook.clear();
    testsupport::TempDir books;
    setUp.host.books = Wide(books.Path().string() + "/");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(books.Path())) std::filesystem::remove(entry);
        state.ResumeTiming();
        setUp.importers->ImportDispatchByExtension(*setUp.window, Wide(source), Wide(source));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    if (setUp.lastBook.empty()) {
        state.SkipWithError(("no book was made: " + platform::ToNativePath(setUp.window->LogText())).c_str());
        return;
    }
    state.counters["MB/s"] = benchmark::Counter(double(std::filesystem::file_size(source)) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["s"] = seconds;
    state.counters["book_MB"] = double(std::filesystem::file_size(setUp.lastBook)) / 1e6;
}

void BM_ChmImportToBook(benchmark::State& state) { ImportToBook(state, Prose().chm); }
BENCHMARK(BM_ChmImportToBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_LitImportToBook(benchmark::State& state) { ImportToBook(state, Prose().bookLit); }
BENCHMARK(BM_LitImportToBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
