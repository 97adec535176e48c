#include "platform/allocation_watch.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

#include "platform/block_forms.h"

struct platform::AllocationWatch::ThreadState {
    AllocationWatch* watch = nullptr;
    bool handed = false;  // a worker of the watch, not the thread it watches
    int unwatched = 0;    // open UnwatchedAllocations scopes and looks
    int refusable = 0;    // open RefusableAllocation scopes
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

// The plan of refusals made on purpose, while one is armed. Read on every thread a watch
// counts for; the numbers are taken by the watched thread and its workers at once.
struct Plan {
    std::atomic<PlannedRefusals::ChooseFn> choose{nullptr};
    std::atomic<void*> user{nullptr};
    std::atomic<int64_t> own{0};
    std::atomic<int64_t> handed{0};
};
constinit Plan plan;

bool PlanArmed() {
    return plan.choose.load(std::memory_order_acquire) != nullptr;
}

// malloc found no memory for a block: the watched job (when the thread has one) is refused
// with it, so that no loop that swallows the failure goes on to file what it read, unless the
// block is one its caller can do without, whose failure is that caller's item alone; then the
// new-handler has its turn (it frees memory, throws or ends the program), as operator new must.
void NoMemory(AllocationWatch* watch) {
    if (watch != nullptr && current.refusable == 0) watch->SetRefused(true);
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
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
    lookAt_ = std::min(allowance, room == std::numeric_limits<int64_t>::max() ? room : room + 1);
    // A plan sees every allocation the watch could refuse: none passes on the fast path.
    dueAt_ = PlanArmed() ? std::numeric_limits<int64_t>::min() : lookAt_;
    room_.store(room, std::memory_order_relaxed);
    own_.store(0, std::memory_order_relaxed);
    handed_.store(0, std::memory_order_relaxed);
}

AllocationWatch* AllocationWatch::OfThisThread() {
    // Work in an unwatched scope is not the job's: neither is what it hands over.
    return current.unwatched == 0 ? current.watch : nullptr;
}

// Inline: every allocation of a watched thread passes here.
inline void AllocationWatch::BeforeAllocation(ThreadState& thread, int64_t bytes) {
    if (!thread.handed && Counted() + bytes < dueAt_) [[likely]]
        return;
    BeforeDue(thread, bytes);
}

void AllocationWatch::BeforeDue(ThreadState& thread, int64_t bytes) {
    if (Refused()) return;
    if (PlanArmed()) [[unlikely]]
        Planned(thread, bytes);
    if (!thread.handed) {
        if (Counted() + bytes >= lookAt_) Look(thread, bytes);
        return;
    }
    if (!Active() || Counted() + bytes <= room_.load(std::memory_order_relaxed) || std::uncaught_exceptions() > 0)
        return;
    const Quiet quiet(thread);
    SetRefused(true);
    refuse_(owner_);
}

void AllocationWatch::Planned(ThreadState& thread, int64_t bytes) {
    // Only where the watch itself could refuse.
    if (std::uncaught_exceptions() > 0 || (thread.handed && !Active())) return;
    const Quiet quiet(thread);
    const PlannedRefusals::ChooseFn choose = plan.choose.load(std::memory_order_acquire);
    if (choose == nullptr) return;  // disarmed meanwhile
    const int64_t number = (thread.handed ? plan.handed : plan.own).fetch_add(1, std::memory_order_relaxed) + 1;
    switch (choose(plan.user.load(std::memory_order_relaxed), thread.handed, number, bytes)) {
    case PlannedRefusals::Choice::Pass:
        return;
    case PlannedRefusals::Choice::Refuse:
        SetRefused(true);
        refuse_(owner_);
        return;
    case PlannedRefusals::Choice::OutOfMemory:
        NoMemory(this);  // as a malloc that found nothing; a new-handler that returns freed some
        return;
    }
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

RefusableAllocation::RefusableAllocation() {
    ++current.refusable;
}

RefusableAllocation::~RefusableAllocation() {
    --current.refusable;
}

bool RefusableAllocation::Open() {
    return current.refusable > 0;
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

PlannedRefusals::PlannedRefusals(ChooseFn choose, void* user) {
    plan.own.store(0, std::memory_order_relaxed);
    plan.handed.store(0, std::memory_order_relaxed);
    plan.user.store(user, std::memory_order_relaxed);
    plan.choose.store(choose, std::memory_order_release);
}

PlannedRefusals::~PlannedRefusals() {
    plan.choose.store(nullptr, std::memory_order_release);
    plan.user.store(nullptr, std::memory_order_relaxed);
}

}  // namespace platform

// ---- the program's operator new and operator delete ----------------------------------------

namespace {

using platform::AllocationWatch;
using platform::current;
using platform::blockforms::Form;

// malloc's block, or the new-handler's turn while there is one, as operator new must. A watched
// job is refused when the heap has no room for its block.
void* Plain(std::size_t bytes, AllocationWatch* watch) {
    for (;;) {
        if (void* block = std::malloc(bytes != 0 ? bytes : 1)) return block;
        platform::NoMemory(watch);
    }
}

void* PlainAligned(std::size_t bytes, std::size_t alignment, AllocationWatch* watch) {
    alignment = std::max(alignment, sizeof(void*));
    for (;;) {
        void* block = nullptr;
        if (posix_memalign(&block, alignment, bytes != 0 ? bytes : 1) == 0) return block;
        platform::NoMemory(watch);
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

void* NewBlock(std::size_t bytes, std::size_t alignment) {
    AllocationWatch::ThreadState* thread = Watching();
    if (thread == nullptr) return alignment != 0 ? PlainAligned(bytes, alignment, nullptr) : Plain(bytes, nullptr);
    AllocationWatch* watch = thread->watch;
    if (alignment == 0) {
        const int64_t counted = HeapBytesFor(bytes);
        watch->BeforeAllocation(*thread, counted);
        void* block = Plain(bytes, watch);
        watch->Allocated(*thread, counted);
        return block;
    }
    // An aligned block may keep some of the alignment's slack: counted as the allocator tells it.
    watch->BeforeAllocation(*thread, HeapBytesFor(bytes) + int64_t(alignment));
    void* block = PlainAligned(bytes, alignment, watch);
    watch->Allocated(*thread, HeapBytesOf(block));
    return block;
}

void* New(std::size_t bytes, std::size_t alignment, Form form) {
    void* block = NewBlock(bytes, alignment);
    platform::blockforms::Made(block, form, bytes);
    return block;
}

// The nothrow forms: null where the others throw. A refusal stays the job's, whichever form asked.
void* NewOrNull(std::size_t bytes, std::size_t alignment, Form form) noexcept {
    try {
        return New(bytes, alignment, form);
    } catch (...) {
        return nullptr;
    }
}

void Delete(void* block, Form form) noexcept {
    if (block == nullptr) return;
    platform::blockforms::Freed(block, form);
    if (AllocationWatch::ThreadState* thread = Watching())
        thread->watch->Allocated(*thread, -HeapBytesOf(block));
    std::free(block);
}

// A sized delete frees what the allocation counted.
void DeleteSized(void* block, std::size_t bytes, Form form) noexcept {
    if (block == nullptr) return;
    platform::blockforms::FreedSized(block, form, bytes);
    if (AllocationWatch::ThreadState* thread = Watching())
        thread->watch->Allocated(*thread, -HeapBytesFor(bytes));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t bytes) {
    return New(bytes, 0, Form::kSingle);
}
void* operator new[](std::size_t bytes) {
    return New(bytes, 0, Form::kArray);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return New(bytes, std::size_t(alignment), Form::kSingle);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return New(bytes, std::size_t(alignment), Form::kArray);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, 0, Form::kSingle);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, 0, Form::kArray);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, std::size_t(alignment), Form::kSingle);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(bytes, std::size_t(alignment), Form::kArray);
}

void operator delete(void* block) noexcept {
    Delete(block, Form::kSingle);
}
void operator delete[](void* block) noexcept {
    Delete(block, Form::kArray);
}
void operator delete(void* block, std::size_t bytes) noexcept {
    DeleteSized(block, bytes, Form::kSingle);
}
void operator delete[](void* block, std::size_t bytes) noexcept {
    DeleteSized(block, bytes, Form::kArray);
}
void operator delete(void* block, std::align_val_t) noexcept {
    Delete(block, Form::kSingle);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Delete(block, Form::kArray);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    Delete(block, Form::kSingle);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    Delete(block, Form::kArray);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Delete(block, Form::kSingle);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Delete(block, Form::kArray);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Delete(block, Form::kSingle);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Delete(block, Form::kArray);
}
