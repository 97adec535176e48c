/*
 * Turns constant arrays, some of them included as data, into look-ups by name, by number or by
 * file extension. The three table classes add items to a QivTag in their constructors, and their
 * lookups cast what Find returns back to that item type, so a table must hold items of one type.
 * Charset and language keys are stored in upper case and searched in upper case; entity keys keep
 * their case. The entity class also keeps an array from code point to entry index. Picture kinds
 * and Symbol characters are read straight from arrays, with no object to build.
 */
#include "markup/reference_tables.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/files/path_names.h"
#include "common/text/wide_text.h"

namespace {

struct NamedNumber {
    const char* name;
    int32_t value;
};

constexpr NamedNumber kEntities[] = {
#include "markup/entity_data.inc"
};

constexpr NamedNumber kCharsets[] = {
#include "markup/charset_data.inc"
};

struct LanguageCode {
    const char* code;
    const char16_t* englishName;
};

constexpr LanguageCode kLanguageCodes[] = {
#include "markup/language_code_data.inc"
};

// Marks a code point without an entity. Entry indices are stored in 16 bits, so the assertion
// keeps real indices below the marker.
constexpr uint16_t kNoEntity = 0xFFFF;
static_assert(std::size(kEntities) < kNoEntity);

// The constant names are ASCII.
QivWideString FromAscii(const char* text) {
    return QivWideString::FromAnsiChars(text);
}

}  // namespace

// ---- entities ---------------------------------------------------------------------------------

QivHTML_Check_Entities::QivHTML_Check_Entities()
    : reverseMap_(size_t(std::end(kEntities)[-1].value) + 1, kNoEntity) {
    // The initialiser sized reverseMap_ from the value of the last entry, so the entity data must
    // end with its largest code point; a larger value earlier on would be written past the end of
    // the vector.
    for (size_t i = 0; i < std::size(kEntities); ++i) {
        const NamedNumber& entity = kEntities[i];
        // Where two names share a code point the later one overwrites the earlier, so NameOfCode
        // gives the last of them in data order.
        reverseMap_[size_t(entity.value)] = uint16_t(i);
        const QivWideString name = FromAscii(entity.name);
        new QivHTML_Check_Entities_Item(&table_, name, entity.value);
        // ASCII capitals sort below 'a', so names like "Eacute" get no second key. Otherwise
        // "EACUTE" would be claimed by both "Eacute" and "eacute".
        if (entity.name[0] >= 'a')
            new QivHTML_Check_Entities_Item(&table_, StrUpperCase(name), entity.value);
    }
}

int QivHTML_Check_Entities::FindCode(const QivWideString& name) {
    const auto* item = static_cast<QivHTML_Check_Entities_Item*>(table_.Find(name));
    return item ? item->value : 0;
}

const char* QivHTML_Check_Entities::NameOfCode(unsigned code) const {
    // The size test must come first, as it guards the index. A negative number passed in turns
    // into a huge unsigned one and fails here too.
    if (code >= reverseMap_.size() || reverseMap_[code] == kNoEntity)
        return nullptr;
    return kEntities[reverseMap_[code]].name;
}

int QivHTML_Check_Entities::LongestName() const {
    size_t longest = 0;
    for (const NamedNumber& entity : kEntities)
        longest = std::max(longest, std::char_traits<char>::length(entity.name));
    return int(longest);
}

// ---- charsets ---------------------------------------------------------------------------------

QivHTML_Check_Charset::QivHTML_Check_Charset() {
    for (const NamedNumber& charset : kCharsets)
        new QivHTML_Check_Entities_Item(&table_, StrUpperCase(FromAscii(charset.name)), charset.value);
}

int QivHTML_Check_Charset::FindCodepage(const QivWideString& name) {
    const auto* item = static_cast<QivHTML_Check_Entities_Item*>(table_.Find(StrUpperCase(name)));
    return item ? item->value : 0;
}

// ---- language codes ---------------------------------------------------------------------------

QivHTML_Check_LangCode::QivHTML_Check_LangCode() {
    for (const LanguageCode& language : kLanguageCodes)
        new QivHTML_Check_LangCode_Item(&table_, StrUpperCase(FromAscii(language.code)),
                                        QivWideString(language.englishName));
}

QivWideString QivHTML_Check_LangCode::Lookup(const QivWideString& code) {
    const auto* item = static_cast<QivHTML_Check_LangCode_Item*>(table_.Find(StrUpperCase(code)));
    return item ? item->englishName : QivWideString();
}

