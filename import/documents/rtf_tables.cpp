// The RTF reader's control words, charsets and the Symbol encoding.

#include "import/documents/rtf_tables.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace {

using K = RtfKind;
using R = RtfParamRule;
using A = RtfAction;

// The last field is shared by the row kinds: here it holds the UTF-16 unit itself, in the rows of
// Property, Special and Fixed an RtfAction. Code that reads it must look at the kind first. With
// kAny a parameter does not affect the match, so "tab" and "tab5" find the same row.
constexpr RtfKeyword Character(std::string_view word, char16_t unit) {
    return {word, 0, false, R::kAny, K::kCharacter, uint16_t(unit)};
}
// The kind alone carries the meaning of such a row; its last field is a plain 0 and names no
// action.
constexpr RtfKeyword Skipped(std::string_view word) {
    return {word, 0, false, R::kAny, K::kDestination, 0};
}
// The value is the row's default, such as 1 for "b". The cast to uint16_t loses nothing, because
// RtfAction is declared with that underlying type.
constexpr RtfKeyword Property(std::string_view word, A action, int32_t value = 0, R rule = R::kAny) {
    return {word, value, false, rule, K::kProperty, uint16_t(action)};
}
// Same layout as Property but another kind. The word "u" has a row of each, and the parameter
// decides between them.
constexpr RtfKeyword Special(std::string_view word, A action, int32_t value = 0, R rule = R::kAny) {
    return {word, value, false, rule, K::kSpecial, uint16_t(action)};
}
// A word whose value is always its default (alignments, picture formats).
constexpr RtfKeyword Fixed(std::string_view word, A action, int32_t value) {
    // The true in the third field is what fixes the value: "qc" stands for alignment 2 (centred)
    // whatever number follows it in the document.
    return {word, value, true, R::kAny, K::kSpecial, uint16_t(action)};
}

