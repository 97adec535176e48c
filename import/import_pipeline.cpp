// The markup pipeline driver and the whole-file read that the importers share.

#include "import/import_window.h"

#include "common/files/file_system.h"
#include "catalogue/library_options.h"
#include "platform/allocation_watch.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

#include <QWidget>

#include <algorithm>
#include <new>

namespace {

// Below this score a later document's code page is a guess: the one before it is kept.
constexpr int32_t kWeakDetection = 256;
// Files larger than this are read a piece at a time, with the file bar and Esc between pieces
// (a piece takes some 50 ms on a busy machine).
constexpr int64_t kReadPiece = int64_t(4) << 20;
// A piece with no line end takes in this many pieces' characters before it is cut where it
// stands.
constexpr int kPieceRoundsWithoutLineEnd = 2;
// A piece is decoded this many characters at a time, with Esc and the file bar between.
constexpr int kDecodeStep = 1 << 16;

struct HandleCloser {
    int handle;
    ~HandleCloser() {
        if (handle >= 0)
            platform::CloseFile(handle);
    }
};

// The folder part of a path, up to and including its last separator; empty without one.
QivWideString FolderOf(const QivWideString& path) {
    const size_t at = path.View().find_last_of(u"/\\");
    return at == std::u16string_view::npos ? QivWideString() : path.SubString(0, int(at + 1));
}

bool IsWeak(const QivSpellCheckCodepage* found) {
    return found && found->task && found->task->score < kWeakDetection;
}

// The dictionary that most documents were found to be in (the first on a tie); null when no
// document was.
QivSpellCheckDict* MostDocumentsLanguage(const QivSpellCheck& detector) {
    QivSpellCheckDict* best = nullptr;
    for (QivSpellCheckDict* d = detector.firstDict; d; d = d->next)
        if (d->documentCount > 0 && (!best || d->documentCount > best->documentCount))
            best = d;
    return best;
}

// Where a piece of a document ends: after the last empty line (a line end with no text since the
// line end before it) among the items of the last half piece from last back, else after the last
// line end; null when there is no line end. A paragraph is seldom cut, and the line after the
// piece starts after an empty line as it would in the whole document.
QivImportItem* PieceEnd(QivImportItem* last, int units) {
    QivImportItem* lastLineEnd = nullptr;
    QivImportItem* lineEndAfter = nullptr;  // the line end after the items walked since
    bool textSince = false;
    int walked = 0;
    for (QivImportItem* item = last; item; item = item->previous) {
        if (item->kind == kItemText) {
            textSince = true;
            walked += item->text.Length();
        } else if (item->kind == kItemBlanks) {
            walked += int(std::min<intptr_t>(item->value, units));
        } else if (item->kind == kItemLineEnd) {
            ++walked;
            if (lineEndAfter && !textSince)
                return lineEndAfter;
            if (!lastLineEnd)
                lastLineEnd = item;
            lineEndAfter = item;
            textSince = false;
        }
        if (walked > units / 2 && lastLineEnd)
            break;
    }
    return lastLineEnd;
}

// The bytes and units of the input not yet decoded, with what its source has still to give.
int64_t InputLeft(const QivImport& engine) {
    int64_t left = engine.InputSourceLeft();
    for (const QivImportBin* chunk = engine.currentChunk ? engine.currentChunk : engine.firstChunk; chunk;
         chunk = chunk->next)
        left += chunk->used;
    return engine.currentChunk ? left - engine.chunkPosition : left;
}

}  // namespace

bool TAA_Import::CancelRequested() {
    if (host_.EscapePressed())
        SetModalResult(platform::ModalResult::Cancel);
    return GetModalResult() == platform::ModalResult::Cancel;
}

bool TAA_Import::RefusedAsTooLarge(const QivWideString& path) {
    platform::FolderEntryInfo info;
    if (!platform::DescribePath(platform::ToNativePath(path.View()), info) || info.size < uint64_t(kImportWholeFileLimit))
        return false;
    LogError("ErrFile2", path);
    return true;
}

