#pragma once
// The reading view of the main window: the reading surface's paint handlers and page painters,
// the colour-correction table and the display settings applied, and the parts it holds, each
// owning its state: the navigation, the page's time, the screen's letters, the step timing,
// the scroll step engine, the text movement, the side bars, the word glyphs, the frame loop and
// the mouse. Callers reach a part through its accessor; a part reaches the view only through
// the narrow interface it was built with. What the view and its parts need of the main window
// goes through the main window's parts' interfaces (ReadingViewHosts); the chrome and reading
// aloud are made after the view and connected to it then.
//
// Timing reads ReadCounter() against CounterFrequency; all of it runs on the user-interface
// thread (the timer's tick comes there through a synchronise call).

#include "view/book_view_access.h"
#include "view/color_correction.h"
#include "view/ddraw.h"
#include "view/frame_loop.h"
#include "view/mouse_wheel.h"
#include "view/page_time.h"
#include "view/reading_view_host.h"
#include "view/screen_letters.h"
#include "view/scroll_step.h"
#include "view/side_bars.h"
#include "view/text_movement.h"
#include "view/view_navigation.h"
#include "view/word_glyphs.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/graphics.h"

#include <cstdint>
#include <vector>

class QivOptions;
class QivRenderParag;
class QivRenderLineObject;
class QivRenderWordObject;
class QivRenderScreenLineWave;
class TQivScroll;

namespace platform {
class Canvas;
}

class ReadingView : public BookViewAccess,
                    private StepPainter,
                    private FrameLoopView,
                    private MovePainter {
public:
    // Wires the surface's paint closure and the engine's release of line pictures; builds the
    // colour table from the settings.
    ReadingView(const ReadingViewHosts& hosts, QivRenderParag& engine, QivOptions& options, TQivScroll& surface);
    ~ReadingView();
    ReadingView(const ReadingView&) = delete;
    ReadingView& operator=(const ReadingView&) = delete;

    // The main window's chrome and reading aloud, once they exist, for the view and its parts.
    void ConnectChrome(ViewChromeHost& chrome);
    void ConnectSpeech(ViewSpeechHost& speech);

    // ---- commands and closures
    void OnColorChanged();
    void InvalidateView() override;

    // ---- painting
    void PaintSurface(TQivScroll* sender) override;
    void FormPaint();
    void PaintTelePrompter(platform::Bitmap& target, int width, int height);
    // The page painters for the surface, the teleprompter, buffers and frames: rows go into the
    // target's scan lines (rows outside it are left out).
    void PaintScrollPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x, int y,
                         int wrapHeight, int phase, bool cropAllowed) override;
    void PaintWavePage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x,
                       int y) override;
    void PaintBookPage(bool onSecondMonitor, platform::Bitmap& target);

    // ---- applying the settings
    // The settings record's layout closure: the record's settings into the bars, skins,
    // surfaces, engine, choices, fonts and colours, and the book laid out again in place.
    void ApplyDisplaySettings();
    // Loads the kind's skin when the settings name another one (compared without case).
    void ReloadSkin(SkinKind kind);
    void OnSpeedChanged();
    // Stores anti-flicker level 0 unless the controls are being updated.
    void RadioButtonAntiFlicker0Click();

    // ---- the parts
    // The movement commands and the position history.
    ViewNavigation& navigation() { return navigation_; }
    // The page's time in the page modes.
    PageTime& pageTime() { return pageTime_; }
    // The letters on the screen and the letter metrics.
    ScreenLetters& letters() { return letters_; }
    // When the steps of automatic scrolling are due.
    StepTiming& stepTiming() { return timing_; }
    // The scroll step engine and its DirectDraw set.
    ScrollStepper& stepper() { return stepper_; }
    // The start-up, the frame loop and the scroll and speed commands.
    ScrollingLoop& frameLoop() { return frameLoop_; }
    // The mouse and the wheel on the surface, the speed gauge's buttons and the speed commands.
    ViewMouse& mouse() { return mouse_; }
    // The glyphs of words the painters meet before the engine has rendered them.
    WordGlyphs& glyphs() { return glyphs_; }
    // The progress and navigation bars at the surface's right edge.
    SideBars& sideBars() { return sideBars_; }
    // The moves of the text and how they are shown.
    TextMovement& movement() { return movement_; }

    // ---- what the open book reads of the view
    int32_t TextAreaHeight() override;
    void Repaint() override;
    // The skin lists come with the display settings' pages.
    void RefillSkinLists() override {}
    int32_t NavigationBarWidth() override;


    // ---- painting state
    bool paintingSuspended = false;     // while the display settings are applied
    bool formPaintAllowed = true;       // cleared while the tool bar is shown or hidden
    bool viewInvalidated = false;       // invalidated and not painted since
    bool textCrop = false;
    // Backgrounds of the skins (built by the main window), the book view's page.
    platform::Bitmap scrollBackground;
    platform::Bitmap bookBackground;
    platform::Bitmap pageBitmap;
    bool scrollSkinChanged = true;
    struct Skin {
        QivWideString name;        // in use
        platform::Bitmap picture;
        int32_t state = 0;         // 0 none, 1 error picture, 2 loaded
        bool applyFont = false;
    };
    Skin bookSkin;
    Skin scrollSkin;
    bool superScroll0Enabled = false;
    DisplayChoices choices;
    int64_t gaugeStart = 0;             // the speed gauge's stopwatch
    int64_t gaugeLast = 0;
    bool bookSkinChanged = true;
    int32_t backgroundOffset = 0;       // background row at view row 0
    int32_t waveBarThickness = 2;
    int32_t waveBackgroundShift = 0;
    ColorCorrectionTable colorTable;

    FrameLoopCalls loop;

