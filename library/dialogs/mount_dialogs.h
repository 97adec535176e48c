#pragma once
// The dialogs that connect outside collections or pick one by name: TAA_Mount (a library folder
// or an index file), TAA_MountMyHomeLib (a MyHomeLib ".inpx" catalogue with its library folder)
// and TAA_UnMount (one collection of the kinds the opener offers). They only check and return
// their fields, keeping OK disabled until those are valid; the library window's commands do the
// work. FormMountDialogs puts the first and the last behind the library window's connect and
// disconnect commands. TAA_MountList (a book list file with its books folder) is made with the
// others but has no behaviour of its own: no command opens it.

#include <cstdint>
#include <functional>

#include <QString>

#include "common/text/wide_string.h"
#include "library/window/library_mounts.h"
#include "platform/forms/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QivLibrary;

// Asks the user for a path under title: the chosen path, or empty when the user cancelled.
using BrowseFunction = std::function<QString(QWidget* parent, const QString& title)>;

// The text of an edit as the dialogs take it: cut at a zero unit, without the units at or
// below U+0020 at both ends.
QivWideString MountFieldText(const QLineEdit& edit);
// Whether a collection of the catalogue has exactly this name (letter case counts).
bool CollectionNameTaken(const QivLibrary* library, const QivWideString& name);

class TAA_Mount : public platform::Form {
public:
    enum Mode { kIndexFile = 0, kLibraryFolder = 1 };

    explicit TAA_Mount(const QivLibrary* library, QWidget* parent = nullptr);

    // Shows the dialog modally with empty edits; true on OK, with name and path set.
    bool ShowMount();

    void FormShow();
    // Validation after every change of either edit: OK exactly when the name is new and not
    // empty and the path is an existing folder (mode 1) or an existing file (mode 0).
    void TntEditPathChange();
    // Browse: a folder (mode 1) or an index file (mode 0); nothing while one is being chosen.
    void Button1Click();

    void ApplyLanguage() override;

    int mode = kLibraryFolder;  // the opener sets it before each showing
    bool busy = false;          // a browse dialog is open
    QivWideString name;
    QivWideString path;
    BrowseFunction chooseFile;    // the "*.cfg" open dialog
    BrowseFunction chooseFolder;  // the folder browser

    QLabel* Label1;
    QLineEdit* TntEditPath;
    QPushButton* Button1;
    QLabel* Label2;
    QLineEdit* TntEditName;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

private:
    const QivLibrary* library_;
};

class TAA_MountMyHomeLib : public platform::Form {
public:
    explicit TAA_MountMyHomeLib(const QivLibrary* library, QWidget* parent = nullptr);

    // Shows the dialog modally with empty edits; true on OK, with name, file and folder set.
    bool ShowMount();

    void FormShow();
    // OK exactly when the name is new and not empty, the catalogue file exists and is no folder,
    // and the library folder exists.
    void TntEditFileChange();
    // Browse for the catalogue file, and for the library folder.
    void Button1Click();
    void Button2Click();

    void ApplyLanguage() override;

    bool busy = false;
    QivWideString name;
    QivWideString file;    // the ".inpx" catalogue
    QivWideString folder;  // the MyHomeLib library folder
    BrowseFunction chooseFile;
    BrowseFunction chooseFolder;

    QLabel* Label1;
    QLineEdit* TntEditFile;
    QPushButton* Button1;
    QLabel* Label3;
    QLineEdit* TntEditPath;
    QPushButton* Button2;
    QLabel* Label2;
    QLineEdit* TntEditName;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

private:
    const QivLibrary* library_;
};

class TAA_MountList : public platform::Form {
public:
    explicit TAA_MountList(QWidget* parent = nullptr);

    void ApplyLanguage() override;

    QLabel* Label1;
    QLineEdit* TntEditFileName;
    QPushButton* Button1;
    QLabel* Label3;
    QLineEdit* TntEditBooksPath;
    QPushButton* Button2;
    QLabel* Label2;
    QLineEdit* TntEditName;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;
};

class TAA_UnMount : public platform::Form {
public:
    explicit TAA_UnMount(const QivLibrary* library, QWidget* parent = nullptr);

    // Shows the dialog modally over a fresh list; true on OK, with chosenName set.
    bool ShowUnMount();

    // The caption of the caption number; the list of the offered collections in the catalogue's
    // order, the first selected; OK only with a selection.
    void FormShow();
    void TntComboBoxNameChange();

    void ApplyLanguage() override;

    int captionNumber = 0;  // 0 to 4: "TextCaption0" .. "TextCaption4"
    uint32_t kindMask = 0;  // bit k offers the collections of kind k
    QivWideString chosenName;

    QLabel* Label2;
    QComboBox* TntComboBoxName;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

private:
    const QivLibrary* library_;
};

// The library window's connect and disconnect commands over the two dialogs.
class FormMountDialogs : public LibraryMountDialogs {
public:
    FormMountDialogs(TAA_Mount& mount, TAA_UnMount& unmount) : mount_(mount), unmount_(unmount) {}

    MountChoice Connect(ExternalIndexMode mode) override;
    // The dialog lists the catalogue's collections of the mode's kind itself: the same names the
    // command offers.
    bool Disconnect(ExternalIndexMode mode, const std::vector<QivWideString>& names, QivWideString& chosen) override;
    MyHomeLibChoice ConnectMyHomeLib() override;
    bool PickCollection(int captionNumber, uint32_t kindMask, QivWideString& chosen) override;

    // Made after the other two; Cancel until the program puts it here.
    TAA_MountMyHomeLib* myHomeLib = nullptr;

private:
    TAA_Mount& mount_;
    TAA_UnMount& unmount_;
};
