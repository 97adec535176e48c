// The library window's "Export the Books to WAV/MP3 Files" through the program's own windows:
// the marked books, the settings dialog, the job window and the files in the chosen folder, with
// scripted speech workers in the job window's engine. (The Qt application is the one the program's
// other window tests in this binary set up.) Also the picture export's compressor button, which
// reaches the program's compressor dialog.

#include "app/global_config.h"
#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "common/records/property_record.h"
#include "export/media/window/audio_job_form.h"
#include "export/media/window/audio_options_form.h"
#include "export/media/window/video_codec_form.h"
#include "export/media/window/video_options_form.h"
#include "library/window/library_window.h"
#include "platform/ui_thread.h"
#include "program/program_windows.h"
#include "tests/export/media/fake_workers.h"
#include "tests/program/new_user_program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace fakeworkers;

using testprogram::Made;

// The program's windows after a new user's start, with scripted speech workers.
struct Program {
    Board board;  // outlives the windows, whose engine holds its workers
    testprogram::NewUserProgram start;
    ProgramForms& forms = start.forms;
};

// A book file of n parts with this title, filed in the library window's catalogue.
QivLibraryFile* AddBook(TAA_Library& window, const fs::path& folder, const std::u16string& title, int parts) {
    QivOpt record;
    record.SetChildTextWide(33, u"Author");
    record.SetChildTextWide(34, title);
    bookfiles::BookContent content = NumberedBook(parts);
    content.pubInfo = bookfiles::RecordBytes(record);
    const fs::path path = folder / (std::string(title.begin(), title.end()) + ".ibk");
    bookfiles::WriteBookFile(path.string(), content);
    return window.library.AddBookFile(testsupport::WidePath(path.string()));
}

TEST(ProgramAudioExport, MarkedBooksGoThroughTheDialogAndTheJobIntoTheChosenFolder) {
    Program program;
    ProgramForms& forms = program.forms;
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    auto* options = Made<TAA_Audio>(forms);
    auto* job = Made<TAA_Audio_Do>(forms);
    ASSERT_NE(library, nullptr);
    ASSERT_NE(options, nullptr) << "the settings dialog was not made";
    ASSERT_NE(job, nullptr) << "the job window was not made";
    ASSERT_NE(library->library.firstCollection, nullptr);

    // Three books, two of them marked; the voices are Speech API 5 ones.
    const TempDir books, out;
    const std::map<std::u16string, int> marked = {{u"Alpha", 3}, {u"Gamma", 5}};
    for (const auto& [title, parts] : std::map<std::u16string, int>{{u"Alpha", 3}, {u"Beta", 2}, {u"Gamma", 5}}) {
        QivLibraryFile* book = AddBook(*library, books.Path(), title, parts);
        ASSERT_NE(book, nullptr);
        book->persistentSelection = marked.count(title) != 0 ? 1 : 0;
    }
    library->components().sortAndSelection().persistentSelection = 1;
    forms.main->options.SpeechInterface = 2;

    Board& board = program.board;
    job->engine.SetWorkerFactory([&board] { return std::make_unique<FakeWorker>(board); });
    job->engine.passWaitMs = 1;
    job->engine.processMessages = [&board] {
        platform::ProcessPendingMessages();
        board.Pump();
    };
    bool jobShown = false;
    board.onPump = [&](Board&) { jobShown = jobShown || job->isVisible(); };
    std::vector<std::u16string> messages;
    job->showMessage = [&](const std::u16string& text) { messages.push_back(text); };
    options->showWarning = [&](const std::u16string& text) { messages.push_back(text); };
    int folderDialogs = 0;
    options->chooseFolder = [&] {
        ++folderDialogs;
        return testsupport::WidePath(out.Path().string());
    };

    // Once the dialog shows: the first voice, WAV, and "Start Export" with no folder typed, so
    // the folder dialog gives it.
    int dialogShowings = 0;
    bool exportEnabled = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!options->isVisible() || dialogShowings != 0)
            return;
        ++dialogShowings;
        options->TntComboBoxSAPIEngine->setCurrentIndex(0);
        options->ComboBoxFileFormat->setCurrentIndex(options->ComboBoxFileFormat->findText(QStringLiteral("WAV")));
        options->TntEditPath->clear();
        exportEnabled = options->ButtonExport->isEnabled();
        (exportEnabled ? options->ButtonExport : options->ButtonCancel)->click();
    });
    user.start(5);

    library->show();
    library->activateWindow();
    library->grid().DrawGrid1->setFocus();
    QApplication::processEvents();
    library->components().bulk().ExporttheBookstoWAVMP31Click();
    user.stop();

    EXPECT_EQ(dialogShowings, 1);
    EXPECT_TRUE(exportEnabled);
    EXPECT_EQ(folderDialogs, 1);
    EXPECT_TRUE(jobShown);
    EXPECT_EQ(job->Completed, 1);
    EXPECT_TRUE(messages.empty()) << std::string(messages[0].begin(), messages[0].end());
    EXPECT_EQ(job->engine.WorkerArrayCount(), 0);
    EXPECT_FALSE(job->isVisible());

    // One WAV file for each marked book, holding its parts in order; nothing else.
    std::map<std::u16string, std::vector<int>> written;
    for (const auto& entry : fs::directory_iterator(out.Path())) {
        const std::u16string name = entry.path().filename().u16string();
        for (const auto& [title, parts] : marked)
            if (name.find(title) != std::u16string::npos && name.ends_with(u".wav"))
                written[title] = PartsIn(entry.path().string());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 2);
    for (const auto& [title, parts] : marked) {
        std::vector<int> expected;
        for (int i = 0; i < parts; ++i)
            expected.push_back(i);
        EXPECT_EQ(written[title], expected) << std::string(title.begin(), title.end());
    }
    // The folder is kept for the next export.
    EXPECT_EQ(job->engine.settings.ExportFolder, testsupport::WidePath(out.Path().string()));
}

}  // namespace

TEST(ProgramVideoExport, TheCompressorButtonShowsTheCompressorDialogAndTakesItsChoice) {
    Program program;
    auto* options = Made<TAA_Video>(program.forms);
    auto* codec = Made<TAA_Video_Codec>(program.forms);
    ASSERT_NE(options, nullptr) << "the settings dialog was not made";
    ASSERT_NE(codec, nullptr) << "the compressor dialog was not made";
    options->Compressors.Fill();
    bool shown = false;
    QTimer::singleShot(0, codec, [codec, &shown] {
        shown = codec->isVisible();
        codec->TntListBox1->setCurrentRow(1);
        codec->EditFrameRate->setText(QStringLiteral("30"));
        codec->BitBtnOK->click();
    });
    options->BitBtnCodecClick();
    EXPECT_TRUE(shown);
    ASSERT_EQ(options->Compressors.chosen, options->Compressors.At(1));
    EXPECT_EQ(options->TntEditCodec->text().toStdU16String(), options->Compressors.chosen->description.ToWideString());
    EXPECT_TRUE(options->RadioButtonAVI->isChecked());
}
