// The markup pipeline driver and the whole-file read that the importers share.

#include "import/formats/import_window.h"

#include "common/file_system.h"
#include "common/refusable_allocation.h"
#include "library/model/library_options.h"
#include "platform/files.h"

#include <QWidget>

#include <new>

namespace {

// Below this score a later document's code page is a guess: the one before it is kept.
constexpr int32_t kWeakDetection = 256;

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

}  // namespace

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
    try {
        RefusableAllocation refusable;
        buffer.Allocate(size);
    } catch (const std::bad_alloc&) {
        LogError("ErrFile2", path);
        return 1;
    }
    if (platform::SeekFile(file.handle, 0, SEEK_SET) != 0 || platform::ReadFile(file.handle, buffer.Data(), size) != size) {
        LogError("ErrFile3", path);
        return 1;
    }
    return 0;
}

// A warning, no error: the book is made, read in the code page the detector chose.
void TAA_Import::LogContradictedCharset(const QivWideString& path, const QivSpellCheckCodepage* chosen) {
    std::u16string line = GetText("WarnCharset1") + path.ToWideString();
    line += u" (" + engine.contradictedCharset.ToWideString();
    if (chosen)
        line += u" \u2192 " + StrTrim(QivWideString::FromAnsiString(chosen->name)).ToWideString();
    AddLogLine(line + u")", false);
}

void TAA_Import::ImportMarkupPipeline(const QivWideString& path, int detectionLength, int codepage,
                                      bool forceDetection, bool markup) {
    QivSpellCheck& detector = engine.spellCheck;
    const int documents = engine.CountDocuments();
    if (documents <= 1)
        SetFileProgress(-1);
    QivSpellCheckCodepage* given = detector.FindCodepage(codepage);
    detector.PrepareTasks(given);
    engine.currentChunk = nullptr;  // the decoding starts at the first chunk
    engine.chunkPosition = 0;
    const QivWideString folder = FolderOf(path);
    const int maxParagraphLength = Options().MaxParagraphSize();
    QivSpellCheckCodepage* chosen = nullptr;
    for (int i = 0;; ++i) {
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
        const int decoded = engine.DecodeChunks(chosen ? chosen : detector.defaultCodepage, 0);
        engine.FreeDecodedChunks();
        engine.cursor = before ? before->next : engine.firstItem;
        // Pictures and style sheets after the last document decode to no item: with no cursor
        // every step would start again at the first item and parse the documents before.
        if (!engine.cursor) {
            engine.LoadImageFiles(folder);
            if (decoded == 1)
                break;
            continue;
        }
        engine.ApplyTextHeader();
        if (markup)
            engine.ParseMarkup();
        engine.ApplyListNumbering();
        engine.BuildLines(maxParagraphLength);
        engine.MarkHeadings(language);
        engine.LoadImageFiles(folder);
        if (decoded == 1)
            break;
    }
    engine.ClearChunks();
    if (engine.documentLanguage.IsEmpty())
        if (const QivSpellCheckDict* d = MostDocumentsLanguage(detector))
            engine.documentLanguage = d->language;
    SetFileProgress(-1);
}
