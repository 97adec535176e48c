/*
 * Asks for a profile's name and the properties it covers, in one dialog that serves to create,
 * delete or modify, as Mode says. Check boxes form a tree: one box for everything, twelve groups,
 * and their items. A click travels up through ItemClick() and UpdateAllState(), or down through
 * CheckBoxAllClick() and GroupClick(), while two guards keep the resulting signals from running
 * back. SetChoice() and Choice() move the ticks in and out. OK needs a tick and an unused name,
 * except when deleting. Mode and EditedProfile have to be set before the window is shown.
 */
#include "options/profile_editor.h"

#include "common/records/property_record.h"
#include "common/text/wide_string.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <span>

namespace {

// The keys are label names, apart from the hint and the button captions. Labels shared by several
// columns exist once, under the first column's letter: LabelA_01 also serves the boxes of B and C,
// as the LabelD_ and LabelJ_ rows serve E and K. The numbers have gaps, such as LabelG_03 and
// LabelH_13, and the lists in BuildLeftColumn() skip the same ones.
constexpr platform::TextRow kTexts[] = {
    {"LabelProfileName", u"Profile Name", u"Имя профиля"},
    {"LabelAll", u"All Properties", u"Все свойства"},
    {"LabelShortCuts", u"ShortCuts", u"Клавиши"},
    {"HintShortCuts", u"For edit use ShortCuts from Options", u"Изменяются кнопкой «Клавиши» в настройках"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"ButCreate", u"Create Profile", u"Создать профиль"},
    {"ButDelete", u"Delete Profile", u"Удалить профиль"},
    {"ButEdit", u"Modify Profile", u"Изменить профиль"},
    {"LabelA", u"Proportional Font", u"Пропорциональный шрифт"},
    {"LabelB", u"Monospaced Font", u"Моноширинный шрифт"},
    {"LabelC", u"Book View Font", u"Шрифт книги"},
    {"LabelD", u"Scroll", u"Прокрутка"},
    {"LabelE", u"Book View", u"Книга"},
    {"LabelF", u"Speed", u"Скорость"},
    {"LabelG", u"Setup", u"Настройка"},
    {"LabelH", u"Options", u"Параметры"},
    {"LabelI", u"View Mode", u"Режим просмотра"},
    {"LabelJ", u"Progress Bar", u"Индикатор прогресса"},
    {"LabelK", u"Navigation Bar", u"Полоса навигации"},
    {"LabelL", u"Speech", u"Речь"},
    {"LabelA_00", u"Font Name", u"Шрифт"},
    {"LabelA_01", u"Font Size", u"Размер шрифта"},
    {"LabelA_02", u"Font Attributes", u"Начертание"},
    {"LabelA_03", u"Background Color", u"Цвет фона"},
    {"LabelA_04", u"Font Color", u"Цвет шрифта"},
    {"LabelA_05", u"Color of Heading", u"Цвет заголовков"},
    {"LabelA_06", u"Color of the First Letter", u"Цвет первой буквы"},
    {"LabelA_07", u"Color of Selected Background", u"Цвет фона выделения"},
    {"LabelA_08", u"Kerning", u"Межбуквенный интервал"},
    {"LabelA_09", u"Interval Between Lines", u"Межстрочный интервал"},
    {"LabelA_10", u"Page Margins", u"Поля страницы"},
    {"LabelA_11", u"Interval Between Paragraphs", u"Интервал между абзацами"},
    {"LabelA_12", u"First Line Indent", u"Отступ первой строки"},
    {"LabelA_13", u"All Fonts are Allowed", u"Разрешены все шрифты"},
    {"LabelD_00", u"Text Formating", u"Форматирование текста"},
    {"LabelD_01", u"Font Width", u"Ширина шрифта"},
    {"LabelD_02", u"Spaces", u"Пробелы"},
    {"LabelD_03", u"Hyphenations", u"Переносы"},
    {"LabelD_04", u"Scroll Mode", u"Режим чтения"},
    {"LabelD_05", u"Skin", u"Обложка"},
    {"LabelD_06", u"Alingment", u"Выравнивание"},
    {"LabelD_07", u"Antialiasing", u"Сглаживание"},
    {"LabelD_08", u"Anti Flicker", u"Без мерцания"},
    {"LabelD_09", u"Scroll Mode", u"Режим прокрутки"},
    {"LabelD_10", u"Super Scroll", u"Суперпрокрутка"},
    {"LabelJ_00", u"State", u"Состояние"},
    {"LabelJ_01", u"Width", u"Ширина"},
    {"LabelJ_02", u"Colors", u"Цвета"},
    {"LabelG_01", u"Cache Pages", u"Кэш страниц"},
    {"LabelG_02", u"Disk Cache", u"Дисковый кэш"},
    {"LabelG_04", u"Shortcuts", u"Клавиши"},
    {"LabelG_05", u"Color correction", u"Коррекция цвета"},
    {"LabelG_06", u"Alarm clock", u"Будильник"},
    {"LabelH_00", u"Text Crop", u"Обрезка текста"},
    {"LabelH_01", u"Priority", u"Приоритет"},
    {"LabelH_02", u"Scroll the Title", u"Прокрутка заголовка"},
    {"LabelH_03", u"Text Movement", u"Движение текста"},
    {"LabelH_04", u"Teleprompter", u"Телесуфлёр"},
    {"LabelH_05", u"Text Selection", u"Выделение текста"},
    {"LabelH_06", u"Hide ToolBar", u"Скрытие панели"},
    {"LabelH_07", u"Clock", u"Часы"},
    {"LabelH_08", u"Confirmations", u"Подтверждения"},
    {"LabelH_09", u"Mouse Wheel", u"Колесо мыши"},
    {"LabelH_10", u"BiDirectional mode", u"Двунаправленный текст"},
    {"LabelH_11", u"Watch the Focus", u"Следить за фокусом"},
    {"LabelH_12", u"Disable Styles", u"Без стилей"},
    {"LabelH_14", u"Upscale, %", u"Увеличение, %"},
    {"LabelH_15", u"24 hours", u"24 часа"},
    {"LabelF_00", u"Constant / Variable Speed", u"Постоянная / переменная"},
    {"LabelF_01", u"Constant Speed", u"Постоянная скорость"},
    {"LabelF_02", u"Variable Speed", u"Переменная скорость"},
    {"LabelF_03", u"Disable Super scroll", u"Предел суперпрокрутки"},
    {"LabelF_04", u"Skip Frames", u"Пропуск кадров"},
    {"LabelL_00", u"Speech Engine", u"Голосовой движок"},
    {"LabelL_01", u"Volume, Speed, Pitch", u"Громкость, темп, тон"},
    {"LabelL_02", u"Active dictionaries", u"Активные словари"},
};

// One row of a box grid: the row label's name and the box in each column (null: none).
struct BoxRow {
    // Names the label and is also the key of its text in kTexts.
    const char* label;
    // In the order of the group heads above the grid. Tables with two columns leave the third
    // entry out, which makes it null.
    std::array<const char*, 3> boxes;
};

// The numbers in a row can differ, because each column counts just the boxes it has. Book view has
// no background colour, so beside CBA_04 stands CBC_03; it has no page margins either, so beside
// CBA_12 stands CBC_10. Pair boxes by meaning here, not by number.
constexpr BoxRow kFontRows[] = {
    {"LabelA_00", {"CBA_00", "CBB_00", "CBC_00"}}, {"LabelA_01", {"CBA_01", "CBB_01", "CBC_01"}},
    {"LabelA_02", {"CBA_02", "CBB_02", "CBC_02"}}, {"LabelA_03", {"CBA_03", "CBB_03", nullptr}},
    {"LabelA_04", {"CBA_04", "CBB_04", "CBC_03"}}, {"LabelA_05", {"CBA_05", "CBB_05", "CBC_04"}},
    {"LabelA_06", {"CBA_06", "CBB_06", "CBC_05"}}, {"LabelA_07", {"CBA_07", "CBB_07", "CBC_06"}},
    {"LabelA_08", {"CBA_08", "CBB_08", "CBC_07"}}, {"LabelA_09", {"CBA_09", "CBB_09", "CBC_08"}},
    {"LabelA_10", {"CBA_10", "CBB_10", nullptr}},  {"LabelA_11", {"CBA_11", nullptr, "CBC_09"}},
    {"LabelA_12", {"CBA_12", "CBB_11", "CBC_10"}}, {"LabelA_13", {nullptr, "CBB_12", nullptr}},
};
// The scroll column's numbers leave the row order at the skin: LabelD_05 goes with CBD_10, and the
// rows after it run one behind, from LabelD_06 with CBD_05 to LabelD_10 with CBD_09.
constexpr BoxRow kViewRows[] = {
    {"LabelD_00", {"CBD_00", "CBE_00"}}, {"LabelD_01", {"CBD_01", "CBE_01"}}, {"LabelD_02", {"CBD_02", "CBE_02"}},
    {"LabelD_03", {"CBD_03", "CBE_03"}}, {"LabelD_04", {"CBD_04", nullptr}},  {"LabelD_05", {"CBD_10", "CBE_04"}},
    {"LabelD_06", {"CBD_05", "CBE_05"}}, {"LabelD_07", {"CBD_06", "CBE_06"}}, {"LabelD_08", {"CBD_07", nullptr}},
    {"LabelD_09", {"CBD_08", nullptr}},  {"LabelD_10", {"CBD_09", nullptr}},
};
constexpr BoxRow kBarRows[] = {
    {"LabelJ_00", {"CBJ_00", "CBK_00"}}, {"LabelJ_01", {"CBJ_01", "CBK_01"}}, {"LabelJ_02", {"CBJ_02", "CBK_02"}},
};

// The name edit takes only characters that code page 1251 encodes, so that the name shown is
// the name stored (others became "?" and made names that differ on screen equal).
class AnsiValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Converts the text to ANSI and back and accepts it if nothing changed. A Chinese character
    // comes back as "?", so the result differs and the line edit refuses the keystroke. There is
    // no Intermediate result: a text is taken whole or not at all. An empty name passes here and
    // is dealt with in Edit1Change().
    State validate(QString& input, int&) const override {
        const std::u16string text = input.toStdU16String();
        const QivWideString wide{std::u16string_view(text)};
        return QivWideString::FromAnsiString(wide.ToAnsiString()).View() == std::u16string_view(text) ? Acceptable
                                                                                                    : Invalid;
    }
};

