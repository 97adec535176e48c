/*
 * Lets the user pick one letter-case style per book field and applies a style to a text. The
 * constructor builds a group of six radio buttons for each field, style 0 meaning no change, and
 * numbers them with tags. OK decodes the tags of the checked buttons into styles and closes the
 * dialog; the texts themselves are changed by ApplyCaseStyle, which the dialog does not call.
 */
#include "library/dialogs/change_case_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "common/text/wide_text.h"
#include "library/dialogs/delete_dialog.h"

namespace {

constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Change Case", u"Изменить регистр"},
    {"GroupBox1", u"Author", u"Автор"},
    {"GroupBox2", u"Title", u"Название"},
    {"GroupBox3", u"Category", u"Категория"},
    {"GroupBox4", u"Series", u"Серия"},
    {"GroupBox5", u"Number", u"Номер"},
    {"GroupBox6", u"Comments", u"Комментарии"},
    {"LabelNoChange", u"Do not change", u"Не изменять"},
    {"BitBtn1", u"Reset", u"Сброс"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"&OK", u"&OK"},
    {"HintEsc", u"Esc", u"Esc"},
    {"HintCtrlEnter", u"Ctrl+Enter", u"Ctrl+Enter"},
    // The style samples are the same in every language.
    {"SampleUpper", u"ABC", u"ABC"},
    {"SampleLower", u"abc", u"abc"},
    {"SampleCapital", u"Abc", u"Abc"},
};

// The three sample words beside styles 1 to 5.
constexpr const char16_t* kSamples[5][3] = {
    {u"ABC", u"ABC", u"ABC"}, {u"abc", u"abc", u"abc"}, {u"Abc", u"Abc", u"Abc"},
    {u"Abc", u"abc", u"abc"}, {u"Abc", u"Abc", u"ABC"},
};

// Indexed by field to name the controls, so a further field needs a further letter here.
constexpr char kGroupLetters[] = "ABCDEF";

QString Text(const platform::Form& form, const char* key) { return QString::fromStdU16String(form.GetText(key)); }

}  // namespace

// A style that matches no case returns the text as it came, so an unchanged field can be passed
// through here too.
QivWideString ApplyCaseStyle(int style, const QivWideString& text) {
    switch (style) {
        case kCaseUpper: return StrUpperCase(text);
        case kCaseLower: return StrLowerCase(text);
        case kCaseCapitalWords: return StrCapitalizeWords(text);
        case kCaseSentence: return StrSentenceCase(text);
        case kCaseCapitalLastUpper: return StrCapitalizeLastUpper(text);
        default: return text;
    }
}

TAA_LibChangeCase::TAA_LibChangeCase(QWidget* parent) : Form(parent) {
    // The texts must be in place before ApplyLanguage looks them up at the end of the constructor.
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_LibChangeCase"));
    SetPosition(platform::FormPosition::OwnerFormCenter);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QGridLayout(this);
    for (int field = 0; field < kCaseFieldCount; ++field) {
        auto* group = new QGroupBox;
        group->setObjectName(QStringLiteral("GroupBox%1").arg(field + 1));
        groups[size_t(field)] = group;
        // The layout makes its buttons children of this group box, and Qt keeps radio buttons with
        // the same parent exclusive, so each field has its own independent choice.
        auto* rows = new QGridLayout(group);
        rows->setVerticalSpacing(2);
        for (int style = 0; style < 6; ++style) {
            auto* radio = new QRadioButton;
            radio->setObjectName(QStringLiteral("RadioButton%1_%2").arg(QChar(kGroupLetters[field])).arg(style));
            // Field and style in one number, counting fields from 1: field index 2 with style 3
            // gives 303, which BitBtnOKClick splits back into 3 and 3 and stores at index 2.
            radio->setProperty("tag", 100 * (field + 1) + style);
            RadioButtons[size_t(field)][size_t(style)] = radio;
            rows->addWidget(radio, style, 0);
            if (style == 0) {
                auto* label = new QLabel;
                label->setObjectName(QStringLiteral("Label%1_0").arg(QChar(kGroupLetters[field])));
                unchangedLabels[size_t(field)] = label;
                ClickThrough(*label, *radio);
                // Style 0 has one caption across the three columns that the other styles use for
                // their sample words.
                rows->addWidget(label, 0, 1, 1, 3);
                continue;
            }
            for (int word = 0; word < 3; ++word) {
                // Style 0 has already left the loop body above, so style - 1 starts at 0.
                auto* sample = new QLabel(QString::fromUtf16(kSamples[style - 1][word]));
                ClickThrough(*sample, *radio);
                rows->addWidget(sample, style, word + 1);
            }
        }
        rows->setColumnStretch(4, 1);
        RadioButtons[size_t(field)][0]->setChecked(true);
        // Three groups to a row: field 4 lands in row 1, column 1. The buttons take row 2, which
        // leaves room for six groups.
        layout->addWidget(group, field / 3, field % 3);
    }
    BitBtn1 = new QPushButton;
    BitBtnCancel = new QPushButton;
    BitBtnOK = new QPushButton;
    SetCancelButton(BitBtnCancel);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnOK);
    layout->addLayout(buttons, 2, 0, 1, 3);
    ApplyLanguage();
    resize(416, 279);
}

