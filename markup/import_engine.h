#pragma once
// QivImport, the markup import engine: every format reader hands it pieces of input (bytes of a
// code page not yet chosen, UTF-16 text, markers, pictures); it chooses the code page, decodes
// a document at a time into a list of items, and its later stages (tokenizer, tag handlers,
// line building) turn the items into the lines of a book.
//
// This part holds the engine's object and records, the two tag tables and the dispatch of a tag
// to its handler, marks, the scan window with attributes and character references, the item-list
// operations, the input chain and its decoding, the choice of code page and language, the
// tokenizer, style sheets, lists and style pairs, line records, link targets and picture files.
//
// The engine belongs to the user-interface thread. Its fields are the data model that the tag
// handlers and later stages work on, so they are public as in the other records of the model.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/records/balanced_tree.h"
#include "common/base/byte_buffer.h"
#include "common/text/keyword_table.h"
#include "common/base/owner_list.h"
#include "common/text/wide_string.h"
#include "markup/import_budget.h"
#include "markup/import_records.h"
#include "markup/reference_tables.h"
#include "markup/spell_check.h"
#include "platform/codepage_decoder.h"

// A handler of table A: called with the first and last raw item of a tag and its decoded text.
using QivImportTagHandler = void (*)(QivImport* engine, QivImportItem* start, QivImportItem* end,
                                     const QivWideString& tagText);
// A handler of table B: called with the first and last node of a package tag.
using QivImportPackageHandler = void (*)(QivImport* engine, QivImportOEB* start, QivImportOEB* end);

class QivTagItemA : public QivTagItem {
public:
    QivTagItemA(QivTag* owner, const char16_t* name, QivImportTagHandler handler, QivImport* object)
        : QivTagItem(owner, name), handler(handler), object(object) {}
    QivImportTagHandler handler;
    QivImport* object;
};

class QivTagItemB : public QivTagItem {
public:
    QivTagItemB(QivTag* owner, const char16_t* name, QivImportPackageHandler handler, QivImport* object)
        : QivTagItem(owner, name), handler(handler), object(object) {}
    QivImportPackageHandler handler;
    QivImport* object;
};

// A reader whose text is far larger than its file (a dictionary coder's) hands it over as it is
// decoded: the engine asks for the next piece when its decoding reaches the end of the chain, so
// that the whole text never stands in memory at once.
class QivImportSource {
public:
    virtual ~QivImportSource() = default;
    // Appends the next piece of the text as bytes, a chunk of its own (AppendBytes(QivMem&&));
    // false when nothing is left.
    virtual bool AppendNextPiece(QivImport& engine) = 0;
    // The bytes still to come.
    virtual int64_t BytesLeft() const = 0;
};

// Where the engine's item pool takes its blocks of items from, when it is given one: a block of
// that many bytes, aligned as the heap's are, or a throw. The memory stays the source's, so it
// must outlive the engine. Without one the blocks come from the heap, wherever the allocator
// puts them; a test gives one to choose where the blocks lie.
using QivImportBlockSource = std::function<void*(size_t bytes)>;

class QivImport {
public:
    // The e-book text header: its keys and marker lines.
    static constexpr const char16_t* kHeaderStart = u"_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#START###_";
    static constexpr const char16_t* kHeaderFinish = u"_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#FINISH###_";
    static constexpr const char16_t* kBookmarkStart = u"_###BOOKMARK#START###_";
    static constexpr const char16_t* kKeyAuthor = u"AUTHOR:";
    static constexpr const char16_t* kKeyTitle = u"TITLE:";
    static constexpr const char16_t* kKeyCodepage = u"CODEPAGE:";
    static constexpr const char16_t* kKeyLanguage = u"LANGUAGE:";

    // Decoded characters gather in a buffer of this many units before they become items.
    static constexpr int kCharBufferSize = 4096;
    // Pictures larger than kPictureLimit (pictureLimit) are dropped.
    static constexpr int64_t kPictureLimit = int64_t(64) << 20;

    QivImport();
    explicit QivImport(QivImportBlockSource itemBlocks);
    ~QivImport();
    QivImport(const QivImport&) = delete;
    QivImport& operator=(const QivImport&) = delete;

