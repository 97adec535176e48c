#pragma once
// The main window's side of the book folder scan.

namespace platform {
class FormTexts;
}

// The main window's texts of the scan ("CollectionMain", "Loading").
void SetMainScanTexts(platform::FormTexts& texts);
