#pragma once
// The look of the reading view and its page painters: the skins and their backgrounds, the book
// view's page, the colour-correction table and the painting state, the scroll, wave and book
// page painters, the surface's paint handlers (the surface, the main form while the tool bar
// switches, the teleprompter) and what a move shows. The step engine, the text movement and the
// frame loop paint through it; the view holds one.

#include "common/text/wide_string.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/graphics.h"
#include "view/color_correction.h"
#include "view/frame_loop.h"
#include "view/scroll_step.h"
#include "view/text_movement.h"

#include <cstdint>

class QivOptions;
class QivRenderLineObject;
class QivRenderParag;
class QivRenderScreenLineWave;
class QivRenderWordObject;
class SideBars;
class TQivScroll;
class ViewChromeHost;
class ViewWindowHost;
class WordGlyphs;

// A skin of a kind (book or scroll) as it is in use.
struct ViewSkin {
    QivWideString name;        // in use
    platform::Bitmap picture;
    int32_t state = 0;         // 0 none, 1 error picture, 2 loaded
    bool applyFont = false;
};

class PagePainters final : public StepPainter, public MovePainter, public FrameLoopView {
public:
    // Takes the surface's paint closure for its lifetime and builds the colour table from the
    // settings. The menu is kept in step through window at each surface paint; stale skin
    // backgrounds are rebuilt through chrome, which may be replaced once the main window's
    // chrome exists. The ring offset is the stepper's, the bars are painted through bars.
    PagePainters(ViewWindowHost& window, ViewChromeHost& chrome, QivRenderParag& engine, QivOptions& options,
                 TQivScroll& surface, ScrollStepper& stepper, WordGlyphs& glyphs, SideBars& bars);
    ~PagePainters();
    PagePainters(const PagePainters&) = delete;
    PagePainters& operator=(const PagePainters&) = delete;

    void ConnectChrome(ViewChromeHost& chrome) { chrome_ = &chrome; }

    // ---- the surface's paint handlers
    void PaintSurface(TQivScroll* sender) override;
    void FormPaint();
    void PaintTelePrompter(platform::Bitmap& target, int width, int height);
    void InvalidateView() override;
    bool ViewInvalidated() const override { return viewInvalidated; }

    // ---- the page painters for the surface, the teleprompter, buffers and frames: rows go into
    // the target's scan lines (rows outside it are left out)
    void PaintScrollPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x, int y,
                         int wrapHeight, int phase, bool cropAllowed) override;
    void PaintWavePage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x,
                       int y) override;
    void PaintBookPage(bool onSecondMonitor, platform::Bitmap& target);
    // What a move shows: the page as the text now stands and the progress bar.
    void PaintMoveFrame(platform::Bitmap& frame) override;

    // ---- the background follows the moved text
    bool HasScrollBackground() const override;
    void ShiftBackground(int32_t d) override;
    void ShiftWaveBackground(int32_t w0, int32_t s0, int64_t d) override;
    bool TextCrop() const override { return textCrop; }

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
    ViewSkin bookSkin;
    ViewSkin scrollSkin;
    bool bookSkinChanged = true;
    int32_t backgroundOffset = 0;       // background row at view row 0
    int32_t waveBarThickness = 2;
    int32_t waveBackgroundShift = 0;
    ColorCorrectionTable colorTable;

private:
    void PaintPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int height);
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

    ViewWindowHost& window_;
    ViewChromeHost* chrome_;
    QivRenderParag& engine_;
    QivOptions& options_;
    TQivScroll& surface_;
    ScrollStepper& stepper_;
    WordGlyphs& glyphs_;
    SideBars& bars_;
    platform::Bitmap rowBuffer_;
};
