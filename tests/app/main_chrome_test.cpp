// The main window's chrome on the real window (offscreen): the view area follows the tool bar,
// full screen and the window's size; the tool bar's buttons run their commands; full screen
// comes back to the window's place; fonts and the reading view's speed values come from the
// settings; the buttons' hints show in the interface language.

#include "app/bookmarks_form.h"
#include "app/main_form.h"
#include "options/options_panel.h"
#include "app/program_state.h"
#include "common/threads/timer.h"
#include "main_window_rig.h"
#include "tests/support/book_files.h"
#include "view/hint_window.h"
#include "view/scroll_surface.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>

namespace {

using apptest::ShownMainWindow;

// Checks the main window by driving it as a user would, through commands, key actions and mouse
// clicks, and then reading back its widgets, its settings and the engine's view size. The settings
// object is the state shared by the tool bar, the view and the engine. A test that writes its
// fields directly has to call Changed or ChangedAll to pass them on, while the setters used here
// need no such call. Geometry is read after the pending events have run. The interface language
// and the save flag are global, so the tests that change them put them back at their end.
constexpr int kToolBarHeight = 37;

// The whole screen, not the part left free by the desktop's panels, because a full-screen window
// is expected to cover all of it.
QRect ScreenArea() {
    return QGuiApplication::primaryScreen()->geometry();
}

// The view area as the reading engine was told it, against the surface it lies on.
void ExpectViewAreaOfSurface(TAA_Main& main, const std::string& name) {
    // The bar at the side lies on the surface but takes no text, so its width comes off: a surface
    // of 700 with a bar of 20 leaves the engine 680.
    EXPECT_EQ(main.engine.viewWidth, main.Surface->width() - main.Surface->barAreaWidth) << name;
    EXPECT_EQ(main.engine.viewHeight, main.Surface->height()) << name;
}

// Every case builds a window of its own, so a tool bar hidden or a full screen entered in one case
// cannot leak into the next.
TEST(MainWindowChrome, ViewAreaFollowsToolBarFullScreenAndSize) {
    struct Case {
        const char* name;
        bool toolBar;
        bool fullScreen;
        int width, height;
        int navigationBar;  // width of the navigation bar; 0 off
    };
    // The full-screen cases give 0 for width and height because their expected size is read from
    // the screen instead.
    const Case cases[] = {
        {"tool bar, window", true, false, 640, 480, 0},
        {"no tool bar, window", false, false, 640, 480, 0},
        {"tool bar, narrower than the buttons", true, false, 400, 300, 0},
        {"tool bar, full screen", true, true, 0, 0, 0},
        {"no tool bar, full screen", false, true, 0, 0, 0},
        {"navigation bar beside the text", true, false, 700, 500, 20},
    };
    for (const Case& c : cases) {
        ShownMainWindow w;
        TAA_Main& main = *w.main;
        // The other cases leave the navigation bar alone and expect a bar area of 0, which also
        // proves that no other bar stands beside the text in a new window.
        if (c.navigationBar) {
            main.options.SetNavigationBarWidth(c.navigationBar);
            main.options.SetNavigationBarEnabled(1);
        }
        // A new window shows its tool bar, so the command runs just for the cases that want it
        // gone.
        if (!c.toolBar)
            main.chrome().HideToolBar1Click();
        if (c.fullScreen)
            main.chrome().PopMenuFullscreen1Click();
        else
            main.resize(c.width, c.height);
        // The resize and the switch to full screen reach the child widgets through events; without
        // this the checks below could read the old layout.
        QApplication::processEvents();
        const QSize size = c.fullScreen ? ScreenArea().size() : QSize(c.width, c.height);
        EXPECT_EQ(main.size(), size) << c.name;
        EXPECT_EQ(main.chrome().ToolBar1->isVisible(), c.toolBar) << c.name;
        // The tool bar takes its height from the top of the window: 480 - 37 = 443 for the first
        // case, and the full 480 for the second.
        EXPECT_EQ(main.Surface->height(), size.height() - (c.toolBar ? kToolBarHeight : 0)) << c.name;
        EXPECT_EQ(main.Surface->width(), size.width()) << c.name;
        EXPECT_EQ(main.Surface->barAreaWidth, c.navigationBar) << c.name;
        ExpectViewAreaOfSurface(main, c.name);
        // IsOverInfoPanel takes screen coordinates, so the middle of the surface is mapped to them
        // first. The text must not count as the panel.
        const QPoint surfaceMiddle = main.Surface->mapToGlobal(main.Surface->rect().center());
        EXPECT_FALSE(main.chrome().IsOverInfoPanel(surfaceMiddle.x(), surfaceMiddle.y())) << c.name;
        // The info panel gets what the first 511 pixels leave: 640 - 511 = 129. At a width of 400
        // nothing is left, so there is no panel to measure or point at.
        if (c.toolBar && size.width() > 511) {
            EXPECT_EQ(main.chrome().PaintBoxToolBarFloat->width(), size.width() - 511) << c.name;
            const QPoint panel = main.chrome().PaintBoxToolBarFloat->mapToGlobal(main.chrome().PaintBoxToolBarFloat->rect().center());
            EXPECT_TRUE(main.chrome().IsOverInfoPanel(panel.x(), panel.y())) << c.name << ": the wheel turns pages there";
        }
    }
}

TEST(MainWindowChrome, BookViewGetsOneColumnWithinTheMargins) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    // The height is chosen for round numbers: 437 less the tool bar's 37 leaves a surface of 400,
    // and margins of 10 above and below leave a column of 380.
    main.resize(600, 437);
    main.options.SetPropMargins(10);
    main.options.SetBookMode(1);
    QApplication::processEvents();
    // A reference, so the checks read the columns as the engine holds them at that moment, after
    // the book view was switched on.
    const QivSkinColumn& columns = main.engine.skinColumns;
    ASSERT_NE(columns.First, nullptr);
    EXPECT_EQ(columns.First, columns.Last) << "one column";
    // A book is paged: the progress bar stands beside the page.
    EXPECT_EQ(main.options.ReadingMode, 1);
    EXPECT_EQ(main.Surface->barAreaWidth, main.options.ProgressBarWidth);
    // The progress bar comes off the surface's 600 first, then the margins of 10 on the left and
    // on the right.
    EXPECT_EQ(columns.ScaledColumnWidth, 600 - main.options.ProgressBarWidth - 20);
    EXPECT_EQ(columns.First->ScaledLeftValue, 10);
    EXPECT_EQ(columns.First->ScaledTopValue, 10);
    EXPECT_EQ(columns.First->ScaledHeightValue, 400 - 20);
    ExpectViewAreaOfSurface(main, "book view");
    EXPECT_EQ(main.PanelMain->palette().color(QPalette::Window), QColor(32, 64, 64)) << "the book view's frame";
    // Leaving the book view must recolour the frame within the call itself, as no events are
    // processed before the next check.
    main.options.SetBookMode(0);
    EXPECT_EQ(main.PanelMain->palette().color(QPalette::Window), QColor(0xB8, 0xBB, 0xA4)) << "the page colour";
}

