#include "library/window/progress_lines.h"

#include <QFontMetrics>
#include <QPainter>

#include <span>
#include <string>

#include "library/window/library_component_host.h"
#include "platform/forms/form.h"
#include "platform/forms/progress_form.h"

void PaintProgressLines(void* box, platform::ProgressArea& area, int width, int height) {
    const auto& self = *static_cast<const ProgressLinesBox*>(box);
    const std::span<std::u16string, 3> lines = self.host.ProgressLines();
    if (self.shape == ProgressLinesShape::kHalves) {
        const int line = height / 2;
        for (int i = 0; i < 2; i++)
            area.painter.drawText(QRect(4, i * line, width - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                                  QString::fromStdU16String(lines[size_t(i)]));
        return;
    }
    const int line = self.host.Owner().fontMetrics().height();
    for (int i = 0; i < 3 && (i + 1) * line <= height; i++)
        area.painter.drawText(QRect(0, i * line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                              QString::fromStdU16String(lines[size_t(i)]));
}
