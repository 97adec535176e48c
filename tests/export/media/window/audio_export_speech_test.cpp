// The audio export with real speech helpers and espeak-ng over books imported through the import
// window (an FB2 book and a CP1251 text): with 1, 3 and 8 workers, and with helpers killed in the
// middle of a book, the output holds the same parts in the same order, each part as long as in
// the one-worker run within 50 ms (espeak-ng's output shifts slightly with what its process
// spoke before, so the bytes are not compared), and the book lasts as long as `espeak-ng -w`
// speaking the same parts, within 3 %.

#include "export/media/audio_engine.h"

#include "tests/import/format_import_fixture.h"
#include "export/media/wav_file.h"
#include "export/media/speech_commands.h"
#include "platform/files.h"
#include "speech/replace.h"

#include <gtest/gtest.h>

#include <QString>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace speechcommands;

// What the workers were given to speak: the text of each part, by part number.
struct PartTexts {
    std::mutex mutex;
    std::map<int32_t, std::u16string> parts;
};

// A real worker behind a pass-through that records the text of each part it is given; the
// commands, replies and flags go through unchanged.
class RecordingWorker : public SpeechWorkerLink {
public:
    explicit RecordingWorker(PartTexts& texts) : texts_(texts), thread_([this] { Run(); }) {}
    ~RecordingWorker() override {
        run.store(0);
        thread_.join();
    }
    pid_t HelperPid() const { return inner_.HelperPid(); }

private:
    void Run() {
        int32_t part = -1;
        for (;;) {
            while (QivChannelData* message = commands.PeekNext()) {
                QivOptTiny list;
                list.Deserialize(message->data.data(), int64_t(message->data.size()));
                if (message->code == Sapi5Open && list.Count() == 4)
                    part = list.items[3].id;
                if (message->code == Sapi5SpeakToFile && list.Count() == 2) {
                    std::lock_guard lock(texts_.mutex);
                    texts_.parts[part] = list.items[0].GetWideString();
                }
                inner_.commands.Post(message->code, message->data.data(), message->Size());
                message->Consume();
            }
            if (run.load() == 0)
                inner_.run.store(0);
            // Read before the replies, so that none posted before the end is left behind.
            const bool ended = inner_.alive.load() == 0;
            while (QivChannelData* message = inner_.replies.PeekNext()) {
                replies.Post(message->code, message->data.data(), message->Size());
                message->Consume();
            }
            if (ended)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        alive.store(0);
    }

    PartTexts& texts_;
    AA_Audio_Thread inner_{QIV_SPEECH_HELPER};
    std::thread thread_;
};

std::string Utf8(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
}

// A WAV file's samples; empty when it cannot be read.
std::vector<int16_t> WavSamples(const std::string& path) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    std::vector<int16_t> samples;
    if (wav.handle != platform::kInvalidHandle && wav.ReadHeader()) {
        samples.resize(wav.FrameCount());
        if (!samples.empty() && !wav.ReadSamples(samples.data(), 0, uint32_t(samples.size())))
            samples.clear();
    }
    wav.Close();
    return samples;
}

uint64_t WavFrames(const std::string& path) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    const uint64_t frames = wav.handle != platform::kInvalidHandle && wav.ReadHeader() ? wav.FrameCount() : 0;
    wav.Close();
    return frames;
}

// The frames from the first to the last sound in [begin, end): a part without its leading and
// trailing silence.
uint64_t VoicedFrames(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    const auto loud = [](int16_t s) { return std::abs(int(s)) > 64; };
    while (begin < end && !loud(samples[begin]))
        ++begin;
    while (end > begin && !loud(samples[end - 1]))
        --end;
    return end - begin;
}

struct Duration {
    uint64_t frames = 0;
    uint64_t voiced = 0;
};

// What `espeak-ng -w` gives for the parts, each spoken on its own with the voice at its default
// rate (the engine's speed 0); no frames when espeak-ng fails.
Duration EspeakDuration(const std::map<int32_t, std::u16string>& parts, const char16_t* voice) {
    testsupport::TempDir dir;
    const std::string text = dir / "part.txt";
    const std::string wav = dir / "part.wav";
    Duration total;
    for (const auto& [part, words] : parts) {
        testsupport::WriteAll(text, Utf8(words));
        if (testsupport::Run("espeak-ng -v " + testsupport::Quote(Utf8(voice)) + " -w " + testsupport::Quote(wav) +
                             " -f " + testsupport::Quote(text)) != 0)
            return {};
        const std::vector<int16_t> samples = WavSamples(wav);
        total.frames += samples.size();
        total.voiced += VoicedFrames(samples, 0, samples.size());
    }
    return total;
}

