/*
 * Builds the reading view's parts around one shared engine, options object and drawing surface,
 * and connects those that need each other. It gives the frame loop its rendering, message and
 * waiting calls, and passes the chrome and speech hosts on to the parts that use them. A double
 * click on the surface goes through a static forwarder to the view, which turns a selected link
 * into a pending jump held by the mouse part.
 */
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
// The void pointer must have been stored from a ReadingView pointer, as the constructor does; the
// cast back relies on exactly that type.
void ForwardDoubleClick(void* view, TQivScroll*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    static_cast<ReadingView*>(view)->SurfaceDoubleClick();
}

}  // namespace

FrameLoopCalls ProgramFrameLoopCalls() {
    return {&RenderAhead, &ProcessMessages, &WaitShort, &WaitForMessage, nullptr};
}

// Members are built in the order the class declares them, so stepper_ and movement_ receive
// painters_ before it is constructed and may only keep the reference until then.
ReadingView::ReadingView(const ReadingViewHosts& hosts, QivRenderParag& engine, QivOptions& options,
                         TQivScroll& surface)
    : loop(ProgramFrameLoopCalls()),
      engine_(engine),
      options_(options),
      surface_(surface),
      stepper_(painters_, engine_, options_, surface_, timing_, loop),
      movement_(painters_, engine_, options_, surface_, stepper_, pageTime_),
      navigation_(movement_, hosts.window, engine_, options_, surface_, pageTime_, letters_, loop),
      painters_(hosts.window, hosts.chrome, engine_, options_, surface_, stepper_, glyphs_, sideBars_),
      settings_(hosts.window, hosts.configuration, hosts.chrome, engine_, options_, surface_, painters_, stepper_, movement_,
                letters_, glyphs_),
      frameLoop_(painters_, movement_, sideBars_, hosts.window, hosts.configuration, hosts.chrome, hosts.speech,
                 engine_, options_, surface_, stepper_, navigation_, pageTime_, letters_, timing_, loop),
      mouse_(movement_, hosts.chrome, engine_, options_, surface_, navigation_, frameLoop_) {
    // Line pictures outlive the view if need be: their release needs nothing of it.
    engine_.releaseLineCache = &ReleaseLinePicture;
    engine_.releaseLineCacheData = nullptr;
    movement_.Connect(mouse_, frameLoop_);
    surface_.OnDoubleClick = {&ForwardDoubleClick, this};
}

// The surface is not owned here and would otherwise keep a raw pointer to a destroyed view.
ReadingView::~ReadingView() {
    surface_.OnDoubleClick = {};
}

// Each of these four parts was given a chrome host when it was built, so all four have to be
// switched together.
void ReadingView::ConnectChrome(ViewChromeHost& chrome) {
    painters_.ConnectChrome(chrome);
    settings_.ConnectChrome(chrome);
    frameLoop_.ConnectChrome(chrome);
    mouse_.ConnectChrome(chrome);
}

void ReadingView::ConnectSpeech(ViewSpeechHost& speech) {
    frameLoop_.ConnectSpeech(speech);
}

// Link number n names paragraph n of the book: its entry in "IndexRaw" holds the target.
void ReadingView::SurfaceDoubleClick() {
    const QivRenderWordObject* last = engine_.rangeLast;
    const QivRenderWordObject* word = engine_.rangeFirst;
    if (word == nullptr || last == nullptr)
        return;
    while (word->link < 0) {
        if (word == last || word->next == nullptr)
            return;
        word = word->next;
    }
    QivParagInfo& targets = engine_.paragraphs;
    // Link numbers count from 0: with 120 paragraphs, 119 is the highest accepted and 120 leaves
    // the pending jump alone.
    if (word->link >= targets.count)
        return;
    if (!targets.HasIndexArray())
        targets.BuildIndex();
    const QivParagInfoObject* entry = targets.Entry(word->link);
    mouse_.pendingJump = entry ? int64_t(entry->position) : 0;
}

// ---- what the open book reads of the view -------------------------------------------------------

// Until the engine has measured the view, the surface's height is the text area.
int32_t ReadingView::TextAreaHeight() {
    // In book view the text area is the skin's columns, one under the other.
    const int64_t h = engine_.PageHeight();
    return h > 0 ? SaturateInt32(h) : surface_.height();
}

void ReadingView::Repaint() {
    surface_.update();
}

int32_t ReadingView::NavigationBarWidth() {
    return surface_.navigationBarWidth;
}
