/*
 * Shrinks, greys, fills, blends and resamples pictures, working on raw pixel rows wherever it can.
 * Reduction by a whole factor sums blocks of source pixels into an accumulator row and then
 * divides, so the row primitives share one layout of sums. Resampling to a free size runs in two
 * passes: rows go into a float matrix as wide as the target, then the columns of that matrix give
 * the target bytes. Both passes borrow one scratch line with spare elements at its ends, which
 * must be extended before the spline samples it. The row primitives check no sizes; the bitmap and
 * matrix functions test formats and sides first.
 */
#include "common/pictures/pixel_ops.h"

#include "platform/gfx/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using platform::Bitmap;
using platform::PixelFormat;

// ---- bitmap reduction ------------------------------------------------------------------------

void DownsampleBitmap(Bitmap* source, Bitmap* target, int factor) {
    // Out-of-range factors and empty bitmaps leave the target as it was; the caller gets no
    // signal.
    if (factor < 2 || factor > 4 || target->Width() < 1 || target->Height() < 1 || source->Height() < 1)
        return;
    const int w = target->Width();
    // Reading factor x w pixels from a narrower source, or writing 24-bit rows into a target of
    // another format, would run past the scan lines.
    if (source->Format() != target->Format() || source->Width() < factor * w)
        return;
    const bool pixels24 = source->Format() == PixelFormat::Bits24;
    // One sum per output byte: w for 8-bit rows, 3w for 24-bit ones. The largest possible sum is 4
    // x 4 x 255 = 4080.
    std::vector<int32_t> acc(size_t(w) * (pixels24 ? 3 : 1));
    for (int r = 0; r < target->Height(); ++r) {
        std::fill(acc.begin(), acc.end(), 0);
        int counted = 0;
        for (int s = 0; s < factor; ++s) {
            const int row = r * factor + s;
            // The source may end inside a block. With factor 3 and 8 source rows, target row 2 has
            // only rows 6 and 7, so counted is 2 and the divisor becomes 6 instead of 9, which
            // keeps the last row from darkening.
            if (row >= source->Height())
                break;
            if (pixels24)
                AddRowSums24(source->ScanLine(row), acc.data(), w, factor);
            else
                AddRowSums8(source->ScanLine(row), acc.data(), w, factor);
            ++counted;
        }
        // A target row wholly below the source keeps its old pixels; dividing here would divide by
        // zero.
        if (counted == 0)
            continue;
        if (pixels24)
            DivideSums24(acc.data(), target->ScanLine(r), w, counted, factor);
        else
            DivideSums8(acc.data(), target->ScanLine(r), w, counted, factor);
    }
}

// ---- row primitives ----------------------------------------------------------------------------

void AddRowSums8(const uint8_t* row, int32_t* acc, int n, int factor) {
    // Adds to what acc already holds, so the caller clears it before the first row of a block. The
    // row must have n x factor bytes: with factor 2, the bytes 10 20 30 40 add 30 to acc[0] and 70
    // to acc[1].
    for (int i = 0; i < n; ++i, row += factor) {
        int32_t sum = 0;
        for (int j = 0; j < factor; ++j)
            sum += row[j];
        acc[i] += sum;
    }
}

// Exact inverse of AddRowSums8 for the same row, n and factor, so a row can be taken out of
// running sums without adding up the others again.
void SubRowSums8(const uint8_t* row, int32_t* acc, int n, int factor) {
    for (int i = 0; i < n; ++i, row += factor) {
        int32_t sum = 0;
        for (int j = 0; j < factor; ++j)
            sum += row[j];
        acc[i] -= sum;
    }
}

void AddRowSums24(const uint8_t* row, int32_t* acc, int n, int factor) {
    // The inner loop moves row on by factor pixels, so only acc advances here. Sums stay
    // interleaved in the pixel's own byte order.
    for (int i = 0; i < n; ++i, acc += 3) {
        int32_t b = 0, g = 0, r = 0;
        for (int j = 0; j < factor; ++j, row += 3) {
            b += row[0];
            g += row[1];
            r += row[2];
        }
        acc[0] += b;
        acc[1] += g;
        acc[2] += r;
    }
}

