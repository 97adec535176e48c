#pragma once
// The RTF reader: one pass over an RTF document (a file or bytes in memory) that hands the
// markup import engine its text as UTF-16 units, style markers for bold, italic and underline,
// font-size and colour markers, the embedded pictures, and the document's title and author.
//
// Calling order: construct, OpenFile or OpenMemory (true: it failed), RtfParse (true: it failed),
// Close. What the engine received before a failure stays there.
//
// Outside input is bounded: more than kMaxGroupDepth open groups fail the parse, "\bin" skips
// its whole count and never stores the bytes, a picture whose hex data passes the engine's
// picture limit (64 MiB) is dropped.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/files/cached_file.h"
#include "common/text/wide_string.h"
#include "import/documents/rtf_codepage.h"

class QivImport;
struct QivImportBin;
enum class RtfAction : uint16_t;

// Where a group's characters go (QivRtfState::destination).
enum class RtfDestination : uint8_t {
    kText = 0,
    kSkipped = 1,
    kFontTable = 2,
    kColourTable = 3,
    kAuthor = 4,
    kTitle = 5,
    kInfo = 6,
    kPicture = 7,
};

// One font-table entry.
struct QivRtfFont {
    int32_t number = 0;
    uint8_t symbol = 0;     // 0 not yet tested, 1 not a Symbol font, 2 a Symbol font
    int32_t codePage = 0;   // 0: none
    std::u16string name;    // everything the entry's text gave, with its closing ";"
};

// The state of one group: a copy of the enclosing group's state when its brace opens, except
// the skip count (cleared before the copy) and the footnote and skip-unlisted flags.
struct QivRtfState {
    int32_t colour = -1;               // -1 automatic, else 0x00RRGGBB
    QivImportBin* picture = nullptr;   // the picture chunk being filled (the engine owns it)
    int32_t fontSize = 0;              // half-points
    uint8_t bold = 0;
    uint8_t underline = 0;
    uint8_t italic = 0;
    uint8_t alignment = 0;             // 0 left, 1 right, 2 centred, 3 justified
    RtfDestination destination = RtfDestination::kText;
    uint8_t hexMode = 0;               // hex digits of a "\'" escape still to come
    int font = -1;                     // index in the reader's fonts, -1 none
    int32_t codePage = 0;
    int32_t skipCount = 0;             // characters still to drop after a Unicode escape
    int32_t unicodeSkip = 1;           // set by "uc"
    bool marked = false;               // "\*" came first in the group, for the next word
    bool alignmentChanged = false;     // cleared when a line break is handled
    bool footnoteOpen = false;         // never inherited
    bool suppressed = false;           // set by "upr", cleared by "ud"
    bool maySkipUnlisted = true;       // false once "pict" is seen in the group
};

class QivRtf {
public:
    // Open groups that one document may nest; one more fails the parse.
    static constexpr int kMaxGroupDepth = 4096;

    QivRtf();
    ~QivRtf();
    QivRtf(const QivRtf&) = delete;
    QivRtf& operator=(const QivRtf&) = delete;

    // True when the file cannot be opened, is shorter than 5 bytes or does not begin with
    // "{\rtf".
    bool OpenFile(const QivWideString& path);
    // The same for bytes in memory; they are not copied and must outlive the reader's use.
    bool OpenMemory(const void* bytes, int64_t length);
    void Close();
    // Drops the input, the colour table, the fonts and the group states.
    void Clear();

    // What the last parse found in the document's information group.
    const std::u16string& Author() const { return author_; }
    const std::u16string& Title() const { return title_; }

private:
    friend bool RtfParse(QivRtf& rtf, QivImport& engine);

    // A control word as read: its name, and its parameter whole and cut to 16 bits.
    struct Word {
        std::string name;
        bool hasParameter = false;
        int64_t whole = 0;
        int32_t value = 0;
    };

    bool Parse(QivImport& engine);
    void Start(QivImport& engine);
    void Finish();

    // Input.
    bool AtEnd() const { return position_ >= size_; }
    uint8_t ByteAt(int64_t position);
    void Refill(int64_t position);
    Word ReadWord();

    // Groups.
    QivRtfState& Current() { return states_.back(); }
    bool OpenGroup();
    void CloseGroup();

    // Control words.
    bool Translate(const Word& word, bool firstInGroup);
    void SetProperty(RtfAction action, int32_t value);
    bool SkipBinary(const Word& word);
    void DoSpecial(RtfAction action, int32_t value);
    void SelectFont(int32_t number);
    void SetAlignment(int32_t value);
    void OpenInfoField(RtfAction action);
    void OpenFootnote();
    void CloseFootnote();
    void SetColourComponent(int shift, uint8_t bit, int32_t value);
    void SelectColour(int32_t number);
    void OpenPicture();

    // Characters.
    void ReadPictureHex();
    bool GrowPicture(QivImportBin* picture);
    void TakeHexDigit(uint8_t byte);
    void HandleByte(uint8_t byte);
    void HandleText(char16_t unit);
    void HandleChar(char16_t unit);
    void PutText(QivRtfState& state, char16_t unit);
    void FlushPendingLead();
    void FlushStyle(const QivRtfState& state);
    void FlushText();

    // The input: memory, else the file through a window of its bytes.
    const uint8_t* memory_ = nullptr;
    QivFile file_;
    std::vector<uint8_t> window_;
    int64_t windowStart_ = 0;
    int64_t windowEnd_ = 0;
    int64_t position_ = 0;
    int64_t size_ = 0;

    QivImport* engine_ = nullptr;
    std::vector<uint32_t> colours_;
    uint8_t colourMask_ = 7;  // components set in the last entry: 4 red, 2 green, 1 blue

    int32_t lastFontSize_ = 0;
    int32_t lastColour_ = -1;
    uint8_t lastBold_ = 0;
    uint8_t lastUnderline_ = 0;
    uint8_t lastItalic_ = 0;

    std::vector<QivRtfState> states_;  // the bottom state first, the current one last
    std::vector<QivRtfFont> fonts_;
    std::unordered_map<int32_t, int> fontIndex_;  // font number: index in fonts_

    bool groupStart_ = false;                  // nothing but line ends since the last "{"
    int hexValue_ = 0;                         // the digits of a "\'" escape so far
    QivImportBin* digitsPicture_ = nullptr;    // the picture whose hex digits are counted
    int64_t digits_ = 0;
    RtfByteDecoder decoder_;
    std::u16string text_;  // text not yet handed to the engine

    std::u16string author_;
    std::u16string title_;
    int32_t defaultLanguage_ = 0;  // "deflang": a Windows language identifier, 0 for none
};

// Parses the whole input into the engine (which it resets first). False on success, true when
// the parse failed: a "\bin" that runs past the end, or groups nested too deep. The parse steps
// the engine's budget as it goes (ImportBudget::Step, a poll every so many bytes and control
// words, also inside a picture's hex data and an overlong control word), so that the import
// window's Cancel reaches it: what the budget's poll throws passes, and what the engine received
// before stays there.
bool RtfParse(QivRtf& rtf, QivImport& engine);