// Pixels of the surface that are not the page's background: the text drawn on it.
int InkPixels(TQivScroll& surface) {
    // repaint draws at once, where update would only queue the drawing, so the bitmap read next
    // holds the current page.
    surface.repaint();
    platform::Bitmap& pixels = surface.Pixels();
    // The top left pixel stands for the background. This holds as long as no text reaches that
    // corner; with ink there the count would be turned round.
    const uint8_t* corner = pixels.ScanLine(0);
    int ink = 0;
    for (int y = 0; y < pixels.Height(); ++y) {
        const uint8_t* row = pixels.ScanLine(y);
        // A pixel is three bytes, and one that differs in any of them counts as ink once.
        for (int x = 0; x < pixels.Width(); ++x)
            ink += !std::equal(row + 3 * x, row + 3 * x + 3, corner);
    }
    return ink;
}

// The tool bar appears above the surface: the line on top of the view stays where it was on
// the screen.
TEST(MainWindowChrome, ShowingTheToolBarKeepsTheTextInPlace) {
    // Declared before the window and so destroyed after it: the reader is given a pointer to this
    // record.
    bookfiles::OneBook book;
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    main.resize(640, 480);
    QApplication::processEvents();
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    // Gives the top line's height within the main window: its y on the surface plus the surface's
    // own top. The window itself does not move, so this stands for the place on the screen. When
    // the tool bar goes, the surface rises by 37 and the line's y must grow by 37 for the sum to
    // stay the same. Without a line the result is -1.
    const auto screenY = [&](int64_t& position) {
        uint64_t p = 0;
        int32_t offset = 0;
        QivRenderLineObject* line = main.engine.GetViewPosition(p, offset);
        position = int64_t(p);
        return line ? line->y + main.Surface->mapTo(&main, QPoint(0, 0)).y() : -1;
    };
    int64_t before = 0, after = 0;
    const int yBefore = screenY(before);
    // Stops the test when there is no line; otherwise -1 would equal -1 in the loop and the
    // comparisons would pass without any text.
    ASSERT_GE(yBefore, 0) << "the book is laid out";
    EXPECT_GT(InkPixels(*main.Surface), 100) << "the text is drawn in the reading font";
    // Hiding comes first because the bar is shown at the start; in this order both rounds really
    // change the layout.
    for (bool show : {false, true}) {
        main.chrome().ShowToolBar(show);
        EXPECT_EQ(main.chrome().ToolBar1->isVisible(), show);
        EXPECT_EQ(screenY(after), yBefore) << (show ? "shown" : "hidden");
        // The height alone could match with another line on top, so the position in the text is
        // compared as well.
        EXPECT_EQ(after, before);
        ExpectViewAreaOfSurface(main, show ? "shown" : "hidden");
    }
    main.reader->CloseBook();
}

