#include "platform/ui_thread.h"

#include "platform/allocation_watch.h"
#include "platform/thread_messages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

struct PendingCall {
    UiCallFn fn;
    void* userData;
    bool done = false;
    std::exception_ptr error;
};

struct CallQueue {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<PendingCall*> calls;
    UiLoopHooks hooks;
};

CallQueue& Queue() {
    static CallQueue queue;
    return queue;
}

std::atomic<pid_t> uiThreadId{0};

// The ids of the calling thread and of the process, asked of the kernel once and again in a child
// after fork: a long import asks whether it runs on this thread between every two clusters it
// stores, and each question was two system calls.
thread_local pid_t threadId = 0;
std::atomic<pid_t> processId{0};

void ForgetIdsInChild() {
    threadId = 0;
    processId.store(0);
}

void ForgetIdsOnFork() {
    static const bool registered = pthread_atfork(nullptr, nullptr, &ForgetIdsInChild) == 0;
    (void)registered;
}

pid_t CurrentThreadId() {
    if (threadId == 0) {
        ForgetIdsOnFork();
        threadId = gettid();
    }
    return threadId;
}

pid_t ProcessId() {
    pid_t pid = processId.load();
    if (pid == 0) {
        ForgetIdsOnFork();
        pid = getpid();
        processId.store(pid);
    }
    return pid;
}

// Called with the queue's lock held, so that removing the hooks waits for a wake under way.
void WakeLocked(CallQueue& q) {
    if (q.hooks.wake)
        q.hooks.wake(q.hooks.userData);
    else
        WakeThreadQueue(UiThreadId());
}

}  // namespace

void SetUiThread() {
    uiThreadId.store(CurrentThreadId());
}

int UiThreadId() {
    pid_t ui = uiThreadId.load();
    return ui != 0 ? ui : ProcessId();
}

bool IsUiThread() {
    return CurrentThreadId() == UiThreadId();
}

void WakeUiThread() {
    CallQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    WakeLocked(q);
}

bool HasSynchronizedCalls() {
    CallQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    return !q.calls.empty();
}

bool WaitUiLoopEvents(int timeoutMs) {
    CallQueue& q = Queue();
    UiLoopHooks hooks;
    {
        std::lock_guard lock(q.mutex);
        hooks = q.hooks;
    }
    if (!IsUiThread() || !hooks.waitEvents)
        return false;
    hooks.waitEvents(hooks.userData, timeoutMs);
    return true;
}

void Synchronize(UiCallFn fn, void* userData) {
    if (IsUiThread()) {
        fn(userData);
        return;
    }
    CallQueue& q = Queue();
    PendingCall call{fn, userData, false, nullptr};
    std::unique_lock lock(q.mutex);
    q.calls.push_back(&call);
    WakeLocked(q);
    q.finished.wait(lock, [&] { return call.done; });
    if (call.error)
        std::rethrow_exception(call.error);
}

bool RunSynchronizedCalls() {
    if (!IsUiThread())
        return false;
    CallQueue& q = Queue();
    bool ran = false;
    for (;;) {
        PendingCall* call;
        {
            std::lock_guard lock(q.mutex);
            if (q.calls.empty())
                break;
            call = q.calls.front();
            q.calls.pop_front();
        }
        std::exception_ptr error;
        try {
            call->fn(call->userData);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(q.mutex);
            call->error = error;
            call->done = true;
        }
        q.finished.notify_all();
        ran = true;
    }
    return ran;
}

void ProcessPendingMessages() {
    // Whatever the messages and events run is not the work of a watched job that answers them
    // (a book being read), and Qt's event handling cannot pass a refusal.
    const UnwatchedAllocations unwatched;
    if (!IsUiThread()) {
        DispatchThreadMessages();
        return;
    }
    RunSynchronizedCalls();
    DispatchThreadMessages();
    CallQueue& q = Queue();
    UiLoopHooks hooks;
    {
        std::lock_guard lock(q.mutex);
        hooks = q.hooks;
    }
    if (hooks.processEvents)
        hooks.processEvents(hooks.userData);
}

void SetUiLoopHooks(const UiLoopHooks& hooks) {
    CallQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    q.hooks = hooks;
}

}  // namespace platform
