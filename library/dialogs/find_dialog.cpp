/*
 * Builds a two-page search form and writes what the user enters into the caller's criteria while
 * it is being typed, not on OK. A text or bound handler trims and parses its edit, stores the
 * value in a uniform form and colours the edit; where the row has an Active box it sets that too.
 * StoreBoxes then copies the state of the boxes, the fuzzy level and the book state in one go.
 * Cancel therefore takes nothing back: only the confirmed flag, set after the dialog closes, tells
 * whether to search. The updating_ flag, shared by the box columns and the fuzzy controls, stops
 * their handlers from calling each other in circles.
 */
#include "library/dialogs/find_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>

#include "catalogue/catalogue.h"
#include "library/window/book_search.h"

namespace {

using Criteria = LibrarySearchCriteria;

// Most keys are also the object names of the controls, which is how ApplyLanguage finds the text
// for each; renaming a control means renaming its key.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Find Books", u"Поиск книг"},
    {"TabSheet1", u"Textual search", u"Текстовый поиск"},
    {"TabSheet2", u"Non-textual search", u"Поиск по свойствам"},
    {"CBA", u"Active", u"Активно"},
    {"CBB", u"Exact phrase", u"Точная фраза"},
    {"CBC", u"Fuzzy search", u"Нечёткий поиск"},
    {"CBD", u"Case sensitive", u"С учётом регистра"},
    {"CBE", u"Active", u"Активно"},
    {"LabelA_00", u"FileName", u"Имя файла"},
    {"LabelA_01", u"Book FileName", u"Имя файла книги"},
    {"LabelA_02", u"Author", u"Автор"},
    {"LabelA_03", u"Title", u"Название"},
    {"LabelA_04", u"Category", u"Категория"},
    {"LabelA_05", u"Language", u"Язык"},
    {"LabelA_06", u"Comments", u"Комментарии"},
    {"LabelA_07", u"Book created by", u"Кем создана"},
    {"LabelA_08", u"Series", u"Серия"},
    {"LabelA_09", u"Book content (slow)", u"Содержимое книги (медленно)"},
    {"LabelA_10", u"Any field", u"Любое поле"},
    {"LabelA_11", u"Collection", u"Коллекция"},
    {"LabelExample", u"Example:", u"Пример:"},
    {"LabelExampleText", u"TEXT    *TEXT    TEXT*    *TEXT*", u"ТЕКСТ    *ТЕКСТ    ТЕКСТ*    *ТЕКСТ*"},
    {"LabelFuzzy", u"Fuzzy level", u"Уровень нечёткости"},
    {"LabelRoughly", u"Roughly", u"Грубо"},
    {"LabelPrecisely", u"Precisely", u"Точно"},
    {"LabelFrom", u"From", u"От"},
    {"LabelTo", u"To", u"До"},
    {"LabelE_00", u"Source file date", u"Дата исходного файла"},
    {"LabelE_01", u"Date of import", u"Дата импорта"},
    {"LabelE_02", u"Last Access", u"Последнее обращение"},
    {"LabelE_03", u"Last Read", u"Последнее чтение"},
    {"LabelE_11", u"Last Modified", u"Последнее изменение"},
    {"LabelE_12", u"Read Time", u"Время чтения"},
    {"LabelE_04", u"Book Size", u"Размер книги"},
    {"LabelE_05", u"File Size", u"Размер файла"},
    {"LabelE_06", u"Number of letters", u"Число букв"},
    {"LabelE_07", u"Percent", u"Процент"},
    {"LabelE_08", u"Compression", u"Сжатие"},
    {"LabelE_09", u"NegativeTime", u"Осталось читать"},
    {"LabelE_10", u"State", u"Состояние"},
    {"StateCorrupted", u"Corrupted", u"Повреждена"},
    {"StateNotText", u"Not text", u"Не текст"},
    {"LabelMarked", u"Search among marked", u"Искать среди отмеченных"},
    {"BitBtnReset", u"Reset", u"Сбросить"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
};

// The textual rows in screen order.
constexpr int kTextRowOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 10};

