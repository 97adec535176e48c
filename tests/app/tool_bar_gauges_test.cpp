// The tool bar's speed gauge and information panel: the clock's texts against GNU date, the
// progress and time-left texts, the marquee and the value columns, the panel's entries, and the
// boxes painted on the real main window (offscreen, a fixed-metrics canvas, a fake counter)
// against pictures the test composes from the glyph files.

#include "app/main_form.h"
#include "app/tool_bar_gauges.h"
#include "book/speed_control.h"
#include "common/threads/timer.h"
#include "catalogue/library_file.h"
#include "main_window_rig.h"
#include "platform/forms/form.h"
#include "platform/session/battery.h"
#include "tests/support/book_files.h"
#include "tests/support/private_bus.h"
#include "tests/support/still_counter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusMessage>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using apptest::ShownMainWindow;
using platform::Bitmap;

std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

// ---- texts -----------------------------------------------------------------------------------

// The clock in glyphs read as people read it: "S" a narrow one, "A" and "P" am and pm.
std::string Decoded(const std::u16string& glyphText) {
    std::string out;
    for (const char16_t c : glyphText)
        out += c == u'S' ? "1" : c == u'A' ? "AM" : c == u'P' ? "PM" : std::string(1, char(c));
    return out;
}

// The expected texts were written by GNU date (tests/app/data/clock_times.recipe).
TEST(ToolBarClock, EveryMinuteOfADayReadsAsGnuDateWritesIt) {
    std::ifstream in(std::string(QIV_SOURCE_DIR) + "/tests/app/data/clock_times.txt");
    ASSERT_TRUE(in);
    int lines = 0;
    int minuteOfDay = 0;
    std::string twelve, twentyFour;
    while (in >> minuteOfDay >> twelve >> twentyFour) {
        const int h = minuteOfDay / 60, m = minuteOfDay % 60;
        EXPECT_EQ(Decoded(FormatClockTime(false, false, h, m, 0)), twelve) << h << ":" << m;
        EXPECT_EQ(Utf8(FormatClockTime(false, true, h, m, 0)), twentyFour) << h << ":" << m;
        ++lines;
    }
    EXPECT_EQ(lines, 1440);
}

