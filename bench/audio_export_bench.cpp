// The audio export engine speaking a whole book with 1, 2, 4 and 8 speech workers, each a helper
// process over espeak-ng, beside as many espeak-ng processes over the same parts:
// - to WAV 22050 Hz mono, beside N parallel `espeak-ng -w`, each over its share of the parts;
// - to MP3 64 kbit/s (mono), beside N parallel `espeak-ng --stdout | lame -b 64`.
// Books, one part per paragraph: about 1 MB of English prose (Debian's licence texts, repeated),
// and the Russian text of the import fixture "ude_1" (three paragraphs, repeated to 120 parts).
// Wall time, since both sides speak in other processes (helpers' start included). Counters:
// "audio h/min", hours of audio per minute; "N/1", that over the one-worker run's (the goal is
// 0.8 N up to the core count); "espeak-ng h/min" and "engine/espeak-ng", the peer's rate and the
// ratio (goal 0.9). MP3: "engine/peer" is the peer's wall time over the engine's (goal 1/1.1, each
// worker no slower than the pipe), and "encoding share" the user-interface thread's processor time
// beyond that of the WAV run with as many workers, over the wall time (near 0 when the encoding
// runs beside the workers). "cpu/peer cpu": the processor time of the export (every thread and
// the helpers) over that of the peers, which other work on the machine does not move.
//
// The silence around a part: short parts of both books (a paragraph's first sentence), spoken one
// after another by one worker as the export speaks them, beside `espeak-ng -w` speaking each;
// "lead ms" and "trail ms", the mean silence before and after the sound beyond the peer's,
// "worst ms" the largest difference at either end, "length/espeak-ng" the parts' frames over the
// peer's (QIV_BENCH_SPEECH_HELPER names another helper, to measure an older build's).

#include "common/records/opt_tiny.h"
#include "common/text/text_utils.h"
#include "export/media/audio_engine.h"
#include "export/media/speech_commands.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "speech/replace.h"

#include "beside_peer.h"
#include "tests/export/media/speech_sound.h"
#include "tests/support/book_files.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Quote;
using testsupport::TempDir;

constexpr double kRate = 22050;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor seconds of this process (all its threads) and of its children that have ended.
double ProcessorSeconds() {
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
    return seconds;
}

// The licence paragraphs as plain ASCII text, lines joined, repeated to about this many bytes.
std::vector<std::string> EnglishParagraphs(size_t bytes) {
    std::vector<std::string> once;
    for (std::string p : testsupport::LicenceParagraphs()) {
        p = p.substr(3, p.size() - 8);  // "<p>" ... "</p>\n"
        std::string plain;
        for (size_t i = 0; i < p.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (p.compare(i, 5, "&amp;") == 0) {
                plain += '&';
                i += 4;
            } else if (p.compare(i, 4, "&lt;") == 0 || p.compare(i, 4, "&gt;") == 0) {
                plain += p[i + 1] == 'l' ? '<' : '>';
                i += 3;
            } else if (c == '\n' || c == '\t') {
                plain += ' ';
            } else if (c >= 0x20 && c < 0x80) {
                plain += char(c);
            }
        }
        once.push_back(plain);
    }
    std::vector<std::string> out;
    for (size_t total = 0; total < bytes;) {
        for (const std::string& p : once) {
            out.push_back(p);
            total += p.size() + 2;
        }
    }
    return out;
}

// The fixture's paragraphs (UTF-8, split at blank lines), repeated to this many.
std::vector<std::string> RussianParagraphs(size_t count) {
    const std::string text = testsupport::ReadText(QIV_SOURCE_DIR "/tests/import/data/books/ude_1.utf8.expected");
    std::vector<std::string> once;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\n\n", from);
        if (end == std::string::npos)
            end = text.size();
        std::string p = text.substr(from, end - from);
        while (!p.empty() && (p.back() == '\n' || p.back() == '\r'))
            p.pop_back();
        if (!p.empty())
            once.push_back(p);
        from = end + 2;
    }
    std::vector<std::string> out;
    while (!once.empty() && out.size() < count)
        out.push_back(once[out.size() % once.size()]);
    return out;
}

