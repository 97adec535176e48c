// The settings wizard through the Setup page's Wizard button: what each set of answers sets,
// nothing under speed priority or when the wizard is left, presets at every showing.

#include "options/wizard_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "options/option_controls.h"
#include "app/main_chrome.h"
#include "options/options_panel.h"
#include "main_window_rig.h"

namespace {

// Drives the real wizard dialog from inside its own modal loop and compares the options it leaves
// behind with expected values. Each test queues a callback with WhenShown, then presses the Wizard
// button or calls its handler; that call returns only after the callback has finished or left the
// wizard, so the checks follow it directly. One wizard object serves every showing within a test,
// so what an earlier showing left in it could reach the next. The rows of Settings are positional:
// field order ties together Stored, kOthers and the case table.
struct Settings {
    int scrollMode, textMovement, readingMode, scrollAntialiasing, bookAntialiasing, superScroll, antiFlicker;
    bool operator==(const Settings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Settings& s) {
    return out << "scroll mode " << s.scrollMode << ", movement " << s.textMovement << ", reading " << s.readingMode
               << ", antialiasing " << s.scrollAntialiasing << "/" << s.bookAntialiasing << ", super-scroll "
               << s.superScroll << ", anti-flicker " << s.antiFlicker;
}

// The stored values, whatever the priority.
Settings Stored(const QivOptions& o) {
    return {o.ScrollMode, o.TextMovement, o.ReadingMode, o.ScrollAntialiasing, o.BookAntialiasing, o.SuperScroll,
            o.AntiFlicker};
}

// Values no answer gives, so that every change shows.
void SetOthers(QivOptions& o) {
    o.ScrollMode = 3;
    o.TextMovement = 1;
    o.ReadingMode = 3;
    o.ScrollAntialiasing = 2;
    o.BookAntialiasing = 2;
    o.SuperScroll = 0;
    o.AntiFlicker = 0;  // the only level the hardware mode keeps
}
// Must mirror SetOthers field by field, since the tests that expect no change compare against it.
constexpr Settings kOthers = {3, 1, 3, 2, 2, 0, 0};

// Runs act on the wizard once it is the active modal window.
void WhenShown(TAA_Wizard& wizard, std::function<void()> act) {
    // Queue this before opening the wizard, because opening blocks. The callback has to close the
    // wizard, or the opening call never returns.
    QTimer::singleShot(0, &wizard, [&wizard, act] {
        // The timer may fire before the dialog is up, so it queues itself again until the wizard
        // is the active modal window.
        if (QApplication::activeModalWidget() != &wizard) return WhenShown(wizard, act);
        act();
    });
}

// Answers on each page as the user does, with Next; the last Next finishes.
void Answer(TAA_Wizard& wizard, const WizardAnswers& a) {
    const std::array<QGroupBox*, 4> groups = {wizard.RadioGroupWizCPU, wizard.RadioGroupWizVideo,
                                              wizard.RadioGroupWizMonitor, wizard.RadioGroupWizScrolling};
    const int answers[4] = {a.cpu, a.video, a.monitor, a.scrolling};
    for (int page = 0; page < 4; page++) {
        ASSERT_EQ(wizard.AA_PageControl->currentIndex(), page);
        // An answer is the button's index among the group's radio buttons, so 2 clicks the third.
        groups[size_t(page)]->findChildren<QRadioButton*>()[answers[page]]->click();
        wizard.ButtonsN[size_t(page)]->click();
    }
}

struct WizardWindow {
    apptest::ShownMainWindow w;
    TAA_Wizard wizard;
    WizardWindow() {
        // Makes the program show this very object, whose address WhenShown compares with the
        // active modal window.
        w.rig.forms.wizard = &wizard;
        QTest::mouseClick(w.main->chrome().ToolButton3, Qt::LeftButton);  // the options panel opens
        QApplication::processEvents();
    }
    // Runs before either member is destroyed, so the main window never holds a pointer to a dead
    // wizard.
    ~WizardWindow() { w.rig.forms.wizard = nullptr; }
    QivOptions& options() { return w.main->options; }
    QAbstractButton& WizardButton() {
        return *w.main->PanelOptions->findChild<QAbstractButton*>(QStringLiteral("BitBtn2"));
    }
};

TEST(Wizard, EachSetOfAnswersSetsItsSettings) {
    // Antialiasing follows the first answer: 2 gives 3, 1 gives 1, 0 gives 0. Scroll mode 2,
    // super-scroll and anti-flicker appear only with the full presets. Disliking scrolling sets
    // reading mode 1 even on an LCD, which alone gives 2.
    const struct {
        const char* what;
        WizardAnswers answers;
        Settings settings;
    } cases[] = {
        {"the presets", {2, 2, 0, 0}, {2, 0, 0, 3, 3, 3, 1}},
        {"LCD", {2, 2, 1, 0}, {1, 0, 2, 3, 3, 0, 0}},
        {"GeForce 2 acts as any card", {2, 1, 0, 0}, {1, 0, 0, 3, 3, 0, 0}},
        {"any card", {2, 0, 0, 0}, {1, 0, 0, 3, 3, 0, 0}},
        {"slower than 1 GHz", {1, 2, 0, 0}, {1, 0, 0, 1, 1, 0, 0}},
        {"slower than 500 MHz", {0, 2, 0, 0}, {1, 0, 0, 0, 0, 0, 0}},
        {"scrolling hated", {2, 2, 0, 1}, {1, 1, 1, 3, 3, 0, 0}},
        {"scrolling hated on an LCD", {0, 0, 1, 1}, {1, 1, 1, 0, 0, 0, 0}},
    };
    WizardWindow ww;
    ww.options().QualityPriority = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is shared by all rows, so the previous row's result must be overwritten
        // first.
        SetOthers(ww.options());
        WhenShown(ww.wizard, [&] { Answer(ww.wizard, c.answers); });
        ww.WizardButton().click();
        EXPECT_EQ(Stored(ww.options()), c.settings);
        EXPECT_EQ(ww.options().HoldCount, 0);
    }
}

TEST(Wizard, SpeedPriorityChangesNothing) {
    WizardWindow ww;
    ww.options().QualityPriority = 0;
    SetOthers(ww.options());
    // Under quality priority these answers would store {1, 1, 1, 0, 0, 0, 0}, so an unchanged
    // kOthers shows they were dropped.
    WhenShown(ww.wizard, [&] { Answer(ww.wizard, {0, 0, 1, 1}); });
    ww.w.main->BitBtn2Click();
    EXPECT_EQ(Stored(ww.options()), kOthers);
}

// Previous on page 1, closing the window, and Previous walking back before it.
TEST(Wizard, LeavingItChangesNothingAndScrollingStaysStopped) {
    const struct {
        const char* what;
        std::function<void(TAA_Wizard&)> leave;
    } cases[] = {
        {"Previous on page 1", [](TAA_Wizard& w) { w.ButtonsP[0]->click(); }},
        {"closing", [](TAA_Wizard& w) { w.close(); }},
        {"back from page 4 to page 1", [](TAA_Wizard& w) {
             // Three presses reach the last page without the fourth, which would finish and apply.
             for (int page = 0; page < 3; page++) w.ButtonsN[size_t(page)]->click();
             // The final pass presses Previous on page index 0, which leaves the wizard.
             for (int page = 3; page >= 0; page--) {
                 EXPECT_EQ(w.AA_PageControl->currentIndex(), page);
                 w.ButtonsP[size_t(page)]->click();
             }
         }},
    };
    WizardWindow ww;
    ww.options().QualityPriority = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetOthers(ww.options());
        ww.w.main->keys().RunReaderAction(0);  // scrolling starts
        ASSERT_EQ(ww.options().Scrolling, 1);
        // Starts true so that the check fails if the callback never runs.
        bool scrollingWhileShown = true;
        WhenShown(ww.wizard, [&] {
            scrollingWhileShown = ww.options().Scrolling != 0;
            c.leave(ww.wizard);
        });
        ww.WizardButton().click();
        EXPECT_FALSE(scrollingWhileShown) << "the wizard stops the scrolling first";
        EXPECT_EQ(ww.options().Scrolling, 0);
        EXPECT_EQ(Stored(ww.options()), kOthers);
        EXPECT_FALSE(ww.wizard.isVisible());
    }
}

TEST(Wizard, EveryShowingStartsFromThePresetsOnPageOne) {
    WizardWindow ww;
    ww.options().QualityPriority = 1;
    // Every answer differs from its preset and the wizard ends on the last page, so leftover state
    // would show in the second showing.
    WhenShown(ww.wizard, [&] { Answer(ww.wizard, {0, 0, 1, 1}); });
    ww.w.main->BitBtn2Click();
    // No real page has this index, so a callback that never ran cannot pass.
    int page = -1;
    std::vector<int> answers;
    WhenShown(ww.wizard, [&] {
        page = ww.wizard.AA_PageControl->currentIndex();
        answers = {ww.wizard.Cpu(), ww.wizard.Video(), ww.wizard.Monitor(), ww.wizard.Scrolling()};
        ww.wizard.ButtonsP[0]->click();
    });
    ww.w.main->BitBtn2Click();
    EXPECT_EQ(page, 0);
    EXPECT_EQ(answers, (std::vector<int>{2, 2, 0, 0}));
}

}  // namespace
