// Operations on the item lists: tabs, lines, the e-book text header, Base64, heading numbers,
// the document language.

#include <gtest/gtest.h>

#include "markup/import_engine.h"
#include "tests/markup/import_test_util.h"
#include "tests/markup/markup_test_util.h"
#include "tests/support/wide_text.h"

namespace {

using importtest::Describe;

// Runs short texts through a QivImport engine and compares what it holds afterwards with the
// expected result. Most tests decode UTF-8 into the item list, run one operation over it and have
// Describe render the list: T"x" is text, B8 a run of eight blanks, L a line end. The header tests
// also read the fields the header fills, and the Base64 tests read a picture's bytes. Where one
// engine serves several cases, Reset has to come before the next text, or the items of the last
// one would still be in the list.
const std::string kStart = "_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#START###_";
const std::string kFinish = "_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#FINISH###_";

struct ItemsCase {
    const char* what;
    std::string text;
    std::string items;
};

// ApplyTextHeader also turns tabs into blanks, even when the text has no header. A tab fills up to
// the next multiple of eight: after "abc" the column is 3, so it gives B5; after nine letters it
// is 9, so B7 leads to 16. In "ab  \t\t" the first tab goes from 4 to 8, and the second, already
// on a stop, takes a full eight.
TEST(ImportItems, TabsStopEveryEightColumns) {
    const ItemsCase cases[] = {
        {"line start", "\tx", "B8 T\"x\""},
        {"after abc", "abc\tx", "T\"abc\" B5 T\"x\""},
        {"two", "a\tb\tc", "T\"a\" B7 T\"b\" B7 T\"c\""},
        {"after blanks", "ab  \t\t", "T\"ab\" B2 B4 B8"},
        {"after a line end", "abcdefghij\r\nab\tc", "T\"abcdefghij\" L T\"ab\" B6 T\"c\""},
        {"past a stop", "abcdefghi\tx", "T\"abcdefghi\" B7 T\"x\""},
    };
    QivImport engine;
    for (const ItemsCase& c : cases) {
        engine.Reset();
        importtest::DecodeUtf8(engine, c.text);
        engine.ApplyTextHeader();
        EXPECT_EQ(Describe(engine), c.items) << c.what;
    }
    // From the cursor on, counting the columns of the line before it.
    engine.Reset();
    importtest::DecodeUtf8(engine, "\tabc\tx");
    // The cursor stands on "abc", so the tab before it stays a Tab item, while the one after it is
    // at column 8 + 3 = 11 and needs five blanks to reach 16.
    engine.cursor = engine.firstItem->next;
    engine.ApplyTextHeader();
    EXPECT_EQ(Describe(engine), "Tab T\"abc\" B5 T\"x\"");
    // A document's columns start with it: the line the document before it ended in is not its.
    engine.Reset();
    engine.AppendAnsiText("abc");
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    engine.AppendAnsiText("\tx");
    QivSpellCheckCodepage* const utf8 = engine.spellCheck.FindCodepage(-3);
    // The result 2 tells that decoding stopped at the document end with more to come. lastItem is
    // then the end of the first document, and the second call appends what follows it.
    ASSERT_EQ(engine.DecodeChunks(utf8, 0), 2);
    QivImportItem* const previousEnd = engine.lastItem;
    engine.DecodeChunks(utf8, 0);
    engine.cursor = previousEnd->next;
    engine.ApplyTextHeader();
    // B8 shows that counting began at column 0. Going on from the "abc" of the first document
    // would give B5.
    EXPECT_EQ(Describe(engine, engine.cursor), "B8 T\"x\"");

    engine.Reset();
    engine.AppendAnsiText("ab\tc");
    // The XML route keeps nodes instead of items and has its own tab pass, but the same stops:
    // "ab" ends at column 2, so the blank node gets 6.
    engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(1252));
    engine.ExpandXmlTabs();
    ASSERT_NE(engine.firstNode, nullptr);
    EXPECT_EQ(engine.firstNode->next->kind, kItemBlanks);
    EXPECT_EQ(engine.firstNode->next->value, 6);
}

