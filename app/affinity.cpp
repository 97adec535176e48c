/*
 * Reads a counter until a tenth of its frequency has passed and, at the first reading lower than
 * the one before, binds the calling thread to a single processor.
 */
#include "app/affinity.h"

namespace {

int BindToLowestOfFirstFour(const AffinityCalls& calls) {
    uint64_t mask = 0;
    if (!calls.processMask(calls.userData, mask) || mask < 2)
        return -1;
    int lowest = -1;
    int found = 0;
    for (int processor = 0; processor < 4; ++processor) {
        if ((mask >> processor) & 1) {
            if (lowest < 0)
                lowest = processor;
            ++found;
        }
    }
    // Mask 12 (processors 2 and 3) binds to 4 and returns 2; mask 18 has just processor 1 among
    // the four and gives -1.
    if (found < 2)
        return -1;
    calls.bindThread(calls.userData, uint64_t(1) << lowest);
    return lowest;
}

}  // namespace

int BindThreadWhenCounterRunsBack(const AffinityCalls& calls, int64_t frequency) {
    const int64_t first = calls.readCounter(calls.userData);
    int64_t previous = first;
    while (previous < first + frequency / 10) {
        const int64_t reading = calls.readCounter(calls.userData);
        if (reading < previous)
            return BindToLowestOfFirstFour(calls);
        previous = reading;
    }
    return -1;
}