// Rows of one word stand together, the one tried first first.
constexpr RtfKeyword kKeywords[] = {
    Character("par", u'\n'), Character("line", u'\n'), Character("row", u'\n'), Character("tab", u'\t'),
    Character("cell", u' '), Character("bullet", u'\u2022'), Character("endash", u'\u2013'),
    Character("emdash", u'\u2014'), Character("lquote", u'\u2018'), Character("rquote", u'\u2019'),
    Character("ldblquote", u'\u201C'), Character("rdblquote", u'\u201D'), Character("{", u'{'),
    Character("}", u'}'), Character("\\", u'\\'), Character("\r", u'\n'), Character("\n", u'\n'),
    Character("_", u'-'), Character(":", u':'), Character("|", u'|'), Character("~", u'\u00A0'),

    Skipped("buptim"), Skipped("comment"), Skipped("creatim"), Skipped("doccomm"), Skipped("footer"),
    Skipped("footerf"), Skipped("footerl"), Skipped("footerr"), Skipped("ftncn"), Skipped("ftnsep"),
    Skipped("ftnsepc"), Skipped("header"), Skipped("headerf"), Skipped("headerl"), Skipped("headerr"),
    Skipped("keywords"), Skipped("operator"), Skipped("printim"), Skipped("private1"), Skipped("revtim"),
    Skipped("rxe"), Skipped("stylesheet"), Skipped("subject"), Skipped("tc"), Skipped("txe"), Skipped("xe"),

    Property("b", A::kBold, 1, R::kUpTo8), Property("i", A::kItalic, 1, R::kUpTo8),
    Property("u", A::kUnderline, 1, R::kUpTo8), Special("u", A::kUnicode, 0, R::kRequired),
    Property("li", A::kNone), Property("ri", A::kNone), Property("fi", A::kNone), Property("cols", A::kNone),
    Property("sbknone", A::kNone), Property("sbkcol", A::kNone), Property("sbkeven", A::kNone),
    Property("sbkodd", A::kNone), Property("sbkpage", A::kNone), Property("pgnx", A::kNone),
    Property("pgny", A::kNone), Property("pgndec", A::kNone), Property("pgnucrm", A::kNone),
    Property("pgnlcrm", A::kNone), Property("pgnucltr", A::kNone), Property("pgnlcltr", A::kNone),
    Property("paperw", A::kNone), Property("paperh", A::kNone), Property("margl", A::kNone),
    Property("margr", A::kNone), Property("margt", A::kNone), Property("margb", A::kNone),
    Property("pgnstart", A::kNone), Property("facingp", A::kNone), Property("landscape", A::kNone),

    Special("bin", A::kBin), Special("*", A::kMarked), Special("'", A::kHex), Special("ansicpg", A::kAnsiCodePage),
    Special("deff", A::kNone), Special("deflang", A::kDefaultLanguage), Special("lang", A::kNone),
    Special("langnp", A::kNone),
    Special("-", A::kNone), Special("fonttbl", A::kFontTable), Special("f", A::kFont, 0, R::kRequired),
    Special("fcharset", A::kFontCharset, 0, R::kRequired), Fixed("ql", A::kAlign, 0), Fixed("qr", A::kAlign, 1),
    Fixed("qc", A::kAlign, 2), Fixed("qj", A::kAlign, 3), Special("info", A::kInfo), Special("author", A::kAuthor),
    Special("title", A::kTitle), Special("uc", A::kUnicodeSkip, 1), Special("footnote", A::kFootnote),
    Special("upr", A::kUpr), Special("ud", A::kUd), Special("plain", A::kPlain),
    Special("fs", A::kFontSize, 0, R::kRequired), Special("colortbl", A::kColourTable),
    Special("red", A::kRed, 0, R::kRequired), Special("green", A::kGreen, 0, R::kRequired),
    Special("blue", A::kBlue, 0, R::kRequired), Special("cf", A::kColour, 0, R::kRequired),
    Special("pict", A::kPicture), Fixed("jpegblip", A::kPictureFormat, 1), Fixed("pngblip", A::kPictureFormat, 2),
    Fixed("shppict", A::kPictureFormat, 4), Fixed("nonshppict", A::kPictureFormat, 5),
    Fixed("emfblip", A::kPictureFormat, 6), Fixed("macpict", A::kPictureFormat, 7),
    Fixed("pmmetafile", A::kPictureFormat, 8), Fixed("wmetafile", A::kPictureFormat, 9),
    Fixed("wbitmap", A::kPictureFormat, 10), Fixed("dibitmap", A::kPictureFormat, 11),
};
// Adding or removing a row means changing this number too. It guards against a row lost in an
// edit, not against rows in the wrong order. The 117 rows hold 116 different words, since "u"
// stands twice.
static_assert(std::size(kKeywords) == 117);

// Tells whether one row accepts the word as it was written. The parameter counts only when
// hasParameter is true.
bool RuleMet(RtfParamRule rule, bool hasParameter, int32_t parameter) {
    switch (rule) {
    // A missing parameter passes, as in a bare "b", and so do 0 to 8. For "b9" the rule fails, and
    // as "b" has no second row the lookup finds nothing.
    case R::kUpTo8:
        return !hasParameter || (parameter >= 0 && parameter <= 8);
    case R::kRequired:
        return hasParameter;
    case R::kAny:
        break;
    }
    // Reached for kAny, which accepts a word with or without a parameter.
    return true;
}

// Word to its first row: a search per control word, where a walk of the table would cost a
// hundred comparisons.
const std::unordered_map<std::string_view, int>& KeywordIndex() {
    // Built on the first call and kept for the rest of the run; the language makes this
    // initialisation safe between threads. The keys are views of string literals, so they stay
    // valid as long as the map does.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> rows;
        // Walking backwards lets the earliest row of a word overwrite the later ones. For "u" the
        // Unicode row is stored first and then replaced by the underline row, which has to be
        // tried first.
        for (int i = int(std::size(kKeywords)) - 1; i >= 0; --i)
            rows[kKeywords[i].word] = i;
        return rows;
    }();
    return index;
}

struct CharsetRow {
    int32_t charset;
    int32_t codePage;
};

// Code page 0 means none, so charset 1 is a known charset that gives no code page, which differs
// from a charset absent from this table.
constexpr CharsetRow kCharsets[] = {
    {0, 1252},    {1, 0},       {2, 42},     {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008}, {81, 10002},
    {83, 10005},  {84, 10004},  {85, 10006}, {86, 10081}, {87, 10021}, {88, 10029}, {89, 10007}, {128, 932},
    {129, 949},   {130, 1361},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
    {178, 1256},  {186, 1257},  {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850},
};
static_assert(std::size(kCharsets) == 31);

