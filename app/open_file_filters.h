#pragma once
// The extension filters of the open-file dialog, which the import also uses for the files it
// finds inside chosen folders and archives: ';'-separated upper-case extensions with their dots.

#include "common/text/wide_string.h"

// The extensions of every file the import reads, as a filter.
inline constexpr char16_t kSupportedImportExtensions[] =
    u".IBK;.TXT;.RTF;.DOC;.DOCX;.HTM;.HTML;.SHTML;.XML;.XHTML;.PDB;.PRC;.TCR;.LIT;.CHM;.FB2;.FB1;.EPUB;.ZIP;.RAR;.ARJ;"
    u".LZH;.HA";

// The dialog's filters in its order: their names and extension lists; the last (any file) has
// none.
struct OpenFileFilter {
    const char16_t* name;
    const char16_t* russian;
    const char16_t* extensions;
};
extern const OpenFileFilter kOpenFileFilters[11];

// True when the filter is empty or the upper-cased extension of the path's name (from its last
// dot, with the dot) is one of the filter's pieces; a name without a dot passes only an empty
// filter.
bool ExtensionAllowed(const QivWideString& filter, const QivWideString& path);
