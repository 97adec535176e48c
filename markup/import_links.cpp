// Link targets, the picture kinds of MIME types and the pictures a document names but does not
// hold.

#include <array>
#include <vector>

#include "common/files/folder_resolver.h"
#include "common/text/wide_text.h"
#include "markup/import_engine.h"

QivImportUrl* QivImport::FindUrl(const QivWideString& name) {
    if (name.IsEmpty())
        return nullptr;
    QivImportUrl key;
    key.name = name;
    auto* found = static_cast<QivImportUrl*>(urlTree.Find(&key));
    return found && CompareUrls(nullptr, found, &key) == 0 ? found : nullptr;
}

void QivImport::RegisterUrl(QivImportItem* item) {
    if (item->kind != kItemAnchor && item->kind != kItemDocumentName)
        return;
    const QivWideString name = item->text.ToString();
    QivImportUrl* url = FindUrl(name);
    if (!url)
        url = AddUrl(name);
    if (!url->item && !item->url) {
        url->item = item;
        item->url = url;
    }
}

uint8_t QivImport::PictureKindFromMime(const QivWideString& type) {
    struct MimeKind {
        std::u16string_view type;
        uint8_t kind;
    };
    static constexpr std::array<MimeKind, 10> kKinds = {{
        {u"text/html", 12},
        {u"text/x-oeb1-document", 12},
        {u"application/xhtml+xml", 12},
        {u"text/plain", 13},
        {u"image/jpeg", 1},
        {u"image/png", 2},
        {u"image/png; mode=24bit", 2},
        {u"image/gif", 3},
        {u"image/bmp", 10},
        {u"text/css", 14},
    }};
    for (const MimeKind& entry : kKinds)
        if (WideCompareNoCase(type.CStr(), type.Length(), entry.type.data(), int(entry.type.size())) == 0)
            return entry.kind;
    return 0;
}

// Only from inside the folder: a document names its pictures relative to itself, and a name that
// leaves the folder (or a FIFO, a device, a huge file) must not pull anything into a book. Each
// document of a book looks in the book's folder: a picture looked for there once is not looked
// for again, so that many documents do not look for all the pictures of the ones before them.
void QivImport::LoadImageFiles(const QivWideString& folder) {
    if (folder.View() != imageFolder_.View()) {
        imageFolder_ = folder;
        lastSoughtImage_ = nullptr;
    }
    FolderResolver resolver(folder.View());
    std::vector<uint8_t> bytes;
    for (QivImportImage* image = lastSoughtImage_ ? lastSoughtImage_->next : images.first; image;
         image = image->next) {
        budget.Poll();
        lastSoughtImage_ = image;
        if (image->embedded || image->bytes.Size() > 0 || image->name.IsEmpty())
            continue;
        if (resolver.ReadFile(image->name.View(), pictureLimit, bytes) == FolderFileResult::kFound) {
            budget.CheckRoomFor(bytes.size());  // a copy beside the file's bytes
            image->bytes.Assign(bytes.data(), int64_t(bytes.size()));
        } else
            image->bytes.Clear();
    }
}
