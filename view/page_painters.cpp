// The three page painters and the surface's paint handlers. The scroll and wave painters
// compose each pixel row in the row buffer and copy it into the target's scan line once; the
// book painter composes the page in the page bitmap. Every write is clipped to the buffer or
// bitmap it goes into.

#include "view/page_painters.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "view/line_picture.h"
#include "view/pixel_rows.h"
#include "view/reading_view_host.h"
#include "view/scroll_surface.h"
#include "view/side_bars.h"
#include "view/word_glyphs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kEndMark[] = u"THE END";

// Lines without words are passed over. The result is null once the text has no later word, and a
// null line is allowed, which NextWordInText relies on at the last line.
QivRenderWordObject* FirstWordFrom(QivRenderLineObject* line) {
    for (; line; line = NextLineInText(line))
        if (line->firstWord)
            return line->firstWord;
    return nullptr;
}

QivRenderWordObject* NextWordInText(const QivRenderWordObject* word) {
    return word->next ? word->next : FirstWordFrom(NextLineInText(word->owner));
}

// The band is half open: a line from 20 to 40 covers rows 20 to 39, so a line starting at 40 does
// not share a row with it.
bool BandCovers(const QivRenderLineObject* line, int64_t row) {
    return line->ContentTopY() <= row && row < line->ContentBottomY();
}

bool IsPictureLine(const QivRenderLineObject* line) {
    return line->pictureWidth > 0 && line->pictureHeight > 0;
}

// The first line that shows at row 0 or below.
QivRenderLineObject* FirstVisibleLine(const QivRenderParag& e) {
    // Without a screen line the search goes by paragraphs: the first one whose last line ends
    // below row 0 is taken from its first line. That line may still lie above the view, so callers
    // test each line's band themselves.
    if (!e.firstScreenLine) {
        for (QivRenderParagObject* p = e.firstParag; p; p = p->next)
            if (p->lastLine && p->lastLine->ContentBottomY() > 0)
                return p->firstLine;
        return nullptr;
    }
    // Bands of neighbouring lines can overlap, so the walk goes back from the first screen line
    // for as long as the line before it still reaches below row 0.
    QivRenderLineObject* line = e.firstScreenLine->line;
    for (QivRenderLineObject* before = PreviousLineInText(line); before && before->ContentBottomY() > 0;
         before = PreviousLineInText(before))
        line = before;
    return line;
}

// Copies n pixels (clipped to the target's width and rows) of a row into the target at (x, d).
void CopyRowTo(platform::Bitmap& target, const uint8_t* row, int n, int x, int d) {
    if (d < 0 || d >= target.Height())
        return;
    // Pixels are three bytes, and a negative x skips the start of the source. With x = -5, n = 100
    // and a target 80 wide, from is 0 and to is 80, so 80 pixels are copied beginning at source
    // pixel 5.
    const int from = std::max(x, 0);
    const int to = std::min(x + n, target.Width());
    if (from >= to)
        return;
    std::memcpy(target.ScanLine(d) + 3 * from, row + 3 * (from - x), size_t(3 * (to - from)));
}

void ForwardPaint(void* painters, TQivScroll* sender) {
    static_cast<PagePainters*>(painters)->PaintSurface(sender);
}

}  // namespace

PagePainters::PagePainters(ViewWindowHost& window, ViewChromeHost& chrome, QivRenderParag& engine,
                           QivOptions& options, TQivScroll& surface, ScrollStepper& stepper, WordGlyphs& glyphs,
                           SideBars& bars)
    : window_(window),
      chrome_(&chrome),
      engine_(engine),
      options_(options),
      surface_(surface),
      stepper_(stepper),
      glyphs_(glyphs),
      bars_(bars) {
    // The closure holds a bare pointer to this object. The destructor clears it, since the surface
    // may outlive the painters and would otherwise call into a destroyed object.
    surface_.OnPaint = {&ForwardPaint, this};
    BuildColorCorrection(options_.Brightness, options_.Contrast, colorTable, options_.Gamma);
}

