/*
 * Shows the library options on seven pages chosen by a tree and edits them in WorkOptions, a
 * private copy. Load fills the copy and the controls; TreeViewChange then points CurrentSet at the
 * column, sort or language set of the chosen page. The list buttons and the colour and font
 * choices change WorkOptions at once, while the edits, check boxes and radio groups are read back
 * by FormCloseQuery after the window closes. Edit copies WorkOptions to the caller after OK alone.
 * CurrentSet and LanguageSet point into WorkOptions, so they must be dropped before its content is
 * replaced.
 */
#include "library/dialogs/library_options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "import/language_names.h"
#include "catalogue/library_options.h"
#include "platform/gfx/system_colors.h"

namespace {

using Opt = LibraryOptions;

// The controls find their words by these keys. Radio items use the group's key, "_" and the
// button's number, and the two mouse groups share Mouse_0 to Mouse_3; a new item therefore needs a
// row with the next number and a higher count in its MakeRadioGroup call.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Library Options", u"Настройки библиотеки"},
    {"TreeLang", u"Languages", u"Языки"},
    {"TreeSet1", u"Set 1", u"Набор 1"},
    {"TreeSet2", u"Set 2", u"Набор 2"},
    {"TreeSet3", u"Set 3", u"Набор 3"},
    {"TreeSetColumns", u"Columns", u"Столбцы"},
    {"TreeSetSort", u"Sort", u"Сортировка"},
    {"TreeExport", u"File Options", u"Имена файлов"},
    {"TreeVisual", u"Visual Options", u"Внешний вид"},
    {"TreeOptions", u"Options", u"Параметры"},
    {"TreeImportOpt", u"Import Options", u"Параметры импорта"},
    {"ListA_Caption", u"Available columns", u"Доступные столбцы"},
    {"ListB_Caption", u"Selected columns", u"Выбранные столбцы"},
    {"ListC_Caption", u"Available languages", u"Доступные языки"},
    {"ListD_Caption", u"Selected languages", u"Выбранные языки"},
    {"Reverse", u"Reverse", u"Обратно"},
    {"TextYes", u"Yes", u"Да"},
    {"CopyLangTitle", u"Copy Languages", u"Копировать языки"},
    {"CopyLangFilter", u"Language files (*.lng)|*.lng", u"Языковые файлы (*.lng)|*.lng"},
    {"BitBtnOK", u"OK", u"OK"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnAdd", u"Add >", u"Добавить >"},
    {"BitBtnRemove", u"< Remove", u"< Убрать"},
    {"BitBtnUp", u"Up", u"Вверх"},
    {"BitBtnDown", u"Down", u"Вниз"},
    {"BitBtn1", u"Reverse", u"Обратный порядок"},
    {"BitBtnLangPlus", u"Add language files...", u"Добавить языковые файлы..."},
    {"GroupFilename", u"Filename Format", u"Формат имён файлов"},
    {"GroupBook", u"Book Filename", u"Имя файла книги"},
    {"GroupExport", u"Export Filename", u"Имя файла экспорта"},
    {"LabelFormat", u"Format", u"Формат"},
    {"LabelLength", u"Maximum Length", u"Наибольшая длина"},
    {"LabelTranslit", u"Transliterate file names", u"Транслитерировать имена файлов"},
    {"LabelSpace", u"Instead space use _", u"Вместо пробела «_»"},
    {"Legend", u"%A - Author    %C - Category    %F - Full Series    %N - Number\n"
               u"%T - Title    %O - Original filename    %S - Sub Series    %L - Language\n"
               u"*F\" - \" keeps the text in quotation marks only when the field is not empty.\n"
               u"A backslash \\ starts a folder.",
     u"%A - Автор    %C - Категория    %F - Полная серия    %N - Номер\n"
     u"%T - Название    %O - Исходное имя файла    %S - Часть серии    %L - Язык\n"
     u"*F\" - \" оставляет текст в кавычках, только когда поле не пусто.\n"
     u"Обратная косая черта \\ начинает папку."},
    {"Examples", u"Examples:\n%A - %T - %F\n%A - %T*F\" - \"%F\n%A\\%A - %T - %F",
     u"Примеры:\n%A - %T - %F\n%A - %T*F\" - \"%F\n%A\\%A - %T - %F"},
    {"GroupFont", u"Library font", u"Шрифт библиотеки"},
    {"LabelFontColor", u"Text colour", u"Цвет текста"},
    {"GroupColors", u"Tree Colors", u"Цвета деревьев"},
    {"LabelColorCat", u"Categories", u"Категории"},
    {"LabelColorAuthor", u"Authors", u"Авторы"},
    {"LabelColorOther", u"Others", u"Прочее"},
    {"Button2", u"Default", u"По умолчанию"},
    {"GroupTrans", u"Transactions", u"Транзакции"},
    {"RadioButtonTransA", u"Full transactions\nSlow books update\nPower failure does not cause damage of books",
     u"Полные транзакции\nМедленное обновление книг\nСбой питания не повреждает книги"},
    {"RadioButtonTransB", u"Disabled transactions\nFast books update\nPower failure may to cause damage of books",
     u"Транзакции отключены\nБыстрое обновление книг\nСбой питания может повредить книги"},
    {"BitBtnShortCuts", u"ShortCuts", u"Горячие клавиши"},
    {"RadioGroupAuthor", u"Author Tree", u"Дерево авторов"},
    {"RadioGroupAuthor_0", u"Author - Series", u"Автор - Серия"},
    {"RadioGroupAuthor_1", u"Alphabet - Author - Series", u"Алфавит - Автор - Серия"},
    {"RadioGroupComboBox", u"Drop-down Lists", u"Выпадающие списки"},
    {"RadioGroupComboBox_0", u"Alphabet", u"По алфавиту"},
    {"RadioGroupComboBox_1", u"Hierarchy", u"Иерархия"},
    {"RadioGroupPreview", u"Preview Delay", u"Задержка просмотра"},
    {"RadioGroupPreview_0", u"Instant", u"Сразу"},
    {"RadioGroupPreview_1", u"0.5 Second", u"0,5 секунды"},
    {"RadioGroupPreview_2", u"1 Second", u"1 секунда"},
    {"RadioGroupPreview_3", u"2 Second", u"2 секунды"},
    {"RadioGroupPreview_4", u"5 Sec", u"5 секунд"},
    {"RadioGroupPreview_5", u"Never", u"Никогда"},
    {"RadioGroupAuthorFormat", u"Author Name", u"Имя автора"},
    {"RadioGroupAuthorFormat_0", u"SURNAME Name", u"ФАМИЛИЯ Имя"},
    {"RadioGroupAuthorFormat_1", u"SURNAME, Name", u"ФАМИЛИЯ, Имя"},
    {"RadioGroupAuthorFormat_2", u"Surname Name", u"Фамилия Имя"},
    {"RadioGroupAuthorFormat_3", u"Surname, Name", u"Фамилия, Имя"},
    {"RadioGroupAuthorFormat_4", u"Capitalize", u"С прописной"},
    {"RadioGroupAuthorFormat_5", u"Do not change", u"Не менять"},
    {"RadioGroupRightMouse", u"Right Mouse Button", u"Правая кнопка мыши"},
    {"RadioGroupMiddleMouse", u"Middle Mouse Button", u"Средняя кнопка мыши"},
    {"Mouse_0", u"Move to Author", u"Перейти к автору"},
    {"Mouse_1", u"Move to Category", u"Перейти к категории"},
    {"Mouse_2", u"Ctrl + Left Mouse Button", u"Ctrl + левая кнопка"},
    {"Mouse_3", u"Shift + Left Mouse Button", u"Shift + левая кнопка"},
    {"RadioGroupStorePreview", u"Store Preview in Index", u"Хранить просмотр в индексе"},
    {"RadioGroupStorePreview_0", u"No", u"Нет"},
    {"RadioGroupStorePreview_1", u"16 Lines", u"16 строк"},
    {"GroupImport", u"Import Options", u"Параметры импорта"},
    {"LabelSpellSize", u"Number of characters for language detecting", u"Число символов для определения языка"},
    {"LabelMaxParagSize", u"Maximum paragraph size", u"Наибольший размер абзаца"},
    {"LabelImageWidthMin", u"Minimum image width", u"Наименьшая ширина картинки"},
    {"LabelImageHeightMin", u"Minimum image height", u"Наименьшая высота картинки"},
    {"CheckBoxSaveOrig", u"Save the original book inside .IBK file", u"Сохранять исходную книгу внутри файла .IBK"},
    {"LabelCompression", u"Default compression", u"Сжатие по умолчанию"},
    {"Compression_0", u"0 - Uncompressed", u"0 - Без сжатия"},
    {"Compression_9", u"9 - Best", u"9 - Наилучшее"},
    {"RadioGroupOffice", u"Prefer to use for import", u"Для импорта использовать"},
    {"RadioGroupOffice_0", u"Microsoft Office", u"Microsoft Office"},
    {"RadioGroupOffice_1", u"Open Office", u"Open Office"},
    {"RadioGroupClipboard", u"Monitor Clipboard", u"Следить за буфером обмена"},
    {"RadioGroupClipboard_0", u"Disable", u"Выключено"},
    {"RadioGroupClipboard_1", u"Automatical Import", u"Автоматический импорт"},
    {"RadioGroupClipboard_2", u"Automatical Import+Activate", u"Автоматический импорт и активация"},
};

// The values are page indexes of PageControl, so the constructor must add the pages in exactly
// this order.
enum Page { kPageColumns, kPageSort, kPageExport, kPageVisual, kPageOptions, kPageLang, kPageImport };

// The fourteen tree nodes: node i carries the tag 256 + i.
struct TreeNode {
    // A text key and no identity: TreeSetColumns and TreeSetSort occur three times each, so nodes
    // are told apart by their position in kNodes.
    const char* key;
    int parent;  // -1: a root node
    Page page;
    // The ID of the child of WorkOptions that the node's page edits. The column sets use 256 to
    // 258 and the sort sets 259 to 261; these are not the tree tags, though both start at 256.
    uint32_t set;  // 0: none
};
// A node's position is its number, used by parent, kRootOrder, kLanguagesNode and the tags. Node
// 5, for example, is the Sort page of node 0, with set 259 and tag 261. A row put in the middle
// would shift all of these, and the first three rows must stay Set 1 to Set 3, whose keys
// TreeViewChange uses for captions.
constexpr TreeNode kNodes[] = {
    {"TreeSet1", -1, kPageColumns, 256},      {"TreeSet2", -1, kPageColumns, 257},
    {"TreeSet3", -1, kPageColumns, 258},      {"TreeExport", -1, kPageExport, 0},
    {"TreeSetColumns", 0, kPageColumns, 256}, {"TreeSetSort", 0, kPageSort, 259},
    {"TreeSetColumns", 1, kPageColumns, 257}, {"TreeSetSort", 1, kPageSort, 260},
    {"TreeSetColumns", 2, kPageColumns, 258}, {"TreeSetSort", 2, kPageSort, 261},
    {"TreeVisual", -1, kPageVisual, 0},       {"TreeOptions", -1, kPageOptions, 0},
    {"TreeLang", -1, kPageLang, Opt::kIdLanguages},
    {"TreeImportOpt", -1, kPageImport, 0},
};
// The root nodes from top to bottom. BuildOptionTree makes items by way of this list, so a root
// missing here would not appear, nor would its children.
constexpr int kRootOrder[] = {12, 0, 1, 2, 3, 10, 11, 13};
constexpr int kNodeCount = int(std::size(kNodes));
constexpr int kTagBase = 256;
// The node chosen when the tree has no current item yet, as at the first build.
constexpr int kLanguagesNode = 12;

constexpr const char* kSample = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";
// This table, kDefaultTreeColours and the labels in MakeVisualPage share one index: 0 categories,
// 1 authors, 2 others.
constexpr uint32_t kTreeColourIds[3] = {Opt::kIdCategoryTreeColor, Opt::kIdAuthorTreeColor, Opt::kIdOtherTreeColor};
// Red is the lowest byte, as FromQColor packs it: 0xFFE0E0 is red E0, green E0, blue FF, a light
// blue and not a pink.
constexpr int32_t kDefaultTreeColours[3] = {0xE0FFE0, 0xFFE0E0, 0xFFFFFF};

QString Text(const platform::Form& form, const char* key) { return QString::fromStdU16String(form.GetText(key)); }

QColor ToQColor(int32_t value) {
    const platform::Color c = platform::ColorToRGB(TColor(uint32_t(value)));
    return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
}

// Red 255, green 128, blue 0 give 255 + 128 * 256 = 33023, or 0x0080FF. The alpha value is
// dropped.
int32_t FromQColor(const QColor& colour) { return colour.red() | colour.green() << 8 | colour.blue() << 16; }

// The decimal value of the text; fallback when it is no number.
int32_t Number(const QLineEdit& edit, int32_t fallback) {
    // Empty text, letters and values beyond 32 bits all give the fallback. FormCloseQuery passes
    // -1 or 0, which lie below its lower limits, so such text leaves the stored option alone.
    bool ok = false;
    const int value = edit.text().toInt(&ok);
    return ok ? value : fallback;
}

// The text without the characters at or below U+0020 at both ends.
QString TrimControls(const QString& text) {
    // Blanks inside the text stay: "  %A - %T " gives "%A - %T". In a text of blanks alone start
    // reaches end and the result is empty.
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 0x20) start++;
    while (end > start && text[end - 1].unicode() <= 0x20) end--;
    return text.mid(start, end - start);
}

