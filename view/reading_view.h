#pragma once
// The reading view of the main window: the routines that the main window owns for the reading
// surface, under their names: the start-up continuation and the frame loop that drives
// automatic scrolling, the scroll and speed commands, the surface's paint handlers, word
// glyphs drawn on demand and the colour-correction table. The main window owns one and
// forwards to it; what the view needs of the main window goes through ReadingViewHost.
//
// Timing reads ReadCounter() against CounterFrequency; all of it runs on the user-interface
// thread (the timer's tick comes there through a synchronise call).

#include "view/book_view_access.h"
#include "view/color_correction.h"
#include "view/ddraw.h"
#include "view/reading_view_host.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/graphics.h"

#include <array>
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

// What the frame loop does besides stepping: rendering ahead against a deadline, handling the
// pending messages, the short wait and the wait for the next message. The program's are the
// engine's rendering, the user-interface thread's messages, the 1 ms wait on the event nobody
// signals and the blocking wait; tests put recording ones in their place.
struct FrameLoopCalls {
    // True when nothing is left to render.
    bool (*renderAhead)(void* user, QivRenderParag& engine, int64_t deadline);
    void (*processMessages)(void* user);
    void (*waitShort)(void* user);
    void (*waitForMessage)(void* user);
    void* user = nullptr;
};
FrameLoopCalls ProgramFrameLoopCalls();

// Time the current page has been shown in page mode.
struct PageStopwatch {
    int64_t start = 0;
    int64_t current = 0;
    long double secondsPerTick = 0;
};

class ReadingView : public BookViewAccess {
public:
    // Wires the surface's paint closure and the engine's release of line pictures; builds the
    // image-speed table and the colour table from the settings.
    ReadingView(ReadingViewHost& host, QivRenderParag& engine, QivOptions& options, TQivScroll& surface);
    ~ReadingView();
    ReadingView(const ReadingView&) = delete;
    ReadingView& operator=(const ReadingView&) = delete;

    // ---- start-up and the frame loop
    // The handler of 0x9000: the start-up continuation on the first one, then the frame loop,
    // which returns once the running flag is cleared.
    void StartupAndFrameLoop();
    void StartupContinuation();
    // The main window's bounds from its saved placement on a screen of that size.
    static platform::Rect PlacementBounds(const WindowPlacement& saved, platform::Size screen);
    void FrameLoop();
    // Step 1 of the loop: the message budget, a step period of one second, the times now.
    void BeginFrameLoop();
    // One pass of the loop.
    void FramePass();
    // The close query's part: the loop ends after the pass in progress.
    void EndFrameLoop();

    // ---- steps and speed
    void AdvanceScroll(int n);
    void AdvancePage(bool turn);
    void UpdateStepPeriod();
    // Letters on the screen, pictures counted by their visible area; covered (may be null) gets
    // the height those lines cover.
    int32_t CountScreenLetters(int32_t* covered);
    // The reading view's part of the settings routine: the step period at constant speed (F
    // over the lines per second, those below 1 counting as 1) or from the screen's letters, and
    // the superscroll threshold.
    void SetSpeedFromSettings();
    void RestartPageStopwatch();

    // ---- commands and closures
    void PopMenuScrollChange1Click();
    // The scroll tool button: toggles when its down state differs from the scrolling setting.
    void ScrollClick(bool down);
    void PopMenuConstantVariableSpeed1Click();
    void TimerFpsTick();
    void OnScrollingChanged(bool started);
    void OnColorChanged();
    void InvalidateView();

