#pragma once
// The reader's movement commands: pages and lines measured from the lines on the screen,
// jumps that lay the book out afresh at a position, the position history behind "Back",
// "Move to Percent" and the reading speed measured at page turns. The reading view holds one;
// it shows the moves through the view's text movement. Distances are rows, negative moving
// the text up.

#include "book/undo_pos.h"

#include <cstdint>
#include <memory>

class QivOptions;
class QivRenderParag;
class ReadingView;
class ReadingViewHost;
class TAA_Percent;

class ViewNavigation {
public:
    ViewNavigation(ReadingView& view, ReadingViewHost& host, QivRenderParag& engine, QivOptions& options);
    ~ViewNavigation();
    ViewNavigation(const ViewNavigation&) = delete;
    ViewNavigation& operator=(const ViewNavigation&) = delete;

    // The text position at the top of the view (64-bit).
    int64_t GetTopPosition() const;
    // Records the top position in the history: the position, -1 without screen lines.
    int64_t PushUndoPosition(bool reset);
    int32_t PageDown(bool animated);
    int32_t PageUp(bool animated);
    int32_t LineDown(bool animated);
    int32_t LineUp(bool animated);
    void LinesDown(int count);
    void LinesUp(int count);
    void GoToStart();
    void GoToEnd();
    void GoToBookmark(int64_t position);
    // Lays the book out at position with its line at the view's top, as every jump does.
    void JumpTo(int64_t position, bool dropSelection);
    void MoveToPercent();
    void Back1Click();
    void MeasureReadingSpeed();
    // The book's first and end positions (0 and the length of its text).
    int64_t BookStart() const { return 0; }
    int64_t BookEnd() const;

    QivUndoPos undoPositions;
    bool pageTurnPending = false;
    int32_t measuredRowsPerSecond = 0;
    int32_t measuredLettersPerSecond = 0;
    bool measuredSpeedValid = false;

private:
    struct LinesAround;
    LinesAround Around() const;
    int64_t WaveCorrection(int64_t d);
    bool PageTimeInsteadOfLines() const;
    void MoveLines(int count, bool down);

    ReadingView& view_;
    ReadingViewHost& host_;
    QivRenderParag& engine_;
    QivOptions& options_;
    std::unique_ptr<TAA_Percent> percentDialog_;
};
