/*
 * Drives whole voices, from listing them to speaking into an ALSA test output, the silent output
 * or wave files. Events reach a handler only while the owning thread processes its messages, so
 * the asynchronous tests speak, pump messages until the events they need have come, and then check
 * what was recorded. Pausing, purging and destroying a voice are each tried in mid-speech. The
 * file tests speak synchronously, where failures come as exceptions.
 */
#include "platform/speech/speech_voice.h"

#include "platform/ui_thread.h"
#include "tests/support/speech_output.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using platform::SpeechEnd;
using platform::VoiceEvent;
using testsupport::AlsaTestOutput;
using testsupport::TempDir;

// The events a voice reported, taken on the thread that made it.
struct Recorder {
    std::vector<VoiceEvent> events;
    std::vector<pid_t> threads;

    // A plain function with a context pointer: `self` is the Recorder that Attach handed over, and
    // it has to stay at that address while events can still arrive.
    static void On(void* self, const VoiceEvent& e) {
        auto* r = static_cast<Recorder*>(self);
        r->events.push_back(e);
        r->threads.push_back(gettid());
    }

    // Counts purged streams as well as finished ones, since both end with the same kind of event.
    int Ends() const {
        int n = 0;
        for (const VoiceEvent& e : events)
            n += e.kind == platform::SVEEndInputStream;
        return n;
    }
    std::vector<int32_t> Words() const {
        std::vector<int32_t> offsets;
        for (const VoiceEvent& e : events) {
            if (e.kind == platform::SVEWordBoundary)
                offsets.push_back(e.characterPosition);
        }
        return offsets;
    }
    // Processes messages until n streams ended; false at the time-out.
    bool PumpUntilEnds(int n, int timeoutMs = 30000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Ends() < n && std::chrono::steady_clock::now() < until) {
            // Waits at most 50 ms at a time, so the deadline is checked again even when no message
            // comes.
            platform::WaitForPendingMessages(50);
            platform::ProcessPendingMessages();
        }
        return Ends() >= n;
    }
    void Attach(platform::SpeechVoice& voice) {
        voice.SetEventHandler(&Recorder::On, this);
        // Names each kind of event the tests look at: the stream's start, its end and the words
        // between.
        voice.SetEventInterests(platform::SVEEndInputStream | platform::SVEWordBoundary | platform::SVEStartInputStream);
    }
};

// Throws when the voice is missing, so no test goes on with a different one.
platform::VoiceToken VoiceNamed(const std::u16string& identifier) {
    for (const platform::VoiceToken& t : platform::GetVoiceTokens()) {
        if (t.name == identifier)
            return t;
    }
    throw std::runtime_error("voice not installed");
}

// Offsets of the tokens of a text with a letter or digit in them.
std::vector<int32_t> WordOffsets(std::u16string_view text) {
    std::vector<int32_t> offsets;
    bool inToken = false;
    bool counts = false;
    size_t start = 0;
    // Runs one step past the end and treats it as a blank, so a token that reaches the end of the
    // text is closed too.
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i] <= u' ';
        if (!blank && !inToken) {
            inToken = true;
            counts = false;
            start = i;
        }
        // Cyrillic letters are tested by range, because iswalnum depends on the locale and may not
        // know them in the plain "C" one.
        if (!blank && (iswalnum(wint_t(text[i])) || (text[i] >= 0x400 && text[i] < 0x500)))
            counts = true;
        if (blank && inToken) {
            inToken = false;
            // A token of punctuation alone, such as a dash between blanks, gets no offset, as no
            // word is expected for it.
            if (counts)
                offsets.push_back(int32_t(start));
        }
    }
    return offsets;
}

TEST(SpeechVoices, TheSynthesisersLanguageVoicesWithTheirAttributes) {
    const std::vector<platform::VoiceToken> voices = platform::GetVoiceTokens();
    ASSERT_GT(voices.size(), 50u);
    const platform::VoiceToken us = VoiceNamed(u"gmw/en-US");
    EXPECT_EQ(us.description, u"English (America)");
    EXPECT_EQ(us.gender, u"Male");
    // The identifier is hexadecimal text without leading zeros: 0x0409 appears as "409".
    EXPECT_EQ(us.language, u"409");
    EXPECT_EQ(VoiceNamed(u"zle/ru").language, u"419");
    EXPECT_EQ(VoiceNamed(u"gmw/en-GB-x-rp").language, u"809");
    EXPECT_EQ(VoiceNamed(u"art/eo").language, u"") << "Esperanto has no Windows identifier";
    for (const platform::VoiceToken& v : voices) {
        EXPECT_FALSE(v.description.empty());
        EXPECT_FALSE(v.name.empty());
    }
}

