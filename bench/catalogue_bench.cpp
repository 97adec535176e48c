// The catalogue at 100,000 books: loading it from a saved book list, looking books and names
// up, switching the name format, adding and deleting one book, and writing back the records of
// 1,000 changed books in place and through copies; and a safe save of a 50 MB book beside
// "cp" and "sync" of the same file.
//
// A seeded generator makes the records from Debian's word lists (wamerican, hunspell-ru; the
// Russian stems are the words of ru_RU.dic before their affix flags): authors drawn with a
// Zipf-like skew, one in three with a surname mark, Latin or Cyrillic; titles of 1 to 6 words;
// 1 to 3 author lines; numbered series for a third of the books; 1 or 2 category paths of 1 to
// 3 levels; 3 % without author and title but with preview paragraphs. The book list is written
// as a configuration file writes it (a sealed option file, record 2311: one child per book,
// the file name as its value, the catalogue record as its children).
//
// Load: the file read and checked, every book made from its record (which enters it into the
// six indexes and its preview paragraphs into the preview tree), every book displayed and the
// view index sorted by title; once as the first load of the process, in fresh memory, then in
// memory used before. The counters give microseconds per book and that beside a popular Python
// e-book manager, which starts with 22,000 books in about 6.4 s (291 us per book).
//
//
// Saves: every 100th book of the loaded catalogue gets a real book file (about 260 KB: a text of
// 600 KB of words at level 1, "Options", "PubInfo") and a changed comment; SaveChangedFiles
// writes the 1,000 records back, each save synced to the disk. The counter gives milliseconds
// per book. The 50 MB book holds 50 MB that do not compress; its safe save copies it, stores the
// record, syncs and renames; "cp" then "sync" of the copy do the least the same safety needs.
//
//   taskset -c 0 build/release/bench/bench_catalogue_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/containers/option_container.h"
#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "catalogue/book_file_keys.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"

#include "catalogue_generator.h"

namespace {

using bench_catalogue::Generator;
using bench_catalogue::WordLists;

constexpr int kBooks = 100000;
constexpr uint32_t kBookListId = 2311;
constexpr double kAnchorMicrosPerBook = 6.4e6 / 22000;


std::string Quoted(const std::string& path) { return "'" + path + "'"; }

struct SavedList {
    std::filesystem::path folder;
    QivWideString file;
    std::unique_ptr<Generator> generator;
    bool ok = false;

