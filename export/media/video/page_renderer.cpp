/*
 * Draws the pages of a book as still pictures for a video. SetUpRun makes the bitmaps and the
 * layout engine for one frame size, and OpenBookFailed then opens a book in them and places its
 * first page. From there NextPage moves the layout, DrawPage paints it into TextBitmap, and
 * ComposeFrame sets that picture and the page header into FrameBitmap. The engine holds the book's
 * open streams and draws on the canvas of TextBitmap, so a book is closed before the engine is
 * deleted.
 */
#include "export/media/video/page_renderer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "book/options.h"
#include "book/parag_info.h"
#include "book/reading_state.h"
#include "book/skin_column.h"
#include "book/text_atom.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/pictures/matrix.h"
#include "common/pictures/pixel_ops.h"
#include "common/text/wide_text.h"
#include "catalogue/library_file.h"
#include "view/line_picture.h"
#include "view/pixel_rows.h"

namespace {

const QivWideString kNoGroup;

// The largest picture the bitmap layer makes.
constexpr int32_t kMaxSide = 32767;
// Both limits apply: 8192 x 8192 is exactly 67108864 pixels and passes, while 32767 x 32767 keeps
// to the side limit but is refused.
constexpr int64_t kMaxPixels = int64_t(64) << 20;

bool ShowsRows(const QivRenderLineObject* line) { return line->HasContent(); }

// The bottom row is left out, so two lines that meet do not both claim the row between them.
bool CoversRow(const QivRenderLineObject* line, int64_t row) {
    return line->ContentTopY() <= row && row < line->ContentBottomY();
}

bool WhollyOnPage(const QivRenderLineObject* line, int64_t pageHeight) {
    return line->y >= 0 && line->Bottom() <= pageHeight;
}

// The next line in text order that has pixel rows, or null.
QivRenderLineObject* NextShowingLine(QivRenderLineObject* line) {
    for (line = line ? NextLineInText(line) : nullptr; line && !ShowsRows(line); line = NextLineInText(line)) {
    }
    return line;
}

// Swallows what the release throws, because CloseBook also runs from the destructor, where an
// exception would end the process. The pointer is cleared in every case, so a second call does
// nothing.
void ReleaseStream(QivContainer* container, QivContainerOpenedFile*& stream) {
    if (stream && container) {
        try {
            container->ReleaseOpenedFile(stream);
        } catch (...) {
        }
    }
    stream = nullptr;
}

// A diagonal from (0, 0) to (w - 1, h - 1), mirrored when falling is clear, 3 pixels wide.
void DrawDiagonal(platform::Bitmap& bitmap, bool falling, platform::Color colour) {
    const int w = bitmap.Width(), h = bitmap.Height();
    const int steps = std::max(w, h);
    for (int i = 0; i < steps; i++) {
        // Stepping along the longer side leaves no gaps: a 5 x 3 bitmap takes 5 steps with y at 0,
        // 0, 1, 1, 2. A single step would divide by zero, hence the test.
        const int x = steps > 1 ? int(int64_t(i) * (w - 1) / (steps - 1)) : 0;
        int y = steps > 1 ? int(int64_t(i) * (h - 1) / (steps - 1)) : 0;
        if (!falling) y = h - 1 - y;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && px < w && py >= 0 && py < h) FillPixels24(bitmap.ScanLine(py) + 3 * px, 1, colour);
            }
    }
}

void FillBitmap(platform::Bitmap& bitmap, platform::Color colour) {
    for (int r = 0; r < bitmap.Height(); r++) FillPixels24(bitmap.ScanLine(r), bitmap.Width(), colour);
}

}  // namespace

// A line break of CR and LF becomes a semicolon and a space, so two authors on two lines read "A;
// B".
std::u16string AuthorsInOneLine(const std::u16string& authors) {
    std::u16string out;
    for (char16_t u : authors) {
        if (u == u'\r')
            out += u';';
        else if (u == u'\n')
            out += u' ';
        else
            out += u;
    }
    return out;
}

VideoPageRenderer::VideoPageRenderer(VideoRenderHost& host, QivOptions& options) : host_(host), options_(options) {}

