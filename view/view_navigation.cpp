// A move still being shown ends first, so every command measures from where the text stands.

#include "view/view_navigation.h"

#include "book/go_to_position.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "common/containers/container.h"
#include "view/frame_loop.h"
#include "view/page_time.h"
#include "view/percent_form.h"
#include "view/reading_view_host.h"
#include "view/screen_letters.h"
#include "view/scroll_surface.h"
#include "view/text_shift.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

// The engine places lines from the view's top edge: the text area has no top margin.
constexpr int64_t kTopMargin = 0;

constexpr double kPageSeconds = 0.5;
constexpr double kLineSeconds = 0.125;
constexpr long double kPageTimeStep = 3;  // seconds a line command adds to the page's time
constexpr int64_t kMaxPageNumber = 9999;
constexpr int32_t kMaxMeasuredSpeed = 500;

// The given line itself counts, so a caller that wants a neighbour passes the neighbour; null
// gives null.
QivRenderLineObject* PreviousNonEmpty(QivRenderLineObject* line) {
    while (line && !line->HasContent())
        line = PreviousLineInText(line);
    return line;
}

QivRenderLineObject* NextNonEmpty(QivRenderLineObject* line) {
    while (line && !line->HasContent())
        line = NextLineInText(line);
    return line;
}

}  // namespace

// Stores references only, so each object passed in must outlive the navigation.
ViewNavigation::ViewNavigation(NavigationDisplay& display, ViewWindowHost& window, QivRenderParag& engine,
                               QivOptions& options, const TQivScroll& surface, PageTime& pageTime,
                               const ScreenLetters& letters, const FrameLoopCalls& loop)
    : display_(display), window_(window), engine_(engine), options_(options), surface_(surface), pageTime_(pageTime),
      letters_(letters), loop_(loop) {}

ViewNavigation::~ViewNavigation() = default;

// The lines a page or line move is measured from: the first and last screen lines (null
// without screen lines), the non-empty line above (P) and below (N) them.
struct ViewNavigation::LinesAround {
    QivRenderLineObject* first = nullptr;
    QivRenderLineObject* last = nullptr;
    QivRenderLineObject* previous = nullptr;
    QivRenderLineObject* next = nullptr;
    // When false, first and last are null, and previous and next are judged from the ends of the
    // laid-out text; test it before using first or last.
    bool screen = false;
};

ViewNavigation::LinesAround ViewNavigation::Around() const {
    LinesAround a;
    const int64_t H = engine_.PageHeight();
    if (engine_.firstScreenLine && engine_.lastScreenLine) {
        a.screen = true;
        a.first = engine_.firstScreenLine->line;
        a.last = engine_.lastScreenLine->line;
        a.previous = PreviousNonEmpty(PreviousLineInText(a.first));
        a.next = NextNonEmpty(NextLineInText(a.last));
        return a;
    }
    if (!engine_.firstParag)
        return a;
    // Without screen lines the text lies wholly above or below the view (or a line is taller
    // than the view).
    QivRenderLineObject* p = PreviousNonEmpty(engine_.lastParag->lastLine);
    // A line taller than the view can be both previous and next, as with its top at -20 and its
    // bottom at 820 in a view of 800; the page and line commands then return 0.
    if (p && p->ContentTopY() <= kTopMargin)
        a.previous = p;
    QivRenderLineObject* n = NextNonEmpty(engine_.firstParag->firstLine);
    if (n && n->ContentBottomY() >= H - kTopMargin)
        a.next = n;
    return a;
}

int64_t ViewNavigation::BookEnd() const {
    return engine_.textStream ? std::max<int64_t>(engine_.textStream->Size(), 0) : 0;
}

// Without a current line the view stands at the end unless its anchor line lies below its top
// edge, as "Move to Percent" reads it.
GaugeHintPlace ViewNavigation::HintPlace() const {
    GaugeHintPlace place;
    place.first = BookStart();
    place.end = BookEnd();
    place.pages = options_.PageCount;
    place.hasCurrentLine = engine_.firstScreenLine != nullptr;
    if (place.hasCurrentLine)
        place.top = GetTopPosition();
    else
        place.anchorBelowTop = !(engine_.firstParag && engine_.firstParag->firstLine && engine_.firstParag->firstLine->y < 1);
    return place;
}

