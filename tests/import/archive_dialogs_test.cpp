// The member dialog's marks, select-all box, buttons and keys, and the password dialog's keys,
// offscreen.

#include "import/archives/archive_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::ModalResult;

// A dialog shown modally; the action runs once it is up and must close it.
ModalResult ShowAndDo(platform::Form& form, const std::function<void()>& action) {
    // A zero timer fires once an event loop runs, here the one inside ShowModal(), so the action
    // has to be queued before that blocking call. With the form as context, the timer does nothing
    // if the form is destroyed first.
    QTimer::singleShot(0, &form, action);
    // Closes the form after 10 seconds if the action did not, so a broken button or key shows up
    // as a failed comparison instead of a hung test. Being a local, the timer stops as soon as
    // ShowModal() returns.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &form, [&form] { form.close(); });
    watchdog.start(10000);
    return form.ShowModal();
}

void SendKey(QWidget* to, int key) {
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack. It goes straight to the given widget, whichever has the focus; if that widget ignores
    // the key, Qt passes it on to the parent, so the form may be the one that handles it.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
}

void ClickLabel(QLabel* label) {
    // The release comes without a press, so the label has to react to the release alone. The
    // button is already up at that moment, hence NoButton as the held buttons.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(label, &release);
}

// The dialog with members of these marks, named m0, m1, ... of size 10, 11, ...
struct FilesDialog {
    explicit FilesDialog(const std::vector<bool>& marks) {
        int i = 0;
        for (bool mark : marks) {
            // The pointer is needed here just to set the mark. Constructing the member with the
            // archive puts it at the end of the list that Marks() walks, so index i is the same in
            // marks, Marks() and Checks().
            auto* member = new QivArchiveFile(&dialog.Archive, std::string("m").append(std::to_string(i)), 10 + i);
            member->extract = mark;
            ++i;
        }
    }
    std::vector<bool> Marks() const {
        std::vector<bool> marks;
        for (QivArchiveFile* m = dialog.Archive.first; m; m = m->next)
            marks.push_back(m->extract);
        return marks;
    }
    // Reads the rows where Marks() reads the members, so comparing the two shows whether view and
    // data have drifted apart. A partly checked row would count as false.
    std::vector<bool> Checks() const {
        std::vector<bool> checks;
        for (int i = 0; i < dialog.TntListView1->topLevelItemCount(); ++i)
            checks.push_back(dialog.TntListView1->topLevelItem(i)->checkState(0) == Qt::Checked);
        return checks;
    }
    TAA_Files dialog;
};

TEST(ArchiveFilesDialog, ShowingListsTheMembersAndSetsTheSelectAllBox) {
    struct Case {
        std::vector<bool> marks;
        Qt::CheckState box;
    };
    // The box is grayed as soon as marked and unmarked members are mixed, in either order. An
    // empty archive has no unmarked member and counts as checked.
    const Case cases[] = {
        {{true, true, true}, Qt::Checked},
        {{false, false}, Qt::Unchecked},
        {{true, false, true}, Qt::PartiallyChecked},
        {{false, true}, Qt::PartiallyChecked},
        {{}, Qt::Checked},
    };
    for (const Case& c : cases) {
        FilesDialog f(c.marks);
        f.dialog.show();
        EXPECT_EQ(f.dialog.CheckBox1->checkState(), c.box);
        EXPECT_EQ(f.Checks(), c.marks);
        EXPECT_FALSE(f.dialog.Updating);
        // Hiding drops the rows, so Checks() has to be compared before this point, while Marks()
        // still works after it.
        f.dialog.hide();
        EXPECT_EQ(f.dialog.TntListView1->topLevelItemCount(), 0) << "emptied when it closes";
        EXPECT_EQ(f.Marks(), c.marks) << "the marks stay with the members";
    }
}

TEST(ArchiveFilesDialog, RowsShowSizeAndNameUnderTheTranslatedColumns) {
    FilesDialog f({true, false});
    // Renamed before show(), because the rows take their text from the members when the dialog is
    // shown. The name has non-ASCII letters and a backslash, and must appear whole.
    f.dialog.Archive.last->name = "папка\\книга.txt";
    f.dialog.show();
    QTreeWidgetItem* header = f.dialog.TntListView1->headerItem();
    EXPECT_EQ(header->text(0).toStdString(), "Extract");
    EXPECT_EQ(header->text(1).toStdString(), "Size");
    EXPECT_EQ(header->text(2).toStdString(), "Filename");
    QTreeWidgetItem* second = f.dialog.TntListView1->topLevelItem(1);
    // The first column carries the check box and no text. The size below is 10 + 1 for the member
    // at index 1.
    EXPECT_EQ(second->text(0).toStdString(), "");
    EXPECT_EQ(second->text(1).toStdString(), "11");
    EXPECT_EQ(second->text(2).toStdString(), "папка\\книга.txt");
}

