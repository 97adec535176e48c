// Glyph rendering ahead: every laid-out word gets its own anti-aliased coverage matrices, made
// a step at a time between frames: the words in view and just below first, then those above,
// then the rest of the laid-out window.
//
// A word is drawn character by character, supersampled by the factor, in white on the black
// glyph bitmap, turned into 8-bit grey and reduced by the factor into matrix 0; in sub-pixel
// scrolling the reduction window also widens by the smoothing rows and slides down one
// supersampled row per extra vertical phase.
//
// Every step is resumable: the renderer state (render*) says where the next call goes on.

#include <algorithm>
#include <cstring>

#include "book/render_parag.h"
#include "common/pictures/canvas_text.h"
#include "common/pictures/pixel_ops.h"
#include "common/threads/timer.h"

namespace {

enum RenderState : int32_t {
    kStart = 0,
    kChoose = 1,
    kGeometry = 2,
    kClearRows = 3,
    kDrawCharacters = 4,
    kGreyRows = 5,
    kSizeBuffer = 6,
    kCopyRows = 7,
    kReduceRows = 8,
    kSizePhaseBuffers = 9,
    kCopyPhaseRows = 10,
    kReducePhases2 = 11,
    kReducePhases3 = 12,
    kReducePhases4 = 13,
};

// The word choice: near the view forward, near the view backward, down to the bottom bound,
// up to the top bound, then the whole window.
enum ChoiceStep : int32_t {
    kContinueLine = 0,
    kNearBelow = 1,
    kNearAbove = 2,
    kDownToBound = 3,
    kUpToBound = 4,
    kWholeWindow = 5,
};

// Blue, green, red 0 and alpha 255, as the 32-bit glyph bitmap stores it.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

bool Qualifies(const QivRenderWordObject* word) { return !word->rendered && !word->IsPicture(); }

QivRenderWordObject* FirstQualifying(const QivRenderLineObject* line) {
    // Lines in view are passed over again for every line that finishes: the count says it at once.
    if (line->AllRendered()) return nullptr;
    for (QivRenderWordObject* w = line->firstWord; w; w = w->next)
        if (Qualifies(w)) return w;
    return nullptr;
}

int64_t FloorMod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The extra phases that a factor's reduction builds: bit k for phase k.
uint32_t ExtraPhaseBits(int factor, int extraPhases) {
    switch (factor) {
    case 2: return extraPhases >= 1 ? 0x2 : 0;
    case 3: return extraPhases >= 2 ? 0x6 : 0;
    case 4: return extraPhases >= 3 ? 0xE : extraPhases >= 1 ? 0x4 : 0;
    default: return 0;
    }
}

}  // namespace

// The first item of a call always runs; before every later one the counter is read, and at
// the deadline the call stops so the next one resumes at that item.
class QivRenderParag::Deadline {
public:
    explicit Deadline(int64_t deadline) : deadline_(deadline) {}
    bool Reached() {
        if (first_) {
            first_ = false;
            return false;
        }
        return deadline_ != 0 && ReadCounter() >= deadline_;
    }

private:
    int64_t deadline_;
    bool first_ = true;
};

bool QivRenderParag::RenderPending(int64_t deadline) {
    if (allRendered) return true;
    Deadline budget(deadline);
    if (renderState == kStart || (renderState != kChoose && !renderWord)) {
        renderState = kChoose;
        renderSubStep = kContinueLine;
    }
    if (renderState == kChoose) return ChooseWord(budget);
    RenderStep(budget);
    return false;
}

void QivRenderParag::RenderStep(Deadline& budget) {
    switch (renderState) {
    case kGeometry: SetUpGlyph(); break;
    case kClearRows: ClearGlyphRows(budget); break;
    case kDrawCharacters: DrawGlyphCharacters(budget); break;
    case kGreyRows: GreyGlyphRows(budget); break;
    case kSizeBuffer:
    case kSizePhaseBuffers: SizeGlyphBuffers(); break;
    case kCopyRows:
    case kCopyPhaseRows: CopyGlyphRows(budget); break;
    case kReduceRows: ReduceGlyphRows(budget); break;
    case kReducePhases2:
    case kReducePhases3:
    case kReducePhases4: ReduceGlyphPhases(budget); break;
    default: renderState = kStart; break;
    }
}

