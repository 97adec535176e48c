#pragma once
// The processor-binding rule of the main window's start-up: when the performance counter is
// seen to run backwards within a tenth of a second, the main thread is bound to the lowest of
// processors 0 to 3 that the process may use, if it may use at least two of them. The counter
// here is CLOCK_MONOTONIC, which never runs backwards, so the program skips the test; the rule
// runs on the counter and the affinity calls it is given.

#include <cstdint>

struct AffinityCalls {
    int64_t (*readCounter)(void* userData);
    // The processors the process may use (bit i: processor i); false when the call fails.
    bool (*processMask)(void* userData, uint64_t& mask);
    // Binds the calling thread to the processors of mask.
    void (*bindThread)(void* userData, uint64_t mask);
    void* userData;
};

// Reads the counter until a tenth of frequency has passed or a reading is lower than the one
// before. Returns the processor the thread was bound to, or -1.
int BindThreadWhenCounterRunsBack(const AffinityCalls& calls, int64_t frequency);