    // ---- life cycle ------------------------------------------------------------------------
    // Empties everything a document left: items, marks, lines, pictures, links, rules, chunks,
    // package nodes. Called before each new input.
    void Reset();
    void ClearDocument();
    void ClearChunks();
    void ClearXmlNodes();

    // ---- items -----------------------------------------------------------------------------
    // A new item linked before `before` (at the end when it is null) or after `after` (at the
    // front when it is null).
    QivImportItem* InsertItemBefore(QivImportItem* before, uint8_t kind);
    QivImportItem* InsertItemAfter(QivImportItem* after, uint8_t kind);
    QivImportItem* AppendItem(uint8_t kind) { return InsertItemBefore(nullptr, kind); }
    QivImportItem* InsertMarkerBefore(QivImportItem* before, uint8_t code, const QivWideString& text = {});
    QivImportItem* InsertMarkerAfter(QivImportItem* after, uint8_t code, const QivWideString& text = {});
    // Deletes an item with what it anchors: a mark item its mark, a line start its line, an
    // anchor or document name its link, a style start or end its style state and the other end.
    void DeleteItem(QivImportItem* item);
    // Deletes the raw items (kinds 1 to 4) from first to last inclusive; others stay.
    void DropRawItems(QivImportItem* first, QivImportItem* last);
    // A text for an item: a copy of the units in the engine's text store.
    QivImportText MakeText(std::u16string_view units) { return textStore_.Put(units); }

    // ---- a long document a piece at a time ---------------------------------------------------
    // The items after `last` leave the list and wait aside, in order, until RestoreHeldItems
    // puts them back at its end: a piece is laid out and written while the lines after it wait
    // for the rest of their text. Nothing is held when `last` is the last item.
    void HoldItemsAfter(QivImportItem* last);
    void RestoreHeldItems();
    // Deletes every item of the list with the lines they start (a written piece); pictures,
    // links and what the document declared stay.
    void DropItems();

    // ---- package nodes ---------------------------------------------------------------------
    QivImportOEB* InsertNodeBefore(QivImportOEB* before, uint8_t kind);
    QivImportOEB* AppendNode(uint8_t kind) { return InsertNodeBefore(nullptr, kind); }
    // Deletes a node; a mark node takes its mark (and the mark's item) with it.
    void DeleteNode(QivImportOEB* node);
    // Deletes every node from first to last inclusive except package entries.
    void DropRawNodes(QivImportOEB* first, QivImportOEB* last);

    // ---- tag dispatch, open elements and marks ---------------------------------------------
    // Table A: keeps the open-element stack and its class styles, calls the tag's handler and
    // removes the tag's raw items.
    void DispatchTag(QivImportItem* start, QivImportItem* end, const QivWideString& tagText, QivWideString tagName);
    // Table B: calls the package tag's handler and removes the tag's nodes.
    void DispatchPackageTag(QivWideString tagName, QivImportOEB* start, QivImportOEB* end);
    // The innermost open element of that (upper-case) name, or null.
    QivImportClass* FindOpenElement(const QivWideString& name) const;
    // Takes an element off the stack and frees it (its style state loses its back pointer).
    void RemoveElement(QivImportClass* element);

    // A mark item inserted before `before` (at the end when null) anchoring a new mark.
    QivImportStyle* PushItemMark(QivImportItem* before, uint8_t code);
    // A mark node inserted before `before` (at the end when null) anchoring a new mark.
    QivImportStyle* PushNodeMark(QivImportOEB* before, uint8_t code);
    // The innermost mark of that code whose item (node) is set, or null.
    QivImportStyle* FindItemMark(uint8_t code) const;
    QivImportStyle* FindNodeMark(uint8_t code) const;
    // Pops to the innermost mark of code above the outermost mark of outer (no bound when outer
    // is 0): every mark above it is dropped (its item stays as an empty item), then the mark
    // with its item and node. Gives the item after the mark's item and leaves the mark's text in
    // savedMarkText; null and no change when there is no such mark.
    QivImportItem* PopItemMark(uint8_t outer, uint8_t code);
    // The same on the node side: the node after the mark's node; the nodes of the marks above
    // stay as empty nodes.
    QivImportOEB* PopNodeMark(uint8_t outer, uint8_t code);
    // Frees a mark with its item and node.
    void DeleteMark(QivImportStyle* mark);

