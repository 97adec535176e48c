#pragma once
// How long the current page has been shown and how long it is to be shown in the page modes:
// the frame loop turns the page when its time is up, the progress bar shows how much of it has
// gone and the navigation measures the reading speed from it.

#include <cstdint>

// A stopwatch on the performance counter.
struct PageStopwatch {
    int64_t start = 0;
    int64_t current = 0;
    long double secondsPerTick = 0;
};
// Start and current at the counter now.
void RestartStopwatch(PageStopwatch& stopwatch);

struct PageTime {
    PageStopwatch stopwatch;
    long double displayTime = 0;  // seconds; 0: not computed

    void Restart() { RestartStopwatch(stopwatch); }
    // Seconds since the page's time started, read now.
    long double Shown();
};
