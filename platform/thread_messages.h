#pragma once
// Posted messages between threads: any thread posts a
// message to another thread's queue; the owning thread runs its messages when it processes them
// (platform::ProcessPendingMessages) and can wait for the next one (WaitForPendingMessages).
// On the user-interface thread the queue is joined to the window system's loop, so posted
// messages also run from Qt's event loop.

#include <cstdint>
#include <memory>

namespace platform {

struct ThreadMessage;
using ThreadMessageFn = void (*)(void* target, const ThreadMessage& message);

// What one message carries; the handler gives the fields their meaning.
struct ThreadMessage {
    ThreadMessageFn handler = nullptr;
    void* target = nullptr;
    uint32_t code = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    int64_t extra[2] = {};
};

class ThreadQueue;
// A thread's queue; it outlives its thread for as long as a poster holds it (posts to a queue
// whose thread has ended are kept and dropped with it).
using ThreadQueueRef = std::shared_ptr<ThreadQueue>;

// The calling thread's queue, made on first use.
ThreadQueueRef CurrentThreadQueue();

// Any thread: appends the message to the queue and wakes its thread.
void PostThreadMessage(const ThreadQueueRef& queue, const ThreadMessage& message);

// Removes the queued messages of that target (an object that goes away before its thread has
// run them).
void DiscardThreadMessages(const ThreadQueueRef& queue, const void* target);

// The calling thread: runs the messages posted to its queue, one at a time and in order (a
// handler may process messages itself). True when any ran.
bool DispatchThreadMessages();

// The calling thread: waits until a message is posted to it (on the user-interface thread also
// a synchronise call or a window-system event) or the time-out passes; a negative time-out waits
// without limit. Runs nothing itself.
void WaitForPendingMessages(int timeoutMs);

// Any thread: wakes the thread of that id from WaitForPendingMessages. Used for the
// user-interface thread when no window system is joined.
void WakeThreadQueue(int threadId);

}  // namespace platform
