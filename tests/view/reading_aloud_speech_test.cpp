// Reading aloud through the real speech contexts into ALSA's file device: the synthesiser's word
// events select the paragraph's words in order, each once, and the sound holds speech.

#include "aloud_fixture.h"

#include "platform/thread_messages.h"
#include "platform/ui_thread.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"
#include "tests/support/speech_output.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace aloud_fixture;

constexpr int kRawRate = 22050;  // the synthesiser's rate, one channel

int32_t VoiceIndexOf(const QivSAPI5& c, std::u16string_view name) {
    for (const QivSAPI5_Voice* v = c.voices.first; v; v = v->next)
        if (v->name.View() == name) return v->index;
    return -1;
}

// Forwards the context's callbacks to reading aloud and notes the selection after each word.
struct Follower {
    AloudRig* rig = nullptr;
    std::vector<int64_t> selected;

    static void OnWord(void* self, int64_t position) {
        auto* f = static_cast<Follower*>(self);
        ReadingAloud::WordCallback(&f->rig->aloud, position);
        const QivRenderParag& e = f->rig->book.engine;
        f->selected.push_back(e.rangeFirst && e.rangeLast ? int64_t(e.rangeFirst->start) : -1);
    }
    static void OnDone(void* self) { ReadingAloud::DoneCallback(&static_cast<Follower*>(self)->rig->aloud); }
};

QivWideString OlderVoiceNamed(const QivSAPI4& c, std::u16string_view identifier) {
    for (const QivSAPI4_Voice* v = c.voices.first; v; v = v->next)
        if (v->speaker.View() == identifier) return v->name;
    return QivWideString();
}

// Through either interface's context, set as reading aloud's own.
TEST(ReadingAloudSpeech, WordsOfAParagraphSelectedInOrder) {
    if (!std::filesystem::exists("/usr/share/alsa/alsa.conf"))
        GTEST_SKIP() << "ALSA's configuration is not installed";
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "older interface" : "newer interface");
        testsupport::TempDir dir;
        const std::string raw = dir / "speech.raw";
        testsupport::AlsaTestOutput alsa(raw);
        QivSAPI5 sapi5;
        QivSAPI4 sapi4;
        const int32_t voice = sapi5.Open(nullptr) == 0 ? VoiceIndexOf(sapi5, u"gmw/en-US") : -1;
        if (voice < 0 || sapi5.outputs.first == nullptr)
            GTEST_SKIP() << "espeak-ng or its English voice is not installed";
        ASSERT_EQ(sapi4.Open(nullptr, true), 0);

        const std::u16string text = u"The quick brown fox jumps over the lazy dog";
        AloudRig rig(Paragraphs({text, u"end"}));
        Follower follower{&rig, {}};
        Sapi5ReadingContext newerContext(sapi5);
        Sapi4ReadingContext olderContext(sapi4);
        if (older) {
            rig.options.Sapi4Volume = 100;  // a bare settings record holds 0
            rig.options.Sapi4Speed = 175;
            rig.options.Sapi4Pitch = 50;
            rig.aloud.older = &olderContext;
            rig.aloud.selection.olderVoiceName = OlderVoiceNamed(sapi4, u"gmw/en-US");
            rig.aloud.selection.olderVoice = 0;
            sapi4.userValue = &follower;
            sapi4.wordCallback = [](void* self, uint32_t, int64_t position) { Follower::OnWord(self, position); };
            sapi4.doneCallback = &Follower::OnDone;
        } else {
            rig.options.Sapi5Volume = 100;
            rig.aloud.newer = &newerContext;
            rig.aloud.selection.newerVoice = voice;
            rig.aloud.selection.newerOutput = sapi5.outputs.first->index;
            sapi5.userValue = &follower;
            sapi5.wordCallback = &Follower::OnWord;
            sapi5.doneCallback = &Follower::OnDone;
        }

        std::vector<int64_t> expected;  // the paragraph's words, a word in pieces once
        for (QivRenderLineObject* l : render_fixture::AllLines(rig.book.engine))
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next)
                if (w->start < rig.book.ParagraphStart(1) && (expected.empty() || int64_t(w->start) != expected.back()))
                    expected.push_back(int64_t(w->start));
        ASSERT_EQ(expected.size(), 9u);

        rig.aloud.StartSpeech();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (rig.aloud.IsOn() && std::chrono::steady_clock::now() < until) {
            platform::WaitForPendingMessages(10);
            platform::ProcessPendingMessages();
        }
        ASSERT_FALSE(rig.aloud.IsOn()) << "reading did not reach the end";
        std::vector<int64_t> firstPart(follower.selected.begin(),
                                       follower.selected.begin() + std::min(follower.selected.size(), expected.size()));
        EXPECT_EQ(firstPart, expected);
        EXPECT_EQ(follower.selected.size(), expected.size() + 1) << "and the one word of the second paragraph";
        EXPECT_EQ(rig.options.Scrolling, 0);
        sapi5.doneCallback = nullptr;
        sapi5.wordCallback = nullptr;
        sapi4.doneCallback = nullptr;
        sapi4.wordCallback = nullptr;
        sapi4.CloseEngine();

        const testsupport::WaveMeasures m = testsupport::MeasureWave(raw, kRawRate);
        EXPECT_GT(m.at("seconds"), 1.0);
        EXPECT_GT(m.at("rms"), 0.01) << "speech, not silence";
    }
}

}  // namespace
