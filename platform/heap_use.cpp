#include "platform/heap_use.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

namespace {

// A limit this high is none: cgroup v1 writes "no limit" as a page count near 2^63.
constexpr int64_t kNoLimit = int64_t(1) << 60;

// The text of a small file; empty when it cannot be read.
std::string SmallFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        const size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 1;
    }
}

// A limit file's figure; 0 for "max", for a figure of kNoLimit or more, and for no figure.
int64_t LimitFigure(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    uint64_t figure = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), figure);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || figure >= uint64_t(kNoLimit))
        return 0;
    return int64_t(figure);
}

// A path field of mountinfo, its octal escapes ("\040" for a blank) undone.
std::string Unescaped(std::string_view field) {
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i > 3) {
            path += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// A hierarchy's mount: the folder of the hierarchy it shows, and where it is mounted.
struct GroupMount {
    std::string root;
    std::string point;
};

// True when the group lies at or below the mount's root, so that the mount shows its folder.
bool MountHolds(const GroupMount& mount, const std::string& group) {
    return mount.root == "/" || (group.starts_with(mount.root) &&
                                 (group.size() == mount.root.size() || group[mount.root.size()] == '/'));
}

// The mount of the cgroup v2 hierarchy, or (v1) of the hierarchy that has the memory controller,
// whose root holds the group: a hierarchy may be mounted more than once, a part of it bound
// elsewhere, and another group's folder is not the group's. Of several, the one of the shortest
// root; with none, the first.
std::optional<GroupMount> FindGroupMount(std::string_view mountinfo, bool v1, const std::string& group) {
    std::optional<GroupMount> holding, first;
    for (std::string_view line : Split(mountinfo, '\n')) {
        // ID, parent, device, root, mount point, options, optional fields, "-", type, source,
        // super options.
        const std::vector<std::string_view> fields = Split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
        const std::string_view type = dash[1];
        const std::vector<std::string_view> options = Split(dash[3], ',');
        const bool found = v1 ? type == "cgroup" && std::find(options.begin(), options.end(), "memory") != options.end()
                              : type == "cgroup2";
        if (!found) continue;
        GroupMount mount{Unescaped(fields[3]), Unescaped(fields[4])};
        // Of the mounts that hold the group, the one with the shortest root reaches the most
        // groups above it: a bind of the group's own folder would hide a parent's lower limit.
        if (MountHolds(mount, group)) {
            if (!holding || mount.root.size() < holding->root.size()) holding = std::move(mount);
        } else if (!first) {
            first = std::move(mount);
        }
    }
    return holding ? holding : first;
}

// The process's group in /proc/self/cgroup: the v2 line ("0::/path"), or (v1) the line whose
// controllers include memory.
std::optional<std::string> FindGroup(std::string_view cgroups, bool v1) {
    for (std::string_view line : Split(cgroups, '\n')) {
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::vector<std::string_view> controllers = Split(line.substr(first + 1, second - first - 1), ',');
        const bool found = v1 ? std::find(controllers.begin(), controllers.end(), "memory") != controllers.end()
                              : line.substr(0, first) == "0" && second == first + 1;
        if (found) return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

// The lowest limit in the file of that name, from the group's folder up to its mount's.
int64_t LowestLimit(const std::string& root, std::string_view cgroups, std::string_view mountinfo, bool v1,
                    const char* file) {
    const std::optional<std::string> group = FindGroup(cgroups, v1);
    if (!group) return 0;
    const std::optional<GroupMount> mount = FindGroupMount(mountinfo, v1, *group);
    if (!mount) return 0;
    // The group's path below the mount's root; a group outside it is the mount's own folder.
    std::string below;
    if (mount->root == "/")
        below = *group;
    else if (MountHolds(*mount, *group))
        below = group->substr(mount->root.size());
    const std::string top = root + mount->point;
    std::string folder = top + below;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    int64_t lowest = 0;
    for (;;) {
        const int64_t limit = LimitFigure(SmallFileText(folder + "/" + file));
        if (limit > 0 && (lowest == 0 || limit < lowest)) lowest = limit;
        const size_t slash = folder.rfind('/');
        if (folder.size() <= top.size() || slash == std::string::npos) return lowest;
        folder.erase(slash);
    }
}

}  // namespace

int64_t ControlGroupMemoryLimit(const std::string& root) {
    const std::string cgroups = SmallFileText(root + "/proc/self/cgroup");
    const std::string mountinfo = SmallFileText(root + "/proc/self/mountinfo");
    const int64_t v2 = LowestLimit(root, cgroups, mountinfo, false, "memory.max");
    const int64_t v1 = LowestLimit(root, cgroups, mountinfo, true, "memory.limit_in_bytes");
    return v1 > 0 && (v2 == 0 || v1 < v2) ? v1 : v2;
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
