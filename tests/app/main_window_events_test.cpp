// The main window's own events on the real window: the speed gauge's hint, scrolling's idle
// lock, the clock timer's start, the clipboard monitor's import, the tray command and help, and
// the work that the delayed save waits for.

#include "app/help_page.h"
#include "app/main_form.h"
#include "app/smart_hints.h"
#include "common/threads/timer.h"
#include "platform/session/idle_inhibitor.h"
#include "catalogue/library_options.h"
#include "main_window_rig.h"
#include "platform/forms/message_box.h"
#include "tests/support/book_files.h"
#include "view/hint_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>

namespace {

using apptest::ShownMainWindow;

TQivHintWindow* ShownHint() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TQivHintWindow") && w->isVisible())
            return static_cast<TQivHintWindow*>(w);
    return nullptr;
}

QStringList GaugeHint(TAA_Main& main) {
    if (TQivHintWindow* old = ShownHint())
        old->hide();
    QWidget* gauge = main.chrome().PaintBoxToolBarGauge;
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), gauge->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(gauge, &help);
    TQivHintWindow* hint = ShownHint();
    return hint ? hint->Lines() : QStringList{};
}

// The gauge's hint tells where the view stands, only while the text stands still and the
// cursor shows.
TEST(MainWindowEvents, TheGaugeHintShowsWhereTheViewStands) {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    main.resize(640, 480);
    QApplication::processEvents();
    EXPECT_EQ(GaugeHint(main), QStringList{}) << "no book";
    bookfiles::OneBook book;
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    EXPECT_EQ(GaugeHint(main), (QStringList{"0.0000%", "1/100"}));
    main.clockTimer->cursorShown = false;
    EXPECT_EQ(GaugeHint(main), QStringList{}) << "the cursor hidden";
    main.clockTimer->cursorShown = true;
    main.view->frameLoop().PopMenuScrollChange1Click();
    EXPECT_EQ(GaugeHint(main), QStringList{}) << "while scrolling";
    main.view->frameLoop().PopMenuScrollChange1Click();
    main.reader->CloseBook();
}

// Scrolling presses the scroll button and holds the idle lock while it runs; stopping lets the
// lock go and releases the button.
TEST(MainWindowEvents, ScrollingHoldsTheIdleLockAndPressesTheScrollButton) {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    bookfiles::OneBook book;
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    main.view->frameLoop().PopMenuScrollChange1Click();
    ASSERT_TRUE(main.options.Scrolling);
    EXPECT_TRUE(main.chrome().ToolButtonScroll->isChecked());
    ASSERT_NE(main.settingsEvents->idleLock, nullptr);
    EXPECT_TRUE(main.settingsEvents->idleLock->Held());
    main.view->frameLoop().PopMenuScrollChange1Click();
    EXPECT_FALSE(main.chrome().ToolButtonScroll->isChecked());
    EXPECT_FALSE(main.settingsEvents->idleLock->Held());
    main.reader->CloseBook();
}

// The start-up's last step starts the clock timer, with the mouse counted as still from then.
TEST(MainWindowEvents, TheClockTimerStartsAtTheEndOfTheStartUp) {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    EXPECT_FALSE(main.TimerTime->isActive());
    const int64_t before = ReadCounter();
    main.startupSteps->StartClockTimer();
    EXPECT_TRUE(main.TimerTime->isActive());
    EXPECT_GE(main.clockTimer->idleStopwatch.start, before);
    main.TimerTime->stop();
}

// New clipboard text becomes a book through the library window's command; in mode 2 the
// book stored last is opened as well.
TEST(MainWindowEvents, TheClipboardMonitorImportsThroughTheLibraryWindow) {
    for (const int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        ShownMainWindow shown;
        TAA_Main& main = *shown.main;
        shown.library.library.libraryOptions.SetChildInt(LibraryOptions::kIdClipboardMonitor, mode);
        main.clipboard().ignore = false;
        auto* data = new QMimeData;
        data->setText(QStringLiteral("Some new text"));
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(shown.library.clipboardImports, mode == 0 ? 0 : 1);
        EXPECT_EQ(shown.library.lastImportsOpened, mode == 2 ? 1 : 0);
        main.clipboard().ignore = true;
    }
}

std::u16string helpTold;
TAA_Main* helpWindow = nullptr;
int fullScreenAtTheBox = -1;
void RecordHelpFailure(const std::u16string& text) {
    helpTold = text;
    fullScreenAtTheBox = helpWindow->chrome().fullScreenMark;
}

// Help leaves full screen first; a page that cannot be opened is told in a box, after which the
// window is in full screen again where it was. The tray command without a tray minimises the
// window.
TEST(MainWindowEvents, HelpAndTheTrayCommand) {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    main.setGeometry(100, 80, 640, 480);
    main.chrome().PopMenuFullscreen1Click();
    ASSERT_NE(main.chrome().fullScreenMark, 0);
    const QRect fullScreen = main.geometry();
    SetHelpFailureHandler(&RecordHelpFailure);
    helpTold.clear();
    helpWindow = &main;
    main.keys().MenuItemClick(kTagHelp);
    SetHelpFailureHandler(nullptr);
    EXPECT_EQ(fullScreenAtTheBox, 0) << "the box comes after leaving full screen";
    EXPECT_NE(main.chrome().fullScreenMark, 0) << "full screen again after the box";
    EXPECT_EQ(main.geometry(), fullScreen);
    EXPECT_NE(QString::fromStdU16String(helpTold).toStdString().find("Lumivex.html"), std::string::npos)
        << "the test's program folder holds no page";
    main.chrome().PopMenuFullscreen1Click();
    main.keys().RunReaderAction(kActionMinimizeToTray);
    QApplication::processEvents();
    EXPECT_TRUE(main.isMinimized() || main.clipboard().InTray());
}

