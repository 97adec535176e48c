/*
 * Builds a four-page dialog of radio questions in code and turns its answers into display
 * settings. One page number, 0 to 3, indexes the name, count and preset tables as well as the
 * sheets and buttons, and the object names made from those tables are also the keys of the texts.
 * The constructor builds the pages, ApplyLanguage fills in their texts, and each showing by the
 * program resets the answers and returns to the first page. ApplyWizardAnswers stands apart from
 * the form and works on plain indexes.
 */
#include "options/wizard_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "options/option_controls.h"
#include "book/options.h"

namespace {

// Group and item keys must equal the object names given in the constructor, where item 1 of the
// video page becomes RadioGroupWizVideo_1; a key renamed here alone would no longer be found for
// its control. Previous and Next are shared by the four pages.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Wizard", u"Мастер"},
    {"RadioGroupWizCPU", u"CPU Speed", u"Скорость процессора"},
    {"RadioGroupWizVideo", u"Video Card", u"Видеокарта"},
    {"RadioGroupWizMonitor", u"Monitor", u"Монитор"},
    {"RadioGroupWizScrolling", u"Scrolling", u"Прокрутка"},
    {"RadioGroupWizCPU_0", u"Slower 500 MHz", u"Медленнее 500 МГц"},
    {"RadioGroupWizCPU_1", u"Slower 1 GHz", u"Медленнее 1 ГГц"},
    {"RadioGroupWizCPU_2", u"Faster 1 GHz", u"Быстрее 1 ГГц"},
    {"RadioGroupWizVideo_0", u"Any video card", u"Любая видеокарта"},
    {"RadioGroupWizVideo_1", u"GeForce 2 or better", u"GeForce 2 или лучше"},
    {"RadioGroupWizVideo_2", u"GeForce 3 or better", u"GeForce 3 или лучше"},
    {"RadioGroupWizMonitor_0", u"CRT / Fast LCD", u"Кинескоп / быстрый жидкокристаллический"},
    {"RadioGroupWizMonitor_1", u"LCD", u"Жидкокристаллический"},
    {"RadioGroupWizScrolling_0", u"I love scrolling", u"Люблю прокрутку"},
    {"RadioGroupWizScrolling_1", u"I hate scrolling", u"Не люблю прокрутку"},
    {"ButtonPrevious", u"Previous", u"Назад"},
    {"ButtonNext", u"Next", u"Далее"},
};

// The group's presets at every showing, by page.
constexpr int kPresets[4] = {2, 2, 0, 0};
constexpr const char* kGroupNames[4] = {"RadioGroupWizCPU", "RadioGroupWizVideo", "RadioGroupWizMonitor",
                                        "RadioGroupWizScrolling"};
// Each count must match the numbered rows of its group in kTexts: 3 for the CPU page covers _0 to
// _2.
constexpr int kItemCounts[4] = {3, 3, 2, 2};

QString Text(const platform::Form& form, const std::string& key) { return QString::fromStdU16String(form.GetText(key)); }

}  // namespace

