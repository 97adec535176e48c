/*
 * Checks the lookup tables of the markup engine against outside references and hand-picked cases.
 * The entity tests read name and code pairs from a data file, and the language tests read the
 * system's ISO 639-2 list; both pin the number of entries, so a short or missing list cannot pass
 * by leaving nothing to compare. Each test builds its own table and shares no state with the
 * others. Beside the plain hits, the cases fix how a miss is reported: 0 for a code or kind, a
 * null pointer or an empty string for a name.
 */
#include "markup/reference_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/text/wide_text.h"
#include "tests/markup/markup_test_util.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using markuptest::IsoLanguage;
using markuptest::IsoLanguages;
using markuptest::W;

// name -> code point, from Python's html.entities (data/SOURCES.md).
std::map<std::string, int> ReferenceEntities() {
    // The file is read as pairs parted by white space. Reading ends at the first pair that does
    // not parse, so a bad line would shorten the map rather than raise an error here.
    std::istringstream in(testsupport::ReadText(QIV_TEST_DATA "/html_entities.txt"));
    std::map<std::string, int> entities;
    std::string name;
    int code = 0;
    while (in >> name >> code)
        entities[name] = code;
    return entities;
}

// Changes ASCII letters only and leaves digits and other bytes alone, so "frac12" becomes "FRAC12"
// whatever the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// ---- entities ---------------------------------------------------------------------------------

TEST(HtmlEntities, EveryNameOfHtml401FindsItsCodePoint) {
    const auto reference = ReferenceEntities();
    // Stops here if the reference is incomplete; with an empty map the loop below would check
    // nothing and pass.
    ASSERT_EQ(reference.size(), 252u);
    QivHTML_Check_Entities table;
    for (const auto& [name, code] : reference)
        EXPECT_EQ(table.FindCode(W(name)), code) << name;
}

// A name that begins with a lower-case letter is also found in capitals; when two spellings
// meet in one capital key, the entity added first (the lower code point) wins.
TEST(HtmlEntities, CapitalKeysFollowTheFirstAddition) {
    const auto reference = ReferenceEntities();
    std::map<std::string, int> expected;
    for (const auto& [name, code] : reference) {
        // Names with a capital first letter keep their own spelling as key. So "eth" (240) turns
        // into "ETH" and meets the real "ETH" (208), while "larr" (8592) and "lArr" (8656) both
        // become "LARR".
        const std::string key = name[0] >= 'a' ? Upper(name) : name;
        auto [it, added] = expected.emplace(key, code);
        // Taking the smaller code makes the result independent of the map's order: "ETH" ends at
        // 208 and "LARR" at 8592.
        if (!added)
            it->second = std::min(it->second, code);
    }
    QivHTML_Check_Entities table;
    for (const auto& [name, code] : reference)
        if (name[0] >= 'a') {
            EXPECT_EQ(table.FindCode(W(Upper(name))), expected[Upper(name)]) << Upper(name);
        }
}

TEST(HtmlEntities, LookupCases) {
    struct Case {
        const char* name;
        int code;
    };
    // Only the stored spelling and the full capital form are found, so "Nbsp" and "Amp" give 0.
    // "AELIG" gives 230, the code of "aelig", because "AElig" is kept in mixed case and does not
    // compete for that key. The closing semicolon is not part of a name.
    const Case cases[] = {{"nbsp", 160},  {"NBSP", 160},  {"Nbsp", 0},    {"AElig", 198}, {"aelig", 230},
                          {"AELIG", 230}, {"ETH", 208},   {"eth", 240},   {"THORN", 222}, {"LARR", 8592},
                          {"UARR", 8593}, {"RARR", 8594}, {"DARR", 8595}, {"HARR", 8596}, {"lArr", 8656},
                          {"AMP", 38},    {"Amp", 0},     {"", 0},        {"nbsp;", 0}};
    QivHTML_Check_Entities table;
    for (const Case& c : cases)
        EXPECT_EQ(table.FindCode(W(c.name)), c.code) << c.name;
}

TEST(HtmlEntities, NameOfEveryCodeMatchesPython) {
    std::map<int, std::string> byCode;
    for (const auto& [name, code] : ReferenceEntities())
        byCode[code] = name;
    QivHTML_Check_Entities table;
    // The reverse map is indexed by code point, so its size is the highest entity code, 9830, plus
    // one.
    ASSERT_EQ(table.ReverseMapSize(), 9831u);
    for (unsigned code = 0; code < 9831; ++code) {
        const char* name = table.NameOfCode(code);
        const auto it = byCode.find(int(code));
        // Codes without an entity must give a null pointer, not an empty name.
        if (it == byCode.end())
            EXPECT_EQ(name, nullptr) << code;
        else
            EXPECT_STREQ(name, it->second.c_str()) << code;
    }
    // 9831 is the first index past the end, and 0xFFFFFFFF would turn into -1 if the bound were
    // checked on a signed number.
    for (unsigned code : {9831u, 9832u, 65535u, 0xFFFFFFFFu})
        EXPECT_EQ(table.NameOfCode(code), nullptr) << code;
}

// ---- charsets ---------------------------------------------------------------------------------