// Adobe's Symbol encoding from 0x20; U+F000 + code where the font has no glyph.
constexpr char16_t kSymbol[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0xF07F,
    0xF080, 0xF081, 0xF082, 0xF083, 0xF084, 0xF085, 0xF086, 0xF087, 0xF088, 0xF089, 0xF08A, 0xF08B, 0xF08C, 0xF08D, 0xF08E, 0xF08F,
    0xF090, 0xF091, 0xF092, 0xF093, 0xF094, 0xF095, 0xF096, 0xF097, 0xF098, 0xF099, 0xF09A, 0xF09B, 0xF09C, 0xF09D, 0xF09E, 0xF09F,
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0xF8E6, 0xF8E7, 0x21B5,
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0xF8E8, 0xF8E9, 0xF8EA, 0x2211, 0xF8EB, 0xF8EC, 0xF8ED, 0xF8EE, 0xF8EF, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3, 0xF8F4,
    0xF0F0, 0x232A, 0x222B, 0x2320, 0xF8F5, 0x2321, 0xF8F6, 0xF8F7, 0xF8F8, 0xF8F9, 0xF8FA, 0xF8FB, 0xF8FC, 0xF8FD, 0xF8FE, 0xF0FF,
};

}  // namespace

// Returns the first row of the word whose rule accepts the parameter. "u" alone or "u1" gives
// underline; "u8212" or a negative number fails that row's 0 to 8 range and falls through to the
// Unicode row. Null means an unknown word or one refused by its rules, such as "fs" without a
// number. Matching is exact, including case. The result points into the constant table, so it
// stays valid and must not be freed.
const RtfKeyword* FindRtfKeyword(std::string_view word, bool hasParameter, int32_t parameter) {
    const auto& index = KeywordIndex();
    const auto found = index.find(word);
    if (found == index.end())
        return nullptr;
    // The walk stops at the first different word, so a row placed away from its namesakes would
    // never be reached. The bounds test comes first because the last word's rows end at the end of
    // the table.
    for (size_t i = size_t(found->second); i < std::size(kKeywords) && kKeywords[i].word == word; ++i)
        if (RuleMet(kKeywords[i].rule, hasParameter, parameter))
            return &kKeywords[i];
    return nullptr;
}

// On false codePage is left as the caller had it. True can still come with 0, as for charset 1, so
// callers need to handle both.
bool RtfCharsetCodePage(int32_t charset, int32_t& codePage) {
    const auto* row = std::find_if(std::begin(kCharsets), std::end(kCharsets),
                                   [charset](const CharsetRow& r) { return r.charset == charset; });
    if (row == std::end(kCharsets))
        return false;
    codePage = row->codePage;
    return true;
}

// Covers every byte value: codes below 0x20 go to the private use area (0x05 gives U+F005), the
// others index the 224 entries from 0x20 to 0xFF. Code 0x61 reads entry 0x41, U+03B1, the Greek
// alpha.
char16_t RtfSymbolChar(uint8_t code) {
    return code < 0x20 ? char16_t(0xF000 + code) : kSymbol[code - 0x20];
}

// Turns a Windows language identifier into ICU's bare language code by way of a full locale name:
// 1033 becomes "en_US" and then "en". An empty string means no language, as for 0, a negative
// number or an identifier that ICU cannot map.
std::string RtfLanguageCode(int32_t languageId) {
    if (languageId <= 0)
        return {};
    char locale[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(uint32_t(languageId), locale, int32_t(sizeof locale), &status);
    char language[ULOC_LANG_CAPACITY];
    // If the first call failed, language stays uninitialised; the test below returns before it is
    // read.
    if (U_SUCCESS(status))
        uloc_getLanguage(locale, language, int32_t(sizeof language), &status);
    // ICU counts a missing terminator as a warning, which U_FAILURE does not report. It needs its
    // own test, because building the string below reads up to the terminating zero.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    const std::string code = language;
    // "root" is ICU's name for the locale above all languages, so it is reported as no language.
    return code == "root" ? std::string() : code;
}
