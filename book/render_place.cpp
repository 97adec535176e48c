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
    // A word choice under way would go on from where it stood and miss lines that came in
    // behind it: it starts over. A word being rendered is finished.
    if (renderState <= 1) {
        renderState = 0;
        renderLine = nullptr;
    }
    int64_t target = y;
    if (readingMode == kWaveMode && prepared) MoveWave(line, target, full);
    PlaceLines(line, SaturateInt32(target), full);
    if (full) DropOutsideBounds();
    DropScreenLinesOutOfView();
    if (readingMode == kWaveMode) {
        ListWaveItems();
        PlaceWaveItems();
    } else {
        ListScreenLines();
        if (bookPageLayout && skinColumns.First) {
            if (positioned)
                FillColumnsDown();
            else
                FillColumnsUp();
        }
    }
    if (viewMoved) viewMoved(viewMovedData);
}

// Wave mode: the text stays and a boundary sweeps down the view, new lines taking the place
// of old ones above it; the wave offset is the boundary's row and the wave extra the room
// left at the view's bottom when the text wrapped. A move by more than half the view (unless
// catching up) is a jump and starts the wave over.
void QivRenderParag::MoveWave(QivRenderLineObject*& line, int64_t& y, bool full) {
    const int64_t d = y - line->y;
    const int64_t V = viewHeight;
    int64_t offset = waveOffset;
    int64_t extra = waveExtra;
    const bool step = waveCatchUp || V / 2 >= (d < 0 ? -d : d);
    if (d != 0 && !step) {
        offset = extra = 0;
    } else if (d < 0) {
        offset -= d;
        if (offset >= V) {
            offset -= V;
            y += extra;
            extra = 0;
        }
    } else if (d > 0 && offset >= d) {
        offset -= d;
    } else if (d > 0) {
        extra = 0;
        PlaceLines(line, line->y, full);
        QivRenderLineObject* found = nullptr;
        for (QivRenderLineObject* l = firstParag->firstLine; l && !found; l = NextLineInText(l))
            if (l->ContentTopY() >= -offset) found = l;
        if (found) {
            line = found;
            y = int64_t(found->y) + d;
            if (const QivRenderLineObject* before = PreviousLineInText(found)) {
                const int64_t g = std::max<int64_t>(0, before->ContentBottomY() + offset);
                offset -= g;
                extra = 2 * g;
                y -= g;
            }
        } else {
            line = firstParag->firstLine;
            y = int64_t(line->y) - d;
        }
        offset += V - d;
    }
    waveOffset = SaturateInt32(offset);
    waveExtra = SaturateInt32(extra);
}

namespace {

// Wholly inside the view: the content band, or for a line without content its whole height.
bool WhollyInView(const QivRenderLineObject* line, int64_t viewHeight) {
    if (line->HasContent()) return line->ContentTopY() >= 0 && line->ContentBottomY() <= viewHeight;
    return line->height >= 1 && line->y >= 0 && line->Bottom() <= viewHeight;
}

QivRenderLineObject* FirstLine(const QivRenderParag& engine) {
    for (QivRenderParagObject* p = engine.firstParag; p; p = p->next)
        if (p->firstLine) return p->firstLine;
    return nullptr;
}

}  // namespace

void QivRenderParag::DropScreenLinesOutOfView() {
    for (QivRenderScreenLine* s = firstScreenLine; s;) {
        QivRenderScreenLine* next = s->next;
        if (!WhollyInView(s->line, PageHeight())) delete s;
        s = next;
    }
}

// Every line with content wholly in view gets a screen line; the walk ends at the first line
// that reaches below the view (in book page layout, below the sum of the columns).
void QivRenderParag::ListScreenLines() {
    const int64_t V = PageHeight();
    for (QivRenderLineObject* line = FirstLine(*this); line; line = NextLineInText(line)) {
        if (line->ContentBottomY() > V) break;
        if (line->ContentTopY() >= 0 && line->HasContent() && !line->screenLine) new QivRenderScreenLine(line);
    }
}

// Wave mode: a line whose content starts in the view gets a screen line; every line crossing
// the view gets a wave item.
void QivRenderParag::ListWaveItems() {
    while (firstWave) delete firstWave;
    for (QivRenderLineObject* line = FirstLine(*this); line; line = NextLineInText(line)) {
        const int64_t top = line->ContentTopY();
        if (top >= 0 && top <= viewHeight && line->HasContent() && !line->screenLine) new QivRenderScreenLine(line);
        if (line->ContentBottomY() <= 0) continue;
        if (top >= viewHeight) break;
        new QivRenderScreenLineWave(line);
    }
}

// The wave items below the boundary keep their places shifted by the offset; from the first
// that no longer fits, the text wraps to the view's top.
void QivRenderParag::PlaceWaveItems() {
    const int64_t V = viewHeight;
    const int64_t offset = waveOffset;
    int64_t extra = waveExtra;
    QivRenderScreenLineWave* item = firstWave;
    for (; item; item = item->next) {
        const QivRenderLineObject* line = item->line;
        const int64_t top = line->ContentTopY();
        if (V < line->ContentBottomY() + offset || top + offset + extra >= V) {
            extra = std::max(extra, V - (offset + top));
            break;
        }
        if (top + offset >= 0) item->y = SaturateInt32(line->y + offset);
    }
    firstWaveInView = item;
    for (; item; item = item->next) {
        const QivRenderLineObject* line = item->line;
        const int64_t g = line->y + offset + extra - V;
        if (g + line->contentTop < 0) continue;
        if (offset < g) break;
        if (g + line->contentBottom <= V) item->y = SaturateInt32(g);
    }
    waveExtra = SaturateInt32(extra);
}

// Book page layout, positioned: the screen lines fill the skin's columns from the first
// column's top; a line that would end below a column goes to the next one.
void QivRenderParag::FillColumnsDown() {
    QivSkinColumnObject* column = skinColumns.First;
    int64_t y = 0;
    for (QivRenderScreenLine* s = firstScreenLine; s;) {
        QivRenderScreenLine* next = s->next;
        const int64_t h = s->line->height;
        while (column && y + h > column->ScaledHeightValue) {
            column = column->Next;
            y = 0;
        }
        if (column) {
            s->column = column;
            s->columnX = column->ScaledLeftValue;
            s->columnY = SaturateInt32(y);
            y += h;
        } else {
            delete s;
        }
        s = next;
    }
}

// Not positioned (the text came from below): the screen lines fill the columns from the last
// one's bottom upwards.
void QivRenderParag::FillColumnsUp() {
    QivSkinColumnObject* column = skinColumns.Last;
    int64_t y = column->ScaledHeightValue;
    for (QivRenderScreenLine* s = lastScreenLine; s;) {
        QivRenderScreenLine* previous = s->previous;
        const int64_t h = s->line->height;
        while (column && y - h < 0) {
            column = column->Prev;
            if (column) y = column->ScaledHeightValue;
        }
        if (column) {
            y -= h;
            s->column = column;
            s->columnX = column->ScaledLeftValue;
            s->columnY = SaturateInt32(y);
        } else {
            delete s;
        }
        s = previous;
    }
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
            if (paragraph->number >= LastNumber() || (!beyondView && run >= PageHeight())) break;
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
