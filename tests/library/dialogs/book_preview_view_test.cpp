// The book preview's painting on a canvas of fixed metrics (every character a box, each digit
// of its own width, so the box tells the digit): numbered lines, scrolling, the hover line and
// right-to-left books.

#include "library/dialogs/book_preview_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

// Paints preview lines into an in-memory image and judges the result by reading pixels back.
// Painted takes the texts and a paint state, fills in the geometry, runs PaintPreviewLines in its
// constructor and keeps the finished image for its probes Dark, Digit and RowHas. The tests vary
// scroll position, mouse, direction and a missing book or preview. Row r covers y from r * 16 to r
// * 16 + 15, and ten rows fill the image.
constexpr int kLine = 16, kNumbers = 20, kWidth = 200, kHeight = 10 * kLine;
const QRgb kPale = qRgb(209, 211, 197);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);

struct Painted {
    QImage image{kWidth, kHeight, QImage::Format_RGB32};

    // The state comes by value, so a test can reuse its own for several paintings. Its lines
    // pointer refers to a vector local to this constructor, which suffices because painting ends
    // before the constructor returns.
    Painted(const std::vector<std::u16string>& texts, PreviewPaintState state, bool fixed = true) {
        image.fill(kWhite);
        std::vector<QivWideString> lines;
        for (const std::u16string& text : texts) lines.emplace_back(text);
        state.hasBook = true;
        state.lines = &lines;
        state.lineHeight = kLine;
        state.numberColumn = kNumbers;
        platform::Canvas canvas(&image);
        if (fixed) {
            platform::FixedMetrics metrics;  // 8 pixels a character, 16 a line
            // The digit 1 gets a cell of 2 pixels, 9 one of 10, and 0 one of 11, since d = 10 maps
            // to it.
            for (int d = 1; d <= 10; d++) metrics.widths[char16_t(u'0' + d % 10)] = d + 1;
            canvas.SetFixedMetrics(metrics);
        }
        PaintPreviewLines(canvas, kWidth, kHeight, state);
        canvas.Release();
    }
    // The backgrounds stay above the threshold: pure green has a qGray of 127, the pale colour
    // 208.
    bool Dark(int x, int y) const { return qGray(image.pixel(x, y)) < 64; }
    // The digit drawn in row r: 1 to 9, 0 for "0", -1 for none.
    int Digit(int row) const {
        // Counts dark pixels rightwards from x = 4 at mid-row, so it needs the fixed metrics. A 0
        // gives 10 dark pixels, and 10 % 10 is 0.
        const int y = row * kLine + kLine / 2;
        int width = 0;
        while (4 + width < kNumbers && Dark(4 + width, y)) width++;
        return width == 0 ? -1 : width % 10;  // a box is one pixel narrower than its cell
    }
    bool RowHas(int row, QRgb colour) const {
        for (int y = row * kLine; y < (row + 1) * kLine; y++)
            for (int x = 0; x < kWidth; x++)
                if (image.pixel(x, y) == colour) return true;
        return false;
    }
};

std::vector<std::u16string> Lines(int n) {
    std::vector<std::u16string> lines;
    for (int i = 1; i <= n; i++) lines.push_back(u"line " + std::u16string(size_t(i), u'x'));
    return lines;
}

TEST(PreviewPaint, ThreeLinesInATenLineControl) {
    const Painted p(Lines(3), {});
    EXPECT_EQ(p.Digit(0), 1);
    EXPECT_EQ(p.Digit(1), 2);
    EXPECT_EQ(p.Digit(2), 3);
    EXPECT_TRUE(p.Dark(kNumbers + 4, kLine / 2)) << "the text 4 pixels into its rectangle";
    EXPECT_FALSE(p.Dark(kNumbers + 3, kLine / 2));
    for (int row = 3; row < 10; row++) {
        EXPECT_EQ(p.Digit(row), -1) << row;
        EXPECT_EQ(p.image.pixel(kNumbers + 8, row * kLine + 8), kPale) << "the pale area below, row " << row;
    }
}

