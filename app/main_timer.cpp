// The main window's clock timer, its alarms and the teleprompter's closure and groups.

#include "app/main_form.h"

#include "options/option_controls.h"
#include "options/options_panel.h"
#include "app/program_forms.h"
#include "app/teleprompter_form.h"
#include "common/threads/timer.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Without automatic scrolling the cursor hides after the mouse stood still this long, while the
// text scrolls sooner (seconds).
constexpr long double kIdleHideSeconds = 15.0L;
constexpr long double kScrollingHideSeconds = 3.0L;

}  // namespace

void TAA_Main::CreateClock() {
    clockServices = SystemClockServices(*this, alarmSound);
    alarmClock = std::make_unique<MainClock>(
        *PanelOptions, options, chrome_->gauges().glyphs, clockServices, [this](const char* key) { return GetText(key); },
        [this] { view->frameLoop().PopMenuScrollChange1Click(); }, lastBatteryPercent);
    for (const auto& [name, click] : {std::pair{"RadioGroupTeleA", &TAA_Main::RadioGroupTeleAClick},
                                      std::pair{"RadioGroupTeleB", &TAA_Main::RadioGroupTeleBClick}})
        for (QRadioButton* item : PanelOptions->findChild<QGroupBox*>(QString::fromLatin1(name))->findChildren<QRadioButton*>())
            connect(item, &QRadioButton::clicked, this, [this, click = click] { (this->*click)(); });
}

void TAA_Main::TimerTimeTimer() {
    const QPoint p = clockServices.cursorPos();
    if (isVisible())
        TrackCursor(p);
    if (view) {
        ViewMouse& mouse = view->mouse();
        // Holding the button on the gauge counts as moving the mouse.
        if (options.Scrolling && mouse.gaugeSignsShown && mouse.gaugeButtonHeld)
            RestartStopwatch(idleStopwatch);
        mouse.TimerTimeTimer();
    }
    if (chrome_)
        chrome_->PaintToolBarBoxes();
    if (alarmClock)
        alarmClock->AlarmTick(chrome_->ToolButton3->isChecked());
}

void TAA_Main::TrackCursor(const QPoint& p) {
    const bool moved = p != lastCursorPos;
    if (cursorShown && moved) {
        RestartStopwatch(idleStopwatch);
        lastCursorPos = p;
    } else if (cursorShown && !chrome_->IsLibraryShown()) {
        idleStopwatch.current = ReadCounter();
        const long double still = (idleStopwatch.current - idleStopwatch.start) * idleStopwatch.secondsPerTick;
        if (still > kIdleHideSeconds || (options.Scrolling && still > kScrollingHideSeconds)) {
            cursorShown = false;
            clockServices.hideCursor(true);
            if (options.HideToolBar != 0)
                chrome_->ShowToolBar(false);
        }
    } else if (!cursorShown && moved) {
        cursorShown = true;
        clockServices.hideCursor(false);
        if (options.ToolBarHidden == 0)
            chrome_->ShowToolBar(true);
        RestartStopwatch(idleStopwatch);
        lastCursorPos = p;
    }
}

void TAA_Main::RadioGroupTeleAClick() {
    if (options.UpdatingControls != 0)
        return;
    options.UpdatingControls = 1;
    options.SetTeleMainMonitor(RadioGroupIndex(*PanelOptions->findChild<QGroupBox*>(QStringLiteral("RadioGroupTeleA"))));
    options.UpdatingControls = 0;
}

void TAA_Main::RadioGroupTeleBClick() {
    if (options.UpdatingControls != 0)
        return;
    options.UpdatingControls = 1;
    options.SetTeleSecondMonitor(RadioGroupIndex(*PanelOptions->findChild<QGroupBox*>(QStringLiteral("RadioGroupTeleB"))));
    options.UpdatingControls = 0;
}

void TAA_Main::PaintTeleprompter(void* mainWindow, TAA_TelePrompter& sender) {
    auto* main = static_cast<TAA_Main*>(mainWindow);
    platform::Bitmap& picture = sender.Picture();
    main->view->painters().PaintTelePrompter(picture, picture.Width(), picture.Height());
}
