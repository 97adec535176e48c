#pragma once
// The frame loop's calls out of the view.

#include <cstdint>

class QivRenderParag;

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
    // Called at every pass of the frame loop that shows a text movement, after the frame it
    // showed, while the movement goes on; the program's does nothing.
    void (*movePass)(void* user) = nullptr;
};
FrameLoopCalls ProgramFrameLoopCalls();

// When the steps of automatic scrolling are due (counter ticks): the frame loop keeps them, the
// scroll step engine times the sub-row frames of a step by them.
struct StepTiming {
    int64_t stepPeriod = 1;            // P, never below 1
    int64_t stepBase = 0;              // T: the next step is due at T + P
    int64_t superscrollThreshold = 1;  // steps at least this long show their sub-row frames
};
