// The MP3 encoder: sessions over a fake entry table that counts the calls, streams on several
// threads over one that notes which calls meet, the library's check on loading, and the real
// library's bytes beside those of the lame program on the same PCM.

#include "export/media/mp3_encoder.h"

#include "common/base/little_endian.h"
#include "common/files/library_check.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Quote;
using testsupport::TempDir;

// ---- a fake library ------------------------------------------------------------------------------

struct FakeCalls {
    int init = 0;
    int encode = 0;
    int deinit = 0;
    int close = 0;
    std::vector<uint32_t> encodedCounts;
    uint8_t config[mp3api::kConfigBytes] = {};
};
FakeCalls fake;
constexpr uint32_t kFakeChunk = 1152 * 2;

uint32_t FakeInit(const uint8_t* config, uint32_t* chunk, uint32_t* output, mp3api::Stream* stream) {
    ++fake.init;
    std::copy(config, config + mp3api::kConfigBytes, fake.config);
    *chunk = kFakeChunk;
    *output = 16;
    *stream = 0x51;
    return 0;
}
uint32_t FakeEncode(mp3api::Stream, uint32_t values, const int16_t*, uint8_t* output, uint32_t* made) {
    ++fake.encode;
    fake.encodedCounts.push_back(values);
    output[0] = 'e';
    *made = 1;
    return 0;
}
uint32_t FakeDeinit(mp3api::Stream, uint8_t* output, uint32_t* made) {
    ++fake.deinit;
    output[0] = 'd';
    *made = 1;
    return 0;
}
uint32_t FakeClose(mp3api::Stream) {
    ++fake.close;
    return 0;
}

class FakeSessions : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeCalls{};
        encoder.UseEntryPoints({FakeInit, FakeEncode, FakeDeinit, FakeClose});
        encoder.SetWriteHandler(
            [](void* self, int32_t, const uint8_t* bytes, uint32_t count) {
                static_cast<std::string*>(self)->append(reinterpret_cast<const char*>(bytes), count);
            },
            &written);
    }
    Qiv_MP3 encoder;
    std::string written;
};

TEST_F(FakeSessions, AcceptedRatesAndBitRates) {
    struct Pair {
        int rate;
        int bits;
        bool accepted;
        uint32_t mpeg1;
    } const pairs[] = {{16000, 8, true, 0},    {44100, 320, true, 1}, {44100, 8, false, 0}, {16000, 320, false, 0},
                       {96000, 128, false, 0}, {8000, 160, true, 0},  {48000, 32, true, 1}, {24000, 192, false, 0},
                       {22050, 64, true, 0},   {32000, 144, false, 0}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::to_string(p.rate) + " Hz " + std::to_string(p.bits) + " kbit/s");
        const int before = fake.init;
        Qiv_MP3_Session& session = encoder.AddSession();
        EXPECT_EQ(session.Init(p.bits, p.rate, 3), p.accepted);
        EXPECT_EQ(fake.init - before, p.accepted ? 1 : 0);
        if (p.accepted) {
            EXPECT_EQ(GetLE32(fake.config + mp3api::kSampleRate), uint32_t(p.rate));
            EXPECT_EQ(GetLE32(fake.config + mp3api::kBitRate), uint32_t(p.bits));
            EXPECT_EQ(GetLE32(fake.config + mp3api::kMpegVersion), p.mpeg1);
        }
    }
    encoder.CloseAllSessions();
    EXPECT_EQ(encoder.sessions.count, 0);
    EXPECT_EQ(fake.close, fake.init);
}

TEST_F(FakeSessions, ConfigurationRecord) {
    ASSERT_TRUE(encoder.AddSession().Init(128, 44100, 1));
    const uint8_t* c = fake.config;
    EXPECT_EQ(GetLE32(c + 0), 256u);
    EXPECT_EQ(GetLE32(c + 4), 1u);
    EXPECT_EQ(GetLE32(c + 8), 328u);
    EXPECT_EQ(GetLE32(c + 20), 1u);
    EXPECT_EQ(GetLE32(c + 32), 12u);
    EXPECT_EQ(GetLE32(c + 60), 1u);
    EXPECT_EQ(GetLE32(c + 64), 0u);
    EXPECT_EQ(c[80], 255);
    EXPECT_EQ(GetLE32(c + 81), 1u);
    // Every byte the table does not name is zero.
    int nonZero = 0;
    for (int i = 85; i < 328; ++i)
        nonZero += c[i] != 0;
    EXPECT_EQ(nonZero, 0);
}

