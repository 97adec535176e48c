// The book list export of 100,000 generated books: into a library index file (the job window's
// whole run, records gathered and the sealed file written) and into an HTML list, beside a
// Python loop that writes the same rows with html.escape. Goal: at least 50,000 books/s.
//
//   QT_QPA_PLATFORM=offscreen build/rel/bench/bench_list_export_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "beside_peer.h"
#include "catalogue_generator.h"
#include "markup/reference_tables.h"
#include "library/dialogs/html_book_list.h"
#include "library/dialogs/index_export_dialog.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"

namespace {

// Both the number of books generated and the multiplier of the books/s rate, so the two stay in
// step.
constexpr int kBooks = 100000;
// The grid's default columns as the HTML list takes them.
constexpr int32_t kColumns[] = {2, 3, 4, 5, 6, 9, 11, 20, 23};

// QApplication keeps references to argc and argv, so they are static and outlive this call. The
// platform variable is set before the application is constructed, because Qt reads it then, and a
// value already in the environment wins.
QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Members are initialised in declaration order, and own takes the address of library, so library
// has to stay above it. A constructor that finds no word lists returns early with ok still false,
// and the benchmarks test that before touching the data.
struct ExportFixture {
    QivLibrary library;
    QivLibraryCollection* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibColumns columns;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "qiv-list-export-bench";
    bool ok = false;

    ExportFixture() {
        bench_catalogue::WordLists words;
        if (!words.Ok()) return;
        bench_catalogue::Generator generator(words);
        for (int i = 0; i < kBooks; i++) {
            QivOpt record;
            generator.FillRecord(record, i);
            // The ids run from 100000 to 199999, so each is distinct and six digits long.
            auto* book = new QivLibraryFile(&library, &record, own, std::to_string(100000 + i),
                                            QivWideString(u"/books/book" + QivWideString::FromAnsiString(std::to_string(i)).ToWideString() + u".ibk"));
            book->jobMark = 1;
            library.AddToView(book);
        }
        for (int32_t column : kColumns) new QivLibColumnsItem(&columns, column, 100, u"Column");
        std::filesystem::create_directories(dir);
        // Set last, once the books, the columns and the output folder are all there.
        ok = true;
    }
    ~ExportFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// Built on the first call, which both benchmarks make ahead of their timed loop, so generating the
// books is not counted in either rate.
ExportFixture& Fixture() {
    static ExportFixture* fixture = new ExportFixture;
    return *fixture;
}

// seconds is the total over all iterations, not the time of one: three iterations that take 6 s
// together give 3 * 100000 / 6 = 50,000 books/s.
void SetBooksPerSecond(benchmark::State& state, double seconds) {
    state.counters["books/s"] = double(kBooks) * double(state.iterations()) / seconds;
}

void BM_IndexExport(benchmark::State& state) {
    App();
    ExportFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("the word lists (wamerican, hunspell-ru) are missing");
        return;
    }
    TAA_ExportIndex options;
    TAA_ExportIndex_Do job(options);
    job.window.library = &f.library;
    options.TntEditPath->setText(QString::fromStdString((f.dir / "list.cfg").string()));
    options.SetPreviewOption(1);
    double seconds = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        job.HtmlMode = 0;
        job.RunExport();
        seconds += ThreadSeconds() - start;
    }
    SetBooksPerSecond(state, seconds);
}

// The rows the HTML list holds, one cell per tab-separated field, for the Python peer.
void WriteRows(ExportFixture& f, const HtmlListSource& source, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    // Rebuilds the index that the loop below walks.
    f.library.BuildViewIndex();
    for (const QivLibraryFile* book : f.library.viewIndex) {
        std::string line;
        for (int32_t column : kColumns) {
            std::u16string text = HtmlCellText(*book, column, source);
            // Tabs and line ends are the separators of the rows file. A cell holding "a\tb" would
            // otherwise reach Python as two cells.
            for (char16_t& c : text)
                if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
            if (!line.empty()) line += '\t';
            AppendUtf8(line, text);
        }
        out << line << '\n';
    }
}

// The rows are read and split before Python starts its clock, so only escaping and writing count,
// including the flush when the file closes. The script sits between double quotes for the shell,
// so it may use only single quotes itself. The doubled backslashes leave \n, \t and \r for Python
// to interpret, while the plain \n ends each statement.
double PythonSeconds(const std::string& rows, const std::string& page) {
    const std::string command =
        "/usr/bin/python3 -c \"import html,sys,time\n"
        "rows=[l.rstrip('\\n').split('\\t') for l in open(sys.argv[1],encoding='utf-8')]\n"
        "t=time.process_time()\n"
        "with open(sys.argv[2],'w',encoding='utf-8',newline='') as f:\n"
        "    f.write('<html>\\r\\n<body>\\r\\n<table>\\r\\n')\n"
        "    for r in rows:\n"
        "        f.write('  <tr>\\r\\n')\n"
        "        for c in r: f.write('    <td>'+(html.escape(c) if c else '&nbsp;')+'</td>\\r\\n')\n"
        "        f.write('  </tr>\\r\\n')\n"
        "    f.write('</table>\\r\\n</body>\\r\\n</html>\\r\\n')\n"
        "print(time.process_time()-t)\" " +
        rows + " " + page;
    return PeerReportedSeconds(command);
}

void BM_HtmlExport(benchmark::State& state) {
    App();
    ExportFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("the word lists (wamerican, hunspell-ru) are missing");
        return;
    }
    QivHTML_Check_Entities entities;
    HtmlListSource source;
    source.library = &f.library;
    source.columns = &f.columns;
    const std::string page = (f.dir / "list.html").string();
    double seconds = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        if (!SaveHtmlListFile(QivWideString(QString::fromStdString(page).toStdU16String()), source, entities)) {
            state.SkipWithError("the page could not be written");
            return;
        }
        seconds += ThreadSeconds() - start;
    }
    SetBooksPerSecond(state, seconds);
    const std::string rows = (f.dir / "rows.tsv").string();
    // Written after the loop, so preparing the peer's input is not timed.
    WriteRows(f, source, rows);
    const double python = PythonSeconds(rows, (f.dir / "python.html").string());
    // Python runs once while seconds covers every iteration, so its time is scaled up: 2 s over
    // three iterations counts as 6 s. Without a positive time the peer counters are left out.
    if (python > 0) SetBesidePeerCounters(state, "python3", seconds, python * double(state.iterations()));
}

BENCHMARK(BM_IndexExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HtmlExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
