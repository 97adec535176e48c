/*
 * Asks a yes-or-no question and sizes itself around the texts of the current language. ShowDelete
 * ties the steps together: FormShow loads the caller's byte into the check box, the modal loop
 * runs, and FormCloseQuery writes the box back. LayOut runs after each change of language and
 * again at each showing, since the widths depend on the texts. ClickThrough is also used by other
 * dialogs whose check boxes have separate labels.
 */
#include "library/dialogs/delete_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Confirm", u"Подтверждение"},
    {"LabelText", u"Are you sure, what you want to delete this is books ?",
     u"Вы уверены, что хотите удалить эти книги?"},
    {"LabelCheck", u"Delete to Recycle Bin", u"Удалять в корзину"},
    {"Button1", u"Yes", u"Да"},
    {"Button2", u"No", u"Нет"},
};

// The height is fixed, with the three rows at 14, 40 and 68; only the width follows the texts.
constexpr int kClientHeight = 104;
constexpr int kButtonGap = 12;
constexpr int kMargin = 80;

QString Text(const platform::Form& form, const char* key) { return QString::fromStdU16String(form.GetText(key)); }

// Takes the larger of both hints in each direction, so a control never gets less than its own
// minimum.
QSize Natural(const QWidget* widget) { return widget->sizeHint().expandedTo(widget->minimumSizeHint()); }

// Keeps only a reference to the button, so the button must exist as long as the label can receive
// clicks.
class LabelClick : public QObject {
public:
    LabelClick(QLabel& label, QAbstractButton& button) : QObject(&label), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && button_.isEnabled()) {
            // click() acts like a user's click and fires clicked, so handlers connected to that
            // signal run too; setChecked would skip them. A disabled button never gets here, and
            // the event goes on to the label.
            button_.click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton& button_;
};

}  // namespace

void ClickThrough(QLabel& label, QAbstractButton& button) { label.installEventFilter(new LabelClick(label, button)); }

TAA_Delete::TAA_Delete(uint8_t& setting, QWidget* parent) : Form(parent), setting_(setting) {
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_Delete"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    LabelText = new QLabel(this);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    LabelCheck = new QLabel(this);
    ClickThrough(*LabelCheck, *CheckBox1);
    Button1 = new QPushButton(this);
    Button2 = new QPushButton(this);
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Yes); });
    connect(Button2, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::No); });
    // No cancel button: Escape closes the modal dialog with Cancel.
    ApplyLanguage();
    CheckBox1->setChecked(setting_ != 0);
}

void TAA_Delete::ApplyLanguage() {
    ApplyCaption();
    LabelText->setText(Text(*this, "LabelText"));
    LabelCheck->setText(Text(*this, "LabelCheck"));
    Button1->setText(Text(*this, "Button1"));
    Button2->setText(Text(*this, "Button2"));
    LayOut();
}

platform::ModalResult TAA_Delete::ShowDelete() {
    FormShow();
    // The result is kept while the box is stored, so No and Cancel save the choice just as Yes
    // does.
    const platform::ModalResult result = ShowModal();
    FormCloseQuery();
    return result;
}

void TAA_Delete::FormShow() {
    CheckBox1->setChecked(setting_ != 0);
    LayOut();
    Button1->setFocus();
}

void TAA_Delete::FormCloseQuery() { setting_ = CheckBox1->isChecked() ? 1 : 0; }

// With a text 300 wide, a box and label of 148 together and two buttons of 75, the widest row is
// 300 and the form 380.
void TAA_Delete::LayOut() {
    const QSize text = Natural(LabelText), box = Natural(CheckBox1), check = Natural(LabelCheck);
    QSize yes = Natural(Button1).expandedTo(QSize(75, 25)), no = Natural(Button2).expandedTo(QSize(75, 25));
    const int buttons = yes.width() + no.width() + kButtonGap;
    const int widest = std::max({text.width(), box.width() + check.width(), buttons});
    const int width = widest + kMargin;
    setFixedSize(width, kClientHeight);
    LabelText->setGeometry((width - text.width()) / 2, 14, text.width(), text.height());
    const int rowHeight = std::max(box.height(), check.height());
    // Box and label are centred as one unit; the lower of the two is centred within the row's
    // height.
    const int boxLeft = (width - box.width() - check.width()) / 2;
    CheckBox1->setGeometry(boxLeft, 40 + (rowHeight - box.height()) / 2, box.width(), box.height());
    LabelCheck->setGeometry(boxLeft + box.width(), 40 + (rowHeight - check.height()) / 2, check.width(),
                            check.height());
    // In the example above side is (380 - 162) / 2 = 109: Yes covers 109 to 184 and No starts at
    // 380 - 109 - 75 = 196, which leaves the gap of 12.
    const int side = (width - buttons) / 2;
    Button1->setGeometry(side, 68, yes.width(), yes.height());
    Button2->setGeometry(width - side - no.width(), 68, no.width(), no.height());
}
