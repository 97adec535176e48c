#pragma once
// What the reading view needs of the main window: the start-up, the windows it shows and hides, reading aloud, navigation and the side bars. The main window implements it; tests
// fake it. Calls whose routines the main window does not have yet do nothing there.

#include "common/text/wide_string.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/graphics.h"

#include <cstdint>

class QivOptIni;
class TAA_Percent;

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

class ReadingViewHost {
public:
    // ---- start-up
    // The first-show flag that the main window's show handler posts the start-up under.
    virtual bool IsFirstShowing() const = 0;
    // The program's start-up continuation (settings, window placement, the library, the book
    // shown first, the instance map); it clears the first-show flag.
    virtual void ContinueStartup() = 0;
    // Frees the loaded configuration tree that the start-up emptied.
    virtual void DropOldConfigurationTree() = 0;

    // ---- while reading
    virtual bool IsSpeechRunning() const = 0;
    virtual void StartSpeech() = 0;
    virtual void StopSpeech() = 0;
    // Tells the user that the speech engine did not speak (a message box).
    virtual void ReportSpeechFailed() {}
    // The library tool button is down (the library window is shown).
    virtual bool IsLibraryShown() const = 0;
    // Releases the library tool button and hides the library window.
    virtual void HideLibrary() = 0;
    // Lets the timer thread deliver its ticks, or stops them.
    virtual void SetTimerTicking(bool on) = 0;
    // Keeps the popup menu's items in step with the state.
    virtual void UpdateMenuItems() = 0;
    // Shows the "Move to Percent" dialog modally: true when it closed with OK.
    virtual bool RunPercentDialog(TAA_Percent& dialog);
    // Whether the screen point lies on the tool bar's information panel (PaintBoxToolBarFloat).
    virtual bool IsOverInfoPanel(int /*screenX*/, int /*screenY*/) const { return false; }
    // The mouse cursor in the speed gauge's coordinates (PaintBoxToolBarGauge); false while
    // there is no gauge.
    virtual bool GaugeCursorPos(int& /*x*/, int& /*y*/) const { return false; }

    // ---- skins and backgrounds (the main window's; nothing until it has them)
    // Rebuild the view's scroll or book background for the view area and clear that kind's
    // skin changed flag.
    virtual void BuildScrollSkinBackground() {}
    virtual void BuildBookSkinBackground() {}
    // The folder of the kind's skin packages ("Skins" or "SkinsScr"), with a trailing separator,
    // and the temporary folder.
    virtual QivWideString SkinFolder(SkinKind) const { return QivWideString(); }
    virtual QivWideString TempFolder() const { return QivWideString(); }
    // Loads the skin of the package at path from its description into the picture: the skin
    // state (2 loaded, 1 errors in the description, drawn into the picture).
    virtual int32_t LoadSkin(SkinKind, const QivWideString& /*path*/, QivOptIni& /*description*/,
                             platform::Bitmap& /*picture*/) {
        return 2;
    }
    // Repaints the kind's skin preview (PaintBoxSkin, PaintBoxScrollSkin).
    virtual void InvalidateSkinPreview(SkinKind) {}

    // ---- applying display settings
    // Recomputes the view and text area from the surface and rebuilds a stale background.
    virtual void LayoutViewArea(int /*extraHeight*/) {}
    // The font of a kind (0 proportional, 1 fixed width, 2 book; -1 the current view's).
    virtual platform::Font FontFromSettings(int /*kind*/) { return platform::Font(); }
    // Which super-scroll and anti-flicker choices of the options page can be chosen.
    virtual void EnableDisplayChoices(const DisplayChoices&) {}
    virtual void SetPanelMainColor(platform::Color) {}
    // Repaints the speed gauge when the tool bar is visible.
    virtual void PaintSpeedGauge() {}

protected:
    ~ReadingViewHost() = default;
};
