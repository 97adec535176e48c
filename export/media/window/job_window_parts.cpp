/*
 * Paints a bar split at a share of its width and turns UTF-16 text and paths into display strings.
 */
#include "export/media/window/job_window_parts.h"

#include <QColor>
#include <QPainter>

#include <cmath>
#include <string_view>

namespace jobwindow {

void FractionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Rounds to the nearest pixel: width 101 at share 0.5 gives 50.5 + 0.5, so x is 51.
    const int x = int(std::floor(width() * fraction_ + 0.5));
    painter.fillRect(0, 0, x, height(), Qt::white);
    painter.fillRect(x, 0, width() - x, height(), QColor(128, 128, 128));
}

QString Q(const std::u16string& text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

std::u16string NamePart(const QivWideString& path) {
    const std::u16string_view view = path.View();
    const size_t slash = view.find_last_of(u"/\\:");
    // A path without a separator comes back whole.
    return std::u16string(slash == std::u16string_view::npos ? view : view.substr(slash + 1));
}

}  // namespace jobwindow
