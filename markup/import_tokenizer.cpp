// The markup tokenizer: comments, tags with their anchors, references in text, white space and
// the end of each document; then the same walk over the package node list.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "common/files/path_names.h"
#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "markup/import_internal.h"

namespace {

constexpr std::u16string_view kCdataStart = u"<![CDATA[";
constexpr std::u16string_view kCdataEnd = u"]]>";

bool IsContentKind(uint8_t kind) {
    return (kind >= kItemText && kind <= kItemTab) || kind == kItemPicture;
}

// Maximal runs of non-blank units and runs of U+0020, in order.
std::vector<std::u16string_view> SplitRuns(std::u16string_view text) {
    std::vector<std::u16string_view> runs;
    size_t i = 0;
    while (i < text.size()) {
        const bool blank = text[i] == u' ';
        size_t j = i + 1;
        while (j < text.size() && (text[j] == u' ') == blank)
            ++j;
        runs.push_back(text.substr(i, j - i));
        i = j;
    }
    return runs;
}

// A tag's name: its first item's text without the "<" and, when that item also ends the tag,
// without the ">".
QivWideString TagName(std::u16string_view first) {
    std::u16string_view name = first.substr(1);
    if (name.ends_with(u'>'))
        name.remove_suffix(1);
    return QivWideString(name);
}

// Blank counts add up without passing what a count field holds.
intptr_t AddCounts(intptr_t a, intptr_t b) {
    return std::min<int64_t>(int64_t(a) + int64_t(b), std::numeric_limits<int32_t>::max());
}

}  // namespace

// The walk's state lives while the walk runs, and is cleared however it ends.
class QivImport::WalkScope {
public:
    explicit WalkScope(MarkupWalk& walk) : walk_(walk) {
        walk_ = MarkupWalk();
        walk_.active = true;
    }
    ~WalkScope() { walk_ = MarkupWalk(); }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    MarkupWalk& walk_;
};

// ---- the walk's view of the list --------------------------------------------------------------

void QivImport::NoteInserted(const QivImportItem* item) {
    if (walk_.active && (IsContentKind(item->kind) || item->kind == kItemDocumentEnd))
        walk_.lastKnown = walk_.beforeLastKnown = false;
}

void QivImport::NoteDeleted(const QivImportItem* item) {
    if (!walk_.active)
        return;
    if (item == walk_.next)
        walk_.next = item->next;
    if (item == walk_.cdataEnd)
        walk_.cdataEnd = nullptr;
    const bool documentEnd = item->kind == kItemDocumentEnd;
    if (item == walk_.last || documentEnd) {
        walk_.last = nullptr;
        walk_.lastKnown = false;
    }
    if (item == walk_.beforeLast || documentEnd) {
        walk_.beforeLast = nullptr;
        walk_.beforeLastKnown = false;
    }
}

// The nearest content item before the walk's place (PrevContentItem of position), looked up
// only when what the walk knows may have changed.
QivImportItem* QivImport::WalkLastContent(QivImportItem* position) {
    if (!walk_.lastKnown || (walk_.last && !IsContentKind(walk_.last->kind))) {
        walk_.last = PrevContentItem(position);
        walk_.lastKnown = true;
        walk_.beforeLast = nullptr;
        walk_.beforeLastKnown = false;
    }
    return walk_.last;
}

// A content item that stays behind the walk.
void QivImport::WalkPassed(QivImportItem* item) {
    walk_.beforeLast = walk_.last;
    walk_.beforeLastKnown = walk_.lastKnown;
    walk_.last = item;
    walk_.lastKnown = true;
}

// ---- the walk ------------------------------------------------------------------------------------

void QivImport::ParseMarkup() {
    {
        WalkScope scope(walk_);
        walk_.next = DocumentStart();
        while (QivImportItem* item = walk_.next) {
            budget.Step();
            walk_.next = item->next;
            switch (item->kind) {
            case kItemBlanks:
                VisitBlank(item);
                break;
            case kItemLineEnd:
                VisitLineEnd(item);
                break;
            case kItemDocumentName:
                VisitDocumentName(item);
                break;
            case kItemDocumentEnd:
                CloseDocument(item);
                break;
            case kItemText:
                VisitText(item);
                break;
            default:
                if (IsContentKind(item->kind))
                    WalkPassed(item);
                break;
            }
        }
    }
    PublishAuthors();
    PublishPackageTitle();
    DropAllMarks();
    NestHeadingMarkers(DocumentStart());
    DropBlanksBeforeLineEnds(DocumentStart());
    DropSurplusLineEnds(DocumentStart());
}

