// The whole import of a large book: a 20 MB Russian text in code page 1251, a 20 MB FictionBook
// and one of 60 MB, and 20 MB of English prose as RTF and as an ePub, each read, decoded, laid out and
// written to a closed book file by the import window's importers, with the library settings at
// their defaults (compression level 1, the source kept in the book).
//
// Inputs, made in memory when the benchmark starts and written to a temporary folder:
//   the text: tests/import/data/books/ude_1.cp1251.txt and uchardet-ru-windows-1251.txt
//     (Russian prose in code page 1251), one after the other with a blank line after each,
//     repeated until the text holds 20 MB;
//   the FictionBook: tests/markup/data/fb2/tika-test.fb2 with the sections of its first
//     body (from its first <section> to the last </section> before </body>) repeated in place
//     until the document holds 20 MB (60 MB for the large one);
//   the RTF and the ePub: made by pandoc (bench/prose_inputs.h);
//   the fragment pages: pages of 8 bytes in a CHM, made by tests/import/chm_writer.h;
//   the short lines: the same Russian prose, its white space made single blanks, cut into
//     lines of 86 bytes and a line feed (87 bytes a line), with no empty line, so that every
//     line is a paragraph of its own (the length rule), repeated to 20, 50, 100 and 200 MiB.
//
// Counters: "MB/s" of source bytes; "ratio", the book file's size over bzip2 -9's output for
// the bytes the book compresses (its UTF-16 text stream and, as the source is kept, the source
// file); "reference_s", the seconds of iconv -f CP1251 -t UTF-8 (the text) or
// pandoc -f fb2 -t plain (the FictionBook), pandoc -f rtf -t plain, pandoc -f epub -t plain on
// the same file, and "reference_ratio", those seconds over ours (above 1 ours is faster);
// "peak_MB", the process's peak resident memory after the import, beside "peak_before_MB" (the
// window with its language dictionaries loaded, and any import run before in the same process);
// "peak_rise_MB", how far the resident size rose above its level before the row's imports, and
// "peak_rise_per_byte", that rise in bytes per source byte; "book_MB". Rates are of wall time:
// the book's clusters are compressed on worker threads, which the CPU time of the benchmark's
// thread leaves out; on a loaded machine the workers wait for processors and the rate falls.
// The peak rise of the first row run is its own (later rows reuse memory that earlier ones
// left to the allocator): run one row alone for its figure, e.g. --benchmark_filter=Cp1251.
// The short lines beside the prose ("load_1min" is the machine's load when the row began):
//   build/release/bench/bench_import_bench --benchmark_filter='Cp1251|ShortLines'
//
//   build/release/bench/bench_import_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/containers/container.h"
#include "import/format_importers.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/native_path.h"
#include "import_setup.h"
#include "prose_inputs.h"
#include "tests/import/chm_writer.h"
#include "tests/import/import_window_fixture.h"
#include "tests/support/test_files.h"

namespace {

using benchimport::ImportSetUp;
using benchimport::SetUp;

// The uncompressed bytes of an entry of the book ("Text", "IndexRaw").
std::vector<uint8_t> BookEntry(const std::string& book, const char16_t* name) {
    QivLibrary library;
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibraryFile file(&library, nullptr, &own, "", QivWideString(platform::FromNativePath(book)));
    file.OpenContainer();
    file.AddCloseNotify(nullptr, nullptr);
    std::vector<uint8_t> bytes;
    if (file.container != nullptr && file.textSecurity != nullptr) {
        QivContainerOpenedFile* text = file.container->OpenFile(file.textSecurity, name, QivWideString());
        bytes.resize(size_t(text->Size()));
        if (!bytes.empty()) text->Read(bytes.data(), int64_t(bytes.size()), 0);
        file.container->ReleaseOpenedFile(text);
    }
    file.CloseContainer();
    return bytes;
}

double LoadAverage() {
    const std::string text = testsupport::ReadText("/proc/loadavg");
    return text.empty() ? -1 : std::atof(text.c_str());
}

// The longest time between two ticks of a 10 ms timer on this thread while it lives: how long
// the interface went without answering.
class AnswerGaps {
public:
    AnswerGaps() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
            last_ = now;
        });
        timer_.start(10);
    }
    // Counts the time since the last tick too: an import that ends in a long silence.
    double LongestSeconds() const {
        return std::max(longest_, std::chrono::duration<double>(std::chrono::steady_clock::now() - last_).count());
    }

