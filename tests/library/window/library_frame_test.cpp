// The library window's frame: the tool bar's controls and hints, the main menu, the window
// commands, the stopwatch and Library button around showing and closing, and the window's place
// through the configuration.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "app/global_config.h"
#include "app/program_state.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "options/shortcut_editor.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

// Stands in for the main window and counts what the library window asks of it. 77 is a value to
// recognise: finding it in the library's readingSpeed shows that showing the window fetched it
// from here.
class FrameMain : public LibraryMainWindow {
public:
    void StopReadingTimer() override { stopped++; }
    void StartReadingTimer() override { started++; }
    void ReleaseLibraryButton() override { released++; }
    int32_t CharactersPerSecond() const override { return 77; }
    int stopped = 0, started = 0, released = 0;
};

// Answers OK after changing the working copy by its change.
class AnsweringDialog : public LibraryOptionsDialog {
public:
    // The change is applied before the answer is given, so a cancelled dialog also leaves an
    // altered working copy behind. That lets a test see whether the window drops the copy on false
    // and takes it on true.
    bool Edit(QivOpt& working) override {
        shown++;
        if (change) change(working);
        return ok;
    }
    bool ok = false;
    // A plain function pointer, so it accepts a lambda only without captures. Null leaves the
    // working copy as it came.
    void (*change)(QivOpt&) = nullptr;
    int shown = 0;
};

// A library window with its two partners in place. The order of the members matters: main and
// dialog are declared before window, so they are destroyed after it and the pointers it holds stay
// valid throughout its life.
struct Frame {
    Frame() {
        window.mainWindow = &main;
        window.optionsDialog = &dialog;
    }
    // Finds the action by its object name among the window's children and gives null for an
    // unknown name. The callers use the result directly, so the name must match exactly.
    QAction* Action(const char* name) { return window.findChild<QAction*>(name); }
    FrameMain main;
    AnsweringDialog dialog;
    TAA_Library window;
};

// The controls of the tool bar in their order.
std::vector<QWidget*> ToolBarControls(TAA_Library& window) {
    // Takes the layout's order, which is the order on screen. The spacers of this bar are widgets
    // with names, the PaintBoxes, so each layout item is expected to have a widget; a bare layout
    // spacer would give null here.
    std::vector<QWidget*> controls;
    QLayout* layout = window.frame().ToolBar1->layout();
    for (int i = 0; i < layout->count(); i++) controls.push_back(layout->itemAt(i)->widget());
    return controls;
}

// A tool button is identified by the object name of its default action, a spacer by its own. The
// same names therefore serve here and in Frame::Action.
QString ControlName(QWidget* control) {
    if (auto* button = qobject_cast<QToolButton*>(control)) return button->defaultAction()->objectName();
    return control->objectName();
}

TEST(LibraryToolBar, HoldsItsControlsInOrderWithTheirHints) {
    Frame f;
    struct Control {
        const char* name;
        const char* hint;  // null: a spacer
        bool enabled;
    };
    const Control expected[] = {
        {"ToolButtonAddFile", "Import the Book from the File", true},
        {"ToolButtonAddClip", "Import text from the Clipboard", true},
        {"ToolButtonOpen", "Read the Book", true},
        {"PaintBox1", nullptr, true},
        {"ToolButtonFind", "Find the Books", true},
        {"ToolButtonEdit", "Edit", true},
        {"PaintBox5", nullptr, true},
        {"ToolButtonBack", "Previous tree node", true},
        {"ToolButtonColumns", "Options", true},
        {"ToolButtonSortA", "Apply sort mode 1", true},
        {"ToolButtonSortB", "Apply sort mode 2", true},
        {"ToolButtonSortC", "Apply sort mode 3", true},
        {"ToolButtonCheck", "Persistent selection\nSelect 'Ctrl+S'\nDeselect 'Ctrl+D'\nInvert 'Ctrl+E'", true},
        {"PaintBox4", nullptr, true},
        {"ToolButtonDelete", "Delete the Books", true},
        {"PaintBox2", nullptr, true},
        {"ToolButtonMaximize", "Maximize", true},
        {"ToolButtonClose", "Close", true},
    };
    const std::vector<QWidget*> controls = ToolBarControls(f.window);
    ASSERT_EQ(controls.size(), std::size(expected));
    for (size_t i = 0; i < controls.size(); i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(ControlName(controls[i]), expected[i].name);
        auto* button = qobject_cast<QToolButton*>(controls[i]);
        // The comparison works both ways: an entry with a hint must be a tool button and one
        // without must not be. It has to stop the test, because the lines below use the pointer.
        ASSERT_EQ(button != nullptr, expected[i].hint != nullptr);
        if (!button) continue;
        EXPECT_EQ(button->toolTip(), expected[i].hint);
        EXPECT_EQ(button->isEnabled(), expected[i].enabled);
        EXPECT_EQ(button->size(), QSize(31, 30));
        // An icon is not enlarged beyond its picture, so asking for 64 by 64 gives the picture's
        // real size, 23 by 23. A missing picture would give an empty size.
        EXPECT_EQ(button->icon().actualSize(QSize(64, 64)), QSize(23, 23)) << "its picture";
    }
    // Without a stored configuration the first sort mode is the active one.
    EXPECT_TRUE(f.Action("ToolButtonSortA")->isChecked());
}

