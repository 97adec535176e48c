/*
 * Checks the low-level helpers: block copies and fills, bounded counting, a nesting spin lock, a
 * rounding-mode guard, a stable pointer sort with its search, and a sparse index that grows on
 * demand. The memory tests run lengths around small powers of two and put a sentinel past the end
 * to catch overruns. The sort and search tests share Keyed records, whose addresses are what gets
 * sorted, and comparators that return -1, 0 or 1.
 */
#include "common/base/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

// The copy starts one byte into dst, leaving a guard byte on each side. Source values stay at 35
// or below, so a stray byte could not pass for 0xEE.
TEST(BlockCopy, CopiesEveryTailLength) {
    for (unsigned n : {0u, 1u, 2u, 3u, 15u, 16u, 17u, 33u}) {
        std::vector<unsigned char> src(n + 2), dst(n + 2, 0xEE);
        std::iota(src.begin(), src.end(), 1);
        CopyBlock(dst.data() + 1, src.data(), n);
        EXPECT_EQ(dst[0], 0xEE) << n;
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(dst[i + 1], src[i]) << n;
        EXPECT_EQ(dst[n + 1], 0xEE) << n;
    }
}

// Source and target overlap, with the target lower. Copying from the end would overwrite bytes not
// yet read; the last three bytes keep their old values.
TEST(BlockCopy, SlidesDownInsideOneBuffer) {
    std::vector<unsigned char> buf{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CopyBlock(buf.data(), buf.data() + 3, 7);
    EXPECT_EQ(buf, (std::vector<unsigned char>{4, 5, 6, 7, 8, 9, 10, 8, 9, 10}));
}

TEST(Fill, BytesAndWordsStopAtTheCount) {
    for (unsigned n : {0u, 1u, 2u, 3u, 15u, 16u, 17u}) {
        std::vector<unsigned char> bytes(n + 1, 0);
        // The fill value is wider than the element and its low bits count: 0x1AB fills 0xAB, and
        // 0x1BEEF below fills 0xBEEF.
        FillBytes(bytes.data(), 0x1AB, n);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xAB), long(n));
        EXPECT_EQ(bytes[n], 0);

        std::vector<uint16_t> words(n + 1, 0);
        FillWords(words.data(), 0x1BEEF, n);
        EXPECT_EQ(std::count(words.begin(), words.end(), 0xBEEF), long(n));
        EXPECT_EQ(words[n], 0);
    }
}

TEST(WideLength, StopsAtZeroOrBound) {
    const char16_t text[] = u"abc";
    EXPECT_EQ(WideLengthBounded(text, 10), 3);
    EXPECT_EQ(WideLengthBounded(text, 2), 2);
    EXPECT_EQ(WideLengthBounded(u"", 5), 0);
}

TEST(LeadingBytes, CountsRunsOfEveryLength) {
    for (unsigned n : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 31u}) {
        std::vector<unsigned char> buf(n, 0xFF);
        EXPECT_EQ(CountLeadingBytes(buf.data(), 0xFF, n), n);
        if (n > 0) {
            buf[0] = 0;
            EXPECT_EQ(CountLeadingBytes(buf.data(), 0xFF, n), 0u);
            buf[0] = 0xFF;
            // The first byte was restored above, so the run now breaks at the last one. For n = 1
            // that is the same byte, and the count is 0.
            buf[n - 1] = 1;
            EXPECT_EQ(CountLeadingBytes(buf.data(), 0xFF, n), n - 1);
        }
    }
}

// ---- spin lock ----

TEST(SpinLock, SameGuardNestsAndNeedsAsManyReleases) {
    QivSpinLock word{nullptr};
    QivSpinLockGuard guard;
    SpinLockAcquire(word, guard);
    SpinLockAcquire(word, guard);  // does not block
    // A successful try returns null and counts as a third hold, so three releases are needed. The
    // word holds the address of the owning guard.
    EXPECT_EQ(SpinLockTryAcquire(word, guard), nullptr);
    EXPECT_EQ(word.load(), &guard);
    SpinLockRelease(guard);
    SpinLockRelease(guard);
    EXPECT_EQ(word.load(), &guard) << "still held once";
    SpinLockRelease(guard);
    EXPECT_EQ(word.load(), nullptr);
}

