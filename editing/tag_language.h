#pragma once
// The paragraph editor's tag language: one paragraph's text atoms as plain text with a few tags,
// and that text read back into atoms.
//
//   <b> </b> <i> </i> <u> </u> <s> </s>   style codes 0 .. 7
//   <stanza> </url> <p>                   style codes 8, 9, 10
//   <url=N> <image=N>                     link and picture blocks (types 0 and 1)
//   <split>                               two text runs that follow each other without a space
//   <lt> <gt>                             "<" and ">" inside a word
//   CR LF, blanks                         a break, a space run
// Tag names are matched without regard to case and written in lower case. A tab at the start of
// the first run is not shown: the editor's "Paragraph" box stands for it. Style codes 11 and up
// and blocks of other types have no text and are dropped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QivTextAtomRead;

// A tag token starts with "<" and runs up to and including the first ">" or "=" after it, or to
// the end of the text. Returns the index after the token when the unit at index is "<",
// otherwise index.
int SkipTagToken(const char16_t* text, int length, int index);
// When decimal digits start at index and make a number below 2^32 closed by ">", sets number and
// returns the index after the ">"; otherwise returns index (number unchanged).
int ParseTagNumber(const char16_t* text, int length, uint32_t& number, int index);

// One paragraph as tagged text (lines end with CR LF).
struct TaggedParagraph {
    std::u16string text;
    bool paragraphStart = false;  // a run held a tab (the "Paragraph" box)
    // The selection the editor makes, as unit offsets into text; -1 when none.
    int32_t selectionStart = -1;
    int32_t selectionEnd = -1;
};

// The atoms the reader delivers until its end, as tagged text. The text run at selectionStart
// marks the selection's start before its text, the one at selectionEnd its end after it; both
// must be set (not ~0) for either to count.
TaggedParagraph AtomsToTaggedText(QivTextAtomRead& reader, uint64_t selectionStart, uint64_t selectionEnd);

// Tagged text read back: the atom bytes and the number of words, or the token that is not a tag.
struct ParagraphAtoms {
    std::vector<uint8_t> bytes;
    int32_t words = 0;
    // The first token that is not a tag (unit offsets, end exclusive); -1 when the whole text
    // was read. Nothing of such a text is meant to be stored.
    int32_t badTokenStart = -1;
    int32_t badTokenEnd = -1;
    bool IsComplete() const { return badTokenStart < 0; }
};

// Reads the text (line ends LF or CR LF) into atoms; paragraphStart puts a tab before the first
// word. A paragraph is closed with a break unless its text ended with a line end.
ParagraphAtoms TaggedTextToAtoms(std::u16string_view text, bool paragraphStart);
