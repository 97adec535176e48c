#include "speech/sapi5.h"

#include "platform/speech/speech_core.h"
#include "platform/ui_thread.h"
#include "speech/speech_lock.h"
#include "tests/support/speech_output.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include "speech_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::AlsaTestOutput;
using testsupport::TempDir;

// One item per blank-delimited word, its position its index; the positions of the words with a
// letter or digit.
std::vector<int64_t> AddWords(QivSAPI5& c, std::u16string_view text, int64_t first = 0) {
    std::vector<int64_t> expected;
    for (const TestWord& t : SplitTestWords(text, first)) {
        auto* w = new QivSAPI5_Word(&c);
        w->text = QivWideString(t.text);
        w->position = t.position;
        w->volume = c.volume;
        w->rate = c.rate;
        w->pitch = c.pitch;
        if (t.counts)
            expected.push_back(t.position);
    }
    return expected;
}

// An opened context whose first output, ALSA's "default", writes into a raw file.
class Sapi5ToAFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(c.Open(nullptr), 0); }

    TempDir dir;
    AlsaTestOutput alsa{dir / "speech.raw"};
    QivSAPI5 c;
};

// English and Russian sentences, as XML and as plain text, whole and in tiny chunks: each word
// with a letter or digit is reported once, in order, with its position, on the owner's thread.
TEST_F(Sapi5ToAFile, EveryWordOnceInOrder) {
    struct Take {
        const char16_t* voice;
        const std::u16string* text;
    } takes[] = {{u"gmw/en-US", &kEnglish}, {u"zle/ru", &kRussian}};
    for (size_t chunk : {size_t(2000), size_t(6)}) {
        platform::SpeechCore::Instance().SetChunkLimit(chunk);
        for (const Take& t : takes) {
            for (bool xml : {true, false}) {
                ASSERT_EQ(c.SelectVoice(VoiceIndex(c, t.voice), 0), 0);
                Listener l;
                l.Attach(c);
                c.xmlMode = xml;
                c.ClearText();
                const std::vector<int64_t> expected = AddWords(c, *t.text, 1000);
                ASSERT_EQ(c.Speak(), 0);
                EXPECT_TRUE(c.speaking);
                c.WaitWhileSpeaking();
                EXPECT_TRUE(ReportedInOrder(l.words, expected)) << "chunk " << chunk << (xml ? " xml" : " plain");
                EXPECT_EQ(l.done, 1);
                for (pid_t thread : l.threads)
                    EXPECT_EQ(thread, gettid());
            }
        }
    }
    platform::SpeechCore::Instance().SetChunkLimit(2000);
    EXPECT_FALSE(c.errorFlag);
}

