/*
 * Rings a time alarm and a low-battery alarm from the window's timer tick, and ties the Alarm
 * page's controls to both. The constructor finds the controls in the panel and connects them to
 * the handlers. The alarm's time and on/off state are read back from the picker, while sound and
 * battery choices go into the options. When an alarm is due, the tick starts the sound, opens the
 * box and stops the sound once the box is closed. The handlers that copy a control into the
 * options do nothing while UpdatingControls is nonzero.
 */
#include "app/main_clock.h"

#include "options/dictionary_page.h"
#include "options/option_controls.h"
#include "app/tool_bar_gauges.h"
#include "book/options.h"
#include "common/files/file_system.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/gfx/screen_cursor.h"
#include "platform/native_path.h"
#include "platform/session/battery.h"
#include "platform/speech/sound_player.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>

#include <optional>

namespace {

// Gives null when the panel has no child of that name and type. The constructor uses the results
// unchecked, so the panel must be fully built before it runs.
template <class T>
T* Find(QWidget& panel, const char* name) {
    return panel.findChild<T*>(QString::fromLatin1(name));
}


// For hours and minutes, which are not negative: 7 gives "07", 12 stays "12".
std::u16string TwoDigits(int n) {
    return (n < 10 ? u"0" : u"") + QString::number(n).toStdU16String();
}

// Fills box with the clock's colour and copies the glyph image (the shared bitmap's part) at x,
// centred from top to bottom.
void PaintGlyphClock(platform::Bitmap& box, DigitGlyphs& glyphs, const platform::Rect& image, bool alignRight) {
    platform::Canvas& canvas = box.GetCanvas();
    canvas.SetBrushColor(kToolBarColour);
    canvas.FillRect(platform::Rect{0, 0, box.Width(), box.Height()});
    const int W = box.Width(), H = box.Height();
    const int w = image.Width(), h = image.Height();
    // An image as wide as the box or wider starts at the left edge.
    int x = w < W ? (W - w) / 2 : 0;
    // Right alignment keeps a margin of 4 pixels: an image 60 wide in a box 100 wide starts at 36.
    // An image up to 7 pixels wider than the box is still placed this way, with a negative x, so
    // that its right end stays in view.
    if (alignRight)
        x = W > w - 8 ? W - w - 4 : 0;
    const int y = h < H ? (H - h) / 2 : 0;
    CopyPixels(glyphs.shared, image, box, x, y);
}

}  // namespace

void SetClockTexts(platform::FormTexts& texts) {
    using platform::kEnglish;
    using platform::kRussian;
    // The dash and the space at the end belong to the text, since the time or the charge is
    // appended directly, as in "Alarm - 07:05" or "Alarm - 15%".
    texts.Set(kEnglish, "AlarmClock", u"Alarm - ");
    texts.Set(kRussian, "AlarmClock", u"Будильник - ");
    texts.Set(kEnglish, "AlarmTitle", u"Browse for Alarm sound");
    texts.Set(kRussian, "AlarmTitle", u"Выбор звука будильника");
    texts.Set(kEnglish, "AlarmFilter", u"WAV files (*.wav)|*.wav");
    texts.Set(kRussian, "AlarmFilter", u"Файлы WAV (*.wav)|*.wav");
}

// The functions keep references to dialogParent and player, so both must outlive the returned
// services and their copies.
ClockServices SystemClockServices(QWidget& dialogParent, platform::SoundPlayer& player) {
    ClockServices s;
    s.cursorPos = [] { return platform::CursorScreenPos(); };
    s.hideCursor = [](bool hidden) { platform::SetCursorHidden(hidden); };
    s.localTime = [] { return QTime::currentTime(); };
    s.batteryPercent = [] { return platform::BatteryPercent(); };
    // A sound that does not start is silent: the alarm shows its box all the same.
    s.startSound = [&player](const std::u16string& file, bool loop) {
        return player.Play(platform::ToNativePath(file), loop);
    };
    s.stopSound = [&player] { player.Stop(); };
    s.informationBox = [](const std::u16string& text) {
        platform::MessageDlg(text, platform::DialogType::Information, platform::kButtonOk);
    };
    s.chooseFile = [&dialogParent](const std::u16string& title, const std::u16string& filter, std::u16string& file) {
        // The dialog starts at the path already in file. On cancel file stays as it was and false
        // is returned.
        const QString chosen = QFileDialog::getOpenFileName(&dialogParent, QString::fromStdU16String(title),
                                                            QString::fromStdU16String(file),
                                                            QString::fromStdU16String(QtFileFilter(filter)));
        if (chosen.isEmpty())
            return false;
        file = chosen.toStdU16String();
        return true;
    };
    return s;
}

