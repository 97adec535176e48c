#pragma once
// Every allocation the program makes through operator new passes here: the program's own
// operator new and operator delete, in all their forms, live in allocation_watch.cpp and hand
// the blocks to malloc and free (so the sanitizers still see every block).
//
// A thread may be watched. Its allocations, net of what it frees, are counted (by what the heap
// holds for each block, erring high by the allocator's rounding where it is not told), and once the count since the watch's last look, with the allocation coming,
// reaches the allowance that look left, or would pass the room it left, the watch looks again
// before that allocation is made:
// its owner reads the heap and either lets the allocation through (a new count and allowance
// start) or refuses it with an exception derived from std::bad_alloc, which operator new throws
// and the nothrow forms turn into a null result. So a route that allocates, whoever wrote it,
// cannot pass the owner's ceiling unseen. A worker thread that does a watched thread's work can
// count towards the same watch; it refuses an allocation that would pass the room the last look
// left, without looking itself.
//
// Where a throw cannot pass, none is made: while an exception unwinds, inside the owner's own
// look, and after a refusal (the refusal is on its way; the owner is told, and the code that
// handles it allocates freely) until the watch starts again. Work that is not the watched job
// (the window's events, its log, the catalogue) runs in an UnwatchedAllocations scope.
//
// A refusal stays the job's whichever form of operator new met it: the nothrow forms give null,
// and the job is refused all the same. When malloc itself finds no memory for a watched job's
// block, the job is refused too, before the new-handler has its turn (unless the block is one
// its caller can do without: RefusableAllocation).
//
// Not seen: blocks of malloc itself (C libraries, Qt's containers and strings) and mappings.
//
// Where AddressSanitizer runs, each block's form (operator new or new[]) and size are recorded
// apart from the heap and checked at its delete (platform/block_forms.h), as the sanitizer's own
// operators would.

#include <atomic>
#include <cstdint>

namespace platform {

class AllocationWatch {
public:
    // Called on the watched thread when a look is due, before `coming` bytes are allocated: reads
    // the heap and calls Restart, or throws an exception derived from std::bad_alloc to refuse.
    using LookFn = void (*)(void* owner, int64_t coming);
    // Called on a worker's thread to refuse an allocation: throws as LookFn does.
    using RefuseFn = void (*)(void* owner);

    AllocationWatch(LookFn look, RefuseFn refuse, void* owner) : look_(look), refuse_(refuse), owner_(owner) {}
    // The calling thread stops being watched by it, when it was.
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // From now on the calling thread's allocations are watched by this watch, until Stop on the
    // same thread; the count starts at zero, with that allowance and room, and no refusal.
    void Start(int64_t allowance, int64_t room);
    // The calling thread is no longer watched by it; workers stop counting towards it.
    void Stop();
    // After a look: the count starts again at zero; the next look is due once it reaches
    // allowance or would pass room, and a worker's allocation that would pass room is refused.
    void Restart(int64_t allowance, int64_t room);
    // True when a look is due before `coming` more bytes: the count would reach the allowance or
    // pass the room.
    bool Due(int64_t coming) const { return Counted() + coming >= lookAt_; }
    // The bytes allocated, net of those freed, since the last look, by the watched thread and its
    // workers.
    int64_t Counted() const {
        return own_.load(std::memory_order_relaxed) + handed_.load(std::memory_order_relaxed);
    }
    bool Active() const { return active_.load(std::memory_order_relaxed); }
    // The room the last look left, less what was counted since (negative past it): what a
    // block taken outside the count (a C library's) may still have.
    int64_t RoomLeft() const { return room_.load(std::memory_order_relaxed) - Counted(); }
    // Whether the job was refused: no allocation is refused again until the next Start.
    void SetRefused(bool refused) { refused_.store(refused, std::memory_order_relaxed); }
    bool Refused() const { return refused_.load(std::memory_order_relaxed); }

    // The watch of the calling thread (its own or the one it works for), null when it has none
    // or works in an UnwatchedAllocations scope.
    static AllocationWatch* OfThisThread();

