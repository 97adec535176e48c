// Rewriting a 10 MB book at levels 1 and 9 beside the bzip2 tool compressing the same entry bytes
// at the same block size ("bzip2 -1" / "-9"). Both are wall-clock times of the whole work, since
// the container compresses on worker threads of its own; the processor times are given too.
// "engine/bzip2" near 1 means the rewrite costs what compressing its bytes costs.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "book/text_atom.h"
#include "common/containers/option_container.h"
#include "catalogue/book_recompression.h"
#include "common/containers/container_entry_hold.h"
#include "catalogue/library_file.h"
#include "catalogue/new_book_file.h"
#include "platform/native_path.h"
#include "tests/support/book_files.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"
#include "written_book.h"

namespace {

constexpr size_t kBookBytes = size_t(10) << 20;

// Licence prose, paragraph after paragraph, until "Text" holds 10 MB.
bookfiles::BookContent ProseBook() {
    const std::vector<std::string> prose = testsupport::LicenceParagraphs();
    std::vector<std::vector<std::u16string>> paragraphs;
    size_t bytes = 0;
    for (size_t n = 0; bytes < kBookBytes; ++n) {
        const std::string& p = prose[n % prose.size()];
        std::u16string units(p.begin(), p.end());  // the licences are ASCII
        bytes += 2 * units.size() + 2;
        paragraphs.push_back({units});
    }
    return bookfiles::TextBook(paragraphs);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ProcessorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void Recompress(benchmark::State& state) {
    const int level = int(state.range(0));
    const testsupport::TempDir dir;
    const bookfiles::BookContent content = ProseBook();
    WriteImportedBook(dir / "book.ibk", content);
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", QivWideString(platform::FromNativePath(dir / "book.ibk"))};
    std::vector<uint8_t> entries = content.text;
    for (const bookfiles::Bytes* e : {&content.index, &content.indexRaw, &content.options})
        entries.insert(entries.end(), e->begin(), e->end());
    testsupport::WriteAll(dir / "entries", entries);
    const std::string bzip2 = "bzip2 -" + std::to_string(std::max(level, 1)) + " -c " +
                              testsupport::Quote(dir / "entries") + " > /dev/null";
    double engine = 0, engineCpu = 0, peer = 0, peerCpu = 0;
    int other = level == 1 ? 9 : 1;
    for (auto _ : state) {
        state.PauseTiming();
        RecompressBook(&book, other, {});  // from the other level, so that each round rewrites
        state.ResumeTiming();
        const double cpu = ProcessorSeconds(RUSAGE_SELF);
        auto start = std::chrono::steady_clock::now();
        if (RecompressBook(&book, level, {}) != RecompressResult::kDone) state.SkipWithError("not rewritten");
        engine += Seconds(start);
        engineCpu += ProcessorSeconds(RUSAGE_SELF) - cpu;
        const double childCpu = ProcessorSeconds(RUSAGE_CHILDREN);
        start = std::chrono::steady_clock::now();
        if (testsupport::Run(bzip2) != 0) state.SkipWithError("bzip2 failed");
        peer += Seconds(start);
        peerCpu += ProcessorSeconds(RUSAGE_CHILDREN) - childCpu;
    }
    const double n = double(state.iterations());
    state.counters["engine ms"] = engine * 1000 / n;
    state.counters["bzip2 ms"] = peer * 1000 / n;
    state.counters["engine/bzip2"] = engine / peer;
    state.counters["engine cpu ms"] = engineCpu * 1000 / n;
    state.counters["bzip2 cpu ms"] = peerCpu * 1000 / n;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(entries.size()));
}

}  // namespace

BENCHMARK(Recompress)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