// The rows of the second page in screen order: the number of their boxes and labels, and what
// their bounds are.
enum class BoundKind { Date, ReadTime, Size, Percent, Compression, Remaining, State };
// Tags count anew for each kind of bound. The file size row has firstTag 3, so its edits have tags
// 3 and 4 and land in sizeEdits[2] and sizeEdits[3].
struct RangeRowDef {
    int number;      // of EditE_nn, EditF_nn, CBE_nn and LabelE_nn
    BoundKind kind;
    int firstTag;    // the From edit's tag; the To edit's is one more
    bool hasBox;
    const char16_t* example;  // null: none; the dates show the locale's date-time example
};
// For dates and sizes (firstTag - 1) / 2 must be the position of the row's number in kDateBoxes or
// kSizeBoxes. Row 11 has firstTag 9, which gives 4, and kDateBoxes[4] is 11.
constexpr RangeRowDef kRangeRows[] = {
    {0, BoundKind::Date, 1, true, nullptr},      {1, BoundKind::Date, 3, true, nullptr},
    {2, BoundKind::Date, 5, true, nullptr},      {3, BoundKind::Date, 7, true, nullptr},
    {11, BoundKind::Date, 9, true, nullptr},     {12, BoundKind::ReadTime, 1, true, u"1:30:00"},
    {4, BoundKind::Size, 1, true, u"12345"},     {5, BoundKind::Size, 3, true, u"12345"},
    {6, BoundKind::Size, 5, true, u"12345"},     {7, BoundKind::Percent, 1, false, u"45"},
    {8, BoundKind::Compression, 1, false, u"1"}, {9, BoundKind::Remaining, 1, true, u"0:45"},
    {10, BoundKind::State, 0, true, u""},
};
// The date rows' boxes by DateBounds index / 2, and the size rows' by SizeBounds index / 2.
constexpr int kDateBoxes[] = {0, 1, 2, 3, 11};
constexpr int kSizeBoxes[] = {4, 5, 6};