// The header block leaves the item list and its keys go to engine fields. Without a finish line,
// the block ends at the first line that does not begin with a known upper-case key. That is why
// "author: x" stays as text, together with the TITLE line after it, while the start line is
// dropped all the same.
TEST(ImportItems, TextHeader) {
    const ItemsCase cases[] = {
        {"whole header", kStart + "\r\nAUTHOR: Ivan Petrov\r\nTITLE:  A Book \r\n" + kFinish + "\r\nText",
         "T\"Text\""},
        {"no finish line", kStart + "\r\nTITLE: A Book\r\nText\r\nmore", "T\"Text\" L T\"more\""},
        {"lower-case key ends it", kStart + "\r\nauthor: x\r\nTITLE: A Book\r\n",
         "T\"author:\" B1 T\"x\" L T\"TITLE:\" B1 T\"A\" B1 T\"Book\" L"},
        {"runs to the end", kStart + "\r\nTITLE: A Book\r\n" + kFinish, ""},
        {"inside a line", "abc" + kStart + "\r\nTITLE: A Book\r\n" + kFinish + "\r\nx", "T\"abc\" T\"x\""},
        {"code page and language", kStart + "\r\nCODEPAGE: 866\r\nLANGUAGE: Russian\r\n" + kFinish + "\r\nx",
         "T\"x\""},
    };
    QivImport engine;
    for (const ItemsCase& c : cases) {
        engine.Reset();
        // Cleared along with the reset, so that no case begins with the title that the one before
        // it read.
        engine.bookTitle = QivWideString();
        importtest::DecodeUtf8(engine, c.text);
        engine.ApplyTextHeader();
        EXPECT_EQ(Describe(engine), c.items) << c.what;
    }
    engine.Reset();
    // Two blocks in one text: both are cut out, the second running to the end without a finish
    // line. It replaces only the title, so author, code page and language still come from the
    // first. The blanks around "Ivan Petrov" are trimmed.
    importtest::DecodeUtf8(engine, kStart + "\r\nAUTHOR:  Ivan Petrov \r\nTITLE: A Book\r\nCODEPAGE: 866\r\n" +
                                       "LANGUAGE: Russian\r\n" + kFinish + "\r\nText\r\n" + kStart + "\r\nTITLE: Other\r\n");
    engine.ApplyTextHeader();
    EXPECT_EQ(Describe(engine), "T\"Text\" L");
    EXPECT_EQ(engine.authors, QivWideString(u"Ivan Petrov"));
    EXPECT_TRUE(engine.authorInHeader);
    EXPECT_EQ(engine.bookTitle, QivWideString(u"Other"));  // the second block's
    ASSERT_NE(engine.headerCodepage, nullptr);
    EXPECT_EQ(engine.headerCodepage->number, 866);
    EXPECT_EQ(engine.headerLanguage, QivWideString(u"Russian"));

    engine.Reset();
    // A CODEPAGE that is not a number gives a null pointer, and the 866 found by the run before
    // does not linger.
    importtest::DecodeUtf8(engine, kStart + "\r\nCODEPAGE: x\r\n");
    engine.ApplyTextHeader();
    EXPECT_EQ(engine.headerCodepage, nullptr);
}

