// The search dialogs offscreen: what typing into each criteria edit stores, its colour and its
// Active box, the header boxes, Reset, the keys that close the dialog, and the quick search.

#include "library/dialogs/find_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <string>

#include "library/dialogs/find_simple_dialog.h"
#include "catalogue/catalogue.h"
#include "tests/support/qt_environment.h"

namespace {

// Drives the search dialogs with synthetic key presses and clicks, then checks the outcome twice:
// in the widgets and in the criteria object the dialog was built on. Each case gets its own rig,
// so text, colours and flags can't leak from one into the next. The quick search is constructed on
// the rig's full dialog and is checked through the same criteria. Registering the environment in a
// static initialiser puts it in place before GoogleTest runs the first test; GoogleTest then owns
// and deletes it.
const auto* const kQt = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

using Criteria = LibrarySearchCriteria;

struct DialogRig {
    // Dates in these tests are typed day first. Fixing the locale keeps their parsing independent
    // of the machine's settings.
    DialogRig() { dialog.locale = QLocale(QLocale::English, QLocale::UnitedKingdom); }

    // The state the edit's colour shows.
    static InputState ShownState(const QWidget& edit) {
        // The state is recovered from the background colour alone. Empty is the fallback, so it
        // only proves that the colour is neither the accepted nor the refused one.
        const QColor colour = edit.palette().color(QPalette::Base);
        for (InputState s : {InputState::Accepted, InputState::Refused})
            if (colour == TAA_LibFind::StateColour(s, edit)) return s;
        return InputState::Empty;
    }

