/*
 * Collects positions from the selected words, and maps a position to its raw paragraph by the
 * patch test or the index.
 */
#include "app/selection_edit.h"

#include "book/parag_info.h"
#include "book/render_parag.h"
#include "book/text_atom.h"

bool SelectedPositions(const QivRenderParag& engine, uint64_t& first, uint64_t& last) {
    const QivRenderWordObject* word = engine.rangeFirst;
    const QivRenderWordObject* end = engine.rangeLast;
    if (!word || !end)
        return false;
    bool found = false;
    for (;;) {
        // Words without a position are skipped: starts of unset, 40, 52, unset give first 40 and
        // last 52.
        if (word->start != kPositionUnset) {
            if (!found)
                first = word->start;
            last = word->start;
            found = true;
        }
        if (word == end)
            break;
        const QivRenderWordObject* next = word->next;
        // After a line's last word the walk moves on, passing lines that hold no word.
        for (const QivRenderLineObject* line = word->owner; !next;) {
            line = NextLineInText(line);
            if (!line)
                return found;
            next = line->firstWord;
        }
        word = next;
    }
    return found;
}

int32_t RawParagraphOf(QivParagInfo& paragraphs, uint64_t position) {
    // Tested first, since a patch position carries its own paragraph and needs no index entries.
    if (IsPatchPosition(position))
        return PatchParagraph(position);
    if (paragraphs.count < 2)
        return -1;
    if (position == 0)
        position = paragraphs.first->position;
    if (paragraphs.first->position > position)
        return 0;
    if (paragraphs.last->position <= position)
        return paragraphs.count - 1;
    // Here position lies between the two entries.
    if (paragraphs.count == 2)
        return 0;
    return paragraphs.Find(position);
}