    SavedList() {
        static const WordLists words;
        if (!words.Ok()) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "qivbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        file = QivWideString((folder / "Global.cfg").u16string());
        generator = std::make_unique<Generator>(words);
        // The records are made in a child process: the memory they took stays out of the heap
        // the loads are measured in, as it does at a real start.
        const pid_t child = fork();
        if (child == 0) _exit(WriteList() ? 0 : 1);
        int status = 0;
        ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    bool WriteList() {
        QivOpt root;
        QivOpt* list = root.FindOrAddChild(kBookListId);
        for (int i = 0; i < kBooks; ++i) {
            const std::string name = "book" + std::to_string(i) + ".ibk";
            QivOpt* entry = list->SetChildTextWide(uint32_t(i), std::u16string(name.begin(), name.end()));
            generator->FillRecord(*entry, i);
        }
        return SaveSealedOptFile(&root, file);
    }
    ~SavedList() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

SavedList& TheList() {
    static SavedList list;
    return list;
}

int ByTitle(void*, const QivLibraryFile* a, const QivLibraryFile* b) {
    return WideCompareNoCase(a->title.CStr(), a->title.Length(), b->title.CStr(), b->title.Length());
}

// The whole load: file, books, indexes, view index.
std::unique_ptr<QivLibrary> Load(const SavedList& saved) {
    auto library = std::make_unique<QivLibrary>();
    library->bookOrder = &ByTitle;
    QivOpt root;
    if (!LoadSealedOptFile(&root, saved.file)) return nullptr;
    auto* own = new QivLibraryCollection(library.get(), QivLibraryCollection::kOwnLibrary, u"Library");
    const std::u16string folder = saved.folder.u16string() + u"/";
    const QivOpt* list = root.FindChild(kBookListId);
    {
        QivLibraryIndexHold hold(*library);  // as the program's scan of the book list holds them
        list->VisitChildren([&](const QivOpt& entry) {
            const QivWideString path(folder + entry.GetTextWide());
            const std::string size = std::to_string(uint32_t(entry.GetChildInt(0, 0)));
            library->AddToView(new QivLibraryFile(library.get(), &entry, own, size, path));
        });
    }
    library->BuildViewIndex();
    return library;
}

QivLibrary* Loaded() {
    static std::unique_ptr<QivLibrary> library = TheList().ok ? Load(TheList()) : nullptr;
    return library.get();
}

// ---- cases --------------------------------------------------------------------------------------

// Times loads; a load in memory the process had not used before pays the system's first touch
// of every page (on a virtual machine under load, tens of microseconds a page).
void TimeLoads(benchmark::State& state) {
    SavedList& saved = TheList();
    if (!saved.ok) return state.SkipWithError("no word lists (wamerican, hunspell-ru) or no temporary folder");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<QivLibrary> library = Load(saved);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!library || library->bookCount != kBooks) return state.SkipWithError("the book list did not load");
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    const double microsPerBook = seconds / double(state.iterations()) / kBooks * 1e6;
    state.counters["us_per_book"] = microsPerBook;
    state.counters["of_anchor"] = microsPerBook / kAnchorMicrosPerBook;
}

// The first load of the process, as at a real start: all its memory is fresh.
void BM_LoadFirst(benchmark::State& state) { TimeLoads(state); }
BENCHMARK(BM_LoadFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Loads in memory the process has used before: the work of the load itself.
void BM_Load(benchmark::State& state) { TimeLoads(state); }
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LookupNames(benchmark::State& state) {
    QivLibrary* library = Loaded();
    if (!library) return state.SkipWithError("no catalogue");
    QivLibraryFile* book = library->firstBook;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const QivWideString name(TheList().generator->PoolAuthor(i++ * 7919));
        found += book->FindAuthorTreeEntry(name) != nullptr;
        found += book->FindAuthorNameEntry(name) != nullptr;
        found += book->FindAuthorTailEntry(name) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * 3);
}
BENCHMARK(BM_LookupNames)->Unit(benchmark::kMicrosecond);

void BM_FindAuthorSeriesEntry(benchmark::State& state) {
    QivLibrary* library = Loaded();
    if (!library) return state.SkipWithError("no catalogue");
    static int node;  // every entry shown
    for (QivLibraryIndexItem* e = library->authorTreeIndex.First(); e; e = library->authorTreeIndex.Next(e)) e->treeNode = &node;
    QivLibraryFile* book = library->firstBook;
    for (auto _ : state) {
        benchmark::DoNotOptimize(book->FindAuthorSeriesEntry(nullptr));
        book = book->next ? book->next : library->firstBook;
    }
}
BENCHMARK(BM_FindAuthorSeriesEntry)->Unit(benchmark::kMicrosecond);

void BM_FindFileByPath(benchmark::State& state) {
    QivLibrary* library = Loaded();
    if (!library) return state.SkipWithError("no catalogue");
    const QivWideString last = library->lastBook->path;  // the whole list is walked
    for (auto _ : state) benchmark::DoNotOptimize(library->FindFileByPath(last));
}
BENCHMARK(BM_FindFileByPath)->Unit(benchmark::kMillisecond);

void BM_SetNameFormat(benchmark::State& state) {
    QivLibrary* library = Loaded();
    if (!library) return state.SkipWithError("no catalogue");
    int32_t format = 0;
    for (auto _ : state) {
        format = (format + 1) % 6;
        library->SetNameFormat(format % 2, format);
    }
    library->SetNameFormat(0, 0);
}
BENCHMARK(BM_SetNameFormat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_AddAndDeleteBook(benchmark::State& state) {
    QivLibrary* library = Loaded();
    if (!library) return state.SkipWithError("no catalogue");
    QivOpt record;
    TheList().generator->FillRecord(record, kBooks);
    record.SetChildTextWide(33, TheList().generator->PoolAuthor(0) + u"\r\nNew &Author");
    for (auto _ : state) {
        auto* book = new QivLibraryFile(library, &record, library->firstCollection, "1", u"/new.ibk");
        library->AddToView(book);
        delete book;
    }
}
BENCHMARK(BM_AddAndDeleteBook)->Unit(benchmark::kMicrosecond);

// ---- saves ----------------------------------------------------------------------------------------

constexpr int kSavedBooks = 1000;

void PutEntry(QivContainer& c, int level, const char16_t* name, QivContainerSecurity* security,
              const std::vector<uint8_t>& bytes) {
    QivContainerOpenedFile* f = c.CreateFile(level, name, QivWideString(), security);
    constexpr int64_t kPiece = 1 << 20;
    for (int64_t at = 0; at < int64_t(bytes.size()); at += kPiece)
        f->Write(bytes.data() + at, std::min<int64_t>(kPiece, int64_t(bytes.size()) - at), at);
    c.ReleaseOpenedFile(f);
}

// A book file as the import writes one, with the given text at the given level.
bool WriteBookFile(const std::string& native, const std::vector<uint8_t>& text, int level) {
    const QivWideString path(platform::FromNativePath(native));
    const platform::FileHandle handle = platform::CreateFileTruncating(native);
    if (handle == platform::kInvalidHandle || platform::WriteFile(handle, kBookFileSignature, 16) != 16) return false;
    QivContainer c;
    QivContainerSecurity* book = CreateBookSecurity(c);
    c.Create(4 << 20, handle, book, level, kBookFileDataStart, kBookFileCheckLength, kBookContainerCheckSeed, path);
    QivOpt empty;
    std::vector<uint8_t> record;
    empty.WriteBinary([](void* out, const void* bytes, uint32_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(out);
        v->insert(v->end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    }, &record);
    PutEntry(c, 0, u"Info", book, record);
    QivContainerSecurity* textSecurity = CreateTextSecurity(c);
    PutEntry(c, level, u"Text", textSecurity, text);
    PutEntry(c, level, u"Options", textSecurity, record);
    PutEntry(c, 9, u"PubInfo", book, record);
    c.Close();
    return true;
}

std::vector<uint8_t> WordText(size_t size) {
    std::mt19937 rng(7);
    std::vector<uint8_t> text;
    text.reserve(size + 16);
    while (text.size() < size) {
        for (int n = 2 + int(rng() % 8); n > 0; --n) text.push_back(uint8_t('a' + rng() % 26));
        text.push_back(' ');
    }
    text.resize(size);
    return text;
}

// The books that get files: every 100th of the catalogue, with a file made once.
std::vector<QivLibraryFile*> SavedBooks(QivLibrary& library) {
    static std::vector<QivLibraryFile*> books;
    if (!books.empty()) return books;
    const std::string first = (TheList().folder / "template.ibk").string();
    if (!WriteBookFile(first, WordText(600 << 10), 1)) return {};
    int n = 0;
    for (QivLibraryFile* book = library.firstBook; book && int(books.size()) < kSavedBooks; book = book->next, ++n) {
        if (n % (kBooks / kSavedBooks) != 0) continue;
        std::error_code error;
        std::filesystem::copy_file(first, platform::ToNativePath(book->path.View()),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) return {};
        books.push_back(book);
    }
    return books;
}

void BM_SaveChangedFiles(benchmark::State& state) {
    QivLibrary* library = Loaded();
    if (!library) return state.SkipWithError("no catalogue");
    const std::vector<QivLibraryFile*> books = SavedBooks(*library);
    if (books.empty()) return state.SkipWithError("the book files could not be made");
    library->libraryOptions.Clear();
    if (state.range(0) == 1) library->libraryOptions.SetChildInt(1, 0);  // safe saves
    int round = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (QivLibraryFile* book : books) {
            book->SetUnavailable(false);
            book->SetComments(QivWideString(u"round " + platform::FromNativePath(std::to_string(++round))));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        library->SaveChangedFiles(nullptr, u"");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    for (QivLibraryFile* book : books)
        if (book->unavailable || book->changed) return state.SkipWithError("a book was not saved");
    state.counters["ms_per_book"] = seconds * 1000 / double(state.iterations()) / double(books.size());
    state.SetLabel(state.range(0) ? "through copies" : "in place");
}
BENCHMARK(BM_SaveChangedFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Runs a shell command; false when it fails. Started with posix_spawn, which does not copy this
// process's page tables as fork does.
bool Shell(const std::string& command) {
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SafeSaveOf50MB(benchmark::State& state) {
    SavedList& saved = TheList();
    if (!saved.ok) return state.SkipWithError("no temporary folder");
    const std::string native = (saved.folder / "large.ibk").string();
    std::vector<uint8_t> noise(50 << 20);
    std::mt19937_64 rng(3);
    for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
        const uint64_t x = rng();
        std::memcpy(&noise[i], &x, 8);
    }
    if (!WriteBookFile(native, noise, 0)) return state.SkipWithError("the book file could not be made");
    QivLibrary library;
    library.libraryOptions.SetChildInt(1, 0);
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibraryFile book(&library, nullptr, &own, "", QivWideString(platform::FromNativePath(native)));
    const std::string copy = Quoted((saved.folder / "copy.ibk").string());
    double ours = 0, tool = 0;
    for (auto _ : state) {
        book.SetComments(u"saved");
        auto start = std::chrono::steady_clock::now();
        book.BeginSave(false);
        book.StoreRecord();
        book.CommitSave();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (book.unavailable) return state.SkipWithError("the save failed");
        start = std::chrono::steady_clock::now();
        if (!Shell("cp " + Quoted(native) + " " + copy + " && sync " + copy))
            return state.SkipWithError("cp or sync failed");
        tool += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = ours / n * 1000;
    state.counters["cp_sync_ms"] = tool / n * 1000;
    state.counters["of_cp_sync"] = ours / tool;
}
BENCHMARK(BM_SafeSaveOf50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
