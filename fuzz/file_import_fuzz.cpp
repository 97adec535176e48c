// A file imported end to end by the import window's run, as the Add File command queues it: a
// plain text, a markup page or a ZIP archive (selector byte modulo 3), the rest being the file.
// An archive's members are written under names of their own into private folders, nested
// archives are queued again with their origin chain, and every member is imported in turn.
// Every book the run files is a book file in the books folder, filed within its budget of bytes
// decoded and handed to the engine; an entry of an archive that names another member's bytes, or
// has no name, is logged as a damaged member, and the members after it are read on; the heap
// grows by no more than a fixed amount and a multiple of what a file of the input's size may
// cost, however its archives nest, and within the import's ceiling (set small), a fixed slack and
// what the run holds whatever the file, however much its books decode to (a book that needs more
// is refused); when the run ends, nothing is left in the temporary folder and nothing was written
// beside the three folders. Each file is imported a second time with one allocation of its books'
// reading refused, as the import's ceiling refuses one (fuzz/refusal_support.h): the book it fell
// on ends with the ceiling's line and leaves nothing behind, and the run goes on.
//
// The language loader gives an empty dictionary (detection is fuzzed by language_file); PATH is
// emptied so that no outside document converter runs. A plain text goes in pieces of kPieceUnits
// characters instead of the program's kImportPieceUnits (a million), so that an input of a few
// kilobytes spans several pieces and the hand-over from piece to piece is fuzzed.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/refusal_support.h"
#include "fuzz/wide_path.h"
#include "fuzz/zip_sharing.h"
#include "import/format_importers.h"
#include "import/import_window.h"
#include "markup/import_budget.h"
#include "markup/spell_check.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"

using namespace fuzzsupport;
namespace fs = std::filesystem;

namespace {

class Host : public ImportHost {
public:
    QivWideString LanguagesFolder() const override { return QivWideString(u"/languages/"); }
    QivWideString TemporaryFolder() const override { return Wide(temporary + "/"); }
    QivWideString BooksFolder() const override { return Wide(books + "/"); }
    QivOpt* LibraryOptions() override { return &options; }
    int64_t DiskCacheBytes() const override { return int64_t(1) << 20; }
    void ArmEscape() override {}
    void DisarmEscape() override {}
    bool EscapePressed() const override { return false; }
    void ShowErrorSummary(const std::u16string&) override {}
    platform::ModalResult ShowMessageBox(const std::u16string&, platform::DialogType, unsigned) override {
        return platform::ModalResult::Ok;
    }

    std::string books, temporary;
    QivOpt options;
};

struct Filed {
    std::set<std::u16string> paths;
    char token = 0;
    const ImportBudget* budget = nullptr;  // the engine's, which the book being filed ran on

