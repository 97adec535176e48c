// The handlers of table A: HTML and XHTML structure, inline styles, headings, lists, links,
// pictures, the document head and the FictionBook description, sections, poems and embedded
// pictures. A handler writes no output: it inserts structure items at the tag's place, leaves
// marks for the closing tag, moves captured text into the engine's metadata and drops content
// that must not reach the book.

#include <string_view>

#include "common/text/wide_text.h"
#include "markup/import_internal.h"
#include "markup/import_tag_handlers.h"

void TagBlockBreak(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (start->previous && start->previous->kind != kItemLineEnd)
        engine->InsertItemBefore(start, kItemLineEnd);
}

void TagLineBreak(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->InsertItemBefore(start, kItemLineEnd);
}

void TagBlankBreak(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (!start->previous || start->previous->kind != kItemBlanks)
        engine->InsertItemBefore(start, kItemBlanks)->value = 1;
}

namespace {

using importdetail::StartsWith;

bool Inside(QivImport* engine, uint8_t code) {
    return engine->FindItemMark(code) != nullptr;
}

// Pops the element's mark: the first item of its content, or null when there is no mark or the
// content is empty.
QivImportItem* CloseMark(QivImport* engine, uint8_t outer, uint8_t code, QivImportItem* start) {
    QivImportItem* content = engine->PopItemMark(outer, code);
    return content == start ? nullptr : content;
}

QivWideString TakeText(QivImport* engine, QivImportItem* content, QivImportItem* start) {
    return StrTrim(engine->BuildTagText(content, start->previous));
}

void DropContent(QivImport* engine, QivImportItem* content, QivImportItem* start) {
    engine->DropRawItems(content, start->previous);
}

void CloseAndDrop(QivImport* engine, uint8_t outer, uint8_t code, QivImportItem* start) {
    if (QivImportItem* content = CloseMark(engine, outer, code, start))
        DropContent(engine, content, start);
}

void CloseAndWrap(QivImport* engine, uint8_t code, uint8_t on, uint8_t off, QivImportItem* start) {
    if (QivImportItem* content = CloseMark(engine, 0, code, start)) {
        engine->InsertMarkerBefore(content, on);
        engine->InsertMarkerBefore(start, off);
    }
}

// Block break and the start marker before the content, the end marker and a block break at the
// tag's place.
void CloseAsBlock(QivImport* engine, uint8_t outer, uint8_t code, uint8_t on, uint8_t off, QivImportItem* start) {
    QivImportItem* content = CloseMark(engine, outer, code, start);
    if (!content)
        return;
    TagBlockBreak(engine, content, nullptr, {});
    engine->InsertMarkerBefore(content, on);
    engine->InsertMarkerBefore(start, off);
    TagBlockBreak(engine, start, nullptr, {});
}

bool HasScheme(std::u16string_view target) {
    const size_t colon = target.find(u':');
    return colon != std::u16string_view::npos && target.substr(0, colon).find(u'/') == std::u16string_view::npos;
}

// A name of a picture or link that the folder would take: not empty, no scheme, neither
// absolute nor a fragment.
bool IsRelative(const QivWideString& target) {
    const std::u16string_view view = target.View();
    return !view.empty() && view[0] != u'/' && view[0] != u'#' && !HasScheme(view);
}

QivImportImage* PictureNamed(QivImport* engine, const QivWideString& name, bool embedded) {
    QivImportImage* picture = engine->FindImage(name, embedded);
    return picture ? picture : engine->AddImage(name, embedded);
}

// A picture always stands on a line of its own.
void InsertPicture(QivImport* engine, QivImportItem* start, QivImportImage* picture) {
    if (start->previous && start->previous->IsText())
        engine->InsertItemBefore(start, kItemLineEnd);
    engine->InsertItemBefore(start, kItemPicture)->image = picture;
    engine->InsertItemBefore(start, kItemLineEnd);
}

QivWideString WithoutParentPrefix(const QivWideString& name) {
    return StartsWith(name.View(), u"../") ? name.SubString(3, name.Length() - 3) : name;
}

}  // namespace

