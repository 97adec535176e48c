// The MP3 files encoded in pieces on threads: the frame grid the build's library gives each kind
// of stream, a file's bytes with one thread and with four beside those of one stream over the
// whole sound, and an encoder that fails in the middle of a file, whose pieces then stop.

#include "export/media/mp3_pieces.h"
#include "export/media/output_files.h"

#include "tests/export/media/speech_sound.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TempDir;

QivWideString Wide(const std::string& text) { return QivWideString::FromWideString(std::u16string(text.begin(), text.end())); }

void Collect(void* out, int32_t, const uint8_t* bytes, uint32_t count) {
    static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(), bytes, bytes + count);
}

// A kind of stream: the part files' rate and channels, and the MP3 bit rate and channel mode.
struct Kind {
    int rate;
    int channels;
    int bitRate;
    int mode;
};

std::string Name(const Kind& k) {
    return std::to_string(k.rate) + " Hz, " + std::to_string(k.channels) + " channels, " + std::to_string(k.bitRate) +
           " kbit/s";
}

class Mp3Pieces : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(QIV_ENCODER_LIBRARY, dir / "lame_enc.dll");
        ASSERT_EQ(encoder.Load(dir.Path().string()), 0) << encoder.Error();
    }

    // The parts' sound, at least this many frames of it.
    static std::vector<std::vector<int16_t>> Parts(const Kind& k, uint64_t frames) {
        std::vector<std::vector<int16_t>> parts;
        for (uint64_t total = 0; total < frames; total += parts.back().size() / size_t(k.channels))
            parts.push_back(speechsound::Part(int(parts.size()), k.channels));
        return parts;
    }

    // The MP3 file the output writes of the parts, encoded on that many threads.
    std::vector<uint8_t> Export(const Kind& k, const std::vector<std::vector<int16_t>>& parts, int threads,
                                uint32_t pieceFrames) {
        const TempDir out;
        AudioOutputFiles files(encoder);
        files.OutputMp3 = 1;
        files.EncoderReady = true;
        files.Mp3Bitrate = k.bitRate;
        files.Mp3ChannelMode = k.mode;
        files.Mp3PieceFrames = pieceFrames;
        files.SetEncoderThreads(threads);
        files.StartBook(Wide(out / "Book"), int32_t(parts.size()));
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string part = out / "part.wav";
            speechsound::WriteWav(part, parts[i], uint32_t(k.rate), k.channels);
            files.AppendPartFile(int32_t(i), Wide(part));
        }
        files.CloseOutputFile();
        EXPECT_FALSE(files.Failed()) << files.Error();
        return testsupport::ReadAll(out / "Book.mp3");
    }

    // The bytes of one stream over the whole sound, as one session encodes it on this thread.
    std::vector<uint8_t> OneStream(const Kind& k, const std::vector<std::vector<int16_t>>& parts) {
        std::vector<uint8_t> bytes;
        encoder.SetWriteHandler(&Collect, &bytes);
        Qiv_MP3_Session& session = encoder.AddSession();
        EXPECT_TRUE(session.Init(k.bitRate, k.rate, k.channels == 1 ? mp3api::kChannelModeMono : k.mode));
        for (const std::vector<int16_t>& part : parts)
            EXPECT_TRUE(session.Encode(part.data(), part.size()));
        EXPECT_TRUE(session.Finish());
        encoder.CloseAllSessions();
        encoder.SetWriteHandler(nullptr, nullptr);
        return bytes;
    }

    TempDir dir;
    Qiv_MP3 encoder;
};

// Whatever the library makes of a stream, a cycle of frames starts on a whole input frame and
// holds whole cycles of the padding bits.
TEST_F(Mp3Pieces, TheGridOfEachKindOfStream) {
    const struct {
        Kind kind;
        uint32_t cycle;  // 0: whatever the library's resampling gives
    } cases[] = {
        {{22050, 1, 64, 3}, 49}, {{44100, 2, 128, 1}, 49}, {{48000, 1, 64, 3}, 1}, {{16000, 1, 32, 3}, 1},
        {{8000, 1, 16, 3}, 1},   {{44100, 1, 32, 3}, 0},   {{22050, 2, 32, 1}, 0}, {{32000, 1, 32, 3}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        const int mode = c.kind.channels == 1 ? mp3api::kChannelModeMono : c.kind.mode;
        Mp3Grid grid;
        ASSERT_TRUE(ProbeMp3Grid(encoder.Entries(), c.kind.bitRate, c.kind.rate, mode, c.kind.channels, grid));
        EXPECT_EQ(grid.inRate, c.kind.rate);
        EXPECT_EQ(grid.channels, c.kind.channels);
        if (c.cycle != 0) {
            EXPECT_EQ(grid.cycle, c.cycle);
            EXPECT_EQ(grid.outRate, c.kind.rate);
        }
        EXPECT_EQ(grid.frameSamples, grid.outRate >= 32000 ? 1152u : 576u);
        EXPECT_EQ(uint64_t(grid.cycle) * grid.frameSamples * uint64_t(grid.inRate) % uint64_t(grid.outRate), 0u);
        // One stream's padding bits repeat every cycle.
        const std::vector<int16_t> sound = speechsound::Part(3, c.kind.channels);
        std::vector<uint8_t> bytes;
        Mp3Stream stream(
            [](void* out, const uint8_t* b, uint32_t n) {
                static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(), b, b + n);
            },
            &bytes);
        ASSERT_TRUE(stream.Init(encoder.Entries(), c.kind.bitRate, c.kind.rate, mode));
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(stream.Encode(sound.data(), sound.size()));
        ASSERT_TRUE(stream.Finish());
        std::vector<size_t> starts;
        ASSERT_TRUE(SplitMp3Frames(bytes.data(), bytes.size(), starts));
        ASSERT_GT(starts.size(), size_t(grid.cycle) * 2);
        for (size_t i = 1; i + grid.cycle < starts.size(); ++i)
            ASSERT_EQ(bytes[starts[i] + 2] & 2, bytes[starts[i + grid.cycle] + 2] & 2) << "frame " << i;
    }
}