TEST(ToolBarClock, GlyphTextsWithAndWithoutSeconds) {
    struct Case {
        int h, m, s;
        bool seconds, clock24;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, 5, 0, false, false, u"S2:05A"},  {12, 0, 0, false, false, u"S2:00P"}, {21, 30, 0, false, false, u"9:30P"},
        {23, 59, 0, false, false, u"S1:59P"}, {22, 15, 0, false, false, u"S0:15P"}, {9, 5, 0, false, true, u"9:05"},
        {9, 5, 7, true, true, u"9:05:07"},   {0, 0, 10, true, true, u"0:00:10"},  {22, 15, 7, true, false, u"S0:15:07P"},
        {1, 9, 59, true, false, u"1:09:59A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(FormatClockTime(c.seconds, c.clock24, c.h, c.m, c.s)), Utf8(c.text));
}

TEST(ToolBarGauge, ProgressInPerCentAndPages) {
    constexpr int64_t kTerabyte = int64_t(1) << 40;
    struct Case {
        const char* name;
        GaugeProgress place;
        const char* text;
    };
    const Case cases[] = {
        {"the middle", {.top = 500, .last = 1000}, "50.0%"},
        {"a tenth of a per cent", {.top = 123, .last = 1000}, "12.3%"},
        {"rounded half up", {.top = 2, .last = 3}, "66.7%"},
        {"the start", {.top = 0, .last = 1000}, "0.0%"},
        {"the end", {.top = 1000, .last = 1000}, "100.0%"},
        {"from a first position on", {.top = 300, .first = 100, .last = 500}, "50.0%"},
        {"64-bit positions", {.top = kTerabyte / 2, .last = kTerabyte}, "50.0%"},
        {"last not above first", {.top = 10, .first = 10, .last = 10}, "0.0%"},
        {"last below first", {.top = 20, .first = 30, .last = 10}, "0.0%"},
        {"last not above first, pages", {.top = 10, .first = 10, .last = 10, .positionMode = 1, .pageCount = 40}, "1"},
        {"page count, middle", {.top = 500, .last = 1000, .positionMode = 1, .pageCount = 99}, "50"},
        {"page count, end", {.top = 1000, .last = 1000, .positionMode = 1, .pageCount = 99}, "99"},
        {"page count 0 is per cent", {.top = 500, .last = 1000, .positionMode = 1, .pageCount = 0}, "50.0%"},
        {"page size 100", {.top = 250, .last = 1000, .positionMode = 2, .pageSize = 100}, "3"},
        {"page size 99 is per cent", {.top = 250, .last = 1000, .positionMode = 2, .pageSize = 99}, "25.0%"},
        {"pages at most 9999", {.top = 5000000, .last = 9000000, .positionMode = 2, .pageSize = 100}, "9999"},
        {"no screen lines, text above", {.screenLines = false, .firstLineAbove = true, .last = 1000}, "100.0%"},
        {"no screen lines, text above, pages",
         {.screenLines = false, .firstLineAbove = true, .last = 1000, .positionMode = 1, .pageCount = 7},
         "7"},
        {"no screen lines, text above, page size",
         {.screenLines = false, .firstLineAbove = true, .last = 1000, .positionMode = 2, .pageSize = 300},
         "4"},
        {"no screen lines, text below", {.screenLines = false, .last = 1000, .positionMode = 1, .pageCount = 7}, "1"},
        {"no screen lines, text below, per cent", {.screenLines = false, .last = 1000}, "0.0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(GaugeProgressText(c.place)), c.text) << c.name;
}

TEST(ToolBarPanel, TimeLeftText) {
    const std::pair<long double, const char*> cases[] = {
        {-1, ""}, {0, ""}, {0.5L, "0:00"}, {59.9L, "0:59"}, {61, "1:01"}, {600, "10:00"},
        {5999.9L, "99:59"}, {6000, "99:59"}, {1e12L, "99:59"},
    };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(Utf8(TimeLeftText(minutes)), text) << double(minutes);
}

// Samples of a reader, one a second (counter: ms), from position 0 on.
struct SteadyReader {
    QivSpeedControl speed{1000, 0};
    int64_t position = 0;
    int64_t time = 0;
    explicit SteadyReader(int samples, int64_t lettersEach = 100) {
        speed.AddSample(0, 0);
        for (int i = 1; i < samples; ++i)
            Read(lettersEach);
    }
    void Read(int64_t letters) {
        position += letters;
        time += 1000;
        speed.AddSample(position, time);
    }
    // What the panel shows at the end of an averaging period with left letters to go.
    std::string Shown(int64_t left) { return Utf8(TimeLeftText(speed.Estimate(position, position + left, time + 6000))); }
};

TEST(ToolBarPanel, TimeLeftIsATrimmedMeanOfTheReadingRates) {
    EXPECT_EQ(SteadyReader(4).Shown(1000000), "") << "four events give nothing";
    // 6000 letters a minute: 60300 letters are 10.05 minutes, 36 million 6000 minutes.
    EXPECT_EQ(SteadyReader(5).Shown(60300), "0:10") << "five events give a time";
    EXPECT_EQ(SteadyReader(20).Shown(60300), "0:10");
    EXPECT_EQ(SteadyReader(20).Shown(6000 * 60 + 60300), "1:10");
    EXPECT_EQ(SteadyReader(20).Shown(36000000), "99:59");
    EXPECT_EQ(SteadyReader(20, 0).Shown(60300), "") << "standing still";

    SteadyReader jump(21);
    jump.Read(-1500);  // one jump back
    jump.Read(100);
    // Without the trimming the jump would make it four times as long; here it barely moves.
    const long double minutes = jump.speed.Estimate(jump.position, jump.position + 60000, jump.time + 6000);
    EXPECT_NEAR(double(minutes), 10.0, 0.6);
}

TEST(ToolBarPanel, MarqueeWaitsMovesStopsAndStartsAgain) {
    struct Case {
        const char* name;
        double seconds;
        int c, widest;
        bool scroll;
        int shift;
        bool restart;
    };
    const Case cases[] = {
        {"fits: never moves", 30, 100, 80, true, 0, true},
        {"fits: held at first", 1, 100, 80, true, 0, false},
        {"wider: held for two seconds", 1.9, 100, 150, true, 0, false},
        {"wider: five pixels a second after", 3, 100, 150, true, -5, false},
        {"wider: further on", 9, 100, 150, true, -35, false},
        {"wider: its end reached", 12, 100, 150, true, -50, false},
        {"wider: stays at its end", 13.9, 100, 150, true, -50, false},
        {"wider: starts again two seconds after", 14.3, 100, 150, true, 0, true},
        {"scrolling off: stays at its start", 5, 100, 150, false, 0, true},
    };
    for (const Case& c : cases) {
        bool restart = false;
        EXPECT_EQ(MarqueeShift(c.seconds, c.c, c.widest, c.scroll, restart), c.shift) << c.name;
        EXPECT_EQ(restart, c.restart) << c.name;
    }
}

TEST(ToolBarPanel, TwoValueColumnsShareTheRoom) {
    struct Case {
        int B, vw1, vw2, c1, c2;
    };
    const Case cases[] = {
        {200, 60, 80, 60, 80},   // room for both
        {100, 60, 80, 50, 50},   // too little: shared by width, the first at least 50
        {100, 200, 20, 80, 20},  // the narrower one whole, the wider the rest
        {150, 60, 100, 60, 90},  // the first whole, the second the rest
        {150, 100, 60, 90, 60},  // the second whole, the first the rest
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueColumnWidths(c.B, c.vw1, c.vw2), std::make_pair(c.c1, c.c2)) << c.B << " " << c.vw1 << " " << c.vw2;
}

TEST(ToolBarPanel, TheFirstFourEnabledEntriesInTheirOrder) {
    bookfiles::OneBook book;
    QivLibraryFile& b = book.book;
    b.sourceNames = QivWideString(u"novel.fb2");
    b.treeAuthors = QivWideString(u"Smith\r\nJones\r\n");
    b.title = QivWideString(u"A Title");
    b.sourceSize = "1234567";
    b.comments = QivWideString(u"one\rtwo");
    QivOptions options;
    for (auto* flag : {&options.TBShowFileName, &options.TBBookFileName, &options.TBAuthor, &options.TBTitle,
                       &options.TBCategory, &options.TBSeries, &options.TBCollection, &options.TBSourFileSize,
                       &options.TBBookSize, &options.TBLetterCount, &options.TBCompression, &options.TBLanguage,
                       &options.TBComments})
        *flag = 0;
    options.TBComments = options.TBSourFileSize = options.TBTitle = options.TBAuthor = options.TBBookFileName = 1;
    platform::FormTexts labels;
    SetInfoPanelLabelTexts(labels);
    platform::SetActiveLanguage(platform::kEnglish);
    const std::vector<InfoPanelEntry> entries = InfoPanelEntries(options, &b, labels);
    ASSERT_EQ(entries.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {
        {"Book FileName: ", "book.ibk"},
        {"Author: ", "Smith; Jones; "},
        {"Title: ", "A Title"},
        {"File Size: ", "1 234 567"},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Utf8(entries[i].label), expected[i].first);
        EXPECT_EQ(Utf8(entries[i].value), expected[i].second);
    }
    platform::SetActiveLanguage(platform::kRussian);
    EXPECT_EQ(Utf8(InfoPanelEntries(options, &b, labels)[2].label), "Название: ");
    platform::SetActiveLanguage(platform::kEnglish);
    options.TBBookFileName = 0;
    EXPECT_EQ(Utf8(InfoPanelEntries(options, &b, labels)[3].value), "one;two");
    EXPECT_TRUE(InfoPanelEntries(options, nullptr, labels).empty());
}

// ---- pictures ---------------------------------------------------------------------------------

// A glyph file of the source tree, as the test reads it itself.
QImage GlyphFile(int number) {
    return QImage(QStringLiteral(QIV_SOURCE_DIR "/data/pictures/glyphs/%1.png").arg(number))
        .convertToFormat(QImage::Format_RGB888);
}

int GlyphNumber(char c) {
    switch (c) {
    case '.': return 1046;
    case '%': return 1037;
    case ':': return 1058;
    case 'S': return 1090;
    case 'A': return 1091;
    case 'P': return 1092;
    default: return c >= '0' && c <= '9' ? 1048 + (c - '0') : 1032;
    }
}

// A picture of the tool bar's colour with glyph texts each ending at its right edge, one pixel
// below the top, and pictures placed with white left out.
struct Expected {
    QImage image;
    Expected(int width, int height) : image(width, height, QImage::Format_RGB888) {
        image.fill(QColor(0x20, 0x40, 0x40));
    }
    void Put(const QImage& picture, int x, int y, bool whiteIsClear = false) {
        for (int py = 0; py < picture.height(); ++py)
            for (int px = 0; px < picture.width(); ++px)
                if (!whiteIsClear || picture.pixel(px, py) != qRgb(255, 255, 255))
                    image.setPixel(x + px, y + py, picture.pixel(px, py));
    }
    void Text(const std::string& text, int right) {
        int width = 0;
        for (const char c : text)
            width += GlyphFile(GlyphNumber(c)).width();
        int x = right - width;
        for (const char c : text) {
            const QImage glyph = GlyphFile(GlyphNumber(c));
            Put(glyph, x, 1);
            x += glyph.width();
        }
    }
};

// The first pixel where the painted box and the expected picture differ, or "".
std::string Difference(Bitmap& box, const QImage& expected) {
    const QImage painted = box.Image().convertToFormat(QImage::Format_RGB888);
    if (painted.size() != expected.size())
        return "size";
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixel(x, y) != expected.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

QRgb Pixel(Bitmap& box, int x, int y) {
    return box.Image().pixel(x, y) & 0xFFFFFF;
}

platform::FixedMetrics Metrics() {
    platform::FixedMetrics metrics;
    metrics.charWidth = 8;
    metrics.height = 12;
    metrics.ascent = 9;
    return metrics;
}

using testsupport::StillCounter;

// The main window with a book open at its start and the speed shown long ago; boxes of the
// tool bar's sizes with a fixed-metrics canvas.
struct GaugeRig {
    bookfiles::OneBook book;
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    StillCounter clock;
    Bitmap gauge{228, 30};
    Bitmap panel{400, 30};
    explicit GaugeRig(bool withBook = true) {
        platform::SetActiveLanguage(platform::kEnglish);
        if (withBook) {
            EXPECT_EQ(main.reader->OpenBookRecord(&book.book), 0);
        }
        main.view->settings().gaugeStart = clock.Ago(60);
        gauge.GetCanvas().SetFixedMetrics(Metrics());
        panel.GetCanvas().SetFixedMetrics(Metrics());
        Gauges().glyphs.shared.GetCanvas().SetFixedMetrics(Metrics());
    }
    ~GaugeRig() {
        main.options.Scrolling = 0;
        main.reader->CloseBook();
    }
    ToolBarGauges& Gauges() { return main.chrome().gauges(); }
};

// "Constant", "Variable", "Speed" and "000 - 000" at 8 pixels a character: the text column is
// 72 wide left of the signs at 228 - 12 - 6 = 210; the progress ends 10 pixels left of it.
constexpr int kSignColumn = 210;
constexpr int kProgressRight = kSignColumn - 72 - 10;

TEST(ToolBarGauge, PaintedGaugeIsTheProgressAndTheSignsInGlyphs) {
    GaugeRig rig;
    rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, false);
    Expected still(228, 30);
    still.Text("0.0%", kProgressRight);
    EXPECT_EQ(Difference(rig.gauge, still.image), "") << "scrolling off: no signs";
    EXPECT_FALSE(rig.main.view->mouse().gaugeSignsShown);

    rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, true);
    Expected scrolling = still;
    scrolling.Put(GlyphFile(1070), kSignColumn + 4, 1, true);
    scrolling.Put(GlyphFile(1071), kSignColumn + 4, 30 - 1 - 12, true);
    EXPECT_EQ(Difference(rig.gauge, scrolling.image), "") << "the flashes were parked while scrolling was off";
    const ViewMouse& mouse = rig.main.view->mouse();
    EXPECT_TRUE(mouse.gaugeSignsShown);
    EXPECT_EQ(mouse.fasterRect, (platform::Rect{214, 1, 226, 13}));
    EXPECT_EQ(mouse.slowerRect, (platform::Rect{214, 17, 226, 29}));

    rig.main.options.PositionMode = 1;
    rig.main.options.PageCount = 250;
    rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, false);
    Expected page(228, 30);
    page.Text("1", kProgressRight);
    EXPECT_EQ(Difference(rig.gauge, page.image), "") << "page mode";

    rig.main.engine.readingMode = QivRenderParag::kSpeechMode;
    rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, true);
    EXPECT_FALSE(mouse.gaugeSignsShown) << "no signs while reading aloud";

    // While a DirectDraw copy waits for the screen nothing is painted.
    rig.main.engine.readingMode = QivRenderParag::kScrollMode;
    rig.main.view->stepper().ddraw.busyCount = 1;
    rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, true);
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.gauge);
    EXPECT_EQ(Difference(rig.gauge, page.image), "");
    EXPECT_FALSE(mouse.gaugeSignsShown);
    rig.main.view->stepper().ddraw.busyCount = 0;
}