TEST(LibraryToolBar, TheStretchingSpacerKeepsMaximizeAndCloseAtTheRight) {
    Frame f;
    f.window.resize(900, 600);
    f.window.show();
    // Sizes are given out by the layout when events are handled; before that the widths would not
    // be the final ones.
    QApplication::processEvents();
    auto* spacer = f.window.frame().ToolBar1->findChild<QWidget*>("PaintBox2");
    // The spacer takes what the fixed controls leave. With a bar 900 wide it gets 405, and 405 +
    // 494 = 899 leaves the one spare pixel.
    EXPECT_EQ(spacer->width(), f.window.frame().ToolBar1->width() - 495);
    // value(0) gives null for an empty list, and the cast keeps null, so a Close action without a
    // button ends at the ASSERT and not in a crash.
    auto* close = f.Action("ToolButtonClose")->associatedObjects().value(0);
    const QWidget* closeButton = qobject_cast<QWidget*>(close);
    ASSERT_NE(closeButton, nullptr);
    // The other controls take 494 pixels: one is left spare at the right.
    EXPECT_EQ(closeButton->geometry().right() + 2, f.window.frame().ToolBar1->width());
}

// The menus and their items in the window's order; true: the item's command is in the window.
struct MenuItem {
    const char* text;
    bool enabled;
};

struct Menu {
    const char* title;
    std::vector<MenuItem> items;
};

