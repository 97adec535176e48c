#pragma once
// The tool bar's two paint boxes: the speed gauge (flashing "+" and "-" signs, the speed mode and
// value or the measured speed or the time left on the page, the reading progress) and the
// information panel (the clock, the time left to the end of the book or the battery charge, and
// up to four lines about the open book that scroll sideways when they do not fit). Both draw the
// dot-matrix glyphs of the program's pictures; the clock of the alarm page uses them too.
//
// Each box paints into a 24-bit bitmap of its size, which the box then shows: tests paint into
// bitmaps of their own. Everything here runs on the user-interface thread.

#include "options/option_controls.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "view/page_time.h"

#include <QTime>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

class BookReader;
class QivLibraryFile;
class QivOptions;
class QivRenderParag;
class ReadingView;

namespace platform {
class Form;
class FormTexts;
}


// The clock's text in the glyph alphabet. 24-hour: "9:05" or "9:05:07". 12-hour: the minutes
// (and seconds) after ":", then "A" or "P", the hour in front; hours 10 to 12 as "S" (a narrow
// one) and the last digit, so that "S2:05A" shows 12:05 am and "S0:15P" 10:15 pm.
std::u16string FormatClockTime(bool withSeconds, bool clock24, int hour, int minute, int second);

// Where the view stands, for the gauge's progress.
struct GaugeProgress {
    bool screenLines = true;      // the view holds screen lines
    bool firstLineAbove = false;  // without screen lines: the first laid-out line lies above the view
    int64_t top = 0;              // the top screen line's position
    int64_t first = 0;            // the book's first and last positions
    int64_t last = 0;
    int32_t positionMode = 0;  // 1 pages counted from pageCount, 2 pages of pageSize letters, else per cent
    int32_t pageCount = 100;
    int32_t pageSize = 2500;
};
// The page ("17", at most 9999) in page mode 1 with pages and in page mode 2 with a page size above
// 99, else the per mille as per cent with one decimal ("12.3%"). A book whose last position is not
// above its first stands at 0.0% and page 1.
std::u16string GaugeProgressText(const GaugeProgress& place);

// The panel's time left, "h:mm" from minutes; at most 99:59; empty when it is not above 0.
std::u16string TimeLeftText(long double minutes);

// The sideways shift of a value column c wide whose widest value is widest wide, seconds after
// its stopwatch started: 0 for the first two seconds, then 5 pixels a second to the left until
// the widest value's end shows; restart is set when the stopwatch is to start again (2 seconds
// after the end was reached, and always while scrollTitle is off).
int MarqueeShift(long double seconds, int c, int widest, bool scrollTitle, bool& restart);

// The widths of the two value columns in the room B left of the labels, for values vw1 and vw2
// wide.
std::pair<int, int> ValueColumnWidths(int B, int vw1, int vw2);

// A label of the panel (the column caption and ": ") and the open book's value for it.
struct InfoPanelEntry {
    std::u16string label;
    std::u16string value;
};
// The entries of the first four tool-bar information flags that are on, in the panel's order;
// none without a book. labels gives the caption of a "Column_n" key.
std::vector<InfoPanelEntry> InfoPanelEntries(const QivOptions& options, const QivLibraryFile* book,
                                             const platform::FormTexts& labels);
// The "Column_n" captions the panel's labels take, in the program's languages.
void SetInfoPanelLabelTexts(platform::FormTexts& texts);

// The glyph alphabet from the program's pictures, and the shared glyph bitmap that texts are
// composed in.
class DigitGlyphs {
public:
    DigitGlyphs();
    DigitGlyphs(const DigitGlyphs&) = delete;
    DigitGlyphs& operator=(const DigitGlyphs&) = delete;

    // "0" to "9", ".", "%", ":", "S" (a narrow one), "A", "P"; any other character is a blank.
    const platform::Bitmap& GetDigitGlyph(char16_t c) const;
    // The flash signs, white being transparent.
    const platform::Bitmap& Sign(bool faster) const { return faster ? plus_ : minus_; }
    // Copies the glyphs of text side by side from x = 0 into the shared bitmap (grown first to
    // at least their width and the height of "0"): (0, 0, their width, the height of "0").
    platform::Rect ComposeDigitText(std::u16string_view text);

    platform::Bitmap shared;

private:
    std::map<int, platform::Bitmap> pictures_;  // by resource number
    platform::Bitmap plus_;
    platform::Bitmap minus_;
};

// Copies part of from (24 bits) into to (24 bits) at x, y; what falls outside either is left out.
// A transparent colour's pixels are not copied.
void CopyPixels(const platform::Bitmap& from, const platform::Rect& part, platform::Bitmap& to, int x, int y);
void CopyPixelsTransparent(const platform::Bitmap& from, platform::Bitmap& to, int x, int y,
                           platform::Color transparent);

class ToolBarGauges {
public:
    // The texts of the gauge's keys are window's.
    ToolBarGauges(const platform::Form& window, QivOptions& options, QivRenderParag& engine, ReadingView& view,
                  const BookReader& reader);
    ToolBarGauges(const ToolBarGauges&) = delete;
    ToolBarGauges& operator=(const ToolBarGauges&) = delete;

    // Paints the gauge into box (its size); scrollButtonDown: the scroll tool button is down.
    // Remembers the sign rectangles and whether they show for the press handler.
    void PaintBoxToolBarGaugePaint(platform::Bitmap& box, bool scrollButtonDown);
    void PaintBoxToolBarFloatPaint(platform::Bitmap& box);
    // Left: page down, right: page up, both animated; middle: scrolling on or off.
    void PaintBoxToolBarFloatMouseDown(Qt::MouseButton button);

    DigitGlyphs glyphs;
    // The texts' font in the boxes and in the shared glyph bitmap.
    platform::Font font;
    std::array<PageStopwatch, 2> marquee;  // one per value column of the panel
    // The local time and the battery charge (255 unknown) as the panel reads them. The charge is
    // read at most every kBatterySeconds: asking the system bus may wait.
    std::function<QTime()> localTime = [] { return QTime::currentTime(); };
    std::function<int()> batteryPercent;
    static constexpr int kBatterySeconds = 5;

private:
    struct TextColumn;
    void PaintGaugeSigns(platform::Bitmap& box, int s, bool shown);
    int PaintGaugeTexts(platform::Canvas& canvas, int s, int H);
    void PaintGaugeProgress(platform::Bitmap& box, int right);
    // The panel's parts; each returns the width it used at the right.
    int PaintTimeLeft(platform::Bitmap& box, int W);
    int PaintBattery(platform::Bitmap& box, int W);
    void PaintClockBeside(platform::Bitmap& box, int W, int& R, const QTime& now);
    void PaintInformation(platform::Bitmap& box, int W, int H, int R);
    void DrawValues(platform::Canvas& canvas, int left, int c, const InfoPanelEntry* a, const InfoPanelEntry* b,
                    const platform::Rect& row1, const platform::Rect& row2, int widest, PageStopwatch& stopwatch);
    // Copies the glyphs of text into box so that they end at right, one pixel below the top.
    int CopyGlyphText(platform::Bitmap& box, const std::u16string& text, int right);

    const platform::Form& window_;
    QivOptions& options_;
    QivRenderParag& engine_;
    ReadingView& view_;
    const BookReader& reader_;
    std::unique_ptr<platform::FormTexts> labels_;
    bool batteryRead_ = false;
    int64_t batteryReadAt_ = 0;  // counter
    int battery_ = 255;
};