struct Book {
    const char* name;
    std::u16string voice;  // the engine's voice name, espeak-ng's identifier
    std::vector<std::string> paragraphs;
};

const Book& BookOf(int64_t index) {
    static const Book english{"English", u"gmw/en-US", EnglishParagraphs(size_t(1) << 20)};
    static const Book russian{"Russian", u"zle/ru", RussianParagraphs(120)};
    return index == 0 ? english : russian;
}

double WavSeconds(const fs::path& path) { return double(fs::file_size(path) - 44) / 2 / kRate; }

// N peers at once, each over a contiguous share of the parts joined by blank lines; the wall
// time, and the seconds of audio of the WAV files.
double RunPeers(const TempDir& dir, const Book& book, int n, bool mp3, double& audio) {
    const std::string voice(book.voice.begin(), book.voice.end());
    std::string command = "(";
    for (int k = 0; k < n; ++k) {
        std::string share;
        for (size_t i = book.paragraphs.size() * size_t(k) / size_t(n);
             i < book.paragraphs.size() * size_t(k + 1) / size_t(n); ++i)
            share += book.paragraphs[i] + "\n\n";
        const std::string text = dir / ("share" + std::to_string(k) + ".txt");
        testsupport::WriteAll(text, share);
        const std::string out = dir / ("peer" + std::to_string(k) + (mp3 ? ".mp3" : ".wav"));
        command += mp3 ? "espeak-ng -v " + voice + " --stdout -f " + Quote(text) + " | lame --quiet -b 64 -m m - " + Quote(out)
                       : "espeak-ng -v " + voice + " -w " + Quote(out) + " -f " + Quote(text);
        command += " & ";
    }
    command += "wait)";
    const double start = WallSeconds();
    if (testsupport::Run(command) != 0)
        return 0;
    const double wall = WallSeconds() - start;
    audio = 0;
    for (int k = 0; k < n && !mp3; ++k)
        audio += WavSeconds(dir / ("peer" + std::to_string(k) + ".wav"));
    for (int k = 0; k < n; ++k)
        fs::remove(dir / ("peer" + std::to_string(k) + (mp3 ? ".mp3" : ".wav")));
    return wall;
}

struct FramesSeen {
    AudioExportEngine* engine;
    double seconds = 0;
};

// The MP3 file's seconds so far (an MP3 book is one file; a WAV book over 13.5 hours is more).
void CountFrames(void* owner, const std::u16string&) {
    auto* seen = static_cast<FramesSeen*>(owner);
    seen->seconds = double(seen->engine->output.FramesInFile) / kRate;
}

// The user-interface thread's processor seconds of the WAV runs, by book and workers.
std::map<std::pair<int64_t, int>, double> wavThreadSeconds;
// The one-worker runs' hours of audio per minute, by book and format.
std::map<std::pair<int64_t, bool>, double> oneWorkerRate;

