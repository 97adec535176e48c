/*
 * Runs the modal window in which each action and profile gets up to two key codes. EditShortcuts
 * copies the tables and the profiles' codes into the form, shows it, and writes them back after
 * OK. In between, a grid hands key and mouse presses to the form, which changes one code in the
 * copies, repaints that grid and looks for repeats to enable or disable OK. The models hold no
 * cell data: DrawCell paints from the copies. Drawing and editing both turn a grid row into an
 * action number through RowEntry, so they agree on the row order.
 */
#include "options/shortcut_editor.h"

#include "common/base/primitives.h"
#include "common/records/property_record.h"
#include "platform/forms/key_codes.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

namespace {

// English, then Russian. The position is the action number, which also indexes readerCopy and
// forms the text key: entry 6, "Page Down", is TA_6. Moving a line would put a name beside another
// action's keys.
constexpr const char16_t* kReaderNames[kReaderActionCount][2] = {
    {u"Auto Scroll Start/Stop", u"Автопрокрутка: пуск/стоп"},
    {u"Quality / Speed", u"Качество / скорость"},
    {u"Faster to Scroll", u"Прокручивать быстрее"},
    {u"Slower to Scroll", u"Прокручивать медленнее"},
    {u"Full screen", u"Во весь экран"},
    {u"Options", u"Настройки"},
    {u"Page Down", u"Страница вниз"},
    {u"Page Up", u"Страница вверх"},
    {u"Line Down", u"Строка вниз"},
    {u"Line Up", u"Строка вверх"},
    {u"Start Scrolling", u"Начать прокрутку"},
    {u"Stop Scrolling", u"Остановить прокрутку"},
    {u"Next BookMark", u"Следующая закладка"},
    {u"Previous BookMark", u"Предыдущая закладка"},
    {u"Move to the beginning of the text", u"В начало текста"},
    {u"Move by the end of the text", u"В конец текста"},
    {u"Find", u"Найти"},
    {u"Find Next", u"Найти далее"},
    {u"Add Bookmark", u"Добавить закладку"},
    {u"Edit Selected Text", u"Править выделенный текст"},
    {u"Save the Book", u"Сохранить книгу"},
    {u"Open Library", u"Открыть библиотеку"},
    {u"Open Bookmarks / Chapters", u"Открыть закладки / главы"},
    {u"Move to Percent", u"Перейти к проценту"},
    {u"Show/Hide ToolBar", u"Показать/скрыть панель инструментов"},
    {u"Copy", u"Копировать"},
    {u"Close Application", u"Закрыть программу"},
    {u"Minimize Application", u"Свернуть программу"},
    {u"Minimize Application to Tray", u"Свернуть программу в область уведомлений"},
    {u"Increase font size", u"Увеличить шрифт"},
    {u"Decrease font size", u"Уменьшить шрифт"},
    {u"Speech Dictionary", u"Словарь произношения"},
    {u"Back", u"Назад"},
    {u"Append", u"Добавить к скопированному"},
};

// Positions are action numbers here too, not grid rows: "Save All" is action 29 but stands in row
// 3, because libraryOrder decides where an action is shown.
constexpr const char16_t* kLibraryNames[kLibraryActionCount][2] = {
    {u"Import the Book from the File", u"Импорт книги из файла"},
    {u"Import text from the Clipboard", u"Импорт текста из буфера обмена"},
    {u"Read the Book", u"Читать книгу"},
    {u"Edit the Books Info", u"Изменить сведения о книгах"},
    {u"Detect Author and Title", u"Определить автора и название"},
    {u"Detect Author Surname", u"Определить фамилию автора"},
    {u"Reset Surname", u"Сбросить фамилию"},
    {u"Set Percent at 0%", u"Прочитано на 0%"},
    {u"Set Percent at 100%", u"Прочитано на 100%"},
    {u"Rename the Books", u"Переименовать книги"},
    {u"Repack the Books", u"Перепаковать книги"},
    {u"Delete the Books", u"Удалить книги"},
    {u"Find the Books", u"Найти книги"},
    {u"Previous Tree Node", u"Предыдущий узел дерева"},
    {u"Persistent selection", u"Постоянное выделение"},
    {u"Persistent selection - Select", u"Постоянное выделение - выделить"},
    {u"Persistent selection - Deselect", u"Постоянное выделение - снять"},
    {u"Persistent selection - Invert", u"Постоянное выделение - обратить"},
    {u"Apply sort mode 1", u"Сортировка 1"},
    {u"Apply sort mode 2", u"Сортировка 2"},
    {u"Apply sort mode 3", u"Сортировка 3"},
    {u"Options", u"Настройки"},
    {u"Export the Books", u"Экспорт книг"},
    {u"Copy the Books", u"Копировать книги"},
    {u"Export the Books to WAV/MP3 Files", u"Экспорт книг в файлы WAV/MP3"},
    {u"Category", u"Категория"},
    {u"Authors", u"Авторы"},
    {u"Others", u"Прочее"},
    {u"Save the Book", u"Сохранить книгу"},
    {u"Save All", u"Сохранить все"},
    {u"Close Library", u"Закрыть библиотеку"},
    {u"Close Application", u"Закрыть программу"},
    {u"Change Case", u"Изменить регистр"},
    {u"Export Image Sequence", u"Экспорт последовательности изображений"},
    {u"Connect External Library", u"Подключить внешнюю библиотеку"},
    {u"Disconnect External Library", u"Отключить внешнюю библиотеку"},
    {u"Connect External Database", u"Подключить внешнюю базу данных"},
    {u"Disconnect External Database", u"Отключить внешнюю базу данных"},
    {u"Export List of the Books to Database", u"Экспорт списка книг в базу данных"},
    {u"Copy the Books from the External Library to Main Library", u"Копировать книги из внешней библиотеки в основную"},
    {u"Find Differences Between the Main Library and External Collection",
     u"Найти различия основной библиотеки и внешней коллекции"},
    {u"Find Duplicates Between the Main Library and External Collection",
     u"Найти дубликаты основной библиотеки и внешней коллекции"},
    {u"Copy the Books from the Collection", u"Копировать книги из коллекции"},
    {u"Export List of the Books to Database from the Collection", u"Экспорт списка книг коллекции в базу данных"},
    {u"Export List of the Books to HTML", u"Экспорт списка книг в HTML"},
    {u"Export List of the Books to HTML from the Collection", u"Экспорт списка книг коллекции в HTML"},
    {u"Simple Search", u"Простой поиск"},
    {u"Select New Duplicates", u"Дубликаты, кроме последнего импорта"},
    {u"Select Old Duplicates", u"Дубликаты, кроме первого импорта"},
    {u"Export the Original Book", u"Экспорт исходной книги"},
};

// Key, English, Russian. The keys Label1 and Label2 must equal those labels' object names, since
// SetTexts looks their texts up by object name.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Keyboard ShortCuts", u"Клавиатурные сокращения"},
    {"TextProfile", u"Profile - ", u"Профиль - "},
    {"TabSheet1", u"Reader", u"Чтение"},
    {"TabSheet2", u"Library", u"Библиотека"},
    {"Label1", u"Left Mouse Button select the cell", u"Левая кнопка мыши выбирает ячейку"},
    {"Label2", u"Right Mouse Button clear the cell", u"Правая кнопка мыши очищает ячейку"},
    {"Button1", u"OK", u"ОК"},
    {"Button2", u"Cancel", u"Отмена"},
};

