#include "catalogue/book_recompression.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "book/addr_translate.h"
#include "book/book_object.h"
#include "book/reading_state.h"
#include "book/text_atom.h"
#include "common/base/little_endian.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/threads/progress.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "catalogue/new_book_file.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

constexpr int kProgressSteps = 256;

// The book's text, indexes or bookmarks do not hold together: the book goes out of service.
struct BookInconsistent {};

// A step that a test made fail.
struct StepFailed : std::runtime_error {
    StepFailed() : std::runtime_error("a recompression step was made to fail") {}
};

bool IsEntry(const QivContainerFile* entry, std::u16string_view name) {
    return entry->groupName.IsEmpty() && entry->fileName.View() == name;
}

// What every part of the work shares.
struct Work {
    QivLibraryFile* book;
    int level;
    const RecompressSettings& settings;
    NewBookFile& out;
    QivProgress* progress;

    void Check(RecompressStep step) const {
        if (settings.failAt && settings.failAt(settings.failData, step)) throw StepFailed();
    }
    void Step(uint64_t done, uint64_t total) const {
        if (progress && total > 0) progress->Step(int(std::min<uint64_t>(done, total) * kProgressSteps / total));
    }
};

// Moves an entry's bytes into a new entry of the same name at the work's level, in chunks of
// the old entry's cluster.
void CopyEntry(const Work& w, QivContainerFile* from, uint64_t& done, uint64_t total) {
    QivContainer& old = *w.book->container;
    ContainerEntryHold source(&old, old.OpenFile(from->enciphered ? w.book->textSecurity : nullptr, from->fileName,
                                                 from->groupName));
    ContainerEntryHold target(&w.out.Container(),
                              w.out.CopyEntry(from->fileName, from->groupName, w.level, from->enciphered));
    const int64_t size = source.Get()->Size();
    const int64_t chunk = std::max(from->clusterSize, 1);
    std::vector<uint8_t> buffer(size_t(std::min(size, chunk)));
    for (int64_t at = 0; at < size; at += chunk) {
        const int64_t n = std::min(chunk, size - at);
        source.Get()->Read(buffer.data(), n, at);
        target.Get()->Write(buffer.data(), n, at);
        done += uint64_t(n);
        w.Step(done, total);
        w.Check(RecompressStep::kCopy);
    }
    target.Release();
}

// Copies every entry of the old container but those named.
void CopyEntries(const Work& w, std::initializer_list<std::u16string_view> skipped, uint64_t total) {
    uint64_t done = 0;
    for (QivContainerFile* entry : w.book->container->Entries()) {
        if (std::any_of(skipped.begin(), skipped.end(), [&](std::u16string_view n) { return IsEntry(entry, n); }))
            continue;
        CopyEntry(w, entry, done, total);
    }
}

uint64_t SizeOfEntries(QivContainer& container) {
    uint64_t total = 0;
    for (const QivContainerFile* entry : container.Entries())
        if (!IsEntry(entry, u"Info")) total += uint64_t(std::max<int64_t>(entry->size, 0));
    return total;
}

// ---- the rebuild of a text with edited paragraphs ----------------------------------------------

// The bookmark's position: its first 4 bytes, unsigned. Values of 4 bytes or less are no bookmark.
bool BookmarkPosition(const QivOpt& mark, uint32_t& position) {
    if (mark.ValueLength() <= 4) return false;
    position = GetLE32(mark.Value());
    return true;
}

// Every paragraph start, every bookmark and the reading position.
void FillTable(QivBookObject& reader, QivAddrTranslate& table) {
    for (QivParagInfoObject* e = reader.paragraphs.first; e; e = e->next) table.Add(e->position);
    if (const QivOpt* marks = reader.options.FindChild(kBookOptBookmarks)) {
        uint32_t position = 0;
        for (const QivOpt* mark = marks->FirstChild(); mark; mark = marks->NextChild(mark))
            if (BookmarkPosition(*mark, position)) table.Add(position);
    }
    table.Add(uint64_t(StoredPosition(reader.options, 0)));
}

// The table's next key after the item of position, or none.
std::optional<uint64_t> NextKeyAfter(QivAddrTranslate& table, uint64_t position) {
    QivAddrTranslateItem* item = table.Find(position);
    auto* next = item ? static_cast<QivAddrTranslateItem*>(table.tree.Next(item)) : nullptr;
    if (!next) return std::nullopt;
    return next->oldPosition;
}

