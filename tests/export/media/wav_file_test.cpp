// Wave files: the header checks over a table of fixtures (sox, espeak-ng and hand-made ones, see
// data/SOURCES.md), sample reading and widening, and the header we write read back by Python's
// wave module and soxi.

#include "export/media/wav_file.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::TempDir;

// Drives QivWav in both directions over files on disk. A test opens a file, stores the handle in
// the object and calls ReadHeader before it asks for the format or for samples. Writing goes the
// other way round: a blank header first, then the samples, then the real header once the number of
// frames is known. Positions and counts passed to ReadSamples are in frames, so a stereo frame
// fills two values.
std::string Fixture(const std::string& name) { return std::string(QIV_TEST_DATA) + "/" + name; }

// Rows for refused files give only the name and false; the remaining fields keep defaults that are
// not compared.
struct HeaderCase {
    const char* file;
    bool valid;
    uint32_t rate = 0;
    int channels = 0;
    bool sixteenBit = true;
    uint32_t frames = 0;
    uint64_t dataOffset = 0;
};

// The usual offset 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header. An
// odd chunk is followed by a pad byte outside its stated size, hence the 5 + 1; with data first
// the offset is 12 + 8 = 20.
const HeaderCase kHeaderCases[] = {
    {"short_43.wav", false},
    {"empty_data.wav", true, 22050, 1, true, 0, 44},
    {"list_between.wav", true, 22050, 1, true, 4, 36 + 8 + 16 + 8},
    {"odd_list.wav", true, 22050, 1, true, 4, 36 + 8 + 5 + 1 + 8},
    {"data_before_fmt.wav", true, 22050, 1, true, 4, 20},
    {"one_byte_longer.wav", false},
    {"fmt_no_data.wav", false},
    {"data_no_fmt.wav", false},
    {"align_mismatch.wav", false},
    {"three_channels.wav", false},
    {"rate_96000.wav", false},
    {"float.wav", false},
    {"data_past_end.wav", false},
    {"riff_past_end.wav", true, 22050, 1, true, 4, 44},
    {"eight_bit.wav", true, 22050, 1, false, 3, 44},
    {"sox_mono16.wav", true, 22050, 1, true, 1103, 44},
    {"sox_stereo8.wav", true, 8000, 2, false, 400, 44},
    {"sox_24bit.wav", false},
    {"espeak.wav", true, 22050, 1, true, 15798, 44},
};

TEST(WavHeader, FixturesAreReadOrRefused) {
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.file);
        QivWav wav;
        wav.handle = platform::OpenFileExisting(Fixture(c.file), false);
        ASSERT_NE(wav.handle, platform::kInvalidHandle);
        ASSERT_EQ(wav.ReadHeader(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(wav.SampleRate(), c.rate);
        EXPECT_EQ(wav.Channels(), c.channels);
        EXPECT_EQ(wav.SixteenBit(), c.sixteenBit);
        EXPECT_EQ(wav.FrameCount(), c.frames);
        EXPECT_EQ(wav.DataOffset(), c.dataOffset);
    }
}

TEST(WavSamples, SixteenBitAfterAnOddListChunk) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(Fixture("odd_list.wav"), false);
    ASSERT_TRUE(wav.ReadHeader());
    int16_t samples[4] = {};
    ASSERT_TRUE(wav.ReadSamples(samples, 0, 4));
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], 1000);
    EXPECT_EQ(samples[2], -1000);
    EXPECT_EQ(samples[3], 32767);
    // From the second frame, and nothing past the data chunk.
    ASSERT_TRUE(wav.ReadSamples(samples, 3, 1));
    // Start 3 is the fourth frame, counted from zero, and its value lands at the front of the
    // buffer.
    EXPECT_EQ(samples[0], 32767);
    // 3 + 2 goes past the 4 frames, and the whole read is refused instead of being cut short.
    EXPECT_FALSE(wav.ReadSamples(samples, 3, 2));
    // A start beyond the end fails even when no frames are asked for.
    EXPECT_FALSE(wav.ReadSamples(samples, 5, 0));
}

