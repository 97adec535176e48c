#pragma once
// The library window's book grid: one row per listed book in the current order, one column per
// grid column of the current sort set, the heading's arrow on the column the list is ordered by.
// Presses, keys, the wheel and the heading's clicks and moves go to the catalogue's own
// selection and order rules, not to the view's. The window places the view; what the grid needs
// of the window's other components (status bar, edit panel, sort sets, shortcuts, trees, the open
// command) it asks through LibraryComponentHost.

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/window/grid_logic.h"

class BookGridModel;
class LibraryComponentHost;
class QFont;
class QTableView;
class QivLibrary;
class QivLibraryFile;
struct BookOrder;

class LibraryBookGrid {
public:
    // Makes the view and its model; the window puts the view into its layout, which owns it.
    LibraryBookGrid(LibraryComponentHost& host, QivLibrary& library, BookOrder& order);
    LibraryBookGrid(const LibraryBookGrid&) = delete;
    LibraryBookGrid& operator=(const LibraryBookGrid&) = delete;

    bool GridHasFocus() const;
    void FocusGrid();
    // The grid repainted as it stands.
    void RepaintGrid();
    // A row's height in pixels.
    int32_t GridRowHeight() const;
    // The columns made anew from the current sort set (its sort keys read into the order), each
    // at least as wide as its heading, then applied.
    void SetUpColumns();
    // The columns as they stand put into the view, and the list shown again.
    void ApplyColumns();
    // The list put in the current order (its index built anew when it was emptied) and shown,
    // the current book in view and shown.
    void RefreshBookGrid();
    // Brings the row of the listed book at position into view (to the middle when it was out of
    // view) and makes it the view's current row.
    void ShowGridRow(int32_t position);
    // The status bar and the edit panel show the current book, whose row the tree history keeps.
    void ShowCurrentBook();
    // Makes the listed book the current and only selected one, its row in view.
    void SelectBook(QivLibraryFile* book);

    // A press on a cell; row 0 is the heading row.
    void GridPress(int row, int column, PressKind kind, bool onMarkBox);
    void GridHeadingClick(int column);
    void GridColumnMoved(int from, int to);
    // Ctrl+A selects every listed book; the other keys go to the shortcuts. True when the key
    // was Ctrl+A or ran an action.
    bool DrawGrid1KeyDown(uint16_t virtualKey, Qt::KeyboardModifiers modifiers);
    // Wheel notches: the top row moves by one row each, focus and selection stay.
    void DrawGrid1MouseWheel(int notches);
    // A right or middle press on a book row by library option 16 or 17.
    void GridOtherButtonPress(int row, int column, bool middle);
    // The top visible row, 0 for the first book.
    int TopGridRow() const;

    // The font of the cells; a new row height makes the columns anew (the mark column's width
    // follows it).
    void ApplyFont(const QFont& font);
    // The headings in the interface language; the columns keep their places and the widths the
    // user gave them.
    void ApplyCaptions();
    // The text of key in the interface language.
    std::u16string Text(const std::string& key) const;
    const QivLibrary& Library() const { return library_; }

    QTableView* DrawGrid1;
    BookGridModel* gridModel;
    std::vector<GridColumn> columns;
    int32_t rememberedRow = -1;  // the current book's row, kept with the node in the tree history

private:
    // The key, wheel and press handlers over the view and its viewport.
    void InstallInputHandlers();
    // Right-aligned cell texts end 12 pixels before the cell's edge.
    void InstallCellPainter();
    // The heading's arrow on the column the list is ordered by, when it is in the grid.
    void ShowSortIndicator();
    // Widens each column to its heading's text (with room for the sort arrow).
    void FitColumnsToHeadings();

    LibraryComponentHost& host_;
    QivLibrary& library_;
    BookOrder& order_;
};
