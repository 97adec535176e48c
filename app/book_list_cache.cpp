#include "app/book_list_cache.h"

#include "app/config_ids.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "common/files/path_names.h"
#include "common/threads/progress.h"

#include <algorithm>
#include <cstring>

namespace {

// Heads of the binary form take at most one byte of kind, four of ID and four of length.
constexpr size_t kLongestHead = 9;
// A call encodes at least this many books, so that a library too large to walk within the time
// still gets on.
constexpr int kLeastEncodes = 64;
// Entries of records that no book has any more, kept until they are this many beyond a quarter
// of the books.
constexpr size_t kStaleEntries = 1024;

void AppendToVector(void* userData, const void* data, uint32_t count) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(userData);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + count);
}

// Writes into a buffer whose size is known to suffice.
void AppendToBuffer(void* userData, const void* data, uint32_t count) {
    auto** at = static_cast<uint8_t**>(userData);
    std::memcpy(*at, data, count);
    *at += count;
}

}  // namespace

std::shared_ptr<const QivOptBlock> BookListCache::Take(QivLibrary& library, bool previews, Clock::time_point deadline,
                                                       QivProgress* progress) {
    if (previews != previews_ || &library != listLibrary_) {
        Clear();
        previews_ = previews;
        listLibrary_ = &library;
    }
    if (list_ && listRevision_ == QivLibraryFile::LastRecordRevision())
        return list_;
    std::vector<Piece> pieces;
    pieces.reserve(size_t(library.bookCount));
    size_t at = 0;
    size_t size = 2 * kLongestHead;
    int encoded = 0;
    const int32_t count = std::max(library.bookCount, 1);
    uint32_t i = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next, ++i) {
        if (book->CollectionKind() != QivLibraryCollection::kOwnLibrary)
            continue;
        if (progress)
            progress->Step(int((int64_t(i) + 1) * kProgressSteps / count));
        Entry* entry = Find(*book, at);
        if (!entry) {
            if (encoded >= kLeastEncodes && Clock::now() >= deadline)
                return nullptr;
            entry = &Encode(*book, previews);
            ++encoded;
        }
        pieces.push_back({entry, book->recordRevision, i});
        size += kLongestHead + entry->size;
    }
    return Lay(std::move(pieces), size);
}

BookListCache::Entry* BookListCache::Find(const QivLibraryFile& book, size_t& at) {
    // A book gone before it, or its own record changed, moves the book a place or two.
    for (size_t k = at; k < order_.size() && k < at + 2; ++k)
        if (order_[k].revision == book.recordRevision) {
            at = k + 1;
            return order_[k].entry;
        }
    const auto found = entries_.find(book.recordRevision);
    if (found == entries_.end())
        return nullptr;
    return &found->second;
}

BookListCache::Entry& BookListCache::Encode(QivLibraryFile& book, bool previews) {
    QivOpt holder;
    QivOpt* record = holder.SetChildText(0, ExtractName(book.path));
    book.WriteRecord(*record, false, previews);
    Entry entry;
    entry.offset = fresh_.size();
    entry.nameLength = record->ValueLength();
    entry.fresh = true;
    if (entry.nameLength)
        AppendToVector(&fresh_, record->Value(), entry.nameLength);
    for (QivOpt* child = record->FirstChild(); child; child = record->NextChild(child))
        child->WriteBinary(&AppendToVector, &fresh_);
    QivOpt::WriteBinaryClose(&AppendToVector, &fresh_);
    entry.size = uint32_t(fresh_.size() - entry.offset);
    // Taken after the record was written, which may have changed the book (a preview mark).
    return entries_[book.recordRevision] = entry;
}

const uint8_t* BookListCache::BytesOf(const Entry& entry) const {
    return (entry.fresh ? fresh_.data() : list_->bytes.get()) + entry.offset;
}

// The list of the pieces in their order, within size bytes; the entries move into it.
std::shared_ptr<const QivOptBlock> BookListCache::Lay(std::vector<Piece> pieces, size_t size) {
    auto list = std::make_shared<QivOptBlock>();
    list->bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    uint8_t* at = list->bytes.get();
    QivOpt::WriteBinaryHead(&AppendToBuffer, &at, kCfgBookList, 0);
    for (const Piece& piece : pieces) {
        Entry& entry = *piece.entry;
        QivOpt::WriteBinaryHead(&AppendToBuffer, &at, piece.id, entry.nameLength);
        const uint8_t* from = BytesOf(entry);
        entry.offset = size_t(at - list->bytes.get());
        entry.fresh = false;
        AppendToBuffer(&at, from, entry.size);
    }
    QivOpt::WriteBinaryClose(&AppendToBuffer, &at);
    list->size = size_t(at - list->bytes.get());
    // The entries of revisions no book has any more point into what goes now; no book takes an old
    // revision again, so they are never looked up. They are dropped once they are many.
    if (entries_.size() > pieces.size() + pieces.size() / 4 + kStaleEntries) {
        std::unordered_map<uint64_t, Entry> live;
        live.reserve(pieces.size());
        for (Piece& piece : pieces)
            piece.entry = &live.emplace(piece.revision, *piece.entry).first->second;
        entries_.swap(live);
    }
    order_ = std::move(pieces);
    list_ = list;
    listRevision_ = QivLibraryFile::LastRecordRevision();
    std::vector<uint8_t>().swap(fresh_);
    return list_;
}

void BookListCache::Clear() {
    list_.reset();
    listLibrary_ = nullptr;
    std::vector<uint8_t>().swap(fresh_);
    entries_.clear();
    order_.clear();
}
