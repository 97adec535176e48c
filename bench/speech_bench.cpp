// The text to speak and what speaking it costs.
//
// Dictionary: 10,000 seeded rules of the four kinds (some of them prefix rules and two-word
// rules) from the words of Debian's wamerican and hunspell-ru lists, loaded from a ".dic" file
// and applied to 1 MB (UTF-8) of the same words as runs: AddText, ApplyDictionaries and reading
// the segments, in text bytes per second. It should run at least 100 times the synthesis rate
// below, so that an export never waits on its dictionaries.
//
// Synthesis: Debian's GPL-3 text and Russian prose (the tests' einstein.cp1251.txt repeated to
// the same size) as segments through a QivSAPI5 context, and through a QivSAPI4 context over the
// engine table's synthesis core, into a 22050 Hz mono wave file, beside
// `espeak-ng -w` on the same text and voice: text bytes per second of each, their ratio (ours
// over espeak-ng; goal 0.9 or more) and the two durations (goal: within 3%).

#include <benchmark/benchmark.h>

#include "common/base/little_endian.h"
#include "common/text/text_utils.h"
#include "common/text/wide_string.h"
#include "speech/replace.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"
#include "tests/speech/replace_fixture.h"
#include "tests/speech/speech_fixture.h"
#include "tests/support/test_files.h"

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string Utf8(std::u16string_view text) {
    std::string out;
    unsigned char buffer[8];
    for (char16_t unit : text) {
        const int n = EncodeUtf8Char(buffer, sizeof buffer, unit);
        out.append(reinterpret_cast<const char*>(buffer), size_t(n > 0 ? n : 0));
    }
    return out;
}

// The words of a list, one a line; hunspell's affix flags after "/" are dropped, as is its
// first line (the count).
std::vector<std::u16string> ReadWords(const std::string& path, bool hunspell) {
    std::vector<std::u16string> words;
    std::ifstream in(path);
    std::string line;
    if (hunspell)
        std::getline(in, line);
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('/'));
        const QivWideString word = DecodeUtf8Text(line.data(), int(line.size()));
        if (!word.IsEmpty())
            words.push_back(word.ToWideString());
    }
    return words;
}

struct DictionaryCase {
    DictionaryCase();
    testsupport::TempDir dir;
    std::string path;
    std::vector<std::u16string> runs;
    int64_t textBytes = 0;
};

DictionaryCase::DictionaryCase() {
    std::vector<std::u16string> words = ReadWords("/usr/share/dict/american-english", false);
    const std::vector<std::u16string> russian = ReadWords("/usr/share/hunspell/ru_RU.dic", true);
    words.insert(words.end(), russian.begin(), russian.end());
    std::mt19937 rng(35);
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const char16_t* marks[] = {u"", u"*", u"$", u"$*"};
    std::vector<std::u16string> ruleWords;
    std::u16string file = u"\xFEFF;Dictionary for the benchmark\r\n\r\n";
    while (ruleWords.size() < 10000) {
        std::u16string text = words[pick(words.size())];
        const size_t shape = pick(10);
        if (shape == 0)
            text += u" " + words[pick(words.size())];  // a rule of two words
        ruleWords.push_back(text);
        if (shape == 1 && text.size() > 4)
            text = text.substr(0, 3 + pick(text.size() - 3)) + u"*";  // a prefix rule
        const std::u16string pronunciation = pick(20) == 0 ? u"" : words[pick(words.size())];
        file += marks[pick(4)] + text + u"=" + pronunciation + u"\r\n";
    }
    path = dir / "bench.dic";
    testsupport::WriteAll(path, file.data(), file.size() * 2);
    // Half the runs are rule words (the two words of a two-word rule as two runs).
    while (textBytes < 1000000) {
        std::u16string run = pick(2) == 0 ? ruleWords[pick(ruleWords.size())] : words[pick(words.size())];
        if (pick(8) == 0)
            run += u".";
        for (size_t blank; (blank = run.find(u' ')) != std::u16string::npos; run.erase(0, blank + 1))
            runs.push_back(run.substr(0, blank));
        runs.push_back(run);
        textBytes += int64_t(Utf8(run).size()) + 1;
    }
}

