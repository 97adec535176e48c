// The RTF reader on a 20 MB document of real prose, from memory and from a file, beside
// `pandoc -f rtf -t plain` on the same file.
//
// The document: bench/prose_inputs.h (LibreOffice is not installed here, so pandoc makes the
// RTF). pandoc runs when the benchmark starts; without it the rows are skipped.
//
// Counters: MB/s of ours (reader alone, into the markup engine's input chain) and of pandoc,
// and "ratio", pandoc's time divided by ours (above 1 ours is faster). pandoc is run once: it
// takes about a minute on the 20 MB.
// BM_RtfReaderEscWait parses the document under a started budget whose poll is the import
// window's (which answers Esc): "longest_wait_ms" is the longest the parse went without reaching
// it (from its start, between two polls, or to its end), "polls" how often it did.
//
//   build/release/bench/bench_rtf_reader_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "import/documents/rtf_reader.h"
#include "markup/import_engine.h"
#include "prose_inputs.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

// Empty when pandoc is missing or fails.
const std::string& Document() {
    static const std::string document = proseinputs::MakeProseRtf();
    return document;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ParseMemory(QivImport& engine, const std::string& rtf) {
    const auto start = std::chrono::steady_clock::now();
    QivRtf reader;
    if (reader.OpenMemory(rtf.data(), int64_t(rtf.size())) || RtfParse(reader, engine))
        return -1;
    reader.Close();
    return Seconds(start);
}

void BM_RtfReaderMemory(benchmark::State& state) {
    const std::string& rtf = Document();
    if (rtf.empty()) {
        state.SkipWithError("pandoc is needed to make the document");
        return;
    }
    QivImport engine;
    for (auto _ : state) {
        const double seconds = ParseMemory(engine, rtf);
        if (seconds < 0) {
            state.SkipWithError("the parse failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rtf.size()));
}
BENCHMARK(BM_RtfReaderMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RtfReaderFileBesidePandoc(benchmark::State& state) {
    const std::string& rtf = Document();
    if (rtf.empty()) {
        state.SkipWithError("pandoc is needed to make the document");
        return;
    }
    const testsupport::TempDir dir;
    const std::string path = dir / "prose.rtf";
    testsupport::WriteAll(path, rtf);
    QivImport engine;
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QivRtf reader;
        if (reader.OpenFile(testsupport::WidePath(path)) || RtfParse(reader, engine)) {
            state.SkipWithError("the parse failed");
            return;
        }
        reader.Close();
        ours = Seconds(start);
        state.SetIterationTime(ours);
    }
    const auto start = std::chrono::steady_clock::now();
    if (testsupport::Run("pandoc -f rtf -t plain " + testsupport::Quote(path) + " -o /dev/null") != 0) {
        state.SkipWithError("pandoc failed");
        return;
    }
    const double theirs = Seconds(start);
    const double mb = double(rtf.size()) / 1e6;
    state.counters["ours_MB/s"] = benchmark::Counter(mb / ours);
    state.counters["pandoc_MB/s"] = benchmark::Counter(mb / theirs);
    state.counters["ratio"] = benchmark::Counter(theirs / ours);
}
BENCHMARK(BM_RtfReaderFileBesidePandoc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The times the window's poll was reached.
struct PollTimes {
    static void Poll(void* user) { static_cast<PollTimes*>(user)->times.push_back(std::chrono::steady_clock::now()); }
    std::vector<std::chrono::steady_clock::time_point> times;
};

void BM_RtfReaderEscWait(benchmark::State& state) {
    const std::string& rtf = Document();
    if (rtf.empty()) {
        state.SkipWithError("pandoc is needed to make the document");
        return;
    }
    QivImport engine;
    double longest = 0;
    size_t polls = 0;
    for (auto _ : state) {
        PollTimes reached;
        engine.budget.Start(int64_t(rtf.size()));
        engine.budget.SetPoll(PollTimes::Poll, &reached);
        const auto start = std::chrono::steady_clock::now();
        reached.times.push_back(start);
        QivRtf reader;
        if (reader.OpenMemory(rtf.data(), int64_t(rtf.size())) || RtfParse(reader, engine)) {
            state.SkipWithError("the parse failed");
            return;
        }
        reader.Close();
        reached.times.push_back(std::chrono::steady_clock::now());
        engine.budget.Clear();
        state.SetIterationTime(Seconds(start));
        for (size_t i = 1; i < reached.times.size(); ++i)
            longest = std::max(longest, std::chrono::duration<double>(reached.times[i] - reached.times[i - 1]).count());
        polls = reached.times.size() - 2;
    }
    state.counters["longest_wait_ms"] = benchmark::Counter(longest * 1000);
    state.counters["polls"] = benchmark::Counter(double(polls));
}
BENCHMARK(BM_RtfReaderEscWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
