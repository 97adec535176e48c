// "Global.cfg" with a book list of 100,000 books: the save (settings, profiles, shortcut tables
// and every book's catalogue record, written to "Global.tmp", synced and rotated in) and the
// load (read, checked and the settings taken), beside "sha256sum" of the same file, which reads
// it once and digests it.
//
// The records are made by a seeded generator: authors and titles of 1 to 4 words of 4 to 9
// letters (a third Cyrillic), a category, a series for every fourth book, the sizes and dates a
// record holds. Counters: the file's size in MB and microseconds per book.
//
// The delayed save in the same library, as the main window's configuration runs it (comparing its
// settings and saving what changed) and the delayed save calls it until it is finished, with the
// interface thread's events between the calls. The time of an iteration is the longest call, the
// longest the interface thread is held; counters: calls, the calls of the save; held_ms, all
// of them together. The file's write runs away from that thread and is not counted.
//   BM_DelayedSaveAfterTreeClick: after a click in the library window's trees (the selected node
//   is a setting of the file), once an earlier save has taken the library.
//   BM_DelayedSaveAfterBookChange: after another book was opened (the book read last, and the
//   reading state of the two books).
//   BM_FirstDelayedSaveAfterStart: the first save of a start, after a click: every record is
//   encoded, in slices.
//
//   taskset -c 0 build/release/bench/bench_global_config_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "app/delayed_save.h"
#include "app/global_config.h"
#include "app/main_configuration.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "catalogue/library_file.h"
#include "common/files/path_names.h"
#include "platform/forms/form.h"
#include "tests/app/config_fakes.h"

#include <QApplication>
#include <QComboBox>

namespace {

constexpr int kBooks = 100000;

std::u16string Words(std::mt19937& random, int count) {
    std::u16string text;
    for (int w = 0; w < count; ++w) {
        if (w)
            text += u' ';
        const bool cyrillic = random() % 3 == 0;
        const int letters = 4 + int(random() % 6);
        for (int k = 0; k < letters; ++k)
            text += char16_t(cyrillic ? u'а' + random() % 32 : u'a' + random() % 26);
    }
    return text;
}

struct Library {
    std::filesystem::path folder;
    apptest::FakeLibraryWindow window;
    QivLibraryCollection* own;  // the library deletes its collections