const DictionaryCase& TheDictionaryCase() {
    static const DictionaryCase c;
    return c;
}

void BM_DictionaryLoad(benchmark::State& state) {
    const DictionaryCase& c = TheDictionaryCase();
    int32_t rules = 0;
    for (auto _ : state) {
        QivReplace r;
        auto* d = new QivReplaceDict(&r);
        d->path = testsupport::WidePath(c.path);
        d->LoadFile();
        rules = d->plain.count + d->anywhere.count + d->exact.count + d->exactAnywhere.count;
    }
    state.counters["rules"] = double(rules);
}
BENCHMARK(BM_DictionaryLoad)->Unit(benchmark::kMillisecond);

void BM_DictionaryApply(benchmark::State& state) {
    const DictionaryCase& c = TheDictionaryCase();
    QivReplace r;
    auto* d = new QivReplaceDict(&r);
    d->path = testsupport::WidePath(c.path);
    d->order = 0;
    d->LoadFile();
    int64_t segments = 0;
    int64_t units = 0;
    for (auto _ : state) {
        r.ClearText();
        int64_t position = 0;
        for (const std::u16string& run : c.runs) {
            r.AddText(run, position);
            position += int64_t(run.size()) + 1;
        }
        r.ApplyDictionaries();
        const std::vector<Segment> spoken = Segments(r);
        segments = int64_t(spoken.size());
        units = 0;
        for (const Segment& segment : spoken)
            units += int64_t(segment.text.size());
    }
    r.ClearText();
    state.SetBytesProcessed(int64_t(state.iterations()) * c.textBytes);
    state.counters["runs"] = double(c.runs.size());
    state.counters["segments"] = double(segments);
    state.counters["units_after"] = double(units);
}
// Several rounds: the first one pays for the allocator's fresh pages, which an export pays once.
BENCHMARK(BM_DictionaryApply)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- synthesis ---------------------------------------------------------------------------------

// The text as runs split at blanks and line ends, positioned at their offsets.
void AddRunsOfText(QivReplace& r, const std::u16string& text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] <= u' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] > u' ')
            ++i;
        if (i > start)
            r.AddText(std::u16string_view(text).substr(start, i - start), int64_t(start));
    }
}

std::u16string EnglishText() {
    const std::string bytes = testsupport::ReadText("/usr/share/common-licenses/GPL-3");
    return DecodeUtf8Text(bytes.data(), int(bytes.size())).ToWideString();
}

std::u16string RussianText(size_t utf8Size) {
    const std::string bytes = testsupport::ReadText(QIV_SOURCE_DIR "/tests/book/data/einstein.cp1251.txt");
    const std::u16string prose = QivWideString::FromCodePage(bytes.data(), int(bytes.size()), 1251).ToWideString();
    std::u16string text;
    size_t size = 0;
    while (size < utf8Size) {
        text += prose + u"\n";
        size += Utf8(prose).size() + 1;
    }
    return text;
}

// Speaks the segments into a 22 kHz 16-bit mono wave file; the seconds it took.
double SpeakToFile(const QivReplace& r, const char16_t* voice, const std::string& path) {
    QivSAPI5 c;
    if (c.Open(nullptr) != 0 || c.SelectVoiceToFile(VoiceIndex(c, voice), 22, testsupport::WidePath(path)) != 0)
        return -1;
    c.xmlMode = false;
    for (const Segment& segment : Segments(r)) {
        auto* w = new QivSAPI5_Word(&c);
        w->text = QivWideString(segment.text);
        w->position = segment.position;
    }
    const auto start = Clock::now();
    const bool spoken = c.Speak() == 0 && c.EndOutput() == 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return spoken ? seconds : -1;
}