    // ---- style rules, style states ---------------------------------------------------------
    // A rule appended to the rule list; null, and nothing kept, when a rule of the same selector
    // (without regard to case) is there already, since only the first one is ever found.
    QivImportCSS* AddCssRule(const QivWideString& selector, int32_t styleBits, int32_t stateBits);
    void ClearCssRules();
    // The first rule whose selector equals the class key without regard to case, or null.
    QivImportCSS* FindCssRule(const QivWideString& classKey) const;
    // For each of the bits 1, 2, 4, 8 set in styleBits, a marker directly after the item: the
    // style's on code when the bit is set in stateBits, else its off code.
    void InsertStyleMarkers(QivImportItem* item, int styleBits, int stateBits);
    QivImportStyleState* AddStyleState(int32_t styleBits);
    // Frees a style state with its start and end items.
    void DeleteStyleState(QivImportStyleState* state);

    // ---- pictures and links ----------------------------------------------------------------
    // The picture of that name (without regard to case) and origin; null for an empty name.
    QivImportImage* FindImage(const QivWideString& name, bool embedded);
    // A new picture at the end of the list, in the tree when it has a name.
    QivImportImage* AddImage(const QivWideString& name, bool embedded);
    void DeleteImage(QivImportImage* image);
    // A new link target at the end of the list, in the tree when it has a name.
    QivImportUrl* AddUrl(QivWideString name);
    // Frees a link target with the item that carries it.
    void DeleteUrl(QivImportUrl* url);
    static int CompareImages(void* userData, const void* a, const void* b);
    static int CompareUrls(void* userData, const void* a, const void* b);

    // ---- scan window, tag texts, attributes and references ---------------------------------
    // The window becomes a copy of the text, position 0.
    void SetScanWindow(const QivWideString& text);
    // The text of a tag's items with its references decoded; it is also left in the window.
    QivWideString BuildTagText(QivImportItem* first, QivImportItem* last);
    QivWideString BuildNodeText(QivImportOEB* first, QivImportOEB* last);
    // One reference at the window position: "&#N;", "&#xH;" or "%XX" (numeric), "&name;"
    // (named). On success the code point and the position past the reference; on failure the
    // position stays.
    bool ReadNumericReference(char32_t& code);
    bool ReadNamedReference(char32_t& code);
    // The units a reference's code point stands for in text: none for controls below U+0020
    // and the soft hyphen, "-" for the em dash, the Symbol font's characters for U+F020 to
    // U+F0FF, a surrogate pair above U+FFFF. Gives the number of units (0 to 2).
    static int ReferenceUnits(char32_t code, char16_t out[2]);
    // The text with its references decoded from its first "&" on (with percentReferences, from
    // its first "%" when it has no "&"); the window is left on the result. A text without
    // references is given back itself.
    QivWideString DecodeReferences(QivWideString text, bool percentReferences);

    // The value of the first attribute of that name in the window (after the tag's name).
    bool GetAttribute(const QivWideString& name, QivWideString& value, bool exactCase);
    // Both names in one pass: bit 0 when name1 was found (value1), bit 1 when name2 (value2).
    int GetAttributePair(const QivWideString& name1, const QivWideString& name2, bool exactCase, QivWideString& value2,
                         QivWideString& value1);
    bool GetSrc(QivWideString& value);
    bool GetHref(QivWideString& value);
    bool GetIdAndContentType(QivWideString& id, QivWideString& type);
    // When the current item begins a tag ("<" and more), true and the first text item from it
    // on whose text ends with ">" (null when none follows in its document).
    bool FindTagExtent(QivImportItem*& last) const;
    bool FindPackageTagExtent(QivImportOEB*& last) const;

