#pragma once
// Scripted speech workers that live on the test's thread, for the audio export engine and its
// job window: each pump they take their commands and answer as the board's script says. Each
// fake part file holds 10 frames of the part's number + 1, so an output shows which parts it
// holds, in which order (or the sound the board gives for the part).

#include "common/records/opt_tiny.h"
#include "export/media/audio_engine.h"
#include "export/media/speech_commands.h"
#include "export/media/wav_file.h"
#include "platform/files.h"
#include "speech/replace.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakeworkers {

using namespace speechcommands;
using testsupport::TempDir;
namespace fs = std::filesystem;

constexpr int kFramesPerPart = 10;

inline std::string Native(const std::u16string& path) { return std::string(path.begin(), path.end()); }

// A part file: the samples at 22050 Hz mono.
inline void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    QivWav wav;
    wav.handle = platform::CreateFileTruncating(path);
    ASSERT_NE(wav.handle, platform::kInvalidHandle) << path;
    ASSERT_TRUE(wav.WriteHeaderPlaceholder());
    ASSERT_EQ(platform::WriteFile(wav.handle, samples.data(), int64_t(samples.size() * 2)), int64_t(samples.size() * 2));
    ASSERT_TRUE(wav.WriteHeader(uint32_t(samples.size()), 22050, false));
    wav.Close();
}

// The sample values of a WAV file, one per frame run: {1, 2, 3} for parts 0, 1, 2.
inline std::vector<int> PartsIn(const std::string& path) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    if (wav.handle == platform::kInvalidHandle || !wav.ReadHeader())
        return {-1};
    std::vector<int16_t> samples(wav.FrameCount());
    if (!samples.empty() && !wav.ReadSamples(samples.data(), 0, uint32_t(samples.size())))
        return {-2};
    std::vector<int> parts;
    for (size_t i = 0; i < samples.size(); i += kFramesPerPart)
        parts.push_back(samples[i] - 1);
    return parts;
}

struct Open {
    int32_t part;
    std::u16string file;
    int worker;
};

class FakeWorker;

// The scripted side of the workers: what each does with the commands it was sent, pumped each
// time the engine processes messages.
struct Board {
    // By the order they were made, so that they take their commands in that order.
    std::map<int, FakeWorker*> workers;
    int made = 0;
    std::vector<Open> opens;
    std::vector<std::u16string> spoken;
    std::map<int32_t, int> attempts;
    // Passes a part waits before its replies; whether an attempt (from 1) fails; whether a part
    // never ends; whether a worker ignores its run flag.
    std::function<int(int32_t)> delay = [](int32_t) { return 0; };
    std::function<bool(int32_t, int)> fails = [](int32_t, int) { return false; };
    std::function<bool(int32_t)> holds = [](int32_t) { return false; };
    std::function<void(Board&)> onPump;
    // When set, what each part file holds (22050 Hz mono) in place of the part's number.
    std::function<std::vector<int16_t>(int32_t)> sound;

    void Pump();
    int Speaking() const;
};

class FakeWorker : public SpeechWorkerLink {
public:
    FakeWorker(Board& board) : board_(board), number_(board.made++) { board_.workers[number_] = this; }
    ~FakeWorker() override { board_.workers.erase(number_); }

    void Pump() {
        if (run.load() == 0) {
            alive.store(0);
            return;
        }
        while (QivChannelData* message = commands.PeekNext()) {
            Take(message->code, message->data);
            message->Consume();
        }
        if (!released_ || board_.holds(part_) || wait_-- > 0)
            return;
        released_ = false;
        const bool failed = board_.fails(part_, board_.attempts[part_]);
        if (!failed)
            WriteWav(Native(file_), board_.sound ? board_.sound(part_)
                                                 : std::vector<int16_t>(kFramesPerPart, int16_t(part_ + 1)));
        Reply(Sapi5Open, 0);
        Reply(Sapi5SpeakToFile, 0);
        Reply(Sapi5Release, failed ? 1 : 0);
        part_ = -1;
    }
    bool Speaking() const { return part_ >= 0 && released_ && run.load() != 0; }
    void Reply(int32_t code, uint8_t result) {
        const std::vector<uint8_t> bytes = ReplyBytes(part_, result);
        replies.Post(code, bytes.data(), int32_t(bytes.size()));
    }

private:
    void Take(int32_t code, const std::vector<uint8_t>& bytes) {
        QivOptTiny list;
        list.Deserialize(bytes.data(), int64_t(bytes.size()));
        if (code == Sapi5Open) {
            part_ = list.items[3].id;
            file_ = list.items[1].GetWideString();
            ++board_.attempts[part_];
            board_.opens.push_back({part_, file_, number_});
            // The engine writes the file from the start: a cut-off attempt leaves one behind.
            testsupport::WriteAll(Native(file_), std::string("RIFF"));
        } else if (code == Sapi5SpeakToFile) {
            board_.spoken.push_back(list.items[0].GetWideString());
        } else if (code == Sapi5Release) {
            released_ = true;
            wait_ = board_.delay(part_);
        }
    }

    Board& board_;
    int number_;
    int32_t part_ = -1;
    std::u16string file_;
    bool released_ = false;
    int wait_ = 0;
};

inline void Board::Pump() {
    const std::map<int, FakeWorker*> now = workers;
    for (const auto& [number, worker] : now)
        worker->Pump();
    if (onPump)
        onPump(*this);
}

inline int Board::Speaking() const {
    int n = 0;
    for (const auto& [number, worker] : workers)
        n += worker->Speaking() ? 1 : 0;
    return n;
}

// A book of one part per paragraph ("Index" as "IndexRaw").
inline bookfiles::BookContent PartsBook(const std::vector<std::vector<std::u16string>>& paragraphs) {
    bookfiles::BookContent content = bookfiles::TextBook(paragraphs);
    content.index = content.indexRaw;
    return content;
}

inline bookfiles::BookContent NumberedBook(int parts) {
    std::vector<std::vector<std::u16string>> paragraphs;
    for (int i = 0; i < parts; ++i)
        paragraphs.push_back({u"Part " + std::u16string(1, char16_t(u'a' + i))});
    return PartsBook(paragraphs);
}

struct Job {
    explicit Job(const bookfiles::BookContent& content, int workers = 3) : one(content) {
        one.book.SetTitle(u"Book");
        one.book.SetAuthors(u"Author");
        engine.settings.SpeechInterface = 2;
        engine.settings.VoiceName = QivWideString(u"voice");
        engine.settings.ParallelJobs = workers;
        engine.settings.ExportFolder = testsupport::WidePath(out.Path().string());
        engine.processMessages = [this] { board.Pump(); };
        engine.passWaitMs = 1;
        engine.SetWorkerCount(workers);
    }
    AudioExportEngine::Outcome Export() {
        engine.Book = &one.book;
        return engine.ExportBook();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<int32_t> Opened() const {
        std::vector<int32_t> parts;
        for (const Open& o : board.opens)
            parts.push_back(o.part);
        return parts;
    }

    bookfiles::OneBook one;
    TempDir out;
    Board board;
    Qiv_MP3 encoder;
    QivReplace replace;
    AudioExportEngine engine{encoder, replace, [this] { return std::make_unique<FakeWorker>(board); }};
};

}  // namespace fakeworkers
