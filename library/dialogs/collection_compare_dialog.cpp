/*
 * Builds sixteen book-field rows in two columns and turns their check boxes into a list of
 * comparison criteria. CheckTable is the common index of the rows: the constructor fills it, and
 * storing, restoring, the OK check and Criteria walk it in the same order as kRowColumns and the
 * row labels. A click on a row box recomputes its header, a click on a header rewrites its eight
 * rows, and both end in UpdateSummary, which decides whether OK is enabled. FormShow has to run
 * before the dialog is shown, because the collection list is filled nowhere else.
 */
#include "library/dialogs/collection_compare_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "library/dialogs/delete_dialog.h"
#include "catalogue/catalogue.h"

namespace {

// Each row holds a key, the English text and the Russian text. The keys Row0 to Row15 are put
// together from the row index in ApplyLanguage, so their order must match kRowColumns and
// CheckTable.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Compare the Main Library with External Collection",
     u"Сравнение основной библиотеки с внешней коллекцией"},
    {"LabelName", u"External Collection Name", u"Имя внешней коллекции"},
    {"LabelA", u"Case sensitive", u"Учитывать регистр"},
    {"LabelB", u"Active", u"Активно"},
    {"LabelC", u"Active", u"Активно"},
    {"LabelAll", u"Select All", u"Выбрать все"},
    {"LabelMarked", u"Compare among marked", u"Сравнивать среди отмеченных"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
    {"Row0", u"FileName", u"Имя файла"},
    {"Row1", u"Author", u"Автор"},
    {"Row2", u"Title", u"Название"},
    {"Row3", u"Category", u"Категория"},
    {"Row4", u"Language", u"Язык"},
    {"Row5", u"Comments", u"Комментарии"},
    {"Row6", u"Book created by", u"Книгу создал"},
    {"Row7", u"Series", u"Серия"},
    {"Row8", u"Source file date", u"Дата исходного файла"},
    {"Row9", u"Date of import", u"Дата импорта"},
    {"Row10", u"Last Access", u"Последний доступ"},
    {"Row11", u"Last Read", u"Последнее чтение"},
    {"Row12", u"Last Modified", u"Последнее изменение"},
    {"Row13", u"Number of letters", u"Количество букв"},
    {"Row14", u"Percent", u"Процент"},
    {"Row15", u"State", u"Состояние"},
};

// The column number of each row's field (the activity box's tag).
constexpr int32_t kRowColumns[TAA_LibFindDiff::kRows] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 22, 23, 25};

// Row i stands at 90 + 22 * i, so the eighth row is at 244 and the line below the rows at 90 + 8 *
// 22 + 2 = 268, just above the buttons at 294.
constexpr int kRowHeight = 22;
constexpr int kTop = 90;

QString Text(const platform::Form& form, const std::string& key) {
    return QString::fromStdU16String(form.GetText(key));
}

}  // namespace

