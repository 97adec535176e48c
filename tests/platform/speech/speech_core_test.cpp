/*
 * Runs speech jobs through the shared core into a sink that only records, to see when a changed
 * volume takes effect. The sink itself changes the control's volume from within a write, so the
 * change falls at a known sample count instead of depending on timing. The loudness of the start
 * is then compared with that of the second half, once for plain text and once for text under a
 * volume tag.
 */
#include "platform/speech/speech_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Keeps what the synthesiser writes; after `changeAt` samples it turns the control's volume down,
// as a user would while the voice speaks.
class RecordingSink : public platform::AudioSink {
public:
    RecordingSink(platform::SpeechControl& control, size_t changeAt) : control_(control), changeAt_(changeAt) {}
    bool Begin(int) override { return true; }
    // Room without limit and a delay of 0 mean that the sink never holds the synthesiser back.
    int64_t Room() override { return INT64_MAX; }
    void WaitRoom(int) override {}
    int64_t Write(const int16_t* s, int64_t n) override {
        samples.insert(samples.end(), s, s + n);
        if (samples.size() >= changeAt_)
            control_.volume = 20;
        return n;
    }
    int64_t Delay() override { return 0; }
    void Drop() override {}
    void SetPaused(bool) override {}
    bool End() override { return true; }
    std::string Error() const override { return {}; }

    std::vector<int16_t> samples;

private:
    // A reference, so the control has to outlive the sink; the test and the job both hold it.
    platform::SpeechControl& control_;
    size_t changeAt_;
};

// Covers the samples from `from` up to but not including `to`; the range must not be empty, as its
// length is the divisor.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// A volume changed while the voice speaks applies from the next chunk on; where a tag sets the
// volume, the tag holds.
TEST(SpeechCore, SettingsChangedWhileSpeakingApplyFromTheNextChunk) {
    platform::SpeechCore& core = platform::SpeechCore::Instance();
    ASSERT_TRUE(core.Available());
    for (bool tagged : {false, true}) {
        auto control = std::make_shared<platform::SpeechControl>();
        auto sink = std::make_shared<RecordingSink>(*control, 5000);
        auto job = std::make_shared<platform::SpeechJob>();
        std::u16string text;
        for (int i = 0; i < 8; ++i)
            text += u"Another short sentence goes by. ";
        job->script = tagged ? platform::ReadSpeechXml(u"<volume level=\"100\">" + text + u"</volume>", nullptr, nullptr)
                             : platform::ReadSpeechPlain(text);
        job->voice = "en";
        job->sink = sink;
        job->control = control;
        // A sentence with its blank has 32 characters, so a limit of 40 fits one but not two, and
        // chunk ends come often enough for the change to show.
        core.SetChunkLimit(40);
        core.Submit(job);
        ASSERT_TRUE(core.WaitUntilDone(*job, 30000));
        // The core is one instance for the whole process, so the small limit must not stay behind
        // for the next job.
        core.SetChunkLimit(2000);
        EXPECT_EQ(job->result, platform::SpeechEnd::kFinished);
        const std::vector<int16_t>& s = sink->samples;
        // With more than 100000 samples the second half starts after 50000, clear of both the
        // first window and the change at 5000.
        ASSERT_GT(s.size(), 100000u);
        const double first = Rms(s, 0, 20000);
        const double later = Rms(s, s.size() / 2, s.size());
        if (tagged)
            EXPECT_GT(later, 0.6 * first);
        else
            EXPECT_LT(later, 0.35 * first);
    }
}

}  // namespace