private:
    QTimer timer_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    double longest_ = 0;
};

double SecondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A value of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMegabytes(const std::string& key) {
    const std::string status = testsupport::ReadText("/proc/self/status");
    const size_t at = status.find(key + ":");
    return at == std::string::npos ? 0 : std::stod(status.substr(at + key.size() + 1)) / 1024;
}

// The processor seconds of every thread of the process so far.
double ProcessSeconds() {
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakMegabytes() {
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

void ImportBook(benchmark::State& state, const std::string& source, const std::string& reference) {
    if (!std::filesystem::exists(source)) {
        state.SkipWithError(("missing " + source + ": install pandoc").c_str());
        return;
    }
    const double load = LoadAverage();
    ImportSetUp& setUp = SetUp();
    setUp.lastBook.clear();
    const double peakBefore = PeakMegabytes();
    testsupport::WriteAll("/proc/self/clear_refs", "5", 1);  // the high-water mark restarts here
    const double residentBefore = StatusMegabytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    testsupport::TempDir books;
    setUp.host.books = QivWideString(platform::FromNativePath(books.Path().string() + "/"));
    double uiGap = 0;
    const double processBefore = ProcessSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(books.Path())) std::filesystem::remove(entry);
        state.ResumeTiming();
        const AnswerGaps gaps;
        setUp.importers->ImportDispatchByExtension(*setUp.window, QivWideString(platform::FromNativePath(source)),
                                                   QivWideString(platform::FromNativePath(source)));
        uiGap = std::max(uiGap, gaps.LongestSeconds());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    const double processSeconds = (ProcessSeconds() - processBefore) / double(state.iterations());
    const double peakRise = StatusMegabytes("VmHWM") - residentBefore;
    const auto sourceSize = double(std::filesystem::file_size(source));
    if (setUp.lastBook.empty()) {
        state.SkipWithError("no book was made");
        return;
    }
    const double bookSize = double(std::filesystem::file_size(setUp.lastBook));
    // What the book compresses, through bzip2 -9.
    const std::vector<uint8_t> text = BookEntry(setUp.lastBook, u"Text");
    const std::string plain = books / "compressed-input";
    testsupport::WriteAll(plain, text.data(), text.size());
    std::system(("cat " + testsupport::Quote(source) + " >> " + testsupport::Quote(plain)).c_str());
    const std::string bzipSize =
        testsupport::CaptureText("bzip2 -9 -c " + testsupport::Quote(plain) + " | wc -c");
    state.counters["MB/s"] = benchmark::Counter(sourceSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = bookSize / std::stod(bzipSize);
    state.counters["book_MB"] = bookSize / 1e6;
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["peak_before_MB"] = peakBefore;
    state.counters["peak_rise_MB"] = peakRise;
    state.counters["peak_rise_per_byte"] = peakRise * 1024 * 1024 / sourceSize;
    state.counters["lines"] = double(BookEntry(setUp.lastBook, u"IndexRaw").size() / 4);
    state.counters["ui_gap_ms"] = uiGap * 1000;
    state.counters["all_cpu_s"] = processSeconds;
    state.counters["load_1min"] = load;
    if (reference.empty()) return;
    const double referenceSeconds = SecondsOf(reference + " " + testsupport::Quote(source) + " > /dev/null");
    state.counters["reference_s"] = referenceSeconds;
    state.counters["reference_ratio"] = referenceSeconds / seconds;
}

// The text and the FictionBook, made once.
struct MadeFiles {
    MadeFiles() {
        const std::string books = QIV_SOURCE_DIR "/tests/import/data/books/";
        const std::string part = testsupport::ReadText(books + "ude_1.cp1251.txt") + "\n" +
                                 testsupport::ReadText(books + "uchardet-ru-windows-1251.txt") + "\n";
        std::string text;
        while (text.size() < proseinputs::kProseSize)
            text += part;
        cp1251 = folder / "russian.cp1251.txt";
        testsupport::WriteAll(cp1251, text);
        fictionBook = folder / "russian.fb2";
        testsupport::WriteAll(fictionBook, LongFictionBook(proseinputs::kProseSize));
    }
    static std::string LongFictionBook(size_t size) {
        const std::string book = testsupport::ReadText(QIV_SOURCE_DIR "/tests/markup/data/fb2/tika-test.fb2");
        const size_t body = book.find("</body>");
        const size_t first = book.find("<section");
        const size_t last = book.rfind("</section>", body) + std::string("</section>").size();
        const std::string sections = book.substr(first, last - first);
        std::string out = book.substr(0, last);
        while (out.size() < size)
            out += sections;
        return out + book.substr(last);
    }
    testsupport::TempDir folder;
    std::string cp1251, fictionBook;
};

const MadeFiles& Made() {
    static const MadeFiles files;
    return files;
}

// The FictionBook made three times as long, 60 MB, made once.
struct LargeFictionBookFile {
    LargeFictionBookFile() { testsupport::WriteAll(path, MadeFiles::LongFictionBook(3 * proseinputs::kProseSize)); }
    testsupport::TempDir folder;
    std::string path = folder / "russian-60mb.fb2";
};

// The Russian prose of the text row cut into lines of 86 bytes and a line feed, size bytes in
// all, in a file of a folder of its own; made once for each size.
struct ShortLinesFile {
    static constexpr size_t kLineBytes = 86;

    explicit ShortLinesFile(size_t size) {
        std::string prose;
        bool blank = false;
        for (const char c : testsupport::ReadText(Made().cp1251)) {
            const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            if (space && (blank || prose.empty())) continue;
            prose += space ? ' ' : c;
            blank = space;
        }
        std::string text;
        text.reserve(size);
        for (size_t at = 0; text.size() + kLineBytes + 1 <= size; at += kLineBytes) {
            if (at + kLineBytes > prose.size()) at = 0;
            text.append(prose, at, kLineBytes).push_back('\n');
        }
        path = folder / "short-lines.cp1251.txt";
        testsupport::WriteAll(path, text);
    }
    testsupport::TempDir folder;
    std::string path;
};

// The RTF and the ePub of the prose, made once; empty paths when pandoc is missing.
struct ProseFiles {
    ProseFiles() {
        const std::string document = proseinputs::MakeProseRtf();
        if (!document.empty()) {
            rtf = folder / "prose.rtf";
            testsupport::WriteAll(rtf, document);
        }
        epub = proseinputs::MakeProseEpub(folder.Path().string());
    }
    testsupport::TempDir folder;
    std::string rtf, epub;
};

const ProseFiles& Prose() {
    static const ProseFiles files;
    return files;
}

void BM_ImportCp1251Text(benchmark::State& state) {
    ImportBook(state, Made().cp1251, "iconv -f CP1251 -t UTF-8");
}
void BM_ImportFictionBook(benchmark::State& state) { ImportBook(state, Made().fictionBook, "pandoc -f fb2 -t plain"); }
void BM_ImportRtf(benchmark::State& state) { ImportBook(state, Prose().rtf, "pandoc -f rtf -t plain"); }
// A FictionBook of 60 MB under the machine's ceiling (ceiling_MiB:0, 1 GiB on most machines) and
// under one of 640 MiB, which its import's heap nears (as on a machine of 2.5 GiB): every
// allocation of the book's reading passes the ceiling's check, and the nearer the heap is to the
// ceiling the more often it is looked at. No reference (pandoc takes minutes).
void BM_ImportLargeFictionBook(benchmark::State& state) {
    static const LargeFictionBookFile file;
    QivImport& engine = SetUp().window->engine;
    engine.budget.SetCeiling(int64_t(state.range(0)) << 20);
    ImportBook(state, file.path, "");
    engine.budget.SetCeiling(0);
}
void BM_ImportEpub(benchmark::State& state) { ImportBook(state, Prose().epub, "pandoc -f epub -t plain"); }

// Lines of 87 bytes, each a paragraph, at 20, 50, 100 and 200 MiB: the rate should not fall as
// the text grows, and the peak rise stay a few bytes a byte.
void BM_ImportShortLines(benchmark::State& state) {
    const ShortLinesFile file(size_t(state.range(0)) << 20);
    ImportBook(state, file.path, "iconv -f CP1251 -t UTF-8");
}

// Pages of 8 bytes ("<p>a</p>", no line end) in one CHM made by the tests' writer, at 10,000 and
// 50,000 pages (tests/import/data/pipeline/make_shapes.py writes the larger one, zipped): each
// page is a document of its own, detected, decoded and laid out. With pictures:1 each page is a
// picture of its own name that the book does not hold ('<img src="p00000.png">', after an XML
// declaration of UTF-8), looked for in the book's folder. "pages_per_s" should not fall as the pages grow; "ui_gap_ms" is the longest
// the window went without answering.
void BM_ImportFragmentPages(benchmark::State& state) {
    const int pages = int(state.range(0));
    chmtest::ChmLayout layout;
    char name[32];
    char page[80];
    for (int i = 0; i < pages; ++i) {
        std::snprintf(name, sizeof name, "/p%05d.htm", i);
        std::snprintf(page, sizeof page, "<?xml version=\"1.0\" encoding=\"utf-8\"?><img src=\"p%05d.png\">", i);
        layout.compressed.push_back({name, state.range(1) != 0 ? page : "<p>a</p>"});
    }
    const testsupport::TempDir folder;
    const std::string source = folder / "fragment-pages.chm";
    testsupport::WriteAll(source, chmtest::ChmWriter::Make(layout));
    ImportSetUp& setUp = SetUp();
    setUp.lastBook.clear();
    const testsupport::TempDir books;
    setUp.host.books = QivWideString(platform::FromNativePath(books.Path().string() + "/"));
    double uiGap = 0;
    for (auto _ : state) {
        const AnswerGaps gaps;
        setUp.importers->ImportDispatchByExtension(*setUp.window, QivWideString(platform::FromNativePath(source)),
                                                   QivWideString(platform::FromNativePath(source)));
        uiGap = std::max(uiGap, gaps.LongestSeconds());
    }
    if (setUp.lastBook.empty()) {
        state.SkipWithError("no book was made");
        return;
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ui_gap_ms"] = uiGap * 1000;
    state.counters["load_1min"] = LoadAverage();
}

BENCHMARK(BM_ImportCp1251Text)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ImportFragmentPages)->ArgNames({"pages", "pictures"})->Args({10000, 0})->Args({50000, 0})
    ->Args({10000, 1})->Args({50000, 1})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportShortLines)->ArgName("MiB")->Arg(20)->Arg(50)->Arg(100)->Arg(200)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportFictionBook)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ImportLargeFictionBook)->ArgName("ceiling_MiB")->Arg(0)->Arg(640)->Unit(benchmark::kSecond)
    ->Iterations(1)->UseRealTime();
// The ePub row before the RTF row: the peak rise of the first row run is its own (later rows reuse
// memory that earlier ones left to the allocator); run one row alone for its figure.
BENCHMARK(BM_ImportEpub)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ImportRtf)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
