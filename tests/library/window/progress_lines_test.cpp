// The painter of a long job's progress box, in its two shapes: which lines land in which band of
// the box, and that nothing lands below the box's height or in the halves' left margin.

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "library/window/progress_lines.h"
#include "platform/forms/progress_form.h"
#include "tests/library/window/component_host_rig.h"

namespace {

// Whether any pixel of image within rows [top, bottom) and columns [left, right) is not white.
bool HasInk(const QImage& image, int top, int bottom, int left, int right) {
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
}

TEST(ProgressLines, EachShapePaintsItsLinesInTheirBandsAndNothingBelowTheBox) {
    struct Case {
        const char* name;
        ProgressLinesShape shape;
        std::array<std::u16string, 3> lines;
        int boxLines;                  // the box's height, in line heights
        std::vector<bool> inkedBands;  // per line height of an image five lines tall
    };
    const Case cases[] = {
        {"stacked: three lines in a three-line box", ProgressLinesShape::kStacked, {u"W|W", u"W|W", u"W|W"}, 3,
         {true, true, true, false, false}},
        {"stacked: a two-line box leaves the third out", ProgressLinesShape::kStacked, {u"W|W", u"W|W", u"W|W"}, 2,
         {true, true, false, false, false}},
        {"stacked: an empty line leaves its band blank", ProgressLinesShape::kStacked, {u"W|W", u"", u"W|W"}, 4,
         {true, false, true, false, false}},
        {"halves: the first line in the upper half, never the third", ProgressLinesShape::kHalves,
         {u"W|W", u"", u"W|W"}, 4, {true, true, false, false, false}},
        {"halves: the second line in the lower half", ProgressLinesShape::kHalves, {u"", u"W|W", u""}, 4,
         {false, false, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        componentrig::FakeComponentHost host;
        host.lines = c.lines;
        const int line = host.Owner().fontMetrics().height();
        ASSERT_GT(line, 0);
        const int width = 256;
        QImage image(width, 5 * line, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            platform::ProgressArea area{painter};
            ProgressLinesBox box{host, c.shape};
            PaintProgressLines(&box, area, width, c.boxLines * line);
        }
        std::vector<bool> inked;
        for (int band = 0; band < 5; band++) inked.push_back(HasInk(image, band * line, (band + 1) * line, 0, width));
        EXPECT_EQ(inked, c.inkedBands);
        if (c.shape == ProgressLinesShape::kHalves) {
            EXPECT_FALSE(HasInk(image, 0, 5 * line, 0, 4)) << "the left margin";
        }
    }
}

}  // namespace
