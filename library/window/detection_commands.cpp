// The library window's commands that detect or reorder the authors and titles of the chosen
// books, the change of their letter case, and the edit panel's two find buttons.
//
// The batch commands commit the edit panel first, job-mark the selected listed books of the own
// library that can be used, change them in catalogue order, save what changed and list the
// node again. Books of outside collections are never marked.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <array>
#include <string>
#include <vector>

#include "common/text/wide_text.h"
#include "catalogue/library_file.h"
#include "library/window/library_window.h"

namespace {

// The fields of the change-case dialog, in its order.
enum CaseTarget : size_t { kCaseAuthor, kCaseTitle, kCaseCategory, kCaseSeries, kCaseNumber, kCaseComments };

QivWideString Joined(const QivWideString& series, const QivWideString& number) {
    return QivWideString(std::u16string(series.View()) + u"\\" + std::u16string(number.View()));
}

// The memo's lines as one line: a line break (CR LF in the catalogue) becomes one blank, any
// other control unit goes.
QivWideString AsOneLine(const QString& memo) {
    std::u16string out;
    for (char16_t unit : memo.toStdU16String()) {
        if (unit == u'\r' || unit == u'\n')
            out += u' ';
        else if (unit >= 0x20)
            out += unit;
    }
    return QivWideString(out);
}

QivWideString FromEdit(const QLineEdit* edit) { return QivWideString(edit->text().toStdU16String()); }

}  // namespace

QivWideString TAA_Library::ChangeTextCase(const QivWideString& text, int32_t style) {
    switch (style) {
        case 1: return StrUpperCase(text);
        case 2: return StrLowerCase(text);
        case 3: return StrCapitalizeWords(text);
        case 4: return StrSentenceCase(text);
        case 5: return StrCapitalizeLastUpper(text);
        default: return text;
    }
}

void TAA_Library::ToolButtonDetectClick() {
    if (LongJobRunning() || closingMark != 0) return;
    TntControlExit(nullptr);
    MarkOwnTargets();
    const std::u16string caption = GetText("Text01");
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (!book->jobMark) continue;
        book->SetAuthors(QivWideString());
        book->SetTitle(QivWideString());
        detection->DetectAuthorTitle(*book, this, caption);
    }
    library.SaveChangedFiles(this, mainWindow->SavingCaption());
    RefreshCurrentTreeNode();
}

void TAA_Library::DetectAuthorSurname1Click() {
    if (LongJobRunning() || closingMark != 0) return;
    TntControlExit(nullptr);
    MarkOwnTargets();
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->jobMark && (book->authors.IsEmpty() || book->allAuthorsMarked != 0)) book->jobMark = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->jobMark) detection->PutSurnamesFirst(*book);
    library.SaveChangedFiles(this, mainWindow->SavingCaption());
    RefreshCurrentTreeNode();
}

void TAA_Library::DeleteSurname1Click() {
    if (LongJobRunning() || closingMark != 0) return;
    TntControlExit(nullptr);
    MarkOwnTargets();
    // Every author line stays, without its marks.
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->jobMark) book->SetAuthors(QivWideString(book->displayAuthors));
    library.SaveChangedFiles(this, mainWindow->SavingCaption());
    RefreshCurrentTreeNode();
}

void TAA_Library::UpdateFindButtons() {
    // A cleared panel shows no book: its notice text is nothing to search for.
    const bool shown = TntEditTitle->isEnabled();
    SpeedButtonFindAuthor->setEnabled(shown &&
                                      (!TntMemoAuthor->toPlainText().isEmpty() || !TntEditTitle->text().isEmpty()));
    SpeedButtonFindSeries->setEnabled(shown && (!TntEditSeries->text().isEmpty() || !TntEditNumber->text().isEmpty()));
}

void TAA_Library::SpeedButtonFindAuthorClick() {
    findDialog->Preset({{LibrarySearchCriteria::kAuthor, AsOneLine(TntMemoAuthor->toPlainText())},
                        {LibrarySearchCriteria::kTitle, FromEdit(TntEditTitle)}});
    ToolButtonFindClick();
}

void TAA_Library::SpeedButtonFindSeriesClick() {
    findDialog->Preset({{LibrarySearchCriteria::kSeries, Joined(FromEdit(TntEditSeries), FromEdit(TntEditNumber))}});
    ToolButtonFindClick();
}

void TAA_Library::ChangeCaseoftheBooksInfo1Click() {
    if (LongJobRunning() || closingMark != 0) return;
    TntControlExit(nullptr);
    std::array<int32_t, 6> styles{};
    if (!bulk->ChooseCaseStyles(styles)) return;
    MarkOwnTargets();
    const auto change = [&](CaseTarget target, const QivWideString& text) {
        return ChangeTextCase(text, styles[target]);
    };
    const bool seriesStyle = styles[kCaseSeries] > 0, numberStyle = styles[kCaseNumber] > 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (!book->jobMark) continue;
        if (styles[kCaseAuthor] > 0) book->SetAuthors(change(kCaseAuthor, book->authors));
        if (styles[kCaseTitle] > 0) book->SetTitle(change(kCaseTitle, book->title));
        if (styles[kCaseCategory] > 0) book->SetCategory(change(kCaseCategory, book->categories));
        if (styles[kCaseComments] > 0) book->SetComments(change(kCaseComments, book->comments));
        // The series is kept as its name, a backslash and its number.
        const QivWideString name = book->seriesPath, number = book->lastSeriesLevel;
        if (seriesStyle && numberStyle && !book->fullSeries.IsEmpty())
            book->SetSeries(Joined(change(kCaseSeries, name), change(kCaseNumber, number)));
        else if (seriesStyle && !numberStyle && !name.IsEmpty())
            book->SetSeries(Joined(change(kCaseSeries, name), number));
        else if (numberStyle && !seriesStyle && !number.IsEmpty())
            book->SetSeries(Joined(name, change(kCaseNumber, number)));
    }
    library.SaveChangedFiles(this, mainWindow->SavingCaption());
    RefreshCurrentTreeNode();
}
