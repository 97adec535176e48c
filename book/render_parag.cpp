// The reading engine: construction, set-up from the measuring canvas, and positioning.

#include "book/render_parag.h"

#include <algorithm>

#include "book/options.h"
#include "common/pictures/canvas_text.h"

namespace {

// The start of a paragraph of "IndexRaw", for the bookmark list; 0 when there is none.
int64_t ParagraphStart(void* engine, int32_t paragraph) {
    QivParagInfoObject* entry = static_cast<QivRenderParag*>(engine)->paragraphs.Entry(paragraph);
    return entry ? int64_t(entry->position) : 0;
}

bool Comparable(uint64_t a, uint64_t b) {
    return a != kPositionUnset && b != kPositionUnset && IsPatchPosition(a) == IsPatchPosition(b);
}

bool ShowsPatch(const QivRenderLineObject* line) {
    return (line->start != kPositionUnset && IsPatchPosition(line->start)) ||
           (line->end != kPositionUnset && IsPatchPosition(line->end));
}

}  // namespace

QivRenderParag::QivRenderParag() : blendTable(511 * 256) {
    for (int i = 0; i < 768; i++) divisionTable[i] = uint8_t(std::min(255, (2 * i + 3) / 6));
    for (int i = -255; i <= 255; i++) {
        for (int j = 0; j < 256; j++) {
            const int v = i >= 0 ? (i * j + 128) / 255 * 256 : -((-i * j + 128) / 255) * 256;
            blendTable[size_t(i + 255) * 256 + size_t(j)] = v;
        }
    }
    bookmarks.ParagStart = ParagraphStart;
    bookmarks.ParagStartData = this;
}

QivRenderParag::~QivRenderParag() { DeleteParagraphs(); }

void QivRenderParag::DeleteParagraphs() {
    while (lastParag) delete lastParag;
}

QivRenderParagObject* QivRenderParag::FindParagraph(int32_t number) const {
    for (QivRenderParagObject* p = firstParag; p; p = p->next)
        if (p->number == number) return p;
    return nullptr;
}

void QivRenderParag::Clear() {
    DeleteParagraphs();
    chapters = nullptr;
    options.Clear();
    speed.Clear();
    bookmarks.Clear();
    sections.Clear();
    paragraphs.Clear();
    pictures.Clear();
    patches.Clear();
    book = nullptr;
    container = nullptr;
    security = nullptr;
    textStream = nullptr;
    pictureStream = nullptr;
}

void QivRenderParag::CopyLayoutSettings(const QivOptions& o) {
    const bool bookView = o.BookMode != 0;
    bySections = (bookView ? o.BookTextFormat : o.ScrollTextFormat) == 0;
    proportional = (bookView ? o.BookProportional : o.ScrollProportional) != 0;
    reformat = (bookView ? o.BookSpaces : o.ScrollSpaces) != 0;
    joinHyphens = (bookView ? o.BookHyphen : o.ScrollHyphen) != 0;
    alignment = bookView ? o.BookAlign : o.ScrollAlign;
    factor = (bookView ? o.GetBookAntialiasing() : o.GetScrollAntialiasing()) + 1;
    // The settings offer 16 cache sizes; the table of screen counts has all of them.
    screensKept = o.GetCachePages();
}

// Values from the settings files that the layout divides by, multiplies with or repeats.
void QivRenderParag::HoldSettings() {
    factor = std::clamp(factor, 1, 4);
    extraPhases = std::clamp(extraPhases, 0, 3);
    paragraphSpacing = std::max(paragraphSpacing, 0);
    indent = std::max(indent, 0);
    pictureScale = std::max(pictureScale, 0);
    screensKept = std::max(screensKept, 0);
}

void QivRenderParag::MeasureCanvas() {
    SetCanvasFontStyle(*canvas, 0, -1);
    const platform::TextMetrics metrics = canvas->GetTextMetrics();
    textHeight = metrics.height;
    maxCharWidth = metrics.maxCharWidth;
    // The margin gives way when the text area would hold fewer than 8 of the widest characters.
    margin = marginSetting;
    const int64_t eight = 8 * int64_t(maxCharWidth);
    const int64_t full = int64_t(viewWidth) * factor;
    if ((int64_t(viewWidth) - 2 * int64_t(margin)) * factor < eight)
        margin = eight < full ? int32_t((full - eight) / (2 * factor)) : 0;
    textLeft = SaturateInt32(int64_t(margin) * factor);
    textWidth = SaturateInt32((int64_t(viewWidth) - 2 * int64_t(margin)) * factor);
    // A book page lays its lines out in the skin's columns, as wide as the scaled column.
    if (bookPageLayout && skinColumns.First && skinColumns.ScaledColumnWidth > 0)
        textWidth = SaturateInt32(int64_t(skinColumns.ScaledColumnWidth) * factor);
    linePitch = (textHeight + 4 * factor) / factor;
    pitch20 = linePitch / 20;
    spaceWidth = std::max(1, canvas->CharExtent(u' ').cx);
}

