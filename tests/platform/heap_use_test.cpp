// The heap's bytes in use and the peak watches the import's ceiling and its tests read.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/heap_use.h"
#include "tests/support/test_files.h"

namespace {

// 16 MiB, large enough that the small allocations of the test framework do not blur the bounds
// built on it.
constexpr int64_t kBlock = int64_t(16) << 20;

// A block the optimiser cannot leave out.
std::unique_ptr<char[]> Held(int64_t size) {
    // Writing to the block also makes its pages resident, which the check of resident memory
    // relies on. The caller owns the block, and its release ends the use being measured.
    std::unique_ptr<char[]> block(new char[size_t(size)]);
    std::memset(block.get(), 1, size_t(size));
    return block;
}

TEST(HeapUse, ABlockIsCountedWhileHeldAndItsPeakOutlivesIt) {
    // Activity is shared by the whole process, so a watch still alive from elsewhere would fail
    // the test here.
    EXPECT_FALSE(platform::HeapPeakWatch::Active());
    const platform::HeapPeakWatch watch;
    EXPECT_TRUE(platform::HeapPeakWatch::Active());
    // Both starting figures are taken before the block exists, so the differences below are growth
    // and not totals.
    const int64_t before = platform::HeapBytesInUse();
    const int64_t residentBefore = platform::ResidentBytes();
    {
        const auto block = Held(kBlock);
        // This reading must happen while the block is held: where allocations are not hooked, it
        // is also what shows the block to the watch.
        EXPECT_GE(platform::HeapBytesInUse() - before, kBlock);
        EXPECT_GE(platform::ResidentBytes() - residentBefore, kBlock) << "its pages were touched";
    }
    EXPECT_LT(platform::HeapBytesInUse() - before, kBlock) << "a freed block is not in use";
    EXPECT_GE(watch.PeakGrowth(), kBlock);
    // The upper bound shows that the block is counted once, with room for small allocations beside
    // it.
    EXPECT_LT(watch.PeakGrowth(), 2 * kBlock);
}

// Three blocks of figures are in play: 16 MiB held before the inner watch and 8 MiB after it. The
// inner watch must report at least 8 but less than 16, the outer at least 24, even though the
// second block is gone by then.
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
    // Without hooks the peak is known only from readings, and this test makes none while its block
    // is held.
    if (!platform::HeapPeakWatch::SeesEveryAllocation()) GTEST_SKIP() << "allocations are hooked only under a sanitizer";
    const platform::HeapPeakWatch watch;
    // The block is allocated and freed within one statement, so the heap is back to its former
    // size before anything asks about it.
    Held(kBlock).reset();
    EXPECT_GE(watch.PeakGrowth(), kBlock);
}

// Only a low floor of 64 MiB is asked for, as the true size differs between machines; a result of
// zero fails too.
TEST(HeapUse, TheMachinesMemoryIsKnown) {
    EXPECT_GT(platform::PhysicalMemoryBytes(), int64_t(64) << 20);
}

// The files a process's control groups are read from, as the kernel writes them: the groups of
// the process, the mounts, and limit files (paths under "/").
struct GroupFiles {
    const char* name;
    const char* cgroup;     // /proc/self/cgroup
    const char* mountinfo;  // /proc/self/mountinfo
    // Keys are absolute paths as the process would see them, and the test places each under its
    // own temporary root. A path not listed is a file that does not exist.
    std::map<std::string, std::string> limits;
    int64_t limit;  // the limit read, 0 for none
};

constexpr int64_t kMiB = int64_t(1) << 20;

// cgroup v2 alone: the process's group of a system service, and a container's (a cgroup namespace
// shows its group as "/").
const char* const kV2Service = "0::/system.slice/reader.service\n";
// In a mountinfo line the fourth field is the folder of the file system that is mounted, the fifth
// is where it appears, and the type follows the dash. With root "/" here, the service's folder is
// /sys/fs/cgroup/system.slice/reader.service.
const char* const kV2Mounts =
    "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// cgroup v1 with the memory controller beside cpu (a hybrid system also has v2 mounted, without
// the memory controller).
const char* const kV1Groups =
    "12:cpu,cpuacct:/\n"
    "11:memory:/docker/4f1c\n"
    "0::/\n";
// All v1 hierarchies share the type cgroup, so the memory one is told from the cpu one by its last
// field, the mount options.
const char* const kV1Mounts =
    "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
    "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "36 31 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// Each case pairs the kernel's texts with the limit expected from them. Limit files hold bytes and