// Stopped after the third word: one done call, and nothing after it.
TEST(Sapi5Speak, StopAfterTheThirdWord) {
    AlsaTestOutput none("");  // the silent output keeps the pace of speech
    QivSAPI5 c;
    ASSERT_EQ(c.Open(nullptr), 0);
    ASSERT_EQ(c.SelectVoice(VoiceIndex(c, u"gmw/en-US"), 0), 0);
    Listener l;
    l.Attach(c);
    l.stopAfter = 3;
    AddWords(c, u"one two three four five six seven eight nine ten eleven twelve");
    ASSERT_EQ(c.Speak(), 0);
    c.WaitWhileSpeaking();
    Pump(500);
    EXPECT_EQ(l.done, 1);
    EXPECT_EQ(l.words, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(c.Stop(), 0) << "nothing to stop";
}

// Output modes: 0 speaks to the speakers and returns at once; 1 writes the file and returns when
// it is written; 2 speaks asynchronously and waits. The done call comes from the message loop in
// every mode.
TEST_F(Sapi5ToAFile, OutputModes) {
    Listener l;
    l.Attach(c);
    const int32_t voice = VoiceIndex(c, u"gmw/en-US");
    for (int mode : {1, 2}) {
        const std::string path = dir / ("mode" + std::to_string(mode) + ".wav");
        ASSERT_EQ(c.SelectVoiceToFile(voice, 22, testsupport::WidePath(path)), 0);
        EXPECT_EQ(c.outputMode, 1);
        c.outputMode = mode;
        c.ClearText();
        AddWords(c, u"A sentence written into a file.");
        const int before = l.done;
        ASSERT_EQ(c.Speak(), 0);
        EXPECT_FALSE(c.speaking) << "only the speakers set the flag";
        EXPECT_EQ(l.done, before) << "the end comes as a message";
        Pump(100);
        EXPECT_EQ(l.done, before + 1);
        EXPECT_EQ(c.EndOutput(), 0);
        EXPECT_FALSE(c.fileOpen);
        EXPECT_GT(testsupport::MeasureWave(path).at("seconds"), 1.0);
    }
    ASSERT_EQ(c.SelectVoice(voice, 0), 0);
    c.ClearText();
    AddWords(c, u"Now to the speakers.");
    ASSERT_EQ(c.Speak(), 0);
    EXPECT_TRUE(c.speaking);
    EXPECT_EQ(c.EndOutput(), 0) << "no file: it waits";
    EXPECT_FALSE(c.speaking);
    EXPECT_EQ(l.done, 3);
    c.outputMode = 7;
    EXPECT_EQ(c.Speak(), 0) << "an unknown mode speaks nothing";
    EXPECT_FALSE(c.errorFlag);
}

// A megabyte of text spoken for 20 seconds, then stopped: the heap stays flat while it speaks,
// and every word is reported in order.
TEST(Sapi5Speak, AMegabyteStoppedAfterTwentySeconds) {
    AlsaTestOutput alsa("/dev/null");
    QivSAPI5 c;
    ASSERT_EQ(c.Open(nullptr), 0);
    ASSERT_EQ(c.SelectVoice(VoiceIndex(c, u"gmw/en-US"), 0), 0);
    Listener l;
    l.Attach(c);
    const std::u16string words[] = {u"the", u"reader", u"turned", u"another", u"page", u"of", u"a", u"long",
                                    u"book", u"about", u"rivers", u"and", u"17", u"ships", u"\u00E9t\u00E9", u"quietly"};
    std::u16string text;
    for (size_t i = 0; text.size() < 1000000; i = (i * 7 + 3) % 16)
        text += words[i] + u" ";
    AddWords(c, text);
    ASSERT_EQ(c.Speak(), 0);
    Pump(5000);
    const size_t heapAt5 = testsupport::LiveHeapBytes();
    const size_t wordsAt5 = l.words.size();
    Pump(15000);
    const size_t heapAt20 = testsupport::LiveHeapBytes();
    EXPECT_EQ(c.Stop(), 0);
    c.WaitWhileSpeaking();
    Pump(300);
    EXPECT_EQ(l.done, 1);
    EXPECT_GT(l.words.size(), wordsAt5 + 100) << "it went on speaking";
    for (size_t i = 0; i < l.words.size(); ++i)
        ASSERT_EQ(l.words[i], int64_t(i));
    EXPECT_LT(double(heapAt20), double(heapAt5) + 4e6) << heapAt5 << " then " << heapAt20;
}

struct Chain {
    QivSAPI5* context;
    int parts = 0;
    std::vector<int64_t> words;
};

// A done callback that speaks the next part, under the speech lock that the waiting thread holds
// too, proceeds without blocking.
TEST_F(Sapi5ToAFile, ADoneCallbackSpeaksAgainUnderTheLock) {
    ASSERT_EQ(c.SelectVoice(VoiceIndex(c, u"gmw/en-US"), 0), 0);
    Chain chain{&c, 0, {}};
    c.userValue = &chain;
    c.wordCallback = [](void* u, int64_t p) { static_cast<Chain*>(u)->words.push_back(p); };
    c.doneCallback = [](void* u) {
        auto* ch = static_cast<Chain*>(u);
        Qiv_SAPI_Mutex lock;
        if (++ch->parts == 3)
            return;
        ch->context->ClearText();
        AddWords(*ch->context, u"and one more part", ch->parts * 10);
        EXPECT_EQ(ch->context->Speak(), 0);
    };
    AddWords(c, u"the first part");
    {
        Qiv_SAPI_Mutex lock;
        ASSERT_EQ(c.Speak(), 0);
        while (chain.parts < 3)
            c.PumpMessages();
    }
    EXPECT_EQ(chain.words, (std::vector<int64_t>{0, 1, 2, 10, 11, 12, 13, 20, 21, 22, 23}));
}

// Two threads with contexts of their own write whole files at once; each thread gets only its
// own callbacks.
TEST(Sapi5Speak, TwoThreadsWriteFilesAtOnce) {
    TempDir dir;
    auto work = [&](int i, std::vector<pid_t>* threads, bool* ok) {
        QivSAPI5 c;
        Listener l;
        l.Attach(c);
        *ok = c.Open(nullptr) == 0 &&
              c.SelectVoiceToFile(VoiceIndex(c, i == 0 ? u"gmw/en-US" : u"zle/ru"), 35, testsupport::WidePath(dir / ("t" + std::to_string(i) + ".wav"))) == 0;
        for (int k = 0; k < 4 && *ok; ++k) {
            c.ClearText();
            AddWords(c, i == 0 ? kEnglish : kRussian);
            *ok = c.Speak() == 0;
            c.PumpMessages();
        }
        *ok = *ok && c.EndOutput() == 0 && l.done == 4 && !l.words.empty();
        *threads = l.threads;
        threads->push_back(gettid());
    };
    std::vector<pid_t> threads[2];
    bool ok[2] = {false, false};
    std::thread a(work, 0, &threads[0], &ok[0]);
    std::thread b(work, 1, &threads[1], &ok[1]);
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ok[i]);
        for (pid_t t : threads[i])
            EXPECT_EQ(t, threads[i].back()) << "a callback on another thread";
        EXPECT_GT(testsupport::MeasureWave(dir / ("t" + std::to_string(i) + ".wav")).at("seconds"), 10);
    }
}