QString ToQ(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// Pads the number to two digits: "LabelE_" and 4 give "LabelE_04". The buffer holds 15 characters,
// so a prefix may have up to 13 with a two-digit number.
std::string Name(const char* prefix, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", prefix, number);
    return name;
}

// The text without the units at or below U+0020 at both ends.
std::u16string Trimmed(const QString& text) {
    std::u16string units = text.toStdU16String();
    size_t start = 0, end = units.size();
    while (start < end && units[start] <= 0x20) start++;
    while (end > start && units[end - 1] <= 0x20) end--;
    // A text of blanks only ends with start equal to end and gives an empty string.
    return units.substr(start, end - start);
}

// A whole decimal number (an optional sign, then digits) that fits 64 bits.
std::optional<int64_t> ReadWhole(std::u16string_view text) {
    std::string ascii;
    for (const char16_t unit : text) {
        // Refused before the cast to char, which would keep just the low byte: U+0131 would turn
        // into 0x31, the digit 1.
        if (unit > 0x7F) return std::nullopt;
        ascii.push_back(char(unit));
    }
    // from_chars takes a minus sign but no plus sign, so a leading plus is removed first.
    if (!ascii.empty() && ascii.front() == '+') ascii.erase(0, 1);
    int64_t value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [at, error] = std::from_chars(ascii.data(), end, value);
    // Reading must reach the end of the text, so "12a" and "12 3" are refused as a whole instead
    // of being read as 12.
    if (ascii.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

std::string TwoDigits(uint64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The locale's date and time form without a time zone, as dates are shown and typed.
QString DateTimeFormat(const QLocale& locale, QLocale::FormatType timeForm) {
    // In Qt's time formats t stands for the time zone. Taking it out of a form such as "HH:mm:ss
    // t" leaves a blank at the end, which trimmed() removes.
    QString time = locale.timeFormat(timeForm);
    time.remove(QLatin1Char('t'));
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time.trimmed();
}

// Return in a control with PressKeyDown closes the dialog with OK.
class EnterIsOk : public QObject {
public:
    // The form is the parent, so the filter is deleted with it and the reference stays valid.
    explicit EnterIsOk(platform::Form& form) : QObject(&form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Other keys go on to the control. Return is consumed, so the control itself does not act
        // on it as well.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        form_.SetModalResult(platform::ModalResult::Ok);
        return true;
    }

private:
    platform::Form& form_;
};

}  // namespace

// Tries the short date alone first and takes midnight for it, then the date with the long and with
// the short time form. Each format must match the whole text, so a date followed by a time fails
// the first attempt and goes on to the others. The result is empty when none fits.
std::optional<QDateTime> ReadLocaleDateTime(const QString& text, const QLocale& locale) {
    const QDate date = locale.toDate(text, locale.dateFormat(QLocale::ShortFormat));
    if (date.isValid()) return QDateTime(date, QTime(0, 0));
    for (const QLocale::FormatType form : {QLocale::LongFormat, QLocale::ShortFormat}) {
        const QDateTime dateTime = locale.toDateTime(text, DateTimeFormat(locale, form));
        if (dateTime.isValid()) return dateTime;
    }
    return std::nullopt;
}

// Reads seconds, minutes:seconds or hours:minutes:seconds from right to left, adding each digit
// times its place. In "1:30:00" the 3 counts 600 * 3 = 1800 and the 1 counts 3600, together 5400.
// The parts are not limited to 59, so "90:00" is 5400 as well. An empty text gives 0; StoreBound
// tells it apart from a typed zero.
std::optional<uint64_t> ReadReadingSeconds(std::u16string_view text) {
    uint64_t total = 0, place = 1;
    bool placeTooLarge = false;
    int colons = 0;
    for (size_t i = text.size(); i-- > 0;) {
        const char16_t unit = text[i];
        if (unit == u':') {
            // The first colon starts the minutes and the second the hours; a third has no meaning
            // and refuses the text.
            if (++colons > 2) return std::nullopt;
            place = colons == 1 ? 60 : 3600;
            placeTooLarge = false;
            continue;
        }
        if (unit < u'0' || unit > u'9') return std::nullopt;
        const uint64_t digit = unit - u'0';
        uint64_t added = 0;
        // A zero adds nothing whatever its place, so any number of leading zeros is accepted.
        // Another digit whose place or product exceeds 64 bits refuses the text.
        if (digit != 0 && (placeTooLarge || __builtin_mul_overflow(digit, place, &added))) return std::nullopt;
        if (__builtin_add_overflow(total, added, &total)) return std::nullopt;
        // After an overflow place holds a wrapped number. The flag keeps it from being used until
        // a colon sets a new place.
        if (!placeTooLarge) placeTooLarge = __builtin_mul_overflow(place, uint64_t(10), &place);
    }
    return total;
}

// The criteria are held by reference and written on nearly every change, so they must outlive the
// form. The library may be null and is read only in FormShow.
TAA_LibFind::TAA_LibFind(LibrarySearchCriteria& criteria, const QivLibrary* library, QWidget* parent)
    : Form(parent), criteria_(criteria), library_(library) {
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_LibFind"));
    SetPosition(platform::FormPosition::MainFormCenter);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    PageControl1 = new QTabWidget;
    auto* textual = new QWidget;
    auto* ranges = new QWidget;
    PageControl1->addTab(textual, QString());
    PageControl1->addTab(ranges, QString());
    // The textual page comes first because it creates all five column headers, and BuildRangePage
    // puts headers[4] into its own grid.
    BuildTextualPage(textual);
    BuildRangePage(ranges);

    CheckBoxMarked = new QCheckBox;
    LabelMarked = new QLabel;
    BitBtnReset = new QPushButton;
    BitBtnCancel = new QPushButton;
    BitBtnOK = new QPushButton;
    CheckBoxMarked->setObjectName("CheckBoxMarked");
    LabelMarked->setObjectName("LabelMarked");
    BitBtnReset->setObjectName("BitBtnReset");
    BitBtnCancel->setObjectName("BitBtnCancel");
    BitBtnOK->setObjectName("BitBtnOK");
    SetDefaultButton(BitBtnOK);
    SetCancelButton(BitBtnCancel);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtnReset, &QPushButton::clicked, this, [this] { BitBtnResetClick(); });
    connect(CheckBoxMarked, &QCheckBox::toggled, this, [this] { StoreBoxes(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBoxMarked);
    bottom->addWidget(LabelMarked);
    bottom->addStretch(1);
    bottom->addWidget(BitBtnReset);
    bottom->addWidget(BitBtnCancel);
    bottom->addWidget(BitBtnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(bottom);

    auto* enter = new EnterIsOk(*this);
    // The controls are created without a parent and become children of the form only through the
    // layouts. This search, and the one in ApplyLanguage, must therefore come after the layouts
    // are filled.
    for (QWidget* control : findChildren<QWidget*>()) {
        const bool criteriaControl = qobject_cast<QLineEdit*>(control) || qobject_cast<QCheckBox*>(control) ||
                                     control == ScrollBar1 || control == ComboBoxState;
        // Return in the collection's edit is left to its combo box. Buttons are not matched above
        // and keep their usual handling of the key.
        if (criteriaControl && control != TntEditA[Criteria::kCollection]) control->installEventFilter(enter);
    }
    ApplyLanguage();
    resize(632, 453);
}

// The edit has no parent yet; the caller's grid takes ownership when the edit is added.
QLineEdit* TAA_LibFind::MakeEdit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    QFont arial = edit->font();
    arial.setFamily(QStringLiteral("Arial"));
    arial.setPixelSize(11);
    edit->setFont(arial);
    edit->setAutoFillBackground(true);
    return edit;
}

// Creates the twelve text rows, their boxes and the fuzzy controls. The arrays and tags use a
// row's index, not its line on the screen: row 11 is shown before rows 9 and 10.
void TAA_LibFind::BuildTextualPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    const char* headerNames[] = {"CBA", "CBB", "CBC", "CBD", "CBE"};
    for (int c = 0; c < 5; ++c) {
        headers[size_t(c)] = new HeaderCheckBox;
        headers[size_t(c)]->setObjectName(headerNames[c]);
        // Headers listen to clicked, which setCheckState does not fire, so RowBoxClick can set a
        // header without starting HeaderClick.
        connect(headers[size_t(c)], &QCheckBox::clicked, this, [this, c] { HeaderClick(c); });
    }
    for (int c = 0; c < 4; ++c) grid->addWidget(headers[size_t(c)], 0, 2 + c);
    auto* example = new QLabel;
    example->setObjectName("LabelExample");
    auto* exampleText = new QLabel;
    exampleText->setObjectName("LabelExampleText");
    auto* exampleRow = new QHBoxLayout;
    exampleRow->addWidget(example);
    exampleRow->addWidget(exampleText);
    grid->addLayout(exampleRow, 0, 1);
    TntComboBoxA_11 = new QComboBox;
    TntComboBoxA_11->setObjectName("TntComboBoxA_11");
    TntComboBoxA_11->setEditable(true);
    // Without this, Return would add the typed text to the list as if it were a collection.
    TntComboBoxA_11->setInsertPolicy(QComboBox::NoInsert);
    int line = 1;
    for (const int index : kTextRowOrder) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromStdString(Name("LabelA_", index)));
        grid->addWidget(label, line, 0);
        if (index == Criteria::kCollection) {
            // The combo box's inner edit takes the row's place in TntEditA, so its text goes
            // through the same handler as the other rows.
            TntEditA[size_t(index)] = TntComboBoxA_11->lineEdit();
            grid->addWidget(TntComboBoxA_11, line, 1);
        } else {
            TntEditA[size_t(index)] = MakeEdit(Name("TntEditA_", index).c_str());
            grid->addWidget(TntEditA[size_t(index)], line, 1);
        }
        connect(TntEditA[size_t(index)], &QLineEdit::textChanged, this, [this, index] { TntEditA_00Change(index + 1); });
        for (int c = 0; c < 4; ++c) {
            // The content row gets no Active box. Its slot in rowBoxes stays null, which SetBox,
            // ColumnBoxes and StoreBoxes allow for in column 0; the other columns must have a box
            // in every row.
            if (c == 0 && index == Criteria::kContent) continue;
            auto* box = new QCheckBox;
            // Name gives "CBA00" and the insertion makes it "CBA_00".
            box->setObjectName(QString::fromStdString(Name(headerNames[c], index).insert(3, "_")));
            rowBoxes[size_t(c)][size_t(index)] = box;
            grid->addWidget(box, line, 2 + c);
            // Row boxes listen to toggled, so a box set by SetBox after typing updates the header
            // just like one the user clicked.
            connect(box, &QCheckBox::toggled, this, [this, c] { RowBoxClick(c); });
        }
        line++;
    }
    auto* fuzzyLabel = new QLabel;
    fuzzyLabel->setObjectName("LabelFuzzy");
    auto* roughly = new QLabel;
    roughly->setObjectName("LabelRoughly");
    auto* precisely = new QLabel;
    precisely->setObjectName("LabelPrecisely");
    ScrollBar1 = new QScrollBar(Qt::Horizontal);
    ScrollBar1->setObjectName("ScrollBar1");
    ScrollBar1->setRange(0, 100);
    // Value and text are set before the signals are connected below. A handler running now would
    // reach StoreBoxes, which reads controls that do not exist yet.
    ScrollBar1->setValue(50);
    EditFuzzy = MakeEdit("EditFuzzy");
    EditFuzzy->setText(QStringLiteral("50"));
    auto* fuzzyRow = new QHBoxLayout;
    fuzzyRow->addWidget(fuzzyLabel);
    fuzzyRow->addWidget(roughly);
    fuzzyRow->addWidget(ScrollBar1, 1);
    fuzzyRow->addWidget(precisely);
    fuzzyRow->addWidget(EditFuzzy);
    grid->addLayout(fuzzyRow, line, 0, 1, 6);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Change(); });
    connect(EditFuzzy, &QLineEdit::textChanged, this, [this] { EditFuzzyChange(); });
}

