#include "platform/forms/form.h"
#include "platform/forms/qt_translations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

Form* mainForm = nullptr;
// Every form from construction to destruction, in the order they were made; the language
// switch walks it (user-interface thread only).
std::vector<Form*> liveForms;

struct PrivateMessageEvent : QEvent {
    PrivateMessageEvent(unsigned m, intptr_t w, intptr_t l) : QEvent(Type()), message(m), wParam(w), lParam(l) {}
    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    unsigned message;
    intptr_t wParam;
    intptr_t lParam;
};

}  // namespace

// ---- texts ------------------------------------------------------------------------------------

void FormTexts::Set(int language, std::string_view key, std::u16string text) {
    if (language < 1 || language > kLanguageCount)
        return;
    auto it = texts_.find(key);
    if (it == texts_.end())
        it = texts_.emplace(std::string(key), decltype(it->second){}).first;
    it->second[size_t(language - 1)] = std::move(text);
}

void FormTexts::Set(std::span<const TextRow> rows) {
    for (const TextRow& row : rows) {
        Set(kEnglish, row.key, row.english);
        Set(kRussian, row.key, row.russian);
    }
}

std::u16string FormTexts::GetText(std::string_view key) const {
    return GetText(key, ActiveLanguage());
}

std::u16string FormTexts::GetText(std::string_view key, int language) const {
    auto it = texts_.find(key);
    if (it == texts_.end())
        return {};
    if (language >= 1 && language <= kLanguageCount && it->second[size_t(language - 1)])
        return *it->second[size_t(language - 1)];
    return it->second[kEnglish - 1].value_or(std::u16string());
}

bool FormTexts::HasText(std::string_view key, int language) const {
    auto it = texts_.find(key);
    return it != texts_.end() && language >= 1 && language <= kLanguageCount && it->second[size_t(language - 1)];
}

std::u16string FormTexts::WordText(std::string_view prefix, std::u16string_view word) const {
    const std::string key = std::string(prefix) + QString::fromStdU16String(std::u16string(word)).toStdString();
    return HasText(key, kEnglish) ? GetText(key) : std::u16string(word);
}

std::vector<std::string> FormTexts::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, texts] : texts_)
        keys.push_back(key);
    return keys;
}

// ---- the form ---------------------------------------------------------------------------------

