#pragma once
// A line of a window's status bar that says, for a few seconds, why what the user asked for did
// not happen (a long job runs, reading aloud goes on). It shows only while it has something to
// say. In a status bar's layout it takes the room the panels leave; a window without a status bar
// has it along its bottom edge, over what lies there.

#include <QLabel>

#include <string>

class QTimer;

namespace platform {

class StatusNotice : public QLabel {
public:
    enum class Place { InLayout, AlongParentBottom };

    StatusNotice(Place place, QWidget* parent = nullptr);

    // Shows the text for kShownMs, counted again from now when a notice shows already.
    void Say(const std::u16string& text);
    // Along the parent's bottom edge, at the parent's width (AlongParentBottom).
    void FitToParent();

    static constexpr int kShownMs = 5000;

private:
    Place place_;
    QTimer* timer_;
};

}  // namespace platform