QivWideString& QivHTML_Check_LangCode::FindLanguage(const QivWideString& code, QivWideString& name) {
    // The result is cleared before code is read, so name must not be the same object as code.
    name = QivWideString();
    // A text this short is looked up whole, even if it contains a "/".
    if (code.Length() <= 3) {
        name = Lookup(code);
        return name;
    }
    // Lists such as "ru/en": the first part that is a known code.
    const std::u16string_view text = code.View();
    size_t start = 0;
    // For "xx/ru" the first pass looks up "xx" (start 0, end 2) and, if that is unknown, the
    // second looks up "ru" (start 3, end 5). A text without "/" is tried once as a whole.
    while (start < text.size() && name.IsEmpty()) {
        size_t end = text.find(u'/', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        // Skips the empty part that a leading or doubled "/" leaves.
        if (end > start)
            name = Lookup(QivWideString(text.substr(start, end - start)));
        // After the last part end is the text's length, so start passes it and the loop stops.
        start = end + 1;
    }
    return name;
}

// ---- picture kinds ----------------------------------------------------------------------------

namespace {

// The index is the kind's number, which kExtensionKinds repeats as plain integers: inserting a
// name in the middle would shift the kinds there.
constexpr std::array<const char*, 15> kPictureKindNames = {
    "", "JPEG", "PNG", "GIF", "SHP", "NONSHP", "EMF", "MAC", "PMMETA", "MetaFile", "BMP", "DiBitmap",
    "HTML", "TXT", "CSS"};

struct ExtensionKind {
    const char16_t* extension;  // upper case, with its dot
    int kind;
};

// Kinds 4 to 9 and 11 have no extension here, so they cannot come from a file name. Server page
// and script extensions count as HTML, 12.
constexpr ExtensionKind kExtensionKinds[] = {
    {u".JPG", 1},  {u".JPEG", 1},  {u".PNG", 2},   {u".GIF", 3},  {u".BMP", 10},
    {u".TXT", 13}, {u".CSS", 14},  {u".HTML", 12}, {u".HTM", 12}, {u".XHTML", 12},
    {u".SHTML", 12}, {u".ASP", 12}, {u".PL", 12},  {u".CGI", 12}, {u".JSP", 12},
    {u".PHP", 12}};

}  // namespace

std::string PictureKindName(int kind) {
    if (kind < 0 || size_t(kind) >= kPictureKindNames.size())
        return {};
    return kPictureKindNames[size_t(kind)];
}

int PictureKindFromExtension(const QivWideString& fileName) {
    const QivWideString extension = StrUpperCase(ExtractExt(fileName));
    if (extension.IsEmpty())
        return 0;
    for (const ExtensionKind& entry : kExtensionKinds)
        if (extension.View() == entry.extension)
            return entry.kind;
    return 0;
}

// ---- Symbol font ------------------------------------------------------------------------------

namespace {

// The Adobe Symbol encoding's Unicode characters for the bytes 0x20 to 0xFF; 0 where it has none.
constexpr char16_t kSymbolFont[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D,
    0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x2206, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
    0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x2126, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D,
    0x22A5, 0x005F,
    // 0x60
    0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x00B5,
    0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D,
    0x223C, 0,
    // 0x80, 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0xF8E6,
    0xF8E7, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286,
    0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0xF6DA, 0xF6D9, 0xF6DB, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1,
    0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0xF8E8, 0xF8E9, 0xF8EA, 0x2211, 0xF8EB, 0xF8EC, 0xF8ED, 0xF8EE, 0xF8EF, 0xF8F0, 0xF8F1, 0xF8F2,
    0xF8F3, 0xF8F4,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0xF8F5, 0x2321, 0xF8F6, 0xF8F7, 0xF8F8, 0xF8F9, 0xF8FA, 0xF8FB, 0xF8FC, 0xF8FD, 0xF8FE,
    0};

}  // namespace

char16_t SymbolFontChar(char16_t unit) {
    if (unit < 0xF020 || unit > 0xF0FF)
        return unit;
    // The range test keeps the index within 0 to 223. U+F061 gives index 0x41, which holds U+03B1;
    // U+F07F gives index 0x5F, which holds 0, so the unit itself is returned.
    const char16_t mapped = kSymbolFont[unit - 0xF020];
    return mapped ? mapped : unit;
}
