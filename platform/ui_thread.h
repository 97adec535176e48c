#pragma once
// The user-interface thread: a routine run on that thread while the caller waits for it, and the
// processing of its pending messages. The window system joins through UiLoopHooks (the form
// layer installs Qt's); without hooks the calls wait until the user-interface thread processes
// its messages.

namespace platform {

using UiCallFn = void (*)(void* userData);

// The calling thread becomes the user-interface thread. Until a thread is named, it is the
// process's main thread.
void SetUiThread();
bool IsUiThread();

// Runs fn(userData) on the user-interface thread and returns once it has run; on that thread
// itself it runs at once. An exception thrown by fn is thrown again here.
void Synchronize(UiCallFn fn, void* userData);

// On the user-interface thread: runs the calls that wait for it and the messages posted to it
// (platform/thread_messages.h), then lets the window system handle its pending events. On any
// other thread: runs the messages posted to that thread.
void ProcessPendingMessages();

// On the user-interface thread: runs the calls that wait for it. True when any ran.
bool RunSynchronizedCalls();
// Any thread: true when a synchronise call waits for the user-interface thread.
bool HasSynchronizedCalls();

// The thread id of the user-interface thread.
int UiThreadId();
// Any thread: wakes the user-interface thread (its window-system loop, or its wait for posted
// messages when no window system is joined).
void WakeUiThread();
// User-interface thread: waits for the window system's next event (at most timeoutMs, negative
// without limit) and handles it. False, doing nothing, when no window system is joined.
bool WaitUiLoopEvents(int timeoutMs);

struct UiLoopHooks {
    // Any thread: a call waits; the window system should call RunSynchronizedCalls soon.
    void (*wake)(void* userData) = nullptr;
    // User-interface thread: handle the window system's pending events.
    void (*processEvents)(void* userData) = nullptr;
    // User-interface thread: wait for the next event (at most timeoutMs, negative without
    // limit) and handle what came; a wake ends the wait.
    void (*waitEvents)(void* userData, int timeoutMs) = nullptr;
    void* userData = nullptr;
};
// Empty hooks remove the window system's part.
void SetUiLoopHooks(const UiLoopHooks& hooks);

}  // namespace platform
