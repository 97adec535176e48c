// Extraction by the archive readers of a 20 MB prose text, beside Debian's own tools on the same
// archive: QivArj (-m1 and -m4 archives made by `arj`) beside `arj e`, QivLZH (a level-0 -lh5-
// archive made by `jlha`, when installed) beside `lhasa x`, QivRar beside `bsdtar -x` and `unar`,
// and HA's methods 1 and 2 alone (no tool exists; the archives come from the tests' encoders).
//
// RAR: Debian's libarchive 3.6.2 fails the CRC of the large PPMd/LZSS fixtures (bsdtar as well),
// and no free tool writes RAR; the row extracts the -m5 fixture (two 20111-byte pages and a
// line) 200 times, and the tools run 200 times on it (their start-up included).
//
// The prose (recipe): Debian's licence texts (/usr/share/common-licenses, base-files) in name
// order, repeated until the text holds 20 MB.
//
// The second RAR reader (BM_RarSecondReader): what libarchive cannot read goes through lsar and
// unar in child processes (a solid RAR 4 archive past its first member, the 20 MB member whose CRC
// libarchive fails, the 241 MB PPMd/LZSS member, encrypted RAR 5 members with their password),
// beside `unar` alone on the same archive. "start ms" is the start of one unar run that reads no
// archive (`unar -v`), counted apart from both.
//
// The RAR library helper (BM_RarLibraryChild): libarchive reads every RAR archive in a child
// process of ours. On the solid fixtures, "start ms" is one start of the helper with the
// archive's opening and its end (the cost per archive and pass), beside "walk ms", the whole
// extraction of the archive.
//
// Beside them, the ARJ reader's search for a main header in a file that holds none
// (BM_ArjHeaderSearch).
//
// Counters: MB/s of unpacked bytes of ours and of the tool, and "ratio", the tool's time divided
// by ours (above 1 ours is faster). A row whose tool is missing is skipped with that reason.
//
//   build/release/bench/bench_archive_readers_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/archives/qiv_arj.h"
#include "import/archives/qiv_ha.h"
#include "import/archives/qiv_lzh.h"
#include "import/archives/qiv_rar.h"
#include "import/archives/rar_library_child.h"
#include "platform/native_path.h"
#include "tests/import/archive_writers.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The helper of the build tree, where the program would find it beside itself.
const bool kHelperChosen = (RarLibraryChild::SetDefaultProgram(QIV_RAR_HELPER), true);

const std::string& Prose() {
    static const std::string text = [] {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator("/usr/share/common-licenses"))
            if (e.is_regular_file())
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const auto& f : files)
            all += testsupport::ReadText(f.string());
        std::string out;
        while (out.size() < (20u << 20))
            out += all;
        out.resize(20u << 20);
        return out;
    }();
    return text;
}

// One folder for the archives of the whole run.
const testsupport::TempDir& Work() {
    static const testsupport::TempDir dir;
    return dir;
}

bool HasTool(const std::string& tool) {
    return testsupport::Run("command -v " + tool + " > /dev/null 2>&1") == 0;
}

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QivWideString Wide(const std::string& native) {
    return QivWideString(platform::FromNativePath(native));
}

// Extracts every member with the reader into a fresh folder; the unpacked bytes.
template <class Reader>
int64_t ExtractAll(const std::string& archive) {
    const std::string out = Work() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    Reader reader;
    reader.Open(Wide(out), Wide(archive));
    int64_t bytes = 0;
    for (int64_t size = 0; !reader.NextEntry(size).IsEmpty();)
        if (!reader.ExtractToFolder().IsEmpty())
            bytes += size;
    return bytes;
}

double ToolSeconds(const std::string& command) {
    const std::string out = Work() / "tool";
    fs::remove_all(out);
    fs::create_directory(out);
    return Seconds([&] { testsupport::Run("cd " + testsupport::Quote(out) + " && " + command + " > /dev/null 2>&1"); });
}