// White at once, half grey after 0.1 s, gone after 0.2 s.
TEST(ToolBarGauge, AFlashFadesWithinAFifthOfASecond) {
    GaugeRig rig;
    ViewMouse& mouse = rig.main.view->mouse();
    const std::pair<double, int> cases[] = {{0, 255}, {0.1, 128}, {0.201, -1}, {3, -1}};
    for (const auto& [seconds, grey] : cases) {
        mouse.fasterFlash.start = rig.clock.Ago(seconds);
        mouse.slowerFlash.start = rig.clock.Ago(5);
        rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, true);
        const QRgb corner = Pixel(rig.gauge, mouse.fasterRect.left, mouse.fasterRect.top);
        if (grey < 0) {
            EXPECT_EQ(corner, qRgb(0x20, 0x40, 0x40) & 0xFFFFFF) << seconds;
        } else {
            EXPECT_NEAR(qRed(corner), grey, 1) << seconds;
            EXPECT_EQ(qRed(corner), qGreen(corner));
            EXPECT_EQ(qRed(corner), qBlue(corner));
        }
        EXPECT_EQ(Pixel(rig.gauge, mouse.slowerRect.left, mouse.slowerRect.top), qRgb(0x20, 0x40, 0x40) & 0xFFFFFF);
    }
    // Scrolling off parks both: nothing flashes when it resumes.
    mouse.fasterFlash.start = rig.clock.Ago(0);
    rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, false);
    rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, true);
    EXPECT_EQ(Pixel(rig.gauge, mouse.fasterRect.left, mouse.fasterRect.top), qRgb(0x20, 0x40, 0x40) & 0xFFFFFF);
}