TEST(LibraryMenu, HoldsEveryItemWithItsTextAndTheEnabledOnesWhoseCommandIsBuilt) {
    Frame f;
    // The state of a newly built window with no external library or database connected, which is
    // also why the Disconnect entries are expected to be disabled.
    const std::vector<Menu> expected = {
        {"File",
         {{"Import the Book from the File", true},
          {"Import text from the Clipboard", true},
          {"Read the Book", true},
          {"Save All", true},
          {"Close Application", true},
          {"Close Library", true}}},
        {"Edit",
         {{"Edit the Books Info", true},
          {"Change Case", true},
          {"Detect Author and Title", true},
          {"Detect Author Surname", true},
          {"Reset Surname", true},
          {"Set Percent at 0%", true},
          {"Set Percent at 100%", true},
          {"Reset Read Time", true},
          {"Rename the Books", true},
          {"Repack the Books", true},
          {"Delete the Books", true}}},
        {"Search", {{"Simple Search", true}, {"Find the Books", true}}},
        {"Select", {{"Select New Duplicates", true}, {"Select Old Duplicates", true}}},
        {"View",
         {{"Previous Tree Node", true},
          {"Persistent selection", true},
          {"Select", false},
          {"Deselect", false},
          {"Invert", false},
          {"Apply sort mode 1", true},
          {"Apply sort mode 2", true},
          {"Apply sort mode 3", true},
          {"Options", true}}},
        {"Export",
         {{"Copy the Books", true},
          {"Copy the Books from the Collection", true},
          {"Export List of the Books to Database", true},
          {"Export List of the Books to Database from the Collection", true},
          {"Export List of the Books to HTML", true},
          {"Export List of the Books to HTML from the Collection", true},
          {"Export the Books", true},
          {"Export the Books to WAV/MP3 Files", true},
          {"Export Image Sequence", true},
          {"Export the Original Book", true}}},
        {"Collections",
         {{"Connect External Library", true},
          {"Disconnect External Library", false},
          {"Connect External Database", true},
          {"Disconnect External Database", false},
          {"Recent External Libraries", false},
          {"Remove from Recent External Libraries", false},
          {"Recent External Databases", false},
          {"Remove from Recent External Databases", false},
          {"Connect MyHomeLib Library", true},
          {"Disconnect MyHomeLib Library", false},
          {"Recent MyHomeLib Libraries", false},
          {"Remove from Recent MyHomeLib Libraries", false},
          {"Copy the Books from the External Library to Main Library", true},
          {"Find Differences Between the Main Library and External Collection", true},
          {"Find Duplicates Between the Main Library and External Collection", true}}},
    };
    const QList<QAction*> menus = f.window.frame().MainMenu1->actions();
    ASSERT_EQ(size_t(menus.size()), expected.size());
    for (size_t m = 0; m < expected.size(); m++) {
        SCOPED_TRACE(expected[m].title);
        EXPECT_EQ(menus[qsizetype(m)]->text(), expected[m].title);
        std::vector<QAction*> items;
        // Separators are left out, so the expected lists hold real items only and the grouping of
        // a menu is not checked.
        for (QAction* item : menus[qsizetype(m)]->menu()->actions())
            if (!item->isSeparator()) items.push_back(item);
        // ASSERT, because the loop below uses the index of items for both lists.
        ASSERT_EQ(items.size(), expected[m].items.size());
        for (size_t i = 0; i < items.size(); i++) {
            EXPECT_EQ(items[i]->text(), expected[m].items[i].text);
            EXPECT_EQ(items[i]->isEnabled(), expected[m].items[i].enabled) << expected[m].items[i].text;
        }
    }
}

TEST(LibraryMenu, TakesTheRussianTexts) {
    // The language is a setting of the whole process and not of one window. It is set before the
    // window is built, and ApplyLanguage then puts the texts into the controls.
    platform::SetFormsLanguage(platform::kRussian);
    Frame f;
    f.window.ApplyLanguage();
    // Entry 4 is the fifth menu, "View" in the English list above.
    EXPECT_EQ(f.window.frame().MainMenu1->actions().value(4)->text(), QStringLiteral("Вид"));
    EXPECT_EQ(f.Action("Previoustreenode1")->text(), QStringLiteral("Предыдущий узел дерева"));
    EXPECT_TRUE(f.Action("ToolButtonCheck")->toolTip().startsWith(QStringLiteral("Постоянное выделение\nОтметить 'Ctrl+S'")));
    // Given back at the end, because the other tests compare English texts and would otherwise
    // depend on the order in which they run.
    platform::SetFormsLanguage(platform::kEnglish);
}