// The list has no parent yet; the layout it is added to gives it one. Sorting stays off, so rows
// keep the order in which they were added, and MoveSelected relies on that.
QTreeWidget* MakeList() {
    auto* list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionsClickable(false);
    QFont arial = list->font();
    arial.setFamily(QStringLiteral("Arial"));
    arial.setPixelSize(11);
    list->setFont(arial);
    return list;
}

// The number means a node tag in the tree, a column number in the column and sort lists, and an
// entry ID in the language lists.
int ItemData(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

// The data of the list's selected items, in list order.
std::vector<int> SelectedData(const QTreeWidget& list) {
    // Returns numbers and not items, because the callers refill the lists, which deletes the
    // items, while the numbers stay good.
    std::vector<int> data;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected()) data.push_back(ItemData(list.topLevelItem(i)));
    return data;
}

// The set's entries that hold a column, in ID order.
std::vector<QivOpt*> ColumnEntries(QivOpt& set) {
    // Entries without a column child or with a negative column are left out. The pointers hold
    // only until an entry is deleted, so RemoveSelected asks for a new list for each column it
    // removes.
    std::vector<QivOpt*> entries;
    for (QivOpt* entry = set.FirstChild(); entry; entry = set.NextChild(entry)) {
        const QivOpt* column = entry->FindChild(Opt::kIdEntryColumn);
        if (column && column->GetInt() >= 0) entries.push_back(entry);
    }
    return entries;
}

