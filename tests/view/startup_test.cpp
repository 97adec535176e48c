// The start-up message: the program's start-up continuation after the pending messages, then
// the frame loop, and the loaded configuration freed after its first pass; the main window's
// chrome and reading aloud, made after the view, reached once connected.

#include "view_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace view_fixture;

// The continuation alone (the loop ends at its first message processing).
struct StartupRig : ViewRig {
    StartupRig() { loop.endLoop = &view; }
};

TEST(Startup, StepsInOrderThenTheFrameLoop) {
    StartupRig rig;
    rig.view.frameLoop().StartupAndFrameLoop();
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"ContinueStartup", "DropOldConfigurationTree"}))
        << "the loaded configuration is freed after the first pass of the loop";
    EXPECT_EQ(rig.loop.events.front(), "process") << "pending messages first";
    EXPECT_EQ(rig.loop.Count("render"), 1) << "one pass of the loop";
    EXPECT_FALSE(rig.view.frameLoop().running);

    rig.host.calls.clear();
    rig.loop.events.clear();
    rig.view.frameLoop().StartupAndFrameLoop();
    EXPECT_TRUE(rig.host.calls.empty()) << "a later 0x9000 enters the loop only";
    EXPECT_EQ(rig.loop.Count("render"), 1);
}

// Until the chrome and reading aloud are connected the frame loop and the mouse reach do-nothing
// ones (no library to hide, no speech to start, no gauge under the cursor); then the connected.
TEST(Startup, ChromeAndSpeechAreReachedOnceConnected) {
    KnownTiming timing{kFrequency, kShortestWait};
    render_fixture::FakeCounter clock{1000000};
    render_fixture::ThirtyLines book;
    book.engine.GoToPosition(0, 0);
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    ReadingView view({host, host, NoChromeHost(), NoSpeechHost()}, book.engine, options, surface);
    RecordingLoop loop;
    view.loop = loop.Calls();
    host.libraryShown = true;
    host.gaugeCursor = {45, 5};
    ViewMouse& mouse = view.mouse();
    mouse.gaugeSignsShown = true;
    mouse.fasterRect = {40, 1, 52, 13};
    const auto scrollInSpeechModeHoldingTheGauge = [&] {
        book.engine.readingMode = QivRenderParag::kScrollMode;
        view.frameLoop().ScrollClick(true);
        book.engine.readingMode = QivRenderParag::kSpeechMode;
        view.frameLoop().OnScrollingChanged(true);
        mouse.gaugeButtonHeld = true;
        mouse.TimerTimeTimer();
    };

    scrollInSpeechModeHoldingTheGauge();
    EXPECT_TRUE(host.ticking) << "the window's own host is there from the start";
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(mouse.gaugeButtonHeld) << "no gauge: the button is let go";
    view.frameLoop().PopMenuScrollChange1Click();

    view.ConnectChrome(host);
    view.ConnectSpeech(host);
    scrollInSpeechModeHoldingTheGauge();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"HideLibrary", "StartSpeech"}));
    EXPECT_TRUE(mouse.gaugeButtonHeld) << "the cursor is on the faster button";
}

}  // namespace
