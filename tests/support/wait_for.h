#pragma once
// Waiting for a condition with a deadline instead of sleeping a fixed time before an assertion:
// WaitUntil checks on the caller's thread, a few milliseconds apart; WaitFor (event_wait.h) runs
// the event loop between checks. Both return whether the condition held in time, for the
// assertion that follows.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr int kConditionWaitMs = 30000;

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kConditionWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
