#include "import/format_importers.h"

#include "common/containers/passed_over_entries.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "common/records/property_record.h"
#include "import/documents/epub_reader.h"
#include "import/format_dispatch.h"
#include "import/documents/import_converters.h"
#include "import/documents/palm_doc_reader.h"
#include "import/documents/qiv_chm.h"
#include "import/documents/qiv_lit.h"
#include "import/documents/rtf_reader.h"
#include "catalogue/library_options.h"
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/freed_memory.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

#include <algorithm>
#include <climits>

namespace {

// Code pages the importers hand to the pipeline (their meaning is the pipeline's).
constexpr int kCodepageDetect = -256;
constexpr int kCodepageUnicode = -1;
constexpr int kCodepageUtf8 = -3;
constexpr int kCodepageRtf = 1250;
constexpr int kCodepageLatin1 = 28591;  // LIT documents decode to ASCII with character references

// RTF text decodes through its own code pages; the detection runs for the language.
constexpr ImportPipelineValues kRtfValues{kCodepageRtf, false, true};

// The readers of handheld formats: true when they failed.
using PalmReader = bool (*)(const QivWideString& path, QivImport* engine);

// A reader's failure: its line, and false; but a failure that came of a refused allocation is
// the book's refusal, which ends it with the ceiling's line instead.
bool FillFailed(TAA_Import& window, const char* key, const QivWideString& path) {
    window.engine.budget.RethrowRefusal();
    window.LogError(key, path);
    return false;
}

bool FillFromPalmReader(void* data, TAA_Import& window, const QivWideString& path) {
    if (!(*static_cast<PalmReader*>(data))(path, &window.engine)) return true;
    return FillFailed(window, "ErrPALM", path);
}

// The book writer's and the copy-in's lines go into the window's log.
ImportLog WindowLog(TAA_Import& window) {
    return {&window, [](void* w, const char* key, const QivWideString& path, const std::u16string& cause) {
                static_cast<TAA_Import*>(w)->LogError(key, path, cause);
            }};
}

// A damaged ePub's lines, each naming the member by the origin chain and the member's path.
void LogEpubDamage(TAA_Import& window, const Qiv_ePub_Damage& damage, const QivWideString& origin) {
    // Damage that a refused allocation made up is the refusal.
    window.engine.budget.RethrowRefusal();
    const auto member = [&origin](const QivWideString& name) {
        return QivWideString(origin.ToWideString() + kOriginSeparator + name.ToWideString());
    };
    if (damage.archiveDamaged)
        window.LogError("ErrEpub2", damage.brokenMember.IsEmpty() ? origin : member(damage.brokenMember));
    // The first few unread members a line each, the rest one line that counts them.
    std::vector<QivWideString> unread;
    for (size_t i = 0; i < std::min(damage.unreadMembers.size(), PassedOverEntries::kNamed); ++i)
        unread.push_back(member(damage.unreadMembers[i]));
    window.LogFirstDamaged("ErrEpub3", unread, "ErrEpub5",
                           int64_t(damage.unreadMembers.size()) + damage.moreUnread, origin);
    // A package may name hundreds of thousands of them: the log counts all but the first, and
    // the loop polls, so that Esc reaches it.
    for (const QivWideString& name : damage.missingMembers) {
        window.engine.budget.Step();
        window.LogError("ErrEpub4", member(name));
    }
}

// The size of the file a book is read from, 0 when it cannot be told (the budget then allows
// what it allows a file of one byte; the read fails anyway).
int64_t SourceFileSize(const QivWideString& path) {
    platform::FolderEntryInfo info;
    if (!platform::DescribePath(platform::ToNativePath(path.View()), info)) return 0;
    return int64_t(std::min<uint64_t>(info.size, uint64_t(INT64_MAX)));
}

// The engine's budget for one book, with the window's Cancel as its poll; cleared again when
// the book is done, however it ends. The book of an archive's member also stays within what is
// left of the outermost archive's allowance, and what it decoded and handed comes out of it. A
// large book frees what the pipeline built for it among blocks that live on, and the allocator
// keeps such pages: after a book that decoded or handed kLargeBook bytes or more (the pipeline
// builds some twenty times what it is handed) they go back to the system. Smaller books leave
// too little to pay for the walk over the heap.
class BookBudget {
public:
    static constexpr int64_t kLargeBook = int64_t(4) << 20;