int64_t ViewNavigation::GetTopPosition() const {
    const int64_t b = BookStart(), e = BookEnd();
    const QivRenderScreenLine* top = engine_.firstScreenLine;
    // Without a top line the anchor decides: text that starts above the view reads as the last
    // position, other cases as the book's start.
    if (!top || !top->line) {
        const QivRenderParagObject* p = engine_.firstParag;
        return p && p->firstLine && p->firstLine->y < 0 ? e - 1 : b;
    }
    const uint64_t position = top->line->start;
    if (position != kPositionUnset && QivIsPatchPosition(int64_t(position))) {
        const QivParagInfoObject* entry = engine_.paragraphs.Entry(QivPatchParagraph(int64_t(position)));
        return entry ? int64_t(entry->position) : 0;
    }
    return int64_t(position);
}

int64_t ViewNavigation::PushUndoPosition(bool reset) {
    if (!engine_.firstScreenLine)
        return -1;
    // Walks back from the top screen line to a line whose first word has a set position, so the
    // recorded place may lie before the top line. If there is none, nothing is recorded.
    for (QivRenderLineObject* line = engine_.firstScreenLine->line; line; line = PreviousLineInText(line))
        if (line->firstWord && line->firstWord->start != kPositionUnset) {
            const int64_t position = int64_t(line->firstWord->start);
            undoPositions.Add(reset, position);
            return position;
        }
    return -1;
}

// In wave mode a smooth page move must end with the wave row where a page's worth of steps
// would have left it: a trial move there and back measures it.
int64_t ViewNavigation::WaveCorrection(int64_t d) {
    if (engine_.readingMode != QivRenderParag::kWaveMode || d == 0 || options_.GetTextMovement() != 0)
        return d;
    QivRenderLineObject* line = engine_.lastParag ? engine_.lastParag->lastLine : nullptr;
    if (!line)
        return d;
    // The catch-up value is replaced for the trial only, and hidden lines are kept (false) because
    // the same line is needed for the way back.
    const uint8_t catchUp = engine_.waveCatchUp;
    engine_.waveCatchUp = 1;
    const int64_t before = engine_.waveOffset;
    engine_.MoveLineTo(line, SaturateInt32(int64_t(line->y) + d), false);
    int64_t e = int64_t(engine_.waveOffset) - before;
    engine_.MoveLineTo(line, SaturateInt32(int64_t(line->y) - d), false);
    engine_.waveCatchUp = catchUp;
    const int64_t H = engine_.viewHeight;
    // The difference is taken the shorter way round the view height: with H 800, an offset going
    // from 700 to 50 gives -650, which is below -400 and becomes 150.
    if (e > H / 2)
        e -= H;
    else if (e < -H / 2)
        e += H;
    return d + e;
}

int32_t ViewNavigation::PageDown(bool animated) {
    display_.FinishMove();
    PushUndoPosition(true);
    const LinesAround a = Around();
    int64_t d = 0;
    // The next line's top goes to the top edge: a top at 780 gives -780. With nothing below, the
    // last screen line's bottom goes there instead. Text wholly above the view stays where it is.
    if (a.next || !a.screen) {
        if (a.next && (a.screen || !a.previous))
            d = kTopMargin - a.next->ContentTopY();
    } else {
        d = kTopMargin - a.last->ContentBottomY();
    }
    d = WaveCorrection(d);
    // Measured before the move and the restart below, while the screen lines and the page's time
    // still belong to the page just read. The flag is set after an animated turn, so without an
    // earlier turn nothing is measured.
    if (pageTurnPending)
        MeasureReadingSpeed();
    // Without animation the text stays and only the distance is returned, but the history and the
    // measured speed have already been updated.
    if (animated) {
        display_.MoveText(SaturateInt32(d), kPageSeconds, true);
        pageTurnPending = true;
        pageTime_.Restart();
    }
    return SaturateInt32(d);
}

