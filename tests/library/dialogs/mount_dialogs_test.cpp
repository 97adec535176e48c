// The connect and pick dialogs offscreen: when OK is enabled, what they return, the browse
// buttons (a second click while one is open does nothing), and the pick list of the kinds the
// opener offers.

#include "library/dialogs/mount_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>

#include "catalogue/catalogue.h"
#include "tests/support/test_files.h"

namespace {

// A books folder, an index file and a catalogue file in a fresh folder; a catalogue with the own
// library, an outside library "Tales" and an outside index "Old index".
struct MountRig {
    // The collections are created on the library and their pointers dropped: each enters the
    // library by itself, in the order made here. The tests rely on that order, both for the pick
    // list and for Old index being the last collection.
    MountRig() {
        std::filesystem::create_directory(dir.Path() / "books");
        std::ofstream(dir.Path() / "index.cfg") << "x";
        std::ofstream(dir.Path() / "catalogue.inpx") << "x";
        new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Main");
        new QivLibraryCollection(&library, QivLibraryCollection::kMountedFolder, u"Tales");
        new QivLibraryCollection(&library, QivLibraryCollection::kMountedIndex, u"Old index");
    }
    // The path of a name in the folder, "" for none.
    QString At(const std::string& name) const {
        // An empty name must stay empty; joined to the folder it would give the folder's own path,
        // and the rows without a path would test an existing folder.
        return name.empty() ? QString() : QString::fromStdString((dir.Path() / name).string());
    }