// Creates one line for each entry of kRangeRows: a From and a To edit, or one combo box for the
// state. The row's kind chooses the array its edits are kept in and the handler that reads them.
void TAA_LibFind::BuildRangePage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->addWidget(headers[4], 0, 3);
    for (const char* name : {"LabelFrom", "LabelTo"}) {
        auto* label = new QLabel;
        label->setObjectName(name);
        // The sixth letter tells the two names apart: F in LabelFrom, T in LabelTo.
        grid->addWidget(label, 0, name[5] == 'F' ? 1 : 2);
    }
    int line = 1;
    for (const RangeRowDef& row : kRangeRows) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromStdString(Name("LabelE_", row.number)));
        grid->addWidget(label, line, 0);
        // Percent and compression have no box, so their CBE slots stay null and the valid flags of
        // their bounds are all the criteria receive.
        if (row.hasBox) {
            CBE[size_t(row.number)] = new QCheckBox;
            CBE[size_t(row.number)]->setObjectName(QString::fromStdString(Name("CBE_", row.number)));
            grid->addWidget(CBE[size_t(row.number)], line, 3);
            connect(CBE[size_t(row.number)], &QCheckBox::toggled, this, [this] { RowBoxClick(4); });
        }
        if (row.kind == BoundKind::State) {
            ComboBoxState = new QComboBox;
            ComboBoxState->setObjectName("ComboBoxState");
            // The first item stays blank and means no state is chosen; ApplyLanguage fills in the
            // other two. Adding items moves the index from -1 to 0, so the signal is connected
            // afterwards.
            ComboBoxState->addItems({QString(), QString(), QString()});
            grid->addWidget(ComboBoxState, line, 1, 1, 2);
            connect(ComboBoxState, &QComboBox::currentIndexChanged, this, [this] { ComboBoxStateChange(); });
            line++;
            continue;
        }
        auto* example = new QLabel(row.example ? ToQ(row.example) : QString());
        grid->addWidget(example, line, 4);
        if (row.kind == BoundKind::Date) dateExamples[size_t((row.firstTag - 1) / 2)] = example;
        for (int side = 0; side < 2; ++side) {
            QLineEdit* edit = MakeEdit(Name(side == 0 ? "EditE_" : "EditF_", row.number).c_str());
            grid->addWidget(edit, line, 1 + side);
            // The last date row has firstTag 9: its From edit gets tag 9 and dateEdits[8], its To
            // edit tag 10 and dateEdits[9]. The handlers subtract the 1 again.
            const int tag = row.firstTag + side;
            void (TAA_LibFind::*handler)(int) = nullptr;
            switch (row.kind) {
                case BoundKind::Date: dateEdits[size_t(tag - 1)] = edit; handler = &TAA_LibFind::EditE_00Change; break;
                case BoundKind::Size: sizeEdits[size_t(tag - 1)] = edit; handler = &TAA_LibFind::EditE_04Change; break;
                case BoundKind::Percent: percentEdits[size_t(side)] = edit; handler = &TAA_LibFind::EditE_07Change; break;
                case BoundKind::Compression:
                    compressionEdits[size_t(side)] = edit;
                    handler = &TAA_LibFind::EditE_08Change;
                    break;
                case BoundKind::Remaining: remainingEdits[size_t(side)] = edit; handler = &TAA_LibFind::EditE_09Change; break;
                case BoundKind::ReadTime: readTimeEdits[size_t(side)] = edit; handler = &TAA_LibFind::EditE_12Change; break;
                case BoundKind::State: break;
            }
            // The handler pointer and the tag are captured by value, because both are locals of
            // this pass through the loop.
            connect(edit, &QLineEdit::textChanged, this, [this, handler, tag] { (this->*handler)(tag); });
        }
        line++;
    }
    // The empty last line takes the spare height and keeps the rows together at the top.
    grid->setRowStretch(line, 1);
}

