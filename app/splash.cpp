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

// The splash shows before the interface language is applied to the windows; the program makes
// that language active before it makes the splash.
void TAA_Splash::FormCreate() {
    Texts().Set(std::span(&kSplashTaglineRow, 1));
    LoadSplashPicture(bitmap_);
    WriteSplashPictureTexts(bitmap_, GetText(kSplashTaglineRow.key));
}

void TAA_Splash::PaintBox1Paint(QPainter& painter) {
    painter.drawImage(0, 0, bitmap_.Image());
}
