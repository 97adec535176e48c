#pragma once
// The library window's commands that detect or reorder the authors and titles of the chosen
// books, and the change of their letter case.

#include <cstdint>

#include "common/text/wide_string.h"

class LibraryComponentHost;

class DetectionCommands {
public:
    explicit DetectionCommands(LibraryComponentHost& host);

    // "Detect Author and Title": the chosen books' authors and title emptied, then detected.
    void ToolButtonDetectClick();
    // "Detect Author Surname": surnames marked in the chosen books not yet wholly marked.
    void DetectAuthorSurname1Click();
    // "Reset Surname": the chosen books' author lines without their surname marks.
    void DeleteSurname1Click();
    // "Change Case": the fields of the chosen books in the styles the change-case dialog gives.
    void ChangeCaseoftheBooksInfo1Click();
    // text in a case style (1 upper, 2 lower, 3 capitalised words, 4 sentence, 5 capitalised
    // words with the last of a line in capitals); unchanged for 0 and unknown styles.
    static QivWideString ChangeTextCase(const QivWideString& text, int32_t style);
    // A series as the catalogue keeps it: its name, a backslash and its number.
    static QivWideString JoinedSeries(const QivWideString& series, const QivWideString& number);

private:
    // The edit panel committed and the chosen own-library books job-marked, unless a long job
    // runs or the window closes; false then.
    bool Begin();
    // What changed saved, the node listed again.
    void Finish();

    LibraryComponentHost& host_;
};
