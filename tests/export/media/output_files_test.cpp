// The output files of a book: splits and their names, part files of other formats, empty books,
// MP3 output through the build's encoder library, and the failures that must fail the book.

#include "export/media/output_files.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::Quote;
using testsupport::TempDir;

// These tests drive an AudioOutputFiles the way an export does: options are set, StartBook gets a
// base path in the temporary folder, part waves are appended one by one, and CloseOutputFile ends
// the book. The results are then judged from outside, by the names in the out folder and by what
// soxi, ffprobe or the raw bytes say of the files. The first fixture works with an encoder that
// has loaded no library, which is enough for wave output; the second loads the build's library and
// reuses the same helpers for MP3.
QivWideString Wide(const std::string& text) { return QivWideString::FromWideString(std::u16string(text.begin(), text.end())); }

// A 16-bit part file of frames x channels values, each frame's values equal to its index mod 1000.
void WritePart(const std::string& path, uint32_t rate, int channels, uint32_t frames) {
    // The header is written twice: a placeholder reserves its bytes before the samples, and the
    // real one follows once the data is in place. A failing ASSERT here leaves only this helper,
    // so the calling test goes on with an incomplete part.
    QivWav wav;
    wav.handle = platform::CreateFileTruncating(path);
    ASSERT_TRUE(wav.WriteHeaderPlaceholder());
    std::vector<int16_t> values(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t((i / size_t(channels)) % 1000);
    ASSERT_EQ(platform::WriteFile(wav.handle, values.data(), int64_t(values.size() * 2)), int64_t(values.size() * 2));
    ASSERT_TRUE(wav.WriteHeader(frames, rate, channels == 2));
}

// std::stoull stops at the newline after the number and throws when the text starts with no
// number, so an unreadable file ends the test with an exception instead of a count of 0.
uint64_t SoxFrames(const std::string& path) { return std::stoull(testsupport::CaptureText("soxi -s " + Quote(path))); }
// The newline soxi prints is kept, which is why callers compare with "22050\n".
std::string SoxRate(const std::string& path) { return testsupport::CaptureText("soxi -r " + Quote(path)); }

// Parts lie in the temporary folder itself and output goes to its out subfolder, so Names() lists
// output files alone.
class OutputFiles : public ::testing::Test {
protected:
    // Appends parts of these lengths (in frames) at the rate, one file each.
    void AppendParts(AudioOutputFiles& out, const std::vector<uint32_t>& lengths, uint32_t rate = 22050, int channels = 1) {
        for (size_t i = 0; i < lengths.size(); ++i) {
            const std::string part = dir / ("part" + std::to_string(i) + ".wav");
            WritePart(part, rate, channels, lengths[i]);
            out.AppendPartFile(int32_t(i), Wide(part));
            // This must hold for a book that has already failed too, since
            // AFileThatCannotBeCreatedFailsTheBook appends through this helper after the failure.
            EXPECT_FALSE(std::filesystem::exists(part)) << "the part file is deleted";
        }
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // The iterator throws when the folder is missing. No test makes it, so even a book that
        // leaves no file relies on the output having created it.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "out"))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting makes the list comparable with a fixed one.
        std::sort(names.begin(), names.end());
        return names;
    }
    QivWideString Base() const { return Wide(dir / "out/Book"); }

    TempDir dir;
    Qiv_MP3 encoder;
};

TEST_F(OutputFiles, HardSplitOfSixtySecondsAt22050Hz) {
    AudioOutputFiles out(encoder);
    // Mode 2 cuts inside a part. A file holds 60 * 22050 = 1323000 frames, so the first takes part
    // 0 and 220500 frames of part 1, the second the other 882000 and 441000 of part 2, and the
    // third the remaining 661500.
    out.SplitMode = 2;
    out.SplitSeconds = 60;
    out.StartBook(Base(), 3);
    // 50 s parts: 150 s in all.
    AppendParts(out, {1102500, 1102500, 1102500});
    out.CloseOutputFile();
    ASSERT_FALSE(out.Failed()) << out.Error();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Book - 001.wav", "Book - 002.wav", "Book - 003.wav"}));
    EXPECT_EQ(SoxFrames(dir / "out/Book - 001.wav"), 1323000u);
    EXPECT_EQ(SoxFrames(dir / "out/Book - 002.wav"), 1323000u);
    EXPECT_EQ(SoxFrames(dir / "out/Book - 003.wav"), 661500u);
    EXPECT_EQ(SoxRate(dir / "out/Book - 001.wav"), "22050\n");
}

TEST_F(OutputFiles, HardSplitStartsTheNextFileOnlyWithAFurtherFrame) {
    AudioOutputFiles out(encoder);
    out.SplitMode = 2;
    out.SplitSeconds = 60;
    out.StartBook(Base(), 2);
    // Twice 661500 is exactly the 1323000 frames of a full file. Opening the next file as soon as
    // one is full would leave an empty Book - 002.wav here.
    AppendParts(out, {661500, 661500});
    out.CloseOutputFile();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Book - 001.wav"}));
    EXPECT_EQ(SoxFrames(dir / "out/Book - 001.wav"), 1323000u);
}

TEST_F(OutputFiles, ParagraphSplitEndsAFileAtThePartThatFillsIt) {
    AudioOutputFiles out(encoder);
    // Mode 1 keeps parts whole and compares the length after each one: two parts give 1102500
    // frames, below 1323000, and the third gives 1653750, so the file runs past 60 s rather than
    // being cut.
    out.SplitMode = 1;
    out.SplitSeconds = 60;
    out.StartBook(Base(), 4);
    // 25 s parts: the third brings the file to 75 s, the fourth starts the next.
    AppendParts(out, {551250, 551250, 551250, 551250});
    out.CloseOutputFile();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Book - 001.wav", "Book - 002.wav"}));
    EXPECT_EQ(SoxFrames(dir / "out/Book - 001.wav"), 3u * 551250u);
    EXPECT_EQ(SoxFrames(dir / "out/Book - 002.wav"), 551250u);
}

TEST_F(OutputFiles, Names) {
    AudioOutputFiles out(encoder);
    // PathOfFile needs only the base name and the two modes, so no book is started and nothing is
    // written under /f. A number is appended when splitting is on or the number is above 1; it is
    // padded to three digits, and longer numbers stay whole.
    out.BaseName = Wide("/f/N");
    struct Case {
        int split;
        int mp3;
        int number;
        const char* name;
    } const cases[] = {{0, 0, 1, "/f/N.wav"},        {0, 1, 1, "/f/N.mp3"},          {1, 0, 1, "/f/N - 001.wav"},
                       {2, 1, 7, "/f/N - 007.mp3"},  {2, 0, 999, "/f/N - 999.wav"},  {2, 0, 1000, "/f/N - 1000.wav"},
                       {0, 0, 2, "/f/N - 002.wav"},  {1, 1, 12345, "/f/N - 12345.mp3"}};
    for (const Case& c : cases) {
        out.SplitMode = c.split;
        out.OutputMp3 = c.mp3;
        EXPECT_EQ(out.PathOfFile(c.number).View(), Wide(c.name).View()) << c.name;
    }
}

TEST_F(OutputFiles, AFileFullWithoutSplitContinuesUnderANewName) {
    // A limit of 1000 values: 1000 frames of mono.
    AudioOutputFiles out(encoder, 1000);
    out.StartBook(Base(), 1);
    AppendParts(out, {2500});
    out.CloseOutputFile();
    // The unnumbered first file sorts last because a blank comes before a full stop.
    ASSERT_EQ(Names(), (std::vector<std::string>{"Book - 002.wav", "Book - 003.wav", "Book.wav"}));
    EXPECT_EQ(SoxFrames(dir / "out/Book.wav"), 1000u);
    EXPECT_EQ(SoxFrames(dir / "out/Book - 002.wav"), 1000u);
    EXPECT_EQ(SoxFrames(dir / "out/Book - 003.wav"), 500u);
}

TEST_F(OutputFiles, ABookWithoutFramesLeavesNoFile) {
    AudioOutputFiles out(encoder);
    out.StartBook(Base(), 3);
    // Three kinds of part without sound follow: bytes that are no wave, a path that does not
    // exist, and a valid wave of zero frames. None may fail the book, and the unreadable one is
    // still deleted.
    const std::string bad = dir / "bad.wav";
    testsupport::WriteAll(bad, std::string("RIFF not a wave"));
    out.AppendPartFile(0, Wide(bad));
    out.AppendPartFile(1, Wide(dir / "missing.wav"));
    AppendParts(out, {0});
    out.CloseOutputFile();
    EXPECT_FALSE(out.Failed());
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_TRUE(Names().empty());
}

TEST_F(OutputFiles, EightBitPartsAreWidened) {
    AudioOutputFiles out(encoder);
    out.StartBook(Base(), 1);
    const std::string part = dir / "part.wav";
    // Appending deletes the part file, so the test hands over a copy and keeps its data file.
    std::filesystem::copy_file(std::string(QIV_TEST_DATA) + "/eight_bit.wav", part);
    out.AppendPartFile(0, Wide(part));
    out.CloseOutputFile();
    const testsupport::Bytes bytes = testsupport::ReadAll(dir / "out/Book.wav");
    ASSERT_EQ(bytes.size(), 44u + 6u);
    EXPECT_EQ(bytes[34], 16) << "16-bit output";
    // Eight-bit waves are unsigned around 128, so (b - 128) * 256 gives 0 for 128, -32768 for 0
    // and 32512 for 255.
    const int16_t expected[] = {0, -32768, 32512};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(int16_t(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8), expected[i]);
}

TEST_F(OutputFiles, PartsOfAnotherRateOrChannelCountAreConverted) {
    AudioOutputFiles out(encoder);
    std::vector<std::u16string> progress;
    out.SetProgress([](void* self, const std::u16string& text) { static_cast<std::vector<std::u16string>*>(self)->push_back(text); },
                    &progress);
    // The first part settles the book's format, so the other two must be converted to 22050 Hz
    // mono.
    out.StartBook(Base(), 3);
    // One second at 22050 Hz mono, one at 16000 Hz mono, one at 22050 Hz stereo.
    const std::string a = dir / "a.wav", b = dir / "b.wav", c = dir / "c.wav";
    WritePart(a, 22050, 1, 22050);
    WritePart(b, 16000, 1, 16000);
    WritePart(c, 22050, 2, 22050);
    out.AppendPartFile(0, Wide(a));
    out.AppendPartFile(1, Wide(b));
    out.AppendPartFile(2, Wide(c));
    out.CloseOutputFile();
    ASSERT_FALSE(out.Failed()) << out.Error();
    EXPECT_EQ(SoxRate(dir / "out/Book.wav"), "22050\n");
    EXPECT_EQ(testsupport::CaptureText("soxi -c " + Quote(dir / "out/Book.wav")), "1\n");
    // Copying the 16000 frames unconverted would give 60100 in all instead of 66150; the 30 frames
    // of tolerance leave room for rounding in the resampling.
    EXPECT_NEAR(double(SoxFrames(dir / "out/Book.wav")), 3 * 22050.0, 30.0);
    EXPECT_EQ(progress, (std::vector<std::u16string>{u"1/3", u"2/3", u"3/3"}));
}

TEST_F(OutputFiles, AFileThatCannotBeCreatedFailsTheBook) {
    // A plain file named out keeps the folder from being created, so StartBook itself has to fail.
    testsupport::WriteAll(dir / "out", std::string("a file where the folder would be"));
    AudioOutputFiles out(encoder);
    out.StartBook(Base(), 1);
    EXPECT_TRUE(out.Failed());
    EXPECT_NE(out.Error().find("cannot create"), std::string::npos) << out.Error();
    AppendParts(out, {100});
    out.CloseOutputFile();
}

// The child process writes a book of 5 s under a file size limit of 100000 bytes.
TEST_F(OutputFiles, AWriteCutShortFailsTheBookAndLeavesNoFile) {
    // The part is written before the fork, since its 220500 bytes of samples would exceed the
    // child's limit as well.
    const std::string part = dir / "part.wav";
    WritePart(part, 22050, 1, 110250);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default SIGXFSZ kills the process; ignored, it lets the write return an error that
        // the output can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        Qiv_MP3 childEncoder;
        AudioOutputFiles out(childEncoder);
        out.StartBook(Base(), 1);
        out.AppendPartFile(0, Wide(part));
        out.CloseOutputFile();
        // _exit skips destructors, so the child's copy of the temporary folder object does not
        // delete the folder the parent looks into next. It also means that CloseOutputFile, not a
        // destructor, has to have removed the short file.
        _exit(out.Failed() && out.Error().find("writing") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the book did not fail";
    EXPECT_TRUE(Names().empty()) << "a short file was left";
}

// ---- MP3 -----------------------------------------------------------------------------------------

class Mp3OutputFiles : public OutputFiles {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no MP3 test starts without a
    // loaded library.
    void SetUp() override {
        std::filesystem::copy_file(QIV_ENCODER_LIBRARY, dir / "lame_enc.dll");
        ASSERT_EQ(encoder.Load(dir.Path().string()), 0) << encoder.Error();
    }
};

TEST_F(Mp3OutputFiles, HardSplitMp3Files) {
    AudioOutputFiles out(encoder);
    out.OutputMp3 = 1;
    out.EncoderReady = true;
    out.Mp3Bitrate = 64;
    out.SplitMode = 2;
    out.SplitSeconds = 60;
    out.StartBook(Base(), 2);
    // The second file gets 2000000 - 1323000 = 677000 frames, which is 1175 MP3 frames of 576
    // samples and 200 samples over.
    AppendParts(out, {1000000, 1000000});
    out.CloseOutputFile();
    ASSERT_FALSE(out.Failed()) << out.Error();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Book - 001.mp3", "Book - 002.mp3"}));
    // 60 s, and the rest to its last value: the tail short of a frame is encoded too.
    const auto seconds = [&](const std::string& name) {
        return std::stod(testsupport::CaptureText("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                                  Quote(dir / ("out/" + name))));
    };
    EXPECT_NEAR(seconds("Book - 001.mp3"), 60.0, 0.1);
    EXPECT_NEAR(seconds("Book - 002.mp3"), 2000000.0 / 22050 - 60, 0.1);
    EXPECT_EQ(encoder.sessions.count, 0);
}

TEST_F(Mp3OutputFiles, AStreamThatDoesNotStartFailsTheBook) {
    struct Case {
        bool ready;
        int bitRate;
        const char* error;
    } const cases[] = {{false, 64, "not loaded"}, {true, 320, "cannot start"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        AudioOutputFiles out(encoder);
        out.OutputMp3 = 1;
        out.EncoderReady = c.ready;
        out.Mp3Bitrate = c.bitRate;
        out.StartBook(Base(), 1);
        AppendParts(out, {22050});
        out.CloseOutputFile();
        EXPECT_TRUE(out.Failed());
        EXPECT_NE(out.Error().find(c.error), std::string::npos) << out.Error();
        EXPECT_TRUE(Names().empty());
    }
}

}  // namespace
