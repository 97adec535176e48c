// The profile list and its four commands on the real main window (offscreen), with the profile
// editor answered from its modal loop: create, choose, reset, modify (which keeps the profile's
// shortcuts), delete, delete all with and without the question, a profile's key, the language.

#include "app/global_config.h"
#include "app/main_profiles.h"
#include "options/options_panel.h"
#include "options/profile_editor.h"
#include "options/shortcut_editor.h"
#include "common/records/property_record.h"
#include "main_window_rig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Gives the expected names in the byte form the store keeps, so that they can be compared with
// GetTextAnsi and passed to FillProfileList.
std::string Ansi(const char16_t* text) {
    return QivWideString(text).ToAnsiString();
}

// Runs act once test says so for the active modal window, from its loop; owner ends the wait.
void OnModal(QObject* owner, std::function<bool(QWidget*)> test, std::function<void(QWidget*)> act) {
    // The owner is the timer's parent, so a wait that no window ever ends goes away with the owner
    // and cannot act in a later test.
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    // The lambda copies test and act because OnModal returns before the first tick; whatever they
    // capture by reference must live until the modal loop has ended.
    QObject::connect(timer, &QTimer::timeout, [timer, test, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && test(modal)) {
            // Stopped before act runs, since act may enter an event loop in which a further tick
            // would answer twice. deleteLater keeps the timer, and with it this lambda's captures,
            // until the handler has returned.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// Fixture that lends its own editor to the window's forms and starts each test with an empty
// profile store and a list filled to match.
struct ProfilesWindow : apptest::ShownMainWindow {
    TAA_Profile editor;
    ProfilesWindow() {
        rig.forms.profileEditor = &editor;
        main->configuration().config.profiles.Clear();
        profiles().FillProfileList(std::string());
    }
    // Runs before the member editor is destroyed, while the rig in the base class still exists, so
    // the forms never keep a pointer to a dead editor.
    ~ProfilesWindow() { rig.forms.profileEditor = nullptr; }
    MainProfiles& profiles() { return main->profiles(); }
    QivOpt& store() { return main->configuration().config.profiles; }
    QComboBox& list() { return *main->PanelOptions->ComboBoxProfile; }
    QivOptions& options() { return main->options; }
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is emitted by hand.
    void Choose(int index) {
        list().setCurrentIndex(index);
        emit list().activated(index);
    }
    // Starts at 1 because entry 0 is the reset entry, not a profile. Of equal names it gives the
    // lowest index, and -1 when there is none.
    int IndexOf(const std::string& name) const {
        const auto& entries = const_cast<ProfilesWindow*>(this)->profiles().Entries();
        for (size_t i = 1; i < entries.size(); ++i)
            if (entries[i] == name)
                return int(i);
        return -1;
    }
    // Answers the editor: the name typed, the boxes ticked, then OK (or Cancel).
    void AnswerEditor(const QString& name, std::vector<const char*> boxes, bool ok = true) {
        // This only arms the answer, so call it before the command that opens the editor. The
        // arguments are captured by value because the caller's temporaries are gone by the time
        // the timer fires. A null name leaves the edit as the editor filled it, whereas an empty
        // one would be typed.
        OnModal(&editor, [this](QWidget* w) { return w == &editor; }, [this, name, boxes, ok](QWidget*) {
            if (!name.isNull())
                editor.Edit1->setText(name);
            // Each named box is toggled, not set: one that the editor already shows ticked would
            // be unticked.
            for (const char* box : boxes)
                editor.Box(box)->setChecked(!editor.Box(box)->isChecked());
            (ok ? editor.BitBtnOK : editor.BitBtnCancel)->click();
        });
    }
};

TEST(MainProfiles, CreateStoresTheTickedSettingsUnderANewIdAndSelectsIt) {
    ProfilesWindow w;
    // ID 0 is taken, so the new profile is expected under ID 1.
    w.store().FindOrAddChild(0)->SetTextAnsi("first");
    {
        QivOptionsHold hold(w.options());
        w.options().SetPropFontSize(31);
        w.options().SetClock24(0);
    }
    // The blanks around the name are typed on purpose: the stored and the listed name must come
    // without them.
    w.AnswerEditor(QString::fromStdU16String(u"  Вечер "), {"CBA_01", "CBH_15"});
    w.profiles().SpeedButtonProfileAddClick();
    const QivOpt* profile = w.store().FindChild(1);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetTextAnsi(), Ansi(u"Вечер"));
    // One child for each of the two ticked boxes: 517 with the size 31 and 303 with the clock
    // setting 0. The fallbacks -1 and 9 differ from both values, so a missing child cannot pass.
    EXPECT_EQ(profile->ChildCount(), 2);
    EXPECT_EQ(profile->GetChildInt(517, -1), 31);
    EXPECT_EQ(profile->GetChildBool(303, 9), 0);
    EXPECT_EQ(w.list().currentIndex(), w.IndexOf(Ansi(u"Вечер")));
    EXPECT_EQ(w.list().currentText().toStdU16String(), u"Вечер");

    // Cancel adds nothing.
    w.AnswerEditor(QStringLiteral("other"), {"CBA_01"}, false);
    w.profiles().SpeedButtonProfileAddClick();
    // Still the two from before: the profile "first" and the created one.
    EXPECT_EQ(w.store().ChildCount(), 2);
}

TEST(MainProfiles, ChoosingAnEntryAppliesItsProfileAndTheFirstResets) {
    ProfilesWindow w;
    QivOpt* night = w.store().FindOrAddChild(5);
    night->SetTextAnsi(Ansi(u"Ночь"));
    night->SetChildInt(517, 44);
    QivOpt* twin = w.store().FindOrAddChild(9);  // the same name: the lower ID is applied
    twin->SetTextAnsi(Ansi(u"Ночь"));
    twin->SetChildInt(517, 55);
    w.profiles().FillProfileList(Ansi(u"Ночь"));
    EXPECT_EQ(w.list().currentIndex(), 2) << "the highest equal entry";
    // Filling the list selects an entry without applying it: the size is still 26, not 44 or 55.
    const uint64_t before = w.options().PropFontSize;
    EXPECT_EQ(before, 26u);
    w.Choose(1);
    EXPECT_EQ(w.options().PropFontSize, 44);
    w.Choose(0);
    EXPECT_EQ(w.options().PropFontSize, 26);
    EXPECT_EQ(w.list().currentIndex(), 0) << "entry 0 stays selected";
    EXPECT_EQ(w.list().itemText(0).toStdU16String(), w.main->GetText("ResetDefault"));
}

TEST(MainProfiles, ModifyBuildsTheProfileAnewAndKeepsItsShortcuts) {
    ProfilesWindow w;
    QivOpt* p = w.store().FindOrAddChild(3);
    p->SetTextAnsi("Day");
    p->SetChildInt(517, 20);
    p->SetChildInt(773, 30);
    // 0x4046 is 0x4000 for Ctrl plus 0x46, the letter F; 0x2047 is 0x2000 for Shift plus 0x47, the
    // letter G. The editor must show them as such text.
    p->SetChildInt(129, 0x4046);
    p->SetChildInt(130, 0x2047);
    w.profiles().FillProfileList("Day");
    // The editor shows the profile: both sizes ticked, its shortcuts as text.
    OnModal(&w.editor, [&](QWidget* m) { return m == &w.editor; }, [&](QWidget*) {
        EXPECT_EQ(w.editor.Edit1->text(), QStringLiteral("Day"));
        EXPECT_TRUE(w.editor.Box("CBA_01")->isChecked());
        EXPECT_TRUE(w.editor.Box("CBB_01")->isChecked());
        EXPECT_EQ(w.editor.Edit2->text(), QStringLiteral("Ctrl+F"));
        EXPECT_EQ(w.editor.Edit3->text(), QStringLiteral("Shift+G"));
        EXPECT_TRUE(w.editor.BitBtnOK->isEnabled()) << "its own name";
        w.editor.Box("CBB_01")->setChecked(false);
        w.editor.Edit1->setText("Dawn");
        w.editor.BitBtnOK->click();
    });
    // Returns after the editor has closed, so the references captured above stay valid throughout.
    w.profiles().SpeedButtonProfileEditClick();
    const QivOpt* rebuilt = w.store().FindChild(3);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetTextAnsi(), "Dawn");
    // The stored 20 is not carried over: a ticked setting takes its value from the options in use.
    EXPECT_EQ(rebuilt->GetChildInt(517, -1), w.options().PropFontSize) << "the current setting";
    EXPECT_EQ(rebuilt->FindChild(773), nullptr) << "an unticked setting is dropped";
    EXPECT_EQ(rebuilt->GetChildInt(129, 0), 0x4046);
    EXPECT_EQ(rebuilt->GetChildInt(130, 0), 0x2047);
    EXPECT_EQ(w.list().currentText(), QStringLiteral("Dawn"));
}

TEST(MainProfiles, DeleteRemovesTheSelectedProfileOnEnter) {
    ProfilesWindow w;
    w.store().FindOrAddChild(1)->SetTextAnsi("one");
    w.store().FindOrAddChild(2)->SetTextAnsi("two");
    w.profiles().FillProfileList("two");
    OnModal(&w.editor, [&](QWidget* m) { return m == &w.editor; },
            [&](QWidget*) { QTest::keyClick(&w.editor, Qt::Key_Return); });
    w.profiles().SpeedButtonProfileDelClick();
    EXPECT_EQ(w.store().FindChild(2), nullptr);
    EXPECT_NE(w.store().FindChild(1), nullptr);
    // The reset entry and "one" are left.
    EXPECT_EQ(w.list().count(), 2);
    EXPECT_EQ(w.list().currentIndex(), -1);
    // Nothing selected, or the first entry: nothing to delete, no editor.
    w.profiles().SpeedButtonProfileDelClick();
    // No answer is armed from here on, so an editor that opened by mistake would hold the test in
    // its modal loop.
    w.Choose(0);
    w.profiles().SpeedButtonProfileDelClick();
    EXPECT_EQ(w.store().ChildCount(), 1);
}

TEST(MainProfiles, DeleteAllAsksOnlyWithConfirmations) {
    struct Case {
        uint8_t confirmations;
        const char* answer;  // the button pressed, or null when no question may come
        bool cleared;
    };
    const Case cases[] = {{1, "No", false}, {1, "Yes", true}, {0, nullptr, true}};
    for (const Case& c : cases) {
        // A new window for each case, so a cleared store or a changed option does not reach the
        // next one.
        ProfilesWindow w;
        w.store().FindOrAddChild(1)->SetTextAnsi("one");
        w.profiles().FillProfileList("one");
        w.options().SetConfirmations(c.confirmations);
        bool asked = false;
        OnModal(&w.editor, [](QWidget* m) { return qobject_cast<QMessageBox*>(m) != nullptr; }, [&](QWidget* m) {
            asked = true;
            auto* box = static_cast<QMessageBox*>(m);
            EXPECT_EQ(box->text().toStdU16String(), w.main->GetText("Ask00"));
            // The button is found by its modalResult property, not by its caption. A null answer
            // counts as "No", so an unexpected question is declined and then caught by the check
            // of asked.
            const int want = int(std::string(c.answer ? c.answer : "No") == "Yes" ? platform::ModalResult::Yes
                                                                                  : platform::ModalResult::No);
            for (QAbstractButton* button : box->buttons())
                if (button->property("modalResult").toInt() == want) {
                    button->click();
                    return;
                }
            ADD_FAILURE() << "no such button";
        });
        w.profiles().SpeedButtonProfileDelAllClick();
        // Leaves time for about three ticks of the 10 ms timer, so that a question shown late is
        // noticed too.
        QTest::qWait(30);
        EXPECT_EQ(asked, c.answer != nullptr);
        EXPECT_EQ(w.store().ChildCount(), c.cleared ? 0 : 1);
        EXPECT_EQ(w.list().count(), c.cleared ? 1 : 2);
        // A question still waiting would answer the next case: close it.
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    }
}

TEST(MainProfiles, AProfilesKeyAppliesIt) {
    ProfilesWindow w;
    QivOpt* p = w.store().FindOrAddChild(4);
    p->SetTextAnsi("big");
    p->SetChildInt(517, 60);
    // The value is 0x16050; its low 16 bits are 0x6050, which is the key pressed on the next line.
    p->SetChildInt(130, 0x10000 | 0x4000 | 0x2000 | 'P');  // cut to its low 16 bits
    w.main->keys().FormKeyDown(0x4000 | 0x2000 | 'P');
    EXPECT_EQ(w.options().PropFontSize, 60);
}

TEST(MainProfiles, TheLanguageFillsTheListWithNothingSelected) {
    ProfilesWindow w;
    w.store().FindOrAddChild(1)->SetTextAnsi("one");
    w.profiles().FillProfileList("one");
    // Makes sure that there is a selection for the language change to drop.
    ASSERT_EQ(w.list().currentIndex(), 1);
    w.main->ComboBoxLanguageChange();
    EXPECT_EQ(w.list().currentIndex(), -1);
    EXPECT_EQ(w.list().count(), 2);
    EXPECT_EQ(w.list().itemText(0).toStdU16String(), w.main->Texts().GetText("ResetDefault", platform::kRussian));
    // The language is set through a free function, not on this window, so it is put back for the
    // tests that follow.
    platform::SetFormsLanguage(platform::kEnglish);
}

}  // namespace

