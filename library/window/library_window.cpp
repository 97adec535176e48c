#include "library/window/library_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "common/files/file_system.h"
#include "common/text/wide_text.h"
#include "library/window/book_grid_model.h"
#include "library/window/tree_history.h"
#include "platform/forms/message_box.h"
#include "platform/language.h"
#include "platform/ui_thread.h"

namespace {

struct KeyText {
    const char* key;
    const char16_t* english;
    const char16_t* russian;
};

constexpr KeyText kTexts[] = {
    {"TextCaption", u"Library", u"Библиотека"},
    {"Sheet_1", u"Categories", u"Категории"},
    {"Sheet_2", u"Authors", u"Авторы"},
    {"Sheet_3", u"Others", u"Прочее"},
    {"Searching", u"Search", u"Поиск"},
    {"Find01", u"File - ", u"Файл - "},
    {"Find02", u"Time left - ", u"Осталось - "},
    {"Text09", u"Error during file search", u"Ошибка при поиске по файлам"},
    {"Text01", u"Search of the author of the book", u"Поиск автора книги"},
    {"FileCorrupted", u"Corrupted", u"Повреждена"},
    {"FileNotBook", u"Not text", u"Не текст"},
    {"FileOriginal", u"Yes", u"Да"},
    {"Text06", u"Select the destination directory", u"Выберите папку назначения"},
    {"TextNoBookSelected", u"No book is selected. Choose a book in the list first.",
     u"Книга не выбрана. Сначала выберите книгу в списке."},
};

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// Presses on the grid's cells go to the window's own selection rules, not to the view's.
class GridPressFilter : public QObject {
public:
    explicit GridPressFilter(TAA_Library& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = window_.DrawGrid1->indexAt(mouse->position().toPoint());
        if (!index.isValid()) return true;
        if (mouse->button() == Qt::RightButton || mouse->button() == Qt::MiddleButton) {
            if (event->type() == QEvent::MouseButtonPress)
                window_.GridOtherButtonPress(index.row() + 1, index.column(), mouse->button() == Qt::MiddleButton);
            return true;
        }
        if (mouse->button() != Qt::LeftButton) return true;
        PressKind kind = PressKind::Plain;
        if (mouse->modifiers() & Qt::ShiftModifier)
            kind = PressKind::Shift;
        else if (mouse->modifiers() & Qt::ControlModifier)
            kind = PressKind::Ctrl;
        const GridColumn& column = window_.columns[size_t(index.column())];
        window_.GridPress(index.row() + 1, index.column(), kind, column.id == kMarkColumn);
        window_.DrawGrid1->setFocus();
        if (event->type() == QEvent::MouseButtonDblClick && column.id != kMarkColumn) window_.opening().ToolButtonOpenClick();
        return true;
    }

private:
    TAA_Library& window_;
};

}  // namespace

