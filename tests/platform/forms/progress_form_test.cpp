#include "platform/forms/progress_form.h"

#include "common/threads/progress.h"
#include "common/threads/timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QProgressBar>

#include <cmath>

namespace {

struct FakeClock {
    int64_t now = 0;
    QivCounterSource source{[](void* p) { return static_cast<FakeClock*>(p)->now; }, this};
};

// Counts the paints of one widget and the window's trips to the front.
class EventCounter : public QObject {
public:
    int paints = 0;
    int raises = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        if (e->type() == QEvent::ZOrderChange)
            ++raises;
        return false;
    }
};

class ProgressWindowTest : public testing::Test {
protected:
    void SetUp() override {
        CalibrateTimer();
        savedFrequency = CounterFrequency;
        CounterFrequency = 1000000000;
        SetCounterSource(&clock.source);
        mainForm.setGeometry(300, 200, 400, 300);
        mainForm.show();
        platform::Form::SetMainForm(&mainForm);
        SetProgressWindow(&progress);  // both stopwatches start at 0
        progress.ProgressBar1->installEventFilter(&bar);
        progress.installEventFilter(&window);
    }
    void TearDown() override {
        SetProgressWindow(nullptr);
        platform::Form::SetMainForm(nullptr);
        SetCounterSource(nullptr);
        CounterFrequency = savedFrequency;
    }
    // Lets the window settle, then counts from zero.
    void Settle() {
        QCoreApplication::processEvents();
        bar.paints = window.raises = 0;
    }
    static int64_t Ms(double ms) { return int64_t(ms * 1000000); }

    int64_t savedFrequency = 0;
    FakeClock clock;
    platform::Form mainForm;
    TAA_Progress progress;
    EventCounter bar, window;
};

TEST_F(ProgressWindowTest, TenThousandStepsInFiftyMillisecondsPaintAtMostOnce) {
    QivProgress p(&mainForm, 10000, u"Saving");
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.Caption(), u"Saving");
    EXPECT_EQ(progress.Maximum(), 10000);
    Settle();

    for (int i = 1; i <= 10000; ++i) {
        clock.now = Ms(i * 0.005);  // 0 .. 50 ms after the stopwatches started
        p.Step(i);
    }
    EXPECT_EQ(bar.paints, 0) << "the repaint stopwatch has not run 0.1 s";
    EXPECT_EQ(window.raises, 0);

    clock.now = Ms(150);  // the stopwatch has run 0.15 s: the first step repaints
    for (int i = 1; i <= 10000; ++i) {
        clock.now = Ms(150 + i * 0.005);
        p.Step(i);
    }
    EXPECT_EQ(bar.paints, 1);
    EXPECT_EQ(window.raises, 0) << "less than a second has passed";
    EXPECT_EQ(progress.Position(), 10000);
    EXPECT_EQ(progress.ProgressBar1->value(), 1) << "the bar shows the position of its last paint";
}

TEST_F(ProgressWindowTest, AtMostTenRepaintsAndOneTripToTheFrontPerSecond) {
    QivProgress p(&mainForm, 5000, u"Scanning");
    Settle();
    for (int i = 1; i <= 5000; ++i) {
        clock.now = Ms(i * 0.2);  // one step every 0.2 ms for one second
        p.Step(i);
    }
    EXPECT_GE(bar.paints, 9);
    EXPECT_LE(bar.paints, 10);
    EXPECT_EQ(window.raises, 0) << "exactly 1 s has passed, not more";
    clock.now = Ms(1000.5);
    p.Step(5000);
    EXPECT_EQ(window.raises, 1);
}

struct AreaLog {
    int calls = 0;
    int width = 0, height = 0;
    int state = 0;  // what the caller would show now
    int shown = 0;  // what the last paint showed
};

void PaintArea(void* data, platform::ProgressArea& area, int width, int height) {
    auto* log = static_cast<AreaLog*>(data);
    ++log->calls;
    log->width = width, log->height = height;
    log->shown = log->state;
    area.painter.drawText(0, height, "File - ");
}