// A paragraph without edits: its bytes as they are, so that nothing of its atoms changes. The
// table items at its atom starts move with it.
void CopyParagraph(QivBookObject& reader, QivAddrTranslate& table, TextAtomWriter& writer, uint64_t start,
                   uint64_t end) {
    const std::optional<uint64_t> inside = NextKeyAfter(table, start);
    if (inside && *inside < end) {
        QivTextAtomRead r;
        r.stream = reader.textStream;
        r.Start(start, end);
        while (r.Next(false) != kAtomEnd)
            if (QivAddrTranslateItem* item = table.Find(r.atomStart)) item->newPosition = writer.position + (r.atomStart - start);
    }
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(end - start, 1 << 16)));
    for (uint64_t at = start; at < end;) {
        const uint64_t n = std::min<uint64_t>(end - at, buffer.size());
        reader.textStream->Read(buffer.data(), int64_t(n), int64_t(at));
        writer.stream->Write(buffer.data(), int64_t(n), int64_t(writer.position));
        writer.position += n;
        at += n;
    }
}

// An edited paragraph: its replacement atoms, written anew.
void WriteEditedParagraph(QivBookObject& reader, TextAtomWriter& writer, uint64_t start, uint64_t end) {
    QivTextAtomRead r;
    r.stream = reader.textStream;
    r.paragraphs = &reader.paragraphs;
    r.patches = reader.patches;
    r.Start(start, end);
    for (int32_t kind; (kind = r.Next(true)) != kAtomEnd;) {
        switch (kind) {
        case kAtomText:
            writer.Write(kind, 0, r.text.Length(), r.text.View().data());
            break;
        case kAtomSpaces:
            writer.Write(kind, 0, r.count, nullptr);
            break;
        case kAtomBlock:
            writer.Write(kind, r.value, r.count, r.block.Data());
            break;
        default:  // break, style code
            writer.Write(kind, r.value, 0, nullptr);
        }
    }
}

bool IsEdited(const QivBookObject& reader, int32_t paragraph) {
    return reader.patches && reader.patches->FindChild(uint32_t(paragraph)) != nullptr;
}

// "Text" with the edits merged; every table item of a paragraph start gets its new position.
void WriteText(const Work& w, QivBookObject& reader, QivAddrTranslate& table) {
    ContainerEntryHold text(&w.out.Container(), w.out.Entry(u"Text", w.level));
    TextAtomWriter writer{0, text.Get()};
    int32_t paragraph = 0;
    for (QivParagInfoObject* e = reader.paragraphs.first; e; e = e->next, ++paragraph) {
        table.Find(e->position)->newPosition = writer.position;
        if (!e->next) break;
        w.Step(e->position, reader.textLength);
        if (IsEdited(reader, paragraph))
            WriteEditedParagraph(reader, writer, e->position, e->next->position);
        else if (e->next->position > e->position)
            CopyParagraph(reader, table, writer, e->position, e->next->position);
    }
    text.Release();
}

// An item still without a new position (inside an atom or an edited paragraph) takes the one of
// the item before it.
void FillGaps(QivAddrTranslate& table) {
    uint64_t last = 0;
    for (TBTreeItem* i = table.tree.First(); i; i = table.tree.Next(i)) {
        auto* item = static_cast<QivAddrTranslateItem*>(i);
        if (item->newPosition == kPositionUnset) item->newPosition = last;
        last = item->newPosition;
    }
}

uint64_t NewPosition(QivAddrTranslate& table, uint64_t old) {
    QivAddrTranslateItem* item = table.Find(old);
    if (!item) throw BookInconsistent{};
    return item->newPosition;
}

// An index entry: the 32-bit distances between the new positions of its list.
void WriteIndex(const Work& w, const char16_t* name, QivParagInfo& list, QivAddrTranslate& table) {
    std::vector<uint8_t> bytes;
    uint64_t previous = 0;
    for (QivParagInfoObject* e = list.first; e; e = e->next) {
        const uint64_t position = NewPosition(table, e->position);
        if (e != list.first) {
            const uint64_t distance = position - previous;
            if (position <= previous || distance > UINT32_MAX) throw BookInconsistent{};
            AppendLE32(bytes, uint32_t(distance));
        }
        previous = position;
    }
    ContainerEntryHold entry(&w.out.Container(), w.out.Entry(name, w.level));
    if (!bytes.empty()) entry.Get()->Write(bytes.data(), int64_t(bytes.size()), 0);
    entry.Release();
}

// "Options" without the edits, with the bookmarks and the reading position moved.
void MoveReadingState(QivOpt& options, QivAddrTranslate& table) {
    const uint64_t reading = NewPosition(table, uint64_t(StoredPosition(options, 0)));
    delete options.FindChild(kPatchRecordId);
    if (QivOpt* marks = options.FindChild(kBookOptBookmarks)) {
        for (QivOpt* mark = marks->FirstChild(); mark; mark = marks->NextChild(mark)) {
            uint32_t position = 0;
            if (!BookmarkPosition(*mark, position)) continue;
            std::vector<uint8_t> value(mark->Value(), mark->Value() + mark->ValueLength());
            PutLE32(value.data(), uint32_t(NewPosition(table, position)));
            marks->SetChildBinary(mark->Id(), value.data(), uint32_t(value.size()));
        }
    }
    options.SetChildInt64(kBookOptPosition, int64_t(reading));
}

