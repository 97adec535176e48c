#pragma once
// The reading engine: for the open book, a window of laid-out paragraphs around the visible
// text, each cut into lines and each line into words, and the translation between 64-bit text
// positions and vertical pixel positions.
//
// Coordinates: a line's y is in screen pixels from the top of the view (negative above it);
// horizontal positions inside the layout (x, widths, the text area) are in supersampled pixels,
// screen pixels times the supersampling factor. Text is measured one character at a time through
// the measuring canvas, whose font is the reading font at the supersampled size.
//
// Every object is an intrusive list item of its owner: the engine owns its paragraphs, a
// paragraph its lines, a line its words; deleting an item unlinks it and fixes its owner's
// counts, and deleting an owner deletes its items.

#include <cstdint>
#include <memory>
#include <vector>

#include "book/bookmark.h"
#include "book/parag_info.h"
#include "book/skin_column.h"
#include "book/speed_control.h"
#include "book/text_atom.h"
#include "common/base/byte_buffer.h"
#include "common/pictures/matrix.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

class QivContainer;
class QivContainerOpenedFile;
class QivContainerSecurity;
class QivLibraryFile;
class QivOptions;
class QivReformatText;
class QivRenderParag;
class QivRenderParagObject;
class QivRenderLineObject;
class QivRenderScreenLine;
class QivRenderScreenLineWave;
class Qiv_DDraw;

// Record 2306 of a book's "Options": one child per chapter heading, numbered by section, whose
// value is the count of the heading's words.
inline constexpr uint32_t kChapterRecordId = 2306;

// The style bit of a stanza line, beside bold 1, italic 2, underline 4 and strike-out 8.
inline constexpr uint8_t kStanzaStyleBit = 0x10;

// Releases one of a line's two drawing caches (the reading view owns their contents).
using QivLineCacheReleaseFn = void (*)(void* userData, void* cache);
// Tells the reading view that the text moved, so that its position gauge shows the new place.
using QivViewMovedFn = void (*)(void* userData);

// One word, a piece of a word, a run of spaces (only while lines are filled) or a picture.
class QivRenderWordObject {
public:
    // Appended to the line, or linked after `after` (at the front when null), counted by it.
    explicit QivRenderWordObject(QivRenderLineObject* owner);
    QivRenderWordObject(QivRenderLineObject* owner, QivRenderWordObject* after);
    // Unlinks the word, fixes its line's counts (and the paragraph's rendered lines) and moves
    // the engine's word range and the renderer's current word off it.
    ~QivRenderWordObject();
    QivRenderWordObject(const QivRenderWordObject&) = delete;
    QivRenderWordObject& operator=(const QivRenderWordObject&) = delete;

    bool IsPicture() const { return picture >= 0; }
    // Marks the word rendered and counts it in its line (and the line in its paragraph).
    void SetRendered();

    uint8_t rendered = 0;
    QivRenderWordObject* next = nullptr;
    QivRenderWordObject* previous = nullptr;
    QivRenderLineObject* owner;
    uint64_t start = kPositionUnset;
    uint64_t end = kPositionUnset;
    QivMatrix glyphs[4];          // 8-bit coverage, one per vertical phase
    uint8_t phaseValid[4] = {};
    int32_t screenX = 0;          // screen pixels
    int32_t x = 0;                // supersampled pixels
    int32_t width = 0;
    int32_t spaceCount = 0;       // a run of spaces, only while lines are filled
    int32_t spacesBefore = 0;     // spaces that preceded the word (spaced filling)
    QivWideString text;
    platform::Color color = platform::kBlack;
    QivMem styles;                // one style byte per character
    int32_t link = -1;
    int32_t picture = -1;
    uint8_t trailingStyle = 255;  // the style of a run of spaces that followed it; 255 none
};

// One line.
class QivRenderLineObject {
public:
    // Appended to the paragraph's lines.
    explicit QivRenderLineObject(QivRenderParagObject* owner);
    // Clears the renderer's current line when it is this one, deletes the words, the screen
    // line and the wave item, releases the drawing caches and unlinks the line.
    ~QivRenderLineObject();
    QivRenderLineObject(const QivRenderLineObject&) = delete;
    QivRenderLineObject& operator=(const QivRenderLineObject&) = delete;

