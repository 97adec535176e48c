// The fixtures are made at test time with ImageMagick and compared with the pixels ImageMagick
// reports for the same files.

#include "common/picture_loaders.h"

#include "platform/gfx/bitmap.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

using platform::Bitmap;
using platform::PixelFormat;
using testsupport::Quote;

namespace {

struct PngHeader {
    int width = 0, height = 0, depth = 0, colourType = 0, interlace = 0;
    bool transparency = false;
};

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

PngHeader ReadPngHeader(const std::vector<uint8_t>& png) {
    PngHeader h;
    if (png.size() < 33)
        return h;
    h.width = int(BigEndian32(&png[16]));
    h.height = int(BigEndian32(&png[20]));
    h.depth = png[24];
    h.colourType = png[25];
    h.interlace = png[28];
    for (size_t i = 8; i + 8 <= png.size();) {
        const uint32_t length = BigEndian32(&png[i]);
        if (std::memcmp(&png[i + 4], "tRNS", 4) == 0)
            h.transparency = true;
        i += 12 + length;
    }
    return h;
}

// Blue, green, red bytes of every pixel as ImageMagick reads the file, colour bytes without
// any blending with a background; 16-bit samples reduced to their high byte.
std::vector<uint8_t> MagickPixels(const std::string& file) {
    const std::vector<uint8_t> rgb16 =
        testsupport::Capture("convert " + Quote(file) + " -depth 16 -endian MSB rgb:-");
    std::vector<uint8_t> bgr;
    for (size_t i = 0; i + 6 <= rgb16.size(); i += 6) {
        bgr.push_back(rgb16[i + 4]);
        bgr.push_back(rgb16[i + 2]);
        bgr.push_back(rgb16[i]);
    }
    return bgr;
}

std::vector<uint8_t> BitmapPixels(Bitmap& b) {
    std::vector<uint8_t> out;
    for (int y = 0; y < b.Height(); ++y)
        out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width() * b.BytesPerPixel());
    return out;
}

bool DecodePng(const std::vector<uint8_t>& data, Bitmap& b) {
    Qiv_PNG source;
    return PngToBitmap(source, data.data(), int(data.size()), &b);
}

class PngFixtures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir();
        const std::string c = "convert ";
        MakeSource(c + "-size 13x7 gradient:black-white", "grey.png");
        MakeSource(c + "-size 16x9 gradient:'#102030'-'#f0e0d0' -fill red -draw 'point 1,1'", "colour.png");
        MakeSource(c + "-size 11x5 xc:white -fill black -draw 'rectangle 2,1 5,3'", "two.png");
        MakeSource(c + "-size 11x5 gradient:red-blue -colors 4", "four.png");
        MakeSource(c + "-size 13x7 gradient:black-white -alpha set -channel A -fx 'i/w' +channel", "greyalpha.png");
        MakeSource(c + "-size 16x9 xc:none -fill red -draw 'rectangle 0,0 7,4' -fill '#00ff0080' "
                       "-draw 'rectangle 5,3 12,8' -fill '#2040c0' -draw 'point 15,8'",
                   "rgba.png");
        MakeSource(c + "-size 8x8 xc:gray50 -fill gray10 -draw 'rectangle 0,0 3,3' -alpha set -fill none "
                       "-draw 'color 7,7 point'",
                   "greyholes.png");
        MakeSource(c + "-size 8x8 xc:'#336699' -fill '#ff0000' -draw 'rectangle 0,0 3,3' -alpha set -fill none "
                       "-draw 'color 7,7 point'",
                   "colourholes.png");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static void MakeSource(const std::string& command, const std::string& name) {
        ASSERT_EQ(testsupport::Run(command + " " + Quote(*dir_ / name)), 0) << command;
    }
    static std::string Path(const std::string& name) { return *dir_ / name; }

    static testsupport::TempDir* dir_;
};

testsupport::TempDir* PngFixtures::dir_ = nullptr;

struct PngCase {
    const char* source;
    const char* options;  // ImageMagick's PNG writer settings
    int colourType, depth;
    bool transparency;
};

