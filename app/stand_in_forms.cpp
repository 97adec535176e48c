#include "app/stand_in_forms.h"

#include <QString>

#include "app/book_folder_scan.h"
#include "app/main_form.h"
#include "app/program_forms.h"
#include "library/model/library_options.h"

StandInForm::StandInForm(const char* className) {
    setObjectName(QString::fromLatin1(className));
}

StandInImportWindow::StandInImportWindow(const ProgramForms& forms) : StandInForm("TAA_Import"), forms_(forms) {}

void StandInImportWindow::InitDefaultSettings(QivOpt& record) {
    InitLibraryDefaultSettings(record, forms_.main ? forms_.main->folders.languages : QivWideString());
}

StandInLibraryWindow::StandInLibraryWindow() : StandInForm("TAA_Library") {
    SetLibraryScanTexts(Texts());
}

std::string StandInLibraryWindow::TreeName(LibraryTree tree) {
    switch (tree) {
    case LibraryTree::Category:
        return "TntTreeViewCategory";
    case LibraryTree::Author:
        return "TntTreeViewAuthor";
    case LibraryTree::Other:
        return "TntTreeViewOther";
    }
    return "";
}

