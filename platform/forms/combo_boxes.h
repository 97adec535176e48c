#pragma once
// The width of combo boxes whose items are texts of the interface language or the system's
// names (code pages, voices, file types).

class QComboBox;

namespace platform {

// Keeps a combo box as wide as its longest item, also when its window is made as small as it
// goes: called after the items change, since the box reckons its least width only once.
void FitComboBoxToItems(QComboBox& box);

}  // namespace platform
