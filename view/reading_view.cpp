#include "view/reading_view.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/threads/timer.h"
#include "platform/gfx/canvas.h"
#include "platform/thread_messages.h"
#include "platform/ui_thread.h"
#include "view/line_picture.h"
#include "view/scroll_surface.h"

#include <algorithm>
#include <cmath>

namespace {

void ForwardPaint(void* view, TQivScroll* sender) {
    static_cast<ReadingView*>(view)->PaintSurface(sender);
}
bool RenderAhead(void*, QivRenderParag& engine, int64_t deadline) {
    return engine.RenderPending(deadline);
}
void ProcessMessages(void*) {
    platform::ProcessPendingMessages();
}
void WaitShort(void*) {
    WaitTimerEvent(1);
}
void WaitForMessage(void*) {
    platform::WaitForPendingMessages(-1);
    platform::ProcessPendingMessages();
}

}  // namespace

FrameLoopCalls ProgramFrameLoopCalls() {
    return {&RenderAhead, &ProcessMessages, &WaitShort, &WaitForMessage, nullptr};
}

ReadingView::ReadingView(const ReadingViewHosts& hosts, QivRenderParag& engine, QivOptions& options,
                         TQivScroll& surface)
    : loop(ProgramFrameLoopCalls()),
      window_(hosts.window),
      configuration_(hosts.configuration),
      chrome_(&hosts.chrome),
      engine_(engine),
      options_(options),
      surface_(surface),
      frameLoop_(*this, movement_, sideBars_, window_, configuration_, hosts.chrome, hosts.speech, engine_, options_,
                 surface_, stepper_, navigation_, pageTime_, letters_, timing_, loop),
      mouse_(movement_, hosts.chrome, engine_, options_, surface_, navigation_, frameLoop_) {
    surface_.OnPaint = {&ForwardPaint, this};
    // Line pictures outlive the view if need be: their release needs nothing of it.
    engine_.releaseLineCache = &ReleaseLinePicture;
    engine_.releaseLineCacheData = nullptr;
    BuildColorCorrection(options_.Brightness, options_.Contrast, colorTable, options_.Gamma);
    movement_.Connect(mouse_, frameLoop_);
}

ReadingView::~ReadingView() {
    surface_.OnPaint = {};
}

void ReadingView::ConnectChrome(ViewChromeHost& chrome) {
    chrome_ = &chrome;
    frameLoop_.ConnectChrome(chrome);
    mouse_.ConnectChrome(chrome);
}

void ReadingView::ConnectSpeech(ViewSpeechHost& speech) {
    frameLoop_.ConnectSpeech(speech);
}

void ReadingView::OnColorChanged() {
    InvalidateView();
}

platform::Rect ReadingView::DrawingArea() const {
    return surface_.DrawingArea(engine_.viewWidth, engine_.viewHeight);
}

void ReadingView::InvalidateView() {
    viewInvalidated = true;
    surface_.update();
}

// ---- painting ------------------------------------------------------------------------------

// The ring offset belongs to the off-screen surfaces of "Direct X - Fast": the window and the
// teleprompter get the page at its place.
void ReadingView::PaintPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int height) {
    const int32_t ring = stepper_.superScrollOffset;
    stepper_.superScrollOffset = 0;
    if (engine_.bookPageLayout)
        PaintBookPage(onSecondMonitor, target);
    else if (engine_.readingMode == QivRenderParag::kWaveMode)
        PaintWavePage(onSecondMonitor, target, clip, 0, 0);
    else
        PaintScrollPage(onSecondMonitor, target, clip, 0, 0, height, 0, true);
    stepper_.superScrollOffset = ring;
}

void ReadingView::PaintSurface(TQivScroll* sender) {
    viewInvalidated = false;
    window_.UpdateMenuItems();
    if (paintingSuspended)
        return;
    stepper_.InvalidateSurfaces();
    PaintPage(false, sender->Pixels(), sender->ClipRect(), engine_.viewHeight);
    sideBars_.PaintInFull(sender->Pixels(), true);
}

void ReadingView::PaintMoveFrame(platform::Bitmap& frame) {
    PaintPage(false, frame, surface_.ClipRect(), engine_.viewHeight);
    if (surface_.progressBarWidth > 0)
        sideBars_.PaintPageTimeBar(frame, true);
}

// The main form paints only while the tool bar is shown or hidden: the surface is then moved
// and must not show a stale page for that time.
void ReadingView::FormPaint() {
    if (formPaintAllowed)
        return;
    stepper_.InvalidateSurfaces();
    const platform::Rect whole{0, 0, surface_.Pixels().Width(), surface_.Pixels().Height()};
    PaintPage(false, surface_.Pixels(), whole, engine_.viewHeight);
    surface_.Flush(whole);
}

void ReadingView::PaintTelePrompter(platform::Bitmap& target, int width, int height) {
    if (paintingSuspended)
        return;
    platform::Canvas& canvas = target.GetCanvas();
    const platform::Brush brush = canvas.GetBrush();
    canvas.SetBrush({surface_.SurfaceCanvas().GetBrush().color, platform::BrushStyle::Solid});
    canvas.FillRect({0, 0, width, height});
    canvas.SetBrush(brush);
    canvas.Release();
    PaintPage(true, target, {0, 0, width, height}, engine_.viewHeight);
    sideBars_.PaintInFull(target, false);
}

// ---- what the open book reads of the view -------------------------------------------------------

// Until the engine has measured the view, the surface's height is the text area.
int32_t ReadingView::TextAreaHeight() {
    return engine_.viewHeight > 0 ? engine_.viewHeight : surface_.height();
}

void ReadingView::Repaint() {
    surface_.update();
}

int32_t ReadingView::NavigationBarWidth() {
    return surface_.navigationBarWidth;
}