// Moving entries exchanges their contents: the column with its reverse flag.
void ExchangeEntries(QivOpt& a, QivOpt& b) {
    // All four values are read before the first write, as each write destroys a value the other
    // entry still needs. The entries keep their IDs, and since a set is read in ID order,
    // exchanging the contents is what changes the places.
    const int32_t columnA = a.GetChildInt(Opt::kIdEntryColumn, 0), columnB = b.GetChildInt(Opt::kIdEntryColumn, 0);
    const uint8_t reverseA = a.GetChildBool(Opt::kIdEntryReverse, 0), reverseB = b.GetChildBool(Opt::kIdEntryReverse, 0);
    a.SetChildInt(Opt::kIdEntryColumn, columnB);
    b.SetChildInt(Opt::kIdEntryColumn, columnA);
    // A missing child means "not reversed", so the flag is removed instead of stored as 0.
    // Deleting the null of an entry that had no flag does nothing.
    const auto setReverse = [](QivOpt& entry, uint8_t reverse) {
        if (reverse)
            entry.SetChildBool(Opt::kIdEntryReverse, 1);
        else
            delete entry.FindChild(Opt::kIdEntryReverse);
    };
    setReverse(a, reverseB);
    setReverse(b, reverseA);
}

// An index that no button carries changes nothing, so an unknown stored value does not pick a
// wrong item.
void Check(QButtonGroup* group, int index) {
    if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

}  // namespace