void QivRenderParag::RenderWordNow(QivRenderWordObject* word) {
    if (word->IsPicture()) {
        ResetRenderer();
        return;
    }
    // The word in progress goes on from where it stands; any other starts afresh.
    if (renderWord != word || renderState < kGeometry) {
        ResetRenderer();
        StartWord(word);
    }
    Deadline none(0);
    while (renderState >= kGeometry) RenderStep(none);
    ResetRenderer();
}

void QivRenderParag::ResetRenderer() {
    renderState = kStart;
    renderSubStep = kContinueLine;
    renderSteps = 0;
    renderWord = nullptr;
    renderLine = nullptr;
}

bool QivRenderParag::StartWord(QivRenderWordObject* word) {
    renderWord = word;
    renderLine = word->owner;
    renderState = kGeometry;
    renderSteps = 0;
    return false;
}

// ---- choosing the next word ----------------------------------------------------------------

bool QivRenderParag::ChooseWord(Deadline& budget) {
    const int64_t V = PageHeight();
    for (;;) {
        // The steps that start at the view's lines, or go on from a line, start over without them.
        if ((renderSubStep == kNearBelow || renderSubStep == kNearAbove) && !firstScreenLine)
            renderSubStep = kContinueLine;
        if ((renderSubStep == kDownToBound || renderSubStep == kUpToBound) && !renderLine)
            renderSubStep = kContinueLine;
        switch (renderSubStep) {
        case kContinueLine: {
            if (renderWord && renderWord->next && Qualifies(renderWord->next)) return StartWord(renderWord->next);
            renderWord = nullptr;
            renderLine = nullptr;
            if (firstScreenLine) {
                renderSubStep = kNearBelow;
            } else if (firstParag) {
                renderSubStep = kWholeWindow;
            } else {
                allRendered = 1;
                renderState = kStart;
                return true;
            }
            break;
        }
        case kNearBelow:
            // From the view's first line, so that the lines in view come first.
            for (QivRenderLineObject* l = firstScreenLine->line; l && l->y <= 2 * V; l = NextLineInText(l))
                if (QivRenderWordObject* w = FirstQualifying(l)) return StartWord(w);
            renderSubStep = kNearAbove;
            break;
        case kNearAbove:
            for (QivRenderLineObject* l = firstScreenLine->line; l && l->ContentBottomY() >= -V; l = PreviousLineInText(l))
                if (QivRenderWordObject* w = FirstQualifying(l)) return StartWord(w);
            renderLine = lastScreenLine->line;
            renderSubStep = kDownToBound;
            break;
        case kDownToBound:
            for (QivRenderLineObject* l = renderLine; l; l = NextLineInText(l)) {
                if (budget.Reached()) {
                    renderLine = l;
                    return false;
                }
                if (l->y >= bottomBound) {
                    renderLine = firstScreenLine ? firstScreenLine->line : nullptr;
                    renderSubStep = kUpToBound;
                    return false;
                }
                if (QivRenderWordObject* w = FirstQualifying(l)) return StartWord(w);
            }
            renderLine = firstScreenLine ? firstScreenLine->line : nullptr;
            renderSubStep = kUpToBound;
            break;
        case kUpToBound:
            for (QivRenderLineObject* l = renderLine; l; l = PreviousLineInText(l)) {
                if (budget.Reached()) {
                    renderLine = l;
                    return false;
                }
                if (l->y < topBound) {
                    renderLine = nullptr;
                    renderSubStep = kWholeWindow;
                    return false;
                }
                if (QivRenderWordObject* w = FirstQualifying(l)) return StartWord(w);
            }
            renderLine = nullptr;
            renderSubStep = kWholeWindow;
            break;
        case kWholeWindow: {
            // The current line, or the first paragraph's first line when there is none.
            QivRenderParagObject* p = renderLine ? renderLine->owner : firstParag;
            QivRenderLineObject* from = renderLine ? renderLine : p ? p->firstLine : nullptr;
            for (; p; p = p->next, from = p ? p->firstLine : nullptr) {
                if (budget.Reached()) {
                    renderLine = from;
                    return false;
                }
                if (p->renderedLines >= p->lineCount) continue;
                for (QivRenderLineObject* l = from; l; l = l->next) {
                    if (l->y < topBound || l->y >= bottomBound) continue;
                    if (QivRenderWordObject* w = FirstQualifying(l)) return StartWord(w);
                }
            }
            renderLine = nullptr;
            renderSubStep = kContinueLine;
            renderState = kStart;
            allRendered = 1;
            return true;
        }
        default:
            renderSubStep = kContinueLine;
            break;
        }
    }
}

