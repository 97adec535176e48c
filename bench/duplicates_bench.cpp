// Marking duplicates in large lists ("Duplicates", "Select New Duplicates", "Collection
// Duplicates"), each beside the walk as first written (the tests' reference, on the same sorted
// list; run up to 32,000 books, where it already takes seconds) and a plain sort-based grouping
// (books whose folded authors, title and series are equal share a group). The lists
// (tests/library/window/duplicate_walk.h): every work twice ("twinned"), authors that share
// their first 7 letters ("prefix7"), one author whose titles all begin with "The " ("oneauthor"),
// and few texts that are prefixes of each other ("tangled"). Times are processor times of this
// thread; "sort ms" is the list's order alone, which every figure includes; "same" is 1 when
// the marks and groups equal the first walk's.
//
//   build/release/bench/bench_duplicates_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "beside_peer.h"
#include "common/records/property_record.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/collection_compare.h"
#include "library/window/duplicates.h"
#include "tests/library/window/duplicate_walk.h"

namespace {

using duplicate_walk::Shape;
using duplicate_walk::Work;

constexpr size_t kWalkLimit = 32000;

struct Shelf {
    QivLibrary library;
    QivLibraryCollection* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"own");
    QivLibraryCollection* outside = new QivLibraryCollection(&library, QivLibraryCollection::kMountedFolder, u"outside");
    BookOrder order;

    Shelf() { UseBookOrder(library, order); }

    void Add(const Work& work, QivLibraryCollection* collection, int day) {
        QivOpt record;
        if (!work.authors.empty()) record.SetChildTextWide(33, work.authors);
        if (!work.title.empty()) record.SetChildTextWide(34, work.title);
        if (!work.series.empty()) record.SetChildTextWide(39, work.series);
        const std::string date = "2024-" + std::to_string(1 + day / 28 % 12 + 100).substr(1) + "-" +
                                 std::to_string(1 + day % 28 + 100).substr(1) + "  03:04:05";
        record.SetChildTextAnsi(51, date);
        library.AddToView(new QivLibraryFile(&library, &record, collection, "", QivWideString()));
    }
};

// The shelves live to the end of the process: the catalogue's name keys use thread-local
// scratch texts that are gone before function statics are destroyed.
Shelf& ShelfOf(Shape shape, size_t count, bool twoCollections) {
    static std::map<std::tuple<int, size_t, bool>, Shelf*> shelves;
    Shelf*& shelf = shelves[{int(shape), count, twoCollections}];
    if (shelf) return *shelf;
    shelf = new Shelf;
    QivLibraryIndexHold hold(shelf->library);
    duplicate_walk::Shapes shapes(77);
    int day = 0;
    if (!twoCollections) {
        for (const Work& work : shapes.Make(shape, count)) shelf->Add(work, shelf->own, day++);
    } else {
        // Half the books in each collection, every outside one a copy of an own one.
        const std::vector<Work> works = shapes.Make(shape, count / 2);
        for (const Work& work : works) shelf->Add(work, shelf->own, day++);
        for (const Work& work : works) shelf->Add(work, shelf->outside, day++);
    }
    return *shelf;
}

double SortSeconds(Shelf& shelf) {
    shelf.library.viewIndex.clear();
    const double start = ThreadSeconds();
    shelf.library.BuildViewIndex();
    return ThreadSeconds() - start;
}

