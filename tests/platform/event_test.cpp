/*
 * Checks that a set event lets waiters through, also across threads, and that a short sleep is not
 * cut short.
 */
#include "platform/clock.h"
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Event, ManualStaysSignalledAutomaticResets) {
    // The first argument chooses manual reset, the second the starting state.
    platform::Event manual(true, false), automatic(false, true);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));

    EXPECT_TRUE(automatic.Wait(0));
    // The wait before this one used up the signal.
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(Event, WakesAWaiterOnAnotherThread) {
    platform::Event event(false, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        event.Set();
    });
    // The signal lasts until a wait takes it, so Set may come before or after this wait begins.
    EXPECT_TRUE(event.Wait(5000));
    setter.join();
}

TEST(Clock, ShortSleepLastsAtLeastItsTime) {
    int64_t start = platform::PerformanceCounter();
    platform::ShortSleep(2);
    int64_t elapsed = platform::PerformanceCounter() - start;
    EXPECT_GE(elapsed, 2 * platform::kPerformanceFrequency / 1000);
}

}  // namespace
