#pragma once
// The two small modal windows of the archive import: TAA_Files lists an archive's members with a
// check box each (import the marked ones, import everything from now on, or skip the archive);
// TAA_Password asks for the password of an encrypted RAR member.

#include "common/records/shared_lists.h"
#include "platform/forms/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TAA_Files : public platform::Form {
public:
    TAA_Files();

    // ---- controls
    QTreeWidget* TntListView1;
    QWidget* Panel1;
    QCheckBox* CheckBox1;
    QLabel* Label1;
    QWidget* Panel2;
    QPushButton* BitBtn4;  // "Import All"
    QPushButton* BitBtn3;  // "Abort"
    QPushButton* BitBtn2;  // "Do Not Import"
    QPushButton* BitBtn1;  // "OK"

    // The members the archive import filled in; the dialog edits their marks in place.
    QivArchive Archive;
    bool Updating = false;
    // False after "Import All", for the rest of the run of the program.
    bool AskMembers = true;
    std::u16string CaptionText;

    void ApplyLanguage() override;
    void ListView1Change(QTreeWidgetItem* item);
    void CheckBox1Click();
    void Label1Click();
    void ListView1DblClick();
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SetColumnCaptions();
    void FormShow();
    void FormClose();
    QivArchiveFile* MemberOf(QTreeWidgetItem* item) const;
};

class TAA_Password : public platform::Form {
public:
    TAA_Password();

    QLabel* Label2;  // "Archive:"
    QWidget* Panel1;
    QLabel* LabelArchive;
    QLabel* Label3;  // "Filename:"
    QWidget* Panel2;
    QLabel* LabelFileName;
    QLabel* Label1;  // "Enter Password:"
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QLabel* Label4;  // "Show Password"
    QPushButton* BitBtn2;  // "Cancel"
    QPushButton* BitBtn1;  // "OK"

    void ApplyLanguage() override;
    void CheckBox1Click();
    void Label4Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
};