// The columns of ink (the text colour) in the box, from x = fromX on.
std::vector<int> InkColumns(Bitmap& box, int top, int bottom, int fromX = 0) {
    std::vector<int> columns;
    for (int x = fromX; x < box.Width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (Pixel(box, x, y) == (qRgb(200, 200, 200) & 0xFFFFFF)) {
                columns.push_back(x);
                break;
            }
    return columns;
}

TEST(ToolBarGauge, TextColumnShowsTheSpeedThenTheMeasuredSteps) {
    GaugeRig rig;
    QivOptions& options = rig.main.options;
    const auto inkSpan = [&] {
        rig.Gauges().PaintBoxToolBarGaugePaint(rig.gauge, false);
        const std::vector<int> ink = InkColumns(rig.gauge, 0, 30);
        return ink.empty() ? std::make_pair(-1, -1) : std::make_pair(ink.front(), ink.back() + 1);
    };
    EXPECT_EQ(inkSpan(), std::make_pair(-1, -1)) << "nothing to say";
    rig.main.view->settings().gaugeStart = rig.clock.Ago(1);
    // "Constant" (64) centred in the 72 column at the top, "50" (16) at the bottom; a letter's
    // box leaves the last column of its cell blank.
    EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 72 + 4, kSignColumn - 72 + 4 + 63));
    rig.main.view->settings().gaugeStart = rig.clock.Ago(60);
    rig.main.view->frameLoop().stepsPerSecond = 1234;
    rig.main.view->frameLoop().latePerSecond = 56789;
    // "1234 - 56789" (96) widens the column, and the progress moves left with it.
    EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 96, kSignColumn - 1));
    Expected shifted(228, 30);
    shifted.Text("0.0%", kSignColumn - 96 - 10);
    const QImage painted = rig.gauge.Image().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(painted.copy(0, 0, 110, 30), shifted.image.copy(0, 0, 110, 30));
    rig.main.view->frameLoop().stepsPerSecond = 0;
    // The reader's measured speed after a page turn, at the column's left.
    ViewNavigation& navigation = rig.main.view->navigation();
    navigation.measuredSpeedValid = navigation.pageTurnPending = true;
    navigation.measuredRowsPerSecond = 123;
    navigation.measuredLettersPerSecond = 45;
    EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 72, kSignColumn - 1)) << "LPS = 123";
    navigation.pageTurnPending = false;
    EXPECT_EQ(inkSpan(), std::make_pair(-1, -1)) << "the page is no longer the one the turn placed";
    // Turning pages by themselves: the time left on the page, centred.
    options.Scrolling = 1;
    rig.main.engine.readingMode = QivRenderParag::kPageMode;
    PageTime& page = rig.main.view->pageTime();
    RestartStopwatch(page.stopwatch);
    page.stopwatch.start = rig.clock.Ago(10);
    page.displayTime = 75.5L;
    EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 72 + 20, kSignColumn - 72 + 20 + 31)) << "1:05";
    page.displayTime = 5000;
    EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 72 + 16, kSignColumn - 72 + 16 + 39)) << "59:59";
    page.displayTime = 0;
    options.Scrolling = 0;
    rig.main.engine.readingMode = QivRenderParag::kScrollMode;
    options.QualityPriority = 0;
    // Speed priority: with nothing else to say, "Speed" steadily (a blink would leave the label
    // blank half the time); the speeds themselves as under the quality priority.
    for (const int64_t second : {1000, 1001, 1002}) {
        rig.clock.now = second * CounterFrequency + CounterFrequency / 2;
        EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 72 + 16, kSignColumn - 72 + 16 + 39)) << second;
    }
    rig.main.view->frameLoop().stepsPerSecond = 1234;
    rig.main.view->frameLoop().latePerSecond = 56789;
    for (const int64_t second : {1000, 1001}) {
        rig.clock.now = second * CounterFrequency + CounterFrequency / 2;
        EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 96, kSignColumn - 1)) << "the steps a second, at " << second;
    }
    rig.main.view->frameLoop().stepsPerSecond = 0;
    rig.main.view->settings().gaugeStart = rig.clock.Ago(1);
    EXPECT_EQ(inkSpan(), std::make_pair(kSignColumn - 72 + 4, kSignColumn - 72 + 4 + 63)) << "the changed speed";
}

