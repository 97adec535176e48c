// The reading engine's owned lists: words, lines, paragraphs and parts, screen lines and wave
// items, and how each leaves its owner.

#include "book/render_parag.h"

#include "common/base/linked_list.h"

namespace {

// Changes a line's counts and keeps its paragraph's count of rendered lines in step.
void ChangeLineCounts(QivRenderLineObject* line, int renderedDelta, int wordDelta) {
    // The state is read before and after the change, so the paragraph's count moves by one when
    // the answer flips and stays put otherwise. A fully rendered line that gains an unrendered
    // word takes one off the count.
    const bool was = line->AllRendered();
    line->renderedWords += renderedDelta;
    line->wordCount += wordDelta;
    const bool now = line->AllRendered();
    if (was != now) line->owner->renderedLines += now ? 1 : -1;
}

}  // namespace

// ---- words --------------------------------------------------------------------------------

QivRenderWordObject::QivRenderWordObject(QivRenderLineObject* owner)
    : QivRenderWordObject(owner, owner->lastWord) {}

// A null after, as when the line has no words yet, puts the word at the front.
QivRenderWordObject::QivRenderWordObject(QivRenderLineObject* owner, QivRenderWordObject* after) : owner(owner) {
    for (QivMatrix& m : glyphs) m.Init(true, kQivByte, 0, 0);
    LinkAfter(owner->firstWord, owner->lastWord, this, after);
    ChangeLineCounts(owner, 0, 1);
}

void QivRenderWordObject::SetRendered() {
    // A second call must change nothing, or the line would count the same word as rendered twice.
    if (rendered) return;
    rendered = 1;
    ChangeLineCounts(owner, 1, 0);
}

QivRenderWordObject::~QivRenderWordObject() {
    QivRenderParag* engine = owner->Engine();
    // The engine's pointers are moved off this word while it is still linked, since next and
    // previous supply the replacements. A render in progress on it is dropped along with its
    // state.
    if (engine->rangeFirst == this) engine->rangeFirst = next;
    if (engine->rangeLast == this) engine->rangeLast = previous;
    if (engine->renderWord == this) {
        engine->renderWord = nullptr;
        engine->renderState = 0;
    }
    // Takes back what the constructor and SetRendered added, using the word's own flag.
    ChangeLineCounts(owner, rendered ? -1 : 0, -1);
    Unlink(owner->firstWord, owner->lastWord, this);
}

// ---- lines --------------------------------------------------------------------------------

QivRenderLineObject::QivRenderLineObject(QivRenderParagObject* owner) : owner(owner) {
    LinkLast(owner->firstLine, owner->lastLine, this);
    owner->lineCount++;
    owner->owner->laidOut = 0;
    owner->owner->allRendered = 0;
}

QivRenderLineObject::~QivRenderLineObject() {
    QivRenderParag* engine = Engine();
    if (engine->renderLine == this) engine->renderLine = nullptr;
    // Words go before the line leaves its paragraph, because their destructors reach the counts
    // and the engine through it.
    ClearWords();
    // The wave item's destructor finds the engine through this line, and both destructors reset
    // the line's pointer to them, so the line must still be whole here.
    delete screenLine;
    delete waveItem;
    Unlink(owner->firstLine, owner->lastLine, this);
    owner->lineCount--;
    engine->laidOut = 0;
}

QivRenderParag* QivRenderLineObject::Engine() const { return owner->owner; }

void QivRenderLineObject::ClearWords() {
    while (lastWord) delete lastWord;
    QivRenderParag* engine = Engine();
    for (void*& cache : drawCache) {
        if (cache && engine->releaseLineCache) engine->releaseLineCache(engine->releaseLineCacheData, cache);
        // Cleared with or without a release function, so a later call cannot release the same
        // cache twice.
        cache = nullptr;
    }
}

QivRenderLineObject* PreviousLineInText(const QivRenderLineObject* line) {
    if (line->previous) return line->previous;
    // Paragraphs without lines are stepped over; null means that no earlier loaded paragraph has a
    // line.
    for (QivRenderParagObject* p = line->owner->previous; p; p = p->previous)
        if (p->lastLine) return p->lastLine;
    return nullptr;
}

QivRenderLineObject* NextLineInText(const QivRenderLineObject* line) {
    if (line->next) return line->next;
    for (QivRenderParagObject* p = line->owner->next; p; p = p->next)
        if (p->firstLine) return p->firstLine;
    return nullptr;
}

// ---- paragraphs and parts -----------------------------------------------------------------

QivRenderParagObject::QivRenderParagObject(QivRenderParag* engine, int32_t number) : owner(engine), number(number) {
    // Linking and the range come before Layout, which reads start and end and links its temporary
    // parts behind this paragraph.
    LinkInNumberOrder();
    SetRange();
    const int32_t section = owner->bySections ? number : owner->sections.Locate(start);
    try {
        Layout(section);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the lines and the link are undone
        // by hand. Parts are already merged by then, so their lines go too.
        ClearLines();
        Unlink(owner->firstParag, owner->lastParag, this);
        throw;
    }
}