int CaptionRoom(const QString& caption) {
    constexpr int kIconAndButtons = 120;
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(caption) + kIconAndButtons;
}

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {
    liveForms.push_back(this);
    // Hints show also while another window of the program is the active one: the library
    // window, for one, opens over the main window's tool bar.
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

Form::~Form() {
    if (mainForm == this)
        mainForm = nullptr;
    liveForms.erase(std::remove(liveForms.begin(), liveForms.end(), this), liveForms.end());
}

void Form::ApplyCaption() {
    std::u16string caption = GetText("TextCaption");
    if (!caption.empty())
        SetCaption(caption);
}

void Form::SetCaption(const std::u16string& caption) {
    setWindowTitle(QString::fromStdU16String(caption));
}

std::u16string Form::Caption() const {
    return windowTitle().toStdU16String();
}

void Form::setVisible(bool visible) {
    if (visible && !isVisible() && isWindow() && !keepsOwnSize_ && !(windowFlags() & Qt::FramelessWindowHint))
        FitToScreen();
    QWidget::setVisible(visible);
}

void Form::FitToScreen() {
    // A window manager's borders and title bar around the window.
    constexpr QSize kFrame(8, 34);
    QSize wanted = size();
    if (const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(shownOn->availableGeometry().size() - kFrame);
    // A window of a fixed size makes room for its caption itself.
    if (!windowTitle().isEmpty())
        wanted.setWidth(std::max(wanted.width(), CaptionRoom(windowTitle())));
    wanted = wanted.expandedTo(minimumSize()).boundedTo(maximumSize());
    if (wanted != size())
        resize(wanted);
}

void Form::FixSizeForCaption(QSize design) {
    const int width = std::max(design.width(), CaptionRoom(windowTitle()));
    const int offset = (width - design.width()) / 2;
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->move(control->x() + offset - designOffset_, control->y());
    designOffset_ = offset;
    setFixedSize(width, design.height());
}

void Form::PostMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(this, new PrivateMessageEvent(message, wParam, lParam));
}

void Form::OnMessage(unsigned, intptr_t, intptr_t) {}

bool Form::event(QEvent* e) {
    if (e->type() == PrivateMessageEvent::Type()) {
        auto* m = static_cast<PrivateMessageEvent*>(e);
        OnMessage(m->message, m->wParam, m->lParam);
        return true;
    }
    const bool handled = QWidget::event(e);
    // After the form's own show handler, which may still size it; before the window system
    // maps it.
    if (e->type() == QEvent::Show && !e->spontaneous())
        PlaceByPosition();
    return handled;
}

void Form::PlaceByPosition() {
    if (position_ == FormPosition::Designed)
        return;
    const QWidget* centre = nullptr;
    if (position_ == FormPosition::OwnerFormCenter && parentWidget())
        centre = parentWidget()->window();
    if (!centre && position_ != FormPosition::ScreenCenter && mainForm != this)
        centre = mainForm;
    if (centre && !centre->isVisible())
        centre = nullptr;
    const QScreen* screen = centre ? centre->screen() : mainForm ? mainForm->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect around = centre ? centre->frameGeometry() : area;
    const QSize size = frameGeometry().size();
    QPoint at(around.x() + (around.width() - size.width()) / 2, around.y() + (around.height() - size.height()) / 2);
    // Wholly on the screen, its top-left corner first.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
    move(at);
}

ModalResult Form::ShowModal(QWidget* owner) {
    modalResult_ = ModalResult::None;
    if (owner)
        BecomeDialogOf(*owner);
    setWindowModality(Qt::ApplicationModal);
    show();
    if (owner) {
        raise();
        activateWindow();
    }
    QEventLoop loop;
    modalLoop_ = &loop;
    if (modalResult_ == ModalResult::None)
        loop.exec();
    modalLoop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

// Only a dialog window carries its transient parent to the window system (on X11 a plain window
// gets no WM_TRANSIENT_FOR); the type changes once, before the form is first shown as a dialog.
void Form::BecomeDialogOf(QWidget& owner) {
    if (windowType() != Qt::Dialog)
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    QWidget* ownerWindow = owner.window();
    ownerWindow->winId();
    winId();
    windowHandle()->setTransientParent(ownerWindow->windowHandle());
}

void Form::SetModalResult(ModalResult result) {
    modalResult_ = result;
    if (modalLoop_ && result != ModalResult::None)
        modalLoop_->quit();
}

void Form::closeEvent(QCloseEvent* e) {
    if (modalLoop_ && modalResult_ == ModalResult::None)
        SetModalResult(ModalResult::Cancel);
    QWidget::closeEvent(e);
}

void Form::SetDefaultButton(QPushButton* button) {
    if (defaultButton_)
        defaultButton_->setDefault(false);
    defaultButton_ = button;
    if (button)
        button->setDefault(true);
}

void Form::SetCancelButton(QPushButton* button) {
    cancelButton_ = button;
}

namespace {

bool CanPress(const QPushButton* button) {
    return button && button->isEnabled() && button->isVisible();
}

}  // namespace

// The keys that the focused control left: a push button outside a Qt dialog does not take
// Return, nor do edits, lists and check boxes take Return or Escape.
void Form::keyPressEvent(QKeyEvent* e) {
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = CanPress(focused) && isAncestorOf(focused) ? focused : defaultButton_;
        if (CanPress(button)) {
            button->click();
            return;
        }
    }
    if (plain && e->key() == Qt::Key_Escape) {
        if (CanPress(cancelButton_)) {
            cancelButton_->click();
            return;
        }
        if (modalLoop_) {
            SetModalResult(ModalResult::Cancel);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void Form::SetFormStyle(FormStyle style) {
    if (style == formStyle_)
        return;
    formStyle_ = style;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, style == FormStyle::StayOnTop);
    // Changing the flags of a shown window hides it.
    if (visible)
        show();
}

Form* Form::MainForm() {
    return mainForm;
}

void Form::SetMainForm(Form* form) {
    mainForm = form;
}

void SetFormsLanguage(int language) {
    SetActiveLanguage(language);
    UseQtTranslations(language);
    // A form may make or free others while it applies its texts: walk a copy, skipping the gone.
    const std::vector<Form*> forms = liveForms;
    for (Form* form : forms)
        if (std::find(liveForms.begin(), liveForms.end(), form) != liveForms.end())
            form->ApplyLanguage();
}

}  // namespace platform
