// Container write and read speed at levels 0, 1 and 9, beside the same data through the bzip2
// tool. Each iteration times both; the counters give MB/s of each and ours divided by the
// tool's, by wall and by CPU time. The tool has no store-only mode: level 0 is set beside
// "bzip2 -1".
//
// The book rows do the same with a book file as the library writes and reads one (directory
// and text entries enciphered with the book file's own set-ups, 8 check bytes) on 8 MiB of
// real text: Debian's licence texts (/usr/share/common-licenses) repeated. BM_BookOpen times
// opening a small book file and making its text entries readable, as showing a book does.
//
// bzip2's work areas (about 1 MB at block size 1, 7.5 MB at 9) are kept between clusters by the
// container's compressor; without that, malloc handing them back to the system after every
// cluster cost up to half of the write time.
//
//   build/release/bench/bench_container_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/containers/container.h"
#include "common/files/format_constants.h"
#include "catalogue/book_file_keys.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"

namespace {

constexpr size_t kDataSize = 8 << 20;
constexpr int64_t kPiece = 64 << 10;
constexpr int kCheck = 8;
constexpr QivExtended kSeed{0xb17217f7d1cf79acULL, 0x3FFE};

// Text of words drawn with a Zipf-like skew from a vocabulary of made-up words: compresses
// about as well as prose.
const std::vector<uint8_t>& Corpus() {
    static const std::vector<uint8_t> data = [] {
        std::mt19937 rng(42);
        std::vector<std::string> words(5000);
        for (std::string& w : words) {
            const int n = 2 + int(rng() % 9);
            for (int i = 0; i < n; ++i)
                w.push_back(char('a' + rng() % 26));
        }
        std::vector<uint8_t> out;
        out.reserve(kDataSize + 32);
        std::uniform_real_distribution<double> u(0, 1);
        while (out.size() < kDataSize) {
            const size_t k = size_t(std::pow(u(rng), 3.0) * double(words.size()));
            out.insert(out.end(), words[k].begin(), words[k].end());
            const unsigned p = rng() % 20;
            out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
        }
        out.resize(kDataSize);
        return out;
    }();
    return data;
}

// The licence texts (regular files, by name) repeated to the data size; empty without them.
const std::vector<uint8_t>& RealText() {
    static const std::vector<uint8_t> data = [] {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator("/usr/share/common-licenses", error))
            if (item.is_regular_file() && !item.is_symlink())
                files.push_back(item.path());
        std::sort(files.begin(), files.end());
        std::vector<uint8_t> text;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            text.insert(text.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::vector<uint8_t> out;
        while (!text.empty() && out.size() < kDataSize)
            out.insert(out.end(), text.begin(), text.end());
        out.resize(std::min(out.size(), kDataSize));
        return out;
    }();
    return data;
}

std::string Scratch(const std::string& name) {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qiv-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder + "/" + name;
}

QivWideString PathOf(const std::string& native) { return QivWideString(platform::FromNativePath(native)); }

void WriteContainer(const std::string& path, int level, const std::vector<uint8_t>& data) {
    QivContainer c;
    c.Create(4 << 20, platform::CreateFileTruncating(path), nullptr, level, 0, kCheck, kSeed, PathOf(path));
    QivContainerOpenedFile* f = c.CreateFile(level, QivWideString(u"Text"), QivWideString(), nullptr);
    for (int64_t at = 0; at < int64_t(data.size()); at += kPiece)
        f->Write(data.data() + at, std::min<int64_t>(kPiece, int64_t(data.size()) - at), at);
    c.ReleaseOpenedFile(f);
    c.Close();
}

void ReadContainer(const std::string& path, std::vector<uint8_t>& out) {
    QivContainer c;
    c.ContainerOpen(4 << 20, platform::OpenFileExisting(path, true), nullptr, kCheck, kSeed, PathOf(path));
    QivContainerOpenedFile* f = c.OpenFile(nullptr, QivWideString(u"Text"), QivWideString());
    out.resize(size_t(f->Size()));
    for (int64_t at = 0; at < int64_t(out.size()); at += kPiece)
        f->Read(out.data() + at, std::min<int64_t>(kPiece, int64_t(out.size()) - at), at);
    c.ReleaseOpenedFile(f);
    c.Close();
}

// A book file: the signature, then a container whose directory and "Info" use the book security
// and whose "Text" uses the text security.
void WriteBook(const std::string& path, int level, const std::vector<uint8_t>& text) {
    const platform::FileHandle handle = platform::CreateFileTruncating(path);
    if (platform::WriteFile(handle, kBookFileSignature, kBookFileDataStart) != kBookFileDataStart)
        std::abort();
    QivContainer c;
    QivContainerSecurity* book = CreateBookSecurity(c);
    c.Create(4 << 20, handle, book, level, kBookFileDataStart, kBookFileCheckLength, kBookContainerCheckSeed,
             PathOf(path));
    QivContainerOpenedFile* info = c.CreateFile(0, QivWideString(u"Info"), QivWideString(), book);
    info->Write("info", 4, 0);
    c.ReleaseOpenedFile(info);
    QivContainerOpenedFile* f = c.CreateFile(level, QivWideString(u"Text"), QivWideString(), CreateTextSecurity(c));
    for (int64_t at = 0; at < int64_t(text.size()); at += kPiece)
        f->Write(text.data() + at, std::min<int64_t>(kPiece, int64_t(text.size()) - at), at);
    c.ReleaseOpenedFile(f);
    c.Close();
}

// Opens a book file as the library does; aborts when it opens as unavailable.
void OpenBook(QivLibraryFile& book) {
    book.OpenContainer();
    book.AddCloseNotify(nullptr, nullptr);
    if (!book.container || !book.textSecurity)
        std::abort();
}

void ReadBook(const std::string& path, std::vector<uint8_t>& out) {
    QivLibrary library;
    QivLibraryFile book(&library, nullptr, nullptr, "", PathOf(path));
    OpenBook(book);
    QivContainerOpenedFile* f = book.container->OpenFile(book.textSecurity, QivWideString(u"Text"), QivWideString());
    out.resize(size_t(f->Size()));
    for (int64_t at = 0; at < int64_t(out.size()); at += kPiece)
        f->Read(out.data() + at, std::min<int64_t>(kPiece, int64_t(out.size()) - at), at);
    book.container->ReleaseOpenedFile(f);
    book.CloseContainer();
}

// Started with posix_spawn, which does not copy this process's page tables as fork does.
void Tool(const std::string& args, const std::string& in, const std::string& out) {
    const std::string cmd = "bzip2 " + args + " < '" + in + "' > '" + out + "'";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(cmd.c_str()), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
}

// Wall time, the CPU time of this process and that of its finished children (the tool). On a
// shared machine the CPU times compare more steadily than the wall times.
struct Stamp {
    std::chrono::steady_clock::time_point wall;
    double cpu;
    double children;

