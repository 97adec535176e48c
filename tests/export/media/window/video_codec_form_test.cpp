// The video compressor dialog offscreen: what each line shows and enables, the chosen entry's
// line selected at showing (none without a choice, OK then disabled until a line is clicked),
// the stored description choosing its entry again, and the quality bar and edit.

#include "export/media/window/video_codec_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

namespace {

// The quality, data-rate and key-frame controls, which only a compressor with quality enables.
std::vector<QWidget*> QualityControls(TAA_Video_Codec& d) {
    return {d.LabelQuality,   d.TrackBarQuality, d.EditQuality,      d.CheckBoxDataRate,
            d.LabelDataRateA, d.EditDataRate,    d.LabelDataRateB,   d.CheckBoxKeyFrame,
            d.LabelKeyFrameA, d.EditKeyFrame,    d.LabelKeyFrameB};
}

// What a click on a line does to the list: it becomes the current one.
void ClickLine(TAA_Video_Codec& d, int line) {
    ASSERT_NE(d.TntListBox1->item(line), nullptr);
    d.TntListBox1->setCurrentRow(line);
}

}  // namespace

TEST(VideoCodecDialog, EachLineShowsItsEntry) {
    QivAVI list;
    list.Fill();
    list.chosen = list.first;
    TAA_Video_Codec dialog;
    dialog.compressors = &list;
    dialog.show();
    ASSERT_EQ(dialog.TntListBox1->count(), 2);
    EXPECT_EQ(dialog.TntListBox1->item(0)->text(), QStringLiteral("Uncompressed RGB"));
    EXPECT_EQ(dialog.TntListBox1->currentRow(), 0);
    EXPECT_EQ(dialog.selected, list.first);

    struct Case {
        int line;
        const char* code;
        bool named;
        bool options;
    };
    for (const Case& c : {Case{0, "DIB ", false, false}, Case{1, "MJPG", true, true}, Case{0, "DIB ", false, false}}) {
        SCOPED_TRACE(c.line);
        ClickLine(dialog, c.line);
        EXPECT_EQ(dialog.selected, list.At(c.line));
        EXPECT_EQ(dialog.EditCode->text(), QString::fromLatin1(c.code));
        EXPECT_EQ(dialog.TntEditDescr->text().isEmpty(), !c.named);
        EXPECT_EQ(dialog.TntEditDriver->text().isEmpty(), !c.named);
        EXPECT_TRUE(dialog.BitBtnOK->isEnabled());
        EXPECT_FALSE(dialog.BitBtnAbout->isEnabled());
        EXPECT_FALSE(dialog.BitBtnConfig->isEnabled());
        for (QWidget* control : QualityControls(dialog))
            EXPECT_EQ(control->isEnabled(), c.options) << control->objectName().toStdString();
        EXPECT_TRUE(dialog.EditFrameRate->isEnabled());
        EXPECT_TRUE(dialog.EditTimeScale->isEnabled());
    }
}

// Without a chosen entry no line is selected and OK waits for a click; the stored description
// chooses its entry again, so the line of the compressor that will write is the one selected.
TEST(VideoCodecDialog, SelectsTheChosenEntryOrNone) {
    QivAVI list;
    list.Fill();
    TAA_Video_Codec dialog;
    dialog.compressors = &list;
    dialog.show();
    EXPECT_EQ(dialog.TntListBox1->currentRow(), -1);
    EXPECT_EQ(dialog.selected, nullptr);
    EXPECT_FALSE(dialog.BitBtnOK->isEnabled());
    EXPECT_TRUE(dialog.EditCode->text().isEmpty());
    for (QWidget* control : QualityControls(dialog))
        EXPECT_FALSE(control->isEnabled());
    ClickLine(dialog, 1);
    EXPECT_TRUE(dialog.BitBtnOK->isEnabled());
    dialog.hide();

    const QivWideString stored = list.At(1)->description;
    list.Fill();  // every showing of the settings rebuilds the list
    EXPECT_EQ(list.ChooseDescription(stored), list.At(1));
    dialog.show();
    EXPECT_EQ(dialog.TntListBox1->currentRow(), 1);
    EXPECT_EQ(dialog.EditCode->text(), QStringLiteral("MJPG"));
    dialog.hide();

    list.Fill();
    EXPECT_EQ(list.ChooseDescription(QivWideString(u"A compressor removed since")), list.first);
    EXPECT_EQ(list.ChooseDescription(QivWideString()), list.first);
    dialog.show();
    EXPECT_EQ(dialog.EditCode->text(), QStringLiteral("DIB "));
}