    // ---- item-list operations --------------------------------------------------------------
    // Expands the tabs from the cursor on and takes every e-book text header block.
    void ApplyTextHeader();
    void ExpandItemTabs(QivImportItem* first);
    void ExpandXmlTabs();
    // The text of the items up to the next line end; position moves past it (null at the end).
    QivWideString ReadItemLine(QivImportItem*& position);
    // A text item cut at position (0 < position < length - 1): the new item after it holds the
    // rest and is returned; otherwise the item itself.
    QivImportItem* SplitTextItem(QivImportItem* item, int position);
    // Going back from the item's predecessor, the first item of kinds 1 to 4 or 13; null at a
    // document end or the start of the list.
    QivImportItem* PrevContentItem(QivImportItem* item) const;
    // The window moves to the next text item's text from currentItem on (end, exclusive, ends).
    void NextTextWindow(QivImportItem* end);
    // The Base64 text of the text items from first up to end (exclusive) into the picture's
    // bytes; a picture over pictureLimit keeps none.
    void DecodeBase64(QivImportImage* picture, QivImportItem* first, QivImportItem* end);
    // A roman numeral or the decimal numbers of one word into the line's free number slots.
    bool ParseHeadingNumber(const QivWideString& word, QivImportLine* line);
    // The document language becomes a dictionary's language name or an English language name.
    void NormalizeLanguage();
    // A language code that the document declares becomes the document language, named.
    void DeclareLanguage(const QivWideString& code);

    // ---- input chain -------------------------------------------------------------------------
    void AppendBytes(const void* data, int count);
    // The same, taking over the buffer (a whole file) as a chunk of its own instead of copying
    // it. Each Append call charges the bytes (UTF-16 text two per unit) to the budget first, and
    // one that copies has the budget check the heap's room for its copy.
    void AppendBytes(QivMem&& bytes);
    void AppendWideChars(const char16_t* units, int count);
    void AppendAnsiText(const std::string& text);
    void AppendWideText(const QivWideString& text);
    void AppendByte(uint8_t byte);
    void AppendWideChar(char16_t unit);
    void AppendMarker(int code);
    // A new chunk at the end of the chain (markers of other sub-kinds, pictures); the caller
    // fills its data.
    QivImportBin* AppendChunk(uint8_t kind, uint8_t subKind, int32_t value, const QivWideString& text);
    // A picture (or other item with a kind) of a reader: a chunk holding a copy of the bytes.
    QivImportBin* AppendPicture(uint8_t pictureKind, int32_t role, const QivWideString& name, const uint8_t* data,
                                int64_t size);
    // The input goes on with what the source gives, piece by piece, as the decoding reaches the
    // end of the chain (a source gives bytes only). ClearChunks and Reset drop it.
    void SetInputSource(std::unique_ptr<QivImportSource> source) { inputSource_ = std::move(source); }
    // The bytes the source has still to give; 0 without one.
    int64_t InputSourceLeft() const { return inputSource_ ? inputSource_->BytesLeft() : 0; }
    // 0 and the last unit when the last chunk is UTF-16 text, else 1.
    int PeekLastWideChar(char16_t& unit) const;
    void DropLastWideChar();
    int CountDocuments();
    // The first four bytes of the document at the decoding position, little-endian.
    uint32_t PeekFirstBytes();
    // Decodes from the decoding position on: 1 when the chain is used up, 2 at a document end
    // with more to come, 0 when limit (above 0) characters have been decoded.
    int DecodeChunks(QivSpellCheckCodepage* codepage, int limit);
    void FreeDecodedChunks();
    // Empties the document and decodes the whole chain into the package node list.
    void DecodeXmlChunks(QivSpellCheckCodepage* codepage);

    // ---- tokenizer ---------------------------------------------------------------------------
    // Turns the current document's markup into structure: comments go, tags reach their
    // handlers, anchors are made for NAME and ID, references in text are decoded, white space
    // collapses as HTML has it (not in PRE), what is open is closed at the document's end.
    void ParseMarkup();
    // The same over the package node list; afterwards only the package entries stay.
    void ParsePackageXml();

    // ---- line records ------------------------------------------------------------------------
    // Cuts the current document into lines with their records: shape counts, indent levels,
    // paragraph starts (the length rule when maxParagraphLength is above 0), verse runs, and
    // words cut after glued punctuation. A line longer than kMaxLineUnits is first cut into lines
    // of at most that many units, each starting a paragraph.
    void BuildLines(int maxParagraphLength);
    static constexpr int kMaxLineUnits = 1 << 14;

