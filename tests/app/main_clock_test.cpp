// The main window's clock timer on the real window with a fake cursor, clock, battery, sound and
// information box: the cursor hidden and shown, the alarm clock (also when the options panel was
// open at its minute), the battery alarm, the Alarm page's handlers and its two clocks.

#include "app/main_clock.h"
#include "app/main_form.h"
#include "options/options_panel.h"
#include "app/tool_bar_gauges.h"
#include "common/threads/timer.h"
#include "main_window_rig.h"
#include "tests/support/still_counter.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <cmath>
#include <string>
#include <vector>

namespace {

using apptest::ShownMainWindow;

// Runs the main window's clock by hand: a test sets the cursor, the time of day or the battery in
// a rig, calls the timer's handler, and looks at what the clock did. The rig replaces the clock's
// services with functions that read its fields and write sounds and message boxes into a list of
// events, so order and number can be compared exactly. Two kinds of time are kept apart: the
// counter measures how long the mouse stood still, and the rig's time of day drives the alarm. The
// last tests work the controls of the alarm page and measure the pixels of its painted clocks.
std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

using testsupport::StillCounter;

// The shown main window whose clock reads a world of the test's own; what the clock does to it
// is written down in events.
struct ClockRig {
    // Has to stay the first member: the reference below is bound through it, and as members go in
    // reverse order the window is the last to be destroyed.
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    StillCounter counter;
    QPoint cursor{100, 100};
    bool cursorHidden = false;
    QTime now{7, 0, 0};
    // No valid percentage, so a rig that sets nothing else never has a low battery.
    int battery = 255;
    std::vector<std::string> events;

