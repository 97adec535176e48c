// The speech worker with the real helper process: the commands the table drops, a whole job
// queued at once, a helper killed, stopped or sending garbage, several workers at once, and the
// silence around a spoken part beside the command line's.

#include "export/media/audio_thread.h"

#include "common/records/opt_tiny.h"
#include "common/text/text_utils.h"
#include "export/media/speech_commands.h"
#include "export/media/wav_file.h"
#include "tests/export/media/speech_sound.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace speechcommands;
using testsupport::TempDir;

// The same name goes to the worker as a parameter and to `espeak-ng -v` in the last test, so it
// has to be one that both accept.
const char16_t kVoice[] = u"gmw/en-US";

// A reply reduced to what the tests check. The defaulted comparison lets a whole run of replies be
// compared as one vector, order included.
struct Reply {
    int32_t code;
    int32_t jobId;
    int32_t result;
    bool operator==(const Reply&) const = default;
};

// Found by gtest when a comparison fails, so the output shows codes, jobs and results instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Reply& r) {
    return out << "{" << r.code << ", job " << r.jobId << ", result " << r.result << "}";
}

// Each byte becomes one UTF-16 unit without decoding, so this suits ASCII alone. The Russian texts
// below go through DecodeUtf8Text instead.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Posts the command and returns without looking for an answer. Tests can therefore queue a whole
// job and collect what came back later with Replies.
void Send(AA_Audio_Thread& worker, int32_t code, const std::vector<Parameter>& parameters) {
    const std::vector<uint8_t> bytes = CommandBytes(parameters);
    worker.commands.Post(code, bytes.data(), int32_t(bytes.size()));
}

// The order is voice, path, format, job. Texts travel in a parameter's string with number 0,
// numbers with an empty string. The job number given here comes back in the replies to the later
// speak and release commands, which do not carry it themselves.
void OpenSapi5(AA_Audio_Thread& worker, const std::u16string& voice, const std::string& path, int format, int job) {
    Send(worker, Sapi5Open, {{0, voice}, {0, Wide(path)}, {format, {}}, {job, {}}});
}

// Waits for count replies (at most the time given) and returns those that came.
std::vector<Reply> Replies(AA_Audio_Thread& worker, size_t count, std::chrono::seconds wait = std::chrono::seconds(60)) {
    std::vector<Reply> got;
    const auto until = std::chrono::steady_clock::now() + wait;
    // The deadline keeps a lost reply from hanging the test: the caller then gets a shorter
    // vector, and its comparison fails.
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        QivChannelData* message = worker.replies.PeekNext();
        if (message == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        QivOptTiny list;
        list.Deserialize(message->data.data(), int64_t(message->data.size()));
        // The list holds the job first and the result second. A missing item reads as -1, which no
        // expected reply contains, so a short list shows up as a mismatch.
        got.push_back({message->code, list.Count() > 0 ? list.items[0].id : -1, list.Count() > 1 ? list.items[1].id : -1});
        // Consumed last, after the code and the data have been read out of the message.
        message->Consume();
    }
    return got;
}

// Returns 0 when the file cannot be opened or its header cannot be read, and then leaves rate and
// channels untouched. A check for more than 0 frames thus also checks that there is a readable
// file.
uint32_t FramesOf(const std::string& path, uint32_t* rate = nullptr, int* channels = nullptr) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    if (wav.handle == platform::kInvalidHandle || !wav.ReadHeader())
        return 0;
    if (rate != nullptr)
        *rate = wav.SampleRate();
    if (channels != nullptr)
        *channels = wav.Channels();
    return wav.FrameCount();
}

class AudioThread : public ::testing::Test {
protected:
    // A fixture member outlives the locals of the test body, so the workers are destroyed before
    // the directory object is.
    TempDir dir;
};

