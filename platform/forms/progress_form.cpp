#include "platform/forms/progress_form.h"

#include <QPainter>
#include <QProgressBar>

#include <algorithm>

namespace {

constexpr int kClientWidth = 270;
constexpr int kBarClientHeight = 31;

int HalfRoundedDown(int n) {
    return n >= 0 ? n / 2 : -((-n + 1) / 2);
}

}  // namespace

class ProgressPaintBox : public QWidget {
public:
    ProgressPaintBox(TAA_Progress* form) : QWidget(form), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        form_->PaintArea(painter, width(), height());
    }

private:
    TAA_Progress* form_;
};

TAA_Progress::TAA_Progress(QWidget* parent) : Form(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetFormStyle(platform::FormStyle::StayOnTop);
    setFixedSize(kClientWidth, kBarClientHeight);
    PaintBox1 = new ProgressPaintBox(this);
    PaintBox1->setGeometry(8, 0, 256, 8);
    PaintBox1->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 8, 256, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
}

void TAA_Progress::PaintArea(QPainter& painter, int width, int height) {
    if (paint_) {
        platform::ProgressArea area{painter};
        paint_(paintData_, area, width, height);
    }
    else
        painter.fillRect(0, 0, width, height, palette().window());
}

void TAA_Progress::Open(const platform::ProgressLayout& layout) {
    const bool painted = layout.paint != nullptr;
    const int h = layout.paintHeight < 0 ? 0 : layout.paintHeight;
    setFixedSize(kClientWidth, painted ? h + 16 : kBarClientHeight);
    if (platform::Form* main = MainForm()) {
        move(main->x() + HalfRoundedDown(main->width() - frameGeometry().width()),
             main->y() + HalfRoundedDown(main->height() - frameGeometry().height()));
    }
    SetCaption(layout.caption);
    ProgressBar1->setRange(0, layout.maximum < 0 ? 0 : layout.maximum);
    position_ = 0;
    ProgressBar1->setValue(0);
    if (layout.owner)
        SetFormStyle(layout.owner->GetFormStyle());
    paint_ = layout.paint;
    paintData_ = layout.paintData;
    if (painted) {
        // The bar sits just below the client area, out of sight.
        PaintBox1->setGeometry(8, 8, 256, h);
        PaintBox1->show();
        ProgressBar1->move(8, h + 16);
    } else {
        PaintBox1->hide();
        PaintBox1->setGeometry(8, 0, 256, 8);
        ProgressBar1->move(8, 8);
    }
    show();
    repaint();
}

void TAA_Progress::SetMaximum(int maximum) {
    ProgressBar1->setMaximum(maximum < 0 ? 0 : maximum);
    position_ = std::min(position_, ProgressBar1->maximum());
}

void TAA_Progress::SetPosition(int position) {
    // Kept until the bar is painted: a step of a long scan is thousands of times cheaper than
    // the bar's own value change, which marks the widget for painting.
    position_ = position < 0 ? 0 : position > ProgressBar1->maximum() ? ProgressBar1->maximum() : position;
}

void TAA_Progress::ShowPosition() {
    // Qt's bar repaints itself at once when its value moves a pixel; the caller paints.
    ProgressBar1->setUpdatesEnabled(false);
    ProgressBar1->setValue(position_);
    ProgressBar1->setUpdatesEnabled(true);
}

void TAA_Progress::RepaintBar() {
    ShowPosition();
    ProgressBar1->repaint();
}

void TAA_Progress::RepaintArea() {
    if (paint_)
        PaintBox1->repaint();
}

void TAA_Progress::BringToFront() {
    ShowPosition();
    raise();
    repaint();
}

void TAA_Progress::SetCaption(const std::u16string& caption) {
    Form::SetCaption(caption);
}

void TAA_Progress::Close() {
    hide();
}

int TAA_Progress::Position() const {
    return position_;
}

int TAA_Progress::Maximum() const {
    return ProgressBar1->maximum();
}
