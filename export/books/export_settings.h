#pragma once
// The settings of the book export, one record for the program's run (never saved): the export
// dialog's controls set them, the layout engine and the writers read them.

#include <cstdint>

struct ExportSettings {
    int32_t BookmarkMode = 0;  // 0 only text, 1 only bookmarks, 2 text and bookmarks, 3 text mixed by bookmarks
    int32_t FileFormat = 0;    // 0 TXT, 1 HTML, 2 MS Word, 3 E-Book
    int32_t FirstLineIndent = 4;
    int32_t PreviewLines = 100;
    int32_t LineWidth = 70;  // 16 or more
    int32_t Alignment = 0;   // 0 full, 1 left
    uint8_t UnlimitedWidth = 0;
    uint8_t ReformatText = 1;    // one paragraph per block ("Index"), else per raw line ("IndexRaw")
    uint8_t ReformatSpaces = 1;  // lines joined, spaces trimmed and collapsed
    uint8_t RemoveHyphens = 1;
    uint8_t AddEmptyLines = 0;
};

inline constexpr int32_t kMinExportLineWidth = 16;

// The process-wide record.
ExportSettings& CurrentExportSettings();