constexpr int kRowHeight = 18;
// The widths in ScaleGrids are given for this DPI, at which they apply unchanged.
constexpr int kDesignDpi = 96;

// The Library grid's rows: (after, new) insertions after action 0, then the rest appended.
constexpr std::pair<int, int> kLibraryInsertions[] = {
    {0, 1},   {1, 2},   {2, 29},  {29, 30}, {30, 31}, {31, 3},  {3, 32},  {32, 4},  {4, 5},   {5, 6},
    {6, 7},   {7, 8},   {8, 9},   {9, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16},
    {16, 17}, {17, 18}, {18, 19}, {19, 20}, {20, 21}, {21, 23}, {23, 42}, {42, 38}, {38, 43}, {43, 44},
    {44, 45}, {45, 22}, {22, 24}, {24, 33}, {43, 34}, {34, 35}, {35, 39}, {39, 36}, {36, 37}, {37, 40},
    {40, 41}, {41, 25}, {25, 26}, {26, 27}, {27, 28},
};

// Negative, zero or positive as the sort needs. Both codes are widened to int first, so the
// difference stays within -65535 to 65535 and cannot wrap.
int CompareCodes(void*, const void* a, const void* b) {
    return int(*static_cast<const uint16_t*>(a)) - int(*static_cast<const uint16_t*>(b));
}

