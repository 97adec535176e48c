// Sound files played into ALSA's file device: what the device receives against SoX's own
// conversion of the same files (tests/platform/speech/data/sounds), loops and stops, and files
// that must not play.

#include "platform/speech/sound_player.h"

#include "tests/support/test_files.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kSounds = std::string(QIV_SOURCE_DIR) + "/tests/platform/speech/data/sounds/";

std::vector<int16_t> Samples16(const testsupport::Bytes& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// For its life ALSA's "default" device writes raw samples into a file of the test's own; with
// a fixed rate it plays only that rate (through a plug that converts nothing but the rate, which
// the player turns off), like a card that plays 48 kHz alone.
class FileDevice {
public:
    explicit FileDevice(int fixedRate) {
        const std::string writer = "pcm.writer {\n  type file\n  slave.pcm \"null\"\n  file \"" + Raw() +
                                   "\"\n  format \"raw\"\n}\n";
        const std::string device =
            fixedRate > 0 ? "pcm.!default {\n  type plug\n  slave {\n    pcm \"writer\"\n    rate " +
                                std::to_string(fixedRate) + "\n  }\n}\n"
                          : "pcm.!default \"writer\"\n";
        testsupport::WriteAll(dir_ / "asoundrc", writer + device);
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + (dir_ / "asoundrc")).c_str(), 1);
    }
    ~FileDevice() { unsetenv("ALSA_CONFIG_PATH"); }
    FileDevice(const FileDevice&) = delete;
    FileDevice& operator=(const FileDevice&) = delete;

    std::string Raw() const { return dir_ / "out.raw"; }
    std::vector<int16_t> Samples() const {
        const testsupport::Bytes bytes = std::filesystem::exists(Raw()) ? testsupport::ReadAll(Raw()) : testsupport::Bytes{};
        return Samples16(bytes);
    }

private:
    testsupport::TempDir dir_;
};

std::vector<int16_t> RawSamples(const std::string& path) {
    return Samples16(testsupport::ReadAll(path));
}

bool WaitUntilSilent(const platform::SoundPlayer& player) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (player.IsPlaying() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !player.IsPlaying();
}

TEST(SoundPlayer, TheDeviceReceivesWhatSoxMakesOfTheFile) {
    struct Case {
        const char* name;
        int channels;
        bool resampled;
    };
    const Case cases[] = {
        {"tone-s16-mono-48000", 1, false},
        {"tone-u8-mono-8000", 1, true},
        {"tone-u8-stereo-22050", 2, true},
        {"tone-s16-stereo-44100", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDevice device(48000);
        {
            platform::SoundPlayer player;
            ASSERT_TRUE(player.Play(kSounds + c.name + ".wav", false)) << player.Error();
            ASSERT_TRUE(WaitUntilSilent(player));
        }
        const std::vector<int16_t> got = device.Samples();
        const std::vector<int16_t> want = RawSamples(kSounds + c.name + ".48000.raw");
        ASSERT_NEAR(double(got.size()), double(want.size()), c.resampled ? 4.0 * c.channels : 0.0);
        // The two resamplers start and end differently: the first and last 64 frames (1.3 ms)
        // of a resampled sound are left out (at 8 to 48 kHz they differ by up to 22 levels).
        const size_t edge = c.resampled ? 64 * size_t(c.channels) : 0;
        const size_t n = std::min(got.size(), want.size());
        int worst = 0;
        for (size_t i = edge; i + edge < n; ++i)
            worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
        EXPECT_LE(worst, c.resampled ? 1 : 0);
    }
}

// A device that plays every rate gets the file's samples as they are.
TEST(SoundPlayer, ADeviceOfEveryRateGetsTheSamplesUnchanged) {
    FileDevice device(0);
    {
        platform::SoundPlayer player;
        ASSERT_TRUE(player.Play(kSounds + "tone-u8-mono-8000.wav", false)) << player.Error();
        ASSERT_TRUE(WaitUntilSilent(player));
    }
    platform::PcmSound sound;
    std::string error;
    ASSERT_TRUE(platform::ReadPcmSound(kSounds + "tone-u8-mono-8000.wav", sound, error)) << error;
    EXPECT_EQ(sound.sampleRate, 8000);
    EXPECT_EQ(device.Samples(), sound.samples);
}

// A loop gives whole copies one after the other until the stop, after which nothing more comes.
TEST(SoundPlayer, ALoopRepeatsWholeCopiesUntilStopped) {
    FileDevice device(48000);
    const std::vector<int16_t> copy = RawSamples(kSounds + "tone-s16-mono-48000.48000.raw");
    platform::SoundPlayer player;
    ASSERT_TRUE(player.Play(kSounds + "tone-s16-mono-48000.wav", true)) << player.Error();
    // Five copies of 0.1 s have reached the device.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return device.Samples().size() >= 5 * copy.size(); }, 10000));
    EXPECT_TRUE(player.IsPlaying());
    const auto before = Clock::now();
    player.Stop();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100));
    EXPECT_FALSE(player.IsPlaying());
    // The stop has joined the playing thread: what the device has is all it gets.
    const std::vector<int16_t> got = device.Samples();
    EXPECT_EQ(device.Samples().size(), got.size()) << "nothing after the stop";
    // At most the 0.2 s fed ahead and the copy under way came after the fifth.
    ASSERT_GE(got.size(), 5 * copy.size());
    ASSERT_LE(got.size(), 9 * copy.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != copy[i % copy.size()])
            FAIL() << "sample " << i << " is not the copy's";
}

