/*
 * Checks a form base class, its table of translated texts, and the way calls, messages and timers
 * from other threads reach Qt's event loop. The form checks build real widgets and read sizes,
 * positions and results after showing them. Where a call blocks in a loop, such as ShowModal() or
 * QEventLoop::exec(), the action that ends it is set up beforehand, by a zero-delay timer or a
 * worker thread. The active language and the main form are state shared by the whole process, so a
 * test that changes either puts it back before it ends.
 */
#include "platform/forms/form.h"
#include "platform/forms/qt_ui_thread.h"
#include "tests/support/qt_environment.h"

#include "common/threads/timer.h"
#include "platform/thread_messages.h"
#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// The initializer registers the environment before main() runs, so its set-up precedes the first
// test. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

TEST(FormTexts, ActiveLanguageFallsBackToEnglish) {
    platform::FormTexts texts;
    texts.Set(platform::kEnglish, "TextCaption", u"Progress");
    texts.Set(platform::kRussian, "TextCaption", u"Прогресс");
    texts.Set(platform::kEnglish, "Export", u"Export");
    texts.Set(platform::kGerman, "OnlyGerman", u"Nur Deutsch");
    // A language number outside the table is dropped: HasText() below finds nothing under 7, and
    // the English "Export" stays as it was.
    texts.Set(7, "Export", u"no such language");
    struct Case {
        int language;
        const char* key;
        std::u16string expected;
    };
    // Lookup tries the active language, then English, then gives an empty string. German
    // "TextCaption" has no German text and gives "Progress"; French "OnlyGerman" has neither
    // French nor English text and gives an empty string, not the German one.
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
    // A fallback is no text of the language's own.
    EXPECT_TRUE(texts.HasText("TextCaption", platform::kRussian));
    EXPECT_FALSE(texts.HasText("Export", platform::kRussian));
    EXPECT_FALSE(texts.HasText("Export", 7));
    // Each key is listed once and in sorted order, even when it has texts in two languages or,
    // like "OnlyGerman", none in English.
    EXPECT_EQ(texts.Keys(), (std::vector<std::string>{"Export", "OnlyGerman", "TextCaption"}));
}

TEST(Form, TranslatedCaptionBecomesTheTitle) {
    platform::Form form;
    form.Texts().Set(platform::kEnglish, "TextCaption", u"Bookmarks");
    form.Texts().Set(platform::kRussian, "TextCaption", u"Закладки");
    platform::SetActiveLanguage(platform::kRussian);
    // ApplyCaption() takes "TextCaption" in the language active at the call and sets both the
    // window title and Caption(), so it is called again after each change of language.
    form.ApplyCaption();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Закладки"));
    EXPECT_EQ(form.Caption(), u"Закладки");
    platform::SetActiveLanguage(platform::kEnglish);
    form.ApplyCaption();
    EXPECT_EQ(form.windowTitle(), "Bookmarks");
}

// A word from outside the table shows in the active language when the table knows it, else as
// it is.
TEST(FormTexts, WordTextTakesTheTablesTextOfAKnownWord) {
    platform::FormTexts texts;
    // The row holds the key, the English text and the Russian text. The prefix and the word
    // together spell the key: "Gender." and "Male" give "Gender.Male", while "Gender.Neutral" is
    // not in the table and the word comes back unchanged.
    const platform::TextRow rows[] = {{"Gender.Male", u"Male", u"Мужской"}};
    texts.Set(rows);
    platform::SetActiveLanguage(platform::kRussian);
    EXPECT_EQ(texts.WordText("Gender.", u"Male"), u"Мужской");
    EXPECT_EQ(texts.WordText("Gender.", u"Neutral"), u"Neutral");
    // A word that is already translated spells no key either, so it passes through untouched.
    EXPECT_EQ(texts.WordText("Gender.", u"Мужской"), u"Мужской");
    platform::SetActiveLanguage(platform::kEnglish);
    EXPECT_EQ(texts.WordText("Gender.", u"Male"), u"Male");
}

