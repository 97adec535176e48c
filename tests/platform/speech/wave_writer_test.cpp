/*
 * Sends a generated tone through the wave writer and checks the files it leaves on disk. Whole
 * files are measured by outside tools as well as byte by byte, so the writer is not judged by its
 * own code. The calls go in a fixed order: open, begin with the source rate, write in pieces, end,
 * close. The failure cases show that an error stays with the writer until the close, which throws.
 */
#include "platform/speech/wave_writer.h"

#include "platform/speech/speech_error.h"
#include "tests/support/speech_output.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

using platform::WaveFormat;
using platform::WaveWriter;
using testsupport::TempDir;

// 1.5 s of a 220 Hz tone at half scale, as the synthesiser would give it (22050 Hz mono).
std::vector<int16_t> Tone(size_t n = 33075) {
    // The default of 33075 samples is 1.5 times 22050, and the length checks below rest on it. The
    // peak of 16384 leaves int16_t plenty of room.
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i)
        samples[i] = int16_t(std::lround(16384 * std::sin(2 * M_PI * 220 * double(i) / 22050)));
    return samples;
}

// Writes the samples in a few pieces, as streams arrive.
void WriteFile(WaveWriter& w, const std::string& path, const std::vector<int16_t>& samples) {
    w.Open(path);
    // An ASSERT leaves only this function, which must return void for it; the calling test carries
    // on.
    ASSERT_TRUE(w.Begin(22050));
    // The default tone goes out as six pieces of 5000 samples and one of 3075.
    for (size_t at = 0; at < samples.size(); at += 5000) {
        const int64_t n = int64_t(std::min<size_t>(5000, samples.size() - at));
        ASSERT_EQ(w.Write(samples.data() + at, n), n);
    }
    ASSERT_TRUE(w.End());
    w.Close();
}

TEST(WaveFormats, TheSpeechFormatTypesAndNoOthers) {
    struct Row {
        int type;
        int rate, bits, channels;
    } rows[] = {{-1, 22050, 16, 1}, {4, 8000, 8, 1},   {5, 8000, 8, 2},   {6, 8000, 16, 1}, {7, 8000, 16, 2},
                {8, 11025, 8, 1},   {13, 12000, 8, 2}, {18, 16000, 16, 1}, {22, 22050, 16, 1}, {23, 22050, 16, 2},
                {26, 24000, 16, 1}, {28, 32000, 8, 1}, {34, 44100, 16, 1}, {35, 44100, 16, 2}, {39, 48000, 16, 2}};
    for (const Row& r : rows) {
        WaveFormat f;
        ASSERT_TRUE(platform::WaveFormatOfType(r.type, f)) << r.type;
        EXPECT_EQ(f.sampleRate, r.rate) << r.type;
        EXPECT_EQ(f.bits, r.bits) << r.type;
        EXPECT_EQ(f.channels, r.channels) << r.type;
    }
    for (int type : {-2, 0, 1, 2, 3, 40, 41, 65, 100}) {
        WaveFormat f;
        EXPECT_FALSE(platform::WaveFormatOfType(type, f)) << type;
    }
}

// Every format as Python's wave module and soxi read it: the same duration, loudness and pitch.
TEST(WaveWriter, EveryFormatReadsBackWithTheSameSound) {
    TempDir dir;
    const std::vector<int16_t> tone = Tone();
    std::vector<std::string> paths;
    std::vector<WaveFormat> formats;
    for (int type = -1; type <= 39; ++type) {
        WaveFormat f;
        if (!platform::WaveFormatOfType(type, f))
            continue;
        paths.push_back(dir / ("t" + std::to_string(type) + ".wav"));
        formats.push_back(f);
        WaveWriter w(f);
        WriteFile(w, paths.back(), tone);
    }
    const std::vector<testsupport::WaveMeasures> measured = testsupport::MeasureWaves(paths);
    std::string soxiCommand = "soxi -D";
    for (const std::string& path : paths)
        soxiCommand += " " + testsupport::Quote(path);
    // soxi -D prints one duration for each file in command-line order, so each pass of the loop
    // below takes the next number.
    std::istringstream soxi(testsupport::CaptureText(soxiCommand));
    ASSERT_EQ(measured.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const WaveFormat& f = formats[i];
        const testsupport::WaveMeasures& m = measured[i];
        EXPECT_EQ(m.at("rate"), f.sampleRate) << paths[i];
        EXPECT_EQ(m.at("channels"), f.channels) << paths[i];
        EXPECT_EQ(m.at("bits"), f.bits) << paths[i];
        // An exact count is not always possible: 1.5 s at 11025 Hz would be 16537.5 frames.
        EXPECT_NEAR(m.at("frames"), 1.5 * f.sampleRate, 2) << paths[i];
        // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.3536.
        EXPECT_NEAR(m.at("rms"), 0.3536, 0.02) << paths[i];
        EXPECT_NEAR(m.at("f0"), 220, 5) << paths[i];
        double seconds = 0;
        soxi >> seconds;
        EXPECT_NEAR(seconds, 1.5, 0.001) << paths[i];
    }
}

