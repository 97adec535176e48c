#pragma once
// The main window's book folder scan: the books of a folder filed into a collection of the
// library, with the progress window's two lines; the old book files it converts take the
// library's compression level and the disk cache size of the settings.

#include "catalogue/book_folder_scan.h"

class MainConfiguration;
class QivLibraryCollection;
class QivOptions;
struct ProgramForms;

namespace platform {
class Form;
class FormTexts;
struct ProgressArea;
}  // namespace platform

// The main window's texts of the scan ("CollectionMain", "Loading").
void SetMainScanTexts(platform::FormTexts& texts);

class MainBookScan {
public:
    // window gives the texts and owns the progress window.
    MainBookScan(platform::Form& window, QivOptions& options, const MainConfiguration& configuration,
                 ProgramForms& forms);
    MainBookScan(const MainBookScan&) = delete;
    MainBookScan& operator=(const MainBookScan&) = delete;

    ScanProgressLines scanLines;
    // The books of folder into collection (null: the main collection); the number added.
    int32_t ScanBookFolder(const QivWideString& folder, QivOpt& saved, QivLibraryCollection* collection);
    // The progress window's paint box: the two progress lines; sender is this part.
    static void PaintScanProgress(void* sender, platform::ProgressArea& area, int width, int height);

private:
    platform::Form& window_;
    QivOptions& options_;
    const MainConfiguration& configuration_;
    ProgramForms& forms_;
};