VideoPageRenderer::~VideoPageRenderer() { EndRun(); }

// The buffer only grows, so it may be wider than asked and still holds the last row drawn. A wider
// request can replace it, so the pointer is fetched anew for each row and the row is filled before
// words are blended into it.
uint8_t* VideoPageRenderer::RowBuffer(int width) {
    width = std::max(width, 1);
    if (rowBuffer_.Width() < width || rowBuffer_.Height() != 1) rowBuffer_.SetSize(width, 1);
    return rowBuffer_.ScanLine(0);
}

int VideoPageRenderer::FontKind() const { return BookView() ? 2 : options_.ScrollProportional ? 0 : 1; }

void VideoPageRenderer::SetUpRun(const VideoFrameSettings& s) {
    // The former run ends before the checks, so a refused picture size leaves no engine and
    // OpenBookFailed then reports failure.
    EndRun();
    if (s.ImageWidth < 1 || s.ImageHeight < 1 || s.ImageWidth > kMaxSide || s.ImageHeight > kMaxSide ||
        int64_t(s.ImageWidth) * s.ImageHeight > kMaxPixels)
        throw std::invalid_argument("the picture size is outside what a bitmap can hold");
    if (s.MarginLeft < 0 || s.MarginTop < 0 || s.MarginRight < 0 || s.MarginBottom < 0)
        throw std::invalid_argument("a margin is negative");
    settings = s;
    engine_ = std::make_unique<QivRenderParag>();
    // Pictures of picture lines live in the lines' drawing caches and go with the lines.
    engine_->releaseLineCache = &ReleaseLinePicture;
    engine_->releaseLineCacheData = nullptr;
    // One pixel is enough to carry a font for measuring; RenderHeaderText grows both bitmaps as
    // texts need it.
    HeaderWorkBitmap.SetSize(1, 1);
    HeaderBitmap.SetSize(1, 1);
    TextWidth = s.ImageWidth - s.MarginLeft - s.MarginRight;
    TextHeight = s.ImageHeight - s.MarginTop - s.MarginBottom;
    if (TextWidth < 1 || TextHeight < 1) throw std::invalid_argument("the margins leave no room for text");
    FrameBitmap.SetSize(s.ImageWidth, s.ImageHeight);
    TextBitmap.SetSize(TextWidth, TextHeight);
    engine_->canvas = &TextBitmap.GetCanvas();
    // Needed this early because it puts the font on the header canvas, which the measuring below
    // uses. The text height may still shrink after it; the scroll view takes up the final height
    // when OpenBookFailed prepares the engine again.
    PrepareEngine();
    HeaderBandHeight = 0;
    if (s.HeaderPosition == 1 || s.HeaderPosition == 2) {
        // The height of the header is measured on sample digits. If they are 13 pixels high, the
        // kind with two lines of text takes 2 * 13 + 4 = 30 pixels and the other kind 13.
        if (s.HeaderKind == 1) {
            RenderHeaderTextSized(u"000000", 1);
            HeaderBandHeight = 2 * HeaderTextHeight + 4;
        } else {
            RenderHeaderText(u"000000");
            HeaderBandHeight = HeaderTextHeight;
        }
        TextHeight -= HeaderBandHeight;
        if (TextHeight < 1) throw std::invalid_argument("the page header leaves no room for text");
    }
    TextBitmap.SetSize(TextWidth, TextHeight);
    if (BookView()) {
        // The host's columns replace the default column that the first PrepareEngine made. Without
        // them the default one stays, and the second call only rescales it to the height left by
        // the header.
        if (const QivSkinColumn* columns = host_.BookSkinColumns()) engine_->skinColumns.Assign(*columns);
        PrepareEngine();
        BuildBookBackground();
    }
}

void VideoPageRenderer::EndRun() {
    CloseBook();
    engine_.reset();
    FrameBitmap.SetSize(0, 0);
    TextBitmap.SetSize(0, 0);
    BackgroundBitmap.SetSize(0, 0);
    HeaderWorkBitmap.SetSize(0, 0);
    HeaderBitmap.SetSize(0, 0);
}