PagePainters::~PagePainters() {
    surface_.OnPaint = {};
}

void PagePainters::InvalidateView() {
    viewInvalidated = true;
    surface_.update();
}

// ---- the surface's paint handlers ------------------------------------------------------------

// The ring offset belongs to the off-screen surfaces of "Direct X - Fast": the window and the
// teleprompter get the page at its place.
void PagePainters::PaintPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int height) {
    // PaintScrollPage adds the stepper's offset to every destination row, so it is set to 0 for
    // this paint and put back afterwards. An early return added between the two would leave the
    // stepper with a lost offset.
    const int32_t ring = stepper_.superScrollOffset;
    stepper_.superScrollOffset = 0;
    if (engine_.bookPageLayout)
        PaintBookPage(onSecondMonitor, target);
    else if (engine_.readingMode == QivRenderParag::kWaveMode)
        PaintWavePage(onSecondMonitor, target, clip, 0, 0);
    else
        PaintScrollPage(onSecondMonitor, target, clip, 0, 0, height, 0, true);
    stepper_.superScrollOffset = ring;
}

void PagePainters::PaintSurface(TQivScroll* sender) {
    // The flag is cleared and the menu updated before the test for suspension, so a paint that
    // arrives while painting is suspended still counts as having answered InvalidateView.
    viewInvalidated = false;
    window_.UpdateMenuItems();
    if (paintingSuspended)
        return;
    stepper_.InvalidateSurfaces();
    PaintPage(false, sender->Pixels(), sender->ClipRect(), engine_.viewHeight);
    bars_.PaintInFull(sender->Pixels(), true);
}

void PagePainters::PaintMoveFrame(platform::Bitmap& frame) {
    PaintPage(false, frame, surface_.ClipRect(), engine_.viewHeight);
    if (surface_.progressBarWidth > 0)
        bars_.PaintPageTimeBar(frame, true);
}

// The main form paints only while the tool bar is shown or hidden: the surface is then moved
// and must not show a stale page for that time.
void PagePainters::FormPaint() {
    // This handler works while the flag is false; in the normal state, true, it leaves the
    // painting to PaintSurface.
    if (formPaintAllowed)
        return;
    stepper_.InvalidateSurfaces();
    const platform::Rect whole{0, 0, surface_.Pixels().Width(), surface_.Pixels().Height()};
    PaintPage(false, surface_.Pixels(), whole, engine_.viewHeight);
    surface_.Flush(whole);
}

void PagePainters::PaintTelePrompter(platform::Bitmap& target, int width, int height) {
    if (paintingSuspended)
        return;
    // The whole target is first filled with the page colour, because the page covers just
    // viewWidth by viewHeight and the target may be larger. The brush is put back, and the canvas
    // released, before the page painters write to the scan lines directly.
    platform::Canvas& canvas = target.GetCanvas();
    const platform::Brush brush = canvas.GetBrush();
    canvas.SetBrush({surface_.SurfaceCanvas().GetBrush().color, platform::BrushStyle::Solid});
    canvas.FillRect({0, 0, width, height});
    canvas.SetBrush(brush);
    canvas.Release();
    PaintPage(true, target, {0, 0, width, height}, engine_.viewHeight);
    bars_.PaintInFull(target, false);
}

// ---- row steps -------------------------------------------------------------------------------

bool PagePainters::HasScrollBackground() const {
    // Callers take a true result as leave to wrap an index by the background's height and read its
    // scan lines, so an empty bitmap has to count as no background even when a skin is named.
    return !options_.ScrollSkin.IsEmpty() && scrollBackground.Height() >= 1 && scrollBackground.Width() >= 1;
}

// View row i shows background row backgroundOffset + i. For the picture to move down with the text
// by d, the row that was at 0 must appear at d, hence the subtraction; the wrap keeps the offset a
// usable row index.
void PagePainters::ShiftBackground(int32_t d) {
    if (scrollBackground.Height() >= 1)
        backgroundOffset = WrapIndex(int64_t(backgroundOffset) - d, scrollBackground.Height());
}

