#pragma once
// TAA_Delete, "Confirm": asks before the selected books are deleted and lets the user choose
// whether their files go to the desktop's trash. The choice is the main window's
// delete-to-trash setting, read at each showing and written back however the dialog closes.

#include <cstdint>

#include "platform/forms/form.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;

// A click on label clicks button: the label beside a check box toggles it, the one beside a
// radio button checks it. The label's filter lives as long as the label.
void ClickThrough(QLabel& label, QAbstractButton& button);

class TAA_Delete : public platform::Form {
public:
    // setting: the main window's delete-to-trash byte, which outlives the dialog.
    explicit TAA_Delete(uint8_t& setting, QWidget* parent = nullptr);

    // Shows the dialog modally: Yes, No, or Cancel for Escape and the close button. The check
    // box is stored in every case.
    platform::ModalResult ShowDelete();

    // Loads the check box from the setting and lays the controls out around their texts.
    void FormShow();
    // Stores the check box into the setting.
    void FormCloseQuery();
    // The form as wide as its widest row plus 80; every row centred.
    void LayOut();

    void ApplyLanguage() override;

    QLabel* LabelText;
    QCheckBox* CheckBox1;
    QLabel* LabelCheck;
    QPushButton* Button1;  // Yes
    QPushButton* Button2;  // No

private:
    uint8_t& setting_;
};
