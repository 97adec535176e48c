#pragma once
// Sound like the speech workers write, for the MP3 tests of the export: the spoken word of
// tests/export/media/data/espeak.wav (22050 Hz mono), at a loudness and with a pause after it that
// change from part to part, so that parts differ and the encoder meets words, quiet and silence.
// And the silence at the ends of a spoken part.

#include "export/media/wav_file.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace speechsound {

// A 16-bit wave file's samples; empty when it cannot be read.
inline std::vector<int16_t> ReadSamples(const std::string& path) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    std::vector<int16_t> samples;
    if (wav.handle != platform::kInvalidHandle && wav.ReadHeader() && wav.SixteenBit()) {
        samples.resize(size_t(wav.FrameCount()) * size_t(wav.Channels()));
        if (!samples.empty() && !wav.ReadSamples(samples.data(), 0, wav.FrameCount()))
            samples.clear();
    }
    return samples;
}

// The word of the export tests' data/espeak.wav.
inline const std::vector<int16_t>& Word() {
    static const std::vector<int16_t> word = ReadSamples(QIV_SOURCE_DIR "/tests/export/media/data/espeak.wav");
    return word;
}

// Part n's sound, mono or with both channels alike: the word at a loudness of 30 % to 120 %,
// then 0 to 0.4 s of silence.
inline std::vector<int16_t> Part(int n, int channels = 1) {
    const std::vector<int16_t>& word = Word();
    const int percent = 30 + (n * 37) % 91;
    const size_t pause = size_t((n * 7) % 5) * 2205;
    std::vector<int16_t> values;
    values.reserve((word.size() + pause) * size_t(channels));
    for (int16_t s : word) {
        for (int c = 0; c < channels; ++c)
            values.push_back(int16_t(std::clamp(int(s) * percent / 100, -32768, 32767)));
    }
    values.resize(values.size() + pause * size_t(channels), 0);
    return values;
}

// Writes values (frames x channels) as a 16-bit wave file.
inline void WriteWav(const std::string& path, const std::vector<int16_t>& values, uint32_t rate, int channels) {
    QivWav wav;
    wav.handle = platform::CreateFileTruncating(path);
    ASSERT_NE(wav.handle, platform::kInvalidHandle) << path;
    ASSERT_TRUE(wav.WriteHeaderPlaceholder());
    const int64_t bytes = int64_t(values.size() * 2);
    ASSERT_EQ(platform::WriteFile(wav.handle, values.data(), bytes), bytes);
    ASSERT_TRUE(wav.WriteHeader(uint32_t(values.size() / size_t(channels)), rate, channels == 2));
}

// The silence before the first and after the last sound of a mono wave file, in milliseconds
// (-1 when the file cannot be read or holds no sound). Sound is a sample above 1/1000 of full scale.
struct SilentEnds {
    double lead = -1;
    double trail = -1;
    uint64_t frames = 0;
};

inline SilentEnds SilenceOf(const std::string& path) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    if (wav.handle == platform::kInvalidHandle || !wav.ReadHeader() || wav.Channels() != 1)
        return {};
    const std::vector<int16_t> samples = ReadSamples(path);
    const auto sound = [](int16_t s) { return std::abs(int(s)) > 32; };
    const auto first = std::find_if(samples.begin(), samples.end(), sound);
    if (first == samples.end())
        return {};
    const auto last = std::find_if(samples.rbegin(), samples.rend(), sound);
    const double ms = 1000.0 / wav.SampleRate();
    return {double(first - samples.begin()) * ms, double(last - samples.rbegin()) * ms, samples.size()};
}

}  // namespace speechsound