// True when two of the non-zero codes are equal, found by sorting them.
bool HasRepeat(std::vector<uint16_t*> codes) {
    // Collects pointers to the codes, leaving out zeros: 0 means an empty cell, and many cells may
    // be empty at once.
    QivSort sort;
    for (uint16_t* code : codes)
        if (*code != 0)
            sort.entries.push_back(code);
    if (sort.Count() < 2)
        return false;
    // Sorting brings equal codes together, so comparing neighbours is enough: 65, 83, 65 becomes
    // 65, 65, 83 and the first pair matches.
    MergeSortPointers(sort, &CompareCodes, nullptr);
    for (size_t i = 1; i < sort.entries.size(); ++i)
        if (CompareCodes(nullptr, sort.entries[i - 1], sort.entries[i]) == 0)
            return true;
    return false;
}

QString Text(const platform::Form& form, const std::string& key) {
    return QString::fromStdU16String(form.GetText(key));
}

}  // namespace

// The grids' rows and columns; the editor draws every cell itself.
class ShortcutGridModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A table has no child rows, so a valid parent gets 0, as Qt expects of a flat model.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    // Empty for every role, because CellDelegate paints the cells without asking the model.
    QVariant data(const QModelIndex&, int) const override { return {}; }
    // Column 0 names the action: never the current cell.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.column() == 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // The reset makes the attached grid drop its selection and current cell and ask for the row
    // count again.
    void SetRows(int rows) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }

private:
    // Stays 0 until FormShow, so the grids are empty while the window is being built.
    int rows_ = 0;
};

namespace {

// Paints a cell by calling back into the form. The base paint is not called, so no style
// background or selection is drawn under or over it.
class CellDelegate final : public QStyledItemDelegate {
public:
    CellDelegate(QObject* parent, const TAA_ShortCuts& form, int page)
        : QStyledItemDelegate(parent), form_(form), page_(page) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // This is the grid's current cell, whether or not the grid has the keyboard focus; other
        // selected cells are not highlighted.
        const bool focused = view && view->currentIndex() == index;
        form_.DrawCell(page_, index.column(), index.row(), option.rect, *painter, focused);
    }

private:
    // A reference is enough: the delegate is a child of its grid, which belongs to the form
    // through Qt's parent chain.
    const TAA_ShortCuts& form_;
    int page_;
};

}  // namespace

// Stores each name under TA_ or TB_ plus the action number. DrawCell builds the same keys when
// painting, so the prefixes must change in both places together.
void SetShortcutEditorTexts(platform::FormTexts& texts) {
    for (int i = 0; i < kReaderActionCount; ++i) {
        texts.Set(platform::kEnglish, "TA_" + std::to_string(i), kReaderNames[i][0]);
        texts.Set(platform::kRussian, "TA_" + std::to_string(i), kReaderNames[i][1]);
    }
    for (int i = 0; i < kLibraryActionCount; ++i) {
        texts.Set(platform::kEnglish, "TB_" + std::to_string(i), kLibraryNames[i][0]);
        texts.Set(platform::kRussian, "TB_" + std::to_string(i), kLibraryNames[i][1]);
    }
    texts.Set(kTexts);
}

ShortcutGrid::ShortcutGrid(QWidget* parent, std::function<void(QKeyEvent&)> keyDown,
                           std::function<void(QMouseEvent&)> mouseDown)
    : QTableView(parent), keyDown_(std::move(keyDown)), mouseDown_(std::move(mouseDown)) {}

// The handler runs first, while the current cell is still the one the key was meant for; the base
// class may then move it, as with an arrow key. The accept has to come last because the base class
// ignores keys it has no use for, which would send them on to the dialog.
void ShortcutGrid::keyPressEvent(QKeyEvent* event) {
    keyDown_(*event);
    QTableView::keyPressEvent(event);
    event->accept();
}

