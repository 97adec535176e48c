#include "common/pictures/canvas_text.h"


#include "common/base/little_endian.h"
#include "platform/codepage.h"
#include "platform/gfx/bitmap.h"
#include "platform/language.h"

QivWideString AnsiToQivWide(const std::string& text) {
    if (text.empty())
        return QivWideString();
    // The Western languages' texts are in 1252; converting them through 1250 (Central European)
    // would turn letters such as "ñ" or "ã" into others.
    const unsigned codePage = platform::ActiveLanguage() == platform::kRussian ? 1251 : 1252;
    return QivWideString::FromCodePage(text.data(), int(text.size()), codePage);
}

platform::Size CanvasTextExtent(platform::Canvas& canvas, const QivWideString& text) {
    return canvas.TextExtent(text.CStr(), text.Length());
}

int CanvasTextWidth(platform::Canvas& canvas, const QivWideString& text) {
    return CanvasTextExtent(canvas, text).cx;
}

int CanvasTextHeight(platform::Canvas& canvas, const QivWideString& text) {
    return CanvasTextExtent(canvas, text).cy;
}

void CanvasTextOutClipped(platform::Canvas& canvas, const platform::Rect& rect, int x, const QivWideString& text,
                          int y) {
    canvas.TextOutClipped(x, y, rect, text.CStr(), text.Length());
}

void CanvasTextOutRtl(platform::Canvas& canvas, const platform::Rect& rect, int x, const QivWideString& text,
                      int y) {
    const platform::Brush saved = canvas.GetBrush();
    if (saved.style == platform::BrushStyle::Solid)
        canvas.FillRect(rect);
    canvas.SetBrushStyle(platform::BrushStyle::Clear);
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t unit = text[i];
        x -= canvas.CharExtent(unit).cx;
        canvas.TextOutClipped(x, y, rect, &unit, 1);
    }
    canvas.SetBrush(saved);
}

uint8_t CanvasFontStyle(int flags, int link) {
    uint8_t style = uint8_t(flags & (platform::kFontBold | platform::kFontItalic | platform::kFontUnderline |
                                     platform::kFontStrikeOut));
    if (link >= 0)
        style |= platform::kFontUnderline;
    return style;
}

void SetCanvasFontStyle(platform::Canvas& canvas, int flags, int link) {
    canvas.SetFontStyle(CanvasFontStyle(flags, link));
}

int GetItemIdListSize(const void* list) {
    if (list == nullptr)
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(list);
    int size = 0;
    for (;;) {
        const uint16_t itemSize = GetLE16(p + size);
        if (itemSize == 0)
            return size + 2;
        size += itemSize;
    }
}

platform::Bitmap* CreateReducedBitmap(platform::Bitmap* bitmap, int factor) {
    if (factor <= 1)
        return bitmap;
    return new platform::Bitmap(bitmap->Width() / factor, bitmap->Height() / factor, bitmap->Format());
}