TEST(ImportItems, LinesSplitsAndContent) {
    QivImport engine;
    importtest::DecodeUtf8(engine, "ab  cd\r\n\r\nx");
    // ReadItemLine takes the position by reference and moves it past the line it returns. An empty
    // line and the end of the list can both look like an empty string, so a loop has to test the
    // position for null.
    QivImportItem* position = engine.firstItem;
    EXPECT_EQ(engine.ReadItemLine(position), QivWideString(u"ab  cd"));
    EXPECT_EQ(engine.ReadItemLine(position), QivWideString());
    EXPECT_EQ(engine.ReadItemLine(position), QivWideString(u"x"));
    EXPECT_EQ(position, nullptr);

    QivImportItem* item = engine.firstItem;  // "ab"
    // A refused split hands back the same item, so comparing pointers tells whether anything was
    // cut.
    EXPECT_EQ(engine.SplitTextItem(item, 0), item);
    EXPECT_EQ(engine.SplitTextItem(item, 1), item);  // not before the last unit
    engine.lastItem->text = u"xyz";
    // Two units remain after offset 1 of "xyz", enough for a split. The second part is returned,
    // linked right behind the first.
    QivImportItem* rest = engine.SplitTextItem(engine.lastItem, 1);
    EXPECT_EQ(rest->text, QivWideString(u"yz"));
    EXPECT_EQ(rest->previous->text, QivWideString(u"x"));

    engine.Reset();
    importtest::DecodeUtf8(engine, "a");
    engine.AppendItem(kItemMarker);
    engine.AppendItem(kItemDocumentEnd);
    QivImportItem* after = engine.AppendItem(kItemMarker);
    QivImportItem* last = engine.AppendItem(kItemMarker);
    // The search walks back over markers but stops at a document end, so content of an earlier
    // document is not found. Started from the document end itself, it begins before that item and
    // reaches "a".
    EXPECT_EQ(engine.PrevContentItem(last), nullptr);  // a document end comes first
    EXPECT_EQ(engine.PrevContentItem(after->previous), engine.firstItem);
}

// ---- Base64 -------------------------------------------------------------------------------------

std::string DecodeBase64(QivImport& engine, const std::string& text) {
    engine.Reset();
    importtest::DecodeUtf8(engine, text);
    QivImportImage* picture = engine.AddImage(u"p", true);
    // The null end item lets decoding run to the end of the list, across item borders.
    engine.DecodeBase64(picture, engine.firstItem, nullptr);
    // Built from a pointer pair because some results hold zero bytes, at which a C string would
    // end.
    return std::string(picture->bytes.Data(), picture->bytes.Data() + picture->bytes.Size());
}

TEST(ImportItems, Base64) {
    // Four characters give three bytes, and only a full group or an "=" writes any. In "QUJDQ="
    // the lone Q stands for 16, which shifted left by two is 0x40; the group is still written as
    // three bytes, the rest zero. The expected strings carry an explicit length for the same
    // zeros.
    const std::pair<std::string, std::string> cases[] = {
        // RFC 4648's test vectors.
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
        {"QUJD", "ABC"}, {"QUI=", "AB"}, {"QQ==", "A"},
        {"QQ==QUJD", "A"},                          // nothing after "="
        {"QU JD\r\nQU\tI=", "ABCAB"},              // foreign characters skipped, items joined
        {"QUJDQQ", "ABC"},                          // a cut group writes nothing
        {"QUJD=", std::string("ABC\0\0\0", 6)},     // "=" at a group's start: three bytes
        {"QUJDQ=", std::string("ABC\x40\0\0", 6)},
    };
    QivImport engine;
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(DecodeBase64(engine, text), bytes) << text;
}

// The limit is inclusive: six bytes pass a limit of 6, while a limit of 5 leaves no bytes at all,
// not the first five. The helper resets the engine after the limit is set, so the test also relies
// on Reset keeping pictureLimit.
TEST(ImportItems, Base64PictureOverTheLimitIsDropped) {
    QivImport engine;
    engine.pictureLimit = 6;
    EXPECT_EQ(DecodeBase64(engine, "Zm9vYmFy"), "foobar");
    engine.pictureLimit = 5;
    EXPECT_EQ(DecodeBase64(engine, "Zm9vYmFy"), "");
}

// ---- heading numbers ------------------------------------------------------------------------------