int TAA_Import::ReadWholeFile(const QivWideString& path, QivMem& buffer) {
    HandleCloser file{IsExistingFolder(path) ? -1 : OpenExistingFile(path, false)};
    if (file.handle < 0) {
        LogError("ErrFile1", path);
        return 1;
    }
    const int64_t size = platform::SeekFile(file.handle, 0, SEEK_END);
    if (size < 0) {
        LogError("ErrFile3", path);
        return 1;
    }
    if (size >= kImportWholeFileLimit) {
        LogError("ErrFile2", path);
        return 1;
    }
    if (size == 0) {
        LogError("ErrFile4", path);
        return 1;
    }
    // The whole file in one buffer: asked of the heap's room (past the book's ceiling the import
    // refuses the book) before it is made.
    engine.budget.CheckRoomFor(uint64_t(size));
    try {
        platform::RefusableAllocation refusable;
        buffer.Allocate(size);
    } catch (const ImportCeilingExceeded&) {
        throw;
    } catch (const std::bad_alloc&) {
        // The heap had no room for the file: this line, not the ceiling's.
        LogError("ErrFile2", path);
        return 1;
    }
    if (platform::SeekFile(file.handle, 0, SEEK_SET) != 0) {
        LogError("ErrFile3", path);
        return 1;
    }
    const bool shown = size > kReadPiece;
    for (int64_t done = 0; done < size;) {
        const int64_t piece = std::min(kReadPiece, size - done);
        if (platform::ReadFile(file.handle, buffer.Data() + done, piece) != piece) {
            LogError("ErrFile3", path);
            return 1;
        }
        done += piece;
        if (!shown)
            continue;
        SetFileProgress(int32_t(PaintBoxProgressFile->width() * done / size));
        platform::ProcessPendingMessages();
        if (CancelRequested()) {
            SetFileProgress(-1);
            return 1;
        }
    }
    if (shown)
        SetFileProgress(-1);
    return 0;
}

// A warning, no error: the book is made, read in the code page the detector chose.
void TAA_Import::LogContradictedCharset(const QivWideString& path, const QivSpellCheckCodepage* chosen) {
    const platform::UnwatchedAllocations log;  // the window's log, not the book's work
    std::u16string line = GetText("WarnCharset1") + path.ToWideString();
    line += u" (" + engine.contradictedCharset.ToWideString();
    if (chosen)
        line += u" \u2192 " + StrTrim(QivWideString::FromAnsiString(chosen->name)).ToWideString();
    AddLogLine("WarnCharset1", line + u")", false);
}

void TAA_Import::LayOutDocument(bool markup, int maxParagraphLength, const QivWideString& language,
                                const QivWideString& folder) {
    engine.ApplyTextHeader();
    if (markup)
        engine.ParseMarkup();
    engine.ApplyListNumbering();
    engine.BuildLines(maxParagraphLength);
    engine.MarkHeadings(language);
    engine.LoadImageFiles(folder);
}

int TAA_Import::DecodePiece(QivSpellCheckCodepage* codepage) {
    engine.RestoreHeldItems();
    // A document that fits one piece is decoded in one go, without the file bar.
    const bool longInput = pieces_.total > pieceUnits;
    int64_t decoded = 0;
    for (int round = 1;; ++round) {
        while (decoded < int64_t(pieceUnits) * round) {
            if (engine.DecodeChunks(codepage, longInput ? std::min(kDecodeStep, pieceUnits) : pieceUnits) != 0) {
                pieces_.pending = false;
                return 1;
            }
            decoded += engine.decodedUnits;
            if (longInput)
                PollPieces();
        }
        pieces_.pending = true;
        QivImportItem* end = PieceEnd(engine.lastItem, pieceUnits);
        if (end || round >= kPieceRoundsWithoutLineEnd) {
            engine.HoldItemsAfter(end ? end : engine.lastItem);
            return 0;
        }
    }
}

void TAA_Import::ShowPiecesProgress() {
    if (pieces_.total > 0)
        SetFileProgress(int32_t(PaintBoxProgressFile->width() * (pieces_.total - InputLeft(engine)) / pieces_.total));
}

