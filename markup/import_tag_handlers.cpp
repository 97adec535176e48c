// The handlers of table A: HTML and XHTML structure, inline styles, headings, lists, links,
// pictures, the document head and the FictionBook description, sections, poems and embedded
// pictures. A handler writes no output: it inserts structure items at the tag's place, leaves
// marks for the closing tag, moves captured text into the engine's metadata and drops content
// that must not reach the book.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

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

QivWideString WithoutParentPrefix(QivWideString name) {
    if (StartsWith(name.View(), u"../"))
        return name.SubString(3, name.Length() - 3);
    return name;
}

// Before a copy of a link or picture name of that many units: the heap's room for it.
void RoomForName(QivImport* engine, int units) {
    engine->budget.CheckRoomFor(uint64_t(std::max(units, 0)) * 2);
}

// The relative name joined to the document's folder, after the heap's room for the join.
QivWideString JoinInDocumentFolder(QivImport* engine, const QivWideString& relative) {
    RoomForName(engine, engine->documentFolder.Length() + relative.Length());
    return JoinDocumentPath(engine->documentFolder, relative);
}

// The target a link names when it is not the link itself: the document's name for "#top", the
// document's name and the fragment for any other "#", the name resolved in the document's folder
// for a relative one. False for a link that is its own target.
bool ResolveLink(QivImport* engine, const QivWideString& link, QivWideString& target) {
    if (link[0] == u'#') {
        if (WideCompareNoCase(link.Data(), link.Length(), u"#TOP", 4) == 0) {
            target = engine->documentName;
            return true;
        }
        // The document's name and the fragment, written once into the target.
        const std::u16string_view name = engine->documentName.View();
        RoomForName(engine, int(name.size()) + link.Length());
        target.SetLength(int(name.size()) + link.Length());
        std::copy(link.View().begin(), link.View().end(), std::copy(name.begin(), name.end(), target.Data()));
        if (target.View().find(u'\0') != std::u16string_view::npos)
            target = QivWideString(target.View());  // cut at a zero unit, as a copied name is
        return true;
    }
    if (!IsRelative(link))
        return false;
    target = JoinInDocumentFolder(engine, link);
    return true;
}

}  // namespace

QivWideString JoinDocumentPath(const QivWideString& folder, const QivWideString& relative) {
    const std::u16string_view whole = relative.View();
    const size_t hash = std::min(whole.find(u'#'), whole.size());
    const std::u16string_view path = whole.substr(0, hash);
    const std::u16string_view fragment = whole.substr(hash);
    // The folder and the path are resolved in the result's own units: a segment is moved down
    // to where the result ends so far, a ".." goes back to the "/" before the last segment kept.
    QivWideString joined;
    joined.SetLength(folder.Length() + relative.Length());
    if (joined.IsEmpty())
        return joined;
    char16_t* units = joined.Data();
    const std::u16string_view base = folder.View();
    std::copy(base.begin(), base.end(), units);
    std::copy(path.begin(), path.end(), units + base.size());
    const size_t read = base.size() + path.size();
    size_t kept = 0;  // the units of the result so far; a segment kept was read with the "/" after it
    for (size_t from = 0; from <= read;) {
        const std::u16string_view rest(units + from, read - from);
        const size_t length = std::min(rest.find(u'/'), rest.size());
        const std::u16string_view segment = rest.substr(0, length);
        if (segment == u"..") {
            const size_t slash = std::u16string_view(units, kept).rfind(u'/');
            kept = slash == std::u16string_view::npos ? 0 : slash;  // a ".." at the top has nothing to leave
        } else if (!segment.empty() && segment != u".") {
            if (kept > 0)
                units[kept++] = u'/';
            std::char_traits<char16_t>::move(units + kept, segment.data(), length);  // down, or where it is
            kept += length;
        }
        from += length + 1;
    }
    std::copy(fragment.begin(), fragment.end(), units + kept);
    const std::u16string_view result(units, kept + fragment.size());
    if (result.size() == size_t(joined.Length()) && result.find(u'\0') == std::u16string_view::npos)
        return joined;
    return QivWideString(result);  // shorter, or cut at a zero unit as a copied name is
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
        source = JoinInDocumentFolder(engine, source);
    else
        source = WithoutParentPrefix(std::move(source));
    if (source.IsEmpty())
        return;
    RoomForName(engine, source.Length());  // the search's copy of the name, or the new picture's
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
    link = WithoutParentPrefix(std::move(link));
    if (!link.IsEmpty())
        InsertPicture(engine, start, PictureNamed(engine, link, embedded));
}

void TagA(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString& tagText) {
    QivImportStyle* mark = engine->PushItemMark(start, 56);
    engine->SetScanWindow(tagText);
    // FictionBook notes are written with L:HREF or XLINK:HREF.
    QivWideString target;
    if (engine->GetAttribute(u"HREF", target, false) || engine->GetHref(target))
        mark->text = std::move(target);
}

void TagAEnd(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    QivImportItem* content = CloseMark(engine, 0, 56, start);
    const QivWideString& link = engine->savedMarkText;
    if (!content || link.IsEmpty())
        return;
    QivImportItem* linkStart = engine->InsertMarkerBefore(content, kMarkerLinkStart);
    QivWideString resolved;
    const bool ownTarget = !ResolveLink(engine, link, resolved);
    const QivWideString& target = ownTarget ? link : resolved;
    // The search's copy of the target (gone when the search ends), then the marker's; a new link
    // target takes the resolved name itself, or a copy of the link.
    RoomForName(engine, target.Length());
    const bool known = engine->FindUrl(target) != nullptr;
    linkStart->text = target;
    if (!known) {
        if (ownTarget)
            RoomForName(engine, target.Length());
        engine->AddUrl(ownTarget ? QivWideString(link) : std::move(resolved));
    }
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