// The same through the older context, its voice found by the synthesiser's identifier.
double SpeakToFileOlder(const QivReplace& r, const char16_t* voice, const std::string& path) {
    QivSAPI4 c;
    if (c.Open(nullptr, true) != 0)
        return -1;
    QivWideString name;
    for (const QivSAPI4_Voice* v = c.voices.first; v != nullptr && name.IsEmpty(); v = v->next) {
        if (v->speaker == QivWideString(voice))
            name = v->name;
    }
    if (c.SelectVoiceToFile(name, testsupport::WidePath(path)) != 0)
        return -1;
    for (const Segment& segment : Segments(r)) {
        auto* w = new QivSAPI4_Word(&c);
        w->text = QivWideString(segment.text);
        w->position = segment.position;
    }
    const auto start = Clock::now();
    // Closing waits until the text is spoken, then completes the file.
    const bool spoken = c.Speak() == 0 && c.CloseEngine() == 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return spoken ? seconds : -1;
}

// The same text (the segments joined by blanks, as our context speaks them) through espeak-ng.
double EspeakToFile(const QivReplace& r, const char* voice, const std::string& textPath, const std::string& wavePath) {
    std::u16string joined;
    for (const Segment& segment : Segments(r))
        joined += (joined.empty() ? u"" : u" ") + segment.text;
    testsupport::WriteAll(textPath, Utf8(joined));
    const std::string command = "espeak-ng -v " + std::string(voice) + " -w " + testsupport::Quote(wavePath) + " -f " +
                                testsupport::Quote(textPath);
    const auto start = Clock::now();
    const int status = testsupport::Run(command);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

struct WaveLength {
    double seconds = 0;
    double rate = 0;
    double channels = 0;
};

// From the RIFF header: the "fmt " chunk's rate and block size, the "data" chunk's size.
WaveLength LengthOfWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12];
    in.read(head, 12);
    WaveLength length;
    uint32_t rate = 0, blockAlign = 0;
    char chunk[8];
    while (in.read(chunk, 8)) {
        const uint32_t size = GetLE32(reinterpret_cast<const uint8_t*>(chunk) + 4);
        if (std::string(chunk, 4) == "fmt ") {
            unsigned char fmt[16];
            in.read(reinterpret_cast<char*>(fmt), 16);
            length.channels = double(GetLE16(fmt + 2));
            rate = GetLE32(fmt + 4);
            blockAlign = GetLE16(fmt + 12);
            in.seekg(std::streamoff(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::string(chunk, 4) == "data") {
            if (rate > 0 && blockAlign > 0)
                length.seconds = double(size) / blockAlign / rate;
            break;
        } else {
            in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
        }
    }
    length.rate = rate;
    return length;
}

void BM_Synthesis(benchmark::State& state, bool russian, bool older) {
    testsupport::TempDir dir;
    const std::u16string english = EnglishText();
    const std::u16string text = russian ? RussianText(Utf8(english).size()) : english;
    const double bytes = double(Utf8(text).size());
    QivReplace r;
    AddRunsOfText(r, text);
    const char16_t* voice = russian ? u"zle/ru" : u"gmw/en-US";
    const char* espeakVoice = russian ? "zle/ru" : "gmw/en-US";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = older ? SpeakToFileOlder(r, voice, dir / "ours.wav") : SpeakToFile(r, voice, dir / "ours.wav");
        const double b = EspeakToFile(r, espeakVoice, dir / "text.txt", dir / "espeak.wav");
        if (a < 0 || b < 0) {
            state.SkipWithError("speaking into a file failed");
            return;
        }
        state.SetIterationTime(a);
        ours += a;
        theirs += b;
    }
    const WaveLength mine = LengthOfWave(dir / "ours.wav");
    const WaveLength espeak = LengthOfWave(dir / "espeak.wav");
    const double n = double(state.iterations());
    state.counters["ours_MBps"] = bytes * n / ours / 1e6;
    state.counters["espeak_MBps"] = bytes * n / theirs / 1e6;
    state.counters["ratio"] = theirs / ours;
    state.counters["ours_s"] = mine.seconds;
    state.counters["espeak_s"] = espeak.seconds;
    state.counters["duration_diff_pct"] = 100.0 * (mine.seconds - espeak.seconds) / espeak.seconds;
    state.counters["ours_hz"] = mine.rate;
    state.counters["ours_channels"] = mine.channels;
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}
BENCHMARK_CAPTURE(BM_Synthesis, english, false, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Synthesis, russian, true, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Synthesis, older_english, false, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Synthesis, older_russian, true, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
