/*
 * Implements the low-level helpers, which are independent of each other. The spin lock keeps its
 * state in two places, the lock word that names the owning guard and the guard's own depth, and
 * acquire and release must keep them in step. Sorting orders an array of pointers that the search
 * then expects in the same compare order. The sparse index walks a tree of nodes by 5-bit digits
 * of the number, highest digit first.
 */
#include "common/base/primitives.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/event.h"

// ---- block copy and fills -------------------------------------------------------------

void CopyBlock(void* dst, const void* src, unsigned n) {
    // memmove: a forward copy where the ranges do not overlap, and still right where a
    // caller slides a block down inside one buffer.
    if (n != 0)
        std::memmove(dst, src, n);
}

void FillBytes(void* dst, int value, unsigned n) {
    if (n != 0)
        std::memset(dst, value & 0xFF, n);
}

void FillWords(void* dst, int value, unsigned n) {
    const uint16_t unit = uint16_t(value);
    auto* p = static_cast<unsigned char*>(dst);
    for (unsigned i = 0; i < n; ++i)
        std::memcpy(p + 2 * i, &unit, 2);  // the destination need not be aligned
}

int WideLengthBounded(const char16_t* p, int max) {
    int n = 0;
    while (n < max && p[n] != 0)
        ++n;
    return n;
}

unsigned CountLeadingBytes(const void* buf, unsigned char value, unsigned n) {
    const auto* p = static_cast<const unsigned char*>(buf);
    // The multiplication repeats the byte in all eight places (0x20 gives 0x2020202020202020), so
    // the host's byte order does not matter.
    uint64_t pattern = 0x0101010101010101ull * value;
    unsigned i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word != pattern)
            break;
    }
    // Counts on byte by byte, both in a tail shorter than 8 and inside the word that differed.
    while (i < n && p[i] == value)
        ++i;
    return i;
}

// ---- spin lock --------------------------------------------------------------------------

QivSpinLockGuard::~QivSpinLockGuard() {
    if (depth > 0) {
        // Folds nested holds into one, so that a single release frees the word.
        depth = 1;
        SpinLockRelease(*this);
    }
}

QivSpinLockGuard* SpinLockTryAcquire(QivSpinLock& lockWord, QivSpinLockGuard& guard) {
    // One guard holds one lock at a time.
    assert(guard.depth == 0 || guard.lock == &lockWord);
    // Set even when the attempt fails; depth then stays 0, which tells SpinLockRelease to leave
    // the word alone.
    guard.lock = &lockWord;
    QivSpinLockGuard* expected = nullptr;
    // A failed exchange puts the current owner into expected; if that is this guard, the call
    // nests and only the depth grows.
    if (lockWord.compare_exchange_strong(expected, &guard, std::memory_order_acquire) || expected == &guard) {
        guard.lock = &lockWord;
        ++guard.depth;
        return nullptr;
    }
    return expected;
}

void SpinLockAcquire(QivSpinLock& lockWord, QivSpinLockGuard& guard) {
    while (SpinLockTryAcquire(lockWord, guard) != nullptr)
        platform::ShortSleep(1);
}

void SpinLockRelease(QivSpinLockGuard& guard) {
    if (guard.lock == nullptr)
        return;
    if (guard.depth > 1) {
        --guard.depth;
        return;
    }
    QivSpinLock* word = guard.lock;
    const bool held = guard.depth == 1;
    guard.lock = nullptr;
    guard.depth = 0;
    if (held) {
        QivSpinLockGuard* expected = &guard;
        // A lock taken over by another guard is left alone.
        word->compare_exchange_strong(expected, nullptr, std::memory_order_release);
    }
}

// ---- floating-point guard ----------------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)
QivSafeFPU::QivSafeFPU() {
    // fnsave stores the whole x87 state and re-initialises the unit (all exceptions masked,
    // extended precision, round to nearest). The SSE unit has its own control word.
    asm volatile("fnsave %0" : "=m"(x87_));
    asm volatile("fninit");
    asm volatile("stmxcsr %0" : "=m"(mxcsr_));
    uint32_t standard = 0x1F80;  // all exceptions masked, round to nearest
    asm volatile("ldmxcsr %0" : : "m"(standard));
}

QivSafeFPU::~QivSafeFPU() {
    asm volatile("ldmxcsr %0" : : "m"(mxcsr_));
    asm volatile("frstor %0" : : "m"(x87_));
}
#else
#include <cfenv>
static_assert(sizeof(std::fenv_t) <= 108, "floating-point environment does not fit the save area");
QivSafeFPU::QivSafeFPU() {
    // The save area named for the x87 state holds the standard library's environment here.
    std::fegetenv(reinterpret_cast<std::fenv_t*>(x87_));
    std::fesetenv(FE_DFL_ENV);
}

QivSafeFPU::~QivSafeFPU() {
    std::fesetenv(reinterpret_cast<const std::fenv_t*>(x87_));
}
#endif

// ---- sortable pointer arrays ----------------------------------------------------------------