    QivRenderParag* Engine() const;
    // Deletes the words (each moving the renderer and the word range off itself) and releases
    // the two drawing caches.
    void ClearWords();
    // Whether every word is rendered (a line without words never is).
    bool AllRendered() const { return wordCount > 0 && renderedWords == wordCount; }
    // A line shows something when its content band has rows.
    bool HasContent() const { return contentBottom > contentTop; }
    int64_t Bottom() const { return int64_t(y) + height; }
    int64_t ContentTopY() const { return int64_t(y) + contentTop; }
    int64_t ContentBottomY() const { return int64_t(y) + contentBottom; }

    int32_t renderedWords = 0;
    QivRenderLineObject* next = nullptr;
    QivRenderLineObject* previous = nullptr;
    QivRenderParagObject* owner;
    QivRenderWordObject* firstWord = nullptr;
    QivRenderWordObject* lastWord = nullptr;
    QivRenderScreenLine* screenLine = nullptr;
    QivRenderScreenLineWave* waveItem = nullptr;
    int32_t height = 0;         // with the spacing above and below
    int32_t contentTop = 0;     // from the line's top
    int32_t contentBottom = 0;
    int32_t y = 0;              // from the view top
    uint64_t start = kPositionUnset;
    uint64_t end = kPositionUnset;
    int32_t contentWidth = 0;   // sum of the word widths, supersampled
    int32_t wordCount = 0;
    int32_t gapCount = 0;
    int32_t pictureWidth = 0;   // display size of a picture line, screen pixels
    int32_t pictureHeight = 0;
    void* drawCache[2] = {};    // the reading view's
    uint8_t stanza = 0;
};

// One laid-out paragraph, or one section when the engine lays out by sections.
class QivRenderParagObject {
public:
    // The paragraph (or section) with that number, linked into the engine's list in number
    // order and laid out. A failure of the text stream unlinks it again and propagates.
    QivRenderParagObject(QivRenderParag* engine, int32_t number);
    // A part made by a paragraph mark: number -1, linked after previousPart, from the mark's
    // position to the paragraph's end, flags clear. Layout merges parts back (MergeParts).
    static QivRenderParagObject* QivRenderParagObjectAfter(QivRenderParag* engine,
                                                           QivRenderParagObject* previousPart,
                                                           uint64_t markPosition);
    // Deletes the lines, then unlinks the paragraph.
    ~QivRenderParagObject();
    QivRenderParagObject(const QivRenderParagObject&) = delete;
    QivRenderParagObject& operator=(const QivRenderParagObject&) = delete;

    // Reads the paragraph's atoms into a measured word list and breaks it into lines, once per
    // part between paragraph marks; section is the "Index" section it belongs to.
    void Layout(int32_t section);
    // Moves the lines of the parts that follow (number -1) to the end of this paragraph's
    // lines and deletes the parts.
    void MergeParts();
    // Deletes every line and clears the engine's laid-out state.
    void ClearLines();
    // Turns the word list into lines appended to this paragraph; the list is emptied.
    void BreakLines(QivReformatText& words, int32_t section);

    int32_t renderedLines = 0;
    QivRenderParagObject* next = nullptr;
    QivRenderParagObject* previous = nullptr;
    QivRenderParag* owner;
    int32_t number;
    uint64_t start = 0;
    uint64_t end = 0;
    QivRenderLineObject* firstLine = nullptr;
    QivRenderLineObject* lastLine = nullptr;
    int32_t lineCount = 0;
    uint8_t first = 0;         // number 0
    uint8_t last = 0;          // the final paragraph of the text
    uint8_t sectionStart = 0;  // begins a section of "Index"

private:
    QivRenderParagObject(QivRenderParag* engine, QivRenderParagObject* previousPart, uint64_t markPosition);
    void LinkInNumberOrder();
    void SetRange();
};

// A line wholly inside the view. The engine keeps these in vertical order.
class QivRenderScreenLine {
public:
    // Inserted after the screen line of the line's previous line when it has one, else before
    // that of its next line, else after every screen line whose line lies above it.
    explicit QivRenderScreenLine(QivRenderLineObject* line);
    // Unlinks it and clears the line's link to it.
    ~QivRenderScreenLine();
    QivRenderScreenLine(const QivRenderScreenLine&) = delete;
    QivRenderScreenLine& operator=(const QivRenderScreenLine&) = delete;