// Blanks that meet add up. Outside PRE a run is one blank, and white space after a line end or
// at the start of a document goes.
void QivImport::VisitBlank(QivImportItem* item) {
    if (QivImportItem* run = item->previous; run && run->kind == kItemBlanks) {
        while (run->previous && run->previous->kind == kItemBlanks)
            run = run->previous;
        // What stands before the run stands before this item once the run is gone.
        QivImportItem* before = run == item->previous && walk_.lastKnown && walk_.last == run && walk_.beforeLastKnown
                                    ? walk_.beforeLast
                                    : PrevContentItem(run);
        while (item->previous && item->previous->kind == kItemBlanks) {
            item->value = AddCounts(item->value, item->previous->value);
            DeleteItem(item->previous);
        }
        walk_.last = before;
        walk_.lastKnown = true;
        walk_.beforeLastKnown = false;
    }
    if (!preformatted) {
        item->value = std::min<intptr_t>(item->value, 1);
        const QivImportItem* previous = WalkLastContent(item);
        if (!previous || previous->kind == kItemLineEnd) {
            DeleteItem(item);
            return;
        }
    }
    WalkPassed(item);
}

// Outside PRE a line break of the markup is white space: one blank where no white space stands
// before it.
void QivImport::VisitLineEnd(QivImportItem* item) {
    if (preformatted) {
        WalkPassed(item);
        return;
    }
    QivImportItem* previous = WalkLastContent(item);
    if (previous && previous->kind != kItemBlanks && previous->kind != kItemLineEnd) {
        QivImportItem* blank = InsertItemBefore(item, kItemBlanks);
        blank->value = 1;
        walk_.beforeLast = previous;
        walk_.beforeLastKnown = true;
        walk_.last = blank;
        walk_.lastKnown = true;
    }
    DeleteItem(item);
}

void QivImport::VisitDocumentName(QivImportItem* item) {
    documentName = item->text.ToString();
    documentFolder = ExtractFolder(documentName);
    RegisterUrl(item);
}

// What is still open closes before the document's end: each element's style end and class end,
// innermost first; then every mark goes.
void QivImport::CloseDocument(QivImportItem* end) {
    while (QivImportClass* element = lastElement) {
        if (QivImportStyleState* state = element->state) {
            QivImportItem* item = InsertItemBefore(end, kItemStyleEnd);
            item->state = state;
            state->endItem = item;
        }
        if (!element->className.IsEmpty())
            InsertMarkerBefore(end, kMarkerClassEnd, element->className);
        RemoveElement(element);
    }
    PublishAuthors();
    PublishPackageTitle();
    DropAllMarks();
    documentName = QivWideString();
    documentFolder = QivWideString();
    walk_.last = walk_.beforeLast = nullptr;
    walk_.lastKnown = walk_.beforeLastKnown = true;
    walk_.tagEndMissing = false;
    walk_.cdataEnd = nullptr;
    walk_.cdataEndMissing = false;
}

void QivImport::DropAllMarks() {
    while (lastMark)
        DeleteMark(lastMark);
}

void QivImport::VisitText(QivImportItem* item) {
    const std::u16string_view text = item->text.View();
    if (walk_.cdataEnd) {
        VisitCdataText(item);
        return;
    }
    if (text.starts_with(kCdataStart) && OpenCdata(item))
        return;
    if (text.starts_with(u"<!--")) {
        SkipComment(item);
        return;
    }
    if (text.size() > 1 && text[0] == u'<' && ProcessTag(item))
        return;
    DecodeTextItem(item);
}

// A comment runs to the first text item that ends with "-->", this one included. One that never
// ends runs to the end of its document, whose end stays, so that what is open closes there.
void QivImport::SkipComment(QivImportItem* item) {
    QivImportItem* stop = item;
    while (stop && stop->kind != kItemDocumentEnd) {
        budget.Step();
        const bool closes = stop->IsText() && importdetail::EndsWith(stop->text.View(), u"-->");
        stop = stop->next;
        if (closes)
            break;
    }
    while (item != stop) {
        budget.Step();
        QivImportItem* next = item->next;
        DeleteItem(item);
        item = next;
    }
    walk_.next = stop;
}

