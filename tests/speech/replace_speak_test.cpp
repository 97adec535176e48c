// Runs of a book rewritten by a dictionary and spoken: the word reports hand back the runs'
// positions, in order, and none for a run the dictionary removed.

#include "speech/replace.h"
#include "speech/sapi5.h"

#include "replace_fixture.h"
#include "speech_fixture.h"
#include "tests/support/speech_output.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

// The segments of the text to speak as the context's word list, as reading aloud adds them.
void AddSegments(QivSAPI5& c, const QivReplace& r) {
    for (const Segment& s : Segments(r)) {
        auto* w = new QivSAPI5_Word(&c);
        w->text = QivWideString(s.text);
        w->position = s.position;
        w->volume = c.volume;
        w->rate = c.rate;
        w->pitch = c.pitch;
    }
}

TEST(ReplaceSpeak, WordReportsGiveTheRunsPositions) {
    testsupport::TempDir dir;
    testsupport::AlsaTestOutput alsa(dir / "speech.raw");
    QivSAPI5 c;
    ASSERT_EQ(c.Open(nullptr), 0);
    ASSERT_EQ(c.SelectVoice(VoiceIndex(c, u"gmw/en-US"), 0), 0);
    QivReplace r;
    DictOfLines(r, {u"Dr.=Doctor", u"(sic)="});
    const int64_t far = int64_t(3) << 33;  // positions past 32 bits
    AddRuns(r, {{u"Dr.", far + 100}, {u"Watson", far + 104}, {u"(sic)", far + 111}, {u"arrived", far + 117}, {u"late.", far + 125}});
    r.ApplyDictionaries();
    ASSERT_EQ(Segments(r), (std::vector<Segment>{{far + 100, u"Doctor"}, {far + 104, u"Watson"}, {far + 117, u"arrived"}, {far + 125, u"late."}}));
    for (bool xml : {true, false}) {
        c.xmlMode = xml;
        c.ClearText();
        AddSegments(c, r);
        Listener l;
        l.Attach(c);
        ASSERT_EQ(c.Speak(), 0);
        c.WaitWhileSpeaking();
        EXPECT_EQ(l.words, (std::vector<int64_t>{far + 100, far + 104, far + 117, far + 125})) << (xml ? "xml" : "plain");
        EXPECT_EQ(l.done, 1);
    }
    r.ClearText();
    EXPECT_GT(testsupport::MeasureWave(dir / "speech.raw", 22050).at("rms"), 0.01) << "speech reached the device";
}

}  // namespace
