#include "options/option_glyphs.h"

#include "common/text/wide_string.h"
#include "platform/gfx/graphics.h"
#include "common/pictures/canvas_text.h"
#include "common/pictures/colour.h"
#include "common/pictures/picture_loaders.h"
#include "common/pictures/pixel_ops.h"
#include "platform/forms/form.h"
#include "platform/gfx/canvas.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFont>
#include <QFontDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

uint8_t StyleBits(uint8_t bold, uint8_t italic, uint8_t underline, uint8_t strikeOut) {
    return uint8_t((bold ? platform::kFontBold : 0) | (italic ? platform::kFontItalic : 0) |
                   (underline ? platform::kFontUnderline : 0) | (strikeOut ? platform::kFontStrikeOut : 0));
}

platform::Font MakeFont(const std::string& ansiName, int32_t points, QivColor color, uint8_t style) {
    platform::Font font;
    font.color = color;
    // Font names are stored in the ANSI code page; the canvas takes UTF-8.
    font.name = QString::fromStdU16String(std::u16string(QivWideString::FromAnsiString(ansiName).View())).toStdString();
    font.height = platform::FontHeightFromPoints(points);
    font.style = style;
    return font;
}

using Id = QivOptionId;

constexpr std::array<ColorButtonRow, 19> kColorButtons{{
    {"SpeedButtonPropBackColor", Id::PropBackColor, "Color_0"},
    {"SpeedButtonPropFontColor", Id::PropFontColor, "Color_1"},
    {"SpeedButtonPropFontColorFirstLetter", Id::PropFontColorFirstLetter, "Color_3"},
    {"SpeedButtonPropFontColorHeader", Id::PropFontColorHeader, "Color_2"},
    {"SpeedButtonPropBackColorSelected", Id::PropBackColorSelected, "Color_0"},
    {"SpeedButtonFixBackColor", Id::FixBackColor, "Color_0"},
    {"SpeedButtonFixFontColor", Id::FixFontColor, "Color_1"},
    {"SpeedButtonFixFontColorFirstLetter", Id::FixFontColorFirstLetter, "Color_3"},
    {"SpeedButtonFixFontColorHeader", Id::FixFontColorHeader, "Color_2"},
    {"SpeedButtonFixBackColorSelected", Id::FixBackColorSelected, "Color_0"},
    {"SpeedButtonBookFontColor", Id::BookFontColor, "Color_1"},
    {"SpeedButtonBookFontColorFirstLetter", Id::BookFontColorFirstLetter, "Color_3"},
    {"SpeedButtonBookFontColorHeader", Id::BookFontColorHeader, "Color_2"},
    {"SpeedButtonBookBackColorSelected", Id::BookBackColorSelected, "Color_0"},
    {"SpeedButtonPageBack", Id::ProgressBarBackColor, "Color_0"},
    {"SpeedButtonPageCursor", Id::ProgressBarColor, "Color_4"},
    {"SpeedButtonPosBack", Id::NavigationBarBackColor, "Color_0"},
    {"SpeedButtonPosCursor", Id::NavigationBarCursorColor, "Color_4"},
    {"SpeedButtonPosBookmark", Id::NavigationBarBookmarkColor, "Color_5"},
}};

// The enlarged sample font is held to this em height: beyond it the glyph shows a part of one
// letter either way, and the letter's coverage stays a few megabytes.
constexpr int64_t kMaxSampleFontPixels = 2048;

int NormalKind(int kind) {
    return kind == 1 || kind == 2 ? kind : 0;
}

// The font height (negative: em height, positive: cell height) times factor, held to the limit.
int EnlargedHeight(int height, int factor) {
    const int64_t magnitude = std::min(std::abs(int64_t(height)) * factor, kMaxSampleFontPixels);
    return height < 0 ? -int(magnitude) : int(magnitude);
}

// Column 0 takes a colour that no pixel of columns 1 .. W - 2 has; with every colour in use
// (impossible at button sizes) the column is left as it is.
void MarkTransparentColumn(platform::Bitmap& glyph) {
    const int w = glyph.Width();
    const int h = glyph.Height();
    unsigned colour = 0;
    if (w < 1 || h < 1 || !FindUnusedColour(&glyph, colour, 1, 0, w - 1, h))
        return;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = glyph.ScanLine(y);
        p[0] = uint8_t(platform::BlueOf(colour));
        p[1] = uint8_t(platform::GreenOf(colour));
        p[2] = uint8_t(platform::RedOf(colour));
    }
}

