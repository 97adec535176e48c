#include "platform/gfx/canvas.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

QColor ToQColor(Color c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

QString ToQString(const char16_t* text, int length) {
    return QString(reinterpret_cast<const QChar*>(text), length);
}

bool IsBlank(char16_t unit) { return unit == u' ' || unit == 0x00A0 || unit < 0x20; }

// Opaque black and grey as 32-bit pixels (the glyph stamps' grounds).
constexpr quint32 kOpaqueBlack32 = 0xFF000000u;
constexpr quint32 kOpaqueGrey32 = 0xFF808080u;

// Qt's raster engine keeps glyphs up to this size in its glyph cache and fills larger ones as
// outlines every time (about 120 us a glyph of 80 pixels).
constexpr int kCachedGlyphPixels = 64;

// A glyph's coverage in the colour as a premultiplied image: drawn source-over, it blends as the
// raster engine blends a cached glyph (white on black gives the coverage itself).
QImage ColouredCoverage(const QImage& coverage, Color c) {
    QImage out(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* a = coverage.constScanLine(y);
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < coverage.width(); ++x)
            d[x] = qRgba(RedOf(c) * a[x] / 255, GreenOf(c) * a[x] / 255, BlueOf(c) * a[x] / 255, a[x]);
    }
    return out;
}

// QPainter cannot draw on palette images; asking it prints a warning, so we check first.
bool CanPaintOn(QPaintDevice* device) {
    if (device == nullptr)
        return false;
    if (device->devType() == QInternal::Image) {
        const QImage* image = static_cast<QImage*>(device);
        return !image->isNull() && image->format() != QImage::Format_Indexed8 &&
               image->format() != QImage::Format_Mono && image->format() != QImage::Format_MonoLSB;
    }
    return device->width() > 0 && device->height() > 0;
}

// A glyph as Qt draws it alone, in a colour, on the opaque black ground of a 32-bit image:
// the pixels of the box it changes (on a black or on a grey ground), placed from the pen's
// origin on the baseline. Qt blends each pixel by its own coverage; a stamp is usable only when
// every pixel that shows ink on grey shows it on black too, so that where the stamp stays black
// the glyph leaves the image alone. Not usable when the box
// reaches the edge of the scratch image; empty (usable, no pixels) when nothing changes.
struct Stamp {
    QImage::Format format = QImage::Format_Invalid;
    Color color = kBlack;
    bool usable = false;
    QPoint offset;
    int width = 0;
    int height = 0;
    std::vector<quint32> pixels;
};

// A stamp goes onto the image inside clip when every pixel the glyph inks there is still opaque
// black ground: Qt would give those pixels exactly the stamp's. False (ink over ink) leaves the
// image as it was.
bool Stamped(QImage& image, const QRect& clip, const Stamp& s, int x, int y) {
    if (!s.usable)
        return false;
    const QRect box = QRect(x + s.offset.x(), y + s.offset.y(), s.width, s.height) & clip;
    if (box.isEmpty())
        return true;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    auto target = [&](int r) { return reinterpret_cast<quint32*>(bits + (box.top() + r) * stride) + box.left(); };
    auto stamp = [&](int r) {
        return &s.pixels[size_t(box.top() + r - y - s.offset.y()) * size_t(s.width) + size_t(box.left() - x - s.offset.x())];
    };
    // Both loops without branches, so that they vectorise.
    for (int r = 0; r < box.height(); ++r) {
        const quint32* p = target(r);
        const quint32* q = stamp(r);
        bool clash = false;
        for (int k = 0; k < box.width(); ++k)
            clash |= (q[k] != kOpaqueBlack32) & (p[k] != kOpaqueBlack32);
        if (clash)
            return false;
    }
    for (int r = 0; r < box.height(); ++r) {
        quint32* p = target(r);
        const quint32* q = stamp(r);
        for (int k = 0; k < box.width(); ++k)
            p[k] = q[k] != kOpaqueBlack32 ? q[k] : p[k];
    }
    return true;
}

}  // namespace

int FontHeightFromPoints(int points) {
    // Rounded half away from zero. A size from a crafted file may be
    // any 32-bit value: computed in 64 bits and held to the largest height.
    const int64_t magnitude = std::min<int64_t>((std::abs(int64_t(points)) * 96 + 36) / 72, INT32_MAX);
    return points >= 0 ? -int(magnitude) : int(magnitude);
}