void TAA_LibFind::ApplyLanguage() {
    ApplyCaption();
    PageControl1->setTabText(0, ToQ(GetText("TabSheet1")));
    PageControl1->setTabText(1, ToQ(GetText("TabSheet2")));
    for (QWidget* w : findChildren<QWidget*>()) {
        const std::string key = w->objectName().toStdString();
        // Controls without a text of their own, such as the edits and the boxes of single rows,
        // have no entry under their name and are skipped.
        if (key.empty() || !Texts().HasText(key, platform::kEnglish)) continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(ToQ(GetText(key)));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(ToQ(GetText(key)));
    }
    ComboBoxState->setItemText(1, ToQ(GetText("StateCorrupted")));
    ComboBoxState->setItemText(2, ToQ(GetText("StateNotText")));
}

QColor TAA_LibFind::StateColour(InputState state, const QWidget& edit) {
    switch (state) {
        case InputState::Accepted: return QColor(0xA6, 0xCA, 0xF0);
        case InputState::Refused: return QColor(0xFF, 0x00, 0x00);
        // The normal colour comes from the application's palette, since SetEditState has
        // overwritten the edit's own Base colour.
        default: return QApplication::palette(&edit).color(QPalette::Base);
    }
}

void TAA_LibFind::SetEditState(QWidget* edit, InputState state) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, StateColour(state, *edit));
    edit->setPalette(palette);
}

// A null box is allowed: the content row has none in the Active column.
void TAA_LibFind::SetBox(QCheckBox* box, bool checked) {
    if (box) box->setChecked(checked);
}

// The criteria are complete when the dialog closes; only the confirmed flag is still to be set
// from the modal result, and that flag is what is returned.
bool TAA_LibFind::ShowSearch(bool selectionMode) {
    FormShow(selectionMode);
    const platform::ModalResult result = ShowModal();
    SetSearchResult(result);
    return criteria_.confirmed;
}

// Starts from a cleared form and fills the given rows. Setting a text runs TntEditA_00Change,
// which stores it and ticks Active; the exact and fuzzy boxes are ticked here. Row numbers out of
// range and the collection row are skipped.
void TAA_LibFind::Preset(const std::vector<PresetRow>& rows) {
    BitBtnResetClick();
    for (const PresetRow& preset : rows) {
        if (preset.row < 0 || preset.row >= Criteria::kTextRows || preset.row == Criteria::kCollection) continue;
        const size_t i = size_t(preset.row);
        TntEditA[i]->setText(QString::fromStdU16String(std::u16string(preset.text.View())));
        rowBoxes[1][i]->setChecked(true);
        rowBoxes[2][i]->setChecked(true);
    }
    StoreBoxes();
}