// Needs the controls to exist, so the constructor calls it last but for the resize. The group
// titles are looked up by a key built from the field number, which must match the rows of kTexts.
void TAA_LibChangeCase::ApplyLanguage() {
    ApplyCaption();
    for (int field = 0; field < kCaseFieldCount; ++field) {
        const std::string key = "GroupBox" + std::to_string(field + 1);
        groups[size_t(field)]->setTitle(Text(*this, key.c_str()));
        unchangedLabels[size_t(field)]->setText(Text(*this, "LabelNoChange"));
    }
    BitBtn1->setText(Text(*this, "BitBtn1"));
    BitBtn1->setToolTip(Text(*this, "HintEsc"));
    BitBtnCancel->setText(Text(*this, "BitBtnCancel"));
    BitBtnCancel->setToolTip(Text(*this, "HintEsc"));
    BitBtnOK->setText(Text(*this, "BitBtnOK"));
    BitBtnOK->setToolTip(Text(*this, "HintCtrlEnter"));
}

// Only OK gives true. Cancel leaves styles as it was before the showing, so read it after a true
// answer.
bool TAA_LibChangeCase::ShowChangeCase() { return ShowModal() == platform::ModalResult::Ok; }

// Checking style 0 unchecks the group's other buttons. The dialog stays open and styles does not
// change until OK.
void TAA_LibChangeCase::BitBtn1Click() {
    for (auto& group : RadioButtons) group[0]->setChecked(true);
}

void TAA_LibChangeCase::BitBtnOKClick() {
    // Filled first, so choices from an earlier OK do not survive in a field for which no checked
    // button is found.
    styles.fill(kCaseUnchanged);
    // The search is recursive, which it must be, as the buttons belong to the group boxes and not
    // directly to the form.
    for (const QRadioButton* radio : findChildren<QRadioButton*>()) {
        if (!radio->isChecked()) continue;
        const int tag = radio->property("tag").toInt();
        const int field = tag / 100, style = tag % 100;
        // Keeps the index inside styles: a radio button without a tag reads as 0, gives field 0
        // and is passed over.
        if (field >= 1 && field <= kCaseFieldCount && style >= 0 && style <= 5) styles[size_t(field - 1)] = style;
    }
    SetModalResult(platform::ModalResult::Ok);
}

// Ctrl+Enter is OK from any control.
void TAA_LibChangeCase::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad arrives with KeypadModifier set, so that bit is masked out
    // first. Any further modifier, such as Shift, makes the test fail and leaves the key to the
    // form.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        BitBtnOKClick();
        return;
    }
    Form::keyPressEvent(event);
}