namespace {

// A store from a file may hold every 16-bit ID: the next one would not fit the 16 bits the
// commands take, and cut to them it named profile 0, which the new one overwrote.
TEST(MainProfiles, CreateNeverReusesAnIdCutTo16Bits) {
    ProfilesWindow w;
    w.store().FindOrAddChild(0)->SetTextAnsi("zero");
    // Adds children until IDs 0 to 65535 are all taken. The next would be 65536, whose low 16 bits
    // are 0.
    while (w.store().ChildCount() < 65536)
        w.store().AddChild();
    ASSERT_EQ(w.store().FindChild(65535) != nullptr, true);
    w.AnswerEditor(QStringLiteral("new"), {"CBA_01"});
    w.profiles().SpeedButtonProfileAddClick();
    // Profile 0 keeps its name and has no children; had the new profile landed on it, it would be
    // called "new" and hold the ticked setting.
    EXPECT_EQ(w.store().FindChild(0)->GetTextAnsi(), "zero");
    EXPECT_EQ(w.store().FindChild(0)->ChildCount(), 0);
    EXPECT_EQ(w.store().ChildCount(), 65536);
    EXPECT_EQ(w.store().FindChild(65536), nullptr);
}

}  // namespace

namespace {

// The options page's ShortCuts button opens the editor on the reader page; OK gives the tables
// and the profiles the edited codes.
TEST(MainProfiles, TheShortcutEditorEditsTheLiveTablesAndProfiles) {
    ProfilesWindow w;
    TAA_ShortCuts editor;
    w.rig.forms.shortcutEditor = &editor;
    QivOpt* p = w.store().FindOrAddChild(1);
    p->SetTextAnsi("one");
    p->SetChildInt(129, 0x4041);
    OnModal(&editor, [&](QWidget* m) { return m == &editor; }, [&](QWidget*) {
        EXPECT_EQ(editor.PageControl1->currentIndex(), 0);
        EXPECT_EQ(editor.DrawGrid1->model()->rowCount(), 35);
        // Row 34, the last of the 35, stands for the profile here: code 0 in column 1 takes away
        // its child 129, as checked below.
        editor.SetCode(0, 34, 1, 0);
        // Row 18 is entry 18 of the reader table, and column 1 its first code.
        editor.SetCode(0, 18, 1, 0x4051);
        editor.CheckDuplicates();
        editor.Button1->click();
    });
    w.main->SpeedButtonShortCutsClick();
    EXPECT_EQ(w.main->configuration().config.shortcuts.reader[18].first, 0x4051);
    EXPECT_EQ(p->FindChild(129), nullptr);
    // The local editor is destroyed before the window, so the forms must let go of it here.
    w.rig.forms.shortcutEditor = nullptr;
}

}  // namespace