TEST(SpeechOutputs, DefaultFirstNeverNullAndTheSilentOutputWhenNoneOpens) {
    TempDir dir;
    {
        // The test output holds for its scope, so each block asks for the outputs under its own
        // configuration.
        AlsaTestOutput alsa(dir / "out.raw");
        const auto outputs = platform::GetAudioOutputTokens();
        ASSERT_FALSE(outputs.empty());
        EXPECT_EQ(outputs[0].output.device, "default");
        for (const auto& o : outputs)
            EXPECT_NE(o.output.device, "null");
    }
    {
        AlsaTestOutput none("");
        const auto outputs = platform::GetAudioOutputTokens();
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].output.device, "") << "the silent output";
    }
}

TEST(SpeechVoiceWords, EachTokenOnceInOrderOnTheOwnersThread) {
    TempDir dir;
    AlsaTestOutput alsa(dir / "out.raw");
    // Holds the awkward tokens: quotes and guillemets at words, a dash that joins two words into
    // one token, a dash alone, and numbers that are spoken as several words but must be reported
    // once.
    const std::u16string text =
        u"\"Hello,\" she said\u2014in 1999, at 10:30\u2026 Then: \u00ABwhat\u00BB? It's 3.14 \u2013 roughly.";
    for (bool xml : {false, true}) {
        platform::SpeechVoice voice;
        Recorder r;
        r.Attach(voice);
        voice.SetVoice(VoiceNamed(u"gmw/en-US"));
        voice.Speak(text, platform::SVSFlagsAsync | (xml ? platform::SVSFIsXML : 0));
        ASSERT_TRUE(r.PumpUntilEnds(1));
        EXPECT_EQ(r.Words(), WordOffsets(text)) << (xml ? "xml" : "plain");
        // The start event must come before any word, and the last event must be the end of a
        // stream that ran to its finish.
        EXPECT_EQ(r.events.front().kind, platform::SVEStartInputStream);
        EXPECT_EQ(r.events.back().end, SpeechEnd::kFinished);
        // Word and stream events must all arrive on the thread that made the voice, whatever
        // thread speaks.
        for (pid_t t : r.threads)
            EXPECT_EQ(t, gettid());
    }
    // The device's file holds raw samples with no header, so the rate has to be given here.
    EXPECT_GT(testsupport::MeasureWave(dir / "out.raw", 22050)["rms"], 0.01) << "the device got speech";
}

// A pause stops the sound and holds the word reports until the voice resumes.
TEST(SpeechVoicePause, HoldsEventsUntilResume) {
    AlsaTestOutput none("");
    platform::SpeechVoice voice;
    Recorder r;
    r.Attach(voice);
    voice.Speak(u"one two three four five six seven eight", platform::SVSFlagsAsync);
    // Waits for two words, so the pause falls in the middle of the speech and not before it began.
    while (r.Words().size() < 2) {
        platform::WaitForPendingMessages(10);
        platform::ProcessPendingMessages();
    }
    voice.Pause();
    // Takes in what was posted before the pause, so that the count below starts from a settled
    // state.
    platform::ProcessPendingMessages();
    const size_t held = r.events.size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < until) {
        platform::WaitForPendingMessages(20);
        platform::ProcessPendingMessages();
    }
    EXPECT_LE(r.events.size(), held + 1) << "at most a report already on its way";
    voice.Resume();
    ASSERT_TRUE(r.PumpUntilEnds(1));
    // Eight words in all: the pause delayed reports but lost or repeated none.
    EXPECT_EQ(r.Words().size(), 8u);
}

TEST(SpeechVoicePurge, EndsTheStreamOnceWithNoWordAfter) {
    AlsaTestOutput none("");
    platform::SpeechVoice voice;
    Recorder r;
    r.Attach(voice);
    voice.Speak(u"one two three four five six seven eight nine ten", platform::SVSFlagsAsync);
    // Still queued when the purge comes. It must get its own end event as well, which is why two
    // ends are expected below.
    voice.Speak(u"a queued second stream", platform::SVSFlagsAsync);
    while (r.Words().size() < 2) {
        platform::WaitForPendingMessages(10);
        platform::ProcessPendingMessages();
    }
    const size_t wordsAtPurge = r.Words().size();
    voice.Purge();
    ASSERT_TRUE(voice.WaitUntilDone(5000));
    // The voice being done does not mean that its events were delivered; the ends still need
    // messages to be processed.
    ASSERT_TRUE(r.PumpUntilEnds(2, 5000));
    // Leaves time for a late word to be posted, which the checks below would then find.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::ProcessPendingMessages();
    EXPECT_EQ(r.Ends(), 2);
    EXPECT_EQ(r.events.back().kind, platform::SVEEndInputStream);
    EXPECT_EQ(r.events.back().end, SpeechEnd::kPurged);
    EXPECT_EQ(r.Words().size(), wordsAtPurge) << "no word reported after the purge";
}