// The two duplicate selections carry the same words in the menu and in the shortcut editor's
// rows, in each language.
TEST(LibraryMenu, TheDuplicateSelectionsAreNamedAlikeInTheShortcutEditor) {
    TAA_ShortCuts editor;
    // The window and the editor keep their texts under different keys, so the English wording is
    // the bridge: the lambda looks through the rows TB_0, TB_1 and so on for that wording and
    // returns the row's key, or an empty string when no row has it.
    const auto editorRow = [&editor](const QString& english) {
        for (int i = 0; i < kLibraryActionCount; i++) {
            const std::string key = "TB_" + std::to_string(i);
            if (QString::fromStdU16String(editor.Texts().GetText(key, platform::kEnglish)) == english) return key;
        }
        return std::string();
    };
    for (const int language : {platform::kEnglish, platform::kRussian}) {
        platform::SetFormsLanguage(language);
        Frame f;
        f.window.ApplyLanguage();
        for (const char* item : {"SelectNewDuplicates1", "SelectOldDuplicates1"}) {
            SCOPED_TRACE(std::string(item) + (language == platform::kRussian ? " Russian" : " English"));
            // Looked up in English in both rounds, whatever language is set, since editorRow
            // compares English texts. Only the comparison below uses the round's language.
            const std::string row = editorRow(QString::fromStdU16String(f.window.Texts().GetText(item, platform::kEnglish)));
            // An empty key means that the English words already differ, so there is no row whose
            // translation could be compared.
            ASSERT_FALSE(row.empty());
            EXPECT_EQ(f.Action(item)->text().toStdString(),
                      QString::fromStdU16String(editor.Texts().GetText(row, language)).toStdString());
        }
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

// ---- window commands --------------------------------------------------------------------------

TEST(LibraryWindowCommands, MaximizeTwiceGivesBackTheBounds) {
    Frame f;
    f.window.setGeometry(60, 40, 700, 500);
    f.window.show();
    QApplication::processEvents();
    // Read back after events were handled instead of repeating the numbers set above, since the
    // window system may place the window a little differently.
    const QRect before = f.window.geometry();
    f.Action("ToolButtonMaximize")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(f.window.isMaximized());
    f.Action("ToolButtonMaximize")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(f.window.isMaximized());
    EXPECT_EQ(f.window.geometry(), before);
}

// The stopwatch and the reading speed belong to the main window, the preview timer to this one.
// Showing stops the first and starts the last, closing does the reverse, and shownFlag follows
// along.
TEST(LibraryWindowCommands, ShowingStopsTheStopwatchAndClosingRestartsItAndReleasesTheButton) {
    Frame f;
    f.window.show();
    QApplication::processEvents();
    EXPECT_EQ(f.main.stopped, 1);
    EXPECT_EQ(f.window.library.readingSpeed, 77);
    EXPECT_TRUE(f.window.components().preview().Timer().isActive());
    EXPECT_EQ(f.window.shownFlag, 1);

    f.Action("CloseLibrary1")->trigger();
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_FALSE(f.window.components().preview().Timer().isActive());
    EXPECT_EQ(f.window.shownFlag, 0);
    EXPECT_EQ(f.main.started, 1);
    EXPECT_EQ(f.main.released, 1) << "the main window's Library button comes up";

    // Shown again to try the second way of closing, the tool bar's button after the menu's item.
    // released counts on from the first round, so 2 means that each way released the Library
    // button once.
    f.window.ShowWindow();
    f.Action("ToolButtonClose")->trigger();
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_EQ(f.main.released, 2);
}

TEST(LibraryWindowCommands, OptionsCancelledChangesNothingButReleasesTheButton) {
    Frame f;
    QivOpt& options = f.window.library.libraryOptions;
    // A known starting value, different from the dialog's 5: a 3 afterwards means that the options
    // were left alone, a 5 that the working copy was taken.
    options.SetChildInt(LibraryOptions::kIdPreviewDelay, 3);
    const std::vector<GridColumn> columns = f.window.grid().columns;
    f.dialog.change = [](QivOpt& working) { working.SetChildInt(LibraryOptions::kIdPreviewDelay, 5); };
    f.Action("ToolButtonColumns")->setChecked(true);  // a check button: down while the dialog shows
    // Calls the handler directly, so the button's state had to be set by hand above; triggering a
    // check button would have changed it by itself. The handler must release the button on Cancel
    // too.
    f.window.ToolButtonColumnsClick();
    EXPECT_EQ(f.dialog.shown, 1);
    EXPECT_EQ(options.GetChildInt(LibraryOptions::kIdPreviewDelay, -1), 3);
    EXPECT_EQ(f.window.grid().columns.size(), columns.size());
    EXPECT_FALSE(f.Action("ToolButtonColumns")->isChecked());

    f.dialog.ok = true;  // OK takes the working copy
    f.window.ToolButtonColumnsClick();
    EXPECT_EQ(options.GetChildInt(LibraryOptions::kIdPreviewDelay, -1), 5);
}

TEST(LibraryWindowCommands, EnteringATreeMakesItsPageTheActiveOne) {
    Frame f;
    f.window.show();
    f.window.activateWindow();
    QApplication::processEvents();
    // Starts from the third tree, so that both calls below have a page to change.
    ASSERT_EQ(f.window.treePages().ActiveTreeView(), f.window.treePages().TntTreeViewOther);
    // One handler serves more than the tree in its name: the page is chosen by the tree passed in,
    // here the authors' for page 1 and then the categories' for page 0.
    f.window.treePages().TntTreeViewCategoryEnter(f.window.treePages().TntTreeViewAuthor);
    EXPECT_EQ(f.window.treePages().TntPageControl->currentIndex(), 1);
    f.window.treePages().TntTreeViewCategoryEnter(f.window.treePages().TntTreeViewCategory);
    EXPECT_EQ(f.window.treePages().TntPageControl->currentIndex(), 0);
}

// ---- placement --------------------------------------------------------------------------------

class NoImport : public ImportQueueWindow {
public:
    // PlaceLibraryWindow has to be given an import window, but placing the library window imports
    // nothing, so these answers do nothing and report that no import is showing.
    void QueueFile(const QivWideString&) override {}
    bool IsShowing() const override { return false; }
    void ImportModal() override {}
    QivLibraryFile* LastStoredBook() const override { return nullptr; }
    void InitDefaultSettings(QivOpt&) override {}
};

// The full area of the primary screen, including any part a task bar takes. The expected
// rectangles and the limits given to the configuration both use it, so they agree.
QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

// Places the window from a configuration whose record 2312 holds bytes (none: no record).
void PlaceFrom(TAA_Library& window, const std::vector<uint16_t>& placement, int32_t state) {
    window.resize(700, 500);  // the size a window without a stored placement keeps
    GlobalConfig config;
    // An empty list writes no record at all, which is the case of a configuration that has never
    // stored a place.
    if (!placement.empty()) {
        std::vector<uint8_t> bytes;
        // Each value is stored as 16 bits, low byte first: 700 is 0x02BC and becomes BC 02. Left,
        // top, width and height together make eight bytes.
        for (uint16_t v : placement) {
            bytes.push_back(uint8_t(v & 0xFF));
            bytes.push_back(uint8_t(v >> 8));
        }
        config.store.SetChildBinary(2312, bytes.data(), uint32_t(bytes.size()));
    }
    // The window's state is a record of its own beside the bounds: 2 is maximised and 0 is normal,
    // as Values() reports them.
    config.store.SetChildInt(1794, state);
    NoImport import;
    QivOptions options;
    const ConfigLimits limits{Screen().width(), Screen().height()};
    PlaceLibraryWindow(config, window, import, options, limits);
}

// One row of the table below. Bounds are given by functions of the screen's size because the table
// is built before main starts, when there is no application to ask for a screen. The lambdas
// capture nothing and so convert to plain function pointers.
struct PlacementCase {
    const char* name;
    // The stored bytes (none: no record) and the normal bounds read back, on a screen of size s.
    std::vector<uint16_t> (*stored)(QSize s);
    int32_t state;
    QRect (*expected)(QSize s);
    bool maximised;
};

// googletest finds this overload by the type's namespace and prints the case's name in its
// messages in place of the raw bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class LibraryPlacement : public testing::TestWithParam<PlacementCase> {};

using Stored = std::vector<uint16_t>;

// On a screen of 1920 by 1080, a window without a record stands at (1920 - 700) / 2 = 610 and
// (1080 - 500) / 2 = 290. A stored width of 2420 is cut to 1920 and its left edge moves from 10 to
// 0, while the top stays 10. Left -3000 is stored as 62536; such a window is centred with its size
// kept. 100 by 100 grows to 640 by 460 in its place.
const PlacementCase kPlacementCases[] = {
    {"Stored", [](QSize) { return Stored{30, 20, 700, 500}; }, 0, [](QSize) { return QRect(30, 20, 700, 500); }, false},
    {"None", [](QSize) { return Stored{}; }, 0,
     [](QSize s) { return QRect((s.width() - 700) / 2, (s.height() - 500) / 2, 700, 500); }, false},
    {"WiderThanTheScreen", [](QSize s) { return Stored{10, 10, uint16_t(s.width() + 500), 500}; }, 0,
     [](QSize s) { return QRect(0, 10, s.width(), 500); }, false},
    {"OffEveryScreen", [](QSize) { return Stored{uint16_t(-3000), uint16_t(-2000), 700, 500}; }, 0,
     [](QSize s) { return QRect((s.width() - 700) / 2, (s.height() - 500) / 2, 700, 500); }, false},
    {"BelowTheMinimum", [](QSize) { return Stored{5, 6, 100, 100}; }, 0, [](QSize) { return QRect(5, 6, 640, 460); },
     false},
    {"Maximised", [](QSize) { return Stored{30, 20, 700, 500}; }, 2, [](QSize) { return QRect(30, 20, 700, 500); },
     true},
};

// Goes round twice: a placement made from hand-written records is shown and checked, then saved to
// a temporary folder, loaded and given to a second window, which must show the same bounds and
// state.
TEST_P(LibraryPlacement, TheWindowStandsWhereTheConfigurationPutsItAndComesBackThere) {
    const PlacementCase& c = GetParam();
    testsupport::TempDir books;
    QRect bounds;
    {
        Frame f;
        PlaceFrom(f.window, c.stored(Screen().size()), c.state);
        f.window.show();
        QApplication::processEvents();
        // For a maximised window these are the normal bounds it returns to, not the screen's size,
        // so the "Maximised" case expects 30, 20, 700, 500 like the "Stored" one. They are read
        // before the window is closed.
        const LibraryWindowValues v = f.window.Values();
        EXPECT_EQ(QRect(v.left, v.top, v.width, v.height), c.expected(Screen().size()));
        EXPECT_EQ(f.window.isMaximized(), c.maximised);
        EXPECT_EQ(v.windowState, c.maximised ? 2 : 0);
        f.window.close();

        // Saved and read back by a new window.
        NoSaveFlag = false;
        // A flag for the whole process that holds back saving. It is lifted just around
        // SaveGlobalConfig and set again, so the other tests write no configuration.
        GlobalConfig config;
        QivOptions options;
        ConfigSaveSources sources;
        sources.library = &f.window;
        // False is the good result here: the file written by this call is then loaded with true
        // from the same folder. The two functions report success in opposite ways.
        EXPECT_FALSE(SaveGlobalConfig(config, options, sources, testsupport::WidePath(books.Path().string() + "/")));
        NoSaveFlag = true;
        bounds = QRect(v.left, v.top, v.width, v.height);
        GlobalConfig loaded;
        ASSERT_TRUE(LoadGlobalConfig(loaded, testsupport::WidePath(books.Path().string() + "/"),
                                     {Screen().width(), Screen().height()}));
        // Unlike in PlaceFrom, this window is not resized first, so a matching size can come only
        // from the loaded configuration.
        Frame again;
        NoImport import;
        PlaceLibraryWindow(loaded, again.window, import, options, {Screen().width(), Screen().height()});
        again.window.show();
        QApplication::processEvents();
        const LibraryWindowValues back = again.window.Values();
        EXPECT_EQ(QRect(back.left, back.top, back.width, back.height), bounds) << "after close and reopen";
        EXPECT_EQ(again.window.isMaximized(), c.maximised);
    }
}

// The case names become part of the test names, where googletest allows only letters, digits and
// underscores and wants each name once. A new row needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryPlacement, testing::ValuesIn(kPlacementCases),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(LibraryPlacementPanels, ThePanelWidthAndPreviewHeightComeBack) {
    Frame f;
    // Starts from the window's present values and changes two of them, so ApplyValues gets
    // sensible bounds for the rest.
    LibraryWindowValues v = f.window.Values();
    v.panelLeftWidth = 250;
    v.previewHeight = 90;
    f.window.ApplyValues(v);
    // Before the first showing the layout has not yet given the panels their sizes, so the value
    // must come from what was applied and not from a measured height. Saving a window that was
    // never shown depends on this.
    EXPECT_EQ(f.window.Values().previewHeight, 90) << "a window never shown keeps what it was given";
    f.window.show();
    QApplication::processEvents();
    // Now the panels have been laid out, and the same two numbers must survive that.
    const LibraryWindowValues back = f.window.Values();
    EXPECT_EQ(back.panelLeftWidth, 250);
    EXPECT_EQ(back.previewHeight, 90);
}

}  // namespace
