// The options panel on the real main window (offscreen): the tree's slots and their pages, a
// rebuild that keeps the page, the Options button and command that open and close the panel, the
// About page, the caption strip, and each reachable page in English and Russian with every text
// inside its control and every control inside its page. Pictures of the pages stay in the build
// tree (QIV_PANEL_OUTPUT).

#include "app/help_page.h"
#include "app/key_commands.h"
#include "options/option_controls.h"
#include "options/options_panel.h"
#include "book/options.h"
#include "main_window_rig.h"
#include "tests/support/book_files.h"
#include "view/reading_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>

namespace {

using apptest::ShownMainWindow;

// The handler installed below receives no context of its own, so the count has to live outside it.
// Tests read this after an action and must set it back to zero before counting the next one.
int helpOpened = 0;
// Counts calls only; the text handed over is ignored, so a test learns that help was asked for,
// not which page.
void CountHelp(const std::u16string&) {
    ++helpOpened;
}

// The help page is missing in the test's folders: each opening reaches the failure handler.
struct HelpCounter {
    // Zeroes the count before installing the handler, so calls from an earlier test cannot leak
    // into this one. Keep the object alive for as long as openings are to be counted.
    HelpCounter() {
        helpOpened = 0;
        SetHelpFailureHandler(&CountHelp);
    }
    // Takes the handler out again, so that CountHelp is not called on behalf of tests that never
    // asked for counting.
    ~HelpCounter() { SetHelpFailureHandler(nullptr); }
};

// Identifies a page by the object name of the stack's current widget, which is the same in each
// language and reads well in a failure message. There must be a current page, since the pointer is
// used unchecked.
std::string PageName(const OptionsPanel& panel) {
    return panel.AA_PageControl->currentWidget()->objectName().toStdString();
}

// Column 0 holds the caption; the slot is stored beside it under Qt::UserRole.
std::string NodeText(const QTreeWidgetItem* node) {
    return node->text(0).toStdString();
}

// The tree as text: "Caption(child,child)" for each root node, ";" between them.
std::string TreeText(const QTreeWidgetItem* node) {
    std::string text = NodeText(node);
    // A leaf ends the recursion without brackets, so "Setup" stays "Setup", while a node with
    // children a and b becomes "Mode(a,b)".
    if (node->childCount() == 0)
        return text;
    text += "(";
    for (int i = 0; i < node->childCount(); ++i)
        text += (i ? "," : "") + TreeText(node->child(i));
    return text + ")";
}

// The member order matters: shown is built first, because main and panel are references into it,
// and it is destroyed last. The destructor's body runs before any member goes, so the switch back
// to English still reaches a living window.
struct PanelWindow {
    ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    OptionsPanel& panel = *main.PanelOptions;
    // The language is set after the window exists, so a Russian window goes through the same
    // switch as a running program. The fixed 800 by 600 size gives the page geometry tests the
    // same room each time, and the events are run so that the resize has taken effect.
    explicit PanelWindow(int language = platform::kEnglish) {
        main.resize(800, 600);
        platform::SetFormsLanguage(language);
        QApplication::processEvents();
    }
    // The forms' language is shared by the whole process, not kept per window; left at Russian, it
    // would break the English captions the next test expects.
    ~PanelWindow() { platform::SetFormsLanguage(platform::kEnglish); }
    void Open() {
        // The button is a toggle, so a click on an open panel would close it. The check makes
        // Open() harmless when called twice.
        if (!main.chrome().ToolButton3->isChecked())
            QTest::mouseClick(main.chrome().ToolButton3, Qt::LeftButton);
        QApplication::processEvents();
    }
};

// Runs on a closed panel: the tree is already complete before the Options button is first pressed.
TEST(OptionsPanel, TreeReadsAsDesigned) {
    PanelWindow w;
    std::string tree;
    for (int i = 0; i < w.panel.TreeView->topLevelItemCount(); ++i)
        tree += (i ? ";" : "") + TreeText(w.panel.TreeView->topLevelItem(i));
    EXPECT_EQ(tree,
              "Books Info;Setup;Mode(Scroll mode(Scroll mode settings,Speed,Proportional font,Fixed font,Scroll "
              "skin),Book mode(Speed,Book View font,Book skin),Speech mode(Speed,Pronunciation Dictionary));Color "
              "Correction;Bars;ToolBar;Options;Alarm;Help;About");
    // This slot has a page but no node, so optionNodes holds a null here. Code that walks the
    // slots has to test each entry before using it.
    EXPECT_EQ(w.panel.optionNodes[kSlotTeleprompter], nullptr);
    for (int slot = 0; slot < kOptionSlots; ++slot)
        if (QTreeWidgetItem* node = w.panel.optionNodes[size_t(slot)]) {
            // The node carries 256 plus its slot, so slot 7 is stored as 263. OptionSlotOfData
            // turns that back into 7; both sides must keep the same base.
            EXPECT_EQ(node->data(0, Qt::UserRole).toInt(), 256 + slot);
            EXPECT_TRUE(node->childCount() == 0 || node->isExpanded()) << NodeText(node);
        }
}

// Walks the slots that have a node and checks that one selection gives the right page, the right
// slot and at most one opening of help.
TEST(OptionsPanel, EachSlotShowsItsPage) {
    struct Case {
        int slot;
        const char* page;
        bool opensHelp;
    };
    // Slot to page is not one to one. Slots 5 and 9 share the speed page, and 21 and 22 share the
    // About page, with 21 alone opening help as well. Slot 20 is missing because it is the
    // teleprompter's and cannot be selected in the tree.
    const Case cases[] = {
        {0, "AA_TabSheetBook", false},         {1, "AA_TabSheetSetup", false},
        {2, "AA_TabSheetModeNew", false},      {3, "AA_TabSheetScrollFormat", false},
        {4, "AA_TabSheetScrollScroll", false}, {5, "AA_TabSheetSpeed", false},
        {6, "AA_TabSheetFontProp", false},     {7, "AA_TabSheetFontFix", false},
        {8, "AA_TabSheetBookFormat", false},   {9, "AA_TabSheetSpeed", false},
        {10, "AA_TabSheetFontBook", false},    {11, "AA_TabSheetBookSkin", false},
        {12, "AA_TabSheetColor", false},       {13, "AA_TabSheetSpeech", false},
        {14, "AA_TabSheetSpeechSpeed", false}, {15, "AA_TabSheetSpeechDict", false},
        {16, "AA_TabSheetCursor", false},      {17, "AA_TabSheetToolBar", false},
        {18, "AA_TabSheetOptions", false},     {19, "AA_TabSheetAlarm", false},
        {21, "AA_TabSheetAbout", true},        {22, "AA_TabSheetAbout", false},
        {23, "AA_TabSheetScrollSkin", false},
    };
    PanelWindow w;
    w.Open();
    // Declared after the window, so it is destroyed first and the handler is gone before the
    // window is torn down.
    HelpCounter help;
    for (const Case& c : cases) {
        // From another page each time, so that every selection is a change.
        w.panel.TreeView->setCurrentItem(w.panel.optionNodes[c.slot == 1 ? 0 : 1]);
        // Cleared after the step to the starting page, so the count belongs to the selection on
        // the next line alone.
        helpOpened = 0;
        w.panel.TreeView->setCurrentItem(w.panel.optionNodes[size_t(c.slot)]);
        EXPECT_EQ(PageName(w.panel), c.page) << "slot " << c.slot;
        EXPECT_EQ(helpOpened, c.opensHelp ? 1 : 0) << "slot " << c.slot;
        EXPECT_EQ(w.panel.SelectedSlot(), c.slot);
        // Both guards are expected back at zero after each selection. A guard left raised would
        // block later work: with UpdatingControls at 1 a changed setting no longer reaches its
        // control.
        EXPECT_EQ(w.main.options.UpdatingControls, 0);
        EXPECT_EQ(w.panel.treeGuard, 0);
    }
    EXPECT_EQ(w.panel.optionPages[kSlotTeleprompter]->objectName(), QStringLiteral("AA_TabSheetTele"));
}

TEST(OptionsPanel, DataOutsideTheSlotsShowsBookInfo) {
    // Only 256 to 279 name a slot: 257 gives 257 - 256 = 1 and 279 gives 23. The neighbours 255
    // and 280, negative data and very large data fall back to slot 0, so the result can be used as
    // an index.
    const std::pair<int64_t, int> dataSlots[] = {{-1, 0},  {0, 0},   {255, 0}, {256, 0},
                                             {257, 1}, {279, 23}, {280, 0}, {1LL << 40, 0}};
    for (const auto& [data, slot] : dataSlots)
        EXPECT_EQ(OptionSlotOfData(data), slot) << data;

    PanelWindow w;
    w.panel.TreeView->setCurrentItem(w.panel.optionNodes[7]);
    ASSERT_EQ(PageName(w.panel), "AA_TabSheetFontFix");
    // The tree owns the stray node through its parent argument, so it needs no delete. Its data
    // 300 would be slot 300 - 256 = 44, past the last slot 23, and must end at slot 0.
    auto* stray = new QTreeWidgetItem(w.panel.TreeView, QStringList{QStringLiteral("stray")});
    stray->setData(0, Qt::UserRole, 300);
    w.panel.TreeView->setCurrentItem(stray);
    EXPECT_EQ(PageName(w.panel), "AA_TabSheetBook");
    // Called directly, because the tree's current item is still the stray one. This moves the page
    // away from the book information, so that the null change after it has something to undo.
    w.panel.TreeViewChange(w.panel.optionNodes[7]);
    w.panel.TreeViewChange(nullptr);
    EXPECT_EQ(PageName(w.panel), "AA_TabSheetBook") << "a change without a node";
}

// A language switch builds the tree anew in that language; the selected node and its page stay,
// and the page is not changed on the way.
TEST(OptionsPanel, RebuildKeepsThePageShown) {
    PanelWindow w;
    w.panel.TreeView->setCurrentItem(w.panel.optionNodes[7]);
    int pageChanges = 0;
    // Connected after the first selection, so the counter sees only what the language switch does.
    QObject::connect(w.panel.AA_PageControl, &QStackedWidget::currentChanged, [&] { ++pageChanges; });
    // Kept for comparing addresses only. After the switch the old node is no longer the panel's,
    // so this pointer must not be dereferenced.
    QTreeWidgetItem* before = w.panel.optionNodes[7];
    // The rebuild happens inside this call; the new nodes are checked at once, without running the
    // event loop.
    platform::SetFormsLanguage(platform::kRussian);
    EXPECT_NE(w.panel.optionNodes[7], before) << "the nodes are new";
    EXPECT_EQ(w.panel.SelectedSlot(), 7);
    EXPECT_EQ(NodeText(w.panel.optionNodes[7]), "Моноширинный шрифт");
    EXPECT_EQ(PageName(w.panel), "AA_TabSheetFontFix");
    // Counting signals catches more than comparing the page: going through the first page and back
    // would end on the right one but count 2.
    EXPECT_EQ(pageChanges, 0);
    EXPECT_EQ(w.panel.treeGuard, 0);
}

// The Options button, the command (action 5, menu item 5) and the panel's two Close buttons.
TEST(OptionsPanel, OptionsButtonAndCommandOpenAndClose) {
    PanelWindow w;
    QToolButton* button = w.main.chrome().ToolButton3;
    // Closed does not mean hidden: the panel is squeezed to height 0 and disabled, which keeps its
    // controls out of use. The reading surface has the focus in both states, so the reader's keys
    // go on working after each toggle.
    const auto expectClosed = [&](const char* after) {
        EXPECT_FALSE(button->isChecked()) << after;
        EXPECT_EQ(w.panel.height(), 0) << after;
        EXPECT_FALSE(w.panel.isEnabled()) << after;
        EXPECT_TRUE(w.main.Surface->hasFocus()) << after;
    };
    const auto expectOpen = [&](const char* after) {
        EXPECT_TRUE(button->isChecked()) << after;
        // The open height is the remembered one, so closing to 0 must not overwrite what
        // SavedHeight() returns.
        EXPECT_EQ(w.panel.height(), w.panel.SavedHeight()) << after;
        EXPECT_TRUE(w.panel.isEnabled() && w.panel.isVisible()) << after;
        EXPECT_EQ(w.panel.x(), 0) << after;
        // QRect::bottom() is top + height - 1, hence the + 1. In a window 600 high, an open panel
        // has bottom() 599.
        EXPECT_EQ(w.panel.geometry().bottom() + 1, w.main.height()) << after << ": at the window's foot";
        EXPECT_TRUE(w.main.Surface->hasFocus()) << after;
    };
    expectClosed("start");
    EXPECT_TRUE(button->isEnabled());
    // The height to open to is known before the panel has ever been opened.
    EXPECT_GE(w.panel.SavedHeight(), 339);
    EXPECT_EQ(PageName(w.panel), "AA_TabSheetBook");

    QTest::mouseClick(button, Qt::LeftButton);
    expectOpen("the button");
    // The steps depend on each other: the action and the menu item toggle, so each call expects
    // the state the one before it left. Adding or removing a step turns the later expectations
    // round.
    w.main.keys().RunReaderAction(kActionOptions);
    expectClosed("action 5");
    w.main.keys().MenuItemClick(5);
    expectOpen("menu item 5");
    QTest::mouseClick(w.panel.BitBtn1, Qt::LeftButton);
    expectClosed("Close");
    w.main.keys().RunReaderAction(kActionOptions);
    QTest::mouseClick(w.panel.SpeedButtonClose, Qt::LeftButton);
    expectClosed("the caption's close button");

    // Anchored at the bottom: a taller window moves the open panel down with its foot.
    w.main.keys().RunReaderAction(kActionOptions);
    // From 600 to 700 the panel keeps its height and its top edge moves down by 100. The handler
    // runs with the resize, and the events are processed before the positions are read.
    w.main.resize(820, 700);
    QApplication::processEvents();
    expectOpen("a taller window");
}

// Checks that the About picture has the size of its paint box, and that a click on it asks for
// help once.
TEST(OptionsPanel, AboutPictureOpensHelp) {
    PanelWindow w;
    w.Open();
    w.panel.TreeView->setCurrentItem(w.panel.optionNodes[kSlotAbout]);
    QApplication::processEvents();
    // Stops the test here if the page has no picture, since the next lines dereference it.
    ASSERT_TRUE(w.panel.aboutPicture);
    EXPECT_EQ(w.panel.aboutPicture->Width(), w.panel.PaintBoxAbout->width());
    EXPECT_EQ(w.panel.aboutPicture->Height(), w.panel.PaintBoxAbout->height());
    // Installed after the page is selected, so only the click is counted; selecting the About slot
    // by itself opens no help.
    HelpCounter help;
    QTest::mouseClick(w.panel.PaintBoxAbout, Qt::LeftButton);
    EXPECT_EQ(helpOpened, 1);
}

TEST(OptionsPanel, CaptionStripRunsFromTheFirstColourToTheSecond) {
    // Between these colours red rises while green and blue fall, so the rounding is exercised in
    // both directions.
    const QRgb a = qRgb(0, 100, 255);
    const QRgb b = qRgb(255, 0, 10);
    struct Case {
        int width;
        std::vector<QRgb> columns;
    };
    // Blue in the five-column case is 193.75, 132.5 and 71.25, giving 194, 133 and 71. The half
    // shows the order of work: 2 * (10 - 255) / 4 is -122.5, and 255 must be added before
    // rounding. Rounding the step first to -123 would give 132.
    const Case cases[] = {
        {1, {a}},  // one column: the first colour, no division by zero
        {2, {a, b}},
        // c * (B - A) / 4 + A, rounded half up: red 63.75, 127.5, 191.25; green 75, 50, 25; blue 193.75 ...
        {5, {a, qRgb(64, 75, 194), qRgb(128, 50, 133), qRgb(191, 25, 71), b}},
    };
    for (const Case& c : cases) {
        const QImage strip = CaptionStripImage(c.width, 3, a, b);
        ASSERT_EQ(strip.width(), c.width);
        // Each column has one colour from top to bottom, so all three rows are compared. The mask
        // drops the alpha byte, leaving the comparison to red, green and blue.
        for (int x = 0; x < c.width; ++x)
            for (int y = 0; y < 3; ++y)
                EXPECT_EQ(strip.pixel(x, y) & 0xFFFFFF, c.columns[size_t(x)] & 0xFFFFFF) << c.width << ": " << x;
    }
    // No width means no picture, and the caller gets a null image to test for rather than a
    // failure.
    EXPECT_TRUE(CaptionStripImage(0, 12, a, b).isNull());
}

TEST(OptionsPanel, RadioGroupIndexIncludingNone) {
    PanelWindow w;
    auto* group = w.panel.Control<QGroupBox>("RadioGroupPresetS");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(RadioGroupIndex(*group), -1) << "the presets have no default";
    // The order is part of the test. -1 has to clear a choice already made, which Qt's exclusive
    // radio buttons resist, and 7 comes after 1, so a call that merely ignored an index past the
    // end would still read 1 instead of -1.
    for (int index : {2, 0, -1, 1, 7}) {
        SetRadioGroupIndex(*group, index);
        EXPECT_EQ(RadioGroupIndex(*group), index == 7 ? -1 : index) << index;
    }
}

// The controls that fill and wiring code reach by name are there, of their kind, on their page.
TEST(OptionsPanel, ControlsAreReachableByName) {
    PanelWindow w;
    // One row per page, with the names sorted by the widget type they are looked up as. An object
    // name changed in the panel must be changed here too, since other code finds the controls by
    // that text.
    struct Case {
        const char* page;
        std::vector<const char*> groups, edits, checks, radios, buttons;
    };
    const Case cases[] = {
        {"AA_TabSheetBook", {}, {"TntEditAuthor", "TntEditTitle", "EditCreatedBy", "TntEditFileName",
          "TntEditBookFileName", "EditSourceFileSize", "EditBookSize", "TntEditLanguage"}, {}, {}, {}},
        {"AA_TabSheetSetup", {"RadioGroupToolBarButton"}, {}, {}, {}, {"BitBtn2", "BitBtnShortCuts"}},
        {"AA_TabSheetModeNew", {}, {}, {}, {"RadioButtonModeS0", "RadioButtonModeS1", "RadioButtonModeS2",
          "RadioButtonModeS3", "RadioButtonModeB1", "RadioButtonModeB3"}, {}},
        {"AA_TabSheetScrollFormat", {"RadioGroupPresetS", "RadioGroupSTextFormating", "RadioGroupSFontWidth",
          "RadioGroupSSpaces", "RadioGroupSHyphen", "RadioGroupSAlign", "RadioGroupSAntialiasing"}, {}, {}, {}, {}},
        {"AA_TabSheetBookFormat", {"RadioGroupPresetB", "RadioGroupBTextFormating", "RadioGroupBFontWidth",
          "RadioGroupBSpaces", "RadioGroupBHyphen", "RadioGroupBAlign", "RadioGroupBAntialiasing"}, {}, {}, {}, {}},
        {"AA_TabSheetScrollScroll", {"RadioGroupScrollMode"}, {}, {}, {"RadioButtonAntiFlicker0",
          "RadioButtonAntiFlicker4", "RadioButtonSuperScroll0", "RadioButtonSuperScroll3"}, {}},
        {"AA_TabSheetSpeed", {}, {"EditLinesPerSec", "EditCharsPerSec", "EditCharsPerSecImage", "EditMaxScrollSpeed"},
         {"CheckBoxSkipScrollFrames"}, {"RadioButtonConst", "RadioButtonVar"}, {}},
        {"AA_TabSheetFontProp", {}, {"EditPropInterval", "EditPropKerning", "EditPropMargins",
          "EditPropParagInterval", "EditPropFirstLineIndent"}, {}, {}, {"SpeedButtonProp", "SpeedButtonPropBackColor",
          "SpeedButtonPropFontColor", "SpeedButtonPropFontColorFirstLetter", "SpeedButtonPropFontColorHeader",
          "SpeedButtonPropBackColorSelected"}},
        {"AA_TabSheetFontFix", {}, {"EditFixInterval", "EditFixKerning", "EditFixMargins", "EditFixFirstLineIndent"},
         {"CheckBoxFixAnyFonts"}, {}, {"SpeedButtonFix", "SpeedButtonFixBackColor", "SpeedButtonFixFontColor",
          "SpeedButtonFixFontColorFirstLetter", "SpeedButtonFixFontColorHeader", "SpeedButtonFixBackColorSelected"}},
        {"AA_TabSheetFontBook", {}, {"EditBookInterval", "EditBookKerning", "EditBookParagInterval",
          "EditBookFirstLineIndent"}, {}, {}, {"SpeedButtonBook", "SpeedButtonBookFontColor",
          "SpeedButtonBookFontColorFirstLetter", "SpeedButtonBookFontColorHeader", "SpeedButtonBookBackColorSelected"}},
        {"AA_TabSheetColor", {"RadioGroupColorCorrection"}, {"EditBrightness", "EditContrast", "EditGamma"}, {}, {}, {}},
        {"AA_TabSheetCursor", {"RadioGroupCursorPage", "RadioGroupCursorPos"}, {"EditCursorPageWidth",
          "EditCursorPosWidth"}, {}, {}, {"SpeedButtonPageBack", "SpeedButtonPageCursor", "SpeedButtonPosBack",
          "SpeedButtonPosCursor", "SpeedButtonPosBookmark"}},
        {"AA_TabSheetToolBar", {"RadioGroupNegativeTime"}, {}, {"CheckBoxScrolltheTitle", "CheckBoxHideToolBar",
          "CheckBoxTBShowFileName", "CheckBoxTBComments"}, {}, {}},
        {"AA_TabSheetOptions", {"RadioGroupSearchMode", "RadioGroupTextMovement", "RadioGroupBiDiMode",
          "RadioGroupTextSelection", "RadioGroupMouseWheel"}, {"EditImageUpScale"}, {"CheckBoxTextCrop",
          "CheckBoxDisableStyles", "CheckBoxHQScale", "CheckBoxFocus", "CheckBoxConfirmations", "CheckBoxClock24"},
         {}, {}},
    };
    for (const Case& c : cases) {
        auto* page = w.panel.Control<QWidget>(c.page);
        ASSERT_NE(page, nullptr) << c.page;
        // The lookups search below the page and return null for a wrong name, type or page, so any
        // of these fails here with the name printed. The cast is sound because each lookup passes
        // a QWidget type.
        const auto on = [&](QObject* control, const char* name) {
            EXPECT_TRUE(control && page->isAncestorOf(static_cast<QWidget*>(control))) << c.page << ": " << name;
        };
        for (const char* name : c.groups)
            on(page->findChild<QGroupBox*>(QString::fromLatin1(name)), name);
        // Edits are looked up as plain widgets because they come in two kinds: simple line edits
        // and OptionNumberEdit with its arrows.
        for (const char* name : c.edits)
            on(page->findChild<QWidget*>(QString::fromLatin1(name)), name);
        for (const char* name : c.checks)
            on(page->findChild<QCheckBox*>(QString::fromLatin1(name)), name);
        for (const char* name : c.radios)
            on(page->findChild<QRadioButton*>(QString::fromLatin1(name)), name);
        for (const char* name : c.buttons)
            on(page->findChild<QPushButton*>(QString::fromLatin1(name)), name);
    }
    // Combo boxes have no list in Case, so the Setup page's three are checked apart.
    for (const char* name : {"ComboBoxLanguage", "ComboBoxCacheSize", "ComboBoxDiskCache"})
        EXPECT_NE(w.panel.Control<QWidget>("AA_TabSheetSetup")->findChild<QComboBox*>(QString::fromLatin1(name)),
                  nullptr)
            << name;
    // The main window and the panel must hold the same language box, not two boxes of one name.
    EXPECT_EQ(w.panel.Control<QComboBox>("ComboBoxLanguage"), w.main.ComboBoxLanguage);
    EXPECT_EQ(w.panel.Control<QComboBox>("ComboBoxCacheSize")->count(), 16);
    EXPECT_EQ(w.panel.Control<QComboBox>("ComboBoxDiskCache")->count(), 9);
    EXPECT_FALSE(w.panel.Control<QGroupBox>("RadioGroupBiDiMode")->isEnabled());
    EXPECT_FALSE(w.panel.Control<QRadioButton>("RadioButtonAntiFlicker2")->isEnabled());
    // A slider's own minimum is 0 in Qt; without the negative range, gammas below 1 would all sit
    // at position 0.
    EXPECT_EQ(w.panel.Control<QSlider>("TrackBarGamma")->minimum(), -100);
    // The arrows step within their own range (the margins' to half the text width); typing goes
    // further.
    const int halfWidth = w.main.engine.viewWidth / 2;
    // At each end of the range one more step must leave the value alone: kerning 100 + 1 stays 100
    // and -1000 - 1 stays -1000.
    for (const auto& [edit, low, high] : {std::tuple{"EditFixKerning", -1000, 100}, {"EditMaxScrollSpeed", 1, 100},
                                          {"EditPropMargins", 0, halfWidth}, {"EditCursorPosWidth", 1, 32}}) {
        auto* arrows = dynamic_cast<OptionNumberEdit*>(w.panel.Control<QWidget>(edit));
        ASSERT_NE(arrows, nullptr) << edit;
        // The text is set directly, as typing would do, so the arrows start from whatever stands
        // in the edit.
        arrows->edit()->setText(QString::number(high));
        arrows->stepBy(1);
        EXPECT_EQ(arrows->edit()->text().toInt(), high) << edit;
        arrows->edit()->setText(QString::number(low));
        arrows->stepBy(-1);
        EXPECT_EQ(arrows->edit()->text().toInt(), low) << edit;
    }
}

// ---- what the pages show -----------------------------------------------------------------------

// A control's state as text: an edit's text, a group's or a list's index, a bar's position, "on"
// or "off" for a box or a button; " disabled" after it when it is.
std::string State(QWidget* control) {
    // Stays empty for a control of none of the kinds below, so an expectation on such a control
    // fails visibly.
    std::string state;
    if (auto* arrows = dynamic_cast<OptionNumberEdit*>(control))
        state = arrows->edit()->text().toStdString();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        state = edit->text().toStdString();
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        state = std::to_string(RadioGroupIndex(*group));
    else if (auto* box = qobject_cast<QComboBox*>(control))
        state = std::to_string(box->currentIndex());
    else if (auto* bar = qobject_cast<QSlider*>(control))
        state = std::to_string(bar->value());
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        state = button->isChecked() ? "on" : "off";
    // isEnabled() is also false when a parent is disabled. A closed panel is disabled, so tests
    // that compare states have to open it first, or each state would end in " disabled".
    return control->isEnabled() ? state : state + " disabled";
}

TEST(OptionsPanel, ActivePageShowsTheSettings) {
    // One row sets some options and names the control states expected afterwards. The name goes
    // into the failure message and the slot picks the page that has to be active for the controls
    // to be filled.
    struct Case {
        const char* name;
        int slot;
        std::function<void(QivOptions&)> set;
        std::vector<std::pair<const char*, std::string>> shown;
    };
    // Captured by value in its case. The slider has to land on 0 for it, the same place as gamma
    // 1.
    const double nan = std::nan("");
    // The gamma slider is logarithmic: 1 gives 0, 2 gives 50 and 0.25 gives -100, so each doubling
    // is worth 50 steps. Below 0.25 only the slider is held; the edit beside it still shows the
    // stored number, 0.1 in its case.
    const Case cases[] = {
        {"speed", 5, [](QivOptions& o) { o.LinesPerSec = 12; o.CharsPerSec = 30; o.CharsPerSecImage = 70;
                                          o.MaxScrollSpeed = 25; o.SkipScrollFrames = 1; },
         // Constant speed: the variable speed's edits are disabled.
         {{"EditLinesPerSec", "12"}, {"EditCharsPerSec", "30 disabled"}, {"EditCharsPerSecImage", "70 disabled"},
          {"EditMaxScrollSpeed", "25"}, {"CheckBoxSkipScrollFrames", "on"}}},
        {"proportional font, margins typed past the up-down", 6,
         [](QivOptions& o) { o.PropInterval = -3; o.PropKerning = 4; o.PropMargins = 1000; o.PropParagInterval = 5;
                             o.PropFirstLineIndent = 32; },
         {{"EditPropInterval", "-3"}, {"EditPropKerning", "4"}, {"EditPropMargins", "1000"},
          {"EditPropParagInterval", "5"}, {"EditPropFirstLineIndent", "32"}}},
        {"fixed font", 7, [](QivOptions& o) { o.FixKerning = -1000; o.FixAnyFonts = 1; o.FixMargins = 7; },
         {{"EditFixKerning", "-1000"}, {"EditFixMargins", "7"}, {"CheckBoxFixAnyFonts", "on"}}},
        {"book font", 10, [](QivOptions& o) { o.BookInterval = 9; o.BookParagInterval = 2; },
         {{"EditBookInterval", "9"}, {"EditBookParagInterval", "2"}}},
        {"scroll mode, wave", 2, [](QivOptions& o) { o.BookMode = 0; o.ReadingMode = 2; },
         {{"RadioButtonModeS2", "on"}, {"RadioButtonModeS0", "off"}, {"RadioButtonModeB1", "off"}}},
        {"book mode, speech", 2, [](QivOptions& o) { o.BookMode = 1; o.ReadingMode = 3; },
         {{"RadioButtonModeB3", "on"}, {"RadioButtonModeS2", "off"}}},
        {"scroll format", 3, [](QivOptions& o) { o.ScrollSpaces = 0; o.ScrollHyphen = 1; o.ScrollTextFormat = 1;
                                                  // Three of these are turned round on the page:
                                                  // spaces 0 shows index 1, hyphen 1 shows index 0 and
                                                  // proportional 0 shows index 1. Text format,
                                                  // alignment and antialiasing show their value as the
                                                  // index.
                                                  o.ScrollProportional = 0; o.ScrollAlign = 2;
                                                  o.ScrollAntialiasing = 3; },
         {{"RadioGroupSSpaces", "1"}, {"RadioGroupSHyphen", "0"}, {"RadioGroupSTextFormating", "1"},
          {"RadioGroupSFontWidth", "1"}, {"RadioGroupSAlign", "2"}, {"RadioGroupSAntialiasing", "3"}}},
        {"book format", 8, [](QivOptions& o) { o.BookSpaces = 1; o.BookHyphen = 0; o.BookTextFormat = 0;
                                                // The opposite values of the scroll format case, so
                                                // that both positions of the turned groups are
                                                // covered between the two pages.
                                                o.BookProportional = 1; o.BookAlign = 1; o.BookAntialiasing = 2; },
         {{"RadioGroupBSpaces", "0"}, {"RadioGroupBHyphen", "1"}, {"RadioGroupBTextFormating", "0"},
          {"RadioGroupBFontWidth", "0"}, {"RadioGroupBAlign", "1"}, {"RadioGroupBAntialiasing", "2"}}},
        // The levels this screen cannot give fall back to 0 on the way (see below).
        {"scroll settings", 4, [](QivOptions& o) { o.ScrollMode = 0; o.AntiFlicker = 3; o.SuperScroll = 2; },
         {{"RadioGroupScrollMode", "0"}}},
        {"options, DirectX", 18, [](QivOptions& o) { o.ScrollMode = 2; o.StopOnFocusLoss = 0; o.TextCrop = 1;
                                                      // With ScrollMode 2 the focus box reads on and
                                                      // cannot be changed although the stored option is 0;
                                                      // with ScrollMode 0, in the next case, it shows the
                                                      // stored value.
                                                      o.BiDiMode = 1; o.TextMovement = 2; o.ImageUpScale = 150; },
         {{"CheckBoxFocus", "on disabled"}, {"CheckBoxTextCrop", "on"}, {"RadioGroupBiDiMode", "1 disabled"},
          {"RadioGroupTextMovement", "2"}, {"RadioGroupSearchMode", "0"}, {"EditImageUpScale", "150"}}},
        {"options, Software", 18, [](QivOptions& o) { o.ScrollMode = 0; o.StopOnFocusLoss = 0; o.BiDiMode = 0; },
         {{"CheckBoxFocus", "off"}, {"RadioGroupBiDiMode", "0 disabled"}}},
        {"options under Speed priority: the gated defaults", 18,
         [](QivOptions& o) { o.QualityPriority = 0; o.TextCrop = 1; o.TextMovement = 2; o.ScrollMode = 0;
                             // Under Speed priority the page shows the values in force rather than
                             // the stored ones: TextCrop 1 reads off and TextMovement 2 reads 1,
                             // both disabled. The search mode, 0 under the quality priority, reads
                             // 1.
                             o.StopOnFocusLoss = 0; },
         {{"CheckBoxTextCrop", "off disabled"}, {"RadioGroupTextMovement", "1 disabled"}, {"RadioGroupSearchMode", "1"},
          {"CheckBoxFocus", "off"}}},
        {"scroll settings under Speed priority", 4,
         [](QivOptions& o) { o.QualityPriority = 0; o.ScrollMode = 0; o.AntiFlicker = 3; o.SuperScroll = 2; },
         {{"RadioGroupScrollMode", "1 disabled"}}},
        {"scroll format under Speed priority", 3, [](QivOptions& o) { o.QualityPriority = 0; o.ScrollAntialiasing = 3; },
         {{"RadioGroupSAntialiasing", "0 disabled"}}},
        {"tool bar", 17, [](QivOptions& o) { o.ClockMode = 3; o.TBComments = 1; o.TBAuthor = 0; o.HideToolBar = 1; },
         {{"RadioGroupNegativeTime", "3"}, {"CheckBoxTBComments", "on"}, {"CheckBoxTBAuthor", "off"},
          {"CheckBoxHideToolBar", "on"}}},
        {"gamma 2", 12, [](QivOptions& o) { o.Gamma = 2; o.Brightness = -20; o.ColorCorrection = 2; },
         {{"TrackBarGamma", "50"}, {"EditGamma", "2"}, {"TrackBarBrightness", "-20"}, {"EditBrightness", "-20"},
          {"RadioGroupColorCorrection", "2"}}},
        {"gamma 1", 12, [](QivOptions& o) { o.Gamma = 1; }, {{"TrackBarGamma", "0"}, {"EditGamma", "1"}}},
        {"gamma 0.1, held to 0.25", 12, [](QivOptions& o) { o.Gamma = 0.1; },
         {{"TrackBarGamma", "-100"}, {"EditGamma", "0.1"}}},
        {"gamma not a number", 12, [nan](QivOptions& o) { o.Gamma = nan; }, {{"TrackBarGamma", "0"}}},
        {"bars", 16, [](QivOptions& o) { o.ProgressBarEnabled = 0; o.NavigationBarEnabled = 1;
                                         // The on/off groups are turned round here as well: the
                                         // disabled progress bar shows index 1 and the enabled
                                         // navigation bar index 0.
                                         o.ProgressBarWidth = 5; o.NavigationBarWidth = 31; },
         {{"RadioGroupCursorPage", "1"}, {"RadioGroupCursorPos", "0"}, {"EditCursorPageWidth", "5"},
          {"EditCursorPosWidth", "31"}}},
        {"setup, cache size past the list", 1, [](QivOptions& o) { o.CacheSize = 20; o.DiskCache = 4; o.ToolBarButton = 1; },
         {{"ComboBoxCacheSize", "0"}, {"ComboBoxDiskCache", "4"}, {"RadioGroupToolBarButton", "1"}}},
        {"crafted values choose nothing", 3, [](QivOptions& o) { o.ScrollAlign = 200; o.ScrollAntialiasing = 9; },
         {{"RadioGroupSAlign", "-1"}, {"RadioGroupSAntialiasing", "-1"}}},
        {"crafted reading mode", 2, [](QivOptions& o) { o.BookMode = 0; o.ReadingMode = 9; },
         {{"RadioButtonModeS0", "off"}, {"RadioButtonModeS1", "off"}, {"RadioButtonModeS2", "off"},
          {"RadioButtonModeS3", "off"}}},
        {"crafted setup", 1, [](QivOptions& o) { o.DiskCache = 77; o.ToolBarButton = 5; o.CacheSize = -4; },
         {{"ComboBoxDiskCache", "-1"}, {"RadioGroupToolBarButton", "-1"}, {"ComboBoxCacheSize", "0"}}},
        {"book information", 0, [](QivOptions& o) { o.BookAuthor = QivWideString(u"Толстой");
                                                    // File sizes arrive as digit strings and are grouped
                                                    // by threes for display: 1234567 reads "1 234 567",
                                                    // while 12 is too short to be split.
                                                    o.SourceFileSize = "1234567"; o.BookSize = "12"; },
         {{"TntEditAuthor", "Толстой"}, {"EditSourceFileSize", "1 234 567"}, {"EditBookSize", "12"}}},
    };
    for (const Case& c : cases) {
        // A window of its own for each case keeps the options set by one from reaching the next,
        // so a row needs to name only what it depends on.
        PanelWindow w;
        w.Open();
        w.panel.TreeView->setCurrentItem(w.panel.optionNodes[size_t(c.slot)]);
        QivOptions& o = w.main.options;
        // Set before the case's own function runs, so that the Speed priority cases can replace it
        // with 0.
        o.QualityPriority = 1;
        c.set(o);
        // The options were written straight into the fields, which tells nobody; this call makes
        // the active page read them again.
        o.ChangedAll();
        for (const auto& [name, state] : c.shown) {
            QWidget* control = w.panel.Control<QWidget>(name);
            ASSERT_NE(control, nullptr) << name;
            EXPECT_EQ(State(control), state) << c.name << ": " << name;
        }
        EXPECT_EQ(o.UpdatingControls, 0) << c.name;
        if (c.slot == 4) {
            // The radio button's name ends in its level, so the button to look at is chosen from
            // the level the options give back, not from the one the case asked for. AntiFlicker
            // was set to 3 and reads 0 here.
            const std::string flicker = "RadioButtonAntiFlicker" + std::to_string(o.GetAntiFlicker());
            const std::string super = "RadioButtonSuperScroll" + std::to_string(o.GetSuperScroll());
            // Checked at the level drawn; enabled as the view's display step allows that level.
            const DisplayChoices& choices = w.main.view->settings().choices;
            const auto shown = [](bool enabled) { return std::string(enabled ? "on" : "on disabled"); };
            EXPECT_EQ(o.GetAntiFlicker(), 0) << c.name << ": levels this screen cannot give fall back";
            EXPECT_EQ(State(w.panel.Control<QWidget>(flicker.c_str())), shown(choices.antiFlicker[0])) << c.name;
            EXPECT_EQ(State(w.panel.Control<QWidget>(super.c_str())), shown(choices.superScroll[0])) << c.name;
        }
        // Filling this page writes as well as reads: the list has 16 sizes, so 20 and -4 match
        // none, show index 0 and are stored as 0. The disk cache is treated differently, as 77
        // only shows -1.
        if (c.slot == 1) {
            EXPECT_EQ(o.CacheSize, 0) << "reset when its page is filled";
        }
    }
}

// Only the active page is filled, and not while the refresh guard is up (a control storing).
TEST(OptionsPanel, FillsOnlyTheActivePageAndNotUnderTheGuard) {
    PanelWindow w;
    w.Open();
    w.panel.TreeView->setCurrentItem(w.panel.optionNodes[5]);
    QivOptions& o = w.main.options;
    // Looked up once and kept: the same edit must stay unchanged while its page is left, and it
    // exists whether or not the page is shown.
    auto* arrows = dynamic_cast<OptionNumberEdit*>(w.panel.Control<QWidget>("EditLinesPerSec"));
    ASSERT_NE(arrows, nullptr);
    QLineEdit* edit = arrows->edit();
    o.LinesPerSec = 12;
    o.ChangedAll();
    // Proves that the page does follow ChangedAll, without which the two checks for an unchanged
    // "12" would mean nothing.
    ASSERT_EQ(edit->text(), QStringLiteral("12"));
    // Raised by hand to stand for a control that is storing its value. Refilling at that moment
    // would overwrite the text being typed.
    o.UpdatingControls = 1;
    o.LinesPerSec = 40;
    o.ChangedAll();
    // Has to come down before the next selection, or the last check would pass because of the
    // guard and not because the page is hidden.
    o.UpdatingControls = 0;
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    w.panel.TreeView->setCurrentItem(w.panel.optionNodes[6]);
    // A number different from the 40 above, so the failing text tells which of the two steps let a
    // value through.
    o.LinesPerSec = 41;
    o.ChangedAll();
    EXPECT_EQ(edit->text(), QStringLiteral("12")) << "a page that is not shown is not filled";
}

// ---- each page in each language ---------------------------------------------------------------

QSize TextSize(const QWidget* w, const QString& text) {
    // The flag keeps the "&" of a shortcut out of the width. Line breaks in the text count towards
    // the height, but nothing is wrapped, so a text has to fit with the breaks it has.
    return QFontMetrics(w->font()).size(Qt::TextShowMnemonic, text);
}

// The room the style gives a button's text.
QSize ButtonTextRoom(const QAbstractButton* button) {
    // Filled by hand because initStyleOption() is protected in Qt's button classes. initFrom()
    // brings the rectangle, state and font, and the style works out the rest from these.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // Push buttons are the default; a check box or radio button loses the width of its indicator,
    // so asking for the wrong element would report too much room.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        element = QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(element, &option, button).size();
}

// Every text of the page fits its control, every control lies inside the page, and every text
// is the language's own (a Russian page shows no English word).
void CheckPage(QWidget* page, int language, const std::string& name) {
    // Both rectangles are taken in window coordinates, because a control inside a group box has a
    // position relative to the box and not to the page.
    const QRect pageRect(page->mapTo(page->window(), QPoint(0, 0)), page->size());
    for (QWidget* control : page->findChildren<QWidget*>()) {
        // Asks whether the control would show if the page did, so controls hidden on purpose are
        // left out.
        if (!control->isVisibleTo(page))
            continue;
        const std::string where = name + " " + control->objectName().toStdString();
        const QRect placed(control->mapTo(page->window(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(pageRect.contains(placed)) << where << " reaches out of its page";
        // Kinds not handled below, such as edits and sliders, leave the text empty. They are
        // checked for position only and skipped before the comparison of sizes.
        QString text;
        QSize need, room;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
            need = TextSize(label, text);
            room = label->contentsRect().size();
        } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
            text = box->title();
            // A group's title is drawn on its frame, outside the contents, so only the width is
            // compared. Both heights are 0 and the height test passes by itself.
            need = QSize(TextSize(box, text).width(), 0);
            room = QSize(box->contentsRect().width(), 0);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control);
                   button && !qobject_cast<QToolButton*>(control)) {
            // Tool buttons do not get here, so their text is not measured.
            text = button->text();
            need = TextSize(button, text);
            room = ButtonTextRoom(button);
        }
        if (qobject_cast<QRadioButton*>(control)) {
            EXPECT_FALSE(text.isEmpty()) << where << " has no caption";
        }
        if (text.isEmpty())
            continue;
        EXPECT_TRUE(need.width() <= room.width() && need.height() <= room.height())
            << where << ": \"" << text.toStdString() << "\" needs " << need.width() << "x" << need.height() << ", has "
            << room.width() << "x" << room.height();
        // Three small Latin letters in a row count as an English word. Short units and all-capital
        // abbreviations therefore pass, and a text holding one of the two names below is let
        // through whole.
        if (language == platform::kRussian && text.contains(QRegularExpression(QStringLiteral("[a-z]{3}"))) &&
            !text.contains(QStringLiteral("Lumivexaranthos")) && !text.contains(QStringLiteral("Direct")))
            ADD_FAILURE() << where << ": \"" << text.toStdString() << "\" is not Russian";
    }
}

// The parameter is a slot number. Of the 23 slots with a node, 9 and 21 are left out of the list
// below because they show the pages of 5 and 22; the pictures are named by page, so they would
// only be written twice.
class EveryPage : public testing::TestWithParam<int> {};

TEST_P(EveryPage, TextsFitInEnglishAndRussian) {
    const int slot = GetParam();
    for (int language : {platform::kEnglish, platform::kRussian}) {
        // A fresh window for each language, so the Russian page is not measured in a layout left
        // over from the English one.
        PanelWindow w(language);
        w.Open();
        w.panel.TreeView->setCurrentItem(w.panel.optionNodes[size_t(slot)]);
        // Lets the page lay itself out and take its final sizes before anything is measured.
        QApplication::processEvents();
        QWidget* page = w.panel.AA_PageControl->currentWidget();
        const std::string name = page->objectName().toStdString() + (language == platform::kEnglish ? "-English" : "-Russian");
        CheckPage(page, language, name);
        // CheckPage looks at the inside of the page only; these two checks add that the page stack
        // lies inside the panel and that the panel ends within the window.
        const QRect panelRect(QPoint(0, 0), w.panel.size());
        EXPECT_TRUE(panelRect.contains(QRect(w.panel.AA_PageControl->pos(), w.panel.AA_PageControl->size()))) << name;
        EXPECT_LE(w.panel.geometry().bottom() + 1, w.main.height()) << name;
        // Does nothing when the folder is already there, so each test can call it, in any order.
        std::filesystem::create_directories(QIV_PANEL_OUTPUT);
        const std::string file = std::string(QIV_PANEL_OUTPUT) + "/" + name + ".png";
        // Saving is part of the test: a picture that cannot be written fails it.
        EXPECT_TRUE(w.main.grab().save(QString::fromStdString(file))) << file;
    }
}

// The 21 pages the tree reaches (Help and About share one; the teleprompter's has no node).
INSTANTIATE_TEST_SUITE_P(OptionsPanel, EveryPage,
                         testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23));

