/*
 * Runs compression jobs on worker threads, with one queue under one mutex as the shared state.
 * Offer appends a job, a worker marks it started and runs it, and the job stays queued until Take
 * or Forget removes it by key. Workers never add or remove entries; they change only a job's own
 * fields. Shared pointers keep a removed job alive while someone still runs it.
 */
#include "common/containers/container_pack_ahead.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/containers/container_compress.h"
#include "platform/allocation_watch.h"

// At least one job is allowed even when 0 is passed. With no workers no thread starts, and Offer
// then returns at once.
ContainerPackAhead::ContainerPackAhead(int workers, int jobs, ContainerPackFn pack, int failSite)
    : jobs_(size_t(std::max(jobs, 1))), pack_(pack), failSite_(failSite) {
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
}

ContainerPackAhead::~ContainerPackAhead() {
    {
        std::lock_guard lock(mutex_);
        // A stopped wait still returns true while its predicate finds a job, so without this the
        // workers would compress the whole backlog before the join.
        queue_.clear();  // a running job keeps its own reference
    }
    for (std::jthread& w : workers_)
        w.request_stop();
    queued_.notify_all();
    workers_.clear();  // joins
}

std::deque<std::shared_ptr<ContainerPackAhead::Job>>::iterator ContainerPackAhead::Find(const void* key) {
    return std::find_if(queue_.begin(), queue_.end(), [key](const auto& job) { return job->key == key; });
}

std::deque<std::shared_ptr<ContainerPackAhead::Job>>::const_iterator ContainerPackAhead::Find(const void* key) const {
    return std::find_if(queue_.begin(), queue_.end(), [key](const auto& job) { return job->key == key; });
}

// Finished jobs count until they are taken or forgotten: with a limit of 4, four unclaimed results
// block further offers.
bool ContainerPackAhead::Full() const {
    std::lock_guard lock(mutex_);
    return queue_.size() >= jobs_;
}

bool ContainerPackAhead::Holds(const void* key) const {
    std::lock_guard lock(mutex_);
    return Find(key) != queue_.end();
}

void ContainerPackAhead::Offer(const void* key, const uint8_t* bytes, uint32_t n, int level) {
    if (workers_.empty() || Full() || Holds(key))
        return;
    std::shared_ptr<Job> job;
    try {
        // Both buffers are allocated before the job is queued, so a failed allocation leaves the
        // queue as it was.
        job = std::make_shared<Job>();
        job->input.assign(bytes, bytes + n);
        job->output.resize(ContainerPackCapacity(n, 0));
    } catch (const std::bad_alloc&) {
        // A job that refuses what its thread allocates has its own way to end.
        if (const platform::AllocationWatch* watch = platform::AllocationWatch::OfThisThread(); watch && watch->Refused())
            throw;
        return;  // compressed when stored instead
    }
    job->watch = platform::AllocationWatch::OfThisThread();
    job->key = key;
    job->level = level;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    queued_.notify_one();
}

std::optional<std::vector<uint8_t>> ContainerPackAhead::Take(const void* key, const uint8_t* bytes, uint32_t n,
                                                             int level, ContainerPackWaitTick tick) {
    // How long the calling thread waits for a worker before it ticks again.
    constexpr std::chrono::milliseconds kTickEvery(20);
    std::unique_lock lock(mutex_);
    const auto it = Find(key);
    if (it == queue_.end())
        return std::nullopt;
    // This reference keeps the job alive once it is erased; erasing it under the lock also means
    // no worker can start it later.
    const std::shared_ptr<Job> job = *it;
    queue_.erase(it);
    // Not started: the calling thread compresses the bytes as they are now. The copy is the
    // worker's to read only, so comparing it needs no wait; a cluster written since it was
    // made is compressed again.
    if (!job->started || job->level != level || job->input.size() != n ||
        std::memcmp(job->input.data(), bytes, n) != 0)
        return std::nullopt;
    while (!job->done) {
        if (const std::shared_ptr<Job> other = NextWaiting()) {
            // Marked before the lock is released, or a worker could pick the same job.
            other->started = true;
            lock.unlock();
            Run(*other);
            lock.lock();
            continue;
        }
        // A job that needs 50 ms more, with no others waiting, gives about two ticks.
        if (done_.wait_for(lock, kTickEvery, [&job] { return job->done; }) || !tick.fn)
            continue;
        lock.unlock();
        tick.fn(tick.userData);
        lock.lock();
    }
    if (job->error)
        std::rethrow_exception(job->error);
    // Cuts the buffer to the packed length; 0 gives an empty vector, which differs from nullopt.
    job->output.resize(job->packed);
    return std::move(job->output);
}

void ContainerPackAhead::Forget(const void* key) {
    std::lock_guard lock(mutex_);
    const auto it = Find(key);
    if (it != queue_.end())
        queue_.erase(it);
}

std::shared_ptr<ContainerPackAhead::Job> ContainerPackAhead::NextWaiting() {
    const auto it = std::find_if(queue_.begin(), queue_.end(), [](const auto& j) { return !j->started; });
    return it == queue_.end() ? nullptr : *it;
}

void ContainerPackAhead::Run(Job& job) {
    uint32_t packed = 0;
    std::exception_ptr error;
    // The compression is the offering thread's work: it counts towards that thread's watch.
    const platform::HandedAllocations handed(job.watch);
    // An exception leaving a worker's thread function would end the program, so it is kept for the
    // Take of this job's key.
    try {
        packed = pack_(job.input.data(), uint32_t(job.input.size()), job.level, job.output.data(),
                       uint32_t(job.output.size()), failSite_);
    } catch (...) {
        error = std::current_exception();
    }
    {
        // Result and error are set together with done under the lock, so a waiter that sees done
        // sees both.
        std::lock_guard lock(mutex_);
        job.packed = packed;
        job.error = error;
        job.done = true;
    }
    done_.notify_all();
}

void ContainerPackAhead::Work(std::stop_token stop) {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            // The predicate claims the job while the lock is held; false means stop was requested
            // and nothing waits.
            if (!queued_.wait(lock, stop, [&] { return (job = NextWaiting()) != nullptr; }))
                return;
            job->started = true;
        }
        Run(*job);
    }
}