TEST(ImportItems, HeadingNumbers) {
    // Bit 30 marks a number read from roman numerals, which keeps XIV apart from a plain 14.
    constexpr int32_t R = 0x40000000;
    struct Case {
        std::u16string word;
        bool found;
        std::vector<int32_t> numbers;
    };
    // The row of 1,100,000 M's would sum to 1,100,000,000; with R added that is 2,173,741,824,
    // past the int32 maximum of 2,147,483,647. It must be refused before that.
    const Case cases[] = {
        {u"XIV", true, {R + 14}},
        {u"xiv", true, {R + 14}},
        {u"\u216B", true, {R + 12}},
        {u"\u2179\u2173", true, {R + 14}},  // small roman numerals
        {u"MCMXCIX.", true, {R + 1999}},
        {u"IIX", false, {}},                 // two lower ones in a row
        {u"Chapter-12", true, {12}},
        {u"0", false, {}},
        {u"1.2.3", true, {1, 2, 3}},
        {u"1-2-3-4-5-6", true, {1, 2, 3, 4}},  // four slots
        {u"99999999999", false, {}},         // past 32 bits
        {std::u16string(1100000, u'M'), false, {}},  // no sum overflows
        {u"", false, {}},
    };
    QivImport engine;
    for (const Case& c : cases) {
        QivImportLine line;
        EXPECT_EQ(engine.ParseHeadingNumber(QivWideString(c.word), &line), c.found) << importtest::Utf8(c.word.substr(0, 20));
        std::vector<int32_t> numbers;
        // A slot that holds -1 is unused.
        for (int32_t n : line.numbers)
            if (n != -1)
                numbers.push_back(n);
        EXPECT_EQ(numbers, c.numbers) << importtest::Utf8(c.word.substr(0, 20));
    }
    // With all four slots taken, the word still counts as a number, but nothing is stored over the
    // old values.
    QivImportLine full;
    for (int32_t& slot : full.numbers)
        slot = 7;
    EXPECT_TRUE(engine.ParseHeadingNumber(u"IV", &full));
    EXPECT_EQ(full.numbers[3], 7);
}

TEST(ImportItems, DigitCount) {
    // Zero has one digit. Outside 0 to 9999 the result is 0xC0000000, negative as an int and so
    // distinct from a count.
    const std::pair<int, int> cases[] = {{0, 1}, {9, 1}, {10, 2}, {999, 3}, {9999, 4},
                                         {10000, int(0xC0000000u)}, {-1, int(0xC0000000u)}};
    for (const auto& [n, count] : cases)
        EXPECT_EQ(DigitCount(n), count) << n;
}

// ---- document language ------------------------------------------------------------------------------

TEST(ImportItems, NormalizeLanguage) {
    struct Case {
        const char16_t* declared;
        bool withDictionary;
        const char16_t* language;
        uint8_t flag;
    };
    const Case cases[] = {
        {u"ru", true, u"Русский", 1},  // the dictionary's name for its code
        {u"RU", true, u"Русский", 1},
        {u"ru", false, u"Russian", 0},  // the language table's
        {u"de", true, u"German", 0},
        {u"xx", true, u"xx", 0},        // unknown: stays
        {u"", true, u"", 0},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so that a dictionary added for one cannot answer the "ru"
        // case that must do without.
        QivImport engine;
        if (c.withDictionary) {
            QivSpellCheckDict* d = markuptest::AddWords(engine.spellCheck, {u"WORD"}, true);
            d->code = "ru";
            // Differs from the language table's "Russian", so the result shows which source was
            // used; the flag is 1 only for the dictionary.
            d->language = QivWideString(u"Русский");
        }
        engine.documentLanguage = c.declared;
        engine.NormalizeLanguage();
        EXPECT_EQ(engine.documentLanguage, QivWideString(c.language)) << importtest::Utf8(c.declared);
        EXPECT_EQ(engine.languageFlag, c.flag) << importtest::Utf8(c.declared);
    }
}

}  // namespace
