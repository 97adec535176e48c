// The library window at 100,000 generated books: filling its trees from the catalogue's name
// indexes, listing "All books" sorted by sort set A with the grid's first paint (an offscreen
// grab), a node change, the lists of category and series nodes alone, and the sort beside
// "LC_ALL=C sort -f" of the same rows (the text of the first sort key of each book, one per
// line). Apart from the catalogue: author nodes for distinct names arriving in a shuffled order,
// with the tree held or placing each node at once. And "Delete the Books" on 1,000 of the books.
//
// QIV_LIBRARY_SHOT=<file.png> with QIV_LIBRARY_BOOKS=<n> saves a grab of the window instead.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_library_window_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalogue_generator.h"
#include "common/records/property_record.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_list.h"
#include "library/window/library_window.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process: Qt's input devices must not go down with static objects.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The window with books generated into its catalogue; the trees fill through the index
// notifications as the books arrive.
std::unique_ptr<TAA_Library> MakeWindow(int books) {
    App();
    static const bench_catalogue::WordLists words;
    auto window = std::make_unique<TAA_Library>();
    if (!words.Ok()) return window;
    InitLibraryDefaultSettings(window->library.libraryOptions, QivWideString());
    bench_catalogue::Generator generator(words);
    auto* own = new QivLibraryCollection(&window->library, QivLibraryCollection::kOwnLibrary, u"Library");
    window->BeginTreeUpdate(LibraryTree::Author);
    window->BeginTreeUpdate(LibraryTree::Category);
    {
        QivLibraryIndexHold hold(window->library);  // as the program's scan of the book list holds them
        for (int i = 0; i < books; ++i) {
            QivOpt record;
            generator.FillRecord(record, i);
            const std::string size = std::to_string(uint32_t(record.GetChildInt(0, 0)));
            const std::string path = "/books/b" + std::to_string(i) + ".ibk";
            new QivLibraryFile(&window->library, &record, own, size,
                               QivWideString(std::u16string(path.begin(), path.end())));
        }
    }
    window->EndTreeUpdate(LibraryTree::Author);
    window->EndTreeUpdate(LibraryTree::Category);
    window->resize(1100, 700);
    window->grid().SetUpColumns();
    return window;
}

constexpr int kBooks = 100000;