// The wave's background follows the rows the wave passed: when the move wrapped, by what the
// wave's place and the room below it say.
void PagePainters::ShiftWaveBackground(int32_t w0, int32_t s0, int64_t d) {
    // w0 and s0 are passed in, but waveOffset and waveExtra are read as they stand at the call, so
    // it matters whether the engine has moved already. With P = 800, w0 = 20 and d = 50 the
    // difference is -30; if waveOffset is then 760 and waveExtra 10, by is 800 + 20 - 760 - 10 =
    // 50.
    const int64_t P = engine_.viewHeight;
    int64_t by = d;
    if (int64_t(w0) - d >= P)
        by = d + s0;
    else if (int64_t(w0) - d < 0)
        by = P + w0 - engine_.waveOffset - engine_.waveExtra;
    if (scrollBackground.Height() >= 1)
        backgroundOffset = WrapIndex(int64_t(backgroundOffset) - by, scrollBackground.Height());
}

// One buffer serves all painters. The pointer holds until a call with another width resizes the
// bitmap, and the old pixels remain when the width is the same, so each user must overwrite the
// row first and copy it out before asking for the next.
uint8_t* PagePainters::RowBuffer(int width) {
    width = std::max(width, 1);
    if (rowBuffer_.Width() != width || rowBuffer_.Height() != 1)
        rowBuffer_.SetSize(width, 1);
    return rowBuffer_.ScanLine(0);
}

void PagePainters::BackgroundRow(uint8_t* row, int width, int64_t v) {
    if (!HasScrollBackground()) {
        pixel_rows::Fill(row, 0, width, PageColor());
        return;
    }
    // v may be negative or past the picture's end; the wrap repeats the picture down the page. It
    // is not repeated sideways: columns to the right of it get the page colour.
    const uint8_t* source = scrollBackground.ScanLine(WrapIndex(v, scrollBackground.Height()));
    const int n = std::min(width, scrollBackground.Width());
    std::memcpy(row, source, size_t(3 * n));
    if (n < width)
        pixel_rows::Fill(row, n, width, PageColor());
    // Mode 1 corrects the skin background before words are drawn on it, so the text keeps its own
    // colours. Mode 2 is applied by the callers to the finished row.
    if (options_.ColorCorrection == 1)
        pixel_rows::Map(row, 0, width, colorTable.table);
}

void PagePainters::WordRow(uint8_t* row, int width, QivRenderWordObject* word, int phase, int r, int limit) {
    // Words are rendered on first use, so this has to come before the glyph is read.
    if (!word->rendered)
        glyphs_.DrawRenderWord(word);
    const QivMatrix& glyph = word->glyphs[phase];
    if (r < 0 || r >= glyph.rowCount || !glyph.rows)
        return;
    // The span is cut to the row and to limit, and the glyph is entered at the matching column. A
    // word at screenX -3 with 20 columns gives x0 = 0 and x1 = 17, read from glyph column 3 on.
    const int x0 = std::max(word->screenX, 0);
    const int x1 = std::min({word->screenX + glyph.columnCount, width, limit});
    if (x0 < x1)
        pixel_rows::Blend(engine_, row, x0, x1, glyph.Row(r) + (x0 - word->screenX), word->color);
}

// A picture that failed to decode (0 x 0) or has fewer rows shows the background there.
void PagePainters::PictureRow(uint8_t* row, int width, QivRenderWordObject* word, int r, int centreWidth) {
    QivRenderLineObject* line = word->owner;
    if (!PictureOf(line))
        glyphs_.DrawRenderWord(word);
    // The picture is looked up again because drawing the word may have just created it; it can
    // still be missing afterwards.
    const LinePicture* picture = PictureOf(line);
    if (!picture || !IsPictureLine(line) || r < 0 || r >= picture->bitmap.Height())
        return;
    const int pw = picture->bitmap.Width();
    // A narrower picture is centred: 200 pixels in a width of 500 start at 150. A wider one starts
    // at 0 and is cut on the right. centreWidth is separate from width so that a book column cut
    // by the page edge still centres by its full width.
    const int x = pw < centreWidth ? (centreWidth - pw) >> 1 : 0;
    const int n = std::min(pw, width - x);
    if (n > 0)
        std::memcpy(row + 3 * x, picture->bitmap.ScanLine(r), size_t(3 * n));
}

