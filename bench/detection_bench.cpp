// Author and title detection on a catalogue of 100,000 generated books (bench/catalogue_generator.h:
// 3 % of them without author and title, their paragraphs in the preview tree):
//  - the detection a stored import runs for a book without author (goal: below 50 ms a book),
//    once for a book that starts with a known author and once for one that starts with nothing
//    known (which then looks for books that start alike);
//  - "Detect Author and Title" over 1,000 chosen books: authors and title emptied, detected;
//  - the PropagateAuthorName of one edit commit (goal: below 100 ms).
// A book's first paragraphs are put into the library cache as its file's preview would be: the
// reading of the book file is not part of these figures.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/records/property_record.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"

#include "catalogue_generator.h"

namespace {

using bench_catalogue::Generator;
using bench_catalogue::WordLists;

constexpr int kBooks = 100000;
constexpr int kChosen = 1000;

struct Catalogue {
    QivLibrary library;
    QivLibraryCollection* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    std::unique_ptr<Generator> generator;
    bool ok = false;

    Catalogue() {
        static const WordLists words;
        if (!words.Ok()) return;
        generator = std::make_unique<Generator>(words);
        QivLibraryIndexHold hold(library);
        for (int i = 0; i < kBooks; ++i) {
            QivOpt record;
            generator->FillRecord(record, i);
            new QivLibraryFile(&library, &record, own, "", QivWideString());
        }
        ok = true;
    }

    // A book without authors and title whose file's first paragraphs are these.
    QivLibraryFile* NamelessBook(const std::vector<std::u16string>& paragraphs) {
        auto* book = new QivLibraryFile(&library, nullptr, own, "", QivWideString());
        GivePreview(book, paragraphs);
        return book;
    }
    void GivePreview(QivLibraryFile* book, const std::vector<std::u16string>& paragraphs) {
        auto record = std::make_unique<QivOpt>();
        for (size_t i = 0; i < paragraphs.size(); ++i) record->SetChildTextWide(uint32_t(i), paragraphs[i]);
        const QivOpt& cached = *(new QivLibraryCacheFile(&library.cache, book, std::move(record)))->previewRecord;
        QivOpt leading;
        CopyLeadingParagraphs(cached, leading);
        book->LoadPreviewItems(leading);
        if (book->authors.IsEmpty() && book->title.IsEmpty()) book->SetPreviewIndexed(true);
    }
    // The display form of a pool author (the marks left out).
    std::u16string DisplayAuthor(size_t i) const {
        std::u16string name = generator->PoolAuthor(i);
        std::erase(name, u'&');
        return name;
    }
};

// Kept to the end of the process: books deleted during the exit would re-index through the
// index walks' per-thread key buffers, which the exit may have freed before.
Catalogue& TheCatalogue() {
    static Catalogue* catalogue = new Catalogue;
    return *catalogue;
}

std::vector<std::u16string> BodyAfter(std::u16string first, std::u16string second) {
    return {std::move(first), std::move(second), u"",
            u"It was late in the evening when the travellers reached the river and saw the town.",
            u"Nobody came to meet them, and the ferry stood on the other bank with its lamps dark."};
}

// A stored import without author: DetectAuthorTitle, then PutSurnamesFirst, as StoreImportedBook.
void BM_StoreImportDetection(benchmark::State& state) {
    Catalogue& cat = TheCatalogue();
    if (!cat.ok) {
        state.SkipWithError("word lists missing");
        return;
    }
    const bool known = state.range(0) == 1;
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::u16string first = known ? cat.DisplayAuthor(n * 7919) : u"Zqx Unheard " + std::u16string(1, char16_t(u'a' + n % 26));
        QivLibraryFile* book = cat.NamelessBook(BodyAfter(first, u"The Imported Tale " + std::u16string(1, char16_t(u'A' + n % 26))));
        n++;
        state.ResumeTiming();
        book->DetectAuthorTitle(nullptr, u"Search of the author of the book");
        book->PutSurnamesFirst();
        state.PauseTiming();
        if (known && book->authors.IsEmpty()) state.SkipWithError("no author found");
        delete book;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreImportDetection)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(50);

// "Detect Author and Title" over 1,000 chosen books that have an author and a title.
void BM_DetectSelected(benchmark::State& state) {
    Catalogue& cat = TheCatalogue();
    if (!cat.ok) {
        state.SkipWithError("word lists missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QivLibraryFile*> chosen;
        for (int i = 0; i < kChosen; ++i) {
            auto* book = new QivLibraryFile(&cat.library, nullptr, cat.own, "", QivWideString());
            book->SetAuthors(QivWideString(cat.generator->PoolAuthor(size_t(i) * 104729)));
            book->SetTitle(QivWideString(u"Old Title"));
            chosen.push_back(book);
        }
        state.ResumeTiming();
        size_t i = 0;
        for (QivLibraryFile* book : chosen) {
            book->SetAuthors(QivWideString());
            book->SetTitle(QivWideString());
            // What LoadPreview would read from the book file.
            state.PauseTiming();
            cat.GivePreview(book, BodyAfter(cat.DisplayAuthor(i * 104729), u"The Chosen Tale"));
            state.ResumeTiming();
            book->DetectAuthorTitle(nullptr, u"Search of the author of the book");
            i++;
        }
        state.PauseTiming();
        for (QivLibraryFile* book : chosen) delete book;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetectSelected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The propagation of one edit commit, for the most frequent pool author that is stored with a
// mark (Arg 0: its books are marked already, the walks go through all 100,000 books) and for the
// most frequent one stored without (Arg 1: the edit gives it a mark, which is copied onto its
// books; only the first commit finds them unmarked, so every book's authors are put back between
// the iterations, outside the timing).
void BM_PropagateAuthorName(benchmark::State& state) {
    Catalogue& cat = TheCatalogue();
    if (!cat.ok) {
        state.SkipWithError("word lists missing");
        return;
    }
    const bool marked = state.range(0) == 0;
    std::u16string name;
    for (size_t i = 0; name.empty(); ++i) {
        const std::u16string candidate = cat.generator->PoolAuthor(i);
        if ((candidate.find(u'&') != candidate.npos) == marked) name = candidate;
    }
    const std::u16string plainName = name;
    if (!marked) name.insert(name.rfind(u' ') + 1, 1, u'&');
    auto* edited = new QivLibraryFile(&cat.library, nullptr, cat.own, "", QivWideString());
    edited->SetTitle(QivWideString(u"Edited"));
    edited->SetAuthors(QivWideString(name));
    const auto markedBooks = [&] {
        int64_t count = 0;
        for (const QivLibraryFile* book = cat.library.firstBook; book; book = book->next)
            count += book != edited && book->authors.View().find(name) != std::u16string_view::npos;
        return count;
    };
    std::vector<std::pair<QivLibraryFile*, QivWideString>> saved;
    if (!marked)
        for (QivLibraryFile* book = cat.library.firstBook; book; book = book->next) saved.push_back({book, book->authors});
    const int64_t before = markedBooks();
    int64_t newlyMarked = 0;
    for (auto _ : state) {
        edited->PropagateAuthorName();
        if (marked) continue;
        state.PauseTiming();
        newlyMarked = markedBooks() - before;
        for (auto& [book, authors] : saved)
            if (book->authors != authors) book->SetAuthors(authors);
        edited->SetAuthors(QivWideString(plainName));
        edited->SetAuthors(QivWideString(name));
        state.ResumeTiming();
    }
    state.counters["books_marked"] = double(marked ? markedBooks() - before : newlyMarked);
    delete edited;
}
BENCHMARK(BM_PropagateAuthorName)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PropagateAuthorName)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
