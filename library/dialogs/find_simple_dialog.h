#pragma once
// TAA_LibFindSimple, the quick search "Find Books": one text becomes a "contains" pattern of the
// full search dialog's "Any field" criterion, every other criterion cleared, and the search runs
// as after the full dialog. The text stays in the edit from one opening to the next.

#include "library/window/library_services.h"
#include "platform/forms/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TAA_LibFind;

class TAA_LibFindSimple : public platform::Form, public LibrarySearchDialog {
public:
    explicit TAA_LibFindSimple(TAA_LibFind& full, QWidget* parent = nullptr);

    // LibrarySearchDialog: the dialog modally; true when it closed with OK.
    bool ShowSearch(bool selectionMode) override;

    void FormShow();
    // OK is enabled exactly while the edit holds text (blanks count).
    void TntEditTextChange();
    // A text of blanks only does nothing; otherwise the full dialog's criteria become "Any field"
    // contains the starred text, and both dialogs' results OK.
    void BitBtnOKClick();

    void ApplyLanguage() override;

    QLabel* Label1;
    QLineEdit* TntEditText;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

private:
    TAA_LibFind& full_;
};
