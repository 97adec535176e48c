// The library's search at 100,000 generated books: the "Found" list for a title word, a starred
// author, "Any field" and a date range, each beside grep -F -i -c over a dump of the same fields
// (one book a line), and the title word at fuzzy level 50; the "Duplicates" and "Duplicated
// titles" lists when the titles share their first three letters in large groups.
//
//   build/release/bench/bench_library_search_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "beside_peer.h"
#include "catalogue_generator.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_list.h"
#include "library/window/window_list_services.h"
#include "platform/native_path.h"

namespace {

constexpr int kBooks = 100000;
using Criteria = LibrarySearchCriteria;

struct Catalogue {
    QivLibrary library;
    BookOrder order;
    Criteria criteria;
    BookSearch search{criteria};
    CollectionComparison comparison;
    WindowListServices services{search, order, comparison};
    QivLibraryIndexItem found, duplicates, duplicatedTitles;

    // startGroups > 0: every title begins with one of that many three-letter starts.
    explicit Catalogue(int startGroups = 0) {
        static const bench_catalogue::WordLists words;
        InitLibraryDefaultSettings(library.libraryOptions, QivWideString());
        UseBookOrder(library, order);
        found.number = kNodeFound;
        duplicates.number = kNodeDuplicates;
        duplicatedTitles.number = kNodeDuplicatedTitles;
        if (!words.Ok()) return;
        bench_catalogue::Generator generator(words);
        auto* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
        QivLibraryIndexHold hold(library);
        for (int i = 0; i < kBooks; ++i) {
            QivOpt record;
            generator.FillRecord(record, i);
            if (startGroups > 0) {
                const int k = i % startGroups;
                const std::u16string start = {char16_t(u'A' + k % 26), char16_t(u'a' + k / 26 % 26), char16_t(u'a' + k / 676 % 26)};
                record.SetChildTextWide(34, start + u" " + record.GetChildText(34, QivWideString()).ToWideString());
            }
            const std::string path = "/books/b" + std::to_string(i) + ".ibk";
            new QivLibraryFile(&library, &record, own, std::to_string(uint32_t(record.GetChildInt(0, 0))),
                               QivWideString(std::u16string(path.begin(), path.end())));
        }
    }
};

// Kept to the end of the process: the catalogue's name keys use thread-local scratch texts that
// are gone before function statics are destroyed.
Catalogue& Shared() {
    static Catalogue* catalogue = new Catalogue;
    return *catalogue;
}

std::string Utf8(std::u16string_view text) { return platform::ToNativePath(text); }

// The seconds grep -F -i -c takes over the lines; its count.
double GrepSeconds(const std::vector<std::string>& lines, const std::string& pattern, int& count) {
    const auto path = std::filesystem::temp_directory_path() / "qiv_search_rows.txt";
    {
        std::ofstream out(path);
        for (const std::string& line : lines) out << line << '\n';
    }
    const std::string command = "LC_ALL=C.UTF-8 grep -F -i -c -e '" + pattern + "' '" + path.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    count = -1;
    if (pipe) {
        if (fscanf(pipe, "%d", &count) != 1) count = -1;
        pclose(pipe);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(path);
    return seconds;
}

std::string Flat(const QivWideString& text) {
    std::string line = Utf8(text.View());
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

// Arg: 0 title word, 1 starred author, 2 any field, 3 date range, 4 title word at fuzzy 50.
void BM_Found(benchmark::State& state) {
    Catalogue& c = Shared();
    if (!c.library.firstBook) {
        state.SkipWithError("the word lists of wamerican and hunspell-ru are not installed");
        return;
    }
    const int kind = int(state.range(0));
    c.criteria = {};
    c.criteria.confirmed = true;
    // A word of a title in the middle of the catalogue, and part of an author's name.
    QivLibraryFile* sample = c.library.firstBook;
    for (int i = 0; i < kBooks / 2 || sample->title.IsEmpty(); ++i) sample = sample->next;
    const std::u16string title = sample->title.ToWideString();
    const std::u16string word = title.substr(0, title.find(u' '));
    const std::u16string author = sample->displayAuthors.ToWideString();
    const std::u16string part = author.substr(1, std::min<size_t>(5, author.size() - 1));
    std::vector<std::string> lines;
    std::string grepped;
    const auto text = [&](int row, const std::u16string& pattern) {
        c.criteria.texts[size_t(row)] = {true, false, kind == 4, false, true, QivWideString(pattern)};
    };
    switch (kind) {
        case 0:
        case 4:
            text(Criteria::kTitle, word);
            for (const QivLibraryFile* b = c.library.firstBook; b; b = b->next) lines.push_back(Flat(b->title));
            grepped = Utf8(word);
            break;
        case 1:
            text(Criteria::kAuthor, u"*" + part + u"*");
            for (const QivLibraryFile* b = c.library.firstBook; b; b = b->next) lines.push_back(Flat(b->authors));
            grepped = Utf8(part);
            break;
        case 2:
            text(Criteria::kAnyField, u"*" + part + u"*");
            for (const QivLibraryFile* b = c.library.firstBook; b; b = b->next)
                lines.push_back(Flat(b->authors) + " " + Flat(b->title) + " " + Flat(b->fullSeries) + " " +
                                Flat(b->categories) + " " + Flat(b->sourceNames) + " " + Flat(b->path) + " " +
                                Flat(b->language));
            grepped = Utf8(part);
            break;
        case 3: {
            Criteria::Range& range = c.criteria.ranges[Criteria::kDateAdded];
            range = {true, {true, "2024-01-01  00:00:00"}, {true, "2024-01-31  23:59:59"}};
            for (const QivLibraryFile* b = c.library.firstBook; b; b = b->next) lines.push_back(b->dateAdded);
            grepped = "2024-01-";
            break;
        }
    }
    double engine = 0, peer = 0;
    int counted = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        BuildBookList(c.library, &c.found, 0, c.services);
        engine += ThreadSeconds() - start;
        state.PauseTiming();
        if (kind != 4) peer += GrepSeconds(lines, grepped, counted);
        state.ResumeTiming();
    }
    state.counters["found"] = c.library.viewCount;
    if (kind != 4) {
        SetBesidePeerCounters(state, "grep", engine, peer);
        state.counters["grep lines"] = counted;
    }
    c.library.ClearView();
}
BENCHMARK(BM_Found)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Arg 0: 1 "Duplicates" (authors and title), 0 "Duplicated titles"; every title begins with one
// of 1000 three-letter starts, so about 100 books share each.
void BM_Duplicates(benchmark::State& state) {
    static Catalogue& c = *new Catalogue(1000);
    if (!c.library.firstBook) {
        state.SkipWithError("the word lists of wamerican and hunspell-ru are not installed");
        return;
    }
    const QivLibraryIndexItem& node = state.range(0) ? c.duplicates : c.duplicatedTitles;
    for (auto _ : state) {
        c.library.ClearView();
        BuildBookList(c.library, &node, 0, c.services);
    }
    state.counters["listed"] = c.library.viewCount;
}
BENCHMARK(BM_Duplicates)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