    BookBudget(TAA_Import& window, int64_t sourceSize) : window_(window), budget_(window.engine.budget) {
        budget_.Start(sourceSize);
        if (const int64_t left = window.archives().MemberAllowanceLeft(); left >= 0) budget_.CapTotal(left);
        budget_.SetPoll([](void* w) { static_cast<TAA_Import*>(w)->PollCancel(); }, &window);
    }
    ~BookBudget() {
        // The book's watch ends first: nothing here may be refused.
        const int64_t decoded = budget_.Decoded(), handed = budget_.Handed();
        budget_.Clear();
        window_.archives().ChargeMemberBook(decoded + handed);
        if (decoded >= kLargeBook || handed >= kLargeBook) platform::ReturnFreedMemory();
    }
    BookBudget(const BookBudget&) = delete;
    BookBudget& operator=(const BookBudget&) = delete;

private:
    TAA_Import& window_;
    ImportBudget& budget_;
};

TDateTime Now() {
    SYSTEMTIME st{};
    double value = 0;
    return platform::LocalTimeNow(st) && platform::SystemTimeToDateTime(st, value) ? value : 0;
}

}  // namespace

LibraryOptions FormatImporters::Options() const {
    static const QivOpt kNone;
    const QivOpt* record = host_.LibraryOptions();
    return LibraryOptions(record != nullptr ? *record : kNone);
}

bool FormatImporters::ImportDispatchByExtension(TAA_Import& window, const QivWideString& path,
                                                const QivWideString& origin) {
    const ImportKind kind = ImportKindOfPath(path);
    if (kind == ImportKind::BookFile) {
        window.storedLast = CopyBookFileIn(path, host_.BooksFolder(), store, WindowLog(window));
        return true;
    }
    if (kind == ImportKind::Archive) {
        // Imported next, then deleted: the two jobs go right behind the job in hand.
        QivImportFileQueueItem* remove = window.queue.InsertAfterCurrent();
        remove->path = path;
        remove->origin = origin;  // what the window shows for it
        remove->kind = kImportJobDelete;
        QivImportFileQueueItem* nested = window.queue.InsertAfterCurrent();
        nested->path = path;
        nested->origin = origin;
        nested->kind = kImportJobFile;
        return false;
    }
    if (window.RefusedAsTooLarge(path)) return true;
    if (Options().SaveOriginal()) window.sourceCopyPath = path;
    switch (kind) {
    case ImportKind::DocFile:
        switch (ClassifyDocFile(path)) {
        case kDocBinary: ImportWordDocument(window, path, origin); break;
        case kDocRtf: ImportRtfFile(window, path, origin); break;
        default: ImportPlainTextFile(window, path, origin); break;
        }
        break;
    case ImportKind::Rtf: ImportRtfFile(window, path, origin); break;
    case ImportKind::WordDocument: ImportWordDocument(window, path, origin); break;
    case ImportKind::Markup: ImportMarkupFile(window, path, origin); break;
    case ImportKind::Palm: ImportPalmFile(window, path, origin); break;
    case ImportKind::Tcr: ImportTcrFile(window, path, origin); break;
    case ImportKind::Lit: ImportLitFile(window, path, origin); break;
    case ImportKind::Chm: ImportChmFile(window, path, origin); break;
    case ImportKind::Epub: ImportEpubFile(window, path, origin); break;
    default: ImportPlainTextFile(window, path, origin); break;
    }
    return true;
}

