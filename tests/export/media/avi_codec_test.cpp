#include "export/media/avi_codec.h"
#include "platform/gfx/image_files.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::Quote;

const std::string kWalker = std::string(QIV_SOURCE_DIR) + "/tests/export/media/avi_walk.py";

// Frame n: gradients, a moving square and fine detail, so that every frame differs.
void PaintFrame(platform::Bitmap& b, int n) {
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const bool square = x >= 10 + 7 * n && x < 40 + 7 * n && y >= 4 && y < 20;
            row[3 * x] = uint8_t(x * 255 / b.Width());
            row[3 * x + 1] = square ? 250 : uint8_t((y * 9 + n * 40) & 0xFF);
            row[3 * x + 2] = uint8_t((x / 3 + y / 2) % 2 ? 180 : 60);
        }
    }
}

// MD5 of the frame as ffmpeg's framemd5 hashes a bgr24 frame: top row first, rows unpadded.
std::string FrameMd5(const platform::Bitmap& b) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < b.Height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(b.ScanLine(y)), b.Width() * 3));
    return hash.result().toHex().toStdString();
}

std::string Walk(const std::string& path) { return testsupport::CaptureText("python3 " + Quote(kWalker) + " " + Quote(path)); }

std::string Probe(const std::string& path) {
    return testsupport::CaptureText("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames -of "
                                    "default=nw=1 " +
                                    Quote(path));
}

// The framemd5 hashes of a file's decoded frames, in order.
std::vector<std::string> FfmpegFrameMd5s(const std::string& path) {
    std::istringstream lines(testsupport::CaptureText("ffmpeg -v error -i " + Quote(path) + " -f framemd5 -pix_fmt bgr24 -"));
    std::vector<std::string> hashes;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(' ') + 1));
    return hashes;
}

QivAVICodec* Entry(QivAVI& list, const char* code) {
    for (QivAVICodec* e = list.first; e != nullptr; e = e->next)
        if (e->codeText == code)
            return e;
    return nullptr;
}

}  // namespace

TEST(AviCodec, FourccTextsBothWays) {
    struct Case {
        const char* text;
        uint32_t code;
    };
    const Case cases[] = {{"DIB ", 0x20424944}, {"MJPG", 0x47504A4D}, {"vids", 0x73646976}, {"AB", 0x4241}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QivAVICodec::TextToFourcc(c.text), c.code);
        if (std::strlen(c.text) == 4) {
            EXPECT_EQ(QivAVICodec::FourccToText(c.code), c.text);
        }
    }
    EXPECT_EQ(QivAVICodec::TextToFourcc("XVIDEO"), QivAVICodec::TextToFourcc("XVID"));
    EXPECT_EQ(QivAVICodec::FourccToText(0x4241), std::string("AB\0\0", 4));
}

