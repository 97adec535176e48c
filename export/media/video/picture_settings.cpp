/*
 * Turns the text of dialog fields into numbers and checks the values together, giving one verdict
 * per field or linked pair. Unreadable text becomes -1, which lies below the lower bound of every
 * field checked here, so parsing needs no error channel of its own.
 */
#include "export/media/video/picture_settings.h"

#include <limits>

namespace {

constexpr int32_t kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(64) << 20;

// Strips spaces at both ends and accepts one leading sign. Empty text, a lone sign, a stray
// character or a number outside 32 bits gives -1.
template <class Unit>
int32_t ReadNumber(std::basic_string_view<Unit> text) {
    size_t i = 0;
    while (i < text.size() && text[i] == Unit(' ')) i++;
    size_t end = text.size();
    while (end > i && text[end - 1] == Unit(' ')) end--;
    bool negative = false;
    if (i < end && (text[i] == Unit('-') || text[i] == Unit('+'))) negative = text[i++] == Unit('-');
    if (i == end) return -1;
    int64_t value = 0;
    for (; i < end; i++) {
        if (text[i] < Unit('0') || text[i] > Unit('9')) return -1;
        value = value * 10 + (text[i] - Unit('0'));
        // Lets 2147483648 through because its negative is valid; the range test below refuses the
        // positive one. Stopping here also keeps the 64-bit value from overflowing.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return -1;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return -1;
    return int32_t(value);
}

}  // namespace

int32_t ReadDialogNumber(std::u16string_view text) { return ReadNumber(text); }
int32_t ReadDialogNumber(std::string_view text) { return ReadNumber(text); }

PictureDialogValidity CheckPictureDialogValues(const PictureDialogValues& v) {
    PictureDialogValidity r;
    r.blankBefore = v.BlankBefore >= 0;
    r.blankAfter = v.BlankAfter >= 0;
    r.quality = v.JpegQuality >= 0 && v.JpegQuality <= 100;
    r.maxFiles = v.MaxFiles >= 0;
    // Too many pixels is a fault of both sides; a side too long only of that side.
    const bool pixels = int64_t(v.ImageWidth) * v.ImageHeight <= kMaxPixels;
    r.width = v.ImageWidth >= 160 && v.ImageWidth <= kMaxSide && pixels;
    r.height = v.ImageHeight >= 120 && v.ImageHeight <= kMaxSide && pixels;
    // Widened to 64 bits because unchecked input could overflow. A text area that is too narrow
    // marks both side margins: 720 - 300 - 300 leaves 120, below 160.
    const bool textWidth = int64_t(v.ImageWidth) - v.MarginLeft - v.MarginRight >= 160;
    const bool textHeight = int64_t(v.ImageHeight) - v.MarginTop - v.MarginBottom >= 120;
    r.left = v.MarginLeft >= 0 && textWidth;
    r.right = v.MarginRight >= 0 && textWidth;
    r.top = v.MarginTop >= 0 && textHeight;
    r.bottom = v.MarginBottom >= 0 && textHeight;
    r.rate = v.FrameRate >= 1 && v.TimeScale >= 1;
    return r;
}
