#pragma once
// The library window's frame: the tool bar with its buttons and spacers, the main menu and the
// status bar's six panels, with their texts. Every button and item runs the handler of the window
// or of one of its components, bound from the frame's tables; the window places the three bars.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QWidget;
class TAA_Library;

namespace platform {
class StatusNotice;
}

// The tool bar's and the main menu's actions that the window's code changes, kept as they are
// built: a control renamed in the tables keeps its member, and one taken away fails to compile.
struct LibraryFrameActions {
    QAction* sortA = nullptr;  // the tool buttons of the three sort sets
    QAction* sortB = nullptr;
    QAction* sortC = nullptr;
    QAction* sortItem1 = nullptr;  // the menu items of the three sort sets
    QAction* sortItem2 = nullptr;
    QAction* sortItem3 = nullptr;
    QAction* check = nullptr;  // the persistent selection's button
    QAction* columns = nullptr;
    QAction* persistent = nullptr;  // the persistent selection's menu item
    QAction* select = nullptr;
    QAction* deselect = nullptr;
    QAction* invert = nullptr;
    // Every named action and menu with its text key, for the texts of a language change.
    std::vector<std::pair<const char*, QAction*>> toolTexts;
    std::vector<std::pair<const char*, QAction*>> itemTexts;
    std::vector<std::pair<const char*, QMenu*>> menuTitles;
};

class LibraryFrame {
public:
    // Nothing is built yet: the window builds the bars in its constructor, once its components
    // exist.
    explicit LibraryFrame(TAA_Library& window) : window_(window) {}
    LibraryFrame(const LibraryFrame&) = delete;
    LibraryFrame& operator=(const LibraryFrame&) = delete;

    // The main menu, the tool bar with its buttons in order, and the status bar's six panels;
    // each puts its texts into the window's table.
    QMenuBar* BuildMainMenu();
    QWidget* BuildToolBar();
    QWidget* BuildStatusBar();
    // The controls of the sort sets and of the persistent selection in their first state: the
    // current set down, Select, Deselect and Invert disabled while the marks are not shown.
    void ShowFirstSortAndSelectionState();

    // The tool bar's, the menu's and the persistent selection's hint texts in the interface
    // language.
    void ApplyFrameTexts();
    // PaintBox2 takes the tool bar's width that the other controls leave.
    void ToolBar1Resize();
    // The paint event of the tool bar's spacers: the tool bar's colour.
    void PaintBoxEmptyPaint(QWidget* box);

    // The tool button and menu item of sort set 0 to 2 down, the others up; -1: all up.
    void ShowSortSetDown(int32_t set);
    // The persistent selection's button and item checked, and Select, Deselect and Invert
    // enabled, while on.
    void ShowPersistentSelection(bool on);
    // The six panels show texts; the last two only when marked.
    void ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked);

    QWidget* ToolBar1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QWidget* TntStatusBar1 = nullptr;
    std::array<QLabel*, 6> statusPanels{};
    // Why a command did not run, over the panels for a few seconds.
    platform::StatusNotice* statusNotice = nullptr;
    LibraryFrameActions actions;

private:
    std::array<QAction*, 3> SortButtons() const { return {actions.sortA, actions.sortB, actions.sortC}; }
    std::array<QAction*, 3> SortItems() const { return {actions.sortItem1, actions.sortItem2, actions.sortItem3}; }

    TAA_Library& window_;
    QWidget* PaintBox2_ = nullptr;
};
