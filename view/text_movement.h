#pragma once
// Text movement: the laid-out text moves by a distance and the move is shown as a smooth
// scroll, a jump, a cross-fade of the old and new frames or a wipe that uncovers the new frame
// behind a bar; each effect takes its time from the performance counter, so it lasts the same
// on any machine. The frame loop shows an effect a frame a pass, at most a hundred frames a
// second, and handles the window's messages between the frames. The navigation and the mouse
// show their moves through it; the frames are painted through MovePainter.

#include "platform/gfx/bitmap.h"
#include "platform/gfx/graphics.h"
#include "view/book_view_access.h"
#include "view/frame_loop.h"
#include "view/view_navigation.h"

#include <cstdint>

class QivOptions;
class QivRenderParag;
class ScrollStepper;
class ScrollingLoop;
class TQivScroll;
class ViewMouse;
struct PageTime;

// What a move is painted with: the page as the text now stands, the background that moves with
// the text, the repaint and the text crop setting (the page painters implement it).
class MovePainter {
public:
    // The page with its progress bar into frame, which holds the surface's pixels.
    virtual void PaintMoveFrame(platform::Bitmap& frame) = 0;
    // The background follows the text moved by d rows.
    virtual void ShiftBackground(int32_t d) = 0;
    // After a wave-mode move by d from wave place w0 with room s0 below it.
    virtual void ShiftWaveBackground(int32_t w0, int32_t s0, int64_t d) = 0;
    virtual void InvalidateView() = 0;
    // Lines cut by the view's edges are hidden while the text stands still.
    virtual bool TextCrop() const = 0;

protected:
    ~MovePainter() = default;
};

class TextMovement final : public NavigationDisplay, public MoveFrames, public BookScrollRemainder {
public:
    // Smooth scrolls step through the stepper; a turned page's time starts again in pageTime.
    TextMovement(MovePainter& painter, QivRenderParag& engine, const QivOptions& options, TQivScroll& surface,
                 ScrollStepper& stepper, PageTime& pageTime);
    TextMovement(const TextMovement&) = delete;
    TextMovement& operator=(const TextMovement&) = delete;

    // The mouse whose drag selection follows the moved text, and the frame loop that shows a
    // move frame by frame. Until they are given, a move is shown at once and nothing follows.
    void Connect(ViewMouse& mouse, const ScrollingLoop& loop);

    enum class MoveEffect { Scroll, Fade, Jump, Wipe };
    // The effect that shows a move: book view (the settings' flag), the text movement (0
    // scroll, 1 jump, 2 fade, 3 wave) and the engine's reading mode.
    static MoveEffect ChooseMoveEffect(bool bookView, uint8_t movement, uint8_t readingMode);
    // Moves the laid-out text by distance rows and shows the move with the chosen effect over
    // duration seconds: a jump at once, the other effects frame by frame from the frame loop
    // (at once when no frame loop runs). A move still running ends first.
    // A page turn's time (pageTurn) starts again once the move has been shown.
    void MoveText(int32_t distance, double duration, bool pageTurn = false) override;
    // Whether a move is being shown.
    bool Moving() const override { return move.active; }
    // Ends the move being shown where it was going, at once.
    void FinishMove() override;
    // A frame of the move in progress: nothing until the frame rate allows one, unless toEnd;
    // the move ends once its time is up.
    void StepMove(bool toEnd = false) override;
    // The painter's repaint.
    void InvalidateView() override;
    // Steps move whole rows: what is left over to drop is the rest of a move being shown.
    void ClearScrollRemainder() override;

    // ---- the frames, grown on demand
    platform::Bitmap oldFrame;
    platform::Bitmap newFrame;
    platform::Bitmap mixFrame;
    // The move being shown, a frame at each pass of the frame loop.
    struct TextMove {
        bool active = false;
        MoveEffect effect = MoveEffect::Jump;
        int32_t distance = 0;
        double duration = 0;
        int64_t entry = 0;       // the counter when the move began
        int64_t lastFrame = 0;   // the counter at the last frame shown
        int64_t done = 0;        // smooth scroll: rows scrolled so far
        platform::Rect band;     // smooth scroll: where new text enters (text crop)
        int edge = 0;            // wipe: the new frame is uncovered up to (from) this row
        bool restartPageStopwatch = false;  // a page turn: the page's time starts at the end
    };
    TextMove move;

private:
    void EndMove();
    int64_t FrameTicks() const;
    void BeginSmoothScroll();
    void BeginFade();
    void BeginWipe();
    // One frame at the elapsed fraction t: true when the effect has shown all of it.
    bool SmoothScrollFrame(double t);
    bool FadeFrame(double t);
    bool WipeFrame(double t);
    void JumpMove(int32_t d);
    void MoveTextShiftingWave(int32_t d);
    // What the surface shows, with the page and the progress bar painted over it afresh.
    void PaintFrame(platform::Bitmap& frame);
    double Elapsed(int64_t entry, double duration) const;
    void FollowDragSelection();

    MovePainter& painter_;
    QivRenderParag& engine_;
    const QivOptions& options_;
    TQivScroll& surface_;
    ScrollStepper& stepper_;
    PageTime& pageTime_;
    ViewMouse* mouse_ = nullptr;
    const ScrollingLoop* loop_ = nullptr;
};
