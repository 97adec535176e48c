// The profile editor offscreen: group and all boxes as tables of ticked items, clicks in random
// orders ending in one state, the name check, delete mode, Enter and Escape, the mode's title.

#include "options/profile_editor.h"
#include "common/records/property_record.h"
#include "platform/forms/form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns a UTF-16 literal into the narrow bytes that SetTextAnsi takes and ProfileName returns, so
// names are compared in the encoding they are stored in.
std::string Ansi(const char16_t* text) {
    return QivWideString(text).ToAnsiString();
}

// Twelve boxes, the number that the tallies in the random click test compare with. The third
// letter is the group character ItemsOf takes. CBI_00 has no items below it and stands for its own
// group, so loops over this table treat it apart.
const char* const kGroups[] = {"CBA", "CBB", "CBC", "CBD", "CBE", "CBF", "CBG", "CBH", "CBI_00", "CBJ", "CBK", "CBL"};

// Reads the items from the production table, so a box added to a group there joins these tests
// without a change here.
std::vector<std::string> ItemsOf(char group) {
    std::vector<std::string> items;
    for (const ProfileBox& box : ProfileItemBoxes())
        if (box.group == group)
            items.push_back(box.name);
    return items;
}

// A shown form in create mode over a store of two profiles, which the tests reach by their IDs 1
// and 2. The form keeps a pointer to the store, so store is declared first and outlives it. Mode
// and profiles are set before show() so that the form opens with them.
struct Editor {
    QivOpt store;
    TAA_Profile form;
    Editor() {
        store.FindOrAddChild(1)->SetTextAnsi(Ansi(u"Ночь"));
        store.FindOrAddChild(2)->SetTextAnsi(Ansi(u"День"));
        form.profiles = &store;
        form.Mode = TAA_Profile::kModeCreate;
        form.show();
    }
    // Gives the three-way state, since isChecked() alone cannot tell a partly ticked group from a
    // full one.
    Qt::CheckState State(const char* box) const { return form.Box(box)->checkState(); }
    // Sets a box from code, without a mouse event; tests of what a user's click does use
    // QTest::mouseClick instead.
    void Tick(const std::string& box, bool on = true) { form.Box(box.c_str())->setChecked(on); }
};

