// The audio export engine over scripted workers that live on the test's thread: the order of
// hand-out and append, retries, blank parts, cancel, engine failures, a part that never
// succeeds, and books that cannot be opened. Each fake part file holds 10 frames of the part's
// number + 1, so the output shows which parts it holds, in which order. And a book of speech
// spoken to MP3 with one worker and with four.

#include "export/media/audio_engine.h"
#include "tests/export/media/fake_workers.h"
#include "tests/export/media/speech_sound.h"

#include "common/base/little_endian.h"
#include "common/records/opt_tiny.h"
#include "export/media/speech_commands.h"
#include "export/media/wav_file.h"
#include "platform/files.h"
#include "speech/replace.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace fakeworkers;

const std::string kOutput = "Author - Book.wav";

std::vector<int> Range(int n) {
    std::vector<int> parts;
    for (int i = 0; i < n; ++i)
        parts.push_back(i);
    return parts;
}

TEST(AudioEngine, PartsAnsweringOutOfOrderAreAppendedInOrder) {
    Job job(NumberedBook(10), 3);
    // Later parts of each hand-out answer first.
    job.board.delay = [](int32_t part) { return (9 - part) % 4; };
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::Exported) << job.engine.FailureText().English();
    ASSERT_GE(job.board.opens.size(), 3u);
    EXPECT_EQ(job.Opened(), Range(10));
    EXPECT_EQ(job.board.opens[0].worker, 0);
    EXPECT_EQ(job.board.opens[1].worker, 1);
    EXPECT_EQ(job.board.opens[2].worker, 2);
    EXPECT_EQ(job.Files(), std::vector<std::string>{kOutput});
    EXPECT_EQ(PartsIn(job.out / kOutput), Range(10));
    EXPECT_EQ(job.engine.ProgressFraction, 1.0);
    EXPECT_EQ(job.board.spoken.front(), u"Part a");
}

TEST(AudioEngine, PartFileNamesSkipTakenOnesAndARetryComesFirstUnderANewName) {
    Job job(NumberedBook(5), 2);
    testsupport::WriteAll(job.out / "0000.wav", std::string("taken"));
    job.board.fails = [](int32_t part, int attempt) { return part == 1 && attempt == 1; };
    job.board.delay = [](int32_t part) { return part == 0 ? 3 : 0; };
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::Exported) << job.engine.FailureText().English();
    const std::vector<int32_t> order = {0, 1, 1, 2, 3, 4};
    EXPECT_EQ(job.Opened(), order);
    EXPECT_EQ(job.board.opens[0].file.substr(job.board.opens[0].file.size() - 8), u"0001.wav");
    EXPECT_NE(job.board.opens[1].file, job.board.opens[2].file);
    EXPECT_EQ(PartsIn(job.out / kOutput), Range(5));
    EXPECT_EQ(job.Files(), (std::vector<std::string>{"0000.wav", kOutput}));
}

TEST(AudioEngine, TextOfParts) {
    // Blank and punctuation-only parts, repeated index entries (parts of length 0), a TAB with a
    // hyphen alone and a TAB before a word.
    bookfiles::BookContent content = bookfiles::TextBook(
        {{u"One", u"two"}, {u"\t-"}, {u"\tWord"}, {u"... !"}, {u" "}, {u"\t-", u"Last"}});
    const std::vector<uint8_t> raw = content.indexRaw;
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i < raw.size(); i += 4)
        lengths.push_back(GetLE32(raw.data() + i));
    lengths.insert(lengths.begin() + 1, 0u);
    lengths.insert(lengths.begin() + 1, 0u);
    content.index = bookfiles::Lengths(lengths);
    Job job(content, 2);
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::Exported) << job.engine.FailureText().English();
    EXPECT_EQ(job.board.spoken, (std::vector<std::u16string>{u"One two", u"Word", u"Last"}));
    EXPECT_EQ(job.Opened(), (std::vector<int32_t>{0, 4, 7}));
    EXPECT_EQ(PartsIn(job.out / kOutput), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(job.engine.ProgressFraction, 1.0);
}

