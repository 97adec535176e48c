#pragma once
// Waiting out the import budget's poll pace. The budget times its turns on the system's coarse
// monotonic clock, which on a busy machine can lag real time by several of its ticks: a fixed
// sleep just past the pace may end before that clock has moved on by the pace, and the next
// Poll then skips its turn. This waits on that same clock instead.

#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace testsupport {

// More than the budget's 50 ms between turns.
inline constexpr int64_t kPastThePollsPaceMs = 60;

inline int64_t CoarseNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Returns once the coarse clock has moved on by kPastThePollsPaceMs: a turn taken before the
// call is then far enough back that the next Poll or charge takes its own.
inline void WaitOutThePollsPace() {
    const int64_t start = CoarseNowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPastThePollsPaceMs));
    while (CoarseNowMs() - start < kPastThePollsPaceMs) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace testsupport
