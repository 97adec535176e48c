/*
 * Drives the periodic work of the main window and connects the teleprompter page to the options. A
 * tick reads the cursor's position once; TrackCursor compares it with lastCursorPos and the idle
 * stopwatch and flips cursorShown, taking the tool bar along, before the mouse part, the tool bar
 * and the alarm clock get their turn. StartClockTimer sets the ticks going and Release gives the
 * cursor back at the end. The two teleprompter groups write their choice into the options, and the
 * paint function hands the picture to the reading view.
 */
#include "app/main_timer.h"

#include "app/main_chrome.h"
#include "app/main_configuration.h"
#include "options/option_controls.h"
#include "app/teleprompter_form.h"
#include "book/options.h"
#include "common/threads/timer.h"
#include "view/reading_view.h"

#include <QCursor>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Without automatic scrolling the cursor hides after the mouse stood still this long, while the
// text scrolls sooner (seconds).
constexpr long double kIdleHideSeconds = 15.0L;
constexpr long double kScrollingHideSeconds = 3.0L;

}  // namespace

MainClockTimer::MainClockTimer(QWidget& window, QTimer& ticker, QWidget& panel, QivOptions& options, MainChrome& chrome,
                               ReadingView& view, MainConfiguration& configuration,
                               std::function<std::u16string(const char* key)> text)
    : lastCursorPos(QCursor::pos()), window_(window), ticker_(ticker), options_(options), chrome_(chrome), view_(view),
      configuration_(configuration) {
    // The services come first because MainClock receives them in its constructor.
    clockServices = SystemClockServices(window, alarmSound);
    alarmClock = std::make_unique<MainClock>(panel, options, chrome.gauges().glyphs, clockServices, std::move(text),
                                             [this] { view_.frameLoop().PopMenuScrollChange1Click(); },
                                             lastBatteryPercent);
}

void MainClockTimer::TimerTimeTimer() {
    const QPoint p = clockServices.cursorPos();
    // While the window is hidden the tracking state stays as it was, so a move made meanwhile is
    // noticed at the first tick after it shows again.
    if (window_.isVisible())
        TrackCursor(p);
    ViewMouse& mouse = view_.mouse();
    // Holding the button on the gauge counts as moving the mouse.
    if (options_.Scrolling && mouse.gaugeSignsShown && mouse.gaugeButtonHeld)
        RestartStopwatch(idleStopwatch);
    mouse.TimerTimeTimer();
    chrome_.PaintToolBarBoxes();
    alarmClock->AlarmTick(chrome_.ToolButton3->isChecked());
}

void MainClockTimer::TrackCursor(const QPoint& p) {
    const bool moved = p != lastCursorPos;
    if (cursorShown && moved) {
        RestartStopwatch(idleStopwatch);
        lastCursorPos = p;
    } else if (cursorShown && !chrome_.IsLibraryShown()) {
        idleStopwatch.current = ReadCounter();
        // With text scrolling and the last move 3.2 seconds ago the cursor hides at this tick;
        // without scrolling it stays until more than 15 seconds have passed.
        const long double still = (idleStopwatch.current - idleStopwatch.start) * idleStopwatch.secondsPerTick;
        if (still > kIdleHideSeconds || (options_.Scrolling && still > kScrollingHideSeconds)) {
            cursorShown = false;
            clockServices.hideCursor(true);
            if (options_.HideToolBar != 0)
                chrome_.ShowToolBar(false);
        }
    } else if (!cursorShown && moved) {
        cursorShown = true;
        clockServices.hideCursor(false);
        // The way back asks ToolBarHidden, not the HideToolBar option that the hiding asked.
        if (options_.ToolBarHidden == 0)
            chrome_.ShowToolBar(true);
        RestartStopwatch(idleStopwatch);
        lastCursorPos = p;
    }
}

void MainClockTimer::StartClockTimer() {
    // Its ticks also keep the message hook turning while nothing else happens; the mouse counts
    // as still from here.
    RestartStopwatch(idleStopwatch);
    ticker_.start();
    // The last step of the start-up: the window and the book are shown by now.
    configuration_.ReportSetAsideFiles();
}

void MainClockTimer::Release() {
    alarmSound.Stop();
    // A cursor hidden by an earlier tick would otherwise stay hidden after the window; hideCursor
    // is tested because it may be unset.
    if (!cursorShown && clockServices.hideCursor)
        clockServices.hideCursor(false);
}

MainTeleprompter::MainTeleprompter(QWidget& panel, QivOptions& options, ReadingView& view)
    : panel_(panel), options_(options), view_(view) {
    // The groups are found by object name and used at once, so the panel must already hold both.
    // The connections end with the panel, but they call through this object, which must live as
    // long as its buttons can be clicked.
    for (const auto& [name, click] : {std::pair{"RadioGroupTeleA", &MainTeleprompter::RadioGroupTeleAClick},
                                      std::pair{"RadioGroupTeleB", &MainTeleprompter::RadioGroupTeleBClick}})
        for (QRadioButton* item : panel.findChild<QGroupBox*>(QString::fromLatin1(name))->findChildren<QRadioButton*>())
            QObject::connect(item, &QRadioButton::clicked, &panel, [this, click = click] { (this->*click)(); });
}

void MainTeleprompter::RadioGroupTeleAClick() {
    if (options_.UpdatingControls != 0)
        return;
    // The guard is up during the setter, so a button change it causes does not come back into
    // either handler.
    options_.UpdatingControls = 1;
    options_.SetTeleMainMonitor(RadioGroupIndex(*panel_.findChild<QGroupBox*>(QStringLiteral("RadioGroupTeleA"))));
    options_.UpdatingControls = 0;
}

void MainTeleprompter::RadioGroupTeleBClick() {
    if (options_.UpdatingControls != 0)
        return;
    options_.UpdatingControls = 1;
    options_.SetTeleSecondMonitor(RadioGroupIndex(*panel_.findChild<QGroupBox*>(QStringLiteral("RadioGroupTeleB"))));
    options_.UpdatingControls = 0;
}

void MainTeleprompter::PaintTeleprompter(void* part, TAA_TelePrompter& sender) {
    // The pointer carries no type: whoever registers this function must pass a MainTeleprompter.
    auto* teleprompter = static_cast<MainTeleprompter*>(part);
    platform::Bitmap& picture = sender.Picture();
    teleprompter->view_.painters().PaintTelePrompter(picture, picture.Width(), picture.Height());
}
