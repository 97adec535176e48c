/*
 * Checks the pixel routines from the row level up: sums, greys, fills and blends on byte arrays,
 * then reduction, cross-fade and resampling on whole bitmaps, then single channels moved through a
 * matrix. Expected values are worked out by hand, computed by a plain formula in the test, or read
 * from stored ImageMagick output. Bitmap tests mostly fill their input from a seeded generator or
 * a flat colour, then compare bytes. Pixels lie in memory as blue, green, red, while RgbColor
 * takes red first.
 */
#include "common/pictures/pixel_ops.h"

#include "platform/gfx/bitmap.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using platform::Bitmap;
using platform::PixelFormat;
using platform::RgbColor;

namespace {

// The caller's seed makes the bytes the same on each run. Bytes past the last pixel of a row are
// not written.
void FillRandom(Bitmap& b, unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width() * b.BytesPerPixel(); ++x)
            row[x] = uint8_t(rng());
    }
}

void FillUniform(Bitmap& b, uint8_t blue, uint8_t green, uint8_t red) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
}

// Joins the rows without the bytes past their last pixel, so two bitmaps compare on pixels alone.
std::vector<uint8_t> Pixels(Bitmap& b) {
    std::vector<uint8_t> out;
    for (int y = 0; y < b.Height(); ++y)
        out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width() * b.BytesPerPixel());
    return out;
}

// ---- row primitives ----------------------------------------------------------------------------

TEST(RowSums, AddSubtractAndDivide) {
    const uint8_t row8[] = {1, 2, 3, 4, 5, 6, 250, 251, 252};
    // The first slot starts at 100 to show that sums are added to what is already there: 100 + 1 +
    // 2 + 3 = 106.
    int32_t acc[3] = {100, 0, 0};
    AddRowSums8(row8, acc, 3, 3);
    EXPECT_EQ(acc[0], 106);
    EXPECT_EQ(acc[1], 15);
    EXPECT_EQ(acc[2], 753);
    SubRowSums8(row8, acc, 3, 3);
    EXPECT_EQ(acc[0], 100);
    EXPECT_EQ(acc[2], 0);

    // Two pixels of factor 2: blue, green, red sums per output pixel.
    const uint8_t row24[] = {1, 2, 3, 10, 20, 30, 100, 0, 7, 200, 255, 9};
    int32_t acc24[6] = {};
    AddRowSums24(row24, acc24, 2, 2);
    EXPECT_EQ(std::vector<int32_t>(acc24, acc24 + 6), (std::vector<int32_t>{11, 22, 33, 300, 255, 16}));
    uint8_t out[6];
    // The divisor is the product of the last two arguments, here 1 x 2, and the quotient is cut,
    // not rounded: 11 / 2 gives 5 and 255 / 2 gives 127.
    DivideSums24(acc24, out, 2, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{5, 11, 16, 150, 127, 8}));
    const int32_t zeros[5] = {0, 0, 0, 0, 7};
    // Starts at 9 so that a zero sum that was skipped instead of written would show.
    uint8_t out8[5] = {9, 9, 9, 9, 9};
    DivideSums8(zeros, out8, 5, 2, 3);
    EXPECT_EQ(std::vector<uint8_t>(out8, out8 + 5), (std::vector<uint8_t>{0, 0, 0, 0, 1}));
}

TEST(RowPrimitives, GrayByTableWritesInPlace) {
    std::vector<uint8_t> table(766);
    for (int i = 0; i < 766; ++i)
        table[size_t(i)] = uint8_t(i / 3);
    uint8_t pixels[] = {0, 0, 0, 255, 255, 255, 10, 20, 30, 99};
    RgbToGrayByTable(pixels, 3, table.data());
    // The greys pack into the first three bytes of the same buffer: 10 + 20 + 30 = 60 looks up 20.
    // The fourth byte is still the old 255 of the second pixel.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), (std::vector<uint8_t>{0, 255, 20, 255}));
    EXPECT_EQ(pixels[9], 99);
}