void VideoPageRenderer::BuildBookBackground() {
    BackgroundBitmap.SetSize(TextWidth, TextHeight);
    platform::Bitmap* skin = host_.BookSkinPicture();
    // Without a skin picture the page gets a black ground crossed by two red diagonals, and the
    // run goes on.
    if (host_.BookSkinState() == 0 || !skin) {
        FillBitmap(BackgroundBitmap, platform::kBlack);
        DrawDiagonal(BackgroundBitmap, true, platform::RgbColor(255, 0, 0));
        DrawDiagonal(BackgroundBitmap, false, platform::RgbColor(255, 0, 0));
        return;
    }
    // Each colour channel is resampled on its own. If one fails, the stretched picture repaints
    // the whole background, so channels already written do not show through.
    for (int channel = 0; channel < 3; channel++) {
        QivMatrix source, target;
        if (BitmapChannelToMatrixFailed(skin, channel, source) ||
            BitmapChannelToMatrixFailed(&BackgroundBitmap, channel, target) ||
            ResampleChannelMatrix(source, target) != 0 ||
            MatrixToBitmapChannelFailed(target, &BackgroundBitmap, channel)) {
            // A skin picture too small to resample is stretched.
            ScalePictureInto(*skin, BackgroundBitmap, TextWidth, TextHeight, true);
            return;
        }
    }
}

// Copies the options of the current view into the engine. It may be called again at will and has
// to be after a change of TextWidth, TextHeight, the skin columns or RightToLeft, since the engine
// keeps the values it was last given.
void VideoPageRenderer::PrepareEngine() {
    if (!engine_) return;
    QivRenderParag& e = *engine_;
    const QivOptions& o = options_;
    const bool book = BookView();
    e.bySections = (book ? o.BookTextFormat : o.ScrollTextFormat) == 0;
    e.proportional = (book ? o.BookProportional : o.ScrollProportional) != 0;
    e.reformat = (book ? o.BookSpaces : o.ScrollSpaces) != 0;
    e.joinHyphens = (book ? o.BookHyphen : o.ScrollHyphen) != 0;
    e.alignment = book ? o.BookAlign : o.ScrollAlign;
    // The setting counts from 0, the factor from 1: 0 gives 1, and 3 or more gives 4. Text is
    // drawn this many times larger and then reduced, which is why the font height is multiplied
    // below.
    factor_ = std::clamp((book ? o.GetBookAntialiasing() : o.GetScrollAntialiasing()) + 1, 1, 4);
    e.factor = factor_;
    e.indent = book ? o.BookFirstLineIndent : o.ScrollProportional ? o.PropFirstLineIndent : o.FixFirstLineIndent;
    e.readingMode = QivRenderParag::kPageMode;
    e.screensKept = 4;
    e.bookPageLayout = book ? 1 : 0;
    e.extraPhases = 0;
    e.smoothRows = 0;
    e.subPixelMode = 0;
    e.forceStyle = 0;
    e.forcedStyle = 0;
    e.pictureScale = o.ImageUpScale;
    e.rightToLeft = RightToLeft;

    platform::Font font = host_.FontFromSettings(FontKind());
    font.height *= factor_;
    TextBitmap.GetCanvas().SetFont(font);
    HeaderWorkBitmap.GetCanvas().SetFont(font);

    platform::Color background;
    if (book) {
        e.paragraphSpacing = o.BookParagInterval;
        // The setting 8 stands for no change: 10 gives an interval of 2, and 6 gives -2.
        e.lineInterval = o.BookInterval - 8;
        e.letterSpacing = o.BookKerning;
        e.headingColor = o.BookFontColorHeader;
        e.firstLetterColor = o.BookFontColorFirstLetter;
        background = o.BookBackColorSelected;
    } else {
        const bool prop = o.ScrollProportional != 0;
        e.paragraphSpacing = prop ? o.PropParagInterval : 0;
        e.lineInterval = (prop ? o.PropInterval : o.FixInterval) - 8;
        e.letterSpacing = prop ? o.PropKerning : o.FixKerning;
        e.headingColor = prop ? o.PropFontColorHeader : o.FixFontColorHeader;
        e.firstLetterColor = prop ? o.PropFontColorFirstLetter : o.FixFontColorFirstLetter;
        background = prop ? o.PropBackColor : o.FixBackColor;
    }
    // The export's own margins lie outside the text area.
    e.marginSetting = 0;
    // The brush colour also serves as the store of the background colour: DrawScrollPage and
    // ComposeFrame read it back from their canvases.
    TextBitmap.GetCanvas().SetBrushColor(background);
    HeaderWorkBitmap.GetCanvas().SetBrushColor(background);
    FrameBitmap.GetCanvas().SetBrushColor(background);

    if (book) {
        QivSkinColumn& columns = e.skinColumns;
        // A single column inside the margins is made only while there is none. With a text area of
        // 1280 x 720 and margins of 40 it is 1200 wide and 640 high; margins too large for the
        // area still leave one pixel.
        if (!columns.First) {
            const int32_t g = std::max(o.PropMargins, 0);
            columns.DesignWidth = TextWidth;
            columns.DesignHeight = TextHeight;
            columns.ColumnWidth = std::max(TextWidth - 2 * g, 1);
            new QivSkinColumnObject(&columns, g, std::max(TextHeight - 2 * g, 1), g);
        }
        columns.Rescale(TextWidth, TextHeight);
        // The columns count as one tall view for the layout: two columns 600 high make a view
        // height of 1200. DrawBookPage puts each line back into its own column.
        int64_t height = 0;
        for (QivSkinColumnObject* c = columns.First; c; c = c->Next) height += c->ScaledHeightValue;
        e.viewWidth = columns.ScaledColumnWidth;
        e.viewHeight = SaturateInt32(height);
    } else {
        e.viewWidth = TextWidth;
        e.viewHeight = TextHeight;
    }
    e.canvas = &TextBitmap.GetCanvas();
    e.Prepare();
}

