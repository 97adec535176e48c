/*
 * Keeps the program's single settings record and renders aligned lines as text: GetText sizes a
 * blank buffer from the last item alone, so the items must already stand in column order.
 */
#include "export/books/export_lines.h"

#include "export/books/export_settings.h"

ExportSettings& CurrentExportSettings() {
    static ExportSettings settings;
    return settings;
}

std::u16string QivExportLineObject::GetText() const {
    if (Words.empty()) return {};
    const QivExportWordObject& last = Words.back();
    std::u16string text(size_t(last.Column) + last.Text.size(), u' ');
    for (const QivExportWordObject& w : Words) text.replace(size_t(w.Column), w.Text.size(), w.Text);
    return text;
}

void QivExportLineObject::Clear() {
    Words.clear();
    TextWidth = 0;
    SpaceWidth = 0;
}