    // operator new and delete's side; `thread` is the calling thread's state.
    struct ThreadState;
    void BeforeAllocation(ThreadState& thread, int64_t bytes);
    void Allocated(ThreadState& thread, int64_t bytes);

private:
    // BeforeAllocation past the fast path: a look, or a worker's refusal.
    void BeforeDue(ThreadState& thread, int64_t bytes);
    // An allocation shown to an armed plan of refusals; throws when the plan refuses it.
    void Planned(ThreadState& thread, int64_t bytes);
    // A look on the watched thread; nothing while an exception unwinds.
    void Look(ThreadState& thread, int64_t coming);

    const LookFn look_;
    const RefuseFn refuse_;
    void* const owner_;
    // The watched thread's alone: the least of the allowance and the room past it, and the
    // figure the fast path compares (the least there is while a plan of refusals is armed).
    int64_t lookAt_ = 0;
    int64_t dueAt_ = 0;
    // Written by the watched thread alone (a load and a store), read by its workers.
    std::atomic<int64_t> own_{0};
    std::atomic<int64_t> handed_{0};
    std::atomic<int64_t> room_{0};
    std::atomic<bool> active_{false};
    std::atomic<bool> refused_{false};
};

// While one lives, the calling thread's allocations are neither counted nor refused: work that
// is not the watched job's, and whose code cannot pass an exception (Qt's widgets and events).
class UnwatchedAllocations {
public:
    UnwatchedAllocations();
    ~UnwatchedAllocations();
    UnwatchedAllocations(const UnwatchedAllocations&) = delete;
    UnwatchedAllocations& operator=(const UnwatchedAllocations&) = delete;
};

// Marks the allocations of a scope as ones the caller can do without: a whole file read into
// memory, a picture the user adds, a skin background. While one is open on a thread, the
// program's new-handler lets a failed allocation of that thread throw std::bad_alloc, which the
// caller catches and reports for that item (everywhere else a failed allocation ends the
// program), and a failure of malloc there does not refuse the thread's watched job.
class RefusableAllocation {
public:
    RefusableAllocation();
    ~RefusableAllocation();
    RefusableAllocation(const RefusableAllocation&) = delete;
    RefusableAllocation& operator=(const RefusableAllocation&) = delete;

    // True inside such a scope on the calling thread.
    static bool Open();
};

// While one lives, the calling thread works for that watch (taken with OfThisThread on the
// thread that handed the work over; none when null): its allocations count towards it, and one
// past the room the last look left is refused. The watch must outlive the work; once it stops,
// the work's allocations are no longer counted.
class HandedAllocations {
public:
    explicit HandedAllocations(AllocationWatch* watch);
    ~HandedAllocations();
    HandedAllocations(const HandedAllocations&) = delete;
    HandedAllocations& operator=(const HandedAllocations&) = delete;

private:
    AllocationWatch* saved_;
    bool savedHanded_;
};

// Refusals made on purpose, for the tests and fuzz targets that show that every allocation of a
// watched job can be refused and the program stands. While a plan is armed, each allocation a
// watch could refuse (on the watched thread, or on a worker of a running watch; never while an
// exception unwinds, in an unwatched scope or after a refusal) is numbered and shown to the
// plan's choice, in an unwatched scope. The choice may refuse it exactly as the watch refuses an
// allocation past its ceiling (the job marked refused, the owner's refusal thrown, the nothrow
// forms giving null), or fail it as malloc does when it finds no memory.
// The watched thread's allocations and the workers' are numbered apart, from 1 at Arm.
// A plan is armed while one lives (one at a time), and is armed before the watch starts: a watch
// takes the slow path for every allocation only from its Start or its next look on. With no plan
// armed the fast path is as it was: a plan costs the slow path one load.
class PlannedRefusals {
public:
    enum class Choice { Pass, Refuse, OutOfMemory };
    // Called on the allocating thread (workers too, at once): `handed` for a worker's
    // allocation, `number` its place among those of its kind, `bytes` as the watch counts it.
    using ChooseFn = Choice (*)(void* user, bool handed, int64_t number, int64_t bytes);

    PlannedRefusals(ChooseFn choose, void* user);
    ~PlannedRefusals();
    PlannedRefusals(const PlannedRefusals&) = delete;
    PlannedRefusals& operator=(const PlannedRefusals&) = delete;
};

}  // namespace platform
