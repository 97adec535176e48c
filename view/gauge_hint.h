#pragma once
// The speed gauge's hint: how far into the book the view stands, in per cent with four decimals,
// and the page of the percent display ("Move to Percent") when it counts pages.

#include <cstdint>
#include <string>

struct GaugeHintPlace {
    bool hasCurrentLine = true;  // the view holds a current line
    int64_t top = 0;             // the view's top position (with a current line)
    int64_t first = 0;           // the open book's first and end positions
    int64_t end = 0;
    bool anchorBelowTop = false;  // without a current line: the view's anchor lies below its top edge
    int32_t pages = 100;          // the percent display's page count; 0 or less: no page line
};

// The progress in millionths of the book (0 .. 1000000). A book without text (end at or before
// first) stands at 0.
int32_t GaugeHintMillionths(const GaugeHintPlace& place);
// The page, 1 .. pages.
int32_t GaugeHintPage(const GaugeHintPlace& place);
// "50.0000%", then with pages CR LF and "page/pages". The per cent value is cut to five
// significant digits by rounding and shown with four digits after the point ("12.3460%").
std::u16string GaugeHintText(const GaugeHintPlace& place);