TAA_Columns::TAA_Columns(LibraryMainWindow& main, QWidget* parent) : Form(parent), main_(main) {
    Texts().Set(kTexts);
    Texts().Set(LanguageNameRows());
    SetPosition(platform::FormPosition::MainFormCenter);
    // FillSetLists looks the captions up as "Column_" and the column's number, so the keys in
    // kLibraryColumns need that form. Both languages are entered here, and a later change of
    // language needs only ApplyLanguage.
    for (const LibraryColumn& column : kLibraryColumns) {
        Texts().Set(platform::kEnglish, column.key, column.caption);
        Texts().Set(platform::kRussian, column.key, column.russian);
    }
    setObjectName(QStringLiteral("TAA_Columns"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    TreeView = new QTreeWidget;
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setFixedWidth(170);
    PageControl = new QStackedWidget;
    // The order of these calls fixes each page's index and must follow the enum Page.
    PageControl->addWidget(MakeColumnsPage());
    PageControl->addWidget(MakeSortPage());
    PageControl->addWidget(MakeExportPage());
    PageControl->addWidget(MakeVisualPage());
    PageControl->addWidget(MakeOptionsPage());
    PageControl->addWidget(MakeLanguagesPage());
    PageControl->addWidget(MakeImportPage());
    BitBtnOK = new QPushButton;
    BitBtnCancel = new QPushButton;
    SetDefaultButton(BitBtnOK);
    SetCancelButton(BitBtnCancel);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    // Connected before the tree has items. BuildOptionTree blocks the signal while it works, so
    // this serves the user's own moves in the tree.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(TreeView, 0, 0);
    layout->addWidget(PageControl, 0, 1, 1, 3);
    layout->setColumnStretch(1, 1);
    layout->addWidget(BitBtnOK, 1, 2);
    layout->addWidget(BitBtnCancel, 1, 3);
    // The tree is still empty here, so ApplyLanguage sets the words and skips the rebuild;
    // FormShow below builds the tree for the first time.
    ApplyLanguage();
    // The dialog shows the empty record's values until its first opening.
    FormShow();
    resize(632, 433);
}

// ---- pages ---------------------------------------------------------------------------------------

QWidget* TAA_Columns::MakeColumnsPage() {
    // The page's title is not in textControls_, because it names the set shown and TreeViewChange
    // writes it.
    GroupBoxColumns = new QGroupBox;
    TntListViewColumnsA = MakeList();
    TntListViewColumnsB = MakeList();
    BitBtnColumnsA = new QPushButton;
    BitBtnColumnsB = new QPushButton;
    BitBtnColumnsUp = new QPushButton;
    BitBtnColumnsDown = new QPushButton;
    // The buttons get no words here: ApplyLanguage goes through textControls_ at the end of the
    // constructor and at each later call. One key may serve several controls, as BitBtnAdd does on
    // three pages.
    textControls_.insert(textControls_.end(), {{BitBtnColumnsA, "BitBtnAdd"},
                                               {BitBtnColumnsB, "BitBtnRemove"},
                                               {BitBtnColumnsUp, "BitBtnUp"},
                                               {BitBtnColumnsDown, "BitBtnDown"}});
    connect(BitBtnColumnsA, &QPushButton::clicked, this, [this] { BitBtnColumnsAClick(); });
    connect(BitBtnColumnsB, &QPushButton::clicked, this, [this] { BitBtnColumnsBClick(); });
    connect(BitBtnColumnsUp, &QPushButton::clicked, this, [this] { BitBtnColumnsUpClick(); });
    connect(BitBtnColumnsDown, &QPushButton::clicked, this, [this] { BitBtnColumnsDownClick(); });
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {BitBtnColumnsA, BitBtnColumnsB, BitBtnColumnsUp, BitBtnColumnsDown})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* box = new QHBoxLayout(GroupBoxColumns);
    box->addWidget(TntListViewColumnsA);
    box->addLayout(buttons);
    box->addWidget(TntListViewColumnsB);
    return GroupBoxColumns;
}

QWidget* TAA_Columns::MakeSortPage() {
    GroupBoxSort = new QGroupBox;
    TntListViewSortA = MakeList();
    TntListViewSortB = MakeList();
    BitBtnSortA = new QPushButton;
    BitBtnSortB = new QPushButton;
    BitBtnSortUp = new QPushButton;
    BitBtnSortDown = new QPushButton;
    // The extra button against the columns page: it inverts the reverse flag of the selected sort
    // keys.
    BitBtn1 = new QPushButton;
    textControls_.insert(textControls_.end(), {{BitBtnSortA, "BitBtnAdd"},
                                               {BitBtnSortB, "BitBtnRemove"},
                                               {BitBtnSortUp, "BitBtnUp"},
                                               {BitBtnSortDown, "BitBtnDown"},
                                               {BitBtn1, "BitBtn1"}});
    connect(BitBtnSortA, &QPushButton::clicked, this, [this] { BitBtnSortAClick(); });
    connect(BitBtnSortB, &QPushButton::clicked, this, [this] { BitBtnSortBClick(); });
    connect(BitBtnSortUp, &QPushButton::clicked, this, [this] { BitBtnSortUpClick(); });
    connect(BitBtnSortDown, &QPushButton::clicked, this, [this] { BitBtnSortDownClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {BitBtnSortA, BitBtnSortB, BitBtnSortUp, BitBtnSortDown, BitBtn1})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* box = new QHBoxLayout(GroupBoxSort);
    box->addWidget(TntListViewSortA);
    box->addLayout(buttons);
    box->addWidget(TntListViewSortB);
    return GroupBoxSort;
}

QWidget* TAA_Columns::MakeExportPage() {
    auto* page = new QGroupBox;
    textControls_.emplace_back(page, "GroupFilename");
    // Builds one box of controls and stores them through references to the member pointers, so the
    // book and export groups share one layout. The members are unset until this has run.
    const auto group = [this](const char* key, QLineEdit*& format, QLineEdit*& length, QCheckBox*& translit,
                              QCheckBox*& space) {
        auto* box = new QGroupBox;
        textControls_.emplace_back(box, key);
        format = new QLineEdit;
        length = new QLineEdit;
        length->setMaximumWidth(60);
        translit = new QCheckBox;
        space = new QCheckBox;
        auto* layout = new QGridLayout(box);
        const char* labels[] = {"LabelFormat", "LabelLength"};
        for (int row = 0; row < 2; ++row) {
            auto* label = new QLabel;
            textControls_.emplace_back(label, labels[row]);
            layout->addWidget(label, row, 0);
        }
        layout->addWidget(format, 0, 1, 1, 3);
        layout->addWidget(length, 1, 1);
        // The check boxes' own texts are their labels: a click on the text inverts the box.
        layout->addWidget(translit, 1, 2);
        layout->addWidget(space, 1, 3);
        textControls_.emplace_back(translit, "LabelTranslit");
        textControls_.emplace_back(space, "LabelSpace");
        return box;
    };
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group("GroupBook", TntEditA, EditBookLength, CheckBoxBookTranslit, CheckBoxBookSpace));
    layout->addWidget(group("GroupExport", TntEditB, EditExportLength, CheckBoxExportTranslit, CheckBoxExportSpace));
    for (const char* key : {"Legend", "Examples"}) {
        auto* label = new QLabel;
        // Keeps QLabel from guessing at rich text, so the signs and line breaks of the legend and
        // the examples appear as written.
        label->setTextFormat(Qt::PlainText);
        textControls_.emplace_back(label, key);
        layout->addWidget(label);
    }
    layout->addStretch();
    return page;
}

QWidget* TAA_Columns::MakeVisualPage() {
    auto* page = new QWidget;
    auto* fontBox = new QGroupBox;
    textControls_.emplace_back(fontBox, "GroupFont");
    SpeedButtonFont = new QToolButton;
    SpeedButtonFont->setFixedSize(380, 40);
    // Leaves 2 pixels of the button around the sample on each side. PaintFontSample takes its
    // picture size from this icon size, so it must be set before the first painting.
    SpeedButtonFont->setIconSize(QSize(376, 36));
    connect(SpeedButtonFont, &QToolButton::clicked, this, [this] { SpeedButtonFontClick(); });
    // The font dialog has no colour: the text colour has a swatch of its own, as the trees' have.
    SpeedButtonFontColor = new QToolButton;
    SpeedButtonFontColor->setFixedSize(60, 24);
    SpeedButtonFontColor->setIconSize(QSize(56, 18));
    connect(SpeedButtonFontColor, &QToolButton::clicked, this, [this] { SpeedButtonFontColorClick(); });
    auto* fontColourLabel = new QLabel;
    textControls_.emplace_back(fontColourLabel, "LabelFontColor");
    auto* fontLayout = new QGridLayout(fontBox);
    fontLayout->addWidget(SpeedButtonFont, 0, 0, 1, 2, Qt::AlignLeft);
    fontLayout->addWidget(SpeedButtonFontColor, 1, 0);
    fontLayout->addWidget(fontColourLabel, 1, 1);
    fontLayout->setColumnStretch(1, 1);
    auto* colourBox = new QGroupBox;
    textControls_.emplace_back(colourBox, "GroupColors");
    auto* colours = new QGridLayout(colourBox);
    const char* labels[] = {"LabelColorCat", "LabelColorAuthor", "LabelColorOther"};
    for (int tree = 0; tree < 3; ++tree) {
        SpeedButtonColor[tree] = new QToolButton;
        SpeedButtonColor[tree]->setFixedSize(60, 24);
        SpeedButtonColor[tree]->setIconSize(QSize(56, 18));
        // tree is captured by value, because the click comes long after the loop variable is gone.
        connect(SpeedButtonColor[tree], &QToolButton::clicked, this, [this, tree] { ChooseTreeColour(tree); });
        auto* label = new QLabel;
        textControls_.emplace_back(label, labels[tree]);
        colours->addWidget(SpeedButtonColor[tree], tree, 0);
        colours->addWidget(label, tree, 1);
    }
    colours->setColumnStretch(1, 1);
    Button2 = new QPushButton;
    textControls_.emplace_back(Button2, "Button2");
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fontBox);
    layout->addWidget(colourBox);
    layout->addWidget(Button2, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

// A button's number is both the stored option value and the end of its text key, so the order of
// the items may not change without changing the meaning of saved options. The box goes back to the
// caller for its layout, the button group to the member that FormShow and FormCloseQuery use.
QButtonGroup* TAA_Columns::MakeRadioGroup(const char* key, int items, QWidget*& box) {
    auto* group = new QGroupBox;
    textControls_.emplace_back(group, key);
    auto* buttons = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(0);
    for (int i = 0; i < items; ++i) {
        auto* button = new QRadioButton;
        buttons->addButton(button, i);
        layout->addWidget(button);
    }
    radioGroups_.emplace_back(buttons, key);
    box = group;
    return buttons;
}

QWidget* TAA_Columns::MakeOptionsPage() {
    auto* page = new QWidget;
    auto* trans = new QGroupBox;
    textControls_.emplace_back(trans, "GroupTrans");
    // These two have no QButtonGroup; they exclude each other because they share the box as
    // parent. FormCloseQuery can therefore store the choice by looking at the first one alone.
    RadioButtonTransA = new QRadioButton;
    RadioButtonTransB = new QRadioButton;
    textControls_.emplace_back(RadioButtonTransA, "RadioButtonTransA");
    textControls_.emplace_back(RadioButtonTransB, "RadioButtonTransB");
    auto* transLayout = new QHBoxLayout(trans);
    transLayout->addWidget(RadioButtonTransA);
    transLayout->addWidget(RadioButtonTransB);
    QWidget *author, *comboBox, *preview, *authorFormat, *right, *middle, *storePreview;
    RadioGroupAuthor = MakeRadioGroup("RadioGroupAuthor", 2, author);
    RadioGroupComboBox = MakeRadioGroup("RadioGroupComboBox", 2, comboBox);
    RadioGroupPreview = MakeRadioGroup("RadioGroupPreview", 6, preview);
    RadioGroupAuthorFormat = MakeRadioGroup("RadioGroupAuthorFormat", 6, authorFormat);
    RadioGroupRightMouse = MakeRadioGroup("RadioGroupRightMouse", 4, right);
    RadioGroupMiddleMouse = MakeRadioGroup("RadioGroupMiddleMouse", 4, middle);
    RadioGroupStorePreview = MakeRadioGroup("RadioGroupStorePreview", 2, storePreview);
    BitBtnShortCuts = new QPushButton;
    textControls_.emplace_back(BitBtnShortCuts, "BitBtnShortCuts");
    connect(BitBtnShortCuts, &QPushButton::clicked, this, [this] { BitBtnShortCutsClick(); });
    auto* layout = new QGridLayout(page);
    layout->addWidget(trans, 0, 0, 1, 3);
    layout->addWidget(preview, 1, 0, 2, 1);
    layout->addWidget(author, 1, 1);
    layout->addWidget(comboBox, 2, 1);
    layout->addWidget(authorFormat, 1, 2, 2, 1);
    layout->addWidget(right, 3, 0);
    layout->addWidget(middle, 3, 1);
    layout->addWidget(storePreview, 3, 2);
    layout->addWidget(BitBtnShortCuts, 4, 2);
    layout->setRowStretch(5, 1);
    return page;
}

// This page has no Up and Down buttons: a language is only switched on or off, and its place in
// the lists follows the order of the set's entries.
QWidget* TAA_Columns::MakeLanguagesPage() {
    auto* page = new QWidget;
    TntListViewLangA = MakeList();
    TntListViewLangB = MakeList();
    BitBtnLangA = new QPushButton;
    BitBtnLangB = new QPushButton;
    BitBtnLangPlus = new QPushButton;
    textControls_.insert(textControls_.end(),
                         {{BitBtnLangA, "BitBtnAdd"}, {BitBtnLangB, "BitBtnRemove"}, {BitBtnLangPlus, "BitBtnLangPlus"}});
    connect(BitBtnLangA, &QPushButton::clicked, this, [this] { BitBtnLangAClick(); });
    connect(BitBtnLangB, &QPushButton::clicked, this, [this] { BitBtnLangBClick(); });
    connect(BitBtnLangPlus, &QPushButton::clicked, this, [this] { BitBtnLangPlusClick(); });
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnLangA);
    buttons->addWidget(BitBtnLangB);
    buttons->addStretch();
    auto* layout = new QGridLayout(page);
    layout->addWidget(TntListViewLangA, 0, 0);
    layout->addLayout(buttons, 0, 1);
    layout->addWidget(TntListViewLangB, 0, 2);
    layout->addWidget(BitBtnLangPlus, 1, 0, Qt::AlignLeft);
    return page;
}

QWidget* TAA_Columns::MakeImportPage() {
    auto* page = new QGroupBox;
    textControls_.emplace_back(page, "GroupImport");
    auto* layout = new QGridLayout(page);
    // Holds the addresses of the member pointers, because the edits themselves do not exist until
    // the loop below creates them.
    const std::pair<QLineEdit**, const char*> edits[] = {{&EditSpellSize, "LabelSpellSize"},
                                                         {&EditMaxParagSize, "LabelMaxParagSize"},
                                                         {&EditImageWidthMin, "LabelImageWidthMin"},
                                                         {&EditImageHeightMin, "LabelImageHeightMin"}};
    int row = 0;
    for (const auto& [edit, key] : edits) {
        *edit = new QLineEdit;
        (*edit)->setMaximumWidth(90);
        auto* label = new QLabel;
        textControls_.emplace_back(label, key);
        layout->addWidget(label, row, 0);
        layout->addWidget(*edit, row++, 1);
    }
    CheckBoxSaveOrig = new QCheckBox;
    textControls_.emplace_back(CheckBoxSaveOrig, "CheckBoxSaveOrig");
    layout->addWidget(CheckBoxSaveOrig, row++, 0, 1, 2);
    ComboBoxCompression = new QComboBox;
    // An item's index is the compression level itself, which FormShow and FormCloseQuery rely on.
    // ApplyLanguage later replaces the words of levels 0 and 9.
    for (int level = 0; level <= 9; ++level) ComboBoxCompression->addItem(QString::number(level));
    auto* compression = new QLabel;
    textControls_.emplace_back(compression, "LabelCompression");
    layout->addWidget(compression, row, 0);
    layout->addWidget(ComboBoxCompression, row++, 1);
    QWidget *office, *clipboard;
    RadioGroupOffice = MakeRadioGroup("RadioGroupOffice", 2, office);
    RadioGroupClipboard = MakeRadioGroup("RadioGroupClipboard", 3, clipboard);
    layout->addWidget(office, row, 0);
    layout->addWidget(clipboard, row++, 1, 1, 2);
    layout->setRowStretch(row, 1);
    layout->setColumnStretch(2, 1);
    return page;
}

void TAA_Columns::ApplyLanguage() {
    ApplyCaption();
    BitBtnOK->setText(Text(*this, "BitBtnOK"));
    BitBtnCancel->setText(Text(*this, "BitBtnCancel"));
    // The control's class decides whether its title or its text is set. A control that is no group
    // box, label or button would be passed over in silence.
    for (const auto& [control, key] : textControls_) {
        const QString text = Text(*this, key);
        if (auto* box = qobject_cast<QGroupBox*>(control))
            box->setTitle(text);
        else if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
    }
    for (const auto& [group, key] : radioGroups_) {
        const std::string prefix = std::string(key) + "_";
        // The two mouse groups offer the same actions and share one row of words: button 2 of the
        // right mouse group reads "Mouse_2", button 2 of the preview group "RadioGroupPreview_2".
        const bool mouse = group == RadioGroupRightMouse || group == RadioGroupMiddleMouse;
        for (QAbstractButton* button : group->buttons()) {
            const std::string item = (mouse ? std::string("Mouse_") : prefix) + std::to_string(group->id(button));
            button->setText(Text(*this, item.c_str()));
        }
    }
    for (int level = 0; level <= 9; ++level) {
        const QString number = QString::number(level);
        ComboBoxCompression->setItemText(level, level == 0   ? Text(*this, "Compression_0")
                                                : level == 9 ? Text(*this, "Compression_9")
                                                             : number);
    }
    SetListHeaders();
    // A rebuilt tree keeps its chosen node and ends in TreeViewChange, which also renews the
    // page's caption and the lists with the new words. During construction there is no tree yet
    // and nothing to renew.
    if (TreeView->topLevelItemCount() > 0) BuildOptionTree();
    // The shipped languages' names follow the interface's language.
    if (CurrentSet && CurrentSet == LanguageSet) FillLanguageLists();
}

void TAA_Columns::SetListHeaders() {
    // The widths below are meant for 96 dots per inch: at 144 the scale is 1.5 and 180 becomes
    // 270. Without a screen they are used as they stand.
    const double scale = screen() ? screen()->logicalDotsPerInch() / 96.0 : 1.0;
    const auto set = [scale](QTreeWidget* list, const QStringList& titles, std::initializer_list<int> widths) {
        list->setColumnCount(int(titles.size()));
        list->setHeaderLabels(titles);
        int column = 0;
        for (const int width : widths) list->setColumnWidth(column++, int(width * scale));
    };
    set(TntListViewColumnsA, {Text(*this, "ListA_Caption")}, {180});
    set(TntListViewColumnsB, {Text(*this, "ListB_Caption")}, {180});
    set(TntListViewSortA, {Text(*this, "ListA_Caption")}, {180});
    set(TntListViewSortB, {Text(*this, "ListB_Caption"), Text(*this, "Reverse")}, {146, 50});
    set(TntListViewLangA, {Text(*this, "ListC_Caption")}, {180});
    set(TntListViewLangB, {Text(*this, "ListD_Caption")}, {180});
}

// ---- opening and closing -------------------------------------------------------------------------

bool TAA_Columns::Edit(QivOpt& working) {
    // The caller's record is only read here; it is written at the end, and only after OK.
    Load(working);
    const platform::ModalResult result = ShowModal();
    // Runs after Cancel too, which does no harm to the caller: it changes WorkOptions alone, and
    // the next line leaves before the copy back.
    FormCloseQuery();
    if (result != platform::ModalResult::Ok) return false;
    working.CopyFrom(WorkOptions);
    return true;
}

void TAA_Columns::Load(const QivOpt& working) {
    // Both point at children of WorkOptions, which the copy replaces. TreeViewChange, reached
    // through FormShow and BuildOptionTree, finds them anew.
    CurrentSet = LanguageSet = nullptr;
    WorkOptions.CopyFrom(working);
    FormShow();
}

// Fills the controls from WorkOptions and must run after each change of the whole record. The tree
// comes last, since building it also fills the lists of the page that is shown.
void TAA_Columns::FormShow() {
    const LibraryOptions options(WorkOptions);
    TntEditA->setText(QString::fromStdU16String(options.BookNameTemplate().ToWideString()));
    TntEditB->setText(QString::fromStdU16String(options.ExportNameTemplate().ToWideString()));
    EditBookLength->setText(QString::number(options.BookNameMaxLength()));
    EditExportLength->setText(QString::number(options.ExportNameMaxLength()));
    CheckBoxBookTranslit->setChecked(options.BookNameTransliterate());
    CheckBoxBookSpace->setChecked(options.BookNameUnderscores());
    CheckBoxExportTranslit->setChecked(options.ExportNameTransliterate());
    CheckBoxExportSpace->setChecked(options.ExportNameUnderscores());
    CheckBoxSaveOrig->setChecked(options.SaveOriginal());
    Check(RadioGroupPreview, options.PreviewDelay());
    Check(RadioGroupAuthor, options.AuthorHierarchy());
    Check(RadioGroupComboBox, options.ComboBoxSorting());
    Check(RadioGroupAuthorFormat, options.AuthorFormat());
    Check(RadioGroupRightMouse, options.RightMouseAction());
    Check(RadioGroupMiddleMouse, options.MiddleMouseAction());
    // Read from the record directly, because the dialog has a default of its own for a record
    // without this option.
    Check(RadioGroupStorePreview, WorkOptions.GetChildInt(Opt::kIdStorePreview, Opt::kDialogStorePreviewDefault));
    Check(RadioGroupOffice, options.PreferredOffice());
    // A level outside 0 to 9 leaves the box without a current item, and FormCloseQuery then keeps
    // the stored level.
    ComboBoxCompression->setCurrentIndex(WorkOptions.GetChildInt(Opt::kIdCompressionLevel, 1));
    Check(RadioGroupClipboard, options.ClipboardMode());
    // The record's own values, also outside the import's range, so that an untouched edit keeps them.
    EditSpellSize->setText(QString::number(WorkOptions.GetChildInt(Opt::kIdDetectionLength, 32768)));
    EditMaxParagSize->setText(QString::number(WorkOptions.GetChildInt(Opt::kIdMaxParagraphSize, 16384)));
    EditImageWidthMin->setText(QString::number(options.MinImageWidth()));
    EditImageHeightMin->setText(QString::number(options.MinImageHeight()));
    (options.BookSaving() != 0 ? RadioButtonTransB : RadioButtonTransA)->setChecked(true);
    for (int tree = 0; tree < 3; ++tree) PaintColourSwatch(tree);
    PaintFontColourSwatch();
    PaintFontSample();
    BuildOptionTree();
}

// Moves the controls' values into WorkOptions. A number out of range is passed over without a
// message, so the value from before stays; sets, font and colours are already stored by then.
void TAA_Columns::FormCloseQuery() {
    QString book = TntEditA->text();
    // Folders are for export names only, so "%A\%T" is stored as "%A%T" for books, while the
    // export template keeps its backslash. The trimming comes after this, as a removed backslash
    // may leave a blank at the start.
    book.remove(QLatin1Char('\\'));
    WorkOptions.SetChildTextWide(Opt::kIdBookNameTemplate, TrimControls(book).toStdU16String());
    WorkOptions.SetChildTextWide(Opt::kIdExportNameTemplate, TrimControls(TntEditB->text()).toStdU16String());
    const std::pair<const QLineEdit*, uint32_t> lengths[] = {{EditBookLength, Opt::kIdBookNameMaxLength},
                                                             {EditExportLength, Opt::kIdExportNameMaxLength}};
    // Lengths below 8 are refused: 7, an empty edit and letters all keep the stored length, while
    // 8 is taken. There is no upper limit here.
    for (const auto& [edit, id] : lengths)
        if (const int32_t value = Number(*edit, -1); value >= 8) WorkOptions.SetChildInt(id, value);
    const std::pair<const QCheckBox*, uint32_t> flags[] = {{CheckBoxBookTranslit, Opt::kIdBookNameTransliterate},
                                                           {CheckBoxBookSpace, Opt::kIdBookNameUnderscores},
                                                           {CheckBoxExportTranslit, Opt::kIdExportNameTransliterate},
                                                           {CheckBoxExportSpace, Opt::kIdExportNameUnderscores},
                                                           {CheckBoxSaveOrig, Opt::kIdSaveOriginal}};
    for (const auto& [box, id] : flags) WorkOptions.SetChildBool(id, box->isChecked() ? 1 : 0);
    const std::pair<const QButtonGroup*, uint32_t> groups[] = {
        {RadioGroupPreview, Opt::kIdPreviewDelay},       {RadioGroupAuthor, Opt::kIdAuthorHierarchy},
        {RadioGroupComboBox, Opt::kIdComboBoxSorting},   {RadioGroupAuthorFormat, Opt::kIdAuthorFormat},
        {RadioGroupRightMouse, Opt::kIdRightMouseAction}, {RadioGroupMiddleMouse, Opt::kIdMiddleMouseAction},
        {RadioGroupStorePreview, Opt::kIdStorePreview},  {RadioGroupOffice, Opt::kIdPreferredOffice},
        {RadioGroupClipboard, Opt::kIdClipboardMonitor}};
    // A group without a chosen item (its stored value had none) keeps the stored value.
    for (const auto& [group, id] : groups)
        if (group->checkedId() >= 0) WorkOptions.SetChildInt(id, group->checkedId());
    // FormShow shows any value other than 0 as the second button, so such a value is stored as 1
    // from here on.
    WorkOptions.SetChildInt(Opt::kIdBookSaving, RadioButtonTransA->isChecked() ? 0 : 1);
    // The limits include both ends. A detection length of 100 lies below 128 and is ignored;
    // 1048575 is still taken and 1048576 is not.
    const struct {
        const QLineEdit* edit;
        uint32_t id;
        int32_t low, high;
    } sizes[] = {{EditSpellSize, Opt::kIdDetectionLength, 128, 1048575},
                 {EditMaxParagSize, Opt::kIdMaxParagraphSize, 32, 1048575},
                 {EditImageWidthMin, Opt::kIdMinImageWidth, 1, INT32_MAX},
                 {EditImageHeightMin, Opt::kIdMinImageHeight, 1, INT32_MAX}};
    for (const auto& size : sizes)
        if (const int32_t value = Number(*size.edit, 0); value >= size.low && value <= size.high)
            WorkOptions.SetChildInt(size.id, value);
    if (ComboBoxCompression->currentIndex() >= 0)
        WorkOptions.SetChildInt(Opt::kIdCompressionLevel, ComboBoxCompression->currentIndex());
}

// ---- the tree ------------------------------------------------------------------------------------

void TAA_Columns::BuildOptionTree() {
    // The chosen node is remembered by number, because clear() deletes the items. A change of
    // language or a new record thus leaves the user on the same page.
    int selected = kLanguagesNode;
    if (const QTreeWidgetItem* item = TreeView->currentItem()) {
        const int tag = ItemData(item);
        if (tag >= kTagBase && tag < kTagBase + kNodeCount) selected = tag - kTagBase;
    }
    // Clearing the tree and setting its current item would otherwise call TreeViewChange in the
    // middle of the work; the call at the end does it once, with the tree complete.
    const QSignalBlocker blocker(TreeView);
    TreeView->clear();
    // Indexed by node number and not by place in the tree, so children find their parent and the
    // remembered node finds its new item.
    QTreeWidgetItem* items[kNodeCount] = {};
    const auto make = [this, &items](int node, QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView);
        item->setText(0, Text(*this, kNodes[node].key));
        item->setData(0, Qt::UserRole, kTagBase + node);
        items[node] = item;
    };
    // Children follow in the order of their numbers: under node 0 come 4 and 5, Columns before
    // Sort. The tree has two levels, and a child of a child would not be made.
    for (const int root : kRootOrder) {
        make(root, nullptr);
        for (int node = 0; node < kNodeCount; ++node)
            if (kNodes[node].parent == root) make(node, items[root]);
    }
    TreeView->expandAll();
    TreeView->setCurrentItem(items[selected]);
    TreeViewChange();
}

