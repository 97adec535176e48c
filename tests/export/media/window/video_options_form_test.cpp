// The picture export settings dialog offscreen: which values enable "Start Export" and which
// edits turn red, the stored settings it shows, the folder it needs, and what it hands to the
// job window; the numbers it reads.

#include "export/media/window/video_options_form.h"

#include "book/options.h"
#include "common/records/property_record.h"
#include "export/media/window/video_job_form.h"
#include "catalogue/library_options.h"
#include "tests/support/factory_options.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Stands in for the program's drawing and font services. It hands out default or null values and
// records the kind passed to each sample drawing and font request, so a test can tell which font
// the dialog was working with.
class SampleHost : public VideoRenderHost {
public:
    platform::Font FontFromSettings(int) override { return platform::Font(); }
    int BookSkinState() override { return 0; }
    platform::Bitmap* BookSkinPicture() override { return nullptr; }
    const QivSkinColumn* BookSkinColumns() override { return nullptr; }
    void DrawFontSampleGlyph(platform::Bitmap&, int kind) override { sampleKinds.push_back(kind); }
    // Returning true reports that a font was chosen, so the dialog goes on as after an accepted
    // font choice.
    bool ChooseFont(int kind) override {
        fontKinds.push_back(kind);
        return true;
    }
    std::vector<int> sampleKinds, fontKinds;
};

// Fixture around one settings dialog and the job window it fills. Construction does not show the
// dialog, so a test can first put stored settings into libraryOptions and then call Show(). The
// objects that job and dialog are built from are declared before them and therefore outlive them.
struct Dialog {
    // Only the book options get factory defaults. libraryOptions stays empty, so picture settings
    // a test does not store come from the dialog's own defaults.
    Dialog() { testsupport::LoadFactoryDefaults(options); }
    void Show() {
        // The job window is attached before the dialog is shown, so it is in place for any later
        // click on the export button.
        dialog.AttachJob(job);
        // Reads chosenFolder at the moment of the call, so a test can change the reply between two
        // clicks, and counts the calls in browsed.
        dialog.chooseFolder = [this] {
            browsed++;
            return chosenFolder;
        };
        dialog.show();
    }
    // Hides the dialog while the members its callback uses, declared after it, still exist.
    ~Dialog() { dialog.hide(); }
    bool ExportEnabled() const { return dialog.ButtonExport->isEnabled(); }

    QivOpt libraryOptions;
    QivOptions options;
    SampleHost host;
    TAA_Video_Do job{options, host};
    TAA_Video dialog{libraryOptions, options, host};
    testsupport::TempDir folder;
    QivWideString chosenFolder;
    int browsed = 0;
};