// Every channel sum through the rounded mean, in rows long enough for the 16-pixel blocks and
// their tail, in place and into a row of its own; the alpha byte is not part of the grey and
// nothing past the row changes.
TEST(RowPrimitives, Gray32IsTheRoundedMean) {
    const int n = 766;
    std::vector<uint8_t> pixels(size_t(4 * n + 1), 0);
    for (int s = 0; s < n; ++s) {
        uint8_t* p = &pixels[size_t(4 * s)];
        // Spreads the sum s over the channels, blue first, then green, then red: s = 600 gives
        // 255, 255, 90.
        p[0] = uint8_t(std::min(s, 255));
        p[1] = uint8_t(std::min(std::max(s - 255, 0), 255));
        p[2] = uint8_t(std::max(s - 510, 0));
        p[3] = uint8_t(s * 7);
    }
    pixels.back() = 99;
    std::vector<uint8_t> grey(size_t(n + 1), 77);
    // The separate output must come first, because the in-place call overwrites the source pixels.
    Rgb32ToGray(pixels.data(), grey.data(), n);
    Rgb32ToGray(pixels.data(), pixels.data(), n);
    for (int s = 0; s < n; ++s) {
        // (2s + 3) / 6 is s / 3 rounded to nearest in integers: s = 1 gives 5 / 6 = 0, s = 2 gives
        // 7 / 6 = 1.
        ASSERT_EQ(pixels[size_t(s)], std::min(255, (2 * s + 3) / 6)) << s;
        ASSERT_EQ(grey[size_t(s)], pixels[size_t(s)]) << s;
    }
    EXPECT_EQ(pixels.back(), 99);
    EXPECT_EQ(grey.back(), 77);
    // Small rows: only the tail loop.
    uint8_t pixels32[] = {0, 0, 0, 255, 255, 255, 255, 0, 10, 20, 30, 255, 99};
    Rgb32ToGray(pixels32, pixels32, 3);
    EXPECT_EQ(std::vector<uint8_t>(pixels32, pixels32 + 3), (std::vector<uint8_t>{0, 255, 20}));
    EXPECT_EQ(pixels32[12], 99);
}

TEST(RowPrimitives, FillChangesExactlyNPixels) {
    const platform::Color colour = RgbColor(0x11, 0x22, 0x33);
    for (int n : {1, 2, 3, 4, 15, 16, 19, 20, 21, 35, 36, 37, 100}) {
        // Three guard bytes stand on each side of the pixels. For n = 1, bytes 3 to 5 of 9 are
        // filled and the rest must keep 0xEE.
        std::vector<uint8_t> buf(size_t(n) * 3 + 6, 0xEE);
        FillPixels24(buf.data() + 3, n, colour);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buf[size_t(i)], 0xEE) << n;
            EXPECT_EQ(buf[buf.size() - 1 - size_t(i)], 0xEE) << n;
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(buf[size_t(3 + 3 * i)], 0x33) << n;  // blue first
            EXPECT_EQ(buf[size_t(4 + 3 * i)], 0x22) << n;
            EXPECT_EQ(buf[size_t(5 + 3 * i)], 0x11) << n;
        }
    }
}

TEST(RowPrimitives, BlendHalfFloorsTheMean) {
    // Each byte becomes half of old plus colour, rounded down: (0 + 101) / 2 = 50 and (3 + 255) /
    // 2 = 129.
    uint8_t p[] = {0, 255, 100, 3, 3, 3};
    BlendPixelsHalf24(p, 2, RgbColor(255, 0, 101));  // blue 101, green 0, red 255
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{50, 127, 177, 52, 1, 129}));
}