// The sound of a new Play replaces the one that plays.
TEST(SoundPlayer, ANewSoundEndsTheOneThatPlays) {
    FileDevice device(0);
    platform::SoundPlayer player;
    ASSERT_TRUE(player.Play(kSounds + "tone-s16-mono-48000.wav", true));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !device.Samples().empty(); }, 10000)) << "the loop plays";
    ASSERT_TRUE(player.Play(kSounds + "tone-s16-mono-48000.wav", false));
    ASSERT_TRUE(WaitUntilSilent(player));
}

std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string Le16(uint16_t v) {
    return std::string{char(v), char(v >> 8)};
}

std::string Chunk(const std::string& id, const std::string& body, uint32_t size) {
    return id + Le32(size) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t frame = uint16_t(channels * bits / 8);
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * frame) + Le16(frame) + Le16(bits);
}

std::string Riff(const std::string& chunks, int64_t sizeChange = 0) {
    return "RIFF" + Le32(uint32_t(int64_t(chunks.size()) + 4 + sizeChange)) + "WAVE" + chunks;
}

TEST(SoundPlayer, FilesThatAreNotPlayableSoundPlayNothing) {
    const std::string pcm = Format(1, 1, 8000, 16);
    const std::string data(200, '\x10');
    const std::string fmt = Chunk("fmt ", pcm, 16);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"only the RIFF header", "RIFF" + Le32(4) + "WAVE"},
        {"not RIFF", "RIFX" + Le32(4) + "WAVE"},
        {"RIFF size past the end", Riff(fmt + Chunk("data", data, 200), 100)},
        {"data size past the end", Riff(fmt + Chunk("data", data, 400))},
        {"data of 4 GiB", Riff(fmt + Chunk("data", data, 0xFFFFFFFFu), 0)},
        {"format size past the end", Riff(Chunk("fmt ", pcm, 0x7FFFFFF0u))},
        {"format 0x11 (IMA ADPCM)", Riff(Chunk("fmt ", Format(0x11, 1, 8000, 4), 16) + Chunk("data", data, 200))},
        {"24 bits", Riff(Chunk("fmt ", Format(1, 1, 8000, 24), 16) + Chunk("data", data, 200))},
        {"three channels", Riff(Chunk("fmt ", Format(1, 3, 8000, 16), 16) + Chunk("data", data, 200))},
        {"rate 0", Riff(Chunk("fmt ", Format(1, 1, 0, 16), 16) + Chunk("data", data, 200))},
        {"short format", Riff(Chunk("fmt ", pcm.substr(0, 14), 14) + Chunk("data", data, 200))},
        {"data before format", Riff(Chunk("data", data, 200) + fmt)},
        {"no data", Riff(fmt)},
        {"empty data", Riff(fmt + Chunk("data", "", 0))},
        {"half a frame", Riff(fmt + Chunk("data", "x", 1))},
    };
    FileDevice device(0);
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::PcmSound sound;
        std::string error;
        EXPECT_FALSE(platform::ParsePcmSound(c.bytes, sound, error));
        EXPECT_FALSE(error.empty());
        testsupport::WriteAll(dir / "hostile.wav", c.bytes);
        platform::SoundPlayer player;
        EXPECT_FALSE(player.Play(dir / "hostile.wav", false));
        EXPECT_NE(player.Error().find("hostile.wav"), std::string::npos) << player.Error();
        EXPECT_FALSE(player.IsPlaying());
    }
    EXPECT_TRUE(device.Samples().empty());
    // The same frame as a whole file plays: the cases fail for what they break alone.
    platform::PcmSound sound;
    std::string error;
    EXPECT_TRUE(platform::ParsePcmSound(Riff(fmt + Chunk("data", data, 200)), sound, error)) << error;
    EXPECT_EQ(sound.samples.size(), 100u);
}

TEST(SoundPlayer, AMissingFileOrNoDevicePlaysNothing) {
    platform::SoundPlayer player;
    EXPECT_FALSE(player.Play("/nonexistent/alarm.wav", false));
    EXPECT_NE(player.Error().find("/nonexistent/alarm.wav"), std::string::npos);
    platform::SoundPlayer nowhere("no-such-device");
    EXPECT_FALSE(nowhere.Play(kSounds + "tone-u8-mono-8000.wav", false));
    EXPECT_NE(nowhere.Error().find("no-such-device"), std::string::npos) << nowhere.Error();
}

}  // namespace