    // ---- style sheets, lists, links and pictures ---------------------------------------------
    // Replaces the rule list with the rules of one style sheet, the first of each selector. Asks
    // the budget for the room of the sheet's wide copy (the rules kept pass the budget's watch
    // as they are made), and steps per rule.
    void ParseStyleSheet(const unsigned char* bytes, int count);
    // Numbers lists, repairs the styles around class styles, makes each style pair hug its text
    // and moves anchors to the text they name.
    void ApplyListNumbering();
    // The link target of that name (without regard to case); null for an empty name.
    QivImportUrl* FindUrl(const QivWideString& name);
    // An anchor or document name becomes a link target; the first item of a name owns it.
    void RegisterUrl(QivImportItem* item);
    // The picture kind of a MIME type: 1 JPEG, 2 PNG, 3 GIF, 10 BMP, 12 document, 13 text,
    // 14 style sheet, 0 anything else.
    static uint8_t PictureKindFromMime(const QivWideString& type);
    // Reads the pictures that are named but not held from inside the folder (see
    // common/files/folder_resolver.h); a picture that cannot be read keeps no bytes.
    void LoadImageFiles(const QivWideString& folder);
    // Moves an item to directly before another one.
    void MoveItemBefore(QivImportItem* item, QivImportItem* before);

    // ---- headings, metadata, package entries ----------------------------------------------
    // Decides which lines of the current document are headings and which are verse, from its
    // markup, the keywords of the language's dictionary, chapter numbers and the shape of lines.
    void MarkHeadings(const QivWideString& language);
    // Before the item: marker 13, a text item with the text, marker 14 and a line end.
    void InsertTitleBlock(QivImportItem* before, const QivWideString& text);
    // One more name on the author list (CR LF between names); the list grows in place and
    // reaches the authors field at PublishAuthors.
    void AppendAuthor(const QivWideString& name);
    void PublishAuthors();
    // A package's dc:title (its id attribute, possibly empty) and a title-type refinement; the
    // book title is chosen from them when the package has been read (PublishPackageTitle).
    void NotePackageTitle(const QivWideString& id, const QivWideString& text);
    void NoteTitleType(const QivWideString& refines, const QivWideString& type);
    // The title a "main" title-type refinement names, else the first title; later titles (a
    // subtitle, a collection's name) are not the book's.
    void PublishPackageTitle();
    // The first package entry of that mode whose first slot is the id (with case); null when none.
    QivImportOEB* FindOebEntry(int32_t mode, const QivWideString& id);
    // The manifest item that stands for the entry, its fallbacks followed; null when its id names
    // no manifest item. A cycle of fallbacks ends at the first item met again. Each item is
    // followed once until the package's entries change: what it stands for is kept.
    QivImportOEB* ResolveOebFallback(QivImportOEB* entry);
    // A new package entry of that mode before the node (which stays where it is).
    QivImportOEB* NewOebEntry(QivImportOEB* before, int32_t mode);

    // ---- code page and language --------------------------------------------------------------
    // Plain text is scored straight from its bytes; off, every sample is decoded into items
    // and scored from them (the tests compare the two).
    bool scoreFromBytes = true;
    // Scores the items after the cursor for one task; the units of the words scored.
    int ScoreSample(QivSpellCheckTask* task, bool markup);
    QivSpellCheckCodepage* DetectCodepage(int limit, bool markup, QivWideString& language);
    void DetectLanguage(int limit, bool markup, QivWideString& language, QivSpellCheckCodepage* codepage);
    // 0 the head ended with a charset declared, 1 without, 2 no head, 3 the text ended in it.
    int ScanHtmlHead(QivSpellCheckCodepage* codepage, int limit);

    // ---- the data model ------------------------------------------------------------------------
    QivImportItem* firstItem = nullptr;
    QivImportItem* lastItem = nullptr;
    // The first item of the document being processed (null: from the first item). An item
    // inserted before it becomes the first of the document.
    QivImportItem* cursor = nullptr;
    QivImportStyle* firstMark = nullptr;
    QivImportStyle* lastMark = nullptr;
    QivImportLine* firstLine = nullptr;
    QivImportLine* lastLine = nullptr;
    QivOwnerList<QivImportImage> images;  // through AddImage and DeleteImage only
    QivImportOEB* firstNode = nullptr;
    QivImportOEB* lastNode = nullptr;
    QivImportBin* firstChunk = nullptr;
    QivImportBin* lastChunk = nullptr;
    QivImportBin* currentChunk = nullptr;
    QivOwnerList<QivImportUrl> urls;  // through AddUrl and DeleteUrl only
    QivImportNumber* firstNumber = nullptr;
    QivImportNumber* lastNumber = nullptr;
    QivImportClass* firstElement = nullptr;  // outermost
    QivImportClass* lastElement = nullptr;   // innermost
    QivImportCSS* firstRule = nullptr;
    QivImportCSS* lastRule = nullptr;
    QivImportStyleState* firstState = nullptr;
    QivImportStyleState* lastState = nullptr;
    TBTree imageTree;
    TBTree urlTree;

