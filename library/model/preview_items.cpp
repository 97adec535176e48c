// A book's preview paragraphs: made from a preview record, entered into the library's preview
// tree while the book's preview-indexed flag is set, and deleted.

#include "library/model/library_file.h"

namespace {

// A paragraph longer than this counts as body text.
constexpr int kLongParagraph = 80;

}  // namespace

void QivLibraryFile::ClearPreviewItems() {
    library->RaiseBusy();
    if (!previewItems.empty()) {
        library->previewTreeChanged = 1;
        for (const auto& item : previewItems)
            if (item && previewIndexed) library->previewTree.Remove(item.get());
        previewItems.clear();
    }
    library->LowerBusy();
}

void QivLibraryFile::SetPreviewIndexed(bool flag) {
    if (uint8_t(flag) == previewIndexed) return;
    for (const auto& item : previewItems) {
        if (!item) continue;
        if (flag)
            library->previewTree.Insert(item.get());
        else
            library->previewTree.Remove(item.get());
        library->previewTreeChanged = 1;
    }
    previewIndexed = uint8_t(flag);
}

void QivLibraryFile::LoadPreviewItems(const QivOpt& record) {
    if (record.ChildCount() == 0) return;
    // Paragraphs that are mostly long, with fewer than two short ones first, are body text.
    int balance = 0;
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
        return;
    }
    ClearPreviewItems();
    previewItems.resize(size_t(record.ChildCount()));
    size_t slot = 0;
    for (const QivOpt* child = record.FirstChild(); child; child = record.NextChild(child), ++slot) {
        QivWideString text = child->GetText();
        if (text.IsEmpty()) continue;
        auto item = std::make_unique<QivLibraryFullItem>();
        item->book = this;
        item->text = std::move(text);
        if (previewIndexed) {
            library->previewTree.Insert(item.get());
            library->previewTreeChanged = 1;
        }
        previewItems[slot] = std::move(item);
    }
}
