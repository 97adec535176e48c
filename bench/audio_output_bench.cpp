// The audio export beside the programs a user would reach for instead.
//
// Encoding: an MP3 session of our encoder library beside the lame program on the same PCM (60 s
// of a deterministic signal), processor time of each (ours on this thread, lame's as a child):
// "lame/engine" at or above 1.0 means no slower. Cases: 22050 Hz mono 64 kbit/s, 44100 Hz
// stereo 128 kbit/s.
//
// Speaking: one speech worker (its helper's start included) speaking about ten minutes of English
// (Debian's licence prose, plain text) into a WAV file, then that file encoded to MP3 through the
// output files, beside `espeak-ng -w` and `lame` on the same text; wall-clock time, since both
// sides run in other processes: "peer/engine" at or above 0.9 is the goal.

#include "export/media/audio_thread.h"
#include "export/media/output_files.h"
#include "export/media/speech_commands.h"

#include "beside_peer.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace {

using testsupport::Quote;
using testsupport::TempDir;

double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<int16_t> Signal(int rate, int channels, int seconds) {
    std::vector<int16_t> values(size_t(rate) * size_t(seconds) * size_t(channels));
    uint32_t noise = 1;
    for (size_t i = 0; i < values.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        const double t = double(i / size_t(channels)) / rate;
        values[i] = int16_t(9000 * std::sin(2 * M_PI * 440 * t) + double(int(noise >> 16) % 1024));
    }
    return values;
}

void SessionBesideLame(benchmark::State& state) {
    const int rate = int(state.range(0));
    const int channels = int(state.range(1));
    const int bits = int(state.range(2));
    TempDir dir;
    std::filesystem::copy_file(QIV_ENCODER_LIBRARY, dir / "lame_enc.dll");
    Qiv_MP3 encoder;
    if (encoder.Load(dir.Path().string()) != 0) {
        state.SkipWithError(encoder.Error().c_str());
        return;
    }
    const std::vector<int16_t> pcm = Signal(rate, channels, 60);
    testsupport::WriteAll(dir / "in.raw", pcm.data(), pcm.size() * 2);
    const std::string command = "lame --quiet -r -s " + std::to_string(rate / 1000.0) + " --bitwidth 16 -m " +
                                (channels == 1 ? "m" : "j") + " -b " + std::to_string(bits) + " --cbr -t --nores " +
                                Quote(dir / "in.raw") + " " + Quote(dir / "lame.mp3") + " 2>/dev/null";
    size_t bytes = 0;
    encoder.SetWriteHandler([](void* count, int32_t, const uint8_t*, uint32_t n) { *static_cast<size_t*>(count) += n; },
                            &bytes);
    double ours = 0;
    double lame = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        Qiv_MP3_Session& session = encoder.AddSession();
        if (!session.Init(bits, rate, channels == 1 ? 3 : 1) || !session.Encode(pcm.data(), pcm.size()) ||
            !session.Finish()) {
            state.SkipWithError("the session failed");
            return;
        }
        encoder.CloseAllSessions();
        ours += ThreadSeconds() - start;
        const double before = ChildrenSeconds();
        if (testsupport::Run(command) != 0) {
            state.SkipWithError("lame failed");
            return;
        }
        lame += ChildrenSeconds() - before;
    }
    SetBesidePeerCounters(state, "lame", ours, lame);
}
BENCHMARK(SessionBesideLame)->Args({22050, 1, 64})->Args({44100, 2, 128})->Unit(benchmark::kMillisecond)->UseRealTime();

// About ten minutes of English at the default rate: the first 10,000 characters of prose.
std::string TenMinutesOfEnglish() {
    std::string text;
    for (const std::string& paragraph : testsupport::LicenceParagraphs()) {
        text += paragraph + "\n";
        if (text.size() > 10000)
            break;
    }
    return text;
}

bool SpeakWithWorker(const std::string& text, const std::string& wav) {
    using namespace speechcommands;
    AA_Audio_Thread worker(QIV_SPEECH_HELPER);
    worker.xmlMode.store(0);  // plain text, as espeak-ng reads it
    const std::u16string units(text.begin(), text.end());
    const std::string path = wav;
    auto send = [&](int32_t code, const std::vector<Parameter>& p) {
        const std::vector<uint8_t> bytes = CommandBytes(p);
        worker.commands.Post(code, bytes.data(), int32_t(bytes.size()));
    };
    send(Sapi5Open, {{0, u"gmw/en-US"}, {0, std::u16string(path.begin(), path.end())}, {22, {}}, {1, {}}});
    send(Sapi5SetParameters, {{100, {}}, {0, {}}, {0, {}}});
    send(Sapi5SpeakToFile, {{0, units}, {0, {}}});
    send(Sapi5Release, {});
    int replies = 0;
    bool ok = true;
    while (replies < 3) {
        QivChannelData* message = worker.replies.PeekNext();
        if (message == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        QivOptTiny list;
        list.Deserialize(message->data.data(), int64_t(message->data.size()));
        ok = ok && list.Count() == 2 && list.items[1].id == 0;
        message->Consume();
        ++replies;
    }
    worker.Stop();
    return ok;
}

bool EncodeWithOutputFiles(const std::string& wav, const std::string& base) {
    TempDir library;
    std::filesystem::copy_file(QIV_ENCODER_LIBRARY, library / "lame_enc.dll");
    Qiv_MP3 encoder;
    if (encoder.Load(library.Path().string()) != 0)
        return false;
    AudioOutputFiles out(encoder);
    out.OutputMp3 = 1;
    out.EncoderReady = true;
    out.Mp3Bitrate = 64;
    out.StartBook(QivWideString::FromWideString(std::u16string(base.begin(), base.end())), 1);
    out.AppendPartFile(0, QivWideString::FromWideString(std::u16string(wav.begin(), wav.end())));
    out.CloseOutputFile();
    return !out.Failed();
}

void SpeakingBesideEspeak(benchmark::State& state) {
    const std::string text = TenMinutesOfEnglish();
    TempDir dir;
    testsupport::WriteAll(dir / "text.txt", text);
    double ours = 0;
    double peer = 0;
    double audioSeconds = 0;
    for (auto _ : state) {
        const double start = WallSeconds();
        if (!SpeakWithWorker(text, dir / "ours.wav")) {
            state.SkipWithError("the worker failed");
            return;
        }
        audioSeconds = double(std::filesystem::file_size(dir / "ours.wav") - 44) / 2 / 22050;
        if (!EncodeWithOutputFiles(dir / "ours.wav", dir / "ours")) {
            state.SkipWithError("encoding failed");
            return;
        }
        ours += WallSeconds() - start;
        const double before = WallSeconds();
        if (testsupport::Run("espeak-ng -v en-us -w " + Quote(dir / "peer.wav") + " -f " + Quote(dir / "text.txt") +
                             " && lame --quiet --cbr -b 64 -t --nores " + Quote(dir / "peer.wav") + " " +
                             Quote(dir / "peer.mp3") + " 2>/dev/null") != 0) {
            state.SkipWithError("espeak-ng or lame failed");
            return;
        }
        peer += WallSeconds() - before;
    }
    state.counters["audio s"] = audioSeconds;
    SetBesidePeerCounters(state, "peer", ours, peer);
}
BENCHMARK(SpeakingBesideEspeak)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
