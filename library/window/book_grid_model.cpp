/*
 * Feeds the book grid's table view from the library's view index and the grid's column list,
 * holding no book data itself. Row r is viewIndex[r] and column c is grid_.columns[c], so both
 * must stay in step with what the view was last told. After either changes, Reset has to run so
 * that the view asks for counts, headings and cells anew. data() answers one role at a time,
 * taking colours and marks from the book's own flags, not from a Qt selection model.
 */
#include "library/window/book_grid_model.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QTableView>

#include "catalogue/library_file.h"
#include "catalogue/catalogue.h"
#include "library/window/library_book_grid.h"

namespace {

QString ToQString(const std::u16string& text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// Odd and even row colours by the kind of the book's collection (own, folder, index, list).
QColor RowColour(int32_t collectionKind, bool oddRow) {
    switch (collectionKind) {
        case 1: return oddRow ? QColor(255, 255, 195) : QColor(244, 244, 182);
        case 2: return oddRow ? QColor(255, 224, 224) : QColor(239, 208, 208);
        case 3: return oddRow ? QColor(221, 255, 231) : QColor(208, 254, 219);
        default: return oddRow ? QColor(255, 255, 255) : QColor(240, 240, 240);
    }
}

}  // namespace

BookGridModel::BookGridModel(const LibraryBookGrid& grid, QTableView& view)
    : QAbstractTableModel(&view), grid_(grid), view_(view) {}

int BookGridModel::rowCount(const QModelIndex& parent) const {
    // In a table no cell has children, so a valid parent gets no rows.
    if (parent.isValid()) return 0;
    return int(grid_.Library().viewIndex.size());
}

int BookGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(grid_.columns.size());
}

QVariant BookGridModel::data(const QModelIndex& index, int role) const {
    const auto& books = grid_.Library().viewIndex;
    // The cast to size_t turns a negative column into a huge number, so this one test covers both
    // ends of the range.
    if (!index.isValid() || size_t(index.column()) >= grid_.columns.size()) return {};
    if (size_t(index.row()) >= books.size()) return {};
    const QivLibraryFile& book = *books[size_t(index.row())];
    const GridColumn& column = grid_.columns[size_t(index.column())];
    // Row 0 of the model is grid row 1 and so takes the odd colour.
    const bool oddRow = (index.row() + 1) % 2 == 1;  // grid rows count from the heading row
    switch (role) {
        case Qt::DisplayRole: {
            if (column.id == kMarkColumn) return {};
            const auto localised = [this](const std::string& key) { return grid_.Text(key); };
            const QFontMetrics metrics(view_.font());
            const auto width = [&metrics](const std::u16string& t) { return metrics.horizontalAdvance(ToQString(t)); };
            // Eight pixels of the column's width are held back from the text; a column narrower
            // than that gives 0, not a negative width.
            const int usable = std::max(0, view_.columnWidth(index.column()) - 8);
            return ToQString(ElideCellText(CellText(book, column.id, localised), usable, width));
        }
        case Qt::CheckStateRole:
            // The mark column shows its state through this role and has no display text; other
            // columns return nothing, so they get no check box.
            if (column.id != kMarkColumn) return {};
            return book.persistentSelection ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return int((IsRightAligned(column.id) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            // Selected rows take the palette's highlight in place of the collection colour, in the
            // inactive shade while the view lacks focus.
            if (book.selected) return view_.palette().brush(view_.hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
            return QBrush(RowColour(book.CollectionKind(), oddRow));
        case Qt::ForegroundRole:
            if (book.selected && view_.hasFocus()) return view_.palette().brush(QPalette::HighlightedText);
            return view_.palette().brush(QPalette::WindowText);
        default: return {};
    }
}

QVariant BookGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (size_t(section) >= grid_.columns.size()) return {};
    return ToQString(grid_.columns[size_t(section)].caption);
}

void BookGridModel::Reset() {
    beginResetModel();
    endResetModel();
}
