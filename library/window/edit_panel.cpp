// The library window's side of its edit panel (LibraryEditPanel): the current book shown with
// the tree history kept up to date, and the panel's find buttons.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <string>

#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "library/window/tree_history.h"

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

void TAA_Library::ShowCurrentBook() {
    sortAndSelection_.UpdateStatusBar();
    if (holdFlag) return;
    QivLibraryFile* current = library.focusedBook;
    rememberedRow = current ? current->viewPosition : -1;
    if (QivLibraryIndexItem* entry = treePages_.SelectedNodeEntry())
        AddTreeHistory(library.treeHistory, entry, rememberedRow, true);
    editPanel_.Show(current);
}

void TAA_Library::FocusGrid() { DrawGrid1->setFocus(); }

void TAA_Library::SpeedButtonFindAuthorClick() {
    search_.FindPreset({{LibrarySearchCriteria::kAuthor, AsOneLine(editPanel_.TntMemoAuthor->toPlainText())},
                        {LibrarySearchCriteria::kTitle, FromEdit(editPanel_.TntEditTitle)}});
}

void TAA_Library::SpeedButtonFindSeriesClick() {
    const QivWideString series =
        DetectionCommands::JoinedSeries(FromEdit(editPanel_.TntEditSeries), FromEdit(editPanel_.TntEditNumber));
    search_.FindPreset({{LibrarySearchCriteria::kSeries, series}});
}
