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
    std::vector<std::string> Keys() const;

private:
    std::map<std::string, std::array<std::optional<std::u16string>, kLanguageCount>, std::less<>> texts_;
};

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

    // Shows the form modally until a modal result is set or the form is closed (Cancel).
    ModalResult ShowModal();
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

protected:
    virtual void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam);
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Subclasses that take keys of their own pass the others on to this one.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceByPosition();

    FormTexts texts_;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    ModalResult modalResult_ = ModalResult::None;
    QEventLoop* modalLoop_ = nullptr;
    FormStyle formStyle_ = FormStyle::Normal;
    FormPosition position_ = FormPosition::Designed;
};

// The localisation dispatcher: makes the language active and has every live form apply it.
void SetFormsLanguage(int language);

}  // namespace platform