// Fills columns 1 .. W - 2 of every row; column 0 and the last column are left.
void FillGlyphArea(platform::Bitmap& glyph, platform::Color rgb) {
    if (glyph.Format() != platform::PixelFormat::Bits24)
        glyph.SetPixelFormat(platform::PixelFormat::Bits24);
    platform::Canvas& canvas = glyph.GetCanvas();
    canvas.SetBrush({rgb, platform::BrushStyle::Solid});
    canvas.FillRect({1, 0, glyph.Width() - 1, glyph.Height()});
}

QFont DialogFont(const platform::Font& font) {
    QFont q(QString::fromStdString(font.name));
    // A crafted size is shown within what the dialog offers; cancelling keeps the stored one.
    q.setPointSize(std::clamp(platform::FontPointsFromHeight(font.height), 1, 4096));
    q.setBold(font.style & platform::kFontBold);
    q.setItalic(font.style & platform::kFontItalic);
    q.setUnderline(font.style & platform::kFontUnderline);
    q.setStrikeOut(font.style & platform::kFontStrikeOut);
    return q;
}

// The dialog's font with the colour it came with (the dialog chooses none).
platform::Font FromDialogFont(const QFont& q, platform::Color colour) {
    platform::Font font;
    font.name = q.family().toStdString();
    font.height = q.pointSize() > 0 ? platform::FontHeightFromPoints(q.pointSize()) : -std::max(q.pixelSize(), 1);
    font.style = uint8_t((q.weight() >= QFont::Bold ? platform::kFontBold : 0) |
                         (q.italic() ? platform::kFontItalic : 0) | (q.underline() ? platform::kFontUnderline : 0) |
                         (q.strikeOut() ? platform::kFontStrikeOut : 0));
    font.color = colour;
    return font;
}

}  // namespace

std::span<const ColorButtonRow, 19> ColorButtonRows() {
    return kColorButtons;
}

const ColorButtonRow* ColorButtonByName(std::string_view name) {
    for (const ColorButtonRow& row : kColorButtons)
        if (name == row.name)
            return &row;
    return nullptr;
}

void SetColorButtonTexts(platform::FormTexts& texts) {
    using platform::kEnglish;
    using platform::kRussian;
    texts.Set(kEnglish, "Color_0", u"Background");
    texts.Set(kRussian, "Color_0", u"Фон");
    texts.Set(kEnglish, "Color_1", u"Text");
    texts.Set(kRussian, "Color_1", u"Текст");
    texts.Set(kEnglish, "Color_2", u"Heading");
    texts.Set(kRussian, "Color_2", u"Заголовок");
    texts.Set(kEnglish, "Color_3", u"First letter");
    texts.Set(kRussian, "Color_3", u"Первая буква");
    texts.Set(kEnglish, "Color_4", u"Cursor");
    texts.Set(kRussian, "Color_4", u"Курсор");
    texts.Set(kEnglish, "Color_5", u"Bookmark");
    texts.Set(kRussian, "Color_5", u"Закладка");
}

// ---- glyphs -----------------------------------------------------------------------------------

void DrawColorButtonGlyph(platform::Bitmap& glyph, TColor colour, const QivWideString& text) {
    const platform::Color rgb = platform::ColorToRGB(colour);
    FillGlyphArea(glyph, rgb);
    platform::Canvas& canvas = glyph.GetCanvas();
    platform::Font font;
    font.color = ContrastingTextColour(rgb);
    canvas.SetFont(font);
    CanvasTextOutClipped(canvas, {1, 0, glyph.Width() - 1, glyph.Height()}, 3, text, 0);
    MarkTransparentColumn(glyph);
}

SampleColours SampleColoursOf(const QivOptions& o, int kind) {
    switch (NormalKind(kind)) {
    case 1:
        return {o.FixBackColor, o.FixFontColor, o.FixFontColorHeader, o.FixFontColorFirstLetter};
    case 2:
        return {o.BookBackColorSelected, o.BookFontColor, o.BookFontColorHeader, o.BookFontColorFirstLetter};
    default:
        return {o.PropBackColor, o.PropFontColor, o.PropFontColorHeader, o.PropFontColorFirstLetter};
    }
}

std::vector<SampleLetter> LayOutSampleLetters(platform::Canvas& canvas, bool proportional, int32_t kern, int width,
                                              const SampleColours& colours) {
    std::vector<SampleLetter> letters;
    const int fixedWidth = proportional ? 0 : canvas.GetTextMetrics().maxCharWidth;
    const int textFrom = width * 2 / 5;
    const std::u16string_view text(kFontSampleText);
    // 64 bits: a crafted kerning may be any 32-bit value.
    int64_t x = 0;
    for (size_t i = 0; i < text.size() && x < width; ++i) {
        const TColor colour = i == 0                  ? colours.firstLetter
                              : i >= 2 && x > textFrom ? colours.text
                                                       : colours.heading;
        letters.push_back({int(x), colour});
        const int64_t letterWidth = proportional ? canvas.CharExtent(text[i]).cx : fixedWidth;
        const int64_t advance = letterWidth + kern;
        x += advance < 2 ? 1 : advance;
    }
    return letters;
}

