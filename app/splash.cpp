#include "app/splash.h"

#include "common/text/header_values.h"
#include "platform/gfx/canvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QtGlobal>

#include <cstring>

class SplashPaintBox : public QWidget {
public:
    SplashPaintBox(TAA_Splash* form) : QWidget(form), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        form_->PaintBox1Paint(painter);
    }

private:
    TAA_Splash* form_;
};

TAA_Splash::TAA_Splash(QWidget* parent) : Form(parent) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(kSplashWidth, kSplashHeight);
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);
    PaintBox1 = new SplashPaintBox(this);
    PaintBox1->setGeometry(0, 0, kSplashWidth, kSplashHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kSplashWidth) / 2, area.y() + (area.height() - kSplashHeight) / 2);
    }
    FormCreate();
}

void TAA_Splash::LoadSplashPicture(platform::Bitmap& bitmap) {
    Q_INIT_RESOURCE(app_pictures);
    bitmap.SetSize(kSplashWidth, kSplashHeight);
    const QImage picture = QImage(QStringLiteral(":/pictures/splash.png")).convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < kSplashHeight; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < kSplashWidth; ++x) {
            const bool inside = x < picture.width() && y < picture.height();
            const uint8_t* rgb = inside ? picture.constScanLine(y) + 3 * x : nullptr;
            row[3 * x + 0] = inside ? rgb[2] : 0xC0;
            row[3 * x + 1] = inside ? rgb[1] : 0xC0;
            row[3 * x + 2] = inside ? rgb[0] : 0xC0;
        }
    }
}

void TAA_Splash::WritePictureTexts(platform::Bitmap& bitmap, const std::u16string& tagline) {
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

// The splash shows before the interface language is applied to the windows; the program makes
// that language active before it makes the splash.
void TAA_Splash::FormCreate() {
    Texts().Set(std::span(&kSplashTaglineRow, 1));
    LoadSplashPicture(bitmap_);
    WritePictureTexts(bitmap_, GetText(kSplashTaglineRow.key));
}

void TAA_Splash::PaintBox1Paint(QPainter& painter) {
    painter.drawImage(0, 0, bitmap_.Image());
}