TEST_F(Mp3Pieces, SplittingBytesIntoFrames) {
    const std::vector<int16_t> sound = speechsound::Part(1);
    std::vector<uint8_t> bytes;
    Mp3Stream stream(
        [](void* out, const uint8_t* b, uint32_t n) {
            static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(), b, b + n);
        },
        &bytes);
    ASSERT_TRUE(stream.Init(encoder.Entries(), 64, 22050, mp3api::kChannelModeMono));
    ASSERT_TRUE(stream.Encode(sound.data(), sound.size()));
    ASSERT_TRUE(stream.Finish());
    std::vector<size_t> starts;
    ASSERT_TRUE(SplitMp3Frames(bytes.data(), bytes.size(), starts));
    // 64 kbit/s at 22050 Hz: frames of 208 or 209 bytes.
    ASSERT_GT(starts.size(), 20u);
    EXPECT_EQ(starts[0], 0u);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_TRUE(starts[i] - starts[i - 1] == 208 || starts[i] - starts[i - 1] == 209) << i;
    // A frame cut short, and bytes that start no frame, are refused.
    EXPECT_FALSE(SplitMp3Frames(bytes.data(), bytes.size() - 1, starts));
    EXPECT_FALSE(SplitMp3Frames(bytes.data() + 1, bytes.size() - 1, starts));
    EXPECT_TRUE(SplitMp3Frames(bytes.data(), 0, starts));
    EXPECT_TRUE(starts.empty());
}

// The bytes of a file do not depend on the threads that encode its pieces, and they are those one
// stream over the whole sound gives: each piece's stream starts a whole number of cycles before
// it (its input, padding bits and the library's resampler on the file's grid) and settles on the
// sound there. Kinds with and without padding bits, stereo, and resampled by the library (by 2
// and by 1.378).
TEST_F(Mp3Pieces, AFileHasTheBytesOfOneStreamWhateverTheThreads) {
    const struct {
        Kind kind;
        uint32_t pieceFrames;
    } cases[] = {
        {{22050, 1, 64, 3}, Mp3PieceCutter::kPieceFrames},
        {{22050, 1, 64, 3}, 98},
        {{44100, 2, 128, 1}, 98},
        {{48000, 1, 96, 3}, 98},
        {{44100, 1, 32, 3}, 98},
        {{22050, 2, 32, 1}, 98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.kind) + ", pieces of " + std::to_string(c.pieceFrames) + " frames");
        Mp3Grid grid;
        const int mode = c.kind.channels == 1 ? mp3api::kChannelModeMono : c.kind.mode;
        ASSERT_TRUE(ProbeMp3Grid(encoder.Entries(), c.kind.bitRate, c.kind.rate, mode, c.kind.channels, grid));
        // Three pieces and a part of a fourth.
        const Mp3PieceCutter cutter(grid, Mp3Piece{}, c.pieceFrames);
        const std::vector<std::vector<int16_t>> parts = Parts(c.kind, grid.InputFrame(cutter.PieceFrames() * 7 / 2));
        const std::vector<uint8_t> one = Export(c.kind, parts, 1, c.pieceFrames);
        const std::vector<uint8_t> four = Export(c.kind, parts, 4, c.pieceFrames);
        ASSERT_GT(one.size(), 1000u);
        EXPECT_TRUE(one == four) << one.size() << " bytes with one thread, " << four.size() << " with four";
        const std::vector<uint8_t> stream = OneStream(c.kind, parts);
        EXPECT_TRUE(one == stream) << one.size() << " bytes in pieces, " << stream.size() << " in one stream";
    }
}

// The build's entry points, but encoding fails once encodesLeft calls have been made.
Mp3EntryPoints realEntries;
std::atomic<int> encodesLeft{0};

uint32_t FailingEncode(mp3api::Stream stream, uint32_t values, const int16_t* samples, uint8_t* output, uint32_t* made) {
    if (encodesLeft.fetch_sub(1) <= 0)
        return 1;
    return realEntries.encodeChunk(stream, values, samples, output, made);
}