FontSampleWork DrawFontSampleWork(const QivOptions& options, int kind, const SampleColours& colours, QSize glyph) {
    kind = NormalKind(kind);
    FontSampleWork work;
    const int level = kind == 2 ? options.GetBookAntialiasing() : options.GetScrollAntialiasing();
    work.factor = std::min(level, 3) + 1;
    const int k = work.factor;
    const bool proportional = kind == 0 || (kind == 2 && options.BookProportional != 0);
    const int32_t kern = kind == 1 ? options.FixKerning : kind == 2 ? options.BookKerning : options.PropKerning;
    const int glyphHeight = glyph.height();
    const int64_t wide = int64_t(std::max(glyph.width() - 2, 0)) * k;
    if (wide == 0 || wide > kMaxPictureSide || glyphHeight <= 0)
        return work;
    const int width = int(wide);

    platform::Font font = FontFromSettings(options, kind);
    font.height = EnlargedHeight(font.height, k);
    auto bitmap = std::make_unique<platform::Bitmap>(width, 1);
    platform::Canvas& canvas = bitmap->GetCanvas();
    canvas.SetFont(font);
    // The whole sample is t rounded up to a multiple of k high, h once reduced; the glyph shows
    // its middle rows when h is larger than the glyph.
    const int t = canvas.TextExtent(kFontSampleText, int(std::size(kFontSampleText)) - 1).cy;
    const int h = (t + k - 1) / k;
    const int top = glyphHeight / 2 - h / 2;
    const int skip = std::max(-top, 0);
    // Within the bitmap limits; a glyph that high shows the rest as background.
    const int64_t most = std::min<int64_t>(kMaxPictureSide, kMaxPicturePixels / width) / k;
    const int rows = int(std::min<int64_t>({h - skip, glyphHeight, most}));
    if (rows <= 0)
        return work;
    work.top = std::max(top, 0);
    bitmap->SetSize(width, rows * k);
    canvas.SetBrush({platform::ColorToRGB(colours.background), platform::BrushStyle::Solid});
    canvas.FillRect({0, 0, width, rows * k});
    canvas.SetBrushStyle(platform::BrushStyle::Clear);
    const std::vector<SampleLetter> letters = LayOutSampleLetters(canvas, proportional, kern, width, colours);
    for (size_t i = 0; i < letters.size(); ++i) {
        canvas.SetFontColor(platform::ColorToRGB(letters[i].colour));
        canvas.TextOut(letters[i].x, -skip * k, &kFontSampleText[i], 1);
    }
    canvas.Release();
    work.bitmap = std::move(bitmap);
    return work;
}

std::unique_ptr<platform::Bitmap> ReduceFontSample(FontSampleWork& work) {
    if (!work.bitmap || work.factor <= 1)
        return std::move(work.bitmap);
    std::unique_ptr<platform::Bitmap> reduced(CreateReducedBitmap(work.bitmap.get(), work.factor));
    DownsampleBitmap(work.bitmap.get(), reduced.get(), work.factor);
    return reduced;
}

void DrawFontSampleGlyph(platform::Bitmap& glyph, const QivOptions& options, int kind, const SampleColours& colours) {
    FillGlyphArea(glyph, platform::ColorToRGB(colours.background));
    FontSampleWork work = DrawFontSampleWork(options, kind, colours, QSize(glyph.Width(), glyph.Height()));
    const int top = work.top;
    if (std::unique_ptr<platform::Bitmap> sample = ReduceFontSample(work)) {
        const int columns = std::min(sample->Width(), glyph.Width() - 2);
        const int rows = std::min(sample->Height(), glyph.Height() - top);
        for (int y = 0; y < rows; ++y)
            std::memcpy(glyph.ScanLine(top + y) + 3, sample->ScanLine(y), size_t(columns) * 3);
    }
    MarkTransparentColumn(glyph);
}

// ---- buttons ----------------------------------------------------------------------------------

QPixmap GlyphPixmap(const platform::Bitmap& glyph) {
    if (glyph.Width() < 1 || glyph.Height() < 1)
        return {};
    QImage image = glyph.Image().convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] == transparent)
                row[x] = 0;
    }
    return QPixmap::fromImage(image);
}

void SetButtonGlyph(QAbstractButton& button, const platform::Bitmap& glyph) {
    const QPixmap pixmap = GlyphPixmap(glyph);
    button.setIcon(QIcon(pixmap));
    button.setIconSize(pixmap.size());
}