// ---- rendering the current word ------------------------------------------------------------

// The glyph's geometry, held inside the glyph bitmap and the reduction row: a word wider than
// the text area (one character wider than a narrow view) is cut, never drawn past them.
void QivRenderParag::SetUpGlyph() {
    QivRenderWordObject* w = renderWord;
    const QivRenderLineObject* line = w->owner;
    const int f = std::clamp(factor, 1, 4);
    int64_t H = int64_t(line->contentBottom) - line->contentTop;
    H = std::min<int64_t>(H, glyphBitmap.Height() / f);
    int64_t width = w->width;
    const int64_t n = w->text.Length();
    if (n > 0 && w->styles.Size() >= n && (w->styles.Data()[n - 1] & platform::kFontItalic))
        width += H * f / 3;  // room for the slant over the band's height
    if (letterSpacing < 0) width -= letterSpacing;
    const int64_t phase = FloorMod(w->x, f);
    const int64_t pad = f - FloorMod(w->x + width, f);
    int64_t D = std::clamp<int64_t>(width + phase + pad, 0, glyphBitmap.Width());
    int64_t C = std::min<int64_t>(D / f, reductionRow.Size() / int64_t(sizeof(int32_t)));
    if (H <= 0 || C <= 0) H = C = 0;
    D = C * f;
    renderFactor = f;
    renderPhase = int32_t(phase);
    renderGlyphWidth = int32_t(D);
    renderOutputWidth = int32_t(C);
    renderOutputRows = int32_t(H);
    renderRows = renderSourceRows = int32_t(H * f);
    renderAccumSize = int32_t(C * int64_t(sizeof(int32_t)));
    w->screenX = SaturateInt32((int64_t(w->x) - phase) / f);
    renderDrawX = rightToLeft ? std::min(0, letterSpacing) + D : phase;
    for (uint8_t& valid : w->phaseValid) valid = 0;
    renderSteps = 0;
    renderState = H > 0 ? kClearRows : kSizeBuffer;
}

// The rows are written and read while the glyph canvas keeps its painter: Qt's raster engine
// draws into the bitmap's memory at once, and beginning a painter for every word would cost
// more than drawing it. The ground is opaque: Qt blends glyphs over pixels of alpha 0 as
// over nothing, which would give every inked pixel the full glyph colour.
void QivRenderParag::ClearGlyphRows(Deadline& budget) {
    for (; renderSteps < renderRows; renderSteps++) {
        if (budget.Reached()) return;
        uint32_t* row = reinterpret_cast<uint32_t*>(glyphMatrix->Row(renderSteps));
        std::fill_n(row, renderGlyphWidth, kOpaqueBlack);
    }
    renderSteps = 0;
    renderState = kDrawCharacters;
}

void QivRenderParag::DrawGlyphCharacters(Deadline& budget) {
    platform::Canvas& glyphCanvas = glyphBitmap.GetCanvas();
    const int32_t n = renderWord->text.Length();
    while (renderSteps < n)
        if (!DrawGlyphRun(glyphCanvas, budget)) return;
    renderSteps = 0;
    renderState = kGreyRows;
}

