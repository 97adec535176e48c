#include "app/tool_bar_gauges.h"

#include "app/book_reader.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "common/text/text_utils.h"
#include "common/threads/timer.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/forms/form.h"
#include "platform/session/battery.h"
#include "view/reading_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

// Outside any namespace, as the resource's initialiser is.
static void InitGlyphPictures() {
    Q_INIT_RESOURCE(app_pictures);
}

namespace {

using platform::Bitmap;
using platform::Rect;

constexpr int kGlyphHeight = 28;
constexpr int kBlankGlyph = 1032;
constexpr int kPlusSign = 1070;
constexpr int kMinusSign = 1071;
// The glyph alphabet: character, resource number, width.
struct GlyphRow {
    char16_t c;
    int number;
    int width;
};
constexpr GlyphRow kGlyphs[] = {
    {u'0', 1048, 24}, {u'1', 1049, 24}, {u'2', 1050, 24}, {u'3', 1051, 24}, {u'4', 1052, 24},
    {u'5', 1053, 24}, {u'6', 1054, 24}, {u'7', 1055, 24}, {u'8', 1056, 24}, {u'9', 1057, 24},
    {u'.', 1046, 12}, {u'%', 1037, 24}, {u':', 1058, 8},  {u'S', 1090, 8},  {u'A', 1091, 16},
    {u'P', 1092, 16}, {0, kBlankGlyph, 6},
};
constexpr int kSignSide = 12;

constexpr double kFlashSeconds = 0.2;
constexpr double kSpeedShownSeconds = 2;
constexpr int kParkFlashSeconds = 10;
constexpr int kMaxPage = 9999;
constexpr int kMaxPageSeconds = 3599;
constexpr int kMinValueColumn = 50;

std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string TwoDigits(int value) {
    return Ascii((value < 10 ? "0" : "") + std::to_string(value));
}

long double SecondsSince(int64_t start) {
    CalibrateTimer();
    return (long double)(ReadCounter() - start) / (long double)std::max<int64_t>(CounterFrequency, 1);
}

// A picture of the program as a 24-bit bitmap; a plain one of the ground colour when it is missing.
void LoadPicture(Bitmap& bitmap, int number, int width, int height) {
    const QImage image =
        QImage(QStringLiteral(":/pictures/glyphs/%1.png").arg(number)).convertToFormat(QImage::Format_BGR888);
    if (image.isNull()) {
        bitmap.GetCanvas().SetBrushColor(number == kPlusSign || number == kMinusSign ? platform::kWhite : kToolBarColour);
        bitmap.SetSize(width, height);
        return;
    }
    bitmap.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), size_t(image.width()) * 3);
}

// Carriage returns as ";" and line feeds as blanks.
std::u16string Flattened(const QivWideString& text) {
    std::u16string out(text.View());
    for (char16_t& c : out)
        c = c == u'\r' ? u';' : c == u'\n' ? u' ' : c;
    return out;
}

std::u16string Grouped(const std::string& digits) {
    return Ascii(GroupDigits(digits));
}

// The name of the book file without its folder.
std::u16string FileNamePart(const QivWideString& path) {
    const std::u16string_view whole = path.View();
    const size_t slash = whole.find_last_of(u'/');
    return std::u16string(slash == std::u16string_view::npos ? whole : whole.substr(slash + 1));
}

void Fill(platform::Canvas& canvas, const Rect& rect, platform::Color colour) {
    canvas.SetBrush({colour, platform::BrushStyle::Solid});
    canvas.FillRect(rect);
}

}  // namespace

// ---- texts -----------------------------------------------------------------------------------

std::u16string FormatClockTime(bool withSeconds, bool clock24, int hour, int minute, int second) {
    if (clock24)
        return Ascii(std::to_string(hour)) + u":" + TwoDigits(minute) + (withSeconds ? u":" + TwoDigits(second) : u"");
    std::u16string text = u":" + TwoDigits(minute);
    if (withSeconds)
        text += u":" + TwoDigits(second);
    text += hour > 11 ? u"P" : u"A";
    std::u16string front;
    if (hour == 0)
        front = u"S2";
    else if (hour <= 9)
        front = Ascii(std::to_string(hour));
    else if (hour <= 12)
        front = u"S" + Ascii(std::to_string(hour - 10));
    else if (hour <= 21)
        front = Ascii(std::to_string(hour - 12));
    else
        front = u"S" + Ascii(std::to_string(hour - 22));
    return front + text;
}