void PagePainters::LineRow(uint8_t* row, int width, QivRenderLineObject* line, int phase, int r) {
    for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
        if (w->IsPicture())
            PictureRow(row, width, w, r, width);
        else
            WordRow(row, width, w, phase, r, width);
    }
}

// The colours come from the surface's canvas whatever the target is, so the teleprompter and the
// frames match the window.
platform::Color PagePainters::PageColor() {
    return surface_.SurfaceCanvas().GetBrush().color;
}

platform::Color PagePainters::TextColor() {
    return surface_.SurfaceCanvas().GetFont().color;
}

// Must run before the first BackgroundRow of a page: it renews a scroll background whose skin
// changed or whose width no longer fits the view, and the table that the row steps map through.
void PagePainters::PrepareScrollPainting() {
    if (!options_.ScrollSkin.IsEmpty() && (scrollSkinChanged || scrollBackground.Width() != engine_.viewWidth))
        chrome_->BuildScrollSkinBackground();
    if (options_.ColorCorrection != 0)
        BuildColorCorrection(options_.Brightness, options_.Contrast, colorTable, options_.Gamma);
}

// ---- the scroll painter ----------------------------------------------------------------------

// The selection's span on row i, painted into the row. The cursor only moves forward.
void PagePainters::SelectionRow(uint8_t* row, int width, QivRenderWordObject*& cursor, int64_t i, int64_t v) {
    // The cursor is kept by the caller between rows, so rows must be asked for from top to bottom.
    // Once the last selected word has ended above the row the cursor becomes null, and the
    // remaining rows return early.
    while (cursor && cursor->owner->ContentBottomY() <= i) {
        if (cursor == engine_.rangeLast) {
            cursor = nullptr;
            return;
        }
        cursor = NextWordInText(cursor);
    }
    const int f = std::max(engine_.factor, 1);
    // The span starts out empty, with lo above hi, and grows to the outermost edges of the
    // selected words on this row, so the gaps between words are painted too. Positions are divided
    // by factor: with factor 4, x = 400 and width = 100 give 100 to 125.
    int lo = width, hi = 0;
    for (QivRenderWordObject* w = cursor; w && w->owner->y <= i; w = NextWordInText(w)) {
        if (BandCovers(w->owner, i)) {
            lo = std::min(lo, w->x / f);
            hi = std::max(hi, (w->x + w->width) / f);
        }
        if (w == engine_.rangeLast)
            break;
    }
    lo = std::max(lo, 0);
    hi = std::min(hi, width);
    if (lo >= hi)
        return;
    const platform::Color color =
        options_.ScrollProportional ? options_.PropBackColorSelected : options_.FixBackColorSelected;
    if (!HasScrollBackground()) {
        pixel_rows::Fill(row, lo, hi, color);
        return;
    }
    // The row may already hold corrected background from BackgroundRow. The picture's own pixels
    // are fetched again so that the selection colour is mixed with them first and the correction
    // follows the mix.
    const uint8_t* source = scrollBackground.ScanLine(WrapIndex(v, scrollBackground.Height()));
    const int n = std::min(hi, scrollBackground.Width()) - lo;
    if (n > 0)
        std::memcpy(row + 3 * lo, source + 3 * lo, size_t(3 * n));
    pixel_rows::MixHalf(row, lo, hi, color);
    if (options_.ColorCorrection == 1)
        pixel_rows::Map(row, lo, hi, colorTable.table);
}