int32_t QivRenderParag::CharAdvance(platform::Canvas& canvas, char16_t unit, uint8_t style, int32_t link) const {
    if (unit == u' ' && proportional) return spaceWidth;
    SetCanvasFontStyle(canvas, unit == u' ' ? 0 : style, unit == u' ' ? -1 : link);
    const int32_t width = AdvanceInCanvasStyle(canvas, unit);
    SetCanvasFontStyle(canvas, 0, -1);
    return width;
}

// CharAdvance with the canvas already in the unit's style.
int32_t QivRenderParag::AdvanceInCanvasStyle(platform::Canvas& canvas, char16_t unit) const {
    if (unit == u' ' && proportional) return spaceWidth;
    const int32_t width = canvas.CharExtent(unit).cx;
    return proportional ? width : std::max(width, maxCharWidth);
}

// The characters from renderSteps on that draw in one style (blanks without style), each placed
// as if drawn alone and advancing by at least one pixel, go to the canvas in one call. Every
// character is an item of the deadline: false when it stopped the run, whose characters before
// the stop are drawn.
bool QivRenderParag::DrawGlyphRun(platform::Canvas& glyphCanvas, Deadline& budget) {
    constexpr int32_t kRunUnits = 64;
    const int32_t from = renderSteps;
    const QivRenderWordObject* w = renderWord;
    const int32_t n = w->text.Length();
    const char16_t* text = w->text.Data();
    auto drawStyle = [&](int32_t i) {
        const uint8_t style = i < w->styles.Size() ? w->styles.Data()[i] : 0;
        return text[i] == u' ' ? CanvasFontStyle(0, -1) : CanvasFontStyle(style, w->link);
    };
    const uint8_t style = drawStyle(from);
    glyphCanvas.SetFontStyle(style);
    int xs[kRunUnits];
    int32_t end = from;
    bool stopped = false;
    for (; end < n && end - from < kRunUnits && drawStyle(end) == style; end++) {
        if (budget.Reached()) {
            stopped = true;
            break;
        }
        const int64_t step = std::max<int64_t>(1, int64_t(AdvanceInCanvasStyle(glyphCanvas, text[end])) + letterSpacing);
        if (rightToLeft) {
            renderDrawX -= step;
            xs[end - from] = SaturateInt32(renderDrawX);
        } else {
            xs[end - from] = SaturateInt32(renderDrawX);
            renderDrawX += step;
        }
    }
    // Only the word's box is read back: nothing is drawn outside it.
    glyphCanvas.TextOutEach(xs, 2 * renderFactor, {0, 0, renderGlyphWidth, renderRows}, text + from, end - from);
    SetCanvasFontStyle(glyphCanvas, 0, -1);
    renderSteps = end;
    return !stopped;
}

void QivRenderParag::GreyGlyphRows(Deadline& budget) {
    for (; renderSteps < renderRows; renderSteps++) {
        if (budget.Reached()) return;
        uint8_t* row = glyphMatrix->Row(renderSteps);
        Rgb32ToGray(row, row, renderGlyphWidth);
    }
    renderSteps = 0;
    renderState = subPixelMode > 0 ? kSizePhaseBuffers : kSizeBuffer;
}

void QivRenderParag::SizeGlyphBuffers() {
    QivRenderWordObject* w = renderWord;
    const int f = renderFactor;
    const bool phases = renderState == kSizePhaseBuffers;
    const uint32_t extra = phases ? ExtraPhaseBits(f, extraPhases) : 0;
    for (int k = 0; k < 4; k++) {
        const bool used = k == 0 || (extra & (1u << k));
        w->glyphs[k].Init(true, kQivByte, used ? renderOutputWidth : 0, used ? renderOutputRows : 0);
        // Copying and reducing without phases write every row whole; a phase's window can
        // leave a row without source rows, which stays clear.
        if (phases) w->glyphs[k].Zero();
    }
    renderSteps = 0;
    if (renderOutputRows == 0)
        FinishWord();
    else if (f == 1)
        renderState = phases ? kCopyPhaseRows : kCopyRows;
    else if (!phases)
        renderState = kReduceRows;
    else
        renderState = f == 2 ? kReducePhases2 : f == 3 ? kReducePhases3 : kReducePhases4;
}