// Any result other than Ok clears the flag, so a confirmation from an earlier showing does not
// survive a Cancel.
void TAA_LibFind::SetSearchResult(platform::ModalResult result) {
    SetModalResult(result);
    criteria_.confirmed = result == platform::ModalResult::Ok;
}

void TAA_LibFind::FormShow(bool selectionMode) {
    // The day 31 cannot be taken for a month, and the hour 23 shows whether the locale counts to
    // 12 or 24. The text uses the long time form, one of the two that ReadLocaleDateTime accepts.
    const QDateTime example(QDate(1999, 12, 31), QTime(23, 59, 59));
    const QString exampleText = locale.toString(example, DateTimeFormat(locale, QLocale::LongFormat));
    for (QLabel* label : dateExamples) label->setText(exampleText);
    CheckBoxMarked->setVisible(selectionMode);
    LabelMarked->setVisible(selectionMode);
    // A hidden box that stayed checked would go on limiting the search to marked books without the
    // user seeing it.
    if (!selectionMode) CheckBoxMarked->setChecked(false);
    // Refilling the list overwrites the edit's text, so what the user had typed is saved here and
    // put back at the end.
    const QString collection = TntComboBoxA_11->currentText();
    {
        const QSignalBlocker quiet(TntComboBoxA_11);
        // The inner edit sends its own signals, which blocking the combo box does not stop.
        // Without this, clearing the list would run TntEditA_00Change with an empty text and
        // untick the row's Active box.
        const QSignalBlocker quietEdit(TntComboBoxA_11->lineEdit());
        TntComboBoxA_11->clear();
        for (const QivLibraryCollection* c = library_ ? library_->firstCollection : nullptr; c; c = c->next)
            TntComboBoxA_11->addItem(ToQ(c->name.View()));
        TntComboBoxA_11->setEditText(collection);
    }
    BitBtnOK->setFocus();
    StoreBoxes();
}

// Stores one text row. "  war   and  peace " becomes "war and peace"; only U+0020 is reduced
// inside the text, so a tab between words stays.
void TAA_LibFind::TntEditA_00Change(int tag) {
    const int i = tag - 1;
    if (i < 0 || i >= Criteria::kTextRows) return;
    Criteria::TextCriterion& c = criteria_.texts[size_t(i)];
    // Trimmed at both ends; inside, only runs of blanks become one.
    std::u16string text = Trimmed(TntEditA[size_t(i)]->text());
    std::u16string reduced;
    for (const char16_t unit : text)
        if (unit != u' ' || reduced.empty() || reduced.back() != u' ') reduced.push_back(unit);
    c.text = QivWideString(reduced);
    c.filled = !reduced.empty();
    // For the collection the whole combo box is coloured and not its inner edit.
    QWidget* control = i == Criteria::kCollection ? static_cast<QWidget*>(TntComboBoxA_11) : TntEditA[size_t(i)];
    SetEditState(control, c.filled ? InputState::Accepted : InputState::Empty);
    SetBox(rowBoxes[0][size_t(i)], c.filled);
    // Called here as well because SetBox fires no signal when the box already has the wanted
    // state.
    StoreBoxes();
}

// Common end of the date, size and time handlers: value is the bound in its uniform form, or
// nothing if the text could not be read. An empty edit and a refused one both make the bound
// invalid and differ only in colour. The old text stays in the bound then, so readers must test
// valid first.
void TAA_LibFind::StoreBound(LibrarySearchCriteria::TextBound& bound, QLineEdit* edit, QCheckBox* box,
                             const std::optional<std::string>& value) {
    const bool empty = Trimmed(edit->text()).empty();
    bound.valid = !empty && value.has_value();
    if (bound.valid) bound.text = *value;
    SetEditState(edit, empty ? InputState::Empty : bound.valid ? InputState::Accepted : InputState::Refused);
    SetBox(box, bound.valid);
    StoreBoxes();
}

// Even j is a From edit and odd j a To edit, while j / 2 picks the range and its box. Tag 10 gives
// j = 9: the To bound of range 4, with box 11.
void TAA_LibFind::EditE_00Change(int tag) {
    const int j = tag - 1;
    if (j < 0 || j >= 10) return;
    Criteria::Range& range = criteria_.ranges[size_t(j / 2)];
    Criteria::TextBound& bound = j % 2 == 0 ? range.from : range.to;
    const std::optional<QDateTime> when = ReadLocaleDateTime(ToQ(Trimmed(dateEdits[size_t(j)]->text())), locale);
    std::optional<std::string> text;
    // With the year first and all parts padded with zeros, the order of two such texts is the
    // order of their times for four-digit years.
    if (when) text = when->toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss")).toStdString();
    StoreBound(bound, dateEdits[size_t(j)], CBE[size_t(kDateBoxes[j / 2])], text);
}