bool PagePainters::CropHides(const QivRenderLineObject* line, bool cropAllowed) const {
    // Hides text lines cut by the view's top or bottom edge, but just where the text stands still.
    // In a view of 600 rows a line from 590 to 615 is left out; a picture line is shown in part.
    const bool stillText = !options_.Scrolling || engine_.readingMode == QivRenderParag::kPageMode ||
                           engine_.readingMode == QivRenderParag::kSpeechMode;
    return cropAllowed && textCrop && stillText && !IsPictureLine(line) &&
           (line->ContentTopY() < 0 || line->ContentBottomY() > engine_.viewHeight);
}

void PagePainters::PaintScrollPage(bool onSecondMonitor, platform::Bitmap& target, const platform::Rect& clip, int x,
                                  int y, int wrapHeight, int phase, bool cropAllowed) {
    PrepareScrollPainting();
    // The phase indexes each word's glyphs, so it is held to 0 to 3.
    phase = std::clamp(phase, 0, 3);
    const int W = std::max(engine_.viewWidth, 1);
    const bool endOfText = engine_.lastParag && engine_.lastParag->last;
    QivRenderWordObject* selection = engine_.rangeLast ? engine_.rangeFirst : nullptr;
    QivRenderLineObject* cursor = FirstVisibleLine(engine_);
    for (int i = clip.top; i < clip.bottom && i < engine_.viewHeight; ++i) {
        uint8_t* row = RowBuffer(W);
        const int64_t v = int64_t(backgroundOffset) + i;
        BackgroundRow(row, W, v);
        SelectionRow(row, W, selection, i, v);
        // Lines are drawn in text order, and the walk goes on to the first line whose y is below
        // the row, because more than one band can cover the same row.
        for (QivRenderLineObject* line = cursor; line && line->y <= i; line = NextLineInText(line))
            if (BandCovers(line, i) && !CropHides(line, cropAllowed))
                LineRow(row, W, line, phase, int(i - line->ContentTopY()));
        // The cursor leaves a line once the following line has ended above this row as well, and
        // stays on the last line of the text.
        while (cursor && NextLineInText(cursor) && NextLineInText(cursor)->ContentBottomY() < i)
            cursor = NextLineInText(cursor);
        if (options_.ColorCorrection == 2)
            pixel_rows::Map(row, 0, W, colorTable.table);
        // Rows from y to wrapHeight form a ring. With y = 10, wrapHeight = 810 and offset 300, row
        // 600 gives 910 and wraps to 110. One subtraction is made, so row plus offset must stay
        // below twice the ring's height.
        int d = i + y + stepper_.superScrollOffset;
        if (d >= wrapHeight)
            d -= wrapHeight - y;
        CopyRowTo(target, row, W, x, d);
    }
    if (endOfText && stepper_.superScrollOffset < 2 && !onSecondMonitor)
        PaintEndMark(target, clip, x, y, wrapHeight);
}

// "THE END" half a page below the last line, in the text colour over the rows.
void PagePainters::PaintEndMark(platform::Bitmap& target, const platform::Rect& clip, int x, int y, int wrapHeight) {
    const QivRenderLineObject* last = engine_.lastParag->lastLine;
    if (!last)
        return;
    platform::Canvas& canvas = target.GetCanvas();
    // Font and brush are restored at the end because the canvas belongs to the target. If it is
    // the canvas PageColor and TextColor read, a changed brush or font would alter the following
    // pages.
    const platform::Font font = canvas.GetFont();
    const platform::Brush brush = canvas.GetBrush();
    canvas.SetFontHeight(-64);
    const platform::Size size = canvas.TextExtent(kEndMark);
    // c is the middle of the mark: a last line at y 100 with height 30 in a view of 800 rows gives
    // 530. The sums are 64-bit, and the top is saturated before it goes to the canvas.
    const int64_t c = int64_t(last->y) + last->height + (engine_.viewHeight >> 1);
    const int64_t top = c - (size.cy >> 1), bottom = c + (size.cy >> 1);
    // Three cases count as showing: the mark's top lies in the clip, its bottom does, or it
    // reaches across the whole clip.
    const bool shows = (top >= clip.top && top < clip.bottom) || (bottom >= clip.top && bottom < clip.bottom) ||
                       (top < clip.top && bottom >= clip.bottom);
    if (shows) {
        canvas.SetFontColor(TextColor());
        canvas.SetBrushStyle(platform::BrushStyle::Clear);
        // Only the rows painted now: a strip painted over a page that has the mark already
        // would otherwise draw its smoothed edges twice.
        const int W = std::max(engine_.viewWidth, 1);
        const platform::Rect rows{x, y + std::max(clip.top, 0), x + W, std::min(y + clip.bottom, wrapHeight)};
        canvas.TextOutClipped((W >> 1) - (size.cx >> 1) + x, SaturateInt32(top + y), rows, kEndMark);
    }
    canvas.SetFont(font);
    canvas.SetBrush(brush);
    canvas.Release();
}

