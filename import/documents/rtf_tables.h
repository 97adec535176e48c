#pragma once
// The fixed tables of the RTF reader: its control words, the font charsets with their code
// pages, and the Adobe Symbol encoding in Unicode.

#include <cstdint>
#include <string>
#include <string_view>

// What a control word does (RtfKeyword::kind).
enum class RtfKind : uint8_t {
    kCharacter,    // handled as the character in `action`
    kDestination,  // the rest of the group is skipped
    kProperty,     // `action` names the property
    kSpecial,      // `action` names the special action
};

// When a row takes a word, by its parameter.
enum class RtfParamRule : uint8_t {
    kAny,        // with or without a parameter
    kUpTo8,      // without a parameter, or with one from 0 to 8
    kRequired,   // only with a parameter
};

// Actions of property and special words.
enum class RtfAction : uint16_t {
    kNone,  // a known word without effect
    kBold,
    kItalic,
    kUnderline,
    kBin,
    kMarked,       // "*"
    kHex,          // "'"
    kAnsiCodePage,
    kUnicode,
    kFontTable,
    kFont,
    kFontCharset,
    kAlign,
    kInfo,
    kAuthor,
    kTitle,
    kUnicodeSkip,
    kFootnote,
    kUpr,
    kUd,
    kPlain,
    kFontSize,
    kColourTable,
    kRed,
    kGreen,
    kBlue,
    kColour,
    kPicture,
    kPictureFormat,  // the format code is the row's default
    kDefaultLanguage,
};

struct RtfKeyword {
    std::string_view word;
    int32_t defaultValue;
    bool alwaysDefault;     // the default is the value even when the word has a parameter
    RtfParamRule rule;
    RtfKind kind;
    uint16_t action;        // a UTF-16 unit for kCharacter, else an RtfAction
};

// The first row of the word whose parameter rule the word meets (only "u" has two rows: the
// underline row, then the Unicode row); null for an unlisted word.
const RtfKeyword* FindRtfKeyword(std::string_view word, bool hasParameter, int32_t parameter);

// The code page of a font charset ("fcharset"); false when the charset is not listed. Charset 1
// gives 0 (none) and charset 2 gives 42 (Symbol).
bool RtfCharsetCodePage(int32_t charset, int32_t& codePage);

// The Unicode character of a code 0x20..0xFF of the Symbol font.
char16_t RtfSymbolChar(uint8_t code);

// The ISO 639 code of a Windows language identifier ("fr" for 1036); empty for the neutral ones
// (0, 1024) and for identifiers that name no language.
std::string RtfLanguageCode(int32_t languageId);