TEST(RowPrimitives, BlendMaskedByCoverage) {
    // The reading engine's table: difference x coverage x 256 / 255.
    std::vector<int32_t> table(511 * 256);
    // Differences run from -255 to 255, so a difference finds its row at d + 255, with one entry
    // per coverage. At coverage 255 the entry is exactly d * 256, which lands on the colour
    // itself; at coverage 0 it is 0 and the pixel stays.
    for (int d = -255; d <= 255; ++d)
        for (int m = 0; m < 256; ++m)
            table[size_t((d + 255) * 256 + m)] = d * m * 256 / 255;
    const platform::Color colour = RgbColor(200, 100, 0);  // written blue 0, green 100, red 200
    uint8_t p[] = {10, 20, 30, 10, 20, 30, 10, 20, 30, 40, 40, 40};
    const uint8_t mask[] = {0, 255, 128, 64};
    BlendPixelsMasked24(p, mask, 4, table.data(), colour);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{10, 20, 30, 0, 100, 200}));
    // Half coverage lands about half way.
    EXPECT_NEAR(p[6], 5, 1);
    EXPECT_NEAR(p[7], 60, 1);
    EXPECT_NEAR(p[8], 115, 1);
    EXPECT_NEAR(p[9], 30, 1);
    EXPECT_NEAR(p[10], 55, 1);
    EXPECT_NEAR(p[11], 80, 1);
}

TEST(RowPrimitives, ChannelTableMapsEveryColourByteOnly) {
    Bitmap b(3, 2);
    FillRandom(b, 7);
    const std::vector<uint8_t> before = Pixels(b);
    // Bytes past the last pixel of a row belong to no pixel and stay.
    const uint8_t padding = b.ScanLine(0)[9];
    // 255 - i differs from i for every byte value, so a skipped pixel byte or a mapped padding
    // byte cannot go unnoticed.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(255 - i);
    ApplyChannelTable24(&b, table);
    const std::vector<uint8_t> after = Pixels(b);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], 255 - before[i]);
    EXPECT_EQ(b.ScanLine(0)[9], padding);
}

// ---- reduction -------------------------------------------------------------------------------

TEST(Downsample, FactorTwoCutsTheBottomBlock) {
    Bitmap src(4, 5);
    for (int y = 0; y < 5; ++y)
        FillPixels24(src.ScanLine(y), 4, RgbColor(y * 10, y * 10 + 1, y * 10 + 2));
    for (int rows : {2, 3}) {
        Bitmap dst(2, rows);
        DownsampleBitmap(&src, &dst, 2);
        // Row 0 averages source rows 0 and 1; row 1 rows 2 and 3; row 2 row 4 alone.
        EXPECT_EQ(dst.ScanLine(0)[2], 5);
        EXPECT_EQ(dst.ScanLine(1)[2], 25);
        EXPECT_EQ(dst.ScanLine(1)[0], 27);
        // The short last block is divided by the pixels it really has: red stays 40, where
        // dividing by a full 2 x 2 block would give 20.
        if (rows == 3) {
            EXPECT_EQ(dst.ScanLine(2)[2], 40);
        }
    }
}

TEST(Downsample, RefusesWhatItCannotDo) {
    Bitmap src(8, 8);
    FillRandom(src, 1);
    struct Case {
        int factor;
        int width, height;
        PixelFormat format;
    } cases[] = {
        {5, 1, 1, PixelFormat::Bits24},  // only 2, 3 and 4
        {1, 8, 8, PixelFormat::Bits24},
        {2, 5, 4, PixelFormat::Bits24},  // source narrower than 2 x 5
        {2, 4, 4, PixelFormat::Bits8},   // 24-bit rows into 8-bit ones
    };
    for (const Case& c : cases) {
        Bitmap dst(c.width, c.height, c.format);
        const std::vector<uint8_t> before = Pixels(dst);
        DownsampleBitmap(&src, &dst, c.factor);
        EXPECT_EQ(Pixels(dst), before) << c.factor << " " << c.width;
    }
}

