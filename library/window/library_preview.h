#pragma once
// The preview box under the book grid: the first lines of the book the user rests on, loaded
// after the chosen delay by a 50 ms timer.

#include <cstdint>

class LibraryComponentHost;
class QivLibraryFile;
class QTimer;
class QWidget;
namespace platform {
class Canvas;
}

class LibraryPreview {
public:
    // Makes the box and the timer, both owned by the host's window, which places the box.
    explicit LibraryPreview(LibraryComponentHost& host);

    QWidget& Box() { return *box_; }
    QTimer& Timer() { return *timer_; }
    // The timer's tick; an exception out of its work is logged in "Error.log" and the shown
    // book passed over until the user rests on another one.
    void Tick();
    // Paints the box on canvas, width x height pixels.
    void Paint(platform::Canvas& canvas, int width, int height);
    // True when no preview can be had for the book; otherwise the box is repainted.
    bool LoadFailed(QivLibraryFile* book);
    void Repaint();
    // The window closes: the timer stops.
    void EndShowing();

    int32_t ticks = 0;         // ticks spent on the shown book
    uint8_t busy = 0;          // a tick's work runs
    uint8_t settled = 0;       // the shown book's delayed step has run

private:
    void TickWork();
    void SkipFailed(const char* what);

    LibraryComponentHost& host_;
    QWidget* box_;
    QTimer* timer_;
};