TEST(SpinLock, TryOnForeignLockReportsOwnerAndTakesNothing) {
    QivSpinLock word{nullptr};
    QivSpinLockGuard owner, other;
    SpinLockAcquire(word, owner);
    // A failed try returns the owning guard instead of waiting.
    EXPECT_EQ(SpinLockTryAcquire(word, other), &owner);
    EXPECT_EQ(other.lock, &word) << "the guard records the word it tried";
    SpinLockRelease(other);  // releasing through a guard that never held it leaves the lock held
    EXPECT_EQ(word.load(), &owner);
    SpinLockRelease(owner);
    EXPECT_EQ(word.load(), nullptr);
}

TEST(SpinLock, GuardReleasesWhenItGoesOutOfScope) {
    QivSpinLock word{nullptr};
    {
        QivSpinLockGuard guard;
        SpinLockAcquire(word, guard);
        SpinLockAcquire(word, guard);
    }
    // Leaving the scope gives back both holds, not just one.
    EXPECT_EQ(word.load(), nullptr);
}

TEST(SpinLock, WaiterGetsTheLockAfterAnotherThreadReleases) {
    QivSpinLock word{nullptr};
    QivSpinLockGuard owner;
    SpinLockAcquire(word, owner);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        QivSpinLockGuard mine;
        SpinLockAcquire(word, mine);
        got = true;
        SpinLockRelease(mine);
    });
    // Gives the waiter time to reach the lock. If it starts late, got is still false, so a slow
    // machine cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    SpinLockRelease(owner);
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(word.load(), nullptr);
}

TEST(SpinLock, KeepsACounterConsistentAcrossThreads) {
    QivSpinLock word{nullptr};
    // Not atomic: the lock alone keeps the 4 x 2000 increments from being lost.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            QivSpinLockGuard guard;
            SpinLockAcquire(word, guard);
            SpinLockAcquire(word, guard);  // nested inside the same section
            ++counter;
            SpinLockRelease(guard);
            SpinLockRelease(guard);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}

// ---- floating-point guard ----

TEST(SafeFPU, RestoresTheCallersRoundingMode) {
    // Starts from a mode other than the default, so the guard must both switch to nearest and
    // later undo the change made inside its scope.
    std::fesetround(FE_DOWNWARD);
    {
        QivSafeFPU guard;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        std::fesetround(FE_UPWARD);
    }
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    // Puts back the default mode so that later tests do not run rounding downward.
    std::fesetround(FE_TONEAREST);
}

// ---- sort and search ----

struct Keyed {
    int key;
    int order;  // position before sorting
};

int CompareKeyed(void*, const void* a, const void* b) {
    int x = static_cast<const Keyed*>(a)->key, y = static_cast<const Keyed*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The arguments differ in type, so the search must pass the entry first and the key second.
int CompareWithInt(void*, const void* entry, const void* key) {
    int x = static_cast<const Keyed*>(entry)->key, y = *static_cast<const int*>(key);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The entries point into items, so the vector must outlive the result and must not be resized. The
// sort is expected to set fill back to 0.
QivSort MakeSort(std::vector<Keyed>& items) {
    QivSort s;
    for (auto& item : items)
        s.entries.push_back(&item);
    s.fill = s.Count();
    return s;
}

TEST(MergeSort, SortsEveryCountAndKeepsEqualKeysInOrder) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 4, 5, 9, 16, 17, 100, 1000}) {
        std::vector<Keyed> items(n);
        for (int i = 0; i < n; ++i)
            items[i] = {int(rng() % 7), i};  // many equal keys
        QivSort s = MakeSort(items);
        MergeSortPointers(s, CompareKeyed, nullptr);
        ASSERT_EQ(s.Count(), n);
        EXPECT_EQ(s.fill, 0);
        for (int i = 1; i < n; ++i) {
            auto* prev = static_cast<Keyed*>(s.entries[i - 1]);
            auto* cur = static_cast<Keyed*>(s.entries[i]);
            ASSERT_LE(prev->key, cur->key) << "n=" << n;
            // Strictly rising positions among equal keys prove the sort stable, and also that no
            // entry appears twice.
            if (prev->key == cur->key) {
                ASSERT_LT(prev->order, cur->order) << "n=" << n << " equal keys reordered";
            }
        }
    }
}