QivWideString JoinDocumentPath(const QivWideString& folder, const QivWideString& relative) {
    std::u16string_view whole = relative.View();
    const size_t hash = whole.find(u'#');
    const std::u16string_view fragment = hash == std::u16string_view::npos ? std::u16string_view() : whole.substr(hash);
    const std::u16string path = std::u16string(folder.View()) + std::u16string(whole.substr(0, hash));
    std::vector<std::u16string_view> parts;
    const std::u16string_view view(path);
    size_t from = 0;
    while (from <= view.size()) {
        size_t slash = view.find(u'/', from);
        if (slash == std::u16string_view::npos)
            slash = view.size();
        const std::u16string_view part = view.substr(from, slash - from);
        if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();  // a ".." at the top has nothing to leave
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::u16string out;
    for (const std::u16string_view part : parts) {
        if (!out.empty())
            out += u'/';
        out += part;
    }
    out += fragment;
    return QivWideString(std::u16string_view(out));
}

// ---- block structure ----

void TagHtml(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}

void TagUl(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    TagBlockBreak(engine, start, nullptr, {});
    engine->InsertMarkerBefore(start, kMarkerBulletListStart);
}

void TagUlEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    TagBlockBreak(engine, start, nullptr, {});
    engine->InsertMarkerBefore(start, kMarkerBulletListEnd);
}

void TagOl(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    TagBlockBreak(engine, start, nullptr, {});
    engine->InsertMarkerBefore(start, kMarkerNumberedListStart);
}

void TagOlEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    TagBlockBreak(engine, start, nullptr, {});
    engine->InsertMarkerBefore(start, kMarkerNumberedListEnd);
}

void TagDt(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    TagBlockBreak(engine, start, nullptr, {});
    engine->InsertItemBefore(start, kItemLineEnd);
}

void TagLi(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->InsertItemBefore(start, kItemLineEnd);
    engine->InsertMarkerBefore(start, kMarkerListItem);
}

void TagDiv(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    const QivImportItem* before = engine->PrevContentItem(start);
    if (before && before->kind != kItemLineEnd)
        engine->InsertItemBefore(start, kItemLineEnd);
}

void TagSup(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->InsertItemBefore(start, kItemText)->text = u"^";
}

void TagPre(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->preformatted = true;
    TagBlockBreak(engine, start, nullptr, {});
    engine->InsertMarkerBefore(start, kMarkerPlainTextFollows);
}

void TagPreEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->preformatted = false;
    engine->InsertMarkerBefore(start, kMarkerMarkupFollows);
    TagBlockBreak(engine, start, nullptr, {});
}

// ---- elements whose content never reaches the book ----

void TagStyle(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString& tagText) {
    // A FictionBook STYLE with a NAME is a span of the text (a passage in another language, say),
    // not a style sheet: its text stays.
    engine->SetScanWindow(tagText);
    QivWideString name;
    if (engine->GetAttribute(u"NAME", name, false))
        return;
    engine->PushItemMark(start, 31);
}
void TagStyleEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 0, 31, start);
}
void TagScript(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 32);
}
void TagScriptEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 0, 32, start);
}
void TagStylesheet(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 33);
}
void TagStylesheetEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 0, 33, start);
}
void TagGenre(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 34);
}
void TagGenreEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 0, 34, start);
}
void TagDescription(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 36);
}
void TagDescriptionEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 0, 36, start);
}

// ---- inline styles and headings ----

void TagStrong(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 1);
}
void TagStrongEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndWrap(engine, 1, kMarkerBoldOn, kMarkerBoldOff, start);
}
void TagB(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 43);
}
void TagBEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndWrap(engine, 43, kMarkerBoldOn, kMarkerBoldOff, start);
}
void TagEm(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 3);
}
void TagEmEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndWrap(engine, 3, kMarkerItalicOn, kMarkerItalicOff, start);
}
void TagEmphasis(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 44);
}
void TagEmphasisEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndWrap(engine, 44, kMarkerItalicOn, kMarkerItalicOff, start);
}
void TagU(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 5);
}
void TagUEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndWrap(engine, 5, kMarkerUnderlineOn, kMarkerUnderlineOff, start);
}
void TagS(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 7);
}
void TagSEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndWrap(engine, 7, kMarkerStrikeOutOn, kMarkerStrikeOutOff, start);
}

