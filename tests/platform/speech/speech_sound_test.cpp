/*
 * Speaks texts into wave files and measures the sound itself: duration, loudness and base
 * frequency. One test compares a whole page with what the espeak-ng program writes for it, another
 * compares takes that differ in one tag or setting, and the last pins the scales that turn the
 * voice's values into the synthesiser's. Comparisons of sound use tolerances or ratios, while the
 * scales are checked exactly.
 */
#include "platform/speech/speech_voice.h"

#include "platform/native_path.h"

#include "tests/support/speech_output.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

// Throws when no installed voice has the name, so a missing voice ends the test with a clear
// message instead of speaking with another one.
platform::VoiceToken VoiceNamed(const std::u16string& identifier) {
    for (const platform::VoiceToken& t : platform::GetVoiceTokens()) {
        if (t.name == identifier)
            return t;
    }
    throw std::runtime_error("voice not installed");
}

// Speaks a text into a 22050 Hz 16-bit mono file.
void SpeakToFile(const std::u16string& text, uint32_t flags, const std::string& path, int volume = 100, int rate = 0) {
    platform::SpeechVoice voice;
    platform::SpeechFileStream stream;
    // The stream must be open before the voice speaks into it and is closed only after the speech,
    // when the file is complete.
    stream.Open(path);
    voice.SetVoice(VoiceNamed(u"gmw/en-US"));
    voice.SetAudioOutputStream(&stream);
    voice.SetVolume(volume);
    voice.SetRate(rate);
    // The callers pass no asynchronous flag, so the speech is done when this returns and the
    // stream can be closed.
    voice.Speak(text, flags);
    stream.Close();
}

std::u16string Utf16(const std::string& text) {
    return platform::FromNativePath(text);
}

// More than 60 seconds of sound are required so that lost or doubled stretches between chunks
// would add up; the length may differ by 3 percent and the loudness by 10.
TEST(SpeechSound, APageLastsAsLongAsTheSynthesisersOwnWaveOutput) {
    TempDir dir;
    const std::string page = std::string(QIV_TEST_DATA) + "/page-en.txt";
    SpeakToFile(Utf16(testsupport::ReadText(page)), 0, dir / "ours.wav");
    ASSERT_EQ(testsupport::Run("espeak-ng -v gmw/en-US -w " + testsupport::Quote(dir / "theirs.wav") + " -f " +
                               testsupport::Quote(page)),
              0);
    const auto m = testsupport::MeasureWaves({dir / "ours.wav", dir / "theirs.wav"});
    EXPECT_GT(m[1].at("seconds"), 60);
    EXPECT_NEAR(m[0].at("seconds"), m[1].at("seconds"), m[1].at("seconds") * 0.03);
    EXPECT_NEAR(m[0].at("rms"), m[1].at("rms"), m[1].at("rms") * 0.1);
}

// Loudness follows the volume, length the rate, pitch the pitch: from the tags where they stand,
// from the voice's settings elsewhere.
TEST(SpeechSound, VolumeRateAndPitchReachTheSound) {
    TempDir dir;
    const std::u16string s = u"Seven silver swans swam slowly south across the summer lake.";
    auto tagged = [&](const std::u16string& open, const std::u16string& close) { return open + s + close; };
    // The volume and rate here are the voice's settings; a tag in the text can set the same
    // quantity, as in "tag-over-setting", where level 100 must win over a setting of 25.
    struct Take {
        std::string name;
        std::u16string text;
        uint32_t flags;
        int volume, rate;
    } takes[] = {
        {"loud", tagged(u"<volume level=\"100\">", u"</volume>"), platform::SVSFIsXML, 100, 0},
        {"half", tagged(u"<volume level=\"50\">", u"</volume>"), platform::SVSFIsXML, 100, 0},
        {"quiet-setting", s, 0, 25, 0},
        {"tag-over-setting", tagged(u"<volume level=\"100\">", u"</volume>"), platform::SVSFIsXML, 25, 0},
        {"slow", tagged(u"<rate absspeed=\"-10\">", u"</rate>"), platform::SVSFIsXML, 100, 0},
        {"normal", s, 0, 100, 0},
        {"fast-setting", s, 0, 100, 10},
        {"low", tagged(u"<pitch absmiddle=\"-10\">", u"</pitch>"), platform::SVSFIsXML, 100, 0},
        {"high", tagged(u"<pitch absmiddle=\"10\">", u"</pitch>"), platform::SVSFIsXML, 100, 0},
    };
    std::vector<std::string> paths;
    for (const Take& t : takes) {
        paths.push_back(dir / (t.name + ".wav"));
        SpeakToFile(t.text, t.flags, paths.back(), t.volume, t.rate);
    }
    const auto all = testsupport::MeasureWaves(paths);
    std::map<std::string, testsupport::WaveMeasures> m;
    // The measures come back in the order of the paths, which is the order of the takes, so the
    // index joins name and result.
    for (size_t i = 0; i < paths.size(); ++i)
        m[takes[i].name] = all[i];
    // Loudness is linear in the volume: level 50 gives about half the RMS of level 100, and a
    // setting of 25 about a quarter.
    EXPECT_NEAR(m["half"]["rms"] / m["loud"]["rms"], 0.5, 0.1);
    EXPECT_NEAR(m["quiet-setting"]["rms"] / m["loud"]["rms"], 0.25, 0.1);
    EXPECT_NEAR(m["tag-over-setting"]["rms"], m["loud"]["rms"], m["loud"]["rms"] * 0.1);
    // The rates alone would give 175 / 80 = 2.19 here and 175 / 525 = 0.33 below; the bounds leave
    // room around both.
    EXPECT_GT(m["slow"]["seconds"] / m["normal"]["seconds"], 1.6) << "80 against 175 words a minute";
    EXPECT_LT(m["fast-setting"]["seconds"] / m["normal"]["seconds"], 0.55) << "525 against 175 words a minute";
    EXPECT_GT(m["high"]["f0"], m["normal"]["f0"] * 1.2);
    EXPECT_LT(m["low"]["f0"], m["normal"]["f0"] / 1.2);
}

// Rates grow geometrically on each side of 0, so the middle of each half is a geometric mean.
// Pitch is linear, 50 + 5 * 7 = 85. Values outside a scale are clamped: a rate of 99 gives the 525
// of 10, and a volume of -3 gives 0.
TEST(SpeechScales, TheSynthesisersValues) {
    EXPECT_EQ(platform::EspeakRate(-10), 80);
    EXPECT_EQ(platform::EspeakRate(0), 175);
    EXPECT_EQ(platform::EspeakRate(10), 525);
    EXPECT_EQ(platform::EspeakRate(5), 303);   // 175 * 3^0.5
    EXPECT_EQ(platform::EspeakRate(-5), 118);  // 175 * (80/175)^0.5
    EXPECT_EQ(platform::EspeakRate(99), 525);
    EXPECT_EQ(platform::EspeakPitch(-10), 0);
    EXPECT_EQ(platform::EspeakPitch(0), 50);
    EXPECT_EQ(platform::EspeakPitch(7), 85);
    EXPECT_EQ(platform::EspeakVolume(60), 60);
    EXPECT_EQ(platform::EspeakVolume(-3), 0);
}

}  // namespace
