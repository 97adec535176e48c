// The handlers of table B (OPF package files and the ePub container file) and the lookups the
// LIT and ePub readers make afterwards. The handlers keep one package entry per ITEM, ITEMREF,
// TOUR, SITE, REFERENCE and ROOTFILE, take the title, creators, description and language into
// the engine's metadata and leave nothing else.

#include <algorithm>

#include "common/text/wide_text.h"
#include "markup/import_tag_handlers.h"

namespace {

bool Inside(QivImport* engine, uint8_t code) {
    return engine->FindNodeMark(code) != nullptr;
}

// Pops the element's mark: the first node of its content, or null when there is no mark or the
// content is empty.
QivImportOEB* CloseNodeMark(QivImport* engine, uint8_t outer, uint8_t code, QivImportOEB* start) {
    QivImportOEB* content = engine->PopNodeMark(outer, code);
    return content == start ? nullptr : content;
}

void CloseAndDrop(QivImport* engine, uint8_t outer, uint8_t code, QivImportOEB* start) {
    if (QivImportOEB* content = CloseNodeMark(engine, outer, code, start))
        engine->DropRawNodes(content, start->previous);
}

// The content's text (trimmed); the content goes.
bool TakeTextAndDrop(QivImport* engine, uint8_t code, QivImportOEB* start, QivWideString& text) {
    QivImportOEB* content = CloseNodeMark(engine, 7, code, start);
    if (!content)
        return false;
    text = StrTrim(engine->BuildNodeText(content, start->previous));
    engine->DropRawNodes(content, start->previous);
    return true;
}

// A new entry at the tag's place with the named attributes (exact case) in its slots; a null
// name leaves its slot empty.
void NewEntry(QivImport* engine, QivImportOEB* start, QivImportOEB* end, int32_t mode,
              std::initializer_list<const char16_t*> names) {
    engine->SetScanWindow(engine->BuildNodeText(start, end));
    QivImportOEB* entry = engine->NewOebEntry(start, mode);
    int slot = 0;
    for (const char16_t* name : names) {
        if (name)
            engine->GetAttribute(name, entry->text[slot], true);
        ++slot;
    }
}

}  // namespace

#define QIV_PACKAGE_CONTAINER(name, code)                                                   \
    void Package##name(QivImport* engine, QivImportOEB* start, QivImportOEB*) {             \
        engine->PushNodeMark(start, code);                                                  \
    }                                                                                       \
    void Package##name##End(QivImport* engine, QivImportOEB* start, QivImportOEB*) {        \
        CloseAndDrop(engine, 0, code, start);                                               \
    }
QIV_PACKAGE_CONTAINER(Metadata, 7)
QIV_PACKAGE_CONTAINER(Manifest, 8)
QIV_PACKAGE_CONTAINER(Spine, 9)
QIV_PACKAGE_CONTAINER(Tours, 10)
QIV_PACKAGE_CONTAINER(Guide, 12)
QIV_PACKAGE_CONTAINER(Container, 16)
#undef QIV_PACKAGE_CONTAINER

void PackageTour(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    if (!Inside(engine, 10))
        return;
    engine->PushNodeMark(start, 11);
    NewEntry(engine, start, end, kEntryTour, {u"id", u"title"});
}

void PackageTourEnd(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    CloseAndDrop(engine, 10, 11, start);
}

void PackageDcTitle(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    if (!Inside(engine, 7))
        return;
    engine->SetScanWindow(engine->BuildNodeText(start, end));
    engine->openTitleId = QivWideString();
    engine->GetAttribute(u"id", engine->openTitleId, true);
    engine->PushNodeMark(start, 13);
}

void PackageDcTitleEnd(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    QivWideString text;
    if (TakeTextAndDrop(engine, 13, start, text))
        engine->NotePackageTitle(engine->openTitleId, text);
    engine->openTitleId = QivWideString();
}

// An EPUB 3 refinement: <meta refines="#id" property="title-type">main</meta>. Other meta
// elements (the name and content pairs of OPF 2) carry nothing the import keeps.
void PackageMeta(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    if (!Inside(engine, 7))
        return;
    engine->SetScanWindow(engine->BuildNodeText(start, end));
    QivWideString property;
    QivWideString refines;
    if (!engine->GetAttribute(u"property", property, true) || StrTrim(property).View() != u"title-type" ||
        !engine->GetAttribute(u"refines", refines, true))
        return;
    engine->openTitleRefines = StrTrim(refines);
    engine->PushNodeMark(start, 19);
}

void PackageMetaEnd(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    QivWideString text;
    if (TakeTextAndDrop(engine, 19, start, text))
        engine->NoteTitleType(engine->openTitleRefines, text);
    engine->openTitleRefines = QivWideString();
}

void PackageDcCreator(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    if (Inside(engine, 7))
        engine->PushNodeMark(start, 14);
}

void PackageDcCreatorEnd(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    QivWideString text;
    if (TakeTextAndDrop(engine, 14, start, text))
        engine->AppendAuthor(text);
}

void PackageDcDescription(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    if (Inside(engine, 7))
        engine->PushNodeMark(start, 15);
}

void PackageDcDescriptionEnd(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    QivWideString text;
    if (TakeTextAndDrop(engine, 15, start, text))
        engine->annotation = text;
}

void PackageDcLanguage(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    if (Inside(engine, 7))
        engine->PushNodeMark(start, 18);
}