#define QIV_HEADING_HANDLERS(n)                                                                       \
    void TagH##n(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {     \
        engine->PushItemMark(start, 49 + n);                                                          \
    }                                                                                                 \
    void TagH##n##End(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) { \
        CloseAsBlock(engine, 0, 49 + n, kMarkerHeadingStart, kMarkerHeadingEnd, start);               \
    }
QIV_HEADING_HANDLERS(1)
QIV_HEADING_HANDLERS(2)
QIV_HEADING_HANDLERS(3)
QIV_HEADING_HANDLERS(4)
QIV_HEADING_HANDLERS(5)
QIV_HEADING_HANDLERS(6)
#undef QIV_HEADING_HANDLERS

// ---- head, body, titles, poems ----

void TagHead(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 38);
}

void TagHeadEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    QivImportItem* content = engine->PopItemMark(0, 38);
    while (content && content != start) {
        QivImportItem* next = content->next;
        engine->DeleteItem(content);
        content = next;
    }
    engine->PublishAuthors();
    bool inserted = false;
    if (!engine->authors.IsEmpty()) {
        engine->InsertTitleBlock(start, engine->authors);
        inserted = true;
    }
    const QivWideString& title = !engine->bookTitle.IsEmpty() ? engine->bookTitle : engine->documentTitle;
    if (!title.IsEmpty()) {
        engine->InsertTitleBlock(start, title);
        inserted = true;
    }
    if (inserted)
        engine->InsertItemBefore(start, kItemLineEnd);
}

void TagBody(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 37);
    engine->InsertItemBefore(start, kItemLineEnd);
}

void TagBodyEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (Inside(engine, 37))
        engine->PopItemMark(0, 37);
    TagBlockBreak(engine, start, nullptr, {});
    engine->InsertItemBefore(start, kItemLineEnd);
    engine->InsertItemBefore(start, kItemLineEnd);
}

void TagTitle(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (Inside(engine, 38) || Inside(engine, 37))
        engine->PushItemMark(start, 26);
}

void TagTitleEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (QivImportItem* content = engine->PopItemMark(38, 26)) {
        if (content != start && engine->documentTitle.IsEmpty())
            engine->documentTitle = TakeText(engine, content, start);
        return;
    }
    QivImportItem* content = CloseMark(engine, 37, 26, start);
    if (!content)
        return;
    engine->InsertItemBefore(content, kItemLineEnd);
    engine->InsertMarkerBefore(content, kMarkerSectionTitleStart);
    engine->InsertMarkerBefore(start, kMarkerSectionTitleEnd);
}

void TagStanza(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (Inside(engine, 37))
        engine->PushItemMark(start, 39);
}

void TagStanzaEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAsBlock(engine, 37, 39, kMarkerStanzaStart, kMarkerStanzaEnd, start);
}

// ---- the FictionBook description ----

void TagTitleInfo(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->PushItemMark(start, 25);
}

void TagTitleInfoEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 0, 25, start);
    engine->PublishAuthors();
}

#define QIV_GUARDED_OPEN(name, container, code)                                                     \
    void name(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {      \
        if (Inside(engine, container))                                                              \
            engine->PushItemMark(start, code);                                                      \
    }
QIV_GUARDED_OPEN(TagAuthor, 25, 27)
QIV_GUARDED_OPEN(TagLastName, 27, 28)
QIV_GUARDED_OPEN(TagBookTitle, 25, 29)
QIV_GUARDED_OPEN(TagAnnotation, 25, 30)
QIV_GUARDED_OPEN(TagCoverpage, 25, 40)
QIV_GUARDED_OPEN(TagLang, 25, 41)
QIV_GUARDED_OPEN(TagId, 25, 42)
#undef QIV_GUARDED_OPEN

void TagAuthorEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (QivImportItem* content = CloseMark(engine, 25, 27, start)) {
        engine->AppendAuthor(TakeText(engine, content, start));
        DropContent(engine, content, start);
    }
}

void TagLastNameEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    QivImportItem* content = CloseMark(engine, 27, 28, start);
    if (!content)
        return;
    for (QivImportItem* item = content; item && item != start; item = item->next)
        if (item->IsText()) {
            item->text = QivWideString(u"&" + item->text.ToWideString());
            break;
        }
    TagBlankBreak(engine, start, nullptr, {});
}

void TagNamePartEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    TagBlankBreak(engine, start, nullptr, {});
}

void TagBookTitleEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (QivImportItem* content = CloseMark(engine, 25, 29, start)) {
        engine->bookTitle = TakeText(engine, content, start);
        DropContent(engine, content, start);
    }
}

void TagAnnotationEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (QivImportItem* content = CloseMark(engine, 25, 30, start)) {
        engine->annotation = TakeText(engine, content, start);
        DropContent(engine, content, start);
    }
}

void TagLangEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (QivImportItem* content = CloseMark(engine, 25, 41, start)) {
        engine->DeclareLanguage(TakeText(engine, content, start));
        DropContent(engine, content, start);
    }
}

void TagCoverpageEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 25, 40, start);
}

void TagIdEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    CloseAndDrop(engine, 25, 42, start);
}

// ---- embedded pictures, pictures, links, the declared language ----

void TagBinary(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString& tagText) {
    engine->PushItemMark(start, 35);
    engine->SetScanWindow(tagText);
    QivWideString id;
    QivWideString type;
    if (!engine->GetIdAndContentType(id, type))
        return;
    QivImportImage* picture = PictureNamed(engine, id, true);
    engine->InsertItemBefore(start, kItemEmbeddedPicture)->image = picture;
    picture->kind = QivImport::PictureKindFromMime(type);
}

void TagBinaryEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    QivImportItem* content = CloseMark(engine, 0, 35, start);
    if (!content)
        return;
    if (content->kind == kItemEmbeddedPicture && content->image)
        engine->DecodeBase64(content->image, content->next, start);
    DropContent(engine, content, start);
}

void TagImg(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString& tagText) {
    engine->SetScanWindow(tagText);
    QivWideString source;
    if (!engine->GetSrc(source))
        return;
    // A relative name is the document folder's: "../" climbs out of it rather than being cut.
    if (engine->pictureFolder && IsRelative(source))
        source = JoinDocumentPath(engine->documentFolder, source);
    else
        source = WithoutParentPrefix(source);
    if (source.IsEmpty())
        return;
    InsertPicture(engine, start, PictureNamed(engine, source, false));
}

void TagImage(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString& tagText) {
    engine->SetScanWindow(tagText);
    QivWideString link;
    if (!engine->GetHref(link) || link.IsEmpty())
        return;
    const bool embedded = link[0] == u'#';
    if (embedded)
        link = link.SubString(1, link.Length() - 1);
    link = WithoutParentPrefix(link);
    if (!link.IsEmpty())
        InsertPicture(engine, start, PictureNamed(engine, link, embedded));
}

void TagA(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString& tagText) {
    QivImportStyle* mark = engine->PushItemMark(start, 56);
    engine->SetScanWindow(tagText);
    // FictionBook notes are written with L:HREF or XLINK:HREF.
    QivWideString target;
    if (engine->GetAttribute(u"HREF", target, false) || engine->GetHref(target))
        mark->text = target;
}

void TagAEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    QivImportItem* content = CloseMark(engine, 0, 56, start);
    QivWideString target = engine->savedMarkText;
    if (!content || target.IsEmpty())
        return;
    QivImportItem* linkStart = engine->InsertMarkerBefore(content, kMarkerLinkStart);
    if (target[0] == u'#') {
        if (WideCompareNoCase(target.Data(), target.Length(), u"#TOP", 4) == 0)
            target = engine->documentName;
        else
            target = QivWideString(engine->documentName.ToWideString() + target.ToWideString());
    } else if (IsRelative(target)) {
        target = JoinDocumentPath(engine->documentFolder, target);
    }
    linkStart->text = target;
    if (!engine->FindUrl(target))
        engine->AddUrl(target);
    engine->InsertMarkerBefore(start, kMarkerLinkEnd);
}

void TagMeta(QivImport* engine, QivImportItem*, QivImportItem*, const QivWideString& tagText) {
    // A head's META tags were read by the head scan before decoding.
    if (Inside(engine, 38))
        return;
    engine->SetScanWindow(tagText);
    QivWideString equiv;
    if (!engine->GetAttribute(u"HTTP-EQUIV", equiv, false) ||
        WideCompareNoCase(equiv.Data(), equiv.Length(), u"Content-Language", 16) != 0)
        return;
    QivWideString content;
    if (engine->GetAttribute(u"CONTENT", content, false))
        engine->DeclareLanguage(content);
}