// Loads both indexes; a missing or misfitting one takes the book out of service.
void LoadIndexes(QivBookObject& reader) {
    bool failed;
    try {
        failed = reader.LoadIndexesFailed();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) throw BookInconsistent{};
}

void Rebuild(const Work& w, QivBookObject& reader) {
    LoadIndexes(reader);
    QivAddrTranslate table;
    FillTable(reader, table);
    WriteText(w, reader, table);
    FillGaps(table);
    WriteIndex(w, u"Index", reader.sections, table);
    WriteIndex(w, u"IndexRaw", reader.paragraphs, table);
    MoveReadingState(reader.options, table);
    CopyEntries(w, {u"Info", u"PubInfo", u"Index", u"IndexRaw", u"Text", u"Options"}, 0);
    ContainerEntryHold options(&w.out.Container(), w.out.Entry(u"Options", w.level));
    WriteOptToContainerFile(&reader.options, options.Get(), 0);
    options.Release();
    reader.Close();
}

// ---- the whole work ----------------------------------------------------------------------------

// The book's container, held from OpenContainer to CloseContainer.
class ContainerReference {
public:
    explicit ContainerReference(QivLibraryFile* book) : book_(book) {
        book_->OpenContainer();
        book_->AddCloseNotify(nullptr, nullptr);
    }
    ~ContainerReference() { Release(); }
    ContainerReference(const ContainerReference&) = delete;
    ContainerReference& operator=(const ContainerReference&) = delete;
    void Release() {
        if (book_) book_->CloseContainer();
        book_ = nullptr;
    }

private:
    QivLibraryFile* book_;
};

// The new catalogue record, at the new level, into "PubInfo".
void WriteRecord(const Work& w) {
    const bool previews = w.book->library && LibraryOptions(w.book->library->libraryOptions).StorePreview() == 1;
    QivOpt record;
    w.book->WriteRecord(record, true, previews);
    ContainerEntryHold entry(&w.out.Container(),
                             w.out.BookEntry(catalogue_record::kRecordEntry, catalogue_record::kRecordLevel));
    WriteOptToContainerFile(&record, entry.Get(), 0);
    entry.Release();
}

// Opens the book's text and "Options"; a book that cannot be read goes out of service.
void OpenForReading(QivBookObject& reader, QivLibraryFile* book) {
    bool failed;
    try {
        failed = reader.OpenFailed(book);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) throw BookInconsistent{};
}

// Writes every entry but the catalogue record into out.
void WriteEntries(const Work& w) {
    QivBookObject reader(&LibraryBookFileServices);
    OpenForReading(reader, w.book);
    if (reader.patches && reader.patches->ChildCount() > 0) {
        Rebuild(w, reader);
    } else {
        reader.Close();
        CopyEntries(w, {u"Info", u"PubInfo"}, SizeOfEntries(*w.book->container));
    }
}

RecompressResult Recompress(QivLibraryFile* book, int level, const RecompressSettings& settings) {
    ContainerReference hold(book);
    if (!book->container || !book->textSecurity) return RecompressResult::kNotStarted;
    const std::string native = platform::ToNativePath(book->path.View());
    platform::RemoveStaleTemporaries(native);
    std::optional<NewBookFile> out;
    try {
        out.emplace(book->path, settings.cacheLimit, level);
    } catch (const std::exception&) {
        return RecompressResult::kNotStarted;
    }
    std::optional<QivProgress> progress;
    if (settings.progressOwner) progress.emplace(settings.progressOwner, kProgressSteps, settings.progressCaption);
    const Work w{book, level, settings, *out, progress ? &*progress : nullptr};
    try {
        WriteEntries(w);
    } catch (const BookInconsistent&) {
        book->SetUnavailable(true);
        return RecompressResult::kUnavailable;
    }
    if (book->unavailable) return RecompressResult::kUnavailable;
    const int32_t compression = book->compression;
    const uint8_t changed = book->changed;
    book->SetCompression(level);
    try {
        WriteRecord(w);
        w.Check(RecompressStep::kFlush);
        out->Flush();
        w.Check(RecompressStep::kRename);
    } catch (...) {
        book->compression = compression;
        book->changed = changed;
        book->NoteRecordChange();
        throw;
    }
    hold.Release();
    if (!out->CommitReplacing()) {
        book->compression = compression;
        book->changed = changed;
        book->NoteRecordChange();
        return RecompressResult::kFailed;
    }
    book->changed = 0;
    book->RefreshFileInfo();
    book->RenameByTemplate();
    return RecompressResult::kDone;
}

}  // namespace

RecompressResult RecompressBook(QivLibraryFile* book, int level, const RecompressSettings& settings) {
    if (!book || level < 0 || level > 9 || book->unavailable) return RecompressResult::kNotStarted;
    try {
        return Recompress(book, level, settings);
    } catch (...) {
        return RecompressResult::kFailed;
    }
}
