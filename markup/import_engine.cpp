// The engine's life cycle, its lists and records, tag dispatch with the open-element stack, and
// marks.

#include "markup/import_engine.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/base/linked_list.h"
#include "common/text/wide_text.h"
#include "markup/import_internal.h"

// ---- item pool ----------------------------------------------------------------------------------
// Items are the bulk of a decoded document: they come from blocks of this pool and go back to a
// free list, and the blocks are freed with the document. The blocks come from the heap, or from
// the engine's block source when it was given one.

class QivImport::ItemPool {
public:
    explicit ItemPool(QivImportBlockSource source) : source_(std::move(source)) {}

    // The slot freed last is handed out first. With no free slot, the next unused one of the last
    // block is taken, and a new block is made when that one is full.
    QivImportItem* Allocate() {
        Slot* slot = free_;
        if (slot) {
            free_ = slot->nextFree;
        } else {
            if (usedInLast_ == kBlockSize) {
                // The block is added before the count goes back to 0: if the allocation throws,
                // the last block still reads as full and the next call tries again.
                blocks_.push_back(NewBlock());
                usedInLast_ = 0;
            }
            slot = &blocks_.back()[usedInLast_++];
        }
        ++live_;
        return new (&slot->item) QivImportItem();
    }

    // The item must come from this pool. Its destructor runs first, because nextFree shares the
    // item's storage; the cast back holds because a union's member starts at the union's own
    // address.
    void Release(QivImportItem* item) {
        item->~QivImportItem();
        Slot* slot = reinterpret_cast<Slot*>(item);
        slot->nextFree = free_;
        free_ = slot;
        --live_;
    }

    // Makes the free slots one list, block by block and in the order of their addresses within
    // a block, leaving out the slots of the items that live (all of them, or the list stays as
    // it is): the items made next lie one after another, as the first ones did. Left in the
    // order they were deleted, the free slots of a long document in pieces end up scattered
    // over the whole pool, and every walk over the items of a later piece reaches memory all
    // over it. The blocks lie wherever the allocator put them, in no order of address among
    // themselves, so a living item is looked up rather than expected in the walk's order.
    void Reorder(std::vector<const QivImportItem*> living) {
        // A count other than live_ means that some living item is not in the vector; its slot
        // would be put on the free list while still in use.
        if (living.size() != live_ || blocks_.empty())
            return;
        // std::less gives pointers into different blocks one total order, which a plain < does not
        // promise. The binary search below needs the same order.
        std::sort(living.begin(), living.end(), std::less<>());
        free_ = nullptr;
        Slot** tail = &free_;
        for (size_t b = 0; b < blocks_.size(); ++b) {
            // Slots of the last block past usedInLast_ were not handed out yet and stay with
            // Allocate's own count. With two blocks and usedInLast_ at 10, the walk covers 4096 +
            // 10 slots.
            const size_t used = b + 1 == blocks_.size() ? usedInLast_ : kBlockSize;
            for (size_t i = 0; i < used; ++i) {
                Slot* slot = &blocks_[b][i];
                if (std::binary_search(living.begin(), living.end(), &slot->item, std::less<>()))
                    continue;
                *tail = slot;
                // The tail is the address of the link to fill next, first free_ itself and then
                // each free slot's nextFree, so the first slot needs no case of its own.
                tail = &slot->nextFree;
            }
        }
        *tail = nullptr;
    }

    // Frees the blocks once no item lives in them; the first stays for the next document.
    void Trim() {
        // With no block at all, usedInLast_ must stay at kBlockSize, or Allocate would index into
        // a block that does not exist.
        if (live_ != 0 || blocks_.empty())
            return;
        blocks_.resize(1);
        // The free list may run through the blocks just freed, so it is dropped whole, and the
        // kept block is filled again from its first slot.
        free_ = nullptr;
        usedInLast_ = 0;
    }

private:
    static constexpr size_t kBlockSize = 4096;
    // The empty constructor and destructor leave the item's lifetime to Allocate and Release.
    // Freeing a block therefore runs no item destructor, and items must be released before their
    // block goes.
    union Slot {
        Slot() {}
        ~Slot() {}
        QivImportItem item;
        Slot* nextFree;
    };
    // A block from the heap goes back to it; one from the source stays the source's.
    struct BlockRelease {
        bool fromSource = false;
        void operator()(Slot* slots) const {
            if (fromSource)
                std::destroy_n(slots, kBlockSize);
            else
                delete[] slots;
        }
    };
    using Block = std::unique_ptr<Slot[], BlockRelease>;