TEST_F(FakeSessions, ChunksAreEncodedWhenFull) {
    Qiv_MP3_Session& session = encoder.AddSession();
    ASSERT_TRUE(session.Init(64, 22050, 0));
    const std::vector<int16_t> values(3 * kFakeChunk, 1);
    // A chunk less one: the library is not called.
    ASSERT_TRUE(session.Encode(values.data(), kFakeChunk - 1));
    EXPECT_EQ(fake.encode, 0);
    EXPECT_EQ(session.Buffered(), kFakeChunk - 1);
    // One more value: one chunk.
    ASSERT_TRUE(session.Encode(values.data(), 1));
    EXPECT_EQ(fake.encode, 1);
    EXPECT_EQ(session.Buffered(), 0u);
    // Exactly one chunk with nothing buffered, then two and a half.
    ASSERT_TRUE(session.Encode(values.data(), kFakeChunk));
    EXPECT_EQ(fake.encode, 2);
    ASSERT_TRUE(session.Encode(values.data(), 2 * kFakeChunk + kFakeChunk / 2));
    EXPECT_EQ(fake.encode, 4);
    EXPECT_EQ(session.Buffered(), kFakeChunk / 2);
    // Finishing encodes the half chunk before the flush, so no value is lost.
    ASSERT_TRUE(session.Finish());
    EXPECT_EQ(fake.encodedCounts.back(), kFakeChunk / 2);
    EXPECT_EQ(fake.deinit, 1);
    EXPECT_EQ(fake.close, 1);
    EXPECT_EQ(written, "eeeeed");
    EXPECT_FALSE(session.IsStreaming());
}

TEST_F(FakeSessions, NoStreamFailsAtOnce) {
    Qiv_MP3_Session& session = encoder.AddSession();
    const int16_t value = 0;
    EXPECT_FALSE(session.Encode(&value, 1));
    EXPECT_FALSE(session.Finish());
    EXPECT_EQ(fake.encode + fake.deinit + fake.close, 0);
    // And an unloaded encoder starts nothing.
    Qiv_MP3 unloaded;
    EXPECT_FALSE(unloaded.AddSession().Init(64, 22050, 3));
}

// ---- streams on several threads ------------------------------------------------------------------

// A library that notes each set-up or close that meets another call under way, and each encoding
// call that meets another one: libmp3lame's set-up rewrites tables that every stream reads as it
// encodes.
struct Overlaps {
    std::atomic<int> alone{0};      // set-ups and closes under way
    std::atomic<int> encoding{0};   // encoding and flushing calls under way
    std::atomic<int> met{0};        // set-ups and closes that met another call
    std::atomic<int> together{0};   // encoding calls that met another encoding call
    std::atomic<mp3api::Stream> next{1};
};
Overlaps overlaps;

void Linger() { std::this_thread::sleep_for(std::chrono::microseconds(300)); }

void AloneCall() {
    if (overlaps.alone.fetch_add(1) != 0 || overlaps.encoding.load() != 0)
        ++overlaps.met;
    Linger();
    if (overlaps.encoding.load() != 0)
        ++overlaps.met;
    --overlaps.alone;
}

void SharedCall() {
    if (overlaps.encoding.fetch_add(1) != 0)
        ++overlaps.together;
    if (overlaps.alone.load() != 0)
        ++overlaps.met;
    Linger();
    --overlaps.encoding;
}

uint32_t OverlapInit(const uint8_t*, uint32_t* chunk, uint32_t* output, mp3api::Stream* stream) {
    AloneCall();
    *chunk = 64;
    *output = 16;
    *stream = overlaps.next++;
    return 0;
}
uint32_t OverlapEncode(mp3api::Stream, uint32_t, const int16_t*, uint8_t*, uint32_t* made) {
    SharedCall();
    *made = 0;
    return 0;
}
uint32_t OverlapDeinit(mp3api::Stream, uint8_t*, uint32_t* made) {
    SharedCall();
    *made = 0;
    return 0;
}
uint32_t OverlapClose(mp3api::Stream) {
    AloneCall();
    return 0;
}

