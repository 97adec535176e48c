// The fixtures are committed pictures that ImageMagick made, each with the pixels ImageMagick
// reads from it (tests/common/data/png and gif, with the script that remakes them).

#include "common/pictures/picture_loaders.h"

#include "common/base/little_endian.h"
#include "platform/gfx/bitmap.h"
#include "platform/heap_use.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using platform::Bitmap;
using platform::PixelFormat;

namespace {

// What the fixture file itself says, read without the loader, so that the tests know which kind of
// picture they decode. The fields stay 0 when the file is too short.
struct PngHeader {
    int width = 0, height = 0, depth = 0, colourType = 0, interlace = 0;
    bool transparency = false;
};

// PNG keeps its numbers high byte first: 00 00 75 30 is 30000.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

PngHeader ReadPngHeader(const std::vector<uint8_t>& png) {
    PngHeader h;
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13,
    // CRC 4. The data starts at 16, which gives the fixed offsets below.
    if (png.size() < 33)
        return h;
    h.width = int(BigEndian32(&png[16]));
    h.height = int(BigEndian32(&png[20]));
    h.depth = png[24];
    h.colourType = png[25];
    h.interlace = png[28];
    // Each step skips a chunk's length, type, data and CRC, 12 + length bytes; from 8 the 13-byte
    // IHDR leads to 33. The condition keeps the length and type inside the file.
    for (size_t i = 8; i + 8 <= png.size();) {
        const uint32_t length = BigEndian32(&png[i]);
        if (std::memcmp(&png[i + 4], "tRNS", 4) == 0)
            h.transparency = true;
        i += 12 + length;
    }
    return h;
}

std::vector<uint8_t> BitmapPixels(Bitmap& b) {
    std::vector<uint8_t> out;
    // Copies the used bytes of each row, top row first, so that any padding between rows stays out
    // of the comparison.
    for (int y = 0; y < b.Height(); ++y)
        out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width() * b.BytesPerPixel());
    return out;
}

// PngToBitmap; the check that decodes a row at a time must give the same verdict and size.
bool DecodePng(const std::vector<uint8_t>& data, Bitmap& b) {
    Qiv_PNG source;
    const bool decoded = PngToBitmap(source, data.data(), int(data.size()), &b);
    Qiv_PNG again;
    int width = 0, height = 0;
    EXPECT_EQ(PngDecodesWhole(again, data.data(), int(data.size()), width, height), decoded);
    if (decoded) {
        EXPECT_EQ(width, b.Width());
        EXPECT_EQ(height, b.Height());
    }
    return decoded;
}

std::string DataPath(const std::string& name) { return std::string(QIV_TEST_DATA) + "/" + name; }

std::vector<uint8_t> PngData(const std::string& name) { return testsupport::ReadAll(DataPath("png/" + name)); }

struct PngCase {
    const char* name;  // png/NAME.png, its Adam7 twin png/NAME-i.png, ImageMagick's pixels png/NAME.bgr
    int colourType, depth;
    bool transparency;
};

TEST(PngLoader, EveryColourTypeDepthAndInterlaceMatchesImageMagick) {
    const PngCase cases[] = {
        {"grey-c0-d1", 0, 1, false},     {"grey-c0-d2", 0, 2, false},        {"grey-c0-d4", 0, 4, false},
        {"grey-c0-d8", 0, 8, false},     {"grey-c0-d16", 0, 16, false},      {"greyholes-c0", 0, 8, true},
        {"colour-c2-d8", 2, 8, false},   {"colour-c2-d16", 2, 16, false},    {"colourholes-c2", 2, 8, true},
        {"two-c3-d1", 3, 1, false},      {"four-c3-d2", 3, 2, false},        {"colour-c3-d4", 3, 4, false},
        {"colour-c3-d8", 3, 8, false},
        {"rgba-auto", 3, 4, true},  // ImageMagick's own choice: a palette with transparency
        {"greyalpha-c4-d8", 4, 8, false}, {"greyalpha-c4-d16", 4, 16, false}, {"rgba-c6-d8", 6, 8, false},
        {"rgba-c6-d16", 6, 16, false},
    };
    for (const PngCase& c : cases) {
        // Interlacing changes the order in which pixels are stored, not the pixels, so both twins
        // share one reference.
        const std::vector<uint8_t> expected = PngData(std::string(c.name) + ".bgr");
        for (int interlace : {0, 1}) {
            const std::string file = std::string(c.name) + (interlace ? "-i.png" : ".png");
            const std::vector<uint8_t> data = PngData(file);
            const PngHeader h = ReadPngHeader(data);
            // The header is checked first: a fixture remade in another format could otherwise pass
            // without covering its case.
            ASSERT_EQ(h.colourType, c.colourType) << file;
            ASSERT_EQ(h.depth, c.depth) << file;
            ASSERT_EQ(h.interlace, interlace) << file;
            ASSERT_EQ(h.transparency, c.transparency) << file;

            Bitmap b;
            ASSERT_TRUE(DecodePng(data, b)) << file;
            // The bitmap is 24-bit whatever the source: grey, palette and 16-bit samples come out
            // as three bytes a pixel.
            EXPECT_EQ(b.Format(), PixelFormat::Bits24) << file;
            EXPECT_EQ(b.Width(), h.width) << file;
            EXPECT_EQ(b.Height(), h.height) << file;
            EXPECT_EQ(BitmapPixels(b), expected) << file;
        }
    }
}