template <class Reader>
void Beside(benchmark::State& state, const std::string& archive, const std::string& tool) {
    int64_t bytes = 0;
    double ours = 0;
    for (auto _ : state)
        ours += Seconds([&] { bytes = ExtractAll<Reader>(archive); });
    const double mb = double(bytes) / 1e6;
    state.counters["MB/s"] = mb * double(state.iterations()) / ours;
    if (bytes == 0)
        state.SkipWithError("nothing was extracted");
    if (!tool.empty()) {
        const double theirs = ToolSeconds(tool);
        state.counters["tool MB/s"] = mb / theirs;
        state.counters["ratio"] = theirs / (ours / double(state.iterations()));
    }
}

std::string ProseFile() {
    const std::string path = Work() / "prose.txt";
    if (!fs::exists(path))
        testsupport::WriteAll(path, Prose());
    return path;
}

void BM_Arj(benchmark::State& state) {
    if (!HasTool("arj")) {
        state.SkipWithError("arj is not installed");
        return;
    }
    const std::string archive = Work() / ("prose-m" + std::to_string(state.range(0)) + ".arj");
    if (!fs::exists(archive)) {
        const std::string prose = ProseFile();
        testsupport::Run("cd " + testsupport::Quote(Work().Path().string()) + " && arj a -y -m" +
                         std::to_string(state.range(0)) + " " + testsupport::Quote(archive) + " prose.txt > /dev/null");
    }
    Beside<QivArj>(state, archive, "arj e -y " + testsupport::Quote(archive));
}
BENCHMARK(BM_Arj)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The search for the main header of a file that holds none, built of the 4 bytes 60 EA 28 0A over
// and over: a header id and the largest header size at every fourth byte, so that every such
// position is a candidate whose 2600 bytes would be checked. The time per byte stays the same
// whatever the file's size when the search is linear in the file.
void BM_ArjHeaderSearch(benchmark::State& state) {
    const int64_t size = state.range(0);
    const std::string path = Work() / ("no-header-" + std::to_string(size) + ".arj");
    if (!fs::exists(path)) {
        std::string bytes;
        bytes.reserve(size_t(size));
        while (int64_t(bytes.size()) < size)
            bytes += "\x60\xEA\x28\x0A";
        testsupport::WriteAll(path, bytes);
    }
    const std::string out = Work() / "out";
    fs::create_directories(out);
    for (auto _ : state) {
        QivArj reader;
        if (reader.Open(Wide(out), Wide(path)))
            state.SkipWithError("a header was found");
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetComplexityN(size);
}
BENCHMARK(BM_ArjHeaderSearch)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Unit(benchmark::kMillisecond)->Complexity();

void BM_Lzh(benchmark::State& state) {
    if (!HasTool("jlha") || !HasTool("lhasa")) {
        state.SkipWithError("jlha (jlha-utils) or lhasa is not installed");
        return;
    }
    const std::string archive = Work() / "prose.lzh";
    if (!fs::exists(archive)) {
        ProseFile();
        testsupport::Run("cd " + testsupport::Quote(Work().Path().string()) + " && jlha a0o5 " + testsupport::Quote(archive) +
                         " prose.txt > /dev/null 2>&1");
    }
    Beside<QivLZH>(state, archive, "lhasa x " + testsupport::Quote(archive));
}
BENCHMARK(BM_Lzh)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rar(benchmark::State& state) {
    constexpr int kRounds = 200;
    const std::string archive =
        std::string(QIV_SOURCE_DIR) + "/tests/import/data/rar/libarchive/test_read_format_rar_compress_best.rar";
    const char* tools[] = {"bsdtar", "unar"};
    const std::string tool = tools[state.range(0)];
    const std::string once = state.range(0) == 0 ? "bsdtar -xf " + testsupport::Quote(archive)
                                                 : "unar -q -f " + testsupport::Quote(archive);
    int64_t bytes = 0;
    double ours = 0;
    for (auto _ : state) {
        ours += Seconds([&] {
            for (int k = 0; k < kRounds; ++k)
                bytes = ExtractAll<QivRar>(archive);
        });
    }
    const double mb = double(bytes) * kRounds / 1e6;
    state.counters["MB/s"] = mb * double(state.iterations()) / ours;
    state.SetLabel(tool);
    if (!HasTool(tool))
        return;
    const double theirs =
        ToolSeconds("for i in $(seq " + std::to_string(kRounds) + "); do " + once + " > /dev/null 2>&1; done");
    state.counters["tool MB/s"] = mb / theirs;
    state.counters["ratio"] = theirs / (ours / double(state.iterations()));
}
BENCHMARK(BM_Rar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void AnswerBenchPassword(void*, const QivWideString&, const QivWideString&, std::string& password) {
    password = "password";
}

void BM_RarSecondReader(benchmark::State& state) {
    struct Fixture {
        const char* path;
        const char* password;
    };
    const Fixture fixtures[] = {
        {"rar/junrar/rar4-solid.rar", ""},
        {"rar/libarchive/test_read_format_rar_multi_lzss_blocks.rar", ""},
        {"rar/rarfile/rar5-psw.rar", "password"},
        {"rar/libarchive/test_read_format_rar_ppmd_lzss_conversion.rar", ""},
    };
    const Fixture& fixture = fixtures[state.range(0)];
    const std::string archive = std::string(QIV_SOURCE_DIR) + "/tests/import/data/" + fixture.path;
    state.SetLabel(fs::path(fixture.path).filename().string());
    if (!HasTool("unar")) {
        state.SkipWithError("unar is not installed");
        return;
    }
    const std::string out = Work() / "out";
    int64_t bytes = 0;
    double ours = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directory(out);
        ours += Seconds([&] {
            QivRar reader;
            reader.OnPassword = AnswerBenchPassword;
            reader.Open(Wide(out), Wide(archive));
            bytes = 0;
            for (int64_t size = 0; !reader.NextEntry(size).IsEmpty();)
                if (!reader.ExtractToFolder().IsEmpty())
                    bytes += size;
        });
    }
    if (bytes == 0) {
        state.SkipWithError("nothing was extracted");
        return;
    }
    const double mb = double(bytes) / 1e6;
    state.counters["MB/s"] = mb * double(state.iterations()) / ours;
    const std::string password = *fixture.password ? " -p " + std::string(fixture.password) : "";
    const double theirs = ToolSeconds("unar -q -f" + password + " " + testsupport::Quote(archive));
    state.counters["tool MB/s"] = mb / theirs;
    state.counters["ratio"] = theirs / (ours / double(state.iterations()));
    constexpr int kStarts = 10;
    state.counters["start ms"] = ToolSeconds("for i in $(seq " + std::to_string(kStarts) + "); do unar -v; done") * 1000 / kStarts;
}
BENCHMARK(BM_RarSecondReader)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RarLibraryChild(benchmark::State& state) {
    const char* const fixtures[] = {"rar/rarfile/rar3-solid.rar", "rar/junrar/rar4-solid.rar",
                                    "rar/libarchive/test_read_format_rar5_multiple_files_solid.rar",
                                    "rar/libarchive/test_read_format_rar5_solid.rar"};
    const std::string fixture = fixtures[state.range(0)];
    const std::string archive = std::string(QIV_SOURCE_DIR) + "/tests/import/data/" + fixture;
    state.SetLabel(fs::path(fixture).filename().string());
    const std::string out = Work() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    constexpr int kStarts = 50;
    double starts = 0;
    double walks = 0;
    for (auto _ : state) {
        starts += Seconds([&] {
            for (int k = 0; k < kStarts; ++k) {
                QivRar reader;
                if (!reader.Open(Wide(out), Wide(archive)))
                    state.SkipWithError("the helper did not open the archive");
                reader.Close();
            }
        });
        walks += Seconds([&] {
            for (int k = 0; k < kStarts; ++k)
                ExtractAll<QivRar>(archive);
        });
    }
    const double runs = double(state.iterations()) * kStarts;
    state.counters["start ms"] = starts * 1000 / runs;
    state.counters["walk ms"] = walks * 1000 / runs;
}
BENCHMARK(BM_RarLibraryChild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Ha(benchmark::State& state) {
    const int method = int(state.range(0));
    const std::string archive = Work() / ("prose-" + std::to_string(method) + ".ha");
    if (!fs::exists(archive))
        testsupport::WriteAll(archive, archivewriters::HaArchive({archivewriters::HaPacked("prose.txt", Prose(), method)}));
    Beside<Qiv_HA>(state, archive, "");
}
BENCHMARK(BM_Ha)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