// The book's language, the first one a package names.
void PackageDcLanguageEnd(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    QivWideString text;
    if (TakeTextAndDrop(engine, 18, start, text) && engine->documentLanguage.IsEmpty() && !text.IsEmpty())
        engine->DeclareLanguage(text);
}

void PackageItem(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    NewEntry(engine, start, end, kEntryManifestItem, {u"id", u"media-type", u"href", u"fallback"});
}

void PackageItemRef(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    NewEntry(engine, start, end, kEntrySpineItem, {u"idref"});
}

void PackageSite(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    NewEntry(engine, start, end, kEntrySite, {u"href", u"title"});
}

void PackageReference(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    NewEntry(engine, start, end, kEntryGuideReference, {u"type", u"title", u"href"});
}

void PackageRootFiles(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    if (Inside(engine, 16))
        engine->PushNodeMark(start, 17);
}

void PackageRootFilesEnd(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    CloseAndDrop(engine, 16, 17, start);
}

void PackageRootFile(QivImport* engine, QivImportOEB* start, QivImportOEB* end) {
    if (Inside(engine, 17))
        NewEntry(engine, start, end, kEntryRootFile, {u"media-type", nullptr, u"full-path"});
}

// ---- the engine's side ----

namespace {

std::u16string EntryKey(int32_t mode, std::u16string_view id) {
    std::u16string key(1, char16_t(u'0' + mode));
    key += id;
    return key;
}

}  // namespace

QivImportOEB* QivImport::NewOebEntry(QivImportOEB* before, int32_t mode) {
    QivImportOEB* entry = InsertNodeBefore(before, kNodeEntry);
    entry->value = mode;
    entryIndexValid_ = false;
    return entry;
}

QivImportOEB* QivImport::FindOebEntry(int32_t mode, const QivWideString& id) {
    // One pass builds the index the readers' many lookups share; the first entry of a key wins.
    if (!entryIndexValid_) {
        entryIndex_.clear();
        fallbackMemo_.clear();  // its items may be gone
        for (QivImportOEB* node = firstNode; node; node = node->next)
            if (node->kind == kNodeEntry)
                entryIndex_.emplace(EntryKey(node->value, node->text[0].View()), node);
        entryIndexValid_ = true;
    }
    const auto found = entryIndex_.find(EntryKey(mode, id.View()));
    return found == entryIndex_.end() ? nullptr : found->second;
}

QivImportOEB* QivImport::ResolveOebFallback(QivImportOEB* entry) {
    if (!entry)
        return nullptr;
    // A chain is followed once: what each item on it stands for is kept, so that a spine that
    // names a long chain, or many of its items, again and again costs a look-up a naming. An item
    // on a cycle stands for itself (a walk from it comes back to it first); one that leads into a
    // cycle, for the cycle's first item it reaches.
    QivImportOEB* item = FindOebEntry(kEntryManifestItem, entry->text[0]);
    ++generation;
    fallbackWalk_.clear();
    QivImportOEB* found = nullptr;
    size_t cycle = SIZE_MAX;  // where the cycle begins among the items walked
    for (; item; item = FindOebEntry(kEntryManifestItem, item->text[3])) {
        if (const auto known = fallbackMemo_.find(item); known != fallbackMemo_.end()) {
            found = known->second;
            break;
        }
        if (item->stamp == generation) {
            found = item;
            cycle = size_t(std::find(fallbackWalk_.begin(), fallbackWalk_.end(), item) - fallbackWalk_.begin());
            break;
        }
        item->stamp = generation;
        fallbackWalk_.push_back(item);
        if (item->text[3].IsEmpty() || PictureKindFromMime(item->text[1]) != 0) {
            found = item;
            break;
        }
    }
    for (size_t i = 0; i < fallbackWalk_.size(); ++i)
        fallbackMemo_.emplace(fallbackWalk_[i], i >= cycle ? fallbackWalk_[i] : found);
    return found;
}

void QivImport::AppendAuthor(const QivWideString& name) {
    // Someone else set or cleared the field since it was published: start from what it holds.
    if (publishedAuthors_ != kAuthorsPending && publishedAuthors_ != authors.Length())
        authorList_ = authors.ToWideString();
    if (!authorList_.empty())
        authorList_ += u"\r\n";
    authorList_ += name.View();
    publishedAuthors_ = kAuthorsPending;
}

void QivImport::NotePackageTitle(const QivWideString& id, const QivWideString& text) {
    if (!text.IsEmpty())
        packageTitles_.emplace_back(StrTrim(id), text);
}

void QivImport::NoteTitleType(const QivWideString& refines, const QivWideString& type) {
    const std::u16string_view target = refines.View();
    if (target.size() > 1 && target[0] == u'#' && type.View() == u"main")
        mainTitleIds_.emplace_back(QivWideString(target.substr(1)));
}

void QivImport::PublishPackageTitle() {
    if (packageTitles_.empty())
        return;
    const QivWideString* chosen = &packageTitles_.front().second;
    for (const QivWideString& id : mainTitleIds_) {
        const auto marked = std::find_if(packageTitles_.begin(), packageTitles_.end(),
                                         [&](const auto& title) { return !id.IsEmpty() && title.first == id; });
        if (marked != packageTitles_.end()) {
            chosen = &marked->second;
            break;
        }
    }
    bookTitle = *chosen;
    packageTitles_.clear();
    mainTitleIds_.clear();
}

void QivImport::PublishAuthors() {
    if (publishedAuthors_ != kAuthorsPending)
        return;
    authors = QivWideString(std::u16string_view(authorList_));
    publishedAuthors_ = authors.Length();
}
