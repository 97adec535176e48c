#pragma once
// TAA_Percent, the "Move to Percent" dialog: the user names a place in the book as a percentage
// or as a page under one of two page schemes (a number of pages, or pages of a size in text
// positions); the page fields follow the percentage as it is typed. The opener fills the fields
// and TotalLength, shows it modally and reads the fields after OK.

#include "platform/forms/form.h"

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TAA_Percent : public platform::Form {
public:
    explicit TAA_Percent(QWidget* parent = nullptr);

    QLineEdit* Edit1;      // the percentage
    QLineEdit* Edit2;      // total pages, read-only
    QLineEdit* Edit3;      // current page
    QLineEdit* EditTotal;  // pages of the book
    QLineEdit* EditSize;   // page size in text positions
    QLabel* LabelPercent;
    QLabel* Label2;
    QLabel* Label3;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel

    // Edit1 as a number; -1 when it is not one.
    long double Percent = 0;
    // The book's length in text positions (end minus start), set by the opener.
    int64_t TotalLength = 0;

    void FormShow();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void Edit1Change();
    void EditTotalChange();
    void EditSizeChange();
    // The radio button checked: 0 percent, 1 page of a total, 2 page of a page size.
    int CheckedMode() const;
    void CheckMode(int mode);

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void Edit1KeyEnter();
};

// An integer typed into one of the dialog's fields; 0 when the text is not one.
int64_t PercentFormInteger(const QLineEdit* edit);