void FormatImporters::ImportTextJob(TAA_Import& window, QivImportFileQueueItem& job) {
    const BookBudget budget(window, int64_t(TextJobSize(job.text, job.data.Size())));
    try {
        switch (job.kind) {
        case kImportJobText: ImportTextItem(window, job.path, job.text); break;
        case kImportJobHtml: ImportHtmlItem(window, job.path, job); break;
        case kImportJobRtf: ImportRtfItem(window, job.path, job); break;
        default: break;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // A refusal that a step turned into a failure of its own is still the book's refusal.
        window.engine.budget.RethrowRefusal();
        throw;
    }
}

QivWideString FormatImporters::ImportThroughEngine(TAA_Import& window, const QivWideString& path,
                                                   const QivWideString& origin, EngineFiller fill, void* data,
                                                   ImportPipelineValues values) {
    QivImport& engine = window.engine;
    const BookBudget budget(window, SourceFileSize(path));
    try {
        engine.Reset();
        if (!fill(data, window, path)) {
            engine.budget.RethrowRefusal();
            engine.Reset();
            return {};
        }
        window.ImportMarkupPipeline(path, Options().DetectionLength(), values.codepage, values.forceDetection,
                                    values.markup);
        const QivWideString book = WriteBook(window, path, origin, 0, 0);
        engine.Reset();
        return book;
    } catch (const ImportCancelled&) {
        engine.Reset();
        return {};
    } catch (const ImportBudgetExceeded&) {
        // Named by the origin chain: an archive's member by the archive and its name.
        engine.Reset();
        window.LogError(kErrOverBudget, origin);
        return {};
    } catch (const std::bad_alloc& refusal) {
        engine.Reset();
        window.LogOverCeiling(origin, refusal);
        return {};
    } catch (...) {
        // A fault inside the import is the file's: the job ends with a line, the run goes on. A
        // refusal that a step turned into a failure of its own is still the book's refusal.
        engine.Reset();
        if (engine.budget.Refused())
            window.LogOverCeiling(origin, ImportCeilingExceeded(engine.budget.Ceiling()));
        else
            window.LogError("ErrJob1", path, CaughtExceptionWords());
        return {};
    }
}

QivWideString FormatImporters::ImportFileBytes(TAA_Import& window, const QivWideString& path,
                                               const QivWideString& origin, int marker, int codepage, bool markup) {
    const auto fill = [](void* data, TAA_Import& w, const QivWideString& p) {
        QivMem bytes;
        if (w.ReadWholeFile(p, bytes) != 0) return false;
        w.engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, ExtractName(p));
        w.engine.AppendMarker(*static_cast<const int*>(data));
        w.engine.AppendBytes(std::move(bytes));
        return true;
    };
    return ImportThroughEngine(window, path, origin, fill, &marker, {codepage, markup, false});
}

QivWideString FormatImporters::ReaderFailed(TAA_Import& window, const char* key, const QivWideString& path) {
    FillFailed(window, key, path);
    window.engine.Reset();
    return {};
}

QivWideString FormatImporters::WriteBook(TAA_Import& window, const QivWideString& sourcePath,
                                         const QivWideString& origin, TDateTime date, uint64_t size) {
    NewBookJob job;
    job.sourcePath = sourcePath;
    job.originChain = origin;
    job.date = date;
    job.size = size;
    job.sourceCopyPath = window.sourceCopyPath;
    job.givenAuthor = window.jobAuthors;
    job.givenTitle = window.jobTitle;
    job.givenSeries = window.jobSeries;
    job.keepFlags = window.jobFlags;
    const LibraryOptions options = Options();
    NewBookSettings settings;
    settings.booksFolder = host_.BooksFolder();
    settings.compressionLevel = options.CompressionLevel();
    settings.pictureLimits = {options.MinImageWidth(), options.MinImageHeight()};
    settings.sharedValues = sharedValues;
    settings.cacheLimit = host_.DiskCacheBytes();
    settings.lookalikes = &window.lookalikes;
    FileProgressBar progress;
    progress.userData = &window;
    progress.set = [](void* w, int position) { static_cast<TAA_Import*>(w)->SetFileProgress(position); };
    progress.answer = [](void*) { platform::ProcessPendingMessages(); };
    progress.width = window.PaintBoxProgressFile->width();
    progress.poll = [](void* w) { static_cast<TAA_Import*>(w)->PollCancel(); };
    TextPieces pieces;
    if (window.PiecesPending()) {
        pieces.userData = &window;
        pieces.next = [](void* w) { return static_cast<TAA_Import*>(w)->ImportNextPiece(); };
        pieces.poll = [](void* w) { static_cast<TAA_Import*>(w)->PollPieces(); };
    }
    const NewBookResult result = ImportOneBook(window.engine, job, settings, store, WindowLog(window), progress, pieces);
    window.storedLast = result.record;
    // The lines of a filed book name it by its file.
    const QivWideString& book = sourcePath.IsEmpty() ? origin : sourcePath;
    if (!result.path.IsEmpty())
        for (const TooCostlyPicture& picture : result.picturesTooCostly)
            window.LogPictureTooCostly(book, picture.name, picture.memory);
    // A book with nothing to read is filed as the file gave it, but not without a word.
    if (!result.path.IsEmpty() && result.noText)
        window.AddLogLine("WarnEmpty1", window.GetText("WarnEmpty1") + book.ToWideString(), false, book);
    // A fault of the writer's own ends the run: only the job in hand stays in the queue.
    if (result.stopRun)
        while (window.queue.last != nullptr && window.queue.last != window.queue.first)
            window.queue.Remove(window.queue.last);
    return result.path;
}

