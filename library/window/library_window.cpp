/*
 * Builds the catalogue window, turns its layout and selection into stored values and back, and
 * steers its showing and closing. The constructor nests the trees, grid, edit panel and preview in
 * two splitters, then fills the trees and names everything. Values and ApplyValues are
 * counterparts: place, splitter sizes, sort order and tree selection go out through one and return
 * through the other. A showing stops the main window's reading timer, renews texts and lists, and
 * posts a message that refreshes the grid; a closing starts that timer again, unless a long job
 * keeps the window open.
 */
#include "library/window/library_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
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

}  // namespace

// The three pointers take the addresses of members constructed later, which is allowed as long as
// nothing is called through them before those members exist.
TAA_Library::TAA_Library(QWidget* owner)
    : platform::Form(owner),
      mainWindow(&noMainWindow_),
      detection(&ownDetection_),
      optionsDialog(&noOptionsDialog_) {
    // The components' host is made by now, with the list builder's services the program may
    // replace.
    listServices = &components_.ownListServices();
    setObjectName("TAA_Library");
    // Closing the library never ends the program, also while the main window is in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Both languages are stored under the same key, so a later change of language needs only new
    // lookups. The tables must be in before ApplyLanguage below asks for their texts.
    const auto setTexts = [this](const char* key, const char16_t* english, const char16_t* russian) {
        Texts().Set(platform::kEnglish, key, english);
        Texts().Set(platform::kRussian, key, russian);
    };
    for (const KeyText& t : kTexts) setTexts(t.key, t.english, t.russian);
    for (const LibraryTreeNodes::FixedNode& n : LibraryTreeNodes::FixedNodes()) setTexts(n.key, n.english, n.russian);
    for (const LibraryColumn& c : kLibraryColumns) setTexts(c.key, c.caption, c.russian);
    // The minimum size is that of a 96 dots-per-inch screen, scaled to this one.
    const int dpi = logicalDpiX();
    // Multiplying before dividing keeps the integer result exact enough: at 96 dpi the minimum is
    // 640 by 460, at 120 dpi 800 by 575, at 144 dpi 960 by 690.
    setMinimumSize(dpi * 640 / 96, dpi * 460 / 96);
    resize(std::max(values_.width, minimumWidth()), std::max(values_.height, minimumHeight()));

    // At the right the grid over the edit panel, and below a splitter the preview box.
    auto* panelUp = new QWidget;
    auto* upLayout = new QVBoxLayout(panelUp);
    upLayout->setContentsMargins(0, 0, 0, 0);
    upLayout->setSpacing(0);
    upLayout->addWidget(grid_.DrawGrid1, 1);
    upLayout->addWidget(&components_.editPanel().Panel());
    Splitter2 = new QSplitter(Qt::Vertical);
    Splitter2->setObjectName("Splitter2");
    Splitter2->addWidget(panelUp);
    Splitter2->addWidget(&components_.preview().Box());
    // Only the upper part has a stretch factor, so extra window height goes to the grid and the
    // preview keeps its own.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setChildrenCollapsible(false);

    // The order of insertion matters: Values reads the tree width as size 0 here and the preview
    // height as size 1 of Splitter2.
    splitter_ = new QSplitter;
    splitter_->setObjectName("Splitter1");
    splitter_->addWidget(treePages_.TntPageControl);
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
    components_.outsideCollections().UpdateDisconnectItems();
    InstallInputHandlers();

    UseBookOrder(library, order);
    treeNodes_.Build();
    {
        // The window opens on "All books".
        const QSignalBlocker quiet(treePages_.TntPageControl);
        // With its signals blocked, the page control cannot set off the handling of a page change
        // while the window is still being built.
        treePages_.TntPageControl->setCurrentWidget(treePages_.TntTreeViewOther);
    }
    // Comes after the trees are built, because it also names their fixed nodes. Called from a
    // constructor, the virtual call reaches this class's version, not one of a derived class.
    ApplyLanguage();
    grid_.SetUpColumns();
    // bulk has been given no value by the initialisers or the lines above, so nothing before this
    // call may go through the host's Bulk().
    InitComponentServices();
}

TAA_Library::~TAA_Library() {
    // Hidden while the grid's columns still exist: hiding asks the grid's heading for its texts.
    hide();
    // library is declared before the components and so outlives them; without this, its own
    // destruction could still reach a preview that is gone.
    library.previewBookRemoved = nullptr;
}

