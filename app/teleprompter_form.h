#pragma once
// TAA_TelePrompter, the teleprompter window: a frameless surface for a second monitor on which
// the reading view draws the same view as on the reading surface. The window only holds a paint
// closure, which the main window sets at its first showing, and calls it whenever it paints;
// the drawing goes into the window's own bitmap (it draws double-buffered) and is then shown.
// Nothing shows the window.

#include "platform/forms/form.h"
#include "platform/gfx/bitmap.h"

class TAA_TelePrompter : public platform::Form {
public:
    explicit TAA_TelePrompter(QWidget* parent = nullptr);

    // Called to paint the window; sender is the window, whose Picture() is the target.
    using PaintFn = void (*)(void* object, TAA_TelePrompter& sender);
    struct PaintClosure {
        PaintFn code = nullptr;
        void* object = nullptr;
    };
    PaintClosure PaintCallback;

    // What the window shows: a 24-bit bitmap of its client size while it paints.
    platform::Bitmap& Picture() { return picture_; }

    void FormCreate();
    // Calls PaintCallback when it is set; otherwise nothing is painted.
    void FormPaint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::Bitmap picture_;
};