    // The source is told a size in bytes and no alignment, so the memory it returns must already
    // suit a Slot.
    Block NewBlock() const {
        if (!source_)
            return Block(new Slot[kBlockSize], BlockRelease{});
        Slot* slots = static_cast<Slot*>(source_(sizeof(Slot) * kBlockSize));
        std::uninitialized_default_construct_n(slots, kBlockSize);
        return Block(slots, BlockRelease{true});
    }

    QivImportBlockSource source_;
    std::vector<Block> blocks_;
    Slot* free_ = nullptr;
    // Starting at the full count makes "no block yet" and "last block full" the same case in
    // Allocate.
    size_t usedInLast_ = kBlockSize;
    // Items handed out and not yet released, those held off the list included; Trim and Reorder
    // act on it.
    size_t live_ = 0;
};

// The open elements by name, each name's in stack order: a closing tag finds its element
// without walking the stack.
struct QivImport::ElementIndex {
    // The names are keys as DispatchTag stores them, in upper case. The back of a vector is the
    // innermost open element of that name.
    std::unordered_map<std::u16string, std::vector<QivImportClass*>> byName;
};

// The marks of each item code (whose item is set) and of each node code (whose node is set), in
// list order, through the marks' own links.
struct QivImport::MarkIndex {
    struct Chain {
        QivImportStyle* first = nullptr;
        QivImportStyle* last = nullptr;
    };
    // A uint8_t code is the index itself, so 256 chains cover each value it can have.
    Chain items[256];
    Chain nodes[256];
};

// ---- construction ---------------------------------------------------------------------------------

QivImport::QivImport() : QivImport(QivImportBlockSource()) {}

// The pool and the indexes are made before the body runs, because Reset already goes through them:
// ClearDocument trims the pool even when there is nothing to delete.
QivImport::QivImport(QivImportBlockSource itemBlocks)
    : imageTree(0, &QivImport::CompareImages, nullptr),
      urlTree(0, &QivImport::CompareUrls, nullptr),
      itemPool_(std::make_unique<ItemPool>(std::move(itemBlocks))),
      elements_(std::make_unique<ElementIndex>()),
      marks_(std::make_unique<MarkIndex>()),
      decode_(std::make_unique<DecodeState>()),
      words_(std::make_unique<WordMemo>()) {
    longestEntityName_ = entities.LongestName();
    Reset();
    RegisterTags();
}

QivImport::~QivImport() {
    // Items must be deleted while the pool still stands, since the pool frees its blocks without
    // running item destructors.
    Reset();
}

// pictureFolder is cleared here and not in ClearDocument, so it outlasts a call of ClearDocument
// alone, as the chunks do.
void QivImport::Reset() {
    ClearDocument();
    ClearChunks();
    ClearXmlNodes();
    pictureFolder = false;
}

void QivImport::ClearChunks() {
    while (QivImportBin* chunk = lastChunk) {
        // Chunks go from the last to the first, so the next one is null here and the current chunk
        // does not point at freed memory.
        if (chunk == currentChunk)
            currentChunk = chunk->next;
        Unlink(firstChunk, lastChunk, chunk);
        delete chunk;
    }
    currentChunk = nullptr;
    chunkPosition = 0;
    chainDecoded = false;
    ForgetDecoderState();
    inputSource_.reset();
}

// lastNode is read afresh each round: deleting a mark's node also deletes the mark, and with it
// the item the mark may have.
void QivImport::ClearXmlNodes() {
    while (lastNode)
        DeleteNode(lastNode);
}

void QivImport::ClearDocument() {
    // Held items must be back in the list first, or the loops below would miss them and the pool
    // could not be trimmed.
    RestoreHeldItems();
    continuesDocument = false;
    while (lastElement)
        RemoveElement(lastElement);
    while (QivImportLine* line = lastLine) {
        if (QivImportItem* item = line->startItem) {
            // Both links are cut before the item is deleted. Otherwise DeleteItem would unlink and
            // delete the line itself, and the lines below would do so a second time.
            item->line = nullptr;
            line->startItem = nullptr;
            DeleteItem(item);
        }
        Unlink(firstLine, lastLine, line);
        delete line;
    }
    while (lastMark)
        DeleteMark(lastMark);
    // One call can take more than one item, such as a style start together with its style end, so
    // the loop asks for the last item anew each time.
    while (lastItem)
        DeleteItem(lastItem);
    // This has to follow the deletion of the items: Trim does nothing while one still lives.
    itemPool_->Trim();
    textStore_.Close();
    while (images.last)
        DeleteImage(images.last);
    // The remembered picture was one of those just deleted.
    lastSoughtImage_ = nullptr;
    // Links that had an item went with it above; these are the ones left without.
    while (urls.last)
        DeleteUrl(urls.last);
    while (QivImportNumber* number = lastNumber) {
        Unlink(firstNumber, lastNumber, number);
        delete number;
    }
    ClearCssRules();
    while (lastState)
        DeleteStyleState(lastState);

    charBuffer.reset();
    charCount = 0;
    charClass = 0;
    shortLines = 0;
    longLines = 0;
    generation = 0;
    packageDepth = 0;
    preformatted = false;
    rootSeen = false;
    authorInHeader = false;
    languageFlag = 0;
    byteBuffer.Clear();
    documentName = QivWideString();
    documentFolder = QivWideString();
    documentTitle = QivWideString();
    bookTitle = QivWideString();
    authors = QivWideString();
    authorList_.clear();
    publishedAuthors_ = 0;
    packageTitles_.clear();
    mainTitleIds_.clear();
    openTitleId = QivWideString();
    openTitleRefines = QivWideString();
    annotation = QivWideString();
    declaredCharset = QivWideString();
    documentLanguage = QivWideString();
    declaredLanguageCode_ = QivWideString();
    suggestedLanguage = QivWideString();
    contradictedCharset = QivWideString();
}

