// The book folder scan over 10,000 book files: the quick take (every book unchanged since the
// saved list was written, so no file is opened) and the reading of every book's record from its
// file (no list), beside `find -maxdepth 1 -printf '%s %T@\n'` over the same folder, which lists
// the names, sizes and times as the quick take needs them. Counter: microseconds per book (wall
// time, since find runs as a child process).
//
//   taskset -c 0 build/release/bench/bench_book_folder_scan_bench

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue/book_folder_scan.h"
#include "book/text_atom.h"
#include "common/containers/option_container.h"
#include "common/records/property_record.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/new_book_file.h"
#include "platform/native_path.h"

namespace {

constexpr int kBooks = 10000;

// One small book (three paragraphs), copied to every name.
void WriteSampleBook(const std::string& path) {
    NewBookFile out(QivWideString(platform::FromNativePath(path)), int64_t(16) << 20, 1);
    QivContainerOpenedFile* text = out.Entry(u"Text", 1);
    TextAtomWriter writer{0, text};
    uint32_t lengths[3];
    for (int p = 0; p < 3; p++) {
        const uint64_t start = writer.position;
        writer.Write(kAtomText, 0, 11, u"A paragraph");
        writer.Write(kAtomBreak, 0, 0, nullptr);
        lengths[p] = uint32_t(writer.position - start);
    }
    out.Container().ReleaseOpenedFile(text);
    for (const char16_t* name : {u"Index", u"IndexRaw"}) {
        QivContainerOpenedFile* index = out.Entry(name, 1);
        index->Write(lengths, sizeof lengths, 0);
        out.Container().ReleaseOpenedFile(index);
    }
    QivOpt options;
    QivContainerOpenedFile* entry = out.Entry(u"Options", 1);
    WriteOptToContainerFile(&options, entry, 0);
    out.Container().ReleaseOpenedFile(entry);
    if (!out.Commit()) std::abort();
}

struct Folder {
    std::filesystem::path path;
    QivOpt saved;  // a book list that matches every file

    Folder() {
        path = std::filesystem::temp_directory_path() / ("qiv-scan-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        const std::string first = (path / "book00000.ibk").string();
        WriteSampleBook(first);
        for (int k = 1; k < kBooks; k++) {
            char name[32];
            snprintf(name, sizeof name, "book%05d.ibk", k);
            std::filesystem::copy_file(first, path / name);
        }
        // A first reading stores every book's record in its file; the list is made from it.
        QivLibrary library;
        Scan(library, nullptr);
        QivOpt* list = saved.FindOrAddChild(kSavedBookListId);
        for (QivLibraryFile* b = library.firstBook; b; b = b->next) {
            QivOpt* child = list->AddChild();
            b->WriteRecord(*child, true, false);
            list->SetChildText(child->Id(), QivWideString(platform::FromNativePath(
                                                  std::filesystem::path(platform::ToNativePath(b->path.View())).filename().string())));
        }
        saved.SetChildInt(kSavedVersionId, 910);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    int32_t Scan(QivLibrary& library, QivOpt* record) {
        BookFolderScanSetting setting;
        setting.library = &library;
        QivOpt empty;
        return ScanBookFolder(setting, QivWideString(platform::FromNativePath(path.string() + "/")), record ? *record : empty,
                              nullptr);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void PerBook(benchmark::State& state) {
    state.counters["us_per_book"] =
        benchmark::Counter(double(kBooks) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScanQuickTake(benchmark::State& state) {
    Folder& folder = TheFolder();
    for (auto _ : state) {
        QivLibrary library;
        if (folder.Scan(library, &folder.saved) != kBooks) state.SkipWithError("not every book was filed");
    }
    PerBook(state);
}
BENCHMARK(BM_ScanQuickTake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanReading(benchmark::State& state) {
    Folder& folder = TheFolder();
    for (auto _ : state) {
        QivLibrary library;
        if (folder.Scan(library, nullptr) != kBooks) state.SkipWithError("not every book was filed");
    }
    PerBook(state);
}
BENCHMARK(BM_ScanReading)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindListing(benchmark::State& state) {
    Folder& folder = TheFolder();
    const std::string command = "find '" + folder.path.string() + "' -maxdepth 1 -printf '%s %T@\\n' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
    PerBook(state);
}
BENCHMARK(BM_FindListing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
