#pragma once
// The localisation pack's message box: a text, a kind and a set of buttons, with the caption and
// button texts in the active interface language; the pressed button is the result. And the
// error box of a fatal end, which tests replace to read its text without a screen.

#include "platform/forms/form.h"

#include <string>

namespace platform {

enum class DialogType { Warning, Error, Information, Confirmation, Custom };

// Button set bits, in the order the box shows them.
enum MessageButton : unsigned {
    kButtonYes = 1,
    kButtonNo = 2,
    kButtonOk = 4,
    kButtonCancel = 8,
    kButtonAbort = 16,
    kButtonRetry = 32,
    kButtonIgnore = 64,
};

// The captions and button texts of the boxes, by key, in the five languages.
const FormTexts& DialogTexts();

// Shows the box modally over the window it belongs to: owner (the window whose command raised
// it) when that is shown, else the modal window on screen, else the main form; a window other
// than the main form is active again when the box closes (user-interface thread). Closing the
// box (its close box, Escape) answers as its cancelling button does: Cancel, else No, else a
// lone button.
ModalResult MessageDlg(const std::u16string& text, DialogType type, unsigned buttons, QWidget* owner = nullptr);

// True for a message box of more than one button: a question, which closing the box would
// answer.
bool IsQuestion(const QWidget& window);

// The box of a fatal end: an error box with one Abort button. The text also goes to standard
// error, and only there when called off the user-interface thread or before the application
// object exists (a box needs both).
void ShowFatalBox(const std::u16string& text);

// Replaces what ShowFatalBox does (null: the box again).
using FatalBoxFn = void (*)(void* userData, const std::u16string& text);
void SetFatalBoxHandler(FatalBoxFn handler, void* userData);

}  // namespace platform