// ---- items ------------------------------------------------------------------------------------------

QivImportItem* QivImport::NewItem(uint8_t kind) {
    QivImportItem* item = itemPool_->Allocate();
    item->kind = kind;
    return item;
}

void QivImport::FreeItem(QivImportItem* item) {
    itemPool_->Release(item);
}

// A null position appends. An item put right before the cursor becomes the cursor, so a walk that
// goes on from there meets the new item first.
QivImportItem* QivImport::InsertItemBefore(QivImportItem* before, uint8_t kind) {
    QivImportItem* item = NewItem(kind);
    LinkAfter(firstItem, lastItem, item, before ? before->previous : lastItem);
    if (before && before == cursor)
        cursor = item;
    NoteInserted(item);
    return item;
}

// The cursor stays where it is. Repeated calls with the same position leave the newest item
// nearest to it, so a series comes out in reverse order of the calls.
QivImportItem* QivImport::InsertItemAfter(QivImportItem* after, uint8_t kind) {
    QivImportItem* item = NewItem(kind);
    LinkAfter(firstItem, lastItem, item, after);
    NoteInserted(item);
    return item;
}

// The item keeps its contents and its partners' pointers; just its place changes. A null position
// means the end, and an item already in place is left alone, the last one with a null position
// included.
void QivImport::MoveItemBefore(QivImportItem* item, QivImportItem* before) {
    if (item == before || item->next == before)
        return;
    // The cursor stays at the old place instead of travelling with the item. In A B C D with the
    // cursor on A, moving A before D gives B C A D with the cursor on B.
    if (cursor == item)
        cursor = item->next;
    Unlink(firstItem, lastItem, item);
    LinkAfter(firstItem, lastItem, item, before ? before->previous : lastItem);
    if (before && before == cursor)
        cursor = item;
}

QivImportItem* QivImport::InsertMarkerBefore(QivImportItem* before, uint8_t code, const QivWideString& text) {
    QivImportItem* item = InsertItemBefore(before, kItemMarker);
    item->value = code;
    item->text = text;
    return item;
}

QivImportItem* QivImport::InsertMarkerAfter(QivImportItem* after, uint8_t code, const QivWideString& text) {
    QivImportItem* item = InsertItemAfter(after, kItemMarker);
    item->value = code;
    item->text = text;
    return item;
}

// An item and its partner (mark, line, link or style state) go together. The links between them
// are cut in both directions before the partner's own delete method runs, because that method
// deletes the item it still points to, which would lead back here.
void QivImport::DeleteItem(QivImportItem* item) {
    NoteDeleted(item);
    // The cursor moves before the partner goes. If it lands on the style end that is deleted along
    // with this start, the nested call moves it on again.
    if (cursor == item)
        cursor = item->next;
    if (currentItem == item)
        currentItem = item->next;
    switch (item->kind) {
    case kItemMark:
        if (QivImportStyle* mark = item->mark) {
            item->mark = nullptr;
            // The chains hold marks whose item is set, so the mark leaves its chain before it
            // loses the item. DeleteMark asks again, which then does nothing.
            UnindexMarkItem(mark);
            mark->item = nullptr;
            DeleteMark(mark);
        }
        break;
    case kItemLineStart:
        if (QivImportLine* line = item->line) {
            line->startItem = nullptr;
            Unlink(firstLine, lastLine, line);
            delete line;
        }
        break;
    case kItemAnchor:
    case kItemDocumentName:
        if (QivImportUrl* url = item->url) {
            item->url = nullptr;
            url->item = nullptr;
            DeleteUrl(url);
        }
        break;
    case kItemStyleStart:
    case kItemStyleEnd:
        if (QivImportStyleState* state = item->state) {
            item->state = nullptr;
            (item->kind == kItemStyleStart ? state->startItem : state->endItem) = nullptr;
            // This also deletes the item at the other end of the style, so a start and its end do
            // not outlive each other.
            DeleteStyleState(state);
        }
        break;
    default:
        break;
    }
    // Unlinking comes last, since the deletions above may have changed this item's neighbours.
    Unlink(firstItem, lastItem, item);
    FreeItem(item);
}