void PaintOptionButtons(QWidget& page, const QivOptions& options, const platform::FormTexts& texts) {
    for (const ColorButtonRow& row : kColorButtons) {
        auto* button = page.findChild<QAbstractButton*>(QString::fromLatin1(row.name));
        if (!button)
            continue;
        const QSize size = GlyphSizeOf(kColorButtonSize);
        platform::Bitmap glyph(size.width(), size.height());
        DrawColorButtonGlyph(glyph, TColor(options.GetInt(row.setting)),
                             QivWideString(std::u16string_view(texts.GetText(row.captionKey))));
        SetButtonGlyph(*button, glyph);
    }
    for (const SampleButtonRow& row : kSampleButtons) {
        auto* button = page.findChild<QAbstractButton*>(QString::fromLatin1(row.name));
        if (!button)
            continue;
        const QSize size = GlyphSizeOf(kSampleButtonSize);
        platform::Bitmap glyph(size.width(), size.height());
        DrawFontSampleGlyph(glyph, options, row.kind, SampleColoursOf(options, row.kind));
        SetButtonGlyph(*button, glyph);
    }
}

// ---- clicks -----------------------------------------------------------------------------------

bool ChooseKindFont(QWidget* parent, QivOptions& options, int kind) {
    kind = NormalKind(kind);
    const platform::Font current = FontFromSettings(options, kind);
    QFontDialog dialog(parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setOption(QFontDialog::MonospacedFonts, kind == 1 && options.FixAnyFonts == 0);
    dialog.setCurrentFont(DialogFont(current));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FontToSettings(options, FromDialogFont(dialog.selectedFont(), current.color), kind);
    if (kind == 0)
        options.SetPropParagInterval(options.PropFontSize / 3);
    else if (kind == 2)
        options.SetBookParagInterval(options.BookFontSize / 3);
    return true;
}

bool ChooseButtonColour(QWidget* parent, QivOptions& options, QivOptionId setting) {
    const platform::Color rgb = platform::ColorToRGB(TColor(options.GetInt(setting)));
    QColorDialog dialog(parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(QColor(platform::RedOf(rgb), platform::GreenOf(rgb), platform::BlueOf(rgb)));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QColor chosen = dialog.selectedColor();
    options.SetInt(setting, platform::RgbColor(chosen.red(), chosen.green(), chosen.blue()));
    return true;
}

platform::Font FontFromSettings(const QivOptions& o, int kind) {
    if (kind < 0)
        kind = o.BookMode ? 2 : o.ScrollProportional ? 0 : 1;
    switch (kind) {
    case 1:
        return MakeFont(o.FixFontName, o.FixFontSize, o.FixFontColor,
                        StyleBits(o.FixBold, o.FixItalic, o.FixUnderline, o.FixStrikeOut));
    case 2:
        return MakeFont(o.BookFontName, o.BookFontSize, o.BookFontColor,
                        StyleBits(o.BookBold, o.BookItalic, o.BookUnderline, o.BookStrikeOut));
    default:
        return MakeFont(o.PropFontName, o.PropFontSize, o.PropFontColor,
                        StyleBits(o.PropBold, o.PropItalic, o.PropUnderline, o.PropStrikeOut));
    }
}

void FontToSettings(QivOptions& o, const platform::Font& font, int kind) {
    QivOptionsHold hold(o);
    // Font names are stored in the ANSI code page.
    const std::string name = QivWideString(QString::fromStdString(font.name).toStdU16String()).ToAnsiString();
    const int32_t points = platform::FontPointsFromHeight(font.height);
    auto flag = [&font](uint8_t bit) { return uint8_t((font.style & bit) != 0); };
    switch (kind) {
    case 1:
        o.SetFixFontColor(font.color);
        o.SetFixFontName(name);
        o.SetFixFontSize(points);
        o.SetFixBold(flag(platform::kFontBold));
        o.SetFixItalic(flag(platform::kFontItalic));
        o.SetFixUnderline(flag(platform::kFontUnderline));
        o.SetFixStrikeOut(flag(platform::kFontStrikeOut));
        break;
    case 2:
        o.SetBookFontColor(font.color);
        o.SetBookFontName(name);
        o.SetBookFontSize(points);
        o.SetBookBold(flag(platform::kFontBold));
        o.SetBookItalic(flag(platform::kFontItalic));
        o.SetBookUnderline(flag(platform::kFontUnderline));
        o.SetBookStrikeOut(flag(platform::kFontStrikeOut));
        break;
    default:
        o.SetPropFontColor(font.color);
        o.SetPropFontName(name);
        o.SetPropFontSize(points);
        o.SetPropBold(flag(platform::kFontBold));
        o.SetPropItalic(flag(platform::kFontItalic));
        o.SetPropUnderline(flag(platform::kFontUnderline));
        o.SetPropStrikeOut(flag(platform::kFontStrikeOut));
        break;
    }
}
