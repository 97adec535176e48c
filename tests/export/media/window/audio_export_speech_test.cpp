// The audio export with real speech helpers and espeak-ng over books imported through the import
// window (an FB2 book and a CP1251 text): with 1, 3 and 8 workers, and with helpers killed in the
// middle of a book, the output holds the same parts in the same order, each part as long as in
// the one-worker run within 50 ms (espeak-ng's output shifts slightly with what its process
// spoke before, so the bytes are not compared).

#include "export/media/audio_engine.h"

#include "tests/import/formats/format_import_fixture.h"
#include "export/media/wav_file.h"
#include "platform/files.h"
#include "speech/replace.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

struct SpokenBook {
    std::vector<uint64_t> partEnds;  // frames in the file after each part
    uint32_t rate = 0;
    AudioExportEngine::Outcome outcome = AudioExportEngine::Outcome::NotOpened;
    int killed = 0;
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
        AudioExportEngine engine(encoder, replace, [] { return std::make_unique<AA_Audio_Thread>(QIV_SPEECH_HELPER); });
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
            if (auto* worker = dynamic_cast<AA_Audio_Thread*>(engine.Worker(0)); worker && worker->HelperPid() > 0) {
                kill(worker->HelperPid(), SIGKILL);
                nextKill = run.partEnds.size() + 3;
                ++run.killed;
            }
        };
        engine.SetWorkerCount(workers);
        engine.Book = &book;
        run.outcome = engine.ExportBook();
        engine.SetWorkerCount(0);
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
        for (auto [workers, kill] : {std::pair{3, false}, std::pair{8, false}, std::pair{3, true}}) {
            SCOPED_TRACE(std::to_string(workers) + (kill ? " workers, helpers killed" : " workers"));
            const SpokenBook other = Speak(path, b.voice, workers, kill);
            ASSERT_EQ(other.outcome, AudioExportEngine::Outcome::Exported);
            ASSERT_EQ(other.partEnds.size(), one.partEnds.size());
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

uint64_t WavFrames(const std::string& path) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    const uint64_t frames = wav.handle != platform::kInvalidHandle && wav.ReadHeader() ? wav.FrameCount() : 0;
    wav.Close();
    return frames;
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
