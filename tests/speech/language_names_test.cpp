/*
 * Tests the path from a text such as "409;9" to an English language name: a hex number is read out
 * of the text, then looked up in a table of ids.
 */
#include "speech/language_names.h"

#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HexNumberOfText, TheFirstRunOfHexDigits) {
    // Nine digits overflow 32 bits and the low eight remain: "123456789" gives 0x23456789.
    struct Row {
        const char16_t* text;
        uint32_t value;
    } rows[] = {{u"409;9", 0x409},   {u"0409", 0x409},      {u"x1F", 0x1F},         {u"", 0},
                {u"xyz;", 0},        {u"419", 0x419},       {u"  aB ;c", 0xAB},     {u"123456789", 0x23456789},
                {u"FFFFFFFF", 0xFFFFFFFF}, {u"g0g1", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(HexNumberOfText(QivWideString(r.text)), r.value) << QivWideString(r.text).ToAnsiString();
}

TEST(LanguageNameOfId, TheTablesEnglishNames) {
    // The whole id must match: 0x10419 has no name although its low 16 bits are those of Russian.
    struct Row {
        uint32_t id;
        const char16_t* name;
    } rows[] = {{0x0419, u"Russian"},  {0x042A, u"Vietnamese"},           {0, u""},
                {0x042E, u""},         {0x0409, u"English (United States)"}, {0x300C, u"French (Cote d'Ivoire)"},
                {0x0435, u"Zulu"},     {0x10419, u""}};
    for (const Row& r : rows)
        EXPECT_EQ(LanguageNameOfId(r.id), QivWideString(r.name)) << std::hex << r.id;
    EXPECT_EQ(LanguageNameOfId(HexNumberOfText(QivWideString(u"409;9"))), QivWideString(u"English (United States)"));
}

}  // namespace