// A window shows no larger than the screen's work area with a frame around it, at least as wide
// as a title bar needs for its caption, and never outside its minimum and maximum size; a window
// that sizes itself is left alone.
TEST(Form, ShowsWithinTheScreenAndWideEnoughForItsCaption) {
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QString caption = QStringLiteral("Сравнение основной библиотеки с внешней коллекцией");
    struct Case {
        const char* what;
        QSize size, minimum, maximum;
        bool keepsOwnSize;
        QString caption;
        QSize expected;
    };
    // QWIDGETSIZE_MAX is Qt's default maximum, so this size means no upper limit.
    const QSize big(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // On an 800 by 600 work area the first row expects 792 by 566, the rest being left for the
    // frame. A minimum larger than the screen wins over that limit, and a fixed size of 100 by 100
    // wins over the width the caption needs.
    const Case cases[] = {
        {"larger than the screen", room * 2, {0, 0}, big, false, QStringLiteral("Big"), room - QSize(8, 34)},
        {"no smaller than its minimum", room * 2, room + QSize(10, 10), big, false, QStringLiteral("Big"),
         room + QSize(10, 10)},
        {"narrower than its caption", {100, 100}, {0, 0}, big, false, caption, {platform::CaptionRoom(caption), 100}},
        {"fixed", {100, 100}, {100, 100}, {100, 100}, false, caption, {100, 100}},
        {"sizes itself", room * 2, {0, 0}, big, true, caption, room * 2},
    };
    for (const Case& c : cases) {
        platform::Form form;
        // The limits come before resize() because QWidget::resize() keeps the size within the
        // limits in force at that moment.
        form.setMinimumSize(c.minimum);
        form.setMaximumSize(c.maximum);
        form.resize(c.size);
        form.SetKeepsOwnSize(c.keepsOwnSize);
        form.setWindowTitle(c.caption);
        form.show();
        // The size is read straight after show(), with no events processed between, so the fitting
        // must be finished when show() returns.
        EXPECT_EQ(form.size(), c.expected) << c.what;
    }
    // The caption row above takes its expected width from CaptionRoom() itself, so this checks
    // that function separately: it must leave more than 100 pixels beyond the text.
    EXPECT_GT(platform::CaptionRoom(caption), QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 100);
}

// Records the last message and how many arrived. Plain fields are enough, since the handler is
// expected on the same thread that reads them.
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
    // The join ends although this thread is processing no events, so PostMessage() must return
    // without waiting for the handler. The message is delivered only by processEvents() below.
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
    // ShowModal() blocks, so the answer is queued first and runs once the modal loop turns.
    // Setting a result other than None ends the loop and hides the form.
    QTimer::singleShot(0, &form, [&] { form.SetModalResult(platform::ModalResult::Ok); });
    EXPECT_EQ(form.ShowModal(), platform::ModalResult::Ok);
    EXPECT_FALSE(form.isVisible());

    // The same form is shown again after answering Ok; closing it must give Cancel, not the
    // earlier result.
    QTimer::singleShot(0, &form, [&] { form.close(); });
    EXPECT_EQ(form.ShowModal(), platform::ModalResult::Cancel);
    EXPECT_EQ(form.GetModalResult(), platform::ModalResult::Cancel);
}

// A dialog on the form base: OK is its default button and Cancel its cancel button; "Other"
// answers Retry. The key goes to the named control, as to the focused one.
struct KeyDialog {
    // The widgets already exist here, as member initializers run before the constructor body.
    // Adding them to the form's layout makes them children of the form, which deletes them, so the
    // raw pointers need no clean-up.
    KeyDialog() {
        auto* layout = new QVBoxLayout(&form);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(box), static_cast<QWidget*>(other),
                           static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
            layout->addWidget(w);
        QObject::connect(ok, &QPushButton::clicked, &form, [this] { form.SetModalResult(platform::ModalResult::Ok); });
        // Counting the clicks tells an Escape that went through the button from one the form
        // answered by itself, as both end in Cancel.
        QObject::connect(cancel, &QPushButton::clicked, &form, [this] {
            ++cancelClicks;
            form.SetModalResult(platform::ModalResult::Cancel);
        });
        QObject::connect(other, &QPushButton::clicked, &form,
                         [this] { form.SetModalResult(platform::ModalResult::Retry); });
        form.SetDefaultButton(ok);
        form.SetCancelButton(cancel);
    }
    platform::Form form;
    QLineEdit* edit = new QLineEdit;
    QCheckBox* box = new QCheckBox(QStringLiteral("Box"));
    QPushButton* other = new QPushButton(QStringLiteral("Other"));
    QPushButton* ok = new QPushButton(QStringLiteral("OK"));
    QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"));
    int cancelClicks = 0;
};