// The list: "Uncompressed RGB" first, then Motion-JPEG with its quality flag; neither has an
// about box or a configure dialog; a rebuild replaces every entry and drops the choice.
TEST(AviCodec, ListHoldsUncompressedThenMotionJpeg) {
    QivAVI list;
    list.Fill();
    ASSERT_EQ(list.count, 2);
    const QivAVICodec* first = list.At(0);
    EXPECT_EQ(first->codeText, "DIB ");
    EXPECT_EQ(first->handler, QivAVICodec::TextToFourcc("DIB "));
    EXPECT_EQ(first->description.ToWideString(), u"Uncompressed RGB");
    EXPECT_TRUE(first->name.ToWideString().empty());
    EXPECT_FALSE(first->installed);
    EXPECT_FALSE(first->hasQuality);
    const QivAVICodec* mjpg = list.At(1);
    EXPECT_EQ(mjpg->codeText, "MJPG");
    EXPECT_TRUE(mjpg->installed);
    EXPECT_TRUE(mjpg->hasQuality);
    EXPECT_EQ(list.FindDescription(mjpg->description), mjpg);
    EXPECT_EQ(list.At(2), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
    for (const QivAVICodec* e : {first, mjpg}) {
        EXPECT_FALSE(e->HasAbout());
        EXPECT_FALSE(e->HasConfigure());
        e->ShowAbout();
        e->ShowConfigure();
    }
    list.chosen = list.At(1);
    list.Fill();
    EXPECT_EQ(list.chosen, nullptr);
    EXPECT_EQ(list.count, 2);
    delete list.At(1);  // an entry destroyed on its own leaves the list
    EXPECT_EQ(list.count, 1);
}

// Uncompressed files at a width whose rows need padding and one whose rows do not: ffprobe sees
// the format, size, rate and count; ffmpeg's frames hash as ours; the index names every chunk.
TEST(AviCodec, UncompressedFramesDecodeAsWritten) {
    testsupport::TempDir dir;
    QivAVI list;
    list.Fill();
    QivAVICodec& raw = *list.At(0);
    struct Case {
        int width;
        uint32_t rate, scale;
        const char* probeRate;
    };
    for (const Case& c : {Case{720, 25, 1, "25/1"}, Case{721, 30000, 1001, "30000/1001"}}) {
        SCOPED_TRACE(c.width);
        const std::string path = dir / ("raw" + std::to_string(c.width) + ".avi");
        ASSERT_TRUE(raw.Open(path, c.width, 24, c.rate, c.scale)) << raw.ErrorText();
        std::vector<std::string> ours;
        for (int n = 0; n < 4; ++n) {
            PaintFrame(*raw.frameBitmap, n);
            ours.push_back(FrameMd5(*raw.frameBitmap));
            ASSERT_TRUE(raw.WriteFrame()) << raw.ErrorText();
        }
        const uint64_t padded = (uint64_t(c.width) * 3 + 3) / 4 * 4 * 24;
        EXPECT_EQ(raw.frameIndex, 4u);
        EXPECT_EQ(raw.bytesWritten, 4 * padded);
        ASSERT_TRUE(raw.Close()) << raw.ErrorText();
        EXPECT_EQ(raw.frameBitmap, nullptr);
        EXPECT_EQ(Probe(path), "codec_name=rawvideo\nwidth=" + std::to_string(c.width) +
                                   "\nheight=24\npix_fmt=bgr24\nr_frame_rate=" + c.probeRate + "\nnb_read_frames=4\n");
        EXPECT_EQ(FfmpegFrameMd5s(path), ours);
        EXPECT_EQ(Walk(path), "frames 4 chunk 00db\n");
    }
}

// Each Motion-JPEG frame is as close to its picture as libjpeg's encoder program makes it at
// the same quality (within 1 dB PSNR), and the file walks and probes as mjpeg.
TEST(AviCodec, MotionJpegFramesMatchReferenceQuality) {
    testsupport::TempDir dir;
    QivAVI list;
    list.Fill();
    QivAVICodec& mjpg = *Entry(list, "MJPG");
    mjpg.quality = 90;
    const std::string path = dir / "mjpg.avi";
    ASSERT_TRUE(mjpg.Open(path, 721, 40, 25, 1)) << mjpg.ErrorText();
    std::vector<std::string> bmps;
    for (int n = 0; n < 3; ++n) {
        PaintFrame(*mjpg.frameBitmap, n);
        std::string error;
        bmps.push_back(dir / ("frame" + std::to_string(n) + ".bmp"));
        ASSERT_TRUE(platform::SaveBmp24(*mjpg.frameBitmap, bmps.back(), error)) << error;
        ASSERT_TRUE(mjpg.WriteFrame()) << mjpg.ErrorText();
    }
    ASSERT_TRUE(mjpg.Close()) << mjpg.ErrorText();
    EXPECT_EQ(Walk(path), "frames 3 chunk 00dc\n");
    EXPECT_EQ(testsupport::CaptureText("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,"
                                       "nb_read_frames -of csv=p=0 " +
                                       Quote(path)),
              "mjpeg,721,40,3\n");
    // Our frames as they are stored, and the reference encoder's, compared with ffmpeg's PSNR.
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -i " + Quote(path) + " -c:v copy -f image2 " + Quote(dir / "ours%d.jpg")), 0);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const std::string ref = dir / ("ref" + std::to_string(n) + ".jpg");
        ASSERT_EQ(testsupport::Run("cjpeg -quality 90 -outfile " + Quote(ref) + " " + Quote(bmps[size_t(n)])), 0);
        auto psnr = [&](const std::string& jpeg) {
            const std::string out = testsupport::CaptureText(
                "ffmpeg -v error -i " + Quote(jpeg) + " -i " + Quote(bmps[size_t(n)]) +
                " -lavfi '[0]format=rgb24[a];[1]format=rgb24[b];[a][b]psnr=stats_file=-' -f null - | tail -1");
            const size_t at = out.find("psnr_avg:");
            return at == std::string::npos ? 0.0 : std::stod(out.substr(at + 9));
        };
        const double ours = psnr(dir / ("ours" + std::to_string(n + 1) + ".jpg"));
        const double reference = psnr(ref);
        EXPECT_GT(ours, 20.0);
        EXPECT_NEAR(ours, reference, 1.0);
    }
}