// The memory sizes of the Setup page's cache and disk cache boxes are in the interface language.
TEST(OptionsPanel, SetupSizesSpeakTheInterfaceLanguage) {
    for (const auto& [language, unit] : {std::pair{platform::kEnglish, "MB"}, {platform::kRussian, "МБ"}}) {
        PanelWindow w(language);
        w.Open();
        w.panel.TreeView->setCurrentItem(w.panel.optionNodes[1]);
        QApplication::processEvents();
        ASSERT_EQ(PageName(w.panel), "AA_TabSheetSetup");
        for (const char* name : {"ComboBoxCacheSize", "ComboBoxDiskCache"}) {
            const QComboBox* box = w.panel.Control<QComboBox>(name);
            // Each item must end in the unit, the first one included, so a size added to either
            // list without its translated unit is caught.
            for (int i = 0; i < box->count(); ++i)
                EXPECT_TRUE(box->itemText(i).endsWith(QString::fromUtf8(unit)))
                    << name << " item " << i << ": " << box->itemText(i).toStdString();
        }
    }
}

// Turning book mode on pages or speaks: another reading mode becomes paging, stored only under
// the quality priority.
TEST(OptionsPanel, BookModeTakesReadingModeOne) {
    // Read {1, 1, 2, 1} as: book mode on, quality priority, reading mode 2 before, 1 after. Modes
    // 1 and 3 are kept, and even 9 becomes 1. {1, 0, 2, 2} stays at 2 because Speed priority
    // stores nothing, and {0, 1, 2, 2} because book mode is not turned on.
    const struct {
        uint8_t bookMode, quality, before, after;
    } cases[] = {
        {1, 1, 2, 1}, {1, 1, 0, 1}, {1, 1, 3, 3}, {1, 1, 1, 1}, {0, 1, 2, 2}, {1, 0, 2, 2}, {1, 1, 9, 1},
    };
    // One window serves all the cases, which works because each of them sets every option it
    // depends on.
    PanelWindow w;
    QivOptions& o = w.main.options;
    for (const auto& c : cases) {
        // The casts are needed for a readable trace: a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << int(c.bookMode) << int(c.quality) << int(c.before));
        o.QualityPriority = c.quality;
        o.ReadingMode = c.before;
        // Turned off first, so that turning it on is a real change even after a case that left it
        // on. This call must leave the reading mode as set, which the {0, 1, 2, 2} case shows.
        o.SetBookMode(0);
        o.SetBookMode(c.bookMode);
        EXPECT_EQ(o.ReadingMode, c.after);
    }
}