// A piece whose encoding fails fails the book, and its file is removed; the files finished
// before it stay.
TEST_F(Mp3Pieces, AnEncoderFailingInAFileFailsTheBookAndRemovesThatFile) {
    realEntries = encoder.Entries();
    Qiv_MP3 failing;
    failing.UseEntryPoints({realEntries.initStream, &FailingEncode, realEntries.deinitStream, realEntries.closeStream});
    const Kind kind{22050, 1, 64, 3};
    // Two files of 60 s, then the third fails some pieces in.
    const std::vector<std::vector<int16_t>> parts = Parts(kind, 22050 * 170);
    const TempDir out;
    AudioOutputFiles files(failing);
    files.OutputMp3 = 1;
    files.EncoderReady = true;
    files.Mp3Bitrate = kind.bitRate;
    files.Mp3ChannelMode = kind.mode;
    files.SplitMode = 2;
    files.SplitSeconds = 60;
    files.Mp3PieceFrames = 98;
    files.SetEncoderThreads(1);
    // 60 s are 2297 frames of 576 samples, in 24 pieces whose streams encode 155 frames each:
    // about 3700 chunks a file.
    encodesLeft = 8000;
    files.StartBook(Wide(out / "Book"), int32_t(parts.size()));
    for (size_t i = 0; i < parts.size() && !files.Failed(); ++i) {
        const std::string part = out / "part.wav";
        speechsound::WriteWav(part, parts[i], uint32_t(kind.rate), kind.channels);
        files.AppendPartFile(int32_t(i), Wide(part));
        files.WriteEncoded();
    }
    files.CloseOutputFile();
    ASSERT_TRUE(files.Failed());
    EXPECT_NE(files.Error().find("the MP3 encoder failed on"), std::string::npos) << files.Error();
    EXPECT_NE(files.Error().find("Book - 003.mp3"), std::string::npos) << files.Error();
    EXPECT_TRUE(std::filesystem::exists(out / "Book - 001.mp3"));
    EXPECT_TRUE(std::filesystem::exists(out / "Book - 002.mp3"));
    EXPECT_FALSE(std::filesystem::exists(out / "Book - 003.mp3"));
}

// The build's entry points, counting the streams started: the grid's probe is the first, then
// one a piece. The first piece fails its first chunk; the second holds its first chunk until the
// test lets it go.
std::atomic<int> streamsStarted{0};
std::atomic<int> secondPieceChunks{0};
std::mutex holdMutex;
std::condition_variable holdChanged;
bool held = true;

uint32_t CountingInit(const uint8_t* config, uint32_t* chunk, uint32_t* output, mp3api::Stream* stream) {
    ++streamsStarted;
    return realEntries.initStream(config, chunk, output, stream);
}

uint32_t HoldingEncode(mp3api::Stream stream, uint32_t values, const int16_t* samples, uint8_t* output, uint32_t* made) {
    const int piece = streamsStarted.load() - 1;
    if (piece == 1)
        return 1;
    if (piece == 2 && secondPieceChunks++ == 0) {
        std::unique_lock lock(holdMutex);
        holdChanged.wait(lock, [] { return !held; });
    }
    return realEntries.encodeChunk(stream, values, samples, output, made);
}

// Once a piece fails, the pieces of its file are discarded: those waiting for the thread never
// start, and the one being encoded stops at its next chunk.
TEST_F(Mp3Pieces, ThePiecesOfAFailedFileAreNotEncodedToTheEnd) {
    realEntries = encoder.Entries();
    Qiv_MP3 holding;
    holding.UseEntryPoints({&CountingInit, &HoldingEncode, realEntries.deinitStream, realEntries.closeStream});
    const Kind kind{22050, 1, 64, 3};
    const TempDir out;
    {
        AudioOutputFiles files(holding);
        files.OutputMp3 = 1;
        files.EncoderReady = true;
        files.Mp3Bitrate = kind.bitRate;
        files.Mp3ChannelMode = kind.mode;
        files.Mp3PieceFrames = 98;
        files.SetEncoderThreads(1);
        files.StartBook(Wide(out / "Book"), 1);
        files.SampleRate = kind.rate;
        files.Channels = kind.channels;
        // Six pieces of 98 frames of 576 samples, queued at once.
        for (const std::vector<int16_t>& part : Parts(kind, 6 * 98 * 576 + 22050))
            files.AppendSamples(part.data(), part.size());
        for (int wait = 0; !files.Failed() && wait < 30000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            files.WriteEncoded();
        }
        ASSERT_TRUE(files.Failed());
        {
            std::lock_guard lock(holdMutex);
            held = false;
        }
        holdChanged.notify_all();
        files.CloseOutputFile();
    }  // the thread is joined
    EXPECT_LE(streamsStarted.load(), 3) << "pieces of the discarded file were started";
    EXPECT_LE(secondPieceChunks.load(), 1) << "the piece being encoded went on";
    EXPECT_FALSE(std::filesystem::exists(out / "Book.mp3"));
}

}  // namespace