// ---- the wave painter ------------------------------------------------------------------------

// Draws the lines of the wave entries from the cursor to stop at row i; the cursor moves past
// entries that ended above the row. False when no entry is left.
bool PagePainters::WaveEntriesRow(uint8_t* row, int width, QivRenderScreenLineWave*& cursor,
                                 const QivRenderScreenLineWave* stop, int64_t i) {
    constexpr int32_t kNotPlaced = 0x7FFFFFFF;
    // Entries without a place are stepped over. The sum is made in 64 bits so that a large y
    // cannot overflow.
    while (cursor != stop && (cursor->y == kNotPlaced || int64_t(cursor->y) + cursor->line->contentBottom <= i))
        cursor = cursor->next;
    if (cursor == stop)
        return false;
    for (const QivRenderScreenLineWave* e = cursor; e != stop; e = e->next) {
        if (e->y == kNotPlaced)
            continue;
        const int64_t bandTop = int64_t(e->y) + e->line->contentTop;
        // Ending the search here relies on placed entries being ordered from top to bottom.
        if (bandTop > i)
            break;
        if (i < int64_t(e->y) + e->line->contentBottom)
            LineRow(row, width, e->line, 0, int(i - bandTop));
    }
    // True also when the row falls in a gap between lines; it says that entries remain, not that
    // something was drawn.
    return true;
}

// Background rows past the last line: the table is applied for both correction modes.
void PagePainters::WaveRows(platform::Bitmap& target, QivRenderScreenLineWave* first,
                           const QivRenderScreenLineWave* stop, int from, int to, int64_t shift, int x, int y) {
    const int W = std::max(engine_.viewWidth, 1);
    QivRenderScreenLineWave* cursor = first;
    bool lines = cursor != stop;
    for (int i = from; i < to; ++i) {
        uint8_t* row = RowBuffer(W);
        BackgroundRow(row, W, int64_t(backgroundOffset) + i + shift);
        if (lines)
            lines = WaveEntriesRow(row, W, cursor, stop, i);
        if (lines ? options_.ColorCorrection == 2 : options_.ColorCorrection != 0)
            pixel_rows::Map(row, 0, W, colorTable.table);
        CopyRowTo(target, row, W, x, y + i);
    }
}