// Cuts the list after the given item and keeps the rest aside, so that the list ends there for all
// code that walks it. An earlier held part is joined on first, as there is room for one. A null
// item, or the last one, holds nothing.
void QivImport::HoldItemsAfter(QivImportItem* last) {
    RestoreHeldItems();
    if (!last || !last->next)
        return;
    heldFirst_ = last->next;
    heldLast_ = lastItem;
    heldFirst_->previous = nullptr;
    last->next = nullptr;
    lastItem = last;
}

void QivImport::RestoreHeldItems() {
    if (!heldFirst_)
        return;
    // The held part goes behind whatever the list ends with now, which need not be the item it was
    // cut from; with an empty list it becomes the whole list.
    heldFirst_->previous = lastItem;
    (lastItem ? lastItem->next : firstItem) = heldFirst_;
    lastItem = heldLast_;
    heldFirst_ = heldLast_ = nullptr;
}

void QivImport::DropItems() {
    while (lastItem)
        DeleteItem(lastItem);
    cursor = nullptr;
    std::vector<const QivImportItem*> held;
    // The held items still occupy pool slots, so Reorder has to be told of them to leave their
    // slots out.
    for (const QivImportItem* item = heldFirst_; item; item = item->next)
        held.push_back(item);
    itemPool_->Reorder(std::move(held));
}

// Both ends are included, and a null last runs to the end of the list. Markers, marks and style
// items within the range stay.
void QivImport::DropRawItems(QivImportItem* first, QivImportItem* last) {
    for (QivImportItem* item = first; item;) {
        // The successor and the end test are read before the item can be deleted.
        QivImportItem* next = item->next;
        const bool atLast = item == last;
        // The raw kinds are tested as one range, so their numbers must stay together between these
        // two.
        if (item->kind >= kItemText && item->kind <= kItemTab)
            DeleteItem(item);
        if (atLast)
            break;
        item = next;
    }
}

// ---- package nodes ------------------------------------------------------------------------------------

QivImportOEB* QivImport::InsertNodeBefore(QivImportOEB* before, uint8_t kind) {
    // A null position appends; the list owns the node from then on.
    auto* node = new QivImportOEB;
    node->owner = this;
    node->kind = kind;
    LinkAfter(firstNode, lastNode, node, before ? before->previous : lastNode);
    return node;
}

void QivImport::DeleteNode(QivImportOEB* node) {
    // The entry index must not be used again as it is once an entry node is gone.
    if (node->kind == kNodeEntry)
        entryIndexValid_ = false;
    // Both walking positions step past the node, so a handler may delete the node a walk is about
    // to visit.
    if (currentNode == node)
        currentNode = node->next;
    if (walk_.nextNode == node)
        walk_.nextNode = node->next;
    if (QivImportStyle* mark = node->mark) {
        node->mark = nullptr;
        UnindexMarkNode(mark);
        mark->node = nullptr;
        DeleteMark(mark);
    }
    Unlink(firstNode, lastNode, node);
    delete node;
}

// Entries are what stays of the range. A mark's node in it goes too and takes its mark along.
void QivImport::DropRawNodes(QivImportOEB* first, QivImportOEB* last) {
    for (QivImportOEB* node = first; node;) {
        QivImportOEB* next = node->next;
        const bool atLast = node == last;
        if (node->kind != kNodeEntry)
            DeleteNode(node);
        if (atLast)
            break;
        node = next;
    }
}

// ---- tag dispatch ---------------------------------------------------------------------------------------

