// The audio export engine speaking a book to WAV 22050 Hz mono with 1, 3 and 8 speech workers,
// each a helper process over espeak-ng, beside `espeak-ng -w` over the same text in one process.
// The book is English prose (Debian's licence texts, about 30,000 characters, one part per
// paragraph). Wall time, since both sides speak in other processes: "speech/s" is seconds of
// speech per second of wall time (helpers' start included), "espeak-ng speech/s" the peer's,
// "engine/espeak-ng" their ratio; the time shown holds both sides.

#include "export/media/audio_engine.h"
#include "library/model/catalogue.h"
#include "library/model/library_file.h"
#include "speech/replace.h"

#include "tests/support/book_files.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Quote;
using testsupport::TempDir;

constexpr double kRate = 22050;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The licence paragraphs as plain ASCII text, lines joined, to about this many characters.
std::vector<std::string> PlainParagraphs(size_t characters) {
    std::vector<std::string> out;
    size_t total = 0;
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
        total += plain.size();
        out.push_back(plain);
        if (total >= characters)
            break;
    }
    return out;
}

double WavSeconds(const fs::path& path) { return double(fs::file_size(path) - 44) / 2 / kRate; }

// `espeak-ng -w` over the text file: its seconds of speech, and the wall time in wall.
double PeerSpeech(const TempDir& dir, double& wall) {
    const double start = WallSeconds();
    if (testsupport::Run("espeak-ng -v en-us -w " + Quote(dir / "peer.wav") + " -f " + Quote(dir / "text.txt")) != 0)
        return 0;
    wall += WallSeconds() - start;
    return WavSeconds(dir / "peer.wav");
}

void SpeakBookBesideEspeak(benchmark::State& state) {
    const int workers = int(state.range(0));
    const std::vector<std::string> paragraphs = PlainParagraphs(30000);
    TempDir dir;
    std::vector<std::vector<std::u16string>> runs;
    std::string text;
    for (const std::string& p : paragraphs) {
        runs.push_back({std::u16string(p.begin(), p.end())});
        text += p + "\n\n";
    }
    bookfiles::BookContent content = bookfiles::TextBook(runs);
    content.index = content.indexRaw;  // one part per paragraph
    bookfiles::WriteBookFile(dir / "book.ibk", content);
    testsupport::WriteAll(dir / "text.txt", text);

    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", testsupport::WidePath(dir / "book.ibk")};
    book.SetTitle(u"Book");
    Qiv_MP3 encoder;
    QivReplace replace;
    AudioExportEngine engine(encoder, replace, [] { return std::make_unique<AA_Audio_Thread>(QIV_SPEECH_HELPER); });
    engine.settings.SpeechInterface = 2;
    engine.settings.VoiceName = QivWideString(u"gmw/en-US");
    engine.settings.AudioFormatCode = 22;  // 22050 Hz mono
    engine.settings.ParallelJobs = workers;

    double speech = 0;
    double wall = 0;
    double peerSpeech = 0;
    double peerWall = 0;
    for (auto _ : state) {
        TempDir out;
        engine.settings.ExportFolder = testsupport::WidePath(out.Path().string());
        const double start = WallSeconds();
        engine.SetWorkerCount(workers);
        engine.Book = &book;
        const AudioExportEngine::Outcome outcome = engine.ExportBook();
        engine.SetWorkerCount(0);
        wall += WallSeconds() - start;
        if (outcome != AudioExportEngine::Outcome::Exported) {
            state.SkipWithError("the book was not exported");
            return;
        }
        for (const auto& entry : fs::directory_iterator(out.Path()))
            speech += WavSeconds(entry.path());
        const double spoken = PeerSpeech(dir, peerWall);
        if (spoken <= 0) {
            state.SkipWithError("espeak-ng failed");
            return;
        }
        peerSpeech += spoken;
    }
    const double peer = peerSpeech / peerWall;
    state.counters["speech s"] = speech / double(state.iterations());
    state.counters["speech/s"] = speech / wall;
    state.counters["espeak-ng speech/s"] = peer;
    state.counters["engine/espeak-ng"] = speech / wall / peer;
}
BENCHMARK(SpeakBookBesideEspeak)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
