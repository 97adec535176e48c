/*
 * Reads a hexadecimal number out of text and turns a Windows language identifier into an English
 * name. HexNumberOfText classifies characters through HexDigit and gathers the digits four bits at
 * a time; LanguageNameOfId walks a constant table until an identifier is equal. The first result
 * can go straight into the second: text without a digit gives 0, which has no row, so the name
 * comes back empty.
 */
#include "speech/language_names.h"

namespace {

// An identifier holds the language in its low ten bits and the region or script variant above
// them: 0x0809 is 2 << 10 | 9 and 0x0409 is 1 << 10 | 9, both English. Each variant needs its own
// row, because the lookup does not fall back to the bare language.
struct LanguageName {
    uint16_t id;
    // Plain ASCII, as in "Cote d'Ivoire" and "Bokmal", since the bytes go through FromAnsiChars.
    const char* name;
};

// Searched in this order; the first row with the identifier wins.
constexpr LanguageName kLanguageNames[] = {
    {0x0436, "Afrikaans"},
    {0x041C, "Albanian"},
    {0x1401, "Arabic (Algeria)"},
    {0x3C01, "Arabic (Bahrain)"},
    {0x0C01, "Arabic (Egypt)"},
    {0x0801, "Arabic (Iraq)"},
    {0x2C01, "Arabic (Jordan)"},
    {0x3401, "Arabic (Kuwait)"},
    {0x3001, "Arabic (Lebanon)"},
    {0x1001, "Arabic (Libya)"},
    {0x1801, "Arabic (Morocco)"},
    {0x2001, "Arabic (Oman)"},
    {0x4001, "Arabic (Qatar)"},
    {0x0401, "Arabic (Saudi Arabia)"},
    {0x2801, "Arabic (Syria)"},
    {0x1C01, "Arabic (Tunisia)"},
    {0x3801, "Arabic (U.A.E.)"},
    {0x2401, "Arabic (Yemen)"},
    {0x042B, "Armenian"},
    {0x044D, "Assamese"},
    {0x082C, "Azeri (Cyrillic)"},
    {0x042C, "Azeri (Latin)"},
    {0x042D, "Basque"},
    {0x0423, "Belarusian"},
    {0x0445, "Bengali"},
    {0x0402, "Bulgarian"},
    {0x0455, "Burmese"},
    {0x0403, "Catalan"},
    {0x0C04, "Chinese (Hong Kong S.A.R.)"},
    {0x1404, "Chinese (Macau S.A.R.)"},
    {0x0804, "Chinese (PRC)"},
    {0x1004, "Chinese (Singapore)"},
    {0x0404, "Chinese (Taiwan)"},
    {0x041A, "Croatian"},
    {0x0405, "Czech"},
    {0x0406, "Danish"},
    {0x0465, "Divehi"},
    {0x0813, "Dutch (Belgium)"},
    {0x0413, "Dutch (Netherlands)"},
    {0x0C09, "English (Australia)"},
    {0x2809, "English (Belize)"},
    {0x1009, "English (Canada)"},
    {0x2409, "English (Caribbean)"},
    {0x1809, "English (Ireland)"},
    {0x2009, "English (Jamaica)"},
    {0x1409, "English (New Zealand)"},
    {0x3409, "English (Philippines)"},
    {0x1C09, "English (South Africa)"},
    {0x2C09, "English (Trinidad)"},
    {0x0809, "English (United Kingdom)"},
    {0x0409, "English (United States)"},
    {0x3009, "English (Zimbabwe)"},
    {0x0425, "Estonian"},
    {0x0438, "Faroese"},
    {0x0429, "Farsi"},
    {0x040B, "Finnish"},
    {0x080C, "French (Belgium)"},
    {0x2C0C, "French (Cameroon)"},
    {0x0C0C, "French (Canada)"},
    {0x240C, "French (Congo, DRC)"},
    {0x300C, "French (Cote d'Ivoire)"},
    {0x040C, "French (France)"},
    {0x140C, "French (Luxembourg)"},
    {0x340C, "French (Mali)"},
    {0x180C, "French (Monaco)"},
    {0x280C, "French (Senegal)"},
    {0x100C, "French (Switzerland)"},
    {0x1C0C, "French (West Indies)"},
    {0x0462, "Frisian (Netherlands)"},
    {0x042F, "FYRO Macedonian"},
    {0x083C, "Gaelic Ireland"},
    {0x043C, "Gaelic Scotland"},
    {0x0456, "Galician"},
    {0x0437, "Georgian"},
    {0x0C07, "German (Austria)"},
    {0x0407, "German (Germany)"},
    {0x1407, "German (Liechtenstein)"},
    {0x1007, "German (Luxembourg)"},
    {0x0807, "German (Switzerland)"},
    {0x0408, "Greek"},
    {0x0447, "Gujarati"},
    {0x040D, "Hebrew"},
    {0x0439, "Hindi"},
    {0x040E, "Hungarian"},
    {0x040F, "Icelandic"},
    {0x0421, "Indonesian"},
    {0x0410, "Italian (Italy)"},
    {0x0810, "Italian (Switzerland)"},
    {0x0411, "Japanese"},
    {0x044B, "Kannada"},
    {0x0460, "Kashmiri"},
    {0x043F, "Kazakh"},
    {0x0453, "Khmer"},
    {0x0457, "Konkani"},
    {0x0412, "Korean"},
    {0x0440, "Kyrgyz (Cyrillic)"},
    {0x0454, "Lao"},
    {0x0426, "Latvian"},
    {0x0427, "Lithuanian"},
    {0x083E, "Malay (Brunei Darussalam)"},
    {0x043E, "Malay (Malaysia)"},
    {0x044C, "Malayalam"},
    {0x043A, "Maltese"},
    {0x0458, "Manipuri"},
    {0x044E, "Marathi"},
    {0x0450, "Mongolian (Cyrillic)"},
    {0x0461, "Nepali"},
    {0x0414, "Norwegian (Bokmal)"},
    {0x0814, "Norwegian (Nynorsk)"},
    {0x0448, "Oriya"},
    {0x0415, "Polish"},
    {0x0416, "Portuguese (Brazil)"},
    {0x0816, "Portuguese (Portugal)"},
    {0x0446, "Punjabi"},
    {0x0417, "Rhaeto-Romanic"},
    {0x0418, "Romanian"},
    {0x0818, "Romanian (Moldova)"},
    {0x0419, "Russian"},
    {0x0819, "Russian Moldova"},
    {0x043B, "Sami Lappish"},
    {0x044F, "Sanskrit"},
    {0x0C1A, "Serbian (Cyrillic)"},
    {0x081A, "Serbian (Latin)"},
    {0x0430, "Sesotho"},
    {0x0459, "Sindhi"},
    {0x041B, "Slovak"},
    {0x0424, "Slovenian"},
    {0x2C0A, "Spanish (Argentina)"},
    {0x400A, "Spanish (Bolivia)"},
    {0x340A, "Spanish (Chile)"},
    {0x240A, "Spanish (Colombia)"},
    {0x140A, "Spanish (Costa Rica)"},
    {0x1C0A, "Spanish (Dominican Republic)"},
    {0x300A, "Spanish (Ecuador)"},
    {0x440A, "Spanish (El Salvador)"},
    {0x100A, "Spanish (Guatemala)"},
    {0x480A, "Spanish (Honduras)"},
    {0x0C0A, "Spanish (International Sort)"},
    {0x080A, "Spanish (Mexico)"},
    {0x4C0A, "Spanish (Nicaragua)"},
    {0x180A, "Spanish (Panama)"},
    {0x3C0A, "Spanish (Paraguay)"},
    {0x280A, "Spanish (Peru)"},
    {0x500A, "Spanish (Puerto Rico)"},
    {0x040A, "Spanish (Traditional Sort)"},
    {0x380A, "Spanish (Uruguay)"},
    {0x200A, "Spanish (Venezuela)"},
    {0x0441, "Swahili"},
    {0x041D, "Swedish"},
    {0x081D, "Swedish (Finland)"},
    {0x045A, "Syriac"},
    {0x0428, "Tajik"},
    {0x0449, "Tamil"},
    {0x0444, "Tatar"},
    {0x044A, "Telugu"},
    {0x041E, "Thai"},
    {0x0451, "Tibetan"},
    {0x0431, "Tsonga"},
    {0x0432, "Tswana"},
    {0x041F, "Turkish"},
    {0x0442, "Turkmen"},
    {0x0422, "Ukrainian"},
    {0x0420, "Urdu"},
    {0x0843, "Uzbek (Cyrillic)"},
    {0x0443, "Uzbek (Latin)"},
    {0x0433, "Venda"},
    {0x042A, "Vietnamese"},
    {0x0452, "Welsh"},
    {0x0434, "Xhosa"},
    {0x0435, "Zulu"},
};

// Gives 0 to 15, or -1 for a character that is no digit; callers test the sign, because 0 is
// itself a digit's value.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

}  // namespace