int32_t ViewNavigation::PageUp(bool animated) {
    display_.FinishMove();
    PushUndoPosition(true);
    const LinesAround a = Around();
    const int64_t H = engine_.PageHeight();
    int64_t d = 0;
    // The line above ends at the bottom edge: its bottom at -5 in a view of 800 gives 805. With
    // nothing above, the first line's top goes to that edge.
    if (a.previous && (a.screen || !a.next))
        d = H - a.previous->ContentBottomY();
    else if (a.screen && !a.previous)
        d = H - a.first->ContentTopY();
    d = WaveCorrection(d);
    if (animated)
        display_.MoveText(SaturateInt32(d), kPageSeconds, false);
    return SaturateInt32(d);
}

// In the page modes a line command while pages turn by themselves changes the page's time.
bool ViewNavigation::PageTimeInsteadOfLines() const {
    const uint8_t mode = engine_.readingMode;
    // The time must already be above 0; once LineUp has brought it to 0 or less, line commands
    // move the text again.
    return options_.Scrolling != 0 &&
           (engine_.bookPageLayout || mode == QivRenderParag::kPageMode || mode == QivRenderParag::kSpeechMode) &&
           pageTime_.displayTime > 0;
}

int32_t ViewNavigation::LineDown(bool animated) {
    display_.FinishMove();
    if (PageTimeInsteadOfLines()) {
        // The returned 0 keeps the text still in MoveLines too, where each step changes the time:
        // three lines down add 9 seconds.
        pageTime_.displayTime += kPageTimeStep;
        return 0;
    }
    const LinesAround a = Around();
    const int64_t H = engine_.PageHeight();
    QivRenderLineObject* second = a.first ? NextLineInText(a.first) : nullptr;
    int64_t d = 0;
    if (!a.screen && a.previous && !a.next)
        d = kTopMargin - a.previous->ContentBottomY();
    else if (a.screen && !a.previous && !a.next)
        d = second ? int64_t(a.first->y) - second->y : kTopMargin - a.last->ContentBottomY();
    else if (a.screen && a.previous)
        d = second ? kTopMargin - second->ContentTopY() : kTopMargin - a.last->ContentBottomY();
    else if (!a.previous && a.next)
        d = H - a.next->ContentBottomY();
    if (animated)
        display_.MoveText(SaturateInt32(d), kLineSeconds, false);
    return SaturateInt32(d);
}

int32_t ViewNavigation::LineUp(bool animated) {
    display_.FinishMove();
    if (PageTimeInsteadOfLines()) {
        pageTime_.displayTime -= kPageTimeStep;
        return 0;
    }
    // Comes before the lines are looked up: a handled message may change the layout, and line
    // pointers taken earlier could then be stale.
    loop_.processMessages(loop_.user);
    const LinesAround a = Around();
    const int64_t H = engine_.PageHeight();
    int64_t d = 0;
    // The line above comes down until its top meets the top edge: -30 gives 30. Text wholly below
    // the view matches neither branch and stays.
    if (a.previous && (a.screen || !a.next)) {
        d = kTopMargin - a.previous->ContentTopY();
    } else if (a.screen && !a.previous) {
        const int64_t lastTop = int64_t(a.first->y) + a.last->contentTop;
        if (!a.next) {
            QivRenderLineObject* second = NextLineInText(a.first);
            d = second ? int64_t(second->y) - a.first->y : H - lastTop;
        } else {
            // With more text below, the line above the last one is set on the bottom edge, so the
            // last one leaves the view.
            QivRenderLineObject* above = PreviousLineInText(a.last);
            d = above ? H - above->ContentBottomY() : H - lastTop;
        }
    }
    if (animated)
        display_.MoveText(SaturateInt32(d), kLineSeconds, false);
    return SaturateInt32(d);
}

