#pragma once
// Colour values as the program stores them: 0x00BBGGRR for a plain colour, or 0x800000nn for
// system colour nn of Windows' list (COLOR_...) (5 window background, 8 window text,
// 13 selection, 15 button face, ...), which takes the desktop's current colour where it is drawn.

#include "platform/gfx/graphics.h"

// A colour value of the settings and forms: a plain colour or a system colour.
using TColor = platform::Color;

namespace platform {

constexpr Color kSystemColorFlag = 0x80000000;
constexpr int kSystemColorCount = 31;

// The desktop's colour for a system colour index: from the application's palette while a Qt
// GUI application runs, else Windows' default scheme. 0 for unknown indexes.
Color SystemColor(int index);

// The plain colour of a colour value: system colours resolved, plain colours as they are.
Color ColorToRGB(TColor color);

}  // namespace platform
