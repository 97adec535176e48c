#pragma once
// The form base: a top-level Qt widget with the services the program's forms expect of their
// framework: translated texts by key, the translated caption as the window title, private
// messages posted from any thread, modal results, the default and cancel buttons that Return
// and Escape press, and the stay-on-top form style.

#include "platform/language.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QEventLoop;
class QPushButton;

namespace platform {

// One form's table of keys to texts in the five languages.
// One key's English and Russian texts, a row of a form's table of texts.
struct TextRow {
    const char* key;
    const char16_t* english;
    const char16_t* russian;
};

class FormTexts {
public:
    void Set(int language, std::string_view key, std::u16string text);
    // Each row's English and Russian text.
    void Set(std::span<const TextRow> rows);
    // The text of the active language; a key without one falls back to English, then to empty.
    std::u16string GetText(std::string_view key) const;
    std::u16string GetText(std::string_view key, int language) const;
    // Whether the key has a text of its own in the language (no fallback).
    bool HasText(std::string_view key, int language) const;
    // A word that comes from outside the table (a voice's gender, a language file's language):
    // the active language's text of the key prefix + word when the table has that key, else
    // the word as it is.
    std::u16string WordText(std::string_view prefix, std::u16string_view word) const;
    std::vector<std::string> Keys() const;

private:
    std::map<std::string, std::array<std::optional<std::u16string>, kLanguageCount>, std::less<>> texts_;
};

// The width a window needs for its caption to show whole in a window manager's title bar: the
// caption in a title bar's usual font (the interface font, bold and a fifth larger) and the
// window's icon and three buttons beside it.
int CaptionRoom(const QString& caption);

enum class ModalResult { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class FormStyle { Normal, StayOnTop };

// Where a form places itself each time it is shown: where it stands (Designed), or centred on
// the screen, on the main form, or on the form that owns it (the main form when it has none).
// Without a window manager nothing else places a window, which would open at the screen's corner.
enum class FormPosition { Designed, ScreenCenter, MainFormCenter, OwnerFormCenter };

class Form : public QWidget {
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    FormTexts& Texts() { return texts_; }
    std::u16string GetText(std::string_view key) const { return texts_.GetText(key); }
    // The translated "TextCaption" becomes the window title (when the form has one).
    void ApplyCaption();
    // The language switch calls it on every live form after making the language active: the
    // form sets its translated texts again.
    virtual void ApplyLanguage() { ApplyCaption(); }
    void SetCaption(const std::u16string& caption);
    std::u16string Caption() const;

    // Posts a private message (0x9000 and up) to this form; any thread may post. The form's
    // OnMessage handles it on the user-interface thread when its events are processed.
    void PostMessage(unsigned message, intptr_t wParam = 0, intptr_t lParam = 0);

    // Shows the form modally until a modal result is set or the form is closed (Cancel). Shown
    // over an owner, the form is a dialog window of the owner's window, which a window manager
    // keeps above it (the X11 WM_TRANSIENT_FOR hint), and it is raised and made active, since
    // without a window manager a window mapped again keeps its old place in the stacking order.
    // The owner is not the form's parent: it neither frees nor places it.
    ModalResult ShowModal(QWidget* owner = nullptr);
    void SetModalResult(ModalResult result);
    ModalResult GetModalResult() const { return modalResult_; }

    // Return presses the focused push button, else the default button; Escape presses the
    // cancel button, and without one closes a modal form with Cancel. Either may be null.
    void SetDefaultButton(QPushButton* button);
    void SetCancelButton(QPushButton* button);

    FormStyle GetFormStyle() const { return formStyle_; }
    void SetFormStyle(FormStyle style);

    FormPosition GetPosition() const { return position_; }
    void SetPosition(FormPosition position) { position_ = position; }

    // The program's main form: the one that windows such as the progress window centre on.
    static Form* MainForm();
    static void SetMainForm(Form* form);

    // A window that sizes and places itself (the main window: its saved placement, full screen,
    // a caption that names the open book) is left as it is when it shows.
    void SetKeepsOwnSize(bool keeps) { keepsOwnSize_ = keeps; }

    // A window opens no larger than the screen's work area less a window manager's frame, and,
    // when titled, at least as wide as its caption needs; always within its minimum and maximum
    // size.
    void setVisible(bool visible) override;

protected:
    // For a window of a fixed design size with its controls placed on it: fixes its size, as
    // wide as its caption needs, the controls centred in any width added. Called again after
    // the caption changes.
    void FixSizeForCaption(QSize design);
    virtual void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam);
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Subclasses that take keys of their own pass the others on to this one.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FitToScreen();
    void PlaceByPosition();
    void BecomeDialogOf(QWidget& owner);

    FormTexts texts_;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    ModalResult modalResult_ = ModalResult::None;
    QEventLoop* modalLoop_ = nullptr;
    FormStyle formStyle_ = FormStyle::Normal;
    bool keepsOwnSize_ = false;
    int designOffset_ = 0;  // how far FixSizeForCaption moved the controls right
    FormPosition position_ = FormPosition::Designed;
};

// The localisation dispatcher: makes the language active and has every live form apply it.
void SetFormsLanguage(int language);

}  // namespace platform