void QivImport::DispatchTag(QivImportItem* start, QivImportItem* end, const QivWideString& tagText,
                            QivWideString tagName) {
    // The order counts: the element is opened, the handler runs, the element is closed, and last
    // the raw items go. So the handler of a closing tag still finds its element on the stack, and
    // start and end are valid up to the last step.
    if (!tagName.IsNull())
        tagName = StrUpperCase(tagName);
    QivImportClass* toClose = nullptr;
    const char16_t first = tagName.IsEmpty() ? 0 : tagName[0];
    if (first == u'?' || first == u'!') {
        // Declarations and processing instructions open nothing.
    } else if (first == u'/') {
        // "/P" looks for the innermost open "P". Without one nothing is closed, yet the handler
        // below still runs.
        toClose = FindOpenElement(tagName.SubString(1, tagName.Length() - 1));
    } else {
        // Indexed before it is linked: a refusal on the way frees it.
        auto made = std::make_unique<QivImportClass>();
        made->owner = this;
        made->name = tagName;
        QivImportClass* const element = made.get();
        elements_->byName[tagName.ToWideString()].push_back(element);
        LinkLast(firstElement, lastElement, made.release());
        // GetAttribute is given no text, so the window must be on this tag before OpenElementStyle
        // asks for CLASS.
        SetScanWindow(tagText);
        OpenElementStyle(element, start, end);
        // A tag such as "<BR/>" closes what it has just opened, so its start and end markers come
        // from the same call.
        if (end->IsText() && end->text.View().ends_with(u"/>"))
            toClose = element;
    }
    // The name is looked up with its slash, so "P" and "/P" are separate entries with separate
    // handlers.
    if (auto* entry = static_cast<QivTagItemA*>(tagsA.Find(tagName)))
        entry->handler(entry->object, start, end, tagText);
    if (toClose)
        CloseElements(toClose, end);
    DropRawItems(start, end);
}

// A CLASS attribute: the class marker before the tag, and the style of a matching rule.
void QivImport::OpenElementStyle(QivImportClass* element, QivImportItem* start, QivImportItem* end) {
    QivWideString value;
    if (!GetAttribute(u"CLASS", value, false))
        return;
    // The dot makes the name look like a class selector: CLASS="note" gives ".note", which
    // FindCssRule matches without regard to case. An empty className later tells CloseElements
    // that no class end is due.
    element->className = QivWideString(u"." + value.ToWideString());
    InsertMarkerBefore(start, kMarkerClassStart, element->className);
    element->rule = FindCssRule(element->className);
    if (!element->rule || element->rule->styleBits == 0)
        return;
    QivImportStyleState* state = AddStyleState(element->rule->styleBits);
    // The style start goes between the class marker and the tag, while the on and off markers go
    // behind the tag's end.
    QivImportItem* item = InsertItemBefore(start, kItemStyleStart);
    item->state = state;
    state->startItem = item;
    state->element = element;
    element->state = state;
    InsertStyleMarkers(end, element->rule->styleBits, element->rule->stateBits);
}

// Closes the element and every one inside it; the end markers stand right after the end item,
// the innermost element's first, each element's style end before its class end.
void QivImport::CloseElements(QivImportClass* outermost, QivImportItem* end) {
    // Walking from the outside in while inserting at one fixed place reverses the order. For a P
    // inside a DIV, both with class and style, the items after the end read: P style end, P class
    // end, DIV style end, DIV class end.
    for (QivImportClass* element = outermost; element; element = element->next) {
        if (!element->className.IsEmpty())
            InsertMarkerAfter(end, kMarkerClassEnd, element->className);
        if (QivImportStyleState* state = element->state) {
            QivImportItem* item = InsertItemAfter(end, kItemStyleEnd);
            item->state = state;
            state->endItem = item;
        }
    }
    // Removal runs from the innermost outwards, in a loop of its own because the walk above needs
    // the next links. The outermost element must be on the stack, as it is what stops the loop.
    for (;;) {
        QivImportClass* innermost = lastElement;
        RemoveElement(innermost);
        if (innermost == outermost)
            break;
    }
}

// The name must already be in upper case; it is compared as it stands.
QivImportClass* QivImport::FindOpenElement(const QivWideString& name) const {
    const auto it = elements_->byName.find(name.ToWideString());
    return it == elements_->byName.end() || it->second.empty() ? nullptr : it->second.back();
}

void QivImport::RemoveElement(QivImportClass* element) {
    const auto it = elements_->byName.find(element->name.ToWideString());
    if (it != elements_->byName.end()) {
        std::vector<QivImportClass*>& stack = it->second;
        const auto at = std::find(stack.rbegin(), stack.rend(), element);
        // A reverse iterator's base is one place further on, so it is advanced first. In a, b, c
        // with the match on b, its base is c and the advanced one's base is b.
        if (at != stack.rend())
            stack.erase(std::next(at).base());
        if (stack.empty())
            elements_->byName.erase(it);
    }
    // The style state outlives its element, as its items stay in the document; just its pointer
    // back is cleared.
    if (element->state)
        element->state->element = nullptr;
    Unlink(firstElement, lastElement, element);
    delete element;
}

