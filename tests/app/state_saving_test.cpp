// The reading place and the settings of the main window with a real book, after the start-up:
// a page turned and a margin changed reach the book file and "Global.cfg" a few seconds later,
// without a close, and once; a termination request (SIGTERM, SIGHUP) closes the window as Exit
// does, also over a modal box, with both saved and the temporary folder removed. Both are saved
// before a modal window is asked to close, and a question (one open at the request, or the one
// the dictionary editor asks as it closes with a change) stays for the person; their answer lets
// the request go on.

#include "app/config_ids.h"
#include "app/main_form.h"
#include "app/main_speech.h"
#include "app/program_state.h"
#include "book/reading_state.h"
#include "common/containers/option_container.h"
#include "common/containers/option_file.h"
#include "imported_book_window.h"
#include "platform/files.h"
#include "platform/forms/message_box.h"
#include "platform/native_path.h"
#include "speech/replace.h"
#include "speech/window/dictionary_editor_window.h"
#include "tests/support/book_files.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using apptest::ImportedBookInMainWindow;

constexpr int kMargin = 37;
// Twice the delay of the save after a change.
constexpr int kIdleMs = 6000;

class StateSaving : public ImportedBookInMainWindow {
protected:
    void SetUp() override {
        // An earlier test's request that ended the program left the application quitting,
        // which ends every event loop at once, a modal window's among them: the application's
        // own loop, run and ended, clears that.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        ImportedBookInMainWindow::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open("tika-test.fb2"));
        NoSaveFlag = false;
        // The start-up's end: what it left counts as saved.
        main().ContinueStartup();
    }
    void TearDown() override {
        NoSaveFlag = true;
        ImportedBookInMainWindow::TearDown();
    }

    fs::path Books() { return platform::ToNativePath(main().configuration().folders.books.View()); }
    fs::path Temporary() { return platform::ToNativePath(main().configuration().folders.temporary.View()); }
    // The margin "Global.cfg" holds; -1 without the file.
    int32_t SavedMargin() {
        QivOpt saved;
        if (!LoadSealedOptFile(&saved, testsupport::WidePath(Books() / "Global.cfg")))
            return -1;
        return saved.GetChildInt(513, -1);
    }
    // The reading position the book file holds, read through a record of its own.
    int64_t SavedPosition() {
        apptest::BookRecord other(platform::ToNativePath(record->book.path.View()));
        other.book.OpenContainer();
        other.book.AddCloseNotify(nullptr, nullptr);
        if (!other.book.container)
            return -1;
        const bookfiles::Bytes bytes = bookfiles::EntryBytes(other.book, u"Options");
        other.book.CloseContainer();
        QivOpt options;
        ReadOptFromMemory(&options, bytes.data(), int64_t(bytes.size()));
        return StoredPosition(options, -1);
    }
    // A page on and a new margin, as the user makes them: a key and the margin box.
    void TurnAPageAndChangeTheMargin() {
        main().Surface->setFocus();
        QTest::keyClick(main().Surface, Qt::Key_PageDown);
        QTest::keyClick(main().Surface, Qt::Key_PageDown);
        main().options.SetPropMargins(kMargin);
        ASSERT_GT(TopPosition(), 0u);
    }
    // A page turned and the margin changed, then a request to end at once.
    void EndByRequest(int signal, bool overAModalBox);

    // What stood a second after the request, over a question.
    struct Standing {
        std::string question;  // empty: no question was open then
        int32_t margin = -1;
        int64_t position = -1;
        bool windowShown = false;
    };
    // Watches, in whatever event loop runs, for a question box: the request is raised once the
    // box shows, unless RequestRaised came first; a second after the request, what stands is
    // noted and the box answered with the button of the given result, as the person would.
    void AnswerASecondAfterTheRequest(int signal, platform::ModalResult answer);
    void RequestRaised() { sinceRequest_.start(); }
    Standing standing;

private:
    QTimer poll_;
    QElapsedTimer sinceRequest_;
};

void StateSaving::AnswerASecondAfterTheRequest(int signal, platform::ModalResult answer) {
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, signal, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        if (!sinceRequest_.isValid()) {
            raise(signal);
            RequestRaised();
        }
        if (sinceRequest_.elapsed() < 1000)
            return;
        poll_.stop();
        standing = {box->text().toStdString(), SavedMargin(), SavedPosition(), main().isVisible()};
        for (QAbstractButton* button : box->buttons())
            if (button->property("modalResult").toInt() == int(answer))
                button->click();
    });
    poll_.start();
}

TEST_F(StateSaving, APageTurnAndAMarginAreSavedSecondsLaterAndOnce) {
    TurnAPageAndChangeTheMargin();
    EXPECT_EQ(SavedMargin(), -1) << "not at once";
    EXPECT_EQ(SavedPosition(), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(testsupport::WaitFor([&] { return SavedMargin() == kMargin; }, 10000)) << "no save within seconds";
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(SavedPosition(), int64_t(TopPosition()));
    EXPECT_TRUE(main().isVisible()) << "saved without a close";

    // Nothing changes: nothing is written, however long the window stands. The settings are
    // written on a thread of their own, which may still be writing after "Global.cfg" (and on a
    // busy machine long after): the count starts once a second has passed with nothing written.
    std::atomic<int> changes = 0;
    platform::SetFileOperationRecorder(
        [](void* count, const platform::FileOperation&) { ++*static_cast<std::atomic<int>*>(count); }, &changes);
    int seen = -1;
    QElapsedTimer quiet;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            if (changes != seen) {
                seen = changes;
                quiet.start();
            }
            return quiet.elapsed() > 1000;
        },
        10000))
        << "the save went on writing";
    changes = 0;
    QElapsedTimer idle;
    idle.start();
    testsupport::WaitFor([&] { return idle.elapsed() > kIdleMs; }, 2 * kIdleMs);
    platform::SetFileOperationRecorder(nullptr, nullptr);
    EXPECT_EQ(changes.load(), 0);
}