QivRenderParagObject::QivRenderParagObject(QivRenderParag* engine, QivRenderParagObject* previousPart,
                                           uint64_t markPosition)
    : owner(engine), number(-1), start(markPosition), end(previousPart->end) {
    // The number -1 marks a temporary part, which MergeParts later looks for directly behind the
    // paragraph.
    LinkAfter(owner->firstParag, owner->lastParag, this, previousPart);
}

QivRenderParagObject* QivRenderParagObject::QivRenderParagObjectAfter(QivRenderParag* engine,
                                                                      QivRenderParagObject* previousPart,
                                                                      uint64_t markPosition) {
    return new QivRenderParagObject(engine, previousPart, markPosition);
}

QivRenderParagObject::~QivRenderParagObject() {
    ClearLines();
    Unlink(owner->firstParag, owner->lastParag, this);
}

// Walks back from the end past higher numbers: with 2, 5 and 9 in the list, 7 passes 9 and lands
// after 5. If all are higher, after ends as null and the paragraph goes first.
void QivRenderParagObject::LinkInNumberOrder() {
    QivRenderParagObject* after = owner->lastParag;
    while (after && after->number > number) after = after->previous;
    LinkAfter(owner->firstParag, owner->lastParag, this, after);
}

// Positions from the index in use; without both entries the paragraph is empty and final.
void QivRenderParagObject::SetRange() {
    QivParagInfo& index = owner->IndexInUse();
    QivParagInfoObject* from = index.Entry(number);
    QivParagInfoObject* to = index.Entry(number + 1);
    if (from && to) {
        start = from->position;
        end = to->position;
    }
    first = number == 0;
    // Paragraph n runs from entry n to entry n + 1, so 5 entries bound paragraphs 0 to 3, and 3 >=
    // 5 - 2 marks the last.
    last = !to || number >= index.count - 2;
    if (owner->bySections) {
        sectionStart = 1;
    } else {
        QivParagInfoObject* section = owner->sections.Entry(owner->sections.Locate(start));
        sectionStart = section && section->position == start;
    }
}

void QivRenderParagObject::ClearLines() {
    while (lastLine) delete lastLine;
    owner->laidOut = 0;
}

void QivRenderParagObject::MergeParts() {
    while (next && next->number == -1) {
        QivRenderParagObject* part = next;
        while (QivRenderLineObject* line = part->firstLine) {
            // Lines are moved, not rebuilt, so no constructor or destructor adjusts the counts and
            // both paragraphs are corrected here by hand.
            const bool rendered = line->AllRendered();
            Unlink(part->firstLine, part->lastLine, line);
            part->lineCount--;
            part->renderedLines -= rendered;
            LinkLast(firstLine, lastLine, line);
            lineCount++;
            renderedLines += rendered;
            // From here on the line's count changes go to the merged paragraph; the old owner is
            // about to be deleted.
            line->owner = this;
        }
        // The part must be empty by now, as its destructor deletes any lines it still holds.
        delete part;
    }
}

// ---- screen lines and wave items ----------------------------------------------------------

QivRenderScreenLine::QivRenderScreenLine(QivRenderLineObject* line) : engine(line->Engine()), line(line) {
    // A neighbour in the text that is already on screen fixes the place. Otherwise y decides:
    // among lines at 0, 20 and 60, one at 40 goes after 20, which relies on the list being in y
    // order.
    QivRenderScreenLine* after = nullptr;
    QivRenderLineObject* before = PreviousLineInText(line);
    QivRenderLineObject* following = NextLineInText(line);
    if (before && before->screenLine) {
        after = before->screenLine;
    } else if (following && following->screenLine) {
        after = following->screenLine->previous;
    } else {
        for (QivRenderScreenLine* s = engine->firstScreenLine; s && s->line->y < line->y; s = s->next) after = s;
    }
    LinkAfter(engine->firstScreenLine, engine->lastScreenLine, this, after);
    line->screenLine = this;
}

QivRenderScreenLine::~QivRenderScreenLine() {
    Unlink(engine->firstScreenLine, engine->lastScreenLine, this);
    line->screenLine = nullptr;
}

QivRenderScreenLineWave::QivRenderScreenLineWave(QivRenderLineObject* line) : line(line) {
    QivRenderParag* engine = line->Engine();
    // Wave items keep the order of their creation, not that of the text.
    LinkLast(engine->firstWave, engine->lastWave, this);
    line->waveItem = this;
}

QivRenderScreenLineWave::~QivRenderScreenLineWave() {
    QivRenderParag* engine = line->Engine();
    // Reset to null, not moved on to the next item, so it cannot point at a deleted one.
    if (engine->firstWaveInView == this) engine->firstWaveInView = nullptr;
    Unlink(engine->firstWave, engine->lastWave, this);
    line->waveItem = nullptr;
}
