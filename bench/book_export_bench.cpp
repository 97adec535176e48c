// The book export of a 2 MB book (UTF-16 text of Debian's licence prose, /usr/share/common-licenses
// of base-files, in name order, each paragraph one raw line and one block, repeated until the
// text holds 2 MB) with the default settings (reformat, width 70, full alignment):
//   - BM_ExportText: the TXT file in code page 1251, beside `iconv -f UTF-16LE -t CP1251` on the
//     same UTF-16 text (the export's UTF-16 file without its mark);
//   - BM_ExportHtml: the HTML file in code page 1251;
//   - BM_ExportLayout: the TXT file beside `fmt -w 70` on the book's paragraphs (UTF-8, an empty
//     line between paragraphs);
//   - BM_Preview: the preview of 100 lines.
// Counters: MB/s of UTF-16 text, and "<peer>/engine", the peer's time divided by ours (above 1
// ours is faster), with processor times of both (the peers' from their child process).
//
//   build/release/bench/bench_book_export_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "beside_peer.h"
#include "common/records/shared_lists.h"
#include "export/books/book_export.h"
#include "platform/native_path.h"
#include "tests/export/books/export_book_fixture.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBookBytes = 2 << 20;

std::vector<std::u16string> LicenceParagraphs() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::u16string> out;
    for (const fs::path& file : files) {
        std::istringstream lines(testsupport::ReadText(file.string()) + "\n\n");
        std::u16string paragraph;
        for (std::string line; std::getline(lines, line);) {
            if (line.find_first_not_of(" \t\r\f") != std::string::npos) {
                if (!paragraph.empty()) paragraph += u' ';
                for (unsigned char c : line) paragraph += c < 0x80 && c >= 0x20 ? char16_t(c) : u' ';
            } else if (!paragraph.empty()) {
                out.push_back(paragraph);
                paragraph.clear();
            }
        }
    }
    return out;
}

struct Book {
    exportfixture::MemoryBook book;
    std::string fmtInput;  // the paragraphs as UTF-8, an empty line between them
    size_t units = 0;
    testsupport::TempDir dir;

    Book() {
        const std::vector<std::u16string> paragraphs = LicenceParagraphs();
        for (size_t i = 0; units * 2 < kBookBytes; i = (i + 1) % paragraphs.size()) {
            book.Paragraph(paragraphs[i]);
            units += paragraphs[i].size();
            fmtInput += std::string(paragraphs[i].begin(), paragraphs[i].end()) + "\n\n";
        }
        testsupport::WriteAll(dir / "fmt-input.txt", fmtInput);
    }
};

Book& TheBook() {
    static Book book;
    return book;
}

// Processor seconds of a shell command's children.
double ChildSeconds(const std::string& command) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    testsupport::Run(command);
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    };
    return seconds(after) - seconds(before);
}

struct Exporter {
    ExportSettings settings;
    BookExport e{settings};
    QivCodepage list;
    Exporter() {
        new QivCodepageObject(&list, 1251, 1, u"1251");
        e.CodePages = &list;
        e.CodePageIndex = 0;
        TheBook().book.Load(e);
    }
};

void Export(benchmark::State& state, bool html, const std::string& peer, const std::string& command) {
    Book& book = TheBook();
    Exporter x;
    double ours = 0, theirs = 0;
    int n = 0;
    for (auto _ : state) {
        const std::string path = book.dir / ("out" + std::to_string(n++) + (html ? ".htm" : ".txt"));
        const double start = ThreadSeconds();
        const bool failed = html ? x.e.WriteHtmlFileFailed(u"Title", QivWideString(platform::FromNativePath(path)))
                                 : x.e.WriteTextFileFailed(false, true, QivWideString(platform::FromNativePath(path)));
        ours += ThreadSeconds() - start;
        if (failed) state.SkipWithError("the export failed");
        fs::remove(path);
        if (!command.empty()) theirs += ChildSeconds(command);
    }
    state.counters["MB/s"] = benchmark::Counter(double(book.units * 2) * double(state.iterations()) / 1e6 / ours);
    if (!command.empty()) SetBesidePeerCounters(state, peer, ours, theirs);
}

void BM_ExportText(benchmark::State& state) {
    Book& book = TheBook();
    Exporter x;
    const std::string utf16 = book.dir / "book.utf16";
    x.e.WriteTextFileFailed(true, true, QivWideString(platform::FromNativePath(utf16)));
    const std::string body = book.dir / "body.utf16";
    testsupport::Run("tail -c +3 " + testsupport::Quote(utf16) + " > " + testsupport::Quote(body));
    Export(state, false, "iconv", "iconv -f UTF-16LE -t CP1251 " + testsupport::Quote(body) + " > /dev/null");
}

void BM_ExportHtml(benchmark::State& state) { Export(state, true, "", ""); }

void BM_ExportLayout(benchmark::State& state) {
    Export(state, false, "fmt", "fmt -w 70 " + testsupport::Quote(TheBook().dir / "fmt-input.txt") + " > /dev/null");
}

void BM_Preview(benchmark::State& state) {
    Exporter x;
    size_t lines = 0;
    for (auto _ : state) {
        std::u16string preview;
        x.e.BuildPreview(preview);
        lines = size_t(std::count(preview.begin(), preview.end(), u'\n'));
        benchmark::DoNotOptimize(preview.data());
    }
    state.counters["lines"] = double(lines);
}

}  // namespace

BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportLayout)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond);
