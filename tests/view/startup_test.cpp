// The start-up message: the program's start-up continuation after the pending messages, then
// the frame loop, and the loaded configuration freed after its first pass.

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

}  // namespace