    QivRenderParag* engine;
    QivRenderScreenLine* next = nullptr;
    QivRenderScreenLine* previous = nullptr;
    QivRenderLineObject* line;
    QivSkinColumnObject* column = nullptr;
    int32_t columnX = -1;
    int32_t columnY = -1;
};

// A line crossing the view in wave mode, with its wrapped screen position.
class QivRenderScreenLineWave {
public:
    // Appended to the engine's wave list.
    explicit QivRenderScreenLineWave(QivRenderLineObject* line);
    // Unlinks it, clears the line's link to it and the engine's first-in-view when it is this.
    ~QivRenderScreenLineWave();
    QivRenderScreenLineWave(const QivRenderScreenLineWave&) = delete;
    QivRenderScreenLineWave& operator=(const QivRenderScreenLineWave&) = delete;

    QivRenderScreenLineWave* next = nullptr;
    QivRenderScreenLineWave* previous = nullptr;
    QivRenderLineObject* line;
    int32_t y = 0x7FFFFFFF;
    uint32_t reserved = 0;
};

class QivRenderParag {
public:
    enum Alignment : uint8_t { kJustified = 0, kLeft = 1, kCentred = 2 };
    enum ReadingMode : uint8_t { kScrollMode = 0, kPageMode = 1, kWaveMode = 2, kSpeechMode = 3 };

    // Empty lists and records, the division and blend tables, the defaults.
    QivRenderParag();
    ~QivRenderParag();
    QivRenderParag(const QivRenderParag&) = delete;
    QivRenderParag& operator=(const QivRenderParag&) = delete;

    // Forgets the open book: records, indexes, pictures, bookmarks, patches, the speed samples
    // and all layout. The owner releases the streams and the container before.
    void Clear();
    // Copies the settings of the current layout (book or scroll) from the settings record:
    // sections or paragraphs, proportional spacing, reformat, join, alignment, supersampling
    // factor and the screens kept.
    void CopyLayoutSettings(const QivOptions& options);
    // Set-up after any change of font, size or settings: measures the canvas, the margins and
    // the text area, drops all layout and returns to the reading position. Does nothing
    // without a measuring canvas.
    void Prepare();
    // Lays out the paragraph holding position and moves the line holding it to y = offset,
    // dropping what leaves the laid-out window. All bits set, missing indexes or no canvas:
    // nothing happens.
    void GoToPosition(uint64_t position, int32_t offset);
    // The line that marks the reading position (null with nothing laid out), with its position
    // and its y.
    QivRenderLineObject* GetViewPosition(uint64_t& position, int32_t& offset);
    // Whether the text can move further backward (down) or forward (up).
    bool CanScroll(bool backward) const;
    // The height the screen lines are listed down to: in book page layout the sum of the skin's
    // scaled column heights (the lines of every column), else the view height.
    int64_t PageHeight() const;
    // Puts the line at y and places every laid-out line around it, laying out what comes into
    // the window; with full on the whole window is filled and what left it is dropped.
    void MoveLineTo(QivRenderLineObject* line, int32_t y, bool full);
    // Sets the line's y and places all laid-out lines around it, laying out neighbours as
    // needed; beyondView lays out to the bounds rather than to the view edges.
    void PlaceLines(QivRenderLineObject* line, int32_t y, bool beyondView);
    // Renders the glyphs of the laid-out words ahead, one step of work per call, the words in
    // view and just below first. deadline is a counter value (ReadCounter) at which a long step
    // stops and resumes next time at the same item; 0 lets every step run to its end. True
    // when every word in the laid-out window is rendered; false after a step or a stop.
    bool RenderPending(int64_t deadline);
    // Renders one text word now, by the same steps and with the same result as rendering ahead
    // (the word the renderer is working on is finished from where it stands), and resets the
    // renderer (no current word or line). A picture word is left as it is.
    void RenderWordNow(QivRenderWordObject* word);
    // Forgets the renderer's current word and line; the next rendering ahead chooses anew.
    void ResetRenderer();

