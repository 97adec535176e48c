/*
 * Replaces Qt's tool tips with one reusable window that paints the hint itself. An event filter on
 * the application object receives the tool-tip requests, asks the hint provider for a text, falls
 * back to the widget's own tip, then has the window measure the text and shows it below the
 * cursor. Measuring and painting share the line splitting, font and line height, so their margins
 * must change together. The window is created with the first hint and is hidden by a leave, click,
 * key, wheel, deactivation or the timer.
 */
#include "view/hint_window.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

const QColor kHintFace(187, 205, 180);
constexpr int kTextLeft = 5;
constexpr int kTextTop = 2;

int LineHeight(const QFontMetrics& metrics) {
    return metrics.height();
}

}  // namespace

TQivHintWindow::TQivHintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TQivHintWindow"));
    // Activating the hint could deactivate the window being read, and that event hides the hint
    // again.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(11);  // 8 points on the 96 dots-per-inch screen, the system hint size
    setFont(arial);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

// A trailing line feed gives an empty last line, which still counts towards the hint's height. An
// empty text gives one empty line.
QStringList TQivHintWindow::SplitHint(const QString& hint) {
    QStringList lines = hint.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

QRect TQivHintWindow::CalcHintRect(int, const QString& hint) const {
    const QFontMetrics metrics(font());
    int widest = 0, height = 0;
    for (const QString& line : SplitHint(hint)) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        height += LineHeight(metrics);
    }
    // paintEvent steps in 4 pixels on each side and starts the text 5 further right. A text 100
    // wide gives a width of 116: it runs from 9 to 109, and the inner face ends at 112.
    return QRect(0, 0, widest + 16, height + 10);
}

void TQivHintWindow::ActivateHint(const QRect& rect, const QString& hint) {
    lines_ = SplitHint(hint);
    setGeometry(rect);
    show();
    update();
}

// Black, a sunken frame two pixels in, the face inside it, and the lines one pixel further in.
void TQivHintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect r = rect();
    painter.fillRect(r, Qt::black);
    r.adjust(2, 2, -2, -2);
    const QPalette& system = QApplication::palette();
    painter.setPen(system.color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // The light lines are drawn after the dark ones, so they own the two corners they share.
    painter.setPen(system.color(QPalette::Light));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
    painter.fillRect(r, kHintFace);
    r.adjust(1, 1, -1, -1);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font());
    int h = 0;
    for (const QString& line : lines_) {
        const QRect cell(r.left(), r.top() + h, r.width(), LineHeight(metrics));
        // The clip keeps each line's glyphs out of the neighbouring rows.
        painter.setClipRect(cell);
        painter.drawText(r.left() + kTextLeft, r.top() + h + kTextTop + metrics.ascent(), line);
        h += LineHeight(metrics);
    }
}

namespace {

// Takes the tool-tip requests of every widget and shows them in the one hint window; whatever
// ends a tool tip hides it.
HintProvider hintProvider;

class HintFilter : public QObject {
public:
    explicit HintFilter(QObject* parent) : QObject(parent) {
        hideTimer_.setSingleShot(true);
        connect(&hideTimer_, &QTimer::timeout, this, [this] {
            if (hint_)
                hint_->hide();
        });
    }
    ~HintFilter() override { delete hint_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ToolTip: return Show(watched, static_cast<QHelpEvent*>(event));
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
            if (hint_ && hint_->isVisible())
                hint_->hide();
            break;
        default: break;
        }
        // Hiding does not use up the event: the click or key still reaches its widget.
        return false;
    }

private:
    // True settles the request and keeps Qt from showing its own tip, also when the provider wants
    // no hint at all. False lets Qt carry on with the event.
    bool Show(QObject* watched, const QHelpEvent* help) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        QString text;
        int hideAfterMs = 0;
        bool show = true;
        if (!(hintProvider && hintProvider(widget, text, hideAfterMs, show)))
            text = widget->toolTip();
        else if (!show)
            return true;
        // Without a tip of its own the request goes on to the parent, as Qt passes it on.
        if (text.isEmpty())
            return false;
        if (!hint_)
            hint_ = new TQivHintWindow;
        QRect r = hint_->CalcHintRect(0, text);
        // Below the cursor, as the window system places hints, kept on the screen.
        r.moveTopLeft(help->globalPos() + QPoint(0, 20));
        if (const QScreen* screen = widget->screen()) {
            const QRect area = screen->availableGeometry();
            // std::clamp needs an upper bound not below the lower one, which std::max ensures for
            // a hint wider than the screen; such a hint starts at the left edge.
            r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width())));
            r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height())));
        }
        hint_->ActivateHint(r, text);
        // Without a time limit the timer must be stopped, or the time left from an earlier hint
        // would hide this one.
        if (hideAfterMs > 0)
            hideTimer_.start(hideAfterMs);
        else
            hideTimer_.stop();
        return true;
    }

    TQivHintWindow* hint_ = nullptr;
    QTimer hideTimer_;
};

}  // namespace

// Replaces the earlier provider; an empty one leaves the widgets' own tips. It is read at each
// request, so it may be set before or after the installation.
void SetHintProvider(HintProvider provider) {
    hintProvider = std::move(provider);
}

// Without an application object nothing happens and a later call can still install. The guarded
// pointer turns null when the filter is deleted, so repeated calls add no second filter while one
// lives.
void InstallHintWindow() {
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    auto* filter = new HintFilter(qApp);
    qApp->installEventFilter(filter);
    installed = filter;
}
