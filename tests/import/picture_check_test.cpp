#include "import/picture_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/little_endian.h"
#include "markup/import_records.h"
#include "tests/support/test_files.h"

namespace {

using testsupport::Bytes;

Bytes Data(const std::string& name) { return testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/" + name); }

void Fill(QivImportImage& image, const Bytes& bytes, uint8_t kind) {
    image.bytes.Assign(bytes.data(), int64_t(bytes.size()));
    image.kind = kind;
}

// A BMP file and information header of that size, with one row of pixel bytes behind it.
Bytes BmpHeader(int32_t width, int32_t height, uint16_t bitCount = 24) {
    Bytes b = {'B', 'M'};
    AppendLE32(b, 0);
    AppendLE32(b, 0);
    AppendLE32(b, 54);
    AppendLE32(b, 40);
    AppendLE32(b, uint32_t(width));
    AppendLE32(b, uint32_t(height));
    AppendLE16(b, 1);
    AppendLE16(b, bitCount);
    b.resize(64, 0);
    return b;
}

// A plain WMF header (18 bytes) that claims words 16-bit words of metafile.
Bytes WmfHeader(uint32_t words) {
    Bytes b;
    AppendLE16(b, 1);
    AppendLE16(b, 9);
    AppendLE16(b, 0x300);
    AppendLE32(b, words);
    AppendLE16(b, 0);
    AppendLE32(b, 3);
    AppendLE16(b, 0);
    b.resize(2 * 12, 0);
    return b;
}

// An EMF header record of 88 bytes whose file claims fileSize bytes.
Bytes EmfHeader(uint32_t fileSize) {
    Bytes b(88, 0);
    PutLE32(b.data(), 1);
    PutLE32(b.data() + 4, 88);
    PutLE32(b.data() + 40, 0x464D4520u);
    PutLE32(b.data() + 48, fileSize);
    return b;
}

struct CheckCase {
    const char* name;
    Bytes bytes;
    uint8_t kind;
    PictureLimits limits;
    bool accepted;
    uint8_t kindAfter;
    int width;
    int height;
};

TEST(PictureCheck, AcceptsRefusesAndCorrectsKinds) {
    const Bytes jpeg = Data("jpeg-64x64.jpg");
    const Bytes png = Data("png-64x64.png");
    const PictureLimits defaults;
    const PictureLimits none{0, 0};
    const std::vector<CheckCase> cases = {
        {"jpeg at its kind", jpeg, 1, defaults, true, 1, 64, 64},
        {"png named as jpeg", png, 1, defaults, true, 2, 64, 64},
        {"jpeg named as png", jpeg, 2, defaults, true, 1, 64, 64},
        {"gif", Data("gif-80x70.gif"), 3, defaults, true, 3, 80, 70},
        {"bmp", Data("bmp-65x66.bmp"), 10, defaults, true, 10, 65, 66},
        {"gif named as bmp", Data("gif-80x70.gif"), 10, defaults, true, 3, 80, 70},
        // Refused by its width at once: the kind stays and no other kind is tried.
        {"63x200 jpeg", Data("jpeg-63x200.jpg"), 1, defaults, false, 1, 0, 0},
        {"63x200 jpeg named as png", Data("jpeg-63x200.jpg"), 2, defaults, false, 1, 0, 0},
        {"48x32 png at the defaults", Data("images-embedded.png"), 2, defaults, false, 2, 0, 0},
        {"48x32 png with no minimum", Data("images-embedded.png"), 2, none, true, 2, 48, 32},
        {"48x32 png, minimum width only", Data("images-embedded.png"), 2, {48, 33}, false, 2, 0, 0},
        {"bmp with wrong bytes", Bytes(200, 0x42), 10, defaults, false, 10, 0, 0},
        {"bmp 70000 wide", BmpHeader(70000, 10), 10, none, false, 10, 0, 0},
        {"bmp header with no pixels", BmpHeader(64, 64), 10, none, false, 10, 0, 0},
        {"broken jpeg of a book 1", Data("tika-test-0.jpg"), 1, none, false, 1, 0, 0},
        {"broken jpeg of a book 2", Data("tika-test-1.jpg"), 1, none, false, 1, 0, 0},
        {"jpeg cut in its scan", Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3)), 1, none, false, 1, 0,
         0},
        {"unknown kind with png bytes", png, 0, defaults, true, 2, 64, 64},
        {"no bytes", Bytes(), 2, none, false, 2, 0, 0},
        {"wmf", WmfHeader(12), 9, defaults, true, 9, 0, 0},
        {"placeable wmf", [] {
             Bytes b(22, 0);
             PutLE32(b.data(), 0x9AC6CDD7u);
             const Bytes h = WmfHeader(12);
             b.insert(b.end(), h.begin(), h.end());
             return b;
         }(), 9, defaults, true, 9, 0, 0},
        {"wmf claiming more than it holds", WmfHeader(13), 9, defaults, false, 9, 0, 0},
        {"emf", EmfHeader(88), 9, defaults, true, 9, 0, 0},
        {"emf claiming more than it holds", EmfHeader(89), 9, defaults, false, 9, 0, 0},
        {"metafile of text", Bytes(100, 'a'), 9, defaults, false, 9, 0, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        QivImportImage image;
        Fill(image, c.bytes, c.kind);
        EXPECT_EQ(ValidateImage(image, c.limits), c.accepted);
        EXPECT_EQ(image.kind, c.kindAfter);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bytes.Size(), int64_t(c.bytes.size())) << "the bytes are never changed";
    }
}