TEST(Form, ReturnPressesTheFocusedOrDefaultButtonAndEscapeTheCancelButton) {
    // Names the widget that receives the key; the loop below maps it to a member of KeyDialog.
    enum Target { Edit, Box, Other, Ok };
    struct Case {
        const char* what;
        Target target;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool okEnabled;
        bool withCancelButton;
        platform::ModalResult result;  // None: the key did not answer
    };
    using platform::ModalResult;
    // A focused push button answers Return before the default button does, hence Retry for
    // "Other", while the edit and the check box leave it to OK. The keypad modifier does not stop
    // Enter, but Ctrl does. A disabled OK answers nothing, and Escape cancels a modal form even
    // without a cancel button.
    const Case cases[] = {
        {"Return in the edit", Edit, Qt::Key_Return, Qt::NoModifier, true, true, ModalResult::Ok},
        {"keypad Enter in the edit", Edit, Qt::Key_Enter, Qt::KeypadModifier, true, true, ModalResult::Ok},
        {"Return on the check box", Box, Qt::Key_Return, Qt::NoModifier, true, true, ModalResult::Ok},
        {"Return on the focused OK", Ok, Qt::Key_Return, Qt::NoModifier, true, true, ModalResult::Ok},
        {"Return on another button", Other, Qt::Key_Return, Qt::NoModifier, true, true, ModalResult::Retry},
        {"Return with OK disabled", Edit, Qt::Key_Return, Qt::NoModifier, false, true, ModalResult::None},
        {"Ctrl+Return", Edit, Qt::Key_Return, Qt::ControlModifier, true, true, ModalResult::None},
        {"Escape in the edit", Edit, Qt::Key_Escape, Qt::NoModifier, true, true, ModalResult::Cancel},
        {"Escape on another button", Other, Qt::Key_Escape, Qt::NoModifier, true, true, ModalResult::Cancel},
        {"Escape without a cancel button", Edit, Qt::Key_Escape, Qt::NoModifier, true, false, ModalResult::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDialog d;
        d.ok->setEnabled(c.okEnabled);
        if (!c.withCancelButton)
            d.form.SetCancelButton(nullptr);
        QWidget* target = c.target == Edit ? static_cast<QWidget*>(d.edit)
                          : c.target == Box ? static_cast<QWidget*>(d.box)
                          : c.target == Other ? static_cast<QWidget*>(d.other)
                                              : static_cast<QWidget*>(d.ok);
        bool answered = true;
        // Runs inside ShowModal(), when the form is visible and can take the focus. The captured
        // locals are still alive, because ShowModal() returns before this pass of the loop ends.
        QTimer::singleShot(0, &d.form, [&] {
            target->setFocus();
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
            // sendEvent() returns after the key is handled, so the event can live on the stack and
            // the result can be read at once. Qt passes a key the target ignores on to its parent,
            // which is how it reaches the form.
            QCoreApplication::sendEvent(target, &press);
            // Still open: the key did not answer.
            if (d.form.GetModalResult() == ModalResult::None) {
                answered = false;
                // Without some result ShowModal() would never return. No row expects Ignore, and
                // the flag turns it back into None for the comparison.
                d.form.SetModalResult(ModalResult::Ignore);
            }
        });
        const ModalResult result = d.form.ShowModal();
        EXPECT_EQ(answered ? result : ModalResult::None, c.result);
        // With a cancel button Escape must click it exactly once; in the row without one the count
        // stays 0 although the result is Cancel.
        EXPECT_EQ(d.cancelClicks, c.result == ModalResult::Cancel && c.withCancelButton ? 1 : 0);
    }
}

// The same key and the same missing cancel button give Cancel under ShowModal() above; after a
// plain show() they must neither close the form nor set a result.
TEST(Form, EscapeLeavesAFormThatIsNotModalOpen) {
    KeyDialog d;
    d.form.SetCancelButton(nullptr);
    d.form.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(d.edit, &press);
    EXPECT_TRUE(d.form.isVisible());
    EXPECT_EQ(d.form.GetModalResult(), platform::ModalResult::None);
}

TEST(Form, StayOnTopStyleSurvivesOnAShownForm) {
    platform::Form form;
    form.show();
    // Changing window flags in Qt hides a widget that is showing, so SetFormStyle() has to show it
    // again. That is why visibility is checked after switching the style on and again after
    // switching it off.
    form.SetFormStyle(platform::FormStyle::StayOnTop);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
    form.SetFormStyle(platform::FormStyle::Normal);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
}

// Each showing places the form (its frame) as its position says, whatever place it had; a form
// that does not fit lies wholly on the screen from its corner.
TEST(Form, PlacesItselfAtEachShowing) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    platform::Form main;
    // The main form is a shared pointer to a local object here, so the earlier one is kept and put
    // back before `main` is destroyed.
    platform::Form* const previousMain = platform::Form::MainForm();
    platform::Form::SetMainForm(&main);
    main.setGeometry(screen.x() + 10, screen.y() + 20, 400, 300);
    main.show();
    platform::Form owner;
    owner.setGeometry(screen.x() + 300, screen.y() + 200, 200, 100);
    owner.show();
    // The rectangle a row expects the form to be centred on, or kAsItStands for no centring.
    enum Around { kAsItStands, kScreen, kMain, kOwner };
    struct Case {
        const char* name;
        platform::FormPosition position;
        bool owned;
        QSize size;
        Around around;
    };
    // With the screen at 0,0 and no frames, the owner's centre puts a 100 by 50 form at 300 + (200
    // - 100) / 2 = 350 and 200 + (100 - 50) / 2 = 225. The last row works out to 10 + (400 - 600)
    // / 2 = -90 and 20 + (300 - 500) / 2 = -80, and both are moved to 0.
    const Case cases[] = {
        {"as designed", platform::FormPosition::Designed, false, {100, 50}, kAsItStands},
        {"screen centre", platform::FormPosition::ScreenCenter, true, {100, 50}, kScreen},
        {"main form's centre", platform::FormPosition::MainFormCenter, true, {100, 50}, kMain},
        {"owner's centre", platform::FormPosition::OwnerFormCenter, true, {100, 50}, kOwner},
        {"no owner: the main form's centre", platform::FormPosition::OwnerFormCenter, false, {100, 50}, kMain},
        {"larger than the main form, kept on the screen", platform::FormPosition::MainFormCenter, false, {600, 500},
         kMain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Form form(c.owned ? &owner : nullptr);
        form.SetPosition(c.position);
        for (int showing = 0; showing < 2; ++showing) {
            // The form is moved away before each showing, so the second pass succeeds only if
            // show() places it afresh. The hide() at the end makes the next show() a real showing.
            form.setGeometry(screen.x() + 1, screen.y() + 2, c.size.width(), c.size.height());
            form.show();
            const QRect frame = form.frameGeometry();
            if (c.around == kAsItStands) {
                EXPECT_EQ(form.geometry().topLeft(), QPoint(screen.x() + 1, screen.y() + 2)) << "showing " << showing;
            } else {
                const QRect area = c.around == kScreen ? screen : (c.around == kMain ? main : owner).frameGeometry();
                QPoint at = area.topLeft() + QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
                // QRect::right() is the last pixel inside, hence the + 1: on a screen 800 wide
                // from 0, a frame 600 wide may start at 799 + 1 - 600 = 200 at most. std::clamp
                // needs its lower bound no greater than its upper one, so the test forms must fit
                // the screen.
                at.setX(std::clamp(at.x(), screen.left(), screen.right() + 1 - frame.width()));
                at.setY(std::clamp(at.y(), screen.top(), screen.bottom() + 1 - frame.height()));
                EXPECT_EQ(frame.topLeft(), at) << "showing " << showing;
            }
            form.hide();
        }
    }
    // Reached even when a check above fails, because EXPECT macros do not leave the test.
    platform::Form::SetMainForm(previousMain);
}

// The callback for both Synchronize() and the timer; its argument must point to a std::atomic<int>
// that outlives the calls.
void AddOne(void* p) {
    ++*static_cast<std::atomic<int>*>(p);
}

TEST(QtUiThread, SynchronizeRunsInsideQtsLoop) {
    std::atomic<int> count{0};
    QEventLoop loop;
    std::thread worker([&] {
        platform::Synchronize(&AddOne, &count);
        // The quit is posted to the loop's own thread after Synchronize() returns. Being queued,
        // it is not lost if the worker gets there before exec() starts.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Ends the loop after ten seconds if the worker's quit never comes.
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
    // Taken on the test's thread, because the same call inside the worker would name the worker's
    // queue.
    const platform::ThreadQueueRef queue = platform::CurrentThreadQueue();
    platform::ThreadMessage m;
    m.handler = &CountMessage;
    m.target = &count;
    QEventLoop loop;
    std::thread worker([&] {
        platform::PostThreadMessage(queue, m);
        // Posting does not wait for the handler, so the worker holds back the quit until the count
        // shows that the message has run in the loop.
        while (count == 0)
            std::this_thread::yield();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_EQ(count, 1);

    // The second message is delayed so that the wait below normally begins with nothing pending
    // and has to be woken by it.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        platform::PostThreadMessage(queue, m);
    });
    // A wait may end for some other event, so the count decides when to stop, not the first
    // return.
    while (count < 2) {
        platform::WaitForPendingMessages(-1);
        platform::ProcessPendingMessages();
    }
    late.join();
    // Both posting threads have finished and their messages are handled, so only the time limit
    // should end this wait. The check allows 5 ms for a timer that fires slightly early.
    const auto start = std::chrono::steady_clock::now();
    platform::WaitForPendingMessages(40);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35)) << "the time-out ends it";
}

TEST(QtUiThread, TimerTicksThroughQtsLoopAndStops) {
    std::atomic<int> ticks{0};
    // `ticks` is declared before the timer and so destroyed after it, which keeps the callback's
    // target valid for the timer's whole life.
    QivTimer timer(2, &AddOne, &ticks);
    timer.SetRate(200);
    timer.Enabled = true;
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    // Only a low minimum is required, as the number of ticks in 200 ms depends on how busy the
    // machine is.
    EXPECT_GE(ticks, 5);
    timer.Stop();
    EXPECT_FALSE(timer.Running);
}

}  // namespace
