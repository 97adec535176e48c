#pragma once
// Pure functions on path texts: trailing separators, folder, name and extension parts, and
// making a text usable as a file name. Nothing here touches the disk.
//
// Both "/" (the native separator) and "\" (in names from documents, archives, templates and
// the user) separate path parts; a separator that these functions add is "/". The colon is an
// ordinary character of a name here: there are no drive letters.
// Each operation exists for QivWideString and, where the program needs it, as a twin for
// std::u16string with the same behaviour.

#include <string>
#include <string_view>

#include "common/text/wide_string.h"

constexpr char16_t kPathSeparator = u'/';

inline bool IsPathSeparator(char16_t unit) {
    return unit == u'/' || unit == u'\\';
}

// ---- trailing separator ---------------------------------------------------------------------

// The text with "/" appended unless it already ends with a separator; an empty text gives "/".
std::string AddTrailingBackslashAnsi(const std::string& path);
std::u16string AddTrailingBackslashWide(const std::u16string& path);
QivWideString AddTrailingBackslash(const QivWideString& path);

// The text without its last unit when that is a separator.
std::u16string RemoveTrailingBackslashWide(const std::u16string& path);
QivWideString RemoveTrailingBackslash(const QivWideString& path);

// ---- parts ------------------------------------------------------------------------------------

// Up to and including the last separator; empty when there is none.
QivWideString ExtractFolder(const QivWideString& path);
std::u16string ExtractFolderWide(const std::u16string& path);
// After the last separator; the whole text when there is none.
QivWideString ExtractName(const QivWideString& path);
// The same as a view into path, for walks that must not copy.
std::u16string_view ExtractNameView(std::u16string_view path);
std::u16string ExtractNameWide(const std::u16string& path);
// From the last dot of the name part to the end, the dot included; empty when the name part
// has no dot.
QivWideString ExtractExt(const QivWideString& path);
std::u16string ExtractExtWide(const std::u16string& path);
// The name part up to its last dot; the whole name part when it has none.
QivWideString ExtractNameNoExt(const QivWideString& path);
std::u16string ExtractNameNoExtWide(const std::u16string& path);
// The text before the last dot of the name part followed by newExt (which brings its own
// dot); path + newExt when the name part has no dot.
QivWideString ReplaceExt(const QivWideString& path, const QivWideString& newExt);

// ---- file names ---------------------------------------------------------------------------

// "\" becomes "_"; the units 0 to 31 and 127 and the characters " * / : < > ? @ | are dropped.
QivWideString MakeValidFileName(const QivWideString& text);
std::u16string MakeValidFileNameWide(const std::u16string& text);
// The same drops, but the separators "/" and "\" and the colon stay.
std::u16string MakeValidPathWide(const std::u16string& text);