// Four threads start, feed and finish streams of their own, as the export's pieces do: no set-up
// or close meets another call, and the encoding calls still run side by side.
TEST(Mp3StreamThreads, SetUpAndCloseRunAloneWhileEncodingRunsBeside) {
    const Mp3EntryPoints entries{OverlapInit, OverlapEncode, OverlapDeinit, OverlapClose};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&entries] {
                const std::vector<int16_t> values(64 * 8, 0);
                for (int round = 0; round < 20; ++round) {
                    Mp3Stream stream([](void*, const uint8_t*, uint32_t) {}, nullptr);
                    ASSERT_TRUE(stream.Init(entries, 64, 22050, 3));
                    ASSERT_TRUE(stream.Encode(values.data(), values.size()));
                    ASSERT_TRUE(stream.Finish());
                }
            });
    }
    EXPECT_EQ(overlaps.met.load(), 0);
    EXPECT_GT(overlaps.together.load(), 0);
}

// ---- loading -------------------------------------------------------------------------------------

TEST(Mp3Library, TheBuildsLibraryLoadsAndAChangedOneIsRefused) {
    TempDir dir;
    std::filesystem::copy_file(QIV_ENCODER_LIBRARY, dir / "lame_enc.dll");
    Qiv_MP3 encoder;
    ASSERT_EQ(encoder.Load(dir.Path().string()), 0) << encoder.Error();
    EXPECT_TRUE(encoder.IsLoaded());

    // One byte longer: refused before it is loaded.
    testsupport::Bytes bytes = testsupport::ReadAll(QIV_ENCODER_LIBRARY);
    bytes.push_back(0);
    testsupport::WriteAll(dir / "lame_enc.dll", bytes);
    Qiv_MP3 longer;
    EXPECT_EQ(longer.Load(dir.Path().string()), 1);
    EXPECT_FALSE(longer.IsLoaded());
    EXPECT_NE(longer.Error().find("size"), std::string::npos) << longer.Error();

    // The same size, one byte changed.
    bytes.pop_back();
    bytes[bytes.size() / 2] ^= 1;
    testsupport::WriteAll(dir / "lame_enc.dll", bytes);
    Qiv_MP3 changed;
    EXPECT_EQ(changed.Load(dir.Path().string()), 1);
    EXPECT_NE(changed.Error().find("content"), std::string::npos) << changed.Error();

    std::filesystem::remove(dir / "lame_enc.dll");
    Qiv_MP3 missing;
    EXPECT_EQ(missing.Load(dir.Path().string() + "/"), 1);
    EXPECT_FALSE(missing.AddSession().Init(64, 22050, 3));
}

TEST(Mp3Library, ALibraryLackingAnEntryPointIsRefused) {
    TempDir dir;
    std::filesystem::copy_file(QIV_ENCODER_WITHOUT_CLOSE, dir / "lame_enc.dll");
    const testsupport::Bytes bytes = testsupport::ReadAll(dir / "lame_enc.dll");
    Qiv_MP3 encoder;
    EXPECT_EQ(encoder.Load(dir.Path().string(), {bytes.size(), LibraryFileDigest(bytes.data(), bytes.size())}), 1);
    EXPECT_FALSE(encoder.IsLoaded());
    EXPECT_NE(encoder.Error().find("entry point"), std::string::npos) << encoder.Error();
}

// ---- the real library beside the lame program ------------------------------------------------------

// A deterministic signal: two tones and a little pseudo-random noise, frames x channels values.
std::vector<int16_t> TestSignal(int rate, int channels, int frames) {
    std::vector<int16_t> values(size_t(frames) * size_t(channels));
    uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            const double t = double(i) / rate;
            const double v = 9000 * std::sin(2 * M_PI * (440 + 110 * c) * t) + 4000 * std::sin(2 * M_PI * 1750 * t) +
                             double(int(noise >> 16) % 512);
            values[size_t(i) * size_t(channels) + size_t(c)] = int16_t(v);
        }
    }
    return values;
}

struct EncodeCase {
    int rate;
    int bits;
    int mode;  // 0 stereo, 1 joint, 2 dual, 3 mono
    const char* lameMode;
    int mpegVersion;  // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5 (the frame header's version bits)
};

