// The delete dialog offscreen: its rows centred around texts of any length, and the trash box
// stored into the setting however the dialog closes.

#include "library/dialogs/delete_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Every row centred: the question alone, the box with its label directly right of it as one
// block, the two buttons as one block with their gap of 12.
void ExpectCentred(const TAA_Delete& d) {
    const int width = d.width();
    const QRect text = d.LabelText->geometry(), box = d.CheckBox1->geometry(), check = d.LabelCheck->geometry();
    const QRect yes = d.Button1->geometry(), no = d.Button2->geometry();
    EXPECT_EQ(text.left(), (width - text.width()) / 2);
    EXPECT_EQ(check.left(), box.left() + box.width());
    EXPECT_EQ(box.left(), (width - box.width() - check.width()) / 2);
    EXPECT_EQ(yes.left(), width - (no.left() + no.width())) << "the buttons lie as far from either edge";
    EXPECT_EQ(no.left() - (yes.left() + yes.width()), 12);
    const int widest = std::max({text.width(), box.width() + check.width(), yes.width() + no.width() + 12});
    EXPECT_EQ(width, widest + 80);
}

TEST(DeleteDialog, ALongTranslationWidensTheDialogAndKeepsEveryRowCentred) {
    uint8_t setting = 1;
    TAA_Delete d(setting);
    d.FormShow();
    ExpectCentred(d);
    const int shortWidth = d.width();

    d.Texts().Set(platform::kEnglish, "LabelText",
                  u"Are you quite sure that you want to delete every one of the books that are selected now ?");
    d.Texts().Set(platform::kEnglish, "Button2", u"No, keep every one of them");
    d.ApplyLanguage();
    d.FormShow();
    ExpectCentred(d);
    EXPECT_GT(d.width(), shortWidth);
    EXPECT_EQ(d.width(), d.LabelText->width() + 80) << "the question is the widest row";
}

TEST(DeleteDialog, EveryWayOfClosingStoresTheTrashBox) {
    const struct {
        const char* how;
        void (*close)(TAA_Delete&);
        platform::ModalResult result;
    } ways[] = {
        {"Yes", [](TAA_Delete& d) { d.Button1->click(); }, platform::ModalResult::Yes},
        {"No", [](TAA_Delete& d) { d.Button2->click(); }, platform::ModalResult::No},
        {"Escape", [](TAA_Delete& d) { QTest::keyClick(d.CheckBox1, Qt::Key_Escape); }, platform::ModalResult::Cancel},
        {"the close button", [](TAA_Delete& d) { d.close(); }, platform::ModalResult::Cancel},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        uint8_t setting = 1;
        TAA_Delete d(setting);
        // The box shows the setting at each showing: a click on its label clears it.
        QTimer::singleShot(0, &d, [&d, &way] {
            EXPECT_TRUE(d.CheckBox1->isChecked());
            QTest::mouseClick(d.LabelCheck, Qt::LeftButton);
            way.close(d);
        });
        EXPECT_EQ(d.ShowDelete(), way.result);
        EXPECT_EQ(setting, 0);

        setting = 1;  // changed elsewhere between two deletions
        QTimer::singleShot(0, &d, [&d, &way] {
            EXPECT_TRUE(d.CheckBox1->isChecked()) << "reloaded from the setting";
            way.close(d);
        });
        EXPECT_EQ(d.ShowDelete(), way.result);
        EXPECT_EQ(setting, 1);
    }
}

}  // namespace