// The view's display step decides which anti-flicker and super-scroll buttons can be chosen:
// the panel's buttons follow each pass (the wave mode leaves even level 0 of anti-flicker out).
TEST(OptionsPanel, DisplayStepEnablesTheLevelButtons) {
    PanelWindow w;
    w.Open();
    w.panel.TreeView->setCurrentItem(w.panel.optionNodes[4]);
    QivOptions& o = w.main.options;
    o.QualityPriority = 1;
    o.SetBookMode(0);
    // Goes to wave mode, away and back, so the buttons are seen being disabled, enabled and
    // disabled again, not just set up once.
    for (const uint8_t readingMode : {2, 0, 2}) {
        SCOPED_TRACE(int(readingMode));
        o.SetReadingMode(readingMode);
        o.ChangedAll();
        // The buttons are compared with what the display step allowed rather than with fixed
        // levels, since these depend on the screen. Only level 0 of anti-flicker is known
        // beforehand, and it is checked next.
        const DisplayChoices& choices = w.main.view->settings().choices;
        EXPECT_EQ(choices.antiFlicker[0], readingMode != 2);
        for (int i = 0; i < 5; ++i) {
            const std::string name = "RadioButtonAntiFlicker" + std::to_string(i);
            EXPECT_EQ(w.panel.Control<QWidget>(name.c_str())->isEnabled(), choices.antiFlicker[i]) << name;
        }
        for (int i = 0; i < 4; ++i) {
            const std::string name = "RadioButtonSuperScroll" + std::to_string(i);
            EXPECT_EQ(w.panel.Control<QWidget>(name.c_str())->isEnabled(), choices.superScroll[i]) << name;
        }
    }
}

