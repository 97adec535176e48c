#pragma once
// The page renderer of the picture and video export: a reading engine of its own, set up from
// the reading settings for the chosen view kind, opens one book of the library at a time, steps
// it page by page and draws each page into a text-area bitmap (a plain page in Scroll mode, the
// page over the book skin in Book mode), draws the page header and lays the frame out: margins,
// header band and text area. What it needs of the main window and the reading view comes
// through VideoRenderHost.

#include <cstdint>
#include <memory>
#include <string>

#include "book/render_parag.h"
#include "common/text/wide_string.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "view/color_correction.h"
#include "view/word_glyphs.h"

class QivLibraryFile;
class QivOptions;
class QivSkinColumn;

// What the renderer uses of the main window and the reading view.
class VideoRenderHost {
public:
    virtual ~VideoRenderHost() = default;
    // The reading settings' font of a kind: 0 proportional, 1 fixed-width, 2 book.
    virtual platform::Font FontFromSettings(int kind) = 0;
    // The reading view's book skin: 0 when none is loaded.
    virtual int BookSkinState() = 0;
    // The book skin's picture (24-bit), or null.
    virtual platform::Bitmap* BookSkinPicture() = 0;
    // The reading view's text columns of the book skin, or null.
    virtual const QivSkinColumn* BookSkinColumns() = 0;
    // The font sample of a kind drawn into glyph, as the main window's options draw it.
    virtual void DrawFontSampleGlyph(platform::Bitmap& /*glyph*/, int /*kind*/) {}
    // The main window's font dialog for a kind: the chosen font goes into the reading settings
    // (the paragraph interval of the proportional and book styles with it); true when confirmed.
    virtual bool ChooseFont(int /*kind*/) { return false; }
};

// The frame as the settings dialog left it.
struct VideoFrameSettings {
    int32_t viewMode = 0;  // 0 "Scroll mode", 1 "Book mode"
    int32_t ImageWidth = 720;
    int32_t ImageHeight = 568;
    int32_t MarginLeft = 20;
    int32_t MarginTop = 20;
    int32_t MarginRight = 20;
    int32_t MarginBottom = 20;
    int32_t HeaderPosition = 1;  // 0 disabled, 1 top, 2 bottom
    int32_t HeaderKind = 1;      // 0 page number, 1 full info
};

class VideoPageRenderer {
public:
    VideoPageRenderer(VideoRenderHost& host, QivOptions& options);
    ~VideoPageRenderer();
    VideoPageRenderer(const VideoPageRenderer&) = delete;
    VideoPageRenderer& operator=(const VideoPageRenderer&) = delete;

    // The run set-up: engine, bitmaps, header band and the Book mode background. Throws
    // std::bad_alloc when a bitmap cannot be made; sizes the dialog refuses throw
    // std::invalid_argument.
    void SetUpRun(const VideoFrameSettings& settings);
    // Closes the book and lets the engine and the bitmaps go.
    void EndRun();
    bool Running() const { return engine_ != nullptr; }

    // Sets the engine up for the chosen view kind and lays the text out again.
    void PrepareEngine();
    // Opens Book into the engine and places the first page a quarter of the text height down;
    // true when the book is to be skipped (unavailable, not opened or its entries unreadable).
    bool OpenBookFailed();
    void CloseBook();
    // Places the first page again as OpenBookFailed placed it.
    void PlaceFirstPage();
    // Advances the engine by one page.
    void NextPage();
    // The page shows no line any more and the last laid-out line lies above it.
    bool TextEnded() const;
    // Whether the book laid out at least one paragraph.
    bool HasText() const { return engine_ && engine_->firstParag; }
    // The text position of the page's first line, for progress.
    uint32_t CurrentTextPosition() const;

    void DrawScrollPage();
    void DrawBookPage();
    // The page of the view kind in use.
    void DrawPage();
    void RenderHeaderText(const std::u16string& text);
    void RenderHeaderTextSized(const std::u16string& text, int m);
    void DrawHeader(int32_t frameNumber);
    // Composes FrameBitmap: the background, the text area (a text frame) and the header.
    void ComposeFrame(bool textFrame, int32_t frameNumber);

    QivRenderParag* Engine() { return engine_.get(); }
    int32_t Factor() const { return factor_; }

    VideoFrameSettings settings;
    platform::Bitmap FrameBitmap;
    platform::Bitmap TextBitmap;
    platform::Bitmap BackgroundBitmap;
    platform::Bitmap HeaderWorkBitmap;
    platform::Bitmap HeaderBitmap;
    int32_t TextWidth = 0;
    int32_t TextHeight = 0;
    int32_t HeaderTextWidth = 0;
    int32_t HeaderTextHeight = 0;
    int32_t HeaderBandHeight = 0;
    int32_t FrameTotal = 0;
    QivLibraryFile* Book = nullptr;
    QivLibraryFile* OpenedBook = nullptr;
    uint64_t TextPosition = 0;
    uint64_t TextSize = 0;
    std::u16string AuthorLine;
    std::u16string TitleLine;
    ColorCorrectionTable CorrectionTable;
    uint8_t RightToLeft = 0;
    // Pictures on picture lines are scaled with the resampler (the job holds it on while it
    // draws the text).
    WordGlyphs glyphs;

private:
    bool BookView() const { return settings.viewMode == 1; }
    int FontKind() const;
    void BuildBookBackground();
    void ReadBookEntries();
    void LineRow(uint8_t* row, int width, QivRenderLineObject* line, int r, int centreWidth, int limit);
    void CopyHeaderPiece(int x, int y, int maxHeight);
    uint8_t* RowBuffer(int width);

    VideoRenderHost& host_;
    QivOptions& options_;
    std::unique_ptr<QivRenderParag> engine_;
    int32_t factor_ = 1;
    platform::Bitmap rowBuffer_;
};

// A book's authors as one line: a carriage return becomes ";", a line feed a blank.
std::u16string AuthorsInOneLine(const std::u16string& authors);