// The options, glyphs, services and lastBatteryPercent are kept by reference and must outlive the
// clock.
MainClock::MainClock(QWidget& panel, QivOptions& options, DigitGlyphs& glyphs, ClockServices& services,
                     std::function<std::u16string(const char* key)> text, std::function<void()> stopScrolling,
                     int& lastBatteryPercent)
    : options_(options),
      glyphs_(glyphs),
      services_(services),
      text_(std::move(text)),
      stopScrolling_(std::move(stopScrolling)),
      lastBatteryPercent_(lastBatteryPercent) {
    PaintBoxTime = Find<ToolBarPaintBox>(panel, "PaintBoxTime");
    CheckBoxAlarm = Find<QCheckBox>(panel, "CheckBoxAlarm");
    DateTimePickerAlarm = Find<QTimeEdit>(panel, "DateTimePickerAlarm");
    PaintBoxAlarm = Find<ToolBarPaintBox>(panel, "PaintBoxAlarm");
    CheckBoxAlarmBattery = Find<QCheckBox>(panel, "CheckBoxAlarmBattery");
    // The name belongs to the number control around the line edit, and the inner edit is what is
    // kept. A widget of another type under this name throws std::bad_cast.
    EditBatteryLevel = dynamic_cast<OptionNumberEdit&>(*Find<QWidget>(panel, "EditBatteryLevel")).edit();
    TntEditSound = Find<QLineEdit>(panel, "TntEditSound");
    BitBtnPlay = Find<QToolButton>(panel, "BitBtnPlay");
    BitBtnStop = Find<QToolButton>(panel, "BitBtnStop");
    BitBtn5 = Find<QPushButton>(panel, "BitBtn5");
    RadioGroupSoundMode = Find<QGroupBox>(panel, "RadioGroupSoundMode");

    // The paint callbacks and the connections below capture this object, but a connection ends
    // with its control. The clock must therefore exist for as long as the controls can paint or
    // signal.
    PaintBoxTime->onPaint = [this](platform::Bitmap& box) { PaintBoxTimePaint(box); };
    PaintBoxAlarm->onPaint = [this](platform::Bitmap& box) { PaintBoxAlarmPaint(box); };
    QObject::connect(CheckBoxAlarm, &QCheckBox::clicked, CheckBoxAlarm, [this] { CheckBoxAlarmClick(); });
    QObject::connect(DateTimePickerAlarm, &QTimeEdit::timeChanged, DateTimePickerAlarm,
                     [this] { DateTimePickerAlarmChange(); });
    QObject::connect(BitBtnPlay, &QToolButton::clicked, BitBtnPlay, [this] { BitBtnPlayClick(); });
    QObject::connect(BitBtnStop, &QToolButton::clicked, BitBtnStop, [this] { BitBtnStopClick(); });
    QObject::connect(BitBtn5, &QPushButton::clicked, BitBtn5, [this] { BitBtn5Click(); });
    QObject::connect(TntEditSound, &QLineEdit::textChanged, TntEditSound, [this] { TntEditSoundChange(); });
    for (int i = 0; i < 2; ++i)
        QObject::connect(RadioGroupItem(RadioGroupSoundMode, i), &QRadioButton::clicked, RadioGroupSoundMode,
                         [this] { RadioGroupSoundModeClick(); });
    QObject::connect(CheckBoxAlarmBattery, &QCheckBox::clicked, CheckBoxAlarmBattery,
                     [this] { CheckBoxAlarmBatteryClick(); });
    QObject::connect(EditBatteryLevel, &QLineEdit::textChanged, EditBatteryLevel, [this] { EditBatteryLevelChange(); });
    // AlarmOn reads the picker and not the check box, so the two must agree before the first tick.
    DateTimePickerAlarm->setEnabled(CheckBoxAlarm->isChecked());
}