// A page turned and the margin changed, then the request to end at once, while the window
// stands or while a modal box waits for the user (the request closes it first, as the
// session's end does): the window closes as Exit closes it.
void StateSaving::EndByRequest(int signal, bool overAModalBox) {
    TurnAPageAndChangeTheMargin();
    ASSERT_TRUE(fs::exists(Temporary()));
    if (overAModalBox) {
        QTimer::singleShot(0, [signal] { raise(signal); });
        platform::MessageDlg(u"A box the request closes", platform::DialogType::Information, platform::kButtonOk);
        EXPECT_EQ(SavedMargin(), kMargin) << "saved before the box was closed";
        EXPECT_EQ(SavedPosition(), int64_t(TopPosition()));
    } else {
        raise(signal);
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return !main().isVisible(); }, 10000)) << "the window stayed";
    EXPECT_EQ(SavedMargin(), kMargin);
    EXPECT_EQ(SavedPosition(), int64_t(TopPosition()));
    EXPECT_FALSE(fs::exists(Temporary())) << "the temporary folder stayed";
}

TEST_F(StateSaving, ATerminationRequestClosesAsExitDoes) {
    EndByRequest(SIGTERM, false);
}

TEST_F(StateSaving, AHangUpOverAModalBoxClosesTheBoxAndThenAsExitDoes) {
    EndByRequest(SIGHUP, true);
}

TEST_F(StateSaving, AQuestionOpenAtATerminationRequestStaysForThePerson) {
    TurnAPageAndChangeTheMargin();
    AnswerASecondAfterTheRequest(SIGTERM, platform::ModalResult::No);
    const platform::ModalResult answer = platform::MessageDlg(
        u"Delete all the profiles?", platform::DialogType::Confirmation, platform::kButtonYes | platform::kButtonNo);
    EXPECT_EQ(answer, platform::ModalResult::No);
    EXPECT_EQ(standing.question, "Delete all the profiles?") << "the question was answered for the person";
    EXPECT_EQ(standing.margin, kMargin) << "saved while the question stands";
    EXPECT_EQ(standing.position, int64_t(TopPosition()));
    EXPECT_TRUE(standing.windowShown);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !main().isVisible(); }, 10000)) << "the answer ended nothing";
    EXPECT_FALSE(fs::exists(Temporary()));
}

// The dictionary editor with a rule applied, asked to close by the request: its question "Save
// changes to ...?" waits for the person, with the book and the settings saved before it came;
// the person's Yes writes the dictionary, and the program ends.
TEST_F(StateSaving, TheDictionaryEditorsQuestionWaitsForThePersonWithTheStateSavedFirst) {
    const fs::path folder = platform::ToNativePath(main().configuration().folders.dictionaries.View());
    fs::create_directories(folder);
    // "a=A" in UTF-16LE after its byte-order mark.
    testsupport::WriteAll(folder / "Names.dic", std::string("\xFF\xFE" "a\0=\0A\0", 8));
    main().speech().ScanSpeechDictionaries();
    main().speech().focusedDictionary = main().speech().speechText.firstDict;
    ASSERT_NE(main().speech().focusedDictionary, nullptr);
    main().options.Confirmations = 1;
    TAA_SpchDictEdit editor(nullptr, &main().options);
    shown->rig.forms.dictionaryEditor = &editor;

    TurnAPageAndChangeTheMargin();
    // In the shown editor: the rule "b=B" applied, then the request.
    QTimer::singleShot(0, &editor, [&] {
        editor.TntEditA->setText(QStringLiteral("b"));
        editor.TntEditB->setText(QStringLiteral("B"));
        editor.SpeedButtonApplyClick();
        raise(SIGTERM);
        RequestRaised();
    });
    AnswerASecondAfterTheRequest(SIGTERM, platform::ModalResult::Yes);
    main().BitBtnDictEditClick();
    shown->rig.forms.dictionaryEditor = nullptr;

    EXPECT_EQ(standing.question, "Save changes to Names.dic ?") << "no question, or answered for the person";
    EXPECT_EQ(standing.margin, kMargin) << "saved before the question";
    EXPECT_EQ(standing.position, int64_t(TopPosition()));
    EXPECT_TRUE(standing.windowShown);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !main().isVisible(); }, 10000)) << "the answer ended nothing";
    EXPECT_NE(testsupport::ReadText(folder / "Names.dic").find(std::string("b\0=\0B\0", 6)), std::string::npos)
        << "the person's Yes wrote the dictionary";
    EXPECT_FALSE(fs::exists(Temporary()));
}

}  // namespace
