#pragma once
// LibraryOptions: the library settings record (child 1795 of "Global.cfg"), shared by the
// library, the import, the library options dialog and the export dialogs. The record is a plain
// QivOpt tree that stores only what was set; this view reads each ID with its default, so no
// reader assumes that an ID is present and every reader of an ID gets the same default.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "common/text/wide_string.h"

// One column of the library's book grid. Its caption is the text of its key ("Column_<n>") in
// the interface language: the windows that show it put both texts into their text tables.
struct LibraryColumn {
    int32_t number;
    const char* key;
    const char16_t* caption;  // English
    const char16_t* russian;
    int32_t defaultWidth;     // pixels
};

// One entry of a column or sort set.
struct LibrarySetEntry {
    uint32_t id;
    int32_t column;
    bool reverse;  // sort sets only: this key sorts descending
};

// One file of the languages list (ID 20).
struct LanguageListEntry {
    QivWideString fileName;  // name and extension, no folder
    bool enabled;
};

class LibraryOptions {
public:
    enum Id : uint32_t {
        kIdBookSaving = 1,             // integer: 0 through a ".ib~" copy, 1 in place
        kIdBookNameTemplate = 4,       // wide text
        kIdExportNameTemplate = 5,     // wide text
        kIdPreviewDelay = 6,           // integer 0-5
        kIdAuthorHierarchy = 7,        // integer
        kIdComboBoxSorting = 8,        // integer
        kIdBookNameMaxLength = 9,      // integer
        kIdBookNameTransliterate = 10, // byte
        kIdBookNameUnderscores = 11,   // byte: blanks become "_"
        kIdExportNameMaxLength = 12,   // integer
        kIdExportNameTransliterate = 13,
        kIdExportNameUnderscores = 14,
        kIdAuthorFormat = 15,          // integer 0-5
        kIdRightMouseAction = 16,      // integer 0-3
        kIdMiddleMouseAction = 17,     // integer 0-3
        kIdStorePreview = 18,          // integer: 0 "No", 1 "16 Lines"
        kIdLanguages = 20,             // node: the language files list
        kIdDetectionLength = 32,       // integer: characters for language detection
        kIdMaxParagraphSize = 33,      // integer: UTF-16 units
        kIdMinImageWidth = 34,         // integer: pixels
        kIdMinImageHeight = 35,        // integer: pixels
        kIdCompressionLevel = 36,      // integer 0-9
        kIdPreferredOffice = 37,       // integer: 0 Microsoft Office, 1 OpenOffice
        kIdClipboardMonitor = 38,      // integer: low byte the mode, next byte the remembered mode
        kIdSaveOriginal = 39,          // byte
        kIdColumnSet1 = 256,           // nodes 256-258: column sets 1-3
        kIdSortSet1 = 259,             // nodes 259-261: sort sets 1-3
        kIdWidthSet1 = 262,            // nodes 262-264: column widths of sets 1-3
        kIdFontName = 265,             // 8-bit text
        kIdFontSize = 266,             // integer, points
        kIdFontCharset = 267,          // integer
        kIdFontBold = 268,             // byte
        kIdFontItalic = 269,           // byte
        kIdExportFolder = 270,         // wide text
        kIdFontColor = 271,            // colour
        kIdCategoryTreeColor = 272,    // colour
        kIdAuthorTreeColor = 273,      // colour
        kIdOtherTreeColor = 274,       // colour
        kIdConnectedCollections = 287, // node: the outside collections connected now, made again at start
        kIdRecentLibraries = 288,      // node
        kIdRecentIndexes = 289,        // node
        kIdRecentMyHomeLib = 290,      // node
        kIdPictureBefore = 291,        // 8-bit texts 291-298, 302, 303
        kIdPictureAfter = 292,
        kIdPictureWidth = 293,
        kIdPictureHeight = 294,
        kIdPictureLeft = 295,
        kIdPictureTop = 296,
        kIdPictureRight = 297,
        kIdPictureBottom = 298,
        kIdPicturePageHeader = 299,    // integer: 0 disabled, 1 top, 2 bottom
        kIdPictureHeader = 300,        // integer: 0 page number, 1 full info
        kIdPictureViewMode = 301,      // integer: 0 scroll, 1 book
        kIdPictureJpegQuality = 302,
        kIdPictureMaxFiles = 303,
        kIdVideoCompressor = 320,      // wide text
        kIdPictureFormat = 321,        // integer: 0 JPEG, 1 BMP, 2 AVI
    };
    // Children of a set entry, and of a languages entry.
    static constexpr uint32_t kIdEntryColumn = 2;
    static constexpr uint32_t kIdEntryReverse = 3;
    static constexpr uint32_t kIdLanguageFileName = 304;
    static constexpr uint32_t kIdLanguageEnabled = 305;