QivWideString FormatImporters::ImportPlainTextFile(TAA_Import& window, const QivWideString& path,
                                                   const QivWideString& origin) {
    return ImportFileBytes(window, path, origin, kMarkerPlainTextFollows, kCodepageDetect, false);
}

QivWideString FormatImporters::ImportMarkupFile(TAA_Import& window, const QivWideString& path,
                                                const QivWideString& origin) {
    return ImportFileBytes(window, path, origin, kMarkerMarkupFollows, kCodepageDetect, true);
}

QivWideString FormatImporters::ImportRtfFile(TAA_Import& window, const QivWideString& path,
                                             const QivWideString& origin) {
    const auto fill = [](void*, TAA_Import& w, const QivWideString& p) {
        QivRtf rtf;
        if (rtf.OpenFile(p)) return FillFailed(w, "ErrRTF1", p);
        if (RtfParse(rtf, w.engine)) return FillFailed(w, "ErrRTF2", p);
        rtf.Close();
        return true;
    };
    return ImportThroughEngine(window, path, origin, fill, nullptr, kRtfValues);
}

// PalmDoc (with Plucker) and TCR: the reader's failure is the file's one line.
QivWideString FormatImporters::ImportPalmFile(TAA_Import& window, const QivWideString& path,
                                              const QivWideString& origin) {
    PalmReader read = PalmDocReadFailed;
    return ImportThroughEngine(window, path, origin, FillFromPalmReader, &read, {kCodepageDetect, false, false});
}

QivWideString FormatImporters::ImportTcrFile(TAA_Import& window, const QivWideString& path,
                                             const QivWideString& origin) {
    PalmReader read = TcrReadFailed;
    return ImportThroughEngine(window, path, origin, FillFromPalmReader, &read, {kCodepageDetect, false, false});
}

// The package gives the metadata and the spine; the cover, the style sheet and the spine's
// documents go in as nodes. Each of the three steps has its own line, and a compressed section
// that states more than its data can hold has one of its own.
QivWideString FormatImporters::ImportLitFile(TAA_Import& window, const QivWideString& path,
                                             const QivWideString& origin) {
    const auto fill = [](void*, TAA_Import& w, const QivWideString& p) {
        QivLit reader;
        const char* failed = reader.OpenLitFileFailed(p, &w.engine) ? "ErrLit1"
                             : reader.LoadLitPackageFailed()         ? "ErrLit2"
                             : reader.EmitLitBookFailed()            ? "ErrLit3"
                                                                     : nullptr;
        if (failed && reader.SectionTooLarge()) failed = "ErrLit4";
        return failed == nullptr || FillFailed(w, failed, p);
    };
    return ImportThroughEngine(window, path, origin, fill, nullptr, {kCodepageLatin1, true, true});
}

// The pages and pictures go in as nodes; the reader holds the file only while it fills.
QivWideString FormatImporters::ImportChmFile(TAA_Import& window, const QivWideString& path,
                                             const QivWideString& origin) {
    const auto fill = [](void*, TAA_Import& w, const QivWideString& p) {
        Qiv_CHM reader;
        if (reader.ChmOpenArchiveFailed(p, &w.engine)) return FillFailed(w, "ErrCHM1", p);
        reader.EmitChmPages();
        reader.EmitChmPictures();
        return true;
    };
    return ImportThroughEngine(window, path, origin, fill, nullptr, {kCodepageDetect, true, false});
}

QivWideString FormatImporters::ImportEpubFile(TAA_Import& window, const QivWideString& path,
                                              const QivWideString& origin) {
    // The engine takes the documents over and copies the rest: the members are let go before the
    // pipeline runs.
    const auto fill = [](void* data, TAA_Import& w, const QivWideString& p) {
        Qiv_ePub reader;
        const bool failed = EPubReadFailed(reader, p, &w.engine);
        LogEpubDamage(w, reader.Damage(), *static_cast<const QivWideString*>(data));
        if (failed) return FillFailed(w, "ErrEpub1", p);
        reader.FeedAll();
        return true;
    };
    QivWideString lineOrigin = origin;
    return ImportThroughEngine(window, path, origin, fill, &lineOrigin, {kCodepageUtf8, true, false});
}