void PagePainters::PaintWavePage(bool, platform::Bitmap& target, const platform::Rect& clip, int x, int y) {
    PrepareScrollPainting();
    const int P = engine_.viewHeight;
    // Wp splits the page: rows above it take the entries from firstWaveInView on, rows from it
    // down take those from firstWave up to firstWaveInView. The clamp keeps both row ranges inside
    // the page.
    const int Wp = std::clamp(engine_.waveOffset, 0, std::max(P, 0));
    const int top = std::max(clip.top, 0);
    const int newEnd = std::min({clip.bottom, Wp, P});
    // The two shifts let the background run on from the bottom of the page to its top. With P =
    // 800, Wp = 300 and no waveBackgroundShift, rows 300 to 799 use offset + 0 to + 499, and rows
    // 0 to 299 go on with + 500 to + 799.
    WaveRows(target, engine_.firstWaveInView, nullptr, top, newEnd, int64_t(P) - Wp - waveBackgroundShift, x, y);
    const int oldEnd = std::min(clip.bottom, P);
    WaveRows(target, engine_.firstWave, engine_.firstWaveInView, std::max(top, newEnd), oldEnd, -int64_t(Wp), x, y);
    // The wave bar, wrapping around the page.
    const int W = std::max(engine_.viewWidth, 1);
    uint8_t* row = RowBuffer(W);
    pixel_rows::Fill(row, 0, W, TextColor());
    for (int k = 0; k < waveBarThickness && k < P; ++k) {
        // The bar ends just above row Wp and is drawn last, over the text. With Wp = 1, a
        // thickness of 2 and P = 800 its rows are -1, which becomes 799, and 0.
        int g = Wp - waveBarThickness + k;
        if (g < 0)
            g += P;
        else if (g >= P)
            g -= P;
        CopyRowTo(target, row, W, x, g + y);
    }
}

// ---- the book painter ------------------------------------------------------------------------

void PagePainters::BookSelection(platform::Bitmap& page, int W) {
    const QivRenderWordObject* S = engine_.rangeFirst;
    const QivRenderWordObject* E = engine_.rangeLast;
    // Both ends must have a screen line in a column; otherwise nothing is filled.
    if (!S || !E || !S->owner->screenLine || !E->owner->screenLine)
        return;
    const QivRenderScreenLine* sS = S->owner->screenLine;
    const QivRenderScreenLine* sE = E->owner->screenLine;
    if (!sS->column || !sE->column)
        return;
    const platform::Color color = options_.BookBackColorSelected;
    auto fill = [&](int l, int t, int r, int b) {
        l = std::max(l, 0);
        r = std::min(r, page.Width());
        for (int row = std::max(t, 0); row < std::min(b, page.Height()); ++row)
            if (l < r)
                pixel_rows::Fill(page.ScanLine(row), l, r, color);
    };
    const int f = std::max(engine_.factor, 1);
    const int x0 = std::max(S->x / f, 0), x1 = std::min((E->x + E->width) / f, W);
    const QivRenderLineObject* LS = S->owner;
    const QivRenderLineObject* LE = E->owner;
    // Screen lines keep their y inside their column.
    const int yS = sS->column->ScaledTopValue + sS->columnY, yE = sE->column->ScaledTopValue + sE->columnY;
    const int hS = LS->contentBottom - LS->contentTop, hE = LE->contentBottom - LE->contentTop;
    const QivSkinColumnObject* cS = sS->column;
    const QivSkinColumnObject* cE = sE->column;
    if (LS == LE) {
        fill(cS->ScaledLeftValue + x0, yS, cS->ScaledLeftValue + x1, yS + hS);
        return;
    }
    const QivRenderLineObject* afterS = NextLineInText(LS);
    const QivRenderLineObject* beforeE = PreviousLineInText(LE);
    const int gS = afterS ? std::min<int64_t>(hS, afterS->ContentTopY() - LS->ContentTopY()) : hS;
    const int gE = beforeE ? std::min<int64_t>(hE, LE->ContentTopY() - beforeE->ContentTopY()) : hE;
    fill(cS->ScaledLeftValue + x0, yS, cS->ScaledLeftValue + W, yS + hS);
    fill(cE->ScaledLeftValue, yE, cE->ScaledLeftValue + x1, yE + hE);
    // Within one column a single block joins the first and last line. Otherwise the first column
    // is filled to its bottom, the last from its top, and the columns between them in full.
    if (cS == cE) {
        fill(cS->ScaledLeftValue, yS + gS, cS->ScaledLeftValue + W, yE + hE - gE);
        return;
    }
    fill(cS->ScaledLeftValue, yS + gS, cS->ScaledLeftValue + W, cS->ScaledTopValue + cS->ScaledHeightValue);
    fill(cE->ScaledLeftValue, cE->ScaledTopValue, cE->ScaledLeftValue + W, yE + hE - gE);
    for (const QivSkinColumnObject* c = cS->Next; c && c != cE; c = c->Next)
        fill(c->ScaledLeftValue, c->ScaledTopValue, c->ScaledLeftValue + W, c->ScaledTopValue + c->ScaledHeightValue);
}