// A press on "+" after a paint runs the faster command; the release lets the button go.
TEST(ToolBarGauge, APressOnThePlusSignAfterAPaintIsFaster) {
    GaugeRig rig;
    MainChrome& chrome = rig.main.chrome();
    rig.main.options.Scrolling = 1;
    chrome.ToolButtonScroll->setChecked(true);
    const int32_t before = rig.main.options.LinesPerSec;
    chrome.PaintBoxToolBarGauge->repaint();
    ASSERT_TRUE(rig.main.view->mouse().gaugeSignsShown);
    QTest::mousePress(chrome.PaintBoxToolBarGauge, Qt::LeftButton, {}, QPoint(218, 5));
    EXPECT_EQ(rig.main.options.LinesPerSec, before + 1);
    EXPECT_TRUE(rig.main.view->mouse().gaugeButtonHeld);
    // The change repainted the gauge at once, with the "+" flashing white (the clock stands).
    EXPECT_EQ(Pixel(chrome.PaintBoxToolBarGauge->picture, 214, 1), qRgb(255, 255, 255) & 0xFFFFFF);
    QTest::mouseRelease(chrome.PaintBoxToolBarGauge, Qt::LeftButton, {}, QPoint(218, 5));
    EXPECT_FALSE(rig.main.view->mouse().gaugeButtonHeld);
    QTest::mousePress(chrome.PaintBoxToolBarGauge, Qt::LeftButton, {}, QPoint(218, 20));
    EXPECT_EQ(rig.main.options.LinesPerSec, before);
    QTest::mouseRelease(chrome.PaintBoxToolBarGauge, Qt::LeftButton, {}, QPoint(218, 20));
    chrome.ToolButtonScroll->setChecked(false);
}

