// ZIP inflate throughput of QivZIP beside Debian's `unzip -p` on the same archive (a member of
// 32 MiB of text-like data, deflated by `zip`). Bytes are the member's uncompressed size; both
// are timed in wall-clock time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/base/byte_buffer.h"
#include "common/containers/zip_reader.h"

namespace {

// Generation, the size check and both byte rates rest on this one number, so changing it keeps the
// two benchmarks comparable.
constexpr size_t kMemberSize = 32u << 20;

// The test archive on disk for as long as the object lives. When any step of the constructor
// fails, ok stays false and the benchmarks skip themselves instead of timing a missing file.
struct Archive {
    std::filesystem::path folder;
    std::filesystem::path zip;
    bool ok = false;

    Archive() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qivbench.XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the writable string; the real folder
        // name is known only after the call.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder = pattern;
        zip = folder / "member.zip";
        // The fixed seed gives the same text in every run, which keeps the compression ratio and
        // the timings comparable.
        std::mt19937 rng(7);
        static const char* words[] = {"the ", "reader ", "turns ", "a ", "page ", "of ", "chapter ", "seven\n"};
        std::string data;
        data.reserve(kMemberSize);
        while (data.size() < kMemberSize) {
            data += words[rng() % 8];
            if (rng() % 16 == 0)
                data += char('0' + rng() % 10);
        }
        // The last word or digit may overshoot the target, so the text is cut to the exact size
        // that the benchmarks expect.
        data.resize(kMemberSize);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // zip reads the file.
        std::ofstream(folder / "member.txt", std::ios::binary).write(data.data(), std::streamsize(data.size()));
        const std::string command = "cd '" + folder.string() + "' && zip -q member.zip member.txt";
        ok = std::system(command.c_str()) == 0;
    }
    ~Archive() {
        // With an error code, a failed removal is ignored rather than thrown out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Built at the first call and shared by both benchmarks. Each calls it before its timing loop, so
// making the archive is not measured.
Archive& TheArchive() {
    static Archive archive;
    return archive;
}

void BM_QivZipInflate(benchmark::State& state) {
    Archive& a = TheArchive();
    if (!a.ok) {
        state.SkipWithError("zip could not make the archive");
        return;
    }
    const QivWideString path(a.zip.u16string()), folder(a.folder.u16string());
    for (auto _ : state) {
        // The reader and the buffer are new in each iteration, so the time covers opening the
        // archive and growing the buffer as well as inflating.
        QivZIP zip;
        zip.Open(path, folder);
        QivMem buffer;
        zip.ExtractToBuffer(buffer);
        if (buffer.Size() != int64_t(kMemberSize))
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}
BENCHMARK(BM_QivZipInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipPipe(benchmark::State& state) {
    Archive& a = TheArchive();
    if (!a.ok) {
        state.SkipWithError("zip could not make the archive");
        return;
    }
    // The output is discarded, so no disk write is timed; starting the shell and unzip is part of
    // each iteration.
    const std::string command = "unzip -p '" + a.zip.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("unzip failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}
// The work runs in a child process, which this process's own CPU time would miss; real time counts
// it.
BENCHMARK(BM_UnzipPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
