// The comparison dialog offscreen: the header boxes and the summary box follow the rows, OK needs
// an outside collection and an active field, and the opening command's store and restore of the
// check states.

#include "library/dialogs/collection_compare_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "catalogue/catalogue.h"

namespace {

// Drives the comparison dialog without running it modally: the tests call FormShow themselves,
// click boxes and read the states back. The rig joins a library, its own collection and a dialog
// on that library; tests add outside collections to the same library, and the next FormShow lists
// them. Clicks on rows change their group's header, clicks on a header change its rows, and both
// feed the summary box and the OK button.
struct CompareRig {
    // Declared first and so destroyed last, after the collection and the dialog that hold its
    // address. Collections a test declares after the rig are gone before it.
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};
    TAA_LibFindDiff dialog{&library};
};

TEST(CompareDialog, DesignDefaultsAndTheCollectionList) {
    CompareRig rig;
    rig.dialog.FormShow();
    EXPECT_EQ(rig.dialog.CBA->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(rig.dialog.CBB->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(rig.dialog.CBC->checkState(), Qt::Unchecked);
    EXPECT_EQ(rig.dialog.CheckBoxAll->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(rig.dialog.BitBtnOK->isEnabled()) << "no outside collection: only Cancel";
    EXPECT_EQ(rig.dialog.TntComboBoxName->count(), 0);

    QivLibraryCollection folder(&rig.library, QivLibraryCollection::kMountedFolder, u"Folder");
    QivLibraryCollection index(&rig.library, QivLibraryCollection::kMountedIndex, u"Index");
    // The list is filled on showing, so a second FormShow is needed to pick up the two collections
    // just created.
    rig.dialog.FormShow();
    ASSERT_EQ(rig.dialog.TntComboBoxName->count(), 2) << "the own library is not offered";
    EXPECT_EQ(rig.dialog.TntComboBoxName->currentText(), "Folder");
    EXPECT_TRUE(rig.dialog.BitBtnOK->isEnabled());
    // By default rows 1 and 2 are checked in both CBA_ and CBB_, which yields two criteria,
    // columns 3 and 4.
    const std::vector<CompareCriterion> criteria = rig.dialog.Criteria();
    ASSERT_EQ(criteria.size(), 2u);
    EXPECT_EQ(criteria[0].column, 3);
    EXPECT_TRUE(criteria[0].withCase);
    EXPECT_EQ(criteria[1].column, 4);

    // Picks the second entry, so that the name read after OK can't be just the preselected first
    // one.
    rig.dialog.TntComboBoxName->setCurrentIndex(1);
    rig.dialog.BitBtnOK->click();
    EXPECT_EQ(rig.dialog.CollectionName.View(), u"Index");
    EXPECT_EQ(rig.dialog.GetModalResult(), platform::ModalResult::Ok);
}

// The summary box and OK for states of the three groups, reached by clicks as a user makes them.
TEST(CompareDialog, SummaryTable) {
    // caseBoxes, textActive and otherActive are the wanted states of the headers CBA, CBB and CBC;
    // summary and ok are what must follow from them.
    struct Case {
        const char* name;
        bool caseBoxes, textActive, otherActive;
        Qt::CheckState summary;
        bool ok;
    } cases[] = {
        {"all checked", true, true, true, Qt::Checked, true},
        {"all unchecked", false, false, false, Qt::Unchecked, false},
        // The case boxes alone: grayed, yet no field is active, so OK stays off.
        {"case boxes only", true, false, false, Qt::PartiallyChecked, false},
        {"other fields only", false, false, true, Qt::PartiallyChecked, true},
        {"text fields with case", true, true, false, Qt::PartiallyChecked, true},
    };
    for (const Case& c : cases) {
        // A fresh rig per case starts from the design defaults, so no clicks carry over. The
        // folder lets OK depend on the fields alone.
        CompareRig rig;
        QivLibraryCollection folder(&rig.library, QivLibraryCollection::kMountedFolder, u"Folder");
        rig.dialog.FormShow();
        for (auto [header, on] : {std::pair{rig.dialog.CBA, c.caseBoxes}, std::pair{rig.dialog.CBB, c.textActive},
                                  std::pair{rig.dialog.CBC, c.otherActive}}) {
            // From grayed or unchecked a click checks; from checked it unchecks.
            if (on && header->checkState() != Qt::Checked) header->click();
            if (!on) {
                // A grayed header needs two clicks to end unchecked, the first one checking it.
                // One already checked skips that first click.
                if (header->checkState() != Qt::Checked) header->click();
                header->click();
            }
            EXPECT_EQ(header->checkState(), on ? Qt::Checked : Qt::Unchecked) << c.name << ": the header stays";
        }
        EXPECT_EQ(rig.dialog.CheckBoxAll->checkState(), c.summary) << c.name;
        EXPECT_EQ(rig.dialog.BitBtnOK->isEnabled(), c.ok) << c.name;
    }
}

TEST(CompareDialog, RowClicksSetTheHeader) {
    CompareRig rig;
    // One row of eight grays the header, and the other seven complete it. The header click then
    // clears all eight rows.
    rig.dialog.CBC_[3]->click();
    EXPECT_EQ(rig.dialog.CBC->checkState(), Qt::PartiallyChecked);
    for (int i = 0; i < 8; i++)
        if (i != 3) rig.dialog.CBC_[size_t(i)]->click();
    EXPECT_EQ(rig.dialog.CBC->checkState(), Qt::Checked);
    rig.dialog.CBC->click();
    for (QCheckBox* box : rig.dialog.CBC_) EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(rig.dialog.CBC->checkState(), Qt::Unchecked);
}

TEST(CompareDialog, RestoreBringsBackTheStoredStates) {
    CompareRig rig;
    QivLibraryCollection folder(&rig.library, QivLibraryCollection::kMountedFolder, u"Folder");
    rig.dialog.CBC_[5]->click();
    // Stored here are the defaults plus row 5 of CBC_. The clicks that follow alter all three
    // groups, so a restore that missed one would show.
    rig.dialog.StoreCheckStates();
    rig.dialog.FormShow();
    // CBA goes from grayed to checked, which sets its remaining rows too; restoring must clear
    // those again, leaving rows 1 and 2.
    rig.dialog.CBA->click();
    rig.dialog.CBB->click();
    rig.dialog.CBB->click();  // now unchecked
    rig.dialog.CBC_[5]->click();
    rig.dialog.CBC_[0]->click();
    rig.dialog.RestoreCheckStates();
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(rig.dialog.CBA_[size_t(i)]->isChecked(), i == 1 || i == 2) << i;
        EXPECT_EQ(rig.dialog.CBB_[size_t(i)]->isChecked(), i == 1 || i == 2) << i;
        EXPECT_EQ(rig.dialog.CBC_[size_t(i)]->isChecked(), i == 5) << i;
    }
    // The headers and OK must follow the restored rows as well: two of eight in CBB_ and one of
    // eight in CBC_ make both headers grayed.
    EXPECT_EQ(rig.dialog.CBB->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(rig.dialog.CBC->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(rig.dialog.BitBtnOK->isEnabled());
}

}  // namespace