// Positions are 64-bit: their differences are taken in long double.
std::u16string GaugeProgressText(const GaugeProgress& p) {
    const bool hasText = p.last > p.first;
    const long double span = (long double)p.last - (long double)p.first;
    const bool byCount = p.positionMode == 1 && p.pageCount > 0;
    const bool bySize = p.positionMode == 2 && p.pageSize > 99;
    int64_t perMille = 0;
    int64_t page = 1;
    if (!hasText) {
        // An empty book is at its start: 0.0% and page 1, with no division by its empty span.
    } else if (p.screenLines) {
        const long double share = ((long double)p.top - (long double)p.first) / span;
        perMille = std::clamp<int64_t>(int64_t(std::floor(share * 1000 + 0.5L)), 0, 1000);
        if (byCount)
            page = std::min<int64_t>(p.pageCount, int64_t(std::floor(p.pageCount * share + 1)));
        else if (bySize)
            page = int64_t(std::floor(((long double)p.top - (long double)p.first) / p.pageSize + 1));
    } else if (p.firstLineAbove) {
        perMille = 1000;
        page = byCount ? p.pageCount : int64_t(span / (bySize ? p.pageSize : 1)) + 1;
    }
    if (byCount || bySize)
        return Ascii(std::to_string(std::clamp<int64_t>(page, 1, kMaxPage)));
    return Ascii(std::to_string(perMille / 10) + "." + std::to_string(perMille % 10) + "%");
}

std::u16string TimeLeftText(long double minutes) {
    if (!(minutes > 0))
        return {};
    long double hours = std::floor(minutes / 60);
    long double rest = std::floor(minutes - hours * 60);
    if (hours > 99) {
        hours = 99;
        rest = 59;
    }
    return Ascii(std::to_string(int(hours))) + u":" + TwoDigits(int(rest));
}

int MarqueeShift(long double seconds, int c, int widest, bool scrollTitle, bool& restart) {
    int m = int(std::clamp<long double>(std::floor((2 - seconds) * 5), -1e9L, 1e9L));
    const int o = std::min(c - widest, 0);
    restart = m + 10 < o || !scrollTitle;
    if (restart)
        m = 0;
    if (m >= 1)
        m = 0;
    return std::max(m, o);
}

std::pair<int, int> ValueColumnWidths(int B, int vw1, int vw2) {
    if (B >= vw1 + vw2)
        return {vw1, vw2};
    if (B < 2 * std::min(vw1, vw2)) {
        const int sum = vw1 + vw2;
        const int c1 = std::max(int(int64_t(B) * vw1 / (sum < 2 ? 1 : sum)), kMinValueColumn);
        return {c1, B - c1};
    }
    if (vw2 < vw1)
        return {B - vw2, vw2};
    return {vw1, B - vw1};
}

void SetInfoPanelLabelTexts(platform::FormTexts& texts) {
    for (const LibraryColumn& column : kLibraryColumns) {
        texts.Set(platform::kEnglish, column.key, column.caption);
        texts.Set(platform::kRussian, column.key, column.russian);
    }
}

std::vector<InfoPanelEntry> InfoPanelEntries(const QivOptions& o, const QivLibraryFile* book,
                                             const platform::FormTexts& labels) {
    std::vector<InfoPanelEntry> entries;
    if (!book)
        return entries;
    const QivLibraryFile& b = *book;
    const std::pair<uint8_t, int> flags[] = {
        {o.TBShowFileName, 1}, {o.TBBookFileName, 2}, {o.TBAuthor, 3},       {o.TBTitle, 4},
        {o.TBCategory, 5},     {o.TBSeries, 9},       {o.TBCollection, 27},  {o.TBSourFileSize, 21},
        {o.TBBookSize, 20},    {o.TBLetterCount, 22}, {o.TBCompression, 24}, {o.TBLanguage, 6},
        {o.TBComments, 7},
    };
    for (const auto& [on, column] : flags) {
        if (!on || entries.size() == 4)
            continue;
        std::u16string value;
        switch (column) {
        case 1: value = std::u16string(b.sourceNames.View()); break;
        case 2: value = FileNamePart(b.path); break;
        case 3: value = Flattened(b.treeAuthors); break;
        case 4: value = std::u16string(b.title.View()); break;
        case 5: value = Flattened(b.categories); break;
        case 9: value = std::u16string(b.fullSeries.View()); break;
        case 27: value = std::u16string(b.GetCollectionName().View()); break;
        case 21: value = Grouped(b.sourceSize); break;
        case 20: value = Grouped(b.sizeText); break;
        case 22: value = Grouped(b.letters); break;
        case 24: value = Ascii(std::to_string(b.compression)); break;
        case 6: value = std::u16string(b.language.View()); break;
        default: value = Flattened(b.comments); break;
        }
        entries.push_back({labels.GetText("Column_" + std::to_string(column)) + u": ", std::move(value)});
    }
    return entries;
}

