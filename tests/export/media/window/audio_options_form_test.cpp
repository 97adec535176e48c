// The audio export settings dialog offscreen: which choices enable "Start Export", the thread
// warning, the format codes, the output folder, and the format probe of a Speech API 4 voice
// with the real speech helper.

#include "export/media/window/audio_options_form.h"

#include "common/records/property_record.h"
#include "export/media/window/audio_job_form.h"
#include "catalogue/library_options.h"
#include "tests/export/media/fake_workers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace fakeworkers;

// Fixture for one test or table row. Members are destroyed in reverse order, so options, job and
// the parts job was built from are declared before dialog and outlive it. The job makes fake
// workers that share board, while the dialog's own factory starts the real speech helper, which
// the probe test needs. The warning callback captures this, so a Dialog must stay where it was
// built.
struct Dialog {
    // The folder, the interface and the warning callback are set before show(), so the first
    // showing already works with them. EncoderReady starts at 1 so that a test choosing MP3 is not
    // held back by the encoder unless it clears the flag.
    explicit Dialog(int32_t readingInterface = 2) {
        job.EncoderReady = 1;
        dialog.temporaryFolder = testsupport::WidePath(temp.Path().string());
        dialog.readingInterface = readingInterface;
        dialog.showWarning = [this](const std::u16string& text) { warnings.push_back(text); };
        dialog.show();
    }
    // The destructor body runs before any member is destroyed, so whatever hiding triggers still
    // finds warnings, options and job alive.
    ~Dialog() { dialog.hide(); }