TEST_F(Sapi5ToAFile, RefusalsAndFailures) {
    QivSAPI5 closed;
    EXPECT_EQ(closed.Stop(), 1);
    EXPECT_FALSE(closed.errorFlag) << "a refused stop sets no flag";
    struct Call {
        const char* name;
        uint8_t (*call)(QivSAPI5&);
    } calls[] = {
        {"Speak", [](QivSAPI5& c) { return c.Speak(); }},
        {"SelectVoice", [](QivSAPI5& c) { return c.SelectVoice(0, 0); }},
        {"SelectVoiceToFile", [](QivSAPI5& c) { return c.SelectVoiceToFile(0, 22, QivWideString(u"/tmp/x.wav")); }},
        {"EndOutput", [](QivSAPI5& c) { return c.EndOutput(); }},
        {"SetParameters", [](QivSAPI5& c) { return c.SetParameters(100, 0, 0); }},
    };
    for (const Call& call : calls) {
        QivSAPI5 unopened;
        EXPECT_EQ(call.call(unopened), 1) << call.name;
        EXPECT_TRUE(unopened.errorFlag) << call.name;
    }
    closed.WaitWhileSpeaking();

    EXPECT_GT(c.voices.count, 50);
    EXPECT_EQ(c.Speak(), 1) << "an empty word list";
    EXPECT_TRUE(c.errorFlag);

    QivSAPI5 d;
    ASSERT_EQ(d.Open(nullptr), 0);
    EXPECT_EQ(d.SetParameters(101, 0, 0), 1);
    EXPECT_EQ(d.volume, 101) << "the values are kept";
    EXPECT_EQ(d.SetParameters(50, 11, 0), 1);
    EXPECT_EQ(d.SetParameters(50, -10, 10), 0);
    EXPECT_EQ(d.SelectVoiceToFile(0, 3, QivWideString(u"/tmp/never.wav")), 1) << "a format we cannot write";
    EXPECT_EQ(d.SelectVoiceToFile(0, 22, testsupport::WidePath(dir / "no/such/folder.wav")), 1);

    // A failed write makes Speak fail; the end of the stream is still reported once.
    QivSAPI5 full;
    Listener l;
    l.Attach(full);
    ASSERT_EQ(full.Open(nullptr), 0);
    ASSERT_EQ(full.SelectVoiceToFile(0, 22, QivWideString(u"/dev/full")), 0);
    AddWords(full, kEnglish);
    EXPECT_EQ(full.Speak(), 1);
    EXPECT_TRUE(full.errorFlag);
    Pump(100);
    EXPECT_EQ(l.done, 1);
    EXPECT_EQ(full.EndOutput(), 1);
}

