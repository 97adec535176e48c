// "Find" over a large imported book: the 20 MB Russian prose text of the import benchmark (the
// tests' ude_1.cp1251.txt and uchardet-ru-windows-1251.txt, each followed by a blank line,
// repeated until the text holds 20 MB) with one more paragraph at its end that holds the only
// "зеленоглазый" of the book, imported by the import window into a book file and opened by the
// main window's book reader over a reading view. From the book's start the search reads every
// text run up to that last paragraph.
//
// Counters: "MB/s" of source text searched; "reference_s", the seconds of
// `grep -c -i -F зеленоглазый` (C.UTF-8) on the same text in UTF-8 (iconv), and
// "reference_ratio", those seconds over ours (above 1 ours is faster); "hit" is 1 when the word
// was found and selected.
//
//   build/release/bench/bench_find_in_book_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_find.h"
#include "import/format_importers.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/native_path.h"
#include "import_setup.h"
#include "opened_book.h"
#include "prose_inputs.h"
#include "tests/import/import_window_fixture.h"
#include "tests/support/test_files.h"

namespace {

const std::u16string kWord = u"зеленоглазый";

// The import set-up of the import benchmarks, and the book imported once.
struct FindSetUp {
    FindSetUp() {
        benchimport::ImportSetUp& import = benchimport::SetUp();
        import.host.books = QivWideString(platform::FromNativePath(folder.Path().string() + "/"));

        const std::string books = QIV_SOURCE_DIR "/tests/import/data/books/";
        const std::string part = testsupport::ReadText(books + "ude_1.cp1251.txt") + "\n" +
                                 testsupport::ReadText(books + "uchardet-ru-windows-1251.txt") + "\n";
        std::string text;
        while (text.size() < proseinputs::kProseSize) text += part;
        text += QivWideString(u"Однажды ночью пришёл " + kWord + u" кот.").ToAnsiString() + "\n";
        source = folder / "russian.cp1251.txt";
        testsupport::WriteAll(source, text);
        utf8 = folder / "russian.utf8.txt";
        std::system(("iconv -f CP1251 -t UTF-8 " + testsupport::Quote(source) + " > " + testsupport::Quote(utf8)).c_str());
        import.importers->ImportDispatchByExtension(*import.window, QivWideString(platform::FromNativePath(source)),
                                                    QivWideString(platform::FromNativePath(source)));
        book = import.lastBook;
    }
    testsupport::TempDir folder;
    std::string source, utf8, book;
};

using benchbook::OpenBook;

double SecondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FindInBook(benchmark::State& state) {
    static FindSetUp setUp;
    if (setUp.book.empty()) {
        state.SkipWithError("the text was not imported");
        return;
    }
    OpenBook book(setUp.book);
    if (!book.opened) {
        state.SkipWithError("the book did not open");
        return;
    }
    platform::Form window;
    MainFind find(window, book.engine, book.view.navigation(), [] {});
    bool hit = false;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        book.view.navigation().GoToStart();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        find.StartFind(QivWideString(kWord));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hit = book.engine.rangeFirst && book.engine.rangeFirst->text.ToWideString().find(kWord) != std::u16string::npos;
    }
    seconds /= double(state.iterations());
    const auto sourceSize = double(std::filesystem::file_size(setUp.source));
    state.counters["MB/s"] = benchmark::Counter(sourceSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["hit"] = hit ? 1 : 0;
    const std::string word = QString::fromStdU16String(kWord).toStdString();
    const double reference = SecondsOf("LC_ALL=C.UTF-8 grep -c -i -F " + testsupport::Quote(word) + " " +
                                       testsupport::Quote(setUp.utf8) + " > /dev/null");
    state.counters["reference_s"] = reference;
    state.counters["reference_ratio"] = reference / seconds;
}
BENCHMARK(BM_FindInBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
