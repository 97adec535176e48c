#pragma once
// What the reading view and its parts need of the main window, cut by the main window's part
// that answers: the window itself (the start-up, the timer, the menu, the percent dialog), its
// configuration (the loaded tree, the skin folders, the skins), its chrome (the tool bar, the
// library button, the view area's layout) and reading aloud. Each part implements its own
// interface; tests fake them. Calls whose routines the main window does not have yet do nothing
// there.

#include "common/text/wide_string.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/graphics.h"

#include <cstdint>

class QivOptIni;
class TAA_Percent;
struct SkinLoadContext;
struct ViewSkin;

namespace platform {
class Bitmap;
}

enum class SkinKind { Book, Scroll };

// The options page's choices: enabled or not.
struct DisplayChoices {
    bool superScroll[4] = {};  // RadioButtonSuperScroll0 .. 3
    bool antiFlicker[5] = {};  // RadioButtonAntiFlicker0 .. 4
    bool operator==(const DisplayChoices&) const = default;
};

// The main window's saved placement: state 0 full screen, 1 maximised, any other normal.
struct WindowPlacement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 640;
    int32_t height = 480;
    int32_t state = 0;
};

// The main window itself.
class ViewWindowHost {
public:
    // The first-show flag that the main window's show handler posts the start-up under.
    virtual bool IsFirstShowing() const = 0;
    // The program's start-up continuation (settings, window placement, the library, the book
    // shown first, the instance map); it clears the first-show flag.
    virtual void ContinueStartup() = 0;
    // Lets the timer thread deliver its ticks, or stops them.
    virtual void SetTimerTicking(bool on) = 0;
    // Keeps the popup menu's items in step with the state.
    virtual void UpdateMenuItems() = 0;
    // Puts the popup menu on the reading surface, or takes it off, by the click mode.
    virtual void AttachPopupMenu() {}
    // The program's one "Move to Percent" dialog; null where none was made (the command does
    // nothing then).
    virtual TAA_Percent* PercentDialog() = 0;
    // Shows the "Move to Percent" dialog modally: true when it closed with OK.
    virtual bool RunPercentDialog(TAA_Percent& dialog);

protected:
    ~ViewWindowHost() = default;
};

// The main window's configuration: the loaded tree, the skin folders and skins, the options
// page's choices (the skins and the options page are the main window's; nothing until it has
// them).
class ViewConfigurationHost {
public:
    // Frees the loaded configuration tree that the start-up emptied.
    virtual void DropOldConfigurationTree() = 0;
    // The folder of the kind's skin packages ("Skins" or "SkinsScr"), with a trailing separator,
    // and the temporary folder.
    virtual QivWideString SkinFolder(SkinKind) const = 0;
    virtual QivWideString TempFolder() const = 0;
    // Loads the skin of the package at path from its description (sets its picture and state,
    // reads its font sections when the user just picked it): the skin loaders of
    // view/skin_loader.h.
    virtual void LoadSkin(SkinKind, const QivWideString& path, const QivOptIni& description, ViewSkin& skin,
                          SkinLoadContext& context);
    // Repaints the kind's skin preview (PaintBoxSkin, PaintBoxScrollSkin).
    virtual void InvalidateSkinPreview(SkinKind) {}
    // Which super-scroll and anti-flicker choices of the options page can be chosen.
    virtual void EnableDisplayChoices(const DisplayChoices&) {}

protected:
    ~ViewConfigurationHost() = default;
};

// The main window's chrome: the tool bar, the library button and the view area around the
// reading surface. It is made after the reading view, which reaches NoChromeHost() until then.
class ViewChromeHost {
public:
    // The library tool button is down (the library window is shown).
    virtual bool IsLibraryShown() const = 0;
    // Releases the library tool button and hides the library window.
    virtual void HideLibrary() = 0;
    // Whether the screen point lies on the tool bar's information panel (PaintBoxToolBarFloat).
    virtual bool IsOverInfoPanel(int screenX, int screenY) const = 0;
    // The mouse cursor in the speed gauge's coordinates (PaintBoxToolBarGauge); false while
    // there is no gauge.
    virtual bool GaugeCursorPos(int& x, int& y) const = 0;
    // Recomputes the view and text area from the surface and rebuilds a stale background.
    virtual void LayoutViewArea(int extraHeight) = 0;
    // The font of a kind (0 proportional, 1 fixed width, 2 book; -1 the current view's).
    virtual platform::Font FontFromSettings(int kind) = 0;
    // The colour around the text area.
    virtual void SetPanelMainColor(platform::Color) = 0;
    // Rebuild the view's scroll or book background for the view area and clear that kind's
    // skin changed flag (nothing until the main window has skin backgrounds).
    virtual void BuildScrollSkinBackground() {}
    virtual void BuildBookSkinBackground() {}
    // Repaints the speed gauge when the tool bar is visible (nothing until there is a gauge).
    virtual void PaintSpeedGauge() {}

protected:
    ~ViewChromeHost() = default;
};

// Reading aloud in the main window. It is made after the reading view, which reaches
// NoSpeechHost() until then.
class ViewSpeechHost {
public:
    virtual bool IsSpeechRunning() const = 0;
    virtual void StartSpeech() = 0;
    virtual void StopSpeech() = 0;
    // Tells the user that the speech engine did not speak (a message box).
    virtual void ReportSpeechFailed() = 0;

protected:
    ~ViewSpeechHost() = default;
};

// What the view reaches before the main window has connected its chrome and reading aloud: no
// library, no panel, no gauge, the default font, nothing laid out; no speech running, none
// started.
ViewChromeHost& NoChromeHost();
ViewSpeechHost& NoSpeechHost();

// The main window's parts that the reading view is made over.
struct ReadingViewHosts {
    ViewWindowHost& window;
    ViewConfigurationHost& configuration;
    ViewChromeHost& chrome;
    ViewSpeechHost& speech;
};