    // The value the options dialog shows for ID 18 while it is absent; the library reads 0.
    static constexpr int32_t kDialogStorePreviewDefault = 1;
    static constexpr int32_t kWindowTextColor = int32_t(0x80000008u);  // a system colour

    explicit LibraryOptions(const QivOpt& record) : record_(record) {}

    int32_t BookSaving() const { return Int(kIdBookSaving, 1); }
    bool WritesBooksInPlace() const { return BookSaving() != 0; }
    QivWideString BookNameTemplate() const { return Text(kIdBookNameTemplate, u"%A - %T - %F"); }
    QivWideString ExportNameTemplate() const { return Text(kIdExportNameTemplate, u"%A - %T - %F"); }
    int32_t PreviewDelay() const { return Int(kIdPreviewDelay, 2); }
    int32_t AuthorHierarchy() const { return Int(kIdAuthorHierarchy, 0); }
    int32_t ComboBoxSorting() const { return Int(kIdComboBoxSorting, 0); }
    int32_t BookNameMaxLength() const { return Int(kIdBookNameMaxLength, 128); }
    bool BookNameTransliterate() const { return Flag(kIdBookNameTransliterate, 0); }
    bool BookNameUnderscores() const { return Flag(kIdBookNameUnderscores, 0); }
    int32_t ExportNameMaxLength() const { return Int(kIdExportNameMaxLength, 64); }
    bool ExportNameTransliterate() const { return Flag(kIdExportNameTransliterate, 0); }
    bool ExportNameUnderscores() const { return Flag(kIdExportNameUnderscores, 0); }
    int32_t AuthorFormat() const { return Int(kIdAuthorFormat, 0); }
    int32_t RightMouseAction() const { return Int(kIdRightMouseAction, 0); }
    int32_t MiddleMouseAction() const { return Int(kIdMiddleMouseAction, 1); }
    int32_t StorePreview() const { return Int(kIdStorePreview, 0); }
    // The import's values: one outside the options dialog's range reads as the default, so that
    // a damaged configuration cannot stall or fail an import.
    int32_t DetectionLength() const { return InRange(kIdDetectionLength, 32768, 128, 1048575); }
    int32_t MaxParagraphSize() const { return InRange(kIdMaxParagraphSize, 16384, 32, 1048575); }
    int32_t MinImageWidth() const { return Int(kIdMinImageWidth, 64); }
    int32_t MinImageHeight() const { return Int(kIdMinImageHeight, 64); }
    int32_t CompressionLevel() const { return InRange(kIdCompressionLevel, 1, 0, 9); }
    int32_t PreferredOffice() const { return Int(kIdPreferredOffice, 0); }
    int32_t ClipboardMonitor() const { return Int(kIdClipboardMonitor, 0); }
    int32_t ClipboardMode() const { return ClipboardMonitor() & 0xFF; }
    int32_t RememberedClipboardMode() const { return (ClipboardMonitor() >> 8) & 0xFF; }
    bool SaveOriginal() const { return Flag(kIdSaveOriginal, 1); }
    std::string FontName() const { return record_.GetChildTextAnsi(kIdFontName, "Arial"); }
    int32_t FontSize() const { return Int(kIdFontSize, 8); }
    int32_t FontCharset() const { return Int(kIdFontCharset, 1); }
    bool FontBold() const { return Flag(kIdFontBold, 0); }
    bool FontItalic() const { return Flag(kIdFontItalic, 0); }
    int32_t FontColor() const { return record_.GetChildColor(kIdFontColor, kWindowTextColor); }
    int32_t CategoryTreeColor() const { return record_.GetChildColor(kIdCategoryTreeColor, 0xE0FFE0); }
    int32_t AuthorTreeColor() const { return record_.GetChildColor(kIdAuthorTreeColor, 0xFFE0E0); }
    int32_t OtherTreeColor() const { return record_.GetChildColor(kIdOtherTreeColor, 0xFFFFFF); }
    QivWideString ExportFolder() const { return Text(kIdExportFolder, u""); }
    // The picture and video export dialog's values.
    std::string PictureBefore() const { return record_.GetChildTextAnsi(kIdPictureBefore, "100"); }
    std::string PictureAfter() const { return record_.GetChildTextAnsi(kIdPictureAfter, "50"); }
    std::string PictureWidth() const { return record_.GetChildTextAnsi(kIdPictureWidth, "720"); }
    std::string PictureHeight() const { return record_.GetChildTextAnsi(kIdPictureHeight, "568"); }
    // Margins 0 left, 1 top, 2 right, 3 bottom.
    std::string PictureMargin(int side) const { return record_.GetChildTextAnsi(kIdPictureLeft + side, "20"); }
    int32_t PicturePageHeader() const { return Int(kIdPicturePageHeader, 1); }
    int32_t PictureHeader() const { return Int(kIdPictureHeader, 1); }
    int32_t PictureViewMode() const { return Int(kIdPictureViewMode, 0); }
    std::string PictureJpegQuality() const { return record_.GetChildTextAnsi(kIdPictureJpegQuality, "90"); }
    std::string PictureMaxFiles() const { return record_.GetChildTextAnsi(kIdPictureMaxFiles, "200"); }
    QivWideString VideoCompressor() const { return Text(kIdVideoCompressor, u""); }
    int32_t PictureFormat() const { return Int(kIdPictureFormat, 0); }

