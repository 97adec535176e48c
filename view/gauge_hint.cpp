/*
 * Builds the gauge's hint text from a place in the text: the share passed as a percentage and,
 * when there are pages, a second line with page and page count. Both numbers come from the same
 * offsets, and a missing current line or an empty text is settled before the division.
 */
#include "view/gauge_hint.h"

#include <algorithm>
#include <cmath>

namespace {

bool HasText(const GaugeHintPlace& place) {
    return place.end > place.first;
}

// Millionths as per cent with four decimals after rounding to five significant digits: from
// 10 % on the last digit, at 100 % the last two are rounded away (half up).
std::u16string PercentText(int32_t millionths) {
    int32_t m = millionths;
    if (m >= 1000000)
        m = (m + 50) / 100 * 100;
    else if (m >= 100000)
        m = (m + 5) / 10 * 10;
    // The remainder loses its leading zeros, so 50300 gives "300", padded to "0300" for "5.0300%".
    std::string digits = std::to_string(m % 10000);
    digits.insert(0, 4 - digits.size(), '0');
    const std::string text = std::to_string(m / 10000) + "." + digits + "%";
    return std::u16string(text.begin(), text.end());
}

}  // namespace

int32_t GaugeHintMillionths(const GaugeHintPlace& place) {
    if (!place.hasCurrentLine)
        return place.anchorBelowTop ? 0 : 1000000;
    if (!HasText(place))
        return 0;
    const double share = double(place.top - place.first) * 1000000.0 / double(place.end - place.first);
    // Clamping before the cast keeps a top outside the text within 0 to 1000000.
    return int32_t(std::clamp(std::floor(share + 0.5), 0.0, 1000000.0));
}

int32_t GaugeHintPage(const GaugeHintPlace& place) {
    if (place.pages <= 0)
        return 1;
    if (!place.hasCurrentLine)
        return place.anchorBelowTop ? 1 : place.pages;
    if (!HasText(place))
        return 1;
    // Pages count from 1: a quarter through 10 pages gives floor(2.5 + 1) = 3, while the very end
    // gives 11 and is clamped to 10.
    const double page = std::floor(double(place.top - place.first) * place.pages / double(place.end - place.first) + 1);
    return int32_t(std::clamp(page, 1.0, double(place.pages)));
}

std::u16string GaugeHintText(const GaugeHintPlace& place) {
    std::u16string text = PercentText(GaugeHintMillionths(place));
    if (place.pages > 0) {
        const std::string line = "\r\n" + std::to_string(GaugeHintPage(place)) + "/" + std::to_string(place.pages);
        text.append(line.begin(), line.end());
    }
    return text;
}