    // ---- helpers for the layout's users
    // "Index" when laying out by sections, else "IndexRaw".
    QivParagInfo& IndexInUse() { return bySections ? sections : paragraphs; }
    const QivParagInfo& IndexInUse() const { return bySections ? sections : paragraphs; }
    // The number of the last paragraph with an end entry (count - 2 of the index in use).
    int32_t LastNumber() const { return IndexInUse().count - 2; }
    QivRenderParagObject* FindParagraph(int32_t number) const;
    void DeleteParagraphs();
    int32_t Blend(int i, int j) const { return blendTable[size_t(i + 255) * 256 + size_t(j)]; }
    // How far a character of a word advances as its glyphs are drawn, before the letter
    // spacing: a blank by the space width, unstyled; any other character by its width in its
    // style (a link underlined) on canvas; without proportional spacing at least the widest
    // character. Line breaking measures by the same rule, so a word is as wide as it is drawn.
    int32_t CharAdvance(platform::Canvas& canvas, char16_t unit, uint8_t style, int32_t link) const;

    // 1. laid-out paragraphs
    QivRenderParagObject* firstParag = nullptr;
    QivRenderParagObject* lastParag = nullptr;
    // 2, 3. screen lines and wave items (line movement)
    QivRenderScreenLine* firstScreenLine = nullptr;
    QivRenderScreenLine* lastScreenLine = nullptr;
    QivRenderScreenLineWave* firstWave = nullptr;
    QivRenderScreenLineWave* lastWave = nullptr;
    QivRenderScreenLineWave* firstWaveInView = nullptr;
    // 4. a word range kept by the reading view
    QivRenderWordObject* rangeFirst = nullptr;
    QivRenderWordObject* rangeLast = nullptr;
    // 5. glyph bitmap (white text), shadow bitmap, and a matrix over the glyph bitmap's rows
    platform::Bitmap glyphBitmap;
    platform::Bitmap shadowBitmap;
    std::unique_ptr<QivMatrix> glyphMatrix;
    // 6. renderer state
    QivRenderLineObject* renderLine = nullptr;
    QivRenderWordObject* renderWord = nullptr;
    int32_t renderState = 0;
    int32_t renderSteps = 0;
    int32_t renderPhase = 0;
    int32_t renderGlyphWidth = 0;
    int32_t renderRows = 0;
    int32_t renderAccumSize = 0;
    int32_t renderSourceRows = 0;
    int32_t renderSubStep = 0;    // of the word choice (state 1)
    int32_t renderFactor = 1;     // the current word's, from its geometry on
    int32_t renderOutputRows = 0;
    int32_t renderOutputWidth = 0;
    int64_t renderDrawX = 0;      // where the next character goes
    // 7. measuring canvas (set by the owner) and the two highlight colours
    platform::Canvas* canvas = nullptr;
    platform::Color headingColor = platform::kBlack;
    platform::Color firstLetterColor = platform::kBlack;
    // 8, 9. grey and blend tables
    uint8_t divisionTable[768];
    std::vector<int32_t> blendTable;  // 511 x 256: i = -255 .. 255, j = 0 .. 255
    // 10. the book (not owned), its container and the security of its entries
    QivLibraryFile* book = nullptr;
    QivContainer* container = nullptr;
    QivContainerSecurity* security = nullptr;
    // 11. the opened "Text" and "Images" entries (owned by the owner)
    QivContainerOpenedFile* textStream = nullptr;
    QivContainerOpenedFile* pictureStream = nullptr;
    // 12. the book's "Options" record and its chapter record (record 2306) or null
    QivOpt options;
    QivOpt* chapters = nullptr;
    // 13. "Index" and "IndexRaw"
    QivParagInfo sections;
    QivParagInfo paragraphs;
    // 14.
    QivBookmark bookmarks;
    QivImageList pictures;
    // 15. a copy of record 2049 of the book's options: the edited paragraphs
    QivOpt patches;
    // 16.
    QivSkinColumn skinColumns;
    // 17. owned by the reading view
    Qiv_DDraw* ddraw = nullptr;
    // 18.
    QivSpeedControl speed;
    // 19 - 33. settings, set by the owner before Prepare
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t marginSetting = 0;
    int32_t margin = 0;          // effective, screen pixels
    int32_t lineInterval = 0;
    int32_t letterSpacing = 0;
    int32_t factor = 1;          // supersampling, 1 .. 4
    int32_t extraPhases = 0;     // 0 .. 3
    int32_t smoothRows = 0;
    int32_t indent = 8;          // first-line indent in spaces
    uint8_t forcedStyle = 0;     // bold 1, italic 2, as the reading font has them, when forced
    int32_t linePitch = 0;       // screen pixels
    int32_t spaceWidth = 0;
    int32_t paragraphSpacing = 0;
    int32_t pitch20 = 0;
    int32_t textLeft = 0;        // supersampled
    int32_t textWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t textHeight = 0;      // of the measuring canvas's font
    int32_t screensKept = 1;
    int32_t pictureScale = 200;  // percent
    int32_t topBound = 0;
    int32_t bottomBound = 0;
    int32_t waveOffset = 0;
    int32_t waveExtra = 0;
    QivMem reductionRow;
    int32_t subPixelMode = 0;
    uint8_t bookPageLayout = 0;
    uint8_t proportional = 0;
    uint8_t bySections = 0;
    uint8_t joinHyphens = 0;
    uint8_t reformat = 1;
    uint8_t readingMode = kScrollMode;
    uint8_t laidOut = 0;
    uint8_t prepared = 1;
    uint8_t alignment = kJustified;
    uint8_t positioned = 1;
    uint8_t allRendered = 0;
    uint8_t rightToLeft = 0;
    uint8_t waveCatchUp = 0;
    uint8_t forceStyle = 0;