void TAA_Columns::TreeViewChange() {
    const QTreeWidgetItem* item = TreeView->currentItem();
    // No item or a tag out of range falls back to node 0, the columns of the first set, so the
    // tables below are not read outside their bounds.
    int node = item ? ItemData(item) - kTagBase : 0;
    if (node < 0 || node >= kNodeCount) node = 0;
    const TreeNode& shown = kNodes[node];
    PageControl->setCurrentIndex(shown.page);
    // Cleared first, so on a page without a set the list methods find null and return, and cannot
    // change the set of the page left before.
    CurrentSet = nullptr;
    if (shown.page == kPageColumns || shown.page == kPageSort) {
        const bool sort = shown.page == kPageSort;
        // Column and sort sets come in threes, so the remainder is the set's number: 260 lies 4
        // above the first column set, 4 % 3 is 1, and the caption reads "Set 2 - Sort".
        const int number = int(shown.set - Opt::kIdColumnSet1) % 3;
        const QString caption = Text(*this, kNodes[number].key) + QStringLiteral(" - ") +
                                Text(*this, sort ? "TreeSetSort" : "TreeSetColumns");
        (sort ? GroupBoxSort : GroupBoxColumns)->setTitle(caption);
        // A set missing from the record is created empty, so the Add button has something to add
        // to.
        CurrentSet = WorkOptions.FindOrAddChild(shown.set);
        RefillCurrentLists(sort);
    } else if (shown.page == kPageLang) {
        CurrentSet = WorkOptions.FindOrAddChild(Opt::kIdLanguages);
        FillLanguageLists();
    }
    // Found for each page, unlike CurrentSet, so the methods that change languages do not depend
    // on the page shown.
    LanguageSet = WorkOptions.FindOrAddChild(Opt::kIdLanguages);
}