int FontPointsFromHeight(int height) {
    const int magnitude = int((std::abs(int64_t(height)) * 72 + 48) / 96);
    return height <= 0 ? magnitude : -magnitude;
}

void EnsureGuiApplication() {
    // Qt's glyph cache keeps its default limit of 64 pixels. Raising it (QT_MAX_CACHED_GLYPH_SIZE)
    // makes Qt 6.4's raster engine draw nothing at all for glyphs between 64 pixels and the new
    // limit, which the reading engine's supersampled fonts reach (20 pixels at factor 4): the
    // canvas draws larger glyphs from their coverage itself.
    if (QCoreApplication::instance() != nullptr)
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumivexaranthos";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends, as the program's own application object does.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

Canvas::Canvas(QPaintDevice* device) : device_(device) {}

Canvas::~Canvas() {
    Release();
}

void Canvas::Release() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

QPainter* Canvas::Painter() {
    if (painter_)
        return painter_.get();
    if (!CanPaintOn(device_))
        return nullptr;
    EnsureGuiApplication();
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(device_))
        return nullptr;
    painter_ = std::move(painter);
    penColor_.reset();
    return painter_.get();
}

// The font of one style with its measurements and, for drawing single characters without
// text shaping, its raw font and the glyphs found in it. Made on first use and kept while the
// name and height stay, so that switching styles character by character costs nothing.
struct Canvas::StyledFont {
    explicit StyledFont(const QFont& f)
        : font(f), metrics(f), raw(QRawFont::fromFont(f)), ascent(metrics.ascent()),
          height(metrics.ascent() + metrics.descent()) {}

    // The glyph run that draws a unit alone at the origin's baseline; null when the font has
    // no glyph for it (fallback fonts and units that are no characters go the shaping way).
    const QGlyphRun* Run(char16_t unit) {
        const UnitGlyph& g = Glyph(unit);
        return g.index == 0 ? nullptr : &g.run;
    }
    // The unit's glyph in the raw font, 0 when Run gives null.
    quint32 GlyphIndex(char16_t unit) { return Glyph(unit).index; }

    struct UnitGlyph {
        QGlyphRun run;
        quint32 index = 0;
    };
    const UnitGlyph& Glyph(char16_t unit) {
        auto it = runs.find(unit);
        if (it == runs.end()) {
            UnitGlyph g;
            int count = 1;
            const QChar c(unit);
            if (c.isSurrogate() || !raw.isValid() || !raw.glyphIndexesForChars(&c, 1, &g.index, &count))
                g.index = 0;
            if (g.index != 0) {
                g.run.setRawFont(raw);
                g.run.setGlyphIndexes({g.index});
                g.run.setPositions({QPointF(0, 0)});
                g.run.setUnderline(font.underline());
                g.run.setStrikeOut(font.strikeOut());
            }
            it = runs.emplace(unit, std::move(g)).first;
        }
        return it->second;
    }