    // The reading view's release of a line's drawing caches; lines call it when they go.
    QivLineCacheReleaseFn releaseLineCache = nullptr;
    void* releaseLineCacheData = nullptr;
    // Called after every move of the text.
    QivViewMovedFn viewMoved = nullptr;
    void* viewMovedData = nullptr;

private:
    void HoldSettings();
    void MeasureCanvas();
    void SizeGlyphBitmaps();
    bool ParagraphNumberOf(uint64_t position, int32_t& number);
    void PlaceDown(QivRenderParagObject* paragraph, bool beyondView);
    void PlaceUp(QivRenderParagObject* paragraph, bool beyondView);
    void DropOutsideBounds();
    // Line movement (render_place.cpp).
    void MoveWave(QivRenderLineObject*& line, int64_t& y, bool full);
    void DropScreenLinesOutOfView();
    void ListScreenLines();
    void ListWaveItems();
    void PlaceWaveItems();
    void FillColumnsDown();
    void FillColumnsUp();
    // Glyph rendering (render_glyphs.cpp).
    class Deadline;
    bool ChooseWord(Deadline& deadline);
    void RenderStep(Deadline& deadline);
    bool StartWord(QivRenderWordObject* word);
    void SetUpGlyph();
    void ClearGlyphRows(Deadline& deadline);
    void DrawGlyphCharacters(Deadline& deadline);
    bool DrawGlyphRun(platform::Canvas& canvas, Deadline& deadline);
    int32_t AdvanceInCanvasStyle(platform::Canvas& canvas, char16_t unit) const;
    void GreyGlyphRows(Deadline& deadline);
    void SizeGlyphBuffers();
    void CopyGlyphRows(Deadline& deadline);
    void ReduceGlyphRows(Deadline& deadline);
    void ReduceGlyphPhases(Deadline& deadline);
    void FinishWord();
};

// Vertical and horizontal sums are made in 64 bits and stored held to 32.
inline int32_t SaturateInt32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

// The line before or after this one in text order, across laid-out paragraphs; null at the
// ends of the laid-out window.
QivRenderLineObject* PreviousLineInText(const QivRenderLineObject* line);
QivRenderLineObject* NextLineInText(const QivRenderLineObject* line);
// The line of the paragraph that holds position: the first whose range (from the previous
// line's end, or its own start for the first line) holds it, else the last line. An ordinary
// position in an edited paragraph selects the first line that shows the edit.
QivRenderLineObject* FindLineAt(const QivRenderParagObject* paragraph, uint64_t position);