TEST_F(AudioThread, CommandsThatDoNotFitAreDroppedWithoutAReply) {
    AA_Audio_Thread worker(QIV_SPEECH_HELPER);
    Send(worker, Sapi4Open, {{0, u"x"}, {0, u"/tmp/x.wav"}});
    // Four parameters in the very shape that Sapi5Open takes are still dropped under the Sapi4Open
    // code.
    Send(worker, Sapi4Open, {{0, u"x"}, {0, u"/tmp/x.wav"}, {1, {}}, {2, {}}});
    // One short of the four that an open needs: the job number is missing.
    Send(worker, Sapi5Open, {{0, kVoice}, {0, Wide(dir / "a.wav")}, {22, {}}});
    Send(worker, Sapi4SpeakToFile, {{0, u"text"}});
    // Well formed, as in the later tests, but no context has been opened for it to speak in. The
    // releases and parameter settings below are sent in the same state.
    Send(worker, Sapi5SpeakToFile, {{0, u"text"}, {0, {}}});
    Send(worker, Sapi4Release, {});
    Send(worker, Sapi5Release, {});
    Send(worker, Sapi4SetParameters, {{50, {}}, {1, {}}, {1, {}}, {1, {}}});
    Send(worker, Sapi5SetParameters, {{50, {}}, {0, {}}, {0, {}}});
    Send(worker, EngineFailed, {});
    Send(worker, 9, {{1, {}}});
    // The first reply is that of the voice that is not installed: nothing came before it.
    OpenSapi5(worker, u"No such voice", dir / "none.wav", 22, 41);
    // A second open while the context stays is dropped too.
    OpenSapi5(worker, kVoice, dir / "b.wav", 22, 42);
    Send(worker, Sapi5Release, {});
    // The release answers for job 41, not 42: the failed open still left its context in place, and
    // that is why the second open was dropped. Its result is 0 although the open's was 1.
    EXPECT_EQ(Replies(worker, 2), (std::vector<Reply>{{Sapi5Open, 41, 1}, {Sapi5Release, 41, 0}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.wav"));
    worker.Stop();
    EXPECT_TRUE(Replies(worker, 1, std::chrono::seconds(0)).empty());
}

TEST_F(AudioThread, AQueuedJobRepliesInOrderAndWritesItsFile) {
    struct Case {
        int format;
        uint32_t rate;
        int channels;
    } const cases[] = {{18, 16000, 1}, {35, 44100, 2}};
    AA_Audio_Thread worker(QIV_SPEECH_HELPER);
    int job = 1;
    for (const Case& c : cases) {
        const std::string path = dir / ("job" + std::to_string(job) + ".wav");
        OpenSapi5(worker, kVoice, path, c.format, job);
        // Setting parameters brings no reply, so the four commands of a job give three replies.
        Send(worker, Sapi5SetParameters, {{80, {}}, {2, {}}, {0, {}}});
        // The second job sends 1 as the last parameter, so both values go through a whole job.
        Send(worker, Sapi5SpeakToFile, {{0, u"A short sentence for the file."}, {job == 2 ? 1 : 0, {}}});
        Send(worker, Sapi5Release, {});
        // The release's reply is awaited before the file is read.
        EXPECT_EQ(Replies(worker, 3),
                  (std::vector<Reply>{{Sapi5Open, job, 0}, {Sapi5SpeakToFile, job, 0}, {Sapi5Release, job, 0}}));
        uint32_t rate = 0;
        int channels = 0;
        // More than half a second of sound: over 8000 frames at 16000 Hz, over 22050 at 44100 Hz.
        EXPECT_GT(FramesOf(path, &rate, &channels), c.rate / 2);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        ++job;
    }
}

// The synthesiser's lengths vary by a few frames from run to run (and its first run in a process
// differs more), so the cut text is measured beside the text before the zero and the whole text.
TEST_F(AudioThread, AZeroUnitCutsTheText) {
    AA_Audio_Thread worker(QIV_SPEECH_HELPER);
    // The length has to be given, because a string built from the bare pointer would end at the
    // zero. The count is 12 units, the zero, 32 more units and the literal's own terminator, 46 in
    // all.
    const std::u16string texts[] = {u"Hello there.", std::u16string(u"Hello there.\0 And a great deal more after it.", 46),
                                    u"Hello there.", u"Hello there. And a great deal more after it."};
    // One worker speaks all four texts in turn. The first, t0.wav, is not measured: it is there to
    // take up the differing first run.
    for (int i = 0; i < 4; ++i) {
        OpenSapi5(worker, kVoice, dir / ("t" + std::to_string(i) + ".wav"), 22, i);
        Send(worker, Sapi5SpeakToFile, {{0, texts[i]}, {0, {}}});
        Send(worker, Sapi5Release, {});
        ASSERT_EQ(Replies(worker, 3).size(), 3u);
    }
    const double cut = FramesOf(dir / "t1.wav");
    const double before = FramesOf(dir / "t2.wav");
    const double whole = FramesOf(dir / "t3.wav");
    // Without this, two unreadable files would both count 0 frames and pass the comparison below
    // with a tolerance of 0.
    EXPECT_GT(before, 0);
    EXPECT_NEAR(cut, before, before * 0.05);
    // Shows that the words after the zero would have lengthened the file clearly, by far more than
    // the 5 percent allowed above.
    EXPECT_GT(whole, before * 1.5);
}

TEST_F(AudioThread, StoppingWithContextsHeldEndsTheHelperFirst) {
    // Held by pointer so that the worker can be destroyed inside the test, after the checks that
    // follow Stop.
    auto worker = std::make_unique<AA_Audio_Thread>(QIV_SPEECH_HELPER);
    OpenSapi5(*worker, kVoice, dir / "held.wav", 22, 7);
    ASSERT_EQ(Replies(*worker, 1), (std::vector<Reply>{{Sapi5Open, 7, 0}}));
    // Read once the open has succeeded, when the helper must be running. It is kept because the
    // process is looked up again after Stop.
    const pid_t helper = worker->HelperPid();
    ASSERT_GT(helper, 0);
    // Replies left unread are freed with the worker (the leak checker watches).
    const int32_t pending = worker->replies.Count();
    Send(*worker, Sapi5SpeakToFile, {{0, u"Nobody reads this reply."}, {0, {}}});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->replies.Count() > pending; }, 60000))
        << "the speech's reply is waiting";
    worker->Stop();
    EXPECT_EQ(worker->alive.load(), 0);
    // Signal 0 sends nothing and merely asks whether the process exists. A zombie would still be
    // found, so -1 means that the helper was also reaped.
    EXPECT_EQ(kill(helper, 0), -1) << "the helper has ended";
    worker.reset();
}