// ---- column and sort sets ------------------------------------------------------------------------

void TAA_Columns::FillColumnLists() { FillSetLists(*TntListViewColumnsA, *TntListViewColumnsB, false); }
void TAA_Columns::FillSortLists() { FillSetLists(*TntListViewSortA, *TntListViewSortB, true); }

void TAA_Columns::RefillCurrentLists(bool sort) {
    if (sort)
        FillSortLists();
    else
        FillColumnLists();
}

// The selected list shows the set in its order, the available list the rest in catalogue order. An
// item that stays in its list keeps its selection; one that passes to the other list arrives
// unselected.
void TAA_Columns::FillSetLists(QTreeWidget& available, QTreeWidget& selected, bool sort) {
    if (!CurrentSet) return;
    // Taken before the lists are cleared, since the selection goes with the items. Columns are
    // remembered by number, as their rows may have changed.
    const std::vector<int> wasAvailable = SelectedData(available), wasSelected = SelectedData(selected);
    const auto contains = [](const std::vector<int>& numbers, int number) {
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    };
    // The item is made inside its list, because a selection can be set only on an item that
    // belongs to one.
    const auto append = [this](QTreeWidget& list, int number, bool isSelected) {
        auto* item = new QTreeWidgetItem(&list);
        const std::string key = "Column_" + std::to_string(number);
        item->setText(0, Text(*this, key.c_str()));
        item->setData(0, Qt::UserRole, number);
        item->setSelected(isSelected);
        return item;
    };
    available.clear();
    selected.clear();
    std::set<int> inSet;
    for (const LibrarySetEntry& entry : ReadSetEntries(CurrentSet)) {
        QTreeWidgetItem* item = append(selected, entry.column, contains(wasSelected, entry.column));
        // The second column exists in the sort list alone, so a reverse flag is not shown for a
        // column set.
        if (sort && entry.reverse) item->setText(1, Text(*this, "TextYes"));
        inSet.insert(entry.column);
    }
    // What the set does not hold is available. inSet is complete by now, so a column used above
    // does not appear on both sides.
    for (const LibraryColumn& column : kLibraryColumns)
        if (!inSet.count(column.number)) append(available, column.number, contains(wasAvailable, column.number));
}

