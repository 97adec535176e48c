#pragma once
// The records of the markup import engine (QivImport, import_engine.h): document items, package
// nodes, marks, open elements, style states, input chunks, links, pictures, style-sheet rules,
// output lines and list numbers. Each lives in a list of the engine that owns it; the engine
// creates and deletes them, so that what a record anchors goes with it.

#include <cstdint>
#include <memory>

#include "common/records/balanced_tree.h"
#include "common/base/byte_buffer.h"
#include "common/text/wide_string.h"
#include "markup/import_text.h"

class QivImport;
struct QivImportStyle;
struct QivImportLine;
struct QivImportStyleState;
struct QivImportImage;
struct QivImportUrl;

// Kinds of document items (QivImportItem::kind).
enum : uint8_t {
    kItemEmpty = 0,         // not yet typed, or emptied
    kItemText = 1,          // a run of non-blank characters
    kItemBlanks = 2,        // a run of blanks: value = their count
    kItemLineEnd = 3,       // value = kLineEndCut where a line too long was cut, else 0
    kItemTab = 4,
    kItemControl = 5,       // value = the character's code
    kItemLineStart = 6,     // line = its output line
    kItemMark = 7,          // mark = the mark it anchors
    kItemMarker = 8,        // value = the marker code (low byte); text = link target or class
    kItemStyleStart = 9,    // state
    kItemStyleEnd = 10,     // state
    kItemFontSize = 11,     // value = a number from the RTF reader
    kItemNumber = 12,       // value = a number from the RTF reader
    kItemPicture = 13,      // image
    kItemEmbeddedPicture = 14,  // image
    kItemAnchor = 15,       // text = its name; url
    kItemDocumentName = 16, // text = the name; url
    kItemDocumentEnd = 17,
};

// The value of a line end that the line building put into a line too long.
inline constexpr intptr_t kLineEndCut = 1;

// Marker codes (kItemMarker).
enum : uint8_t {
    kMarkerBoldOn = 1,
    kMarkerBoldOff = 2,
    kMarkerItalicOn = 3,
    kMarkerItalicOff = 4,
    kMarkerUnderlineOn = 5,
    kMarkerUnderlineOff = 6,
    kMarkerStrikeOutOn = 7,
    kMarkerStrikeOutOff = 8,
    kMarkerHeadingStart = 9,
    kMarkerHeadingEnd = 10,
    kMarkerMarkupFollows = 11,
    kMarkerPlainTextFollows = 12,
    kMarkerTitleBlockStart = 13,
    kMarkerTitleBlockEnd = 14,
    kMarkerSectionTitleStart = 15,
    kMarkerSectionTitleEnd = 16,
    kMarkerStanzaStart = 17,
    kMarkerStanzaEnd = 18,
    kMarkerLinkStart = 19,
    kMarkerLinkEnd = 20,
    kMarkerClassStart = 23,
    kMarkerClassEnd = 24,
    kMarkerBulletListStart = 45,
    kMarkerBulletListEnd = 46,
    kMarkerNumberedListStart = 47,
    kMarkerNumberedListEnd = 48,
    kMarkerListItem = 49,
};

// Style bits of rules and style states: the bits of the book text stream.
enum : int32_t {
    kStyleBold = 0x01,
    kStyleItalic = 0x02,
    kStyleUnderline = 0x04,
    kStyleStrikeOut = 0x08,
};

// One piece of the decoded document. The payload is one pointer-sized word whose meaning the
// kind gives (kinds above). Items are the bulk of a decoded document (one per word and one per
// blank run): the record holds no more than its links, kind, text and payload, and its text is
// a slice of a shared block (import_text.h).
struct QivImportItem {
    QivImportItem* next = nullptr;
    QivImportItem* previous = nullptr;
    uint8_t kind = kItemEmpty;
    QivImportText text;
    union {
        intptr_t value = 0;
        QivImportStyle* mark;
        QivImportLine* line;
        QivImportStyleState* state;
        QivImportImage* image;
        QivImportUrl* url;
    };

    // The marker code of a kind-8 item.
    uint8_t Code() const { return uint8_t(value & 0xFF); }
    // A text item (kind 1).
    bool IsText() const { return kind == kItemText; }
};