// Returns true on failure, with the book closed again. The engine from SetUpRun stays, so another
// book can be tried in the same run.
bool VideoPageRenderer::OpenBookFailed() {
    if (!engine_ || !Book || Book->unavailable) return true;
    CloseBook();
    Book->OpenContainer();
    // Set before the checks, so that CloseBook on a failing path also closes this book's
    // container.
    OpenedBook = Book;
    Book->AddCloseNotify(nullptr, nullptr);
    if (!Book->container || !Book->textSecurity) {
        CloseBook();
        return true;
    }
    try {
        // The entries come first because they set RightToLeft, which PrepareEngine hands to the
        // engine, and the first page can be laid out only after both.
        ReadBookEntries();
        PrepareEngine();
        PlaceFirstPage();
    } catch (...) {
        CloseBook();
        return true;
    }
    AuthorLine = AuthorsInOneLine(StrTrim(Book->authors).ToWideString());
    TitleLine = StrTrim(Book->title).ToWideString();
    return false;
}

void VideoPageRenderer::ReadBookEntries() {
    QivRenderParag& e = *engine_;
    QivContainer* container = OpenedBook->container;
    QivContainerSecurity* security = OpenedBook->textSecurity;
    e.container = container;
    e.security = security;
    e.book = OpenedBook;
    e.textStream = container->OpenFile(security, u"Text", kNoGroup);
    // The pictures are the only entry whose absence is allowed for; the other entries are opened
    // without asking whether they exist.
    if (container->FileExists(u"Images", kNoGroup)) e.pictureStream = container->OpenFile(security, u"Images", kNoGroup);
    // A negative size counts as an empty text. The size must be known before the indexes are
    // loaded, as LoadParagIndex is given it for both.
    TextSize = uint64_t(std::max<int64_t>(e.textStream->Size(), 0));
    TextPosition = 0;
    for (auto [name, list] : {std::pair{u"Index", &e.sections}, std::pair{u"IndexRaw", &e.paragraphs}}) {
        // Held only for this turn of the loop, unlike the text and picture streams, which stay
        // open until CloseBook.
        ContainerEntryHold entry(container, container->OpenFile(security, name, kNoGroup));
        if (!LoadParagIndex(*list, entry.Get(), TextSize)) throw std::runtime_error("index");
    }
    LoadPictureTable(e.pictureStream, e.pictures);
    e.options.Clear();
    {
        ContainerEntryHold entry(container, container->OpenFile(security, u"Options", kNoGroup));
        ReadOptFromContainerFile(&e.options, entry.Get(), 0);
    }
    // Cleared first, so that a book without patches does not keep those of the book before it.
    e.patches.Clear();
    if (const QivOpt* patches = e.options.FindChild(kPatchRecordId)) e.patches.CopyFrom(*patches);
    RightToLeft = uint8_t(e.options.GetChildInt(292, 0) != 0);
}