    // A glyph above Qt's cache size, as a coloured coverage image and its offset from the origin
    // on the baseline; null when the unit has no glyph or no coverage.
    const QImage* Large(char16_t unit, Color c, QPoint& offset) {
        auto it = large.find(unit);
        if (it == large.end() || it->second.color != c) {
            LargeGlyph g;
            g.color = c;
            if (const QGlyphRun* r = Run(unit)) {
                const quint32 glyph = r->glyphIndexes().front();
                const QImage coverage = raw.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing)
                                            .convertToFormat(QImage::Format_Alpha8);
                const QRectF box = raw.boundingRect(glyph);
                g.offset = QPoint(int(std::floor(box.left())), int(std::floor(box.top())));
                if (!coverage.isNull())
                    g.image = ColouredCoverage(coverage, c);
            }
            it = large.insert_or_assign(unit, std::move(g)).first;
        }
        offset = it->second.offset;
        return it->second.image.isNull() ? nullptr : &it->second.image;
    }

    const Stamp& StampOf(char16_t unit, Color c, QImage::Format format) {
        Stamp& s = stamps[unit];
        if (s.format == format && s.color == c)
            return s;
        s = Stamp{};
        s.format = format;
        s.color = c;
        const QGlyphRun* run = Run(unit);
        if (run == nullptr)
            return s;
        const int side = 4 * std::max(height, 8);
        const QPoint origin(side / 2, side / 2);
        auto drawn = [&](quint32 ground) {
            QImage image(side, side, format);
            image.fill(ground);
            QPainter painter(&image);
            painter.setPen(ToQColor(c));
            painter.drawGlyphRun(origin, *run);
            return image;
        };
        const QImage black = drawn(kOpaqueBlack32), grey = drawn(kOpaqueGrey32);
        int left = side, top = side, right = -1, bottom = -1;
        for (int y = 0; y < side; ++y) {
            const auto* b = reinterpret_cast<const quint32*>(black.constScanLine(y));
            const auto* g = reinterpret_cast<const quint32*>(grey.constScanLine(y));
            for (int x = 0; x < side; ++x) {
                // Ink that black hides (a dark pen) cannot be told from no ink: Qt draws those.
                if (b[x] == kOpaqueBlack32 && g[x] != kOpaqueGrey32)
                    return s;
                if (b[x] != kOpaqueBlack32 || g[x] != kOpaqueGrey32) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0) {
            s.usable = true;
            return s;
        }
        if (left == 0 || top == 0 || right == side - 1 || bottom == side - 1)
            return s;
        s.usable = true;
        s.offset = QPoint(left, top) - origin;
        s.width = right - left + 1;
        s.height = bottom - top + 1;
        s.pixels.resize(size_t(s.width) * size_t(s.height));
        for (int y = 0; y < s.height; ++y)
            std::memcpy(&s.pixels[size_t(y) * size_t(s.width)],
                        reinterpret_cast<const quint32*>(black.constScanLine(top + y)) + left,
                        size_t(s.width) * sizeof(quint32));
        return s;
    }

    // The measured advance of a unit, asked of the font once.
    int Advance(char16_t unit) {
        auto it = advances.find(unit);
        if (it == advances.end())
            it = advances.emplace(unit, metrics.horizontalAdvance(QChar(unit))).first;
        return it->second;
    }

    QFont font;
    QFontMetrics metrics;
    QRawFont raw;
    int ascent;  // asked once: every question to the metrics looks the font engine up
    int height;
    std::unordered_map<char16_t, UnitGlyph> runs;
    std::unordered_map<char16_t, int> advances;
    struct LargeGlyph {
        QImage image;
        QPoint offset;
        Color color = kBlack;
    };
    std::unordered_map<char16_t, LargeGlyph> large;
    std::unordered_map<char16_t, Stamp> stamps;
};


void Canvas::FontChanged() {
    styled_.clear();
    current_ = nullptr;
}

void Canvas::SetFont(const Font& font) {
    if (font == font_)
        return;
    const bool sameFace = font.name == font_.name && font.height == font_.height;
    font_ = font;
    if (sameFace)
        current_ = nullptr;
    else
        FontChanged();
}

void Canvas::SetFontName(const std::string& name) {
    if (name == font_.name)
        return;
    font_.name = name;
    FontChanged();
}

void Canvas::SetFontHeight(int height) {
    if (height == font_.height)
        return;
    font_.height = height;
    FontChanged();
}

void Canvas::SetFontStyle(uint8_t style) {
    if (style == font_.style)
        return;
    font_.style = style;
    current_ = nullptr;
}

void Canvas::SetFontColor(Color color) {
    font_.color = color;
}

Canvas::StyledFont& Canvas::Styled() {
    if (current_)
        return *current_;
    std::unique_ptr<StyledFont>& slot = styled_[font_.style];
    if (!slot) {
        EnsureGuiApplication();
        QFont font(QString::fromStdString(font_.name));
        font.setKerning(false);  // layouts measure and draw each character by its own advance
        font.setHintingPreference(QFont::PreferFullHinting);  // whole-pixel advances
        font.setBold(font_.style & kFontBold);
        font.setItalic(font_.style & kFontItalic);
        font.setUnderline(font_.style & kFontUnderline);
        font.setStrikeOut(font_.style & kFontStrikeOut);
        const int height = font_.height == 0 ? 11 : font_.height;
        if (height < 0) {
            font.setPixelSize(-height);
        } else {
            // A cell height: scale the em size so that ascent plus descent come out at it.
            font.setPixelSize(height);
            const int cell = QFontMetrics(font).height();
            if (cell > 0)
                font.setPixelSize(std::max(1, int(std::lround(double(height) * height / cell))));
        }
        slot = std::make_unique<StyledFont>(font);
    }
    current_ = slot.get();
    return *current_;
}