// Runs act once the form is the modal window, from the modal loop.
void OnModal(QWidget* form, std::function<void()> act) {
    // Call this before ShowModal, which does not return until the form closes. The timer is on the
    // heap because this function returns long before the modal loop runs it.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, form, act] {
        // Polls every 10 ms, since the form becomes modal only some time after the timer starts.
        // The timer is stopped before act, because act sends keys that can run events, and another
        // tick would run it twice. deleteLater is needed as this code runs inside the timer's own
        // signal.
        if (QApplication::activeModalWidget() == form && form->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start();
}

TEST(ProfileEditor, GroupAndAllBoxesFollowTheTickedItems) {
    struct Case {
        const char* what;
        std::vector<std::string> ticked;
        std::map<std::string, Qt::CheckState> groups;  // the others unticked
        Qt::CheckState all;
    };
    std::vector<std::string> allOfA = ItemsOf('A');
    std::vector<std::string> everything;
    for (const ProfileBox& box : ProfileItemBoxes())
        everything.push_back(box.name);
    everything.push_back("CBI_00");
    std::map<std::string, Qt::CheckState> allTicked;
    for (const char* g : kGroups)
        allTicked[g] = Qt::Checked;
    // The all box follows the groups: with the whole of group A ticked, CBA is checked, but the
    // eleven other groups are empty, so the all box is greyed.
    const Case cases[] = {
        {"nothing", {}, {}, Qt::Unchecked},
        {"one of many", {"CBA_00"}, {{"CBA", Qt::PartiallyChecked}}, Qt::PartiallyChecked},
        {"a whole group", allOfA, {{"CBA", Qt::Checked}}, Qt::PartiallyChecked},
        {"group I alone", {"CBI_00"}, {{"CBI_00", Qt::Checked}}, Qt::PartiallyChecked},
        {"two groups in part", {"CBJ_01", "CBL_02"}, {{"CBJ", Qt::PartiallyChecked}, {"CBL", Qt::PartiallyChecked}},
         Qt::PartiallyChecked},
        {"every box", everything, allTicked, Qt::Checked},
    };
    for (const Case& c : cases) {
        Editor e;
        // The name is free and not blank, so whether OK is enabled depends on the ticks alone.
        e.form.Edit1->setText("name");
        for (const std::string& box : c.ticked)
            e.Tick(box);
        for (const char* g : kGroups) {
            const auto it = c.groups.find(g);
            EXPECT_EQ(e.State(g), it == c.groups.end() ? Qt::Unchecked : it->second) << c.what << " " << g;
        }
        EXPECT_EQ(e.form.CheckBoxAll->checkState(), c.all) << c.what;
        EXPECT_EQ(e.form.BitBtnOK->isEnabled(), c.all != Qt::Unchecked) << c.what;
    }
}

// Clicks as the user makes them: a greyed box becomes ticked, with all it stands for.
TEST(ProfileEditor, ClickingAGreyedGroupOrAllBoxTicksEverythingBelowIt) {
    Editor e;
    e.Tick("CBH_03");
    ASSERT_EQ(e.State("CBH"), Qt::PartiallyChecked);
    QTest::mouseClick(e.form.Box("CBH"), Qt::LeftButton);
    EXPECT_EQ(e.State("CBH"), Qt::Checked);
    for (const std::string& item : ItemsOf('H'))
        EXPECT_TRUE(e.form.Box(item.c_str())->isChecked()) << item;
    // The second click falls on a full group and clears it, so the group goes from greyed to
    // ticked to unticked, and never back to greyed by a click.
    QTest::mouseClick(e.form.Box("CBH"), Qt::LeftButton);
    EXPECT_EQ(e.State("CBH"), Qt::Unchecked);
    EXPECT_FALSE(e.form.Box("CBH_03")->isChecked());

    // Group H is empty again by now, so this single item is what greys the all box.
    e.Tick("CBK_02");
    ASSERT_EQ(e.form.CheckBoxAll->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(e.form.CheckBoxAll, Qt::LeftButton);
    EXPECT_EQ(e.form.CheckBoxAll->checkState(), Qt::Checked);
    // findChildren returns the item boxes, the group boxes and the all box itself, so one loop
    // checks the three levels.
    for (QCheckBox* box : e.form.findChildren<QCheckBox*>())
        EXPECT_EQ(box->checkState(), Qt::Checked) << box->objectName().toStdString();
    QTest::mouseClick(e.form.CheckBoxAll, Qt::LeftButton);
    for (QCheckBox* box : e.form.findChildren<QCheckBox*>())
        EXPECT_EQ(box->checkState(), Qt::Unchecked) << box->objectName().toStdString();
}

// Whatever order the boxes are set in, the form ends in the state its items give.
TEST(ProfileEditor, RandomClickOrdersEndInOneState) {
    // The fixed seed gives the same click sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 random(121);
    std::vector<QCheckBox*> boxes;
    Editor e;
    for (QCheckBox* box : e.form.findChildren<QCheckBox*>())
        boxes.push_back(box);
    // The same editor goes through the 60 rounds, so each round starts from the state the last one
    // left. The clicks fall on items, groups and the all box alike, and may hit one box several
    // times.
    for (int round = 0; round < 60; ++round) {
        for (int n = 0; n < 40; ++n)
            QTest::mouseClick(boxes[random() % boxes.size()], Qt::LeftButton);
        // Each group box as its items give it, the all box as the groups give it.
        int ticked = 0, unticked = 0;
        for (const char* g : kGroups) {
            if (std::string(g) == "CBI_00") {
                (e.State(g) == Qt::Checked ? ticked : unticked)++;
                continue;
            }
            int on = 0;
            const std::vector<std::string> items = ItemsOf(g[2]);
            for (const std::string& item : items)
                on += e.form.Box(item.c_str())->isChecked() ? 1 : 0;
            // Group J, for example, has three items: none ticked gives unticked, one or two give
            // greyed, three give ticked.
            const Qt::CheckState want = on == 0 ? Qt::Unchecked : on == int(items.size()) ? Qt::Checked : Qt::PartiallyChecked;
            ASSERT_EQ(e.State(g), want) << "round " << round << " " << g;
            ticked += want == Qt::Checked;
            unticked += want == Qt::Unchecked;
        }
        // A greyed group counts in neither tally, so eleven ticked groups and one greyed leave
        // both below 12 and the all box greyed.
        const Qt::CheckState all = ticked == 12 ? Qt::Checked : unticked == 12 ? Qt::Unchecked : Qt::PartiallyChecked;
        ASSERT_EQ(e.form.CheckBoxAll->checkState(), all) << "round " << round;
        // The same choice set from code, from another state, reads back alike.
        const ProfileChoice choice = e.form.Choice();
        // A new editor has nothing ticked, so any box that SetChoice fails to set shows up in the
        // comparison.
        Editor other;
        other.form.SetChoice(choice);
        EXPECT_EQ(other.form.Choice(), choice);
        EXPECT_EQ(other.form.CheckBoxAll->checkState(), all);
    }
}

TEST(ProfileEditor, TheNameMustBeFreeAndNotBlank) {
    struct Case {
        int mode;
        // True makes profile 1, Ночь, the one being edited; its own name must then pass, while the
        // name of profile 2 is still taken.
        bool editingNight;
        const char16_t* name;
        bool ok;
    };
    const Case cases[] = {
        {TAA_Profile::kModeCreate, false, u"", false},
        {TAA_Profile::kModeCreate, false, u"   ", false},
        {TAA_Profile::kModeCreate, false, u"Ночь", false},
        {TAA_Profile::kModeCreate, false, u"  Ночь ", false},
        {TAA_Profile::kModeCreate, false, u"ночь", true},  // case counts
        {TAA_Profile::kModeCreate, false, u"Утро", true},
        {TAA_Profile::kModeModify, true, u"Ночь", true},   // its own name
        {TAA_Profile::kModeModify, true, u"День", false},
    };
    for (const Case& c : cases) {
        Editor e;
        e.form.Mode = c.mode;
        e.form.EditedProfile = c.editingNight ? e.store.FindChild(1) : nullptr;
        // The constructor has already shown the form in create mode without an edited profile, so
        // FormShow is called by hand once both are set.
        e.form.FormShow();
        // With a box ticked, OK can only be held back by the name, so it has to agree with
        // NameAcceptable.
        e.Tick("CBA_01");
        e.form.Edit1->setText(QString::fromStdU16String(c.name));
        EXPECT_EQ(e.form.NameAcceptable(), c.ok) << QString::fromStdU16String(c.name).toStdString();
        EXPECT_EQ(e.form.BitBtnOK->isEnabled(), c.ok) << QString::fromStdU16String(c.name).toStdString();
    }
    // A free name still needs a ticked box.
    Editor e;
    e.form.Edit1->setText("free");
    EXPECT_FALSE(e.form.BitBtnOK->isEnabled());
}

// Characters code page 1251 cannot encode are refused as they are typed: the stored name is the
// one shown.
TEST(ProfileEditor, TheNameTakesOnlyWhatCodePage1251Encodes) {
    Editor e;
    e.form.activateWindow();
    e.form.Edit1->setFocus();
    // Typed one character a key, as a keyboard layout gives them.
    for (QChar c : QString::fromStdU16String(u"Ёж é№ 日")) {
        // The character travels in the event's text, and no key code is needed, which lets the
        // test send letters that no Qt key stands for.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e.form.Edit1, &press);
    }
    // é and 日 are dropped while № stays, as the code page has it. Both blanks are kept in the
    // edit, the last one too; ProfileName below trims it.
    EXPECT_EQ(e.form.Edit1->text().toStdU16String(), u"Ёж № ");
    int pos = 0;
    QString mixed = QString::fromStdU16String(u"Ёж日");
    // One bad character makes the whole text Invalid. Intermediate would not do, since QLineEdit
    // accepts such text while it is typed.
    EXPECT_EQ(e.form.Edit1->validator()->validate(mixed, pos), QValidator::Invalid);
    EXPECT_EQ(e.form.ProfileName(), Ansi(u"Ёж №"));
}

TEST(ProfileEditor, DeleteModeShowsTheProfileReadOnlyAndEnterConfirms) {
    Editor e;
    // The constructor showed the form without a modal loop, so it is hidden here and ShowModal
    // opens it anew in delete mode.
    e.form.hide();
    e.Tick("CBA_01");
    // This is the name of profile 1 and EditedProfile is not set, so in create mode the name check
    // would refuse it; delete mode has to leave OK enabled all the same.
    e.form.Edit1->setText(QString::fromStdU16String(u"Ночь"));
    e.form.Mode = TAA_Profile::kModeDelete;
    OnModal(&e.form, [&] {
        EXPECT_EQ(e.form.windowTitle().toStdU16String(), e.form.GetText("ButDelete"));
        EXPECT_EQ(e.form.BitBtnOK->text().toStdU16String(), e.form.GetText("ButDelete"));
        for (QCheckBox* box : e.form.findChildren<QCheckBox*>())
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        EXPECT_TRUE(e.form.Box("CBA_01")->isChecked());
        EXPECT_FALSE(e.form.Edit1->isEnabled());
        EXPECT_TRUE(e.form.BitBtnOK->isEnabled()) << "a name that another profile bears";
        // With the boxes and the name edit disabled there may be no focus widget; the key then
        // goes to the form itself, which must confirm too.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &e.form, Qt::Key_Return);
    });
    EXPECT_EQ(e.form.ShowModal(), platform::ModalResult::Ok);
}

TEST(ProfileEditor, EscapeCancelsAndEnterWaitsForAnEnabledOk) {
    Editor e;
    e.form.hide();
    OnModal(&e.form, [&] {
        EXPECT_EQ(e.form.windowTitle().toStdU16String(), e.form.GetText("ButCreate"));
        EXPECT_TRUE(e.form.Edit1->text().isEmpty());
        e.form.Edit1->setFocus();
        QTest::keyClick(e.form.Edit1, Qt::Key_Return);  // nothing ticked, no name: stays open
        EXPECT_TRUE(e.form.isVisible());
        QTest::keyClicks(e.form.Edit1, "Evening");
        e.Tick("CBL_00");
        // The keypad's Enter, where the first try used Return, so both keys are covered.
        QTest::keyClick(e.form.Edit1, Qt::Key_Enter);
    });
    EXPECT_EQ(e.form.ShowModal(), platform::ModalResult::Ok);
    EXPECT_EQ(e.form.ProfileName(), "Evening");

    e.form.Mode = TAA_Profile::kModeModify;
    // The same form is opened a second time, so its ticks come from the first run: CBL_00 must
    // still be ticked in modify mode.
    e.form.EditedProfile = e.store.FindChild(2);
    OnModal(&e.form, [&] {
        EXPECT_EQ(e.form.windowTitle().toStdU16String(), e.form.GetText("ButEdit"));
        EXPECT_TRUE(e.form.Box("CBL_00")->isChecked()) << "modify keeps the boxes it was given";
        QTest::keyClick(e.form.Edit1, Qt::Key_Escape);
    });
    EXPECT_EQ(e.form.ShowModal(), platform::ModalResult::Cancel);
    // A caller has to set EditedProfile again before the next ShowModal.
    EXPECT_EQ(e.form.EditedProfile, nullptr) << "cleared at the close";
}

TEST(ProfileEditor, TheShortcutEditsCannotBeEdited) {
    Editor e;
    EXPECT_TRUE(e.form.Edit2->isReadOnly());
    EXPECT_TRUE(e.form.Edit3->isReadOnly());
    EXPECT_FALSE(e.form.Edit2->toolTip().isEmpty());
}

// In either language the editor fits a 1024 x 768 screen beside a window frame, so that OK is
// never off the screen; its pictures stay in the build tree.
TEST(ProfileEditor, FitsA1024By768ScreenInEnglishAndRussian) {
    for (const auto& [language, name] : {std::pair{platform::kEnglish, "English"}, {platform::kRussian, "Russian"}}) {
        // Set before the editor is built, so that its texts and its size are those of this
        // language.
        platform::SetFormsLanguage(language);
        Editor e;
        QApplication::processEvents();
        // width() and height() leave out the window frame, so 16 and 40 pixels are kept for it:
        // the form itself may take 1008 by 728.
        EXPECT_LE(e.form.width(), 1024 - 16) << name;
        EXPECT_LE(e.form.height(), 768 - 40) << name;
        // Saving a picture does not create missing folders, and create_directories does nothing
        // when the folder is there.
        std::filesystem::create_directories(QIV_PANEL_OUTPUT);
        const std::string file = std::string(QIV_PANEL_OUTPUT) + "/profile-editor-" + name + ".png";
        EXPECT_TRUE(e.form.grab().save(QString::fromStdString(file))) << file;
    }
    // The language is shared by the whole process, so it is put back for tests that run later.
    platform::SetFormsLanguage(platform::kEnglish);
}

}  // namespace