TEST(PngLoader, OneBitGreyIsBlackAndWhite) {
    Bitmap b;
    ASSERT_TRUE(DecodePng(PngData("two-c0-d1.png"), b));
    // One-bit samples have to be stretched to 0 and 255. At three bytes a pixel, byte 6 below
    // belongs to pixel 2.
    for (uint8_t v : BitmapPixels(b))
        ASSERT_TRUE(v == 0 || v == 255);
    EXPECT_EQ(b.ScanLine(0)[0], 255);
    EXPECT_EQ(b.ScanLine(1)[6], 0);  // pixel 2,1 is black
}

// Crafted and damaged pictures fail without a crash and without allocating what they claim.
TEST(PngLoader, DamagedPicturesFail) {
    const std::vector<uint8_t> good = PngData("colour-c2-d8.png");
    const uint8_t kIdat[] = {'I', 'D', 'A', 'T'};
    Bitmap b;
    ASSERT_TRUE(DecodePng(good, b));
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 8));
    // 20 ends inside IHDR and 40 inside the head of the chunk after it. Taking off 13 removes the
    // 12-byte IEND and the last CRC byte of the chunk before; taking off 1 shortens only IEND's
    // CRC.
    for (size_t cut : {size_t(20), size_t(40), good.size() / 2, good.size() - 13, good.size() - 1})
        bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
    std::vector<uint8_t> flipped = good;
    // Points at the type IDAT, so the data starts 4 further on and the byte at + 6 is its third.
    // If the search found nothing, the offset would be the file size and the ASSERT below would
    // stop the test.
    const size_t imageData = size_t(std::search(good.begin(), good.end(), kIdat, kIdat + 4) - good.begin());
    ASSERT_LT(imageData + 8, good.size());
    flipped[imageData + 6] ^= 0x40;  // inside the image data: a CRC failure
    bad.push_back(flipped);
    std::vector<uint8_t> notPng = good;
    notPng[1] = 'X';
    bad.push_back(notPng);
    // A header claiming 30000 x 30000 pixels, its CRC made right: refused before allocation.
    std::vector<uint8_t> huge = good;
    // 0x7530 is 30000, written over width and height. At three bytes a pixel such a bitmap would
    // take 2.7 billion bytes.
    const uint8_t side[4] = {0, 0, 0x75, 0x30};
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
    // The CRC covers type and data, 4 + 13 = 17 bytes from offset 12, and is stored high byte
    // first at 29. With a stale one the picture could be refused for its CRC instead of its size.
    const uint32_t crc = uint32_t(crc32(0, &huge[12], 17));
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(&huge[29], crcBytes, 4);
    bad.push_back(huge);

    for (size_t i = 0; i < bad.size(); ++i) {
        Bitmap d;
        EXPECT_FALSE(DecodePng(bad[i], d)) << "case " << i;
    }
    Qiv_PNG source;
    EXPECT_FALSE(PngToBitmap(source, nullptr, 100, &b));
}

