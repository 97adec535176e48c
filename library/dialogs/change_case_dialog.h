#pragma once
// TAA_LibChangeCase, "Change Case": for each of six catalogue fields one of five letter-case
// styles, or none. The library window's change-case command reads the style numbers after OK
// and converts the fields of the selected books with ApplyCaseStyle.

#include <array>

#include "common/text/wide_string.h"
#include "platform/forms/form.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The fields in the order of the dialog's groups; a radio button's tag is 100 x (field + 1) +
// style.
enum class CaseField { Author, Title, Category, Series, Number, Comments };
inline constexpr int kCaseFieldCount = 6;

// The styles; 0 leaves a field as it is.
enum CaseStyle : int {
    kCaseUnchanged = 0,
    kCaseUpper = 1,           // "ABC ABC ABC"
    kCaseLower = 2,           // "abc abc abc"
    kCaseCapitalWords = 3,    // "Abc Abc Abc"
    kCaseSentence = 4,        // "Abc abc abc"
    kCaseCapitalLastUpper = 5 // "Abc Abc ABC"
};

// text in the style; unchanged for 0 and for a number outside 1 to 5.
QivWideString ApplyCaseStyle(int style, const QivWideString& text);

class TAA_LibChangeCase : public platform::Form {
public:
    explicit TAA_LibChangeCase(QWidget* parent = nullptr);

    // Shows the dialog modally; true on OK, with styles rebuilt from the radio buttons. After
    // Cancel the styles hold the last OK's choice and the buttons stay as the user left them.
    bool ShowChangeCase();

    // Reset: "Do not change" in every group.
    void BitBtn1Click();
    // Rebuilds the styles from the checked radio buttons' tags, then closes with OK.
    void BitBtnOKClick();

    int Style(CaseField field) const { return styles[size_t(field)]; }

    void ApplyLanguage() override;

    std::array<int, kCaseFieldCount> styles{};
    std::array<QGroupBox*, kCaseFieldCount> groups{};
    // RadioButtons[field][style]: RadioButtonA_0 .. RadioButtonF_5.
    std::array<std::array<QRadioButton*, 6>, kCaseFieldCount> RadioButtons{};
    std::array<QLabel*, kCaseFieldCount> unchangedLabels{};  // LabelA_0 .. LabelF_0
    QPushButton* BitBtn1;       // Reset
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
