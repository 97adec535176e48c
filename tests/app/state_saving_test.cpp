// The reading place and the settings of the main window with a real book, after the start-up:
// a page turned and a margin changed reach the book file and "Global.cfg" a few seconds later,
// without a close, and once; a termination request (SIGTERM, SIGHUP) closes the window as Exit
// does, also over a modal box, with both saved and the temporary folder removed.

#include "app/config_ids.h"
#include "app/main_form.h"
#include "app/program_state.h"
#include "book/reading_state.h"
#include "common/containers/option_container.h"
#include "common/containers/option_file.h"
#include "imported_book_window.h"
#include "platform/files.h"
#include "platform/forms/message_box.h"
#include "tests/support/book_files.h"
#include "tests/support/event_wait.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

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
};

TEST_F(StateSaving, APageTurnAndAMarginAreSavedSecondsLaterAndOnce) {
    TurnAPageAndChangeTheMargin();
    EXPECT_EQ(SavedMargin(), -1) << "not at once";
    EXPECT_EQ(SavedPosition(), 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return SavedMargin() == kMargin; }, 10000)) << "no save within seconds";
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(SavedPosition(), int64_t(TopPosition()));
    EXPECT_TRUE(main().isVisible()) << "saved without a close";

    // Nothing changes: nothing is written, however long the window stands.
    int changes = 0;
    platform::SetFileOperationRecorder([](void* count, const platform::FileOperation&) { ++*static_cast<int*>(count); },
                                       &changes);
    QElapsedTimer idle;
    idle.start();
    testsupport::WaitFor([&] { return idle.elapsed() > kIdleMs; }, 2 * kIdleMs);
    platform::SetFileOperationRecorder(nullptr, nullptr);
    EXPECT_EQ(changes, 0);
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
    } else {
        raise(signal);
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return !main().isVisible(); }, 10000)) << "the window stayed";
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

}  // namespace