void VideoPageRenderer::PlaceFirstPage() {
    QivRenderParag& e = *engine_;
    e.GoToPosition(0, 16384);
    // The text begins a quarter of the way down: with a text height of 720 the first line stands
    // at 180. Later pages start at 0.
    if (e.firstParag && e.firstParag->firstLine) e.MoveLineTo(e.firstParag->firstLine, TextHeight / 4, true);
}

// Can be called with nothing open, as SetUpRun and the destructor may do. The streams go back
// while the engine still knows their container and before the book closes it.
void VideoPageRenderer::CloseBook() {
    if (engine_) {
        ReleaseStream(engine_->container, engine_->textStream);
        ReleaseStream(engine_->container, engine_->pictureStream);
        engine_->Clear();
        engine_->container = nullptr;
        engine_->security = nullptr;
        engine_->book = nullptr;
    }
    if (OpenedBook) OpenedBook->CloseContainer();
    OpenedBook = nullptr;
    TextSize = 0;
    TextPosition = 0;
}

void VideoPageRenderer::NextPage() {
    QivRenderParag& e = *engine_;
    if (e.lastScreenLine) {
        // The first line with content after the last one shown becomes the top of the new page. If
        // none follows, control drops to the last step, which moves the text off the page.
        if (QivRenderLineObject* next = NextShowingLine(e.lastScreenLine->line)) {
            e.MoveLineTo(next, 0, true);
            return;
        }
    } else if (e.firstParag) {
        // No line counts as shown here, so the search starts at the first line laid out instead.
        QivRenderLineObject* first = e.firstParag->firstLine;
        if (first && !ShowsRows(first)) first = NextShowingLine(first);
        // A line taller than the page that already stands at its top moves on with the rest.
        if (first && first->Bottom() >= e.PageHeight() && first->y != 0) {
            e.MoveLineTo(first, 0, true);
            return;
        }
    }
    if (e.lastParag && e.lastParag->lastLine) {
        QivRenderLineObject* last = e.lastParag->lastLine;
        // Moves everything up by one page height: a last line at 300 on a page of 720 goes to
        // -420. A negative y of the last line is what TextEnded looks for, so repeated calls bring
        // the end.
        e.MoveLineTo(last, SaturateInt32(int64_t(last->y) - e.PageHeight()), true);
    }
}

// An empty list of shown lines is not enough for the end, since NextPage also handles pages
// without one in the middle of the text. The last line must have passed the top as well, unless
// there is no line at all.
bool VideoPageRenderer::TextEnded() const {
    const QivRenderParag& e = *engine_;
    if (e.firstScreenLine) return false;
    return !e.lastParag || !e.lastParag->lastLine || e.lastParag->lastLine->y < 0;
}

uint32_t VideoPageRenderer::CurrentTextPosition() const {
    QivRenderParag& e = *engine_;
    // After the end the last position of the text is given, 4999 for a size of 5000. A page with
    // no shown line before the end gives TextPosition as it stands.
    if (!e.firstScreenLine) return uint32_t(TextEnded() && TextSize > 0 ? TextSize - 1 : TextPosition);
    uint64_t position = e.firstScreenLine->line->start;
    // A line from a patch has no place of its own in the text, so the position of the paragraph it
    // belongs to is used. The value with all bits set is left as it is.
    if (IsPatchPosition(position) && position != ~uint64_t(0)) {
        const int32_t p = PatchParagraph(position);
        if (p >= 0 && p < e.paragraphs.count) position = e.paragraphs.Entry(p)->position;
    }
    return uint32_t(position);
}

