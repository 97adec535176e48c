/*
 * Lets the user pick a place in the book by percentage or page. Typing in Edit1 sets Percent and
 * the state of the OK button, then the checked radio button picks the page scheme that fills Edit2
 * and Edit3. A page typed into Edit3 leaves Percent as it is. TotalLength must be set before the
 * change that is to use it, since assigning it recalculates nothing. Enter ends the dialog like
 * OK, Escape like Cancel.
 */
#include "view/percent_form.h"

#include "book/go_to_position.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Enter New Text Position", u"Введите новую позицию текста"},
    {"Label1", u"Percent", u"Процент"},
    {"Label2", u"Total Pages", u"Всего страниц"},
    {"Label3", u"Current Page", u"Текущая страница"},
    {"GroupBox1", u"Show", u"Показывать"},
    {"RadioButton1", u"Percent", u"Процент"},
    {"RadioButton2", u"Page Number - Total pages", u"Номер страницы - всего страниц"},
    {"RadioButton3", u"Page Number - Page Size", u"Номер страницы - размер страницы"},
    {"BitBtn1", u"OK", u"OK"},
    {"BitBtn2", u"Cancel", u"Отмена"},
};

QString Text(const platform::Form& form, const char* key) {
    return QString::fromStdU16String(form.GetText(key));
}

// Uses the system locale, as Edit1Change does when it parses, so the range shown has the decimal
// sign the user must type.
QString Fixed1(double v) {
    return QLocale::system().toString(v, 'f', 1);
}

}  // namespace

// Text that is not a whole number gives 0, the same as a typed 0: "250" with spaces around it
// gives 250, "12.5" and an empty field give 0.
int64_t PercentFormInteger(const QLineEdit* edit) {
    bool ok = false;
    const qlonglong n = edit->text().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

TAA_Percent::TAA_Percent(QWidget* parent) : Form(parent) {
    Texts().Set(kTexts);
    // Creates the controls that the lines below use and connects their handlers, so setting Edit1
    // to 0 already runs Edit1Change with the default total of 100.
    BuildControls();
    // FormCreate.
    Edit1->setText(QStringLiteral("0"));
    ApplyLanguage();
}

void TAA_Percent::BuildControls() {
    setObjectName(QStringLiteral("TAA_Percent"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto make = [this](QLineEdit*& edit, const char* name) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
    };
    make(Edit1, "Edit1");
    make(Edit2, "Edit2");
    make(Edit3, "Edit3");
    make(EditTotal, "EditTotal");
    make(EditSize, "EditSize");
    Edit2->setReadOnly(true);
    // Set before the signals are connected, so these defaults trigger no recalculation.
    EditTotal->setText(QStringLiteral("100"));
    EditSize->setText(QStringLiteral("2500"));
    EditTotal->setEnabled(false);
    EditSize->setEnabled(false);
    LabelPercent = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    auto* label1 = new QLabel(this);
    label1->setObjectName(QStringLiteral("Label1"));
    RadioButton1 = new QRadioButton(this);
    RadioButton2 = new QRadioButton(this);
    RadioButton3 = new QRadioButton(this);
    RadioButton1->setChecked(true);
    BitBtn1 = new QPushButton(this);
    BitBtn2 = new QPushButton(this);
    BitBtn1->setDefault(true);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QGridLayout(group);
    // Adding the radio buttons to this layout makes the group box their parent, and Qt keeps just
    // one checked among siblings.
    groupLayout->addWidget(RadioButton1, 0, 0);
    groupLayout->addWidget(RadioButton2, 1, 0);
    groupLayout->addWidget(EditTotal, 1, 1);
    groupLayout->addWidget(RadioButton3, 2, 0);
    groupLayout->addWidget(EditSize, 2, 1);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label1, 0, 0);
    layout->addWidget(Edit1, 1, 0);
    layout->addWidget(LabelPercent, 2, 0);
    layout->addWidget(Label2, 0, 1);
    layout->addWidget(Edit2, 1, 1);
    layout->addWidget(Label3, 0, 2);
    layout->addWidget(Edit3, 1, 2);
    layout->addWidget(group, 3, 0, 1, 3);
    layout->addWidget(BitBtn1, 4, 1);
    layout->addWidget(BitBtn2, 4, 2);

    // The clicked signal does not come from setChecked, so CheckMode runs none of these handlers.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(EditTotal, &QLineEdit::textChanged, this, [this] { EditTotalChange(); });
    connect(EditSize, &QLineEdit::textChanged, this, [this] { EditSizeChange(); });
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, EditTotal, EditSize})
        connect(edit, &QLineEdit::returnPressed, this, [this] { Edit1KeyEnter(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
}

void TAA_Percent::ApplyLanguage() {
    ApplyCaption();
    // Label1 has no member, so it is found by the object name given in BuildControls; the two
    // names must match.
    findChild<QLabel*>(QStringLiteral("Label1"))->setText(Text(*this, "Label1"));
    Label2->setText(Text(*this, "Label2"));
    Label3->setText(Text(*this, "Label3"));
    findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->setTitle(Text(*this, "GroupBox1"));
    RadioButton1->setText(Text(*this, "RadioButton1"));
    RadioButton2->setText(Text(*this, "RadioButton2"));
    RadioButton3->setText(Text(*this, "RadioButton3"));
    BitBtn1->setText(Text(*this, "BitBtn1"));
    BitBtn2->setText(Text(*this, "BitBtn2"));
}

void TAA_Percent::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    FormShow();
}

void TAA_Percent::FormShow() {
    LabelPercent->setText(QStringLiteral("(") + Fixed1(0) + QStringLiteral("% - ") + Fixed1(100) +
                          QStringLiteral("%)"));
    // Sets the enabled states from the checked button first, since a disabled Edit3 could not take
    // the focus.
    RadioButton1Click();
    QLineEdit* focus = RadioButton1->isChecked() ? Edit1 : Edit3;
    focus->setFocus();
    focus->selectAll();
}

// Works from the state of the buttons, not from which was clicked, so the other two handlers and
// FormShow can share it. With RadioButton3 checked, EditSize and the page fields are on and
// EditTotal is off.
void TAA_Percent::RadioButton1Click() {
    EditTotal->setEnabled(RadioButton2->isChecked());
    EditSize->setEnabled(RadioButton3->isChecked());
    const bool pages = !RadioButton1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Label3),
                       static_cast<QWidget*>(Edit3)})
        w->setEnabled(pages);
}