    // Sets 1 to 3; null while the record lacks them (or for another number).
    const QivOpt* ColumnSet(int set) const { return SetNode(kIdColumnSet1, set); }
    const QivOpt* SortSet(int set) const { return SetNode(kIdSortSet1, set); }
    const QivOpt* WidthSet(int set) const { return SetNode(kIdWidthSet1, set); }
    // The width of a column of set 1 to 3: its width set's child, or the column's default width
    // when that is missing or below 1.
    int32_t ColumnWidth(int set, int32_t column) const;
    // The grid's columns of set 1 to 3: the set's numbers from 1 to 31; column 1 alone when no
    // such number is left.
    std::vector<int32_t> GridColumns(int set) const;
    // The languages list in its order, and the names of the enabled files.
    std::vector<LanguageListEntry> LanguageList() const;
    std::vector<QivWideString> EnabledLanguageFiles() const;

private:
    int32_t Int(uint32_t id, int32_t fallback) const { return record_.GetChildInt(id, fallback); }
    bool Flag(uint32_t id, uint8_t fallback) const { return record_.GetChildBool(id, fallback) != 0; }
    QivWideString Text(uint32_t id, const char16_t* fallback) const {
        return record_.GetChildText(id, QivWideString(fallback));
    }
    int32_t InRange(uint32_t id, int32_t fallback, int32_t low, int32_t high) const;
    const QivOpt* SetNode(uint32_t first, int set) const;

    const QivOpt& record_;
};

// The grid's column catalogue, in the order of the options dialog's "available" list.
extern const std::array<LibraryColumn, 24> kLibraryColumns;
// Default widths indexed by column number 0-31; 40 for the numbers that are not columns.
const std::array<uint8_t, 32>& DefaultColumnWidths();
// The default width of a column number; 40 outside 0-31 too.
int32_t DefaultColumnWidth(int32_t column);

// The entries of a column or sort set in ID order; an entry without a column number or with a
// negative one is skipped. A null set has none.
std::vector<LibrarySetEntry> ReadSetEntries(const QivOpt* set);
// The ID a new entry of the set takes: the last entry's ID + 1, 0 for an empty set.
uint32_t NextSetEntryId(const QivOpt& set);
// Appends the column (with its reverse flag when asked) as a new entry; null when the set holds
// the column already.
QivOpt* AddSetEntry(QivOpt& set, int32_t column, bool reverse = false);

// The import's defaults: the six default column and sort sets where their nodes are missing
// (an existing node is kept, even empty), IDs 32 to 36 where missing, node 20 created when
// missing and brought up to date with the language files of languagesFolder.
void InitLibraryDefaultSettings(QivOpt& record, const QivWideString& languagesFolder);

// Brings the languages list (node 20) up to date with the "*.lng" files of folder (matched
// without case, sorted without case): a listed name keeps its enabled mark; when no formerly
// enabled name is found again, every file is enabled. A missing or empty folder empties it.
void LoadLanguageFiles(QivOpt& languages, const QivWideString& folder);
