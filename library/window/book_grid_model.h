#pragma once
// The book grid's model: one row per listed book in view order (none when the list is empty),
// one column per grid column; cell texts are computed when the view asks for them.

#include <QAbstractTableModel>

#include <vector>

#include "library/window/grid_logic.h"

class QTableView;
class LibraryBookGrid;

class BookGridModel : public QAbstractTableModel {
public:
    // Owned by the view.
    BookGridModel(const LibraryBookGrid& grid, QTableView& view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list or the columns changed: the view asks again for everything.
    void Reset();

private:
    const LibraryBookGrid& grid_;
    QTableView& view_;
};