// The peer: books whose folded series, authors and title are equal share a group, found by
// sorting their keys.
double GroupingSeconds(Shelf& shelf) {
    const double sort = SortSeconds(shelf);
    const double start = ThreadSeconds();
    const std::vector<QivLibraryFile*>& list = shelf.library.viewIndex;
    std::vector<std::u16string> keys;
    keys.reserve(list.size());
    for (const QivLibraryFile* b : list)
        keys.push_back(WideUpperCase(b->fullSeries.ToWideString() + u'\1' + b->displayAuthors.ToWideString() + u'\1' +
                                     b->title.ToWideString()));
    std::vector<uint32_t> order(list.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<int32_t> groups(list.size());
    for (size_t k = 0; k < order.size(); k++)
        groups[order[k]] = k > 0 && keys[order[k]] == keys[order[k - 1]] ? groups[order[k - 1]] : int32_t(order[k]);
    benchmark::DoNotOptimize(groups.data());
    return ThreadSeconds() - start + sort;
}

void MarkDuplicatesBench(benchmark::State& state, Shape shape) {
    const size_t count = size_t(state.range(0));
    Shelf& shelf = ShelfOf(shape, count, false);
    QivLibrary& library = shelf.library;
    shelf.order.specialMode = kSortAuthorsTitle;
    double engine = 0;
    for (auto _ : state) {
        library.viewIndex.clear();
        library.ClearJobMarks();
        const double start = ThreadSeconds();
        MarkDuplicates(library, true);
        engine += ThreadSeconds() - start;
    }
    const double n = double(state.iterations());
    int64_t marked = 0;
    for (const QivLibraryFile* b : library.viewIndex) marked += b->jobMark;
    state.counters["books"] = double(count);
    state.counters["marked"] = double(marked);
    state.counters["engine ms"] = engine * 1000 / n;
    state.counters["sort ms"] = SortSeconds(shelf) * 1000;
    if (count <= kWalkLimit) {
        std::vector<duplicate_walk::Plain> plain = duplicate_walk::PlainList(library.viewIndex);
        for (auto& p : plain) p.mark = 0;
        const double sort = SortSeconds(shelf);
        const double start = ThreadSeconds();
        duplicate_walk::Walk(plain, true);
        const double walk = ThreadSeconds() - start + sort;
        bool same = true;
        for (size_t k = 0; k < plain.size(); k++)
            same = same && plain[k].mark == library.viewIndex[k]->jobMark && plain[k].group == library.viewIndex[k]->duplicateGroup;
        state.counters["first walk ms"] = walk * 1000;
        state.counters["first walk/engine"] = walk / (engine / n);
        state.counters["same"] = same;
    }
    const double grouping = GroupingSeconds(shelf);
    state.counters["grouping ms"] = grouping * 1000;
    state.counters["grouping/engine"] = grouping / (engine / n);
}

void BM_MarkDuplicatesTwinned(benchmark::State& state) { MarkDuplicatesBench(state, Shape::kTwinned); }
void BM_MarkDuplicatesPrefix7(benchmark::State& state) { MarkDuplicatesBench(state, Shape::kPrefix7); }
void BM_MarkDuplicatesOneAuthor(benchmark::State& state) { MarkDuplicatesBench(state, Shape::kOneAuthor); }
void BM_MarkDuplicatesTangled(benchmark::State& state) { MarkDuplicatesBench(state, Shape::kTangled); }
BENCHMARK(BM_MarkDuplicatesTwinned)->Arg(16000)->Arg(32000)->Arg(128000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MarkDuplicatesPrefix7)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MarkDuplicatesOneAuthor)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MarkDuplicatesTangled)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Select New Duplicates" over every listed book: the marking in its strict form, then the
// selection of all but the newest of each group.
void BM_SelectNewDuplicates(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    Shelf& shelf = ShelfOf(Shape::kTwinned, count, false);
    double engine = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        SelectDuplicates(shelf.library, shelf.order, true);
        engine += ThreadSeconds() - start;
    }
    int64_t selected = 0;
    for (const QivLibraryFile* b = shelf.library.firstBook; b; b = b->next) selected += b->selected;
    state.counters["books"] = double(count);
    state.counters["selected"] = double(selected);
    state.counters["engine ms"] = engine * 1000 / double(state.iterations());
}
BENCHMARK(BM_SelectNewDuplicates)->Arg(32000)->Arg(128000)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Collection Duplicates": the own library beside an outside collection that holds a copy of
// each of its books, compared by authors and title.
void CollectionBench(benchmark::State& state, Shape shape) {
    const size_t count = size_t(state.range(0));
    Shelf& shelf = ShelfOf(shape, count, true);
    QivLibrary& library = shelf.library;
    shelf.order.specialMode = kSortCriteria;
    shelf.order.criteria = {{3, false}, {4, false}};
    double engine = 0;
    for (auto _ : state) {
        library.viewIndex.clear();
        library.ClearJobMarks();
        const double start = ThreadSeconds();
        MarkCollectionMatches(library, shelf.order, shelf.outside);
        engine += ThreadSeconds() - start;
    }
    const double n = double(state.iterations());
    int64_t marked = 0;
    for (const QivLibraryFile* b : library.viewIndex) marked += b->jobMark;
    state.counters["books"] = double(count);
    state.counters["marked"] = double(marked);
    state.counters["engine ms"] = engine * 1000 / n;
    state.counters["sort ms"] = SortSeconds(shelf) * 1000;
    if (count <= kWalkLimit) {
        library.ClearJobMarks();
        const double sort = SortSeconds(shelf);
        const double start = ThreadSeconds();
        const std::vector<int> walked = duplicate_walk::WalkCollectionMatches(library.viewIndex, shelf.order, shelf.outside);
        const double walk = ThreadSeconds() - start + sort;
        library.viewIndex.clear();
        library.ClearJobMarks();
        MarkCollectionMatches(library, shelf.order, shelf.outside);
        bool same = true;
        for (size_t k = 0; k < walked.size(); k++) same = same && walked[k] == library.viewIndex[k]->jobMark;
        state.counters["first walk ms"] = walk * 1000;
        state.counters["first walk/engine"] = walk / (engine / n);
        state.counters["same"] = same;
    }
}

void BM_CollectionDuplicatesTwinned(benchmark::State& state) { CollectionBench(state, Shape::kTwinned); }
BENCHMARK(BM_CollectionDuplicatesTwinned)->Arg(16000)->Arg(32000)->Arg(128000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