TEST_F(PngFixtures, EveryColourTypeDepthAndInterlaceMatchesImageMagick) {
    const PngCase cases[] = {
        {"grey.png", "-define png:color-type=0 -define png:bit-depth=1", 0, 1, false},
        {"grey.png", "-define png:color-type=0 -define png:bit-depth=2", 0, 2, false},
        {"grey.png", "-define png:color-type=0 -define png:bit-depth=4", 0, 4, false},
        {"grey.png", "-define png:color-type=0 -define png:bit-depth=8", 0, 8, false},
        {"grey.png", "-define png:color-type=0 -define png:bit-depth=16", 0, 16, false},
        {"greyholes.png", "-define png:color-type=0", 0, 8, true},
        {"colour.png", "-define png:color-type=2 -define png:bit-depth=8", 2, 8, false},
        {"colour.png", "-define png:color-type=2 -define png:bit-depth=16", 2, 16, false},
        {"colourholes.png", "-define png:color-type=2", 2, 8, true},
        {"two.png", "-define png:color-type=3 -define png:bit-depth=1", 3, 1, false},
        {"four.png", "-define png:color-type=3 -define png:bit-depth=2", 3, 2, false},
        {"colour.png", "-define png:color-type=3 -define png:bit-depth=4", 3, 4, false},
        {"colour.png", "-define png:color-type=3 -define png:bit-depth=8", 3, 8, false},
        {"rgba.png", "", 3, 4, true},  // ImageMagick's own choice: a palette with transparency
        {"greyalpha.png", "-define png:color-type=4 -define png:bit-depth=8", 4, 8, false},
        {"greyalpha.png", "-define png:color-type=4 -define png:bit-depth=16", 4, 16, false},
        {"rgba.png", "-define png:color-type=6 -define png:bit-depth=8", 6, 8, false},
        {"rgba.png", "-define png:color-type=6 -define png:bit-depth=16", 6, 16, false},
    };
    int n = 0;
    for (const PngCase& c : cases) {
        std::vector<uint8_t> twin;
        for (int interlace : {0, 1}) {
            const std::string file = Path("case" + std::to_string(n++) + ".png");
            ASSERT_EQ(testsupport::Run("convert " + Quote(Path(c.source)) + " " + c.options +
                                     (interlace ? " -interlace PNG " : " -interlace none ") + Quote(file)),
                      0);
            const std::vector<uint8_t> data = testsupport::ReadAll(file);
            const PngHeader h = ReadPngHeader(data);
            const std::string label = std::string(c.source) + " " + c.options + " interlace " + std::to_string(interlace);
            ASSERT_EQ(h.colourType, c.colourType) << label;
            ASSERT_EQ(h.depth, c.depth) << label;
            ASSERT_EQ(h.interlace, interlace) << label;
            ASSERT_EQ(h.transparency, c.transparency) << label;

            Bitmap b;
            ASSERT_TRUE(DecodePng(data, b)) << label;
            EXPECT_EQ(b.Format(), PixelFormat::Bits24) << label;
            EXPECT_EQ(b.Width(), h.width) << label;
            EXPECT_EQ(b.Height(), h.height) << label;
            const std::vector<uint8_t> pixels = BitmapPixels(b);
            EXPECT_EQ(pixels, MagickPixels(file)) << label;
            if (interlace) {
                EXPECT_EQ(pixels, twin) << label << ": Adam7 differs from its twin";
            }
            twin = pixels;
        }
    }
}

TEST_F(PngFixtures, OneBitGreyIsBlackAndWhite) {
    const std::string file = Path("bw.png");
    ASSERT_EQ(testsupport::Run("convert " + Quote(Path("two.png")) +
                             " -define png:color-type=0 -define png:bit-depth=1 " + Quote(file)),
              0);
    Bitmap b;
    ASSERT_TRUE(DecodePng(testsupport::ReadAll(file), b));
    for (uint8_t v : BitmapPixels(b))
        ASSERT_TRUE(v == 0 || v == 255);
    EXPECT_EQ(b.ScanLine(0)[0], 255);
    EXPECT_EQ(b.ScanLine(1)[6], 0);  // pixel 2,1 is black
}

// Crafted and damaged pictures fail without a crash and without allocating what they claim.
TEST_F(PngFixtures, DamagedPicturesFail) {
    const std::string file = Path("good.png");
    ASSERT_EQ(testsupport::Run("convert " + Quote(Path("colour.png")) + " -define png:color-type=2 " + Quote(file)), 0);
    const std::vector<uint8_t> good = testsupport::ReadAll(file);
    Bitmap b;
    ASSERT_TRUE(DecodePng(good, b));

    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 8));
    for (size_t cut : {size_t(20), size_t(40), good.size() / 2, good.size() - 13, good.size() - 1})
        bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
    std::vector<uint8_t> flipped = good;
    flipped[flipped.size() / 2] ^= 0x40;  // inside the image data: a CRC failure
    bad.push_back(flipped);
    std::vector<uint8_t> notPng = good;
    notPng[1] = 'X';
    bad.push_back(notPng);
    // A header claiming 30000 x 30000 pixels, its CRC made right: refused before allocation.
    std::vector<uint8_t> huge = good;
    const uint8_t side[4] = {0, 0, 0x75, 0x30};
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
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

// ---- GIF ---------------------------------------------------------------------------------------

bool DecodeGif(const std::vector<uint8_t>& data, Bitmap& b, std::vector<uint8_t>* palette = nullptr) {
    std::vector<uint8_t> buffer(1032);
    Qiv_GIF source;
    source.paletteBuffer = buffer.data();
    const bool ok = GifToBitmap(source, data.data(), int(data.size()), &b);
    if (palette != nullptr)
        *palette = buffer;
    return ok;
}

struct GifGeometry {
    int screenWidth, screenHeight, left, top, width, height;
};

