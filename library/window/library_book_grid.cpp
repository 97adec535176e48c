#include "library/window/library_book_grid.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>

#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_grid_model.h"
#include "library/window/book_order.h"
#include "library/window/library_component_host.h"
#include "library/window/tree_history.h"
#include "platform/forms/form.h"
#include "platform/forms/key_codes.h"

namespace {

constexpr uint16_t kVirtualKeyA = 0x41;
constexpr int kWheelNotch = 120;

// Presses on the cells go to the catalogue's own selection rules, not to the view's.
class GridPressFilter : public QObject {
public:
    GridPressFilter(LibraryBookGrid& grid, LibraryComponentHost& host)
        : QObject(grid.DrawGrid1), grid_(grid), host_(host) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = grid_.DrawGrid1->indexAt(mouse->position().toPoint());
        if (!index.isValid()) return true;
        if (mouse->button() == Qt::RightButton || mouse->button() == Qt::MiddleButton) {
            if (event->type() == QEvent::MouseButtonPress)
                grid_.GridOtherButtonPress(index.row() + 1, index.column(), mouse->button() == Qt::MiddleButton);
            return true;
        }
        if (mouse->button() != Qt::LeftButton) return true;
        PressKind kind = PressKind::Plain;
        if (mouse->modifiers() & Qt::ShiftModifier)
            kind = PressKind::Shift;
        else if (mouse->modifiers() & Qt::ControlModifier)
            kind = PressKind::Ctrl;
        const GridColumn& column = grid_.columns[size_t(index.column())];
        grid_.GridPress(index.row() + 1, index.column(), kind, column.id == kMarkColumn);
        grid_.DrawGrid1->setFocus();
        if (event->type() == QEvent::MouseButtonDblClick && column.id != kMarkColumn) host_.OpenSelectedBook();
        return true;
    }

private:
    LibraryBookGrid& grid_;
    LibraryComponentHost& host_;
};

// The view's keys and its viewport's wheel.
class GridInputFilter : public QObject {
public:
    explicit GridInputFilter(LibraryBookGrid& grid) : QObject(grid.DrawGrid1), grid_(grid) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched == grid_.DrawGrid1) {
            const auto& key = *static_cast<QKeyEvent*>(event);
            return grid_.DrawGrid1KeyDown(platform::VirtualKeyOf(key), key.modifiers());
        }
        if (event->type() == QEvent::Wheel && watched == grid_.DrawGrid1->viewport()) {
            Wheel(*static_cast<QWheelEvent*>(event));
            return true;  // handled: the view does not scroll on its own
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Wheel(const QWheelEvent& wheel) {
        // A touchpad reports parts of a notch: they add up to whole ones.
        wheelRest_ += wheel.angleDelta().y();
        const int notches = wheelRest_ / kWheelNotch;
        wheelRest_ -= notches * kWheelNotch;
        if (notches != 0) grid_.DrawGrid1MouseWheel(notches);
    }

    LibraryBookGrid& grid_;
    int wheelRest_ = 0;
};

}  // namespace

LibraryBookGrid::LibraryBookGrid(LibraryComponentHost& host, QivLibrary& library, BookOrder& order)
    : DrawGrid1(new QTableView), host_(host), library_(library), order_(order) {
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->verticalHeader()->setDefaultSectionSize(16);
    DrawGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // The grid's own keys are the arrows, Page Up and Down, Home and End: Tab and Shift+Tab take
    // the focus on to the window's other controls, the current row and the selection as they are.
    DrawGrid1->setTabKeyNavigation(false);
    DrawGrid1->setTextElideMode(Qt::ElideNone);
    DrawGrid1->horizontalHeader()->setSectionsMovable(true);
    DrawGrid1->horizontalHeader()->setHighlightSections(false);
    DrawGrid1->horizontalHeader()->setSortIndicatorShown(true);
    gridModel = new BookGridModel(*this, *DrawGrid1);
    DrawGrid1->setModel(gridModel);
    DrawGrid1->viewport()->installEventFilter(new GridPressFilter(*this, host_));
    // The keyboard navigation moves the view's current cell: the focus and the selection follow
    // that change (never a paint), Shift extending the selection.
    QObject::connect(DrawGrid1->selectionModel(), &QItemSelectionModel::currentChanged, DrawGrid1,
                     [this](const QModelIndex& current) {
                         if (!current.isValid()) return;
                         const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
                         GridPress(current.row() + 1, current.column(), shift ? PressKind::Shift : PressKind::Plain,
                                   false);
                     });
    QHeaderView* header = DrawGrid1->horizontalHeader();
    QObject::connect(header, &QHeaderView::sectionClicked, DrawGrid1,
                     [this](int section) { GridHeadingClick(section); });
    QObject::connect(header, &QHeaderView::sectionMoved, DrawGrid1,
                     [this](int, int from, int to) { GridColumnMoved(from, to); });
    QObject::connect(header, &QHeaderView::sectionResized, DrawGrid1, [this](int section, int, int width) {
        if (size_t(section) < columns.size()) columns[size_t(section)].width = width;
    });
    InstallInputHandlers();
    InstallCellPainter();
}