// The library is only pointed to, may be null and is first read in FormShow. The controls come
// before ApplyLanguage, which sets the text of nearly all of them without a null check.
TAA_LibFindDiff::TAA_LibFindDiff(const QivLibrary* library, QWidget* parent) : Form(parent), library_(library) {
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_LibFindDiff"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kDesignWidth, kDesignHeight);
    LabelName = new QLabel(this);
    LabelName->setGeometry(8, 4, 430, 16);
    TntComboBoxName = new QComboBox(this);
    TntComboBoxName->setObjectName(QStringLiteral("TntComboBoxName"));
    TntComboBoxName->setGeometry(8, 22, 433, 23);
    // Returns the plain QCheckBox it was given, so the three headers are cast back to
    // HeaderCheckBox; the casts hold because each object was created as one in the same
    // expression.
    const auto box = [this](QCheckBox* made, const char* name, int x, int y) {
        made->setObjectName(QString::fromLatin1(name));
        made->setGeometry(x, y, 18, 18);
        return made;
    };
    CBA = static_cast<HeaderCheckBox*>(box(new HeaderCheckBox(this), "CBA", 8, 68));
    CBB = static_cast<HeaderCheckBox*>(box(new HeaderCheckBox(this), "CBB", 28, 68));
    CBC = static_cast<HeaderCheckBox*>(box(new HeaderCheckBox(this), "CBC", 228, 68));
    LabelA = new QLabel(this);
    LabelA->setGeometry(8, 50, 130, 16);
    LabelB = new QLabel(this);
    LabelB->setGeometry(140, 50, 80, 16);
    LabelC = new QLabel(this);
    LabelC->setGeometry(228, 50, 210, 16);
    ClickThrough(*LabelC, *CBC);
    for (int i = 0; i < kGroupRows; i++) {
        const int y = kTop + i * kRowHeight;
        CBA_[size_t(i)] = box(new QCheckBox(this), ("CBA_0" + std::to_string(i)).c_str(), 8, y);
        CBB_[size_t(i)] = box(new QCheckBox(this), ("CBB_0" + std::to_string(i)).c_str(), 28, y);
        CBC_[size_t(i)] = box(new QCheckBox(this), ("CBC_0" + std::to_string(i)).c_str(), 228, y);
        rowLabels[size_t(i)] = new QLabel(this);
        rowLabels[size_t(i)]->setGeometry(50, y, 170, 18);
        ClickThrough(*rowLabels[size_t(i)], *CBB_[size_t(i)]);
        rowLabels[size_t(kGroupRows + i)] = new QLabel(this);
        rowLabels[size_t(kGroupRows + i)]->setGeometry(250, y, 190, 18);
        ClickThrough(*rowLabels[size_t(kGroupRows + i)], *CBC_[size_t(i)]);
        // Row 2, the title, pairs CBB_[2] with CBA_[2]. Row 10 is the same line of the right-hand
        // column, CBC_[2], and has no case box, so users of the table must test withCase for null.
        CheckTable[size_t(i)] = {CBB_[size_t(i)], CBA_[size_t(i)]};
        CheckTable[size_t(kGroupRows + i)] = {CBC_[size_t(i)], nullptr};
    }
    CheckBoxAll = box(new QCheckBox(this), "CheckBoxAll", 8, kTop + kGroupRows * kRowHeight + 2);
    CheckBoxAll->setTristate(true);
    CheckBoxAll->setAttribute(Qt::WA_TransparentForMouseEvents);  // it only shows the summary
    // Ignoring the mouse is not enough: with the focus the space bar could still toggle the box.
    CheckBoxAll->setFocusPolicy(Qt::NoFocus);
    LabelAll = new QLabel(this);
    LabelAll->setGeometry(28, kTop + kGroupRows * kRowHeight + 2, 180, 18);
    CheckBoxMarked = box(new QCheckBox(this), "CheckBoxMarked", 216, kTop + kGroupRows * kRowHeight + 2);
    LabelMarked = new QLabel(this);
    LabelMarked->setGeometry(236, kTop + kGroupRows * kRowHeight + 2, 208, 18);
    ClickThrough(*LabelMarked, *CheckBoxMarked);
    BitBtnCancel = new QPushButton(this);
    BitBtnCancel->setGeometry(130, 294, 90, 26);
    BitBtnOK = new QPushButton(this);
    BitBtnOK->setGeometry(230, 294, 90, 26);
    // Compared by default: author and title, both case-sensitive.
    for (int row : {1, 2}) {
        CBA_[size_t(row)]->setChecked(true);
        CBB_[size_t(row)]->setChecked(true);
    }
    for (int group = 0; group < 3; group++) {
        // The signal is clicked and not toggled: setChecked from code fires only toggled, so the
        // changes made by HeaderClick and RestoreCheckStates do not come back here as row clicks.
        for (QCheckBox* row : Group(group))
            connect(row, &QCheckBox::clicked, this, [this, group] { RowClick(group); });
        connect(Header(group), &QCheckBox::clicked, this, [this, group] { HeaderClick(group); });
        // With the defaults, two of eight boxes are checked in groups 0 and 1, which makes their
        // headers partially checked, while header 2 is unchecked.
        SetHeaderFromRows(group);
    }
    connect(TntComboBoxName, &QComboBox::currentIndexChanged, this, [this] { TntComboBoxNameChange(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    SetCancelButton(BitBtnCancel);
    ApplyLanguage();
    // The collection list is still empty here, so its index is -1 and OK starts disabled.
    UpdateSummary();
}

void TAA_LibFindDiff::ApplyLanguage() {
    ApplyCaption();
    FixSizeForCaption({kDesignWidth, kDesignHeight});
    LabelName->setText(Text(*this, "LabelName"));
    LabelA->setText(Text(*this, "LabelA"));
    LabelB->setText(Text(*this, "LabelB"));
    LabelC->setText(Text(*this, "LabelC"));
    LabelAll->setText(Text(*this, "LabelAll"));
    LabelMarked->setText(Text(*this, "LabelMarked"));
    for (int i = 0; i < kRows; i++) rowLabels[size_t(i)]->setText(Text(*this, "Row" + std::to_string(i)));
    BitBtnCancel->setText(Text(*this, "BitBtnCancel"));
    BitBtnOK->setText(Text(*this, "BitBtnOK"));
}

// Any number other than 0 and 1 gives the third group; Header follows the same rule, so the two
// stay paired.
std::array<QCheckBox*, TAA_LibFindDiff::kGroupRows>& TAA_LibFindDiff::Group(int group) {
    return group == 0 ? CBA_ : group == 1 ? CBB_ : CBC_;
}

HeaderCheckBox* TAA_LibFindDiff::Header(int group) { return group == 0 ? CBA : group == 1 ? CBB : CBC; }

// Lists the collections except those of the own-library kind and selects the first one, whatever
// was chosen at an earlier showing. A null library or one without other collections leaves index
// -1, and OK stays disabled. The check boxes are not touched.
void TAA_LibFindDiff::FormShow() {
    // Adding the first item to an empty combo box selects it and fires currentIndexChanged.
    // Blocking the signals keeps UpdateSummary from running on a half-filled list; it is called
    // once at the end.
    TntComboBoxName->blockSignals(true);
    TntComboBoxName->clear();
    for (const QivLibraryCollection* c = library_ ? library_->firstCollection : nullptr; c; c = c->next)
        if (c->kind != QivLibraryCollection::kOwnLibrary)
            TntComboBoxName->addItem(QString::fromStdU16String(c->name.ToWideString()));
    TntComboBoxName->setCurrentIndex(TntComboBoxName->count() > 0 ? 0 : -1);
    TntComboBoxName->blockSignals(false);
    BitBtnOK->setEnabled(false);
    UpdateSummary();
}

void TAA_LibFindDiff::SetHeaderFromRows(int group) {
    int checked = 0;
    for (const QCheckBox* row : Group(group)) checked += row->isChecked() ? 1 : 0;
    Header(group)->setCheckState(checked == kGroupRows ? Qt::Checked
                                 : checked == 0        ? Qt::Unchecked
                                                       : Qt::PartiallyChecked);
}

// The header is set before the summary because UpdateSummary compares the headers' states, not the
// single rows.
void TAA_LibFindDiff::RowClick(int group) {
    if (rowGuard_) return;
    rowGuard_ = true;
    SetHeaderFromRows(group);
    UpdateSummary();
    rowGuard_ = false;
}

void TAA_LibFindDiff::HeaderClick(int group) {
    if (rowGuard_) return;
    rowGuard_ = true;
    // Qt changes the state before it fires clicked, so this is the state after the click. Anything
    // but fully checked clears the eight rows.
    const bool on = Header(group)->checkState() == Qt::Checked;
    for (QCheckBox* row : Group(group)) row->setChecked(on);
    UpdateSummary();
    rowGuard_ = false;
}

// The summary box is checked or unchecked only when all three headers agree on that state,
// otherwise grayed. The defaults give partial, partial and unchecked, so it is grayed.
void TAA_LibFindDiff::UpdateSummary() {
    if (summaryGuard_) return;
    summaryGuard_ = true;
    const Qt::CheckState a = CBA->checkState(), b = CBB->checkState(), c = CBC->checkState();
    // A partially checked CBA needs no test of its own: either CBB is partial too, or the two
    // differ.
    const bool grayed = b == Qt::PartiallyChecked || a != b || c == Qt::PartiallyChecked || a != c;
    const Qt::CheckState summary = grayed ? Qt::PartiallyChecked : a;
    CheckBoxAll->setCheckState(summary);
    // Without an active field every pair of books would count as equal.
    bool anyActive = false;
    for (const CheckEntry& entry : CheckTable) anyActive = anyActive || entry.active->isChecked();
    // The summary alone is not enough. With only a case box checked it is grayed, yet no field is
    // active, and anyActive keeps OK disabled.
    BitBtnOK->setEnabled(summary != Qt::Unchecked && TntComboBoxName->currentIndex() >= 0 && anyActive);
    summaryGuard_ = false;
}

// The name is stored before the dialog closes, so the caller can read it after OK. Cancel does not
// come through here and leaves the earlier name in place.
void TAA_LibFindDiff::BitBtnOKClick() {
    if (TntComboBoxName->currentIndex() < 0) return;
    CollectionName = QivWideString(TntComboBoxName->currentText().toStdU16String());
    SetModalResult(platform::ModalResult::Ok);
}

// Row i uses byte 2 * i for its activity and byte 2 * i + 1 for its case box: the title, row 2,
// uses bytes 4 and 5. For rows 8 to 15 the odd byte is left as it was.
void TAA_LibFindDiff::StoreCheckStates() {
    for (size_t i = 0; i < CheckTable.size(); i++) {
        CheckStates[2 * i] = CheckTable[i].active->isChecked() ? 1 : 0;
        if (CheckTable[i].withCase) CheckStates[2 * i + 1] = CheckTable[i].withCase->isChecked() ? 1 : 0;
    }
}

// Reads the layout written by StoreCheckStates. CheckStates starts as zeros, so restoring before
// anything was stored clears every row.
void TAA_LibFindDiff::RestoreCheckStates() {
    for (size_t i = 0; i < CheckTable.size(); i++) {
        CheckTable[i].active->setChecked(CheckStates[2 * i] != 0);
        if (CheckTable[i].withCase) CheckTable[i].withCase->setChecked(CheckStates[2 * i + 1] != 0);
    }
    // Setting a box here fires no click: the headers and the summary follow the boxes at once.
    for (int group = 0; group < 3; group++) SetHeaderFromRows(group);
    UpdateSummary();
}

// With the default boxes the result is column 3 and column 4, both case-sensitive: rows 1 and 2
// looked up in kRowColumns. Rows without a case box always give false.
std::vector<CompareCriterion> TAA_LibFindDiff::Criteria() const {
    std::vector<CompareCriterion> criteria;
    for (size_t i = 0; i < CheckTable.size(); i++)
        if (CheckTable[i].active->isChecked())
            criteria.push_back({kRowColumns[i], CheckTable[i].withCase && CheckTable[i].withCase->isChecked()});
    return criteria;
}