    // The decoder's character buffer: 0 text, 1 blanks, 2 a line end.
    std::unique_ptr<char16_t[]> charBuffer;
    int charCount = 0;
    int charClass = 0;
    int shortLines = 0;  // lines under 80 letters (line building)
    int longLines = 0;

    QivTag tagsA;
    QivTag tagsB;

    // The decoding in progress: the detector's code-page number, its longest character, the
    // characters decoded by the current call, the position in the current chunk.
    int32_t decodeCodepage = 0;
    int32_t decodeMaxCharLength = 1;
    int32_t decodedUnits = 0;
    int32_t chunkPosition = 0;
    bool chainDecoded = false;  // the decoding reached the end of the chain

    QivWideString documentName;
    QivWideString documentFolder;
    QivWideString savedMarkText;

    // The scan window: a copy of the text it works on, its length and position.
    QivWideString window;
    int windowLength = 0;
    int windowPosition = 0;

    QivImportItem* currentItem = nullptr;
    QivImportOEB* currentNode = nullptr;
    QivSpellCheckCodepage* headerCodepage = nullptr;
    QivWideString headerLanguage;
    int32_t generation = 0;

    QivSpellCheck spellCheck;
    QivHTML_Check_Entities entities;
    QivHTML_Check_Charset charsets;
    QivHTML_Check_LangCode langCodes;
    QivMem byteBuffer;

    QivWideString documentTitle;
    QivWideString bookTitle;
    QivWideString authors;  // separated by CR LF
    QivWideString annotation;
    QivWideString declaredCharset;
    // The language the input declares (a head, a META tag, a FictionBook LANG, a package's
    // dc:language), as a dictionary or the language table names it. A document that declares
    // none keeps the declaration of the documents before it.
    QivWideString documentLanguage;
    // A language code the input suggests without declaring it for its text (an RTF's default
    // language): it is the language unless the text plainly shows another.
    QivWideString suggestedLanguage;
    // The charset a document declared although its bytes plainly contradict it; the code page
    // was then detected. Set by DetectCodepage, empty when the declaration held.
    QivWideString contradictedCharset;

    int32_t packageDepth = 0;  // above 0: decoded characters become package nodes
    // The open dc:title's id and the open title-type refinement's target, between their tags.
    QivWideString openTitleId;
    QivWideString openTitleRefines;
    bool preformatted = false;
    bool rootSeen = false;
    bool authorInHeader = false;
    uint8_t languageFlag = 0;  // the reversed flag of the dictionary of the document's language
    bool pictureFolder = false;
    int64_t pictureLimit = kPictureLimit;
    // The book's allowance: what the readers decode and what the input chain is handed (the
    // Append calls charge it). Reset leaves it: a reader may reset the engine within its book.
    ImportBudget budget;
    // The items go on with a document whose start was laid out in an earlier piece: no title
    // is looked for at their top.
    bool continuesDocument = false;

private:
    // The state of the tokenizer's walk, kept right by the item operations while it runs: the
    // item it visits next, and the nearest content item before the walk's place with the one
    // before that (the blank and line-end rules ask for them, and walking back for them each time
    // is quadratic behind long runs of marks or anchors).
    struct MarkupWalk {
        bool active = false;
        QivImportItem* next = nullptr;
        QivImportItem* last = nullptr;
        QivImportItem* beforeLast = nullptr;
        bool lastKnown = false;
        bool beforeLastKnown = false;
        bool tagEndMissing = false;  // no ">" follows in this document: "<" starts no tag
        QivImportItem* cdataEnd = nullptr;  // the last item of the CDATA section being walked
        bool cdataEndMissing = false;       // no "]]>" follows in this document
        QivImportOEB* nextNode = nullptr;
    };
    class WalkScope;
    struct LineChars;

    class ItemPool;
    struct ElementIndex;
    struct MarkIndex;
    struct DecodeState;
    struct ByteRun;
    struct SamplePoint;
    struct WordMemo;
    struct WordAnswer;

