#pragma once
// The program's one progress window as the foundation library drives it (QivProgress in
// common/threads/progress.h). The form layer implements it (TAA_Progress, platform/forms); this layer
// knows neither Qt nor the forms.

#include <string>

namespace platform {

class Form;
// The area that the caller paints, as the form layer hands it over (platform/forms/progress_form.h).
struct ProgressArea;

// Paints the caller's area of the progress window (width x height pixels).
using ProgressPaintFn = void (*)(void* userData, ProgressArea& area, int width, int height);

struct ProgressLayout {
    Form* owner = nullptr;  // the window takes its form style
    int maximum = 100;
    std::u16string caption;
    ProgressPaintFn paint = nullptr;  // null: the bar alone
    void* paintData = nullptr;
    int paintHeight = 0;
};

class ProgressWindow {
public:
    // Shows the window centred over the main form at position 0 of the maximum.
    virtual void Open(const ProgressLayout& layout) = 0;
    virtual void SetMaximum(int maximum) = 0;
    // Cheap: the bar shows it when it is next painted.
    virtual void SetPosition(int position) = 0;
    virtual void RepaintBar() = 0;
    // Repaints the caller's area; nothing when the bar is alone.
    virtual void RepaintArea() = 0;
    virtual void BringToFront() = 0;
    // A new caption for the open window; a window without one ignores it.
    virtual void SetCaption(const std::u16string& /*caption*/) {}
    virtual void Close() = 0;

protected:
    ~ProgressWindow() = default;
};

}  // namespace platform