void QivRenderParag::CopyGlyphRows(Deadline& budget) {
    QivMatrix& out = renderWord->glyphs[0];
    for (; renderSteps < renderOutputRows; renderSteps++) {
        if (budget.Reached()) return;
        std::memcpy(out.Row(renderSteps), glyphMatrix->Row(renderSteps), size_t(renderOutputWidth));
    }
    FinishWord();
}

void QivRenderParag::ReduceGlyphRows(Deadline& budget) {
    const int f = renderFactor;
    int32_t* acc = reinterpret_cast<int32_t*>(reductionRow.Data());
    QivMatrix& out = renderWord->glyphs[0];
    for (; renderSteps < renderOutputRows; renderSteps++) {
        if (budget.Reached()) return;
        std::memset(acc, 0, size_t(renderAccumSize));
        int counted = 0;
        for (int s = renderSteps * f; s < renderSteps * f + f && s < renderRows; s++, counted++)
            AddRowSums8(glyphMatrix->Row(s), acc, renderOutputWidth, f);
        if (counted > 0) DivideSums8(acc, out.Row(renderSteps), renderOutputWidth, counted, f);
    }
    FinishWord();
}

// Output row q of phase k averages the supersampled rows [q f - o + k, q f + f + o + k) that
// exist (o the smoothing rows); each further phase slides the window down by one row.
void QivRenderParag::ReduceGlyphPhases(Deadline& budget) {
    const int f = renderFactor;
    const uint32_t extra = ExtraPhaseBits(f, extraPhases);
    const int lastPhase = extra & 0x8 ? 3 : extra & 0x4 ? 2 : extra & 0x2 ? 1 : 0;
    const int64_t o = std::max(0, smoothRows);
    int32_t* acc = reinterpret_cast<int32_t*>(reductionRow.Data());
    QivRenderWordObject* w = renderWord;
    auto exists = [&](int64_t s) { return s >= 0 && s < renderRows; };
    for (; renderSteps < renderOutputRows; renderSteps++) {
        if (budget.Reached()) return;
        const int64_t from = int64_t(renderSteps) * f - o;
        const int64_t to = int64_t(renderSteps) * f + f + o;
        std::memset(acc, 0, size_t(renderAccumSize));
        int counted = 0;
        for (int64_t s = std::max<int64_t>(from, 0); s < std::min<int64_t>(to, renderRows); s++, counted++)
            AddRowSums8(glyphMatrix->Row(int(s)), acc, renderOutputWidth, f);
        if (counted > 0) DivideSums8(acc, w->glyphs[0].Row(renderSteps), renderOutputWidth, counted, f);
        for (int k = 1; k <= lastPhase; k++) {
            if (exists(from + k - 1)) {
                SubRowSums8(glyphMatrix->Row(int(from + k - 1)), acc, renderOutputWidth, f);
                counted--;
            }
            if (exists(to + k - 1)) {
                AddRowSums8(glyphMatrix->Row(int(to + k - 1)), acc, renderOutputWidth, f);
                counted++;
            }
            if ((extra & (1u << k)) && counted > 0)
                DivideSums8(acc, w->glyphs[k].Row(renderSteps), renderOutputWidth, counted, f);
        }
    }
    for (int k = 1; k < 4; k++)
        if (extra & (1u << k)) w->phaseValid[k] = 1;
    FinishWord();
}

// The word stays current, so that the next choice goes on along its line.
void QivRenderParag::FinishWord() {
    renderWord->phaseValid[0] = 1;
    renderWord->SetRendered();
    renderSteps = 0;
    renderState = kStart;
}
