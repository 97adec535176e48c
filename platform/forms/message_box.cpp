#include "platform/forms/message_box.h"

#include "platform/ui_thread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <cstdio>

namespace platform {

namespace {

FatalBoxFn fatalHandler = nullptr;
void* fatalUserData = nullptr;

struct ButtonRow {
    MessageButton bit;
    ModalResult result;
    QMessageBox::ButtonRole role;
    const char* key;
    const char16_t* english;
    const char16_t* russian;
};

constexpr ButtonRow kButtons[] = {
    {kButtonYes, ModalResult::Yes, QMessageBox::YesRole, "Yes", u"&Yes", u"&Да"},
    {kButtonNo, ModalResult::No, QMessageBox::NoRole, "No", u"&No", u"&Нет"},
    {kButtonOk, ModalResult::Ok, QMessageBox::AcceptRole, "OK", u"OK", u"ОК"},
    {kButtonCancel, ModalResult::Cancel, QMessageBox::RejectRole, "Cancel", u"Cancel", u"Отмена"},
    {kButtonAbort, ModalResult::Abort, QMessageBox::RejectRole, "Abort", u"&Abort", u"&Прервать"},
    {kButtonRetry, ModalResult::Retry, QMessageBox::AcceptRole, "Retry", u"&Retry", u"&Повтор"},
    {kButtonIgnore, ModalResult::Ignore, QMessageBox::AcceptRole, "Ignore", u"&Ignore", u"&Пропустить"},
};

struct CaptionRow {
    DialogType type;
    QMessageBox::Icon icon;
    const char* key;
    const char16_t* english;
    const char16_t* russian;
};

constexpr CaptionRow kCaptions[] = {
    {DialogType::Warning, QMessageBox::Warning, "Warning", u"Warning", u"Предупреждение"},
    {DialogType::Error, QMessageBox::Critical, "Error", u"Error", u"Ошибка"},
    {DialogType::Information, QMessageBox::Information, "Information", u"Information", u"Информация"},
    {DialogType::Confirmation, QMessageBox::Question, "Confirm", u"Confirm", u"Подтверждение"},
    {DialogType::Custom, QMessageBox::NoIcon, "Custom", u"", u""},
};

QString ToQt(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The window a box belongs to when its caller names none: the modal window on screen, else
// the main form. (The active window is no guide: right after a dialog has closed there may be
// none.)
QWidget* BoxOwner(QWidget* owner) {
    if (owner != nullptr && owner->isVisible())
        return owner;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible())
        return modal;
    return Form::MainForm();
}

}  // namespace

// The dialog texts of the localisation pack (English where a language lacks one).
const FormTexts& DialogTexts() {
    static const FormTexts texts = [] {
        FormTexts t;
        for (const ButtonRow& b : kButtons) {
            t.Set(kEnglish, b.key, b.english);
            t.Set(kRussian, b.key, b.russian);
        }
        for (const CaptionRow& c : kCaptions) {
            t.Set(kEnglish, c.key, c.english);
            t.Set(kRussian, c.key, c.russian);
        }
        return t;
    }();
    return texts;
}

ModalResult MessageDlg(const std::u16string& text, DialogType type, unsigned buttons, QWidget* owner) {
    const CaptionRow* caption = &kCaptions[0];
    for (const CaptionRow& c : kCaptions)
        if (c.type == type)
            caption = &c;
    owner = BoxOwner(owner);
    QMessageBox box(caption->icon, ToQt(DialogTexts().GetText(caption->key)), ToQt(text), QMessageBox::NoButton,
                    owner);
    for (const ButtonRow& b : kButtons)
        if (buttons & b.bit)
            box.addButton(ToQt(DialogTexts().GetText(b.key)), b.role)->setProperty("modalResult", int(b.result));
    if (box.buttons().isEmpty())
        box.addButton(ToQt(DialogTexts().GetText("OK")), QMessageBox::AcceptRole)
            ->setProperty("modalResult", int(ModalResult::Ok));
    // The box sizes itself by its layout: a strut as wide as the caption needs keeps a short
    // message's box from cutting its caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(CaptionRoom(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    // The window the box belongs to is active again, as a window manager makes the owner of a
    // closed dialog: a box that the library window raised leaves it active, never the main
    // window, whose activation closes the library window. After a box of the main form the
    // window system decides, as before.
    if (owner != nullptr && owner != Form::MainForm() && owner->isVisible())
        owner->activateWindow();
    QAbstractButton* pressed = box.clickedButton();
    if (pressed == nullptr || !pressed->property("modalResult").isValid())
        return ModalResult::Cancel;
    return ModalResult(pressed->property("modalResult").toInt());
}

bool IsQuestion(const QWidget& window) {
    const auto* box = qobject_cast<const QMessageBox*>(&window);
    return box != nullptr && box->buttons().size() > 1;
}

void ShowFatalBox(const std::u16string& text) {
    if (fatalHandler) {
        fatalHandler(fatalUserData, text);
        return;
    }
    const std::string utf8 = ToQt(text).toStdString();
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && IsUiThread())
        MessageDlg(text, DialogType::Error, kButtonAbort);
}

void SetFatalBoxHandler(FatalBoxFn handler, void* userData) {
    fatalHandler = handler;
    fatalUserData = userData;
}

}  // namespace platform