// Package tags keep no stack of open elements: the handler sees the raw nodes, and then they are
// dropped.
void QivImport::DispatchPackageTag(QivWideString tagName, QivImportOEB* start, QivImportOEB* end) {
    tagName = StrUpperCase(tagName);
    if (auto* entry = static_cast<QivTagItemB*>(tagsB.Find(tagName)))
        entry->handler(entry->object, start, end);
    DropRawNodes(start, end);
}

// ---- marks ----------------------------------------------------------------------------------------------

void QivImport::LinkMark(QivImportStyle* mark) {
    mark->owner = this;
    // The numbers rise with each push, so two marks from different chains can be compared by age.
    mark->sequence = ++markSequence_;
    LinkLast(firstMark, lastMark, mark);
}

namespace {

using MarkLinks = QivImportStyle::IndexLinks QivImportStyle::*;

// The links argument picks which pair of links is used, so the same code serves item chains and
// node chains, and a mark can be in one of each.
void LinkInChain(QivImportStyle*& first, QivImportStyle*& last, MarkLinks links, QivImportStyle* mark) {
    (mark->*links).previous = last;
    (mark->*links).next = nullptr;
    (last ? (last->*links).next : first) = mark;
    last = mark;
    (mark->*links).linked = true;
}

void UnlinkFromChain(QivImportStyle*& first, QivImportStyle*& last, MarkLinks links, QivImportStyle* mark) {
    QivImportStyle::IndexLinks& own = mark->*links;
    // A lone mark in a chain has two null neighbours, just like a mark in no chain, so the flag is
    // what tells them apart. It also makes a second removal harmless to the chain's ends.
    if (!own.linked)
        return;
    (own.previous ? (own.previous->*links).next : first) = own.next;
    (own.next ? (own.next->*links).previous : last) = own.previous;
    own = QivImportStyle::IndexLinks();
}

}  // namespace

void QivImport::IndexMarkItem(QivImportStyle* mark) {
    // The code picks the chain both here and on removal, so it must not change while the mark is
    // indexed.
    MarkIndex::Chain& chain = marks_->items[mark->itemCode];
    LinkInChain(chain.first, chain.last, &QivImportStyle::sameItemCode, mark);
}

void QivImport::UnindexMarkItem(QivImportStyle* mark) {
    MarkIndex::Chain& chain = marks_->items[mark->itemCode];
    UnlinkFromChain(chain.first, chain.last, &QivImportStyle::sameItemCode, mark);
}

void QivImport::IndexMarkNode(QivImportStyle* mark) {
    MarkIndex::Chain& chain = marks_->nodes[mark->nodeCode];
    LinkInChain(chain.first, chain.last, &QivImportStyle::sameNodeCode, mark);
}

void QivImport::UnindexMarkNode(QivImportStyle* mark) {
    MarkIndex::Chain& chain = marks_->nodes[mark->nodeCode];
    UnlinkFromChain(chain.first, chain.last, &QivImportStyle::sameNodeCode, mark);
}

// A mark is owned once it is linked: until then a refused allocation frees it.
QivImportStyle* QivImport::PushItemMark(QivImportItem* before, uint8_t code) {
    auto made = std::make_unique<QivImportStyle>();
    made->itemCode = code;
    made->item = InsertItemBefore(before, kItemMark);
    QivImportStyle* const mark = made.release();
    mark->item->mark = mark;
    LinkMark(mark);
    // Indexed right after linking at the list's end, so each chain has the push order that
    // PopItemMark relies on.
    IndexMarkItem(mark);
    return mark;
}

QivImportStyle* QivImport::PushNodeMark(QivImportOEB* before, uint8_t code) {
    auto made = std::make_unique<QivImportStyle>();
    made->nodeCode = code;
    made->node = InsertNodeBefore(before, kNodeMark);
    QivImportStyle* const mark = made.release();
    mark->node->mark = mark;
    LinkMark(mark);
    IndexMarkNode(mark);
    return mark;
}

// The mark pushed last with this code, or null when there is none.
QivImportStyle* QivImport::FindItemMark(uint8_t code) const {
    return marks_->items[code].last;
}

QivImportStyle* QivImport::FindNodeMark(uint8_t code) const {
    return marks_->nodes[code].last;
}

void QivImport::DeleteMark(QivImportStyle* mark) {
    // A mark without an item or without a node is not in that side's chain, and the call for it
    // returns at once.
    UnindexMarkItem(mark);
    UnindexMarkNode(mark);
    if (QivImportItem* item = mark->item) {
        item->mark = nullptr;
        mark->item = nullptr;
        DeleteItem(item);
    }
    if (QivImportOEB* node = mark->node) {
        node->mark = nullptr;
        mark->node = nullptr;
        DeleteNode(node);
    }
    Unlink(firstMark, lastMark, mark);
    delete mark;
}