TEST(VideoOptionsDialog, WhichValuesEnableTheExport) {
    // Edits are named by pointers to members because each row runs on a new dialog that does not
    // exist when the table is built. The red list must be complete: an edit marked red but not
    // listed fails the row too.
    struct Case {
        const char* name;
        std::vector<std::pair<QLineEdit* TAA_Video::*, const char*>> edits;
        bool bmp;
        bool enabled;
        std::vector<QLineEdit* TAA_Video::*> red;
    };
    // The text area left between the margins needs at least 160 by 120. Left and top margins are
    // 20 by default, so width 200 passes with a right margin of 20 (160 left) and fails with 21
    // (159 left); height 168 with a bottom margin of 29 leaves 119 and fails. When only the area
    // is too small, just the margins turn red. For 9000 by 9000 each side is below the refused
    // 32768, but the 81,000,000 pixels together are too many, so both sides are marked.
    const Case cases[] = {
        {"the defaults", {}, false, true, {}},
        // The text area left after the margins is too small then as well.
        {"width 159",
         {{&TAA_Video::EditWidth, "159"}},
         false,
         false,
         {&TAA_Video::EditWidth, &TAA_Video::EditLeft, &TAA_Video::EditRight}},
        {"height 119",
         {{&TAA_Video::EditHeight, "119"}},
         false,
         false,
         {&TAA_Video::EditHeight, &TAA_Video::EditTop, &TAA_Video::EditBottom}},
        {"width 159 without margins",
         {{&TAA_Video::EditWidth, "159"}, {&TAA_Video::EditLeft, "0"}, {&TAA_Video::EditRight, "0"}},
         false,
         false,
         {&TAA_Video::EditWidth, &TAA_Video::EditLeft, &TAA_Video::EditRight}},
        {"width 200 with margins 20 and 21",
         {{&TAA_Video::EditWidth, "200"}, {&TAA_Video::EditRight, "21"}},
         false,
         false,
         {&TAA_Video::EditLeft, &TAA_Video::EditRight}},
        {"width 200 with margins 20 and 20", {{&TAA_Video::EditWidth, "200"}}, false, true, {}},
        {"height 168 with margins 20 and 29",
         {{&TAA_Video::EditHeight, "168"}, {&TAA_Video::EditBottom, "29"}},
         false,
         false,
         {&TAA_Video::EditTop, &TAA_Video::EditBottom}},
        {"quality 101 with BMP", {{&TAA_Video::EditQuality, "101"}}, true, false, {&TAA_Video::EditQuality}},
        {"empty Max Files", {{&TAA_Video::EditMaxFiles, ""}}, false, false, {&TAA_Video::EditMaxFiles}},
        {"Max Files 0", {{&TAA_Video::EditMaxFiles, "0"}}, false, true, {}},
        {"blank pictures not a number", {{&TAA_Video::EditBefore, "abc"}}, false, false, {&TAA_Video::EditBefore}},
        {"a side past the bitmap's", {{&TAA_Video::EditWidth, "32768"}}, false, false, {&TAA_Video::EditWidth}},
        {"more pixels than the bitmap's",
         {{&TAA_Video::EditWidth, "9000"}, {&TAA_Video::EditHeight, "9000"}},
         false,
         false,
         {&TAA_Video::EditWidth, &TAA_Video::EditHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d;
        d.Show();
        // click() emits the clicked signal, which setChecked() would not, so a handler on either
        // signal runs. The row using it shows that the quality is checked even while BMP is
        // selected.
        if (c.bmp) d.dialog.RadioButtonBMP->click();
        // Each setText changes one edit at a time, so the dialog may pass through invalid states
        // on the way; only the state after the last edit is compared.
        for (auto [edit, text] : c.edits) (d.dialog.*edit)->setText(text);
        EXPECT_EQ(d.ExportEnabled(), c.enabled);
        // These ten edits are checked in every row, not just the ones the row changed, because one
        // value can mark others: width 159 also turns both side margins red.
        for (QLineEdit* TAA_Video::*edit :
             {&TAA_Video::EditWidth, &TAA_Video::EditHeight, &TAA_Video::EditBefore, &TAA_Video::EditAfter,
              &TAA_Video::EditLeft, &TAA_Video::EditTop, &TAA_Video::EditRight, &TAA_Video::EditBottom,
              &TAA_Video::EditQuality, &TAA_Video::EditMaxFiles}) {
            const bool red = std::find(c.red.begin(), c.red.end(), edit) != c.red.end();
            EXPECT_EQ(TAA_Video::IsMarkedInvalid(d.dialog.*edit), red) << (d.dialog.*edit)->text().toStdString();
        }
    }
}

TEST(VideoOptionsDialog, ShowsTheStoredSettings) {
    Dialog d;
    // A stored format of 7 is shown as AVI, whose number is 2, so a number outside the known
    // formats still ends in a usable choice.
    d.libraryOptions.SetChildInt(LibraryOptions::kIdPictureFormat, 7);
    d.libraryOptions.SetChildTextAnsi(LibraryOptions::kIdPictureWidth, "640");
    d.libraryOptions.SetChildInt(LibraryOptions::kIdPicturePageHeader, 0);
    d.libraryOptions.SetChildInt(LibraryOptions::kIdPictureViewMode, 1);
    d.libraryOptions.SetChildText(LibraryOptions::kIdExportFolder, QivWideString(u"/no/such/folder"));
    d.Show();
    EXPECT_TRUE(d.dialog.RadioButtonAVI->isChecked());
    EXPECT_EQ(d.dialog.ImageFormat, 2);
    EXPECT_EQ(d.dialog.EditWidth->text(), "640");
    // No height was stored, so this is the dialog's default, next to the stored width of 640.
    EXPECT_EQ(d.dialog.EditHeight->text(), "568");
    EXPECT_FALSE(d.dialog.RadioGroupHeader->isEnabled());
    // A stored folder that does not exist is not shown.
    EXPECT_TRUE(d.dialog.TntEditPath->text().isEmpty());
    // Book mode draws the book font's sample.
    ASSERT_FALSE(d.host.sampleKinds.empty());
    // Showing may draw the sample more than once while settings are applied, so only the last
    // drawing counts. The font button must then ask for that same kind, 2.
    EXPECT_EQ(d.host.sampleKinds.back(), 2);
    d.dialog.SpeedButtonFont->click();
    EXPECT_EQ(d.host.fontKinds, std::vector<int>{2});
}

// The compressor whose description was stored is chosen again when the dialog shows.
TEST(VideoOptionsDialog, ChoosesTheStoredCompressorAgain) {
    // This list only supplies a description that the dialog's own list will also contain. The two
    // lists hold separate entries, so the checks compare descriptions, not pointers.
    QivAVI list;
    list.Fill();
    ASSERT_NE(list.first, nullptr);
    // The last entry is used because an unknown description falls back to the first one; storing
    // the first could pass without any match being made.
    QivAVICodec* last = list.first;
    while (last->next) last = last->next;
    Dialog d;
    d.libraryOptions.SetChildText(LibraryOptions::kIdVideoCompressor, last->description);
    d.libraryOptions.SetChildInt(LibraryOptions::kIdPictureFormat, 2);
    d.Show();
    ASSERT_NE(d.dialog.Compressors.chosen, nullptr);
    EXPECT_EQ(d.dialog.Compressors.chosen->description.ToWideString(), last->description.ToWideString());
    EXPECT_EQ(d.dialog.TntEditCodec->text().toStdU16String(), last->description.ToWideString());
}

// A cancelled folder browser leaves the dialog open; a chosen folder starts the export with
// every value stored and handed to the job window.
TEST(VideoOptionsDialog, StartExportNeedsAnExistingFolder) {
    Dialog d;
    d.Show();
    // BMP needs no compressor, which is why the job's compressor must be null at the end.
    d.dialog.RadioButtonBMP->click();
    d.dialog.EditMaxFiles->setText("0");
    d.dialog.ButtonExport->click();
    EXPECT_EQ(d.browsed, 1);
    EXPECT_NE(d.dialog.GetModalResult(), platform::ModalResult::Ok);
    // The first click ended without a folder, so not even the format may have been written:
    // settings are stored only once the folder is settled.
    EXPECT_EQ(d.libraryOptions.FindChild(LibraryOptions::kIdPictureFormat), nullptr) << "nothing stored";

    d.chosenFolder = testsupport::WidePath(d.folder.Path().string());
    d.dialog.ButtonExport->click();
    EXPECT_EQ(d.browsed, 2);
    EXPECT_EQ(d.dialog.GetModalResult(), platform::ModalResult::Ok);
    const LibraryOptions stored(d.libraryOptions);
    EXPECT_EQ(stored.PictureFormat(), 1);
    // The limit is stored as the text of the edit, while the job window below receives it as the
    // number 0.
    EXPECT_EQ(stored.PictureMaxFiles(), "0");
    EXPECT_EQ(stored.ExportFolder().ToWideString(), d.chosenFolder.ToWideString());
    EXPECT_EQ(d.job.ExportFolder.ToWideString(), d.chosenFolder.ToWideString());
    EXPECT_EQ(d.job.jobSettings.ImageFormat, 1);
    EXPECT_EQ(d.job.jobSettings.MaxFiles, 0);
    // The width was never edited, so the default of 720 must reach the job window as well as the
    // values set here.
    EXPECT_EQ(d.job.frameSettings.ImageWidth, 720);
    EXPECT_EQ(d.job.compressor, nullptr);
}

// A text that is no number, or one that does not fit 32 bits, reads as -1. Spaces around the
// number and a plus sign are accepted, but a trailing letter as in "1x" rejects the whole text.
// 2147483647 is still read and 2147483648 gives -1 instead of wrapping. Other negatives come
// through, such as -3 and the lowest value, so -1 alone does not tell a caller whether the text
// was bad or really said -1.
TEST(VideoOptionsDialog, ReadsNumbersWithoutOverflow) {
    const std::pair<const char*, int32_t> cases[] = {
        {"12", 12},   {" 7 ", 7},  {"+5", 5},          {"-3", -3},         {"", -1},
        {"abc", -1},  {"1x", -1},  {"2147483647", 2147483647}, {"2147483648", -1},
        {"99999999999999999999", -1}, {"-2147483648", INT32_MIN}, {"-", -1},
    };
    for (auto [text, want] : cases) EXPECT_EQ(ReadDialogNumber(std::string_view(text)), want) << text;
}

}  // namespace