// The object name doubles as the text key, so a label made here stays empty until SetTexts() finds
// it by that name.
QLabel* NamedLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Qt has two codes for Enter: Key_Return on the main keyboard and Key_Enter on the number pad.
bool IsEnterOrEscape(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

GroupCheckBox::GroupCheckBox(QWidget* parent) : QCheckBox(parent) {}

// A click leads to ticked or unticked, and from the partial state to ticked. The override is
// needed because setCheckState() with PartiallyChecked makes a QCheckBox tristate, after which its
// own version would step a click through the partial state too. That state is meant to come only
// from the code that counts the boxes below.
void GroupCheckBox::nextCheckState() {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void SetProfileEditorTexts(platform::FormTexts& texts) {
    texts.Set(kTexts);
}

// The order matters: SetTexts() looks up texts that must be registered and walks labels that must
// exist. The window caption and the OK text are left out, as they depend on Mode, which is read
// when the window is shown.
TAA_Profile::TAA_Profile() {
    setObjectName(QStringLiteral("TAA_Profile"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetProfileEditorTexts(Texts());
    BuildControls();
    SetTexts();
}

// Needed when the form is destroyed while still visible: the base destructor hides the window, but
// by then this class's hideEvent() can no longer run. qApp is null if the application object went
// first.
TAA_Profile::~TAA_Profile() {
    if (qApp)
        qApp->removeEventFilter(this);
}

// Makes a group's head box and its item boxes, in the order of ProfileItemBoxes(), and appends the
// group to groups_. The boxes get their places later, when the columns look them up by name.
QCheckBox* TAA_Profile::MakeGroupBox(char letter, const char* name) {
    auto* box = new GroupCheckBox(this);
    box->setObjectName(QString::fromLatin1(name));
    Group group{letter, box, {}, {}};
    for (const ProfileBox& item : ProfileItemBoxes()) {
        if (item.group != letter)
            continue;
        auto* itemBox = new QCheckBox(this);
        itemBox->setObjectName(QString::fromLatin1(item.name));
        group.items.push_back(itemBox);
        // Kept in step with items: tags[i] is the id that items[i] stands for, and 0 means the box
        // has no id.
        group.tags.push_back(item.tag);
    }
    // The handlers capture the index, not the address of the group, because groups_ moves its
    // elements as it grows.
    const int index = int(groups_.size());
    groups_.push_back(std::move(group));
    // This group's head box is itself a choice, stored as kProfileViewModeId, so a click on it has
    // nothing to pass down and just brings the box for everything up to date.
    if (letter == 'I') {
        connect(box, &QCheckBox::stateChanged, this, [this] {
            if (itemGuard_ != 0)
                return;
            itemGuard_ = 1;
            UpdateAllState();
            itemGuard_ = 0;
        });
        return box;
    }
    connect(box, &QCheckBox::stateChanged, this, [this, index] { GroupClick(index); });
    for (QCheckBox* item : groups_.back().items)
        connect(item, &QCheckBox::stateChanged, this, [this, index] { ItemClick(index); });
    return box;
}

// Creates the controls first and arranges them afterwards, since the column builders place boxes,
// edits and buttons that must already exist. Putting a widget into a column's layout makes the
// column its parent, but lookups by name still find it, because they search the whole tree below
// the form.
void TAA_Profile::BuildControls() {
    // The group boxes first, in letter order, so that groups_ is A to L.
    for (const auto& [letter, name] : {std::pair{'A', "CBA"}, {'B', "CBB"}, {'C', "CBC"}, {'D', "CBD"}, {'E', "CBE"},
                                       {'F', "CBF"}, {'G', "CBG"}, {'H', "CBH"}, {'I', "CBI_00"}, {'J', "CBJ"},
                                       {'K', "CBK"}, {'L', "CBL"}})
        MakeGroupBox(letter, name);

    LabelProfileName = NamedLabel(this, "LabelProfileName");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setValidator(new AnsiValidator(Edit1));
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });

    CheckBoxAll = new GroupCheckBox(this);
    CheckBoxAll->setObjectName(QStringLiteral("CheckBoxAll"));
    connect(CheckBoxAll, &QCheckBox::stateChanged, this, [this] { CheckBoxAllClick(); });
    LabelAll = NamedLabel(this, "LabelAll");
    LabelShortCuts = NamedLabel(this, "LabelShortCuts");
    // Both edits only display: they take no focus and get the colour of a button as their
    // background, so they do not look like a field to type in.
    for (QLineEdit** edit : {&Edit2, &Edit3}) {
        *edit = new QLineEdit(this);
        (*edit)->setReadOnly(true);
        (*edit)->setFocusPolicy(Qt::NoFocus);
        QPalette palette = (*edit)->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        (*edit)->setPalette(palette);
    }
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3->setObjectName(QStringLiteral("Edit3"));
    BitBtnCancel = new QPushButton(this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnOK = new QPushButton(this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(LabelProfileName);
    nameRow->addWidget(Edit1, 1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(BuildLeftColumn());
    columns->addWidget(BuildMiddleColumn());
    columns->addWidget(BuildRightColumn(), 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(nameRow);
    outer->addLayout(columns, 1);
    // The group heads beside their boxes stand out from their items. The column heads over the
    // box grids stay regular: in bold the Russian ones made the window wider than a screen of
    // 1024 pixels, OK partly off it.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString name = label->objectName();
        // Picks names of "Label" plus one character, and leaves out the wrapped ones, since
        // AddGridHeads() turns wrapping on for the column heads. That leaves LabelF, LabelG,
        // LabelH, LabelI and LabelL in bold. It has to run after the columns are built, when the
        // labels and their wrapping are in place.
        if (name.size() == 6 && name.startsWith(QLatin1String("Label")) && name != QLatin1String("Label1") &&
            !label->wordWrap()) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
        }
    }
    // The design size, or more where the texts of the language need it.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    resize(632, 448);
}

// Searches the whole tree and gives null for a name no box has. The callers use the result
// unchecked, so names in the row tables and number lists must also occur among the boxes made by
// MakeGroupBox().
QCheckBox* TAA_Profile::Box(const char* name) const {
    return findChild<QCheckBox*>(QString::fromLatin1(name));
}

namespace {

// A group's head: its box and its label side by side.
QWidget* GroupHead(QWidget* parent, QCheckBox* box, const char* label) {
    auto* head = new QWidget(parent);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box);
    row->addWidget(NamedLabel(head, label), 1);
    return head;
}

// A column of item boxes with their labels: the box, then the label.
void AddItemRows(QGridLayout* grid, int& row, const TAA_Profile& form, char letter, std::initializer_list<int> numbers) {
    // Advances the caller's row, so further heads and items can follow directly. For letter H the
    // number 14 gives the box CBH_14 and the label LabelH_14.
    for (int n : numbers) {
        // The names take 6 and 9 characters plus the closing zero with a number of two digits, so
        // both buffers have room to spare.
        char box[8], label[12];
        std::snprintf(box, sizeof box, "CB%c_%02d", letter, n);
        std::snprintf(label, sizeof label, "Label%c_%02d", letter, n);
        grid->addWidget(form.Box(box), row, 0);
        grid->addWidget(NamedLabel(grid->parentWidget(), label), row, 1);
        ++row;
    }
}

// Rows of boxes under group heads, the row labels on the left.
void AddBoxGrid(QGridLayout* grid, int& row, const TAA_Profile& form, std::span<const BoxRow> rows, int columns) {
    for (const BoxRow& r : rows) {
        grid->addWidget(NamedLabel(grid->parentWidget(), r.label), row, 0);
        // Column 0 holds the label, so box c goes to column c + 1. A null entry leaves its cell
        // empty and the boxes after it stay under their own heads.
        for (int c = 0; c < columns; ++c)
            if (r.boxes[size_t(c)])
                grid->addWidget(form.Box(r.boxes[size_t(c)]), row, c + 1, Qt::AlignHCenter);
        ++row;
    }
}

// The heads of a box grid: each group's label over its box, word-wrapped to the column.
void AddGridHeads(QGridLayout* grid, int row, const TAA_Profile& form, std::initializer_list<std::pair<const char*, const char*>> heads) {
    // Fills two rows, the labels and under them the boxes, but does not advance the row, so the
    // callers add 2. The heads must come in the same order as the boxes in the BoxRow tables.
    int c = 1;
    for (const auto& [box, label] : heads) {
        QLabel* text = NamedLabel(grid->parentWidget(), label);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        grid->addWidget(text, row, c);
        grid->addWidget(form.Box(box), row + 1, c, Qt::AlignHCenter);
        ++c;
    }
}

}  // namespace

QWidget* TAA_Profile::BuildLeftColumn() {
    auto* column = new QWidget(this);
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    int row = 0;
    const auto head = [&](const char* box, const char* label) {
        grid->addWidget(GroupHead(column, Box(box), label), row++, 0, 1, 2);
    };
    head("CBG", "LabelG");
    AddItemRows(grid, row, *this, 'G', {1, 2, 4, 5, 6});
    head("CBH", "LabelH");
    AddItemRows(grid, row, *this, 'H', {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15});
    head("CBF", "LabelF");
    AddItemRows(grid, row, *this, 'F', {0, 1, 2, 3, 4});
    // The empty row below the last item takes the spare height, so the rows above stay close
    // together.
    grid->setRowStretch(row, 1);
    return column;
}

// The rows run on through one counter: view mode in row 0, the scroll and book heads in 1 and 2,
// their eleven rows in 3 to 13, the bars in 14 to 18, then the box for everything and the shortcut
// fields.
QWidget* TAA_Profile::BuildMiddleColumn() {
    auto* column = new QWidget(this);
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    int row = 0;
    grid->addWidget(GroupHead(column, Box("CBI_00"), "LabelI"), row++, 0, 1, 3);
    AddGridHeads(grid, row, *this, {{"CBD", "LabelD"}, {"CBE", "LabelE"}});
    row += 2;
    AddBoxGrid(grid, row, *this, kViewRows, 2);
    AddGridHeads(grid, row, *this, {{"CBJ", "LabelJ"}, {"CBK", "LabelK"}});
    row += 2;
    AddBoxGrid(grid, row, *this, kBarRows, 2);
    auto* all = new QHBoxLayout;
    all->addWidget(CheckBoxAll);
    all->addWidget(LabelAll, 1);
    grid->addLayout(all, row++, 0, 1, 3);
    grid->addWidget(LabelShortCuts, row++, 0, 1, 3);
    grid->addWidget(Edit2, row++, 0, 1, 3);
    grid->addWidget(Edit3, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    return column;
}

QWidget* TAA_Profile::BuildRightColumn() {
    auto* column = new QWidget(this);
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    int row = 0;
    AddGridHeads(grid, row, *this, {{"CBA", "LabelA"}, {"CBB", "LabelB"}, {"CBC", "LabelC"}});
    row += 2;
    AddBoxGrid(grid, row, *this, kFontRows, 3);
    grid->addWidget(GroupHead(column, Box("CBL"), "LabelL"), row++, 0, 1, 4);
    for (int n = 0; n < 3; ++n) {
        char box[8], label[12];
        std::snprintf(box, sizeof box, "CBL_%02d", n);
        std::snprintf(label, sizeof label, "LabelL_%02d", n);
        auto* line = new QHBoxLayout;
        line->addWidget(Box(box));
        line->addWidget(NamedLabel(column, label), 1);
        grid->addLayout(line, row++, 0, 1, 4);
    }
    // The stretch sits between the speech items and the buttons, which keeps the buttons at the
    // bottom of the window.
    grid->setRowStretch(row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnOK);
    grid->addLayout(buttons, row, 0, 1, 4);
    for (int c = 1; c <= 3; ++c)
        grid->setColumnMinimumWidth(c, 60);
    return column;
}

// Runs at construction and again at each change of language. A label whose name has no English
// text is left as it is.
void TAA_Profile::SetTexts() {
    for (QLabel* label : findChildren<QLabel*>()) {
        const std::string key = label->objectName().toStdString();
        if (Texts().HasText(key, platform::kEnglish))
            label->setText(QString::fromStdU16String(GetText(key)));
    }
    BitBtnCancel->setText(QString::fromStdU16String(GetText("BitBtnCancel")));
    const QString hint = QString::fromStdU16String(GetText("HintShortCuts"));
    for (QWidget* w : std::initializer_list<QWidget*>{LabelShortCuts, Edit2, Edit3})
        w->setToolTip(hint);
}

void TAA_Profile::ApplyLanguage() {
    SetTexts();
    SetModeCaption();
}

// The keys stand in the order of the Mode numbers, and a number outside 0 to 2 is moved to the
// nearest end: 5 would show "ButEdit". The same text goes on the window and on OK.
void TAA_Profile::SetModeCaption() {
    static constexpr const char* kCaptionKeys[] = {"ButCreate", "ButDelete", "ButEdit"};
    const std::u16string caption = GetText(kCaptionKeys[std::clamp(Mode, 0, 2)]);
    SetCaption(caption);
    BitBtnOK->setText(QString::fromStdU16String(caption));
}

// Reads the items and not the group heads, as a head merely sums up its items; CBI_00 is the
// exception. The three font attribute boxes are returned as flags beside the ids.
ProfileChoice TAA_Profile::Choice() const {
    ProfileChoice choice;
    for (const Group& group : groups_)
        for (size_t i = 0; i < group.items.size(); ++i)
            if (group.items[i]->isChecked() && group.tags[i] != 0)
                choice.ids.insert(group.tags[i]);
    if (Box("CBI_00")->isChecked())
        choice.ids.insert(kProfileViewModeId);
    choice.propAttributes = Box("CBA_02")->isChecked();
    choice.fixAttributes = Box("CBB_02")->isChecked();
    choice.bookAttributes = Box("CBC_02")->isChecked();
    return choice;
}

// Also unticks items whose id is missing from the choice, so nothing remains from an earlier one.
// Each box that changes runs ItemClick(), which brings its head, the box for everything and OK up
// to date. For a new profile FormShow() unticks the boxes, so a choice set before showing would be
// lost.
void TAA_Profile::SetChoice(const ProfileChoice& choice) {
    for (const Group& group : groups_)
        for (size_t i = 0; i < group.items.size(); ++i)
            if (group.tags[i] != 0)
                group.items[i]->setChecked(choice.ids.count(group.tags[i]) != 0);
    Box("CBI_00")->setChecked(choice.ids.count(kProfileViewModeId) != 0);
    Box("CBA_02")->setChecked(choice.propAttributes);
    Box("CBB_02")->setChecked(choice.fixAttributes);
    Box("CBC_02")->setChecked(choice.bookAttributes);
}

// Gives the name in the form in which Edit1Change() compares it with the names of the other
// profiles.
std::string TAA_Profile::ProfileName() const {
    const std::u16string text = Edit1->text().toStdU16String();
    return TrimProfileName(QivWideString(std::u16string_view(text)).ToAnsiString());
}

// ---- handlers ---------------------------------------------------------------------------

void TAA_Profile::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // On the application, so that Enter and Escape are seen before the focused control gets them,
    // and only while the window is shown; hideEvent() takes the filter off again.
    qApp->installEventFilter(this);
    FormShow();
}

void TAA_Profile::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    Form::hideEvent(event);
    FormCloseQuery();
}

// Closing and hiding both forget the edited profile, and doing it twice does no harm. A caller
// that needs the pointer after the dialog has to keep its own copy.
void TAA_Profile::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    Form::closeEvent(event);
}

void TAA_Profile::FormCloseQuery() {
    EditedProfile = nullptr;
}

void TAA_Profile::FormShow() {
    SetModeCaption();
    const bool editable = Mode != kModeDelete;
    const QList<QCheckBox*> boxes = findChildren<QCheckBox*>();
    for (QCheckBox* box : boxes)
        box->setEnabled(editable);
    // Setting the boxes runs the click handlers, which leave the ticks, the heads and OK in
    // agreement. When modifying, the ticks and the name put in beforehand stay.
    if (Mode == kModeCreate) {
        for (QCheckBox* box : boxes)
            box->setCheckState(Qt::Unchecked);
        Edit1->clear();
    }
    if (Mode == kModeDelete) {
        BitBtnOK->setEnabled(true);
        BitBtnOK->setFocus();
    }
    Edit1->setEnabled(editable);
    // Called directly because textChanged is not sent when the text stays the same, for example
    // when an empty edit is cleared, while Mode, profiles or EditedProfile may be new. When
    // deleting it returns at once, so OK keeps the state set above.
    Edit1Change();
}

void TAA_Profile::Edit1Change() {
    if (Mode == kModeDelete)
        return;
    const std::string name = ProfileName();
    nameAcceptable_ = !name.empty();
    // Without a list only an empty name is refused. EditedProfile is passed over, so a profile can
    // be modified under its present name; for a new one the pointer should be null, so that each
    // name counts.
    if (nameAcceptable_ && profiles)
        for (const QivOpt* p = profiles->FirstChild(); p; p = profiles->NextChild(p))
            if (p != EditedProfile && p->GetTextAnsi() == name) {
                nameAcceptable_ = false;
                break;
            }
    EnableOk();
}

void TAA_Profile::EnableOk() {
    BitBtnOK->setEnabled((anyTicked_ && nameAcceptable_) || Mode == kModeDelete);
}

// Derives the head's state from its items: with 5 items, 0 ticked gives unticked, 2 partial and 5
// ticked. Setting the head sends stateChanged, which would start GroupClick() and overwrite the
// items, so the guard is held until the end.
void TAA_Profile::ItemClick(int index) {
    if (itemGuard_ != 0)
        return;
    itemGuard_ = 1;
    const Group& group = groups_[size_t(index)];
    const auto ticked = std::count_if(group.items.begin(), group.items.end(), [](QCheckBox* b) { return b->isChecked(); });
    group.box->setCheckState(ticked == 0                           ? Qt::Unchecked
                             : size_t(ticked) == group.items.size() ? Qt::Checked
                                                                    : Qt::PartiallyChecked);
    UpdateAllState();
    itemGuard_ = 0;
}

// Passes the head's state down. The guard keeps each changed item from calling ItemClick(), which
// would recompute the head halfway through the loop and show it as partial. The partial state does
// not arrive here, since ItemClick() sets it under the same guard.
void TAA_Profile::GroupClick(int index) {
    if (itemGuard_ != 0)
        return;
    itemGuard_ = 1;
    const Group& group = groups_[size_t(index)];
    const bool ticked = group.box->checkState() == Qt::Checked;
    for (QCheckBox* item : group.items)
        item->setChecked(ticked);
    UpdateAllState();
    itemGuard_ = 0;
}

// Compares the heads with that of group A. If they agree on ticked or unticked, the top box takes
// that state; mixed heads make it partial, and so do heads that are all partial. OK needs just one
// tick, so anything but unticked counts.
void TAA_Profile::UpdateAllState() {
    if (allGuard_ != 0)
        return;
    allGuard_ = 1;
    const Qt::CheckState first = groups_.front().box->checkState();
    const bool same = std::all_of(groups_.begin(), groups_.end(), [&](const Group& g) {
        return g.box->checkState() == first;
    });
    CheckBoxAll->setCheckState(same && first != Qt::PartiallyChecked ? first : Qt::PartiallyChecked);
    anyTicked_ = CheckBoxAll->checkState() != Qt::Unchecked;
    EnableOk();
    allGuard_ = 0;
}

// Passes the top box down through the heads. It holds only allGuard_, so that GroupClick(), which
// checks itemGuard_, still runs for each head that changes and sets its items. One shared guard
// would leave the items untouched.
void TAA_Profile::CheckBoxAllClick() {
    if (allGuard_ != 0)
        return;
    allGuard_ = 1;
    const bool ticked = CheckBoxAll->checkState() == Qt::Checked;
    // Set here because the UpdateAllState() calls that the heads cause return at once while
    // allGuard_ is held.
    anyTicked_ = ticked;
    EnableOk();
    // Group I first, then A to L.
    Box("CBI_00")->setChecked(ticked);
    for (const Group& group : groups_)
        group.box->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    allGuard_ = 0;
}

// As a filter on the application it sees the events of other windows too, hence the window() test.
// isWidgetType() has to come before the cast, because events also go to objects that are not
// widgets.
bool TAA_Profile::eventFilter(QObject* watched, QEvent* event) {
    // The first widget of this window a key comes to: the key goes no further when taken.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
        return PreviewKey(*static_cast<QKeyEvent*>(event));
    return Form::eventFilter(watched, event);
}

// Enter means OK wherever the focus is, even on the Cancel button. With OK disabled it does
// nothing but is still taken, so the key cannot press another button instead. Other keys return
// false and reach their control.
bool TAA_Profile::PreviewKey(QKeyEvent& event) {
    const int key = event.key();
    if (!IsEnterOrEscape(key))
        return false;
    if (key == Qt::Key_Escape)
        SetModalResult(platform::ModalResult::Cancel);
    else if (BitBtnOK->isEnabled())
        SetModalResult(platform::ModalResult::Ok);
    // The focused control does not act on either key.
    return true;
}
