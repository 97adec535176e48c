#pragma once
// The glyphs of the options pages' colour and font sample buttons, and what their clicks choose.
//
// A colour button shows its colour with its caption in black or white, whichever reads; a sample
// button shows the sample text in a reading font and its colours, drawn at up to four times the
// size and averaged down, so that it looks as the reading view's antialiasing draws it. Column 0
// of every glyph holds a colour that no other painted pixel has; a button shows the pixels of
// its glyph's bottom-left colour transparent, so exactly that column is see-through.
//
// The buttons themselves are the options panel's; they are found under their page by their
// object names (the tables below).

#include "book/options.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/system_colors.h"

#include <QSize>

#include <array>
#include <memory>
#include <span>
#include <vector>

class QAbstractButton;
class QPixmap;
class QWidget;

namespace platform {
class Canvas;
class FormTexts;
}  // namespace platform

inline constexpr QSize kColorButtonSize{86, 19};
inline constexpr QSize kSampleButtonSize{264, 82};
// A button's glyph is 4 pixels narrower and 6 lower than the button.
constexpr QSize GlyphSizeOf(QSize button) {
    return {button.width() - 4, button.height() - 6};
}

inline constexpr char16_t kFontSampleText[] = u"AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";

// A colour button of the options pages: its object name, the setting it shows and chooses, and
// the key of its caption.
struct ColorButtonRow {
    const char* name;
    QivOptionId setting;
    const char* captionKey;
};
// The nineteen colour buttons: five each of the proportional and fixed-width font pages, four
// of the book font page, five of the Bars page.
std::span<const ColorButtonRow, 19> ColorButtonRows();
// Null when no colour button has that name.
const ColorButtonRow* ColorButtonByName(std::string_view name);

// A font sample button: its object name and its font kind (0 proportional, 1 fixed width, 2 book).
struct SampleButtonRow {
    const char* name;
    int kind;
};
inline constexpr std::array<SampleButtonRow, 3> kSampleButtons{{
    {"SpeedButtonProp", 0},
    {"SpeedButtonFix", 1},
    {"SpeedButtonBook", 2},
}};

// The captions of the colour buttons in the languages of the program.
void SetColorButtonTexts(platform::FormTexts& texts);

// ---- glyphs (the glyph keeps its size; it becomes 24-bit)

// Fills columns 1 .. W - 2 with the colour and writes the text from x = 3 in black on light
// colours, in white on dark ones; then marks column 0.
void DrawColorButtonGlyph(platform::Bitmap& glyph, TColor colour, const QivWideString& text);

struct SampleColours {
    TColor background = 0;
    TColor text = 0;
    TColor heading = 0;
    TColor firstLetter = 0;
};
// A kind's sample colours from the settings; the book sample lies on the background of
// selected text (the book skin gives the page its background).
SampleColours SampleColoursOf(const QivOptions& options, int kind);

// The sample's letters that start left of width on a canvas in the sample's font, with their
// pen positions and colours: the first letter in its colour, then the heading colour, and from
// the third letter on the text colour once the pen has passed two fifths of width. Each advance
// is the letter's width (proportional) or the font's widest character's, plus kern; an advance
// below 2 is 1.
struct SampleLetter {
    int x;
    TColor colour;
};
std::vector<SampleLetter> LayOutSampleLetters(platform::Canvas& canvas, bool proportional, int32_t kern, int width,
                                              const SampleColours& colours);

// The sample before its reduction: drawn at factor times the font size on a bitmap factor
// times as wide as the glyph less 2 columns, and only as many rows as the glyph shows of it
// once reduced and centred (a huge font is drawn clipped). top is the glyph row its first
// reduced row goes to. The bitmap is null when the glyph shows nothing of it.
struct FontSampleWork {
    std::unique_ptr<platform::Bitmap> bitmap;
    int factor = 1;
    int top = 0;
};
// kind: 1 fixed width, 2 book, any other proportional. The factor is the kind's antialiasing
// level (as the priority lets it through) plus 1.
FontSampleWork DrawFontSampleWork(const QivOptions& options, int kind, const SampleColours& colours, QSize glyph);
// The work bitmap reduced by its factor (the bitmap itself at factor 1).
std::unique_ptr<platform::Bitmap> ReduceFontSample(FontSampleWork& work);
// Fills columns 1 .. W - 2 with the background and puts the reduced sample there from x = 1,
// centred vertically; then marks column 0.
void DrawFontSampleGlyph(platform::Bitmap& glyph, const QivOptions& options, int kind, const SampleColours& colours);

// ---- buttons

// The glyph as a button shows it: its pixels of the bottom-left pixel's colour transparent.
QPixmap GlyphPixmap(const platform::Bitmap& glyph);
void SetButtonGlyph(QAbstractButton& button, const platform::Bitmap& glyph);

// Paints the colour buttons and sample buttons of the tables that are under page, from the
// settings, the captions in the texts' active language.
void PaintOptionButtons(QWidget& page, const QivOptions& options, const platform::FormTexts& texts);

// ---- clicks (the dialogs are modal over parent; false when cancelled, which changes nothing)

// A font sample button: the kind's font chosen on a font dialog and stored through
// FontToSettings; the fixed-width dialog lists monospaced families only unless FixAnyFonts is
// set. The proportional and book fonts then set their paragraph interval to a third of the size.
bool ChooseKindFont(QWidget* parent, QivOptions& options, int kind);
// A colour button: the setting's colour chosen on a colour dialog and stored with its setter.
bool ChooseButtonColour(QWidget* parent, QivOptions& options, QivOptionId setting);

// The font of a kind (0 proportional, 1 fixed width, 2 book; -1 the current view's).
platform::Font FontFromSettings(const QivOptions& options, int kind);
// Stores the font as the kind's reading font (1 fixed width, 2 book, any other proportional):
// its colour as the text colour, its name, its size in points and its four styles, with one
// notification at the end.
void FontToSettings(QivOptions& options, const platform::Font& font, int kind);
