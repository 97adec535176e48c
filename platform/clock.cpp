/*
 * Reads CLOCK_MONOTONIC as nanoseconds; the millisecond count derived from it wraps after about
 * 49.7 days.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

int64_t PerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kPerformanceFrequency + ts.tv_nsec;
}

uint32_t TickCount() {
    return uint32_t(PerformanceCounter() / 1000000);
}

}  // namespace platform
