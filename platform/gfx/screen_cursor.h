#pragma once
// The mouse cursor of the whole program: where it stands on the
// screen, and an empty cursor that hides it over every window of the program until it is shown
// again.

#include <QPoint>

namespace platform {

// The cursor's position in screen pixels.
QPoint CursorScreenPos();
// Hides the cursor over all windows of the program (true) or gives it back its shapes (false);
// asking for the state it is in changes nothing.
void SetCursorHidden(bool hidden);
bool IsCursorHidden();

}  // namespace platform