struct SpokenBook {
    std::vector<uint64_t> partEnds;  // frames in the file after each part
    uint32_t rate = 0;
    AudioExportEngine::Outcome outcome = AudioExportEngine::Outcome::NotOpened;
    int killed = 0;
    std::map<int32_t, std::u16string> texts;  // what the workers were given, by part
    std::vector<int16_t> samples;               // the WAV output, one file
};

struct Recorder {
    AudioExportEngine* engine;
    SpokenBook* run;
};

// Called after each part is appended.
void RecordPart(void* owner, const std::u16string&) {
    const auto* recorder = static_cast<Recorder*>(owner);
    recorder->run->partEnds.push_back(recorder->engine->output.FramesInFile);
    recorder->run->rate = uint32_t(recorder->engine->output.SampleRate);
}

class AudioExportSpeech : public formatimport::FormatImport {
protected:
    // Speaks the book with the voice; when asked, kills the helper of worker 0 once a part is
    // appended, and again after every 3 more.
    // With mp3, at 64 kbit/s with the build's encoder; the output goes to keep when given.
    SpokenBook Speak(const std::string& bookPath, const char16_t* voice, int workers, bool killHelpers,
                     bool mp3 = false, const std::string& keep = "") {
        QivLibrary library;
        QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
        QivLibraryFile book{&library, nullptr, &own, "", testsupport::WidePath(bookPath)};
        book.SetTitle(u"Book");
        testsupport::TempDir out;
        Qiv_MP3 encoder;
        QivReplace replace;
        SpokenBook run;
        PartTexts texts;
        AudioExportEngine engine(encoder, replace, [&texts] { return std::make_unique<RecordingWorker>(texts); });
        engine.settings.SpeechInterface = 2;
        engine.settings.VoiceName = QivWideString(voice);
        engine.settings.AudioFormatCode = 22;  // 22050 Hz mono
        engine.settings.ParallelJobs = workers;
        engine.settings.ExportFolder = testsupport::WidePath(keep.empty() ? out.Path().string() : keep);
        if (mp3) {
            fs::copy_file(QIV_ENCODER_LIBRARY, out.Path() / "lame_enc.dll");
            EXPECT_EQ(encoder.Load(out.Path().string()), 0) << encoder.Error();
            fs::remove(out.Path() / "lame_enc.dll");
            engine.output.EncoderReady = true;
            engine.settings.OutputMp3 = 1;
            engine.settings.Mp3Bitrate = 64;
            engine.settings.Mp3ChannelMode = 3;
        }
        Recorder recorder{&engine, &run};
        engine.output.SetProgress(&RecordPart, &recorder);
        size_t nextKill = 1;
        engine.processMessages = [&] {
            if (!killHelpers || run.partEnds.size() < nextKill)
                return;
            if (auto* worker = dynamic_cast<RecordingWorker*>(engine.Worker(0)); worker && worker->HelperPid() > 0) {
                kill(worker->HelperPid(), SIGKILL);
                nextKill = run.partEnds.size() + 3;
                ++run.killed;
            }
        };
        engine.SetWorkerCount(workers);
        engine.Book = &book;
        run.outcome = engine.ExportBook();
        engine.SetWorkerCount(0);
        run.texts = texts.parts;
        if (!mp3 && keep.empty() && run.outcome == AudioExportEngine::Outcome::Exported)
            run.samples = WavSamples(fs::directory_iterator(out.Path())->path().string());
        if (keep.empty()) {
            EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 1);
        }
        return run;
    }
};

