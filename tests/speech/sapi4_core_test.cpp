// The older speech context over our synthesis core, the program's one engine.
#include "speech/sapi4.h"

#include "platform/native_path.h"
#include "speech/speech_lock.h"
#include "tests/support/speech_output.h"
#include "tests/support/test_files.h"

#include "speech_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

namespace {

using testsupport::AlsaTestOutput;
using testsupport::TempDir;

struct Heard {
    std::vector<int64_t> positions;
    std::vector<uint32_t> offsets;
    std::vector<pid_t> threads;
    int done = 0;
    int stopAfter = 0;
    QivSAPI4* context = nullptr;
    static void OnWord(void* self, uint32_t offset, int64_t position) {
        auto* h = static_cast<Heard*>(self);
        h->positions.push_back(position);
        h->offsets.push_back(offset);
        h->threads.push_back(gettid());
        if (h->stopAfter > 0 && int(h->positions.size()) == h->stopAfter)
            h->context->Stop();
    }
    static void OnDone(void* self) {
        auto* h = static_cast<Heard*>(self);
        ++h->done;
        h->threads.push_back(gettid());
    }
    void Attach(QivSAPI4& c) {
        context = &c;
        c.userValue = this;
        c.wordCallback = &Heard::OnWord;
        c.doneCallback = &Heard::OnDone;
    }
};

// One item per blank-delimited word, its position its index from `first`; the positions of the
// words with a letter or digit.
std::vector<int64_t> AddWords(QivSAPI4& c, std::u16string_view text, int64_t first = 0) {
    std::vector<int64_t> expected;
    for (const TestWord& t : SplitTestWords(text, first)) {
        auto* w = new QivSAPI4_Word(&c);
        w->text = QivWideString(t.text);
        w->position = t.position;
        if (t.counts)
            expected.push_back(t.position);
    }
    return expected;
}

// The name of the voice the synthesiser knows by that identifier.
QivWideString VoiceNamed(const QivSAPI4& c, const char16_t* identifier) {
    for (const QivSAPI4_Voice* v = c.voices.first; v != nullptr; v = v->next) {
        if (v->speaker == QivWideString(identifier))
            return v->name;
    }
    return QivWideString();
}

int32_t OffsetOf(const QivSAPI4& c, int64_t position) {
    for (const QivSAPI4_Word* w = c.words.first; w != nullptr; w = w->next) {
        if (w->position == position)
            return w->byteOffset;
    }
    return -2;
}

// English and Russian to ALSA's file device: each word with a letter or digit is reported once,
// in order, with its position and byte offset, on the owner's thread; one done call.
TEST(Sapi4Core, EveryWordOnceInOrder) {
    TempDir dir;
    AlsaTestOutput alsa{dir / "speech.raw"};
    QivSAPI4 c;
    ASSERT_EQ(c.Open(nullptr, true), 0);
    ASSERT_EQ(c.engines.count, 1);
    const struct {
        const char16_t* voice;
        const std::u16string* text;
    } takes[] = {{u"gmw/en-US", &kEnglish}, {u"zle/ru", &kRussian}};
    for (const auto& t : takes) {
        const QivWideString name = VoiceNamed(c, t.voice);
        ASSERT_FALSE(name.IsEmpty());
        ASSERT_EQ(c.SelectVoice(name), 0);
        Heard h;
        h.Attach(c);
        c.ClearText();
        const std::vector<int64_t> expected = AddWords(c, *t.text, 1000);
        ASSERT_EQ(c.Speak(), 0);
        c.WaitWhileSpeaking();
        EXPECT_TRUE(ReportedInOrder(h.positions, expected));
        for (size_t i = 0; i < h.positions.size(); ++i)
            EXPECT_EQ(int32_t(h.offsets[i]), OffsetOf(c, h.positions[i]));
        EXPECT_EQ(h.done, 1);
        for (pid_t thread : h.threads)
            EXPECT_EQ(thread, gettid());
    }
    EXPECT_FALSE(c.errorFlag);
}

// The limits are the synthesiser's ranges, and its defaults are put back.
TEST(Sapi4Core, LimitsAreTheSynthesisersRanges) {
    AlsaTestOutput none("");
    QivSAPI4 c;
    ASSERT_EQ(c.Open(nullptr, true), 0);
    const QivWideString name = VoiceNamed(c, u"gmw/en-US");
    ASSERT_EQ(c.SelectVoice(name), 0);
    const QivSAPI4_Voice* v = c.voices.first;
    while (v != nullptr && !(v->name == name))
        v = v->next;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lowestSpeed, platform::kSlowestWordsPerMinute);
    EXPECT_EQ(v->highestSpeed, platform::kFastestWordsPerMinute);
    EXPECT_EQ(v->lowestPitch, 0);
    EXPECT_EQ(v->highestPitch, 100);
    EXPECT_EQ(v->speed, 175);
    EXPECT_EQ(v->pitch, 50);
    EXPECT_EQ(v->volume, 100);
}