// Every press reaches the handler, but a right press stops there, so clearing a cell leaves the
// current cell and the selection where they were.
void ShortcutGrid::mousePressEvent(QMouseEvent* event) {
    mouseDown_(*event);
    if (event->button() != Qt::RightButton)
        QTableView::mousePressEvent(event);
}

// Builds the controls and the fixed row orders once. Row counts wait for FormShow, since the
// number of profiles is known only when EditShortcuts has filled the copies.
TAA_ShortCuts::TAA_ShortCuts() {
    setObjectName(QStringLiteral("TAA_ShortCuts"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Has to precede SetTexts at the end of the constructor, which reads these texts back.
    SetShortcutEditorTexts(Texts());
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    readerModel_ = new ShortcutGridModel(this);
    libraryModel_ = new ShortcutGridModel(this);
    // Makes one tab page with its grid. The page number is captured by value because the handlers
    // run long after this lambda has returned.
    const auto makeGrid = [this](int page, ShortcutGridModel* model, const char* sheetName, const char* gridName) {
        auto* sheet = new QWidget(PageControl1);
        sheet->setObjectName(QString::fromLatin1(sheetName));
        auto* grid = new ShortcutGrid(
            sheet, [this, page](QKeyEvent& e) { GridKeyDown(page, e); }, [this, page](QMouseEvent& e) { GridMouseDown(page, e); });
        grid->setObjectName(QString::fromLatin1(gridName));
        grid->setModel(model);
        // Each grid gets its own delegate, which carries the page number. The grid is passed as
        // parent because setItemDelegate does not take ownership.
        grid->setItemDelegate(new CellDelegate(grid, *this, page));
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Showing the bar at all times keeps the space beside the columns the same on both pages,
        // whatever their row counts.
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(grid);
        // The title stays empty until SetTexts fills it in by tab position.
        PageControl1->addTab(sheet, QString());
        return std::pair{sheet, grid};
    };
    // The order of these two calls fixes the tab positions, which must match the page numbers 0
    // and 1 used by the handlers, SetTexts and EditShortcuts.
    std::tie(TabSheet1, DrawGrid1) = makeGrid(0, readerModel_, "TabSheet1", "DrawGrid1");
    std::tie(TabSheet2, DrawGrid2) = makeGrid(1, libraryModel_, "TabSheet2", "DrawGrid2");
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Neither is the default or the cancel button: Enter and Escape are keys of the grids.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    // The buttons just set the modal result. Copying back is left to EditShortcuts, after
    // ShowModal returns.
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    connect(Button2, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });

    auto* labels = new QVBoxLayout;
    labels->addWidget(Label1);
    labels->addWidget(Label2);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(labels, 1);
    bottom->addWidget(Button2);
    bottom->addWidget(Button1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(PageControl1, 1);
    outer->addLayout(bottom);
    // These calls need the grids, labels and buttons made above: ScaleGrids and SetTexts use their
    // pointers.
    BuildRowOrder();
    ScaleGrids();
    SetTexts();
    resize(632, 423);
}

TAA_ShortCuts::~TAA_ShortCuts() = default;

// Multiplies before dividing to keep the integer result close: at 144 DPI the first column is 275
// * 144 / 96 = 412 pixels. A DPI that is not positive falls back to 96.
void TAA_ShortCuts::ScaleGrids() {
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : kDesignDpi;
    for (ShortcutGrid* grid : {DrawGrid1, DrawGrid2}) {
        grid->setColumnWidth(0, 275 * dpi / kDesignDpi);
        grid->setColumnWidth(1, 150 * dpi / kDesignDpi);
        grid->setColumnWidth(2, 150 * dpi / kDesignDpi);
        // The columns add up to 575, so 25 units at 96 DPI remain for the scroll bar and the
        // frame.
        grid->setMinimumWidth(600 * dpi / kDesignDpi);
    }
}

// Sets up the row-to-action lists that RowEntry reads. The library starts from action 0, and each
// pair names an earlier placed action to stand after, giving 0, 1, 2, 29, 30, 31, 3 and so on.
// {43, 34} comes after {43, 44}, so 34 slips in between those two.
void TAA_ShortCuts::BuildRowOrder() {
    libraryOrder.Clear();
    new QivCustomOrderItem(&libraryOrder, -1, 0);
    for (const auto& [after, number] : kLibraryInsertions)
        new QivCustomOrderItem(&libraryOrder, after, number);
    libraryOrder.Rebuild(kLibraryActionCount);
    libraryOrder.BuildIndex();
    // The reader list has no insertions, so its rows simply follow the action numbers.
    readerOrder.Clear();
    readerOrder.Rebuild(kReaderActionCount);
    readerOrder.BuildIndex();
}

void TAA_ShortCuts::SetTexts() {
    SetCaption(GetText("TextCaption"));
    PageControl1->setTabText(0, Text(*this, "TabSheet1"));
    PageControl1->setTabText(1, Text(*this, "TabSheet2"));
    // Both entries are labels, which is what makes the cast valid; any other kind of widget must
    // not be added to this list.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2})
        static_cast<QLabel*>(w)->setText(Text(*this, w->objectName().toStdString()));
    Button1->setText(Text(*this, "Button1"));
    Button2->setText(Text(*this, "Button2"));
}

// Action names are looked up while painting, so a repaint is enough to change them; the captions
// held by widgets have to be set again.
void TAA_ShortCuts::ApplyLanguage() {
    SetTexts();
    DrawGrid1->viewport()->update();
    DrawGrid2->viewport()->update();
}

void TAA_ShortCuts::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    FormShow();
}

// Needs profileCount and the copies to be filled already. With 10 profiles the Reader grid gets 34
// + 10 = 44 rows. The check sets the OK button for the codes as loaded, before any edit.
void TAA_ShortCuts::FormShow() {
    readerModel_->SetRows(kReaderActionCount + profileCount);
    libraryModel_->SetRows(kLibraryActionCount);
    CheckDuplicates();
}

// Rows beyond the index come back unchanged, which is how profile rows work: Reader row 36 gives
// 36, meaning profile 2. A negative row also comes back as it is, so callers test for it.
int TAA_ShortCuts::RowEntry(int page, int row) const {
    const QivCustomOrder& order = page == 0 ? readerOrder : libraryOrder;
    if (row >= 0 && size_t(row) < order.index.size())
        return order.index[size_t(row)]->number;
    return row;
}

// Reader row 36, column 2 reads profileShortcuts[2].second. A result of 0 may mean an empty half,
// the name column or a row with no entry.
uint16_t TAA_ShortCuts::CodeAt(int page, int row, int column) const {
    const int entry = RowEntry(page, row);
    if (entry < 0 || (column != 1 && column != 2))
        return 0;
    const ShortcutEntry* e = nullptr;
    if (page != 0)
        e = entry < kLibraryActionCount ? &libraryCopy[size_t(entry)] : nullptr;
    else if (entry < kReaderActionCount)
        e = &readerCopy[size_t(entry)];
    else if (entry - kReaderActionCount < profileCount && size_t(entry - kReaderActionCount) < profileShortcuts.size())
        e = &profileShortcuts[size_t(entry - kReaderActionCount)];
    return e ? (column == 1 ? e->first : e->second) : 0;
}

// Uses the same mapping as CodeAt, and the two must stay in step or a key would be stored in one
// cell and drawn in another. It neither repaints nor checks for repeats; the grid handlers do both
// afterwards.
void TAA_ShortCuts::SetCode(int page, int row, int column, uint16_t code) {
    const int entry = RowEntry(page, row);
    if (entry < 0 || (column != 1 && column != 2))
        return;
    ShortcutEntry* e = nullptr;
    if (page != 0)
        e = entry < kLibraryActionCount ? &libraryCopy[size_t(entry)] : nullptr;
    else if (entry < kReaderActionCount)
        e = &readerCopy[size_t(entry)];
    else if (entry - kReaderActionCount < profileCount && size_t(entry - kReaderActionCount) < profileShortcuts.size())
        e = &profileShortcuts[size_t(entry - kReaderActionCount)];
    if (e)
        (column == 1 ? e->first : e->second) = code;
}

// Counts both halves of each entry, so one code in both cells of a single row already clashes.
// Call it with a non-zero code, as 0 would count the empty halves.
bool TAA_ShortCuts::Clashes(int page, uint16_t code) const {
    int found = 0;
    const auto count = [&](const ShortcutEntry& e) {
        found += (e.first == code) + (e.second == code);
    };
    if (page == 0) {
        for (const ShortcutEntry& e : readerCopy)
            count(e);
        // Profiles share the reader's set. Two finds already settle the answer, so the loop can
        // stop there.
        for (size_t i = 0; i < profileShortcuts.size() && found < 2; ++i)
            count(profileShortcuts[i]);
    } else {
        for (const ShortcutEntry& e : libraryCopy)
            count(e);
    }
    return found != 1;
}

// Gathers pointers to both halves of every entry; they are used at once, before the vectors can
// change size. The reader and library sets are checked apart, so the same code may serve in both,
// and the library is skipped when the reader set already has a repeat.
void TAA_ShortCuts::CheckDuplicates() {
    std::vector<uint16_t*> reader;
    for (ShortcutEntry& e : readerCopy)
        reader.insert(reader.end(), {&e.first, &e.second});
    for (ShortcutEntry& e : profileShortcuts)
        reader.insert(reader.end(), {&e.first, &e.second});
    bool ok = !HasRepeat(reader);
    if (ok) {
        std::vector<uint16_t*> library;
        for (ShortcutEntry& e : libraryCopy)
            library.insert(library.end(), {&e.first, &e.second});
        ok = !HasRepeat(library);
    }
    Button1->setEnabled(ok);
}

// Works out colours, text and left offset first, then fills and writes once at the end. Column 0
// shows the name, columns 1 and 2 the codes.
void TAA_ShortCuts::DrawCell(int page, int column, int row, const QRect& rect, QPainter& painter, bool focused) const {
    const int rows = page == 0 ? kReaderActionCount + profileCount : kLibraryActionCount;
    if (column < 0 || column > 2 || row < 0 || row >= rows)
        return;
    // Pairs with the restore at the end; a return added between them would leave the clip set for
    // the next cell. The clip keeps long text out of neighbouring cells.
    painter.save();
    painter.setClipRect(rect);
    const int width = rect.width();
    const QFontMetrics metrics(painter.font());
    QColor back = Qt::white, fore = Qt::black;
    QString text;
    // The left margin, kept when the text is too wide to be aligned.
    int x = 5;
    if (column == 0) {
        back = palette().color(QPalette::Button);
        fore = palette().color(QPalette::WindowText);
        const int entry = RowEntry(page, row);
        // Only the Reader page has profile rows, numbered from 34 up.
        const bool profile = page == 0 && entry >= kReaderActionCount;
        if (profile) {
            const size_t n = size_t(entry - kReaderActionCount);
            const QivOpt* node = n < profileNodes.size() ? profileNodes[n] : nullptr;
            text = Text(*this, "TextProfile") +
                   (node ? QString::fromStdU16String(std::u16string(QivWideString::FromAnsiString(node->GetTextAnsi()).View()))
                         : QString());
        } else {
            text = Text(*this, (page == 0 ? "TA_" : "TB_") + std::to_string(entry));
            // Right-aligns with a 5 pixel margin: in a 275 pixel column, text 100 wide starts at
            // 170 and ends at 270.
            const int w = metrics.horizontalAdvance(text);
            if (w < width - 10)
                x = width - 10 - w + 5;
        }
    } else {
        const uint16_t code = CodeAt(page, row, column);
        // Zero is ruled out first, so empty cells turn grey and never count as clashing.
        const bool clash = code != 0 && Clashes(page, code);
        if (code == 0) {
            back = QColor(128, 128, 128);
        } else {
            text = platform::ShortcutText(code);
            if (clash) {
                back = QColor(255, 0, 0);
                fore = Qt::white;
            }
            // Centres the code: in a 150 pixel column, text 60 wide starts at (140 - 60) / 2 + 5 =
            // 45, with 45 left on the right.
            const int w = metrics.horizontalAdvance(text);
            if (w < width - 10)
                x = (width - 10 - w) / 2 + 5;
        }
        // Comes after the clash colours because it replaces the background; a clashing code in the
        // current cell shows red in its text instead.
        if (focused) {
            back = palette().color(QPalette::Highlight);
            fore = clash ? QColor(255, 0, 0) : QColor(Qt::white);
        }
    }
    painter.fillRect(rect, back);
    if (!text.isEmpty()) {
        painter.setPen(fore);
        // drawText takes the baseline, so the ascent is added to put the top of the text 2 pixels
        // below the cell's edge.
        painter.drawText(QPoint(rect.left() + x, rect.top() + 2 + metrics.ascent()), text);
    }
    painter.restore();
}

// Records the key in the current cell and does nothing without a current shortcut cell.
void TAA_ShortCuts::GridKeyDown(int page, QKeyEvent& event) {
    const QModelIndex current = Grid(page)->currentIndex();
    if (!current.isValid() || (current.column() != 1 && current.column() != 2) || current.row() < 0)
        return;
    // A key without a code is dropped and the cell keeps its old one, so clearing is left to the
    // right click.
    uint16_t code = platform::ShortcutCodeOf(event);
    if (code == 0)
        return;
    // A modifier key pressed alone counts as held, so Ctrl alone shows as Ctrl.
    if (event.key() == Qt::Key_Control)
        code |= platform::kShortcutCtrlBit;
    else if (event.key() == Qt::Key_Shift)
        code |= platform::kShortcutShiftBit;
    else if (event.key() == Qt::Key_Alt)
        code |= platform::kShortcutAltBit;
    // A repeated code is stored all the same; the user sees it in red and can settle it by
    // changing either cell.
    SetCode(page, current.row(), current.column(), code);
    // The whole grid is repainted because the change can make a cell elsewhere start or stop
    // clashing.
    Grid(page)->viewport()->update();
    CheckDuplicates();
}

void TAA_ShortCuts::GridMouseDown(int page, QMouseEvent& event) {
    if (event.button() != Qt::RightButton)
        return;
    // Takes the cell under the pointer, which need not be the current one.
    const QModelIndex cell = Grid(page)->indexAt(event.position().toPoint());
    if (!cell.isValid() || (cell.column() != 1 && cell.column() != 2))
        return;
    SetCode(page, cell.row(), cell.column(), 0);
    Grid(page)->viewport()->update();
    CheckDuplicates();
}

// The editor can be used again for later calls: everything it needs is loaded here and the profile
// data is emptied at the end. The profiles must stay in the store while the window is open, since
// the editor holds plain pointers to them.
bool EditShortcuts(TAA_ShortCuts& editor, int page, ShortcutTables& tables, QivOpt& profiles) {
    editor.readerCopy = tables.reader;
    editor.libraryCopy = tables.library;
    editor.profileNodes.clear();
    editor.profileShortcuts.clear();
    for (QivOpt* p = profiles.FirstChild(); p; p = profiles.NextChild(p)) {
        // The two vectors grow together, so index i means the same profile in both; DrawCell and
        // the write-back below rely on it.
        editor.profileNodes.push_back(p);
        const QivOpt* first = p->FindChild(129);
        const QivOpt* second = p->FindChild(130);
        // A missing child reads as 0, an empty cell. The cast keeps the low 16 bits of the stored
        // int.
        editor.profileShortcuts.push_back({first ? uint16_t(first->GetInt()) : uint16_t(0),
                                           second ? uint16_t(second->GetInt()) : uint16_t(0)});
    }
    // Must be set before ShowModal, as FormShow sizes the Reader grid from it.
    editor.profileCount = int(editor.profileNodes.size());
    editor.PageControl1->setCurrentIndex(page == 1 ? 1 : 0);
    const bool ok = editor.ShowModal() == platform::ModalResult::Ok;
    // Any other result skips the write-back, so the caller's tables and profiles keep their
    // values.
    if (ok) {
        tables.reader = editor.readerCopy;
        tables.library = editor.libraryCopy;
        for (size_t i = 0; i < editor.profileNodes.size(); ++i) {
            QivOpt& p = *editor.profileNodes[i];
            for (const auto& [id, code] : {std::pair{129u, editor.profileShortcuts[i].first},
                                           std::pair{130u, editor.profileShortcuts[i].second}}) {
                // A zero code is stored as the absence of the child. If there was none, FindChild
                // gives null and the delete does nothing.
                if (code != 0)
                    p.SetChildInt(id, code);
                else
                    delete p.FindChild(id);
            }
        }
    }
    // Drops the node pointers, so the editor does not keep them after the call, when the store may
    // change.
    editor.profileCount = 0;
    editor.profileNodes.clear();
    editor.profileShortcuts.clear();
    return ok;
}
