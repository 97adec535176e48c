// Placing laid-out lines vertically around one line, laying out the paragraphs that come into
// the laid-out window and dropping those that leave it.

#include "book/render_parag.h"

#include <algorithm>

namespace {

// Gives the paragraph's lines consecutive y values from top; returns the bottom of the last.
int64_t StackDown(QivRenderParagObject* paragraph, int64_t top) {
    for (QivRenderLineObject* line = paragraph->firstLine; line; line = line->next) {
        line->y = SaturateInt32(top);
        top += line->height;
    }
    return top;
}

// The same upwards from bottom; returns the top of the first line.
int64_t StackUp(QivRenderParagObject* paragraph, int64_t bottom) {
    for (QivRenderLineObject* line = paragraph->lastLine; line; line = line->previous) {
        bottom -= line->height;
        line->y = SaturateInt32(bottom);
    }
    return bottom;
}

void DeleteAfter(QivRenderParag* engine, QivRenderParagObject* paragraph) {
    while (engine->lastParag != paragraph) delete engine->lastParag;
}

void DeleteBefore(QivRenderParag* engine, QivRenderParagObject* paragraph) {
    while (engine->firstParag != paragraph) delete engine->firstParag;
}

}  // namespace

void QivRenderParag::MoveLineTo(QivRenderLineObject* line, int32_t y, bool full) {
    allRendered = 0;
    laidOut = 0;
    PlaceLines(line, y, full);
    if (full) DropOutsideBounds();
}

void QivRenderParag::PlaceLines(QivRenderLineObject* line, int32_t y, bool beyondView) {
    line->y = y;
    int64_t run = y;
    for (QivRenderLineObject* l = line; l->next; l = l->next) {
        run += l->height;
        l->next->y = SaturateInt32(run);
    }
    run = y;
    for (QivRenderLineObject* l = line->previous; l; l = l->previous) {
        run -= l->height;
        l->y = SaturateInt32(run);
    }
    QivRenderParagObject* paragraph = line->owner;
    PlaceDown(paragraph, beyondView);
    PlaceUp(paragraph, beyondView);
}

// Laid-out paragraphs that follow are always placed, so none keeps a stale position; new ones
// are laid out while the text goes on, up to the bottom bound (or the view's bottom edge).
void QivRenderParag::PlaceDown(QivRenderParagObject* paragraph, bool beyondView) {
    int64_t run = paragraph->lastLine->Bottom();
    for (;;) {
        if (run >= bottomBound) break;
        QivRenderParagObject* next = paragraph->next;
        if (!next || next->number != paragraph->number + 1) {
            if (paragraph->number >= LastNumber() || (!beyondView && run >= viewHeight)) break;
            next = new QivRenderParagObject(this, paragraph->number + 1);
        }
        run = StackDown(next, run);
        paragraph = next;
    }
    DeleteAfter(this, paragraph);
}

void QivRenderParag::PlaceUp(QivRenderParagObject* paragraph, bool beyondView) {
    int64_t run = paragraph->firstLine->y;
    for (;;) {
        if (run < topBound) break;
        QivRenderParagObject* previous = paragraph->previous;
        if (!previous || previous->number != paragraph->number - 1) {
            if (paragraph->number <= 0 || (!beyondView && run < 0)) break;
            previous = new QivRenderParagObject(this, paragraph->number - 1);
        }
        run = StackUp(previous, run);
        paragraph = previous;
    }
    DeleteBefore(this, paragraph);
}

// Paragraphs wholly above the top bound or below the bottom bound go, never the only one.
void QivRenderParag::DropOutsideBounds() {
    while (firstParag != lastParag &&
           int64_t(firstParag->lastLine->y) + firstParag->lastLine->contentBottom <= topBound)
        delete firstParag;
    while (lastParag != firstParag && lastParag->firstLine->y >= bottomBound) delete lastParag;
}