TEST_F(AudioThread, AKilledHelperOwesResultOneAndTheNextOpenStartsAFreshOne) {
    AA_Audio_Thread worker(QIV_SPEECH_HELPER);
    OpenSapi5(worker, kVoice, dir / "killed.wav", 22, 1);
    ASSERT_EQ(Replies(worker, 1), (std::vector<Reply>{{Sapi5Open, 1, 0}}));
    const pid_t first = worker.HelperPid();
    std::u16string longText;
    for (int i = 0; i < 400; ++i)
        longText += u"This sentence is spoken again and again into the file. ";
    // About 22000 units, so that the speech is still going on when the file passes the size
    // awaited below.
    Send(worker, Sapi5SpeakToFile, {{0, longText}, {0, {}}});
    // Killed while it speaks: the file has grown past its header.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        std::error_code error;
        // On failure file_size returns the largest value of its type, which is above 4096, so the
        // error has to be tested as well. The error form is used because a throw would end the
        // test.
        return std::filesystem::file_size(dir / "killed.wav", error) > 4096 && !error;
    }, 60000));
    ASSERT_EQ(kill(first, SIGKILL), 0);
    Send(worker, Sapi5Release, {});
    // The speech cut off by the kill and the release sent after it are both still answered, each
    // with result 1. A caller counting replies is not left waiting.
    EXPECT_EQ(Replies(worker, 2), (std::vector<Reply>{{Sapi5SpeakToFile, 1, 1}, {Sapi5Release, 1, 1}}));
    // The next part speaks.
    OpenSapi5(worker, kVoice, dir / "next.wav", 22, 2);
    Send(worker, Sapi5SpeakToFile, {{0, u"The next part."}, {0, {}}});
    Send(worker, Sapi5Release, {});
    EXPECT_EQ(Replies(worker, 3), (std::vector<Reply>{{Sapi5Open, 2, 0}, {Sapi5SpeakToFile, 2, 0}, {Sapi5Release, 2, 0}}));
    // A new process number shows that the open started another helper.
    EXPECT_NE(worker.HelperPid(), first);
    EXPECT_GT(FramesOf(dir / "next.wav"), 0u);
}

