#pragma once
// The main window's chrome: the tool bar above the reading surface and its buttons, full screen
// on the window's monitor, the reaction to a new window size and the layout of the view area
// that tells the reading engine how large its text area is. The window holds one; the reading
// surface and its panel are the window's, the chrome places them. It is made after the reading
// view, which the window then connects it to.

#include "app/main_startup.h"
#include "app/tool_bar_gauges.h"
#include "options/option_glyphs.h"
#include "platform/gfx/graphics.h"
#include "view/reading_view_host.h"

#include <QRect>

#include <memory>

class BookReader;
class OptionControls;
class OptionsPanel;
class SkinBackgrounds;
class QToolButton;
class QWidget;
class QivOptions;
class QivRenderParag;
class ReadingView;
class TQivScroll;
struct ProgramForms;

namespace platform {
class Form;
class FormTexts;
}

// The tool bar's hints in the languages of the program.
void SetToolBarTexts(platform::FormTexts& texts);
// Where a window leaving full screen goes: its saved place moved into the work area, its width
// and height held to the room from that place to the work area's right and bottom edges (screen
// coordinates), and never below the window's minimum size.
QRect BoundsInWorkArea(const QRect& saved, const QRect& work, const QSize& minimum);

class MainChrome final : public ViewChromeHost, public ChromeStartup {
public:
    // Builds the tool bar on window.
    MainChrome(platform::Form& window, QWidget& panel, TQivScroll& surface, QivOptions& options,
               QivRenderParag& engine, ReadingView& view, BookReader& reader, ProgramForms& forms);
    MainChrome(const MainChrome&) = delete;
    MainChrome& operator=(const MainChrome&) = delete;

    // ---- controls: the tool bar; its buttons without a command yet are disabled
    QWidget* ToolBar1;
    QToolButton* ToolButtonLibrary;  // check: the library window is shown
    QToolButton* ToolButtonScroll;   // check: automatic scrolling runs
    QToolButton* ToolButton3;        // options
    QToolButton* ToolButton2;        // add bookmark
    QToolButton* ToolButton4;        // bookmarks and chapters
    QToolButton* ToolButtonDosWin;   // text mode
    ToolBarPaintBox* PaintBoxToolBarFloat;  // takes the width the others leave
    ToolBarPaintBox* PaintBoxToolBarGauge;
    QToolButton* ToolButton6;        // minimise
    QToolButton* ToolButton5;        // full screen
    QToolButton* ToolButtonExit;

    // What the gauge and the panel paint, and the panel's clicks.
    ToolBarGauges& gauges() { return *gauges_; }

    // 3 while the window covers its monitor, else 0; the configuration saves state 0 for it.
    int fullScreenMark = 0;
    QRect savedBounds;              // the window's place before the last switch to full screen
    bool resizing = false;          // FormResize runs
    bool toolBarSwitchMark = true;  // cleared while ShowToolBar switches the tool bar
    // The window's options panel, once made; it lies over the view at the bottom left.
    OptionsPanel* PanelOptions = nullptr;
    // The options panel's controls, once made: the text-mode button cycles their text presets.
    OptionControls* optionControls = nullptr;

    // The hints in the interface language.
    void ApplyToolBarHints();
    // Whether control is one of the tool bar's buttons.
    bool IsToolButton(const QWidget* control) const;
    void ToolBar1Resize();
    // The library window follows the library button.
    void OpenFileClick();
    // Presses the library button and shows the library window.
    void ShowLibrary() override;
    // Releases the library button and hides the library window.
    void HideLibrary() override;
    bool IsLibraryShown() const override;
    // The options panel follows the Options button: shown at its height and enabled, or
    // hidden with height 0 and disabled; the reading surface has the focus afterwards.
    void OptionsClick();
    // Toggles the Options button and shows or hides the panel by it.
    void PopMenuOptions1Click();
    void HideToolBar1Click();
    void ShowToolBar(bool show);
    void PopMenuFullscreen1Click() override;
    void ToolButtonExitClick();
    // Function 0 chooses the next text preset of the current view, function 1 goes back.
    void ToolButtonDosWinClick();
    // The text-mode button by the tool-bar button function: enabled for 0 and 1, with the
    // picture and hint of that function; another value leaves picture and hint as they are.
    void EnableToolBarButtons();
    void ToolButton6Click();
    // The window's place as the configuration saves it: state 0 full screen, 1 maximised, 2 normal.
    WindowPlacement Placement() const;

    // Places the tool bar at the top, the main panel below it and the surface over the panel,
    // as aligned panels are placed: at once, so that the surface's size is known right after.
    void AlignPanels();
    void FormResize();
    void LayoutViewArea(int extraHeight) override;
    bool IsOverInfoPanel(int screenX, int screenY) const override;
    bool GaugeCursorPos(int& x, int& y) const override;
    platform::Font FontFromSettings(int kind) override { return ::FontFromSettings(options_, kind); }
    // The colour around the text area (the panel shows where the surface does not reach).
    void SetPanelMainColor(platform::Color color) override;
    // The skin backgrounds are built by backgrounds (null: not any more).
    void ConnectBackgrounds(SkinBackgrounds* backgrounds) { backgrounds_ = backgrounds; }
    void BuildScrollSkinBackground() override;
    void BuildBookSkinBackground() override;
    // Repaints the speed gauge at once while the tool bar shows.
    void PaintSpeedGauge() override;
    // The clock timer's tick: both paint boxes at once while the tool bar shows.
    void PaintToolBarBoxes();

private:
    void BuildToolBar();
    void LeaveFullScreen();

    // The function the text-mode button shows: 0 text presets, 1 back.
    int dosWinFunction_ = 0;

    platform::Form& window_;
    QWidget& panel_;
    TQivScroll& surface_;
    QivOptions& options_;
    QivRenderParag& engine_;
    ReadingView& view_;
    BookReader& reader_;
    ProgramForms& forms_;
    SkinBackgrounds* backgrounds_ = nullptr;
    std::unique_ptr<ToolBarGauges> gauges_;
};
