// Word lookups in the language files' dictionaries: QivSpellCheckDict::Contains over the words
// of the Russian sample texts (tests/import/markup/data/russian, prepared as the scoring prepares
// them) in the Russian Dict, in words per second; the size of each language's Dict; and the
// ten language files loaded into a detector as an import's first run loads them, one after
// another or with their reads started together on threads of their own.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "import/markup/language_file.h"
#include "import/markup/spell_check.h"
#include "platform/native_path.h"
#include "tests/import/markup/markup_test_util.h"

namespace {

// The "Dict" of a language file of the build; empty when it cannot be read.
std::vector<uint8_t> ReadDict(const std::string& name) {
    const std::string path = std::string(QIV_LANGUAGE_DIR) + "/" + name + ".lng";
    LanguageFileEntries entries;
    ReadLanguageFile(QivWideString(std::u16string_view(platform::FromNativePath(path))), entries);
    return entries.dict;
}

void BM_ContainsRussianSampleWords(benchmark::State& state) {
    const std::vector<uint8_t> dict = ReadDict("Russian");
    const std::vector<QivWideString> words = markuptest::RussianSampleWords(QIV_SOURCE_DIR "/tests/import/markup/data/russian");
    QivSpellCheck detector;
    QivSpellCheckDict* d = dict.empty() ? nullptr : detector.AddDictionary(dict.data(), int(dict.size()));
    if (!d || words.empty()) {
        state.SkipWithError("Russian.lng or the sample texts could not be read");
        return;
    }
    size_t known = 0;
    for (auto _ : state)
        for (const QivWideString& word : words)
            known += d->Contains(word);
    benchmark::DoNotOptimize(known);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(words.size()));
    state.counters["words"] = double(words.size());
    state.counters["known"] = double(known) / double(state.iterations()) / double(words.size());
}
BENCHMARK(BM_ContainsRussianSampleWords);

// Opening a language file and reading its Dict; the Dict's size in bytes as a counter.
void BM_ReadDict(benchmark::State& state, const char* name) {
    size_t size = 0;
    for (auto _ : state)
        size = ReadDict(name).size();
    if (size == 0)
        state.SkipWithError("the language file could not be read");
    state.counters["dict_bytes"] = double(size);
}
BENCHMARK_CAPTURE(BM_ReadDict, Russian, "Russian")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, Ukrainian, "Ukrainian")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, Belarusian, "Belarusian")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, English, "English")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, German, "German")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, French, "French")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, Spanish, "Spanish")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, Italian, "Italian")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, Polish, "Polish")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDict, Czech, "Czech")->Unit(benchmark::kMillisecond);

// Every language file of the build loaded into a new detector, as the first import of a session
// loads them: each read in turn (threaded = 0) or all reads started at once (threaded = 1).
void BM_LoadAllLanguageFiles(benchmark::State& state) {
    const bool threaded = state.range(0) != 0;
    std::vector<QivWideString> paths;
    for (const char* name : {"Belarusian", "Czech", "English", "French", "German", "Italian", "Polish", "Russian",
                             "Spanish", "Ukrainian"})
        paths.emplace_back(std::u16string_view(
            platform::FromNativePath(std::string(QIV_LANGUAGE_DIR) + "/" + name + ".lng")));
    size_t loaded = 0;
    for (auto _ : state) {
        QivSpellCheck detector;
        LanguageFileReads reads;
        if (threaded)
            reads.Start(paths);
        loaded = 0;
        for (const QivWideString& path : paths)
            loaded += LoadLanguages(detector, path, nullptr, nullptr, threaded ? &reads : nullptr) != nullptr;
    }
    if (loaded != paths.size())
        state.SkipWithError("a language file could not be loaded");
    state.counters["files"] = double(loaded);
}
BENCHMARK(BM_LoadAllLanguageFiles)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
