#pragma once
// TAA_LibEdit, "Edit book info": the authors, title, series with its number, categories and
// comments of the books the library window edits, with the book's first paragraphs above them.
// A click or Ctrl/Alt and a digit takes a preview line into the current field, the small
// buttons beside each field change its letter case or move a name's last word to the front,
// and two drop-down lists offer the catalogue's authors (the likeliest first) and categories.
// The dialog changes no record: the library window writes back what the user changed.

#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "library/window/bulk_services.h"
#include "platform/forms/form.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QToolButton;
class QWidget;
class QivLibrary;
class QivLibraryFile;
class TQivBookView;
namespace platform {
class Canvas;
}

class TAA_LibEdit : public platform::Form {
public:
    enum Field { kNoField = -1, kAuthors = 0, kTitle = 1, kSeries = 2, kCategories = 3, kComments = 4 };
    // TakePreviewLine's mode 0 appends; any other replaces.
    static constexpr int kAppend = 0;
    static constexpr int kReplace = 1;

    // library: the catalogue whose author and category indexes fill the two lists (none: empty
    // lists).
    explicit TAA_LibEdit(QivLibrary* library, QWidget* parent = nullptr);

    // The opener's round: shows the values with their modified flags cleared, "OK+Next" and
    // "Cancel+Next" enabled as asked, and the dialog modally; answers what it closed with.
    BookEditAnswer Edit(const BookEditFields& shown, bool nextEnabled);
    // Puts the values into the six controls and clears their modified flags.
    void FillFields(const BookEditFields& shown);
    BookEditAnswer Answer() const;

    void FormShow();
    void FormCloseQuery();
    // True when the key was taken (keys are previewed by the form).
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void SelectField(int field);
    void TakePreviewLine(int mode, const QivWideString& text);
    void SetSeriesAndNumber(const std::u16string& text);
    // Per line: the last word, a blank, the words before it ("Leo Tolstoy" gives "Tolstoy Leo").
    static std::u16string MoveLastWordFirst(const std::u16string& text);
    // Tag: 100 x field group + action (0 case, 1 capital initials, 2 sentence case, 3 capital
    // initials and the last word in capitals, 4 last word first).
    void SpeedButtonClick(int tag);
    void TntComboBoxAuthorSelect(int index);
    void TntComboBoxCategorySelect(int index);
    void BitBtnOKNextClick();

    // The preview.
    void PaintPreview(platform::Canvas& canvas);
    void PreviewMouseDown(Qt::MouseButton button, int y);
    void PreviewMouseMove(int y);
    void PreviewMouseLeave();
    void PreviewMouseWheel(int delta);
    void ScrollBoxInfoResize();
    int LineCount() const { return int(previewLines.size()); }

    void ApplyLanguage() override;

    QivLibrary* library;
    QivLibraryFile* book = nullptr;
    // The preview's lines, copied at the showing from the catalogue's preview cache or from the
    // book's preview paragraphs; cleared when the dialog closes.
    std::vector<QivWideString> previewLines;
    bool hasPreview = false;
    int currentField = kNoField;
    int lineHeight = 1;
    int numberColumn = 0;
    bool mouseInside = false;
    int mouseY = 0;
    bool nextBook = false;

    QWidget* PanelTop;
    QLabel* LabelFileName;
    QWidget* PanelText;
    TQivBookView* BookView;
    QScrollBar* ScrollBoxInfo;
    QWidget* PanelMain;
    QWidget* PanelL;
    QWidget* PanelR;
    QLabel* LabelAuthor;
    QLabel* LabelTitle;
    QLabel* LabelSeries;
    QLabel* LabelNumber;
    QLabel* LabelCategory;
    QLabel* LabelComments;
    QPlainTextEdit* TntMemoAuthor;
    QComboBox* TntComboBoxAuthor;
    QLineEdit* TntEditTitle;
    QLineEdit* TntEditSeries;
    QLineEdit* TntEditNumber;
    QPlainTextEdit* TntMemoCategory;
    QComboBox* TntComboBoxCategory;
    QPlainTextEdit* TntMemoComments;
    QToolButton* speedButtons[5][5];  // [field group][action]
    QPushButton* BitBtnCancelNext;
    QPushButton* BitBtnOKNext;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The showing runs FormShow.
    void showEvent(QShowEvent* event) override;

private:
    void BuildPreview();
    void BuildFields();
    // A field's label with its five buttons.
    QWidget* FieldHeader(int group, QLabel*& label);
    QHBoxLayout* BuildButtons();
    void LoadPreview();
    // "Filename: " with the book's file names, then "File Size: " with its size.
    void ShowFileName();
    void PanelMainResize();
    void AppendMemoLine(QPlainTextEdit* memo, const std::u16string& line);
    void ApplyAction(int group, int action);
};
