#include "platform/forms/form.h"
#include "platform/forms/qt_ui_thread.h"
#include "tests/support/qt_environment.h"

#include "common/timer.h"
#include "platform/thread_messages.h"
#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

TEST(FormTexts, ActiveLanguageFallsBackToEnglish) {
    platform::FormTexts texts;
    texts.Set(platform::kEnglish, "TextCaption", u"Progress");
    texts.Set(platform::kRussian, "TextCaption", u"Прогресс");
    texts.Set(platform::kEnglish, "Export", u"Export");
    texts.Set(platform::kGerman, "OnlyGerman", u"Nur Deutsch");
    texts.Set(7, "Export", u"no such language");
    struct Case {
        int language;
        const char* key;
        std::u16string expected;
    };
    const Case cases[] = {
        {platform::kEnglish, "TextCaption", u"Progress"},
        {platform::kRussian, "TextCaption", u"Прогресс"},
        {platform::kGerman, "TextCaption", u"Progress"},
        {platform::kRussian, "Export", u"Export"},
        {platform::kGerman, "OnlyGerman", u"Nur Deutsch"},
        {platform::kFrench, "OnlyGerman", u""},
        {platform::kEnglish, "Missing", u""},
        {0, "TextCaption", u"Progress"},
    };
    for (const Case& c : cases) {
        platform::SetActiveLanguage(c.language);
        EXPECT_EQ(texts.GetText(c.key), c.expected) << c.language << " " << c.key;
    }
    platform::SetActiveLanguage(platform::kEnglish);
}

TEST(Form, TranslatedCaptionBecomesTheTitle) {
    platform::Form form;
    form.Texts().Set(platform::kEnglish, "TextCaption", u"Bookmarks");
    form.Texts().Set(platform::kRussian, "TextCaption", u"Закладки");
    platform::SetActiveLanguage(platform::kRussian);
    form.ApplyCaption();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Закладки"));
    EXPECT_EQ(form.Caption(), u"Закладки");
    platform::SetActiveLanguage(platform::kEnglish);
    form.ApplyCaption();
    EXPECT_EQ(form.windowTitle(), "Bookmarks");
}

class MessageForm : public platform::Form {
public:
    unsigned message = 0;
    intptr_t w = 0, l = 0;
    int count = 0;
    bool onUiThread = false;

protected:
    void OnMessage(unsigned m, intptr_t wParam, intptr_t lParam) override {
        message = m, w = wParam, l = lParam;
        ++count;
        onUiThread = platform::IsUiThread();
    }
};

TEST(Form, PrivateMessagePostedFromAWorkerIsHandledOnTheUiThread) {
    MessageForm form;
    std::thread worker([&] { form.PostMessage(0x9008, 7, -1); });
    worker.join();
    EXPECT_EQ(form.count, 0) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(form.count, 1);
    EXPECT_EQ(form.message, 0x9008u);
    EXPECT_EQ(form.w, 7);
    EXPECT_EQ(form.l, -1);
    EXPECT_TRUE(form.onUiThread);
}

TEST(Form, ModalResultEndsTheModalLoopAndClosingCancels) {
    platform::Form form;
    QTimer::singleShot(0, &form, [&] { form.SetModalResult(platform::ModalResult::Ok); });
    EXPECT_EQ(form.ShowModal(), platform::ModalResult::Ok);
    EXPECT_FALSE(form.isVisible());

    QTimer::singleShot(0, &form, [&] { form.close(); });
    EXPECT_EQ(form.ShowModal(), platform::ModalResult::Cancel);
    EXPECT_EQ(form.GetModalResult(), platform::ModalResult::Cancel);
}

TEST(Form, StayOnTopStyleSurvivesOnAShownForm) {
    platform::Form form;
    form.show();
    form.SetFormStyle(platform::FormStyle::StayOnTop);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
    form.SetFormStyle(platform::FormStyle::Normal);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
}

void AddOne(void* p) {
    ++*static_cast<std::atomic<int>*>(p);
}

TEST(QtUiThread, SynchronizeRunsInsideQtsLoop) {
    std::atomic<int> count{0};
    QEventLoop loop;
    std::thread worker([&] {
        platform::Synchronize(&AddOne, &count);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_EQ(count, 1);
}

void CountMessage(void* count, const platform::ThreadMessage&) {
    ++*static_cast<std::atomic<int>*>(count);
}

// Messages posted to the user-interface thread run from Qt's loop, and a wait for them waits
// in Qt's loop.
TEST(QtUiThread, PostedMessagesRunInsideQtsLoop) {
    std::atomic<int> count{0};
    const platform::ThreadQueueRef queue = platform::CurrentThreadQueue();
    platform::ThreadMessage m;
    m.handler = &CountMessage;
    m.target = &count;
    QEventLoop loop;
    std::thread worker([&] {
        platform::PostThreadMessage(queue, m);
        while (count == 0)
            std::this_thread::yield();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_EQ(count, 1);

    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        platform::PostThreadMessage(queue, m);
    });
    while (count < 2) {
        platform::WaitForPendingMessages(-1);
        platform::ProcessPendingMessages();
    }
    late.join();
    const auto start = std::chrono::steady_clock::now();
    platform::WaitForPendingMessages(40);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35)) << "the time-out ends it";
}

TEST(QtUiThread, TimerTicksThroughQtsLoopAndStops) {
    std::atomic<int> ticks{0};
    QivTimer timer(2, &AddOne, &ticks);
    timer.SetRate(200);
    timer.Enabled = true;
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(ticks, 5);
    timer.Stop();
    EXPECT_FALSE(timer.Running);
}

}  // namespace
