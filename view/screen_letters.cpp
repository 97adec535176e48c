// The speed in letters: how many letters the screen shows (pictures by their visible area),
// and from that the step period at variable speed.

#include "view/reading_view.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/timer.h"
#include "platform/gfx/canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Steps longer than this (about 36 years) are not told apart: the loop adds two periods to a
// counter value, which must not overflow.
constexpr int64_t kMaxStepPeriod = int64_t(1) << 60;

int64_t HeldPeriod(long double period) {
    if (!(period >= 1))
        return 1;
    if (period >= (long double)kMaxStepPeriod)
        return kMaxStepPeriod;
    return int64_t(period);
}

// Where the letter count's walk starts: the first line of the earliest laid-out paragraph whose
// last line still reaches into the view.
QivRenderLineObject* FirstLineReachingTheView(const QivRenderParag& e) {
    auto reaches = [](const QivRenderParagObject* p) {
        return p->lastLine && p->lastLine->ContentBottomY() > 0;
    };
    if (e.firstScreenLine) {
        QivRenderParagObject* p = e.firstScreenLine->line->owner;
        while (p->previous && reaches(p->previous))
            p = p->previous;
        return p->firstLine;
    }
    for (QivRenderParagObject* p = e.firstParag; p; p = p->next)
        if (reaches(p))
            return p->firstLine;
    return nullptr;
}

}  // namespace

int32_t ReadingView::LetterWidth() const {
    if (engine_.canvas == nullptr)
        return 1;
    return std::max(engine_.canvas->TextExtent(u"A").cx, 1);
}

int64_t ReadingView::LettersAcrossHalf() const {
    return std::max<int64_t>((engine_.viewWidth / LetterWidth()) >> 1, 1);
}

int32_t ReadingView::CountScreenLetters(int32_t* covered) {
    const int64_t H = engine_.viewHeight;
    int64_t letters = 0, top = H, bottom = 0;
    double area = 0;
    if (engine_.firstScreenLine) {
        top = engine_.firstScreenLine->line->y;
        bottom = engine_.lastScreenLine->line->Bottom();
        for (const QivRenderScreenLine* s = engine_.firstScreenLine; s; s = s->next) {
            for (const QivRenderWordObject* w = s->line->firstWord; w; w = w->next)
                letters += w->text.Length();
            letters += 2;
        }
    }
    for (QivRenderLineObject* l = FirstLineReachingTheView(engine_); l && l->y < H; l = NextLineInText(l)) {
        const int64_t from = std::max<int64_t>(l->ContentTopY(), 0);
        const int64_t to = std::min<int64_t>(l->ContentBottomY(), H);
        if (l->ContentTopY() >= H || l->ContentBottomY() < 0)
            continue;
        top = std::min(top, from);
        bottom = std::max(bottom, to);
        // Only the visible part of a picture counts: a picture above the view adds nothing.
        if (l->pictureWidth > 0 && l->pictureHeight > 0 && to > from)
            area += double(to - from) * l->pictureWidth;
    }
    if (area > 0) {
        const int32_t speed = options_.CharsPerSecImage;
        if (speed >= 0 && speed <= 100)
            area *= imageSpeedTable[size_t(speed)];
        letters = int64_t(std::trunc(std::min(double(letters) + area * lettersPerPixel, double(INT32_MAX))));
    }
    if (covered)
        *covered = top < bottom ? int32_t(std::min<int64_t>(bottom - top, INT32_MAX)) : 0;
    return int32_t(std::clamp<int64_t>(letters, 0, INT32_MAX));
}

// One pixel row a step, so that the screen's letters pass in letters / CPS seconds.
void ReadingView::UpdateStepPeriod() {
    int32_t covered = 0;
    int64_t letters = CountScreenLetters(&covered);
    if (letters <= 0 || covered <= 0)
        letters = LettersAcrossHalf();
    const int64_t cps = options_.CharsPerSec;
    letters = std::max(letters, std::max<int64_t>(cps >> 1, 1));
    // At least one row: a zero letter height with nothing on the screen divided by zero.
    int64_t rows = std::max<int64_t>({covered, letterHeight, 1});
    if (cps > 0)
        rows *= cps;
    CalibrateTimer();
    stepPeriod = HeldPeriod((long double)CounterFrequency * (long double)letters / (long double)rows);
}

void ReadingView::SetSpeedFromSettings() {
    CalibrateTimer();
    const int64_t F = std::max<int64_t>(CounterFrequency, 1);
    if (options_.ConstantSpeed)
        stepPeriod = std::max<int64_t>(F / std::max(options_.LinesPerSec, 1), 1);
    else
        UpdateStepPeriod();
    superscrollThreshold = std::max<int64_t>(F / std::max(options_.MaxScrollSpeed, 1), 1);
    // A speed measured before scrolling started no longer describes the reader.
    if (options_.Scrolling)
        navigation_.measuredSpeedValid = false;
}