void TAA_Columns::AddSelected(QTreeWidget& available, bool sort) {
    if (!CurrentSet) return;
    // The numbers are collected once, before the first entry is added, and are taken in list
    // order, so columns chosen together are added as they stand on the screen.
    for (const int column : SelectedData(available)) AddSetEntry(*CurrentSet, column);
    RefillCurrentLists(sort);
}

void TAA_Columns::RemoveSelected(QTreeWidget& selected, bool sort) {
    if (!CurrentSet) return;
    const std::vector<int> columns = SelectedData(selected);
    // Each selected row removes one entry, the first that holds its column.
    for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
        for (QivOpt* entry : ColumnEntries(*CurrentSet)) {
            if (entry->GetChildInt(Opt::kIdEntryColumn, -1) != *column) continue;
            delete entry;
            // Needed right after the delete: the list being walked still holds the deleted entry's
            // pointer. The next column starts with a fresh list.
            break;
        }
    }
    RefillCurrentLists(sort);
}

// Each selected column moves one place; one at the end of the list stays, and so do the selected
// columns piled against it. Whole entries move, so a sort key keeps its reverse flag.
void TAA_Columns::MoveSelected(QTreeWidget& selected, bool sort, int step) {
    if (!CurrentSet) return;
    std::vector<int> rows;
    for (int row = 0; row < selected.topLevelItemCount(); ++row)
        if (selected.topLevelItem(row)->isSelected()) rows.push_back(row);
    // The row nearest the goal goes first, so it makes room for the next. In A B C with B and C
    // selected, Up gives B A C and then B C A; in the other order C would meet B instead of A.
    if (step > 0) std::reverse(rows.begin(), rows.end());
    const int lastRow = selected.topLevelItemCount() - 1;
    // One list serves the whole loop, because moving exchanges the contents and leaves the entries
    // where they are. The search by column number finds a column at its present place.
    std::vector<QivOpt*> entries = ColumnEntries(*CurrentSet);
    // Marks the places that hold a selected column already dealt with. In A B C with A and B
    // selected, Up leaves A at place 0 and marks it, so B finds place 0 taken and stays as well.
    std::vector<bool> marked(entries.size(), false);
    for (const int row : rows) {
        const int column = ItemData(selected.topLevelItem(row));
        const auto found = std::find_if(entries.begin(), entries.end(), [column](const QivOpt* entry) {
            return entry->GetChildInt(Opt::kIdEntryColumn, -1) == column;
        });
        if (found == entries.end()) continue;
        // Signed, because one step up from place 0 gives -1, which the test below must be able to
        // see.
        const ptrdiff_t q = found - entries.begin(), p = q + step;
        marked[size_t(q)] = true;
        if (p < 0 || p >= ptrdiff_t(entries.size()) || row == (step < 0 ? 0 : lastRow) || marked[size_t(p)]) continue;
        // The mark travels with the column: the place it leaves is free for the next one, and the
        // place it takes is closed.
        marked[size_t(q)] = false;
        marked[size_t(p)] = true;
        ExchangeEntries(*entries[size_t(q)], *entries[size_t(p)]);
    }
    RefillCurrentLists(sort);
}

// Inverts each selected sort key by itself, so a mixed selection stays mixed. The columns stay in
// their list and keep their selection, so a second click takes the change back.
void TAA_Columns::BitBtn1Click() {
    if (!CurrentSet) return;
    for (const int column : SelectedData(*TntListViewSortB))
        for (QivOpt* entry : ColumnEntries(*CurrentSet))
            if (entry->GetChildInt(Opt::kIdEntryColumn, -1) == column) {
                if (entry->GetChildBool(Opt::kIdEntryReverse, 0))
                    delete entry->FindChild(Opt::kIdEntryReverse);
                else
                    entry->SetChildBool(Opt::kIdEntryReverse, 1);
            }
    FillSortLists();
}

// ---- languages -----------------------------------------------------------------------------------

void TAA_Columns::FillLanguageLists() {
    // Emptied before the test of CurrentSet, so without a set the lists show nothing instead of
    // old entries.
    TntListViewLangA->clear();
    TntListViewLangB->clear();
    if (!CurrentSet) return;
    for (const QivOpt* entry = CurrentSet->FirstChild(); entry; entry = CurrentSet->NextChild(entry)) {
        // One flag decides the list: enabled languages go to the right, the others, and those
        // without the flag, to the left.
        const bool enabled = entry->GetChildBool(Opt::kIdLanguageEnabled, 0) != 0;
        auto* item = new QTreeWidgetItem(enabled ? TntListViewLangB : TntListViewLangA);
        const std::u16string name =
            ExtractNameNoExtWide(entry->GetChildTextWide(Opt::kIdLanguageFileName, std::u16string()));
        // A shipped language by its name in the interface's language, another file by its name.
        item->setText(0, QString::fromStdU16String(Texts().WordText(kLanguageNamePrefix, name)));
        // EnableSelectedLanguages finds the entry again by this ID; the shown name would not do,
        // as it changes with the interface's language.
        item->setData(0, Qt::UserRole, int(entry->Id()));
    }
}

// Changes the flag and deletes nothing, so a removed language goes back to the available list and
// can be added again. An ID no longer in the set is passed over.
void TAA_Columns::EnableSelectedLanguages(QTreeWidget& list, bool enable) {
    if (!LanguageSet) return;
    for (const int id : SelectedData(list))
        if (QivOpt* entry = LanguageSet->FindChild(uint32_t(id))) entry->SetChildBool(Opt::kIdLanguageEnabled, enable);
    FillLanguageLists();
}

