#pragma once
// QivProgress: the scope object through which long operations drive the program's one progress
// window. Constructing one shows the window centred over the main window, Step moves the bar,
// and the destructor hides the window. Repainting is throttled: at most ten bar repaints, 25
// repaints of a caller's area and one bring-to-front per second, however often the caller steps;
// the area's last state is painted before the window closes. User-interface thread only.

#include "platform/progress_window.h"

#include <string>

// Makes window the program's one progress window (null: none) and starts its two stopwatches.
void SetProgressWindow(platform::ProgressWindow* window);

// Gives the open progress window a new caption and paints the caller's area again at once (a
// long job says that it is about to stop); nothing when no progress window is open.
void RetitleProgressWindow(const std::u16string& caption);
// Gives the open progress window back the caption it was opened with (the job goes on after
// all); nothing when no progress window is open.
void RestoreProgressWindowCaption();

class QivProgress {
public:
    QivProgress(platform::Form* owner, int maximum, const std::u16string& caption);
    // The same with an area of paintHeight pixels painted by the caller's routine in place of
    // the bar, on steps at least 40 ms apart and at the end.
    static QivProgress QivProgressPainted(platform::Form* owner, int maximum, platform::ProgressPaintFn paint,
                                          void* paintData, int paintHeight, const std::u16string& caption);
    ~QivProgress();
    QivProgress(const QivProgress&) = delete;
    QivProgress& operator=(const QivProgress&) = delete;

    void Step(int position);
    // Paints at once a step that came too soon after the last one to be painted: before work
    // that holds the thread a while, so that the window shows it meanwhile.
    void PaintPending();
    // Sets the maximum first, then steps to the position.
    void SetMax(int position, int maximum);

private:
    explicit QivProgress(const platform::ProgressLayout& layout);

    bool areaPending_ = false;  // a step not yet painted in the caller's area
};
