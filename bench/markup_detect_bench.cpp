// The import engine's code-page choice and decoding beside uchardet (libuchardet) on the same
// bytes: the test texts of the markup engine (tests/markup/data/russian, the shared
// fixtures' Russian texts, and data/catalogues, Debian's coreutils messages in every code page
// of each language of the build) and a 20 MB text in code page 1251 (recipe: the 1251 texts of
// those two folders, repeated to 20 MB).
//
// Each iteration runs our side, then uchardet's; the manual time is ours. Counters: MB/s of each
// and "ratio", uchardet's time divided by ours (above 1 ours is faster); for the detection rows
// also the share of texts each side gets right (a code page that decodes the text as the one it
// was written in does); for the decoding rows the heap bytes the decoded items hold per input
// byte.
//
//   build/release/bench/bench_markup_detect_bench

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <uchardet.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "markup/import_engine.h"
#include "tests/markup/import_test_util.h"

namespace {

const std::string kData = QIV_SOURCE_DIR "/tests/markup/data/";

struct Text {
    std::string name;
    std::string bytes;
    int codepage;  // the one it is written in (the detector's number)
};

// Every test text with the code page its name or the manifest gives.
const std::vector<Text>& Texts() {
    static const std::vector<Text> texts = [] {
        std::vector<Text> out;
        const std::regex codePage(R"(\.cp(\d+)\.)");
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(kData + "russian"))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            std::smatch match;
            const std::string name = file.filename().string();
            if (std::regex_search(name, match, codePage)) {
                const int number = std::stoi(match[1]);
                out.push_back({name, testsupport::ReadText(file.string()), number == 65001 ? -3 : number});
            }
        }
        std::istringstream manifest(testsupport::ReadText(kData + "catalogues/manifest.txt"));
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream fields(line);
            std::string name;
            int number = 0;
            fields >> name >> number;
            out.push_back({name, testsupport::ReadText(kData + "catalogues/" + name), number});
        }
        return out;
    }();
    return texts;
}

const std::string& Cp1251Text() {
    static const std::string text = [] {
        std::string part;
        for (const Text& t : Texts())
            if (t.codepage == 1251)
                part += t.bytes;
        std::string out;
        while (out.size() < (20u << 20))
            out += part;
        out.resize(20u << 20);
        return out;
    }();
    return text;
}

// One engine with every language file of the build.
QivImport& Engine() {
    static QivImport* engine = [] {
        auto* e = new QivImport;
        importtest::LoadLanguageFiles(e->spellCheck);
        return e;
    }();
    return *engine;
}

QivSpellCheckCodepage* Detect(const std::string& bytes) {
    QivImport& engine = Engine();
    engine.Reset();
    engine.AppendBytes(bytes.data(), int(bytes.size()));
    engine.spellCheck.PrepareTasks(nullptr);
    engine.spellCheck.ResetCounts();
    QivWideString language;
    return engine.DetectCodepage(32768, false, language);
}

std::u16string Decode(const std::string& bytes, int number) {
    QivImport& engine = Engine();
    engine.Reset();
    engine.AppendBytes(bytes.data(), int(bytes.size()));
    QivSpellCheckCodepage* entry = engine.spellCheck.FindCodepage(number);
    if (!entry)
        return u"\uFFFF";  // the system lacks it: never right
    engine.DecodeChunks(entry, 0);
    return importtest::ItemText(engine);
}

std::string Uchardet(uchardet_t detector, const std::string& bytes) {
    uchardet_reset(detector);
    uchardet_handle_data(detector, bytes.data(), bytes.size());
    uchardet_data_end(detector);
    return uchardet_get_charset(detector);
}