void TAA_Import::PollPieces() {
    engine.budget.WatchHeld();
    ShowPiecesProgress();
    platform::ProcessPendingMessages();
    if (CancelRequested()) {
        SetFileProgress(-1);
        throw ImportCancelled();
    }
}

void TAA_Import::PollCancel() {
    engine.budget.WatchHeld();
    platform::ProcessPendingMessages();
    if (CancelRequested()) {
        SetFileProgress(-1);
        throw ImportCancelled();
    }
}

bool TAA_Import::ImportNextPiece() {
    if (!pieces_.pending)
        return false;
    PollPieces();
    engine.DropItems();
    engine.continuesDocument = true;
    const int decoded = DecodePiece(pieces_.codepage);
    engine.FreeDecodedChunks();
    engine.cursor = nullptr;
    LayOutDocument(false, pieces_.maxParagraphLength, pieces_.language, pieces_.folder);
    if (decoded == 1)
        engine.ClearChunks();
    return true;
}

void TAA_Import::ImportMarkupPipeline(const QivWideString& path, int detectionLength, int codepage,
                                      bool forceDetection, bool markup) {
    QivSpellCheck& detector = engine.spellCheck;
    const int documents = engine.CountDocuments();
    if (documents <= 1)
        SetFileProgress(-1);
    // One plain document goes in pieces (only one when it is short); markup is parsed whole.
    const bool inPieces = documents == 0 && !markup;
    pieces_ = DocumentPieces();
    if (inPieces)
        pieces_.total = InputLeft(engine);
    QivSpellCheckCodepage* given = detector.FindCodepage(codepage);
    detector.PrepareTasks(given);
    engine.currentChunk = nullptr;  // the decoding starts at the first chunk
    engine.chunkPosition = 0;
    const QivWideString folder = FolderOf(path);
    const int maxParagraphLength = Options().MaxParagraphSize();
    QivSpellCheckCodepage* chosen = nullptr;
    for (int i = 0;; ++i) {
        engine.budget.Poll();
        if (documents > 1)
            SetFileProgress(int32_t(int64_t(PaintBoxProgressFile->width()) * i / documents));
        detector.ResetCounts();
        QivImportItem* const before = engine.lastItem;
        QivWideString language;
        if (!given || forceDetection) {
            QivSpellCheckCodepage* found = engine.DetectCodepage(detectionLength, markup, language);
            if (given)
                chosen = given;
            else if (!(i > 0 && chosen && IsWeak(found)))
                chosen = found;
            if (!given && !engine.contradictedCharset.IsEmpty())
                LogContradictedCharset(path, chosen);
        } else {
            chosen = given;
            engine.DetectLanguage(detectionLength, markup, language, chosen);
        }
        if (!language.IsEmpty())
            if (QivSpellCheckDict* d = detector.FindDictionary(language))
                ++d->documentCount;
        QivSpellCheckCodepage* const decoding = chosen ? chosen : detector.defaultCodepage;
        const int decoded = inPieces ? DecodePiece(decoding) : engine.DecodeChunks(decoding, 0);
        engine.FreeDecodedChunks();
        engine.cursor = before ? before->next : engine.firstItem;
        if (pieces_.pending) {
            pieces_.codepage = decoding;
            pieces_.language = language;
            pieces_.folder = folder;
            pieces_.maxParagraphLength = maxParagraphLength;
        }
        // Pictures and style sheets after the last document decode to no item: with no cursor
        // every step would start again at the first item and parse the documents before.
        if (engine.cursor)
            LayOutDocument(markup, maxParagraphLength, language, folder);
        else
            engine.LoadImageFiles(folder);
        if (decoded == 1 || inPieces)
            break;
    }
    if (!pieces_.pending)
        engine.ClearChunks();
    if (engine.documentLanguage.IsEmpty())
        if (const QivSpellCheckDict* d = MostDocumentsLanguage(detector))
            engine.documentLanguage = d->language;
    if (pieces_.pending)
        ShowPiecesProgress();
    else
        SetFileProgress(-1);
}