TEST(WaveWriter, TheHeaderAndAnOddDataSize) {
    TempDir dir;
    WaveFormat f;
    platform::WaveFormatOfType(20, f);  // 22050 Hz 8-bit mono: an odd sample count gives odd data
    WaveWriter w(f);
    WriteFile(w, dir / "odd.wav", Tone(22051));
    const testsupport::Bytes bytes = testsupport::ReadAll(dir / "odd.wav");
    const uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24;
    const uint32_t riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    EXPECT_EQ(data % 2, 1u);
    EXPECT_EQ(bytes.size(), 44u + data + 1) << "a pad byte after odd data";
    // The RIFF size leaves out its own tag and size field but counts the pad byte: 22051 bytes of
    // data make a file of 22096 bytes and a size of 22088.
    EXPECT_EQ(riff, bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(testsupport::MeasureWave(dir / "odd.wav").at("frames"), data);
}

// A write that fails (a full disk, the 4 GiB limit of the format) fails the stream and the
// close, and the file never looks whole: its header stays zeros.
TEST(WaveWriter, AFailedWriteLeavesNoWholeFile) {
    TempDir dir;
    const std::vector<int16_t> tone = Tone();
    WaveFormat f;
    {
        WaveWriter full(f);
        // This device opens like a file but fails writes as a full disk does, so the error appears
        // only when End pushes out the held samples.
        full.Open("/dev/full");
        ASSERT_TRUE(full.Begin(22050));
        EXPECT_EQ(full.Write(tone.data(), 10000), 10000) << "held in memory";
        EXPECT_FALSE(full.End());
        EXPECT_NE(full.Error().find("writing failed"), std::string::npos);
        EXPECT_EQ(full.Write(tone.data(), 10), -1);
        EXPECT_THROW(full.Close(), platform::SpeechError);
    }
    {
        // At two bytes a sample, 19000 samples make 38000 bytes and fit under 40000; 2000 more
        // would make 42000 and are refused.
        WaveWriter limited(f, 40000);
        limited.Open(dir / "limit.wav");
        ASSERT_TRUE(limited.Begin(22050));
        EXPECT_EQ(limited.Write(tone.data(), 19000), 19000);
        EXPECT_EQ(limited.Write(tone.data(), 2000), -1) << "past the limit";
        EXPECT_NE(limited.Error().find("4 GiB"), std::string::npos);
        EXPECT_FALSE(limited.End());
        EXPECT_THROW(limited.Close(), platform::SpeechError);
        const testsupport::Bytes bytes = testsupport::ReadAll(dir / "limit.wav");
        // Either the header has not reached the disk or its 44 bytes are still zero.
        EXPECT_TRUE(bytes.size() < 44 || testsupport::Bytes(bytes.begin(), bytes.begin() + 44) == testsupport::Bytes(44, 0));
    }
    // The 32-bit RIFF size counts 36 header bytes besides the data, so the data can take only what
    // is left.
    EXPECT_EQ(platform::kWaveMaxData, 0xFFFFFFFFull - 36);
    WaveWriter closed(f);
    EXPECT_FALSE(closed.Begin(22050)) << "no file open";
    EXPECT_THROW(closed.Close(), platform::SpeechError);
}

}  // namespace