// uchardet's names as the detector numbers code pages; 0 for one it has no number for.
int UchardetNumber(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    static const std::map<std::string, int> numbers = {
        {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252}, {"IBM852", 852},
        {"IBM855", 855},        {"IBM866", 866},        {"KOI8-R", 20866},      {"KOI8-U", 21866},
        {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},  {"ISO-8859-5", 28595},  {"ISO-8859-15", 28605},
        {"MAC-CYRILLIC", 10007}, {"MAC-CENTRALEUROPE", 10029}, {"ASCII", 20127}, {"UTF-8", -3}};
    const auto it = numbers.find(name);
    return it == numbers.end() ? 0 : it->second;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Times ours and uchardet's side of every iteration; the manual time is ours.
void TimeBoth(benchmark::State& state, double bytes, const std::function<void()>& ours,
              const std::function<void()>& theirs) {
    double oursTime = 0;
    double theirTime = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ours();
        const auto middle = std::chrono::steady_clock::now();
        theirs();
        const auto end = std::chrono::steady_clock::now();
        oursTime += Seconds(start, middle);
        theirTime += Seconds(middle, end);
        state.SetIterationTime(Seconds(start, middle));
    }
    const double mb = bytes / 1e6 * double(state.iterations());
    state.counters["ours_MB/s"] = benchmark::Counter(mb / oursTime);
    state.counters["uchardet_MB/s"] = benchmark::Counter(mb / theirTime);
    state.counters["ratio"] = benchmark::Counter(theirTime / oursTime);
}

// DetectCodepage on every test text beside uchardet; the shares each gets right.
void BM_DetectTestTexts(benchmark::State& state) {
    const std::vector<Text>& texts = Texts();
    uchardet_t detector = uchardet_new();
    double bytes = 0;
    int oursRight = 0;
    int theirsRight = 0;
    for (const Text& t : texts) {
        bytes += double(t.bytes.size());
        const std::u16string source = Decode(t.bytes, t.codepage);
        const QivSpellCheckCodepage* ours = Detect(t.bytes);
        oursRight += ours && Decode(t.bytes, ours->number) == source;
        const int theirs = UchardetNumber(Uchardet(detector, t.bytes));
        theirsRight += theirs != 0 && Decode(t.bytes, theirs) == source;
    }
    TimeBoth(
        state, bytes,
        [&] {
            for (const Text& t : texts)
                benchmark::DoNotOptimize(Detect(t.bytes));
        },
        [&] {
            for (const Text& t : texts)
                benchmark::DoNotOptimize(Uchardet(detector, t.bytes));
        });
    uchardet_delete(detector);
    state.counters["texts"] = double(texts.size());
    state.counters["ours_right"] = double(oursRight) / double(texts.size());
    state.counters["uchardet_right"] = double(theirsRight) / double(texts.size());
}
BENCHMARK(BM_DetectTestTexts)->UseManualTime()->Unit(benchmark::kMillisecond);

// Detection and decoding of a whole text beside uchardet's detection of it; the heap bytes the
// items hold per input byte.
void TimeDetectAndDecode(benchmark::State& state, const std::vector<const std::string*>& inputs) {
    uchardet_t detector = uchardet_new();
    double bytes = 0;
    for (const std::string* input : inputs)
        bytes += double(input->size());
    // Heap in use, mapped blocks included (the item pool's blocks are).
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd);
    };
    double perByte = 0;
    double itemsPerByte = 0;
    TimeBoth(
        state, bytes,
        [&] {
            for (const std::string* input : inputs) {
                QivSpellCheckCodepage* found = Detect(*input);
                const double before = inUse();
                Engine().DecodeChunks(found, 0);
                perByte = std::max(perByte, (inUse() - before) / double(input->size()));
                size_t items = 0;
                for (const QivImportItem* item = Engine().firstItem; item; item = item->next)
                    ++items;
                itemsPerByte = std::max(itemsPerByte, double(items) / double(input->size()));
            }
        },
        [&] {
            for (const std::string* input : inputs)
                benchmark::DoNotOptimize(Uchardet(detector, *input));
        });
    uchardet_delete(detector);
    state.counters["item_bytes_per_input_byte"] = perByte;
    state.counters["items_per_input_byte"] = itemsPerByte;
    Engine().Reset();
}

void BM_DetectAndDecodeTestTexts(benchmark::State& state) {
    std::vector<const std::string*> inputs;
    for (const Text& t : Texts())
        inputs.push_back(&t.bytes);
    TimeDetectAndDecode(state, inputs);
}
BENCHMARK(BM_DetectAndDecodeTestTexts)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DetectAndDecodeCp1251Text(benchmark::State& state) {
    TimeDetectAndDecode(state, {&Cp1251Text()});
}
BENCHMARK(BM_DetectAndDecodeCp1251Text)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
