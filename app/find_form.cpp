/*
 * Asks the user for a search text in a modal dialog and returns how it was answered; the text
 * itself stays in the combo box. ShowFind sizes and places the form and blocks in ShowModal, whose
 * show event leads to FormShow, which readies the box for typing. Once the modal call returns, the
 * history is extended. That history is nothing but the combo box's items, so it lasts as long as
 * this object.
 */
#include "app/find_form.h"

#include "common/text/wide_text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// ApplyLanguage looks up the label and button rows by these keys, so a key renamed here must be
// renamed there too.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Find", u"Поиск"},
    {"Label1", u"Search the Text", u"Искать текст"},
    {"Button1", u"OK", u"OK"},
    {"Button2", u"Cancel", u"Отмена"},
};

QString Text(const platform::Form& form, const char* key) {
    return QString::fromStdU16String(form.GetText(key));
}

}  // namespace

TAA_Find::TAA_Find(QWidget* parent) : Form(parent) {
    // The texts go in first, because ApplyLanguage at the end of the constructor already reads
    // them.
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_Find"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    TntComboBox1 = new QComboBox(this);
    TntComboBox1->setObjectName(QStringLiteral("TntComboBox1"));
    TntComboBox1->setEditable(true);
    // The history grows only when the dialog closes, never as Enter is pressed.
    TntComboBox1->setInsertPolicy(QComboBox::NoInsert);
    TntComboBox1->setMinimumWidth(320);
    QFont arial = TntComboBox1->font();
    arial.setFamily(QStringLiteral("Arial"));
    TntComboBox1->setFont(arial);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    SetDefaultButton(Button1);
    SetCancelButton(Button2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, 1, 3);
    layout->addWidget(TntComboBox1, 1, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    layout->addWidget(Button1, 2, 1);
    layout->addWidget(Button2, 2, 2);
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    connect(Button2, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    // The box's own editor takes Enter before the form sees it.
    connect(TntComboBox1->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { SetModalResult(platform::ModalResult::Ok); });
    ApplyLanguage();
}

void TAA_Find::ApplyLanguage() {
    ApplyCaption();
    Label1->setText(Text(*this, "Label1"));
    Button1->setText(Text(*this, "Button1"));
    Button2->setText(Text(*this, "Button2"));
}

platform::ModalResult TAA_Find::ShowFind() {
    adjustSize();
    // The size must be settled before this, since rect().center() is half of it: with the main
    // window centred at (500, 400), a dialog of 301 by 101 has its own centre at (150, 50) and
    // moves to (350, 350). Without a visible main window the position is left alone.
    if (const platform::Form* main = platform::Form::MainForm(); main && main != this && main->isVisible())
        move(main->geometry().center() - rect().center());
    const platform::ModalResult result = ShowModal();
    FormCloseQuery();
    return result;
}

void TAA_Find::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    FormShow();
}

// Selecting the whole text lets the first key typed replace the last search, while Enter alone
// repeats it.
void TAA_Find::FormShow() {
    TntComboBox1->setFocus();
    TntComboBox1->lineEdit()->selectAll();
}

void TAA_Find::FormCloseQuery() {
    const std::u16string text = WideTrim(TntComboBox1->currentText().toStdU16String());
    if (!text.empty())
        TntComboBox1->addItem(QString::fromStdU16String(text));
}

void TAA_Find::ClearText() {
    TntComboBox1->setEditText(QString());
}