void SpeakBook(benchmark::State& state, bool mp3) {
    const Book& book = BookOf(state.range(0));
    const int workers = int(state.range(1));
    state.SetLabel(std::string(book.name) + (mp3 ? " MP3" : " WAV"));
    TempDir dir;
    std::vector<std::vector<std::u16string>> runs;
    for (const std::string& p : book.paragraphs)
        runs.push_back({DecodeUtf8Text(p.data(), int(p.size())).ToWideString()});
    bookfiles::BookContent content = bookfiles::TextBook(runs);
    content.index = content.indexRaw;  // one part per paragraph
    bookfiles::WriteBookFile(dir / "book.ibk", content);

    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile file{&library, nullptr, &own, "", testsupport::WidePath(dir / "book.ibk")};
    file.SetTitle(u"Book");
    Qiv_MP3 encoder;
    QivReplace replace;
    AudioExportEngine engine(encoder, replace, [] { return std::make_unique<AA_Audio_Thread>(QIV_SPEECH_HELPER); });
    engine.settings.SpeechInterface = 2;
    engine.settings.VoiceName = QivWideString(book.voice);
    engine.settings.AudioFormatCode = 22;  // 22050 Hz mono
    engine.settings.ParallelJobs = workers;
    if (mp3) {
        fs::copy_file(QIV_ENCODER_LIBRARY, dir / "lame_enc.dll");
        if (encoder.Load(dir.Path().string()) != 0) {
            state.SkipWithError("the MP3 encoder library does not load");
            return;
        }
        engine.output.EncoderReady = true;
        engine.settings.OutputMp3 = 1;
        engine.settings.Mp3Bitrate = 64;
        engine.settings.Mp3ChannelMode = 3;
    }
    FramesSeen seen{&engine};
    engine.output.SetProgress(&CountFrames, &seen);

    double audio = 0, wall = 0, thread = 0, cpu = 0, peerAudio = 0, peerWall = 0, peerCpu = 0;
    for (auto _ : state) {
        TempDir out;
        engine.settings.ExportFolder = testsupport::WidePath(out.Path().string());
        const double start = WallSeconds();
        const double threadStart = ThreadSeconds();
        const double cpuStart = ProcessorSeconds();
        engine.SetWorkerCount(workers);
        engine.Book = &file;
        const AudioExportEngine::Outcome outcome = engine.ExportBook();
        engine.SetWorkerCount(0);
        thread += ThreadSeconds() - threadStart;
        cpu += ProcessorSeconds() - cpuStart;
        wall += WallSeconds() - start;
        if (outcome != AudioExportEngine::Outcome::Exported) {
            state.SkipWithError("the book was not exported");
            return;
        }
        if (mp3) {
            audio += seen.seconds;
        } else {
            for (const auto& entry : fs::directory_iterator(out.Path()))
                audio += WavSeconds(entry.path());
        }
        double spoken = 0;
        const double peerCpuStart = ProcessorSeconds();
        const double peer = RunPeers(dir, book, workers, mp3, spoken);
        peerCpu += ProcessorSeconds() - peerCpuStart;
        if (peer <= 0) {
            state.SkipWithError("espeak-ng failed");
            return;
        }
        peerWall += peer;
        peerAudio += spoken;
    }
    const double rate = audio / 3600 / (wall / 60);
    double& one = oneWorkerRate[{state.range(0), mp3}];
    if (workers == 1)
        one = rate;
    state.counters["audio h"] = audio / 3600 / double(state.iterations());
    state.counters["audio h/min"] = rate;
    if (one > 0)
        state.counters["N/1"] = rate / one;
    state.counters["cpu/peer cpu"] = cpu / peerCpu;
    if (mp3) {
        state.counters["engine/peer"] = peerWall / wall;
        const auto wavRun = wavThreadSeconds.find({state.range(0), workers});
        if (wavRun != wavThreadSeconds.end())
            state.counters["encoding share"] = (thread - wavRun->second * double(state.iterations())) / wall;
    } else {
        const double peerRate = peerAudio / 3600 / (peerWall / 60);
        state.counters["espeak-ng h/min"] = peerRate;
        state.counters["engine/espeak-ng"] = rate / peerRate;
        wavThreadSeconds[{state.range(0), workers}] = thread / double(state.iterations());
    }
}

void SpeakToWav(benchmark::State& state) { SpeakBook(state, false); }
void SpeakToMp3(benchmark::State& state) { SpeakBook(state, true); }