// A grey PNG of 4096 x 4096 pixels of one value (some kilobytes): a bitmap of it is 48 MiB, the
// check that decodes it a row at a time holds a row.
TEST(PngLoader, TheCheckHoldsARowNotThePicture) {
    constexpr uint32_t kSide = 4096;
    const auto appendBig32 = [](std::vector<uint8_t>& out, uint32_t v) {
        out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    const auto appendChunk = [&](std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
        appendBig32(out, uint32_t(data.size()));
        // Marks where the type begins, since the CRC covers type and data but not the length
        // before them.
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        appendBig32(out, uint32_t(crc32(0, &out[start], uInt(out.size() - start))));
    };
    std::vector<uint8_t> header;
    appendBig32(header, kSide);
    appendBig32(header, kSide);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
    // A row is one filter byte and 4096 samples, so raw takes 4096 * 4097 = 16781312 bytes.
    std::vector<uint8_t> raw(size_t(kSide) * (kSide + 1), 0x80);
    for (size_t y = 0; y < kSide; ++y)
        raw[y * (kSide + 1)] = 0;  // each row's filter byte: none
    // compressBound gives the worst case to allocate; compress2 then sets packedSize to the real
    // length, to which the vector is cut before it goes into IDAT.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    Qiv_PNG source;
    int width = 0, height = 0;
    // Started after the picture is built, so that the 16 MiB of raw and the other buffers here do
    // not count. The 1 MiB limit is far below both the unpacked rows and a whole bitmap.
    const platform::HeapPeakWatch watch;
    ASSERT_TRUE(PngDecodesWhole(source, png.data(), int(png.size()), width, height));
    EXPECT_LT(watch.PeakGrowth(), int64_t(1) << 20);
    EXPECT_EQ(width, int(kSide));
    EXPECT_EQ(height, int(kSide));
}

// ---- GIF ---------------------------------------------------------------------------------------

// GifToBitmap; the check that decodes a row at a time must give the same verdict and size.
bool DecodeGif(const std::vector<uint8_t>& data, Bitmap& b, std::vector<uint8_t>* palette = nullptr) {
    // The loader writes the logical palette here, so the buffer has to stay alive while source
    // uses it. A record of 256 entries needs 4 + 256 * 4 = 1028 bytes, which fits.
    std::vector<uint8_t> buffer(1032);
    Qiv_GIF source;
    source.paletteBuffer = buffer.data();
    const bool ok = GifToBitmap(source, data.data(), int(data.size()), &b);
    if (palette != nullptr)
        *palette = buffer;
    // The row check gets no palette buffer and has to do without one.
    Qiv_GIF again;
    int width = 0, height = 0;
    EXPECT_EQ(GifDecodesWhole(again, data.data(), int(data.size()), width, height), ok);
    if (ok) {
        EXPECT_EQ(width, b.Width());
        EXPECT_EQ(height, b.Height());
    }
    return ok;
}

struct GifGeometry {
    int screenWidth, screenHeight, left, top, width, height;
};

// The logical screen and the first image as ImageMagick reports them (gif/geometry.txt).
GifGeometry MagickGeometry(const std::string& name) {
    std::istringstream lines(testsupport::ReadText(DataPath("gif/geometry.txt")));
    GifGeometry g{};
    for (std::string line; std::getline(lines, line);) {
        char found[32] = {};
        // A line counts when the name and all six numbers parse; 31 characters leave room for the
        // closing zero in found.
        if (sscanf(line.c_str(), "%31s %d %d %d %d %d %d", found, &g.screenWidth, &g.screenHeight, &g.left, &g.top,
                   &g.width, &g.height) == 7 &&
            name == found)
            return g;
    }
    ADD_FAILURE() << "no geometry for " << name;
    return GifGeometry{};
}

// The first image's pixels through the bitmap's palette against ImageMagick's first frame.
void ExpectGifMatchesMagick(const std::string& name, Bitmap& b) {
    // The bitmap has the size of the logical screen, but the .rgb file holds only the first image,
    // so its pixel x, y is looked up at left + x, top + y.
    const GifGeometry g = MagickGeometry(name);
    ASSERT_EQ(b.Format(), PixelFormat::Bits8);
    ASSERT_EQ(b.Width(), g.screenWidth);
    ASSERT_EQ(b.Height(), g.screenHeight);
    const std::vector<uint8_t> rgb = testsupport::ReadAll(DataPath("gif/" + name + ".rgb"));
    ASSERT_EQ(rgb.size(), size_t(g.width * g.height * 3));
    const std::vector<platform::Color> palette = b.Palette();
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const uint8_t index = b.ScanLine(g.top + y)[g.left + x];
            ASSERT_LT(index, palette.size());
            const platform::Color c = palette[index];
            const uint8_t* m = &rgb[size_t((y * g.width + x) * 3)];
            ASSERT_EQ(platform::RgbColor(m[0], m[1], m[2]), c) << name << " at " << x << "," << y;
        }
}

TEST(GifLoader, PlainInterlacedOffsetAndAnimatedMatchImageMagick) {
    std::vector<uint8_t> plain;
    // plain has to come before interlaced, which is compared with the pixels kept from it.
    for (const std::string name : {"plain", "interlaced", "tall", "offset", "animated"}) {
        const std::vector<uint8_t> data = testsupport::ReadAll(DataPath("gif/" + name + ".gif"));
        Bitmap b;
        std::vector<uint8_t> buffer;
        ASSERT_TRUE(DecodeGif(data, b, &buffer)) << name;
        ExpectGifMatchesMagick(name, b);
        // The logical palette record: version 0x300, the count, then red, green, blue, flags.
        const std::vector<platform::Color> palette = b.Palette();
        EXPECT_EQ(GetLE16(&buffer[0]), 0x300);
        ASSERT_EQ(size_t(GetLE16(&buffer[2])), palette.size());
        EXPECT_EQ(platform::RgbColor(buffer[4], buffer[5], buffer[6]), palette[0]);
        if (name == "plain")
            plain = BitmapPixels(b);
        if (name == "interlaced") {
            EXPECT_EQ(BitmapPixels(b), plain) << "interlaced differs from its twin";
        }
        if (name == "offset") {
            // Outside the image the screen is index 0.
            EXPECT_EQ(b.ScanLine(0)[0], 0);
            EXPECT_EQ(b.ScanLine(19)[29], 0);
        }
        if (name == "animated") {
            EXPECT_EQ(palette[b.ScanLine(3)[3]], platform::RgbColor(255, 0, 0));  // the first frame
        }
    }
}