TEST_F(ProgressWindowTest, PaintedVariantShowsTheCallersAreaAtMost25TimesASecondAndItsLastState) {
    // One step a millisecond: the area is painted when more than 40 ms have passed since its
    // last paint, and once more as the window closes when the last step was not painted.
    struct Case {
        int steps;
        int paints;
    };
    AreaLog log;
    for (const Case c : {Case{1, 1}, Case{40, 1}, Case{41, 1}, Case{100, 3}, Case{123, 3}}) {
        SCOPED_TRACE(c.steps);
        log = AreaLog{};
        clock.now = 0;
        {
            QivProgress p = QivProgress::QivProgressPainted(&mainForm, 1000, &PaintArea, &log, 30, u"Export");
            EXPECT_EQ(progress.height(), 46);
            EXPECT_TRUE(progress.PaintBox1->isVisible());
            EXPECT_EQ(progress.PaintBox1->geometry(), QRect(8, 8, 256, 30));
            EXPECT_EQ(progress.ProgressBar1->y(), 46) << "the bar is below the client area";
            QCoreApplication::processEvents();
            log.calls = 0;
            for (int i = 1; i <= c.steps; ++i) {
                clock.now = Ms(i);
                log.state = i;
                p.Step(i);
            }
        }
        EXPECT_EQ(log.calls, c.paints);
        EXPECT_EQ(log.shown, c.steps) << "the last state is shown";
        EXPECT_EQ(log.width, 256);
        EXPECT_EQ(log.height, 30);
        EXPECT_FALSE(progress.isVisible()) << "the destructor hides the window";
    }

    log.calls = 0;
    QivProgress plain(&mainForm, 100, u"Saving");
    EXPECT_EQ(progress.height(), 31);
    EXPECT_FALSE(progress.PaintBox1->isVisible());
    EXPECT_EQ(progress.ProgressBar1->y(), 8);
    clock.now = Ms(1000);
    plain.Step(1);
    EXPECT_EQ(log.calls, 0);
}

// A job about to hold the thread shows the step the throttle held back, at once and once.
TEST_F(ProgressWindowTest, PaintPendingShowsAStepHeldBack) {
    AreaLog log;
    clock.now = 0;
    QivProgress p = QivProgress::QivProgressPainted(&mainForm, 10, &PaintArea, &log, 30, u"Repacking");
    QCoreApplication::processEvents();
    log.calls = 0;
    p.PaintPending();
    EXPECT_EQ(log.calls, 0) << "nothing held back";
    clock.now = Ms(5);
    log.state = 1;
    p.Step(1);
    EXPECT_EQ(log.calls, 0) << "5 ms after the window opened";
    p.PaintPending();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.shown, 1);
    p.PaintPending();
    EXPECT_EQ(log.calls, 1);
}

TEST_F(ProgressWindowTest, MaximumChangesBeforeThePosition) {
    QivProgress p(&mainForm, 100, u"Repacking");
    p.SetMax(150, 200);
    EXPECT_EQ(progress.Maximum(), 200);
    EXPECT_EQ(progress.Position(), 150) << "a position above the old maximum";
    p.Step(500);
    EXPECT_EQ(progress.Position(), 200) << "held at the maximum";
}

TEST_F(ProgressWindowTest, CentredOnTheMainWindowAlsoWhenItIsSmaller) {
    // The window's outer size counts, as the frame adds to it once the window has been shown.
    { QivProgress first(&mainForm, 10, u"Find"); }
    const QSize outer = progress.frameGeometry().size();
    const QSize sizes[] = {{400, 301}, {outer.width() - 173, outer.height() - 15}, {101, 20}};
    for (const QSize& size : sizes) {
        mainForm.setGeometry(QRect(QPoint(50, 40), size));
        QCoreApplication::processEvents();
        QivProgress p(&mainForm, 10, u"Find");
        // Halves of negative differences round down: -173 / 2 gives -87, not -86.
        const int dx = int(std::floor((size.width() - outer.width()) / 2.0));
        const int dy = int(std::floor((size.height() - outer.height()) / 2.0));
        EXPECT_EQ(progress.pos(), mainForm.pos() + QPoint(dx, dy)) << size.width() << "x" << size.height();
    }
}

TEST_F(ProgressWindowTest, TakesTheOwnersFormStyle) {
    {
        QivProgress p(&mainForm, 10, u"Saving");
        EXPECT_FALSE(progress.windowFlags() & Qt::WindowStaysOnTopHint);
    }
    mainForm.SetFormStyle(platform::FormStyle::StayOnTop);
    QivProgress p(&mainForm, 10, u"Saving");
    EXPECT_TRUE(progress.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(progress.isVisible());
}

// With the program's progress window taken away, a progress shows nothing and steps reach no
// window: the one that was set keeps its state, and no other window opens.
class ProgressWithoutWindow : public ProgressWindowTest {};

TEST_F(ProgressWithoutWindow, StepsDoNothing) {
    SetProgressWindow(nullptr);
    const std::u16string caption = progress.Caption();
    const int maximum = progress.Maximum();
    const qsizetype windows = QApplication::topLevelWidgets().size();
    for (platform::Form* owner : {static_cast<platform::Form*>(nullptr), static_cast<platform::Form*>(&mainForm)}) {
        QivProgress p(owner, 10, u"Saving");
        p.Step(5);
        p.SetMax(5, 20);
        QCoreApplication::processEvents();
        EXPECT_FALSE(progress.isVisible());
        EXPECT_EQ(progress.Caption(), caption);
        EXPECT_EQ(progress.Maximum(), maximum);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    }
}

}  // namespace
