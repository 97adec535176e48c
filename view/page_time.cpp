/*
 * Counts ticks from a restart and scales them to seconds when asked.
 */
#include "view/page_time.h"

#include "common/threads/timer.h"

#include <algorithm>

void RestartStopwatch(PageStopwatch& stopwatch) {
    CalibrateTimer();
    stopwatch.start = stopwatch.current = ReadCounter();
    // The floor of 1 keeps a zero frequency from dividing by zero.
    stopwatch.secondsPerTick = 1.0L / (long double)std::max<int64_t>(CounterFrequency, 1);
}

long double PageTime::Shown() {
    stopwatch.current = ReadCounter();
    return (long double)(stopwatch.current - stopwatch.start) * stopwatch.secondsPerTick;
}
