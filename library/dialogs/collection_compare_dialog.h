#pragma once
// TAA_LibFindDiff, "Compare the Main Library with External Collection": which outside
// collection, which book fields decide that two books are the same (text fields optionally
// case-sensitive), and whether only marked books take part. The dialog compares nothing; the
// library window builds its two comparison lists from what it leaves. OK needs a chosen
// collection and at least one active field.

#include <array>
#include <cstdint>
#include <vector>

#include <QCheckBox>

#include "common/text/wide_string.h"
#include "library/dialogs/find_dialog.h"
#include "library/window/book_order.h"
#include "platform/forms/form.h"

class QComboBox;
class QLabel;
class QPushButton;
class QivLibrary;

class TAA_LibFindDiff : public platform::Form {
public:
    static constexpr int kDesignWidth = 449;
    static constexpr int kDesignHeight = 326;
    static constexpr int kRows = 16;
    static constexpr int kGroupRows = 8;

    explicit TAA_LibFindDiff(const QivLibrary* library, QWidget* parent = nullptr);

    // Fills the collection list, disables OK, then the summary update.
    void FormShow();
    // The row boxes of a group (0 case boxes, 1 text activity boxes, 2 other activity boxes) set
    // its header; the header sets its eight boxes.
    void RowClick(int group);
    void HeaderClick(int group);
    void TntComboBoxNameChange() { UpdateSummary(); }
    // The chosen collection's name into CollectionName, then OK.
    void BitBtnOKClick();
    void UpdateSummary();
    void StoreCheckStates();
    void RestoreCheckStates();
    void ApplyLanguage() override;

    // The active rows in table order: each row's column and whether its case box is checked.
    std::vector<CompareCriterion> Criteria() const;
    bool CompareAmongMarked() const { return CheckBoxMarked->isChecked(); }

    struct CheckEntry {
        QCheckBox* active;
        QCheckBox* withCase;  // null for the other fields
    };
    std::array<CheckEntry, kRows> CheckTable{};
    std::array<uint8_t, 2 * kRows> CheckStates{};
    QivWideString CollectionName;

    QLabel* LabelName;
    QComboBox* TntComboBoxName;
    HeaderCheckBox* CBA;
    HeaderCheckBox* CBB;
    HeaderCheckBox* CBC;
    std::array<QCheckBox*, kGroupRows> CBA_{};
    std::array<QCheckBox*, kGroupRows> CBB_{};
    std::array<QCheckBox*, kGroupRows> CBC_{};
    std::array<QLabel*, kRows> rowLabels{};
    QLabel* LabelA;
    QLabel* LabelB;
    QLabel* LabelC;
    QCheckBox* CheckBoxAll;
    QLabel* LabelAll;
    QCheckBox* CheckBoxMarked;
    QLabel* LabelMarked;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

private:
    std::array<QCheckBox*, kGroupRows>& Group(int group);
    HeaderCheckBox* Header(int group);
    void SetHeaderFromRows(int group);
    const QivLibrary* library_;
    bool rowGuard_ = false;
    bool summaryGuard_ = false;
};