    // Chooses the first voice of the interface's list.
    void ChooseFirstVoice() {
        // A failed ASSERT returns from this helper only; the calling test runs on with the failure
        // recorded.
        ASSERT_GT(dialog.TntComboBoxSAPIEngine->count(), 0);
        dialog.TntComboBoxSAPIEngine->setCurrentIndex(0);
    }
    void Choose(QComboBox* box, const QString& text) {
        // findText gives -1 for a missing text, and setCurrentIndex(-1) would silently clear the
        // box. The assertion stops before that and prints the text looked for.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }
    bool ExportEnabled() const { return dialog.ButtonExport->isEnabled(); }

    Board board;
    Qiv_MP3 encoder;
    QivReplace replace;
    TAA_Audio_Do job{encoder, replace, [this] { return std::make_unique<FakeWorker>(board); }};
    QivOpt options;
    TempDir temp;
    TAA_Audio dialog{&job, nullptr, options, [] { return std::make_unique<AA_Audio_Thread>(QIV_SPEECH_HELPER); }};
    std::vector<std::u16string> warnings;
};

TEST(AudioOptionsDialog, WhichChoicesEnableTheExport) {
    // Rows come in pairs around one rule: a hard split of 59 seconds is refused and 60 accepted,
    // and "abc" blocks a paragraph split but not a run without splitting. The bit rate is picked
    // at frequencyBefore and the frequency then changed, so a row can show a choice being lost:
    // 192 Kbps taken at 44100 Hz is gone at 22050 Hz and the export is disabled, while 64 Kbps
    // survives the same change.
    const struct {
        const char* name;
        const char* format;
        const char* frequencyBefore;  // chosen first, with the bit rate
        const char* bitrate;
        const char* frequency;
        int split;  // 0 none, 1 paragraph, 2 hard
        const char* seconds;
        bool encoder;
        bool enabled;
        const char* bitrateAfter;  // "" none chosen
    } cases[] = {
        {"hard split 59 s", "MP3", "44100 Hz", "64 Kbps", "44100 Hz", 2, "59", true, false, "64 Kbps"},
        {"hard split 60 s", "MP3", "44100 Hz", "64 Kbps", "44100 Hz", 2, "60", true, true, "64 Kbps"},
        {"paragraph split not a number", "MP3", "44100 Hz", "64 Kbps", "44100 Hz", 1, "abc", true, false, "64 Kbps"},
        {"no split reads no edit", "MP3", "44100 Hz", "64 Kbps", "44100 Hz", 0, "abc", true, true, "64 Kbps"},
        {"192 dropped at 22050 Hz", "MP3", "44100 Hz", "192 Kbps", "22050 Hz", 0, "", true, false, ""},
        {"64 kept at 22050 Hz", "MP3", "44100 Hz", "64 Kbps", "22050 Hz", 0, "", true, true, "64 Kbps"},
        {"WAV needs no bit rate", "WAV", "44100 Hz", nullptr, "22050 Hz", 0, "", true, true, ""},
        {"MP3 without the encoder", "MP3", "44100 Hz", "64 Kbps", "44100 Hz", 0, "", false, false, "64 Kbps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row keeps one row's choices from reaching the next.
        Dialog d;
        // This is set after the constructor has shown the dialog, so the row without the encoder
        // relies on the flag being read when choices are made, not just at showing.
        d.job.EncoderReady = c.encoder ? 1 : 0;
        d.ChooseFirstVoice();
        d.Choose(d.dialog.ComboBoxFileFormat, c.format);
        d.Choose(d.dialog.ComboBoxFrequency, c.frequencyBefore);
        // The WAV row has no bit rate to pick: its list is empty, so Choose would fail there.
        if (c.bitrate != nullptr)
            d.Choose(d.dialog.ComboBoxBitrate, c.bitrate);
        d.Choose(d.dialog.ComboBoxFrequency, c.frequency);
        // The order of the radios must match the numbers of the split field, which indexes this
        // array.
        QRadioButton* radios[] = {d.dialog.RadioButtonSplitA, d.dialog.RadioButtonSplitB, d.dialog.RadioButtonSplitC};
        // Both edits get the same text whichever split is chosen, so the row without a split also
        // proves that neither edit is read.
        d.dialog.EditSplitB->setText(c.seconds);
        d.dialog.EditSplitC->setText(c.seconds);
        radios[c.split]->setChecked(true);
        EXPECT_EQ(d.ExportEnabled(), c.enabled);
        EXPECT_EQ(d.dialog.ComboBoxBitrate->currentText().toStdString(), c.bitrateAfter);
        // An empty current text only says that nothing is selected; for WAV the list itself must
        // hold no entries.
        if (std::string(c.format) == "WAV") {
            EXPECT_EQ(d.dialog.ComboBoxBitrate->count(), 0);
        }
    }
}

TEST(AudioOptionsDialog, FormatCodesAndTheThreadWarningOnce) {
    Dialog d;
    d.ChooseFirstVoice();
    EXPECT_EQ(d.job.engine.settings.SpeechInterface, 2);
    // With the frequency fixed at 22050 Hz, only the channel choice moves the code: 23 for Joint
    // Stereo, then 22 for Mono.
    d.Choose(d.dialog.ComboBoxFrequency, "22050 Hz");
    d.Choose(d.dialog.ComboBoxChannels, "Joint Stereo");
    EXPECT_EQ(d.job.engine.settings.AudioFormatCode, 23);
    d.Choose(d.dialog.ComboBoxChannels, "Mono");
    EXPECT_EQ(d.job.engine.settings.AudioFormatCode, 22);

    // The job count is the index plus one: index 1 gives 2 jobs and index 3 gives 4. Both settings
    // run several jobs, yet a single warning may be recorded for the two changes.
    d.dialog.ComboBoxMulti->setCurrentIndex(1);
    EXPECT_EQ(d.job.engine.settings.ParallelJobs, 2);
    d.dialog.ComboBoxMulti->setCurrentIndex(3);
    EXPECT_EQ(d.job.engine.settings.ParallelJobs, 4);
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_NE(d.warnings[0].find(u"Speech API 4 engines 2 to 4"), std::u16string::npos);
}

TEST(AudioOptionsDialog, TheOutputFolderMustExist) {
    TempDir chosen;
    Dialog d;
    // The constructor has already shown the dialog, so it is hidden and shown again to make it
    // read the folder stored in between. That folder, "gone", is never created, which is why the
    // edit must come up empty.
    d.dialog.hide();
    d.options.SetChildText(LibraryOptions::kIdExportFolder, testsupport::WidePath((chosen.Path() / "gone").string()));
    d.dialog.show();
    EXPECT_TRUE(d.dialog.TntEditPath->text().isEmpty());
    d.ChooseFirstVoice();
    // WAV needs no bit rate, so a voice and this format are enough to enable the export even
    // though no folder is set yet.
    d.Choose(d.dialog.ComboBoxFileFormat, "WAV");
    ASSERT_TRUE(d.ExportEnabled());

    // A cancelled folder dialog leaves the dialog open.
    int asked = 0;
    QivWideString answer;
    // The callback captures answer by reference: the first click gets the untouched value, and
    // assigning a real folder below changes what the second click receives.
    d.dialog.chooseFolder = [&] {
        ++asked;
        return answer;
    };
    d.dialog.ButtonExport->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d.dialog.GetModalResult(), platform::ModalResult::None);

    answer = testsupport::WidePath(chosen.Path().string());
    d.dialog.ButtonExport->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(d.dialog.GetModalResult(), platform::ModalResult::Ok);
    // The accepted folder must reach both places: the job's settings for this run and the stored
    // options, where a later showing finds it.
    EXPECT_EQ(d.job.engine.settings.ExportFolder, answer);
    EXPECT_EQ(LibraryOptions(d.options).ExportFolder(), answer);
}

TEST(AudioOptionsDialog, ASpeechApi4VoiceIsProbedOnce) {
    Dialog d(1);
    // The real helper can only probe an installed voice, so a machine without one skips the test
    // instead of failing it.
    if (d.dialog.TntComboBoxSAPIEngine->count() == 0)
        GTEST_SKIP() << "no Speech API 4 voice";
    // The name of counter 0 is taken.
    testsupport::WriteAll(d.temp / "0.wav", std::string("taken"));
    d.ChooseFirstVoice();
    // The change handler is run again by hand for the voice just chosen; the count below must
    // still find one waiting task, not two.
    d.dialog.TntComboBoxSAPIEngineChange();
    int pending = 0;
    for (QivAudioTaskItem* t = d.dialog.tasks.first; t; t = t->next)
        ++pending;
    EXPECT_EQ(pending, 1);
    EXPECT_FALSE(d.ExportEnabled());
    // The deadline keeps a helper that never answers from hanging the test. The assertion after
    // the loop then reports the task still in the list.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // No event loop runs inside a test, so each pass delivers pending events and calls the timer
    // handler directly, then sleeps briefly to give the helper time to work.
    while (d.dialog.tasks.first != nullptr && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        d.dialog.Timer1Timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(d.dialog.tasks.first, nullptr);
    // The finished probe leaves a single frequency and a single channel entry, the format found
    // for this voice.
    ASSERT_EQ(d.dialog.ComboBoxFrequency->count(), 1);
    EXPECT_EQ(d.dialog.ComboBoxFrequency->currentText(), "22050 Hz");
    ASSERT_EQ(d.dialog.ComboBoxChannels->count(), 1);
    EXPECT_EQ(d.dialog.ComboBoxChannels->currentText(), "Mono");
    EXPECT_EQ(d.job.engine.settings.SpeechInterface, 1);
    // Counter 0 was tried and skipped because 0.wav exists, 1 named the probe's file, and the
    // counter was left at 2. A second probe would have pushed it further.
    EXPECT_EQ(d.dialog.probeFileCounter, 2);
    // Only the taken file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.temp.Path()), fs::directory_iterator()), 1);
    d.Choose(d.dialog.ComboBoxFileFormat, "WAV");
    EXPECT_TRUE(d.ExportEnabled());
}

}  // namespace