    // The dialog is bound to the criteria and the library, so both are declared before it and
    // outlive it.
    QivLibrary library;
    Criteria criteria;
    TAA_LibFind dialog{criteria, &library};
};

TEST(FindDialog, TypedBoundsAreStoredNormalisedOrRefusedInRed) {
    // The enumerators index target[] below; the two orders must match.
    enum Edit { ReadTime, Remaining, Size, Percent, Date };
    // 1:75 is 60 + 75 = 135 seconds, hence 0:02:15. The remaining time is hours and minutes, where
    // 60 minutes are refused instead of carried over. 18446744073709551616 is 2 to the 64th, one
    // more than an unsigned 64-bit number holds.
    const struct {
        const char* what;
        Edit edit;
        const char* typed;
        InputState state;
        const char* stored;  // the bound's text (percent: its number)
    } cases[] = {
        {"minutes carry over", ReadTime, "1:75", InputState::Accepted, "0:02:15"},
        {"seconds alone", ReadTime, "90", InputState::Accepted, "0:01:30"},
        {"three colons", ReadTime, "1:2:3:4", InputState::Refused, ""},
        {"a letter", ReadTime, "1:3a", InputState::Refused, ""},
        {"past 64 bits", ReadTime, "99999999999999999999", InputState::Refused, ""},
        {"hours and minutes", Remaining, "2:5", InputState::Accepted, "2:05"},
        {"minutes 60", Remaining, "1:60", InputState::Refused, ""},
        {"no colon", Remaining, "15", InputState::Refused, ""},
        {"hours past 64 bits", Remaining, "99999999999999999999:00", InputState::Refused, ""},
        {"leading zeros", Size, "007", InputState::Accepted, "7"},
        {"negative", Size, "-1", InputState::Refused, ""},
        {"no number", Size, "12k", InputState::Refused, ""},
        {"size past 64 bits", Size, "18446744073709551616", InputState::Refused, ""},
        {"percent 100", Percent, "100", InputState::Accepted, "100"},
        {"percent 101", Percent, "101", InputState::Refused, ""},
        {"a short date", Date, "31/12/1999", InputState::Accepted, "1999-12-31  00:00:00"},
        {"a date and a time", Date, "31/12/1999 23:59:58", InputState::Accepted, "1999-12-31  23:59:58"},
        {"no date", Date, "1999-31-12", InputState::Refused, ""},
        {"blanks only", Size, "   ", InputState::Empty, ""},
    };
    for (const auto& c : cases) {
        DialogRig rig;
        TAA_LibFind& d = rig.dialog;
        // The edit typed into, its Active box, and the row and bound it fills.
        const struct {
            QLineEdit* edit;
            QCheckBox* box;
            int row;
            bool to;
        } target[] = {
            {d.readTimeEdits[0], d.CBE[12], Criteria::kReadTime, false},
            {d.remainingEdits[1], d.CBE[9], Criteria::kRemainingTime, true},
            {d.sizeEdits[2], d.CBE[5], Criteria::kFileSize, false},  // "File Size" from
            {d.percentEdits[0], nullptr, -1, false},
            {d.dateEdits[9], d.CBE[11], Criteria::kLastModified, true},  // "Last Modified" to
        };
        const auto& t = target[c.edit];
        // Keys arrive one at a time, so the edit passes through intermediate texts. "12k" is a
        // valid 12 until the k arrives, which must then withdraw the bound and clear the Active
        // box again.
        QTest::keyClicks(t.edit, QString::fromUtf8(c.typed));
        const bool accepted = c.state == InputState::Accepted;
        EXPECT_EQ(DialogRig::ShownState(*t.edit), c.state) << c.what;
        // Percent has neither a range row nor an Active box. It has to leave here, before -1 is
        // used as an index and the null box is dereferenced.
        if (t.row < 0) {
            EXPECT_EQ(rig.criteria.percent.from.valid, accepted) << c.what;
            if (accepted) {
                EXPECT_EQ(std::to_string(rig.criteria.percent.from.value), c.stored) << c.what;
            }
            continue;
        }
        const Criteria::Range& range = rig.criteria.ranges[size_t(t.row)];
        const Criteria::TextBound& bound = t.to ? range.to : range.from;
        EXPECT_EQ(bound.valid, accepted) << c.what;
        // For refused and blank input only the valid flag counts; the bound's text isn't compared.
        if (accepted) {
            EXPECT_EQ(bound.text, c.stored) << c.what;
        }
        EXPECT_EQ(t.box->isChecked(), accepted) << c.what;
        EXPECT_EQ(range.active, accepted) << c.what;
    }
}

TEST(FindDialog, TextCriteriaAndTheGreyHeader) {
    DialogRig rig;
    TAA_LibFind& d = rig.dialog;
    QTest::keyClicks(d.TntEditA[Criteria::kAuthor], "  Leo   Tolstoy ");
    // A reference into the criteria, so the expectations further down see each later change
    // without fetching the row again.
    const Criteria::TextCriterion& author = rig.criteria.texts[Criteria::kAuthor];
    EXPECT_EQ(author.text.ToWideString(), u"Leo Tolstoy");
    EXPECT_TRUE(author.filled);
    EXPECT_TRUE(author.active);
    EXPECT_TRUE(d.rowBoxes[0][Criteria::kAuthor]->isChecked());
    EXPECT_EQ(DialogRig::ShownState(*d.TntEditA[Criteria::kAuthor]), InputState::Accepted);
    // One active row among several puts the header in its middle state.
    EXPECT_EQ(d.headers[0]->checkState(), Qt::PartiallyChecked);

    d.headers[2]->click();  // every "Fuzzy search" box
    EXPECT_TRUE(rig.criteria.texts[Criteria::kContent].fuzzy);
    EXPECT_TRUE(author.fuzzy);
    // Header and rows follow each other both ways: the header has just set all the boxes, and
    // clearing one of them takes it back to partial.
    d.rowBoxes[2][Criteria::kTitle]->click();
    EXPECT_EQ(d.headers[2]->checkState(), Qt::PartiallyChecked);

    // Author was the only active row, so emptying it must also bring the Active header back to
    // unchecked.
    d.TntEditA[Criteria::kAuthor]->clear();
    EXPECT_FALSE(author.filled);
    EXPECT_FALSE(author.active);
    EXPECT_EQ(DialogRig::ShownState(*d.TntEditA[Criteria::kAuthor]), InputState::Empty);
    EXPECT_EQ(d.headers[0]->checkState(), Qt::Unchecked);
}

TEST(FindDialog, ResetKeepsTheCollectionTextOnly) {
    DialogRig rig;
    TAA_LibFind& d = rig.dialog;
    QTest::keyClicks(d.TntEditA[Criteria::kCollection], "Library");
    QTest::keyClicks(d.TntEditA[Criteria::kTitle], "war");
    QTest::keyClicks(d.sizeEdits[0], "12");
    // The scroll bar drives the fuzzy level and the edit mirrors it; 50 is the level Reset returns
    // to.
    d.ScrollBar1->setValue(80);
    d.ComboBoxState->setCurrentIndex(1);
    EXPECT_EQ(d.EditFuzzy->text(), "80");
    EXPECT_TRUE(rig.criteria.stateActive);

    d.BitBtnReset->click();
    EXPECT_EQ(d.TntComboBoxA_11->currentText(), "Library");
    EXPECT_EQ(rig.criteria.texts[Criteria::kCollection].text.ToWideString(), u"Library");
    // The collection's text survives Reset but its row is switched off.
    EXPECT_FALSE(rig.criteria.texts[Criteria::kCollection].active);
    EXPECT_FALSE(rig.criteria.texts[Criteria::kTitle].filled);
    EXPECT_FALSE(rig.criteria.ranges[Criteria::kBookSize].from.valid);
    EXPECT_EQ(rig.criteria.fuzzyLevel, 50);
    EXPECT_EQ(d.EditFuzzy->text(), "50");
    EXPECT_FALSE(rig.criteria.stateActive);
    for (QCheckBox* header : d.headers) EXPECT_EQ(header->checkState(), Qt::Unchecked);
}

// The edit panel's find buttons preset the dialog: reset, the rows' texts, Exact and Fuzzy.
TEST(FindDialog, PresetResetsThenFillsTheRowsExactAndFuzzy) {
    DialogRig rig;
    TAA_LibFind& d = rig.dialog;
    // Leaves a text and a fuzzy level behind for Preset to clear.
    QTest::keyClicks(d.TntEditA[Criteria::kComments], "old");
    d.ScrollBar1->setValue(80);
    d.Preset({{Criteria::kAuthor, u"John  Smith Ann Lee"}, {Criteria::kTitle, u""}});
    const Criteria::TextCriterion& author = rig.criteria.texts[Criteria::kAuthor];
    // Preset texts have their blanks collapsed like typed ones: the two spaces after John become
    // one.
    EXPECT_EQ(author.text.ToWideString(), u"John Smith Ann Lee");
    EXPECT_TRUE(author.active && author.exact && author.fuzzy && !author.caseSensitive);
    const Criteria::TextCriterion& title = rig.criteria.texts[Criteria::kTitle];
    EXPECT_FALSE(title.active);  // an empty text leaves its row off
    EXPECT_TRUE(title.exact && title.fuzzy);
    EXPECT_FALSE(rig.criteria.texts[Criteria::kComments].filled);
    // Exact is set just for the rows named in the list, even one with an empty text, and not for
    // the others.
    EXPECT_FALSE(rig.criteria.texts[Criteria::kComments].exact);
    EXPECT_EQ(rig.criteria.fuzzyLevel, 50);
}

TEST(FindDialog, EnterClosesWithOkEscapeWithCancel) {
    DialogRig rig;
    TAA_LibFind& d = rig.dialog;
    // ShowSearch blocks until the dialog closes, so the key press is queued first and delivered
    // once the dialog's event loop runs.
    QTimer::singleShot(0, &d, [&d] { QTest::keyClick(d.EditFuzzy, Qt::Key_Return); });
    EXPECT_TRUE(d.ShowSearch(false));
    EXPECT_TRUE(rig.criteria.confirmed);
    // The same dialog is shown again on purpose: confirmed is still true from Enter, and Escape
    // has to turn it off.
    QTimer::singleShot(0, &d, [&d] { QTest::keyClick(d.TntEditA[Criteria::kTitle], Qt::Key_Escape); });
    EXPECT_FALSE(d.ShowSearch(false));
    EXPECT_FALSE(rig.criteria.confirmed);
}

TEST(FindDialog, MarkedOnlyOfferedWithThePersistentSelection) {
    DialogRig rig;
    TAA_LibFind& d = rig.dialog;
    new QivLibraryCollection(&rig.library, QivLibraryCollection::kOwnLibrary, u"Library");
    d.FormShow(true);
    // The dialog is never shown here, so isVisible would be false for all its children; isHidden
    // reads the box's own flag.
    EXPECT_FALSE(d.CheckBoxMarked->isHidden());
    d.CheckBoxMarked->setChecked(true);
    EXPECT_TRUE(rig.criteria.amongMarked);
    EXPECT_EQ(d.TntComboBoxA_11->count(), 1);
    d.FormShow(false);
    EXPECT_TRUE(d.CheckBoxMarked->isHidden());
    // Hiding the box must also drop its criterion, or a tick from an earlier showing would go on
    // narrowing the search unseen.
    EXPECT_FALSE(rig.criteria.amongMarked);
    EXPECT_EQ(d.dateExamples[0]->text(), "31/12/1999 23:59:59");
}

TEST(QuickSearch, StarsTheTextForAnyField) {
    // Outer blanks are trimmed first, then a star is added only on a side that lacks one: "peace*"
    // gains just the leading star.
    const struct {
        const char* typed;
        const char16_t* pattern;
    } cases[] = {
        {"tolstoy", u"*tolstoy*"},
        {"*war and peace*", u"*war and peace*"},
        {"peace*", u"*peace*"},
        {" \t*war ", u"*war*"},
    };
    for (const auto& c : cases) {
        DialogRig rig;
        TAA_LibFindSimple quick(rig.dialog);
        // State left in the full dialog, which the quick search must clear before it sets its own
        // pattern.
        QTest::keyClicks(rig.dialog.TntEditA[Criteria::kTitle], "old");
        rig.dialog.ScrollBar1->setValue(10);
        QTest::keyClicks(quick.TntEditText, QString::fromUtf8(c.typed));
        QTimer::singleShot(0, &quick, [&quick] { QTest::keyClick(quick.TntEditText, Qt::Key_Return); });
        EXPECT_TRUE(quick.ShowSearch(false)) << c.typed;
        EXPECT_TRUE(rig.criteria.confirmed);
        EXPECT_EQ(rig.criteria.texts[Criteria::kAnyField].text.ToWideString(), c.pattern) << c.typed;
        // Just the any-field row may be active; a title row left on would narrow the result.
        for (int i = 0; i < Criteria::kTextRows; ++i)
            EXPECT_EQ(rig.criteria.texts[size_t(i)].active, i == Criteria::kAnyField) << c.typed << " row " << i;
        EXPECT_EQ(rig.criteria.fuzzyLevel, 50);
    }
}

TEST(QuickSearch, BlanksOnlyEnableOkButChangeNothing) {
    DialogRig rig;
    TAA_LibFindSimple quick(rig.dialog);
    EXPECT_FALSE(quick.BitBtnOK->isEnabled());
    QTest::keyClicks(rig.dialog.TntEditA[Criteria::kTitle], "old");
    QTest::keyClicks(quick.TntEditText, "   ");
    // The button looks only at whether there is text, blanks included; the check for blanks comes
    // with the click.
    EXPECT_TRUE(quick.BitBtnOK->isEnabled());
    quick.BitBtnOK->click();
    // No modal result means the dialog would stay open. The title text checked next shows that the
    // full dialog wasn't reset either.
    EXPECT_EQ(quick.GetModalResult(), platform::ModalResult::None);
    EXPECT_EQ(rig.criteria.texts[Criteria::kTitle].text.ToWideString(), u"old");
    EXPECT_FALSE(rig.criteria.confirmed);
}

}  // namespace