void LibraryBookGrid::InstallInputHandlers() {
    DrawGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    auto* filter = new GridInputFilter(*this);
    DrawGrid1->installEventFilter(filter);
    DrawGrid1->viewport()->installEventFilter(filter);
}

std::u16string LibraryBookGrid::Text(const std::string& key) const { return host_.Owner().GetText(key); }

bool LibraryBookGrid::GridHasFocus() const { return DrawGrid1->hasFocus(); }

void LibraryBookGrid::FocusGrid() { DrawGrid1->setFocus(); }

void LibraryBookGrid::RepaintGrid() { DrawGrid1->viewport()->update(); }

int32_t LibraryBookGrid::GridRowHeight() const { return DrawGrid1->verticalHeader()->defaultSectionSize(); }

// ---- columns ----------------------------------------------------------------------------------

void LibraryBookGrid::SetUpColumns() {
    const int32_t sortSet = host_.ReadSortSet();
    const int32_t rowHeight = GridRowHeight();
    columns = ::SetUpColumns(LibraryOptions(library_.libraryOptions), sortSet, host_.PersistentSelectionShown(),
                             rowHeight, [this](const std::string& key) { return Text(key); });
    gridModel->Reset();  // the heading takes the new captions
    FitColumnsToHeadings();
    ApplyColumns();
}

void LibraryBookGrid::FitColumnsToHeadings() {
    // The heading's size hint holds the caption, the style's margins and, as the heading shows
    // sort arrows, room for the arrow: a narrower column would cut its caption.
    const QHeaderView* header = DrawGrid1->horizontalHeader();
    for (size_t i = 0; i < columns.size(); i++)
        if (columns[i].id > 0) columns[i].width = std::max(columns[i].width, header->sectionSizeHint(int(i)));
}

void LibraryBookGrid::ApplyColumns() {
    gridModel->Reset();
    QHeaderView* header = DrawGrid1->horizontalHeader();
    for (size_t i = 0; i < columns.size(); i++) {
        header->moveSection(header->visualIndex(int(i)), int(i));  // visual order is the list's order
        DrawGrid1->setColumnWidth(int(i), columns[i].width);
    }
    RefreshBookGrid();
}

void LibraryBookGrid::ApplyCaptions() {
    for (GridColumn& column : columns)
        if (column.id > 0) column.caption = Text(ColumnKey(column.id));
    FitColumnsToHeadings();
    for (size_t i = 0; i < columns.size(); i++) DrawGrid1->setColumnWidth(int(i), columns[i].width);
    if (!columns.empty()) emit gridModel->headerDataChanged(Qt::Horizontal, 0, int(columns.size()) - 1);
}

void LibraryBookGrid::ApplyFont(const QFont& font) {
    DrawGrid1->setFont(font);
    const int rowHeight = DrawGrid1->fontMetrics().height() + 2;
    QHeaderView* rows = DrawGrid1->verticalHeader();
    if (rowHeight == rows->defaultSectionSize()) return;
    // The hidden heading's own minimum (from the same font) would hold the rows higher.
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    // Nor may the heading's minimum widen the mark column beyond row height + 4.
    QHeaderView* heading = DrawGrid1->horizontalHeader();
    heading->setMinimumSectionSize(std::min(heading->minimumSectionSize(), rowHeight + 4));
    SetUpColumns();
}

void LibraryBookGrid::GridHeadingClick(int section) {
    if (size_t(section) >= columns.size()) return;
    const int32_t column = columns[size_t(section)].id;
    if (column <= 0) return;
    if (order_.specialMode != kSortNormal) {
        order_.specialMode = kSortNormal;
        order_.headingColumn = column;
        order_.headingDescending = false;
        host_.SelectFixedNode(kNodeAllBooks);
        return;
    }
    order_.ClickHeading(column);
    host_.CheckSortButtons();
    library_.viewIndex.clear();
    RefreshBookGrid();
}

void LibraryBookGrid::GridColumnMoved(int from, int to) {
    QHeaderView* header = DrawGrid1->horizontalHeader();
    // Keep the view's sections in list order: the list holds the move.
    const QSignalBlocker block(header);
    header->moveSection(to, from);
    MoveColumn(columns, from, to);
    ApplyColumns();
}

// ---- the list and the current book ------------------------------------------------------------

void LibraryBookGrid::RefreshBookGrid() {
    library_.BuildViewIndex();
    gridModel->Reset();
    for (size_t i = 0; i < columns.size(); i++) DrawGrid1->setColumnWidth(int(i), columns[i].width);
    ShowSortIndicator();
    if (library_.focusedBook) ShowGridRow(library_.focusedBook->viewPosition);
    ShowCurrentBook();
}

