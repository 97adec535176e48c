// Import to filed books beside pandoc: real files no one here wrote, each imported by the
// program's own windows (its forms table, with the library window filing what the import window
// stores) into a book file in the books folder and a record of the library, one file per run of
// the import queue; the same files through `pandoc -t plain` (text through iconv, the ZIP
// through `unzip -p` into pandoc), one process per file, as a user would convert them.
//
// Groups: "end-to-end" (the files of the program's end-to-end test, tests/app/instances/data/: a
// FictionBook, an ePub, a CP1251 text, a FictionBook inside a ZIP and an RTF), then every file
// of the shared fixtures' fb2/, epub/ and rtf/ folders. The fixtures folder is
// QIV_SHARED_FIXTURES, or the environment variable of that name.
//
// Counters, per group: ours_s and reference_s (the group's seconds, wall time; an error box
// that a damaged file brings up ends that file's time when it shows, and is closed at once);
// first_import_s, the seconds of a one-line text imported before the group, which loads the
// language dictionaries of the settings once for the session (not in ours_s);
// ratio (reference_s over ours_s: above 1 ours is faster); files; filed (books that the library
// took); errors (files our import logged an error for); reference_failed (files pandoc refused).
// pandoc's own start, about 0.05 s a file, dominates its figure for these small files:
// pandoc_start_s is the seconds of pandoc on an empty input, once per file of the group, and
// ratio_past_start the ratio with those seconds taken off the reference.
//
//   build/release/bench/bench_filed_import_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "import/import_window.h"
#include "program_windows.h"
#include "tests/support/test_files.h"
#include "view/reading_view.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path FixturesFolder() {
    const char* folder = std::getenv("QIV_SHARED_FIXTURES");
    return folder && *folder ? folder : QIV_SHARED_FIXTURES;
}

// A file and the command that converts it to plain text for comparison.
struct Input {
    fs::path path;
    std::string reference;
};

std::string ReferenceFor(const fs::path& path) {
    const std::string file = testsupport::Quote(path.string());
    const std::string ext = path.extension().string();
    if (ext == ".txt")
        return "iconv -f CP1251 -t UTF-8 " + file;
    if (ext == ".zip")
        return "unzip -p " + file + " | pandoc -f fb2 -t plain";
    return "pandoc -f " + ext.substr(1) + " -t plain " + file;
}

std::vector<Input> Group(int group) {
    std::vector<fs::path> paths;
    const fs::path fixtures = FixturesFolder();
    if (group == 0) {
        const fs::path books = fs::path(QIV_SOURCE_DIR) / "tests/app/instances/data";
        paths = {books / "war-and-peace.fb2", books / "wasteland.epub", books / "einstein-cp1251.txt",
                 books / "meta-fb2.zip", books / "word-info.rtf"};
    } else {
        static const char* const kFolders[] = {"", "fb2", "epub", "rtf"};
        std::error_code missing;
        for (const auto& entry : fs::recursive_directory_iterator(fixtures / kFolders[group], missing))
            if (entry.is_regular_file())
                paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
    }
    std::vector<Input> inputs;
    for (const fs::path& path : paths)
        inputs.push_back({path, ReferenceFor(path)});
    return inputs;
}

// Closes every modal box but the import window as soon as it shows, and notes when it showed.
class BoxCloser : public QObject {
public:
    explicit BoxCloser(QWidget* keep) : keep_(keep) { qApp->installEventFilter(this); }
    ~BoxCloser() override { qApp->removeEventFilter(this); }
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;

    Clock::time_point shown{};
    bool any = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow() && widget != keep_ &&
            widget->windowModality() != Qt::NonModal) {
            if (!any)
                shown = Clock::now();
            any = true;
            QTimer::singleShot(0, widget, [widget] { widget->close(); });
        }
        return false;
    }

private:
    QWidget* keep_;
};

// The program's windows started with an empty books folder and the library window shown, the
// frame loop ended so that the benchmark runs the imports.
struct ProgramRun {
    benchprogram::ProgramWindows windows;
    TAA_Import* import = dynamic_cast<TAA_Import*>(windows.forms->import);

