#pragma once
// The reading view's parts over the real engine alone, with no reading view: the thirty one-line
// paragraphs laid out at the top, the recording host and frame-loop calls, the fakes of what
// the parts ask of the view (the display, the painters, the loop's view and bars), and the
// parts wired to them as the view wires its own. A part that a test makes and drops itself
// (the mouse, which holds the surface's events for its lifetime) is made over these.

#include "view_fixture.h"

#include "view/side_bars.h"

namespace view_fixture {

struct PartsRig {
    PartsRig() { book.engine.GoToPosition(0, 0); }

    KnownTiming timing{kFrequency, kShortestWait};
    render_fixture::FakeCounter clock{1000000};
    render_fixture::ThirtyLines book;
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    PageTime pageTime;
    ScreenLetters letters{book.engine, options};
    StepTiming steps;
    RecordingLoop recorder;
    const FrameLoopCalls calls = recorder.Calls();
    RecordingDisplay display;
    RecordingPainter painter;
    RecordingLoopView loopView;
    ScrollStepper stepper{painter, book.engine, options, surface, steps, calls};
    ViewNavigation navigation{display, host, book.engine, options, surface, pageTime, letters, calls};
    SideBars bars{book.engine, options, surface, pageTime, navigation};
    ScrollingLoop loop{loopView, loopView, loopView, host,     host,    host,  host, book.engine, options,
                       surface,  stepper,  navigation, pageTime, letters, steps, calls};
};

}  // namespace view_fixture