TAA_Library::TAA_Library(QWidget* owner)
    : platform::Form(owner),
      mainWindow(&noMainWindow_),
      detection(&ownDetection_),
      listServices(&ownServices_),
      TntTreeViewCategory(new QTreeWidget),
      TntTreeViewAuthor(new QTreeWidget),
      TntTreeViewOther(new QTreeWidget),
      optionsDialog(&noOptionsDialog_) {
    setObjectName("TAA_Library");
    // Closing the library never ends the program, also while the main window is in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    const auto setTexts = [this](const char* key, const char16_t* english, const char16_t* russian) {
        Texts().Set(platform::kEnglish, key, english);
        Texts().Set(platform::kRussian, key, russian);
    };
    for (const KeyText& t : kTexts) setTexts(t.key, t.english, t.russian);
    for (const LibraryTreeNodes::FixedNode& n : LibraryTreeNodes::FixedNodes()) setTexts(n.key, n.english, n.russian);
    for (const LibraryColumn& c : kLibraryColumns) setTexts(c.key, c.caption, c.russian);
    // The minimum size is that of a 96 dots-per-inch screen, scaled to this one.
    const int dpi = logicalDpiX();
    setMinimumSize(dpi * 640 / 96, dpi * 460 / 96);
    resize(std::max(values_.width, minimumWidth()), std::max(values_.height, minimumHeight()));

    TntPageControl = new QTabWidget;
    TntPageControl->setTabPosition(QTabWidget::West);
    for (QTreeWidget* tree : {TntTreeViewCategory, TntTreeViewAuthor, TntTreeViewOther}) {
        tree->setHeaderHidden(true);
        tree->installEventFilter(this);  // the enter event
        TntPageControl->addTab(tree, QString());
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* node) { TntTreeViewOtherChange(node); });
    }
    connect(TntTreeViewCategory, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { if (auto* e = NodeEntry(node)) e->expanded = 1; });
    connect(TntTreeViewCategory, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* node) { if (auto* e = NodeEntry(node)) e->expanded = 0; });
    connect(TntPageControl, &QTabWidget::currentChanged, this, [this] { RefreshCurrentTreeNode(); });

    DrawGrid1 = new QTableView;
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->verticalHeader()->setDefaultSectionSize(16);
    DrawGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    DrawGrid1->setTextElideMode(Qt::ElideNone);
    DrawGrid1->horizontalHeader()->setSectionsMovable(true);
    DrawGrid1->horizontalHeader()->setHighlightSections(false);
    DrawGrid1->horizontalHeader()->setSortIndicatorShown(true);
    gridModel = new BookGridModel(*this, *DrawGrid1);
    DrawGrid1->setModel(gridModel);
    DrawGrid1->viewport()->installEventFilter(new GridPressFilter(*this));
    // The grid's keyboard navigation moves its current cell: the focus and the selection follow
    // that change (never a paint), Shift extending the selection.
    connect(DrawGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
                GridPress(current.row() + 1, current.column(), shift ? PressKind::Shift : PressKind::Plain, false);
            });
    connect(DrawGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { GridHeadingClick(section); });
    connect(DrawGrid1->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { GridColumnMoved(from, to); });
    connect(DrawGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        if (size_t(section) < columns.size()) columns[size_t(section)].width = width;
    });

    // At the right the grid over the edit panel, and below a splitter the preview box.
    auto* panelUp = new QWidget;
    auto* upLayout = new QVBoxLayout(panelUp);
    upLayout->setContentsMargins(0, 0, 0, 0);
    upLayout->setSpacing(0);
    upLayout->addWidget(DrawGrid1, 1);
    upLayout->addWidget(&editPanel_.Panel());
    Splitter2 = new QSplitter(Qt::Vertical);
    Splitter2->setObjectName("Splitter2");
    Splitter2->addWidget(panelUp);
    Splitter2->addWidget(&preview_.Box());
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setChildrenCollapsible(false);

    splitter_ = new QSplitter;
    splitter_->setObjectName("Splitter1");
    splitter_->addWidget(TntPageControl);
    splitter_->addWidget(Splitter2);
    splitter_->setStretchFactor(1, 1);  // a wider window widens the grid
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({values_.panelLeftWidth, values_.width - values_.panelLeftWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(frame_.BuildMainMenu());
    layout->addWidget(frame_.BuildToolBar());
    layout->addWidget(splitter_, 1);
    layout->addWidget(frame_.BuildStatusBar());
    frame_.ShowFirstSortAndSelectionState();
    outside_.UpdateDisconnectItems();
    InstallInputHandlers();
    InstallCellPainter();

    UseBookOrder(library, order);
    treeNodes_.Build();
    {
        // The window opens on "All books".
        const QSignalBlocker quiet(TntPageControl);
        TntPageControl->setCurrentWidget(TntTreeViewOther);
    }
    ApplyLanguage();
    SetUpColumns();
    InitPartServices();
}

QivWideString TAA_Library::ChooseExistingFolder() {
    const QivWideString chosen = bulk->ChooseFolder(GetText("Text06"));
    if (chosen.IsEmpty() || !IsExistingFolder(chosen)) return {};
    std::u16string folder(chosen.View());
    if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    return QivWideString(folder);
}

QivLibraryCollection* TAA_Library::PickCollection(int captionNumber, uint32_t kindMask) {
    QivWideString name;
    if (!mountDialogs->PickCollection(captionNumber, kindMask, name)) return nullptr;
    platform::ProcessPendingMessages();
    for (QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->kind >= 0 && c->kind < 32 && (kindMask >> c->kind & 1) && c->name.View() == name.View()) return c;
    return nullptr;
}

TAA_Library::~TAA_Library() {
    // Hidden while the grid's columns still exist: hiding asks the grid's heading for its texts.
    hide();
    library.previewBookRemoved = nullptr;
}

void TAA_Library::TntTreeViewOtherChange(QTreeWidgetItem* node) {
    if (!node || closingMark != 0 || LongJobRunning()) return;
    QivLibraryIndexItem* entry = NodeEntry(node);
    const int32_t hierarchy = LibraryOptions(library.libraryOptions).AuthorHierarchy();
    order.specialMode = kSortNormal;
    if (entry) AddTreeHistory(library.treeHistory, entry, 0, false);
    if (entry && entry->number == kNodeFound && listServices->ContentSearchWanted()) {
        search_.SearchFoundBooks();
        return;
    }
    order.specialMode = BuildBookList(library, entry, hierarchy, *listServices);
    RefreshBookGrid();
}

void TAA_Library::SelectFixedNode(NodeKind kind) {
    if (LongJobRunning()) return;
    auto* node = static_cast<QTreeWidgetItem*>(FixedEntry(kind).treeNode);
    QTreeWidget* tree = node->treeWidget();
    if (TntPageControl->currentWidget() == tree) {
        SelectTreeNode(node);
        return;
    }
    // A page change re-selects its tree's current node: with the node made current first (quietly),
    // the list is built once, not a second time by SelectTreeNode.
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(node);
    }
    TntPageControl->setCurrentWidget(tree);
}

