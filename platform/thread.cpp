/*
 * Runs a routine on a pthread whose priority and processor affinity are settled before the routine
 * begins. Start creates the thread, waits for Trampoline to publish its kernel thread id, applies
 * the stored settings and then releases it through stage_. Setters called before Start or after
 * Join just store the value; in between they also apply it and put the old value back on refusal.
 */
#include "platform/thread.h"

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// Nice offsets from the process's own nice value, in the order of ThreadPriority.
constexpr int kNiceOffset[] = {19, 10, 5, 0, -5, -10, -20};

}  // namespace

Thread::~Thread() {
    Join();
}

bool Thread::Start(ThreadFn body, void* userData) {
    if (started_)
        return false;
    body_ = body;
    userData_ = userData;
    if (pthread_create(&handle_, nullptr, &Trampoline, this) != 0)
        return false;
    started_ = true;
    // The body waits until its settings are in place, like a thread created suspended.
    stage_.wait(0);
    // A refused setting does not fail Start: the field falls back to its default and the body
    // still runs.
    if (priority_ != ThreadPriority::Normal && !ApplyPriority())
        priority_ = ThreadPriority::Normal;
    if (affinity_ != 0 && !ApplyAffinity())
        affinity_ = 0;
    stage_.store(2);
    stage_.notify_all();
    return true;
}

void Thread::Join() {
    if (started_ && !joined_) {
        pthread_join(handle_, nullptr);
        joined_ = true;
    }
}

void* Thread::Trampoline(void* self) {
    auto* t = static_cast<Thread*>(self);
    t->tid_.store(gettid());
    t->stage_.store(1);
    t->stage_.notify_all();
    t->stage_.wait(1);
    t->body_(t->userData_);
    return nullptr;
}

bool Thread::SetPriority(ThreadPriority priority) {
    ThreadPriority old = priority_;
    priority_ = priority;
    if (!started_ || joined_)
        return true;
    if (ApplyPriority())
        return true;
    priority_ = old;
    return false;
}

bool Thread::ApplyPriority() {
    // -1 is also a valid nice value, so errno is cleared first to tell it from a failure.
    errno = 0;
    int base = getpriority(PRIO_PROCESS, 0);
    if (base == -1 && errno != 0)
        base = 0;
    int nice = base + kNiceOffset[int(priority_)];
    // With a base of 5, Idle gives 24, which is held at 19.
    nice = nice < -20 ? -20 : nice > 19 ? 19 : nice;
    if (getpriority(PRIO_PROCESS, id_t(tid_.load())) == nice)
        return true;
    return setpriority(PRIO_PROCESS, id_t(tid_.load()), nice) == 0;
}

bool Thread::SetAffinity(uint64_t mask) {
    uint64_t old = affinity_;
    affinity_ = mask;
    if (!started_ || joined_)
        return true;
    if (ApplyAffinity())
        return true;
    affinity_ = old;
    return false;
}

bool Thread::ApplyAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (affinity_ == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i)
            CPU_SET(i, &set);
    } else {
        // A mask of 5 allows processors 0 and 2; a mask cannot name processors from 64 up.
        for (int i = 0; i < 64; ++i)
            if (affinity_ & (uint64_t(1) << i))
                CPU_SET(i, &set);
    }
    return pthread_setaffinity_np(handle_, sizeof set, &set) == 0;
}

}  // namespace platform
