#pragma once
// The "Export the Book" window: the export settings with a live preview of the first marked
// book, and the export folder. After Export the library window runs the batch (ExportMarkedBooks)
// for every marked book; one message afterwards names each book that was not exported and why.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/books/book_export.h"
#include "platform/forms/form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// One book the batch did not export, and why; or one whose code page lacked some of its
// characters (CharactersLost), with their number and the list's code page that holds them.
struct ExportBookFailure {
    ExportBookFailure(QivLibraryFile* book, ExportOutcome outcome, int64_t lostCharacters = 0,
                      std::u16string keptBy = {})
        : book(book), outcome(outcome), lostCharacters(lostCharacters), keptBy(std::move(keptBy)) {}
    QivLibraryFile* book;
    ExportOutcome outcome;
    int64_t lostCharacters;
    std::u16string keptBy;
};

// Called after each book with the number done and the total; false stops the batch.
using ExportProgressFn = bool (*)(void* userData, int32_t done, int32_t total);

// Opens, exports and closes each book in turn with the exporter's settings and folder; a book
// that fails does not stop the others. The books not exported, and those exported with
// characters lost, in order.
std::vector<ExportBookFailure> ExportBooksBatch(BookExport& exporter, const std::vector<QivLibraryFile*>& books,
                                                ExportProgressFn progress, void* userData);

// Asks for a folder (the desktop's folder dialog by default); empty when cancelled.
using ExportFolderChooser = std::u16string (*)(void* userData, QWidget* parent, const std::u16string& title,
                                               const std::u16string& start);

class TAA_Export : public platform::Form {
public:
    // codePages: the main window's code page list, whose selection the first showing takes.
    explicit TAA_Export(const QivCodepage* codePages, QWidget* parent = nullptr);

    void ApplyLanguage() override;

    // Sets Book (the first marked book) and shows the window modally: Ok after Export.
    platform::ModalResult ShowForBook(QivLibraryFile* book);
    // The batch over the marked books after Export, then the message of what failed (none when
    // everything was exported).
    std::vector<ExportBookFailure> ExportMarkedBooks(const std::vector<QivLibraryFile*>& books,
                                                     ExportProgressFn progress, void* userData);
    // The message text naming each book not exported and why, then each that lost characters
    // with the code page that keeps them; empty for none.
    std::u16string FailureMessage(const std::vector<ExportBookFailure>& failures) const;

    // ---- handlers ----
    void FormShow();
    void FormCloseQuery();
    void ButtonExportClick();
    void ButtonBrowseClick();
    void RadioGroupDestClick(int index);
    void EditLineWidthClick();
    void EditIndentChange();
    void EditNumOfPreviewChange();
    void CheckBoxWordWrapClick();
    void UpdatePreview();
    // Sets a byte setting and rebuilds the preview when the value really changed.
    void ChangeFlag(uint8_t& flag, bool value);

    BookExport exporter;
    bool FirstShow = true;
    ExportFolderChooser chooseFolder;
    void* chooseFolderData = nullptr;

    QLabel* LabelExportDir;
    QLineEdit* TntEditPath;
    QPushButton* ButtonBrowse;
    QButtonGroup* RadioGroupBookmark;
    QButtonGroup* RadioGroupDest;
    QButtonGroup* RadioGroupFormat;
    QButtonGroup* RadioGroupSpaces;
    QButtonGroup* RadioGroupHyphen;
    QButtonGroup* RadioGroupAlign;
    QButtonGroup* RadioGroupAddCR;
    QRadioButton* RadioButtonUnlim;
    QRadioButton* RadioButtonLimited;
    QLineEdit* EditLineWidth;
    QLabel* LabelIndent;
    QLineEdit* EditIndent;
    QLabel* LabelNumPreviewA;
    QLineEdit* EditNumOfPreview;
    QLabel* LabelWordWrap;
    QCheckBox* CheckBoxWordWrap;
    QLabel* LabelCodepage;
    QComboBox* ComboBoxCodepage;
    QPushButton* ButtonExport;
    QPushButton* ButtonCancel;
    QPlainTextEdit* TntMemo1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const QivCodepage* codePages_;
    std::vector<QWidget*> groupBoxes_;  // the radio groups' boxes, captioned by key
};