// Works like the date handler, but its ranges start at kBookSize: tag 4 gives j = 3, the To bound
// of the file size, with box 5. A negative number is refused, and "+0012" is stored as "12".
void TAA_LibFind::EditE_04Change(int tag) {
    const int j = tag - 1;
    if (j < 0 || j >= 6) return;
    Criteria::Range& range = criteria_.ranges[size_t(Criteria::kBookSize + j / 2)];
    const std::optional<int64_t> number = ReadWhole(Trimmed(sizeEdits[size_t(j)]->text()));
    std::optional<std::string> text;
    if (number && *number >= 0) text = std::to_string(*number);
    StoreBound(j % 2 == 0 ? range.from : range.to, sizeEdits[size_t(j)], CBE[size_t(kSizeBoxes[j / 2])], text);
}

// Reads hours and minutes split at the first colon, so "1:5" is stored as "1:05". A text without a
// colon is refused, as is "1:2:3", whose rest "2:3" is not a whole number. Minutes must be 0 to
// 59; hours have no upper limit but the 64 bits.
void TAA_LibFind::EditE_09Change(int tag) {
    const int side = tag - 1;
    if (side < 0 || side > 1) return;
    Criteria::Range& range = criteria_.ranges[Criteria::kRemainingTime];
    const std::u16string text = Trimmed(remainingEdits[size_t(side)]->text());
    const size_t colon = text.find(u':');
    std::optional<std::string> bound;
    if (colon != std::u16string::npos) {
        const std::optional<int64_t> hours = ReadWhole(std::u16string_view(text).substr(0, colon));
        const std::optional<int64_t> minutes = ReadWhole(std::u16string_view(text).substr(colon + 1));
        if (hours && *hours >= 0 && minutes && *minutes >= 0 && *minutes <= 59)
            bound = std::to_string(*hours) + ":" + TwoDigits(uint64_t(*minutes));
    }
    StoreBound(side == 0 ? range.from : range.to, remainingEdits[size_t(side)], CBE[9], bound);
}

// Writes the seconds back as hours:minutes:seconds, which makes different spellings equal: "90:00"
// becomes "1:30:00" and "45" becomes "0:00:45".
void TAA_LibFind::EditE_12Change(int tag) {
    const int side = tag - 1;
    if (side < 0 || side > 1) return;
    Criteria::Range& range = criteria_.ranges[Criteria::kReadTime];
    const std::optional<uint64_t> seconds = ReadReadingSeconds(Trimmed(readTimeEdits[size_t(side)]->text()));
    std::optional<std::string> bound;
    if (seconds)
        bound = std::to_string(*seconds / 3600) + ":" + TwoDigits(*seconds % 3600 / 60) + ":" + TwoDigits(*seconds % 60);
    StoreBound(side == 0 ? range.from : range.to, readTimeEdits[size_t(side)], CBE[12], bound);
}

namespace {

// Percent and compression: a whole number within [0, maximum]; no box changes.
void StoreNumberBound(LibrarySearchCriteria::NumberBound& bound, const std::u16string& text, int32_t maximum,
                      InputState& state) {
    const std::optional<int64_t> number = ReadWhole(text);
    // The limits are checked on the 64-bit number, so the cast to 32 bits below cannot change the
    // value. A refused text keeps the old value, and only valid tells that it no longer counts.
    bound.valid = !text.empty() && number && *number >= 0 && *number <= maximum;
    if (bound.valid) bound.value = int32_t(*number);
    state = text.empty() ? InputState::Empty : bound.valid ? InputState::Accepted : InputState::Refused;
}

}  // namespace

// The bound goes straight into the criteria. The row has no box to set, so StoreBoxes is not
// needed; EditE_08Change works the same way with a maximum of 9.
void TAA_LibFind::EditE_07Change(int tag) {
    const int side = tag - 1;
    if (side < 0 || side > 1) return;
    InputState state;
    StoreNumberBound(side == 0 ? criteria_.percent.from : criteria_.percent.to,
                     Trimmed(percentEdits[size_t(side)]->text()), 100, state);
    SetEditState(percentEdits[size_t(side)], state);
}

void TAA_LibFind::EditE_08Change(int tag) {
    const int side = tag - 1;
    if (side < 0 || side > 1) return;
    InputState state;
    StoreNumberBound(side == 0 ? criteria_.compression.from : criteria_.compression.to,
                     Trimmed(compressionEdits[size_t(side)]->text()), 9, state);
    SetEditState(compressionEdits[size_t(side)], state);
}

void TAA_LibFind::ComboBoxStateChange() {
    // The blank item at index 0 unticks the box. Going from one state to the other leaves it
    // ticked and fires no signal, so the call below is what stores the new state.
    SetBox(CBE[10], ComboBoxState->currentIndex() > 0);
    StoreBoxes();
}

// Writing the number into the edit would call EditFuzzyChange, which would set the scroll bar
// again; the flag stops this.
void TAA_LibFind::ScrollBar1Change() {
    if (updating_) return;
    updating_ = true;
    EditFuzzy->setText(QString::number(ScrollBar1->value()));
    updating_ = false;
    StoreBoxes();
}