TEST(AudioEngine, CancelWithTwoSpeakingKeepsWhatWasAppendedAndLeavesNoPartFile) {
    Job job(NumberedBook(4), 3);
    // Part 0 and 2 finish; 1 and 3 speak until the cancel.
    job.board.holds = [](int32_t part) { return part == 1 || part >= 3; };
    int madeBefore = 0;
    job.board.onPump = [&](Board& board) {
        if (board.Speaking() == 2 && board.opens.size() >= 4 && job.engine.CancelRequested == 0) {
            madeBefore = board.made;
            job.engine.CancelRequested = 1;
        }
    };
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::Cancelled);
    EXPECT_EQ(job.Opened(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(PartsIn(job.out / kOutput), std::vector<int>{0});
    // Part 2's finished file waited for part 1 and went with the cancel.
    EXPECT_EQ(job.Files(), std::vector<std::string>{kOutput});
    EXPECT_EQ(job.board.made, madeBefore + 2);
    EXPECT_EQ(job.engine.WorkerArrayCount(), 3);
}

TEST(AudioEngine, EngineFailureSendsThePartsInFlightBackOnce) {
    Job job(NumberedBook(6), 2);
    bool sent = false;
    job.board.holds = [&](int32_t) { return !sent; };
    job.board.onPump = [&](Board& board) {
        if (!sent && board.Speaking() == 2) {
            sent = true;
            job.engine.Worker(0)->replies.Post(EngineFailed);
        }
    };
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::Exported) << job.engine.FailureText().English();
    EXPECT_EQ(job.Opened(), (std::vector<int32_t>{0, 1, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(PartsIn(job.out / kOutput), Range(6));
    EXPECT_EQ(job.Files(), std::vector<std::string>{kOutput});
}

TEST(AudioEngine, APartFailingThreeTimesStopsTheBookAfterThePartsBeforeIt) {
    Job job(NumberedBook(6), 2);
    job.board.fails = [](int32_t part, int) { return part == 2; };
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::PartFailed);
    EXPECT_EQ(job.board.attempts[2], AudioExportEngine::kMostAttempts);
    EXPECT_EQ(PartsIn(job.out / kOutput), (std::vector<int>{0, 1}));
    EXPECT_EQ(job.Files(), std::vector<std::string>{kOutput});
    EXPECT_NE(job.engine.FailureText().English().find("part 3 of 6"), std::string::npos)
        << job.engine.FailureText().English();
    EXPECT_NE(job.engine.FailureText().russian.find(u"часть 3 из 6"), std::u16string::npos);

    // The next book goes on with the same workers.
    job.board.fails = [](int32_t, int) { return false; };
    bookfiles::WriteBookFile(job.one.native, NumberedBook(2));
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::Exported) << job.engine.FailureText().English();
    EXPECT_EQ(job.Files().size(), 2u);
}

TEST(AudioEngine, BooksThatGiveNoOutput) {
    bookfiles::BookContent noText = NumberedBook(2);
    noText.withText = false;
    bookfiles::BookContent indexPastText = NumberedBook(2);
    indexPastText.index = bookfiles::Lengths({4, 100000});
    bookfiles::BookContent noParts = NumberedBook(2);
    noParts.index.clear();
    const struct {
        const char* name;
        bookfiles::BookContent content;
        AudioExportEngine::Outcome outcome;
    } cases[] = {
        {"no text entry", noText, AudioExportEngine::Outcome::NotOpened},
        {"index past the text", indexPastText, AudioExportEngine::Outcome::NotOpened},
        {"no parts", noParts, AudioExportEngine::Outcome::Exported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.content, 2);
        EXPECT_EQ(job.Export(), c.outcome);
        EXPECT_TRUE(job.Files().empty());
        EXPECT_TRUE(job.board.opens.empty());
        if (c.outcome == AudioExportEngine::Outcome::Exported) {
            EXPECT_EQ(job.engine.ProgressFraction, 1.0);
            EXPECT_EQ(AudioExportEngine::PercentText(job.engine.ProgressFraction), u"100.0%");
        }
    }
}

TEST(AudioEngine, Mp3WithoutTheEncoderIsRefusedBeforeSpeaking) {
    Job job(NumberedBook(3), 1);
    job.engine.settings.OutputMp3 = 1;
    ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::OutputFailed);
    EXPECT_TRUE(job.board.opens.empty());
    EXPECT_TRUE(job.Files().empty());
    EXPECT_EQ(job.engine.FailureText().russian, u"библиотека кодировщика MP3 не загружена");
}

TEST(AudioEngine, PercentText) {
    const struct {
        double fraction;
        const char16_t* text;
    } cases[] = {{0, u"0.0%"}, {0.1234, u"12.3%"}, {0.99951, u"100.0%"}, {1.0 / 3, u"33.3%"}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioExportEngine::PercentText(c.fraction), c.text) << c.fraction;
}

}  // namespace

