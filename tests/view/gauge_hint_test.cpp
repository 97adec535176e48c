/*
 * Checks the hint text made from a GaugeHintPlace: a percentage with four decimals and, when pages
 * are counted, a second line with the page over the count. At turns an offset into a book into
 * such a place, the table pairs places with their expected text, and one loop compares them as
 * UTF-8.
 */
#include "view/gauge_hint.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

// Positions of a book from 1000 to 1000 + length; "pages" is the percent display's count.
GaugeHintPlace At(int64_t offset, int64_t length, int32_t pages) {
    GaugeHintPlace place;
    place.first = 1000;
    place.end = 1000 + length;
    place.top = 1000 + offset;
    place.pages = pages;
    return place;
}

TEST(GaugeHint, TextOverPositions) {
    struct Case {
        const char* name;
        GaugeHintPlace place;
        const char* text;
    };
    // Both places without a current line share the same positions, so the anchor flag alone
    // decides between the start and the end of the book.
    GaugeHintPlace noLineBelow = At(0, 1000, 100);
    noLineBelow.hasCurrentLine = false;
    noLineBelow.anchorBelowTop = true;
    GaugeHintPlace noLineAbove = noLineBelow;
    noLineAbove.anchorBelowTop = false;
    // The page is the whole part of offset x pages / length, plus one, held to the count: 500 x 7
    // / 1000 = 3.5 gives page 4.
    const Case cases[] = {
        {"start", At(0, 1000, 100), "0.0000%\r\n1/100"},
        {"middle", At(500, 1000, 100), "50.0000%\r\n51/100"},
        {"end: the last page, not one past it", At(1000, 1000, 100), "100.0000%\r\n100/100"},
        {"no pages counted", At(500, 1000, 0), "50.0000%"},
        {"seven pages", At(500, 1000, 7), "50.0000%\r\n4/7"},
        {"a book without text", At(0, 0, 100), "0.0000%\r\n1/100"},
        {"a book whose end lies before its start", At(0, -5, 7), "0.0000%\r\n1/7"},
        {"no current line, anchor below the top", noLineBelow, "0.0000%\r\n1/100"},
        {"no current line, anchor at the top", noLineAbove, "100.0000%\r\n100/100"},
        // Five significant digits, then four after the point.
        {"under ten per cent keeps four decimals", At(12345, 1000000, 0), "1.2345%"},
        {"over ten per cent rounds the fourth", At(123455, 1000000, 0), "12.3460%"},
        {"and rounds down below the half", At(123454, 1000000, 0), "12.3450%"},
        {"a third", At(1, 3, 0), "33.3330%"},
        {"nearly the end rounds to the end", At(999996, 1000000, 0), "100.0000%"},
        {"millionths round half up", At(1, 2000000, 0), "0.0001%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(GaugeHintText(c.place)), c.text) << c.name;
}

}  // namespace