// Selecting an output index that is not listed keeps the current output and still selects the
// voice; two contexts with two files each close their own.
TEST_F(Sapi5ToAFile, SelectionAndTwoFiles) {
    EXPECT_EQ(c.SelectVoice(VoiceIndex(c, u"zle/ru"), 999), 0);
    EXPECT_EQ(c.SelectVoice(9999, 999), 0) << "unlisted indexes are no failure";
    AddWords(c, u"\u0434\u0430");
    ASSERT_EQ(c.Speak(), 0);
    c.WaitWhileSpeaking();
    EXPECT_GT(testsupport::ReadAll(dir / "speech.raw").size(), 1000u) << "spoken to the first output";

    QivSAPI5 a, b;
    ASSERT_EQ(a.Open(nullptr), 0);
    ASSERT_EQ(b.Open(nullptr), 0);
    ASSERT_EQ(a.SelectVoiceToFile(0, -1, testsupport::WidePath(dir / "a.wav")), 0);
    ASSERT_EQ(b.SelectVoiceToFile(0, 4, testsupport::WidePath(dir / "b.wav")), 0);
    AddWords(a, u"first");
    AddWords(b, u"second");
    ASSERT_EQ(a.Speak(), 0);
    ASSERT_EQ(a.EndOutput(), 0);
    EXPECT_TRUE(b.fileOpen);
    ASSERT_EQ(b.Speak(), 0);
    ASSERT_EQ(b.EndOutput(), 0);
    const auto m = testsupport::MeasureWaves({dir / "a.wav", dir / "b.wav"});
    EXPECT_EQ(m[0].at("rate"), 22050);
    EXPECT_EQ(m[1].at("rate"), 8000);
}

// The voices as the context lists them: the language's name from the "Language" attribute.
TEST_F(Sapi5ToAFile, VoicesAndOutputsListed) {
    int count = 0;
    for (const QivSAPI5_Voice* v = c.voices.first; v != nullptr; v = v->next, ++count) {
        EXPECT_EQ(v->index, count);
        if (v->name == QivWideString(u"gmw/en-US")) {
            EXPECT_EQ(v->description, QivWideString(u"English (America)"));
            EXPECT_EQ(v->language, QivWideString(u"English (United States)"));
            EXPECT_EQ(v->gender, QivWideString(u"Male"));
        }
        if (v->name == QivWideString(u"art/eo")) {
            EXPECT_TRUE(v->language.IsEmpty());
        }
    }
    EXPECT_EQ(count, c.voices.count);
    ASSERT_NE(c.outputs.first, nullptr);
    EXPECT_EQ(c.outputs.first->index, 0);
    c.ReleaseAll();
    EXPECT_EQ(c.voices.count, 0);
    EXPECT_EQ(c.outputs.first, nullptr);
    EXPECT_EQ(c.voiceObject, nullptr);
}

// Without the synthesiser's data: Open fails with the error flag and empty lists, and the
// program lives on.
TEST(Sapi5ContextDeathTest, OpenWithoutSpeechData) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir empty;
    EXPECT_EXIT(
        {
            setenv("ESPEAK_DATA_PATH", empty.Path().c_str(), 1);
            QivSAPI5 c;
            const bool failed = c.Open(nullptr) == 1 && c.errorFlag && c.voices.first == nullptr &&
                                c.outputs.first == nullptr && c.SelectVoice(0, 0) == 1;
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
