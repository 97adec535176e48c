#include "main_window_rig.h"
#include "tests/support/book_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <thread>

namespace {

using apptest::ShownMainWindow;

// Minimised or deactivated while the text scrolls: whether scrolling stops, by the focus watch,
// the scroll mode (2 and 3 draw through DirectX) and the reading mode (3 reads aloud).
TEST(AppEvents, FocusLossStopsScrollingWhereTheSettingsSay) {
    struct Case {
        bool watchFocus;
        uint8_t scrollMode;
        uint8_t readingMode;
        bool stops;
    };
    const Case cases[] = {
        {false, 0, 0, false}, {false, 1, 0, false}, {false, 2, 0, true},  {false, 3, 0, true},
        {true, 0, 0, true},   {true, 1, 0, true},   {true, 2, 0, true},   {true, 3, 0, true},
        {true, 0, 3, false},  {true, 2, 3, false},  {false, 3, 3, false},
    };
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    for (const bool minimise : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (minimise ? "minimise" : "deactivate") << " watch " << c.watchFocus
                                            << " scroll mode " << int(c.scrollMode) << " reading mode "
                                            << int(c.readingMode));
            main.options.StopOnFocusLoss = c.watchFocus;
            main.options.ScrollMode = c.scrollMode;
            // Started as text scrolling; reading aloud runs under the same flag.
            main.engine.readingMode = QivRenderParag::kScrollMode;
            main.view->frameLoop().PopMenuScrollChange1Click();
            ASSERT_TRUE(main.options.Scrolling);
            main.engine.readingMode = c.readingMode;
            if (minimise)
                main.AppMinimize();
            else
                main.AppDeactivate();
            EXPECT_EQ(main.options.Scrolling == 0, c.stops);
            main.engine.readingMode = QivRenderParag::kScrollMode;
            if (main.options.Scrolling)
                main.view->frameLoop().PopMenuScrollChange1Click();
        }
    }
}

// Moving text asks for the higher priority while it runs and gives it back when it stops. A user
// without the privilege keeps the start value, so only root sees the raise.
TEST(AppEvents, ScrollingRaisesTheWindowThreadsPriority) {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    const int start = getpriority(PRIO_PROCESS, 0);
    main.engine.readingMode = QivRenderParag::kScrollMode;
    main.view->frameLoop().PopMenuScrollChange1Click();
    ASSERT_TRUE(main.options.Scrolling);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), geteuid() == 0 ? -10 : start);
    main.view->frameLoop().PopMenuScrollChange1Click();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), start);
}

// The window's title names the open book's author and title, each when it has one, and goes back
// to the bare caption when the book is closed.
TEST(MainWindowTitle, FollowsTheOpenBook) {
    struct Case {
        const char16_t* author;
        const char16_t* title;
        const char16_t* shown;
    };
    const Case cases[] = {
        {u"", u"", u""},
        {u"Jane Austen", u"", u" / Jane Austen"},
        {u"", u"Emma", u" / Emma"},
        {u"Jane Austen", u"Emma", u" / Jane Austen / Emma"},
        {u"Лев Толстой", u"Война и мир", u" / Лев Толстой / Война и мир"},
    };
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    const QString bare = QString::fromStdU16String(MainWindowCaption());
    EXPECT_EQ(main.windowTitle(), bare);
    for (const Case& c : cases) {
        bookfiles::OneBook book;
        book.book.authors = QivWideString(std::u16string_view(c.author));
        book.book.title = QivWideString(std::u16string_view(c.title));
        ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
        EXPECT_EQ(main.windowTitle(), bare + QString::fromStdU16String(c.shown));
        main.reader->CloseBook();
        EXPECT_EQ(main.windowTitle(), bare);
    }
}

// Activating the main window closes the library window that its button showed.
TEST(AppEvents, ActivatingTheMainWindowClosesTheLibraryWindow) {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    main.chrome().ShowLibrary();
    ASSERT_TRUE(shown.library.shown);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(shown.library.shown) << "another window's activation leaves it";
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.library.shown; }, 2000)) << "closed at the next tick";
    EXPECT_FALSE(main.chrome().IsLibraryShown()) << "the button is up";
}

// Closed while the text scrolls (the timer thread ticking) and with a task of the worker and one
// for this thread still queued: the window goes without touching what it freed (the sanitizers
// watch), and once a close was accepted, a second one is refused.
TEST(MainWindowEnd, ClosedAndDestroyedWhileTickingWithTasksQueued) {
    NoSaveFlag = false;
    auto shown = std::make_unique<ShownMainWindow>();
    TAA_Main& main = *shown->main;
    main.view->frameLoop().PopMenuScrollChange1Click();
    ASSERT_TRUE(main.options.Scrolling);
    static std::atomic<int> ran{0};
    const auto work = [](void*, QivMultiThreadTask*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++ran;
    };
    main.pool.SubmitTask(main.pool.NewTask(nullptr, main.workerGroup, work, nullptr));
    main.pool.SubmitTask(main.pool.NewTask(nullptr, main.mainThreadGroup, work, nullptr));
    EXPECT_TRUE(main.FormCloseQuery());
    EXPECT_TRUE(shown->library.shutdown);
    EXPECT_FALSE(main.FormCloseQuery()) << "a second close";
    shown.reset();
    NoSaveFlag = true;
}

}  // namespace