    testsupport::TempDir dir;
    QivLibrary library;
};

TEST(MountDialogs, ConnectOkNeedsANewNameAndAPathOfTheModesKind) {
    // A name is refused if a folder or an index already has it, but the comparison heeds case:
    // Tales is taken, tales is free. The path must exist and be of the mode's kind, so index.cfg
    // fails as a library folder and books fails as an index file.
    const struct {
        const char* what;
        int mode;
        const char* path;  // below the rig's folder; "" for an empty edit
        const char16_t* name;
        bool ok;
        const char16_t* returned;  // the name as returned
    } cases[] = {
        {"a folder", TAA_Mount::kLibraryFolder, "books", u"New", true, u"New"},
        {"a trailing separator", TAA_Mount::kLibraryFolder, "books/", u"New", true, u"New"},
        {"blanks around the name", TAA_Mount::kLibraryFolder, "books", u" \t New shelf  ", true, u"New shelf"},
        {"another case of a name in use", TAA_Mount::kLibraryFolder, "books", u"tales", true, u"tales"},
        {"a name in use", TAA_Mount::kLibraryFolder, "books", u"Tales", false, u"Tales"},
        {"the name of an index", TAA_Mount::kLibraryFolder, "books", u"Old index", false, u"Old index"},
        {"blanks only", TAA_Mount::kLibraryFolder, "books", u"   ", false, u""},
        {"no name", TAA_Mount::kLibraryFolder, "books", u"", false, u""},
        {"a file in folder mode", TAA_Mount::kLibraryFolder, "index.cfg", u"New", false, u"New"},
        {"a missing folder", TAA_Mount::kLibraryFolder, "gone", u"New", false, u"New"},
        {"no path", TAA_Mount::kLibraryFolder, "", u"New", false, u"New"},
        {"an index file", TAA_Mount::kIndexFile, "index.cfg", u"New", true, u"New"},
        {"a folder in index mode", TAA_Mount::kIndexFile, "books", u"New", false, u"New"},
        {"a missing file", TAA_Mount::kIndexFile, "gone.cfg", u"New", false, u"New"},
        {"no file", TAA_Mount::kIndexFile, "", u"New", false, u"New"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MountRig rig;
        TAA_Mount d(&rig.library);
        d.mode = c.mode;
        d.FormShow();
        EXPECT_FALSE(d.BitBtnOK->isEnabled());
        // Blanks go around the path in every row, so an empty path is really three blanks and must
        // still count as none. A trailing separator is not a blank: books/ comes back as books/.
        d.TntEditPath->setText(QStringLiteral("  ") + rig.At(c.path) + QStringLiteral(" "));
        // Setting the text is all that happens before the checks, so the edits' change signals
        // alone must bring OK, name and path up to date.
        d.TntEditName->setText(QString::fromUtf16(c.name));
        EXPECT_EQ(d.BitBtnOK->isEnabled(), c.ok);
        EXPECT_EQ(d.name, QivWideString(c.returned));
        EXPECT_EQ(QString::fromStdU16String(d.path.ToWideString()), rig.At(c.path)) << "without the blanks";
    }
}

TEST(MountDialogs, MyHomeLibOkNeedsAllThreeFields) {
    // Each refused row spoils a single field and leaves the other two valid, so OK staying off can
    // be put down to that field.
    const struct {
        const char* what;
        const char* file;
        const char* folder;
        const char16_t* name;
        bool ok;
    } cases[] = {
        {"all valid", "catalogue.inpx", "books", u"Home", true},
        {"a folder for the catalogue", "books", "books", u"Home", false},
        {"a missing catalogue", "gone.inpx", "books", u"Home", false},
        {"a missing library folder", "catalogue.inpx", "gone", u"Home", false},
        {"a file for the library folder", "catalogue.inpx", "index.cfg", u"Home", false},
        {"no library folder", "catalogue.inpx", "", u"Home", false},
        {"a name in use", "catalogue.inpx", "books", u"Main", false},
        {"blanks only", "catalogue.inpx", "books", u"  ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MountRig rig;
        TAA_MountMyHomeLib d(&rig.library);
        d.FormShow();
        d.TntEditName->setText(QString::fromUtf16(c.name));
        d.TntEditFile->setText(rig.At(c.file));
        d.TntEditPath->setText(rig.At(c.folder));
        EXPECT_EQ(d.BitBtnOK->isEnabled(), c.ok);
        if (c.ok) {
            EXPECT_EQ(QString::fromStdU16String(d.file.ToWideString()), rig.At(c.file));
            EXPECT_EQ(QString::fromStdU16String(d.folder.ToWideString()), rig.At(c.folder));
        }
    }
}

TEST(MountDialogs, ShowingEmptiesTheEditsAndDisablesOk) {
    MountRig rig;
    TAA_MountMyHomeLib d(&rig.library);
    d.TntEditFile->setText(rig.At("catalogue.inpx"));
    d.TntEditPath->setText(rig.At("books"));
    d.TntEditName->setText(QStringLiteral("Home"));
    ASSERT_TRUE(d.BitBtnOK->isEnabled());
    // ShowMount() blocks in the dialog, so the checks are queued to run once it is open, after its
    // fields have been emptied. The click on Cancel is what lets ShowMount() return, with false.
    QTimer::singleShot(0, &d, [&d] {
        EXPECT_TRUE(d.TntEditFile->text().isEmpty() && d.TntEditPath->text().isEmpty() &&
                    d.TntEditName->text().isEmpty());
        EXPECT_FALSE(d.BitBtnOK->isEnabled());
        d.BitBtnCancel->click();
    });
    EXPECT_FALSE(d.ShowMount());
}

// Each browse button: what it asks with which title and where the answer goes; a click while
// the chooser is still open asks nothing; a cancelled chooser leaves the edit.
TEST(MountDialogs, BrowseFillsItsEditOnceAtATime) {
    MountRig rig;
    TAA_Mount mount(&rig.library);
    TAA_MountMyHomeLib home(&rig.library);
    const struct {
        const char* what;
        bool* busy;
        BrowseFunction* chooser;
        // Rows share the dialogs. The index row switches mount to index mode inside its click and
        // nothing switches it back, so the folder row, which relies on the mode of a new
        // TAA_Mount, has to stay ahead of it.
        std::function<void()> click;
        QLineEdit* target;
        QString title;
        QString answer;
    } buttons[] = {
        {"folder mode", &mount.busy, &mount.chooseFolder, [&mount] { mount.Button1Click(); }, mount.TntEditPath,
         "Select the library directory", rig.At("books")},
        {"index mode", &mount.busy, &mount.chooseFile, [&mount] { mount.mode = TAA_Mount::kIndexFile, mount.Button1Click(); },
         mount.TntEditPath, "Select the Database File", rig.At("index.cfg")},
        {"MyHomeLib catalogue", &home.busy, &home.chooseFile, [&home] { home.Button1Click(); }, home.TntEditFile,
         "Select MyHomeLib Database", rig.At("catalogue.inpx")},
        {"MyHomeLib folder", &home.busy, &home.chooseFolder, [&home] { home.Button2Click(); }, home.TntEditPath,
         "Select MyHomeLib Library Path", rig.At("books")},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.what);
        int asked = 0;
        // A copy that the chooser captures by reference, so clearing it further down turns the
        // same chooser into a cancelled one.
        QString answer = b.answer;
        *b.chooser = [&](QWidget*, const QString& title) {
            ++asked;
            EXPECT_EQ(title, b.title);
            EXPECT_TRUE(*b.busy);
            // The chooser is entered again from inside itself. The busy flag has to stop this
            // click; otherwise the calls would nest without end. The count of 1 shows that it did.
            b.click();  // a second click while this one is open
            return answer;
        };
        b.target->setText(QStringLiteral("as before"));
        b.click();
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(*b.busy);
        EXPECT_EQ(b.target->text(), b.answer);

        answer.clear();  // cancelled
        b.target->setText(QStringLiteral("as before"));
        b.click();
        // The count reaching 2 also shows that the flag was released after the first answer; a
        // third call would mean that the nested click got through.
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(b.target->text(), QStringLiteral("as before"));
    }
    EXPECT_TRUE(mount.TntEditPath->text() == "as before");
}

QStringList Listed(const TAA_UnMount& d) {
    QStringList names;
    for (int i = 0; i < d.TntComboBoxName->count(); ++i) names << d.TntComboBoxName->itemText(i);
    return names;
}

TEST(MountDialogs, ThePickListOffersTheKindsOfTheMask) {
    MountRig rig;
    new QivLibraryCollection(&rig.library, QivLibraryCollection::kMountedFolder, u"Poems");
    auto* home = new QivLibraryCollection(&rig.library, QivLibraryCollection::kBookList, u"Home");
    // Bit 0 of the mask offers the own library, bit 1 mounted folders, bit 2 mounted indexes and
    // bit 3 book lists. The third row's mask is 2 + 8 = 10, which takes Tales, Poems and Home and
    // leaves out Main and Old index. Names come in the order in which the collections were made,
    // so Poems follows Old index.
    const struct {
        int caption;
        uint32_t mask;
        QStringList names;
        const char* title;
    } cases[] = {
        {0, 1u << 1, {"Tales", "Poems"}, "Disconnect External Library"},
        {1, 1u << 2, {"Old index"}, "Disconnect External Database"},
        {2, (1u << 1) | (1u << 3), {"Tales", "Poems", "Home"}, "Select External Library"},
        {3, 0b111, {"Main", "Tales", "Old index", "Poems"}, "Select Collection"},
        {4, 1u << 3, {"Home"}, "Disconnect MyHomeLib Library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TAA_UnMount d(&rig.library);
        d.captionNumber = c.caption;
        d.kindMask = c.mask;
        d.FormShow();
        EXPECT_EQ(d.windowTitle(), c.title);
        EXPECT_EQ(Listed(d), c.names);
        EXPECT_EQ(d.BitBtnOK->isEnabled(), !c.names.isEmpty()) << "OK only with a name";
        if (!c.names.isEmpty()) {
            // The first name is chosen already, with chosenName filled in, so a user who presses
            // OK at once gets it.
            EXPECT_EQ(d.TntComboBoxName->currentIndex(), 0);
            EXPECT_EQ(QString::fromStdU16String(d.chosenName.ToWideString()), c.names.front());
        }
    }
    // Without a collection of the kinds offered: an empty list and OK off.
    delete home;
    // Deleting the collection also takes it out of the library. The other four remain, but none
    // has the kind of bit 3.
    TAA_UnMount d(&rig.library);
    d.captionNumber = 3;
    d.kindMask = 1u << 3;
    d.FormShow();
    EXPECT_EQ(d.TntComboBoxName->count(), 0);
    EXPECT_FALSE(d.BitBtnOK->isEnabled());
}

// Runs act once the dialog is shown: the pick list processes pending events while it is being
// filled, before its modal loop starts.
void WhenShown(QWidget& dialog, std::function<void()> act) {
    // Posts itself again on each pass of the event loop until the dialog is visible. The function
    // is captured by value because it runs after this call has returned.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (dialog.isVisible())
            act();
        else
            WhenShown(dialog, act);
    });
}

// The library window's connect and disconnect commands through the two dialogs.
TEST(MountDialogs, TheCommandsSetTheDialogsUpAndReadTheirAnswers) {
    MountRig rig;
    TAA_Mount mount(&rig.library);
    TAA_UnMount unmount(&rig.library);
    FormMountDialogs commands(mount, unmount);

    QTimer::singleShot(0, &mount, [&] {
        EXPECT_EQ(mount.windowTitle(), "Connect External Database");
        mount.TntEditPath->setText(rig.At("index.cfg"));
        mount.TntEditName->setText(QStringLiteral(" Shelf "));
        mount.BitBtnOK->click();
    });
    const MountChoice choice = commands.Connect(ExternalIndexMode::Index);
    EXPECT_TRUE(choice.ok);
    EXPECT_EQ(choice.name, QivWideString(u"Shelf"));
    EXPECT_EQ(QString::fromStdU16String(choice.path.ToWideString()), rig.At("index.cfg"));

    QTimer::singleShot(0, &mount, [&] { mount.BitBtnCancel->click(); });
    EXPECT_FALSE(commands.Connect(ExternalIndexMode::Library).ok);
    // The mode was left at index by the first command, so this shows that Connect() sets it anew,
    // even when the dialog is then cancelled.
    EXPECT_EQ(mount.mode, TAA_Mount::kLibraryFolder);

    QivWideString chosen;
    WhenShown(unmount, [&] {
        EXPECT_EQ(unmount.windowTitle(), "Disconnect External Database");
        unmount.BitBtnOK->click();
    });
    EXPECT_TRUE(commands.Disconnect(ExternalIndexMode::Index, {QivWideString(u"Old index")}, chosen));
    EXPECT_EQ(chosen, QivWideString(u"Old index"));

    // No outside index left: only Cancel closes the list.
    delete rig.library.lastCollection;
    // The collection just deleted was Old index, the last one the rig makes, so the list comes up
    // empty.
    WhenShown(unmount, [&] {
        EXPECT_EQ(unmount.TntComboBoxName->count(), 0);
        EXPECT_FALSE(unmount.BitBtnOK->isEnabled());
        // Qt ignores click() on a disabled button, so the dialog stays open and the Cancel that
        // follows is what ends it.
        unmount.BitBtnOK->click();
        unmount.BitBtnCancel->click();
    });
    // Emptied because it still holds Old index; if it is empty afterwards, a cancelled command has
    // written nothing to it.
    chosen = QivWideString();
    EXPECT_FALSE(commands.Disconnect(ExternalIndexMode::Index, {}, chosen));
    EXPECT_TRUE(chosen.IsEmpty());
}

}  // namespace
