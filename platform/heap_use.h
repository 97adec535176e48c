#pragma once
// What the process holds on its heap. A book's readers count what they decode, but a route
// nobody counted can still take the import to gigabytes; the import bounds the heap itself,
// measured here, and the tests and fuzz targets measure the same figure.

#include <cstdint>
#include <string>

namespace platform {

// Bytes of heap blocks in use now, from the allocator's own statistics (the sanitizer's
// allocator when the program is built with one). Dear in a fragmented heap (the C library walks
// its free lists: some 40 ms over a million free blocks): call it now and then, not per block.
int64_t HeapBytesInUse();

// Bytes of the process's pages in memory (its resident size): cheap to read. It grows at least
// as the heap in use grows, less the free pages the allocator kept and pages never touched.
int64_t ResidentBytes();

// The machine's physical memory in bytes; 0 when it cannot be told.
int64_t PhysicalMemoryBytes();

// The memory the process's control group may use, in bytes: the lowest limit of its group and
// the groups above it (cgroup v2 "memory.max", v1 "memory.limit_in_bytes"; a container's limit
// is one of these). 0 when none is set. The files are read under root, which stands for "/" (a
// folder of such files in the tests).
int64_t ControlGroupMemoryLimit(const std::string& root = "");

// The most the heap held above what it held when the watch began. Under a sanitizer every
// allocation is seen; otherwise the heap is seen at each HeapBytesInUse call (the import calls
// it at its polls) and at the watch's own start and reading. Watches may nest.
class HeapPeakWatch {
public:
    HeapPeakWatch();
    ~HeapPeakWatch();
    HeapPeakWatch(const HeapPeakWatch&) = delete;
    HeapPeakWatch& operator=(const HeapPeakWatch&) = delete;

    int64_t PeakGrowth() const;
    // True while a watch runs: the import then reads the heap at each of its checks.
    static bool Active();
    // True when every allocation is seen, not only the heap at the calls.
    static bool SeesEveryAllocation();

private:
    int64_t start_ = 0;
    int64_t savedPeak_ = 0;  // an enclosing watch's peak, carried on when this one ends
};

}  // namespace platform
