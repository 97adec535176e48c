#pragma once
// Values that every module of the program shares: version texts, the angle constants, the
// registry path, and the names the book engine opens entries by.

#include <string>

#include "common/text/wide_string.h"

// ---- version -----------------------------------------------------------------------------------

inline const std::string QivVersionText = "9.1.0";
inline const std::string QivVersionSuffix;  // empty
inline const std::string QivEditionSuffix = " Rus";
inline const std::string QivFullVersionText = QivVersionText + QivEditionSuffix + QivVersionSuffix;

// Kept for its value only: the program stores no setting in the registry.
inline const std::string QivRegistryPath = "\\Software\\Lumivexaranthos Professional";

// ---- angles ---------------------------------------------------------------------------------------

constexpr long double QivPi = 3.141592653589793238462643383279502884L;
constexpr long double QivTwoPi = 2 * QivPi;
constexpr long double QivInvTwoPi = 1 / QivTwoPi;
constexpr long double QivDegToRad = QivPi * (1.0L / 180);
constexpr long double QivRadToDeg = 180 / QivPi;

// ---- names of the book engine ----------------------------------------------------------------------

// The engine's names as wide strings.
inline const std::u16string QivWideEmpty;
inline const std::u16string QivWideInfo = u"Info";
inline const std::u16string QivWideText = u"Text";
inline const std::u16string QivWideLen = u"Len";
inline const std::u16string QivWideCount = u"Count";

// Entries of a language file.
inline const QivWideString QivLangEntryEmpty;
inline const QivWideString QivLangEntryInfo = QivWideString::FromAnsiChars("Info");
inline const QivWideString QivLangEntryDict = QivWideString::FromAnsiChars("Dict");

// Entries of a book file. "Headers" has no user.
inline const QivWideString QivEntryInfo = QivWideString(u"Info");
inline const QivWideString QivEntryText = QivWideString(u"Text");
inline const QivWideString QivEntryIndex = QivWideString(u"Index");
inline const QivWideString QivEntryIndexRaw = QivWideString(u"IndexRaw");
inline const QivWideString QivEntryHeaders = QivWideString(u"Headers");
inline const QivWideString QivEntryOptions = QivWideString(u"Options");
inline const QivWideString QivEntryPubInfo = QivWideString(u"PubInfo");
inline const QivWideString QivEntryImages = QivWideString(u"Images");
inline const QivWideString QivEntryOriginal = QivWideString(u"Original");

// File extensions the catalogue record reader knows: programs, pictures, archives,
// information files, then an empty end entry.
inline const std::u16string ExtensionTable[20] = {
    u".EXE", u".COM", u".OVL", u".BIN", u".DLL",                // programs
    u".JPG", u".JPEG", u".GIF", u".BMP", u".TIF", u".TIFF",     // pictures
    u".ZIP", u".RAR", u".ARJ", u".LZH", u".HA",                 // archives
    u".NFO", u".DIZ", u".BBS",                                  // information files
    u"",
};
