/*
 * Builds the event from a flag guarded by a mutex and a condition variable that wakes waiters once
 * Set raises the flag.
 */
#include "platform/event.h"

#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    if (manualReset_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool Event::Wait(int timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return signalled_; };
    bool ok;
    if (timeoutMs < 0) {
        cv_.wait(lock, ready);
        ok = true;
    } else {
        ok = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // Cleared under the same lock that saw it set, so one Set lets one waiter through an automatic
    // event.
    if (ok && !manualReset_)
        signalled_ = false;
    return ok;
}

Event& NeverSignalledEvent() {
    static Event event(true, false);
    return event;
}

void ShortSleep(int ms) {
    // A negative ms would wait without limit here.
    NeverSignalledEvent().Wait(ms);
}

}  // namespace platform
