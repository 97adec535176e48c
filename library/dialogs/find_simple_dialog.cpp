/*
 * Runs a one-line search box that passes its text to the full search dialog rather than searching
 * itself. Each change of the text enables or disables OK. Pressing OK trims the text, wraps it in
 * stars, resets the dialog held in full_ and fills in its kAnyField row. Both dialogs then get the
 * result Ok, which makes ShowSearch return true; cancelling leaves the full dialog's criteria as
 * they were.
 */
#include "library/dialogs/find_simple_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "library/dialogs/find_dialog.h"

namespace {

constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Find Books", u"Поиск книг"},
    {"Label1", u"Find Text:", u"Найти текст:"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
};

QString Text(const platform::Form& form, const char* key) { return QString::fromStdU16String(form.GetText(key)); }

// Enter in the edit presses OK (when it is enabled) and Escape cancels; both are taken here.
class EditKeys : public QObject {
public:
    explicit EditKeys(TAA_LibFindSimple& form) : QObject(&form), form_(form) {}

protected:
    // Returning true swallows the key, so neither the edit nor the form's default and cancel
    // buttons handle it a second time. Enter is swallowed on an empty edit too. With blanks only,
    // BitBtnOKClick runs but returns early and the dialog stays open.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!form_.TntEditText->text().isEmpty()) form_.BitBtnOKClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            form_.SetModalResult(platform::ModalResult::Cancel);
            return true;
        }
        return false;
    }

private:
    TAA_LibFindSimple& form_;
};

}  // namespace

TAA_LibFindSimple::TAA_LibFindSimple(TAA_LibFind& full, QWidget* parent) : Form(parent), full_(full) {
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_LibFindSimple"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    Label1 = new QLabel;
    TntEditText = new QLineEdit;
    TntEditText->setObjectName(QStringLiteral("TntEditText"));
    QFont arial = TntEditText->font();
    arial.setFamily(QStringLiteral("Arial"));
    arial.setPixelSize(11);
    TntEditText->setFont(arial);
    BitBtnCancel = new QPushButton;
    BitBtnOK = new QPushButton;
    SetDefaultButton(BitBtnOK);
    SetCancelButton(BitBtnCancel);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(TntEditText, &QLineEdit::textChanged, this, [this] { TntEditTextChange(); });
    TntEditText->installEventFilter(new EditKeys(*this));
    // The widgets were created without a parent; adding them to a layout installed on this form
    // makes the form their owner.
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, 1, 3);
    layout->addWidget(TntEditText, 1, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    layout->addWidget(BitBtnCancel, 2, 1);
    layout->addWidget(BitBtnOK, 2, 2);
    ApplyLanguage();
    // The new edit is empty and has not sent textChanged yet, so this call is what first disables
    // OK.
    TntEditTextChange();
    resize(385, 90);
}

void TAA_LibFindSimple::ApplyLanguage() {
    ApplyCaption();
    Label1->setText(Text(*this, "Label1"));
    BitBtnCancel->setText(Text(*this, "BitBtnCancel"));
    BitBtnOK->setText(Text(*this, "BitBtnOK"));
}

bool TAA_LibFindSimple::ShowSearch(bool) {
    FormShow();
    return ShowModal() == platform::ModalResult::Ok;
}

void TAA_LibFindSimple::FormShow() {
    TntEditText->setFocus();
    TntEditTextChange();
}

void TAA_LibFindSimple::TntEditTextChange() { BitBtnOK->setEnabled(!TntEditText->text().isEmpty()); }

void TAA_LibFindSimple::BitBtnOKClick() {
    std::u16string text = TntEditText->text().toStdU16String();
    // Trims a copy, so the edit keeps the text as typed. Everything up to 0x20 counts as blank,
    // control characters included, but a no-break space (0xA0) does not.
    size_t start = 0, end = text.size();
    while (start < end && text[start] <= 0x20) start++;
    while (end > start && text[end - 1] <= 0x20) end--;
    text = text.substr(start, end - start);
    if (text.empty()) return;
    // A star the user typed is not doubled: "war" and "*war" both become "*war*", and a lone "*"
    // stays as it is because it is both first and last.
    if (text.front() != u'*') text.insert(text.begin(), u'*');
    if (text.back() != u'*') text.push_back(u'*');
    // The reset has to come first: it clears the full dialog's criteria, so run later it would
    // wipe the text and the box set below.
    full_.BitBtnResetClick();
    full_.TntEditA[LibrarySearchCriteria::kAnyField]->setText(QString::fromStdU16String(text));
    full_.rowBoxes[0][LibrarySearchCriteria::kAnyField]->setChecked(true);
    full_.SetSearchResult(platform::ModalResult::Ok);
    SetModalResult(platform::ModalResult::Ok);
}
