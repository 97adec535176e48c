// The library window at 100,000 generated books: the status bar with a selection change (one
// press on a row), Ctrl+A over every listed book, and the mount of an outside index file that
// lists 100,000 books beside "sha256sum" of the same file (reading it once).
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_library_selection_bench

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "catalogue_generator.h"
#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_mounts.h"
#include "library/window/library_window.h"

namespace {

constexpr int kBooks = 100000;
// Handed to DrawGrid1KeyDown in BM_CtrlA together with Qt::ControlModifier; 0x41 is also the
// character code of 'A'.
constexpr uint16_t kVirtualKeyA = 0x41;

// The application is made at the first call and never deleted. QApplication keeps references to
// argc and argv, so both must live as long as it does and are static.
QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

const bench_catalogue::WordLists& Words() {
    static const bench_catalogue::WordLists words;
    return words;
}

// A window whose own library holds the generated books, "All books" listed. Kept to the end of
// the process: the catalogue's thread-local name keys are gone before static objects would go.
TAA_Library* Shared() {
    // The lambda runs once, at the first call, and its cost falls outside the timed loops because
    // the benchmarks call Shared() before them. They also check Words().Ok() first, as the
    // generator draws on those lists.
    static TAA_Library* window = [] {
        App();
        auto* made = new TAA_Library;
        InitLibraryDefaultSettings(made->library.libraryOptions, QivWideString());
        bench_catalogue::Generator generator(Words());
        auto* own = new QivLibraryCollection(&made->library, QivLibraryCollection::kOwnLibrary, u"Library");
        // As the program's scan of the book list: the trees held around the held indexes.
        made->BeginTreeUpdate(LibraryTree::Author);
        made->BeginTreeUpdate(LibraryTree::Category);
        {
            // The inner braces end this hold before the EndTreeUpdate calls, so the indexes are
            // released while both trees are still held.
            QivLibraryIndexHold hold(made->library);
            for (int i = 0; i < kBooks; ++i) {
                QivOpt record;
                generator.FillRecord(record, i);
                const std::string path = "/books/b" + std::to_string(i) + ".ibk";
                // The ids run from 1000 to 100999, one for each book. The path is plain ASCII, so
                // widening it char by char keeps it intact.
                new QivLibraryFile(&made->library, &record, own, std::to_string(1000 + i),
                                   QivWideString(std::u16string(path.begin(), path.end())));
            }
        }
        made->EndTreeUpdate(LibraryTree::Category);
        made->EndTreeUpdate(LibraryTree::Author);
        made->resize(1100, 700);
        made->grid().SetUpColumns();
        made->treePages().SelectFixedNode(kNodeAllBooks);
        return made;
    }();
    return window;
}

void BM_StatusBarAndSelectionChange(benchmark::State& state) {
    if (!Words().Ok()) return state.SkipWithError("word lists missing");
    TAA_Library* window = Shared();
    // The argument "marked" switches the persistent selection. The window is shared with the other
    // benchmarks, so the setting is put back to false after the loop.
    window->components().sortAndSelection().SetPersistentSelection(state.range(0) != 0);
    int row = 1;
    for (auto _ : state) {
        window->grid().GridPress(row, 1, PressKind::Plain, false);  // ShowCurrentBook refills the status bar
        // Rows cycle through 1 to 1000: 1 gives 2, 999 gives 1000, and 1000 gives 1000 % 1000 + 1
        // = 1. Successive presses therefore never hit the same row.
        row = row % 1000 + 1;
    }
    state.counters["listed"] = window->library.viewCount;
    window->components().sortAndSelection().SetPersistentSelection(false);
}
BENCHMARK(BM_StatusBarAndSelectionChange)->Arg(0)->Arg(1)->ArgName("marked")->Unit(benchmark::kMillisecond)->UseRealTime();

// The status bar alone: one walk of the listed books and, with marks shown, one of the catalogue.
void BM_UpdateStatusBar(benchmark::State& state) {
    if (!Words().Ok()) return state.SkipWithError("word lists missing");
    TAA_Library* window = Shared();
    window->components().sortAndSelection().SetPersistentSelection(state.range(0) != 0);
    for (auto _ : state) window->components().sortAndSelection().UpdateStatusBar();
    window->components().sortAndSelection().SetPersistentSelection(false);
}
BENCHMARK(BM_UpdateStatusBar)->Arg(0)->Arg(1)->ArgName("marked")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CtrlA(benchmark::State& state) {
    if (!Words().Ok()) return state.SkipWithError("word lists missing");
    TAA_Library* window = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        // An untimed plain press on row 1 comes before each Ctrl+A, so that every timed key press
        // follows the same action.
        window->grid().GridPress(1, 1, PressKind::Plain, false);
        state.ResumeTiming();
        window->grid().DrawGrid1KeyDown(kVirtualKeyA, Qt::ControlModifier);
    }
}
BENCHMARK(BM_CtrlA)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sealed index of the generated books, written once.
std::string IndexFile() {
    // The file is written at the first call, and later calls only return its path. It is not
    // removed afterwards.
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "qiv_bench_index.cfg").string();
        QivOpt tree;
        tree.SetChildInt(22, 910);
        QivOpt* list = tree.FindOrAddChild(2311);
        bench_catalogue::Generator generator(Words());
        for (int i = 0; i < kBooks; ++i) {
            const std::string name = "/elsewhere/b" + std::to_string(i) + ".ibk";
            // Each book is a child of the list with its number as key and its path as text;
            // FillRecord then fills that same node in place.
            QivOpt* book = list->SetChildText(uint32_t(i), QivWideString(std::u16string(name.begin(), name.end())));
            generator.FillRecord(*book, i);
        }
        const std::string native = file;
        SaveSealedOptFile(&tree, QivWideString(std::u16string(native.begin(), native.end())));
        return file;
    }();
    return path;
}