// A CDATA section of XHTML is text: its markers go and what is between them is taken as it
// stands, neither tags nor references. One without its "]]>" in the document is a declaration.
bool QivImport::OpenCdata(QivImportItem* start) {
    if (walk_.cdataEndMissing)
        return false;
    const size_t shortest = kCdataStart.size() + kCdataEnd.size();
    for (QivImportItem* item = start; item && item->kind != kItemDocumentEnd; item = item->next) {
        budget.Step();
        if (item->IsText() && item->text.View().ends_with(kCdataEnd) && (item != start || item->text.View().size() >= shortest)) {
            walk_.cdataEnd = item;
            start->text = start->text.Slice(int(kCdataStart.size()), start->text.Length());
            VisitCdataText(start);
            return true;
        }
    }
    walk_.cdataEndMissing = true;
    return false;
}

void QivImport::VisitCdataText(QivImportItem* item) {
    if (item == walk_.cdataEnd) {
        item->text = item->text.Slice(0, item->text.Length() - int(kCdataEnd.size()));
        walk_.cdataEnd = nullptr;
    }
    if (item->text.IsEmpty())
        DeleteItem(item);
    else
        WalkPassed(item);
}

// A tag goes to its handler; false when no ">" follows in its document (the "<" is text then).
// Once a search has found none, none is sought again until the document ends: nothing after the
// walk changes meanwhile, and searching again from each "<" would be quadratic.
bool QivImport::ProcessTag(QivImportItem* start) {
    if (walk_.tagEndMissing)
        return false;
    currentItem = start;
    QivImportItem* end = nullptr;
    FindTagExtent(end);
    if (!end) {
        walk_.tagEndMissing = true;
        return false;
    }
    const QivWideString name = TagName(start->text.View());
    walk_.next = end->next;
    const QivWideString tagText = BuildTagText(start, end);
    if (!name.IsEmpty() && name[0] != u'/')
        AddTagAnchors(start);
    DispatchTag(start, end, tagText, name);
    return true;
}

// Anchors for the NAME and ID of an opening tag (one when both are equal), before the tag; the
// window holds the tag's text.
void QivImport::AddTagAnchors(QivImportItem* start) {
    QivWideString name;
    QivWideString id;
    int found = GetAttributePair(u"NAME", u"ID", false, id, name);
    if (found == 3 && WideCompareNoCase(name.CStr(), name.Length(), id.CStr(), id.Length()) == 0)
        found = 1;
    for (const QivWideString* value : {&name, &id}) {
        const int bit = value == &name ? 1 : 2;
        if (!(found & bit))
            continue;
        QivImportItem* anchor = InsertItemBefore(start, kItemAnchor);
        anchor->text = QivWideString(documentName.ToWideString() + u"#" + value->ToWideString());
        RegisterUrl(anchor);
    }
}

// References in document text: only "&" starts one ("%" is an ordinary character there). The
// decoded text becomes text and blank items before this one, which are not visited again.
void QivImport::DecodeTextItem(QivImportItem* item) {
    if (item->text.View().find(u'&') == std::u16string_view::npos) {
        WalkPassed(item);
        return;
    }
    const QivWideString decoded = DecodeReferences(item->text.ToString(), false);
    const std::vector<std::u16string_view> runs = SplitRuns(decoded.View());
    if (runs.size() == 1 && runs[0][0] != u' ') {
        item->text = MakeText(decoded.View());
        WalkPassed(item);
        return;
    }
    MarkupWalk trail = walk_;
    for (const std::u16string_view run : runs) {
        const bool blank = run[0] == u' ';
        QivImportItem* piece = InsertItemBefore(item, blank ? kItemBlanks : kItemText);
        if (blank)
            piece->value = intptr_t(run.size());
        else
            piece->text = MakeText(run);
        trail.beforeLast = trail.last;
        trail.beforeLastKnown = trail.lastKnown;
        trail.last = piece;
        trail.lastKnown = true;
    }
    DeleteItem(item);
    walk_.last = trail.last;
    walk_.lastKnown = trail.lastKnown;
    walk_.beforeLast = trail.beforeLast;
    walk_.beforeLastKnown = trail.beforeLastKnown;
}

// ---- after the walk -----------------------------------------------------------------------------

// Heading starts and ends nest; only the outermost pair stays.
void QivImport::NestHeadingMarkers(QivImportItem* start) {
    int depth = 0;
    for (QivImportItem* item = start; item;) {
        budget.Step();
        QivImportItem* next = item->next;
        if (item->kind == kItemMarker && item->Code() == kMarkerHeadingStart) {
            if (depth++ >= 1)
                DeleteItem(item);
        } else if (item->kind == kItemMarker && item->Code() == kMarkerHeadingEnd) {
            if (depth == 0 || depth-- >= 2)
                DeleteItem(item);
        }
        item = next;
    }
}