TEST_F(AudioThread, AHelperThatStopsAnsweringIsKilledAtTheDeadline) {
    AudioThreadLimits limits;
    // Long enough for an open under the thread checker, short for a test.
    limits.replyWait = std::chrono::milliseconds(10000);
    // With nothing added for the length of the text, replyWait alone sets the deadline.
    limits.perTextUnit = std::chrono::microseconds(0);
    AA_Audio_Thread worker(QIV_SPEECH_HELPER, limits);
    OpenSapi5(worker, kVoice, dir / "hung.wav", 22, 3);
    ASSERT_EQ(Replies(worker, 1), (std::vector<Reply>{{Sapi5Open, 3, 0}}));
    const pid_t helper = worker.HelperPid();
    // SIGSTOP cannot be caught, and the process goes on existing. The missing answer is what gives
    // it away, not an exit.
    ASSERT_EQ(kill(helper, SIGSTOP), 0);
    Send(worker, Sapi5SpeakToFile, {{0, u"Never spoken."}, {0, {}}});
    // The 60 seconds here leave ample room for the worker's own limit of 10 seconds to run out
    // first.
    EXPECT_EQ(Replies(worker, 1, std::chrono::seconds(60)), (std::vector<Reply>{{Sapi5SpeakToFile, 3, 1}}));
    EXPECT_EQ(kill(helper, 0), -1) << "the stopped helper was killed";
}

TEST_F(AudioThread, AHelperSendingGarbageIsEnded) {
    const std::string fake = dir / "fake-helper";
    // `exec` puts sleep in the shell's place under the same process number, so the helper stays
    // alive after its garbage. Its 30 seconds outlast the 20 that the test waits, so a reply in
    // time cannot come from the script ending by itself.
    testsupport::WriteAll(fake, std::string("#!/bin/sh\nprintf 'garbage, not a frame header'\nexec sleep 30\n"));
    // The file is started as a program, so it needs the execute permission.
    chmod(fake.c_str(), 0700);
    AA_Audio_Thread worker(fake);
    OpenSapi5(worker, kVoice, dir / "x.wav", 22, 9);
    EXPECT_EQ(Replies(worker, 1, std::chrono::seconds(20)), (std::vector<Reply>{{Sapi5Open, 9, 1}}));
    // A helper that cannot start fails its open at once.
    AA_Audio_Thread missing(dir / "no-such-helper");
    OpenSapi5(missing, kVoice, dir / "y.wav", 22, 10);
    EXPECT_EQ(Replies(missing, 1, std::chrono::seconds(20)), (std::vector<Reply>{{Sapi5Open, 10, 1}}));
}

TEST_F(AudioThread, FourWorkersAtOnce) {
    std::vector<std::unique_ptr<AA_Audio_Thread>> workers;
    // All four jobs are queued before any reply is read, so the workers can overlap. Waiting
    // inside this loop would run them one after another.
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<AA_Audio_Thread>(QIV_SPEECH_HELPER));
        // Each worker has its own job number, 100 to 103, so a reply that reached the wrong worker
        // would be noticed.
        OpenSapi5(*workers.back(), kVoice, dir / ("w" + std::to_string(i) + ".wav"), 22, 100 + i);
        Send(*workers.back(), Sapi5SpeakToFile, {{0, u"Four voices write four files at the same time."}, {0, {}}});
        Send(*workers.back(), Sapi5Release, {});
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Replies(*workers[size_t(i)], 3),
                  (std::vector<Reply>{{Sapi5Open, 100 + i, 0}, {Sapi5SpeakToFile, 100 + i, 0}, {Sapi5Release, 100 + i, 0}}));
    }
    // The same text in four processes: the same length, give or take the synthesiser's few frames.
    const double frames = FramesOf(dir / "w0.wav");
    EXPECT_GT(frames, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(FramesOf(dir / ("w" + std::to_string(i) + ".wav")), frames, frames * 0.05);
}