TAA_Wizard::TAA_Wizard(QWidget* parent) : Form(parent) {
    Texts().Set(kTexts);
    setObjectName("TAA_Wizard");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The window keeps to the layout's size hint, so it follows the length of the texts in the
    // language shown and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AA_PageControl = new QStackedWidget(this);
    AA_PageControl->setObjectName("AA_PageControl");
    layout->addWidget(AA_PageControl);
    std::array<QGroupBox*, 4> groups{};
    for (int page = 0; page < 4; page++) {
        // Made without a parent: the stack takes ownership when addWidget puts the sheet in.
        auto* sheet = new QWidget;
        sheet->setObjectName(QString("AA_TabSheet%1").arg(page + 1));
        auto* column = new QVBoxLayout(sheet);
        auto* group = new QGroupBox(sheet);
        group->setObjectName(kGroupNames[page]);
        auto* items = new QVBoxLayout(group);
        for (int i = 0; i < kItemCounts[page]; i++) {
            auto* item = new QRadioButton(group);
            item->setObjectName(QString("%1_%2").arg(kGroupNames[page]).arg(i));
            items->addWidget(item);
        }
        column->addWidget(group);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        ButtonsP[size_t(page)] = new QPushButton(sheet);
        ButtonsP[size_t(page)]->setObjectName(QString("ButtonP_%1").arg(page + 1));
        ButtonsN[size_t(page)] = new QPushButton(sheet);
        ButtonsN[size_t(page)]->setObjectName(QString("ButtonN_%1").arg(page + 1));
        buttons->addWidget(ButtonsP[size_t(page)]);
        buttons->addWidget(ButtonsN[size_t(page)]);
        column->addLayout(buttons);
        AA_PageControl->addWidget(sheet);
        AA_TabSheets[size_t(page)] = sheet;
        groups[size_t(page)] = group;
    }
    RadioGroupWizCPU = groups[0];
    RadioGroupWizVideo = groups[1];
    RadioGroupWizMonitor = groups[2];
    RadioGroupWizScrolling = groups[3];
    // "Previous" on page 1 cancels; "Next" on page 4 finishes.
    connect(ButtonsP[0], &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    for (int page = 1; page < 4; page++)
        connect(ButtonsP[size_t(page)], &QPushButton::clicked, this, [this, page] { ShowPage(page - 1); });
    for (int page = 0; page < 3; page++)
        connect(ButtonsN[size_t(page)], &QPushButton::clicked, this, [this, page] { ShowPage(page + 1); });
    connect(ButtonsN[3], &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    resize(268, 160);
    // Comes last, because it looks up the groups, items and buttons built above.
    ApplyLanguage();
}

void TAA_Wizard::ApplyLanguage() {
    ApplyCaption();
    for (int page = 0; page < 4; page++) {
        QWidget& group = *AA_TabSheets[size_t(page)]->findChild<QGroupBox*>(kGroupNames[page]);
        static_cast<QGroupBox&>(group).setTitle(Text(*this, kGroupNames[page]));
        // Each item's text by its own name, as the options panel's groups have them.
        for (QRadioButton* item : group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            item->setText(Text(*this, item->objectName().toStdString()));
        ButtonsP[size_t(page)]->setText(Text(*this, "ButtonPrevious"));
        ButtonsN[size_t(page)]->setText(Text(*this, "ButtonNext"));
        // The pages behind the shown one tell their new sizes too, so that the window's fixed
        // size fits the widest.
        group.updateGeometry();
        AA_TabSheets[size_t(page)]->updateGeometry();
    }
    AA_PageControl->updateGeometry();
}

int TAA_Wizard::Cpu() const { return RadioGroupIndex(*RadioGroupWizCPU); }
int TAA_Wizard::Video() const { return RadioGroupIndex(*RadioGroupWizVideo); }
int TAA_Wizard::Monitor() const { return RadioGroupIndex(*RadioGroupWizMonitor); }
int TAA_Wizard::Scrolling() const { return RadioGroupIndex(*RadioGroupWizScrolling); }

void TAA_Wizard::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored; a reset then would throw away answers already chosen.
    if (!event->spontaneous()) FormShow();
}

void TAA_Wizard::FormShow() {
    const std::array<QGroupBox*, 4> groups = {RadioGroupWizCPU, RadioGroupWizVideo, RadioGroupWizMonitor,
                                              RadioGroupWizScrolling};
    // The presets 2, 2, 0, 0 stand for the fastest CPU, the best card, a CRT and a love of
    // scrolling, the one combination for which ApplyWizardAnswers asks for scroll mode 2.
    for (size_t page = 0; page < groups.size(); page++) SetRadioGroupIndex(*groups[page], kPresets[page]);
    ShowPage(0);
    // Centred on the main window.
    if (const platform::Form* main = platform::Form::MainForm(); main && main != this && main->isVisible())
        move(main->geometry().center() - rect().center());
}

void TAA_Wizard::ShowPage(int page) {
    AA_PageControl->setCurrentIndex(page);
    // Default and focus move with the page, so that the keyboard can press Next on each page in
    // turn.
    ButtonsN[size_t(page)]->setDefault(true);
    ButtonsN[size_t(page)]->setFocus();
}

// Scrolling outranks the monitor, and the monitor outranks the CPU and card. The answers 2, 2, 0,
// 0 ask for 3 in both antialiasing settings, 0 for text movement and reading mode, and scroll mode
// 2; with monitor 1 instead, reading mode becomes 2 and scroll mode stays 1.
void ApplyWizardAnswers(const WizardAnswers& answers, QivOptions& options) {
    QivOptionsHold hold(options);  // one notification at the end
    // The baseline comes first, so that answers which no longer qualify for scroll mode 2 bring it
    // back to 1.
    options.SetScrollMode(1);
    // CPU answers 0, 1 and 2 give levels 0, 1 and 3; level 2 is not used here.
    const uint8_t antialiasing = answers.cpu == 0 ? 0 : answers.cpu == 1 ? 1 : 3;
    options.SetTextMovement(answers.scrolling == 1 ? 1 : 0);
    options.SetReadingMode(answers.scrolling == 1 ? 1 : 0);
    options.SetScrollAntialiasing(antialiasing);
    options.SetBookAntialiasing(antialiasing);
    if (answers.scrolling == 1) return;
    if (answers.monitor == 1) {
        options.SetReadingMode(2);
    } else if (answers.cpu == 2 && answers.video == 2) {
        options.SetScrollMode(2);
        options.SetSuperScroll(3);
        options.SetAntiFlicker(1);
    }
}
