#pragma once
// The display settings applied to the reading view's parts: the reading settings record into the
// side bars, the skins, the DirectDraw set, the reading engine, the options page's choices, the
// engine's font and colours, the letter metrics, and a new layout of the open book at the same
// place; the speed gauge's stopwatch. The view holds one; the settings record's layout and
// speed closures reach it.

#include "view/reading_view_host.h"

#include <cstdint>

class PagePainters;
class QivOptions;
class QivRenderParag;
class ScreenLetters;
class ScrollStepper;
class TextMovement;
class TQivScroll;
class WordGlyphs;
struct ViewSkin;

class DisplaySettings {
public:
    // The skins, their backgrounds and the painting state are look's; the popup menu is the
    // window's; the skin folders and the options page's choices are configuration's; the view
    // area, the font, the panel colour and the speed gauge are chrome's, which may be replaced
    // once the main window's chrome exists.
    DisplaySettings(ViewWindowHost& window, ViewConfigurationHost& configuration, ViewChromeHost& chrome, QivRenderParag& engine,
                    QivOptions& options, TQivScroll& surface, PagePainters& look, ScrollStepper& stepper,
                    TextMovement& movement, ScreenLetters& letters, WordGlyphs& glyphs);
    DisplaySettings(const DisplaySettings&) = delete;
    DisplaySettings& operator=(const DisplaySettings&) = delete;

    void ConnectChrome(ViewChromeHost& chrome) { chrome_ = &chrome; }

    // The settings record's layout closure: the record's settings into the bars, skins,
    // surfaces, engine, choices, fonts and colours, and the book laid out again in place.
    void ApplyDisplaySettings();
    // Loads the kind's skin when the settings name another one (compared without case).
    void ReloadSkin(SkinKind kind);
    void OnSpeedChanged();
    // Stores anti-flicker level 0 unless the controls are being updated.
    void RadioButtonAntiFlicker0Click();

    bool superScroll0Enabled = false;
    DisplayChoices choices;
    int64_t gaugeStart = 0;             // the speed gauge's stopwatch
    int64_t gaugeLast = 0;

private:
    void ApplySideBars();
    void ApplyDirectDraw();
    void ApplyEngineParameters(int F);
    // The popup menu by the click mode, and the cross cursor for the click mode "Speed".
    void ApplyMouse();
    void ApplyChoices(int F);
    void ApplyFont(int F);
    void ApplySpacingAndColours();
    void ApplyLetterMetrics(int F);
    bool ReadSkinPackage(SkinKind kind, const QivWideString& path, ViewSkin& skin);

    ViewWindowHost& window_;
    ViewConfigurationHost& configuration_;
    ViewChromeHost* chrome_;
    QivRenderParag& engine_;
    QivOptions& options_;
    TQivScroll& surface_;
    PagePainters& look_;
    ScrollStepper& stepper_;
    TextMovement& movement_;
    ScreenLetters& letters_;
    WordGlyphs& glyphs_;
};