// Into a file: 22050 Hz mono as soxi reads it, as long as the synthesiser's own tool makes the
// same text within 3 %.
TEST(Sapi4Core, AFileAsLongAsTheSynthesisersOwn) {
    TempDir dir;
    QivSAPI4 c;
    ASSERT_EQ(c.Open(nullptr, true), 0);
    const std::string ours = dir / "ours.wav";
    ASSERT_EQ(c.SelectVoiceToFile(VoiceNamed(c, u"gmw/en-US"), QivWideString(platform::FromNativePath(ours))), 0);
    Heard h;
    h.Attach(c);
    AddWords(c, kEnglish);
    ASSERT_EQ(c.Speak(), 0);
    ASSERT_EQ(c.CloseEngine(), 0);
    EXPECT_EQ(h.done, 1);
    EXPECT_FALSE(h.positions.empty());

    const std::string textPath = dir / "text.txt";
    testsupport::WriteAll(textPath, platform::ToNativePath(c.spokenText.View()));
    const std::string theirs = dir / "theirs.wav";
    ASSERT_EQ(testsupport::Run("espeak-ng -v gmw/en-US -w " + testsupport::Quote(theirs) + " -f " + testsupport::Quote(textPath)), 0);
    std::istringstream soxi(testsupport::CaptureText("soxi -r " + testsupport::Quote(ours) + "; soxi -c " +
                                                    testsupport::Quote(ours) + "; soxi -D " + testsupport::Quote(ours) +
                                                    "; soxi -D " + testsupport::Quote(theirs)));
    int rate = 0, channels = 0;
    double seconds = 0, theirSeconds = 0;
    soxi >> rate >> channels >> seconds >> theirSeconds;
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 1);
    ASSERT_GT(theirSeconds, 1);
    EXPECT_LT(std::abs(seconds - theirSeconds) / theirSeconds, 0.03) << seconds << " s against " << theirSeconds << " s";
}

// While a text speaks (the silent output keeps the pace of speech), another thread takes the
// speech lock within a few milliseconds each time.
TEST(Sapi4Core, TheLockIsFreeWhileSpeaking) {
    AlsaTestOutput none("");
    QivSAPI4 c;
    ASSERT_EQ(c.Open(nullptr, true), 0);
    ASSERT_EQ(c.SelectVoice(VoiceNamed(c, u"gmw/en-US")), 0);
    Heard h;
    h.Attach(c);
    h.stopAfter = 8;
    AddWords(c, u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
    std::atomic<bool> running{true};
    std::atomic<int> takes{0};
    std::atomic<int64_t> longestUs{0};
    std::thread other([&] {
        while (running) {
            const auto start = std::chrono::steady_clock::now();
            {
                Qiv_SAPI_Mutex lock;
                const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
                longestUs = std::max<int64_t>(longestUs, us);
            }
            ++takes;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    ASSERT_EQ(c.Speak(), 0);
    c.WaitWhileSpeaking();
    running = false;
    other.join();
    EXPECT_EQ(h.done, 1);
    EXPECT_EQ(h.positions.size(), 8u);
    EXPECT_GT(takes.load(), 20);
    EXPECT_LT(longestUs.load(), 20000) << "the lock was held while waiting";
}

}  // namespace
