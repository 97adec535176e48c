#pragma once
// The painter of a long job's progress box: the host's progress lines in one of the two shapes
// the library window's jobs use.

class LibraryComponentHost;

namespace platform {
struct ProgressArea;
}

enum class ProgressLinesShape {
    kStacked,  // one line height apart from the top, as many as the box holds
    kHalves,   // the first two lines, each in half the box
};

// What the painter is handed: the host whose lines it paints and their shape. It lives as long
// as the progress window that paints it.
struct ProgressLinesBox {
    LibraryComponentHost& host;
    ProgressLinesShape shape;
};

// Paints the lines of box (a ProgressLinesBox) into the progress window's area: the paint
// routine of QivProgress::QivProgressPainted.
void PaintProgressLines(void* box, platform::ProgressArea& area, int width, int height);
