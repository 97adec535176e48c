// The part files' format code of the settings dialog's choices.

#include "export/media/audio_settings.h"

#include "platform/speech/wave_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioSettings, FormatCodeOfTheChoice) {
    struct Case {
        int frequencyIndex;  // -1: none chosen
        int channelMode;     // -1: none chosen, 3 mono
        int32_t code;
        int rate;
        int channels;
    } const cases[] = {
        {7, 3, 34, 44100, 1},  {7, 1, 35, 44100, 2}, {-1, -1, 35, 44100, 2}, {-1, 0, 35, 44100, 2}, {-1, 3, 34, 44100, 1},
        {0, 3, 6, 8000, 1},    {8, 3, 38, 48000, 1}, {8, 2, 39, 48000, 2},   {4, -1, 22, 22050, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequencyIndex) + " " + std::to_string(c.channelMode));
        EXPECT_EQ(AudioFormatCodeFor(c.frequencyIndex, c.channelMode), c.code);
        // The part files come out 16-bit in that format.
        platform::WaveFormat format;
        ASSERT_TRUE(platform::WaveFormatOfType(c.code, format));
        EXPECT_EQ(format.bits, 16);
        EXPECT_EQ(format.sampleRate, c.rate);
        EXPECT_EQ(format.channels, c.channels);
    }
    const AudioExportSettings initial;
    EXPECT_EQ(initial.ParallelJobs, 1);
    EXPECT_EQ(initial.AudioFormatCode, 0);
}

}  // namespace