void TAA_Percent::RadioButton2Click() {
    RadioButton1Click();
    EditTotalChange();
}

void TAA_Percent::RadioButton3Click() {
    RadioButton1Click();
    EditSizeChange();
}

void TAA_Percent::Edit1Change() {
    bool ok = false;
    const double v = QLocale::system().toDouble(Edit1->text().trimmed(), &ok);
    // -1 lies outside 0 to 100, so text that is not a number disables OK just as 100.5 does.
    Percent = ok ? v : -1;
    BitBtn1->setEnabled(Percent >= 0 && Percent <= 100);
    if (RadioButton3->isChecked())
        EditSizeChange();
    else
        EditTotalChange();
}

void TAA_Percent::EditTotalChange() {
    // With no result the fields keep their last numbers. Edit2 and Edit3 have no textChanged
    // handler, so writing them cannot loop back here.
    if (const auto fields = PageFieldsByCount(PercentFormInteger(EditTotal), Percent)) {
        Edit2->setText(QString::number(fields->totalPages));
        Edit3->setText(QString::number(fields->currentPage));
    }
}

void TAA_Percent::EditSizeChange() {
    if (const auto fields = PageFieldsBySize(PercentFormInteger(EditSize), TotalLength, Percent)) {
        Edit2->setText(QString::number(fields->totalPages));
        Edit3->setText(QString::number(fields->currentPage));
    }
}

int TAA_Percent::CheckedMode() const {
    return RadioButton2->isChecked() ? kPositionByPageCount : RadioButton3->isChecked() ? kPositionByPageSize
                                                                                        : kPositionByPercent;
}

// Any other mode selects percent. Call it before setting Edit1, whose handler picks the page
// scheme by the checked button.
void TAA_Percent::CheckMode(int mode) {
    (mode == kPositionByPageCount ? RadioButton2 : mode == kPositionByPageSize ? RadioButton3 : RadioButton1)
        ->setChecked(true);
}

void TAA_Percent::Edit1KeyEnter() {
    // Enter in a field does not go through the button, so the range check behind its enabled state
    // is applied here.
    if (BitBtn1->isEnabled())
        SetModalResult(platform::ModalResult::Ok);
}

void TAA_Percent::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(platform::ModalResult::Cancel);
        return;
    }
    Form::keyPressEvent(event);
}

// ---- the reading view's host shows it --------------------------------------------------------

#include "view/reading_view_host.h"

// The caller owns the dialog, so it can still read the fields after this returns; a result other
// than Ok gives false.
bool ViewWindowHost::RunPercentDialog(TAA_Percent& dialog) {
    return dialog.ShowModal() == platform::ModalResult::Ok;
}