// Several lines in one animated move: each line command is measured where the previous one
// left the text, then the text goes back and moves by the sum.
void ViewNavigation::MoveLines(int count, bool down) {
    display_.FinishMove();
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        loop_.processMessages(loop_.user);
        const int32_t d = down ? LineDown(false) : LineUp(false);
        MoveFirstLineBy(engine_, d);
        sum += d;
    }
    // Needed because MoveText moves the text itself: three lines of -30 sum to -90, the text goes
    // back by 90 and then moves once by -90. Without the way back it would end at -180.
    MoveFirstLineBy(engine_, -sum);
    display_.MoveText(SaturateInt32(sum), kLineSeconds, false);
}

void ViewNavigation::LinesDown(int count) {
    MoveLines(count, true);
}

void ViewNavigation::LinesUp(int count) {
    MoveLines(count, false);
}

void ViewNavigation::GoToStart() {
    display_.FinishMove();
    if (!engine_.firstParag)
        return;
    PushUndoPosition(true);
    const int32_t y = surface_.DrawingArea(engine_.viewWidth, engine_.viewHeight).Height() >> 2;
    // The second pass lays the text out with the wave values already zero; the first still ran
    // with the old ones.
    for (int pass = 0; pass < 2; ++pass) {
        engine_.GoToPosition(uint64_t(BookStart()), y);
        engine_.waveOffset = engine_.waveExtra = 0;
    }
    display_.InvalidateView();
}

void ViewNavigation::GoToEnd() {
    display_.FinishMove();
    if (!engine_.firstParag)
        return;
    PushUndoPosition(true);
    const uint64_t last = uint64_t(std::max<int64_t>(BookEnd() - 1, 0));
    // A trial layout at the top edge, from which the last line's bottom is read.
    engine_.GoToPosition(last, int32_t(kTopMargin));
    if (!engine_.lastParag || !engine_.lastParag->lastLine)
        return;
    const int64_t c = engine_.lastParag->lastLine->ContentBottomY();
    // Puts that bottom at three quarters of the drawing area: a height of 800 and c of 40 give y
    // 560, so the bottom lands on 600.
    const int32_t y = SaturateInt32(int64_t((3 * int64_t(surface_.DrawingArea(engine_.viewWidth, engine_.viewHeight).Height())) >> 2) - c);
    for (int pass = 0; pass < 2; ++pass) {
        engine_.GoToPosition(last, y);
        engine_.waveOffset = engine_.waveExtra = 0;
    }
    display_.InvalidateView();
}

void ViewNavigation::JumpTo(int64_t position, bool dropSelection) {
    display_.FinishMove();
    engine_.GoToPosition(uint64_t(position), 0);
    engine_.waveOffset = engine_.waveExtra = 0;
    if (engine_.firstParag && engine_.firstParag->firstLine) {
        if (dropSelection)
            engine_.rangeFirst = engine_.rangeLast = nullptr;
        QivRenderLineObject* line = engine_.firstParag->firstLine;
        // The row does not change; what the call adds is its last argument, which drops the lines
        // outside the view.
        engine_.MoveLineTo(line, line->y, true);
    }
    display_.InvalidateView();
}

// Bookmarks keep 64-bit positions: a place past 2 GiB is reached as it is.
void ViewNavigation::GoToBookmark(int64_t position) {
    JumpTo(position, false);
}

void ViewNavigation::Back1Click() {
    display_.FinishMove();
    // The current place is recorded first, so Back may return that very position; it is then
    // skipped. At 500 with 200 before it, 200 becomes the target.
    const int64_t current = PushUndoPosition(false);
    int64_t p = undoPositions.Back();
    if (p == current)
        p = undoPositions.Back();
    if (p == -1 || p == QivUndoPos::kNone)
        return;
    JumpTo(p, true);
}