// ---- glyphs ----------------------------------------------------------------------------------

DigitGlyphs::DigitGlyphs() {
    InitGlyphPictures();
    for (const GlyphRow& row : kGlyphs)
        LoadPicture(pictures_[row.number], row.number, row.width, kGlyphHeight);
    LoadPicture(plus_, kPlusSign, kSignSide, kSignSide);
    LoadPicture(minus_, kMinusSign, kSignSide, kSignSide);
}

const Bitmap& DigitGlyphs::GetDigitGlyph(char16_t c) const {
    for (const GlyphRow& row : kGlyphs)
        if (row.c == c)
            return pictures_.at(row.number);
    return pictures_.at(kBlankGlyph);
}

Rect DigitGlyphs::ComposeDigitText(std::u16string_view text) {
    int width = 0;
    for (const char16_t c : text)
        width += GetDigitGlyph(c).Width();
    const int height = GetDigitGlyph(u'0').Height();
    if (shared.Width() < width || shared.Height() < height)
        shared.SetSize(std::max(shared.Width(), width), std::max(shared.Height(), height));
    int x = 0;
    for (const char16_t c : text) {
        const Bitmap& glyph = GetDigitGlyph(c);
        CopyPixels(glyph, {0, 0, glyph.Width(), glyph.Height()}, shared, x, 0);
        x += glyph.Width();
    }
    return {0, 0, width, height};
}

void CopyPixels(const Bitmap& from, const Rect& part, Bitmap& to, int x, int y) {
    const int left = std::max({part.left, 0, part.left - x});
    const int right = std::min({part.right, from.Width(), part.left + to.Width() - x});
    const int top = std::max({part.top, 0, part.top - y});
    const int bottom = std::min({part.bottom, from.Height(), part.top + to.Height() - y});
    if (right <= left)
        return;
    for (int row = top; row < bottom; ++row)
        std::memcpy(to.ScanLine(y + row - part.top) + 3 * (x + left - part.left), from.ScanLine(row) + 3 * left,
                    size_t(right - left) * 3);
}

void CopyPixelsTransparent(const Bitmap& from, Bitmap& to, int x, int y, platform::Color transparent) {
    const uint8_t key[3] = {uint8_t(platform::BlueOf(transparent)), uint8_t(platform::GreenOf(transparent)),
                            uint8_t(platform::RedOf(transparent))};
    for (int row = std::max(0, -y); row < from.Height() && y + row < to.Height(); ++row) {
        const uint8_t* source = from.ScanLine(row);
        uint8_t* target = to.ScanLine(y + row);
        for (int column = std::max(0, -x); column < from.Width() && x + column < to.Width(); ++column)
            if (std::memcmp(source + 3 * column, key, 3) != 0)
                std::memcpy(target + 3 * (x + column), source + 3 * column, 3);
    }
}

// ---- the gauge -------------------------------------------------------------------------------

ToolBarGauges::ToolBarGauges(const platform::Form& window, QivOptions& options, QivRenderParag& engine,
                             ReadingView& view, const BookReader& reader)
    : window_(window), options_(options), engine_(engine), view_(view), reader_(reader),
      labels_(std::make_unique<platform::FormTexts>()) {
    font.color = kToolBarTextColour;
    batteryPercent = [] { return platform::BatteryPercent(); };
    SetInfoPanelLabelTexts(*labels_);
}

void ToolBarGauges::PaintBoxToolBarGaugePaint(Bitmap& box, bool scrollButtonDown) {
    if (view_.stepper().ddraw.busyCount > 0)
        return;
    view_.mouse().gaugeSignsShown = false;
    const int W = box.Width(), H = box.Height();
    platform::Canvas& canvas = box.GetCanvas();
    if (canvas.GetFont() != font)
        canvas.SetFont(font);
    Fill(canvas, {0, 0, W, H}, kToolBarColour);
    const int s = W - std::max(glyphs.Sign(true).Width(), glyphs.Sign(false).Width()) - 6;
    PaintGaugeSigns(box, s, scrollButtonDown && engine_.readingMode != QivRenderParag::kSpeechMode);
    const int o = PaintGaugeTexts(canvas, s, H);
    if (engine_.firstParag)
        PaintGaugeProgress(box, s - o - 10);
}