TEST(MainWindowChrome, HideCommandTogglesTheUsersMark) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    // Action 24 flips the stored mark and the bar together, so running it twice must lead back to
    // the start: 0, 1, 0.
    main.keys().RunReaderAction(24);
    EXPECT_EQ(main.options.ToolBarHidden, 1);
    EXPECT_FALSE(main.chrome().ToolBar1->isVisible());
    main.keys().RunReaderAction(24);
    EXPECT_EQ(main.options.ToolBarHidden, 0);
    EXPECT_TRUE(main.chrome().ToolBar1->isVisible());
}

TEST(MainWindowChrome, ButtonsRunTheirCommands) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    EXPECT_TRUE(main.chrome().ToolButton3->isEnabled()) << "opens the options panel";
    EXPECT_TRUE(main.chrome().ToolButton2->isEnabled()) << "adds a bookmark";
    EXPECT_TRUE(main.chrome().ToolButton4->isEnabled()) << "opens the bookmarks window";
    EXPECT_TRUE(main.chrome().ToolButtonDosWin->isEnabled()) << "by default it goes back";
    EXPECT_EQ(main.chrome().ToolButtonLibrary->toolTip(), QStringLiteral("Library"));

    QWidget* shownModal = nullptr;
    // The bookmarks window is modal, so the click below does not return until it closes. The timer
    // is set before the click and fires inside the window's own event loop, where it notes the
    // window and cancels it. Without it the test would hang there.
    QTimer::singleShot(0, [&] {
        shownModal = QApplication::activeModalWidget();
        // The cast gives null when no modal form is up, so nothing is dereferenced and the
        // comparison after the click reports the failure.
        if (auto* form = dynamic_cast<platform::Form*>(shownModal))
            form->SetModalResult(platform::ModalResult::Cancel);
    });
    QTest::mouseClick(main.chrome().ToolButton4, Qt::LeftButton);
    EXPECT_EQ(shownModal, static_cast<QWidget*>(&main.commands->BookmarksWindow())) << "the bookmarks button shows it";

    // Scrolling is left running on purpose: the library click that follows has to find something
    // to stop.
    QTest::mouseClick(main.chrome().ToolButtonScroll, Qt::LeftButton);
    EXPECT_EQ(main.options.Scrolling, 1);
    EXPECT_TRUE(main.chrome().ToolButtonScroll->isChecked());

    // The button works as a toggle: the first click shows the library window and the second hides
    // it. The library is the rig's stand-alone object, whose shown flag records what the main
    // window asked for.
    QTest::mouseClick(main.chrome().ToolButtonLibrary, Qt::LeftButton);
    EXPECT_TRUE(w.library.shown);
    EXPECT_TRUE(main.chrome().IsLibraryShown());
    EXPECT_EQ(main.options.Scrolling, 0) << "the library stops the scrolling";
    EXPECT_FALSE(main.chrome().ToolButtonScroll->isChecked()) << "the button follows";
    QTest::mouseClick(main.chrome().ToolButtonLibrary, Qt::LeftButton);
    EXPECT_FALSE(w.library.shown);

    // The key action has to leave the button checked as well as the window shown, or the next
    // press of the button would start from the wrong state.
    main.keys().RunReaderAction(21);
    EXPECT_TRUE(w.library.shown) << "the Open Library key presses the button";
    EXPECT_TRUE(main.chrome().ToolButtonLibrary->isChecked());
    // Action 0 starts the scrolling while the library is shown, the reverse of the check above,
    // where the library was opened over running scrolling.
    main.keys().RunReaderAction(0);
    EXPECT_FALSE(w.library.shown) << "scrolling hides the library";
    EXPECT_FALSE(main.chrome().ToolButtonLibrary->isChecked());
    main.keys().RunReaderAction(0);

    // The mark is 3 while the window is in full screen and 0 outside it; the same button goes both
    // ways.
    QTest::mouseClick(main.chrome().ToolButton5, Qt::LeftButton);
    EXPECT_EQ(main.chrome().fullScreenMark, 3);
    QTest::mouseClick(main.chrome().ToolButton5, Qt::LeftButton);
    EXPECT_EQ(main.chrome().fullScreenMark, 0);

    // The window state is a set of flags, so the minimised one is tested by its bit and not by
    // comparing the whole value.
    QTest::mouseClick(main.chrome().ToolButton6, Qt::LeftButton);
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
}