void LibraryBookGrid::ShowSortIndicator() {
    const SortKey leading = order_.LeadingKey();
    int section = -1;  // no arrow
    for (size_t i = 0; i < columns.size(); i++)
        if (leading.column > 0 && columns[i].id == leading.column) section = int(i);
    DrawGrid1->horizontalHeader()->setSortIndicator(section,
                                                    leading.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void LibraryBookGrid::ShowGridRow(int32_t position) {
    if (position < 0 || position >= gridModel->rowCount()) {
        DrawGrid1->viewport()->update();
        return;
    }
    // The cell in the first visible column, so that the grid does not scroll sideways.
    const QModelIndex index = gridModel->index(position, std::max(0, DrawGrid1->columnAt(0)));
    const int top = DrawGrid1->rowViewportPosition(position);
    const bool inView = top >= 0 && top + DrawGrid1->rowHeight(position) <= DrawGrid1->viewport()->height();
    if (!inView) {
        DrawGrid1->doItemsLayout();  // the scroll range of a list just rebuilt, which the view sets later
        DrawGrid1->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    {
        // The grid's own current cell follows, for the keys to move on from this row; quietly,
        // as the selection is the catalogue's already.
        const QSignalBlocker quiet(DrawGrid1->selectionModel());
        DrawGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    DrawGrid1->viewport()->update();
}

void LibraryBookGrid::ShowCurrentBook() {
    host_.UpdateStatusBar();
    QivLibraryFile* current = library_.focusedBook;
    rememberedRow = current ? current->viewPosition : -1;
    if (QivLibraryIndexItem* entry = host_.SelectedNodeEntry())
        AddTreeHistory(library_.treeHistory, entry, rememberedRow, true);
    host_.ShowInEditPanel(current);
}

void LibraryBookGrid::SelectBook(QivLibraryFile* book) {
    if (!book || !book->displayed) return;
    library_.BuildViewIndex();
    library_.ClearViewSelection();
    book->selected = 1;
    library_.focusedBook = book;
    ShowGridRow(book->viewPosition);
    DrawGrid1->viewport()->repaint();
    ShowCurrentBook();
}

// ---- presses, keys and the wheel --------------------------------------------------------------

void LibraryBookGrid::GridPress(int row, int, PressKind kind, bool onMarkBox) {
    if (row < 1) return;
    if (PressBookRow(library_, row - 1, kind, onMarkBox) && library_.focusedBook)
        ShowGridRow(library_.focusedBook->viewPosition);
    DrawGrid1->viewport()->update();
    ShowCurrentBook();
}

bool LibraryBookGrid::DrawGrid1KeyDown(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) {
    if (virtualKey == kVirtualKeyA && (modifiers & Qt::ControlModifier)) {
        // Every listed book selected; the focused book stays the focused one.
        for (QivLibraryFile* book = library_.firstDisplayed; book; book = book->nextDisplayed) book->selected = 1;
        DrawGrid1->viewport()->update();
        ShowCurrentBook();
        return true;
    }
    return host_.HandleShortcutKey(virtualKey, modifiers);
}

int LibraryBookGrid::TopGridRow() const { return DrawGrid1->verticalScrollBar()->value(); }

void LibraryBookGrid::DrawGrid1MouseWheel(int notches) {
    // One row per notch, as far as the rows go; neither focus nor selection move.
    QScrollBar* bar = DrawGrid1->verticalScrollBar();
    bar->setValue(std::clamp(bar->value() - notches, bar->minimum(), bar->maximum()));
}

void LibraryBookGrid::GridOtherButtonPress(int row, int column, bool middle) {
    if (row < 1 || size_t(row - 1) >= library_.viewIndex.size()) return;
    const LibraryOptions options(library_.libraryOptions);
    const int32_t choice = middle ? options.MiddleMouseAction() : options.RightMouseAction();
    if (choice == 2 || choice == 3) {
        GridPress(row, column, choice == 2 ? PressKind::Ctrl : PressKind::Shift, false);
        return;
    }
    if (choice != 0 && choice != 1) return;
    QivLibraryFile* book = library_.viewIndex[size_t(row - 1)];
    GridPress(row, column, PressKind::Plain, false);
    // The book's entry under the active tree's selected node, else from the top.
    const QivLibraryIndexItem* selected = host_.SelectedNodeEntry();
    void* current = selected ? selected->treeNode : nullptr;
    QivLibraryIndexItem* entry = choice == 0 ? book->FindAuthorSeriesEntry(current) : book->FindCategoryEntry(current);
    if (!entry) entry = choice == 0 ? book->FindAuthorSeriesEntry(nullptr) : book->FindCategoryEntry(nullptr);
    if (!entry || !entry->treeNode) return;
    host_.SelectEntryNode(*entry);
    // The pressed book stays the focused one in the new list.
    if (book->displayed) SelectBook(book);
}