// ---- the silence around a part -----------------------------------------------------------------

// Each part spoken through a worker, as the export speaks it (the XML form, volume 100, speed and
// pitch 0, 22050 Hz mono), starts and ends within 20 ms of `espeak-ng -w` speaking its text:
// the speech layer adds no pause of its own around a part.
TEST_F(AudioThread, APartHasTheSilenceOfTheCommandLineAtBothEnds) {
    std::string longEnglish, longRussian;
    while (longEnglish.size() < 2600)
        longEnglish += "The export speaks a long paragraph in several pieces, and only its ends are measured here. ";
    // Counted in bytes: a Cyrillic letter takes two in UTF-8, so twice the limit gives a text of
    // roughly the English one's length.
    while (longRussian.size() < 5200)
        longRussian += "Длинный абзац книги читается по частям, а здесь измеряются только его края. ";
    const struct {
        const char16_t* voice;
        std::string text;  // UTF-8
    } parts[] = {
        {kVoice, "Yes"},
        {kVoice, "Chapter One"},
        {kVoice, "Hello world."},
        {kVoice, "\"Where?\" she asked, and nobody answered her"},
        {kVoice, longEnglish},
        {u"zle/ru", "Да"},
        {u"zle/ru", "Глава первая"},
        {u"zle/ru", "Мороз и солнце; день чудесный!"},
        {u"zle/ru", longRussian},
    };
    AA_Audio_Thread worker(QIV_SPEECH_HELPER);
    int job = 0;
    for (const auto& part : parts) {
        SCOPED_TRACE(part.text.substr(0, 40));
        const std::string ours = dir / ("ours" + std::to_string(job) + ".wav");
        OpenSapi5(worker, part.voice, ours, 22, job);
        Send(worker, Sapi5SetParameters, {{100, {}}, {0, {}}, {0, {}}});
        // The worker takes UTF-16, so the text is properly decoded here, while espeak-ng gets the
        // same UTF-8 bytes from a file.
        Send(worker, Sapi5SpeakToFile, {{0, DecodeUtf8Text(part.text.data(), int(part.text.size())).ToWideString()}, {0, {}}});
        Send(worker, Sapi5Release, {});
        ASSERT_EQ(Replies(worker, 3), (std::vector<Reply>{{Sapi5Open, job, 0}, {Sapi5SpeakToFile, job, 0}, {Sapi5Release, job, 0}}));
        const std::string text = dir / "part.txt";
        const std::string theirs = dir / "espeak.wav";
        // Passing the text through a file keeps its quotes and semicolon away from the shell. Both
        // this file and espeak.wav are used again for the next part.
        testsupport::WriteAll(text, part.text);
        // Narrows the name unit by unit for the command line, which works because voice names here
        // are ASCII.
        const std::string voice(part.voice, part.voice + std::char_traits<char16_t>::length(part.voice));
        ASSERT_EQ(testsupport::Run("espeak-ng -v " + voice + " -w " + testsupport::Quote(theirs) + " -f " +
                                   testsupport::Quote(text)),
                  0);
        const speechsound::SilentEnds a = speechsound::SilenceOf(ours);
        const speechsound::SilentEnds b = speechsound::SilenceOf(theirs);
        // Checked before the comparison, since two negative values could lie within 20 of each
        // other and pass.
        ASSERT_GE(a.lead, 0);
        ASSERT_GE(b.lead, 0);
        EXPECT_NEAR(a.lead, b.lead, 20) << "leading silence (ms)";
        EXPECT_NEAR(a.trail, b.trail, 20) << "trailing silence (ms)";
        ++job;
    }
}

}  // namespace