void BM_MountIndexBesideSha256sum(benchmark::State& state) {
    if (!Words().Ok()) return state.SkipWithError("word lists missing");
    // This benchmark makes windows of its own without Shared(), and a widget needs the application
    // to exist first.
    App();
    const std::string file = IndexFile();
    const MountChoice choice{true, QivWideString(std::u16string(file.begin(), file.end())), QivWideString(u"Bench")};
    double mountSeconds = 0, peerSeconds = 0;
    int32_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration mounts into a new window, so no books from an earlier mount are present.
        // Making it and setting its defaults stay off the clock.
        auto window = std::make_unique<TAA_Library>();
        InitLibraryDefaultSettings(window->library.libraryOptions, QivWideString());
        state.ResumeTiming();
        // Both sides are measured by wall clock, since sha256sum works in a child process whose
        // processor time would not show in this one. Its figure includes starting the shell.
        const auto start = std::chrono::steady_clock::now();
        added = window->components().outsideCollections().MountOutside(ExternalIndexMode::Index, choice);
        mountSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const auto peerStart = std::chrono::steady_clock::now();
        const int rc = std::system(("sha256sum '" + file + "' > /dev/null").c_str());
        peerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStart).count();
        // Anything but 0 here means the command failed, and the sha256sum figures then say nothing
        // about reading the file.
        state.counters["sha256sum rc"] = rc;
        // Destroyed while timing is paused, so that tearing down the window and its books is not
        // counted.
        window.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["books"] = added;
    // The sums cover all iterations, so they are divided for a mean: 1.5 s over 3 iterations gives
    // 500 ms. The ratio below needs no division, as both sums cover the same iterations.
    state.counters["mount ms"] = mountSeconds * 1000 / n;
    state.counters["sha256sum ms"] = peerSeconds * 1000 / n;
    state.counters["mount/sha256sum"] = mountSeconds / peerSeconds;
    state.counters["file MB"] = double(std::filesystem::file_size(file)) / 1e6;
}
BENCHMARK(BM_MountIndexBesideSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

