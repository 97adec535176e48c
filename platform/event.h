#pragma once
// Wait events: manual or automatic reset,
// signalled or not, waited on with a time-out in milliseconds.

#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
public:
    explicit Event(bool manualReset = true, bool initialState = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is signalled or the time-out passes; a negative time-out waits
    // without limit. True when the event was signalled (an automatic event is reset by it).
    bool Wait(int timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool manualReset_;
    bool signalled_;
};

// The one event of the process that is never signalled: short sleeps wait on it.
Event& NeverSignalledEvent();

// Gives the processor up for about the given number of milliseconds by waiting on the
// never-signalled event.
void ShortSleep(int ms = 1);

}  // namespace platform