namespace {

constexpr int kRun = 4;

// Insertion sort of a short run: stable, unlike an exchange sort.
void SortRun(void** first, int n, QivCompareFn compare, void* userData) {
    for (int i = 1; i < n; ++i) {
        void* item = first[i];
        int j = i;
        // Only a strictly greater entry moves, so equal ones keep their order.
        while (j > 0 && compare(userData, first[j - 1], item) > 0) {
            first[j] = first[j - 1];
            --j;
        }
        first[j] = item;
    }
}

// Merges [left, mid) and [mid, end) of src into dst at the same offsets; ties take the left.
void MergeRuns(void* const* src, void** dst, int left, int mid, int end, QivCompareFn compare, void* userData) {
    int a = left, b = mid, out = left;
    while (a < mid && b < end) {
        if (compare(userData, src[a], src[b]) <= 0)
            dst[out++] = src[a++];
        else
            dst[out++] = src[b++];
    }
    while (a < mid)
        dst[out++] = src[a++];
    while (b < end)
        dst[out++] = src[b++];
}

}  // namespace

// Sorts runs of 4, then merges runs of doubling width back and forth between two arrays. Ten
// entries give runs of 4, 4 and 2, then 8 and 2, then one run of 10.
void MergeSortPointers(QivSort& s, QivCompareFn compare, void* userData) {
    const int count = s.Count();
    s.fill = 0;
    if (count < 2)
        return;
    for (int start = 0; start < count; start += kRun)
        SortRun(s.entries.data() + start, std::min(kRun, count - start), compare, userData);
    if (count <= kRun)
        return;
    std::vector<void*> other(s.entries.size());
    std::vector<void*>* from = &s.entries;
    std::vector<void*>* to = &other;
    for (int width = kRun; width < count; width *= 2) {
        for (int left = 0; left < count; left += 2 * width) {
            // Clamping lets a last run without a partner pass through MergeRuns as a plain copy,
            // so the target array is complete after each pass.
            int mid = std::min(left + width, count);
            int end = std::min(left + 2 * width, count);
            MergeRuns(from->data(), to->data(), left, mid, end, compare, userData);
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the second array.
    if (from != &s.entries)
        s.entries.swap(other);
}

int SearchSortedPointers(const QivSort& s, const void* key, QivCompareFn compare, void* userData) {
    const int count = s.Count();
    if (count == 0)
        return -1;
    // lo and hi are one-based: entries up to lo sort before the key, those from hi on do not. For
    // key 20 in 10, 20, 30, hi drops from 4 to 2, lo rises to 1, and the result is index 1.
    int lo = 0, hi = count + 1;
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (compare(userData, s.entries[mid - 1], key) < 0)
            lo = mid;
        else
            hi = mid;
    }
    return hi - 1;
}

// ---- sparse index ---------------------------------------------------------------------------

QivTreeIndexFixed::QivTreeIndexFixed() : root_(new Node) {}

QivTreeIndexFixed::~QivTreeIndexFixed() {
    Clear();
    delete root_;
}

void QivTreeIndexFixed::Set(unsigned index, void* value) {
    // The old root becomes entry 0 of the new one, since numbers below the old capacity have 0 as
    // their new top digit. Capacity goes 32, 1024, 32768 and at depth 7 reaches 2^35, hence its 64
    // bits.
    while (index >= capacity_) {
        Node* top = new Node;
        top->entries[0] = root_;
        root_ = top;
        ++depth_;
        capacity_ = uint64_t(1) << (depth_ * kBitsPerLevel);
    }
    Node* node = root_;
    for (int level = depth_ - 1; level > 0; --level) {
        // At depth 2, number 1000 takes entry 1000 >> 5 = 31 in the root and then entry 1000 & 31
        // = 8. Missing nodes are made on the way, even when the value stored is null.
        void*& slot = node->entries[(index >> (level * kBitsPerLevel)) & kIndexMask];
        if (slot == nullptr)
            slot = new Node;
        node = static_cast<Node*>(slot);
    }
    node->entries[index & kIndexMask] = value;
}

void* QivTreeIndexFixed::Get(unsigned index) const {
    if (index >= capacity_)
        return nullptr;
    const Node* node = root_;
    for (int level = depth_ - 1; level > 0; --level) {
        node = static_cast<const Node*>(node->entries[(index >> (level * kBitsPerLevel)) & kIndexMask]);
        // A missing node means that nothing was stored in its whole range.
        if (node == nullptr)
            return nullptr;
    }
    return node->entries[index & kIndexMask];
}

// At level 0 the entries are the caller's pointers, not nodes, and must not be followed or freed.
void QivTreeIndexFixed::FreeNode(Node* node, int level) {
    if (level > 0) {
        for (void* child : node->entries)
            if (child != nullptr)
                FreeNode(static_cast<Node*>(child), level - 1);
    }
    delete node;
}

void QivTreeIndexFixed::Clear() {
    if (depth_ > 1) {
        for (void*& child : root_->entries) {
            // The root is at level depth_ - 1, so its children are at depth_ - 2.
            if (child != nullptr)
                FreeNode(static_cast<Node*>(child), depth_ - 2);
            child = nullptr;
        }
    } else {
        for (void*& entry : root_->entries)
            entry = nullptr;
    }
}
