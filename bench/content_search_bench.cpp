// The library's search through the books' own text, over 200 book files written as the import
// writes them (64 K characters of licence prose each, blocks of 16 paragraphs), for a word that no
// book holds, so that every block of every book is read; beside `bzip2 -dc | grep -c -i -F` over
// the same paragraphs, one a line, compressed book by book. Throughput is of the books' "Text"
// entries (UTF-16 atoms). "bzip2+grep/engine" above 1 means our search is the faster.
//
//   build/release/bench/bench_content_search_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/base/little_endian.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "catalogue/library_file.h"
#include "catalogue/new_book_file.h"
#include "library/window/book_search.h"
#include "platform/native_path.h"
#include "tests/support/book_files.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"
#include "written_book.h"

namespace {

constexpr int kBooks = 200;
constexpr size_t kBookCharacters = 64 * 1024;
constexpr size_t kBlockParagraphs = 16;

// Book n: the licence paragraphs from the n-th on, until it holds its characters; "Index" in
// blocks of kBlockParagraphs paragraphs, as the import cuts sections.
bookfiles::BookContent ProseBook(int n, const std::vector<std::string>& prose, std::string& lines) {
    std::vector<std::vector<std::u16string>> paragraphs;
    size_t characters = 0;
    for (size_t i = size_t(n); characters < kBookCharacters; ++i) {
        const std::string& p = prose[i % prose.size()];
        paragraphs.push_back({std::u16string(p.begin(), p.end())});  // the licences are ASCII
        characters += p.size();
        lines += p + "\n";
    }
    bookfiles::BookContent content = bookfiles::TextBook(paragraphs);
    std::vector<uint32_t> blocks;
    uint32_t block = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        block += GetLE32(content.indexRaw.data() + 4 * i);
        if ((i + 1) % kBlockParagraphs == 0 || i + 1 == paragraphs.size()) {
            blocks.push_back(block);
            block = 0;
        }
    }
    content.index = bookfiles::Lengths(blocks);
    return content;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ChildProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void ContentSearch(benchmark::State& state) {
    const testsupport::TempDir dir;
    const std::vector<std::string> prose = testsupport::LicenceParagraphs();
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    std::vector<std::unique_ptr<QivLibraryFile>> books;
    int64_t textBytes = 0;
    for (int n = 0; n < kBooks; ++n) {
        std::string lines;
        const bookfiles::BookContent content = ProseBook(n, prose, lines);
        const std::string name = dir / ("b" + std::to_string(n));
        WriteImportedBook(name + ".ibk", content);
        testsupport::WriteAll(name + ".txt", lines);
        textBytes += int64_t(content.text.size());
        books.push_back(std::make_unique<QivLibraryFile>(&library, nullptr, &own, "",
                                                         QivWideString(platform::FromNativePath(name + ".ibk"))));
    }
    if (testsupport::Run("bzip2 -9 " + testsupport::Quote(dir.Path().string()) + "/*.txt") != 0) {
        state.SkipWithError("bzip2 is not at hand");
        return;
    }
    const std::string peer = "bzip2 -dc " + testsupport::Quote(dir.Path().string()) +
                             "/*.txt.bz2 | grep -c -i -F zyxwvutsr > /dev/null";

    LibrarySearchCriteria criteria;
    criteria.confirmed = true;
    BookSearch search{criteria};
    double engine = 0, other = 0, otherCpu = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& book : books)
            if (!search.SearchBookContentFailed(*book, u"zyxwvutsr", false, false, false))
                state.SkipWithError("found a word no book holds");
        engine += Seconds(start);
        const double cpu = ChildProcessorSeconds();
        start = std::chrono::steady_clock::now();
        testsupport::Run(peer);  // grep -c ends 1 when it counts no line
        other += Seconds(start);
        otherCpu += ChildProcessorSeconds() - cpu;
    }
    const double n = double(state.iterations());
    state.counters["engine MB/s"] = double(textBytes) * n / engine / 1e6;
    state.counters["engine ms"] = engine * 1000 / n;
    state.counters["bzip2+grep ms"] = other * 1000 / n;
    state.counters["bzip2+grep cpu ms"] = otherCpu * 1000 / n;
    state.counters["bzip2+grep/engine"] = other / engine;
    state.SetBytesProcessed(int64_t(state.iterations()) * textBytes);
}

}  // namespace

BENCHMARK(ContentSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