// Drops every mark pushed after the given one. On the item side their items stay as empty items
// and their nodes go; on the node side the other way round.
void QivImport::DropMarksAbove(QivImportStyle* mark, bool keepItems) {
    // The given mark must be in the list; null would drop them all.
    while (lastMark != mark) {
        QivImportStyle* top = lastMark;
        UnindexMarkItem(top);
        UnindexMarkNode(top);
        if (keepItems && top->item) {
            // The item stays in place as an empty one, because the caller may hold a pointer to
            // it, as PopItemMark does with its result. With the link cut, DeleteMark does not
            // delete it.
            top->item->kind = kItemEmpty;
            top->item->mark = nullptr;
            top->item = nullptr;
        }
        if (!keepItems && top->node) {
            top->node->kind = kItemEmpty;
            top->node->mark = nullptr;
            top->node = nullptr;
        }
        DeleteMark(top);
    }
}

// Ends the latest mark of a code and returns the item that follows it. An outer code other than 0
// sets a bound: the mark must be younger than the oldest mark of that code. Null means no such
// mark, and then nothing is dropped, but also a mark whose item was the last in the list.
QivImportItem* QivImport::PopItemMark(uint8_t outer, uint8_t code) {
    savedMarkText = QivWideString();
    const QivImportStyle* bound = nullptr;
    if (outer != 0 && !(bound = marks_->items[outer].first))
        return nullptr;
    QivImportStyle* mark = marks_->items[code].last;
    // With outer marks numbered 5 and 9 and the sought one 7, the bound is 5, so 7 is popped and 9
    // is dropped as lying above it. A sought mark numbered 3 would be refused.
    if (!mark || (bound && mark->sequence <= bound->sequence))
        return nullptr;
    savedMarkText = std::move(mark->text);  // the mark goes
    // This may be the item of a younger mark, which is why those items are emptied and not deleted
    // below.
    QivImportItem* result = mark->item->next;
    DropMarksAbove(mark, true);
    DeleteMark(mark);
    return result;
}

// The same search on the node side, but savedMarkText is left as it was.
QivImportOEB* QivImport::PopNodeMark(uint8_t outer, uint8_t code) {
    const QivImportStyle* bound = nullptr;
    if (outer != 0 && !(bound = marks_->nodes[outer].first))
        return nullptr;
    QivImportStyle* mark = marks_->nodes[code].last;
    if (!mark || (bound && mark->sequence <= bound->sequence))
        return nullptr;
    QivImportOEB* result = mark->node->next;
    DropMarksAbove(mark, false);
    DeleteMark(mark);
    return result;
}

// ---- style rules and states -------------------------------------------------------------------------------

QivImportCSS* QivImport::AddCssRule(const QivWideString& selector, int32_t styleBits, int32_t stateBits) {
    // The key is in upper case, so selectors that differ in case alone count as one; the rule
    // itself keeps the spelling it was given.
    std::u16string key = StrUpperCase(selector).ToWideString();
    if (ruleIndex_.contains(key))
        return nullptr;  // the first rule keeps its key
    auto rule = std::make_unique<QivImportCSS>();
    rule->owner = this;
    rule->selector = selector;
    rule->styleBits = styleBits;
    rule->stateBits = stateBits;
    // If this throws, the rule is still owned here and in no list, so it is freed without a trace.
    ruleIndex_.emplace(std::move(key), rule.get());
    LinkLast(firstRule, lastRule, rule.get());
    return rule.release();
}

void QivImport::ClearCssRules() {
    // Open elements point at their rules and must let go of them first. Style states are not
    // affected, as they hold a copy of the style bits.
    for (QivImportClass* element = firstElement; element; element = element->next)
        element->rule = nullptr;
    ruleIndex_.clear();
    while (QivImportCSS* rule = lastRule) {
        Unlink(firstRule, lastRule, rule);
        delete rule;
    }
}

QivImportCSS* QivImport::FindCssRule(const QivWideString& classKey) const {
    const auto it = ruleIndex_.find(StrUpperCase(classKey).ToWideString());
    return it == ruleIndex_.end() ? nullptr : it->second;
}