TEST(Charsets, LookupCases) {
    struct Case {
        const char* name;
        int codePage;
    };
    // Names are not trimmed: "cp1256 " with one blank is found, but with two it is not. Unusual
    // spellings such as "SHIFFT_JIS" are keys that must stay.
    const Case cases[] = {{"windows-1251", 1251}, {"WINDOWS-1251", 1251}, {"koi8-r", 20866}, {"UTF8", 65001},
                          {"latin-1", 0},         {"csIBM500", 500},      {"cp1256 ", 1256}, {"CP1256", 1256},
                          {"cp1256  ", 0},        {"SHIFFT_JIS", 932},    {"utf-8", 65001},  {"Utf-16", 1200},
                          {"x-mac-cyrillic", 10007}, {"koi8-u", 21866},   {"iso-8859-5", 28595}, {"", 0},
                          {"_iso-2022-jp$SIO", 50222}, {"ebcdic-Latin9--euro", 20924}};
    QivHTML_Check_Charset table;
    for (const Case& c : cases)
        EXPECT_EQ(table.FindCodepage(W(c.name)), c.codePage) << c.name;
}

// ---- language codes ---------------------------------------------------------------------------

TEST(LanguageCodes, EveryCodeOfIso639_2GivesItsEnglishName) {
    const std::vector<IsoLanguage> iso = IsoLanguages();
    QivHTML_Check_LangCode table;
    int checked = 0;
    for (const IsoLanguage& language : iso) {
        // Codes added to the list after the table was made.
        if (language.code == "cnr" || language.code == "zgh")
            continue;
        QivWideString name;
        EXPECT_EQ(table.FindLanguage(W(language.code), name), W(language.name)) << language.code;
        EXPECT_EQ(table.FindLanguage(W(Upper(language.code)), name), W(language.name)) << language.code;
        ++checked;
    }
    // Counts codes, not languages: Icelandic, for example, comes in as "isl", "ice" and "is". The
    // total shows that the list was really read, and it depends on the installed copy.
    EXPECT_EQ(checked, 689);
}

TEST(LanguageCodes, LookupCases) {
    struct Case {
        const char* code;
        const char* name;
    };
    // A slash parts several codes and the first known one wins: "xx/de" passes over "xx" and gives
    // German. A hyphen does not part codes, so "en-US" finds nothing while "qaa-qtz" is one key.
    // Blanks are not trimmed.
    const Case cases[] = {
        {"rus", "Russian"},       {"RU", "Russian"},          {"qaa-qtz", "Reserved for local use"},
        {"en", "English"},        {"EN", "English"},          {"ru/en", "Russian"},
        {"xx/de", "German"},      {"en-US", ""},              {"ca", "Catalan"},
        {"cat", "Catalan"},       {"el", "Greek, Modern (1453-)"}, {"gre", "Greek, Modern (1453-)"},
        {"ell", "Greek, Modern (1453-)"}, {"zxx", "No linguistic content"}, {"ice", "Icelandic"},
        {"isl", "Icelandic"},     {"xx", ""},                 {"", ""},
        {"//fr//", "French"},     {"/", ""},                  {"es/", ""},
        {"ru ", ""},              {"nob", "Bokmål, Norwegian"}, {"rus/", "Russian"}};
    QivHTML_Check_LangCode table;
    for (const Case& c : cases) {
        // The old text proves that a miss clears the output: for "xx" both the result and this
        // string must end up empty.
        QivWideString name = u"stale";
        EXPECT_EQ(table.FindLanguage(W(c.code), name), W(c.name)) << c.code;
        EXPECT_EQ(name, W(c.name)) << c.code;
    }
}

// ---- picture kinds ----------------------------------------------------------------------------

TEST(PictureKinds, NamesByNumber) {
    const char* names[] = {"",    "JPEG",     "PNG", "GIF",      "SHP",      "NONSHP", "EMF", "MAC",
                           "PMMETA", "MetaFile", "BMP", "DiBitmap", "HTML",     "TXT",    "CSS"};
    for (int kind = 0; kind < 15; ++kind)
        EXPECT_EQ(PictureKindName(kind), names[kind]) << kind;
    // Kinds just outside either end of the list must be caught before they are used as an index.
    // Kind 0 has an empty name too, so the name alone does not tell the two apart.
    for (int kind : {-1, 15, 1000})
        EXPECT_EQ(PictureKindName(kind), "") << kind;
}

TEST(PictureKinds, KindByExtension) {
    struct Case {
        const char* name;
        int kind;
    };
    // Only the part after the last dot counts, so "x.jpg.zip" gives 0, and a dot in a folder name
    // is ignored, as in "dir.png/file". Both kinds of slash end a folder, and case does not
    // matter.
    const Case cases[] = {{"cover.JPEG", 1}, {"a/b/page.Php", 12}, {"scan.tiff", 0},  {"x.jpg", 1},
                          {"x.png", 2},      {"x.gif", 3},         {"x.bmp", 10},     {"x.txt", 13},
                          {"x.css", 14},     {"x.html", 12},       {"x.htm", 12},     {"x.xhtml", 12},
                          {"x.shtml", 12},   {"x.asp", 12},        {"x.pl", 12},      {"x.cgi", 12},
                          {"x.jsp", 12},     {"noext", 0},         {"", 0},           {"dir.png/file", 0},
                          {"dir\\pic.GIF", 3}, {".png", 2},        {"x.jpg.zip", 0},  {"x.", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PictureKindFromExtension(W(c.name)), c.kind) << c.name;
}

}  // namespace