// Rows is the number of rows really added, not the nominal factor, and neither may be 0. The
// division truncates: a 2 x 2 block summing to 103 gives 25. A sum of rows x factor bytes divided
// by that count cannot exceed 255.
void DivideSums8(const int32_t* acc, uint8_t* out, int n, int rows, int factor) {
    const int32_t divisor = rows * factor;
    for (int i = 0; i < n; ++i)
        out[i] = uint8_t(acc[i] / divisor);
}

void DivideSums24(const int32_t* acc, uint8_t* out, int n, int rows, int factor) {
    // The channels are interleaved in both sums and output, so n pixels are simply 3n independent
    // bytes.
    DivideSums8(acc, out, 3 * n, rows, factor);
}

void RgbToGrayByTable(uint8_t* pixels, int n, const uint8_t* table) {
    // Reads pixel i at 3i and writes byte i: never ahead of what is still to be read.
    for (int i = 0; i < n; ++i) {
        // The index is a plain channel sum from 0 to 765, so the table needs 766 entries. The
        // greys end up packed in the first n bytes of the same buffer.
        const uint8_t* p = pixels + 3 * i;
        pixels[i] = table[p[0] + p[1] + p[2]];
    }
}

namespace {

// floor((2 s + 3) / 6) for s up to 765 as a multiply by 10923 / 65536: the multiplier's error
// stays below 1/128 where the quotient's fraction is at most 5/6.
inline uint8_t GrayOf(const uint8_t* p) {
    // Adding 3 before the division by 6 rounds the mean to nearest. For white, s is 765 and x is
    // 1533; 1533 x 10923 / 65536 is about 255.5, which truncates to 255.
    const uint32_t x = 2u * (uint32_t(p[0]) + p[1] + p[2]) + 3u;
    return uint8_t((x * 10923u) >> 16);
}

}  // namespace

void Rgb32ToGray(const uint8_t* pixels, uint8_t* grey, int n) {
    // Shared by both loops: the scalar one below finishes the 0 to 15 pixels left by the vector
    // loop, or does the whole run without SSE2. The fourth byte of each pixel is ignored.
    int i = 0;
#if defined(__SSE2__)
    // The glyph path greys every pixel of every word: 16 pixels at a time, the same arithmetic
    // in 16-bit lanes (a multiply-high by 10923). All 64 bytes are read before the 16 greys are
    // written, so the writes stay behind what is still to be read.
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i sixth = _mm_set1_epi16(short(10923));
    for (; i + 16 <= n; i += 16) {
        __m128i sums[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i + 16 * k));
            const __m128i b = _mm_and_si128(v, lowByte);
            const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), lowByte);
            const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 16), lowByte);
            sums[k] = _mm_add_epi32(_mm_add_epi32(b, g), r);
        }
        __m128i low = _mm_packs_epi32(sums[0], sums[1]);  // sums up to 765 fit in 16 bits
        __m128i high = _mm_packs_epi32(sums[2], sums[3]);
        // Doubling and adding 3 gives at most 1533, far inside a 16-bit lane. The high half of the
        // product is the same shift by 16 as in GrayOf, so a pixel's grey does not depend on which
        // loop handles it.
        low = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(low, low), three), sixth);
        high = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(high, high), three), sixth);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i)
        grey[i] = GrayOf(pixels + 4 * i);
}

void FillPixels24(uint8_t* pixels, int n, platform::Color colour) {
    const uint8_t b = uint8_t(platform::BlueOf(colour)), g = uint8_t(platform::GreenOf(colour)),
                  r = uint8_t(platform::RedOf(colour));
    if (n < 20) {
        for (int i = 0; i < n; ++i, pixels += 3) {
            pixels[0] = b;
            pixels[1] = g;
            pixels[2] = r;
        }
        return;
    }
    // Long runs: one 16-pixel block is built and copied as a whole.
    uint8_t block[48];
    for (int i = 0; i < 16; ++i) {
        block[3 * i] = b;
        block[3 * i + 1] = g;
        block[3 * i + 2] = r;
    }
    int i = 0;
    for (; i + 16 <= n; i += 16)
        std::memcpy(pixels + 3 * i, block, sizeof block);
    // The remainder is under 16 pixels and starts on a pixel boundary, so the front of the block
    // fits it. For n = 20 the loop copies 16 pixels and this copies 4, or 12 bytes.
    std::memcpy(pixels + 3 * i, block, size_t(n - i) * 3);
}