// ---- the panel -------------------------------------------------------------------------------

TEST(ToolBarPanel, ClockAndBatteryAtTheRight) {
    struct Case {
        const char* name;
        int mode;
        bool clock24;
        int battery;
        std::vector<std::pair<std::string, int>> texts;  // glyph texts and their right ends
    };
    const Case cases[] = {
        {"time", 0, true, 57, {{"9:05", 390}}},
        {"time, 12-hour", 0, false, 57, {{"9:05A", 390}}},
        {"battery", 3, true, 57, {{"57%", 390}, {"9:05", 400 - 82 - 26}}},
        {"no battery: the time alone", 3, true, platform::kBatteryUnknown, {{"9:05", 390}}},
        {"time left without reading: the time alone", 2, true, 57, {{"9:05", 390}}},
    };
    for (const Case& c : cases) {
        GaugeRig rig(false);  // no book: no information lines
        rig.main.options.ClockMode = uint8_t(c.mode);
        rig.main.options.Clock24 = c.clock24;
        rig.Gauges().localTime = [] { return QTime(9, 5, 7); };
        rig.Gauges().batteryPercent = [&c] { return c.battery; };
        rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
        Expected expected(400, 30);
        for (const auto& [text, right] : c.texts)
            expected.Text(text, right);
        EXPECT_EQ(Difference(rig.panel, expected.image), "") << c.name;
    }
}