// A bit in styleBits says the rule speaks about that attribute, and the same bit in stateBits
// whether it turns it on. With 3 and 1, bold goes on and italic off; as each marker is put right
// behind the item, the italic one stands first.
void QivImport::InsertStyleMarkers(QivImportItem* item, int styleBits, int stateBits) {
    static constexpr uint8_t kOnCodes[4] = {kMarkerBoldOn, kMarkerItalicOn, kMarkerUnderlineOn, kMarkerStrikeOutOn};
    for (int b = 0; b < 4; ++b) {
        const int bit = 1 << b;
        // Adding 1 turns an on code into its off code, so each pair must keep consecutive numbers.
        if (styleBits & bit)
            InsertMarkerAfter(item, uint8_t((stateBits & bit) ? kOnCodes[b] : kOnCodes[b] + 1));
    }
}

// The state starts without items or element; the caller ties them to it in both directions.
QivImportStyleState* QivImport::AddStyleState(int32_t styleBits) {
    auto* state = new QivImportStyleState;
    state->owner = this;
    state->styleBits = styleBits;
    LinkLast(firstState, lastState, state);
    return state;
}

void QivImport::DeleteStyleState(QivImportStyleState* state) {
    for (QivImportItem** end : {&state->startItem, &state->endItem}) {
        if (QivImportItem* item = *end) {
            // Both pointers are cleared before the call, because DeleteItem would otherwise come
            // back to delete this state.
            item->state = nullptr;
            *end = nullptr;
            DeleteItem(item);
        }
    }
    if (state->element)
        state->element->state = nullptr;
    Unlink(firstState, lastState, state);
    delete state;
}

// ---- pictures and links -------------------------------------------------------------------------------------

int QivImport::CompareImages(void*, const void* a, const void* b) {
    // The void pointer is taken as a TBTreeItem first and then cast down: going straight to the
    // picture would skip the address adjustment that a base not at the object's start needs.
    const auto* x = static_cast<const QivImportImage*>(static_cast<const TBTreeItem*>(a));
    const auto* y = static_cast<const QivImportImage*>(static_cast<const TBTreeItem*>(b));
    const int byName = WideCompareNoCase(x->name.CStr(), x->name.Length(), y->name.CStr(), y->name.Length());
    if (byName != 0 || x->embedded == y->embedded)
        return byName;
    // Two pictures may share a name if just one is embedded; the embedded one sorts first.
    return x->embedded ? -1 : 1;
}

int QivImport::CompareUrls(void*, const void* a, const void* b) {
    const auto* x = static_cast<const QivImportUrl*>(static_cast<const TBTreeItem*>(a));
    const auto* y = static_cast<const QivImportUrl*>(static_cast<const TBTreeItem*>(b));
    return WideCompareNoCase(x->name.CStr(), x->name.Length(), y->name.CStr(), y->name.Length());
}

QivImportImage* QivImport::FindImage(const QivWideString& name, bool embedded) {
    if (name.IsEmpty())
        return nullptr;
    // A key made for the comparison alone, which goes into neither the tree nor the list.
    QivImportImage key;
    key.name = name;
    key.embedded = embedded;
    auto* found = static_cast<QivImportImage*>(imageTree.Find(&key));
    // Whatever the tree returns is compared once more, so it counts as found only if both the name
    // and the embedded flag match.
    return found && CompareImages(nullptr, found, &key) == 0 ? found : nullptr;
}

QivImportImage* QivImport::AddImage(const QivWideString& name, bool embedded) {
    auto made = std::make_unique<QivImportImage>();
    made->owner = this;
    made->name = name;
    made->embedded = embedded;
    QivImportImage* const image = made.release();
    images.LinkLast(image);
    // A picture without a name is in the list alone, so FindImage cannot reach it.
    if (!name.IsEmpty())
        imageTree.Insert(image);
    return image;
}

void QivImport::DeleteImage(QivImportImage* image) {
    // The tree link is tested because a picture without a name was not put in the tree.
    if (image->link[imageTree.LinkSlot()])
        imageTree.Remove(image);
    images.Unlink(image);
    delete image;
}

QivImportUrl* QivImport::AddUrl(QivWideString name) {
    auto made = std::make_unique<QivImportUrl>();
    made->owner = this;
    made->name = std::move(name);
    QivImportUrl* const url = made.release();
    urls.LinkLast(url);
    // The argument was moved from, so the name is tested on the link itself. The new link has no
    // item yet; the caller has to set both pointers.
    if (!url->name.IsEmpty())
        urlTree.Insert(url);
    return url;
}

// Deletes the link's item too. With both pointers cut beforehand, DeleteItem finds no link and
// does not call back.
void QivImport::DeleteUrl(QivImportUrl* url) {
    if (QivImportItem* item = url->item) {
        item->url = nullptr;
        url->item = nullptr;
        DeleteItem(item);
    }
    if (url->link[urlTree.LinkSlot()])
        urlTree.Remove(url);
    urls.Unlink(url);
    delete url;
}