void QivRenderParag::SizeGlyphBitmaps() {
    const int32_t slant = (linePitch + 5) / 3;
    const int32_t cellHeight = textHeight + 4 * factor;
    const int32_t rows = std::max(4, (cellHeight + factor - 1) / factor);
    glyphMatrix.reset();
    // Qt draws glyphs into 32-bit pixels at less than half the cost of 24-bit ones, with the
    // same coverage on an opaque black ground; each row becomes grey once, after drawing.
    glyphBitmap.SetPixelFormat(platform::PixelFormat::Bits32);
    glyphBitmap.SetSize(std::max(maxCharWidth + slant, viewWidth + slant) * factor, rows * factor);
    platform::Canvas& glyphCanvas = glyphBitmap.GetCanvas();
    platform::Font font = canvas->GetFont();
    font.color = platform::kWhite;
    glyphCanvas.SetFont(font);
    glyphCanvas.SetBrushStyle(platform::BrushStyle::Clear);
    // Glyphs are drawn with the measurements they were laid out with.
    if (const platform::FixedMetrics* fixed = canvas->GetFixedMetrics())
        glyphCanvas.SetFixedMetrics(*fixed);
    else
        glyphCanvas.ClearFixedMetrics();
    reductionRow.Allocate(int64_t(std::max(maxCharWidth + slant, viewWidth)) * 24);
    // The glyph rows as bytes, 4 to a pixel, reached without ending the canvas's painter.
    glyphMatrix = std::make_unique<QivMatrix>();
    glyphMatrix->Init(false, kQivByte, glyphBitmap.BytesPerLine(), glyphBitmap.Height());
    for (int i = 0; i < glyphMatrix->rowCount; ++i)
        glyphMatrix->rows[i] = glyphBitmap.ScanLine(i);

    shadowBitmap.SetSize(slant + viewWidth + 1, rows);
    platform::Canvas& shadowCanvas = shadowBitmap.GetCanvas();
    shadowCanvas.SetFont(font);
    shadowCanvas.SetBrush(platform::Brush{platform::kBlack, platform::BrushStyle::Solid});
}

void QivRenderParag::Prepare() {
    renderLine = nullptr;
    renderWord = nullptr;
    renderState = 0;
    laidOut = 0;
    HoldSettings();
    if (!canvas) return;
    MeasureCanvas();
    uint64_t position;
    int32_t offset;
    GetViewPosition(position, offset);
    DeleteParagraphs();
    chapters = options.FindChild(kChapterRecordId);
    topBound = SaturateInt32(-int64_t(screensKept) * PageHeight());
    bottomBound = SaturateInt32((int64_t(screensKept) + 1) * PageHeight());
    SizeGlyphBitmaps();
    speed.Clear();
    waveOffset = 0;
    waveExtra = 0;
    prepared = 0;
    GoToPosition(position, offset);
    prepared = 1;
}

// The number of the paragraph (or section) that holds position; false without the indexes.
bool QivRenderParag::ParagraphNumberOf(uint64_t position, int32_t& number) {
    if (IsPatchPosition(position)) {
        if (paragraphs.count < 2) return false;
        // A paragraph the index lacks goes to the end of the text, as an ordinary position
        // past the end does.
        const int32_t p = std::min(PatchParagraph(position), paragraphs.count - 1);
        if (!bySections) {
            number = p;
            return true;
        }
        if (sections.count < 2) return false;
        number = sections.Locate(paragraphs.Entry(p)->position);
        return true;
    }
    QivParagInfo& index = IndexInUse();
    if (index.count < 2) return false;
    number = index.Locate(position);
    return true;
}

void QivRenderParag::GoToPosition(uint64_t position, int32_t offset) {
    if (position == kPositionUnset) return;
    positioned = 1;
    if (IsPatchPosition(position) && paragraphs.count >= 2) {
        // A paragraph without an edit is read from the stream, as the text reader does: the
        // position stands for the paragraph's start.
        const int32_t p = std::min(PatchParagraph(position), paragraphs.count - 1);
        if (!patches.FindChild(uint32_t(p))) position = paragraphs.Entry(p)->position;
    }
    int32_t number;
    if (!canvas || !ParagraphNumberOf(position, number)) return;
    number = std::max(number, 0);
    QivRenderParagObject* paragraph = FindParagraph(number);
    if (!paragraph) paragraph = new QivRenderParagObject(this, number);
    MoveLineTo(FindLineAt(paragraph, position), offset, true);
}

QivRenderLineObject* FindLineAt(const QivRenderParagObject* paragraph, uint64_t position) {
    uint64_t from = paragraph->firstLine ? paragraph->firstLine->start : kPositionUnset;
    for (QivRenderLineObject* line = paragraph->firstLine; line; line = line->next) {
        // A bound of the other kind (a line that leaves or enters an edited paragraph) limits
        // nothing: ordinary and patch positions are never compared.
        const bool afterStart = !Comparable(position, from) || position >= from;
        if (afterStart && Comparable(position, line->end) && position < line->end) return line;
        from = line->end;
    }
    // Bookmarks keep an edited paragraph's start, an ordinary position: its first line.
    if (!IsPatchPosition(position)) {
        for (QivRenderLineObject* line = paragraph->firstLine; line; line = line->next)
            if (ShowsPatch(line)) return line;
    }
    return paragraph->lastLine;
}

QivRenderLineObject* QivRenderParag::GetViewPosition(uint64_t& position, int32_t& offset) {
    QivRenderLineObject* line;
    if (firstScreenLine) {
        line = firstScreenLine->line;
        offset = line->y;
    } else if (!firstParag) {
        position = 0;
        offset = 0;
        return nullptr;
    } else {
        offset = viewHeight / 2;
        line = firstParag->firstLine;
        if (line->y < 0) line = lastParag->lastLine;
    }
    position = line->start;
    const QivParagInfo& index = IndexInUse();
    if (position == kPositionUnset && index.count >= 2) position = index.last->position;
    return line;
}

bool QivRenderParag::CanScroll(bool backward) const {
    if (!firstParag) return false;
    if (backward) return !(firstParag->first && firstParag->firstLine->y >= PageHeight());
    return !(lastParag->last && lastParag->lastLine->Bottom() <= pitch20);
}

int64_t QivRenderParag::PageHeight() const {
    if (!bookPageLayout || !skinColumns.First) return viewHeight;
    int64_t sum = 0;
    for (const QivSkinColumnObject* c = skinColumns.First; c; c = c->Next) sum += c->ScaledHeightValue;
    return sum;
}
