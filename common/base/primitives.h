#pragma once
// The bottom layer: block copy and fills, bounded UTF-16 length, the spin lock, the
// floating-point guard, sortable pointer arrays and the sparse index.

#include <atomic>
#include <cstdint>
#include <vector>

// ---- block copy and fills -------------------------------------------------------------

// Copies n bytes forward. The destination must not lie inside the source above its start.
void CopyBlock(void* dst, const void* src, unsigned n);
// Stores the low byte of value n times.
void FillBytes(void* dst, int value, unsigned n);
// Stores the low 16 bits of value n times (n counts 16-bit units).
void FillWords(void* dst, int value, unsigned n);
// Units before the first zero unit, at most max (max is at least 1).
int WideLengthBounded(const char16_t* p, int max);
// Number of leading bytes of buf equal to value (n when all are).
unsigned CountLeadingBytes(const void* buf, unsigned char value, unsigned n);

// ---- spin lock --------------------------------------------------------------------------
// The lock word holds its owner's guard, or null when free. A guard is private to the code
// that takes the lock (as a rule a local variable). Taking the lock again through the same
// guard nests: each acquire is matched by one release, and the lock is free after the last.
// A guard that goes out of scope releases whatever it still holds.

struct QivSpinLockGuard;
using QivSpinLock = std::atomic<QivSpinLockGuard*>;

struct QivSpinLockGuard {
    QivSpinLock* lock = nullptr;  // the lock word this guard last took or tried
    int depth = 0;                // how many times this guard holds it
    QivSpinLockGuard() = default;
    QivSpinLockGuard(const QivSpinLockGuard&) = delete;
    QivSpinLockGuard& operator=(const QivSpinLockGuard&) = delete;
    ~QivSpinLockGuard();
};

// Takes the lock, waiting 1 ms per round on the never-signalled event while another guard holds it.
void SpinLockAcquire(QivSpinLock& lockWord, QivSpinLockGuard& guard);
// One attempt: null when this guard now holds the lock (taken now or before), else the owner.
QivSpinLockGuard* SpinLockTryAcquire(QivSpinLock& lockWord, QivSpinLockGuard& guard);
// Drops one hold; frees the lock word after the last one if it still names this guard.
void SpinLockRelease(QivSpinLockGuard& guard);

// ---- floating-point guard ----------------------------------------------------------------
// Saves the floating-point state and puts the unit in its default state (all exceptions
// masked, round to nearest, extended precision); the destructor restores what was saved.
// Used around calls that come from or go to foreign code.
class QivSafeFPU {
public:
    QivSafeFPU();
    ~QivSafeFPU();
    QivSafeFPU(const QivSafeFPU&) = delete;
    QivSafeFPU& operator=(const QivSafeFPU&) = delete;

private:
    alignas(16) unsigned char x87_[108];
    uint32_t mxcsr_ = 0;
};

// ---- sortable pointer arrays ----------------------------------------------------------------

// Returns a negative number, 0 or a positive number as a sorts before, with or after b.
using QivCompareFn = int (*)(void* userData, const void* a, const void* b);

struct QivSort {
    std::vector<void*> entries;  // the entry count is entries.size()
    int fill = 0;                // where the owner writes the next entry
    int Count() const { return int(entries.size()); }
};

// Sorts ascending by compare; equal entries keep their order. Sets the fill cursor to 0.
void MergeSortPointers(QivSort& s, QivCompareFn compare, void* userData);
// Lower bound: index of the first entry with compare(entry, key) >= 0, the count when none,
// -1 when the array is empty.
int SearchSortedPointers(const QivSort& s, const void* key, QivCompareFn compare, void* userData);

// ---- sparse index ---------------------------------------------------------------------------
// Maps 32-bit numbers to pointers through a tree of 32-entry nodes that grows a level at a
// time as larger numbers arrive. It stores the pointers; it does not own what they point to.
class QivTreeIndexFixed {
public:
    static constexpr int kBitsPerLevel = 5;
    static constexpr unsigned kEntriesPerNode = 32;
    static constexpr unsigned kIndexMask = 31;

    QivTreeIndexFixed();
    ~QivTreeIndexFixed();
    QivTreeIndexFixed(const QivTreeIndexFixed&) = delete;
    QivTreeIndexFixed& operator=(const QivTreeIndexFixed&) = delete;

    void Set(unsigned index, void* value);
    void* Get(unsigned index) const;
    // Frees every node below the root and empties the root; the depth stays.
    void Clear();

    int Depth() const { return depth_; }
    uint64_t Capacity() const { return capacity_; }

private:
    struct Node {
        void* entries[kEntriesPerNode] = {};
    };
    static void FreeNode(Node* node, int level);

    Node* root_;
    int depth_ = 1;
    uint64_t capacity_ = kEntriesPerNode;
};