void BM_FillTrees(benchmark::State& state) {
    for (auto _ : state) {
        auto window = MakeWindow(kBooks);
        state.counters["author nodes"] = window->treePages().TntTreeViewAuthor->topLevelItem(0)->childCount();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillTrees)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

TAA_Library* Shared() {
    static std::unique_ptr<TAA_Library> window = MakeWindow(kBooks);
    return window.get();
}

void BM_AllBooksSortedAndPainted(benchmark::State& state) {
    TAA_Library* window = Shared();
    for (auto _ : state) {
        window->library.ClearView();
        window->treePages().SelectFixedNode(kNodeAllBooks);
        const QPixmap shot = window->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.counters["listed"] = window->library.viewCount;
}
BENCHMARK(BM_AllBooksSortedAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NodeChange(benchmark::State& state) {
    TAA_Library* window = Shared();
    QTreeWidgetItem* authors = window->treePages().TntTreeViewAuthor->topLevelItem(0);
    int i = 0;
    for (auto _ : state) {
        window->treePages().SelectTreeNode(authors->child(i++ % authors->childCount()));
        window->treePages().SelectFixedNode(kNodeAllBooks);
    }
}
BENCHMARK(BM_NodeChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The list builder alone (no grid) on category nodes and on author-and-series nodes: one test of
// every book of the catalogue against the node.
void BM_CategoryAndSeriesLists(benchmark::State& state) {
    TAA_Library* window = Shared();
    QivLibrary& library = window->library;
    std::vector<const QivLibraryIndexItem*> nodes;
    for (QivLibraryIndexItem* e = library.categoryIndex.First(); e && nodes.size() < 20; e = library.categoryIndex.Next(e))
        nodes.push_back(e);
    for (QivLibraryIndexItem* e = library.authorTreeIndex.First(); e && nodes.size() < 40;
         e = library.authorTreeIndex.Next(e))
        if (e->name.View().find(u'\t') != std::u16string_view::npos) nodes.push_back(e);
    BookListServices none;
    size_t i = 0;
    for (auto _ : state) BuildBookList(library, nodes[i++ % nodes.size()], 0, none);
    state.counters["nodes"] = double(nodes.size());
    window->treePages().SelectFixedNode(kNodeAllBooks);
}
BENCHMARK(BM_CategoryAndSeriesLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// The sort alone, beside sort(1) of the author column.
void BM_SortBesideSortCommand(benchmark::State& state) {
    TAA_Library* window = Shared();
    window->treePages().SelectFixedNode(kNodeAllBooks);
    const auto path = std::filesystem::temp_directory_path() / "qiv_library_rows.txt";
    {
        std::ofstream out(path);
        for (const QivLibraryFile* b = window->library.firstBook; b; b = b->next)
            out << QString::fromStdU16String(FlattenLineBreaks(b->displayAuthors.View())).toStdString() << '\n';
    }
    for (auto _ : state) {
        window->library.viewIndex.clear();
        window->library.BuildViewIndex();
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "LC_ALL=C sort -f '" + path.string() + "' > /dev/null";
    const int rc = std::system(command.c_str());
    state.counters["sort -f ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["sort rc"] = rc;
    std::filesystem::remove(path);
}
BENCHMARK(BM_SortBesideSortCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Arg 0: distinct author names, in a shuffled order; arg 1: 1 when the tree is held.
void BM_AuthorNodesShuffled(benchmark::State& state) {
    App();
    std::vector<std::u16string> names;
    for (int i = 0; i < state.range(0); ++i) {
        const std::string name = "Author " + std::to_string(i);
        names.emplace_back(name.begin(), name.end());
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    const bool held = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<TAA_Library>();
        QivLibraryIndex& index = window->library.authorTreeIndex;
        state.ResumeTiming();
        if (held) window->BeginTreeUpdate(LibraryTree::Author);
        for (const std::u16string& name : names) new QivLibraryIndexItem(&index, QivWideString(name), 1);
        if (held) window->EndTreeUpdate(LibraryTree::Author);
        state.counters["author nodes"] = window->treePages().TntTreeViewAuthor->topLevelItem(0)->childCount();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AuthorNodesShuffled)
    ->ArgsProduct({{15000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// "Delete the Books" on 1,000 of the listed 100,000 books (every hundredth), erased for good:
// the book files do not exist, so every record goes; the list is rebuilt once at the end.
class EraseWithoutAsking : public LibraryBulkServices {
public:
    bool Confirmations() const override { return false; }
    bool DeleteToTrash() const override { return false; }
};

void BM_DeleteSelectedBooks(benchmark::State& state) {
    EraseWithoutAsking bulk;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = MakeWindow(kBooks);
        window->bulk = &bulk;
        window->show();
        window->activateWindow();
        window->treePages().SelectFixedNode(kNodeAllBooks);
        window->grid().DrawGrid1->setFocus();
        App().processEvents();
        window->library.BuildViewIndex();
        window->library.ClearViewSelection();
        for (size_t i = 0; i < window->library.viewIndex.size(); i += 100) window->library.viewIndex[i]->selected = 1;
        state.ResumeTiming();
        window->components().bulk().ToolButtonDeleteClick();
        state.PauseTiming();
        if (window->library.bookCount != kBooks - 1000) state.SkipWithError("not every chosen book was deleted");
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteSelectedBooks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (const char* shot = std::getenv("QIV_LIBRARY_SHOT")) {
        const char* count = std::getenv("QIV_LIBRARY_BOOKS");
        auto window = MakeWindow(count ? std::atoi(count) : 300);
        window->show();
        window->treePages().SelectFixedNode(kNodeAllBooks);
        App().processEvents();
        return window->grab().save(shot) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
