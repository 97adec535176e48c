// The library window's side of its edit panel (LibraryEditPanel): the panel's find buttons.

#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

#include "library/window/library_window.h"

namespace {

QivWideString FromEdit(const QLineEdit* edit) { return QivWideString(edit->text().toStdU16String()); }

// The memo's lines as one line: a line break (CR LF in the catalogue) becomes one blank, any
// other control unit goes.
QivWideString AsOneLine(const QString& memo) {
    std::u16string out;
    for (char16_t unit : memo.toStdU16String()) {
        if (unit == u'\r' || unit == u'\n')
            out += u' ';
        else if (unit >= 0x20)
            out += unit;
    }
    return QivWideString(out);
}

}  // namespace

void TAA_Library::SpeedButtonFindAuthorClick() {
    const LibraryEditPanel& panel = parts_.editPanel();
    parts_.search().FindPreset({{LibrarySearchCriteria::kAuthor, AsOneLine(panel.TntMemoAuthor->toPlainText())},
                                {LibrarySearchCriteria::kTitle, FromEdit(panel.TntEditTitle)}});
}

void TAA_Library::SpeedButtonFindSeriesClick() {
    const LibraryEditPanel& panel = parts_.editPanel();
    const QivWideString series =
        DetectionCommands::JoinedSeries(FromEdit(panel.TntEditSeries), FromEdit(panel.TntEditNumber));
    parts_.search().FindPreset({{LibrarySearchCriteria::kSeries, series}});
}