// The margins' arrows go up to half the text width of the scroll view, whatever was typed.
TEST(OptionsPanel, MarginArrowsEndAtHalfTheTextWidth) {
    PanelWindow w;
    w.Open();
    QivOptions& o = w.main.options;
    // The limit comes from the width of the scroll view, so the test must not run in book mode.
    o.SetBookMode(0);
    // Two widths, because the limit has to follow a resize of the window. One width alone would
    // also pass with a limit worked out once at the start.
    for (const int width : {800, 560}) {
        SCOPED_TRACE(width);
        w.main.resize(width, 600);
        QApplication::processEvents();
        const int half = w.main.engine.viewWidth / 2;
        // Above 100, the limit cannot be confused with a fixed end such as the 100 of the kerning
        // arrows.
        ASSERT_GT(half, 100);
        for (const auto& [slot, name] : {std::pair{6, "EditPropMargins"}, std::pair{7, "EditFixMargins"}}) {
            w.panel.TreeView->setCurrentItem(w.panel.optionNodes[size_t(slot)]);
            auto* margins = dynamic_cast<OptionNumberEdit*>(w.panel.Control<QWidget>(name));
            ASSERT_NE(margins, nullptr) << name;
            // Starts one below the limit and steps by five. With a half width of 390 that is 389 +
            // 5 = 394, which must end at 390: the last step is cut short, not refused.
            margins->edit()->setText(QString::number(half - 1));
            margins->stepBy(5);
            EXPECT_EQ(margins->edit()->text().toInt(), half) << name;
            // One step down from 1000 would be 999, still past the end, so the value drops to the
            // limit at once.
            margins->edit()->setText(QStringLiteral("1000"));
            margins->stepBy(-1);
            EXPECT_EQ(margins->edit()->text().toInt(), half) << name << ": typed past the end, one step down";
        }
    }
}

