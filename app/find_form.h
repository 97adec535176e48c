#pragma once
// TAA_Find, the find dialog: one editable box for the text to look for, whose list is the history
// of the texts looked for in this run (never saved). Enter answers OK, Escape Cancel; every close
// adds the box's trimmed text to the history, a repeated one too.

#include "platform/forms/form.h"

class QComboBox;
class QLabel;
class QPushButton;

class TAA_Find : public platform::Form {
public:
    explicit TAA_Find(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* TntComboBox1;
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // Cancel

    // Shows the dialog modally, centred on the main window, then runs the close query.
    platform::ModalResult ShowFind();
    void FormShow();
    // The box's text without the blanks at both ends, when not empty, joins the history.
    void FormCloseQuery();
    // Empties the box's text (the history stays).
    void ClearText();

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
};
