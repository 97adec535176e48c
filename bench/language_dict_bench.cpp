// Word lookups in the language files' dictionaries: QivSpellCheckDict::Contains over the words
// of the Russian sample texts (tests/markup/data/russian, prepared as the scoring prepares
// them) in the Russian Dict, in words per second; the size of each language's Dict; one language
// file loaded into a new detector; and the ten language files loaded into a detector as an
// import's first run loads them, one after another or with their reads started together on
// threads of their own. Each load is timed for the files of the build (the in-place form,
// read whole) beside the same files in the container form (unpacked), which the program reads too.
//
//   build/release/bench/bench_language_dict_bench

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "markup/language_file.h"
#include "markup/spell_check.h"
#include "platform/native_path.h"
#include "tests/markup/markup_test_util.h"

namespace {

enum Form { kInPlace, kContainer };

QivWideString LanguagePath(const std::string& name, Form form) {
    const std::string folder = form == kInPlace ? QIV_LANGUAGE_DIR : QIV_LANGUAGE_CONTAINER_DIR;
    return QivWideString(std::u16string_view(platform::FromNativePath(folder + "/" + name + ".lng")));
}

// The "Dict" of a language file of the build; empty when it cannot be read.
std::vector<uint8_t> ReadDict(const std::string& name) {
    LanguageFileEntries entries;
    ReadLanguageFile(LanguagePath(name, kInPlace), entries);
    return std::vector<uint8_t>(entries.dict.begin(), entries.dict.end());
}

void BM_ContainsRussianSampleWords(benchmark::State& state) {
    const std::vector<uint8_t> dict = ReadDict("Russian");
    const std::vector<QivWideString> words = markuptest::RussianSampleWords(QIV_SOURCE_DIR "/tests/markup/data/russian");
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
void BM_ReadDict(benchmark::State& state, const char* name, Form form) {
    size_t size = 0;
    for (auto _ : state) {
        LanguageFileEntries entries;
        ReadLanguageFile(LanguagePath(name, form), entries);
        size = entries.dict.size();
    }
    if (size == 0)
        state.SkipWithError("the language file could not be read");
    state.counters["dict_bytes"] = double(size);
}
BENCHMARK_CAPTURE(BM_ReadDict, Russian, "Russian", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, RussianContainer, "Russian", kContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, Ukrainian, "Ukrainian", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, Belarusian, "Belarusian", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, English, "English", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, German, "German", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, French, "French", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, Spanish, "Spanish", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, Italian, "Italian", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, Polish, "Polish", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadDict, Czech, "Czech", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// One language file loaded into a new detector, as the import loads it: read, checked, its
// dictionary added with its name, code pages and keywords.
void BM_LoadLanguage(benchmark::State& state, const char* name, Form form) {
    bool loaded = false;
    for (auto _ : state) {
        QivSpellCheck detector;
        loaded = LoadLanguages(detector, LanguagePath(name, form), nullptr, nullptr) != nullptr;
    }
    if (!loaded)
        state.SkipWithError("the language file could not be loaded");
}
BENCHMARK_CAPTURE(BM_LoadLanguage, Russian, "Russian", kInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadLanguage, RussianContainer, "Russian", kContainer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every language file of the build loaded into a new detector, as the first import of a session
// loads them: each read in turn (threaded = 0) or all reads started at once (threaded = 1).
void BM_LoadAllLanguageFiles(benchmark::State& state) {
    const bool threaded = state.range(0) != 0;
    const Form form = state.range(1) != 0 ? kContainer : kInPlace;
    std::vector<QivWideString> paths;
    for (const char* name : {"Belarusian", "Czech", "English", "French", "German", "Italian", "Polish", "Russian",
                             "Spanish", "Ukrainian"})
        paths.push_back(LanguagePath(name, form));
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
BENCHMARK(BM_LoadAllLanguageFiles)
    ->ArgNames({"threaded", "container"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