namespace {

// Real workers whose helper never answers: each attempt is killed after the reply wait, and the
// part stops the book after its third.
TEST(AudioEngine, AHungHelperIsKilledAndItsPartStopsTheBook) {
    TempDir tools;
    const std::string helper = tools / "hung-helper";
    testsupport::WriteAll(helper, std::string("#!/bin/sh\nexec sleep 600\n"));
    fs::permissions(helper, fs::perms::owner_all);
    bookfiles::OneBook one(NumberedBook(2));
    one.book.SetTitle(u"Book");
    TempDir out;
    Qiv_MP3 encoder;
    QivReplace replace;
    AudioThreadLimits limits;
    limits.replyWait = std::chrono::milliseconds(200);
    limits.perTextUnit = std::chrono::microseconds(0);
    limits.endWait = std::chrono::milliseconds(200);
    AudioExportEngine engine(encoder, replace, [&] { return std::make_unique<AA_Audio_Thread>(helper, limits); });
    engine.settings.SpeechInterface = 2;
    engine.settings.VoiceName = QivWideString(u"voice");
    engine.settings.ExportFolder = testsupport::WidePath(out.Path().string());
    engine.SetWorkerCount(1);
    engine.Book = &one.book;
    EXPECT_EQ(engine.ExportBook(), AudioExportEngine::Outcome::PartFailed);
    EXPECT_NE(engine.FailureText().English().find("part 1 of 2"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(out.Path()));
}

}  // namespace

namespace {

// The build's encoding calls, counting those made on the thread that runs the test.
Mp3EntryPoints buildEntries;
std::thread::id testThread;
std::atomic<int> encodesOnTestThread{0};

uint32_t CountingEncode(mp3api::Stream stream, uint32_t values, const int16_t* samples, uint8_t* output, uint32_t* made) {
    if (std::this_thread::get_id() == testThread)
        ++encodesOnTestThread;
    return buildEntries.encodeChunk(stream, values, samples, output, made);
}

// One book of speech spoken to MP3 with one worker and with four: the same file, byte for byte,
// and the bytes of one stream encoding the book's whole sound on one thread. The sound is
// encoded beside the workers: this thread (the window's) only learns the stream's frame grid.
TEST(AudioEngineMp3, OneWorkerOrFourWriteTheBytesOfOneStream) {
    TempDir lib;
    std::filesystem::copy_file(QIV_ENCODER_LIBRARY, lib / "lame_enc.dll");
    Qiv_MP3 loaded;
    ASSERT_EQ(loaded.Load(lib.Path().string()), 0) << loaded.Error();
    buildEntries = loaded.Entries();
    testThread = std::this_thread::get_id();
    constexpr int kParts = 40;
    std::vector<testsupport::Bytes> files;
    for (int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Job job(NumberedBook(kParts), workers);
        job.encoder.UseEntryPoints({buildEntries.initStream, &CountingEncode, buildEntries.deinitStream,
                                    buildEntries.closeStream});
        job.board.sound = [](int32_t part) { return speechsound::Part(part); };
        // Later parts answer first now and then.
        job.board.delay = [](int32_t part) { return (kParts - part) % 3; };
        job.engine.settings.OutputMp3 = 1;
        job.engine.settings.Mp3Bitrate = 64;
        job.engine.settings.Mp3ChannelMode = 3;
        job.engine.output.EncoderReady = true;
        // Pieces of 2.6 s: the book's 40 s are 16 of them.
        job.engine.output.Mp3PieceFrames = 98;
        encodesOnTestThread = 0;
        ASSERT_EQ(job.Export(), AudioExportEngine::Outcome::Exported) << job.engine.FailureText().English();
        EXPECT_EQ(job.Files(), std::vector<std::string>{"Author - Book.mp3"});
        EXPECT_LE(encodesOnTestThread.load(), 1) << "the sound was encoded on the window's thread";
        files.push_back(testsupport::ReadAll(job.out / "Author - Book.mp3"));
    }
    ASSERT_GT(files[0].size(), 100000u);
    EXPECT_TRUE(files[0] == files[1]) << files[0].size() << " bytes with one worker, " << files[1].size() << " with four";

    std::vector<uint8_t> stream;
    loaded.SetWriteHandler(
        [](void* out, int32_t, const uint8_t* bytes, uint32_t count) {
            static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(), bytes,
                                                             bytes + count);
        },
        &stream);
    Qiv_MP3_Session& session = loaded.AddSession();
    ASSERT_TRUE(session.Init(64, 22050, mp3api::kChannelModeMono));
    for (int part = 0; part < kParts; ++part) {
        const std::vector<int16_t> sound = speechsound::Part(part);
        ASSERT_TRUE(session.Encode(sound.data(), sound.size()));
    }
    ASSERT_TRUE(session.Finish());
    EXPECT_TRUE(stream == std::vector<uint8_t>(files[0].begin(), files[0].end()))
        << stream.size() << " bytes from one stream, " << files[0].size() << " from the export";
}

}  // namespace