// Time left: the view's top joins the reading samples; the estimate shows at the right once
// five samples are there; clock mode 0 and a closed book drop the samples.
TEST(ToolBarPanel, TimeLeftSamplesTheViewsTop) {
    GaugeRig rig;
    QivSpeedControl& speed = rig.main.engine.speed;
    rig.main.options.ClockMode = 1;
    const int64_t second = CounterFrequency;
    speed.Clear(rig.clock.now);
    for (int i = 1; i <= 5; ++i)
        speed.AddSample(-600 + 100 * i, rig.clock.now + i * second);  // 100 letters a second up to the top
    rig.clock.now += 6 * second;
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
    EXPECT_EQ(speed.SampleCount, 6);
    EXPECT_EQ(speed.Last->Position, 0) << "the view's top";
    Expected expected(400, 30);
    expected.Text("0:00", 390);  // the book's few letters take no minute
    const QImage painted = rig.panel.Image().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(painted.copy(310, 0, 90, 30), expected.image.copy(310, 0, 90, 30));
    rig.main.options.ClockMode = 0;
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
    EXPECT_EQ(speed.SampleCount, 0);
    rig.main.options.ClockMode = 2;
    speed.AddSample(-100, rig.clock.now);
    rig.main.reader->CloseBook();
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
    EXPECT_EQ(speed.SampleCount, 0) << "nothing laid out";
}

// The battery as UPower's display device reports it on a bus of the test's own.
TEST(ToolBarPanel, BatteryFromUpower) {
    testsupport::PrivateBus system(QStringLiteral("panel-system"));
    ASSERT_FALSE(system.Address().empty());
    auto upower = testsupport::StartMock("DBUS_SYSTEM_BUS_ADDRESS", system.Address(), "upower");
    ASSERT_TRUE(testsupport::WaitFor([&] { return system.Has(QStringLiteral("org.freedesktop.UPower")); }));
    testsupport::TempDir noSupplies;
    GaugeRig rig(false);
    rig.main.options.ClockMode = 3;
    rig.main.options.Clock24 = 1;
    rig.Gauges().localTime = [] { return QTime(9, 5, 7); };
    rig.Gauges().batteryPercent = [&] { return platform::BatteryPercent(system.Connection(), noSupplies.Path(), 2000); };
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
    Expected none(400, 30);
    none.Text("9:05", 390);
    EXPECT_EQ(Difference(rig.panel, none.image), "") << "no battery: the time alone";

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"),
                                                       QStringLiteral("/org/freedesktop/UPower"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("SetupDisplayDevice"));
    call << 2u << 2u << 57.0 << 30.0 << 50.0 << 10.0 << qlonglong(3600) << qlonglong(0) << true
         << QStringLiteral("battery") << 1u;
    ASSERT_EQ(system.Connection().call(call).type(), QDBusMessage::ReplyMessage);
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
    EXPECT_EQ(Difference(rig.panel, none.image), "") << "the charge is read again only after 5 seconds";
    rig.clock.now += 5 * CounterFrequency;
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
    Expected battery(400, 30);
    battery.Text("57%", 390);
    battery.Text("9:05", 400 - 82 - 26);
    EXPECT_EQ(Difference(rig.panel, battery.image), "") << "57 %";
}

