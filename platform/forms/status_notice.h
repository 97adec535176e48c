#pragma once
// A line of a window's status bar that says, for a few seconds, why what the user asked for did
// not happen (a long job runs, reading aloud goes on). It shows only while it has something to
// say. It lies along its parent's bottom edge at the parent's whole width, over what lies there
// (a status bar's panels, or the bottom of a window that has none), so that the text is whole in
// the smallest window.

#include <QLabel>

#include <string>

class QTimer;

namespace platform {

class StatusNotice : public QLabel {
public:
    explicit StatusNotice(QWidget* parent = nullptr);

    // Shows the text for kShownMs, counted again from now when a notice shows already.
    void Say(const std::u16string& text);
    // Along the parent's bottom edge, at the parent's width.
    void FitToParent();

    static constexpr int kShownMs = 5000;

private:
    QTimer* timer_;
};

}  // namespace platform