// Averages each channel with the colour, rounding down: 10 and 13 give 11.
void BlendPixelsHalf24(uint8_t* pixels, int n, platform::Color colour) {
    const int c[3] = {platform::BlueOf(colour), platform::GreenOf(colour), platform::RedOf(colour)};
    for (int i = 0; i < n; ++i, pixels += 3)
        for (int k = 0; k < 3; ++k)
            pixels[k] = uint8_t((pixels[k] + c[k]) >> 1);
}

// The table has a row of 256 mask values for each difference colour minus pixel, from -255 to 255:
// 511 x 256 entries. The pixel is scaled by 256 before the table value is added, so the entries
// must be on that scale too, as difference x mask is.
void BlendPixelsMasked24(uint8_t* pixels, const uint8_t* mask, int n, const int32_t* productTable,
                         platform::Color colour) {
    const int c[3] = {platform::BlueOf(colour), platform::GreenOf(colour), platform::RedOf(colour)};
    for (int i = 0; i < n; ++i, pixels += 3) {
        const int m = mask[i];
        if (m == 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            // Full coverage bypasses the table, because a division by 256 falls short: colour 255
            // over pixel 0 would give 255 x 255 >> 8 = 254.
            if (m == 255) {
                pixels[k] = uint8_t(c[k]);
                continue;
            }
            const int p = pixels[k];
            pixels[k] = uint8_t((productTable[(c[k] - p + 255) * 256 + m] + p * 256) >> 8);
        }
    }
}

// One 256-entry table serves blue, green and red alike, and the bitmap is changed in place. Other
// formats are left alone.
void ApplyChannelTable24(Bitmap* bitmap, const uint8_t* table) {
    if (bitmap->Format() != PixelFormat::Bits24)
        return;
    const int bytes = bitmap->Width() * 3;
    for (int y = 0; y < bitmap->Height(); ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < bytes; ++x)
            row[x] = table[row[x]];
    }
}

void CrossFadeBitmaps(int width, int height, Bitmap* first, Bitmap* target, Bitmap* second, double fraction) {
    // The area shrinks to what the three bitmaps have in common, from the top left corner; target
    // pixels outside it are not touched. One bitmap of another format cancels the whole operation.
    for (Bitmap* b : {first, target, second}) {
        if (b->Format() != PixelFormat::Bits24)
            return;
        width = std::min(width, b->Width());
        height = std::min(height, b->Height());
    }
    if (width < 1 || height < 1)
        return;
    // The weight of the first bitmap in 255ths: 0 shows only the second, 255 only the first, and a
    // fraction of 0.5 gives 128.
    const int b = std::clamp(int(std::floor(fraction * 255 + 0.5)), 0, 255);
    uint8_t a[256], c[256];
    for (int i = 0; i < 256; ++i) {
        a[i] = uint8_t(std::floor(i * b / 255.0 + 0.5));
        c[i] = uint8_t(std::floor(i * (255 - b) / 255.0 + 0.5));
    }
    const int bytes = width * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = first->ScanLine(y);
        const uint8_t* q = second->ScanLine(y);
        uint8_t* out = target->ScanLine(y);
        // The sum cannot wrap: the largest entries are b and 255 - b, which add up to 255. Equal
        // input bytes come out unchanged, since the two products add up to a whole number and
        // neither can end in exactly one half, so one rounds up as the other rounds down.
        for (int x = 0; x < bytes; ++x)
            out[x] = uint8_t(a[p[x]] + c[q[x]]);
    }
}

// ---- resampling -------------------------------------------------------------------------------