    ClockRig() {
        // The functions put in here capture the rig itself and read its fields at every call, so a
        // test changes the clock's world by plain assignment.
        ClockServices& s = main.clockTimer->clockServices;
        s.cursorPos = [this] { return cursor; };
        s.hideCursor = [this](bool hidden) { cursorHidden = hidden; };
        s.localTime = [this] { return now; };
        s.batteryPercent = [this] { return battery; };
        // The name goes into the events with a mark for looping. Returning true reports that the
        // sound started.
        s.startSound = [this](const std::u16string& file, bool loop) {
            events.push_back("sound " + Utf8(file) + (loop ? " looped" : ""));
            return true;
        };
        s.stopSound = [this] { events.push_back("stop"); };
        s.informationBox = [this](const std::u16string& text) { events.push_back("box " + Utf8(text)); };
        // Keeps the battery out of the events of the other tests; the battery test switches it on
        // for itself.
        main.options.SetBatteryAlarm(0);
    }
    // The window outlives the rig's world: it shows the cursor again when it goes.
    ~ClockRig() { main.clockTimer->clockServices.hideCursor = [](bool) {}; }
    // The installed functions hold this rig's address, so a copy would have a window still
    // reporting to the first rig.
    ClockRig(const ClockRig&) = delete;
    ClockRig& operator=(const ClockRig&) = delete;
    MainClock& Clock() { return *main.clockTimer->alarmClock; }
    // Calls the timer's handler directly, so hours of clock time pass in a few calls without
    // waiting.
    void Tick() { main.clockTimer->TimerTimeTimer(); }
    // setChecked does not send the clicked signal in Qt, so the click handler is called by hand.
    // The time is set last and therefore stands, whatever the handler does to the picker.
    void SetAlarm(int hour, int minute) {
        Clock().CheckBoxAlarm->setChecked(true);
        Clock().CheckBoxAlarmClick();
        Clock().DateTimePickerAlarm->setTime(QTime(hour, minute));
    }
    // Checks the options button without running its command, which is enough to make the clock
    // hold its alarm back.
    void SetPanelShown(bool shown) { main.chrome().ToolButton3->setChecked(shown); }
    // The box's text is the translated caption followed by the time or the percentage, so the
    // tests hold for whatever wording the language has.
    std::string AlarmText(const char* tail) { return "box " + Utf8(main.GetText("AlarmClock")) + tail; }
};

// ---- the cursor ----------------------------------------------------------------------------

TEST(MainClockCursor, HidesAfterTheMouseStoodStillAndShowsWhenItMoves) {
    struct Case {
        const char* name;
        bool scrolling;
        bool libraryShown;
        double still;
        bool hidden;
    };
    // The pairs close in on the two limits from both sides: between 14.9 and 16 seconds when
    // reading, between 2.9 and 3.1 while scrolling. With the library shown even 100 seconds do not
    // hide the cursor.
    const Case cases[] = {
        {"14.9 s still", false, false, 14.9, false},
        {"16 s still", false, false, 16.0, true},
        {"3 s scrolling", true, false, 2.9, false},
        {"3.1 s scrolling", true, false, 3.1, true},
        {"the library shown", false, true, 100.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockRig rig;
        rig.main.options.Scrolling = c.scrolling ? 1 : 0;
        rig.main.chrome().ToolButtonLibrary->setChecked(c.libraryShown);
        rig.cursor = QPoint(10, 20);
        rig.Tick();  // the mouse moved: the still time starts
        // Goes forward in steps of a second with a tick after each, and a shorter last step makes
        // up the exact sum: 2.9 becomes 1, 1 and 0.9.
        for (double t = 0; t < c.still; t += 1.0) {
            rig.counter.Advance(std::min(1.0, c.still - t));
            rig.Tick();
        }
        EXPECT_EQ(rig.cursorHidden, c.hidden);
        // The clock's own record has to agree with what it told the service, or it would later
        // skip a needed change.
        EXPECT_EQ(rig.main.clockTimer->cursorShown, !c.hidden);
        // A move by one pixel is enough to bring the cursor back.
        rig.cursor = QPoint(11, 20);
        rig.Tick();
        EXPECT_FALSE(rig.cursorHidden);
        EXPECT_TRUE(rig.main.clockTimer->cursorShown);
        rig.main.options.Scrolling = 0;
        rig.main.chrome().ToolButtonLibrary->setChecked(false);
    }
}

// With "Hide ToolBar" the tool bar goes with the cursor and comes back with it, unless the user
// hid it.
TEST(MainClockCursor, TheToolBarGoesWithTheCursorUnlessTheUserHidIt) {
    for (const bool userHid : {false, true}) {
        SCOPED_TRACE(userHid);
        ClockRig rig;
        QWidget* bar = rig.main.chrome().ToolBar1;
        // This setting lets the clock take the bar away for a time; it is separate from the mark
        // that the user's own hide command leaves.
        rig.main.options.HideToolBar = 1;
        if (userHid)
            rig.main.chrome().HideToolBar1Click();
        EXPECT_EQ(bar->isVisible(), !userHid);
        rig.Tick();
        rig.counter.Advance(16);
        rig.Tick();
        // Stops here if the cursor is still shown, since the state of the bar would then say
        // nothing about the two going together.
        ASSERT_TRUE(rig.cursorHidden);
        EXPECT_FALSE(bar->isVisible());
        rig.cursor += QPoint(1, 1);
        rig.Tick();
        EXPECT_FALSE(rig.cursorHidden);
        // The bar comes back just where the clock had taken it away; a bar hidden by the user
        // stays hidden.
        EXPECT_EQ(bar->isVisible(), !userHid);
        rig.main.options.HideToolBar = 0;
    }
}

// ---- the alarm clock -----------------------------------------------------------------------

TEST(MainClockAlarm, RingsOnceAtItsMinute) {
    ClockRig rig;
    rig.SetAlarm(7, 30);
    // The first tick comes a second too early, the next three fall inside the minute and the last
    // one after it. The alarm must ring at 7:30:00 and not again.
    for (const QTime t : {QTime(7, 29, 59), QTime(7, 30, 0), QTime(7, 30, 0, 200), QTime(7, 30, 30), QTime(7, 31, 0)}) {
        rig.now = t;
        rig.Tick();
    }
    EXPECT_EQ(rig.events, (std::vector<std::string>{rig.AlarmText("07:30")}));
    // Ringing switches the alarm off, so it will not ring the next day unless it is set again.
    EXPECT_FALSE(rig.Clock().CheckBoxAlarm->isChecked());
    EXPECT_FALSE(rig.Clock().DateTimePickerAlarm->isEnabled());
    // Its next repaint sets the picker to the next full hour.
    platform::Bitmap box(116, 36);
    // The clock still stands at 7:31, so the next full hour is 8:00. From 23:40 it wraps round
    // midnight to 0:00.
    rig.Clock().PaintBoxAlarmPaint(box);
    EXPECT_EQ(rig.Clock().DateTimePickerAlarm->time(), QTime(8, 0));
    rig.now = QTime(23, 40);
    rig.Clock().PaintBoxAlarmPaint(box);
    EXPECT_EQ(rig.Clock().DateTimePickerAlarm->time(), QTime(0, 0));
}

TEST(MainClockAlarm, APastMinuteWaitsForTheNextDay) {
    ClockRig rig;
    rig.now = QTime(7, 30, 10);
    // The clock is already past 7:29 when the alarm is set, so a plain test for a time later than
    // the alarm's would ring at once. The ticks pass noon and midnight before the minute comes
    // round.
    rig.SetAlarm(7, 29);
    for (const QTime t : {QTime(7, 30, 10), QTime(12, 0), QTime(23, 59, 59), QTime(0, 0)}) {
        rig.now = t;
        rig.Tick();
    }
    EXPECT_TRUE(rig.events.empty());
    rig.now = QTime(7, 29, 0);
    rig.Tick();
    EXPECT_EQ(rig.events, (std::vector<std::string>{rig.AlarmText("07:29")}));
}

// The panel shown over the alarm's minute holds the alarm back; it rings once the panel is
// closed, in the same minute or later.
TEST(MainClockAlarm, AMinuteThatCameWithThePanelShownRingsWhenItCloses) {
    // The first time is still inside the alarm's minute; the second is past it, where the clock
    // can ring only because it remembered that the minute went by.
    for (const QTime closedAt : {QTime(7, 30, 40), QTime(7, 31, 10)}) {
        SCOPED_TRACE(closedAt.toString().toStdString());
        ClockRig rig;
        rig.SetAlarm(7, 30);
        rig.SetPanelShown(true);
        for (const QTime t : {QTime(7, 29, 50), QTime(7, 30, 0), QTime(7, 30, 20), closedAt}) {
            rig.now = t;
            rig.Tick();
        }
        EXPECT_TRUE(rig.events.empty()) << "not while the panel shows";
        rig.SetPanelShown(false);
        // The first tick after closing rings; a second one a second later shows that the held
        // alarm is used up and does not ring again.
        rig.Tick();
        rig.now = closedAt.addSecs(1);
        rig.Tick();
        EXPECT_EQ(rig.events, (std::vector<std::string>{rig.AlarmText("07:30")}));
    }
}

// The panel open over another minute, or an alarm switched off and on again, rings nothing.
TEST(MainClockAlarm, ThePanelAloneRingsNothing) {
    ClockRig rig;
    rig.SetAlarm(7, 30);
    rig.SetPanelShown(true);
    rig.now = QTime(7, 30, 5);
    rig.Tick();
    // The minute passed under the panel and an alarm is being held. Switching it off must drop it,
    // or the new alarm for 9:00 would ring as soon as the panel closes.
    rig.Clock().CheckBoxAlarm->setChecked(false);
    rig.Clock().CheckBoxAlarmClick();
    rig.SetAlarm(9, 0);
    rig.now = QTime(7, 31, 5);
    rig.Tick();
    rig.SetPanelShown(false);
    rig.Tick();
    EXPECT_TRUE(rig.events.empty());
}

// The alarm's time takes the digits a person types wherever the caret stands, as well as the
// arrows; the alarm then rings at the typed time.
TEST(MainClockAlarm, TheTimeTakesTypedDigits) {
    ClockRig rig;
    // A real click, unlike SetPanelShown, so the panel opens and the picker can take keys.
    rig.main.chrome().ToolButton3->click();
    rig.SetAlarm(8, 0);
    QTimeEdit* picker = rig.Clock().DateTimePickerAlarm;
    // The line edit inside the picker, needed because the caret is placed there.
    QLineEdit* edit = picker->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    struct Case {
        const char* name;
        int caret;  // in "08:00"
        const char* typed;
        QTime time;
    };
    // Typing fills the part that holds the caret, and two digits in the hours carry on into the
    // minutes: 2145 gives 21:45. With the caret in the minutes the hour stays, so 45 gives 8:45
    // and 05 gives 8:05.
    const Case cases[] = {
        {"caret before the hours", 0, "0730", QTime(7, 30)},
        {"caret inside the hours", 1, "2145", QTime(21, 45)},
        {"caret after the hours", 2, "0915", QTime(9, 15)},
        {"caret in the minutes", 4, "45", QTime(8, 45)},
        {"caret at the end", 5, "05", QTime(8, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker->setTime(QTime(8, 0));
        // Leaves a bare caret, so the digits are not typed over selected text.
        edit->deselect();
        edit->setCursorPosition(c.caret);
        QTest::keyClicks(picker, QString::fromLatin1(c.typed));
        EXPECT_EQ(picker->time(), c.time) << picker->time().toString().toStdString();
    }
    picker->setTime(QTime(7, 29));
    // Puts the caret in the minutes, so the arrow steps 7:29 to 7:30 and not the hour.
    edit->setCursorPosition(4);
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(picker->time(), QTime(7, 30)) << "the arrows step it as before";
    // Closes the panel again, as the alarm would otherwise be held back at its minute.
    rig.main.chrome().ToolButton3->click();
    rig.now = QTime(7, 30, 0);
    rig.Tick();
    EXPECT_EQ(rig.events, (std::vector<std::string>{rig.AlarmText("07:30")}));
}

TEST(MainClockAlarm, TheSoundPlaysWhileTheBoxShowsWhenItsFileExists) {
    testsupport::TempDir dir;
    const std::string sound = dir / "alarm.wav";
    // The file just has to exist: the rig's sound function never opens it.
    testsupport::WriteAll(sound, "RIFF");
    struct Case {
        const char* name;
        std::string file;
        bool continuous;
        std::vector<std::string> events;
    };
    const std::string box = "box ";
    // BOX holds the place of the alarm's text, which needs a window that does not exist yet when
    // this table is built. The sound has to start before the box and stop after it; without a file
    // there is neither a start nor a stop.
    const Case cases[] = {
        {"single", sound, false, {"sound " + sound, "BOX", "stop"}},
        {"continuous", sound, true, {"sound " + sound + " looped", "BOX", "stop"}},
        {"missing file", sound + ".gone", false, {"BOX"}},
        {"no file", "", false, {"BOX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockRig rig;
        rig.main.options.SetAlarmSound(apptest::W(c.file));
        rig.main.options.SetAlarmContinuous(c.continuous ? 1 : 0);
        // The rig's clock starts at 7:00, so a single tick is enough.
        rig.SetAlarm(7, 0);
        rig.Tick();
        std::vector<std::string> want = c.events;
        for (std::string& e : want)
            if (e == "BOX")
                e = rig.AlarmText("07:00");
        EXPECT_EQ(rig.events, want);
    }
}

// ---- the battery alarm -----------------------------------------------------------------------

TEST(MainClockBattery, RingsForEachNewPercentageBelowTheLevel) {
    ClockRig rig;
    rig.main.options.SetBatteryAlarm(1);
    rig.main.options.SetBatteryAlarmLevel(10);
    struct Step {
        int percent;
        const char* rings;  // null: nothing
    };
    // The clock rings below the level, not at it, and compares with the percentage it last rang
    // for. So 9 rings, a second 9 does not, 8 does, and 9 after 8 does again. Going up to 12 does
    // not reset that, so the next 9 stays silent. Readings outside 0 to 100 are ignored, -1
    // included, although it is below 10.
    const Step steps[] = {
        {11, nullptr}, {10, nullptr}, {9, "9%"},   {9, nullptr},  {8, "8%"},      {9, "9%"},      {10, nullptr},
        {12, nullptr}, {9, nullptr},  {255, nullptr}, {150, nullptr}, {-1, nullptr}, {101, nullptr}, {7, "7%"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.percent);
        rig.events.clear();
        rig.battery = s.percent;
        rig.Tick();
        EXPECT_EQ(rig.events, s.rings ? std::vector<std::string>{rig.AlarmText(s.rings)} : std::vector<std::string>{});
    }
    rig.main.options.SetBatteryAlarm(0);
    rig.events.clear();
    // 3 is both new and below the level, so the switch alone keeps it silent.
    rig.battery = 3;
    rig.Tick();
    EXPECT_TRUE(rig.events.empty()) << "the battery alarm off";
}

// ---- the page's handlers -------------------------------------------------------------------

TEST(MainClockPage, TheLevelEditStoresOnlyANumberFromOneToAHundred) {
    ClockRig rig;
    QLineEdit* edit = rig.Clock().EditBatteryLevel;
    rig.main.options.SetBatteryAlarmLevel(10);
    // The cases build on each other: 25 is stored and every refused text after it must leave 25 in
    // place; then 1 and 100 prove the ends of the range, and 1x leaves the 100.
    const std::pair<const char*, int> cases[] = {
        {"25", 25}, {"0", 25}, {"101", 25}, {"abc", 25}, {"", 25}, {"-5", 25}, {"1", 1}, {"100", 100}, {"1x", 100},
    };
    for (const auto& [text, level] : cases) {
        edit->setText(QString::fromLatin1(text));
        EXPECT_EQ(rig.main.options.BatteryAlarmLevel, level) << '"' << text << '"';
    }
    // The text is a valid level, so nothing but the guard can keep it from being stored.
    rig.main.options.UpdatingControls = 1;
    edit->setText(QStringLiteral("30"));
    rig.main.options.UpdatingControls = 0;
    EXPECT_EQ(rig.main.options.BatteryAlarmLevel, 100) << "nothing under the refresh guard";
}

TEST(MainClockPage, TheSettingHandlersStoreUnlessGuarded) {
    ClockRig rig;
    // Children of a disabled panel are disabled too, and click on a disabled button does nothing.
    rig.main.PanelOptions->setEnabled(true);  // as while the panel shows
    MainClock& clock = rig.Clock();
    QivOptions& options = rig.main.options;
    clock.TntEditSound->setText(QStringLiteral("/sounds/ring.wav"));
    EXPECT_EQ(Utf8(std::u16string(options.AlarmSound.View())), "/sounds/ring.wav");
    clock.RadioGroupSoundMode->findChild<QRadioButton*>(QStringLiteral("RadioGroupSoundMode_1"))->click();
    EXPECT_EQ(options.AlarmContinuous, 1);
    clock.RadioGroupSoundMode->findChild<QRadioButton*>(QStringLiteral("RadioGroupSoundMode_0"))->click();
    EXPECT_EQ(options.AlarmContinuous, 0);
    // Kept to show that the click really changed the setting, on top of its agreeing with the
    // check box.
    const bool battery = options.BatteryAlarm != 0;
    clock.CheckBoxAlarmBattery->click();
    EXPECT_EQ(options.BatteryAlarm != 0, clock.CheckBoxAlarmBattery->isChecked());
    EXPECT_NE(options.BatteryAlarm != 0, battery);

    // Under the guard the controls themselves still change, but the settings must keep the values
    // stored above.
    options.UpdatingControls = 1;
    clock.TntEditSound->setText(QStringLiteral("/other.wav"));
    clock.RadioGroupSoundMode->findChild<QRadioButton*>(QStringLiteral("RadioGroupSoundMode_1"))->click();
    clock.CheckBoxAlarmBattery->click();
    options.UpdatingControls = 0;
    EXPECT_EQ(Utf8(std::u16string(options.AlarmSound.View())), "/sounds/ring.wav");
    EXPECT_EQ(options.AlarmContinuous, 0);
    EXPECT_NE(options.BatteryAlarm != 0, battery);
}

TEST(MainClockPage, PlayStopAndBrowse) {
    testsupport::TempDir dir;
    const std::string sound = dir / "ring.wav";
    testsupport::WriteAll(sound, "RIFF");
    ClockRig rig;
    std::u16string offered;
    // The file argument goes both ways: it comes in as the sound now set, which is noted, and goes
    // out as the chosen one. Returning true accepts the choice.
    rig.main.clockTimer->clockServices.chooseFile = [&](const std::u16string& title, const std::u16string&, std::u16string& file) {
        offered = file;
        rig.events.push_back("browse " + Utf8(title));
        file = QString::fromStdString(sound).toStdU16String();
        return true;
    };
    rig.main.options.SetAlarmSound(apptest::W("/old.wav"));
    // Play takes the sound from the settings, and the one set here names no existing file, so not
    // even a stop may be logged.
    rig.Clock().BitBtnPlayClick();
    EXPECT_TRUE(rig.events.empty()) << "no file, no sound";
    rig.Clock().BitBtn5Click();
    EXPECT_EQ(Utf8(offered), "/old.wav");
    EXPECT_EQ(Utf8(std::u16string(rig.main.options.AlarmSound.View())), sound);
    rig.Clock().BitBtnPlayClick();
    rig.Clock().BitBtnStopClick();
    EXPECT_EQ(rig.events, (std::vector<std::string>{"browse " + Utf8(rig.main.GetText("AlarmTitle")), "sound " + sound,
                                                    "stop"}));
}

// ---- the page's clocks ---------------------------------------------------------------------

// The first and last columns of image's part that differ from the colour at its top left.
std::pair<int, int> InkColumns(const QImage& image, const QRect& part) {
    // The top left pixel counts as background, so the part must begin on an empty spot. Columns
    // are counted from the left of the part, and a part without ink gives -1 for both.
    const QRgb background = image.pixel(part.topLeft());
    int first = -1, last = -1;
    for (int x = part.left(); x <= part.right(); ++x)
        for (int y = part.top(); y <= part.bottom(); ++y)
            if (image.pixel(x, y) != background) {
                // The first inked column is kept, while the last is overwritten by every later
                // one. One pixel settles a column, hence the break.
                if (first < 0)
                    first = x - part.left();
                last = x - part.left();
                break;
            }
    return {first, last};
}

// Where the glyphs of text land in a box: the ink of the composed text, moved to its place.
std::pair<int, int> GlyphInk(DigitGlyphs& glyphs, const std::u16string& text, int& width) {
    // The text is composed into an image shared by all texts, so it is measured right away. The
    // width handed back includes the empty columns beside the glyphs, which the ink leaves out.
    const platform::Rect r = glyphs.ComposeDigitText(text);
    width = r.Width();
    return InkColumns(glyphs.shared.Image(), QRect(0, 0, r.Width(), r.Height()));
}

TEST(MainClockPage, TheTimeIsCentredAndTheAlarmSitsAtTheRight) {
    ClockRig rig;
    DigitGlyphs& glyphs = rig.main.chrome().gauges().glyphs;
    rig.main.options.Clock24 = 1;
    rig.now = QTime(9, 5, 7);
    int w = 0;
    const auto [inkLeft, inkRight] = GlyphInk(glyphs, u"9:05:07", w);
    platform::Bitmap time(264, 36);
    rig.Clock().PaintBoxTimePaint(time);
    EXPECT_EQ(time.Image().pixel(0, 0), QColor(0x20, 0x40, 0x40).rgb());
    // With a text 100 wide the left edge is (264 - 100) / 2 = 82. The ink columns are moved by
    // that amount, so blank columns at the text's sides do not upset the comparison.
    const int x = (264 - w) / 2;
    EXPECT_EQ(InkColumns(time.Image(), QRect(0, 0, 264, 36)), std::make_pair(x + inkLeft, x + inkRight));

    rig.SetAlarm(7, 30);
    const auto [alarmLeft, alarmRight] = GlyphInk(glyphs, u"7:30", w);
    platform::Bitmap alarm(116, 36);
    rig.Clock().PaintBoxAlarmPaint(alarm);
    // The alarm's text ends 4 pixels before the right edge of the box: a width of 60 would start
    // it at 116 - 60 - 4 = 52.
    const int ax = 116 - w - 4;
    EXPECT_EQ(InkColumns(alarm.Image(), QRect(0, 0, 116, 36)), std::make_pair(ax + alarmLeft, ax + alarmRight));
}

}  // namespace