QivWideString FormatImporters::ImportWordDocument(TAA_Import& window, const QivWideString& path,
                                                  const QivWideString& origin) {
    const QivWideString rtf = ConvertToTempRtf(window, path);
    if (rtf.IsEmpty() || !IsExistingFile(rtf)) {
        // Word is never there; what LibreOffice said is the reason worth reading, under its line.
        const std::string& reason = window.openDocConverter.lastError;
        if (window.LogError(kErrNoConverter, path) && !reason.empty())
            window.AddLogLine(platform::FromNativePath(reason), false);
        return {};
    }
    const QivWideString book = ImportRtfFile(window, rtf, origin);
    EraseFile(rtf);
    return book;
}

QivWideString FormatImporters::ConvertToTempRtf(TAA_Import& window, const QivWideString& path) {
    const QivWideString folder = host_.TemporaryFolder();
    const QivWideString candidate(AddTrailingBackslashWide(std::u16string(folder.View())) +
                                  std::u16string(FreeNumberedFileName(folder, ExtractNameNoExt(path), u".rtf").View()));
    const int converter = Options().PreferredOffice() == 0 ? 0 : 1;
    if (ConvertDocumentToRtf(window, path, candidate, converter) == 0 ||
        ConvertDocumentToRtf(window, path, candidate, 1 - converter) == 0)
        return candidate;
    return {};
}

int FormatImporters::ConvertDocumentToRtf(TAA_Import& window, const QivWideString& source, const QivWideString& target,
                                          int converter) {
    if (converter == 0)
        return ConvertWithWordToRtfFailed(window.docConverter, source, target) ? 1 : 0;
    return OpenDocToRtfFailed(window.openDocConverter, QivWideString(u"Rich Text Format"), source, target) ? 1 : 0;
}

void FormatImporters::StartTextJob(TAA_Import& window, const QivWideString& name, int marker) {
    window.engine.Reset();
    window.engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, ExtractName(name));
    window.engine.AppendMarker(marker);
}

void FormatImporters::ImportTextItem(TAA_Import& window, const QivWideString& name, const QivWideString& text) {
    StartTextJob(window, name, kMarkerPlainTextFollows);
    window.engine.AppendWideText(text);
    FinishTextJob(window, name, {kCodepageUnicode, false, false}, TextJobSize(text, 0));
}

void FormatImporters::ImportHtmlItem(TAA_Import& window, const QivWideString& name, QivImportFileQueueItem& job) {
    StartTextJob(window, name, kMarkerMarkupFollows);
    const bool asText = !job.text.IsEmpty();
    const uint64_t size = TextJobSize(job.text, job.data.Size());
    if (asText)
        window.engine.AppendWideText(job.text);
    else
        window.engine.AppendBytes(std::move(job.data));  // taken over: the job is done with them
    FinishTextJob(window, name, {asText ? kCodepageUtf8 : kCodepageDetect, true, false}, size);
}

// A failure passes on to the run, which gives the job up; the engine is left empty.
void FormatImporters::FinishTextJob(TAA_Import& window, const QivWideString& name, ImportPipelineValues values,
                                    uint64_t size) {
    try {
        window.ImportMarkupPipeline(name, Options().DetectionLength(), values.codepage, values.forceDetection,
                                    values.markup);
        WriteBook(window, {}, name, Now(), size);
        window.engine.Reset();
    } catch (...) {
        window.engine.Reset();
        throw;
    }
}

// The reader starts the engine's input itself: the job's name reaches the book as its source.
void FormatImporters::ImportRtfItem(TAA_Import& window, const QivWideString& name, QivImportFileQueueItem& job) {
    QivImport& engine = window.engine;
    {
        QivRtf rtf;
        if (rtf.OpenMemory(job.data.Data(), job.data.Size())) {
            ReaderFailed(window, "ErrRTF1", name);
            return;
        }
        try {
            if (RtfParse(rtf, engine)) {
                ReaderFailed(window, "ErrRTF2", name);
                return;
            }
        } catch (...) {
            engine.Reset();
            throw;
        }
        rtf.Close();
    }
    FinishTextJob(window, name, kRtfValues, uint64_t(job.data.Size()));
}