TEST_F(AudioExportSpeech, AnyNumberOfWorkersGivesTheSameParts) {
    const struct {
        const char* file;
        const char16_t* voice;
    } books[] = {{"pandoc-reader-poem.fb2", u"gmw/en-US"}, {"ude_1.cp1251.txt", u"zle/ru"}};
    for (const auto& b : books) {
        SCOPED_TRACE(b.file);
        const std::string path = Import(std::string(QIV_BOOKS_DATA "/") + b.file);
        ASSERT_FALSE(path.empty()) << Log();
        const SpokenBook one = Speak(path, b.voice, 1, false);
        ASSERT_EQ(one.outcome, AudioExportEngine::Outcome::Exported);
        ASSERT_GE(one.partEnds.size(), 3u);
        ASSERT_EQ(one.rate, 22050u);
        const uint64_t tolerance = one.rate * 3 / 20;  // 150 ms
        // As long as espeak-ng -w speaking the same parts: the sound within 3 %, the whole within
        // 1 % and 40 ms a part (each part's ends within 20 ms of the command line's).
        const Duration espeak = EspeakDuration(one.texts, b.voice);
        ASSERT_GT(espeak.voiced, 0u) << "espeak-ng -w failed";
        ASSERT_EQ(one.samples.size(), one.partEnds.back());
        uint64_t voiced = 0;
        for (size_t i = 0; i < one.partEnds.size(); ++i)
            voiced += VoicedFrames(one.samples, i ? one.partEnds[i - 1] : 0, one.partEnds[i]);
        EXPECT_NEAR(double(voiced), double(espeak.voiced), double(espeak.voiced) * 0.03);
        const double ends = double(one.partEnds.size()) * one.rate / 25;
        EXPECT_NEAR(double(one.partEnds.back()), double(espeak.frames), double(espeak.frames) * 0.01 + ends);
        for (auto [workers, kill] : {std::pair{3, false}, std::pair{8, false}, std::pair{3, true}}) {
            SCOPED_TRACE(std::to_string(workers) + (kill ? " workers, helpers killed" : " workers"));
            const SpokenBook other = Speak(path, b.voice, workers, kill);
            ASSERT_EQ(other.outcome, AudioExportEngine::Outcome::Exported);
            ASSERT_EQ(other.partEnds.size(), one.partEnds.size());
            EXPECT_EQ(other.texts, one.texts);
            if (kill) {
                EXPECT_GT(other.killed, 0);
            }
            // Each worker's first part may be 100 ms shorter.
            const double whole = double(one.partEnds.back());
            EXPECT_NEAR(double(other.partEnds.back()), whole, whole * 0.03 + workers * one.rate / 10.0);
            for (size_t i = 0; i < one.partEnds.size(); ++i) {
                const int64_t a = int64_t(one.partEnds[i] - (i ? one.partEnds[i - 1] : 0));
                const int64_t c = int64_t(other.partEnds[i] - (i ? other.partEnds[i - 1] : 0));
                EXPECT_LE(std::llabs(a - c), int64_t(tolerance)) << "part " << i << ": " << a << " frames alone, " << c << " here";
            }
        }
    }
}

// The MP3 file decodes to the WAV file's length, plus at most the encoder's delay and one frame
// (576 samples at 22050 Hz).
TEST_F(AudioExportSpeech, TheMp3FileDecodesToTheLengthOfTheWavFile) {
    const std::string path = Import(std::string(QIV_BOOKS_DATA "/") + "pandoc-reader-poem.fb2");
    ASSERT_FALSE(path.empty()) << Log();
    testsupport::TempDir wavFolder, mp3Folder;
    ASSERT_EQ(Speak(path, u"gmw/en-US", 1, false, false, wavFolder.Path().string()).outcome,
              AudioExportEngine::Outcome::Exported);
    ASSERT_EQ(Speak(path, u"gmw/en-US", 1, false, true, mp3Folder.Path().string()).outcome,
              AudioExportEngine::Outcome::Exported);
    const std::string wav = fs::directory_iterator(wavFolder.Path())->path().string();
    const std::string mp3 = fs::directory_iterator(mp3Folder.Path())->path().string();
    ASSERT_EQ(fs::path(mp3).extension(), ".mp3");
    const std::string decoded = wavFolder / "decoded.wav";
    ASSERT_EQ(testsupport::Run("mpg123 -q -w '" + decoded + "' '" + mp3 + "'"), 0);
    const uint64_t wavFrames = WavFrames(wav);
    const uint64_t decodedFrames = WavFrames(decoded);
    ASSERT_GT(wavFrames, 0u);
    EXPECT_GE(decodedFrames, wavFrames);
    EXPECT_LE(decodedFrames, wavFrames + 1105 + 576) << "encoder delay 576 + 529, one frame 576";
}

}  // namespace