namespace {

// Cubic through four equally spaced points: t = 0 gives p1 and t = 1 gives p2, while p0 and p3
// only shape the slopes. It can overshoot the values it passes through, which is why results go
// through a clamp.
long double CatmullRom(long double p0, long double p1, long double p2, long double p3, long double t) {
    const long double t2 = t * t, t3 = t2 * t;
    return 0.5L * ((-t3 + 2 * t2 - t) * p0 + (3 * t3 - 5 * t2 + 2) * p1 + (-3 * t3 + 4 * t2 + t) * p2 +
                   (t3 - t2) * p3);
}

// The spline through v at position x; v points at element 0 of a line of n values whose
// elements -1 .. n + 2 exist.
long double SampleAt(const float* v, int n, double x) {
    // x must not be negative: position 0 already reads v[-1]. At x = n the spline reads up to v[n
    // + 2], the last spare element.
    int i = int(std::floor(x));
    long double t = x - i;
    if (i > n) {  // a position ratio rounded up past the end
        i = n;
        t = 0;
    }
    return CatmullRom(v[i - 1], v[i], v[i + 1], v[i + 2], t);
}

// s[0..n] holds running sums; straight-line extension one step before and two after.
void ExtendSums(float* s, int n) {
    // The step between two running sums is one pixel's value, so extending in a straight line acts
    // as if the edge pixel were repeated outside the picture. Needs n of at least 1.
    const float slope = s[n] - s[n - 1];
    s[n + 1] = s[n] + slope;
    s[n + 2] = s[n] + 2 * slope;
    s[-1] = s[0] - (s[1] - s[0]);
}

// v[0..n-1] holds values; the ends repeat.
void ExtendValues(float* v, int n) {
    v[-1] = v[0];
    v[n] = v[n + 1] = v[n + 2] = v[n - 1];
}

// Rounds halves up, and clamps because the spline can leave the range 0 to 255 near sharp edges.
uint8_t ToByte(long double value) {
    return uint8_t(std::clamp<long double>(std::floor(value + 0.5L), 0, 255));
}

// Horizontal area pass: t[k] = the sum of src over the span that target column k covers.
// src is read at src[x * stride]; s is the running-sum line (element 0 at s).
void AreaRow(const uint8_t* src, int stride, int w, int w2, double ratio, float* s, float* t) {
    // Sampling running sums turns each area into one subtraction, whatever its width. With w = 6
    // and w2 = 4 the ratio is 1.5, so t[0] is the sum at 1.5 minus the sum at 0. Neighbouring
    // spans share their boundary sample, so no part of the row is counted twice or left out.
    s[0] = 0;
    for (int x = 0; x < w; ++x)
        s[x + 1] = s[x] + float(src[x * stride]);
    ExtendSums(s, w);
    long double previous = s[0];
    for (int k = 0; k < w2; ++k) {
        const long double c = SampleAt(s, w, (k + 1) * ratio);
        t[k] = float(c - previous);
        previous = c;
    }
}

// Vertical area pass over column k of the float matrix: target row m gets the area sum times
// scale, rounded and clamped.
void AreaColumn(const QivMatrix& t, int k, int h, int h2, double ratio, long double scale, float* u,
                uint8_t* const* outRows, int outStride, int outOffset) {
    // The total is kept in double and narrowed only when stored, so float rounding does not build
    // up down the column.
    double running = 0;
    u[0] = 0;
    for (int y = 0; y < h; ++y) {
        running += t.FloatRow(y)[k];
        u[y + 1] = float(running);
    }
    ExtendSums(u, h);
    long double previous = u[0];
    for (int m = 0; m < h2; ++m) {
        const long double d = SampleAt(u, h, (m + 1) * ratio);
        outRows[m][k * outStride + outOffset] = ToByte((d - previous) * scale);
        previous = d;
    }
}

// Accepts null and answers false, so callers can test a pointer and its bitmap in one call.
bool Is24At4(Bitmap* b) {
    return b != nullptr && b->Format() == PixelFormat::Bits24 && b->Width() >= 4 && b->Height() >= 4;
}

bool IsByteAt4(const QivMatrix& m) {
    return m.type == kQivByte && m.rows != nullptr && m.columnCount >= 4 && m.rowCount >= 4;
}

}  // namespace

// Returns 0 when done and 1 when either bitmap is null, not 24-bit or under 4 pixels on a side.
// The target's existing size decides the scale.
int ResampleBitmap24(Bitmap* source, Bitmap* target) {
    if (!Is24At4(source) || !Is24At4(target))
        return 1;
    const int w = source->Width(), h = source->Height();
    const int w2 = target->Width(), h2 = target->Height();
    const double ratioX = double(w) / w2, ratioY = double(h) / h2;
    // Target pixels per source pixel, which turns an area sum into a mean. From 8 x 8 to 4 x 4
    // each target pixel sums 4 source pixels and the scale is 16 / 64 = 0.25.
    const long double area = double(w2) * h2 / (double(w) * h);
    QivMatrix src(source), dst(target);
    // The line serves rows and columns in turn, hence the longer side. The 4 extra elements are
    // index -1 and the three from n to n + 2; s starts one element in so that s[-1] exists.
    QivVector sums(kQivFloat, std::max(w, h) + 4);
    QivMatrix t(kQivFloat, h, w2);
    float* s = sums.Floats() + 1;
    for (int c = 0; c < 3; ++c) {
        // Every row of the channel must be in t before the first column is taken, as AreaColumn
        // reads the full height. The next channel then overwrites t.
        for (int y = 0; y < h; ++y)
            AreaRow(src.Row(y) + c, 3, w, w2, ratioX, s, t.FloatRow(y));
        for (int k = 0; k < w2; ++k)
            AreaColumn(t, k, h, h2, ratioY, area, s, dst.rows, 3, c);
    }
    return 0;
}