// Header and screen descriptor of a GIF with a 2-entry global map, then what follows.
std::vector<uint8_t> GifStart(int width, int height, bool globalMap) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                              uint8_t(height >> 8), uint8_t(globalMap ? 0x80 : 0x00), 0, 0};
    // Flag 0x80 above announces a global map, and its low three bits, being 0, mean 2 entries: the
    // six bytes of black and white added here. The sizes went in low byte first.
    if (globalMap)
        g.insert(g.end(), {0, 0, 0, 255, 255, 255});
    return g;
}

// An image descriptor and the LZW data of a 2 x 2 image of index 1 (code size 2).
void AppendImage(std::vector<uint8_t>& g, int left, int top) {
    // The last 0 is the flags byte: no local map and not interlaced. Offsets get one byte each
    // here, so left and top must stay below 256. The codes below give 1 + 2 + 1 = 4 pixels.
    g.insert(g.end(), {0x2C, uint8_t(left), 0, uint8_t(top), 0, 2, 0, 2, 0, 0});
    // Codes clear 4, 1, 6 (the string 1 1), 1 in 3 bits, then end 5 in 4 bits, from the low bit.
    g.insert(g.end(), {0x02, 0x02, 0x8C, 0x53, 0x00});
}

TEST(GifLoader, CraftedFiles) {
    {
        std::vector<uint8_t> g = GifStart(4, 3, true);
        // The image covers columns 1 and 2 of rows 1 and 2; what it leaves free of the 4 x 3
        // screen must be 0.
        AppendImage(g, 1, 1);
        g.push_back(0x3B);
        Bitmap b;
        ASSERT_TRUE(DecodeGif(g, b));
        EXPECT_EQ(b.Width(), 4);
        EXPECT_EQ(b.Height(), 3);
        EXPECT_EQ(b.ScanLine(1)[1], 1);
        EXPECT_EQ(b.ScanLine(2)[2], 1);
        EXPECT_EQ(b.ScanLine(0)[0], 0);
    }
    struct Bad {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<Bad> bad;
    {
        std::vector<uint8_t> g = GifStart(4, 3, true);
        AppendImage(g, 3, 1);  // 2 wide at column 3 of 4
        g.push_back(0x3B);
        bad.push_back({"image outside the screen", g});
    }
    {
        // AppendImage brings no local map either, so the indices have no colours at all.
        std::vector<uint8_t> g = GifStart(4, 3, false);
        AppendImage(g, 0, 0);
        g.push_back(0x3B);
        bad.push_back({"no colour map", g});
    }
    {
        std::vector<uint8_t> g = GifStart(5, 2, true);
        g.push_back(0x3B);
        bad.push_back({"the terminator before any image", g});
    }
    {
        std::vector<uint8_t> g = GifStart(4, 3, true);
        AppendImage(g, 0, 0);
        // Cuts the two data bytes and the closing 0, so the block announces 2 bytes and has none.
        g.resize(g.size() - 3);
        bad.push_back({"truncated image data", g});
    }
    {
        std::vector<uint8_t> g = GifStart(4, 3, true);
        // A comment extension whose block claims 5 bytes but holds 2.
        g.insert(g.end(), {0x21, 0xFE, 5, 'a', 'b'});
        bad.push_back({"truncated extension", g});
    }
    bad.push_back({"screen of no area", [] {
                       std::vector<uint8_t> g = GifStart(0, 3, true);
                       g.push_back(0x3B);
                       return g;
                   }()});
    bad.push_back({"screen past the limits", [] {
                       std::vector<uint8_t> g = GifStart(65535, 65535, true);
                       g.push_back(0x3B);
                       return g;
                   }()});
    bad.push_back({"not a GIF", {'G', 'I', 'F', '0', '0', '0'}});
    bad.push_back({"empty", {}});
    for (const Bad& k : bad) {
        Bitmap b;
        EXPECT_FALSE(DecodeGif(k.data, b)) << k.what;
    }
}

}  // namespace