void ToolBarGauges::PaintGaugeSigns(Bitmap& box, int s, bool shown) {
    ViewMouse& mouse = view_.mouse();
    CalibrateTimer();
    if (!shown) {
        // No flash is pending when scrolling resumes.
        mouse.fasterFlash.start = mouse.slowerFlash.start = ReadCounter() - kParkFlashSeconds * CounterFrequency;
        return;
    }
    const Bitmap& plus = glyphs.Sign(true);
    const Bitmap& minus = glyphs.Sign(false);
    const int H = box.Height();
    mouse.fasterRect = {s + 4, 1, s + 4 + plus.Width(), plus.Height() + 1};
    mouse.slowerRect = {s + 4, H - 1 - minus.Height(), s + 4 + minus.Width(), H - 1};
    for (const auto& [rect, flash] : {std::pair{mouse.fasterRect, mouse.fasterFlash}, {mouse.slowerRect, mouse.slowerFlash}}) {
        const long double e = SecondsSince(flash.start);
        if (e < kFlashSeconds) {
            const int g = int(std::clamp<long double>(std::floor((kFlashSeconds - e) * 5 * 256), 0, 255));
            Fill(box.GetCanvas(), rect, platform::RgbColor(g, g, g));
        }
    }
    CopyPixelsTransparent(plus, box, mouse.fasterRect.left, mouse.fasterRect.top, platform::kWhite);
    CopyPixelsTransparent(minus, box, mouse.slowerRect.left, mouse.slowerRect.top, platform::kWhite);
    mouse.gaugeSignsShown = true;
}

// The text column left of the signs; its width o.
int ToolBarGauges::PaintGaugeTexts(platform::Canvas& canvas, int s, int H) {
    const std::u16string K = window_.GetText("SpeedConst"), V = window_.GetText("SpeedVar"),
                         R = window_.GetText("SpeedReal");
    int o = 0;
    for (const std::u16string& text : {K, V, R, std::u16string(u"000 - 000")})
        o = std::max(o, canvas.TextExtent(text).cx);
    canvas.SetBrushStyle(platform::BrushStyle::Clear);
    const auto centred = [&](const std::u16string& text, int y) {
        const int width = canvas.TextExtent(text).cx;
        canvas.TextOut(width < o ? s - o + (o - width) / 2 : s - o, y, text);
    };
    const auto bottom = [&](const std::u16string& text) { return H - canvas.TextExtent(text).cy; };
    const uint8_t mode = engine_.readingMode;
    PageTime& page = view_.pageTime();
    const ScrollingLoop& loop = view_.frameLoop();
    const ViewNavigation& navigation = view_.navigation();
    if (SecondsSince(view_.settings().gaugeStart) < kSpeedShownSeconds) {
        const int32_t speed = options_.ConstantSpeed ? options_.LinesPerSec : options_.CharsPerSec;
        centred(options_.ConstantSpeed ? K : V, 0);
        const std::u16string value = Ascii(std::to_string(speed));
        centred(value, bottom(value));
    } else if (options_.Scrolling &&
               (engine_.bookPageLayout || mode == QivRenderParag::kPageMode || mode == QivRenderParag::kSpeechMode) &&
               page.displayTime > 0) {
        const int left = int(std::clamp<long double>(page.displayTime - page.Shown(), 0, kMaxPageSeconds));
        const std::u16string text = Ascii(std::to_string(left / 60)) + u":" + TwoDigits(left % 60);
        centred(text, std::max((H - canvas.TextExtent(text).cy) / 2, 0));
    } else if (loop.stepsPerSecond > 0) {
        std::string steps = std::to_string(loop.stepsPerSecond);
        if (loop.latePerSecond > 0)
            steps += " - " + std::to_string(loop.latePerSecond);
        const std::u16string text = Ascii(steps);
        o = std::max(o, canvas.TextExtent(text).cx);
        centred(R, 0);
        centred(text, bottom(text));
    } else if (navigation.measuredSpeedValid && navigation.pageTurnPending) {
        const std::u16string lps = u"LPS = " + Ascii(std::to_string(navigation.measuredRowsPerSecond));
        const std::u16string cps = u"CPS = " + Ascii(std::to_string(navigation.measuredLettersPerSecond));
        o = std::max({o, canvas.TextExtent(lps).cx, canvas.TextExtent(cps).cx});
        canvas.TextOut(s - o, 0, lps);
        canvas.TextOut(s - o, bottom(cps), cps);
    } else if (!options_.QualityPriority) {
        // The speed priority shows the same speeds; with nothing else to say the column names
        // the priority, steadily (a blinking word would leave the label blank half the time).
        centred(R, std::max((H - canvas.TextExtent(R).cy) / 2, 0));
    }
    return o;
}

