// The open-file window's first list of a folder of 10,000 books: from its showing to the list
// holding every row and painted (an offscreen grab), beside `find -maxdepth 1 -printf
// '%f %s %T@\n'` listing the same folder with sizes and times. Wall time: the list reads the
// folder on a thread of its own.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_open_file_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTreeView>
#include <QtCore/qtestsupport_core.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/open_file_form.h"
#include "platform/native_path.h"

namespace {

constexpr int kFiles = 10000;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The folder, made once for the run and removed at its end.
struct BookFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("open-file-bench-" + std::to_string(getpid()));
    BookFolder() {
        std::filesystem::create_directories(path);
        for (int i = 0; i < kFiles; i++) {
            std::ofstream((path / ("Book " + std::to_string(i) + (i % 2 ? ".txt" : ".FB2"))).string()) << "x";
        }
    }
    ~BookFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const BookFolder& Folder() {
    static BookFolder folder;
    return folder;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double FindSeconds(const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "find '" + folder + "' -maxdepth 1 -printf '%f %s %T@\\n'";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[65536];
    size_t lines = 0;
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        for (size_t i = 0; i < n; i++) lines += buffer[i] == '\n';
    pclose(pipe);
    benchmark::DoNotOptimize(lines);
    return Seconds(start);
}

void BM_OpenFileFirstList(benchmark::State& state) {
    App();
    const std::string folder = Folder().path.string();
    double dialog = 0, find = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TAA_OpenFile form;
        form.startFolder = QivWideString(platform::FromNativePath(folder));
        form.show();
        const bool full = QTest::qWaitFor(
            [&] { return form.JamShellList1->model()->rowCount(form.ListRoot()) == kFiles + 1; }, 60000);
        QPixmap painted = form.JamShellList1->grab();
        benchmark::DoNotOptimize(painted);
        dialog += Seconds(start);
        if (!full) state.SkipWithError("the list never held every file");
        form.hide();
        find += FindSeconds(folder);
    }
    const double n = double(state.iterations());
    state.counters["dialog ms"] = dialog * 1000 / n;
    state.counters["find ms"] = find * 1000 / n;
    state.counters["dialog/find"] = dialog / find;
}
BENCHMARK(BM_OpenFileFirstList)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