    static QivLibraryFile* Store(void* userData, bool, bool, const QivWideString& path, const QivWideString&,
                                 const QivWideString&, const QivWideString&, const QivWideString&,
                                 const QivWideString&, bool) {
        auto* self = static_cast<Filed*>(userData);
        self->paths.insert(path.ToWideString());
        Check(self->budget->Decoded() <= self->budget->Limit() && self->budget->Handed() <= self->budget->Limit(),
              "a filed book stayed within its budget");
        return reinterpret_cast<QivLibraryFile*>(&self->token);  // only compared, never used
    }
};

QivSpellCheckDict* EmptyDictionary(void*, TAA_Import& window, const QivWideString& path) {
    static const uint8_t kEmptyRecord[] = {0, 0};
    QivSpellCheckDict* dictionary = window.engine.spellCheck.AddDictionary(kEmptyRecord, 2);
    dictionary->path = path;
    dictionary->language = QivWideString(u"Test");
    return dictionary;
}

struct Run {
    Host host;
    Filed filed;
    FormatImporters importers{host};
    TAA_Import window{host};
};

Run* gRun = nullptr;

constexpr int kPieceUnits = 4096;

// What the run holds besides a book's own allocations, whatever the file: the window, its log,
// the queue and the book writer's buffers.
constexpr int64_t kRunHeld = int64_t(16) << 20;

// The most the heap may grow while a file of that many bytes is imported: what the run holds
// whatever the file (the window, the book writer's buffers), and what the markup pipeline
// builds from the most the file's books may be handed (some twenty times that).
int64_t MostHeld(size_t size) {
    const int64_t allowance = int64_t(std::min<uint64_t>(std::max<uint64_t>(size, 1) * ImportBudget::kExpansion,
                                                         ImportBudget::kMostBytes));
    return (int64_t(64) << 20) + 32 * allowance;
}

// Empties the folder, made once in the set-up.
void Empty(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("PATH", "", 1);
    static int argc = 1;
    static char name[] = "fuzz_file_import";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    gRun = new Run;
    gRun->host.books = ScratchFolder::Path() + "/books";
    gRun->host.temporary = ScratchFolder::Path() + "/temporary";
    for (const std::string& folder : {gRun->host.books, gRun->host.temporary, ScratchFolder::Path() + "/in"})
        fs::create_directory(folder);
    QivOpt* languages = gRun->host.options.FindOrAddChild(20);
    QivOpt* entry = languages->AddChild();
    entry->SetChildTextWide(304, u"One.lng");
    entry->SetChildBool(305, 1);
    gRun->importers.store = {&gRun->filed, &Filed::Store};
    gRun->filed.budget = &gRun->window.engine.budget;
    gRun->window.dispatch = &gRun->importers;
    gRun->window.languageLoader = &EmptyDictionary;
    gRun->window.pieceUnits = kPieceUnits;
    gRun->window.engine.budget.SetCeiling(kImportCeiling);
    return 0;
}

namespace {

// Imports the file once; with a refusal made, the book it fell on ends with the ceiling's line.
void ImportOnce(const std::string& path, std::string_view file, size_t size, bool archive,
                const PlannedRefusal* refusal) {
    Run& run = *gRun;
    // Each run starts as a fresh showing of the window does: an empty log (emptied after the last
    // run) and no error yet. The temporary folder was found empty after the last run; the books
    // of the last run go.
    Empty(run.host.books);
    run.window.errors = false;
    QivImportFileQueueItem* job = run.window.queue.Append();
    job->path = Wide(path);
    job->kind = kImportJobFile;
    {
        const platform::HeapPeakWatch watch;
        run.window.ImportQueueRun();
        Check(watch.PeakGrowth() <= MostHeld(size), "the heap grows within what a file of the input's size may cost");
        Check(watch.PeakGrowth() <= kImportCeiling + kCeilingSlack + kRunHeld, "the heap grows within the import's ceiling");
    }
    Check(run.window.queue.count == 0, "the run takes every job");
    for (const std::u16string& filed : run.filed.paths) {
        const fs::path book(platform::ToNativePath(filed));
        Check(book.parent_path() == fs::path(run.host.books) && fs::is_regular_file(book),
              "a filed book is a file in the books folder");
    }
    Check(fs::is_empty(run.host.temporary), "nothing is left in the temporary folder");
    const std::u16string log = run.window.LogText();
    if (refusal != nullptr && refusal->Made()) {
        const std::u16string over = run.window.GetText(kErrOverCeiling);
        if (log.find(over.substr(0, over.find(u"%d"))) == log.npos)
            fprintf(stderr, "the log:\n%s\n", platform::ToNativePath(log).c_str());
        Check(log.find(over.substr(0, over.find(u"%d"))) != log.npos, "a refused book ends with the ceiling's line");
        size_t books = 0;
        for (const auto& entry : fs::directory_iterator(run.host.books)) books += entry.is_regular_file() ? 1 : 0;
        Check(books == run.filed.paths.size(), "a refused book leaves no book file");
    }
    // Each entry that names bytes an entry before it named, and each entry without a name, is a
    // damaged member: the first few of an archive a line each, the rest counted on one line.
    if (archive && refusal == nullptr) {
        const std::u16string damaged = run.window.GetText("ErrMember1");
        size_t lines = 0;
        for (size_t at = log.find(damaged); at != log.npos; at = log.find(damaged, at + 1))
            ++lines;
        const std::u16string further = run.window.GetText("ErrMember10");
        const std::u16string counted = further.substr(0, further.find(u"%d"));
        for (size_t at = log.find(counted); at != log.npos; at = log.find(counted, at + 1)) {
            size_t more = 0;
            for (size_t digit = at + counted.size(); digit < log.size() && log[digit] >= u'0' && log[digit] <= u'9';
                 ++digit)
                more = more * 10 + size_t(log[digit] - u'0');
            lines += more;
        }
        const ZipWalk walk = WalkZip(std::string(file));
        Check(lines >= walk.shared.size() + size_t(walk.nameless),
              "each entry that names another member's bytes or has no name is logged as a damaged member");
    }
    for (const auto& e : fs::directory_iterator(ScratchFolder::Path()))
        Check(e.path().filename() == "books" || e.path().filename() == "temporary" || e.path().filename() == "in",
              "the import writes nothing beside its folders");
    // Nothing the run made is kept for the next one, as an input that leaves more allocated than
    // it freed is run a second time by the fuzzer's leak check: the log, the file label, the last
    // job's source path and the list of filed books are emptied, and the events the run posted
    // (the log's scroll bar ranges) delivered, as the window's event loop would.
    run.window.TntMemoLog->clear();
    run.window.TntLabelFileName->clear();
    run.window.sourceCopyPath = QivWideString();
    run.filed.paths.clear();
    QCoreApplication::sendPostedEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"book.txt", "page.html", "books.zip"};
    Input in(data, size);
    const int kind = in.Byte() % 3;
    const char* name = kNames[kind];
    Empty(ScratchFolder::Path() + "/in");
    const std::string_view file = in.Rest();
    const std::string path = ScratchFolder::Write(std::string("in/") + name, file);
    ReadTwice(data, size,
              [&](const PlannedRefusal* refusal) { ImportOnce(path, file, size, kind == 2, refusal); });
    return 0;
}