// The program's hint window once it shows, within two seconds; null when none shows.
TQivHintWindow* ShownHint() {
    // 200 rounds of 10 ms make the two seconds. qWait keeps the event loop running meanwhile,
    // which the hint needs in order to appear; a plain sleep would block it.
    for (int i = 0; i < 200; ++i) {
        // A hint is a top-level window of its own and not a child of the button, so it is looked
        // for among all the program's windows by its type.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* hint = dynamic_cast<TQivHintWindow*>(w); hint && hint->isVisible())
                return hint;
        QTest::qWait(10);
    }
    return nullptr;
}

// Resting the mouse on a button shows its hint, in each language, also while another window
// of the program is the active one (as the library window is when it opens over the tool bar).
TEST(MainWindowChrome, ToolBarButtonsShowTheirHintsInTheInterfaceLanguage) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    platform::Form other;
    // Sits in the bottom right corner, ending 50 pixels short of both screen edges, since it is
    // 150 wide and high and starts 200 before them.
    other.setGeometry(ScreenArea().width() - 200, ScreenArea().height() - 200, 150, 150);
    other.show();
    other.activateWindow();
    // The point of the test is a main window that is not active, so it goes no further until the
    // other window really is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    struct Case {
        QToolButton* button;
        const char* english;
    };
    const Case cases[] = {
        {main.chrome().ToolButtonLibrary, "Library"},       {main.chrome().ToolButtonScroll, "Scroll text automatically"},
        {main.chrome().ToolButton3, "Options"},             {main.chrome().ToolButton2, "Add Bookmark"},
        {main.chrome().ToolButton4, "Bookmarks / Chapters"}, {main.chrome().ToolButtonDosWin, "Back"},
        {main.chrome().ToolButton6, "Minimize"},            {main.chrome().ToolButton5, "Full Screen"},
        {main.chrome().ToolButtonExit, "Exit"},
    };
    for (const int language : {platform::kEnglish, platform::kRussian}) {
        platform::SetFormsLanguage(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.english) + " in language " + std::to_string(language));
            // The pointer first goes back to the text, so that moving to the button enters it anew
            // and starts a new hint.
            QTest::mouseMove(main.Surface, QPoint(200, 200));
            QTest::mouseMove(c.button, QPoint(10, 10));
            TQivHintWindow* hint = ShownHint();
            ASSERT_NE(hint, nullptr);
            ASSERT_EQ(hint->Lines().size(), 1);
            const QString shown = hint->Lines().front();
            // English is compared word for word. For Russian it is enough that the hint holds a
            // Cyrillic letter and is not the English text, so the wording of the translation may
            // change freely.
            if (language == platform::kEnglish)
                EXPECT_EQ(shown.toStdString(), c.english);
            else
                EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))) && shown != c.english)
                    << shown.toStdString();
            // ShownHint returns the first visible hint it finds, so one left on the screen would
            // be taken for the next button's.
            hint->hide();
        }
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