    Library() {
        folder = std::filesystem::temp_directory_path() / ("qiv-config-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        own = new QivLibraryCollection(&window.library, QivLibraryCollection::kOwnLibrary, u"Library");
        std::mt19937 random(2024);
        for (int i = 0; i < kBooks; ++i) {
            auto* book = new QivLibraryFile(&window.library, nullptr, own, "1 234 567",
                                            QivWideString(u"/books/" + Words(random, 2) + u".ibk"));
            book->authors = QivWideString(Words(random, 1 + int(random() % 4)));
            book->title = QivWideString(Words(random, 1 + int(random() % 4)));
            book->categories = QivWideString(Words(random, 1));
            if (i % 4 == 0)
                book->fullSeries = QivWideString(Words(random, 2));
            book->sourceSize = "2 345 678";
            book->dateAdded = "2026-12-12  21:00:00";
            book->lastRead = "2026-12-12  22:00:00";
            book->percentRead = int32_t(random() % 101);
            book->fileSize[0] = random();
        }
    }
    ~Library() {
        window.library.Clear();
        std::filesystem::remove_all(folder);
    }
    QivWideString Folder() const {
        return QivWideString::FromAnsiString(folder.string() + "/");
    }
    std::string Cfg() const { return (folder / "Global.cfg").string(); }
};

Library& Shared() {
    static Library library;
    return library;
}

// Microseconds per book over all iterations.
void PerBook(benchmark::State& state) {
    state.counters["us/book"] = benchmark::Counter(double(kBooks) * 1e-6 * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Save(Library& library) {
    GlobalConfig config;
    QivOptions options;
    options.Loading = 1;
    options.ApplyFactoryDefaults();
    options.Loading = 0;
    QivOpt profiles;
    ShortcutTables shortcuts;
    ConfigSaveSources sources;
    sources.profiles = &profiles;
    sources.shortcuts = &shortcuts;
    sources.library = &library.window;
    SaveGlobalConfig(config, options, sources, library.Folder());
}

void BM_SaveGlobalConfig(benchmark::State& state) {
    NoSaveFlag = false;
    Library& library = Shared();
    for (auto _ : state)
        Save(library);
    state.counters["MB"] = double(std::filesystem::file_size(library.Cfg())) / 1e6;
    PerBook(state);
}
BENCHMARK(BM_SaveGlobalConfig)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadGlobalConfig(benchmark::State& state) {
    NoSaveFlag = false;
    Library& library = Shared();
    if (!std::filesystem::exists(library.Cfg()))
        Save(library);
    for (auto _ : state) {
        GlobalConfig config;
        if (!LoadGlobalConfig(config, library.Folder(), ConfigLimits{}))
            state.SkipWithError("the configuration did not load");
        benchmark::DoNotOptimize(config.store.ChildCount());
    }
    PerBook(state);
}
BENCHMARK(BM_LoadGlobalConfig)->Unit(benchmark::kMillisecond)->Iterations(3);

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process: Qt's input devices must not go down with static objects.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The main window's configuration over the shared library, its settings taken as saved.
struct Configuration {
    platform::Form window;
    QComboBox languages;
    QivOptions options;
    ProgramForms forms;
    std::unique_ptr<MainConfiguration> configuration;
    QivWideString lastBook{u"Last.ibk"};
    WindowPlacement placement{.left = 10, .top = 20, .width = 800, .height = 600, .state = 2};

    explicit Configuration(Library& library) {
        NoSaveFlag = false;
        languages.addItem(QStringLiteral("Русский"));
        options.Loading = 1;
        options.ApplyFactoryDefaults();
        options.Loading = 0;
        forms.library = &library.window;
        configuration = std::make_unique<MainConfiguration>(window, languages, options, forms);
        configuration->folders.books = library.Folder();
        configuration->config.lastBook = lastBook;
        configuration->TakeSettingsAsSaved(lastBook, placement);
    }

    // One delayed save to its end; the longest call in milliseconds.
    double SaveToTheEnd(benchmark::State& state) {
        using Clock = std::chrono::steady_clock;
        double longest = 0;
        for (;;) {
            const Clock::time_point start = Clock::now();
            const bool unfinished = configuration->SaveChanged(lastBook, placement);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            longest = std::max(longest, ms);
            state.counters["calls"].value += 1;
            state.counters["held_ms"].value += ms;
            if (!unfinished)
                return longest;
            std::this_thread::sleep_for(std::chrono::milliseconds(DelayedSave::kGoOnMs));
        }
    }
};

void AverageCounters(benchmark::State& state) {
    for (const char* name : {"calls", "held_ms"})
        state.counters[name] = benchmark::Counter(state.counters[name].value, benchmark::Counter::kAvgIterations);
}

void ClickTree(Library& library) {
    LibraryWindowValues& values = library.window.values;
    values.treeKind = 1;
    values.treeFirst = QivWideString(values.treeFirst == QivWideString(u"Author A") ? u"Author B" : u"Author A");
}

void BM_DelayedSaveAfterTreeClick(benchmark::State& state) {
    Library& library = Shared();
    App();
    Configuration configuration(library);
    ClickTree(library);
    configuration.SaveToTheEnd(state);
    state.counters.clear();
    for (auto _ : state) {
        ClickTree(library);
        state.SetIterationTime(configuration.SaveToTheEnd(state) / 1000);
    }
    AverageCounters(state);
    state.counters["MB"] = double(std::filesystem::file_size(library.Cfg())) / 1e6;
}
BENCHMARK(BM_DelayedSaveAfterTreeClick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_DelayedSaveAfterBookChange(benchmark::State& state) {
    Library& library = Shared();
    App();
    Configuration configuration(library);
    ClickTree(library);
    configuration.SaveToTheEnd(state);
    state.counters.clear();
    QivLibraryFile* books[2] = {library.window.library.firstBook, library.window.library.lastBook};
    int opened = 0;
    for (auto _ : state) {
        QivLibraryFile* closed = books[opened % 2];
        QivLibraryFile* open = books[++opened % 2];
        closed->SetPercentRead(opened % 100);
        open->SetLastRead("2026-12-13  10:00:00");
        configuration.lastBook = ExtractName(open->path);
        state.SetIterationTime(configuration.SaveToTheEnd(state) / 1000);
    }
    AverageCounters(state);
}
BENCHMARK(BM_DelayedSaveAfterBookChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FirstDelayedSaveAfterStart(benchmark::State& state) {
    Library& library = Shared();
    App();
    for (auto _ : state) {
        state.PauseTiming();
        Configuration configuration(library);
        ClickTree(library);
        state.ResumeTiming();
        state.SetIterationTime(configuration.SaveToTheEnd(state) / 1000);
    }
    AverageCounters(state);
}
BENCHMARK(BM_FirstDelayedSaveAfterStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Sha256sumOfTheSameFile(benchmark::State& state) {
    Library& library = Shared();
    if (!std::filesystem::exists(library.Cfg()))
        Save(library);
    const std::string command = "sha256sum '" + library.Cfg() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sha256sum failed");
}
BENCHMARK(BM_Sha256sumOfTheSameFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