// the expected figure is in MiB: 536870912 is 512 * 1048576. The word "max", text that is no
// number and the huge v1 figure, 2^63 - 4096, all count as no limit. Where several groups on the
// path have limits, the lowest wins, as with 1024 and 256 MiB giving 256.
std::vector<GroupFiles> GroupCases() {
    // The mounted folder is taken off the front of the group's path to find its files. Group
    // /docker/4f1c seen through a mount of /docker/4f1c leaves nothing, so memory.max lies at the
    // mount point itself. A mount of /other.slice does not contain the service's group, so its 128
    // MiB must not be picked up.
    return {
        {"v2, the group's own limit", kV2Service, kV2Mounts,
         {{"/sys/fs/cgroup/system.slice/reader.service/memory.max", "536870912\n"},
          {"/sys/fs/cgroup/system.slice/memory.max", "max\n"}},
         512 * kMiB},
        {"v2, a limit of the group above", kV2Service, kV2Mounts,
         {{"/sys/fs/cgroup/system.slice/reader.service/memory.max", "max\n"},
          {"/sys/fs/cgroup/system.slice/memory.max", "2147483648\n"}},
         2048 * kMiB},
        {"v2, the lowest of the two", kV2Service, kV2Mounts,
         {{"/sys/fs/cgroup/system.slice/reader.service/memory.max", "1073741824\n"},
          {"/sys/fs/cgroup/system.slice/memory.max", "268435456\n"}},
         256 * kMiB},
        {"v2, no limit", kV2Service, kV2Mounts,
         {{"/sys/fs/cgroup/system.slice/reader.service/memory.max", "max\n"}},
         0},
        {"v2, a container whose namespace shows its group as the root", "0::/\n", kV2Mounts,
         {{"/sys/fs/cgroup/memory.max", "805306368\n"}},
         768 * kMiB},
        {"v2, a container mounting its own group", "0::/docker/4f1c\n",
         "30 22 0:26 /docker/4f1c /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"/sys/fs/cgroup/memory.max", "805306368\n"}},
         768 * kMiB},
        {"v2, a figure that is no number", kV2Service, kV2Mounts,
         {{"/sys/fs/cgroup/system.slice/reader.service/memory.max", "lots\n"}},
         0},
        {"v1, the memory hierarchy's limit", kV1Groups, kV1Mounts,
         {{"/sys/fs/cgroup/memory/docker/4f1c/memory.limit_in_bytes", "1073741824\n"},
          {"/sys/fs/cgroup/memory/docker/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         1024 * kMiB},
        {"v1, no limit (a page count near 2^63)", kV1Groups, kV1Mounts,
         {{"/sys/fs/cgroup/memory/docker/4f1c/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         0},
        {"v1 and v2 both limited: the lower", kV1Groups, kV1Mounts,
         {{"/sys/fs/cgroup/memory/docker/4f1c/memory.limit_in_bytes", "1073741824\n"},
          {"/sys/fs/cgroup/unified/memory.max", "536870912\n"}},
         512 * kMiB},
        // A part of the hierarchy (another group's folder) bound elsewhere, listed before the
        // hierarchy's own mount: the group's limit is read where its folder is.
        {"v2, another group's folder mounted first", kV2Service,
         "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
         "28 22 0:26 /other.slice /run/other rw - cgroup2 cgroup2 rw\n"
         "30 22 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"/run/other/memory.max", "134217728\n"},
          {"/sys/fs/cgroup/system.slice/reader.service/memory.max", "536870912\n"}},
         512 * kMiB},
        {"v1, another group's folder mounted first", kV1Groups,
         "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
         "33 22 0:32 /docker/9e2a /run/other rw - cgroup cgroup rw,memory\n"
         "35 22 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
         {{"/run/other/memory.limit_in_bytes", "134217728\n"},
          {"/sys/fs/cgroup/memory/docker/4f1c/memory.limit_in_bytes", "1073741824\n"}},
         1024 * kMiB},
        // The group's own folder bound elsewhere, listed before the hierarchy's root: the bind
        // shows no group above it, so the limit is read through the mount of the shortest root.
        {"v2, the group's own folder mounted first", kV2Service,
         "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
         "28 22 0:26 /system.slice/reader.service /run/reader rw - cgroup2 cgroup2 rw\n"
         "30 22 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"/run/reader/memory.max", "1073741824\n"},
          {"/sys/fs/cgroup/system.slice/reader.service/memory.max", "1073741824\n"},
          {"/sys/fs/cgroup/system.slice/memory.max", "268435456\n"}},
         256 * kMiB},
        {"v1, the group's own folder mounted first", kV1Groups,
         "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
         "33 22 0:32 /docker/4f1c /run/reader rw - cgroup cgroup rw,memory\n"
         "35 22 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
         {{"/run/reader/memory.limit_in_bytes", "1073741824\n"},
          {"/sys/fs/cgroup/memory/docker/4f1c/memory.limit_in_bytes", "1073741824\n"},
          {"/sys/fs/cgroup/memory/docker/memory.limit_in_bytes", "268435456\n"}},
         256 * kMiB},
        {"no control group files", "", "", {}, 0},
        {"groups but no mounts of them", kV2Service, "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n",
         {{"/sys/fs/cgroup/system.slice/reader.service/memory.max", "536870912\n"}},
         0},
    };
}

// Each case gets a fresh temporary folder standing in for "/", so neither the limits of the
// machine running the test nor files of an earlier case can affect the result.
TEST(HeapUse, TheControlGroupsMemoryLimitIsTheLowestOfItsGroupAndTheGroupsAbove) {
    for (const GroupFiles& c : GroupCases()) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDir root;
        const auto write = [&root](const std::string& path, const std::string& text) {
            // The strings are joined by plain concatenation because the path begins with a slash:
            // the path operator / would discard the root and point at the real /proc and /sys.
            const std::filesystem::path file = root.Path().string() + path;
            std::filesystem::create_directories(file.parent_path());
            testsupport::WriteAll(file.string(), text);
        };
        // An empty text means that the file is not created at all, which is different from a file
        // without content.
        if (*c.cgroup) write("/proc/self/cgroup", c.cgroup);
        if (*c.mountinfo) write("/proc/self/mountinfo", c.mountinfo);
        // Limit files are written even where no mount leads to them, so the last case shows that a
        // limit is found through the mounts and not at a fixed place.
        for (const auto& [path, text] : c.limits) write(path, text);
        EXPECT_EQ(platform::ControlGroupMemoryLimit(root.Path().string()), c.limit);
    }
}

}  // namespace
