#pragma once
// The high-resolution counter: CLOCK_MONOTONIC in nanoseconds, so its frequency is 1e9.

#include <cstdint>

namespace platform {

constexpr int64_t kPerformanceFrequency = 1000000000;

// CLOCK_MONOTONIC counts nanoseconds by definition, so its frequency needs no measuring.
constexpr bool kPerformanceFrequencyIsExact = true;

int64_t PerformanceCounter();

// Milliseconds since an arbitrary start, as the system tick count.
uint32_t TickCount();

}  // namespace platform