void TAA_Columns::BitBtnLangPlusClick() {
    const QivWideString folder = main_.LanguagesFolder();
    // Tested before the dialog opens, so the user is not asked for files that have nowhere to go.
    // CopyLanguageFiles tests again, as it does not rely on this caller.
    if (folder.IsEmpty() || !ForceFolders(folder) || !IsExistingFolder(folder)) return;
    // The filter's text is "display text|pattern".
    const QStringList filter = Text(*this, "CopyLangFilter").split(QLatin1Char('|'));
    // Qt wants the pattern in parentheses at the end: "Language files (*.lng)|*.lng" becomes
    // "Language files (*.lng) (*.lng)". A text without "|" is used as it stands.
    const QString shown = filter.value(0) + (filter.size() > 1 ? QStringLiteral(" (%1)").arg(filter.value(1)) : QString());
    const QStringList files = QFileDialog::getOpenFileNames(this, Text(*this, "CopyLangTitle"), QString(), shown);
    if (files.isEmpty()) return;
    std::vector<QivWideString> paths;
    for (const QString& file : files) paths.push_back(QivWideString(file.toStdU16String()));
    CopyLanguageFiles(paths);
}

void TAA_Columns::CopyLanguageFiles(const std::vector<QivWideString>& files) {
    const QivWideString folder = main_.LanguagesFolder();
    if (folder.IsEmpty() || !ForceFolders(folder) || !IsExistingFolder(folder)) return;
    for (const QivWideString& file : files) {
        // The two texts are joined without a separator, so the folder's text must end with one.
        const QivWideString target(folder.ToWideString() + ExtractName(file).ToWideString());
        // A file already in the folder is kept and not overwritten, even when the chosen one
        // differs.
        if (IsExistingFile(target)) continue;
        CopyFileTo(file, target, 16);  // a file that cannot be copied is left out
    }
    if (!LanguageSet) LanguageSet = WorkOptions.FindOrAddChild(Opt::kIdLanguages);
    // Runs once after all the copying, so that it meets the new files in the folder.
    LoadLanguageFiles(*LanguageSet, folder);
    FillLanguageLists();
}

// ---- font and colours ----------------------------------------------------------------------------

QFont TAA_Columns::CreateLibraryFont() const {
    // Read from WorkOptions on each call, so the sample and the font dialog show choices made
    // since the window opened, even though the caller has not received them yet.
    const LibraryOptions options(WorkOptions);
    QFont font(QString::fromStdString(options.FontName()));
    // Qt refuses a point size of 0 or less, so a damaged or missing size becomes 1.
    font.setPointSize(std::max(1, options.FontSize()));
    font.setBold(options.FontBold());
    font.setItalic(options.FontItalic());
    return font;
}

void TAA_Columns::SpeedButtonFontClick() {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, CreateLibraryFont(), this);
    // The font dialog gives no colour, so the present one is handed through and stays. A cancelled
    // dialog stores nothing.
    if (ok) StoreLibraryFont(font, ToQColor(LibraryOptions(WorkOptions).FontColor()));
}

void TAA_Columns::StoreLibraryFont(const QFont& font, const QColor& colour) {
    WorkOptions.SetChildTextAnsi(Opt::kIdFontName, font.family().toStdString());
    // pointSize() is -1 for a font whose size is set in pixels; 1 is then stored.
    WorkOptions.SetChildInt(Opt::kIdFontSize, std::max(1, font.pointSize()));
    // A QFont brings no charset, so the value in force is written back beside the new name.
    WorkOptions.SetChildInt(Opt::kIdFontCharset, LibraryOptions(WorkOptions).FontCharset());
    WorkOptions.SetChildColor(Opt::kIdFontColor, FromQColor(colour));
    WorkOptions.SetChildBool(Opt::kIdFontBold, font.bold() ? 1 : 0);
    WorkOptions.SetChildBool(Opt::kIdFontItalic, font.italic() ? 1 : 0);
    PaintFontSample();
}

void TAA_Columns::SpeedButtonFontColorClick() {
    const QColor chosen = QColorDialog::getColor(ToQColor(LibraryOptions(WorkOptions).FontColor()), this);
    // A cancelled colour dialog returns an invalid colour, which must not be stored; the tree
    // colours are tested the same way.
    if (chosen.isValid()) StoreFontColour(chosen);
}

void TAA_Columns::StoreFontColour(const QColor& colour) {
    WorkOptions.SetChildColor(Opt::kIdFontColor, FromQColor(colour));
    PaintFontColourSwatch();
}

void TAA_Columns::ChooseTreeColour(int tree) {
    const QColor start = ToQColor(WorkOptions.GetChildColor(kTreeColourIds[tree], kDefaultTreeColours[tree]));
    const QColor chosen = QColorDialog::getColor(start, this);
    if (chosen.isValid()) StoreTreeColour(tree, chosen);
}

void TAA_Columns::StoreTreeColour(int tree, const QColor& colour) {
    WorkOptions.SetChildColor(kTreeColourIds[tree], FromQColor(colour));
    PaintColourSwatch(tree);
}

// Writes the defaults into WorkOptions only, so Cancel still takes them back. Each picture is
// painted after its value is stored, because the painting methods read the record.
void TAA_Columns::Button2Click() {
    WorkOptions.SetChildTextAnsi(Opt::kIdFontName, "Arial");
    WorkOptions.SetChildInt(Opt::kIdFontSize, 8);
    WorkOptions.SetChildInt(Opt::kIdFontCharset, 1);
    WorkOptions.SetChildBool(Opt::kIdFontBold, 0);
    WorkOptions.SetChildBool(Opt::kIdFontItalic, 0);
    PaintFontSample();
    for (int tree = 0; tree < 3; ++tree) {
        WorkOptions.SetChildColor(kTreeColourIds[tree], kDefaultTreeColours[tree]);
        PaintColourSwatch(tree);
    }
}

void TAA_Columns::PaintColourSwatch(int tree) {
    QToolButton* button = SpeedButtonColor[tree];
    QPixmap glyph(button->iconSize());
    // Uses the same default as ChooseTreeColour, so for a record without the colour the swatch and
    // the colour dialog agree.
    glyph.fill(ToQColor(WorkOptions.GetChildColor(kTreeColourIds[tree], kDefaultTreeColours[tree])));
    button->setIcon(QIcon(glyph));
}

void TAA_Columns::PaintFontColourSwatch() {
    QPixmap glyph(SpeedButtonFontColor->iconSize());
    glyph.fill(ToQColor(LibraryOptions(WorkOptions).FontColor()));
    SpeedButtonFontColor->setIcon(QIcon(glyph));
}

void TAA_Columns::PaintFontSample() {
    QPixmap glyph(SpeedButtonFont->iconSize());
    glyph.fill(Qt::white);
    QPainter painter(&glyph);
    const QFont font = CreateLibraryFont();
    painter.setFont(font);
    // The sample shows the shape of the font in black on white; the text colour has its own
    // swatch.
    painter.setPen(Qt::black);
    const int height = QFontMetrics(font).height();
    // Centres the line but keeps it at least 1 pixel from the top. With a picture height of 36 and
    // a font height of 14, (36 - 2 - 14) / 2 + 1 is 11; a font of height 60 starts at 1 and is cut
    // at the bottom.
    const int top = std::max(0, (glyph.height() - 2 - height) / 2) + 1;
    painter.drawText(QRect(2, top, glyph.width() - 2, height), Qt::AlignLeft | Qt::AlignTop, QLatin1String(kSample));
    // The painter must be finished before the picture is copied into the icon, as Qt does not
    // allow copying a pixmap that is still being painted.
    painter.end();
    SpeedButtonFont->setIcon(QIcon(glyph));
}
