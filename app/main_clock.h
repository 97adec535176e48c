#pragma once
// The alarm clock and the battery alarm of the main window, and the options panel's "Alarm"
// page: its two dot-matrix clocks, the alarm time, the battery level, the alarm sound and its
// mode. The window's clock timer hands each tick's alarm steps to AlarmTick; the alarm time and
// its on/off state live only in the page's controls.
//
// What the clock reads of the world (the cursor, the local time, the battery, the sound, the
// information box) goes through ClockServices, which tests replace.

#include "platform/gfx/bitmap.h"

#include <QPoint>
#include <QTime>

#include <functional>
#include <memory>
#include <string>

class DigitGlyphs;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QTimeEdit;
class QToolButton;
class QPushButton;
class QWidget;
class QivOptions;
class ToolBarPaintBox;

namespace platform {
class FormTexts;
class SoundPlayer;
}

// The main window's texts of the alarms.
void SetClockTexts(platform::FormTexts& texts);

struct ClockServices {
    std::function<QPoint()> cursorPos;
    // Hides (true) or shows the mouse cursor over every window of the program.
    std::function<void(bool)> hideCursor;
    std::function<QTime()> localTime;
    // 0 to 100, or anything else when unknown.
    std::function<int()> batteryPercent;
    // Starts the sound file's sound (looped when asked) and returns at once; false when it did
    // not start.
    std::function<bool(const std::u16string& file, bool loop)> startSound;
    std::function<void()> stopSound;
    // A modal information box with one OK button.
    std::function<void(const std::u16string& text)> informationBox;
    // The Browse dialog: true with the chosen file.
    std::function<bool(const std::u16string& title, const std::u16string& filter, std::u16string& file)> chooseFile;
};

// The system's cursor, clock, battery and dialogs; sound through player.
ClockServices SystemClockServices(QWidget& dialogParent, platform::SoundPlayer& player);

class MainClock {
public:
    // panel holds the Alarm page's controls (found by their names); glyphs are the tool bar's;
    // text gives the main window's texts by key; stopScrolling ends automatic scrolling;
    // lastBatteryPercent is the window's.
    MainClock(QWidget& panel, QivOptions& options, DigitGlyphs& glyphs, ClockServices& services,
              std::function<std::u16string(const char* key)> text, std::function<void()> stopScrolling,
              int& lastBatteryPercent);
    MainClock(const MainClock&) = delete;
    MainClock& operator=(const MainClock&) = delete;

    // Steps 4 to 6 of the clock timer's tick: with the options panel shown only the page's
    // clocks are marked for repainting; otherwise the alarm clock and the battery alarm.
    void AlarmTick(bool panelShown);

    // ---- paint boxes (each into a bitmap of the box's size)
    void PaintBoxTimePaint(platform::Bitmap& box);
    void PaintBoxAlarmPaint(platform::Bitmap& box);

    // ---- handlers
    void CheckBoxAlarmClick();
    void DateTimePickerAlarmChange();
    void BitBtnPlayClick();
    void BitBtnStopClick();
    void BitBtn5Click();
    void TntEditSoundChange();
    void RadioGroupSoundModeClick();
    void CheckBoxAlarmBatteryClick();
    void EditBatteryLevelChange();

    ToolBarPaintBox* PaintBoxTime;
    QCheckBox* CheckBoxAlarm;
    QTimeEdit* DateTimePickerAlarm;
    ToolBarPaintBox* PaintBoxAlarm;
    QCheckBox* CheckBoxAlarmBattery;
    QLineEdit* EditBatteryLevel;
    QLineEdit* TntEditSound;
    QToolButton* BitBtnPlay;
    QToolButton* BitBtnStop;
    QPushButton* BitBtn5;
    QGroupBox* RadioGroupSoundMode;

private:
    void FireAlarm();
    void BatteryAlarm();
    // Starts the alarm sound when its file exists; true when it plays.
    bool StartAlarmSound();
    void ShowAlarmBox(const std::u16string& text, bool soundStarted);
    // The alarm is set: the picker is enabled (CheckBoxAlarm is checked).
    bool AlarmOn() const;
    bool Guarded() const;

    QivOptions& options_;
    DigitGlyphs& glyphs_;
    ClockServices& services_;
    std::function<std::u16string(const char* key)> text_;
    std::function<void()> stopScrolling_;
    int& lastBatteryPercent_;
    // The alarm's minute came while the options panel was shown: it rings when the panel closes.
    bool alarmMissed_ = false;
};