// Book 0 English, 1 Russian; then the workers. One iteration: the English book speaks for
// hours.
BENCHMARK(SpeakToWav)->ArgsProduct({{0, 1}, {1, 2, 4, 8}})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(SpeakToMp3)->ArgsProduct({{0, 1}, {1, 2, 4, 8}})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A paragraph's first sentence, at most 120 bytes (cut at a blank).
std::string FirstSentence(const std::string& paragraph) {
    size_t end = paragraph.find(". ");
    end = end == std::string::npos ? paragraph.size() : end + 1;
    if (end > 120)
        end = paragraph.rfind(' ', 120);
    return paragraph.substr(0, end);
}

std::string SpeechHelper() {
    const char* other = std::getenv("QIV_BENCH_SPEECH_HELPER");
    return other != nullptr && *other != 0 ? other : QIV_SPEECH_HELPER;
}

// Speaks text as the export speaks a part (XML form, volume 100, speed and pitch 0, 22050 Hz mono).
bool SpeakPart(AA_Audio_Thread& worker, const std::u16string& voice, const std::u16string& text, const std::string& wav,
               int32_t job) {
    using namespace speechcommands;
    const auto send = [&worker](int32_t code, const std::vector<Parameter>& p) {
        const std::vector<uint8_t> bytes = CommandBytes(p);
        worker.commands.Post(code, bytes.data(), int32_t(bytes.size()));
    };
    send(Sapi5Open, {{0, voice}, {0, std::u16string(wav.begin(), wav.end())}, {22, {}}, {job, {}}});
    send(Sapi5SetParameters, {{100, {}}, {0, {}}, {0, {}}});
    send(Sapi5SpeakToFile, {{0, text}, {0, {}}});
    send(Sapi5Release, {});
    bool ok = true;
    for (int replies = 0; replies < 3;) {
        QivChannelData* message = worker.replies.PeekNext();
        if (message == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        QivOptTiny list;
        list.Deserialize(message->data.data(), int64_t(message->data.size()));
        ok = ok && list.Count() == 2 && list.items[1].id == 0;
        message->Consume();
        ++replies;
    }
    return ok;
}

void PartSilence(benchmark::State& state) {
    TempDir dir;
    double lead = 0, trail = 0, worst = 0, frames = 0, peerFrames = 0;
    int measured = 0;
    for (auto _ : state) {
        AA_Audio_Thread worker(SpeechHelper());
        int32_t job = 0;
        for (int64_t b = 0; b < 2; ++b) {
            const Book& book = BookOf(b);
            const std::string voice(book.voice.begin(), book.voice.end());
            for (size_t i = 0; i < 24 && i < book.paragraphs.size(); ++i) {
                const std::string text = FirstSentence(book.paragraphs[i]);
                const std::string ours = dir / "ours.wav";
                const std::string theirs = dir / "espeak.wav";
                testsupport::WriteAll(dir / "part.txt", text);
                if (!SpeakPart(worker, book.voice, DecodeUtf8Text(text.data(), int(text.size())).ToWideString(), ours,
                               job++) ||
                    testsupport::Run("espeak-ng -v " + voice + " -w " + Quote(theirs) + " -f " +
                                     Quote(dir / "part.txt")) != 0) {
                    state.SkipWithError("speaking a part failed");
                    return;
                }
                const speechsound::SilentEnds a = speechsound::SilenceOf(ours);
                const speechsound::SilentEnds e = speechsound::SilenceOf(theirs);
                if (a.lead < 0 || e.lead < 0)
                    continue;
                lead += a.lead - e.lead;
                trail += a.trail - e.trail;
                worst = std::max({worst, std::abs(a.lead - e.lead), std::abs(a.trail - e.trail)});
                frames += double(a.frames);
                peerFrames += double(e.frames);
                ++measured;
            }
        }
        worker.Stop();
    }
    if (measured == 0) {
        state.SkipWithError("no part was measured");
        return;
    }
    state.counters["parts"] = double(measured) / double(state.iterations());
    state.counters["lead ms"] = lead / measured;
    state.counters["trail ms"] = trail / measured;
    state.counters["worst ms"] = worst;
    state.counters["length/espeak-ng"] = frames / peerFrames;
}
BENCHMARK(PartSilence)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