TEST(MainWindowChrome, ExitClosesThroughTheCloseQueryAndSaves) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    // A global that outlives this window: cleared so that the exit may write the configuration,
    // and set again on the last line for the tests that follow.
    NoSaveFlag = false;
    const std::filesystem::path config =
        QString::fromStdU16String(std::u16string(main.configuration().folders.books.View()) + u"Global.cfg").toStdString();
    main.chrome().ShowLibrary();
    // Makes the library report that it is still winding down, which the close query must respect:
    // the first click on Exit leaves the window open.
    w.library.shutdown = true;
    QTest::mouseClick(main.chrome().ToolButtonExit, Qt::LeftButton);
    EXPECT_TRUE(main.isVisible()) << "refused while the library window winds down";
    w.library.shutdown = false;
    QTest::mouseClick(main.chrome().ToolButtonExit, Qt::LeftButton);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(std::filesystem::exists(config)) << config;
    // The test itself had put this flag back to false, so finding it true shows that closing the
    // main window set it.
    EXPECT_TRUE(w.library.shutdown);
    EXPECT_FALSE(w.library.shown) << "nothing is left on the screen to keep the program running";
    NoSaveFlag = true;
}

TEST(MainWindowChrome, FullScreenRoundTripKeepsThePlace) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    main.setGeometry(60, 50, 500, 400);
    QApplication::processEvents();
    // Read back from the window instead of repeating the numbers asked for, so the comparison at
    // the end is with the place the window really had.
    const QRect place = main.geometry();
    // The library is marked as shown by hand, flag and button together, to give the switch to full
    // screen a library to bring back.
    w.library.shown = true;
    main.chrome().ToolButtonLibrary->setChecked(true);

    main.chrome().PopMenuFullscreen1Click();
    QApplication::processEvents();
    EXPECT_EQ(main.geometry(), ScreenArea());
    // Full screen is a frameless window. Qt hides a window when its flags change, so both ways
    // must show it again; that is why visibility is checked after the return.
    EXPECT_TRUE(main.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.library.shown) << "the library window is shown again over the new window";
    ExpectViewAreaOfSurface(main, "full screen");

    main.chrome().PopMenuFullscreen1Click();
    QApplication::processEvents();
    EXPECT_EQ(main.geometry(), place);
    EXPECT_FALSE(main.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(main.isVisible());
    ExpectViewAreaOfSurface(main, "back in place");
}

// The place the configuration saves: full screen is state 0 whatever the window was before,
// maximised 1, normal 2 with the window's size and the place it had before full screen.
TEST(MainWindowChrome, PlacementToSaveFollowsTheWindowsState) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    MainChrome& chrome = main.chrome();
    main.setGeometry(60, 50, 500, 400);
    QApplication::processEvents();
    // The place of the normal window serves as the measure for the later states; its left and top
    // are taken as reported and not assumed to be 60 and 50.
    const WindowPlacement normal = chrome.Placement();
    EXPECT_EQ(normal.width, 500);
    EXPECT_EQ(normal.height, 400);
    // With ownPlace false the state alone is compared, as full screen and maximised promise no
    // particular rectangle here.
    const auto expect = [&](const char* name, int state, bool ownPlace) {
        const WindowPlacement p = chrome.Placement();
        EXPECT_EQ(p.state, state) << name;
        if (ownPlace) {
            EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), QRect(normal.left, normal.top, 500, 400)) << name;
        }
    };
    expect("normal", 2, true);
    chrome.PopMenuFullscreen1Click();
    QApplication::processEvents();
    expect("full screen", 0, false);
    chrome.PopMenuFullscreen1Click();
    QApplication::processEvents();
    expect("back from full screen", 2, true);
    // Maximised first and then full screen: the state must become 0 and not stay 1.
    main.showMaximized();
    QApplication::processEvents();
    expect("maximised", 1, false);
    chrome.PopMenuFullscreen1Click();
    QApplication::processEvents();
    expect("full screen from maximised", 0, false);
}