const QFont& Canvas::QtFont() {
    return Styled().font;
}

const QFontMetrics& Canvas::Metrics() {
    return Styled().metrics;
}

void Canvas::SetFixedMetrics(const FixedMetrics& metrics) {
    fixed_ = std::make_unique<FixedMetrics>(metrics);
}

void Canvas::ClearFixedMetrics() {
    fixed_.reset();
}

int Canvas::FixedWidth(char16_t unit) const {
    auto it = fixed_->widths.find(unit);
    return it != fixed_->widths.end() ? it->second : fixed_->charWidth;
}

TextMetrics Canvas::GetTextMetrics() {
    TextMetrics m;
    if (fixed_) {
        m.height = fixed_->height;
        m.ascent = fixed_->ascent;
        m.descent = fixed_->height - fixed_->ascent;
        m.averageCharWidth = fixed_->charWidth;
        m.maxCharWidth = fixed_->charWidth;
        for (const auto& [unit, width] : fixed_->widths)
            m.maxCharWidth = std::max(m.maxCharWidth, width);
        return m;
    }
    const QFontMetrics& fm = Metrics();
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - QtFont().pixelSize());
    m.externalLeading = std::max(0, fm.leading());
    m.averageCharWidth = fm.averageCharWidth();
    m.maxCharWidth = fm.maxWidth();
    return m;
}

Size Canvas::TextExtent(const char16_t* text, int length) {
    if (fixed_) {
        Size s{0, fixed_->height};
        for (int i = 0; i < length; ++i)
            s.cx += FixedWidth(text[i]);
        return s;
    }
    const QFontMetrics& fm = Metrics();
    const int width = length > 0 ? fm.horizontalAdvance(ToQString(text, length)) : 0;
    return Size{width, fm.ascent() + fm.descent()};
}

Size Canvas::CharExtent(char16_t unit) {
    if (fixed_)
        return Size{FixedWidth(unit), fixed_->height};
    StyledFont& styled = Styled();
    return Size{styled.Advance(unit), styled.height};
}

void Canvas::DrawRun(int x, int y, const Rect* clip, const char16_t* text, int length) {
    if (length <= 0)
        return;
    QPainter* painter = Painter();
    if (painter == nullptr)
        return;
    if (clip != nullptr)
        painter->setClipRect(QRect(clip->left, clip->top, clip->Width(), clip->Height()));
    if (brush_.style == BrushStyle::Solid) {
        const Size extent = TextExtent(text, length);
        painter->fillRect(QRect(x, y, extent.cx, extent.cy), ToQColor(brush_.color));
    }
    if (fixed_) {
        int left = x;
        for (int i = 0; i < length; ++i) {
            const int width = FixedWidth(text[i]);
            if (!IsBlank(text[i]) && width > 1 && fixed_->ascent > 0)
                painter->fillRect(QRect(left, y, width - 1, fixed_->ascent), ToQColor(font_.color));
            left += width;
        }
    } else if (!DrawGlyph(painter, x, y, text, length)) {
        painter->setFont(QtFont());
        painter->setPen(ToQColor(font_.color));
        penColor_ = font_.color;
        painter->drawText(QPoint(x, y + Styled().ascent), ToQString(text, length));
    }
    if (clip != nullptr)
        painter->setClipping(false);
}

// One character that the font has is drawn as its glyph, without shaping a text item (the
// reading engine draws every character alone); the same glyph, at the same baseline.
bool Canvas::DrawGlyph(QPainter* painter, int x, int y, const char16_t* text, int length) {
    if (length != 1)
        return false;
    StyledFont& styled = Styled();
    const QGlyphRun* run = styled.Run(text[0]);
    if (run == nullptr)
        return false;
    // Large glyphs are drawn from their coverage, which Qt's font engine keeps: filling their
    // outlines costs a hundred times more. Underlines and strike-outs go Qt's way.
    if (styled.raw.pixelSize() > kCachedGlyphPixels && !run->underline() && !run->strikeOut()) {
        QPoint offset;
        if (const QImage* image = styled.Large(text[0], font_.color, offset))
            painter->drawImage(QPoint(x, y + styled.ascent) + offset, *image);
        return true;
    }
    SetPenColor(painter);
    painter->drawGlyphRun(QPointF(x, y + styled.ascent), *run);
    return true;
}