// Destroying a voice that speaks waits for the synthesiser to let go of it; nothing it posted
// runs afterwards.
TEST(SpeechVoiceLife, DestroyedWhileSpeaking) {
    AlsaTestOutput none("");
    // Declared outside the block so that it outlives the voice and can record an event that comes
    // too late.
    Recorder r;
    {
        platform::SpeechVoice voice;
        r.Attach(voice);
        voice.Speak(u"words that are still being spoken when the voice goes", platform::SVSFlagsAsync);
        // Lets the speech get under way without processing messages, so anything posted meanwhile
        // is still waiting when the voice goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::ProcessPendingMessages();
    EXPECT_TRUE(r.events.empty());
}

TEST(SpeechVoiceFile, SynchronousSpeakWritesAndAFailureThrows) {
    TempDir dir;
    platform::SpeechVoice voice;
    platform::SpeechFileStream stream;
    stream.SetFormat(22);
    // A refused format throws and leaves the one set before in place.
    EXPECT_THROW(stream.SetFormat(40), platform::SpeechError);
    EXPECT_THROW(stream.SetFormat(3), platform::SpeechError);
    EXPECT_EQ(stream.Format(), 22);
    stream.Open(dir / "a.wav");
    voice.SetAudioOutputStream(&stream);
    voice.Speak(u"A short line.", 0);
    stream.Close();
    // Closing a stream that is not open is an error, and so is speaking into it.
    EXPECT_THROW(stream.Close(), platform::SpeechError);
    EXPECT_THROW(voice.Speak(u"no file open", 0), platform::SpeechError);
    const auto m = testsupport::MeasureWave(dir / "a.wav");
    EXPECT_EQ(m.at("rate"), 22050);
    EXPECT_GT(m.at("seconds"), 0.5);

    // On Linux this device opens normally but fails each write with "no space left", so the error
    // can only show once the voice speaks.
    stream.Open("/dev/full");
    EXPECT_THROW(voice.Speak(u"A short line.", 0), platform::SpeechError);
    EXPECT_THROW(stream.Close(), platform::SpeechError);
    // Here the directory does not exist, so opening itself fails.
    EXPECT_THROW(stream.Open(dir / "missing/a.wav"), platform::SpeechError);
}

// Two threads with voices of their own write two files at once; each file is what one thread
// alone writes (the synthesiser varies a little from call to call, so durations are compared).
TEST(SpeechVoiceFile, TwoThreadsWriteAtOnce) {
    TempDir dir;
    const std::u16string texts[] = {u"The first thread reads this sentence twice over. The first thread reads this sentence twice over.",
                                    u"\u0412\u0442\u043E\u0440\u043E\u0439 \u043F\u043E\u0442\u043E\u043A \u0447\u0438\u0442\u0430\u0435\u0442 \u044D\u0442\u043E."};
    const std::u16string voices[] = {u"gmw/en-US", u"zle/ru"};
    const int formats[] = {35, 6};
    // Each call makes its own voice and stream, and the threads share only the arrays captured by
    // reference, which they just read. The three synchronous calls follow one another in the same
    // file.
    auto write = [&](int i, const std::string& path) {
        platform::SpeechVoice voice;
        platform::SpeechFileStream stream;
        stream.SetFormat(formats[i]);
        stream.Open(path);
        voice.SetVoice(VoiceNamed(voices[i]));
        voice.SetAudioOutputStream(&stream);
        for (int k = 0; k < 3; ++k)
            voice.Speak(texts[i], 0);
        stream.Close();
    };
    // The files written alone come first, as the measure for those written at the same time.
    write(0, dir / "alone0.wav");
    write(1, dir / "alone1.wav");
    std::thread a(write, 0, dir / "both0.wav");
    std::thread b(write, 1, dir / "both1.wav");
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
        const auto alone = testsupport::MeasureWave(dir / ("alone" + std::to_string(i) + ".wav"));
        const auto both = testsupport::MeasureWave(dir / ("both" + std::to_string(i) + ".wav"));
        EXPECT_NEAR(both.at("seconds"), alone.at("seconds"), alone.at("seconds") * 0.02) << i;
        // The channel count shows that each file kept its own format: the first is stereo, the
        // second mono.
        EXPECT_EQ(both.at("channels"), i == 0 ? 2 : 1);
        EXPECT_GT(both.at("rms"), 0.01);
    }
}

// Without its data the synthesiser is not available: a clear error, and the program lives on.
TEST(SpeechVoiceDeathTest, MissingDataIsAnErrorNotAnExit) {
    // In this style googletest starts the test program afresh for the child, so the synthesiser is
    // not already set up there by an earlier test with its data present.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir empty;
    EXPECT_EXIT(
        {
            setenv("ESPEAK_DATA_PATH", empty.Path().c_str(), 1);
            bool refused = false;
            try {
                // The data path was set to an empty directory just before, so making the voice has
                // to throw; the message must name the synthesiser.
                platform::SpeechVoice voice;
            } catch (const platform::SpeechError& e) {
                refused = std::string(e.what()).find("synthesiser") != std::string::npos;
            }
            bool listed = true;
            try {
                platform::GetVoiceTokens();
            } catch (const platform::SpeechError&) {
                // Listing the voices must fail in the same way rather than return an empty list.
                // The child exits with 0 only if both calls threw, so an exit inside the
                // synthesiser with another code fails the test.
                listed = false;
            }
            std::exit(refused && !listed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
