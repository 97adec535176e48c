#include "common/files/cached_file.h"
#include "common/files/format_constants.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A sealed file of the given size in a temporary folder, removed at the end of the run.
class SealedFile {
public:
    explicit SealedFile(int size) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qiv-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        path_ = folder_ + "/sealed.bin";
        std::vector<uint8_t> data(static_cast<size_t>(size));
        std::mt19937 rng(1);
        for (auto& v : data)
            v = uint8_t(rng());
        QivFile f;
        f.Attach(platform::CreateFileTruncating(path_), 16, 3);
        f.Write(data.data(), size, 0);
        f.WriteDigest(16, 1, kOptionFileSeed, 0, size);
        f.Close();
    }
    ~SealedFile() { std::filesystem::remove_all(folder_); }
    const std::string& Path() const { return path_; }

private:
    std::string folder_, path_;
};

// Checking the seal of a file read through the cache (64 KiB clusters, 3 of them).
void BM_VerifyDigestOfFile(benchmark::State& state) {
    int size = int(state.range(0));
    SealedFile sealed(size);
    for (auto _ : state) {
        QivFile f;
        f.Attach(platform::OpenFileExisting(sealed.Path(), false), 16, 3);
        int result = f.VerifyDigest(16, 1, kOptionFileSeed, 0, size);
        if (result != 0)
            state.SkipWithError("seal did not verify");
        f.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_VerifyDigestOfFile)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// Byte-by-byte sequential reading: one cluster comparison per byte.
void BM_ReadByteAtSequential(benchmark::State& state) {
    int size = 4 << 20;
    SealedFile sealed(size);
    QivFile f;
    f.Attach(platform::OpenFileExisting(sealed.Path(), false), 16, 3);
    for (auto _ : state) {
        unsigned sum = 0;
        for (int64_t p = 0; p < size; ++p)
            sum += unsigned(f.ReadByteAt(p));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_ReadByteAtSequential)->Unit(benchmark::kMillisecond);

// Opening a small file and reading its head and tail, as the ZIP reader (1 MiB clusters, 3),
// the old book reader (1 MiB, 5) and "Global.cfg" (4 MiB, 3) do on every open: the cost of the
// cache itself beside the few bytes read.
void BM_OpenSmallFile(benchmark::State& state) {
    constexpr int kSize = 4096;
    SealedFile sealed(kSize - 16);
    const int exponent = int(state.range(0));
    const int count = int(state.range(1));
    for (auto _ : state) {
        QivFile f;
        f.Attach(platform::OpenFileExisting(sealed.Path(), false), exponent, count);
        uint8_t head[512], tail[64];
        f.Read(head, sizeof head, 0);
        f.Read(tail, sizeof tail, kSize - int(sizeof tail));
        benchmark::DoNotOptimize(head[0] + tail[0]);
        f.Close();
    }
}
BENCHMARK(BM_OpenSmallFile)->Args({20, 3})->Args({20, 5})->Args({22, 3})->Unit(benchmark::kMicrosecond);

}  // namespace