TEST(ArchiveFilesDialog, SelectAllBoxAndRowsKeepMarksAndBoxTogether) {
    // Clicking the grayed box checks it and marks every member.
    FilesDialog grayed({true, false, false});
    grayed.dialog.show();
    grayed.dialog.CheckBox1->click();
    EXPECT_EQ(grayed.dialog.CheckBox1->checkState(), Qt::Checked);
    EXPECT_EQ(grayed.Marks(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(grayed.Checks(), grayed.Marks());

    // The label toggles the box: a checked box clears every mark.
    FilesDialog label({true, true});
    label.dialog.show();
    ClickLabel(label.dialog.Label1);
    EXPECT_EQ(label.dialog.CheckBox1->checkState(), Qt::Unchecked);
    EXPECT_EQ(label.Marks(), (std::vector<bool>{false, false}));
    // From the unchecked box one click must set both marks again, with no stop at the grayed
    // state.
    ClickLabel(label.dialog.Label1);
    EXPECT_EQ(label.Marks(), (std::vector<bool>{true, true}));

    // A double-click toggles its row; the box follows.
    FilesDialog rows({true, true});
    rows.dialog.show();
    // The double-click handler takes no argument and works on the current row, so the row has to
    // be made current first.
    rows.dialog.TntListView1->setCurrentItem(rows.dialog.TntListView1->topLevelItem(1));
    rows.dialog.ListView1DblClick();
    EXPECT_EQ(rows.Marks(), (std::vector<bool>{true, false}));
    EXPECT_EQ(rows.dialog.CheckBox1->checkState(), Qt::PartiallyChecked);
    rows.dialog.ListView1DblClick();
    EXPECT_EQ(rows.Marks(), (std::vector<bool>{true, true}));
    EXPECT_EQ(rows.dialog.CheckBox1->checkState(), Qt::Checked);
    // A check mark changed in the list goes to its member.
    rows.dialog.TntListView1->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // setCheckState() from code emits the list's change signal as a user's click would. From
    // {true, true}, unchecking row 0 gives {false, true}.
    EXPECT_EQ(rows.Marks(), (std::vector<bool>{false, true}));
    EXPECT_EQ(rows.dialog.CheckBox1->checkState(), Qt::PartiallyChecked);
}

TEST(ArchiveFilesDialog, ButtonsAndEscapeCloseWithTheirResults) {
    struct Case {
        const char* what;
        std::function<void(TAA_Files&)> act;
        ModalResult result;
        // Import All returns Ok just as the OK button does; AskMembers turning false is what tells
        // the two apart.
        bool askMembers;
    };
    const Case cases[] = {
        {"OK", [](TAA_Files& d) { d.BitBtn1->click(); }, ModalResult::Ok, true},
        {"Do Not Import", [](TAA_Files& d) { d.BitBtn2->click(); }, ModalResult::Cancel, true},
        {"Abort", [](TAA_Files& d) { d.BitBtn3->click(); }, ModalResult::Abort, true},
        {"Import All", [](TAA_Files& d) { d.BitBtn4->click(); }, ModalResult::Ok, false},
        {"Escape in the list", [](TAA_Files& d) { SendKey(d.TntListView1, Qt::Key_Escape); }, ModalResult::Cancel, true},
        {"Escape on the form", [](TAA_Files& d) { SendKey(&d, Qt::Key_Escape); }, ModalResult::Cancel, true},
        {"Return on OK, focused as shown",
         [](TAA_Files& d) {
             // A failed ASSERT leaves just this lambda: the key is not sent, and the watchdog in
             // ShowAndDo has to close the dialog.
             ASSERT_EQ(d.focusWidget(), d.BitBtn1);
             SendKey(d.BitBtn1, Qt::Key_Return);
         },
         ModalResult::Ok, true},
        {"Enter in the list", [](TAA_Files& d) { SendKey(d.TntListView1, Qt::Key_Enter); }, ModalResult::Ok, true},
        {"Return on Do Not Import",
         [](TAA_Files& d) {
             // With the focus moved here, Return must give this button's Cancel and not the Ok it
             // gives on BitBtn1.
             d.BitBtn2->setFocus();
             SendKey(d.BitBtn2, Qt::Key_Return);
         },
         ModalResult::Cancel, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, since AskMembers stays changed after Import All. The mixed
        // marks would reveal a button that sets or clears them all.
        FilesDialog f({true, false});
        EXPECT_EQ(ShowAndDo(f.dialog, [&] { c.act(f.dialog); }), c.result);
        EXPECT_EQ(f.dialog.AskMembers, c.askMembers);
        EXPECT_EQ(f.Marks(), (std::vector<bool>{true, false})) << "the buttons leave the marks";
    }
    // The temporary dialog lives until the end of the whole expression, so its button is still
    // valid when the text is read.
    EXPECT_EQ(FilesDialog({}).dialog.BitBtn4->text().toStdString(), "Import All");
}

TEST(ArchivePasswordDialog, KeysCloseItAndShowPasswordShowsTheText) {
    struct Case {
        const char* what;
        std::function<void(TAA_Password&)> act;
        ModalResult result;
    };
    const Case cases[] = {
        {"Enter in the edit", [](TAA_Password& d) { SendKey(d.Edit1, Qt::Key_Return); }, ModalResult::Ok},
        {"Escape in the edit", [](TAA_Password& d) { SendKey(d.Edit1, Qt::Key_Escape); }, ModalResult::Cancel},
        {"OK", [](TAA_Password& d) { d.BitBtn1->click(); }, ModalResult::Ok},
        {"Cancel", [](TAA_Password& d) { d.BitBtn2->click(); }, ModalResult::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAA_Password dialog;
        EXPECT_EQ(ShowAndDo(dialog, [&] { c.act(dialog); }), c.result);
    }
    // This dialog is not shown: the label and box work on direct events, without an event loop.
    TAA_Password dialog;
    EXPECT_EQ(dialog.Caption(), u"Enter Archive Password");
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
    // The label click checks the box, and the box switches the echo mode; the click on the box
    // itself then switches it back.
    ClickLabel(dialog.Label4);
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Normal);
    dialog.CheckBox1->click();
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
}

}  // namespace
