// A book's preview paragraphs: made from a preview record, entered into the library's preview
// tree while the book's preview-indexed flag is set, and deleted.

#include "catalogue/library_file.h"

namespace {

// A paragraph longer than this counts as body text.
constexpr int kLongParagraph = 80;
// What the library caches of a book: its first paragraphs, each cut at this length.
constexpr int32_t kCachedParagraphs = 300;
constexpr int32_t kCachedParagraphLength = 256;

}  // namespace

void CopyLeadingParagraphs(const QivOpt& from, QivOpt& to) {
    uint32_t taken = 0;
    uint64_t bytes = 0;
    for (const QivOpt* child = from.FirstChild(); child && taken < QivLibraryFile::kMaxPreviewItems &&
                                                  bytes < QivLibraryFile::kMaxPreviewBytes;
         child = from.NextChild(child)) {
        const QivWideString text = child->GetText();
        if (text.IsEmpty()) continue;
        // Numbering by taken leaves no gaps where empty paragraphs were skipped.
        to.SetChildText(taken++, text);
        // The limit is tested before each child, so the last paragraph copied may carry the total
        // past it.
        bytes += child->ValueLength();
    }
}

void QivLibraryFile::ClearPreviewItems() {
    library->RaiseBusy();
    if (!previewItems.empty()) {
        NoteRecordChange();
        library->previewTreeChanged = 1;
        // The tree holds plain pointers to the items, so they have to leave it before clear()
        // frees them.
        for (const auto& item : previewItems)
            if (item && previewIndexed) library->previewTree.Remove(item.get());
        previewItems.clear();
    }
    library->LowerBusy();
}

void QivLibraryFile::SetPreviewIndexed(bool flag) {
    // Without this return, items already in the tree would be inserted again, or absent ones
    // removed.
    if (uint8_t(flag) == previewIndexed) return;
    NoteRecordChange();
    for (const auto& item : previewItems) {
        if (!item) continue;
        if (flag)
            library->previewTree.Insert(item.get());
        else
            library->previewTree.Remove(item.get());
        // Tells a walk over the tree, such as PropagateAuthorName's, that its position may be
        // stale and it must start over.
        library->previewTreeChanged = 1;
    }
    previewIndexed = uint8_t(flag);
}

void QivLibraryFile::LoadPreviewItems(const QivOpt& record) {
    if (record.ChildCount() == 0) return;
    // Paragraphs that are mostly long, with fewer than two short ones first, are body text.
    int balance = 0;
    // Short paragraphs before the first long one. One short and three long give balance -2 and
    // leadingShort 1, so the book is suspicious; two short and three long give -1 and 2, and the
    // items are made.
    int leadingShort = 0;
    bool longSeen = false;
    for (const QivOpt* child = record.FirstChild(); child; child = record.NextChild(child)) {
        const bool isLong = child->GetText().Length() > kLongParagraph;
        balance += isLong ? -1 : 1;
        longSeen = longSeen || isLong;
        if (!longSeen) leadingShort++;
    }
    if (balance < 0 && leadingShort < 2 && authors.IsEmpty() && title.IsEmpty()) {
        suspicious = 1;
        NoteRecordChange();
        return;
    }
    MakePreviewItems(record);
}

void QivLibraryFile::MakePreviewItems(const QivOpt& record) {
    ClearPreviewItems();
    NoteRecordChange();
    // One slot per child: an empty paragraph leaves its slot null, which is why the loops over
    // previewItems test for null.
    previewItems.resize(size_t(record.ChildCount()));
    size_t slot = 0;
    for (const QivOpt* child = record.FirstChild(); child; child = record.NextChild(child), ++slot) {
        QivWideString text = child->GetText();
        if (text.IsEmpty()) continue;
        auto item = std::make_unique<QivLibraryFullItem>();
        item->book = this;
        item->text = std::move(text);
        if (previewIndexed) {
            // The text must be set by now, as the tree orders by it. Moving the unique_ptr
            // afterwards leaves the item's address unchanged.
            library->previewTree.Insert(item.get());
            library->previewTreeChanged = 1;
        }
        previewItems[slot] = std::move(item);
    }
}

// Returns true on failure; a book already cached only becomes the newest entry.
bool QivLibraryFile::LoadPreview() {
    if (cacheEntry) {
        cacheEntry->Touch();
        return false;
    }
    if (CollectionKind() == QivLibraryCollection::kMountedIndex) return true;
    RaiseBusy();
    bool failed = true;
    OpenContainer();
    AddCloseNotify(nullptr, nullptr);
    if (!container || !bookSecurity || !textSecurity) {
        SetUnavailable(true);
    } else {
        try {
            failed = !CachePreview();
        } catch (...) {
            // Catching everything here lets the container be closed and the busy state lowered
            // after an exception too.
            SetUnavailable(true);
        }
    }
    CloseContainer();
    LowerBusy();
    return failed;
}

bool QivLibraryFile::CachePreview() {
    std::unique_ptr<QivOpt> preview = ReadPreview(kCachedParagraphs, kCachedParagraphLength);
    if (!preview) return false;
    // The cache owns the new entry. Its constructor may evict the oldest one, but not this one, so
    // the reference stays valid.
    const QivOpt& cached = *(new QivLibraryCacheFile(&library->cache, this, std::move(preview)))->previewRecord;
    if (previewItems.empty()) {
        // With no items yet this only lowers the flag, so that MakePreviewItems keeps the new ones
        // out of the tree.
        SetPreviewIndexed(false);
        QivOpt leading;
        CopyLeadingParagraphs(cached, leading);
        if (leading.ChildCount() > 0) MakePreviewItems(leading);
    } else if (authors.IsEmpty() && title.IsEmpty() && !previewIndexed) {
        SetPreviewIndexed(true);
        MarkChanged();
    }
    return true;
}

void QivLibraryFile::BuildPreviewItems() {
    if (unavailable || suspicious || PreviewCount() > 0 || !authors.IsEmpty() || !title.IsEmpty()) return;
    LoadPreview();
    // The entry, not LoadPreview's result, decides: it is there after a fresh load and after a
    // cache hit alike.
    if (!cacheEntry) return;
    QivOpt leading;
    CopyLeadingParagraphs(*cacheEntry->previewRecord, leading);
    LoadPreviewItems(leading);
}