void ViewNavigation::MoveToPercent() {
    display_.FinishMove();
    const int64_t b = BookStart(), e = BookEnd();
    if (!engine_.firstParag || b >= e)
        return;
    const int32_t mode = std::clamp(options_.PositionMode, 0, 2);
    const int64_t total = options_.PageCount, size = options_.PageSize;
    // These values remain when the text has not yet reached the view's top.
    std::string percent = "0.0000";
    int64_t page = 1;
    if (engine_.firstScreenLine) {
        const int64_t t = GetTopPosition();
        percent = PercentFieldText(t, b, e);
        page = CurrentPage(mode, total, size, t, b, e);
    } else if (engine_.firstParag->firstLine && engine_.firstParag->firstLine->y < 1) {
        percent = PercentFieldText(e, b, e);
        page = LastPage(mode, total, size, b, e);
    }
    // Keeps the shown page within what the form accepts back below.
    if (mode == kPositionByPageSize)
        page = std::min(page, kMaxPageNumber);
    TAA_Percent* shown = window_.PercentDialog();
    if (!shown)
        return;
    TAA_Percent& dialog = *shown;
    dialog.CheckMode(mode);
    dialog.TotalLength = e - b;
    dialog.Edit1->setText(QString::fromStdString(percent));
    dialog.EditTotal->setText(QString::number(total));
    dialog.EditSize->setText(QString::number(size));
    dialog.Edit3->setText(QString::number(page));
    // Up to here the history and the options are untouched, so a refused dialog leaves them as
    // they were.
    if (!window_.RunPercentDialog(dialog))
        return;
    PushUndoPosition(true);
    // The options are stored before the target is worked out, because the target uses the new
    // count and size. An entry below its limit keeps the old value.
    options_.PositionMode = dialog.CheckedMode();
    if (const int64_t n = PercentFormInteger(dialog.EditTotal); n > 0)
        options_.PageCount = int32_t(std::min<int64_t>(n, INT32_MAX));
    if (const int64_t n = PercentFormInteger(dialog.EditSize); n >= kMinPageSize)
        options_.PageSize = int32_t(std::min<int64_t>(n, INT32_MAX));
    const int64_t k = PercentFormInteger(dialog.Edit3);
    // Stays empty in page-size mode for a page outside 1 to 9999; the settings are then kept but
    // the text does not move. Page 3 with size 2000 gives 4000, or 2999 in a book of 3000.
    std::optional<int64_t> target;
    if (options_.PositionMode == kPositionByPageCount)
        target = PageCountTarget(k, options_.PageCount, b, e);
    else if (options_.PositionMode == kPositionByPageSize && k > 0 && k <= kMaxPageNumber)
        // A page past the end leads to the last position.
        target = b + std::clamp<int64_t>((k - 1) * std::max<int64_t>(options_.PageSize, 0), 0, e - b - 1);
    else if (options_.PositionMode == kPositionByPercent)
        target = PercentTarget(dialog.Percent, b, e);
    if (target)
        engine_.GoToPosition(uint64_t(*target), 0);
    display_.InvalidateView();
}

void ViewNavigation::MeasureReadingSpeed() {
    // Cleared first, so each early return leaves the older numbers marked as not valid.
    measuredSpeedValid = false;
    const long double s = pageTime_.Shown();
    if (!(s > 0) || !engine_.firstScreenLine)
        return;
    int64_t letters = letters_.CountScreenLetters(nullptr);
    if (letters <= 0)
        letters = letters_.LettersAcrossHalf();
    // Rounds to the nearest whole number: 800 rows in 30 seconds give 27, while 2000 seconds give
    // 0, which is discarded rather than raised to 1.
    const long double r = std::floor((long double)engine_.viewHeight / s + 0.5L);
    if (r < 1 || r > kMaxMeasuredSpeed)
        return;
    const long double l = std::floor((long double)letters / s + 0.5L);
    if (l < 1 || l > kMaxMeasuredSpeed)
        return;
    // Both speeds are written only after both have passed, so the pair comes from the same page.
    measuredRowsPerSecond = int32_t(r);
    measuredLettersPerSecond = int32_t(l);
    measuredSpeedValid = true;
}