    // ---- painting
    void PaintSurface(TQivScroll* sender);
    void FormPaint();
    void PaintTelePrompter(platform::Bitmap& target, int width, int height);
    // Moves the laid-out text by dy rows (negative: up, forward) and shows the result.
    void ScrollStep(int32_t dy, int repaintMode, bool dropHidden, bool allowSuperScroll, const platform::Rect& rect);
    // The drawing area's place on the screen; a new place makes every off-screen surface stale.
    platform::Rect GetDrawingScreenRect();
    // Copies the surface's rectangle (screen coordinates) to the screen with that ring offset.
    void PresentSurface(Qiv_DDraw_Surface* surface, const platform::Rect& screen, int32_t ring);
    // Makes the DirectDraw set over the surface's screen with 4 surfaces: the number made.
    int32_t CreateDirectDraw();
    // The page painters for the surface, the teleprompter, buffers and frames: rows go into the
    // target's scan lines (rows outside it are left out).
    void PaintScrollPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x, int y,
                         int wrapHeight, int phase, bool cropAllowed);
    void PaintWavePage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x, int y);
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

    // ---- glyphs
    // Renders the word now: a text word's glyphs as the engine renders them ahead, or the
    // picture of a picture word's line.
    void DrawRenderWord(QivRenderWordObject* word);

    // ---- what the open book reads of the view
    int64_t GetTopPosition() override;
    int32_t TextAreaHeight() override;
    // Steps move whole rows: nothing is left over to drop.
    void ClearScrollRemainder() override {}
    void Repaint() override;
    // The skin lists come with the display settings' pages.
    void RefillSkinLists() override {}
    int32_t NavigationBarWidth() override;

    // ---- state the frame loop keeps (main thread only)
    bool running = false;
    bool scrolling = false;
    int64_t stepPeriod = 1;             // P, counter ticks, never below 1
    int64_t stepBase = 0;               // T: the next step is due at T + P
    int64_t superscrollThreshold = 1;
    int64_t messageBudget = 1;          // B = F / 16
    int64_t lastMessages = 0;           // L: when messages were last processed
    int32_t stepCounter = 0;
    int32_t lateCounter = 0;
    int32_t tickCounter = 0;
    int32_t stepsPerSecond = 0;
    int32_t latePerSecond = 0;
    PageStopwatch pageStopwatch;
    long double pageDisplayTime = 0;    // seconds; 0: not computed
    bool scrolledSinceOpened = false;
    double lettersPerPixel = 1.0;
    int32_t letterHeight = 1;
    std::array<double, 101> imageSpeedTable{};

    // ---- painting state
    bool paintingSuspended = false;     // while the display settings are applied
    bool formPaintAllowed = true;       // cleared while the tool bar is shown or hidden
    uint8_t surfaceValid[4] = {};       // the scroll step engine's off-screen buffers
    int32_t ddrawState = 0;             // 0 none, 1 "Direct X", 2 "Direct X - Fast"
    int32_t superScrollOffset = 0;      // the ring offset of "Direct X - Fast"
    bool textCrop = false;
    Qiv_DDraw ddraw;                    // the DirectDraw set of the DirectX scroll modes
    platform::Rect lastDrawingScreenRect;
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
    bool highQualityScaling = false;
    ColorCorrectionTable colorTable;

    FrameLoopCalls loop;

private:
    void ScrollModesPass();
    void PageModesPass();
    void StopSpeechAndPageTime();
    void IdlePass();
    void ProcessMessagesPastBudget();
    void PaintPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int height);
    // Page painting (page_painters.cpp).
    bool HasScrollBackground() const;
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
    // The scroll step engine (scroll_step.cpp).
    platform::Rect DrawingArea() const;
    void MoveText(int32_t dy, bool dropHidden);
    void InvalidateSurfaces();
    void RestoreLostSurfaces();
    void RepaintSurface();
    void PaintIntoSurface(Qiv_DDraw_Surface* s, const platform::Rect& strip, const platform::Rect& screen, int phase);
    void SoftwareStep(int32_t dy, bool dropHidden);
    void HardwareStep(int32_t dy, bool dropHidden, const platform::Rect& rect);
    void DirectDrawStep(int32_t dy, bool dropHidden, const platform::Rect& rect);
    std::vector<int> SuperScrollPhases() const;
    void AdvanceSurface(int phase, const platform::Rect& screen);
    void WaitInsideStep(int64_t deadline);
    void SuperScrollStep(bool dropHidden);
    void WaveStep(int32_t dy, int repaintMode, bool dropHidden, const platform::Rect& rect);
    // Applying the settings (apply_settings.cpp).
    void ApplySideBars();
    void ApplyDirectDraw();
    void ApplyEngineParameters(int F);
    void ApplyChoices(int F);
    void ApplyFont(int F);
    void ApplySpacingAndColours();
    void ApplyLetterMetrics(int F);
    bool ReadSkinPackage(SkinKind kind, const QivWideString& path, Skin& skin);
    // Width of "A" on the surface canvas, at least 1.
    int32_t LetterWidth() const;
    // The fallback count: half the letters of "A" that fit the text area's width, at least 1.
    int64_t LettersAcrossHalf() const;

    ReadingViewHost& host_;
    QivRenderParag& engine_;
    QivOptions& options_;
    TQivScroll& surface_;
    platform::Bitmap rowBuffer_;
};