// One row r (from the line's content top) of a line's words into row, clipped to limit; a
// picture is centred in centreWidth.
void VideoPageRenderer::LineRow(uint8_t* row, int width, QivRenderLineObject* line, int r, int centreWidth,
                                int limit) {
    for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
        if (w->IsPicture()) {
            // The picture is made when its first row is needed and kept with the line. It is
            // looked up again afterwards, since drawing may have failed to make one; the word is
            // then skipped.
            if (!PictureOf(line)) glyphs.DrawRenderWord(w);
            const LinePicture* picture = PictureOf(line);
            if (!picture || r < 0 || r >= picture->bitmap.Height()) continue;
            const int pw = picture->bitmap.Width();
            // A picture 200 wide in a width of 600 starts at 200. One that is too wide starts at 0
            // and is cut at limit.
            const int x = pw < centreWidth ? (centreWidth - pw) / 2 : 0;
            const int n = std::min(pw, limit - x);
            if (n > 0) std::memcpy(row + 3 * x, picture->bitmap.ScanLine(r), size_t(3 * n));
            continue;
        }
        if (!w->rendered) glyphs.DrawRenderWord(w);
        const QivMatrix& glyph = w->glyphs[0];
        if (r < 0 || r >= glyph.rowCount || !glyph.rows) continue;
        // A word at -3 with 10 columns covers 0 to 6 of the row, and its glyph row is read from
        // column 3 on, so the cut part is skipped in both.
        const int x0 = std::max(w->screenX, 0);
        const int x1 = std::min({w->screenX + glyph.columnCount, width, limit});
        if (x0 < x1) pixel_rows::Blend(*engine_, row, x0, x1, glyph.Row(r) + (x0 - w->screenX), w->color);
    }
}

void VideoPageRenderer::DrawScrollPage() {
    QivRenderParag& e = *engine_;
    const int W = TextWidth;
    const platform::Color background = TextBitmap.GetCanvas().GetBrush().color;
    // With cropping on, a line that the top or bottom edge would cut is left out whole; otherwise
    // the rows of it that fit are drawn.
    const bool crop = options_.GetTextCrop() != 0;
    const int64_t pageHeight = e.PageHeight();
    for (int y = 0; y < TextHeight; y++) {
        uint8_t* row = RowBuffer(W);
        FillPixels24(row, W, background);
        // Every line is tried for each row, so lines whose content overlaps are blended into the
        // same row in text order.
        for (QivRenderParagObject* p = e.firstParag; p; p = p->next)
            for (QivRenderLineObject* line = p->firstLine; line; line = line->next) {
                if (!CoversRow(line, y) || (crop && !WhollyOnPage(line, pageHeight))) continue;
                LineRow(row, W, line, int(y - line->ContentTopY()), W, W);
            }
        std::memcpy(TextBitmap.ScanLine(y), row, size_t(3 * W));
    }
}

void VideoPageRenderer::DrawBookPage() {
    QivRenderParag& e = *engine_;
    const int W = TextWidth;
    // Relies on SetUpRun having built BackgroundBitmap at the size of the text area.
    for (int y = 0; y < TextHeight; y++)
        std::memcpy(TextBitmap.ScanLine(y), BackgroundBitmap.ScanLine(y), size_t(3 * W));
    const int32_t mode = options_.ColorCorrection;
    if (mode != 0) {
        BuildColorCorrection(options_.Brightness, options_.Contrast, CorrectionTable, options_.Gamma);
        if (mode == 1) ApplyChannelTable24(&TextBitmap, CorrectionTable.table);
    }
    const int columnWidth = std::max(e.viewWidth, 1);
    for (const QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next) {
        QivRenderLineObject* line = s->line;
        if (!line || !s->column || s->columnY < 0 || s->columnX < 0) continue;
        const int n = std::min(W - s->columnX, columnWidth);
        if (n <= 0) continue;
        // columnY counts from the top of the column, while columnX is already a position on the
        // page. With a column top of 40, a columnY of 100 and a contentTop of 5, the first row
        // drawn is 145.
        const int top = s->column->ScaledTopValue + s->columnY;
        for (int r = line->contentTop; r < line->contentBottom; r++) {
            const int y = top + r;
            if (y < 0 || y >= TextHeight) continue;
            uint8_t* row = RowBuffer(columnWidth);
            uint8_t* pixels = TextBitmap.ScanLine(y) + 3 * s->columnX;
            std::memcpy(row, BackgroundBitmap.ScanLine(y) + 3 * s->columnX, size_t(3 * n));
            LineRow(row, columnWidth, line, r - line->contentTop, columnWidth, n);
            std::memcpy(pixels, row, size_t(3 * n));
        }
    }
    // Mode 2 applies the table last, so the words are corrected together with the background.
    if (mode == 2) ApplyChannelTable24(&TextBitmap, CorrectionTable.table);
}

