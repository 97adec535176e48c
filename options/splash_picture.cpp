/*
 * Loads the splash picture from the program's resources into a platform bitmap and draws the
 * version and tagline over it. The texts become part of the bitmap's pixels, so loading comes
 * first and loading again wipes them.
 */
#include "options/splash_picture.h"

#include "common/text/header_values.h"
#include "platform/gfx/canvas.h"

#include <QImage>
#include <QtGlobal>

void LoadSplashPicture(platform::Bitmap& bitmap) {
    Q_INIT_RESOURCE(options_pictures);
    bitmap.SetSize(kSplashWidth, kSplashHeight);
    // A picture that fails to load is a null image of width and height 0, so every pixel below
    // falls outside it and turns grey.
    const QImage picture = QImage(QStringLiteral(":/pictures/splash.png")).convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < kSplashHeight; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < kSplashWidth; ++x) {
            const bool inside = x < picture.width() && y < picture.height();
            const uint8_t* rgb = inside ? picture.constScanLine(y) + 3 * x : nullptr;
            // RGB888 holds red first, while the bitmap's row is filled blue first, so bytes 0 and
            // 2 change places.
            row[3 * x + 0] = inside ? rgb[2] : 0xC0;
            row[3 * x + 1] = inside ? rgb[1] : 0xC0;
            row[3 * x + 2] = inside ? rgb[0] : 0xC0;
        }
    }
}

void WriteSplashPictureTexts(platform::Bitmap& bitmap, const std::u16string& tagline) {
    platform::Canvas& canvas = bitmap.GetCanvas();
    canvas.SetBrushStyle(platform::BrushStyle::Clear);
    const std::u16string version(QivFullVersionText.begin(), QivFullVersionText.end());
    canvas.TextOut(kSplashTextLeft, kSplashTextTop, version);
    // The picture's own lettering: DejaVu Sans in its brown.
    canvas.SetFontName("DejaVu Sans");
    canvas.SetFontHeight(-10);
    canvas.SetFontColor(platform::Color(0x34465A));
    canvas.TextOut(kSplashTaglineLeft, kSplashTaglineTop, tagline);
    canvas.Release();
}
