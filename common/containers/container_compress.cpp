#include "common/containers/container_compress.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "common/containers/container_error.h"
#include "platform/allocation_watch.h"

namespace {
constexpr int kVerbosity = 0;
constexpr int kWorkFactor = 30;
constexpr int kSmallMemory = 0;

// bzip2 asks for the same few large work areas (up to about 8 MB) for every cluster. Handing
// them back to the C library each time makes it return them to the system, and the page faults
// of the next cluster cost as much as the compression. The areas freed are kept and handed out
// again for a request of the same size. The cache is the process's, not a book's: its records
// are never refused, and bzip2 calls it from C, which no exception may cross (an area that
// cannot be recorded is not had, or not kept).
class WorkAreaCache {
public:
    void* Take(size_t size) noexcept {
        const platform::UnwatchedAllocations cache;
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < free_.size(); ++i) {
            if (free_[i].size == size) {
                const Area area = free_[i];
                if (!Record(handedOut_, area)) return nullptr;
                free_.erase(free_.begin() + long(i));
                return area.p;
            }
        }
        void* p = std::malloc(size);
        if (p != nullptr && !Record(handedOut_, {p, size})) {
            std::free(p);
            return nullptr;
        }
        return p;
    }
    void Give(void* p) noexcept {
        const platform::UnwatchedAllocations cache;
        std::lock_guard lock(mutex_);
        auto it = std::find_if(handedOut_.begin(), handedOut_.end(), [p](const Area& a) { return a.p == p; });
        if (it == handedOut_.end())
            return;
        const Area area = *it;
        handedOut_.erase(it);
        if (!Record(free_, area)) {
            std::free(area.p);
            return;
        }
        while (free_.size() > kKeep) {  // oldest first
            std::free(free_.front().p);
            free_.erase(free_.begin());
        }
    }

private:
    struct Area {
        void* p;
        size_t size;
    };
    // Three areas for each compression that may run at once: the pack workers' and the
    // calling thread's.
    static constexpr size_t kKeep = 3 * (kMaxPackWorkers + 1);
    static bool Record(std::vector<Area>& areas, const Area& area) noexcept {
        try {
            areas.push_back(area);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::mutex mutex_;
    std::vector<Area> handedOut_;  // areas handed out
    std::vector<Area> free_;   // areas kept for reuse
};

// Lives to the end of the process: containers may still be flushed while static objects are
// being destroyed.
WorkAreaCache& WorkAreas() {
    static auto* cache = new WorkAreaCache;
    return *cache;
}

void* TakeArea(void*, int items, int size) {
    return WorkAreas().Take(size_t(items) * size_t(size));
}

void GiveArea(void*, void* p) {
    WorkAreas().Give(p);
}

bz_stream NewStream(const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t capacity) {
    bz_stream strm{};
    strm.bzalloc = TakeArea;
    strm.bzfree = GiveArea;
    // bzip2 takes non-const pointers but only reads the source.
    strm.next_in = const_cast<char*>(reinterpret_cast<const char*>(src));
    strm.avail_in = n;
    strm.next_out = reinterpret_cast<char*>(dst);
    strm.avail_out = capacity;
    return strm;
}
}  // namespace

int ContainerBlockSize(uint32_t n, int level) {
    const uint64_t v = std::clamp<uint64_t>((uint64_t(n) + 99999) / 100000, 1, 9);
    return int(std::min<uint64_t>(uint64_t(level), v));
}

uint32_t ContainerPackCapacity(uint32_t n, int checkLength) {
    return n + n / 64 + uint32_t(checkLength) + 608;
}

uint32_t ContainerCompress(const uint8_t* src, uint32_t n, int level, uint8_t* dst, uint32_t dstCapacity,
                           int failSite) {
    if (level <= 0 || n == 0)
        return 0;
    // The buffer-to-buffer call of bzip2, over our work-area allocator.
    bz_stream strm = NewStream(src, n, dst, dstCapacity);
    if (BZ2_bzCompressInit(&strm, ContainerBlockSize(n, level), kVerbosity, kWorkFactor) != BZ_OK)
        throw QivContainerError(failSite);
    const int rc = BZ2_bzCompress(&strm, BZ_FINISH);
    const uint32_t destLen = dstCapacity - strm.avail_out;
    BZ2_bzCompressEnd(&strm);
    if (rc != BZ_STREAM_END)
        throw QivContainerError(failSite);
    return destLen < n ? destLen : 0;
}

bool ContainerDecompress(const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t capacity, uint32_t expected) {
    if (expected > capacity)
        return false;
    bz_stream strm = NewStream(src, n, dst, expected);
    if (BZ2_bzDecompressInit(&strm, kVerbosity, kSmallMemory) != BZ_OK)
        return false;
    const int rc = BZ2_bzDecompress(&strm);
    const uint32_t destLen = expected - strm.avail_out;
    BZ2_bzDecompressEnd(&strm);
    return rc == BZ_STREAM_END && destLen == expected;
}