// The bar writes its position into the edit; a number 0 to 100 typed moves the bar, anything
// else leaves it; the values stay from one showing to the next.
TEST(VideoCodecDialog, QualityBarAndEditFollowEachOther) {
    QivAVI list;
    list.Fill();
    list.chosen = list.At(1);
    TAA_Video_Codec dialog;
    dialog.compressors = &list;
    dialog.show();
    EXPECT_EQ(dialog.TrackBarQuality->value(), 50);
    EXPECT_EQ(dialog.EditQuality->text(), QStringLiteral("50"));
    dialog.TrackBarQuality->setValue(73);
    EXPECT_EQ(dialog.EditQuality->text(), QStringLiteral("73"));
    struct Case {
        const char* typed;
        int bar;
    };
    for (const Case& c : {Case{"90", 90}, Case{"150", 90}, Case{"-1", 90}, Case{"abc", 90}, Case{"0", 0}, Case{"100", 100}}) {
        SCOPED_TRACE(c.typed);
        dialog.EditQuality->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.TrackBarQuality->value(), c.bar);
        EXPECT_EQ(dialog.EditQuality->text(), QString::fromLatin1(c.typed));  // the edit keeps what was typed
    }
    dialog.EditFrameRate->setText(QStringLiteral("30000"));
    dialog.EditTimeScale->setText(QStringLiteral("1001"));
    dialog.hide();
    list.Fill();
    dialog.show();
    EXPECT_EQ(dialog.TrackBarQuality->value(), 100);
    EXPECT_EQ(dialog.EditFrameRate->text(), QStringLiteral("30000"));
    EXPECT_EQ(dialog.EditTimeScale->text(), QStringLiteral("1001"));
    EXPECT_EQ(dialog.TntListBox1->currentRow(), -1);  // the rebuilt list has no choice
}

// After OK the selected line's entry becomes the chosen one with the dialog's options; a data
// rate or key-frame interval below 1, or a text that is no number, switches that use off.
TEST(VideoCodecDialog, OkGivesTheSelectedEntryItsOptions) {
    struct Case {
        const char *dataRate, *keyFrame, *frameRate, *timeScale;
        bool useDataRate, forceKeyFrames;
        int32_t rate, scale;
    };
    for (const Case& c : {Case{"500", "10", "30000", "1001", true, true, 30000, 1001},
                          Case{"0", "0", "25", "1", false, false, 25, 1},
                          Case{"abc", "99999999999", "x", "", false, false, 0, 0}}) {
        SCOPED_TRACE(c.dataRate);
        QivAVI list;
        list.Fill();
        TAA_Video_Codec dialog;
        dialog.compressors = &list;
        dialog.show();
        int32_t rate = -1, scale = -1;
        EXPECT_FALSE(dialog.ApplyChoice(rate, scale));  // no line selected
        EXPECT_EQ(list.chosen, nullptr);
        ClickLine(dialog, 1);
        dialog.TrackBarQuality->setValue(70);
        dialog.CheckBoxDataRate->setChecked(true);
        dialog.EditDataRate->setText(QString::fromLatin1(c.dataRate));
        dialog.CheckBoxKeyFrame->setChecked(true);
        dialog.EditKeyFrame->setText(QString::fromLatin1(c.keyFrame));
        dialog.EditFrameRate->setText(QString::fromLatin1(c.frameRate));
        dialog.EditTimeScale->setText(QString::fromLatin1(c.timeScale));
        ASSERT_TRUE(dialog.ApplyChoice(rate, scale));
        ASSERT_EQ(list.chosen, list.At(1));
        EXPECT_EQ(list.chosen->quality, 70);
        EXPECT_EQ(list.chosen->useDataRate, c.useDataRate);
        EXPECT_EQ(list.chosen->forceKeyFrames, c.forceKeyFrames);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(scale, c.scale);
    }
}
