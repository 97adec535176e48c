/*
 * Walks the atoms of a book's text to find or read the next text run. Each query sets up its own
 * reader over a start and a limit and pulls atoms until text or the end turns up, so nothing is
 * kept between calls except the position the caller passes back in. The joining query may start a
 * second reader to look past a break for the rest of a hyphenated word.
 */
#include "book/word_query.h"

#include "book/parag_info.h"
#include "book/text_atom.h"
#include "common/text/char_tables.h"

namespace {

void SetUp(QivTextAtomRead& r, QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches,
           uint64_t start, uint64_t limit) {
    r.stream = stream;
    r.paragraphs = paragraphs;
    r.patches = patches;
    r.Start(start, limit);
}

// The end of the text as far as the index knows it; without one the stream bounds the walk.
uint64_t TextEnd(QivParagInfo* paragraphs) {
    return paragraphs && paragraphs->last ? paragraphs->last->position : ~uint64_t(0);
}

// The next atom that is not a run of spaces.
int32_t NextSkippingSpaces(QivTextAtomRead& r) {
    int32_t kind;
    do kind = r.Next(true);
    while (kind == kAtomSpaces);
    return kind;
}

// The length test comes first because the unit before the '-' is looked up: "exam-" passes, a lone
// "-" or "12-" does not.
bool EndsInHyphenatedWord(const QivWideString& text) {
    const int n = text.Length();
    return n >= 2 && text[n - 1] == u'-' && (CharClassFlags[text[n - 2]] & kCharLetter) != 0;
}

}  // namespace

uint64_t FindNextTextRun(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches,
                         uint64_t limit, uint64_t start) {
    QivTextAtomRead r;
    SetUp(r, stream, paragraphs, patches, start, limit);
    for (;;) {
        const int32_t kind = r.Next(true);
        if (kind == kAtomText) return r.atomStart;
        if (kind == kAtomEnd) return limit;
    }
}

void ReadNextTextRun(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches, uint64_t limit,
                     uint64_t& position, QivWideString& text, int32_t& breaks) {
    QivTextAtomRead r;
    SetUp(r, stream, paragraphs, patches, position, limit);
    breaks = 0;
    text = QivWideString();
    for (;;) {
        const int32_t kind = r.Next(true);
        if (kind == kAtomBreak) breaks++;
        if (kind == kAtomText) text = r.text;
        if (kind == kAtomText || kind == kAtomEnd) break;
    }
    position = r.position;
}

void ReadNextTextRunJoined(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches,
                           uint64_t& position, QivWideString& text, uint64_t& atomStart) {
    ReadNextTextRunJoined(stream, paragraphs, patches, TextEnd(paragraphs), position, text, atomStart);
}

void ReadNextTextRunJoined(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches, uint64_t limit,
                           uint64_t& position, QivWideString& text, uint64_t& atomStart) {
    // Kept apart from limit, which bounds only the search for the first run.
    const uint64_t end = TextEnd(paragraphs);
    QivTextAtomRead r;
    SetUp(r, stream, paragraphs, patches, position, limit);
    text = QivWideString();
    atomStart = ~uint64_t(0);
    int32_t kind;
    do kind = r.Next(true);
    while (kind != kAtomText && kind != kAtomEnd);
    position = r.position;
    if (kind != kAtomText) return;
    atomStart = r.atomStart;
    text = r.text;
    if (!EndsInHyphenatedWord(text)) return;
    // The '-' is gone even if no join follows, so "exam-" at the end of the text gives "exam".
    text.SetLength(text.Length() - 1);

    QivTextAtomRead after;
    SetUp(after, stream, paragraphs, patches, position, end);
    // Exactly one break may stand between the halves; on either return position stays just after
    // the first atom.
    if (NextSkippingSpaces(after) != kAtomBreak) return;
    if (NextSkippingSpaces(after) != kAtomText) return;
    // Joins once only: "ab-", "cd-", "ef" in successive paragraphs gives "abcd-".
    text = QivWideString(std::u16string(text.View()) + std::u16string(after.text.View()));
    position = after.position;
}