    QivImportItem* NewItem(uint8_t kind);
    void FreeItem(QivImportItem* item);
    void LinkMark(QivImportStyle* mark);
    void IndexMarkItem(QivImportStyle* mark);
    void UnindexMarkItem(QivImportStyle* mark);
    void IndexMarkNode(QivImportStyle* mark);
    void UnindexMarkNode(QivImportStyle* mark);
    void DropMarksAbove(QivImportStyle* mark, bool keepItems);
    void OpenElementStyle(QivImportClass* element, QivImportItem* start, QivImportItem* end);
    void CloseElements(QivImportClass* outermost, QivImportItem* end);
    void RegisterTags();

    // Attributes, references, lists.
    bool ReadAttribute(int& position, int& nameStart, int& nameLength, int& valueStart, int& valueLength) const;
    bool FindNamedCode(const char16_t* name, int length, char32_t& code);
    QivImportItem* ApplyHeaderLines(QivImportItem* start);
    QivSpellCheckDict* DictionaryByCode(const QivWideString& code) const;
    bool NameLanguage(const QivWideString& code, QivWideString& name);

    // Decoding.
    // At the end of the chain: the source's next piece appended; false when it has none.
    bool PullInput();
    void ShrinkLastChunk();
    QivImportBin* LinkChunk(uint8_t kind);
    QivImportBin* ChunkWithRoom(uint8_t kind, int count);
    void EmitRaw(uint8_t kind, int32_t value, const char16_t* text, int length);
    void FlushChars();
    void AddChar(char16_t unit);
    void FeedChar(char16_t unit);
    void FeedDecoded(char16_t unit);
    void ForgetDecoderState();
    bool ResumeDecoding(int32_t codepage);
    void StopAtLimit();
    int DecodeByteChunk(int limit);
    int DecodeSingleBytes(const char16_t* table, int limit);
    void FinishByteRun();
    int DecodeWideChunk(int limit);
    int DecodeMarkerChunk();
    void DecodePictureChunk();

    // The tokenizer.
    QivImportItem* DocumentStart() const { return cursor ? cursor : firstItem; }
    void NoteInserted(const QivImportItem* item);
    void NoteDeleted(const QivImportItem* item);
    QivImportItem* WalkLastContent(QivImportItem* position);
    void WalkPassed(QivImportItem* item);
    void VisitBlank(QivImportItem* item);
    void VisitLineEnd(QivImportItem* item);
    void VisitText(QivImportItem* item);
    void VisitDocumentName(QivImportItem* item);
    void CloseDocument(QivImportItem* end);
    void SkipComment(QivImportItem* item);
    bool OpenCdata(QivImportItem* start);
    void VisitCdataText(QivImportItem* item);
    bool ProcessTag(QivImportItem* start);
    void AddTagAnchors(QivImportItem* start);
    void DecodeTextItem(QivImportItem* item);
    void DropAllMarks();
    void NestHeadingMarkers(QivImportItem* start);
    void DropBlanksBeforeLineEnds(QivImportItem* start);
    void DropSurplusLineEnds(QivImportItem* start);
    void VisitPackageBlank(QivImportOEB* node);
    void VisitPackageLineEnd(QivImportOEB* node);
    bool ProcessPackageTag(QivImportOEB* start);
    void DecodePackageText(QivImportOEB* node);

    // Line records.
    void CutLongLines(QivImportItem* start);
    QivImportItem* InsertCutAfter(QivImportItem* item);
    void JoinLineItems(QivImportItem* start);
    std::vector<QivImportLine*> CutLines(QivImportItem* start);
    bool CountLine(QivImportLine* line, QivImportItem*& item, bool& markup);
    void SetIndentLevels(const std::vector<QivImportLine*>& lines);
    void ApplyLengthRule(const std::vector<QivImportLine*>& lines, int maxParagraphLength);
    void MarkVerseRuns(const std::vector<QivImportLine*>& lines);
    void SpaceLine(QivImportLine* line, LineChars& chars);
    void KeepGluedWords(LineChars& chars);
    void CutWords(LineChars& chars);
    void JoinWords(LineChars& chars);

    // Lists and styles.
    void NumberLists(QivImportItem* start);
    void RepairStyles(QivImportItem* start);
    void TightenPairs(QivImportItem* start, uint8_t on, uint8_t off);
    void PlaceAnchors(QivImportItem* start);