TEST(PreviewPaint, ScrolledByTwoTheThirdLineIsOnTopAndOnlyTheFirstTenHaveDigits) {
    PreviewPaintState state;
    // Row r now shows line r + 3, so row 7 holds the tenth line and row 8 the eleventh.
    state.scrollPosition = 2 * kLine;
    const Painted p(Lines(14), state);
    EXPECT_EQ(p.Digit(0), 3) << "the top line is the third";
    EXPECT_EQ(p.Digit(7), 0) << "the tenth line carries 0";
    EXPECT_EQ(p.Digit(8), -1) << "the eleventh carries none";
    EXPECT_TRUE(p.Dark(kNumbers + 4, 8 * kLine + 8)) << "but its text is there";
    EXPECT_TRUE(p.Dark(kNumbers + 4, 9 * kLine + 8)) << "the last row is filled";
}

TEST(PreviewPaint, TheLineUnderTheMouseIsGreenAndNothingBelowTheLastLine) {
    PreviewPaintState state;
    state.mouseInside = true;
    // y = 19 lies in row 1; the probe at x = 190 is right of the short text and sees the row's
    // background.
    state.mouseY = kLine + 3;
    const Painted over(Lines(3), state);
    EXPECT_EQ(over.image.pixel(kWidth - 10, kLine + 8), kGreen);
    EXPECT_FALSE(over.RowHas(0, kGreen));
    EXPECT_FALSE(over.RowHas(2, kGreen));

    state.mouseY = 5 * kLine + 8;
    const Painted below(Lines(3), state);
    for (int row = 0; row < 10; row++) EXPECT_FALSE(below.RowHas(row, kGreen)) << row;

    state.mouseInside = false;
    state.mouseY = kLine + 3;
    const Painted outside(Lines(3), state);
    EXPECT_FALSE(outside.RowHas(1, kGreen)) << "a mouse that left marks nothing";
}

TEST(PreviewPaint, RightToLeftLinesEndFourPixelsFromTheRightEdge) {
    PreviewPaintState state;
    state.rightToLeft = true;
    // Three cells of 8 pixels end at x = 196, so the text starts at 172 and its last box stops at
    // 194.
    const Painted p({u"abc"}, state);
    const int y = kLine / 2;
    EXPECT_TRUE(p.Dark(kWidth - 6, y)) << "the last cell's box, one pixel short of its cell";
    for (int x = kWidth - 4; x < kWidth; x++) EXPECT_FALSE(p.Dark(x, y)) << x;
    EXPECT_TRUE(p.Dark(kWidth - 4 - 24, y));
    EXPECT_FALSE(p.Dark(kWidth - 4 - 25, y));
    EXPECT_EQ(p.Digit(0), 1) << "the digit stays on the left";
}

TEST(PreviewPaint, WithoutABookNothingIsPaintedAndWithoutAPreviewOnlyTheBackground) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kWhite);
    platform::Canvas canvas(&image);
    PaintPreviewLines(canvas, kWidth, kHeight, {});
    PreviewPaintState noPreview;
    noPreview.hasBook = true;
    // As in Painted, the canvas is released before the image is read; it then serves for the
    // second painting.
    canvas.Release();
    EXPECT_EQ(image.pixel(50, 50), kWhite);
    PaintPreviewLines(canvas, kWidth, kHeight, noPreview);
    canvas.Release();
    EXPECT_EQ(image.pixel(50, 50), kPale);
    EXPECT_EQ(image.pixel(6, 8), kPale);
}

TEST(PreviewPaint, OutsideLinesPaintWithoutHarm) {
    const std::vector<std::u16string> lines = {u"ctl\x01\x02\x1b\r\n\t end", u"lone \xD800 and \xDC00 surrogates \xDBFF",
                                               u"\x05E9\x05DC\x05D5\x05DD \x0627\x0644\x0633\x0644\x0627\x0645",
                                               std::u16string(256, u'W'), u""};
    for (bool rtl : {false, true})
        for (bool fixed : {true, false}) {
            PreviewPaintState state;
            state.rightToLeft = rtl;
            // At fixed metrics the 256 W's need 2048 pixels, far more than the 200 available. The
            // five lines fill rows 0 to 4, so the probe in row 5 must still find the background.
            const Painted p(lines, state, fixed);
            EXPECT_EQ(p.image.pixel(kWidth - 2, 5 * kLine + 8), kPale);
        }
}

}  // namespace
