// What the crash-safe flush costs in disk space and in bytes written, on two workloads:
//
// - mixed: 20 files, each through 15 sessions of open, 10 random changes (replace, append,
//   overwrite; text and random bytes; levels 0 to 9; a cache small enough to evict) and close,
//   with a flush after every fourth change;
// - append: a file of 2 MB of text and 30 small entries, its text grown in 20 steps of 30000 bytes per session, each step released
//   (so its cluster is stored at once), over 10 sessions.
//
// Counters: file_MB and live_MB, the size of the files and their live bytes (data start, every
// cluster's stored bytes, directory and trailer); growth_pct, how much larger each file is than its live bytes, as mean, smallest and largest over the files;
// written_MB, the bytes the process handed to write() during the workload; written_per_live,
// those bytes over the live bytes of the final files; syncs, how often a file was put on the
// disk. The times include waiting for those syncs (and the file layer's recorder counting them).
//
//   build/release/bench/bench_container_growth_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/containers/container.h"
#include "common/base/little_endian.h"
#include "platform/native_path.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kCheck = 8;
constexpr int64_t kStart = 16;
constexpr int64_t kCache = 250000;
constexpr QivExtended kSeed{0xb17217f7d1cf79acULL, 0x3FFE};

// Counts the syncs of the file layer while it lives.
class SyncCounter {
public:
    SyncCounter() { platform::SetFileOperationRecorder(&Count, this); }
    ~SyncCounter() { platform::SetFileOperationRecorder(nullptr, nullptr); }
    int64_t syncs = 0;

private:
    static void Count(void* self, const platform::FileOperation& op) {
        if (op.kind == platform::FileOperation::Kind::kSync)
            ++static_cast<SyncCounter*>(self)->syncs;
    }
};

