#include "platform/process_priority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int Nice() {
    return getpriority(PRIO_PROCESS, 0);
}

// High while scrolling, then back to the value the thread started with, not to 0. Only a
// privileged user gets the high value; anyone else keeps the start value, silently.
TEST(ProcessPriority, HighWhileScrollingThenBackToTheStartValue) {
    int started = 0, high = 0, normal = 0, again = 0;
    std::thread([&] {
        setpriority(PRIO_PROCESS, 0, 5);
        started = Nice();
        platform::SetProcessPriority(platform::ProcessPriority::High);
        high = Nice();
        platform::SetProcessPriority(platform::ProcessPriority::Normal);
        normal = Nice();
        platform::SetProcessPriority(platform::ProcessPriority::Normal);
        again = Nice();
    }).join();
    ASSERT_EQ(started, 5);
    if (geteuid() == 0)
        EXPECT_EQ(high, -10);
    else
        EXPECT_TRUE(high == -10 || high == 5) << high;
    EXPECT_EQ(normal, 5);
    EXPECT_EQ(again, 5);
}

}  // namespace