// The picker's own state: the panel is disabled while it is closed, which disables its controls
// with it.
bool MainClock::AlarmOn() const {
    // An explicit setEnabled(false) sets this attribute; being disabled through a parent does not.
    // With isEnabled() the alarm would count as off whenever the panel is closed.
    return !DateTimePickerAlarm->testAttribute(Qt::WA_ForceDisabled);
}

bool MainClock::Guarded() const {
    return options_.UpdatingControls != 0;
}

// ---- the tick ------------------------------------------------------------------------------

void MainClock::AlarmTick(bool panelShown) {
    const QTime now = services_.localTime();
    const QTime alarm = DateTimePickerAlarm->time();
    // Seconds are not compared, so an alarm at 07:30 matches every tick from 07:30:00 to 07:30:59.
    // FireAlarm switches the alarm off, which keeps it from ringing again within that minute.
    const bool alarmMinute = alarm.hour() == now.hour() && alarm.minute() == now.minute();
    if (panelShown) {
        PaintBoxTime->update();
        PaintBoxAlarm->update();
        // Not lost: it rings once the panel is closed.
        if (AlarmOn() && alarmMinute)
            alarmMissed_ = true;
        // The battery alarm waits too while the panel is shown. It needs no missed flag, since the
        // charge is read afresh on a later tick.
        return;
    }
    if (AlarmOn() && (alarmMinute || alarmMissed_))
        FireAlarm();
    if (options_.BatteryAlarm != 0)
        BatteryAlarm();
}

// The alarm is switched off before the box opens, so a tick that arrives while the box is still
// open does not ring it again.
void MainClock::FireAlarm() {
    alarmMissed_ = false;
    CheckBoxAlarm->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand to disable the picker,
    // which is what turns the alarm off.
    CheckBoxAlarmClick();
    if (options_.Scrolling)
        stopScrolling_();
    // Read before the box opens: once the alarm is off, a repaint of the alarm clock moves the
    // picker to the next full hour.
    const QTime alarm = DateTimePickerAlarm->time();
    const bool sound = StartAlarmSound();
    ShowAlarmBox(text_("AlarmClock") + TwoDigits(alarm.hour()) + u":" + TwoDigits(alarm.minute()), sound);
}

// Tells each new reading below the level once. With a level of 20, a charge of 20 is quiet, 19 is
// told, a second 19 is quiet and 18 is told again.
void MainClock::BatteryAlarm() {
    const int percent = services_.batteryPercent();
    // Anything outside 0 to 100 (255 for an unknown charge) is no reading.
    if (percent < 0 || percent > 100)
        return;
    if (percent >= options_.BatteryAlarmLevel || percent == lastBatteryPercent_)
        return;
    // Stored before the box opens, so a tick during the box does not tell the same charge twice.
    lastBatteryPercent_ = percent;
    const bool sound = StartAlarmSound();
    ShowAlarmBox(text_("AlarmClock") + QString::number(percent).toStdU16String() + u"%", sound);
}

// An empty name or a missing file gives false without reaching the player, and the alarm then
// shows its box silently.
bool MainClock::StartAlarmSound() {
    const std::u16string file(options_.AlarmSound.View());
    return !file.empty() && IsExistingFileWide(file) && services_.startSound(file, options_.AlarmContinuous != 0);
}

// The box is modal, so the sound, looped or not, may play until the user closes it. Only a sound
// that this alarm started is stopped.
void MainClock::ShowAlarmBox(const std::u16string& text, bool soundStarted) {
    services_.informationBox(text);
    if (soundStarted)
        services_.stopSound();
}

// ---- painting ------------------------------------------------------------------------------