// The data rate, entered in kilobytes a second, is met frame by frame by lowering the quality
// no further than needed; without "use data rate" the frames keep their quality.
TEST(AviCodec, MotionJpegMeetsDataRate) {
    testsupport::TempDir dir;
    QivAVI list;
    list.Fill();
    QivAVICodec& mjpg = *Entry(list, "MJPG");
    platform::Bitmap picture(160, 120);
    PaintFrame(picture, 1);
    std::vector<uint8_t> atFull, atLowest;
    std::string error;
    ASSERT_TRUE(platform::EncodeJpeg(platform::RowsOf(picture), 95, atFull, error));
    ASSERT_TRUE(platform::EncodeJpeg(platform::RowsOf(picture), 1, atLowest, error));
    // A budget between the two: 10 frames a second of dataRate x 1024 bytes.
    const int dataRate = int((atFull.size() + atLowest.size()) / 2 * 10 / 1024);
    const uint64_t budget = uint64_t(dataRate) * 1024 / 10;
    ASSERT_GT(budget, atLowest.size());
    ASSERT_LT(budget, atFull.size());

    mjpg.quality = 95;
    mjpg.dataRate = dataRate;
    for (bool use : {true, false}) {
        SCOPED_TRACE(use);
        mjpg.useDataRate = use;
        const std::string path = dir / (use ? "limited.avi" : "free.avi");
        ASSERT_TRUE(mjpg.Open(path, 160, 120, 10, 1)) << mjpg.ErrorText();
        PaintFrame(*mjpg.frameBitmap, 1);
        ASSERT_TRUE(mjpg.WriteFrame()) << mjpg.ErrorText();
        const uint64_t size = mjpg.bytesWritten;
        ASSERT_TRUE(mjpg.Close());
        if (use) {
            EXPECT_LE(size, budget);
            EXPECT_GT(size, atLowest.size());
        } else {
            EXPECT_EQ(size, atFull.size());
        }
        EXPECT_EQ(Walk(path), "frames 1 chunk 00dc\n");
    }
}

