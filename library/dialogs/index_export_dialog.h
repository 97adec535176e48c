#pragma once
// The book list export: TAA_ExportIndex ("Export Database") chooses the target file and the
// preview option, TAA_ExportIndex_Do ("Database Exporting") gathers the job-marked books with a
// progress bar (the first and the last book always shown, the others at screen pace) and a
// Cancel button and writes them either into a library index file (a sealed
// option file whose child 2311 lists the books with their catalogue records) or into an HTML
// book list. Either file is written beside the target and put in its place only when complete:
// an empty path, a missing folder or a failed write leaves the old file and says so.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/text/wide_string.h"
#include "library/dialogs/html_book_list.h"
#include "platform/forms/form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QivHTML_Check_Entities;
class QivLibrary;
class QivOpt;

inline constexpr unsigned kMsgIndexExportRun = 0x9005;

class TAA_ExportIndex : public platform::Form {
public:
    explicit TAA_ExportIndex(QWidget* parent = nullptr);

    // Shows the dialog modally for the export kind (0 index file, 1 HTML list); true on OK.
    bool ShowForMode(int32_t htmlMode);
    // The save dialog's default extension and filter for the export kind; the path stays.
    void FormShow();
    // "Browse": the save dialog; a confirmed name goes into TntEditPath.
    void Button1Click();
    void ApplyLanguage() override;

    // 0 "No", 1 "Only If Exist (Fast)", 2 "Create Preview If Not Exist (Slow)".
    int PreviewOption() const;
    void SetPreviewOption(int option);
    QivWideString TargetPath() const;

    int32_t HtmlMode = 0;
    QString saveSuffix = QStringLiteral("cfg");
    QString saveFilter = QStringLiteral("*.cfg");
    // Runs the save dialog and returns the chosen file, empty when cancelled; tests replace it.
    std::function<QString(TAA_ExportIndex&)> runSaveDialog;

    QLabel* Label1;
    QLineEdit* TntEditPath;
    QPushButton* Button1;
    QGroupBox* RadioGroup1;
    QRadioButton* RadioItems[3];
    QPushButton* ButtonCancel;
    QPushButton* ButtonExport;
};

// What the job reads of the library window besides the catalogue: the grid's columns and font,
// the preview pane's width and the window's state texts (for the HTML list).
struct ListExportWindow {
    QivLibrary* library = nullptr;
    std::function<void(HtmlListSource&)> describe;  // fills the columns and texts, may be empty
};

class TAA_ExportIndex_Do : public platform::Form {
public:
    TAA_ExportIndex_Do(TAA_ExportIndex& options, QWidget* parent = nullptr);
    ~TAA_ExportIndex_Do() override;

    // Shows the job window modally for the export kind; the job runs from its first showing.
    platform::ModalResult ShowForMode(int32_t htmlMode);
    // Empties the labels and the bar and posts kMsgIndexExportRun.
    void FormShow();
    void Button1Click() { CancelRequested = 1; }
    // The whole job: gathers the job-marked books in library order, then writes the file.
    void RunExport();
    // The name as it fits the file-name label: whole, else its longest start that fits with
    // "...", at least its first unit with "...".
    std::u16string FitNameToLabel(const std::u16string& name) const;
    void ApplyLanguage() override;

    double ProgressFraction = 0;
    uint8_t CancelRequested = 0;
    int32_t HtmlMode = 0;
    std::unique_ptr<QivHTML_Check_Entities> Entities;
    ListExportWindow window;
    // Called with a failure's words; the base shows them in a message box. Tests replace it.
    std::function<void(const std::u16string&)> reportFailure;
    // Called whenever the labels show a book (before pending events run); tests use it.
    std::function<void()> onBookShown;

    QGroupBox* GroupBox2;
    QWidget* PaintBox1;
    QLabel* LabelProgressA;
    QLabel* TntLabelFileName;
    QPushButton* Button1;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;

private:
    // Writes the gathered tree or the HTML list; false with the words of the failure.
    bool WriteTarget(QivOpt& root, std::u16string& failure);
    TAA_ExportIndex& options_;
};

// The name as it fits room pixels by width: whole, else its longest start of at least two
// units with "...", else its first unit with "...".
std::u16string FitNameToWidth(const std::u16string& name, int room,
                              const std::function<int(const std::u16string&)>& width);

// Writes the HTML list into a new file beside path and puts it in path's place once complete;
// false, with path untouched, on any failure.
bool SaveHtmlListFile(const QivWideString& path, const HtmlListSource& source, const QivHTML_Check_Entities& entities);
