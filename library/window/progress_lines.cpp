#include "library/window/progress_lines.h"

#include <QFontMetrics>
#include <QPainter>

#include <span>
#include <string>

#include "library/window/library_component_host.h"
#include "platform/forms/form.h"
#include "platform/forms/progress_form.h"

namespace {

// A line as wide as the box at most: a longer one (a book's long name) loses its middle, so that
// its start and its end both show.
void DrawLine(QPainter& painter, const QRect& band, const std::u16string& line) {
    const QString text =
        painter.fontMetrics().elidedText(QString::fromStdU16String(line), Qt::ElideMiddle, band.width());
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

void PaintProgressLines(void* box, platform::ProgressArea& area, int width, int height) {
    const auto& self = *static_cast<const ProgressLinesBox*>(box);
    const std::span<std::u16string, 3> lines = self.host.ProgressLines();
    if (self.shape == ProgressLinesShape::kHalves) {
        const int line = height / 2;
        for (int i = 0; i < 2; i++)
            DrawLine(area.painter, QRect(4, i * line, width - 8, line), lines[size_t(i)]);
        return;
    }
    const int line = self.host.Owner().fontMetrics().height();
    for (int i = 0; i < 3 && (i + 1) * line <= height; i++)
        DrawLine(area.painter, QRect(0, i * line, width, line), lines[size_t(i)]);
}