TEST(Downsample, EightBitBytes) {
    Bitmap src(6, 3, PixelFormat::Bits8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            src.ScanLine(y)[x] = uint8_t(x * 10 + y);
    Bitmap dst(2, 1, PixelFormat::Bits8);
    DownsampleBitmap(&src, &dst, 3);
    EXPECT_EQ(dst.ScanLine(0)[0], (0 + 10 + 20) / 3 + 1);  // columns 0-2, rows 0-2: mean 11
    EXPECT_EQ(dst.ScanLine(0)[1], 41);
}

// The box filter of ImageMagick at whole factors averages the same blocks; it rounds where we
// truncate, so the two stay within one level. Random pixels and what ImageMagick made of them are
// committed (tests/common/data/box_filter, with the script that remakes them).
TEST(Downsample, MatchesImageMagicksBoxFilter) {
    const std::string data = std::string(QIV_TEST_DATA) + "/box_filter/";
    for (int factor : {2, 3, 4}) {
        const int w = 7, h = 5;
        Bitmap src(w * factor, h * factor);
        // The header is compared byte for byte, so an input file with a comment line or other
        // spacing fails even if its pixels are right.
        const std::string header = "P6\n" + std::to_string(src.Width()) + " " + std::to_string(src.Height()) + "\n255\n";
        const std::vector<uint8_t> ppm = testsupport::ReadAll(data + "in-" + std::to_string(factor) + ".ppm");
        // The size comes first, so that the header comparison and the pixel loop cannot run off a
        // short file.
        ASSERT_EQ(ppm.size(), header.size() + size_t(src.Width() * src.Height() * 3)) << factor;
        ASSERT_TRUE(std::equal(header.begin(), header.end(), ppm.begin())) << factor;
        const uint8_t* rgb = ppm.data() + header.size();
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x, rgb += 3) {
                uint8_t* p = src.ScanLine(y) + 3 * x;
                p[0] = rgb[2];
                p[1] = rgb[1];
                p[2] = rgb[0];
            }
        const std::vector<uint8_t> magick = testsupport::ReadAll(data + "out-" + std::to_string(factor) + ".bgr");
        ASSERT_EQ(magick.size(), size_t(w * h * 3));
        Bitmap dst(w, h);
        DownsampleBitmap(&src, &dst, factor);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                worst = std::max(worst, std::abs(int(dst.ScanLine(y)[x]) - int(magick[size_t(y * w * 3 + x)])));
        EXPECT_LE(worst, 1) << "factor " << factor;
    }
}

// ---- cross-fade --------------------------------------------------------------------------------

TEST(CrossFade, EndsCopyAndTheMiddleWeighs128) {
    Bitmap first(5, 3), second(5, 3), target(5, 3);
    FillRandom(first, 11);
    FillRandom(second, 12);
    // The last argument is the weight of the first bitmap: 1.0 copies first, 0.0 copies second.
    CrossFadeBitmaps(5, 3, &first, &target, &second, 1.0);
    EXPECT_EQ(Pixels(target), Pixels(first));
    CrossFadeBitmaps(5, 3, &first, &target, &second, 0.0);
    EXPECT_EQ(Pixels(target), Pixels(second));
    CrossFadeBitmaps(5, 3, &first, &target, &second, 0.5);
    const std::vector<uint8_t> a = Pixels(first), b = Pixels(second), t = Pixels(target);
    for (size_t i = 0; i < t.size(); ++i) {
        // The weights are 128 and 127 out of 255, and each product is rounded on its own before
        // adding. Two bytes of 1 give 1 + 0 = 1; two of 255 give 128 + 127 = 255, so the sum still
        // fits a byte.
        const int expected = int(std::floor(a[i] * 128 / 255.0 + 0.5)) + int(std::floor(b[i] * 127 / 255.0 + 0.5));
        ASSERT_EQ(t[i], expected) << i;
    }
    // Sizes past the bitmaps are cut to them.
    CrossFadeBitmaps(50, 30, &first, &target, &second, 1.0);
    EXPECT_EQ(Pixels(target), Pixels(first));
}

// ---- resampling -------------------------------------------------------------------------------

