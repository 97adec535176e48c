#pragma once
// What the reading view needs of the main window: the start-up services, the windows it shows
// and hides, reading aloud, navigation and the side bars. The main window implements it; tests
// fake it. Calls whose routines the main window does not have yet do nothing there.

#include "common/wide_string.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/graphics.h"

#include <cstdint>

class QivLibraryFile;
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
    // ---- the start-up continuation
    // The first-show flag that the main window's show handler posts the start-up under.
    virtual bool IsFirstShowing() const = 0;
    virtual void EndFirstShowing() = 0;
    // Copies the loaded settings (all groups) into the settings record.
    virtual void LoadSettingsDefaults() = 0;
    // From here on the book's state and the configuration may be saved.
    virtual void ClearSavingLock() = 0;
    virtual WindowPlacement SavedPlacement() const = 0;
    virtual platform::Size ScreenSize() const = 0;
    virtual void PlaceWindow(const platform::Rect& bounds) = 0;
    virtual void PopMenuFullscreen1Click() = 0;
    virtual void Maximize() = 0;
    // Paints the window at once.
    virtual void UpdateWindow() = 0;
    // Loads the main collection over the books folder.
    virtual void ScanBookFolder() = 0;
    virtual void RestoreLibraryView() = 0;
    // Empties the loaded configuration tree; DropOldConfigurationTree frees what it held.
    virtual void FreeConfigurationTree() = 0;
    virtual void DropOldConfigurationTree() = 0;
    virtual void ScanSpeechDictionaries() = 0;
    virtual QivWideString BooksFolder() const = 0;
    // The saved relative path of the book read last, which the call clears.
    virtual QivWideString TakeLastBookPath() = 0;
    // The "/IMPORT=" file, empty when none was given.
    virtual QivWideString ImportPath() const = 0;
    // Queues the file in the import window and shows it modally; the record of the book the
    // import stored last, or null.
    virtual QivLibraryFile* ImportModal(const QivWideString& path) = 0;
    // The catalogue's book of that path (without regard to case), or null.
    virtual QivLibraryFile* FindFileByPath(const QivWideString& path) = 0;
    virtual void OpenBookRecord(QivLibraryFile* record) = 0;
    // Brings the main window to the foreground and the application to the front.
    virtual void BringToFront() = 0;
    // Presses the library tool button and shows the library window.
    virtual void ShowLibrary() = 0;
    // The instance message map: true when it could be created, respectively opened.
    virtual bool CreateInstanceMap() = 0;
    virtual bool OpenInstanceMap() = 0;
    virtual void StartClockTimer() = 0;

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