void Canvas::SetPenColor(QPainter* painter) {
    if (!penColor_ || *penColor_ != font_.color) {
        painter->setPen(ToQColor(font_.color));
        penColor_ = font_.color;
    }
}

// Qt draws a glyph run's glyphs one after another at their positions, each as it draws a run
// of that glyph alone: a stretch of units that DrawGlyph would draw as glyphs goes in one run.
// On a 32-bit image a glyph whose ink lands on opaque black ground (the reading engine's glyph
// rows) is stamped instead, without Qt's blending. Cell fills, fixed metrics, large
// glyphs and decorations (drawn once for a whole run) keep the one-unit way.
void Canvas::TextOutEach(const int* xs, int y, const Rect& clip, const char16_t* text, int length) {
    if (length <= 0 || clip.Width() <= 0 || clip.Height() <= 0)
        return;
    QPainter* painter = Painter();
    if (painter == nullptr)
        return;
    StyledFont* styled = fixed_ ? nullptr : &Styled();
    if (styled == nullptr || brush_.style == BrushStyle::Solid || styled->raw.pixelSize() > kCachedGlyphPixels ||
        styled->font.underline() || styled->font.strikeOut()) {
        for (int i = 0; i < length; ++i)
            TextOutClipped(xs[i], y, clip, text + i, 1);
        return;
    }
    // The painter's clip is set only when Qt draws: stamps keep to the clip themselves.
    const QRect clipRect(clip.left, clip.top, clip.Width(), clip.Height());
    bool painterClipped = false;
    QVarLengthArray<quint32, 64> glyphs;
    QVarLengthArray<QPointF, 64> positions;
    auto flush = [&] {
        if (glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(styled->raw);
        run.setRawData(glyphs.data(), positions.data(), int(glyphs.size()));
        if (!painterClipped) {
            painter->setClipRect(clipRect);
            painterClipped = true;
        }
        SetPenColor(painter);
        painter->drawGlyphRun(QPointF(0, y + styled->ascent), run);
        glyphs.clear();
        positions.clear();
    };
    QImage* image = device_->devType() == QInternal::Image ? static_cast<QImage*>(device_) : nullptr;
    if (image != nullptr && image->depth() != 32)
        image = nullptr;
    const QRect stampClip = image != nullptr ? clipRect & image->rect() : QRect();
    for (int i = 0; i < length; ++i) {
        if (const quint32 glyph = styled->GlyphIndex(text[i])) {
            if (image != nullptr) {
                // What Qt still has to draw goes first: the stamp looks at the ground it left.
                flush();
                if (Stamped(*image, stampClip, styled->StampOf(text[i], font_.color, image->format()), xs[i],
                            y + styled->ascent))
                    continue;
            }
            glyphs.append(glyph);
            positions.append(QPointF(xs[i], 0));
        } else {
            flush();
            TextOutClipped(xs[i], y, clip, text + i, 1);  // leaves the painter unclipped
            painterClipped = false;
        }
    }
    flush();
    if (painterClipped)
        painter->setClipping(false);
}

void Canvas::TextOut(int x, int y, const char16_t* text, int length) {
    DrawRun(x, y, nullptr, text, length);
}

void Canvas::TextOutClipped(int x, int y, const Rect& clip, const char16_t* text, int length) {
    if (clip.Width() <= 0 || clip.Height() <= 0)
        return;
    DrawRun(x, y, &clip, text, length);
}

void Canvas::FillRect(const Rect& rect) {
    if (brush_.style != BrushStyle::Solid || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    if (QPainter* painter = Painter())
        painter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(brush_.color));
}

}  // namespace platform

// Fontconfig keeps its configuration until the process ends (the application object that owns
// the font database is never destroyed): not a leak for the sanitizer to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Fontconfig and HarfBuzz guard their lazily built tables with atomics of their own, which
// ThreadSanitizer cannot see in libraries built without it: reports from inside them are noise.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libharfbuzz.so\n";
}