// Walks the frames: every one carries the same bit rate, version and mode, and the header's
// "original" flag.
void CheckFrames(const testsupport::Bytes& mp3, const EncodeCase& c) {
    ASSERT_GE(mp3.size(), 4u);
    size_t at = 0;
    int frames = 0;
    const int firstBitRate = (mp3[2] >> 4) & 15;
    while (at + 4 <= mp3.size()) {
        ASSERT_EQ(mp3[at], 0xFF) << "frame " << frames;
        ASSERT_EQ(mp3[at + 1] & 0xE0, 0xE0);
        const int version = (mp3[at + 1] >> 3) & 3;
        const int bitRateIndex = (mp3[at + 2] >> 4) & 15;
        const int padding = (mp3[at + 2] >> 1) & 1;
        ASSERT_EQ(version, c.mpegVersion);
        ASSERT_EQ(bitRateIndex, firstBitRate) << "not a constant bit rate at frame " << frames;
        ASSERT_EQ((mp3[at + 3] >> 2) & 1, 1) << "original bit";
        ASSERT_EQ(mp3[at + 3] >> 6, c.mode);
        const int samplesPerFrame = version == 3 ? 1152 : 576;
        const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
        const int rate = rates[version][(mp3[at + 2] >> 2) & 3];
        at += size_t(samplesPerFrame / 8 * c.bits * 1000 / rate + padding);
        ++frames;
    }
    EXPECT_EQ(at, mp3.size());
}

TEST(Mp3Library, BytesEqualThoseOfTheLameProgram) {
    const EncodeCase cases[] = {
        {22050, 64, 3, "m", 2},  {44100, 128, 1, "j", 3}, {16000, 32, 3, "m", 2},
        {48000, 192, 0, "s", 3}, {32000, 96, 2, "d", 3},  {8000, 16, 3, "m", 0},
    };
    TempDir dir;
    std::filesystem::copy_file(QIV_ENCODER_LIBRARY, dir / "lame_enc.dll");
    Qiv_MP3 encoder;
    ASSERT_EQ(encoder.Load(dir.Path().string()), 0) << encoder.Error();
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz mode " + c.lameMode);
        const int channels = c.mode == 3 ? 1 : 2;
        // Not a whole number of frames: the tail must be encoded too.
        const std::vector<int16_t> pcm = TestSignal(c.rate, channels, c.rate * 3 / 2 + 77);
        testsupport::WriteAll(dir / "in.raw", pcm.data(), pcm.size() * 2);
        const std::string lameOut = dir / "lame.mp3";
        ASSERT_EQ(testsupport::Run("lame --quiet -r -s " + std::to_string(c.rate / 1000.0) + " --bitwidth 16 -m " +
                                   c.lameMode + " -b " + std::to_string(c.bits) + " --cbr -t --nores " +
                                   Quote(dir / "in.raw") + " " + Quote(lameOut) + " 2>/dev/null"),
                  0);
        std::string ours;
        encoder.SetWriteHandler(
            [](void* self, int32_t, const uint8_t* bytes, uint32_t count) {
                static_cast<std::string*>(self)->append(reinterpret_cast<const char*>(bytes), count);
            },
            &ours);
        Qiv_MP3_Session& session = encoder.AddSession();
        ASSERT_TRUE(session.Init(c.bits, c.rate, c.mode));
        // Fed in uneven pieces, as the part files come.
        for (size_t at = 0; at < pcm.size();) {
            const size_t n = std::min<size_t>(pcm.size() - at, 3001);
            ASSERT_TRUE(session.Encode(pcm.data() + at, n));
            at += n;
        }
        ASSERT_TRUE(session.Finish());
        encoder.CloseAllSessions();
        const testsupport::Bytes expected = testsupport::ReadAll(lameOut);
        ASSERT_EQ(ours.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const uint8_t*>(ours.data())));
        const testsupport::Bytes oursBytes(ours.begin(), ours.end());
        CheckFrames(oursBytes, c);
        testsupport::WriteAll(dir / "ours.mp3", oursBytes);
        EXPECT_EQ(testsupport::CaptureText("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
                                           "-of csv=p=0 " +
                                           Quote(dir / "ours.mp3")),
                  std::to_string(c.rate) + "," + std::to_string(channels) + "\n");
    }
}

}  // namespace