GifGeometry MagickGeometry(const std::string& file) {
    GifGeometry g{};
    const std::string text = testsupport::CaptureText("identify -format '%W %H %X %Y %w %h\\n' " + Quote(file + "[0]"));
    EXPECT_EQ(sscanf(text.c_str(), "%d %d %d %d %d %d", &g.screenWidth, &g.screenHeight, &g.left, &g.top,
                     &g.width, &g.height),
              6);
    return g;
}

// The first image's pixels through the bitmap's palette against ImageMagick's first frame.
void ExpectGifMatchesMagick(const std::string& file, Bitmap& b) {
    const GifGeometry g = MagickGeometry(file);
    ASSERT_EQ(b.Format(), PixelFormat::Bits8);
    ASSERT_EQ(b.Width(), g.screenWidth);
    ASSERT_EQ(b.Height(), g.screenHeight);
    const std::vector<uint8_t> rgb = testsupport::Capture("convert " + Quote(file + "[0]") + " -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), size_t(g.width * g.height * 3));
    const std::vector<platform::Color> palette = b.Palette();
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const uint8_t index = b.ScanLine(g.top + y)[g.left + x];
            ASSERT_LT(index, palette.size());
            const platform::Color c = palette[index];
            const uint8_t* m = &rgb[size_t((y * g.width + x) * 3)];
            ASSERT_EQ(platform::RgbColor(m[0], m[1], m[2]), c) << file << " at " << x << "," << y;
        }
}

TEST(GifLoader, PlainInterlacedOffsetAndAnimatedMatchImageMagick) {
    testsupport::TempDir dir;
    const auto Path = [&dir](const std::string& name) { return dir / name; };
    const std::string c = "convert ";
    struct Case {
        std::string name, command;
    } cases[] = {
        {"plain.gif", c + "-size 20x10 gradient:red-blue -interlace none"},
        {"interlaced.gif", c + "-size 20x10 gradient:red-blue -interlace GIF"},
        {"tall.gif", c + "-size 7x37 gradient:yellow-navy -interlace GIF"},
        {"offset.gif", c + "-size 8x6 gradient:red-green -page 30x20+5+7"},
        {"animated.gif", c + "-delay 10 -size 12x8 xc:red xc:blue -loop 0"},
    };
    std::vector<uint8_t> plain;
    for (const Case& k : cases) {
        const std::string file = Path(k.name);
        ASSERT_EQ(testsupport::Run(k.command + " " + Quote(file)), 0) << k.command;
        const std::vector<uint8_t> data = testsupport::ReadAll(file);
        Bitmap b;
        std::vector<uint8_t> buffer;
        ASSERT_TRUE(DecodeGif(data, b, &buffer)) << k.name;
        ExpectGifMatchesMagick(file, b);
        // The logical palette record: version 0x300, the count, then red, green, blue, flags.
        const std::vector<platform::Color> palette = b.Palette();
        EXPECT_EQ(buffer[0] | buffer[1] << 8, 0x300);
        ASSERT_EQ(size_t(buffer[2] | buffer[3] << 8), palette.size());
        EXPECT_EQ(platform::RgbColor(buffer[4], buffer[5], buffer[6]), palette[0]);
        if (k.name == "plain.gif")
            plain = BitmapPixels(b);
        if (k.name == "interlaced.gif") {
            EXPECT_EQ(BitmapPixels(b), plain) << "interlaced differs from its twin";
        }
        if (k.name == "offset.gif") {
            // Outside the image the screen is index 0.
            EXPECT_EQ(b.ScanLine(0)[0], 0);
            EXPECT_EQ(b.ScanLine(19)[29], 0);
        }
        if (k.name == "animated.gif") {
            EXPECT_EQ(palette[b.ScanLine(3)[3]], platform::RgbColor(255, 0, 0));  // the first frame
        }
    }
}

// Header and screen descriptor of a GIF with a 2-entry global map, then what follows.
std::vector<uint8_t> GifStart(int width, int height, bool globalMap) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                              uint8_t(height >> 8), uint8_t(globalMap ? 0x80 : 0x00), 0, 0};
    if (globalMap)
        g.insert(g.end(), {0, 0, 0, 255, 255, 255});
    return g;
}

// An image descriptor and the LZW data of a 2 x 2 image of index 1 (code size 2).
void AppendImage(std::vector<uint8_t>& g, int left, int top) {
    g.insert(g.end(), {0x2C, uint8_t(left), 0, uint8_t(top), 0, 2, 0, 2, 0, 0});
    // Codes clear 4, 1, 6 (the string 1 1), 1 in 3 bits, then end 5 in 4 bits, from the low bit.
    g.insert(g.end(), {0x02, 0x02, 0x8C, 0x53, 0x00});
}

TEST(GifLoader, CraftedFiles) {
    {
        std::vector<uint8_t> g = GifStart(4, 3, true);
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
        g.resize(g.size() - 3);
        bad.push_back({"truncated image data", g});
    }
    {
        std::vector<uint8_t> g = GifStart(4, 3, true);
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
