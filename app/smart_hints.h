#pragma once
// The warnings an option page gives when the mouse rests on one of its controls while the
// settings shown there are not the ones in use: scroll pages in book mode, the font page of the
// other scroll font, book pages in scroll mode, speech pages when the text is not read aloud.

#include <string_view>

class QWidget;
class QivOptions;

namespace platform {
class FormTexts;
}

void SetSmartHintTexts(platform::FormTexts& texts);

// The text key of the warning for control, found at the first option page among control and its
// parents; empty when that page's settings are in use or no such page holds the control.
std::string_view SmartHintKey(const QWidget* control, const QivOptions& options);
