// The audio export job window offscreen over scripted workers: the book counter and the queue
// bar, cancel in the middle of a job by the Cancel button or a close, the message after a
// job with books not exported, and long names cut before the counter.

#include "export/media/window/audio_job_form.h"

#include "tests/export/media/fake_workers.h"
#include "tests/support/qt_environment.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace fakeworkers;

const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

struct Shelf {
    bookfiles::OneBook one{NumberedBook(3)};
    std::vector<std::unique_ptr<QivLibraryFile>> more;

    QivLibraryFile& Add(const std::string& name, const bookfiles::BookContent& content) {
        const std::string path = one.dir / name;
        bookfiles::WriteBookFile(path, content);
        more.push_back(std::make_unique<QivLibraryFile>(&one.library, nullptr, &one.own, "", testsupport::WidePath(path)));
        more.back()->SetTitle(testsupport::WidePath(name));
        return *more.back();
    }
};

struct JobWindow {
    JobWindow() {
        window.library = &shelf.one.library;
        window.EncoderReady = 1;
        window.engine.settings.SpeechInterface = 2;
        window.engine.settings.VoiceName = QivWideString(u"voice");
        window.engine.settings.ParallelJobs = 2;
        window.engine.settings.ExportFolder = testsupport::WidePath(out.Path().string());
        window.engine.passWaitMs = 1;
        window.engine.processMessages = [this] {
            QCoreApplication::processEvents();
            board.Pump();
        };
        window.showMessage = [this](const std::u16string& text) { messages.push_back(text); };
    }

    Shelf shelf;
    TempDir out;
    Board board;
    Qiv_MP3 encoder;
    QivReplace replace;
    TAA_Audio_Do window{encoder, replace, [this] { return std::make_unique<FakeWorker>(board); }};
    std::vector<std::u16string> messages;
};

std::u16string Text(const QLabel* label) { return label->text().toStdU16String(); }

TEST(AudioJobWindow, NoMarkedBookEndsAtOnceCompleted) {
    JobWindow w;
    w.window.RunExport();
    EXPECT_EQ(w.window.Completed, 1);
    EXPECT_EQ(w.window.Finished, 1);
    EXPECT_EQ(w.window.GetModalResult(), platform::ModalResult::Ok);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.window.engine.WorkerArrayCount(), 0);
}

TEST(AudioJobWindow, ThreeBooksShowTheirNumberAndTheQueueBar) {
    JobWindow w;
    for (const char* name : {"a.ibk", "b.ibk", "c.ibk"})
        w.shelf.Add(name, NumberedBook(2)).jobMark = 1;
    std::vector<std::pair<std::u16string, double>> seen;
    w.board.onPump = [&](Board&) {
        const std::pair<std::u16string, double> now{Text(w.window.LabelProgressA), w.window.QueueFraction};
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
    };
    w.window.RunExport();
    const std::vector<std::pair<std::u16string, double>> expected = {{u"1/3", 0.0}, {u"2/3", 1.0 / 3}, {u"3/3", 2.0 / 3}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(w.window.Completed, 1);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(w.out.Path()), fs::directory_iterator()), 3);
}

// Cancel, or a close of the window (the close box, the program's end), in the second of three
// books: the close is refused until the job has stopped, the second book keeps the pieces of
// sound appended so far and no third starts.
TEST(AudioJobWindow, CancelOrACloseInTheSecondBookKeepsItsSoundSoFarAndStartsNoThird) {
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Cancel");
        JobWindow w;
        w.shelf.Add("a.ibk", NumberedBook(2)).jobMark = 1;
        QivLibraryFile& second = w.shelf.Add("b.ibk", NumberedBook(4));
        second.jobMark = 1;
        w.shelf.Add("c.ibk", NumberedBook(2)).jobMark = 1;
        int opensBefore = -1;
        bool asked = false;
        int pumpsAfter = 0;
        w.board.onPump = [&](Board& board) {
            if (Text(w.window.LabelProgressA) == u"2/3" && opensBefore < 0)
                opensBefore = int(board.opens.size());
            pumpsAfter += asked ? 1 : 0;
            // Two parts of the second book appended: cancel.
            if (opensBefore < 0 || Text(w.window.LabelProgressC) != u"2/4" || asked)
                return;
            asked = true;
            if (!byClose) {
                w.window.Button1->click();
                return;
            }
            QCloseEvent close;
            QCoreApplication::sendEvent(&w.window, &close);
            EXPECT_FALSE(close.isAccepted());
        };
        // The rest of the second book waits for the stop; a job that does not stop gets it a
        // while later and runs to its end.
        w.board.holds = [&](int32_t part) { return opensBefore >= 0 && part >= 2 && pumpsAfter < 1000; };
        w.window.RunExport();
        EXPECT_EQ(w.window.Completed, 0);
        EXPECT_TRUE(w.messages.empty());
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(w.out.Path()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(PartsIn((w.out.Path() / files[1]).string()), (std::vector<int>{0, 1})) << files[1];
    }
}

TEST(AudioJobWindow, BooksNotExportedAreNamedAndTheJobIsNotCompleted) {
    JobWindow w;
    bookfiles::BookContent broken = NumberedBook(2);
    broken.withText = false;
    w.shelf.Add("broken.ibk", broken).jobMark = 1;
    w.shelf.Add("fine.ibk", NumberedBook(2)).jobMark = 1;
    w.window.RunExport();
    EXPECT_EQ(w.window.Completed, 0);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], u"These books were not exported:\nbroken.ibk: the book cannot be opened");

    // MP3 without the encoder: no book is spoken, each is named.
    JobWindow mp3;
    mp3.window.EncoderReady = 0;
    mp3.window.engine.settings.OutputMp3 = 1;
    mp3.shelf.Add("a.ibk", NumberedBook(2)).jobMark = 1;
    mp3.shelf.Add("b.ibk", NumberedBook(2)).jobMark = 1;
    mp3.window.RunExport();
    EXPECT_EQ(mp3.window.Completed, 0);
    EXPECT_TRUE(mp3.board.opens.empty());
    ASSERT_EQ(mp3.messages.size(), 1u);
    EXPECT_NE(mp3.messages[0].find(u"a.ibk: the MP3 encoder library is not loaded"), std::u16string::npos);
    EXPECT_NE(mp3.messages[0].find(u"b.ibk: not started"), std::u16string::npos);
}

TEST(AudioJobWindow, LongNamesEndInDotsBeforeTheCounter) {
    JobWindow w;
    const std::u16string longName(200, u'W');
    const std::u16string shown = w.window.FitNameToLabel(longName);
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    const QFontMetrics metrics(w.window.TntLabelFileName->font());
    EXPECT_LE(w.window.TntLabelFileName->x() + metrics.horizontalAdvance(QString::fromStdU16String(shown)),
              w.window.LabelProgressA->x() - 16);
    EXPECT_EQ(w.window.FitNameToLabel(u"short.ibk"), u"short.ibk");
}

}  // namespace