QTreeWidget* TAA_Library::ActiveTreeView() const {
    switch (TntPageControl->currentIndex()) {
        case 0: return TntTreeViewCategory;
        case 1: return TntTreeViewAuthor;
        case 2: return TntTreeViewOther;
        default: return nullptr;
    }
}

void TAA_Library::SelectTreeNode(QTreeWidgetItem* node) {
    if (LongJobRunning()) return;
    QTreeWidget* tree = node->treeWidget();
    if (tree->currentItem() == node) {
        TntTreeViewOtherChange(node);  // selected already: the list is built again
        return;
    }
    tree->setCurrentItem(node);
}

void TAA_Library::RefreshCurrentTreeNode() {
    QTreeWidget* tree = ActiveTreeView();
    if (!tree) return;
    if (tree->currentItem())
        SelectTreeNode(tree->currentItem());
    else
        SelectFixedNode(kNodeAllBooks);
}

void TAA_Library::SetUpColumns() {
    sortAndSelection_.ReadSortSet();
    const int32_t rowHeight = GridRowHeight();
    columns = ::SetUpColumns(LibraryOptions(library.libraryOptions), sortAndSelection_.currentSortSet,
                             PersistentSelectionShown(),
                             rowHeight, [this](const std::string& key) { return GetText(key); });
    gridModel->Reset();  // the heading takes the new captions
    FitColumnsToHeadings();
    ApplyColumns();
}

void TAA_Library::FitColumnsToHeadings() {
    // The heading's size hint holds the caption, the style's margins and, as the heading shows
    // sort arrows, room for the arrow: a narrower column would cut its caption.
    const QHeaderView* header = DrawGrid1->horizontalHeader();
    for (size_t i = 0; i < columns.size(); i++)
        if (columns[i].id > 0) columns[i].width = std::max(columns[i].width, header->sectionSizeHint(int(i)));
}

void TAA_Library::ApplyColumns() {
    gridModel->Reset();
    QHeaderView* header = DrawGrid1->horizontalHeader();
    for (size_t i = 0; i < columns.size(); i++) {
        header->moveSection(header->visualIndex(int(i)), int(i));  // visual order is the list's order
        DrawGrid1->setColumnWidth(int(i), columns[i].width);
    }
    RefreshBookGrid();
}

void TAA_Library::RefreshBookGrid() {
    library.BuildViewIndex();
    gridModel->Reset();
    for (size_t i = 0; i < columns.size(); i++) DrawGrid1->setColumnWidth(int(i), columns[i].width);
    ShowSortIndicator();
    if (library.focusedBook) ShowGridRow(library.focusedBook->viewPosition);
    ShowCurrentBook();
}

