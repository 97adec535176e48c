#include "platform/heap_use.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QIV_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef QIV_SANITIZER_ALLOCATOR
// The sanitizers' allocator interface (g++ ships no header of it).
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_get_ownership(const volatile void* p);
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace platform {

namespace {

// Watches that are running, and the highest figure seen while one was.
std::atomic<int> watches{0};
std::atomic<int64_t> peak{0};

void NotePeak(int64_t figure) {
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (figure > seen && !peak.compare_exchange_weak(seen, figure, std::memory_order_relaxed)) {
    }
}

#ifdef QIV_SANITIZER_ALLOCATOR
// The sanitizer's figure sums every thread's statistics under a lock: too dear for each block,
// and not to be taken inside its allocator. The hooks keep a running count of their own, of
// blocks come and gone since they were installed; only its changes matter.
std::atomic<int64_t> hooked{0};

void MallocHook(const volatile void* block, size_t size) {
    (void)block;
    const int64_t now = hooked.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    if (watches.load(std::memory_order_relaxed) > 0) NotePeak(now);
}

void FreeHook(const volatile void* block) {
    if (__sanitizer_get_ownership(block))
        hooked.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

// Installed while the program starts, before it has other threads, as the interface asks.
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook) != 0;

bool Hooked() {
    return hooksInstalled;
}

// The figure the watches compare: the hooks' own count once they are in.
int64_t WatchFigure() {
    return Hooked() ? hooked.load(std::memory_order_relaxed) : HeapBytesInUse();
}
#else
int64_t WatchFigure() {
    return HeapBytesInUse();
}
#endif

}  // namespace

int64_t HeapBytesInUse() {
#ifdef QIV_SANITIZER_ALLOCATOR
    const int64_t figure = int64_t(__sanitizer_get_current_allocated_bytes());
    if (!Hooked() && watches.load(std::memory_order_relaxed) > 0) NotePeak(figure);
    return figure;
#else
    // Blocks in the heaps' arenas, and those mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    const int64_t figure = int64_t(info.uordblks) + int64_t(info.hblkhd);
    if (watches.load(std::memory_order_relaxed) > 0) NotePeak(figure);
    return figure;
#endif
}

int64_t ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lld %lld", &size, &resident) == 2;
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read && pageSize > 0 ? int64_t(resident) * pageSize : 0;
}

int64_t PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? int64_t(pages) * int64_t(pageSize) : 0;
}

HeapPeakWatch::HeapPeakWatch() {
    start_ = WatchFigure();
    savedPeak_ = peak.exchange(start_, std::memory_order_relaxed);
    watches.fetch_add(1, std::memory_order_relaxed);
}

HeapPeakWatch::~HeapPeakWatch() {
    watches.fetch_sub(1, std::memory_order_relaxed);
    NotePeak(savedPeak_);
}

int64_t HeapPeakWatch::PeakGrowth() const {
    NotePeak(WatchFigure());
    return std::max<int64_t>(peak.load(std::memory_order_relaxed) - start_, 0);
}

bool HeapPeakWatch::Active() {
    return watches.load(std::memory_order_relaxed) > 0;
}

bool HeapPeakWatch::SeesEveryAllocation() {
#ifdef QIV_SANITIZER_ALLOCATOR
    return Hooked();
#else
    return false;
#endif
}

}  // namespace platform
