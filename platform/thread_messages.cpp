/*
 * Keeps a message queue for each thread that asks for one and lets its owner sleep until there is
 * something to do. Posting appends under the queue's mutex and signals its condition variable; the
 * owner takes messages out one by one and calls their handlers without the lock. A registry maps
 * thread ids to queues so that a thread can be woken by id alone, and a flag ends a wait for which
 * no message was posted.
 */
#include "platform/thread_messages.h"

#include "platform/ui_thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform {

class ThreadQueue {
public:
    explicit ThreadQueue(int threadId) : threadId(threadId) {}

    const int threadId;
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<ThreadMessage> messages;
    // Stays set until the owner next waits or dispatches, so a wake that comes just before the
    // wait still ends it.
    bool woken = false;
};

namespace {

struct Registry {
    std::mutex mutex;
    // Weak, so the registry does not keep a queue alive; its thread and its posters do.
    std::map<int, std::weak_ptr<ThreadQueue>> queues;
};

Registry& Queues() {
    // Never destroyed: threads may still post while the program ends.
    static Registry* registry = new Registry;
    return *registry;
}

// The calling thread's queue; it leaves the registry when its thread ends.
struct QueueHolder {
    ThreadQueueRef queue;
    ~QueueHolder() {
        if (!queue)
            return;
        Registry& r = Queues();
        std::lock_guard lock(r.mutex);
        r.queues.erase(queue->threadId);
    }
};

thread_local QueueHolder holder;

bool Pop(ThreadQueue& q, ThreadMessage& message) {
    std::lock_guard lock(q.mutex);
    if (q.messages.empty())
        return false;
    message = q.messages.front();
    q.messages.pop_front();
    return true;
}

}  // namespace

ThreadQueueRef CurrentThreadQueue() {
    if (!holder.queue) {
        const int tid = int(gettid());
        holder.queue = std::make_shared<ThreadQueue>(tid);
        Registry& r = Queues();
        std::lock_guard lock(r.mutex);
        r.queues[tid] = holder.queue;
    }
    return holder.queue;
}

void PostThreadMessage(const ThreadQueueRef& queue, const ThreadMessage& message) {
    {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back(message);
    }
    queue->posted.notify_all();
    // The queue's mutex must be released by now: without a window system WakeUiThread reaches
    // WakeThreadQueue, which locks the same mutex.
    if (queue->threadId == UiThreadId())
        WakeUiThread();
}

void DiscardThreadMessages(const ThreadQueueRef& queue, const void* target) {
    std::lock_guard lock(queue->mutex);
    std::erase_if(queue->messages, [&](const ThreadMessage& m) { return m.target == target; });
}

bool DispatchThreadMessages() {
    if (!holder.queue)
        return false;
    ThreadQueueRef queue = holder.queue;
    {
        // What woke the thread is being handled now (a synchronise call before this).
        std::lock_guard lock(queue->mutex);
        queue->woken = false;
    }
    bool ran = false;
    ThreadMessage message;
    // Messages that a handler posts to this thread run in the same call, since the loop ends only
    // at an empty queue.
    while (Pop(*queue, message)) {
        if (message.handler)
            message.handler(message.target, message);
        ran = true;
    }
    return ran;
}

void WaitForPendingMessages(int timeoutMs) {
    // Makes the queue, and so its registry entry, before looking for waiting calls; a call that
    // arrives after the look can then find it and set woken.
    ThreadQueueRef queue = CurrentThreadQueue();
    if (IsUiThread()) {
        if (WaitUiLoopEvents(timeoutMs))
            return;
        // No window system: a synchronise call queued before this thread's queue existed
        // found nothing to wake.
        if (HasSynchronizedCalls())
            return;
    }
    std::unique_lock lock(queue->mutex);
    auto ready = [&] { return !queue->messages.empty() || queue->woken; };
    if (timeoutMs < 0)
        queue->posted.wait(lock, ready);
    else
        queue->posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    queue->woken = false;
}

void WakeThreadQueue(int threadId) {
    ThreadQueueRef queue;
    {
        Registry& r = Queues();
        std::lock_guard lock(r.mutex);
        auto it = r.queues.find(threadId);
        if (it != r.queues.end())
            queue = it->second.lock();
    }
    if (!queue)
        return;
    {
        std::lock_guard lock(queue->mutex);
        queue->woken = true;
    }
    queue->posted.notify_all();
}

}  // namespace platform
