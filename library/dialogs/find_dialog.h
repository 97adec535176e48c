#pragma once
// TAA_LibFind, the library's search dialog "Find Books": the user states the criteria of a search
// on two pages, textual and non-textual. The dialog searches nothing: it turns what is typed into
// normalised criteria in the library window's LibrarySearchCriteria as the user types, showing
// each input's state by colour (the window colour when empty, light blue when accepted, red when
// it cannot be used), and closes with OK or Cancel. Its criteria persist from one search to the
// next.

#include <array>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QLocale>

#include "library/window/library_services.h"
#include "library/window/search_criteria.h"
#include "platform/forms/form.h"

class QComboBox;
class QDateTime;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QivLibrary;

// A column's header box: a click checks or unchecks every box of its column; it shows grey while
// only some of them are checked.
class HeaderCheckBox : public QCheckBox {
public:
    explicit HeaderCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) { setTristate(true); }

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// The colours of a criteria edit.
enum class InputState { Empty, Accepted, Refused };

// The date-time of a date bound as the user types it: the locale's short date form, optionally
// followed by a time (a date alone is midnight); nothing when it cannot be read.
std::optional<QDateTime> ReadLocaleDateTime(const QString& text, const QLocale& locale);
// Reading times: digits read from the end, a first colon starting minutes, a second hours
// ("1:75" is 135 s); nothing for a third colon, another character or a value past 64 bits.
std::optional<uint64_t> ReadReadingSeconds(std::u16string_view text);

class TAA_LibFind : public platform::Form, public LibrarySearchDialog {
public:
    // criteria is the library window's; library gives the collection names (may be null).
    TAA_LibFind(LibrarySearchCriteria& criteria, const QivLibrary* library, QWidget* parent = nullptr);

    // LibrarySearchDialog: FormShow, then the dialog modally; true when it closed with OK.
    bool ShowSearch(bool selectionMode) override;
    // LibrarySearchDialog: Reset, then each row's text with its Exact and Fuzzy boxes ticked.
    void Preset(const std::vector<PresetRow>& rows) override;

    void FormShow(bool selectionMode);
    // Clears every criterion but the collection box's text; the fuzzy level returns to 50.
    void BitBtnResetClick();
    // The dialog's result as the search reads it (the quick search sets it without showing this).
    void SetSearchResult(platform::ModalResult result);

    // Change handlers by the control's tag (the criterion index + 1, or the bound's tag).
    void TntEditA_00Change(int tag);
    void EditE_00Change(int tag);  // dates 1-10
    void EditE_04Change(int tag);  // sizes 1-6
    void EditE_07Change(int tag);  // percent 1-2
    void EditE_08Change(int tag);  // compression 1-2
    void EditE_09Change(int tag);  // remaining time 1-2
    void EditE_12Change(int tag);  // reading time 1-2
    void ComboBoxStateChange();
    void ScrollBar1Change();
    void EditFuzzyChange();
    // A header box's state to its column (0-3 A-D, 4 E), and a row box's column to its header.
    void HeaderClick(int column);
    void RowBoxClick(int column);

    void ApplyLanguage() override;
    // The colour a criteria edit shows for a state.
    static QColor StateColour(InputState state, const QWidget& edit);

    // The locale whose short date form dates are typed in (the system's unless a test sets one).
    QLocale locale = QLocale::system();

    QTabWidget* PageControl1;
    // Textual rows by criterion index: the text control (TntEditA_11 is the collection box's
    // editor) and the four boxes (no CBA_09).
    std::array<QLineEdit*, LibrarySearchCriteria::kTextRows> TntEditA{};
    QComboBox* TntComboBoxA_11;
    std::array<std::array<QCheckBox*, LibrarySearchCriteria::kTextRows>, 4> rowBoxes{};  // [column][index]
    std::array<HeaderCheckBox*, 5> headers{};  // CBA, CBB, CBC, CBD, CBE
    QScrollBar* ScrollBar1;
    QLineEdit* EditFuzzy;
    // Non-textual rows: date bounds by tag - 1, sizes by tag - 1, and the pairs of the others.
    std::array<QLineEdit*, 10> dateEdits{};
    std::array<QLineEdit*, 6> sizeEdits{};
    std::array<QLineEdit*, 2> percentEdits{}, compressionEdits{}, remainingEdits{}, readTimeEdits{};
    std::array<QLabel*, 5> dateExamples{};
    // CBE_00 ... CBE_12 by their number (no 7 and 8).
    std::array<QCheckBox*, 13> CBE{};
    QComboBox* ComboBoxState;
    QCheckBox* CheckBoxMarked;
    QLabel* LabelMarked;
    QPushButton* BitBtnReset;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

private:
    void BuildTextualPage(QWidget* page);
    void BuildRangePage(QWidget* page);
    QLineEdit* MakeEdit(const char* name);
    void SetEditState(QWidget* edit, InputState state);
    // The boxes of a column as the header sets them (E: the range Active boxes).
    std::vector<QCheckBox*> ColumnBoxes(int column) const;
    // The range row a box stands for, and the textual row: what the boxes store.
    void StoreBoxes();
    void SetBox(QCheckBox* box, bool checked);
    // Sets a bound from its edit's trimmed text: empty, accepted text, or refused.
    void StoreBound(LibrarySearchCriteria::TextBound& bound, QLineEdit* edit, QCheckBox* box,
                    const std::optional<std::string>& value);

    LibrarySearchCriteria& criteria_;
    const QivLibrary* library_;
    bool updating_ = false;
};
