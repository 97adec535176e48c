// Clusters compressed on worker threads ahead of their store: the file holds the same bytes as
// when each cluster is compressed as it is stored, a worker's failure reaches the caller, and a
// store that fails leaves the file at its last flush.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "common/containers/container_compress.h"
#include "common/containers/container_pack_ahead.h"
#include "container_test_util.h"
#include "platform/allocation_watch.h"

namespace {

using namespace container_test;
namespace site = container_site;

// The threads that compressed since the last clear: a parallel run must have used a worker.
std::mutex g_packMutex;
std::set<std::thread::id> g_packThreads;

void ClearPackThreads() {
    std::lock_guard lock(g_packMutex);
    g_packThreads.clear();
}

bool AWorkerPacked() {
    std::lock_guard lock(g_packMutex);
    return std::any_of(g_packThreads.begin(), g_packThreads.end(),
                       [](std::thread::id id) { return id != std::this_thread::get_id(); });
}

// Clusters whose bytes begin with this mark cannot be compressed.
constexpr uint8_t kFailMark = 0xEE;
std::atomic<bool> g_markedEntered{false};

uint32_t WatchedPack(const uint8_t* src, uint32_t n, int level, uint8_t* dst, uint32_t capacity, int failSite) {
    {
        std::lock_guard lock(g_packMutex);
        g_packThreads.insert(std::this_thread::get_id());
    }
    if (n > 0 && src[0] == kFailMark) {
        g_markedEntered = true;
        throw QivContainerError(failSite);
    }
    return ContainerCompress(src, n, level, dst, capacity, failSite);
}

// Salts in sealing order, the same for every run.
void CountedSalt(void* userData, uint8_t* out) {
    uint32_t& n = *static_cast<uint32_t*>(userData);
    PutLE32(out, ++n);
    PutLE32(out + 4, 0x5A175A17u);
}

void Overwrite(QivContainer& c, std::u16string_view name, int64_t at, const Bytes& data,
               QivContainerSecurity* security = nullptr) {
    QivContainerOpenedFile* f = c.OpenFile(security, W(name), QivWideString());
    f->Write(data.data(), int64_t(data.size()), at);
    c.ReleaseOpenedFile(f);
}

// Writes in pieces, so that the cache trims while the entry grows.
void PutInPieces(QivContainer& c, std::u16string_view name, const Bytes& data, int level,
                 QivContainerSecurity* security = nullptr) {
    QivContainerOpenedFile* f = c.CreateFile(level, W(name), QivWideString(), security);
    constexpr size_t kPiece = 65536;
    for (size_t at = 0; at < data.size(); at += kPiece)
        f->Write(data.data() + at, int64_t(std::min(kPiece, data.size() - at)), int64_t(at));
    c.ReleaseOpenedFile(f);
}

struct StoreCase {
    const char* name;
    int level;
    int64_t cache;
    void (*write)(QivContainer& c, QivContainerSecurity* security);
};

const StoreCase kStoreCases[] = {
    // Stored as the cache trims, cluster after cluster, while the entry is written.
    {"trimmed while written", 1, 1 << 20,
     [](QivContainer& c, QivContainerSecurity*) { PutInPieces(c, u"Text", TextBytes(3'000'000, 1), 1); }},
    // Everything stays cached until the flush stores it, two entries of different levels.
    {"stored by the flush", 2, 64 << 20,
     [](QivContainer& c, QivContainerSecurity*) {
         QivContainerOpenedFile* a = c.CreateFile(2, W(u"A"), QivWideString(), nullptr);
         QivContainerOpenedFile* b = c.CreateFile(1, W(u"B"), QivWideString(), nullptr);
         const Bytes text = TextBytes(2'000'000, 2);
         a->Write(text.data(), int64_t(text.size()), 0);
         b->Write(text.data(), 1'500'000, 0);
         c.ContainerFlush();
         c.ReleaseOpenedFile(a);
         c.ReleaseOpenedFile(b);
     }},
    // Clusters written again after they were handed to a worker: near the cache's oldest end,
    // in the middle, and the first cluster loaded back from the disk.
    {"written again after being offered", 1, 1 << 20,
     [](QivContainer& c, QivContainerSecurity*) {
         QivContainerOpenedFile* f = c.CreateFile(1, W(u"Text"), QivWideString(), nullptr);
         const Bytes text = TextBytes(2'500'000, 3);
         for (size_t at = 0; at < text.size(); at += 50'000) {
             f->Write(text.data() + at, 50'000, int64_t(at));
             if (at >= 1'500'000)  // into a cluster about ten back
                 f->Write(RandomBytes(300, uint32_t(at)).data(), 300, int64_t(at - 1'000'000));
         }
         f->Write(RandomBytes(1000, 9).data(), 1000, 10);
         c.ReleaseOpenedFile(f);
         Overwrite(c, u"Text", 2'450'000, TextBytes(120'000, 4));
     }},
    // Salts and enciphering follow the compression in the order of the stores.
    {"enciphered", 1, 1 << 20,
     [](QivContainer& c, QivContainerSecurity* security) {
         PutInPieces(c, u"Secret", TextBytes(2'000'000, 5), 1, security);
         Put(c, u"Noise", RandomBytes(400'000, 6), 1);  // does not compress: stored raw
     }},
    // The largest clusters, on the way out of the cache and at the close.
    {"level 9", 9, 2 << 20,
     [](QivContainer& c, QivContainerSecurity*) { PutInPieces(c, u"Text", TextBytes(5'000'000, 7), 9); }},
};

Bytes StoredBytes(const StoreCase& k, int workers, const TempDir& dir) {
    const std::string path = dir / (std::to_string(workers) + ".ibk");
    {
        QivContainer c;
        uint32_t salts = 0;
        c.SetSaltSource(CountedSalt, &salts);
        c.SetPackFunction(WatchedPack);
        c.SetPackWorkers(workers);
        CreateAt(c, path, k.level, nullptr, k.cache);
        QivContainerSecurity* security = c.CreateSecurity(kKey, int(sizeof kKey), 64);
        k.write(c, security);
        c.Close();
    }
    return ReadAll(path);
}

TEST(PackAheadStore, WorkersWriteTheBytesOfCompressionAtTheStore) {
    for (const StoreCase& k : kStoreCases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const Bytes serial = StoredBytes(k, 0, dir);
        ClearPackThreads();
        const Bytes parallel = StoredBytes(k, 3, dir);
        EXPECT_TRUE(AWorkerPacked()) << "no cluster was compressed on a worker";
        ASSERT_EQ(parallel.size(), serial.size());
        EXPECT_TRUE(parallel == serial) << "the stored bytes differ";
    }
}

// With or without workers, a cluster that cannot be compressed fails the store with the
// compression's error, and the file on the disk opens at the last flush.
TEST(PackAheadStore, AFailedCompressionFailsTheStoreAndTheFileKeepsItsLastFlush) {
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        TempDir dir;
        const std::string path = dir / "f.ibk";
        const Bytes kept = TextBytes(300'000, 1);
        Bytes big = TextBytes(3'000'000, 2);
        big[2'000'000] = kFailMark;  // the first byte of cluster 20
        {
            QivContainer c;
            c.SetPackFunction(WatchedPack);
            c.SetPackWorkers(workers);
            CreateAt(c, path, 1, nullptr, 64 << 20);
            Put(c, u"Kept", kept, 1);
            c.ContainerFlush();
            EXPECT_EQ(SiteOf([&] { Put(c, u"Big", big, 1); }), site::kClusterCompress);
            std::filesystem::copy_file(path, dir / "copy.ibk");
            EXPECT_EQ(SiteOf([&] { c.ContainerFlush(); }), site::kClusterCompress) << "the failure was lost";
        }
        for (const char* name : {"copy.ibk", "f.ibk"}) {
            SCOPED_TRACE(name);
            QivContainer c;
            OpenAt(c, dir / name);
            EXPECT_TRUE(Get(c, u"Kept") == kept);
            EXPECT_FALSE(c.FileExists(W(u"Big"), QivWideString()));
        }
    }
}

// Offers bytes that fail and waits until a worker has started on them.
void OfferMarkedAndWait(ContainerPackAhead& ahead, const void* key, const Bytes& bytes) {
    g_markedEntered = false;
    ahead.Offer(key, bytes.data(), uint32_t(bytes.size()), 1);
    ASSERT_TRUE(ahead.Holds(key));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!g_markedEntered && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(g_markedEntered) << "no worker started the job";
}

TEST(PackAhead, AWorkersFailureIsRaisedWhenItsResultIsTaken) {
    ContainerPackAhead ahead(2, 4, WatchedPack, site::kClusterCompress);
    Bytes marked = TextBytes(100'000, 1);
    marked[0] = kFailMark;
    int key = 0;
    OfferMarkedAndWait(ahead, &key, marked);
    EXPECT_EQ(SiteOf([&] { ahead.Take(&key, marked.data(), uint32_t(marked.size()), 1); }), site::kClusterCompress);
    EXPECT_FALSE(ahead.Holds(&key));
}

// Compression that needs a scratch buffer of 8 MiB, and says when a worker has started it.
struct ScratchPack {
    static inline std::atomic<bool> entered{false};

    static uint32_t Pack(const uint8_t* src, uint32_t n, int level, uint8_t* dst, uint32_t capacity, int failSite) {
        entered = true;
        const std::vector<uint8_t> scratch(size_t(8) << 20);
        return ContainerCompress(src, n, level, dst, capacity, failSite);
    }
};

struct OverCeiling : std::bad_alloc {};

// The compression a worker does for a thread whose allocations are watched (a book being
// written) counts towards that thread's watch: its allocation past the room the watch's last look
// left is refused, and the refusal is raised where the result is taken.
TEST(PackAhead, AWorkersAllocationsCountTowardsTheOfferingThreadsWatch) {
    platform::AllocationWatch watch([](void*, int64_t) {}, [](void*) { throw OverCeiling(); }, nullptr);
    const Bytes bytes = TextBytes(100'000, 1);
    int key = 0;
    ContainerPackAhead ahead(1, 2, ScratchPack::Pack, site::kClusterCompress);
    const auto offerAndWait = [&] {
        ScratchPack::entered = false;
        ahead.Offer(&key, bytes.data(), uint32_t(bytes.size()), 1);
        ASSERT_TRUE(ahead.Holds(&key));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ScratchPack::entered && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ScratchPack::entered) << "no worker started the job";
    };
    watch.Start(int64_t(4) << 20, int64_t(4) << 20);
    offerAndWait();
    EXPECT_THROW(ahead.Take(&key, bytes.data(), uint32_t(bytes.size()), 1), OverCeiling);
    EXPECT_TRUE(watch.Refused());
    watch.Stop();
    offerAndWait();
    EXPECT_TRUE(ahead.Take(&key, bytes.data(), uint32_t(bytes.size()), 1).has_value()) << "no watch, no refusal";
}

// The failure belongs to bytes that are no longer the cluster's: they are compressed again.
TEST(PackAhead, ResultsOfBytesWrittenSinceAreNotUsed) {
    ContainerPackAhead ahead(2, 4, WatchedPack, site::kClusterCompress);
    Bytes marked = TextBytes(100'000, 1);
    marked[0] = kFailMark;
    int key = 0;
    OfferMarkedAndWait(ahead, &key, marked);
    Bytes now = marked;
    now[0] = 'x';
    EXPECT_FALSE(ahead.Take(&key, now.data(), uint32_t(now.size()), 1).has_value());
    OfferMarkedAndWait(ahead, &key, marked);
    EXPECT_FALSE(ahead.Take(&key, marked.data(), uint32_t(marked.size()), 2).has_value()) << "another level";
    EXPECT_FALSE(ahead.Holds(&key));
}

// Compression that holds the first job it gets on a worker until the test lets it go, and notes
// which thread compressed which bytes.
struct HeldWorker {
    static inline std::atomic<bool> holding{false};
    static inline std::atomic<bool> released{false};
    static inline std::mutex mutex;
    static inline std::map<uint8_t, std::thread::id> packedBy;  // by the job's first byte

    static uint32_t Pack(const uint8_t* src, uint32_t n, int level, uint8_t* dst, uint32_t capacity, int failSite) {
        if (!holding.exchange(true)) {
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        {
            std::lock_guard lock(mutex);
            packedBy[src[0]] = std::this_thread::get_id();
        }
        return ContainerCompress(src, n, level, dst, capacity, failSite);
    }
};

Bytes Compressed(const Bytes& bytes, int level) {
    Bytes out(ContainerPackCapacity(uint32_t(bytes.size()), 0));
    out.resize(ContainerCompress(bytes.data(), uint32_t(bytes.size()), level, out.data(), uint32_t(out.size()), 0));
    return out;
}

// A store that waits for a busy worker compresses the jobs no worker has started itself, and
// ticks while it waits, so that its window answers; the results are the compression of each.
TEST(PackAhead, AWaitingStoreCompressesWaitingJobsAndTicks) {
    HeldWorker::holding = false;
    HeldWorker::released = false;
    HeldWorker::packedBy.clear();
    ContainerPackAhead ahead(1, 4, HeldWorker::Pack, site::kClusterCompress);
    std::vector<Bytes> jobs;
    for (uint8_t first : {'a', 'b', 'c'}) {
        jobs.push_back(TextBytes(200'000, first));
        jobs.back()[0] = first;
    }
    ahead.Offer(&jobs[0], jobs[0].data(), uint32_t(jobs[0].size()), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!HeldWorker::holding && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(HeldWorker::holding) << "the worker did not start";
    for (size_t i = 1; i < jobs.size(); ++i)
        ahead.Offer(&jobs[i], jobs[i].data(), uint32_t(jobs[i].size()), 1);

    int ticks = 0;
    const auto tick = [](void* count) {
        if (++*static_cast<int*>(count) == 3)
            HeldWorker::released = true;  // the worker goes on after some ticks
    };
    const std::optional<std::vector<uint8_t>> first = ahead.Take(&jobs[0], jobs[0].data(), uint32_t(jobs[0].size()), 1, {tick, &ticks});
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first == Compressed(jobs[0], 1));
    EXPECT_GE(ticks, 3);
    for (size_t i = 1; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HeldWorker::packedBy[jobs[i][0]], std::this_thread::get_id()) << "not compressed while waiting";
        const std::optional<std::vector<uint8_t>> result = ahead.Take(&jobs[i], jobs[i].data(), uint32_t(jobs[i].size()), 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(*result == Compressed(jobs[i], 1));
    }
    EXPECT_NE(HeldWorker::packedBy[jobs[0][0]], std::this_thread::get_id());
}

// The container's store tick follows every cluster it stores: a flush of many clusters calls it
// as often, with or without workers.
TEST(PackAheadStore, TheStoreTickFollowsEveryStoredCluster) {
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        TempDir dir;
        QivContainer c;
        c.SetPackWorkers(workers);
        CreateAt(c, dir / "f.ibk", 1, nullptr, 64 << 20);
        int ticks = 0;
        c.SetStoreTick([](void* count) { ++*static_cast<int*>(count); }, &ticks);
        QivContainerOpenedFile* f = c.CreateFile(1, W(u"Text"), QivWideString(), nullptr);
        const Bytes text = TextBytes(2'500'000, 1);  // 25 clusters of 100,000 bytes, all cached
        f->Write(text.data(), int64_t(text.size()), 0);
        EXPECT_EQ(ticks, 0);
        c.ContainerFlush();
        EXPECT_GE(ticks, 25);
        c.ReleaseOpenedFile(f);
        c.SetStoreTick(nullptr, nullptr);
        c.Close();
    }
}

TEST(PackAhead, GoodResultsAreTheCompressionOfTheBytes) {
    ContainerPackAhead ahead(2, 4, ContainerCompress, site::kClusterCompress);
    const Bytes text = TextBytes(300'000, 2), noise = RandomBytes(100'000, 3);
    int keys[2];
    ahead.Offer(&keys[0], text.data(), uint32_t(text.size()), 3);
    ahead.Offer(&keys[1], noise.data(), uint32_t(noise.size()), 1);
    // A job not yet started gives nothing: the caller compresses; either way the bytes agree.
    const auto taken = [&](int* key, const Bytes& bytes, int level) {
        Bytes out(ContainerPackCapacity(uint32_t(bytes.size()), 0));
        if (std::optional<std::vector<uint8_t>> r = ahead.Take(key, bytes.data(), uint32_t(bytes.size()), level))
            return *r;
        out.resize(ContainerCompress(bytes.data(), uint32_t(bytes.size()), level, out.data(), uint32_t(out.size()), 0));
        return out;
    };
    Bytes expected(ContainerPackCapacity(300'000, 0));
    expected.resize(ContainerCompress(text.data(), 300'000, 3, expected.data(), uint32_t(expected.size()), 0));
    EXPECT_TRUE(taken(&keys[0], text, 3) == expected);
    EXPECT_TRUE(taken(&keys[1], noise, 1).empty()) << "noise is stored raw";
}

}  // namespace