    static Stamp Now() {
        timespec own{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
        rusage used{};
        getrusage(RUSAGE_CHILDREN, &used);
        auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {std::chrono::steady_clock::now(), double(own.tv_sec) + double(own.tv_nsec) / 1e9,
                seconds(used.ru_utime) + seconds(used.ru_stime)};
    }
};

double Between(const Stamp& a, const Stamp& b) { return std::chrono::duration<double>(b.wall - a.wall).count(); }

// Each iteration runs our side, then the tool; the manual time is ours. The counters give the
// MB/s of each and ours divided by the tool's ("ratio", from wall times; "cpu_ratio", from CPU
// times): above 1 ours is faster.
void TimeBoth(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& tool) {
    double oursWall = 0, toolWall = 0, oursCpu = 0, toolCpu = 0;
    for (auto _ : state) {
        const Stamp start = Stamp::Now();
        ours();
        const Stamp middle = Stamp::Now();
        tool();
        const Stamp end = Stamp::Now();
        oursWall += Between(start, middle);
        toolWall += Between(middle, end);
        oursCpu += middle.cpu - start.cpu;
        toolCpu += end.children - middle.children;
        state.SetIterationTime(Between(start, middle));
    }
    const double mb = double(kDataSize) / 1e6;
    state.counters["ours_MB/s"] = benchmark::Counter(mb * double(state.iterations()) / oursWall);
    state.counters["bzip2_MB/s"] = benchmark::Counter(mb * double(state.iterations()) / toolWall);
    state.counters["ratio"] = benchmark::Counter(toolWall / oursWall);
    state.counters["cpu_ratio"] = benchmark::Counter(toolCpu / oursCpu);
}

using WriteFn = void (*)(const std::string& path, int level, const std::vector<uint8_t>& data);
using ReadFn = void (*)(const std::string& path, std::vector<uint8_t>& out);

void SaveRaw(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void TimeWrite(benchmark::State& state, const std::vector<uint8_t>& data, WriteFn write) {
    if (data.empty())
        return state.SkipWithError("no text to write");
    const int level = int(state.range(0));
    const std::string raw = Scratch("corpus"), container = Scratch("write.ibk"), packed = Scratch("corpus.bz2");
    SaveRaw(raw, data);
    const std::string args = "-c -" + std::to_string(std::max(level, 1));
    TimeBoth(state, [&] { write(container, level, data); }, [&] { Tool(args, raw, packed); });
    state.counters["file_bytes"] = double(std::filesystem::file_size(container));
    state.counters["bzip2_bytes"] = double(std::filesystem::file_size(packed));
}

void TimeRead(benchmark::State& state, const std::vector<uint8_t>& data, WriteFn write, ReadFn read) {
    if (data.empty())
        return state.SkipWithError("no text to read");
    const int level = int(state.range(0));
    const std::string container = Scratch("read.ibk"), packed = Scratch("read.bz2"), raw = Scratch("read.raw");
    write(container, level, data);
    SaveRaw(Scratch("corpus"), data);
    Tool("-c -" + std::to_string(std::max(level, 1)), Scratch("corpus"), packed);
    std::vector<uint8_t> out;
    TimeBoth(state, [&] { read(container, out); }, [&] { Tool("-dc", packed, raw); });
    if (out != data)
        state.SkipWithError("read back differs");
}

void BM_Write(benchmark::State& state) { TimeWrite(state, Corpus(), WriteContainer); }
void BM_Read(benchmark::State& state) { TimeRead(state, Corpus(), WriteContainer, ReadContainer); }
void BM_BookWrite(benchmark::State& state) { TimeWrite(state, RealText(), WriteBook); }
void BM_BookRead(benchmark::State& state) { TimeRead(state, RealText(), WriteBook, ReadBook); }

// Time per open of a book file with 64 KiB of text: the container opened on the book security,
// the text security made, the container closed again.
void BM_BookOpen(benchmark::State& state) {
    const std::vector<uint8_t>& text = RealText();
    if (text.empty())
        return state.SkipWithError("no text for the book");
    const std::string path = Scratch("open.ibk");
    WriteBook(path, 1, std::vector<uint8_t>(text.begin(), text.begin() + std::min<size_t>(text.size(), kPiece)));
    QivLibrary library;
    QivLibraryFile book(&library, nullptr, nullptr, "", PathOf(path));
    for (auto _ : state) {
        OpenBook(book);
        book.CloseContainer();
    }
}

}  // namespace

BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Arg(9)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Arg(9)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookWrite)->Arg(1)->Arg(9)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookRead)->Arg(1)->Arg(9)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookOpen)->Unit(benchmark::kMicrosecond);
