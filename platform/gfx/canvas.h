#pragma once
// A drawing surface with a current font (name, height, style bits, colour) and brush, text
// measured and drawn one UTF-16 unit or one run at a time, and rectangle fills. Text
// positions are the top left of the text cell.
//
// A canvas draws on a QPaintDevice (a bitmap's QImage, or a widget during its paint event).
// It opens a QPainter on first use and keeps it until Release, so a run of small calls costs
// one painter; a bitmap releases its canvas before its memory is read or reallocated.
//
// For tests of layout, SetFixedMetrics replaces the font's measurements by known widths and
// draws each character that is not a blank as a solid box, so results do not depend on fonts.

#include "platform/gfx/graphics.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QPaintDevice;
class QPainter;
class QFont;
class QFontMetrics;

namespace platform {

enum FontStyleBits : uint8_t {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
};

struct Font {
    std::string name = "Arial";  // fontconfig picks a substitute (Liberation Sans for Arial)
    // Pixels: negative is the character height (the em size), positive the cell height
    // (ascent plus descent), as Windows' LOGFONT takes it.
    int height = -11;
    uint8_t style = 0;  // FontStyleBits
    Color color = kBlack;
    bool operator==(const Font&) const = default;
};

// Font height for a size in points on the 96 dots-per-inch screen.
int FontHeightFromPoints(int points);
int FontPointsFromHeight(int height);

enum class BrushStyle { Solid, Clear };

struct Brush {
    Color color = kWhite;
    BrushStyle style = BrushStyle::Solid;
    bool operator==(const Brush&) const = default;
};

struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;  // cell height minus em height
    int externalLeading = 0;
    int averageCharWidth = 0;
    int maxCharWidth = 0;
};

// Known measurements for deterministic tests.
struct FixedMetrics {
    int charWidth = 8;  // width of every unit not listed in widths
    int height = 16;
    int ascent = 12;
    std::map<char16_t, int> widths;
};

class Canvas {
public:
    // The device must outlive the canvas.
    explicit Canvas(QPaintDevice* device);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const Font& GetFont() const { return font_; }
    void SetFont(const Font& font);
    void SetFontName(const std::string& name);
    void SetFontHeight(int height);
    void SetFontSize(int points) { SetFontHeight(FontHeightFromPoints(points)); }
    void SetFontStyle(uint8_t style);
    void SetFontColor(Color color);

    const Brush& GetBrush() const { return brush_; }
    void SetBrush(const Brush& brush) { brush_ = brush; }
    void SetBrushColor(Color color) { brush_.color = color; }
    void SetBrushStyle(BrushStyle style) { brush_.style = style; }

    TextMetrics GetTextMetrics();
    // Width of the run and the cell height of the font; a run of 0 units is 0 wide.
    Size TextExtent(const char16_t* text, int length);
    Size TextExtent(const std::u16string& text) { return TextExtent(text.data(), int(text.size())); }
    Size CharExtent(char16_t unit);

    // With a solid brush the text cell is filled with the brush colour first.
    void TextOut(int x, int y, const char16_t* text, int length);
    void TextOut(int x, int y, const std::u16string& text) { TextOut(x, y, text.data(), int(text.size())); }
    // Each unit alone at its own x (xs[i]) on the line at y, in order, nothing drawn outside
    // clip: the same pixels as a TextOutClipped of every unit by itself, with the calls into Qt
    // shared where the glyphs allow.
    void TextOutEach(const int* xs, int y, const Rect& clip, const char16_t* text, int length);
    // The same, with nothing drawn outside clip.
    void TextOutClipped(int x, int y, const Rect& clip, const char16_t* text, int length);
    void TextOutClipped(int x, int y, const Rect& clip, const std::u16string& text) {
        TextOutClipped(x, y, clip, text.data(), int(text.size()));
    }
    // Fills with the brush colour; a clear brush fills nothing.
    void FillRect(const Rect& rect);

    void SetFixedMetrics(const FixedMetrics& metrics);
    void ClearFixedMetrics();
    bool HasFixedMetrics() const { return fixed_ != nullptr; }
    const FixedMetrics* GetFixedMetrics() const { return fixed_.get(); }

    // Ends the painter so the device can be read, resized or painted by someone else.
    void Release();

private:
    struct StyledFont;

    QPainter* Painter();
    StyledFont& Styled();
    const QFont& QtFont();
    const QFontMetrics& Metrics();
    void FontChanged();
    int FixedWidth(char16_t unit) const;
    void DrawRun(int x, int y, const Rect* clip, const char16_t* text, int length);
    bool DrawGlyph(QPainter* painter, int x, int y, const char16_t* text, int length);
    void SetPenColor(QPainter* painter);

    QPaintDevice* device_;
    Font font_;
    Brush brush_;
    std::unique_ptr<QPainter> painter_;
    std::map<uint8_t, std::unique_ptr<StyledFont>> styled_;  // by style bits, for this name and height
    StyledFont* current_ = nullptr;                          // the one of the current style
    std::optional<Color> penColor_;                          // the painter's, while it lasts
    std::unique_ptr<FixedMetrics> fixed_;
};

// Makes sure a Qt GUI application object exists, as fonts need one; canvases call it before
// their first font or painter. The program creates its own before any drawing; tests and tools
// get an implicit one (offscreen unless QT_QPA_PLATFORM says otherwise). The first drawing or
// measuring therefore happens on the main thread.
void EnsureGuiApplication();

}  // namespace platform
