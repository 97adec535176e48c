// The speed in letters: how many letters the screen shows (pictures by their visible area).

#include "view/screen_letters.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "platform/gfx/canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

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

ScreenLetters::ScreenLetters(const QivRenderParag& engine, const QivOptions& options)
    : engine_(engine), options_(options) {
    // 10 at 0, 1 at 50, 0.1 at 100: how much a picture's area counts against letters.
    for (size_t i = 0; i < imageSpeedTable.size(); ++i)
        imageSpeedTable[i] = std::pow(10.0, (50.0 - double(i)) / 50.0);
}

int32_t ScreenLetters::LetterWidth() const {
    if (engine_.canvas == nullptr)
        return 1;
    return std::max(engine_.canvas->TextExtent(u"A").cx, 1);
}

int64_t ScreenLetters::LettersAcrossHalf() const {
    return std::max<int64_t>((engine_.viewWidth / LetterWidth()) >> 1, 1);
}

int32_t ScreenLetters::CountScreenLetters(int32_t* covered) const {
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
