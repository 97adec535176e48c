#include "platform/allocation_watch.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

struct platform::AllocationWatch::ThreadState {
    AllocationWatch* watch = nullptr;
    bool handed = false;  // a worker of the watch, not the thread it watches
    int unwatched = 0;    // open UnwatchedAllocations scopes and looks
};

namespace platform {

namespace {

constinit thread_local AllocationWatch::ThreadState current;

// One more open scope of unwatched allocations while it lives.
class Quiet {
public:
    explicit Quiet(AllocationWatch::ThreadState& thread) : thread_(thread) { ++thread_.unwatched; }
    ~Quiet() { --thread_.unwatched; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    AllocationWatch::ThreadState& thread_;
};

// A size as the counts take it: a request past what they can count is counted as their most.
int64_t CountOf(std::size_t bytes) {
    return int64_t(std::min<std::size_t>(bytes, std::size_t(std::numeric_limits<int64_t>::max() / 4)));
}

}  // namespace

AllocationWatch::~AllocationWatch() {
    if (current.watch == this) current.watch = nullptr;
}

void AllocationWatch::Start(int64_t allowance, int64_t room) {
    current.watch = this;
    current.handed = false;
    refused_.store(false, std::memory_order_relaxed);
    Restart(allowance, room);
    active_.store(true, std::memory_order_relaxed);
}

void AllocationWatch::Stop() {
    active_.store(false, std::memory_order_relaxed);
    if (current.watch == this) current.watch = nullptr;
}

void AllocationWatch::Restart(int64_t allowance, int64_t room) {
    dueAt_ = std::min(allowance, room == std::numeric_limits<int64_t>::max() ? room : room + 1);
    room_.store(room, std::memory_order_relaxed);
    own_.store(0, std::memory_order_relaxed);
    handed_.store(0, std::memory_order_relaxed);
}

AllocationWatch* AllocationWatch::OfThisThread() {
    return current.watch;
}

// Inline: every allocation of a watched thread passes here.
inline void AllocationWatch::BeforeAllocation(ThreadState& thread, int64_t bytes) {
    if (!thread.handed && !Due(bytes)) [[likely]]
        return;
    BeforeDue(thread, bytes);
}

void AllocationWatch::BeforeDue(ThreadState& thread, int64_t bytes) {
    if (Refused()) return;
    if (!thread.handed) {
        Look(thread, bytes);
        return;
    }
    if (!Active() || Counted() + bytes <= room_.load(std::memory_order_relaxed) || std::uncaught_exceptions() > 0)
        return;
    const Quiet quiet(thread);
    SetRefused(true);
    refuse_(owner_);
}

void AllocationWatch::Look(ThreadState& thread, int64_t coming) {
    if (std::uncaught_exceptions() > 0) return;
    const Quiet quiet(thread);
    look_(owner_, coming);
}

inline void AllocationWatch::Allocated(ThreadState& thread, int64_t bytes) {
    if (!thread.handed) [[likely]]
        own_.store(own_.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    else if (Active())
        handed_.fetch_add(bytes, std::memory_order_relaxed);
}

UnwatchedAllocations::UnwatchedAllocations() {
    ++current.unwatched;
}

UnwatchedAllocations::~UnwatchedAllocations() {
    --current.unwatched;
}

HandedAllocations::HandedAllocations(AllocationWatch* watch) : saved_(current.watch), savedHanded_(current.handed) {
    if (watch == saved_) return;  // the watched thread doing its own work
    current.watch = watch;
    current.handed = watch != nullptr;
}

HandedAllocations::~HandedAllocations() {
    current.watch = saved_;
    current.handed = savedHanded_;
}

}  // namespace platform

// ---- the program's operator new and operator delete ----------------------------------------

namespace {

using platform::AllocationWatch;
using platform::current;

// malloc's block, or the new-handler's turn while there is one (it frees memory, throws or ends
// the program), as operator new must.
void* Plain(std::size_t bytes) {
    for (;;) {
        if (void* block = std::malloc(bytes != 0 ? bytes : 1)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* PlainAligned(std::size_t bytes, std::size_t alignment) {
    alignment = std::max(alignment, sizeof(void*));
    for (;;) {
        void* block = nullptr;
        if (posix_memalign(&block, alignment, bytes != 0 ? bytes : 1) == 0) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// What the heap holds for a block: its usable bytes and the allocator's header before them.
int64_t HeapBytesOf(void* block) {
    return int64_t(malloc_usable_size(block) + sizeof(void*));
}

// What the heap holds for a block of that many bytes from malloc, no less than HeapBytesOf tells
// once it is made, told without asking the allocator (a call less for each block): the bytes and
// the 8-byte header rounded up to 16 bytes, 32 at the least, and a page more for a block large
// enough to be mapped on its own in whole pages. A sized delete frees the same figure.
int64_t HeapBytesFor(std::size_t bytes) {
    constexpr std::size_t kMappedFrom = std::size_t(128) << 10, kPage = 4096;
    const int64_t counted = platform::CountOf(bytes);
    const int64_t chunk = std::max<int64_t>((counted + 8 + 15) & ~int64_t(15), 32);
    return bytes < kMappedFrom ? chunk : chunk + int64_t(kPage);
}

AllocationWatch::ThreadState* Watching() {
    AllocationWatch::ThreadState& thread = current;
    return thread.watch != nullptr && thread.unwatched == 0 ? &thread : nullptr;
}

void* New(std::size_t bytes, std::size_t alignment) {
    AllocationWatch::ThreadState* thread = Watching();
    if (thread == nullptr) return alignment != 0 ? PlainAligned(bytes, alignment) : Plain(bytes);
    AllocationWatch* watch = thread->watch;
    if (alignment == 0) {
        const int64_t counted = HeapBytesFor(bytes);
        watch->BeforeAllocation(*thread, counted);
        void* block = Plain(bytes);
        watch->Allocated(*thread, counted);
        return block;
    }
    // An aligned block may keep some of the alignment's slack: counted as the allocator tells it.
    watch->BeforeAllocation(*thread, HeapBytesFor(bytes) + int64_t(alignment));
    void* block = PlainAligned(bytes, alignment);
    watch->Allocated(*thread, HeapBytesOf(block));
    return block;
}

// The nothrow forms: null where the others throw; a refusal of this one allocation leaves the
// job as it was.
void* NewOrNull(std::size_t bytes, std::size_t alignment) noexcept {
    AllocationWatch* watch = current.watch;
    const bool refused = watch != nullptr && watch->Refused();
    try {
        return New(bytes, alignment);
    } catch (...) {
        if (watch != nullptr && !refused) watch->SetRefused(false);
        return nullptr;
    }
}

void Delete(void* block) noexcept {
    if (block == nullptr) return;
    if (AllocationWatch::ThreadState* thread = Watching())
        thread->watch->Allocated(*thread, -HeapBytesOf(block));
    std::free(block);
}

// A sized delete frees what the allocation counted.
void DeleteSized(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (AllocationWatch::ThreadState* thread = Watching())
        thread->watch->Allocated(*thread, -HeapBytesFor(bytes));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t bytes) {
    return New(bytes, 0);
}
void* operator new[](std::size_t bytes) {
    return New(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return New(bytes, std::size_t(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return New(bytes, std::size_t(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, 0);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, std::size_t(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, std::size_t(alignment));
}

void operator delete(void* block) noexcept {
    Delete(block);
}
void operator delete[](void* block) noexcept {
    Delete(block);
}
void operator delete(void* block, std::size_t bytes) noexcept {
    DeleteSized(block, bytes);
}
void operator delete[](void* block, std::size_t bytes) noexcept {
    DeleteSized(block, bytes);
}
void operator delete(void* block, std::align_val_t) noexcept {
    Delete(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Delete(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    Delete(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    Delete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Delete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Delete(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Delete(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Delete(block);
}