// Kinds of package nodes (QivImportOEB::kind) beside the raw kinds 1 to 5.
enum : uint8_t {
    kNodeMark = 6,   // mark = the mark it anchors
    kNodeEntry = 7,  // a package entry a handler keeps; value = its mode
};

// Modes of package entries.
enum : int32_t {
    kEntryManifestItem = 1,
    kEntrySpineItem = 2,
    kEntryTour = 3,
    kEntrySite = 4,
    kEntryGuideReference = 5,
    kEntryRootFile = 6,
};

// A node of the package list (OPF package and container files).
struct QivImportOEB {
    QivImportOEB* next = nullptr;
    QivImportOEB* previous = nullptr;
    QivImport* owner = nullptr;
    uint8_t kind = kItemEmpty;
    QivWideString text[4];     // a raw text node's text is text[0]
    int32_t stamp = 0;         // the generation stamp of package entries
    int32_t value = 0;         // blank count, control code or entry mode
    QivImportStyle* mark = nullptr;  // kind 6
};

// A mark: where an element began, in the item list and the package list, so that its closing
// handler finds it.
struct QivImportStyle {
    QivImportStyle* next = nullptr;
    QivImportStyle* previous = nullptr;
    QivImport* owner = nullptr;
    QivImportItem* item = nullptr;  // the kind-7 item anchoring it
    QivImportOEB* node = nullptr;   // the kind-6 node anchoring it
    uint8_t itemCode = 0;
    uint8_t nodeCode = 0;
    QivWideString text;             // saved text (an A mark's link target)

    // The engine's indexes: marks of one item code, and of one node code, in list order, and the
    // order in which marks were pushed.
    struct IndexLinks {
        QivImportStyle* next = nullptr;
        QivImportStyle* previous = nullptr;
        bool linked = false;
    };
    IndexLinks sameItemCode;
    IndexLinks sameNodeCode;
    uint64_t sequence = 0;
};

struct QivImportCSS;

// An open HTML element.
struct QivImportClass {
    QivImportClass* next = nullptr;
    QivImportClass* previous = nullptr;
    QivImport* owner = nullptr;
    QivWideString name;        // upper case
    QivWideString className;   // "." and the CLASS value; empty without one
    QivImportCSS* rule = nullptr;
    QivImportStyleState* state = nullptr;
};

// The style a class rule switches on between two items.
struct QivImportStyleState {
    QivImportStyleState* next = nullptr;
    QivImportStyleState* previous = nullptr;
    QivImport* owner = nullptr;
    QivImportItem* startItem = nullptr;  // kind 9
    QivImportItem* endItem = nullptr;    // kind 10
    void* lineData = nullptr;            // kept by the line building
    int32_t styleBits = 0;
    int32_t lineWord = 0;                // kept by the line building
    int32_t savedBits = 0;               // the style in force where it starts (style repair)
    QivImportClass* element = nullptr;   // the open element it was opened for
};

// Kinds of input chunks (QivImportBin::kind).
enum : uint8_t {
    kChunkBytes = 1,
    kChunkWide = 2,
    kChunkMarker = 3,
    kChunkPackageMarker = 4,
    kChunkPicture = 5,
};

// One piece of the input chain: bytes of a not yet known encoding, UTF-16 text, a marker that
// becomes an item, or a picture.
struct QivImportBin {
    QivImportBin* next = nullptr;
    QivImportBin* previous = nullptr;
    QivImport* owner = nullptr;
    uint8_t kind = 0;
    uint8_t subKind = 0;  // markers: the item kind they become; pictures: the picture kind
    int32_t value = 0;    // markers: the item's value; pictures: 1 data only, 2 data and a reference
    std::unique_ptr<uint8_t[]> bytes;    // kinds 1 and 5
    std::unique_ptr<char16_t[]> units;   // kinds 2 to 4
    int32_t used = 0;      // bytes or units in use
    int32_t capacity = 0;  // bytes or units allocated
    QivWideString text;    // markers: the item's text; pictures: the picture's name