void VideoPageRenderer::DrawPage() {
    if (BookView())
        DrawBookPage();
    else
        DrawScrollPage();
}

// Leaves the text in the top left corner of HeaderBitmap until the next call. The bitmaps only
// grow, so HeaderTextWidth and HeaderTextHeight, not the bitmap's size, tell which part belongs to
// this text.
void VideoPageRenderer::RenderHeaderText(const std::u16string& text) {
    const int k = factor_;
    platform::Canvas& work = HeaderWorkBitmap.GetCanvas();
    const platform::Size size = work.TextExtent(text);
    // Rounded up, so that no edge of the text is lost: 100 pixels at factor 3 become 34.
    HeaderTextWidth = std::max((size.cx + k - 1) / k, 1);
    HeaderTextHeight = std::max((size.cy + k - 1) / k, 1);
    if (HeaderBitmap.Width() < HeaderTextWidth || HeaderBitmap.Height() < HeaderTextHeight)
        HeaderBitmap.SetSize(std::max(HeaderBitmap.Width(), HeaderTextWidth),
                             std::max(HeaderBitmap.Height(), HeaderTextHeight));
    if (HeaderWorkBitmap.Width() < k * HeaderBitmap.Width() || HeaderWorkBitmap.Height() < k * HeaderBitmap.Height())
        HeaderWorkBitmap.SetSize(k * HeaderBitmap.Width(), k * HeaderBitmap.Height());
    const platform::Rect rect{0, 0, k * HeaderTextWidth, k * HeaderTextHeight};
    work.FillRect(rect);
    work.TextOutClipped(0, 0, rect, text);
    work.Release();
    if (k == 1) {
        for (int y = 0; y < HeaderTextHeight; y++)
            std::memcpy(HeaderBitmap.ScanLine(y), HeaderWorkBitmap.ScanLine(y), size_t(3 * HeaderTextWidth));
    } else {
        DownsampleBitmap(&HeaderWorkBitmap, &HeaderBitmap, k);
    }
}

void VideoPageRenderer::RenderHeaderTextSized(const std::u16string& text, int m) {
    platform::Canvas& work = HeaderWorkBitmap.GetCanvas();
    const platform::Font kept = work.GetFont();
    platform::Font sized = kept;
    // The size is 8 points for m = 1 and 16 for m = 2, multiplied by the factor because
    // RenderHeaderText reduces the result again. The colour is that of the kept font, which is put
    // back for plain header texts.
    sized.height = platform::FontHeightFromPoints(8 * m * factor_);
    sized.style = 0;
    work.SetFont(sized);
    RenderHeaderText(text);
    work.SetFont(kept);
}

// Copies the last header text from HeaderBitmap to (x, y) of the frame, its width cut to the
// text width and its height to maxHeight.
void VideoPageRenderer::CopyHeaderPiece(int x, int y, int maxHeight) {
    const int c = settings.ImageWidth - settings.MarginLeft - settings.MarginRight;
    const int w = std::min(HeaderTextWidth, c);
    const int h = std::min(HeaderTextHeight, maxHeight);
    for (int r = 0; r < h; r++) {
        const int fy = y + r;
        if (fy < 0 || fy >= FrameBitmap.Height()) continue;
        // The source is shifted by what is cut on the left: a piece at x = -5 is copied from its
        // column 5 to column 0 of the frame.
        const int from = std::max(x, 0), to = std::min(x + w, FrameBitmap.Width());
        if (from < to)
            std::memcpy(FrameBitmap.ScanLine(fy) + 3 * from, HeaderBitmap.ScanLine(r) + 3 * (from - x),
                        size_t(3 * (to - from)));
    }
}

