#pragma once
// Threads made in two steps: an object is made first, given its priority and processor
// affinity, then started; the body is a plain routine with its user data.

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

namespace platform {

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

using ThreadFn = void (*)(void* userData);

class Thread {
public:
    Thread() = default;
    // Waits for the body to end when it was started and not joined yet.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body. The priority and affinity set before apply before the body runs.
    // False when the system refused the thread (or it was started already).
    bool Start(ThreadFn body, void* userData);
    void Join();
    bool Started() const { return started_; }

    // Linux threads carry a nice value: raising the priority needs privileges, so a refused
    // change returns false and leaves the thread as it was.
    bool SetPriority(ThreadPriority priority);
    ThreadPriority Priority() const { return priority_; }
    // Bit i allows processor i. 0 means every processor. False when the system refused it.
    bool SetAffinity(uint64_t mask);

private:
    static void* Trampoline(void* self);
    bool ApplyPriority();
    bool ApplyAffinity();

    pthread_t handle_{};
    ThreadFn body_ = nullptr;
    void* userData_ = nullptr;
    bool started_ = false;
    bool joined_ = false;
    ThreadPriority priority_ = ThreadPriority::Normal;
    uint64_t affinity_ = 0;
    std::atomic<pid_t> tid_{0};
    std::atomic<int> stage_{0};  // 0 made, 1 running and waiting to go, 2 go
};

}  // namespace platform