// Follows the typing without rewriting it: "05" moves the scroll bar to 5, and the flag keeps
// ScrollBar1Change from replacing the text with "5".
void TAA_LibFind::EditFuzzyChange() {
    if (updating_) return;
    const std::optional<int64_t> level = ReadWhole(EditFuzzy->text().toStdU16String());
    // An unreadable or too large number leaves the last good level. Typing 250 digit by digit sets
    // 2, then 25, and stays at 25.
    if (!level || *level < 0 || *level > 100) return;
    updating_ = true;
    ScrollBar1->setValue(int(*level));
    updating_ = false;
    StoreBoxes();
}

// Columns 0 to 3 are on the textual page and column 4 is the Active column of the second page.
// Null slots are left out, so the size of the result is the number of real boxes, as RowBoxClick
// needs.
std::vector<QCheckBox*> TAA_LibFind::ColumnBoxes(int column) const {
    std::vector<QCheckBox*> boxes;
    if (column == 4) {
        for (QCheckBox* box : CBE)
            if (box) boxes.push_back(box);
        return boxes;
    }
    for (QCheckBox* box : rowBoxes[size_t(column)])
        if (box) boxes.push_back(box);
    return boxes;
}

void TAA_LibFind::HeaderClick(int column) {
    if (updating_) return;
    updating_ = true;
    const bool checked = headers[size_t(column)]->checkState() == Qt::Checked;
    // Each change fires toggled, but the flag makes RowBoxClick return at once. The header keeps
    // the clicked state, and the criteria are stored once for the whole column.
    for (QCheckBox* box : ColumnBoxes(column)) box->setChecked(checked);
    updating_ = false;
    StoreBoxes();
}

// The header is checked only if all boxes of its column are: the textual Active column has eleven,
// so three ticked boxes make it partially checked. When the flag is set nothing is stored here,
// and the handler that set it does so at its end.
void TAA_LibFind::RowBoxClick(int column) {
    if (updating_) return;
    updating_ = true;
    int checked = 0;
    const std::vector<QCheckBox*> boxes = ColumnBoxes(column);
    for (QCheckBox* box : boxes) checked += box->isChecked() ? 1 : 0;
    headers[size_t(column)]->setCheckState(checked == 0                ? Qt::Unchecked
                                           : checked == int(boxes.size()) ? Qt::Checked
                                                                          : Qt::PartiallyChecked);
    updating_ = false;
    StoreBoxes();
}

// Copies the current state of the controls instead of single changes, so it may be called at any
// time and repeatedly once both pages are built. Texts and bounds are not included; their own
// handlers write them.
void TAA_LibFind::StoreBoxes() {
    criteria_.amongMarked = CheckBoxMarked->isChecked();
    for (size_t i = 0; i < size_t(Criteria::kTextRows); ++i) {
        Criteria::TextCriterion& c = criteria_.texts[i];
        c.active = rowBoxes[0][i] && rowBoxes[0][i]->isChecked();
        c.exact = rowBoxes[1][i]->isChecked();
        c.fuzzy = rowBoxes[2][i]->isChecked();
        c.caseSensitive = rowBoxes[3][i]->isChecked();
    }
    criteria_.fuzzyLevel = ScrollBar1->value();
    // This order must agree with the range numbers the edit handlers use: entry 4 is box 11, as in
    // kDateBoxes, and the size boxes 4, 5 and 6 stand from kBookSize on.
    const int rangeBoxes[] = {0, 1, 2, 3, 11, 12, 4, 5, 6, 9};  // by RangeRow
    for (size_t r = 0; r < size_t(Criteria::kRangeRows); ++r) criteria_.ranges[r].active = CBE[size_t(rangeBoxes[r])]->isChecked();
    criteria_.stateActive = CBE[10]->isChecked();
    // The index is stored as it is: 0 for no state, 1 for corrupted and 2 for not text.
    criteria_.state = ComboBoxState->currentIndex();
}

void TAA_LibFind::BitBtnResetClick() {
    CheckBoxMarked->setChecked(false);
    for (size_t column = 0; column < headers.size(); ++column) {
        headers[column]->setCheckState(Qt::Unchecked);
        // setCheckState does not fire clicked, so the handler is called directly to untick the
        // column's boxes.
        HeaderClick(int(column));
    }
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // The name of the collection survives a reset, although its boxes are unticked above. The
        // fuzzy edit is not cleared, because it gets its number from the scroll bar below.
        if (edit == EditFuzzy || edit == TntEditA[Criteria::kCollection]) continue;
        // Clearing an edit that had text runs its handler, which makes the stored value empty or
        // invalid and restores the normal colour.
        edit->clear();
    }
    ScrollBar1->setValue(50);
    ComboBoxState->setCurrentIndex(0);
    StoreBoxes();
}