// The blanks before each line end go, back to the text, line end or document end before them
// (tabs and pictures between stay); empty items go too.
void QivImport::DropBlanksBeforeLineEnds(QivImportItem* start) {
    std::vector<QivImportItem*> blanks;
    for (QivImportItem* item = start; item;) {
        budget.Step();
        QivImportItem* next = item->next;
        switch (item->kind) {
        case kItemEmpty:
            DeleteItem(item);
            break;
        case kItemBlanks:
            blanks.push_back(item);
            break;
        case kItemLineEnd:
            for (QivImportItem* blank : blanks)
                DeleteItem(blank);
            blanks.clear();
            break;
        case kItemText:
        case kItemDocumentEnd:
            blanks.clear();
            break;
        default:
            break;
        }
        item = next;
    }
}

// A document never begins with a line end and never holds more than two in a row.
void QivImport::DropSurplusLineEnds(QivImportItem* start) {
    uint8_t previous = kItemEmpty;  // the kinds of the two content items before; empty for none
    uint8_t beforePrevious = kItemEmpty;
    for (QivImportItem* item = start; item;) {
        budget.Step();
        QivImportItem* next = item->next;
        if (item->kind == kItemDocumentEnd) {
            previous = beforePrevious = kItemEmpty;
        } else if (IsContentKind(item->kind)) {
            const bool surplus = item->kind == kItemLineEnd &&
                                 (previous == kItemEmpty ||
                                  (previous == kItemLineEnd && (beforePrevious == kItemEmpty || beforePrevious == kItemLineEnd)));
            if (surplus) {
                DeleteItem(item);
            } else {
                beforePrevious = previous;
                previous = item->kind;
            }
        }
        item = next;
    }
}

// ---- package files -----------------------------------------------------------------------------------

void QivImport::ParsePackageXml() {
    {
        WalkScope scope(walk_);
        walk_.nextNode = firstNode;
        while (QivImportOEB* node = walk_.nextNode) {
            budget.Step();
            walk_.nextNode = node->next;
            if (node->kind == kItemBlanks)
                VisitPackageBlank(node);
            else if (node->kind == kItemLineEnd)
                VisitPackageLineEnd(node);
            else if (node->kind == kItemText && !(node->text[0].Length() > 1 && node->text[0][0] == u'<' && ProcessPackageTag(node)))
                DecodePackageText(node);
        }
    }
    PublishAuthors();
    PublishPackageTitle();
    DropAllMarks();
    for (QivImportOEB* node = firstNode; node;) {
        QivImportOEB* next = node->next;
        if (node->kind != kNodeEntry)
            DeleteNode(node);
        node = next;
    }
}

void QivImport::VisitPackageBlank(QivImportOEB* node) {
    while (node->previous && node->previous->kind == kItemBlanks) {
        node->value = int32_t(AddCounts(node->value, node->previous->value));
        DeleteNode(node->previous);
    }
    node->value = std::min(node->value, 1);
    if (node->previous && node->previous->kind == kItemLineEnd)
        DeleteNode(node);
}

void QivImport::VisitPackageLineEnd(QivImportOEB* node) {
    const QivImportOEB* previous = node->previous;
    if (!previous || (previous->kind == kItemLineEnd && (!previous->previous || previous->previous->kind == kItemLineEnd)))
        DeleteNode(node);
}

bool QivImport::ProcessPackageTag(QivImportOEB* start) {
    if (walk_.tagEndMissing)
        return false;
    currentNode = start;
    QivImportOEB* end = nullptr;
    FindPackageTagExtent(end);
    if (!end) {
        walk_.tagEndMissing = true;
        return false;
    }
    walk_.nextNode = end->next;
    DispatchPackageTag(TagName(start->text[0].View()), start, end);
    return true;
}

void QivImport::DecodePackageText(QivImportOEB* node) {
    if (node->text[0].View().find(u'&') == std::u16string_view::npos)
        return;
    const QivWideString decoded = DecodeReferences(node->text[0], false);
    for (const std::u16string_view run : SplitRuns(decoded.View())) {
        const bool blank = run[0] == u' ';
        QivImportOEB* piece = InsertNodeBefore(node, blank ? kItemBlanks : kItemText);
        if (blank)
            piece->value = int32_t(std::min<size_t>(run.size(), std::numeric_limits<int32_t>::max()));
        else
            piece->text[0] = QivWideString(run);
    }
    DeleteNode(node);
}