void VideoPageRenderer::DrawHeader(int32_t frameNumber) {
    const VideoFrameSettings& s = settings;
    const int c = s.ImageWidth - s.MarginLeft - s.MarginRight;
    if (s.HeaderPosition == 0 || c <= 0) return;
    const bool top = s.HeaderPosition == 1;
    const int y = top ? s.MarginTop : s.ImageHeight - s.MarginBottom - HeaderBandHeight + 4;
    const std::string number = std::to_string(frameNumber) + " / " + std::to_string(FrameTotal);
    const std::u16string numberText(number.begin(), number.end());
    if (s.HeaderKind == 0) {
        RenderHeaderText(numberText);
        // Centred between the margins: with a left margin of 40, 1200 pixels between them and a
        // text 100 wide it starts at 40 + 600 - 50 = 590.
        CopyHeaderPiece(s.MarginLeft + c / 2 - HeaderTextWidth / 2, y, HeaderBandHeight - 4);
        return;
    }
    RenderHeaderTextSized(AuthorLine, 1);
    // Kept now because rendering the title overwrites HeaderTextHeight. For the same reason each
    // text is copied to the frame before the next one is rendered.
    const int authorHeight = HeaderTextHeight;
    CopyHeaderPiece(s.MarginLeft, y, HeaderBandHeight - 4);
    RenderHeaderTextSized(TitleLine, 1);
    CopyHeaderPiece(s.MarginLeft, y + authorHeight, HeaderBandHeight - authorHeight);
    // Drawn last, at the right edge and in double size, so the number covers the end of a long
    // author or title line.
    RenderHeaderTextSized(numberText, 2);
    CopyHeaderPiece(s.MarginLeft + c - HeaderTextWidth, y, HeaderBandHeight);
    // Two rows separate header and text. With a picture height of 720, margins of 20 and a band of
    // 30, they are rows 47 and 48 under a top header, and rows 671 and 672 above a bottom one,
    // whose text starts at 674.
    const int r = top ? s.MarginTop + HeaderBandHeight - 3 : s.ImageHeight - s.MarginBottom - HeaderBandHeight + 1;
    const platform::Color colour = HeaderWorkBitmap.GetCanvas().GetFont().color;
    for (int row = r; row <= r + 1; row++) {
        if (row < 0 || row >= FrameBitmap.Height()) continue;
        const int from = std::max(s.MarginLeft, 0), to = std::min(s.MarginLeft + c, FrameBitmap.Width());
        if (from < to) FillPixels24(FrameBitmap.ScanLine(row) + 3 * from, to - from, colour);
    }
}

// Filling the whole frame first gives the margins their colour and removes the frame before.
// Without textFrame only the header is drawn on that ground.
void VideoPageRenderer::ComposeFrame(bool textFrame, int32_t frameNumber) {
    const VideoFrameSettings& s = settings;
    FillBitmap(FrameBitmap, FrameBitmap.GetCanvas().GetBrush().color);
    if (textFrame) {
        const int x = s.MarginLeft;
        const int y = s.HeaderPosition == 1 ? s.MarginTop + HeaderBandHeight : s.MarginTop;
        // Copied without clipping: SetUpRun took the margins and the header band off the picture
        // size to get the text area. The settings must therefore stay unchanged until the next
        // SetUpRun.
        for (int r = 0; r < TextHeight; r++)
            std::memcpy(FrameBitmap.ScanLine(y + r) + 3 * x, TextBitmap.ScanLine(r), size_t(3 * TextWidth));
    }
    if (s.HeaderPosition == 1 || s.HeaderPosition == 2) DrawHeader(frameNumber);
}
