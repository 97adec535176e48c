#pragma once
// The main window's clock timer: each tick hides the cursor after the mouse stood still and
// shows it when it moves, repeats the gauge button held, repaints the tool bar's boxes, then runs
// the alarm clock and the battery alarm. Beside it the teleprompter page's groups and the
// teleprompter's picture, drawn by the reading view.

#include "app/main_clock.h"
#include "platform/speech/sound_player.h"
#include "view/page_time.h"

#include <QPoint>

#include <memory>

class MainChrome;
class MainConfiguration;
class QTimer;
class QWidget;
class QivOptions;
class ReadingView;
class TAA_TelePrompter;

class MainClockTimer {
public:
    // window is the main window (the cursor is tracked only while it shows, and the clock's
    // boxes are its); ticker is its 200 ms timer; panel holds the Alarm page; text gives the
    // window's texts by key.
    MainClockTimer(QWidget& window, QTimer& ticker, QWidget& panel, QivOptions& options, MainChrome& chrome,
                   ReadingView& view, MainConfiguration& configuration,
                   std::function<std::u16string(const char* key)> text);
    MainClockTimer(const MainClockTimer&) = delete;
    MainClockTimer& operator=(const MainClockTimer&) = delete;

    // The alarm sound's player, and what the clock reads of the world (tests replace it).
    platform::SoundPlayer alarmSound;
    ClockServices clockServices;
    // The Alarm page and the alarms.
    std::unique_ptr<MainClock> alarmClock;
    QPoint lastCursorPos;
    bool cursorShown = true;
    int lastBatteryPercent = -1;
    PageStopwatch idleStopwatch;  // since the mouse last moved

    // One tick of the timer: the cursor hidden after the mouse stood still (not while the
    // library window shows) and shown when it moves, the gauge's repeat, the tool bar's boxes,
    // then the alarm clock and the battery alarm.
    void TimerTimeTimer();
    // The last step of the start-up: the ticks start, the mouse counts as still from here and
    // the damaged configuration files set aside are told of.
    void StartClockTimer();
    // No sound outlives the window, and the cursor is the system's again.
    void Release();

private:
    // Step 1 of the tick, at the cursor's screen position p.
    void TrackCursor(const QPoint& p);

    QWidget& window_;
    QTimer& ticker_;
    QivOptions& options_;
    MainChrome& chrome_;
    ReadingView& view_;
    MainConfiguration& configuration_;
};

// The teleprompter page's two monitor groups, and the teleprompter's picture.
class MainTeleprompter {
public:
    // panel holds the page's groups.
    MainTeleprompter(QWidget& panel, QivOptions& options, ReadingView& view);
    MainTeleprompter(const MainTeleprompter&) = delete;
    MainTeleprompter& operator=(const MainTeleprompter&) = delete;

    // The groups store their item unless the refresh guard is up.
    void RadioGroupTeleAClick();
    void RadioGroupTeleBClick();
    // The teleprompter's paint closure: the reading view's drawing into its picture; part is
    // this part.
    static void PaintTeleprompter(void* part, TAA_TelePrompter& sender);

private:
    QWidget& panel_;
    QivOptions& options_;
    ReadingView& view_;
};
