// The book information editor's suggestions. AuthorCandidates/N: the author list ranked against
// a 40-line preview from an author index of N generated names under the 0.4-second budget; "full
// ms" is the whole ranking with the clock standing still, "scored %" the share of it that the
// budget lets run. Beside the 10,000 names, Python's difflib.SequenceMatcher ranking the same
// names by their best ratio over the lines ("python3/engine" against the full ranking).
// LongName: one name of 8192 units against a line holding a word of 256 units. CategoryList/mode:
// the category list of 10,000 categories by name (0) or by depth (1).
//
//   build/release/bench/bench_library_dialogs_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "beside_peer.h"
#include "catalogue_generator.h"
#include "common/threads/timer.h"
#include "library/dialogs/author_suggestions.h"
#include "catalogue/name_index.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"

namespace {

const bench_catalogue::WordLists& Words() {
    static const bench_catalogue::WordLists words;
    return words;
}

std::u16string Capitalised(const std::u16string& text) {
    return std::u16string(StrCapitalizeWords(QivWideString(text)).View());
}

// Names of two words, three in five Cyrillic, as the generator makes its authors.
std::vector<std::u16string> AuthorNames(size_t count) {
    std::mt19937 rng(56);
    std::vector<std::u16string> names;
    const auto& w = Words();
    for (size_t i = 0; i < count; i++) {
        const auto& list = rng() % 5 < 3 ? w.cyrillic : w.latin;
        names.push_back(Capitalised(list[rng() % list.size()]) + u" " + Capitalised(list[rng() % list.size()]));
    }
    return names;
}

// 40 lines of 4 to 12 words; two of them name authors of the index.
std::vector<QivWideString> Preview(const std::vector<std::u16string>& names) {
    std::mt19937 rng(40);
    std::vector<QivWideString> lines;
    const auto& w = Words();
    for (int i = 0; i < 40; i++) {
        const auto& list = rng() % 2 ? w.cyrillic : w.latin;
        std::u16string line;
        for (unsigned k = 0, n = 4 + rng() % 9; k < n; k++) line += (k ? u" " : u"") + list[rng() % list.size()];
        if (i == 2) line = u"by " + names[17];
        if (i == 20) line += u", " + names[names.size() / 2];
        lines.emplace_back(line);
    }
    return lines;
}

struct StillClock {
    QivCounterSource source{[](void*) -> int64_t { return 0; }, nullptr};
    StillClock() { SetCounterSource(&source); }
    ~StillClock() { SetCounterSource(nullptr); }
};

double FullRankingSeconds(QivLibraryIndex& index, const std::vector<QivWideString>& preview) {
    const StillClock still;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(FindAuthorCandidates(index, &preview));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Python's difflib ranking the names: the seconds it took, read from its output.
double PythonRanking(const std::vector<std::u16string>& names, const std::vector<QivWideString>& preview) {
    const testsupport::TempDir dir;
    {
        std::ofstream out(dir / "names.txt");
        for (const std::u16string& name : names) out << platform::ToNativePath(name) << '\n';
        std::ofstream lines(dir / "lines.txt");
        for (const QivWideString& line : preview) lines << platform::ToNativePath(line.View()) << '\n';
    }
    const std::string command =
        "/usr/bin/python3 -c \"import difflib,sys,time\n"
        "names=open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1]\n"
        "lines=[l.upper() for l in open(sys.argv[2],encoding='utf-8').read().split('\\n')[:-1] if len(l)>=3]\n"
        "s=time.process_time()\n"
        "ranked=sorted(names,key=lambda n:-max(difflib.SequenceMatcher(None,l,n.upper()).ratio() for l in lines))[:33]\n"
        "print(time.process_time()-s)\" " +
        testsupport::Quote(dir / "names.txt") + " " + testsupport::Quote(dir / "lines.txt");
    return PeerReportedSeconds(command);
}

void AuthorCandidates(benchmark::State& state) {
    if (!Words().Ok()) {
        state.SkipWithError("the word lists of wamerican and hunspell-ru are not installed");
        return;
    }
    const std::vector<std::u16string> names = AuthorNames(size_t(state.range(0)));
    QivLibraryIndex index;
    for (const std::u16string& name : names) new QivLibraryIndexItem(&index, QivWideString(name), 0);
    const std::vector<QivWideString> preview = Preview(names);
    CalibrateTimer();
    const double full = FullRankingSeconds(index, preview);
    size_t listed = 0;
    for (auto _ : state) listed = FindAuthorCandidates(index, &preview).size();
    state.counters["listed"] = double(listed);
    state.counters["full ms"] = full * 1000;
    state.counters["scored %"] = 100 * std::min(1.0, kAuthorRankingBudget / full);
    if (state.range(0) <= 10000) {
        const double python = PythonRanking(names, preview);
        state.counters["python3 difflib ms"] = python * 1000;
        state.counters["python3/engine"] = python / full;
    }
}
BENCHMARK(AuthorCandidates)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void LongName(benchmark::State& state) {
    QivLibraryIndex index;
    new QivLibraryIndexItem(&index, QivWideString(std::u16string(8192, u'A')), 0);
    std::u16string line(256, u'A');
    line += u" Leo Tolstoy";
    const std::vector<QivWideString> preview = {QivWideString(line)};
    CalibrateTimer();
    for (auto _ : state) benchmark::DoNotOptimize(FindAuthorCandidates(index, &preview));
}
BENCHMARK(LongName)->Unit(benchmark::kMillisecond);

void CategoryList(benchmark::State& state) {
    if (!Words().Ok()) {
        state.SkipWithError("the word lists of wamerican and hunspell-ru are not installed");
        return;
    }
    std::mt19937 rng(10);
    QivLibraryIndex index;
    const auto& w = Words();
    for (int i = 0; i < 10000; i++) {
        std::u16string path;
        for (unsigned level = 0, levels = 1 + rng() % 3; level < levels; level++) {
            const auto& list = rng() % 2 ? w.cyrillic : w.latin;
            path += (level ? u"\t" : u"") + Capitalised(list[rng() % list.size()]);
        }
        new QivLibraryIndexItem(&index, QivWideString(path), int32_t(path.size()));
    }
    size_t listed = 0;
    for (auto _ : state) listed = FillCategoryList(index, int32_t(state.range(0))).size();
    state.counters["listed"] = double(listed);
}
BENCHMARK(CategoryList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