void ToolBarGauges::PaintGaugeProgress(Bitmap& box, int right) {
    const ViewNavigation& navigation = view_.navigation();
    GaugeProgress place;
    place.screenLines = engine_.firstScreenLine != nullptr;
    place.top = place.screenLines ? navigation.GetTopPosition() : 0;
    const QivRenderLineObject* firstLine = engine_.firstParag->firstLine;
    place.firstLineAbove = firstLine && firstLine->y < 1;
    place.first = navigation.BookStart();
    place.last = navigation.BookEnd();
    place.positionMode = options_.PositionMode;
    place.pageCount = options_.PageCount;
    place.pageSize = options_.PageSize;
    CopyGlyphText(box, GaugeProgressText(place), right);
}

int ToolBarGauges::CopyGlyphText(Bitmap& box, const std::u16string& text, int right) {
    const Rect glyph = glyphs.ComposeDigitText(text);
    CopyPixels(glyphs.shared, glyph, box, right - glyph.Width(), 1);
    return glyph.Width();
}

// ---- the panel -------------------------------------------------------------------------------

void ToolBarGauges::PaintBoxToolBarFloatPaint(Bitmap& box) {
    if (view_.stepper().ddraw.busyCount > 0)
        return;
    const int W = box.Width(), H = box.Height();
    Fill(box.GetCanvas(), {0, 0, W, H}, kToolBarColour);
    box.GetCanvas().Release();
    const QTime now = localTime();
    int R = 0;
    switch (options_.ClockMode) {
    case 0: {
        engine_.speed.Clear();
        const std::u16string clock = FormatClockTime(false, options_.Clock24 != 0, now.hour(), now.minute(), now.second());
        const int width = glyphs.ComposeDigitText(clock).Width();
        R = width + 10;
        if (W - 10 - width >= 0)
            CopyGlyphText(box, clock, W - 10);
        break;
    }
    case 1:
    case 2:
        R = PaintTimeLeft(box, W);
        break;
    case 3:
        R = PaintBattery(box, W);
        break;
    default:
        break;
    }
    if (options_.ClockMode == 2 || options_.ClockMode == 3)
        PaintClockBeside(box, W, R, now);
    if (engine_.firstParag)
        PaintInformation(box, W, H, R);
}

int ToolBarGauges::PaintTimeLeft(Bitmap& box, int W) {
    QivSpeedControl& speed = engine_.speed;
    if (!engine_.firstParag) {
        speed.Clear();
        return 0;
    }
    const ViewNavigation& navigation = view_.navigation();
    const int64_t last = navigation.BookEnd();
    int64_t p = navigation.BookStart();
    if (engine_.firstScreenLine)
        p = navigation.GetTopPosition();
    else if (engine_.firstParag->firstLine && engine_.firstParag->firstLine->y < 1)
        p = last;
    speed.AddSample(p);
    const std::u16string text = TimeLeftText(speed.Estimate(p, last));
    if (text.empty())
        return 0;
    return CopyGlyphText(box, text, W - 10) + 10;
}

int ToolBarGauges::PaintBattery(Bitmap& box, int W) {
    if (!batteryRead_ || SecondsSince(batteryReadAt_) >= kBatterySeconds) {
        battery_ = batteryPercent ? batteryPercent() : platform::kBatteryUnknown;
        batteryReadAt_ = ReadCounter();
        batteryRead_ = true;
    }
    const int percent = battery_;
    if (percent < 0 || percent > 100)
        return 0;
    return CopyGlyphText(box, Ascii(std::to_string(percent) + "%"), W - 10) + 10;
}

void ToolBarGauges::PaintClockBeside(Bitmap& box, int W, int& R, const QTime& now) {
    const std::u16string clock = FormatClockTime(false, options_.Clock24 != 0, now.hour(), now.minute(), now.second());
    const Rect glyph = glyphs.ComposeDigitText(clock);
    const int v = glyph.Width() + (R == 0 ? 10 : 26);
    if (W - R - 20 < v)
        return;
    if (R > 0) {
        Fill(box.GetCanvas(), {W - R - 26, 1, W - R - 10, glyph.Height() + 1}, kToolBarColour);
        box.GetCanvas().Release();
        CopyPixels(glyphs.shared, glyph, box, W - R - 26 - glyph.Width(), 1);
    } else {
        CopyPixels(glyphs.shared, glyph, box, W - 10 - glyph.Width(), 1);
    }
    R += v;
}