    // Shows the main window and lets the start-up continuation run; false when it did not.
    bool Start() {
        TAA_Main& main = windows.Main();
        bool ready = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!main.view->frameLoop().running)
                return;
            ready = true;
            main.view->frameLoop().EndFrameLoop();
        });
        poll.start(20);
        main.show();
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!ready && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return ready && import != nullptr;
    }
};

struct Figures {
    double ours = 0, reference = 0, pandocStart = 0, firstImport = 0;
    int filed = 0, errors = 0, referenceFailed = 0;
};

void ImportOne(ProgramRun& run, const Input& input, Figures& figures) {
    BoxCloser boxes(run.import);
    run.import->QueueFile(benchprogram::Wide(input.path.string()));
    const auto start = Clock::now();
    run.import->ImportQueueRun();
    const auto end = boxes.any ? boxes.shown : Clock::now();
    figures.ours += std::chrono::duration<double>(end - start).count();
    figures.filed += run.import->LastStoredBook() != nullptr;
    figures.errors += run.import->errors;
}

void ReferenceOne(const Input& input, Figures& figures) {
    auto start = Clock::now();
    if (testsupport::Run("(" + input.reference + ") >/dev/null 2>&1") != 0)
        ++figures.referenceFailed;
    figures.reference += Since(start);
    start = Clock::now();
    testsupport::Run("pandoc -f markdown -t plain </dev/null >/dev/null 2>&1");
    figures.pandocStart += Since(start);
}

void BM_ImportToFiledBooks(benchmark::State& state) {
    static const char* const kNames[] = {"end-to-end", "fb2", "epub", "rtf"};
    const int group = int(state.range(0));
    state.SetLabel(kNames[group]);
    const std::vector<Input> inputs = Group(group);
    for (const Input& input : inputs)
        if (!fs::exists(input.path)) {
            state.SkipWithError(("missing " + input.path.string() + ": set QIV_SHARED_FIXTURES").c_str());
            return;
        }
    if (inputs.empty() || testsupport::Run("command -v pandoc >/dev/null && command -v unzip >/dev/null") != 0) {
        state.SkipWithError("no files, or pandoc or unzip is missing");
        return;
    }
    benchprogram::MakeApplication<QApplication>();
    Figures figures;
    for (auto _ : state) {
        state.PauseTiming();
        ProgramRun run;  // a new library each time: a book imported twice would ask what to do
        if (!run.Start()) {
            state.SkipWithError("the program's windows did not start");
            return;
        }
        // The first import of a session loads the language dictionaries: timed on its own.
        const fs::path warmUp = run.windows.dir / "warm-up.txt";
        testsupport::WriteAll(warmUp, "The first import loads the language dictionaries.\n");
        Figures first;
        ImportOne(run, {warmUp, ""}, first);
        figures.firstImport += first.ours;
        state.ResumeTiming();
        for (const Input& input : inputs)
            ImportOne(run, input, figures);
        state.PauseTiming();
        for (const Input& input : inputs)
            ReferenceOne(input, figures);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = figures.ours / n;
    state.counters["reference_s"] = figures.reference / n;
    state.counters["ratio"] = figures.ours > 0 ? figures.reference / figures.ours : 0;
    state.counters["ratio_past_start"] = figures.ours > 0 ? (figures.reference - figures.pandocStart) / figures.ours : 0;
    state.counters["pandoc_start_s"] = figures.pandocStart / n;
    state.counters["first_import_s"] = figures.firstImport / n;
    state.counters["files"] = double(inputs.size());
    state.counters["filed"] = figures.filed / n;
    state.counters["errors"] = figures.errors / n;
    state.counters["reference_failed"] = figures.referenceFailed / n;
}
// 0 the end-to-end files, 1 fb2/, 2 epub/, 3 rtf/.
BENCHMARK(BM_ImportToFiledBooks)->ArgName("group")->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
