/*
 * Paints repeatable pictures into bitmaps, encodes them as BMP and JPEG, and checks the bytes, the
 * refusals and the effect of quality. BMP output is read back field by field and then decoded by
 * Qt. JPEG output goes through files to the cjpeg and djpeg programs, and the decoded pixels are
 * scored against the source bitmap. The encoders fill a byte vector or write to a path, and report
 * failure by returning false with a text in error. The tests need both programs installed, and a
 * Linux /dev/full.
 */
#include "platform/gfx/bitmap.h"
#include "platform/gfx/image_files.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A picture with edges, gradients and fine detail, so that JPEG has work at every quality.
void Paint(Bitmap& b, int seed) {
    // Works only on 24-bit rows, since it writes three bytes a pixel. The seed shifts the fine
    // pattern, and its parity swaps which 16-pixel squares are flat.
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const bool square = ((x / 16 + y / 16 + seed) & 1) != 0;
            // The divisor is held to at least 1 because a bitmap one pixel wide would divide by
            // zero. At width 5 the ramp is 0, 63, 127, 191, 255.
            row[3 * x] = uint8_t(x * 255 / std::max(1, b.Width() - 1));
            row[3 * x + 1] = uint8_t(square ? 200 : (x * y + seed * 37) & 0xFF);
            // The division binds tighter than the exclusive or, so bit 0x40 is flipped in the
            // finished ramp value: in the middle of three rows 127 becomes 63 at every seventh
            // column.
            row[3 * x + 2] = uint8_t(y * 255 / std::max(1, b.Height() - 1) ^ ((x % 7 == 0) ? 0x40 : 0));
        }
    }
}

// Building the value from single bytes makes it independent of the host's byte order and of
// alignment. The caller must make sure that four bytes exist from the offset on.
uint32_t Le32(const testsupport::Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Red, green, blue bytes of a binary PPM (what djpeg writes).
std::vector<uint8_t> PpmPixels(const testsupport::Bytes& ppm, int& width, int& height) {
    // sscanf needs a terminated string, which the raw bytes are not, so a short copy of the start
    // is parsed.
    std::string head(ppm.begin(), ppm.begin() + std::min<size_t>(ppm.size(), 64));
    int maxValue = 0, used = 0;
    // %n is not counted in sscanf's result, so a complete header gives 3.
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &used) != 3)
        return {};
    // Exactly one whitespace byte separates the header from the pixels. For "P6\n64 48\n255\n"
    // used is 12 and the pixels start at byte 13.
    return std::vector<uint8_t>(ppm.begin() + used + 1, ppm.end());
}

// Peak signal-to-noise ratio in decibels, where higher means closer: a mean squared error of
// 65.025 gives 30. The pixel vector must hold width times height times 3 values, as nothing here
// checks its size.
double Psnr(const Bitmap& original, const std::vector<uint8_t>& rgb) {
    double squares = 0;
    for (int y = 0; y < original.Height(); ++y)
        for (int x = 0; x < original.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                // c runs through red, green, blue while the bitmap stores blue first, hence 2 - c
                // on its side only.
                const double d = double(original.ScanLine(y)[3 * x + (2 - c)]) -
                                 rgb[(size_t(y) * size_t(original.Width()) + size_t(x)) * 3 + size_t(c)];
                squares += d * d;
            }
    const double mse = squares / (double(original.Width()) * original.Height() * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// Widths of every padding (0 to 3 bytes a row): the headers, the bottom-up order, zero padding,
// and the pixels as an independent reader (Qt's) sees them.
TEST(ImageFiles, BmpHeadersPaddingAndPixels) {
    for (int width : {1, 2, 3, 4, 5, 721}) {
        SCOPED_TRACE(width);
        Bitmap b(width, 3);
        Paint(b, width);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(EncodeBmp24(b, file, error)) << error;
        // Rows are rounded up to four bytes: width 3 has 9 bytes of pixels and 3 of padding, 12 in
        // all, so its file is 54 + 36 = 90 bytes.
        const uint32_t rowBytes = (uint32_t(width) * 3 + 3) / 4 * 4;
        ASSERT_EQ(file.size(), 54 + rowBytes * 3);
        const testsupport::Bytes bytes(file.begin(), file.end());
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(bytes, 2), file.size());
        EXPECT_EQ(Le32(bytes, 10), 54u);
        EXPECT_EQ(Le32(bytes, 14), 40u);
        EXPECT_EQ(Le32(bytes, 18), uint32_t(width));
        EXPECT_EQ(Le32(bytes, 22), 3u);
        // The bit count is a 16-bit field, so the mask drops the first half of the compression
        // field that follows it.
        EXPECT_EQ(Le32(bytes, 28) & 0xFFFF, 24u);
        EXPECT_EQ(Le32(bytes, 30), 0u);  // BI_RGB
        EXPECT_EQ(Le32(bytes, 34), rowBytes * 3);
        for (int y = 0; y < 3; ++y) {
            // A positive height in the header means bottom-up storage: row 0 is the last of the
            // three in the file.
            const uint8_t* stored = file.data() + 54 + size_t(2 - y) * rowBytes;
            EXPECT_EQ(0, std::memcmp(stored, b.ScanLine(y), size_t(width) * 3));
            for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad)
                EXPECT_EQ(stored[pad], 0);
        }
        // Converted to blue-green-red order so that the rows can be compared with the bitmap's
        // bytes directly.
        const QImage read = QImage::fromData(file.data(), int(file.size()), "BMP").convertToFormat(QImage::Format_BGR888);
        ASSERT_FALSE(read.isNull());
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, std::memcmp(read.constScanLine(y), b.ScanLine(y), size_t(width) * 3));
    }
}