// Starts from the values last applied, so a field not measured below keeps what it was given.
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
    // Maximised is tested first: a window that is both maximised and minimised is stored as 2, not
    // 1.
    v.windowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    v.placementStored = 1;
    // A window never shown has no panel sizes of its own yet: it keeps those it was given.
    if (testAttribute(Qt::WA_WState_Created)) {
        v.panelLeftWidth = splitter_->sizes().value(0, v.panelLeftWidth);
        v.previewHeight = Splitter2->sizes().value(1, v.previewHeight);
    }
    components_.sortAndSelection().GetTreeSelection(v.treeKind, v.treeFirst, v.treeSecond);
    v.sortButton = components_.sortAndSelection().currentSortSet;
    v.sortColumn = order.headingColumn;
    v.sortDescending = order.headingDescending ? 1 : 0;
    return v;
}

// The bounds are set before the splitters, whose sizes are worked out from the new width and
// height. With a width of 1000 and a stored panel of 250 the split is 250 and 750; a panel wider
// than the window leaves 0 for the grid, not a negative size.
void TAA_Library::ApplyValues(const LibraryWindowValues& values) {
    values_ = values;
    PlaceWindow(values);
    splitter_->setSizes({values.panelLeftWidth, std::max(0, width() - values.panelLeftWidth)});
    // A stored height below the box's minimum is raised to it first, so that the upper part is not
    // given room the preview will take.
    const int previewHeight = std::max(values.previewHeight, components_.preview().Box().minimumHeight());
    Splitter2->setSizes({std::max(0, Splitter2->height() - previewHeight), previewHeight});
    // Stored values may lie outside the three sort sets: -1 becomes 0 and 7 becomes 2. The buttons
    // are checked further down, once the set and the heading order are both in place.
    components_.sortAndSelection().currentSortSet = std::clamp(values.sortButton, 0, 2);
    order.headingColumn = values.sortColumn;
    order.headingDescending = values.sortDescending != 0;
    components_.sortAndSelection().CheckSortButtons();
    components_.sortAndSelection().RestoreSavedTreeSelection(values.treeKind, values.treeFirst, values.treeSecond);
}

void TAA_Library::OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    if (message == kMsgLibraryRefresh)
        grid_.RefreshBookGrid();
    else
        platform::Form::OnMessage(message, wParam, lParam);
}

void TAA_Library::ApplyLanguage() {
    platform::Form::ApplyLanguage();
    ApplyTexts();
    grid_.ApplyCaptions();
}

// Runs on a change of language and again at each show event. The tab numbers follow the order of
// the pages: categories, authors, others.
void TAA_Library::ApplyTexts() {
    frame_.ApplyFrameTexts();
    components_.editPanel().ApplyTexts();
    QTabWidget& pages = *treePages_.TntPageControl;
    pages.setTabText(0, ToQString(GetText("Sheet_1")));
    pages.setTabText(1, ToQString(GetText("Sheet_2")));
    pages.setTabText(2, ToQString(GetText("Sheet_3")));
    treeNodes_.NameFixedNodes([this](const char* key) { return GetText(key); });
}

// Qt may also send a show event when a minimised window is restored, so each step here has to bear
// being repeated.
void TAA_Library::showEvent(QShowEvent* event) {
    components_.opening().storedLast = nullptr;
    mainWindow->StopReadingTimer();
    ApplyTexts();
    // Every showing opens the two trees' roots again, however the user left them.
    for (NodeKind kind : {kNodeCategories, kNodeAuthors})
        static_cast<QTreeWidgetItem*>(FixedEntry(kind).treeNode)->setExpanded(true);
    library.readingSpeed = mainWindow->CharactersPerSecond();
    ApplyVisualOptions();
    grid_.SetUpColumns();
    // Emptied before the selected node is listed again, so no entries of the previous showing
    // remain in the view.
    library.viewIndex.clear();
    RefreshCurrentTreeNode();
    // Posted, not called: the refresh reaches OnMessage after this event has returned, when the
    // window's showing has been dealt with.
    PostMessage(kMsgLibraryRefresh);
    components_.preview().Timer().start();
    components_.shortcuts().ApplyMenuShortcuts();
    components_.outsideCollections().BuildRecentMenus();
    shownFlag = 1;
    platform::Form::showEvent(event);
}

// The long job is tested before anything is changed, so a held close leaves the timer, the preview
// and shownFlag as they were.
void TAA_Library::closeEvent(QCloseEvent* event) {
    if (components_.LongJobRunning()) {  // closes once the job has ended
        event->ignore();
        return;
    }
    // The close query, which never refuses, then the close.
    components_.opening().storedLast = nullptr;
    shownFlag = 0;
    components_.preview().EndShowing();
    components_.sortAndSelection().SaveColumnWidths();
    mainWindow->StartReadingTimer();
    platform::Form::closeEvent(event);
    // The base class may still refuse the event, so the main window's button is released only
    // after its answer.
    if (event->isAccepted()) mainWindow->ReleaseLibraryButton();
}