// A picture that does not decode is the check's result alone: the decoders print nothing on
// standard error (libpng's own handlers would, for each kind tried as PNG).
TEST(PictureCheck, FailuresLeaveStandardErrorAlone) {
    const Bytes png = Data("png-64x64.png");
    Bytes badCrc = png;
    badCrc[20] ^= 0x01;  // inside the header chunk, which its CRC then refuses
    struct Case {
        const char* name;
        Bytes bytes;
        uint8_t kind;
    };
    const std::vector<Case> cases = {
        {"text named as png", Bytes(100, 'a'), 2},
        {"png cut short", Bytes(png.begin(), png.begin() + long(png.size() / 2)), 2},
        {"png with a damaged chunk", badCrc, 2},
        {"broken jpeg", Data("tika-test-0.jpg"), 1},
        {"text named as gif", Bytes(100, 'a'), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QivImportImage image;
        Fill(image, c.bytes, c.kind);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ValidateImage(image, PictureLimits{0, 0}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// A check may take limits.checkMemory. A JPEG of several scans keeps its whole image's
// coefficients while it decodes, and a BMP is read whole: past the limit they are refused as too
// costly, at once and under their stated kind. A single-scan JPEG, a PNG and a GIF are decoded a
// row at a time and pass under any limit.
TEST(PictureCheck, APictureThatNeedsMoreMemoryThanTheCheckMayTakeIsTooCostly) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint8_t kind;
        int64_t memory;
        int result;
        uint8_t kindAfter;
    };
    const Bytes progressive = Data("jpeg-63x200-progressive.jpg");
    const Bytes bmp = Data("bmp-65x66.bmp");  // 24 bits: read into 65 x 66 pixels of 4 bytes
    const std::vector<Case> cases = {
        {"progressive jpeg", progressive, 1, 1024, kPictureTooCostly, 1},
        {"progressive jpeg named as png", progressive, 2, 1024, kPictureTooCostly, 1},
        {"progressive jpeg within the limit", progressive, 1, kPictureCheckMemory, kPictureAccepted, 1},
        {"single-scan jpeg", Data("jpeg-63x200.jpg"), 1, 1024, kPictureAccepted, 1},
        {"png", Data("png-64x64.png"), 2, 1, kPictureAccepted, 2},
        {"gif", Data("gif-80x70.gif"), 3, 1, kPictureAccepted, 3},
        {"bmp", bmp, 10, 65 * 66 * 4 - 1, kPictureTooCostly, 10},
        {"bmp within the limit", bmp, 10, 65 * 66 * 4, kPictureAccepted, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QivImportImage image;
        Fill(image, c.bytes, c.kind);
        const PictureLimits limits{0, 0, c.memory};
        EXPECT_EQ(CheckImage(image, limits), c.result);
        EXPECT_EQ(image.kind, c.kindAfter);
    }
}

TEST(PictureCheck, DecodeResultsUnderTheStatedKind) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint8_t kind;
        int result;
    };
    const std::vector<Case> cases = {
        {"png as jpeg", Data("png-64x64.png"), 1, kPictureNotDecodable},
        {"63 wide", Data("jpeg-63x200.jpg"), 1, kPictureRefusedBySize},
        {"markup kind", Data("png-64x64.png"), 12, kPictureNotDecodable},
        {"jpeg", Data("jpeg-64x64.jpg"), 1, kPictureAccepted},
        // Rows of 33,789,314,260 bytes, 1,677,732,096 of them: more pixel data than 64 bits
        // count, which no file holds.
        {"bmp whose pixel data passes 64 bits", BmpHeader(1778384961, 1677732096, 152), 10, kPictureNotDecodable},
        {"the same bmp top-down", BmpHeader(1778384961, -1677732096, 152), 10, kPictureNotDecodable},
        // 2^34-byte rows, 2^30 of them: exactly 2^64 bytes, 0 where the product wraps.
        {"bmp whose pixel data wraps to 0", BmpHeader(1 << 30, 1 << 30, 128), 10, kPictureNotDecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QivImportImage image;
        Fill(image, c.bytes, c.kind);
        EXPECT_EQ(DecodeImage(image, PictureLimits{}), c.result);
    }
}

}  // namespace