    // Cuts the allocation to the used count (freeing it at 0).
    void Shrink();
    // A new allocation of that many bytes or units with the old content (zeros after it); 0 or
    // less frees it. The used count is cut to the capacity.
    void Resize(int newCapacity);
    bool HoldsUnits() const { return kind >= kChunkWide && kind <= kChunkPackageMarker; }
};

// A link target: a document of the input or an anchor in one.
struct QivImportUrl : TBTreeItem {
    QivImportUrl* next = nullptr;
    QivImportUrl* previous = nullptr;
    QivImport* owner = nullptr;
    QivWideString name;
    QivImportItem* item = nullptr;  // the item that carries it
};

// A picture named or held by the document.
struct QivImportImage : TBTreeItem {
    QivImportImage* next = nullptr;
    QivImportImage* previous = nullptr;
    QivImport* owner = nullptr;
    QivMem bytes;
    uint8_t kind = 0;      // 0 none yet; a picture kind (1 JPEG, 2 PNG, 3 GIF, 10 BMP, ...)
    int32_t number = -1;   // numbered by the import writer
    QivWideString name;
    bool embedded = false; // the bytes come from inside the document
    int32_t width = 0;     // measured by the import's picture check
    int32_t height = 0;
};

// One style-sheet rule: the last selector token and the style it switches on.
struct QivImportCSS {
    QivImportCSS* next = nullptr;
    QivImportCSS* previous = nullptr;
    QivImport* owner = nullptr;
    QivWideString selector;
    int32_t styleBits = 0;
    int32_t stateBits = 0;
};

// One output line of the engine with its shape counts.
struct QivImportLine {
    QivImportLine* next = nullptr;
    QivImportLine* previous = nullptr;
    QivImport* owner = nullptr;
    QivImportItem* startItem = nullptr;  // the kind-6 item before the line's items
    int32_t number = 0;
    int32_t length = 0;
    int32_t letters = 0;
    int32_t width = 0;
    int32_t indent = 0;
    int32_t indentLevel = -1;
    uint32_t flags = 0;
    int32_t words = 0;
    int32_t titleWords = 0;
    int32_t boldWords = 0;
    int32_t headingWords = 0;
    int32_t stanzaWords = 0;
    int32_t largerFontWords = 0;
    int32_t titleBlockWords = 0;
    int32_t capitalWords = 0;
    int32_t letteredWords = 0;
    int32_t numbers[4] = {-1, -1, -1, -1};
    uint8_t paragraphStart = 0;
    uint8_t heading = 0;
    uint8_t verse = 0;
};

// One open list of the numbering stack: -1 a bullet list, else the items numbered so far.
struct QivImportNumber {
    QivImportNumber* next = nullptr;
    QivImportNumber* previous = nullptr;
    QivImport* owner = nullptr;
    int32_t counter = -1;
};

struct QivImportNum;

// One line of the chapter-number rule in a QivImportNum list, with its chain successor.
struct QivImportNumItem {
    QivImportNumItem* next = nullptr;
    QivImportNumItem* previous = nullptr;
    QivImportNumItem* successor = nullptr;  // the next line of its chain
    QivImportNum* owner = nullptr;
    QivImportLine* line = nullptr;
    bool linkedTo = false;  // some earlier line has it as successor
};

// A working list of number lines; emptied item by item from the last one when it goes.
struct QivImportNum {
    QivImportNumItem* first = nullptr;
    QivImportNumItem* last = nullptr;

    QivImportNum() = default;
    QivImportNum(const QivImportNum&) = delete;
    QivImportNum& operator=(const QivImportNum&) = delete;
    ~QivImportNum() { Clear(); }

    QivImportNumItem* Append(QivImportLine* line) {
        auto* item = new QivImportNumItem;
        item->owner = this;
        item->line = line;
        item->previous = last;
        (last ? last->next : first) = item;
        last = item;
        return item;
    }
    // Unlinks and frees one item.
    void Remove(QivImportNumItem* item) {
        (item->previous ? item->previous->next : first) = item->next;
        (item->next ? item->next->previous : last) = item->previous;
        delete item;
    }
    void Clear() {
        while (last)
            Remove(last);
    }
};
