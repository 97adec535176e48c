// The book grid's cells of right-aligned columns: the text ends 12 pixels before the cell's
// right edge, as the grid has always drawn its numbers; other cells are drawn by the style.

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "library/window/library_book_grid.h"

namespace {

constexpr int kTextMargin = 4;  // on each side of the usable width, which is the cell's less 8
constexpr int kRightGap = 12;   // from the end of a right-aligned text to the cell's edge

class GridCellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        if (!(alignment & Qt::AlignRight)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = cell.text;
        cell.text.clear();  // the style draws the background only
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (text.isEmpty()) return;
        const int width = cell.fontMetrics.horizontalAdvance(text);
        const int usable = std::max(0, cell.rect.width() - 2 * kTextMargin);
        // A text that fits ends 12 pixels before the edge; a shortened one starts 4 pixels in.
        const int left = width <= usable ? cell.rect.right() + 1 - kRightGap - width : cell.rect.left() + kTextMargin;
        const QVariant foreground = index.data(Qt::ForegroundRole);
        painter->save();
        painter->setClipRect(cell.rect);
        painter->setFont(cell.font);
        painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                        : cell.palette.color(QPalette::Text));
        painter->drawText(QRect(left, cell.rect.top(), width, cell.rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }
};

}  // namespace

void LibraryBookGrid::InstallCellPainter() { DrawGrid1->setItemDelegate(new GridCellPainter(DrawGrid1)); }