TEST(Resample24, SameSizeIsTheIdentity) {
    for (auto [w, h] : {std::pair{4, 4}, {17, 5}, {64, 33}}) {
        Bitmap src(w, h), dst(w, h);
        FillRandom(src, unsigned(w * h));
        ASSERT_EQ(ResampleBitmap24(&src, &dst), 0);
        EXPECT_EQ(Pixels(dst), Pixels(src)) << w << "x" << h;
    }
}

// Weights that did not add up to a full unit would shift a flat colour, so equality is exact. The
// sizes mix directions: 5 x 90 shrinks the width from 37 and enlarges the height from 23.
TEST(Resample24, UniformStaysUniformAtAnySize) {
    Bitmap src(37, 23);
    FillUniform(src, 17, 128, 254);
    for (auto [w, h] : {std::pair{4, 4}, {5, 90}, {36, 24}, {100, 7}, {11, 13}, {200, 150}}) {
        Bitmap dst(w, h);
        ASSERT_EQ(ResampleBitmap24(&src, &dst), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = dst.ScanLine(y) + 3 * x;
                ASSERT_EQ(p[0], 17) << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(p[1], 128);
                ASSERT_EQ(p[2], 254);
            }
    }
}

// Two separate routines divide 24 x 18 by 3. The reduction cuts its mean and the resampler rounds,
// so a mean of 10.7 gives 10 in one and 11 in the other; hence the tolerance of 1.
TEST(Resample24, WholeFactorShrinkIsTheRoundedBoxMean) {
    // At whole factors every cover boundary falls on a source pixel boundary.
    Bitmap src(24, 18), box(8, 6), resampled(8, 6);
    FillRandom(src, 3);
    DownsampleBitmap(&src, &box, 3);
    ASSERT_EQ(ResampleBitmap24(&src, &resampled), 0);
    const std::vector<uint8_t> a = Pixels(box), b = Pixels(resampled);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 1) << i;
}

// A side of 3 is refused in source or target, while 4 is accepted in the tests above. Both bitmaps
// must be 24-bit. A refusal returns 1, success 0.
TEST(Resample24, RefusesSmallOrOtherBitmaps) {
    Bitmap narrow(3, 10), ok(10, 10), target(8, 8), palette(8, 8, PixelFormat::Bits8);
    FillRandom(target, 5);
    const std::vector<uint8_t> before = Pixels(target);
    EXPECT_EQ(ResampleBitmap24(&narrow, &target), 1);
    EXPECT_EQ(Pixels(target), before);
    Bitmap flat(10, 3);
    EXPECT_EQ(ResampleBitmap24(&ok, &flat), 1);
    EXPECT_EQ(ResampleBitmap24(&ok, &palette), 1);
    EXPECT_EQ(ResampleBitmap24(&palette, &ok), 1);
}

// Values are read row by row, so there must be at least rowCount * columnCount of them.
void FillMatrix(QivMatrix& m, const std::vector<int>& values) {
    for (int y = 0; y < m.rowCount; ++y)
        for (int x = 0; x < m.columnCount; ++x)
            m.Row(y)[x] = uint8_t(values[size_t(y * m.columnCount + x)]);
}

TEST(ResampleChannel, EqualSizeMovesUpAndLeftByOne) {
    std::vector<int> values(16);
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = i * 10;
    QivMatrix src(kQivByte, 4, 4), dst(kQivByte, 4, 4);
    FillMatrix(src, values);
    ASSERT_EQ(ResampleChannelMatrix(src, dst), 0);
    // The sample point lies one pixel further down and right, clamped to index 3: target (0,0)
    // takes source (1,1), which is 50, and target rows 2 and 3 both read source row 3.
    // ResampleBitmap24, in contrast, keeps same-size input as it is.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Row(y)[x], src.Row(std::min(y + 1, 3))[std::min(x + 1, 3)]) << x << "," << y;
}

