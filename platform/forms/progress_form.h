#pragma once
// TAA_Progress: the one small progress window, a stay-on-top dialog with a bar and an optional
// area that the caller paints. The program makes one at start-up and hands it to the foundation
// library (SetProgressWindow in common/threads/progress.h), which drives and throttles it.

#include "platform/forms/form.h"
#include "platform/progress_window.h"

class QPainter;
class QProgressBar;

namespace platform {

// What a ProgressPaintFn paints with: the painter open on the caller's area.
struct ProgressArea {
    QPainter& painter;
};

}  // namespace platform

class TAA_Progress : public platform::Form, public platform::ProgressWindow {
public:
    explicit TAA_Progress(QWidget* parent = nullptr);

    void Open(const platform::ProgressLayout& layout) override;
    void SetMaximum(int maximum) override;
    void SetPosition(int position) override;
    void RepaintBar() override;
    void RepaintArea() override;
    void BringToFront() override;
    void SetCaption(const std::u16string& caption) override;
    void Close() override;

    int Position() const;
    int Maximum() const;

    QWidget* PaintBox1;
    QProgressBar* ProgressBar1;

private:
    friend class ProgressPaintBox;
    void PaintArea(QPainter& painter, int width, int height);

    // The bar shows it when it is next painted.
    void ShowPosition();

    platform::ProgressPaintFn paint_ = nullptr;
    void* paintData_ = nullptr;
    int position_ = 0;
};
