#pragma once
// The reader's movement commands: pages and lines measured from the lines on the screen,
// jumps that lay the book out afresh at a position, the position history behind "Back",
// "Move to Percent" and the reading speed measured at page turns. The reading view holds one;
// the moves are shown through NavigationDisplay. Distances are rows, negative moving the text
// up.

#include "book/undo_pos.h"
#include "view/book_view_access.h"
#include "view/gauge_hint.h"

#include <cstdint>
#include <memory>

class QivOptions;
class QivRenderParag;
class ViewWindowHost;
class ScreenLetters;
class TAA_Percent;
class TQivScroll;
struct FrameLoopCalls;
struct PageTime;

// How the view shows the moves of the navigation and the mouse (the reading view's text
// movement and repaint; tests fake it).
class NavigationDisplay {
public:
    // Moves the laid-out text by distance rows and shows the move over duration seconds; the
    // time of a turned page (pageTurn) starts again once the move has been shown.
    virtual void MoveText(int32_t distance, double duration, bool pageTurn) = 0;
    // Ends the move being shown where it was going, at once.
    virtual void FinishMove() = 0;
    // The text was laid out afresh: the view is painted again.
    virtual void InvalidateView() = 0;

protected:
    ~NavigationDisplay() = default;
};

class ViewNavigation final : public BookTopPosition {
public:
    // The messages are handled through loop between the line moves of a wheel turn; the page's
    // time and the letters on the screen measure the reading speed.
    ViewNavigation(NavigationDisplay& display, ViewWindowHost& window, QivRenderParag& engine, QivOptions& options,
                   const TQivScroll& surface, PageTime& pageTime, const ScreenLetters& letters,
                   const FrameLoopCalls& loop);
    ~ViewNavigation();
    ViewNavigation(const ViewNavigation&) = delete;
    ViewNavigation& operator=(const ViewNavigation&) = delete;

    // The text position at the top of the view (64-bit).
    int64_t GetTopPosition() const override;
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
    // Where the view stands, for the speed gauge's hint.
    GaugeHintPlace HintPlace() const;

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

    NavigationDisplay& display_;
    ViewWindowHost& window_;
    QivRenderParag& engine_;
    QivOptions& options_;
    const TQivScroll& surface_;
    PageTime& pageTime_;
    const ScreenLetters& letters_;
    const FrameLoopCalls& loop_;
};