TEST(ImageFiles, RefusalsSayWhatFailed) {
    std::string error;
    std::vector<uint8_t> bytes;
    Bitmap empty;
    EXPECT_FALSE(EncodeBmp24(empty, bytes, error));
    EXPECT_NE(error.find("empty"), std::string::npos);
    EXPECT_FALSE(EncodeJpeg(RowsOf(empty), 90, bytes, error));
    EXPECT_NE(error.find("empty"), std::string::npos);
    Bitmap palette(4, 4, PixelFormat::Bits8);
    EXPECT_FALSE(EncodeBmp24(palette, bytes, error));

    testsupport::TempDir dir;
    Bitmap b(8, 8);
    const std::string missing = dir / "no-such-folder/frame.bmp";
    EXPECT_FALSE(SaveBmp24(b, missing, error));
    EXPECT_NE(error.find(missing), std::string::npos);
    EXPECT_NE(error.find("No such file"), std::string::npos);
    EXPECT_FALSE(SaveJpeg(b, 90, dir / "no-such-folder/frame.jpg", error));
    // A full disk: the short write is reported, not taken as done.
    EXPECT_FALSE(SaveBmp24(b, "/dev/full", error));
    // /dev/full can be opened but refuses every write, so this failure comes later than that of
    // the missing folder above.
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
}

// Our JPEG at quality 90 is as good as libjpeg's own encoder program at quality 90 on the same
// BMP, and both top-down and bottom-up rows give the same picture.
TEST(ImageFiles, JpegMatchesReferenceEncoderQuality) {
    testsupport::TempDir dir;
    // 64 divides into whole 8-pixel JPEG blocks and needs no BMP padding. 721 leaves one column
    // over and has a padding byte in each row.
    for (int width : {64, 721}) {
        SCOPED_TRACE(width);
        Bitmap b(width, 48);
        Paint(b, 3);
        std::string error;
        ASSERT_TRUE(SaveBmp24(b, dir / "in.bmp", error)) << error;
        ASSERT_TRUE(SaveJpeg(b, 90, dir / "ours.jpg", error)) << error;
        ASSERT_EQ(testsupport::Run("cjpeg -quality 90 -outfile " + testsupport::Quote(dir / "ref.jpg") + " " +
                                   testsupport::Quote(dir / "in.bmp")),
                  0);
        int w = 0, h = 0;
        const auto ours = PpmPixels(testsupport::Capture("djpeg -ppm " + testsupport::Quote(dir / "ours.jpg")), w, h);
        // If djpeg gave nothing readable, w is still 0 and the test stops here, before Psnr
        // indexes an empty vector.
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, 48);
        const auto ref = PpmPixels(testsupport::Capture("djpeg -ppm " + testsupport::Quote(dir / "ref.jpg")), w, h);
        const double oursPsnr = Psnr(b, ours), refPsnr = Psnr(b, ref);
        EXPECT_GT(oursPsnr, 18.0);  // the picture is full of fine detail on purpose
        EXPECT_NEAR(oursPsnr, refPsnr, 1.0);

        // The same rows handed over bottom-up.
        std::vector<uint8_t> flipped(size_t(b.BytesPerLine()) * 48);
        for (int y = 0; y < 48; ++y)
            std::memcpy(flipped.data() + size_t(47 - y) * size_t(b.BytesPerLine()), b.ScanLine(y), size_t(width) * 3);
        // The pointer starts at the last stored row, which is the picture's top, and the negative
        // stride walks back through memory.
        BgrRows rows{flipped.data() + 47 * b.BytesPerLine(), -std::ptrdiff_t(b.BytesPerLine()), width, 48};
        std::vector<uint8_t> fromBottom, fromTop;
        ASSERT_TRUE(EncodeJpeg(rows, 90, fromBottom, error));
        ASSERT_TRUE(EncodeJpeg(RowsOf(b), 90, fromTop, error));
        // The whole files must be equal, which is stricter than equal-looking pictures.
        EXPECT_EQ(fromBottom, fromTop);
    }
}

// Quality is passed on: lower quality, fewer bytes; 0 is taken as 1, above 100 as 100.
TEST(ImageFiles, JpegQualityScale) {
    Bitmap b(96, 64);
    Paint(b, 5);
    std::string error;
    std::vector<uint8_t> q0, q1, q50, q100, q150;
    ASSERT_TRUE(EncodeJpeg(RowsOf(b), 0, q0, error));
    ASSERT_TRUE(EncodeJpeg(RowsOf(b), 1, q1, error));
    ASSERT_TRUE(EncodeJpeg(RowsOf(b), 50, q50, error));
    ASSERT_TRUE(EncodeJpeg(RowsOf(b), 100, q100, error));
    ASSERT_TRUE(EncodeJpeg(RowsOf(b), 150, q150, error));
    EXPECT_EQ(q0, q1);
    EXPECT_EQ(q100, q150);
    EXPECT_LT(q1.size(), q50.size());
    EXPECT_LT(q50.size(), q100.size());
}
