#pragma once
// The user-interface thread: the framework's synchronise call (run a routine on that thread and
// wait for it) and the processing of its pending messages. The window system joins through
// UiLoopHooks (the form layer installs Qt's); without hooks the calls wait until the user-interface
// thread processes its messages.

namespace platform {

using UiCallFn = void (*)(void* userData);

// The calling thread becomes the user-interface thread. Until a thread is named, it is the
// process's main thread.
void SetUiThread();
bool IsUiThread();

// Runs fn(userData) on the user-interface thread and returns once it has run; on that thread
// itself it runs at once. An exception thrown by fn is thrown again here.
void Synchronize(UiCallFn fn, void* userData);

// On the user-interface thread: runs the calls that wait for it, then lets the window system
// handle its pending events. Elsewhere it does nothing.
void ProcessPendingMessages();

// On the user-interface thread: runs the calls that wait for it. True when any ran.
bool RunSynchronizedCalls();

struct UiLoopHooks {
    // Any thread: a call waits; the window system should call RunSynchronizedCalls soon.
    void (*wake)(void* userData) = nullptr;
    // User-interface thread: handle the window system's pending events.
    void (*processEvents)(void* userData) = nullptr;
    void* userData = nullptr;
};
// Empty hooks remove the window system's part.
void SetUiLoopHooks(const UiLoopHooks& hooks);

}  // namespace platform