TEST(ResampleChannel, EnlargingEndsOnTheLastRowAndColumn) {
    std::vector<int> values(16);
    std::mt19937 rng(9);
    for (int& v : values)
        v = int(rng() % 256);
    QivMatrix src(kQivByte, 4, 4), dst(kQivByte, 8, 8);
    FillMatrix(src, values);
    ASSERT_EQ(ResampleChannelMatrix(src, dst), 0);
    // Target k samples source (k + 1) / 2: the odd targets land on source pixels 1, 2, 3, 3.
    for (int k = 1; k < 8; k += 2) {
        // k = 7 would land on source 4 and is clamped to 3. Row 7 and column 7 therefore read the
        // last source row and column, where odd targets hit whole pixels without blending.
        const int j = std::min((k + 1) / 2, 3);
        EXPECT_EQ(dst.Row(7)[k], src.Row(3)[j]) << k;
        EXPECT_EQ(dst.Row(k)[7], src.Row(j)[3]) << k;
    }
    EXPECT_EQ(dst.Row(7)[7], src.Row(3)[3]);
}

TEST(ResampleChannel, UniformStaysUniformEveryWay) {
    QivMatrix src(kQivByte, 9, 13);
    FillMatrix(src, std::vector<int>(9 * 13, 201));
    // Matrix sizes are given rows first, the reverse of Bitmap, which takes the width first.
    for (auto [rows, columns] : {std::pair{4, 4}, {9, 13}, {20, 5}, {5, 40}, {30, 30}}) {
        QivMatrix dst(kQivByte, rows, columns);
        ASSERT_EQ(ResampleChannelMatrix(src, dst), 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                ASSERT_EQ(dst.Row(y)[x], 201) << rows << "x" << columns;
    }
}

TEST(ResampleChannel, RefusesSmallOrOtherTypes) {
    QivMatrix src(kQivByte, 3, 8), ok(kQivByte, 8, 8), floats(kQivFloat, 8, 8);
    EXPECT_EQ(ResampleChannelMatrix(src, ok), 1);
    EXPECT_EQ(ResampleChannelMatrix(ok, src), 1);
    EXPECT_EQ(ResampleChannelMatrix(ok, floats), 1);
    QivMatrix empty;
    EXPECT_EQ(ResampleChannelMatrix(empty, ok), 1);
}

// Both transfer functions return true on failure. The matrix starts without a size and takes the
// bitmap's: 5 rows of 6 columns.
TEST(ChannelTransfer, RoundTripThroughAMatrix) {
    Bitmap b(6, 5);
    FillRandom(b, 21);
    QivMatrix m;
    for (int channel = 0; channel < 3; ++channel) {
        ASSERT_FALSE(BitmapChannelToMatrixFailed(&b, channel, m));
        EXPECT_EQ(m.type, kQivByte);
        EXPECT_EQ(m.columnCount, 6);
        EXPECT_EQ(m.rowCount, 5);
        EXPECT_EQ(m.Row(4)[5], b.ScanLine(4)[15 + channel]);
    }
    // Into an 8-bit bitmap of another size: made 24-bit and resized.
    Bitmap out(2, 2, PixelFormat::Bits8);
    ASSERT_FALSE(MatrixToBitmapChannelFailed(m, &out, 1));
    EXPECT_EQ(out.Format(), PixelFormat::Bits24);
    EXPECT_EQ(out.Width(), 6);
    EXPECT_EQ(out.Height(), 5);
    // After the loop m holds channel 2, and it was written into channel 1, so byte 3 * x + 1 of
    // out must match byte 3 * x + 2 of b.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(out.ScanLine(y)[3 * x + 1], b.ScanLine(y)[3 * x + 2]);

    // A side of 3 is refused in both directions, and so is channel 3, since channels run from 0 to
    // 2.
    Bitmap small(3, 8);
    EXPECT_TRUE(BitmapChannelToMatrixFailed(&small, 0, m));
    EXPECT_TRUE(BitmapChannelToMatrixFailed(&b, 3, m));
    QivMatrix thin(kQivByte, 8, 3);
    EXPECT_TRUE(MatrixToBitmapChannelFailed(thin, &out, 0));
}

}  // namespace