// Bytes this process has handed to write() so far.
int64_t WrittenSoFar() {
    std::ifstream in("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (in >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

QivWideString PathOf(const std::string& native) { return QivWideString(platform::FromNativePath(native)); }

Bytes TextBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "reader ", "of ", "books ", "turns ", "a ", "page ", "and ",
                                  "light ", "falls ", "on ", "words, ", "slowly. ", "Night ", "river "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % 15];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

void Create(QivContainer& c, const std::string& path) {
    const platform::FileHandle h = platform::CreateFileTruncating(path);
    const Bytes head(kStart, 0xA5);
    platform::WriteFile(h, head.data(), kStart);
    c.Create(kCache, h, nullptr, 1, kStart, kCheck, kSeed, PathOf(path));
}

void Open(QivContainer& c, const std::string& path) {
    c.ContainerOpen(kCache, platform::OpenFileExisting(path, true), nullptr, kCheck, kSeed, PathOf(path));
}

void Write(QivContainer& c, std::u16string_view name, const Bytes& data, int64_t at, int newLevel = -1) {
    QivContainerOpenedFile* f = newLevel >= 0 ? c.CreateFile(newLevel, QivWideString(name), QivWideString(), nullptr)
                                              : c.OpenFile(nullptr, QivWideString(name), QivWideString());
    if (!data.empty())
        f->Write(data.data(), int64_t(data.size()), at < 0 ? f->Size() : at);
    c.ReleaseOpenedFile(f);
}

// Data start, every cluster's stored bytes, directory and trailer.
int64_t LiveBytes(const std::string& path) {
    QivContainer c;
    Open(c, path);
    int64_t live = kStart;
    for (QivContainerFile* e : c.Entries())
        for (QivContainerFileCluster* k = e->firstCluster; k; k = k->next)
            live += k->storedSize;
    const int64_t fileSize = int64_t(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    uint8_t trailer[20 + kCheck];
    in.seekg(fileSize - int64_t(sizeof trailer));
    in.read(reinterpret_cast<char*>(trailer), sizeof trailer);
    return live + GetLE32(trailer + 4) + int64_t(sizeof trailer);
}

void MixedSessions(const std::string& path, uint32_t seed) {
    std::mt19937 rng(seed);
    std::map<std::u16string, int64_t> sizes;
    {
        QivContainer c;
        Create(c, path);
        c.Close();
    }
    for (int session = 0; session < 15; ++session) {
        QivContainer c;
        Open(c, path);
        for (int op = 0; op < 10; ++op) {
            const std::u16string name = u"e" + std::u16string(1, char16_t(u'A' + rng() % 5));
            const size_t n = rng() % 5 == 0 ? 1 + rng() % 150000 : 1 + rng() % 4000;
            const Bytes data = rng() % 2 ? TextBytes(n, rng()) : RandomBytes(n, rng());
            const int kind = int(rng() % 3);
            int64_t& size = sizes[name];
            if (kind == 0 || size == 0) {
                Write(c, name, data, 0, int(rng() % 3) * 4 + int(rng() % 2));
                size = int64_t(n);
            } else if (kind == 1) {
                Write(c, name, data, -1);
                size += int64_t(n);
            } else {
                const int64_t at = int64_t(rng() % uint64_t(size));
                const Bytes part(data.begin(), data.begin() + std::min<int64_t>(int64_t(n), size - at));
                Write(c, name, part, at);
            }
            if (op % 4 == 3)
                c.ContainerFlush();
        }
        c.Close();
    }
}

void Appends(const std::string& path) {
    {
        QivContainer c;
        Create(c, path);
        Write(c, u"Text", TextBytes(2000000, 1), 0, 1);
        for (int i = 0; i < 30; ++i)
            Write(c, u"Note" + std::u16string(1, char16_t(u'A' + i)), RandomBytes(500, uint32_t(i)), 0, 0);
        c.Close();
    }
    for (int session = 0; session < 10; ++session) {
        QivContainer c;
        Open(c, path);
        for (int step = 0; step < 20; ++step)
            Write(c, u"Text", TextBytes(30000, uint32_t(100 * session + step)), -1);
        c.Close();
    }
}

std::string Scratch(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "qiv_container_growth";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void Report(benchmark::State& state, const std::vector<std::string>& files, int64_t written, int64_t syncs) {
    double sum = 0, least = 1e9, most = 0;
    int64_t live = 0, size = 0;
    for (const std::string& f : files) {
        const int64_t l = LiveBytes(f);
        const double growth = 100.0 * (double(std::filesystem::file_size(f)) / double(l) - 1.0);
        sum += growth;
        least = std::min(least, growth);
        most = std::max(most, growth);
        live += l;
        size += int64_t(std::filesystem::file_size(f));
    }
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["live_MB"] = double(live) / 1e6;
    state.counters["growth_pct"] = sum / double(files.size());
    state.counters["growth_min_pct"] = least;
    state.counters["growth_max_pct"] = most;
    state.counters["written_MB"] = double(written) / 1e6;
    state.counters["written_per_live"] = double(written) / double(live);
    state.counters["syncs"] = double(syncs);
}

void BM_MixedGrowth(benchmark::State& state) {
    std::vector<std::string> files;
    int64_t written = 0;
    SyncCounter counter;
    for (auto _ : state) {
        files.clear();
        const int64_t before = WrittenSoFar();
        for (uint32_t f = 0; f < 20; ++f) {
            files.push_back(Scratch("mixed" + std::to_string(f) + ".ibk"));
            MixedSessions(files.back(), 1000 + f);
        }
        written = WrittenSoFar() - before;
    }
    Report(state, files, written, counter.syncs);
}
BENCHMARK(BM_MixedGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AppendGrowth(benchmark::State& state) {
    const std::string file = Scratch("append.ibk");
    int64_t written = 0;
    SyncCounter counter;
    for (auto _ : state) {
        const int64_t before = WrittenSoFar();
        Appends(file);
        written = WrittenSoFar() - before;
    }
    Report(state, {file}, written, counter.syncs);
}
BENCHMARK(BM_AppendGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