private:
    bool ViewInvalidated() const override { return viewInvalidated; }
    void PaintPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int height);
    // Page painting (page_painters.cpp).
    bool HasScrollBackground() const override;
    uint8_t* RowBuffer(int width);
    platform::Color PageColor();
    platform::Color TextColor();
    void PrepareScrollPainting();
    void BackgroundRow(uint8_t* row, int width, int64_t v);
    void WordRow(uint8_t* row, int width, QivRenderWordObject* word, int phase, int r, int limit);
    void PictureRow(uint8_t* row, int width, QivRenderWordObject* word, int r, int centreWidth);
    void LineRow(uint8_t* row, int width, QivRenderLineObject* line, int phase, int r);
    void SelectionRow(uint8_t* row, int width, QivRenderWordObject*& cursor, int64_t i, int64_t v);
    bool CropHides(const QivRenderLineObject* line, bool cropAllowed) const;
    void PaintEndMark(platform::Bitmap& target, const platform::Rect& clip, int x, int y, int wrapHeight);
    bool WaveEntriesRow(uint8_t* row, int width, QivRenderScreenLineWave*& cursor, const QivRenderScreenLineWave* stop,
                        int64_t i);
    void WaveRows(platform::Bitmap& target, QivRenderScreenLineWave* first, const QivRenderScreenLineWave* stop,
                  int from, int to, int64_t shift, int x, int y);
    void BookSelection(platform::Bitmap& page, int W);
    void BookLines(platform::Bitmap& page, int W);
    // Where the text is drawn on the surface.
    platform::Rect DrawingArea() const;
    // Applying the settings (apply_settings.cpp).
    void ApplySideBars();
    void ApplyDirectDraw();
    void ApplyEngineParameters(int F);
    void ApplyChoices(int F);
    void ApplyFont(int F);
    void ApplySpacingAndColours();
    void ApplyLetterMetrics(int F);
    bool ReadSkinPackage(SkinKind kind, const QivWideString& path, Skin& skin);

    // The background follows the moved text (page_painters.cpp).
    void ShiftBackground(int32_t d) override;
    void ShiftWaveBackground(int32_t w0, int32_t s0, int64_t d) override;
    // What a move shows: the page as the text now stands and the progress bar.
    void PaintMoveFrame(platform::Bitmap& frame) override;
    bool TextCrop() const override { return textCrop; }

    ViewWindowHost& window_;
    ViewConfigurationHost& configuration_;
    ViewChromeHost* chrome_;
    QivRenderParag& engine_;
    QivOptions& options_;
    TQivScroll& surface_;
    platform::Bitmap rowBuffer_;
    WordGlyphs glyphs_;
    PageTime pageTime_;
    ScreenLetters letters_{engine_, options_};
    StepTiming timing_;
    ScrollStepper stepper_{*this, engine_, options_, surface_, timing_, loop};
    TextMovement movement_{*this, engine_, options_, surface_, stepper_, pageTime_};
    ViewNavigation navigation_{movement_, window_, engine_, options_, surface_, pageTime_, letters_, loop};
    SideBars sideBars_{engine_, options_, surface_, pageTime_, navigation_};
    ScrollingLoop frameLoop_;
    ViewMouse mouse_;
};