// With a small size limit the caller starts a new file when the next frame would not fit: every
// file stays below the limit, chunk heads and index counted, and all frames are kept. A frame
// written past the room is refused, not stored.
TEST(AviCodec, NewFileBeforeTheSizeLimit) {
    testsupport::TempDir dir;
    QivAVI list;
    list.Fill();
    QivAVICodec& raw = *list.At(0);
    const uint64_t frameBytes = 12 * 9 * 3;  // width 9: rows of 27 bytes padded to 28
    raw.fileSizeLimit = 224 + 8 + 5 * (8 + 12 * 28) + 8 + 5 * 16 + 1;  // room for exactly 5 frames
    int files = 0;
    for (int n = 0; n < 15; ++n) {
        if (files == 0 || !raw.HasRoomFor(frameBytes + 12)) {
            ASSERT_TRUE(raw.Close());
            ++files;
            ASSERT_TRUE(raw.Open(dir / (std::to_string(files) + ".avi"), 9, 12, 25, 1)) << raw.ErrorText();
        }
        PaintFrame(*raw.frameBitmap, n);
        ASSERT_TRUE(raw.WriteFrame()) << raw.ErrorText();
    }
    EXPECT_FALSE(raw.HasRoomFor(12 * 28));
    EXPECT_FALSE(raw.WriteFrame());  // a sixth frame in the third file
    EXPECT_NE(raw.ErrorText().find("3.avi"), std::string::npos) << raw.ErrorText();
    ASSERT_TRUE(raw.Close());
    EXPECT_EQ(files, 3);
    for (const char* name : {"1.avi", "2.avi", "3.avi"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(std::filesystem::file_size(dir / name), raw.fileSizeLimit);
        EXPECT_EQ(Walk(dir / name), "frames 5 chunk 00db\n");
    }
}

// Close without Open does nothing; a frame without an open file, a file in a missing folder and
// a compressor that is not installed are failures that say what failed.
TEST(AviCodec, FailuresAreReported) {
    testsupport::TempDir dir;
    QivAVI list;
    list.Fill();
    QivAVICodec& raw = *list.At(0);
    EXPECT_TRUE(raw.Close());
    EXPECT_FALSE(raw.IsOpen());
    EXPECT_FALSE(raw.HasRoomFor(1));
    EXPECT_FALSE(raw.WriteFrame());
    EXPECT_NE(raw.ErrorText().find("no video file is open"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    const std::string missing = dir / "missing/0001.avi";
    EXPECT_FALSE(raw.Open(missing, 32, 32, 25, 1));
    EXPECT_NE(raw.ErrorText().find(missing), std::string::npos);
    EXPECT_NE(raw.ErrorText().find("No such file"), std::string::npos);
    EXPECT_FALSE(raw.WriteFrame());
    EXPECT_TRUE(raw.Close());

    EXPECT_FALSE(raw.Open(dir / "big.avi", 40000, 2, 25, 1));
    EXPECT_NE(raw.ErrorText().find("40000 x 2"), std::string::npos);
    EXPECT_FALSE(raw.Open(dir / "rate.avi", 8, 8, 0, 1));
    EXPECT_NE(raw.ErrorText().find("frame rate"), std::string::npos);
    EXPECT_TRUE(raw.Close());

    QivAVICodec other(nullptr);
    other.installed = true;
    other.type = platform::kCompressorTypeVideo;
    other.codeText = "XVID";
    other.handler = QivAVICodec::TextToFourcc("XVID");
    EXPECT_FALSE(other.HasConfigure());
    EXPECT_FALSE(other.Open(dir / "xvid.avi", 16, 16, 25, 1));
    EXPECT_NE(other.ErrorText().find("XVID"), std::string::npos) << other.ErrorText();

    // A full disk while the headers are written.
    EXPECT_FALSE(raw.Open("/dev/full", 8, 8, 25, 1));
    EXPECT_NE(raw.ErrorText().find("No space"), std::string::npos) << raw.ErrorText();
    raw.Close();
}

// A write cut short by the file size limit of the process (RLIMIT_FSIZE, set in a child): the
// failure is reported with the system's reason, and the file closes with the frames before it.
TEST(AviCodec, WriteCutShortKeepsEarlierFrames) {
    testsupport::TempDir dir;
    const std::string path = dir / "cut.avi", report = dir / "report.txt";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        QivAVI list;
        list.Fill();
        QivAVICodec& raw = *list.At(0);
        if (!raw.Open(path, 64, 64, 25, 1))
            _exit(2);
        const rlimit limit{20000, 20000};  // room for the headers and 1 frame of 12 KiB
        setrlimit(RLIMIT_FSIZE, &limit);
        int written = 0;
        while (written < 10 && raw.WriteFrame())
            ++written;
        const std::string text = std::to_string(written) + "\n" + raw.ErrorText() + "\n";
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
        const bool closed = raw.Close();
        FILE* out = std::fopen(report.c_str(), "w");
        std::fputs(text.c_str(), out);
        std::fclose(out);
        _exit(closed ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string text = testsupport::ReadText(report);
    EXPECT_EQ(text.substr(0, 2), "1\n");
    EXPECT_NE(text.find("cut.avi"), std::string::npos) << text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_EQ(Walk(path), "frames 1 chunk 00db\n");
}
