/*
 * Turns the three settings into the lookup table in two stages: brightness and contrast move the
 * ends of a straight line over the 256 inputs, and gamma then bends each point of it.
 */
#include "view/color_correction.h"

#include <algorithm>
#include <cmath>

ColorCorrectionTable::ColorCorrectionTable() {
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(i);
}

namespace {

bool InRange(int32_t b, int32_t c, double g) {
    // Written so that a gamma that is not a number fails too.
    return b >= -100 && b <= 100 && c >= -100 && c <= 100 && g >= 0.25 && g <= 4.0;
}

uint8_t Entry(int i, double lo, double hi, double g) {
    double v = double(static_cast<long double>(lo) + static_cast<long double>(hi - lo) * i / 255);
    if (v < 0.001)
        v = 0;
    else
        v = 255 * std::pow(v / 255, 1 / g);
    v = std::clamp(v + 0.5, 0.0, 255.0);
    return uint8_t(std::floor(v));
}

}  // namespace

void BuildColorCorrection(int32_t b, int32_t c, ColorCorrectionTable& table, double g) {
    if (b == table.brightness && c == table.contrast && g == table.gamma)
        return;
    if (!InRange(b, c, g))
        return;
    table.brightness = b;
    table.contrast = c;
    table.gamma = g;
    double lo = 0, hi = 255;
    if (b > 0)
        lo = std::min(b, 255);
    else if (b < 0)
        hi = std::max(255 + b, 0);
    lo -= c;
    hi += c;
    // Low contrast can cross the ends: b 100 and c -100 give lo 200 and hi 155, so both become
    // 177.5 and the table is flat.
    if (lo > hi)
        lo = hi = (lo + hi) * 0.5;
    for (int i = 0; i < 256; ++i)
        table.table[i] = Entry(i, lo, hi, g);
}