// The bookmark button marks the line at the top; the text-mode button goes back only where the
// settings make it the back button.
TEST(MainWindowEvents, TheBookmarkAndTextModeButtons) {
    std::vector<std::vector<std::u16string>> paragraphs;
    for (int i = 0; i < 60; ++i)
        paragraphs.push_back({u"Line " + std::u16string(1, char16_t(u'A' + i % 26))});
    bookfiles::BookContent content = bookfiles::TextBook(paragraphs);
    content.index = content.indexRaw;
    bookfiles::OneBook book(content);
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    main.resize(640, 480);
    QApplication::processEvents();
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    main.engine.GoToPosition(main.engine.paragraphs.Entry(20)->position, 0);
    main.chrome().ToolButton2->click();
    EXPECT_EQ(main.engine.bookmarks.count, 1);
    EXPECT_TRUE(main.chrome().ToolButtonDosWin->isEnabled()) << "by default it goes back";
    main.view->navigation().PushUndoPosition(true);
    main.engine.GoToPosition(main.engine.paragraphs.Entry(40)->position, 0);
    main.chrome().ToolButtonDosWin->click();
    EXPECT_EQ(main.view->navigation().GetTopPosition(), main.engine.paragraphs.Entry(20)->position);
    main.options.ToolBarButton = 0;
    main.options.ChangedAll();
    EXPECT_TRUE(main.chrome().ToolButtonDosWin->isEnabled()) << "function 0 cycles the text presets";
    main.engine.bookmarks.Clear();
    main.reader->CloseBook();
}

// A control on an option page whose settings are not in use warns about it, whatever depth it
// sits at; controls elsewhere keep their own hints.
TEST(MainWindowEvents, OptionPagesWarnWhenTheirSettingsAreNotInUse) {
    struct Case {
        const char* page;
        uint8_t bookMode, proportional, readingMode;
        const char* key;  // "" no warning
    };
    const Case cases[] = {
        {"AA_TabSheetScrollFormat", 1, 1, 1, "SmartHintScroll"},
        {"AA_TabSheetScrollFormat", 0, 1, 0, ""},
        {"AA_TabSheetFontProp", 1, 0, 1, "SmartHintScroll"},
        {"AA_TabSheetFontProp", 0, 0, 0, "SmartHintProp"},
        {"AA_TabSheetFontProp", 0, 1, 0, ""},
        {"AA_TabSheetFontFix", 0, 1, 0, "SmartHintMono"},
        {"AA_TabSheetFontFix", 0, 0, 0, ""},
        {"AA_TabSheetFontBook", 0, 1, 0, "SmartHintBook"},
        {"AA_TabSheetBookSkin", 1, 1, 1, ""},
        {"AA_TabSheetSpeechDict", 0, 1, 0, "SmartHintSpeech"},
        {"AA_TabSheetSpeechDict", 0, 1, 3, ""},
        {"AA_TabSheetOptions", 1, 1, 1, ""},
    };
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    QWidget outer, page(&outer), box(&page), control(&box);
    for (const Case& c : cases) {
        page.setObjectName(QString::fromLatin1(c.page));
        main.options.BookMode = c.bookMode;
        main.options.ScrollProportional = c.proportional;
        main.options.ReadingMode = c.readingMode;
        QString text;
        int hideAfterMs = 0;
        bool show = false;
        const bool decided = main.AppShowHint(&control, text, hideAfterMs, show);
        EXPECT_EQ(decided, *c.key != 0) << c.page << ' ' << c.key;
        if (*c.key) {
            EXPECT_TRUE(show);
            EXPECT_EQ(hideAfterMs, 20000);
            EXPECT_EQ(text.toStdU16String(), main.GetText(c.key)) << c.page;
            EXPECT_TRUE(text.startsWith(QStringLiteral("ATTENTION!!!\r\n"))) << c.page;
        }
    }
    page.setObjectName(QString());
    EXPECT_EQ(SmartHintKey(&control, main.options), "") << "on no option page";
}

// The delayed save waits while it could clash with the work in hand: a modal window, a job that
// armed Escape, and any long job of the library window, also one that never arms Escape (the
// copy of a connected folder's books into the library). Nothing holds it otherwise.
TEST(MainWindowEvents, TheDelayedSaveWaitsForModalWindowsAndLongJobs) {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    EXPECT_FALSE(main.SaveMustWait()) << "nothing in hand";
    struct Case {
        const char* name;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"a library job without Escape", [&](bool on) { shown.library.longJob = on; }},
        {"a job that armed Escape", [&](bool on) { main.escapeArmed = on; }},
    };
    for (const Case& c : cases) {
        c.set(true);
        EXPECT_TRUE(main.SaveMustWait()) << c.name;
        c.set(false);
        EXPECT_FALSE(main.SaveMustWait()) << c.name << " ended";
    }
    bool waitedForBox = false;
    QTimer::singleShot(0, [&] {
        waitedForBox = main.SaveMustWait();
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    platform::MessageDlg(u"A box", platform::DialogType::Information, platform::kButtonOk);
    EXPECT_TRUE(waitedForBox) << "a modal window";
}

}  // namespace