void MainClock::PaintBoxTimePaint(platform::Bitmap& box) {
    const QTime now = services_.localTime();
    // The text is composed in the glyphs' shared bitmap and image is only its place there, so it
    // is copied out at once, before the other clock composes its own.
    const platform::Rect image = glyphs_.ComposeDigitText(
        FormatClockTime(true, options_.Clock24 != 0, now.hour(), now.minute(), now.second()));
    PaintGlyphClock(box, glyphs_, image, false);
}

// With the alarm off the box is blank and the picker is kept at the next full hour as a
// suggestion; with it on the box shows the picker's time.
void MainClock::PaintBoxAlarmPaint(platform::Bitmap& box) {
    if (!AlarmOn()) {
        platform::Canvas& canvas = box.GetCanvas();
        canvas.SetBrushColor(kToolBarColour);
        canvas.FillRect(platform::Rect{0, 0, box.Width(), box.Height()});
        // At 14:05 this gives 15:00, and at 23:40 the remainder turns 24 into 0, so 00:00.
        const QTime next((services_.localTime().hour() + 1) % 24, 0);
        if (DateTimePickerAlarm->time() != next) {
            // Without the blocker timeChanged would run DateTimePickerAlarmChange, which asks for
            // another repaint from within this one.
            const QSignalBlocker quiet(DateTimePickerAlarm);
            DateTimePickerAlarm->setTime(next);
        }
        return;
    }
    const QTime alarm = DateTimePickerAlarm->time();
    const platform::Rect image =
        glyphs_.ComposeDigitText(FormatClockTime(false, options_.Clock24 != 0, alarm.hour(), alarm.minute(), 0));
    PaintGlyphClock(box, glyphs_, image, true);
}

// ---- the page's handlers -------------------------------------------------------------------

void MainClock::CheckBoxAlarmClick() {
    DateTimePickerAlarm->setEnabled(CheckBoxAlarm->isChecked());
    // A minute missed under the old state must not ring after the alarm is switched off and on
    // again.
    alarmMissed_ = false;
    PaintBoxAlarm->update();
}

// A new time drops a missed one: after missing 07:30, choosing 08:00 does not ring as soon as the
// panel closes.
void MainClock::DateTimePickerAlarmChange() {
    alarmMissed_ = false;
    PaintBoxAlarm->update();
}

void MainClock::BitBtnPlayClick() {
    StartAlarmSound();
}

void MainClock::BitBtnStopClick() {
    services_.stopSound();
}

// The present sound goes in as the dialog's starting point, and a cancel leaves the option
// unchanged.
void MainClock::BitBtn5Click() {
    std::u16string file(options_.AlarmSound.View());
    if (services_.chooseFile(text_("AlarmTitle"), text_("AlarmFilter"), file))
        options_.SetAlarmSound(QivWideString(file));
}

// Runs at each change of the text, so the option can hold a half-typed path; StartAlarmSound
// checks that the file exists before playing.
void MainClock::TntEditSoundChange() {
    if (Guarded())
        return;
    UpdatingControlsScope guard(options_);
    options_.SetAlarmSound(QivWideString(TntEditSound->text().toStdU16String()));
}

void MainClock::RadioGroupSoundModeClick() {
    if (Guarded())
        return;
    UpdatingControlsScope guard(options_);
    // The second button means continuous; the first, or no chosen button, means once.
    options_.SetAlarmContinuous(RadioGroupIndex(*RadioGroupSoundMode) == 1 ? 1 : 0);
}

void MainClock::CheckBoxAlarmBatteryClick() {
    if (Guarded())
        return;
    UpdatingControlsScope guard(options_);
    options_.SetBatteryAlarm(CheckBoxAlarmBattery->isChecked() ? 1 : 0);
}

void MainClock::EditBatteryLevelChange() {
    if (Guarded())
        return;
    const std::optional<int32_t> level = ParseWholeNumber(EditBatteryLevel->text().toStdU16String());
    // Anything but a whole number from 1 to 100 leaves the last good level in place. Typing "15"
    // sets 1 and then 15, while an emptied field or "150" changes nothing.
    if (!level || *level < 1 || *level > 100)
        return;
    UpdatingControlsScope guard(options_);
    options_.SetBatteryAlarmLevel(*level);
}
