// The library window's commands that detect or reorder the authors and titles of the chosen
// books, and the change of their letter case.
//
// The batch commands commit the edit panel first, job-mark the selected listed books of the own
// library that can be used, change them in catalogue order, save what changed and list the
// node again. Books of outside collections are never marked.

#include "library/window/detection_commands.h"

#include <array>
#include <string>

#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/bulk_services.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "platform/forms/form.h"

namespace {

// The fields of the change-case dialog, in its order.
enum CaseTarget : size_t { kCaseAuthor, kCaseTitle, kCaseCategory, kCaseSeries, kCaseNumber, kCaseComments };

}  // namespace

DetectionCommands::DetectionCommands(LibraryComponentHost& host) : host_(host) {}

QivWideString DetectionCommands::JoinedSeries(const QivWideString& series, const QivWideString& number) {
    return QivWideString(std::u16string(series.View()) + u"\\" + std::u16string(number.View()));
}

QivWideString DetectionCommands::ChangeTextCase(const QivWideString& text, int32_t style) {
    switch (style) {
        case 1: return StrUpperCase(text);
        case 2: return StrLowerCase(text);
        case 3: return StrCapitalizeWords(text);
        case 4: return StrSentenceCase(text);
        case 5: return StrCapitalizeLastUpper(text);
        default: return text;
    }
}

bool DetectionCommands::Begin() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return false;
    host_.CommitEditPanel();
    host_.MarkOwnTargets();
    return true;
}

void DetectionCommands::Finish() {
    host_.Library().SaveChangedFiles(&host_.Owner(), host_.MainWindow().SavingCaption());
    host_.RefreshCurrentTreeNode();
}

void DetectionCommands::ToolButtonDetectClick() {
    if (!Begin()) return;
    const std::u16string caption = host_.Owner().GetText("Text01");
    for (QivLibraryFile* book = host_.Library().firstBook; book; book = book->next) {
        if (!book->jobMark) continue;
        book->SetAuthors(QivWideString());
        book->SetTitle(QivWideString());
        host_.Detection().DetectAuthorTitle(*book, &host_.Owner(), caption);
    }
    Finish();
}

void DetectionCommands::DetectAuthorSurname1Click() {
    if (!Begin()) return;
    QivLibrary& library = host_.Library();
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->jobMark && (book->authors.IsEmpty() || book->allAuthorsMarked != 0)) book->jobMark = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->jobMark) host_.Detection().PutSurnamesFirst(*book);
    Finish();
}

void DetectionCommands::DeleteSurname1Click() {
    if (!Begin()) return;
    // Every author line stays, without its marks.
    for (QivLibraryFile* book = host_.Library().firstBook; book; book = book->next)
        if (book->jobMark) book->SetAuthors(QivWideString(book->displayAuthors));
    Finish();
}

void DetectionCommands::ChangeCaseoftheBooksInfo1Click() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    host_.CommitEditPanel();
    std::array<int32_t, 6> styles{};
    if (!host_.Bulk().ChooseCaseStyles(styles)) return;
    host_.MarkOwnTargets();
    const auto change = [&](CaseTarget target, const QivWideString& text) {
        return ChangeTextCase(text, styles[target]);
    };
    const bool seriesStyle = styles[kCaseSeries] > 0, numberStyle = styles[kCaseNumber] > 0;
    for (QivLibraryFile* book = host_.Library().firstBook; book; book = book->next) {
        if (!book->jobMark) continue;
        if (styles[kCaseAuthor] > 0) book->SetAuthors(change(kCaseAuthor, book->authors));
        if (styles[kCaseTitle] > 0) book->SetTitle(change(kCaseTitle, book->title));
        if (styles[kCaseCategory] > 0) book->SetCategory(change(kCaseCategory, book->categories));
        if (styles[kCaseComments] > 0) book->SetComments(change(kCaseComments, book->comments));
        // The series is kept as its name, a backslash and its number.
        const QivWideString name = book->seriesPath, number = book->lastSeriesLevel;
        if (seriesStyle && numberStyle && !book->fullSeries.IsEmpty())
            book->SetSeries(JoinedSeries(change(kCaseSeries, name), change(kCaseNumber, number)));
        else if (seriesStyle && !numberStyle && !name.IsEmpty())
            book->SetSeries(JoinedSeries(change(kCaseSeries, name), number));
        else if (numberStyle && !seriesStyle && !number.IsEmpty())
            book->SetSeries(JoinedSeries(name, change(kCaseNumber, number)));
    }
    Finish();
}