void TAA_Library::ShowSortIndicator() {
    const SortKey leading = order.LeadingKey();
    int section = -1;  // no arrow
    for (size_t i = 0; i < columns.size(); i++)
        if (leading.column > 0 && columns[i].id == leading.column) section = int(i);
    DrawGrid1->horizontalHeader()->setSortIndicator(section,
                                                    leading.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TAA_Library::ShowGridRow(int32_t position) {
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

void TAA_Library::SelectBook(QivLibraryFile* book) {
    if (!book || !book->displayed) return;
    library.BuildViewIndex();
    library.ClearViewSelection();
    book->selected = 1;
    library.focusedBook = book;
    ShowGridRow(book->viewPosition);
    DrawGrid1->viewport()->repaint();
    ShowCurrentBook();
}

void TAA_Library::GridPress(int row, int, PressKind kind, bool onMarkBox) {
    if (row < 1) return;
    if (PressBookRow(library, row - 1, kind, onMarkBox) && library.focusedBook)
        ShowGridRow(library.focusedBook->viewPosition);
    DrawGrid1->viewport()->update();
    ShowCurrentBook();
}

void TAA_Library::GridHeadingClick(int section) {
    if (size_t(section) >= columns.size()) return;
    const int32_t column = columns[size_t(section)].id;
    if (column <= 0) return;
    if (order.specialMode != kSortNormal) {
        order.specialMode = kSortNormal;
        order.headingColumn = column;
        order.headingDescending = false;
        SelectFixedNode(kNodeAllBooks);
        return;
    }
    order.ClickHeading(column);
    sortAndSelection_.CheckSortButtons();
    library.viewIndex.clear();
    RefreshBookGrid();
}

void TAA_Library::GridColumnMoved(int from, int to) {
    QHeaderView* header = DrawGrid1->horizontalHeader();
    // Keep the view's sections in list order: the list holds the move.
    const QSignalBlocker block(header);
    header->moveSection(to, from);
    MoveColumn(columns, from, to);
    ApplyColumns();
}

LibraryWindowValues TAA_Library::Values() const {
    LibraryWindowValues v = values_;
    // The place of the window as it stands: its normal bounds also while maximised.
    const QRect bounds = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
    v.left = bounds.x();
    v.top = bounds.y();
    v.width = bounds.width();
    v.height = bounds.height();
    v.minWidth = minimumWidth();
    v.minHeight = minimumHeight();
    v.windowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    v.placementStored = 1;
    // A window never shown has no panel sizes of its own yet: it keeps those it was given.
    if (testAttribute(Qt::WA_WState_Created)) {
        v.panelLeftWidth = splitter_->sizes().value(0, v.panelLeftWidth);
        v.previewHeight = Splitter2->sizes().value(1, v.previewHeight);
    }
    sortAndSelection_.GetTreeSelection(v.treeKind, v.treeFirst, v.treeSecond);
    v.sortButton = sortAndSelection_.currentSortSet;
    v.sortColumn = order.headingColumn;
    v.sortDescending = order.headingDescending ? 1 : 0;
    return v;
}

void TAA_Library::ApplyValues(const LibraryWindowValues& values) {
    values_ = values;
    PlaceWindow(values);
    splitter_->setSizes({values.panelLeftWidth, std::max(0, width() - values.panelLeftWidth)});
    const int previewHeight = std::max(values.previewHeight, preview_.Box().minimumHeight());
    Splitter2->setSizes({std::max(0, Splitter2->height() - previewHeight), previewHeight});
    sortAndSelection_.currentSortSet = std::clamp(values.sortButton, 0, 2);
    order.headingColumn = values.sortColumn;
    order.headingDescending = values.sortDescending != 0;
    sortAndSelection_.CheckSortButtons();
    sortAndSelection_.RestoreSavedTreeSelection(values.treeKind, values.treeFirst, values.treeSecond);
}

void TAA_Library::OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    if (message == kMsgLibraryRefresh)
        RefreshBookGrid();
    else
        platform::Form::OnMessage(message, wParam, lParam);
}

void TAA_Library::ApplyLanguage() {
    platform::Form::ApplyLanguage();
    ApplyTexts();
    // The columns keep their places and the widths the user gave them; only the headings change.
    for (GridColumn& column : columns)
        if (column.id > 0) column.caption = GetText(ColumnKey(column.id));
    FitColumnsToHeadings();
    for (size_t i = 0; i < columns.size(); i++) DrawGrid1->setColumnWidth(int(i), columns[i].width);
    if (!columns.empty()) emit gridModel->headerDataChanged(Qt::Horizontal, 0, int(columns.size()) - 1);
}

void TAA_Library::ApplyTexts() {
    frame_.ApplyFrameTexts();
    editPanel_.ApplyTexts();
    TntPageControl->setTabText(0, ToQString(GetText("Sheet_1")));
    TntPageControl->setTabText(1, ToQString(GetText("Sheet_2")));
    TntPageControl->setTabText(2, ToQString(GetText("Sheet_3")));
    treeNodes_.NameFixedNodes([this](const char* key) { return GetText(key); });
}

void TAA_Library::showEvent(QShowEvent* event) {
    preview_.BeginShowing();
    opening_.storedLast = nullptr;
    mainWindow->StopReadingTimer();
    ApplyTexts();
    // Every showing opens the two trees' roots again, however the user left them.
    for (NodeKind kind : {kNodeCategories, kNodeAuthors})
        static_cast<QTreeWidgetItem*>(FixedEntry(kind).treeNode)->setExpanded(true);
    library.readingSpeed = mainWindow->CharactersPerSecond();
    ApplyVisualOptions();
    SetUpColumns();
    library.viewIndex.clear();
    RefreshCurrentTreeNode();
    PostMessage(kMsgLibraryRefresh);
    preview_.Timer().start();
    shortcuts_.ApplyMenuShortcuts();
    outside_.BuildRecentMenus();
    shownFlag = 1;
    platform::Form::showEvent(event);
}

void TAA_Library::closeEvent(QCloseEvent* event) {
    if (LongJobRunning()) {  // closes once the job has ended
        event->ignore();
        return;
    }
    // The close query, which never refuses, then the close.
    opening_.storedLast = nullptr;
    shownFlag = 0;
    preview_.EndShowing();
    sortAndSelection_.SaveColumnWidths();
    mainWindow->StartReadingTimer();
    platform::Form::closeEvent(event);
    if (event->isAccepted()) mainWindow->ReleaseLibraryButton();
}
