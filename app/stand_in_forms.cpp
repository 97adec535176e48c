#include "app/stand_in_forms.h"

#include <QString>

#include "app/book_folder_scan.h"

StandInForm::StandInForm(const char* className) {
    setObjectName(QString::fromLatin1(className));
}

StandInImportWindow::StandInImportWindow() : StandInForm("TAA_Import") {}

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

