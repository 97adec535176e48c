#pragma once
// Compression of clusters ahead of their store, on a few worker threads. The container offers
// the clusters it will store next; a worker compresses a copy of each one's bytes. When the
// container stores a cluster it takes the result, which it uses only when the bytes are still
// those that were copied: compression depends on nothing but the bytes and the level, so the
// stored form is the one the calling thread would have made. Placing, sealing and writing stay
// on the calling thread, in the order they always had.
//
// Belongs to one thread, like its container; the workers see only their own copies.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/containers/container_compress.h"
#include "platform/allocation_watch.h"

// What the calling thread does while its store waits for a worker: fn (when set) is called now
// and then, outside the lock.
struct ContainerPackWaitTick {
    void (*fn)(void* userData) = nullptr;
    void* userData = nullptr;
};

class ContainerPackAhead {
public:
    // Starts the workers; jobs is how many copies may be queued, running or done at once.
    ContainerPackAhead(int workers, int jobs, ContainerPackFn pack, int failSite);
    // Waits for the running jobs and joins the workers.
    ~ContainerPackAhead();
    ContainerPackAhead(const ContainerPackAhead&) = delete;
    ContainerPackAhead& operator=(const ContainerPackAhead&) = delete;

    bool Full() const;
    bool Holds(const void* key) const;
    // Queues a copy of n bytes at the level for key. Nothing happens when the jobs are all taken
    // or the copy cannot be made: the store then compresses on the calling thread.
    void Offer(const void* key, const uint8_t* bytes, uint32_t n, int level);
    // The job of key leaves. Its result when it copied exactly these n bytes at this level,
    // waiting for a running job: the compressed bytes, or none to store the bytes raw. Nothing
    // when there was no such job, it had not started or the bytes changed since. A failure of
    // the worker's compression is raised here, as the calling thread's own compression would
    // have raised it. While it waits, the calling thread compresses the jobs no worker has
    // started (on a busy machine the workers may wait for a processor) and calls the tick.
    std::optional<std::vector<uint8_t>> Take(const void* key, const uint8_t* bytes, uint32_t n, int level,
                                             ContainerPackWaitTick tick = {});
    // The job of key leaves unused (its cluster is going away).
    void Forget(const void* key);

private:
    struct Job {
        const void* key = nullptr;
        std::vector<uint8_t> input;
        int level = 0;
        bool started = false;
        bool done = false;
        uint32_t packed = 0;
        std::vector<uint8_t> output;
        std::exception_ptr error;
        platform::AllocationWatch* watch = nullptr;  // the offering thread's, when it has one
    };

    void Work(std::stop_token stop);
    // Compresses a job marked started, the lock not held, and marks it done.
    void Run(Job& job);
    // A job not started yet, or none; under the lock.
    std::shared_ptr<Job> NextWaiting();
    std::deque<std::shared_ptr<Job>>::iterator Find(const void* key);
    std::deque<std::shared_ptr<Job>>::const_iterator Find(const void* key) const;

    const size_t jobs_;
    const ContainerPackFn pack_;
    const int failSite_;
    mutable std::mutex mutex_;
    std::condition_variable_any queued_;  // a job to start, or stop
    std::condition_variable done_;        // a job finished
    std::deque<std::shared_ptr<Job>> queue_;  // in the order offered
    // Last: joined (on the way out) before anything they use goes away.
    std::vector<std::jthread> workers_;
};