// Margins typed to 1000 are stored as typed; the scroll view's margin gives way to eight of the
// widest characters and the book page keeps a column, so both views still lay the book out.
TEST(OptionsPanel, MarginsOfAThousandStillLayOut) {
    std::vector<std::vector<std::u16string>> paragraphs;
    // Forty paragraphs of one piece each, enough for several lines in either view. The letter
    // wraps round after Z, so paragraph 26 is an A again.
    for (int i = 0; i < 40; ++i)
        paragraphs.push_back({u"Paragraph " + std::u16string(1, char16_t(u'A' + i % 26)) + u" of the book"});
    bookfiles::BookContent content = bookfiles::TextBook(paragraphs);
    for (const bool book : {false, true}) {
        SCOPED_TRACE(book ? "book" : "scroll");
        // Declared before the window, so the book's data outlives the reader that works on it.
        bookfiles::OneBook file(content);
        PanelWindow w;
        w.Open();
        TAA_Main& main = w.main;
        QivOptions& o = main.options;
        // The margin typed below belongs to the proportional font, so the scroll view has to use
        // that font for it to count.
        o.SetScrollProportional(1);
        ASSERT_EQ(main.reader->OpenBookRecord(&file.book), 0);
        w.panel.TreeView->setCurrentItem(w.panel.optionNodes[6]);
        auto* margins = dynamic_cast<OptionNumberEdit*>(w.panel.Control<QWidget>("EditPropMargins"));
        ASSERT_NE(margins, nullptr);
        // Setting the text stores it at once, as the next line checks; no Enter or change of focus
        // is needed. Only the arrows have the half-width limit.
        margins->edit()->setText(QStringLiteral("1000"));
        EXPECT_EQ(o.PropMargins, 1000);
        // The mode is switched after the margin is stored, so the book view has to lay itself out
        // with the 1000 already in place.
        o.SetBookMode(book ? 1 : 0);
        QApplication::processEvents();
        QivRenderParag& engine = main.engine;
        // A first paragraph shows that something was laid out; without it the widths below could
        // be left from an empty view.
        ASSERT_NE(engine.firstParag, nullptr);
        if (book) {
            EXPECT_GE(engine.skinColumns.ScaledColumnWidth, 1);
        } else {
            // Taken literally, 1000 from both sides of a view 800 wide would leave 800 - 2000 =
            // -1200. With a widest character of 20 and a factor of 1, the text must instead keep
            // at least 8 * 20 = 160.
            EXPECT_GE(engine.textWidth, 8 * engine.maxCharWidth * engine.factor);
            EXPECT_GE(engine.textLeft, 0);
        }
        // repaint() draws at once, whereas update() would wait for the event loop and might come
        // after the book is closed. The drawing code thus really runs with these margins.
        main.Surface->repaint();
        // Closed while both the window and the file still exist, so the reader lets go of the book
        // before its data is destroyed.
        main.reader->CloseBook();
    }
}

}  // namespace