TEST(MergeSort, ReversedRunsOfEqualKeys) {
    // Equal entries inside one run of four and across runs: exchange sorting would swap them.
    std::vector<Keyed> items{{2, 0}, {2, 1}, {1, 2}, {2, 3}, {1, 4}, {1, 5}, {0, 6}, {2, 7}, {0, 8}};
    QivSort s = MakeSort(items);
    MergeSortPointers(s, CompareKeyed, nullptr);
    std::vector<int> order;
    for (void* p : s.entries)
        order.push_back(static_cast<Keyed*>(p)->order);
    // Positions grouped by key: 6 and 8 have key 0, then 2, 4, 5 have key 1, then 0, 1, 3, 7 have
    // key 2.
    EXPECT_EQ(order, (std::vector<int>{6, 8, 2, 4, 5, 0, 1, 3, 7}));
}

TEST(SearchSorted, LowerBound) {
    std::vector<Keyed> items{{1, 0}, {3, 1}, {3, 2}, {3, 3}, {8, 4}};
    QivSort s = MakeSort(items);
    struct Case {
        int key;
        int expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 4}, {8, 4}, {9, 5}};
    // The result is the first index whose key is not below the one sought: 3 gives 1, and 9 gives
    // 5, the count. An empty list gives -1 instead.
    for (auto c : cases)
        EXPECT_EQ(SearchSortedPointers(s, &c.key, CompareWithInt, nullptr), c.expected) << c.key;

    QivSort empty;
    int key = 5;
    EXPECT_EQ(SearchSortedPointers(empty, &key, CompareWithInt, nullptr), -1);
}

// ---- sparse index ----

TEST(TreeIndex, GrowsFromFewToManyEntries) {
    QivTreeIndexFixed index;
    EXPECT_EQ(index.Depth(), 1);
    EXPECT_EQ(index.Capacity(), 32u);
    int values[4];
    index.Set(3, &values[0]);
    EXPECT_EQ(index.Get(1000), nullptr);
    index.Set(1000, &values[1]);
    // Each level multiplies the capacity by 32, or 5 bits of the key. 1000 fits in 32 x 32 = 1024,
    // so two levels do; a 32-bit key needs seven, since six cover 30 bits.
    EXPECT_EQ(index.Depth(), 2);
    EXPECT_EQ(index.Get(3), &values[0]);
    EXPECT_EQ(index.Get(1000), &values[1]);
    EXPECT_EQ(index.Get(999), nullptr);

    index.Set(0xFFFFFFFFu, &values[2]);
    EXPECT_EQ(index.Depth(), 7);
    EXPECT_EQ(index.Get(0xFFFFFFFFu), &values[2]);
    EXPECT_EQ(index.Get(3), &values[0]);
    EXPECT_EQ(index.Get(0x7FFFFFFFu), nullptr);

    // Many entries, sparse and dense.
    std::vector<int> store(5000);
    // The largest key is 4999 * 7919 = 39587081, so the product does not wrap and the keys stay
    // distinct.
    for (unsigned i = 0; i < store.size(); ++i)
        index.Set(i * 7919u, &store[i]);
    for (unsigned i = 0; i < store.size(); ++i)
        ASSERT_EQ(index.Get(i * 7919u), &store[i]);

    index.Clear();
    EXPECT_EQ(index.Get(3), nullptr);
    EXPECT_EQ(index.Get(7919), nullptr);
    index.Set(5, &values[3]);
    EXPECT_EQ(index.Get(5), &values[3]);
}

}  // namespace