// Unlike ResampleBitmap24, this picks the method for each axis separately: area sums where the
// target is smaller, spline interpolation of the values otherwise. The target must already be a
// byte matrix of the wanted size; the result is 0 on success and 1 on refusal.
int ResampleChannelMatrix(const QivMatrix& source, QivMatrix& target) {
    if (!IsByteAt4(source) || !IsByteAt4(target))
        return 1;
    const int w = source.columnCount, h = source.rowCount;
    const int w2 = target.columnCount, h2 = target.rowCount;
    const double ratioX = double(w) / w2, ratioY = double(h) / h2;
    QivVector line(kQivFloat, std::max(w, h) + 4);
    QivMatrix t(kQivFloat, h, w2);
    float* v = line.Floats() + 1;
    const bool shrinkX = w2 < w;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = source.Row(y);
        float* out = t.FloatRow(y);
        if (shrinkX) {
            AreaRow(row, 1, w, w2, ratioX, v, out);
            continue;
        }
        for (int x = 0; x < w; ++x)
            v[x] = row[x];
        ExtendValues(v, w);
        for (int k = 0; k < w2; ++k)
            out[k] = float(SampleAt(v, w, (k + 1) * ratioX));
    }
    // After a shrinking row pass t holds sums over w / w2 pixels, so they still need this factor;
    // from 8 to 4 columns it is 0.5. Interpolated rows already hold pixel values and need none.
    // Applying it only at the end leaves a single rounding to bytes.
    const long double f = shrinkX ? double(w2) / w : 1.0;
    for (int k = 0; k < w2; ++k) {
        if (h2 < h) {
            // Sums were taken along the column too, so the vertical factor joins the horizontal
            // one.
            AreaColumn(t, k, h, h2, ratioY, f * (double(h2) / h), v, target.rows, 1, 0);
            continue;
        }
        for (int y = 0; y < h; ++y)
            v[y] = t.FloatRow(y)[k];
        ExtendValues(v, h);
        for (int m = 0; m < h2; ++m)
            target.Row(m)[k] = ToByte(f * SampleAt(v, h, (m + 1) * ratioY));
    }
    return 0;
}

// True means failure, and the matrix is then unchanged. Channel 0 is blue, 1 green and 2 red.
bool BitmapChannelToMatrixFailed(Bitmap* bitmap, int channel, QivMatrix& matrix) {
    if (!Is24At4(bitmap) || channel < 0 || channel > 2)
        return true;
    const int w = bitmap->Width(), h = bitmap->Height();
    // Discards the matrix's former content and size. Init takes columns before rows, the reverse
    // of the constructor's order.
    matrix.Init(true, kQivByte, w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = bitmap->ScanLine(y) + channel;
        uint8_t* out = matrix.Row(y);
        for (int x = 0; x < w; ++x)
            out[x] = src[3 * x];
    }
    return false;
}

// True means failure, before the bitmap is touched. Only the chosen channel's bytes are written,
// so a colour picture takes three calls with matrices of one size.
bool MatrixToBitmapChannelFailed(const QivMatrix& matrix, Bitmap* bitmap, int channel) {
    if (!IsByteAt4(matrix) || channel < 0 || channel > 2)
        return true;
    const int w = matrix.columnCount, h = matrix.rowCount;
    if (bitmap->Format() != PixelFormat::Bits24)
        bitmap->SetPixelFormat(PixelFormat::Bits24);
    // Resizing only on a mismatch lets the second and third channel calls keep what the earlier
    // ones wrote.
    if (bitmap->Width() != w || bitmap->Height() != h)
        bitmap->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = matrix.Row(y);
        uint8_t* out = bitmap->ScanLine(y) + channel;
        for (int x = 0; x < w; ++x)
            out[3 * x] = src[x];
    }
    return false;
}
