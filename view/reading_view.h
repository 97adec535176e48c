#pragma once
// The reading view of the main window: the parts it holds and wires, each owning its state: the
// navigation, the page's time, the screen's letters, the step timing, the scroll step engine,
// the text movement, the side bars, the word glyphs, the page painters with the look, the
// display settings, the frame loop and the mouse. Callers reach a part through its accessor; a
// part reaches another only through the narrow interface or the part it was built with. What
// the view's parts need of the main window goes through the main window's parts' interfaces
// (ReadingViewHosts); the chrome and reading aloud are made after the view and connected to it
// then.
//
// Timing reads ReadCounter() against CounterFrequency; all of it runs on the user-interface
// thread (the timer's tick comes there through a synchronise call).

#include "view/book_view_access.h"
#include "view/color_correction.h"
#include "view/ddraw.h"
#include "view/display_settings.h"
#include "view/frame_loop.h"
#include "view/mouse_wheel.h"
#include "view/page_painters.h"
#include "view/page_time.h"
#include "view/reading_view_host.h"
#include "view/screen_letters.h"
#include "view/scroll_step.h"
#include "view/side_bars.h"
#include "view/text_movement.h"
#include "view/view_navigation.h"
#include "view/word_glyphs.h"

#include <cstdint>

class QivOptions;
class QivRenderParag;
class TQivScroll;

class ReadingView final : public BookViewAccess {
public:
    // Wires the engine's release of line pictures and the parts to each other.
    ReadingView(const ReadingViewHosts& hosts, QivRenderParag& engine, QivOptions& options, TQivScroll& surface);
    ~ReadingView();
    ReadingView(const ReadingView&) = delete;
    ReadingView& operator=(const ReadingView&) = delete;

    // The main window's chrome and reading aloud, once they exist, for the view's parts.
    void ConnectChrome(ViewChromeHost& chrome);
    void ConnectSpeech(ViewSpeechHost& speech);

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
    // The look (skins, backgrounds, colour table, painting state), the page painters and the
    // surface's paint handlers.
    PagePainters& painters() { return painters_; }
    // The display settings applied to the parts.
    DisplaySettings& settings() { return settings_; }

    // ---- what the open book reads of the view
    int32_t TextAreaHeight() override;
    void Repaint() override;
    int32_t NavigationBarWidth() override;

    // The surface's double click: the first link word of the selection, looked for from its
    // first word along that word's line up to its last word, becomes the pending jump to the
    // link's target (position 0 when its entry is missing). No selection, no link word there or
    // a link number past the book's link targets leave the pending jump as it was.
    void SurfaceDoubleClick();

    FrameLoopCalls loop;

private:
    QivRenderParag& engine_;
    QivOptions& options_;
    TQivScroll& surface_;
    WordGlyphs glyphs_;
    PageTime pageTime_;
    ScreenLetters letters_{engine_, options_};
    StepTiming timing_;
    ScrollStepper stepper_;
    TextMovement movement_;
    ViewNavigation navigation_;
    SideBars sideBars_{engine_, options_, surface_, pageTime_, navigation_};
    PagePainters painters_;
    DisplaySettings settings_;
    ScrollingLoop frameLoop_;
    ViewMouse mouse_;
};
