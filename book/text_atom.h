#pragma once
// The book text stream: a "Text" entry is a sequence of text atoms, variable-length records for
// runs of UTF-16 text, runs of spaces, paragraph breaks, style codes and small typed blocks.
//
// Lead byte   atom                 followed by
//   0         break                nothing
//   1..127    text piece           that many UTF-16LE units; 255 + a piece continues the run
//   128..239  style code           nothing (code = byte - 128)
//   240..250  spaces               nothing (byte - 239 spaces)
//   251       spaces               one byte b: b + 12 spaces
//   254       block                byte x: length x & 7, type x >> 3
//   253       block                16-bit x: length x & 0x7FF, type x >> 11
//   252       block                32-bit x: length x & 0x7FFFFFF, type x >> 27
// then the block bytes.
//
// Positions are 64-bit byte offsets into "Text". A patch position has the top bit of its high
// half set: the rest of the high half is a paragraph number, the low half a byte offset inside
// that paragraph's replacement atoms (child p of the book's patch record). Ordinary and patch
// positions are never compared with each other.

#include <cstdint>

#include "common/base/byte_buffer.h"
#include "common/text/wide_string.h"

class QivContainerOpenedFile;
class QivOpt;
class QivParagInfo;
class QivParagInfoObject;
class QivStream;

// Atom kinds as the writers take them and the reader reports them.
enum : int32_t {
    kAtomEnd = 0,  // also a malformed atom
    kAtomText = 1,
    kAtomSpaces = 2,
    kAtomBreak = 3,
    kAtomStyle = 4,
    kAtomBlock = 5,
};

// Style codes in use (any code up to 111 can be stored).
enum : int32_t {
    kStyleBoldOn = 0,
    kStyleBoldOff = 1,
    kStyleItalicOn = 2,
    kStyleItalicOff = 3,
    kStyleUnderlineOn = 4,
    kStyleUnderlineOff = 5,
    kStyleStrikeOn = 6,
    kStyleStrikeOff = 7,
    kStyleStanza = 8,
    kStyleLinkEnd = 9,
    kStyleParagraphMark = 10,
    kStyleMaxCode = 111,
};

// Block types in use: the block holds an unsigned little-endian number of 1 to 4 bytes.
enum : int32_t {
    kBlockLink = 0,
    kBlockPicture = 1,
};

// The record of the book's "Options" entry that keeps the edited paragraphs.
inline constexpr uint32_t kPatchRecordId = 2049;

inline constexpr uint64_t kPositionUnset = ~uint64_t(0);
inline constexpr uint64_t kPatchFlag = uint64_t(1) << 63;

inline bool IsPatchPosition(uint64_t position) { return (position & kPatchFlag) != 0; }
inline uint64_t MakePatchPosition(uint32_t paragraph, uint32_t offset) {
    return kPatchFlag | uint64_t(paragraph & 0x7FFFFFFF) << 32 | offset;
}
inline int32_t PatchParagraph(uint64_t position) { return int32_t((position >> 32) & 0x7FFFFFFF); }
inline uint32_t PatchOffset(uint64_t position) { return uint32_t(position); }

// The number of a link or picture block: its first (at most 4) bytes, little-endian.
uint32_t BlockNumber(const QivMem& block);
// A number in the fewest little-endian bytes that hold it (1 to 4) into out; returns the count.
int EncodeBlockNumber(uint32_t number, uint8_t out[4]);

// Appends atoms to an opened container entry at the write position.
struct TextAtomWriter {
    uint64_t position = 0;
    QivContainerOpenedFile* stream = nullptr;

    // Kind 1: count units from data; 2: count spaces; 3: a break; 4: style code value; 5: a
    // block of type value with count bytes from data. Writes nothing for another kind, a style
    // code outside 0..111, a block type outside 0..31, a block length outside 0..134217727, or
    // a text or space count below 1.
    void Write(int32_t kind, int32_t value, int32_t count, const void* data);
};

// Appends atoms to a memory stream (replacement atoms of an edited paragraph).
struct QivTextAtomWritePatch {
    QivStream* stream = nullptr;

    void Write(int32_t kind, int32_t value, int32_t count, const void* data);
};

// Walks a text stream atom by atom, paragraph by paragraph along a paragraph index, and with
// patches wanted reads an edited paragraph from its replacement atoms instead. Malformed or
// truncated data ends the walk (kind 0); it never raises. Callers fill the fields; the
// defaults are the state for a new walk from position 0.
class QivTextAtomRead {
public:
    QivTextAtomRead() = default;
    QivTextAtomRead(const QivTextAtomRead&) = delete;
    QivTextAtomRead& operator=(const QivTextAtomRead&) = delete;

    // Sets up a new walk from start to limit over the current stream, index and patch record.
    void Start(uint64_t start, uint64_t limit);
    // The kind of the next atom (0 at the end); fills value, count, block or text.
    int32_t Next(bool patchesWanted);
    // One atom at the current position from the stream, or from the patch bytes.
    int32_t ReadStreamAtom();
    int32_t ReadPatchAtom();

    const uint8_t* patchBytes = nullptr;  // borrowed from the patch record
    uint32_t patchCount = 0;
    uint64_t paragraphEnd = kPositionUnset;
    int32_t paragraphNumber = -1;  // -2 no index in use, -1 not yet located
    QivParagInfoObject* nextEntry = nullptr;
    uint64_t position = 0;
    uint64_t atomStart = 0;
    uint64_t limit = 0;
    QivContainerOpenedFile* stream = nullptr;  // the opened "Text" entry
    QivParagInfo* paragraphs = nullptr;        // "IndexRaw", or null
    QivOpt* patches = nullptr;                 // the patch record, or null
    int32_t kind = 0;
    int32_t value = 0;  // style code or block type
    int32_t count = 0;  // spaces or block length
    QivMem block;
    QivWideString text;

    // A text held in memory instead of a stream (used when stream is null); borrowed.
    const uint8_t* memoryText = nullptr;
    uint64_t memoryTextSize = 0;

private:
    void Locate();
    // Sets the paragraph end for the located paragraph; false when the walk is over.
    bool EnterParagraph(bool patchesWanted);
};
