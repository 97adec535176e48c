#pragma once
// The performance counter as a test's own: it stands still at 1000 seconds until the test moves
// it, and goes back to the real one when the test ends.

#include "common/threads/timer.h"

#include <cmath>
#include <cstdint>

namespace testsupport {

struct StillCounter {
    int64_t now;
    QivCounterSource source{[](void* self) { return static_cast<StillCounter*>(self)->now; }, this};
    StillCounter() {
        CalibrateTimer();
        now = 1000 * CounterFrequency;
        SetCounterSource(&source);
    }
    ~StillCounter() { SetCounterSource(nullptr); }
    StillCounter(const StillCounter&) = delete;
    StillCounter& operator=(const StillCounter&) = delete;
    int64_t Ticks(double seconds) const { return int64_t(std::llround(seconds * double(CounterFrequency))); }
    void Advance(double seconds) { now += Ticks(seconds); }
    int64_t Ago(double seconds) const { return now - Ticks(seconds); }
};

}  // namespace testsupport
