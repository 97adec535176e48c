// The heap's bytes in use and the peak watches the import's ceiling and its tests read.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/heap_use.h"

namespace {

constexpr int64_t kBlock = int64_t(16) << 20;

// A block the optimiser cannot leave out.
std::unique_ptr<char[]> Held(int64_t size) {
    std::unique_ptr<char[]> block(new char[size_t(size)]);
    std::memset(block.get(), 1, size_t(size));
    return block;
}

TEST(HeapUse, ABlockIsCountedWhileHeldAndItsPeakOutlivesIt) {
    EXPECT_FALSE(platform::HeapPeakWatch::Active());
    const platform::HeapPeakWatch watch;
    EXPECT_TRUE(platform::HeapPeakWatch::Active());
    const int64_t before = platform::HeapBytesInUse();
    const int64_t residentBefore = platform::ResidentBytes();
    {
        const auto block = Held(kBlock);
        EXPECT_GE(platform::HeapBytesInUse() - before, kBlock);
        EXPECT_GE(platform::ResidentBytes() - residentBefore, kBlock) << "its pages were touched";
    }
    EXPECT_LT(platform::HeapBytesInUse() - before, kBlock) << "a freed block is not in use";
    EXPECT_GE(watch.PeakGrowth(), kBlock);
    EXPECT_LT(watch.PeakGrowth(), 2 * kBlock);
}

TEST(HeapUse, ANestedWatchCountsFromItsOwnStartAndTheOuterKeepsItsPeak) {
    const platform::HeapPeakWatch outer;
    const auto first = Held(kBlock);
    {
        const platform::HeapPeakWatch inner;
        const auto second = Held(kBlock / 2);
        platform::HeapBytesInUse();  // seen here where allocations are not hooked
        EXPECT_GE(inner.PeakGrowth(), kBlock / 2);
        EXPECT_LT(inner.PeakGrowth(), kBlock) << "the block held before the inner watch is not its growth";
    }
    EXPECT_GE(outer.PeakGrowth(), kBlock + kBlock / 2);
}

TEST(HeapUse, AnAllocationBetweenReadingsIsSeenUnderASanitizer) {
    if (!platform::HeapPeakWatch::SeesEveryAllocation()) GTEST_SKIP() << "allocations are hooked only under a sanitizer";
    const platform::HeapPeakWatch watch;
    Held(kBlock).reset();
    EXPECT_GE(watch.PeakGrowth(), kBlock);
}

TEST(HeapUse, TheMachinesMemoryIsKnown) {
    EXPECT_GT(platform::PhysicalMemoryBytes(), int64_t(64) << 20);
}

}  // namespace
