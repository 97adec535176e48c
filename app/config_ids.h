#pragma once
// The root children of "Global.cfg" other than the reading settings (whose IDs stand in the
// settings table, book/options_fields.h).

#include <cstdint>

enum ConfigId : uint32_t {
    kCfgCodePage = 3,         // int, the remembered code page
    kCfgLastBookOld = 6,      // 8-bit text, older form of kCfgLastBook; never written
    kCfgLanguage = 9,         // int, item index of ComboBoxLanguage
    kCfgLastBook = 18,        // wide text, the last book's file name without folder
    kCfgAddFileFolder = 20,   // wide text, the folder last used by the Add File dialog
    kCfgWriterVersion = 22,   // int, always 910; not read
    kCfgWindowState = 32,     // int, 0 full screen, 1 maximised, 2 normal
    kCfgWindowLeft = 33,
    kCfgWindowTop = 34,
    kCfgWindowWidth = 35,
    kCfgWindowHeight = 36,
    kCfgRightToLeft = 293,    // byte, program-wide right-to-left default for books
    kCfgLibraryPanelLeft = 1792,
    kCfgLibraryPreviewHeight = 1793,
    kCfgLibraryWindowState = 1794,
    kCfgLibraryOptions = 1795,     // record, the library options store
    kCfgTreeSelectionKind = 1796,  // int; negative: nothing to restore
    kCfgTreeSelectionFirst = 1797,
    kCfgTreeSelectionSecond = 1798,
    kCfgSortButton = 1799,
    kCfgSortColumn = 1800,
    kCfgSortDescending = 1801,     // byte
    kCfgDeleteToRecycleBin = 1802, // byte
    kCfgProfiles = 2304,           // record, the profile store
    kCfgShortcuts = 2308,          // record, the two shortcut tables
    kCfgBookList = 2311,           // record, the main library's book list
    kCfgLibraryPlacement = 2312,   // binary, four 16-bit values left, top, width, height
    kCfgExpandedItems = 2313,      // record, the expanded items of the library index
};

inline constexpr int32_t kConfigWriterVersion = 910;