// The letters a to f count wherever they stand, so the number must not follow a word or prefix
// that holds a digit: "Language 409" stops after its first "a" and gives 10, and "0x409" gives 0
// because the "x" ends the run.
uint32_t HexNumberOfText(const QivWideString& text) {
    uint32_t value = 0;
    // The value alone cannot tell whether a run has begun, as it is still 0 after leading zeros:
    // "0;409" must end at the ";" with 0.
    bool inRun = false;
    for (char16_t c : text.View()) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            // A non-digit ahead of the run is skipped, but one behind it ends the scan, so the
            // digits of a later number are not joined on.
            if (inRun)
                break;
            continue;
        }
        inRun = true;
        // Each shift frees four bits for the new digit: 4, then 0x40, then 0x409. The arithmetic
        // is unsigned, so a ninth digit just pushes the first out: "123456789" leaves 0x23456789.
        value = (value << 4) | uint32_t(digit);
    }
    return value;
}

QivWideString LanguageNameOfId(uint32_t id) {
    for (const LanguageName& row : kLanguageNames) {
        // The 16-bit row identifier is widened for the comparison, so an id above 0xFFFF matches
        // nothing: 0x10409 is not taken for 0x0409.
        if (row.id == id)
            return QivWideString::FromAnsiChars(row.name);
    }
    return {};
}