// The information lines: labels at 10, values after the widest label; a value wider than its
// column waits two seconds, moves left five pixels a second and stops at its end.
TEST(ToolBarPanel, InformationLinesAndTheirMarquee) {
    GaugeRig rig;
    QivOptions& options = rig.main.options;
    QivLibraryFile& book = rig.book.book;
    book.title = QivWideString(std::u16string(60, u'T'));  // 480 pixels
    book.sourceNames = QivWideString(u"n.fb2");
    options.ClockMode = 0;
    options.TBShowFileName = 1;
    options.TBTitle = 1;
    options.TBAuthor = 0;
    options.TBSourFileSize = 0;
    rig.Gauges().localTime = [] { return QTime(9, 5, 7); };
    // The clock takes 80 + 10 at the right: the value column is 400 - 20 - 90 - lw1 wide, lw1 =
    // "FileName: " (80); the title is 482 with its margin, 272 more than fits: it has moved so
    // far 2 + 272 / 5 = 56.4 seconds after the stopwatch started.
    const int left = 10 + 80;
    const int c = 400 - 20 - 90 - 80;
    const auto titleInk = [&](double afterSeconds) {
        rig.clock.now = rig.Gauges().marquee[0].start + int64_t(afterSeconds * double(CounterFrequency));
        rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);
        const std::vector<int> ink = InkColumns(rig.panel, 16, 30, left);
        return ink.empty() ? std::make_pair(-1, -1) : std::make_pair(ink.front(), ink.back() + 1);
    };
    rig.Gauges().PaintBoxToolBarFloatPaint(rig.panel);  // starts the stopwatch
    const std::vector<int> labels = InkColumns(rig.panel, 0, 15);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), 10) << "labels at 10";
    EXPECT_EQ(titleInk(0), std::make_pair(left + 1, left + c)) << "clipped to its column";
    EXPECT_EQ(titleInk(1.9), std::make_pair(left + 1, left + c)) << "held for two seconds";
    EXPECT_EQ(titleInk(4), std::make_pair(left, left + c)) << "moved 10 pixels: cut at the column's left";
    const int64_t start = rig.Gauges().marquee[0].start;
    EXPECT_EQ(titleInk(30), std::make_pair(left, left + c)) << "still moving";
    titleInk(58);
    EXPECT_EQ(rig.Gauges().marquee[0].start, start) << "held at its end";
    const std::vector<int> end = InkColumns(rig.panel, 16, 30, left);
    ASSERT_FALSE(end.empty());
    // The text ends one pixel inside the column; its last letter's box a pixel before that.
    EXPECT_EQ(end.back() + 1, left + c - 2) << "stopped with its end in view";
    titleInk(58.5);
    EXPECT_NE(rig.Gauges().marquee[0].start, start) << "started again two seconds after its end";
    options.ScrollTheTitle = 0;
    EXPECT_EQ(titleInk(10), std::make_pair(left + 1, left + c)) << "scrolling off: stays at its start";

    // A book's text of any length, with controls and lone surrogates, in the real font: drawn
    // inside its column.
    std::u16string odd;
    for (int i = 0; i < 5000; ++i)
        odd += i % 8 == 0 ? u'\xD800' : i % 8 == 1 ? u'\t' : i % 8 == 2 ? u'\xDFFF' : u'Ж';
    book.title = QivWideString(odd + u"Конец");
    rig.Gauges().glyphs.shared.GetCanvas().ClearFixedMetrics();
    options.ScrollTheTitle = 1;
    titleInk(30);
    EXPECT_FALSE(InkColumns(rig.panel, 14, 30, left).empty()) << "the letters show";
    const std::vector<int> outside = InkColumns(rig.panel, 14, 30, left + c);
    EXPECT_TRUE(outside.empty() || outside.front() >= 310) << outside.front() << ": past its column";
}

TEST(ToolBarPanel, MiddleClickStartsAndStopsScrolling) {
    GaugeRig rig;
    MainChrome& chrome = rig.main.chrome();
    ASSERT_EQ(rig.main.options.Scrolling, 0);
    QTest::mouseClick(chrome.PaintBoxToolBarFloat, Qt::MiddleButton, {}, QPoint(20, 10));
    EXPECT_EQ(rig.main.options.Scrolling, 1);
    QTest::mouseClick(chrome.PaintBoxToolBarFloat, Qt::MiddleButton, {}, QPoint(20, 10));
    EXPECT_EQ(rig.main.options.Scrolling, 0);
}

}  // namespace