    // The code-page choice.
    SamplePoint BeginSample();
    void EndSample(const SamplePoint& point);
    bool ScoreTag(QivSpellCheckTask* task, QivImportItem*& item, int& units);
    bool ScoreHeader(QivImportItem*& item);
    void ScoreWord(QivSpellCheckTask* task, QivImportItem* item);
    void ScoreText(QivSpellCheckTask* task, std::u16string_view text, int damage);
    bool ScoreBytes(QivSpellCheckTask* task, int limit);
    const std::u16string& SingleByteUnits(const QivSpellCheckCodepage* codepage);
    bool OpenByteRun(ByteRun& run, const QivSpellCheckCodepage* codepage);
    bool NextRunSlice(ByteRun& run);
    void ForgetWords();
    WordAnswer AnswerWord(std::u16string_view text);
    QivSpellCheckCodepage* ByteOrderMark();
    QivSpellCheckCodepage* ScanHeadsForCharset(int limit);
    QivSpellCheckCodepage* DetectStatistically(int limit, bool markup, QivWideString& language);
    QivSpellCheckCodepage* BestScoredCodepage() const;
    bool BytesContradict(QivSpellCheckCodepage* codepage, int limit);
    QivSpellCheckDict* ChooseLanguage(const QivSpellCheckCodepage* codepage);
    void SettleDeclaredLanguage(QivWideString& language);
    void TakeDictionaryFlag(const QivWideString& language);
    int ReadHeadTag(QivImportItem* first, QivImportItem* last, bool& inHead);

    QivImportItem* heldFirst_ = nullptr;  // HoldItemsAfter
    QivImportItem* heldLast_ = nullptr;
    // LoadImageFiles: the folder it looked in last, and the last picture it looked at there.
    QivWideString imageFolder_;
    QivImportImage* lastSoughtImage_ = nullptr;
    std::unique_ptr<ItemPool> itemPool_;
    QivImportTextStore textStore_;
    std::unique_ptr<ElementIndex> elements_;
    std::unique_ptr<MarkIndex> marks_;
    std::unique_ptr<DecodeState> decode_;
    std::unique_ptr<QivImportSource> inputSource_;
    std::unique_ptr<WordMemo> words_;
    std::unordered_map<std::u16string, QivImportCSS*> ruleIndex_;  // upper-case selector: first rule
    MarkupWalk walk_;
    uint64_t markSequence_ = 0;
    QivWideString declaredLanguageCode_;  // the language code a markup head declared
    int longestEntityName_ = 0;
    std::u16string authorList_;    // the author list being built
    static constexpr int kAuthorsPending = -2;
    int publishedAuthors_ = 0;     // its length when it last reached authors, or kAuthorsPending
    // The dc:titles of the package being read (id, text) and the ids refined as "main" titles.
    std::vector<std::pair<QivWideString, QivWideString>> packageTitles_;
    std::vector<QivWideString> mainTitleIds_;
    // Package entries by mode and id, the first of each; rebuilt after the entries change.
    std::unordered_map<std::u16string, QivImportOEB*> entryIndex_;
    bool entryIndexValid_ = false;
    // What each manifest item walked stands for, its fallbacks followed (null: none); dropped
    // with the index. And the items of the walk in hand.
    std::unordered_map<const QivImportOEB*, QivImportOEB*> fallbackMemo_;
    std::vector<QivImportOEB*> fallbackWalk_;
};

// 1 to 4 for 0 to 9999; 0xC0000000 for a negative number or one of 10000 or more.
int DigitCount(int n);

// Every "&...;" reference of a whole text decoded; unknown and out-of-range references vanish.
QivWideString DecodeHtmlReferences(QivHTML_Check_Entities* table, const QivWideString& text);

// Raises the engine's package depth while it lives: decoded characters become package nodes.
class QivImportOEBMode {
public:
    explicit QivImportOEBMode(QivImport* engine) : engine_(engine) { ++engine_->packageDepth; }
    ~QivImportOEBMode() { --engine_->packageDepth; }
    QivImportOEBMode(const QivImportOEBMode&) = delete;
    QivImportOEBMode& operator=(const QivImportOEBMode&) = delete;

private:
    QivImport* engine_;
};