void PagePainters::BookLines(platform::Bitmap& page, int W) {
    for (const QivRenderScreenLine* s = engine_.firstScreenLine; s; s = s->next) {
        QivRenderLineObject* line = s->line;
        if (!line || !s->column || s->columnY < 0)
            continue;
        // Pixels of the column that lie on the page. Word positions are relative to the column, so
        // the row buffer is W wide while copies to and from the page use n.
        const int n = std::min(page.Width() - s->columnX, W);
        // Screen lines keep their y inside their column.
        const int y = s->column->ScaledTopValue + s->columnY;
        for (int r = line->contentTop; r < line->contentBottom && n > 0 && s->columnX >= 0; ++r) {
            const int pr = y - line->contentTop + r;
            if (pr < 0 || pr >= page.Height())
                continue;
            uint8_t* row = RowBuffer(W);
            uint8_t* pixels = page.ScanLine(pr) + 3 * s->columnX;
            // The page's pixels are fetched first so that the glyphs blend with the skin and the
            // selection already there.
            std::memcpy(row, pixels, size_t(3 * n));
            for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
                if (w->IsPicture())
                    PictureRow(row, n, w, r - line->contentTop, W);
                else
                    WordRow(row, W, w, 0, r - line->contentTop, n);
            }
            std::memcpy(pixels, row, size_t(3 * n));
        }
    }
}

void PagePainters::PaintBookPage(bool, platform::Bitmap& target) {
    const int VW = std::max(engine_.viewWidth, 1), VH = std::max(engine_.viewHeight, 1);
    // A book background of another size than the view is rebuilt before it is copied. The copy
    // below still checks its size and fills what it does not cover with the page colour.
    if (engine_.bookPageLayout &&
        (bookSkinChanged || bookBackground.Width() != VW || bookBackground.Height() != VH))
        chrome_->BuildBookSkinBackground();
    if (pageBitmap.Width() != VW || pageBitmap.Height() != VH)
        pageBitmap.SetSize(VW, VH);
    for (int r = 0; r < VH; ++r) {
        uint8_t* row = pageBitmap.ScanLine(r);
        const int n = r < bookBackground.Height() ? std::min(VW, bookBackground.Width()) : 0;
        if (n > 0)
            std::memcpy(row, bookBackground.ScanLine(r), size_t(3 * n));
        pixel_rows::Fill(row, n, VW, PageColor());
    }
    // Mode 1 corrects the bare background here, before selection and text; mode 2 waits until both
    // are on the page.
    if (options_.ColorCorrection != 0) {
        BuildColorCorrection(options_.Brightness, options_.Contrast, colorTable, options_.Gamma);
        if (options_.ColorCorrection == 1)
            for (int r = 0; r < VH; ++r)
                pixel_rows::Map(pageBitmap.ScanLine(r), 0, VW, colorTable.table);
    }
    const int W = std::max(engine_.skinColumns.ScaledColumnWidth, 1);
    // The selection goes first because it overwrites pixels, and the lines are then blended on
    // top.
    BookSelection(pageBitmap, W);
    BookLines(pageBitmap, W);
    if (options_.ColorCorrection == 2)
        for (int r = 0; r < VH; ++r)
            pixel_rows::Map(pageBitmap.ScanLine(r), 0, VW, colorTable.table);
    for (int r = 0; r < std::min(VH, target.Height()); ++r)
        CopyRowTo(target, pageBitmap.ScanLine(r), VW, 0, r);
}
