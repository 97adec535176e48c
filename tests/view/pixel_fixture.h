#pragma once
// Pages the tests compute pixel by pixel, compared with what the painters drew; a mismatch
// writes both pictures as PNG files into the test's temporary folder and names them.

#include "book/render_parag.h"
#include "platform/gfx/bitmap.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pixel_fixture {

// Blue, green, red of a pixel packed as a colour (red low).
inline platform::Color PixelAt(platform::Bitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return platform::RgbColor(p[2], p[1], p[0]);
}

inline void SetPixel(platform::Bitmap& b, int x, int y, platform::Color c) {
    if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return;
    uint8_t* p = b.ScanLine(y) + 3 * x;
    p[0] = uint8_t(platform::BlueOf(c));
    p[1] = uint8_t(platform::GreenOf(c));
    p[2] = uint8_t(platform::RedOf(c));
}

inline void FillRect(platform::Bitmap& b, const platform::Rect& r, platform::Color c) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) SetPixel(b, x, y, c);
}

// The first differing pixel, or an empty text when both are alike.
inline std::string FirstDifference(platform::Bitmap& got, platform::Bitmap& want) {
    if (got.Width() != want.Width() || got.Height() != want.Height()) return "the sizes differ";
    for (int y = 0; y < got.Height(); ++y)
        if (std::memcmp(got.ScanLine(y), want.ScanLine(y), size_t(got.Width()) * 3) != 0)
            for (int x = 0; x < got.Width(); ++x)
                if (PixelAt(got, x, y) != PixelAt(want, x, y)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): got %06X, want %06X (0xBBGGRR)", x, y,
                                  PixelAt(got, x, y), PixelAt(want, x, y));
                    return text;
                }
    return {};
}

// True when alike; otherwise writes <name>-got.png and <name>-want.png and says where.
inline testing::AssertionResult SamePixels(platform::Bitmap& got, platform::Bitmap& want, const std::string& name) {
    const std::string difference = FirstDifference(got, want);
    if (difference.empty()) return testing::AssertionSuccess();
    std::string file;
    for (char c : name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const std::string base = testing::TempDir() + file;
    got.Image().save(QString::fromStdString(base + "-got.png"));
    want.Image().save(QString::fromStdString(base + "-want.png"));
    return testing::AssertionFailure() << name << " differs at " << difference << "; pictures: " << base
                                       << "-got.png, " << base << "-want.png";
}

// Ink of the known widths (every character a box one pixel narrower than its advance, as high
// as the ascent, at the top of its cell) at factor 1: the text cell is centred in the line.
inline void DrawKnownInk(platform::Bitmap& page, const QivRenderParag& e, int left, int top,
                         const platform::Rect& clip, bool (*skip)(const QivRenderLineObject*) = nullptr) {
    const int cell = 16, ascent = 12;
    for (QivRenderParagObject* p = e.firstParag; p; p = p->next)
        for (QivRenderLineObject* l = p->firstLine; l; l = l->next) {
            if (skip && skip(l)) continue;
            const int y0 = top + l->y + (e.linePitch - cell) / 2;
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next) {
                if (w->IsPicture()) continue;
                int x = left + w->x;
                for (char16_t c : w->text.ToWideString()) {
                    const int width = c == u' ' ? 5 : c == u'i' ? 4 : 10;
                    if (c != u' ')
                        for (int y = std::max(y0, clip.top); y < std::min(y0 + ascent, clip.bottom); ++y)
                            for (int xx = std::max(x, clip.left); xx < std::min(x + width - 1, clip.right); ++xx)
                                SetPixel(page, xx, y, w->color);
                    x += width;
                }
            }
        }
}

}  // namespace pixel_fixture