void ToolBarGauges::PaintInformation(Bitmap& box, int W, int H, int R) {
    const std::vector<InfoPanelEntry> found = InfoPanelEntries(options_, reader_.OpenBook(), *labels_);
    std::array<InfoPanelEntry, 4> e;
    std::copy(found.begin(), found.end(), e.begin());
    Bitmap& shared = glyphs.shared;
    platform::Canvas& canvas = shared.GetCanvas();
    if (canvas.GetFont() != font)
        canvas.SetFont(font);
    const auto width = [&](const std::u16string& text) { return canvas.TextExtent(text).cx; };
    const int lw1 = std::max(width(e[0].label), width(e[1].label));
    const int vw1 = std::max(width(e[0].value), width(e[1].value)) + 2;
    const int lw2 = std::max(width(e[2].label), width(e[3].label)) + 8;
    const int vw2 = std::max(width(e[2].value), width(e[3].value)) + 2;
    int h = 0;
    for (const InfoPanelEntry& entry : e)
        h = std::max({h, canvas.TextExtent(entry.label).cy, canvas.TextExtent(entry.value).cy});
    const int A = W - 20 - R;
    if (A < lw1 + std::min(vw1, kMinValueColumn))
        return;
    if (shared.Width() < W - R || shared.Height() < H)
        shared.SetSize(std::max(shared.Width(), W - R), std::max(shared.Height(), H));
    Fill(canvas, {0, 0, W - R, H}, kToolBarColour);
    canvas.SetBrushStyle(platform::BrushStyle::Clear);
    const bool tight = H < 2 * h + 2;
    const Rect row1 = tight ? Rect{10, 0, 10 + lw1, h} : Rect{10, 2, 10 + lw1, h + 2};
    const Rect row2 = tight ? Rect{10, H - h, 10 + lw1, H} : Rect{10, h + 2, 10 + lw1, 2 * h + 2};
    canvas.TextOut(row1.left, row1.top, e[0].label);
    canvas.TextOut(row2.left, row2.top, e[1].label);
    const int left = 10 + lw1;
    // One column also when the second would hold nothing.
    if (A < lw1 + std::min(vw1, kMinValueColumn) + lw2 + std::min(vw2, kMinValueColumn) || found.size() <= 2) {
        DrawValues(canvas, left, A - lw1, &e[0], &e[1], row1, row2, vw1, marquee[0]);
    } else {
        const auto [c1, c2] = ValueColumnWidths(A - lw1 - lw2, vw1, vw2);
        DrawValues(canvas, left, c1, &e[0], &e[1], row1, row2, vw1, marquee[0]);
        canvas.TextOut(left + c1 + 8, row1.top, e[2].label);
        canvas.TextOut(left + c1 + 8, row2.top, e[3].label);
        DrawValues(canvas, left + c1 + lw2, c2, &e[2], &e[3], row1, row2, vw2, marquee[1]);
    }
    canvas.Release();
    CopyPixels(shared, {0, 0, W - R, H}, box, 0, 0);
}

void ToolBarGauges::DrawValues(platform::Canvas& canvas, int left, int c, const InfoPanelEntry* a,
                               const InfoPanelEntry* b, const Rect& row1, const Rect& row2, int widest,
                               PageStopwatch& stopwatch) {
    bool restart = false;
    const int m = MarqueeShift(SecondsSince(stopwatch.start), c, widest, options_.ScrollTheTitle != 0, restart);
    if (restart)
        RestartStopwatch(stopwatch);
    for (const auto& [entry, row] : {std::pair{a, row1}, {b, row2}}) {
        const int v = canvas.TextExtent(entry->value).cx + 2;
        const int x = v < c ? left + 1 : left + std::max(m, std::min(c - v, 0)) + 1;
        canvas.TextOutClipped(x, row.top, {left, row.top, left + c, row.bottom}, entry->value);
    }
}

void ToolBarGauges::PaintBoxToolBarFloatMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        view_.navigation().PageDown(true);
    else if (button == Qt::RightButton)
        view_.navigation().PageUp(true);
    else if (button == Qt::MiddleButton)
        view_.frameLoop().PopMenuScrollChange1Click();
}