TEST(WavSamples, EightBitValuesAreWidened) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(Fixture("eight_bit.wav"), false);
    ASSERT_TRUE(wav.ReadHeader());
    // Filled with ones so that the expected zero proves the value was written.
    int16_t samples[3] = {1, 1, 1};
    ASSERT_TRUE(wav.ReadSamples(samples, 0, 3));
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], -32768);
    // The largest byte gives 255 * 256 - 32768 = 32512, not 32767.
    EXPECT_EQ(samples[2], 32512);
}

TEST(WavSamples, EightBitStereoFromSoxMatchesItsBytes) {
    QivWav wav;
    wav.handle = platform::OpenFileExisting(Fixture("sox_stereo8.wav"), false);
    ASSERT_TRUE(wav.ReadHeader());
    // 400 frames of two channels, kept interleaved as in the file.
    std::vector<int16_t> samples(800);
    ASSERT_TRUE(wav.ReadSamples(samples.data(), 0, 400));
    const testsupport::Bytes bytes = testsupport::ReadAll(Fixture("sox_stereo8.wav"));
    for (size_t i = 0; i < 800; ++i)
        ASSERT_EQ(samples[i], int(bytes[44 + i]) * 256 - 32768) << i;
}

TEST(WavWrite, StereoHeaderOfAThousandFrames) {
    TempDir dir;
    const std::string path = dir / "out.wav";
    QivWav wav;
    wav.handle = platform::CreateFileTruncating(path);
    ASSERT_TRUE(wav.WriteHeaderPlaceholder());
    // The 44 zero bytes reserve the header's place, so the samples can follow directly.
    EXPECT_EQ(testsupport::ReadAll(path), testsupport::Bytes(44, 0));
    const std::vector<int16_t> samples(2000, 7);
    ASSERT_EQ(platform::WriteFile(wav.handle, samples.data(), 4000), 4000);
    // Rewrites the first 44 bytes in place; the size of 4044 checked below shows that nothing was
    // appended.
    ASSERT_TRUE(wav.WriteHeader(1000, 22050, true));
    wav.Close();
    const testsupport::Bytes bytes = testsupport::ReadAll(path);
    ASSERT_EQ(bytes.size(), 4044u);
    auto le32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
    // The RIFF size leaves out its own first 8 bytes: 4044 - 8.
    EXPECT_EQ(le32(4), 4036u);
    // Bytes per second: 22050 frames of 2 channels and 2 bytes.
    EXPECT_EQ(le32(28), 88200u);
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(le32(40), 4000u);
    // What other readers make of it.
    EXPECT_EQ(testsupport::CaptureText("python3 -c 'import wave,sys; w=wave.open(sys.argv[1]); "
                                       "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())' " +
                                       testsupport::Quote(path)),
              "2 2 22050 1000\n");
    // soxi counts samples per channel, hence 1000 and not 2000.
    EXPECT_EQ(testsupport::CaptureText("soxi -s " + testsupport::Quote(path)), "1000\n");
    // And our own reader.
    QivWav back;
    back.handle = platform::OpenFileExisting(path, false);
    ASSERT_TRUE(back.ReadHeader());
    EXPECT_EQ(back.FrameCount(), 1000u);
    EXPECT_TRUE(back.Stereo());
}

TEST(WavWrite, RefusesAHeaderPastFourGigabytes) {
    TempDir dir;
    QivWav wav;
    wav.handle = platform::CreateFileTruncating(dir / "big.wav");
    // 0x40000000 stereo frames of 4 bytes are exactly 2^32 bytes, one more than a 32-bit size can
    // hold. In mono, 0x3FFFFFF0 frames take 0x7FFFFFE0 bytes and fit. Only headers are written, so
    // no large file arises.
    EXPECT_FALSE(wav.WriteHeader(0x40000000u, 44100, true));
    EXPECT_TRUE(wav.WriteHeader(0x3FFFFFF0u, 44100, false));
}

}  // namespace