TEST(MainWindowChrome, LeavingFullScreenKeepsTheWindowInTheWorkArea) {
    struct Case {
        const char* name;
        QRect saved, work, expected;
    };
    const QSize minimum(200, 150);
    // Rectangles are left, top, width, height. For the window at 2500 on the second monitor the
    // right edge is 1280 + 1920 = 3200, so 900 shrinks to 700. At 3150, 1000 just 50 by 50 remain,
    // less than the minimum, so 200 by 150 wins even though it reaches past the edge. A left of
    // -40 is moved to 0 with the width kept.
    const Case cases[] = {
        {"inside: unchanged", {60, 50, 500, 400}, {0, 0, 1280, 800}, {60, 50, 500, 400}},
        {"left of the work area: moved in", {-40, 10, 500, 400}, {0, 0, 1280, 800}, {0, 10, 500, 400}},
        {"work area from 100 to 1280: width to its right edge", {100, 0, 2000, 700}, {100, 0, 1180, 800}, {100, 0, 1180, 700}},
        {"taller than the room below its top", {0, 300, 500, 900}, {0, 0, 1280, 800}, {0, 300, 500, 500}},
        {"a second monitor right of the first", {1400, 100, 900, 600}, {1280, 0, 1920, 1050}, {1400, 100, 900, 600}},
        {"wider than the second monitor's room", {2500, 100, 900, 600}, {1280, 0, 1920, 1050}, {2500, 100, 700, 600}},
        {"no room left: the minimum size", {3150, 1000, 900, 600}, {1280, 0, 1920, 1050}, {3150, 1000, 200, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoundsInWorkArea(c.saved, c.work, minimum), c.expected) << c.name;
}

TEST(MainWindowChrome, FontFromSettings) {
    apptest::MainWindowRig rig;
    // The window is built but not shown: the fonts come from the settings alone.
    TAA_Main main(rig.forms);
    QivOptions& o = main.options;
    o.PropFontName = "\xC0\xF0\xE8\xE0\xEB";  // "Ариал" in code page 1251
    o.PropFontSize = 12;
    o.PropFontColor = 0x112233;
    o.PropBold = 1;
    o.PropStrikeOut = 1;
    o.FixFontName = "Liberation Mono";
    o.FixFontSize = 10;
    o.FixFontColor = 0x445566;
    o.FixItalic = 1;
    o.FixUnderline = 1;
    o.BookFontName = "Liberation Serif";
    o.BookFontSize = 20;
    o.BookFontColor = 0x778899;
    struct Case {
        const char* name;
        int kind;
        uint8_t bookMode, proportional;
        std::string fontName;
        int height;
        uint8_t style;
        platform::Color color;
    };
    // Heights are the point sizes at 96 dots per inch, rounded and negated: 12 * 96 / 72 = 16, 10
    // gives 13.3 and so 13, 20 gives 26.7 and so 27. Kinds 0 to 2 name a font outright, so their
    // mode fields are set against them to show that they are ignored. Kind -1 picks by mode, and
    // the book view wins over the pitch.
    const Case cases[] = {
        {"proportional", 0, 1, 0, "Ариал", -16, platform::kFontBold | platform::kFontStrikeOut, 0x112233},
        {"fixed width", 1, 1, 1, "Liberation Mono", -13, platform::kFontItalic | platform::kFontUnderline, 0x445566},
        {"book", 2, 0, 1, "Liberation Serif", -27, 0, 0x778899},
        {"a kind past 2: proportional", 7, 0, 0, "Ариал", -16, platform::kFontBold | platform::kFontStrikeOut, 0x112233},
        {"in use, book view", -1, 1, 0, "Liberation Serif", -27, 0, 0x778899},
        {"in use, proportional scroll", -1, 0, 1, "Ариал", -16, platform::kFontBold | platform::kFontStrikeOut, 0x112233},
        {"in use, fixed-width scroll", -1, 0, 0, "Liberation Mono", -13, platform::kFontItalic | platform::kFontUnderline, 0x445566},
    };
    for (const Case& c : cases) {
        o.BookMode = c.bookMode;
        o.ScrollProportional = c.proportional;
        const platform::Font font = main.chrome().FontFromSettings(c.kind);
        EXPECT_EQ(font.name, c.fontName) << c.name;
        EXPECT_EQ(font.height, c.height) << c.name;
        EXPECT_EQ(font.style, c.style) << c.name;
        EXPECT_EQ(font.color, c.color) << c.name;
    }
}

// The reading view takes its speed values from every general change of the settings.
TEST(MainWindowChrome, SettingsReachTheReadingView) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    ReadingView& view = *main.view;
    QivOptions& o = main.options;
    // Runs before the frequency is read, as all the expected periods are worked out from it.
    CalibrateTimer();
    const int64_t F = CounterFrequency;
    struct Case {
        const char* name;
        int32_t linesPerSec, maxScrollSpeed;
        bool scrolling;
        int64_t period, threshold;
        bool measuredKept, speechKept;
    };
    // Times are in ticks of the counter: with a million ticks a second, 40 lines a second give a
    // step of 25000 and a top speed of 25 a threshold of 40000. A speed of 0 counts as 1, which
    // gives a whole second and avoids dividing by zero.
    const Case cases[] = {
        {"stopped", 40, 25, false, F / 40, F / 25, true, false},
        {"scrolling", 50, 10, true, F / 50, F / 10, false, true},
        {"no speeds: as 1", 0, 0, true, F, F, false, true},
    };
    o.SetConstantSpeed(1);
    for (const Case& c : cases) {
        o.Scrolling = c.scrolling ? 1 : 0;
        o.LinesPerSec = c.linesPerSec;
        o.MaxScrollSpeed = c.maxScrollSpeed;
        // Both values are set again before every change, so each case shows what this change kept
        // or dropped and not what an earlier one did.
        view.navigation().measuredSpeedValid = true;
        main.speech().readingAloud->speechPosition = 500;
        // The fields above were written directly, and nothing reaches the view until this call.
        o.Changed();
        EXPECT_EQ(view.stepTiming().stepPeriod, c.period) << c.name;
        EXPECT_EQ(view.stepTiming().superscrollThreshold, c.threshold) << c.name;
        EXPECT_EQ(view.navigation().measuredSpeedValid, c.measuredKept) << c.name;
        // Scrolling off ends reading aloud (with it on, the speech tests cover the voice rules).
        if (!c.speechKept) {
            EXPECT_EQ(main.speech().readingAloud->speechPosition, -1) << c.name;
        }
    }
    o.Scrolling = 0;
}

// A closed book leaves no place to go back to and no book in the settings' information.
TEST(MainWindowChrome, ClosingTheBookForgetsIt) {
    bookfiles::OneBook book;
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    // Fills the list of places first; with an empty one the count of 0 after closing would prove
    // nothing.
    main.view->navigation().PushUndoPosition(true);
    main.view->navigation().undoPositions.Add(true, 3);
    EXPECT_GT(main.view->navigation().undoPositions.Count(), 0);
    EXPECT_FALSE(main.options.BookFileName.IsEmpty());
    main.reader->CloseBook();
    EXPECT_EQ(main.view->navigation().undoPositions.Count(), 0);
    EXPECT_TRUE(main.options.BookFileName.IsEmpty());
    EXPECT_EQ(main.engine.firstParag, nullptr);
}

// The text-mode button by the tool-bar button function: its picture, its hint and whether it
// can be pressed; a value of neither function keeps the last picture and hint.
TEST(MainWindowChrome, TextModeButtonFollowsItsFunction) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    QToolButton* button = main.chrome().ToolButtonDosWin;
    // Pictures and icon are brought to the same pixel format, so that comparing two images
    // compares what they show.
    const auto picture = [](const char* name) {
        return QImage(QStringLiteral(":/pictures/toolbar/%1.png").arg(QLatin1String(name)))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto shown = [button] {
        return button->icon().pixmap(QSize(23, 23)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Also catches pictures that fail to load: both would be null images, equal to each other, and
    // the checks below would pass on nothing.
    ASSERT_NE(picture("back"), picture("text_mode"));
    // The order matters. 5 and -1 come after 1, so what they must keep is the back picture; the
    // closing 0 shows that the button recovers from a value it does not know.
    const struct {
        int function;
        bool enabled;
        const char* hint;
        const char* picture;
    } cases[] = {
        {0, true, "Change Text Mode", "text_mode"},
        {1, true, "Back", "back"},
        {5, false, "Back", "back"},
        {-1, false, "Back", "back"},
        {0, true, "Change Text Mode", "text_mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        main.options.ToolBarButton = c.function;
        main.options.ChangedAll();
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(button->toolTip().toStdString(), c.hint);
        EXPECT_EQ(shown(), picture(c.picture));
    }
    // The last case left function 0 in place, and the hint must change with the language alone,
    // without another change of the settings.
    platform::SetFormsLanguage(platform::kRussian);
    EXPECT_EQ(button->toolTip().toStdString(), "Сменить режим текста");
    platform::SetFormsLanguage(platform::kEnglish);
}

// With function 0 each press chooses the next text preset of the view shown: DOS, WIN,
// Original, then DOS again; settings of no preset go to DOS.
TEST(MainWindowChrome, TextModeButtonCyclesTheTextPresets) {
    // The three settings that make up a preset. The comparison covers all of them, so a press that
    // changes just one of them wrongly is caught.
    struct Format {
        uint8_t format, proportional, spaces;
        bool operator==(const Format&) const = default;
    };
    // The last one has the format of DOS but not its pitch, so it matches none of the three
    // presets.
    const Format dos{0, 1, 1}, win{1, 1, 1}, original{1, 0, 0}, none{0, 0, 1};
    const struct {
        bool book;
        Format before, after;
    } cases[] = {
        {false, dos, win}, {false, win, original}, {false, original, dos}, {false, none, dos},
        {true, dos, win},  {true, win, original},  {true, original, dos}, {true, none, dos},
    };
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    QivOptions& o = main.options;
    o.ToolBarButton = 0;
    // The book's Original takes the pitch of the book font.
    o.BookFontName = "DejaVu Sans Mono";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.book ? "book " : "scroll ") + std::to_string(c.before.format) +
                     std::to_string(c.before.proportional) + std::to_string(c.before.spaces));
        o.BookMode = c.book;
        // References to the settings of the view shown, so after the click they read what the
        // press wrote there.
        uint8_t& format = c.book ? o.BookTextFormat : o.ScrollTextFormat;
        uint8_t& proportional = c.book ? o.BookProportional : o.ScrollProportional;
        uint8_t& spaces = c.book ? o.BookSpaces : o.ScrollSpaces;
        format = c.before.format;
        proportional = c.before.proportional;
        spaces = c.before.spaces;
        o.ChangedAll();
        QTest::mouseClick(main.chrome().ToolButtonDosWin, Qt::LeftButton);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Format{format, proportional, spaces}), c.after);
        EXPECT_EQ(o.BookMode, c.book) << "the view stays";
    }
    // The loop ended in the book view, so this press still works on the book's settings. From WIN
    // it goes to Original, and with a proportional font the pitch stays 1: the result is 1, 1, 0,
    // where the fixed-width font above gave 1, 0, 0.
    o.BookFontName = "DejaVu Sans";
    o.BookTextFormat = 1;
    o.BookProportional = 1;
    o.BookSpaces = 1;
    QTest::mouseClick(main.chrome().ToolButtonDosWin, Qt::LeftButton);
    EXPECT_EQ((Format{o.BookTextFormat, o.BookProportional, o.BookSpaces}), (Format{1, 1, 0}));
}

// While the text scrolls the tool bar's buttons show no hints; the gauge still decides its own.
TEST(MainWindowChrome, ToolBarHintsWaitWhileScrolling) {
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    QToolButton* options = main.chrome().ToolButton3;
    // The round without scrolling is the control: the same moves do bring a hint, so its absence
    // in the first round is due to the scrolling.
    for (const bool scrolling : {true, false}) {
        SCOPED_TRACE(scrolling);
        main.options.Scrolling = scrolling;
        QTest::mouseMove(main.Surface, QPoint(200, 200));
        QTest::mouseMove(options, QPoint(10, 10));
        // Finding nothing takes the full two seconds of waiting, so the scrolling round is slow by
        // design.
        TQivHintWindow* hint = ShownHint();
        EXPECT_EQ(hint != nullptr, !scrolling);
        if (hint)
            hint->hide();
    }
}

}  // namespace
