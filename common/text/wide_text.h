#pragma once
// Comparison, search, case and small edits of UTF-16 text, through the character tables.
//
// The primitives work on (pointer, length) pairs; a negative length counts as 0. Positions
// they take and return are 1-based, 0 meaning not found. The transformations come in a form
// on std::u16string (Wide...) and one on QivWideString (Str...) that compute the same text;
// the QivWideString forms give the null string for an empty result.

#include <string>
#include <string_view>
#include <vector>

#include "common/text/wide_string.h"

// ---- comparison and search ----

// -1, 0 or 1 by the first differing unit (unsigned); on an equal prefix the shorter is first.
int WideCompare(const char16_t* a, int lenA, const char16_t* b, int lenB);
// The same with both units mapped through UpperMap (simple case mapping only: "ß" is not "SS").
int WideCompareNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB);
// Number of equal leading units.
int WideCommonPrefix(const char16_t* a, int lenA, const char16_t* b, int lenB);
int WideCommonPrefixNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB);
// 1 when b is not empty, not longer than a, and a begins (ends) with it; else 0.
int WideStartsWith(const char16_t* a, int lenA, const char16_t* b, int lenB);
int WideEndsWith(const char16_t* a, int lenA, const char16_t* b, int lenB);
int WideStartsWithNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB);
// First occurrence of b in a at or after start (below 1 counts as 1).
int WideFind(const char16_t* a, int lenA, const char16_t* b, int lenB, int start);
int WideFindNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB, int start);
// First unit equal to unit at or after start (below 1 counts as 1); 0 when start is past lenA.
int WideFindChar(const char16_t* a, int lenA, char16_t unit, int start);
// Last unit equal to unit at or before start (below 1 means lenA); 0 when start is past lenA.
int WideFindCharBack(const char16_t* a, int lenA, char16_t unit, int start);

// ---- transformations ----

std::u16string WideUpperCase(const std::u16string& text);
QivWideString StrUpperCase(const QivWideString& text);
std::u16string WideLowerCase(const std::u16string& text);
QivWideString StrLowerCase(const QivWideString& text);
// A unit after a letter or digit goes to lower case, any other to upper case.
std::u16string WideCapitalizeWords(const std::u16string& text);
QivWideString StrCapitalizeWords(const QivWideString& text);
// Per line (CR or LF starts a new one): upper case up to the first letter or digit, then lower.
std::u16string WideSentenceCase(const std::u16string& text);
QivWideString StrSentenceCase(const QivWideString& text);
// Per line: as WideCapitalizeWords, then the line's last word in capitals ("Ivan PETROV").
std::u16string WideCapitalizeLastUpper(const std::u16string& text);
QivWideString StrCapitalizeLastUpper(const QivWideString& text);
// Without the units at or below U+0020 at both ends.
std::u16string WideTrim(const std::u16string& text);
QivWideString StrTrim(const QivWideString& text);
// From the first to the last letter or digit; empty when there is none.
std::u16string WideTrimToLetters(const std::u16string& text);
QivWideString StrTrimToLetters(const QivWideString& text);
std::u16string WideRemoveChar(const std::u16string& text, char16_t unit);
QivWideString StrRemoveChar(const QivWideString& text, char16_t unit);
// Every occurrence of unit replaced by the replacement (which is not searched again).
std::u16string WideReplaceChar(const std::u16string& text, char16_t unit, const std::u16string& replacement);
QivWideString StrReplaceChar(const QivWideString& text, char16_t unit, const QivWideString& replacement);
// Runs of blanks (U+0020) become one blank.
QivWideString StrCollapseSpaces(const QivWideString& text);
// 1 plus the number of LF units.
int WideCountLines(const std::u16string& text);
// Line n (from 0) of the lines ending at LF, without CR units at its ends; empty when absent.
std::u16string WideGetLine(const std::u16string& text, int n);
// The lines of a text as a string list splits them: each ends at CR LF, CR or LF; a break at
// the very end starts no further line; an empty text has none. The views point into text.
std::vector<std::u16string_view> WideSplitLines(std::u16string_view text);

// ---- transliteration ----

// The text in ASCII: units up to 127 as they are, units with a transliteration row spelled
// out (a capital's spelling follows the case of the next letter: "Zhuk", "ZHUK"), others dropped.
std::string StrTransliterate(const QivWideString& text);

// Repairs Latin letters typed inside Cyrillic text (Latin "o" for Cyrillic "о").
class QivUnicode_ConvertCyrilic {
public:
    QivUnicode_ConvertCyrilic();
    // When the text holds a Cyrillic letter (U+0401, U+0410 to U+0451), a copy with the 21
    // look-alike Latin letters replaced; otherwise a plain copy. The test is over the whole text.
    QivWideString FixLatinLookalikes(const QivWideString& text) const;

    static constexpr int kMapSize = 0x452;

private:
    std::vector<char16_t> map_;  // U+0000 to U+0451
};
