// The choice of code page and language: sample scoring, byte-order marks, the markup head, the
// e-book text header, and real texts in every code page of each language of the build.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <sstream>

#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "tests/markup/import_test_util.h"
#include "tests/markup/markup_test_util.h"
#include "tests/support/wide_text.h"

namespace {

using importtest::Describe;
using importtest::Utf8;
using markuptest::U16;

const std::string kStart = "_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#START###_";
const std::string kFinish = "_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#FINISH###_";
constexpr int kSampleLimit = 32768;

// An engine with two small dictionaries: "Ru" (code ru, usual in 1251) and "En" (code en, usual
// in 1252).
struct SmallEngine {
    QivImport engine;
    QivSpellCheckDict* ru;
    QivSpellCheckDict* en;
    SmallEngine() {
        ru = markuptest::AddWords(engine.spellCheck, U16({"ПРИВЕТ", "МИР", "СЛОВО", "ДОМ"}));
        ru->language = u"Ru";
        ru->code = "ru";
        ru->SetCodepages("1251");
        en = markuptest::AddWords(engine.spellCheck, U16({"HELLO", "WORLD", "WORD", "HOUSE"}));
        en->language = u"En";
        en->code = "en";
        en->SetCodepages("1252");
    }
    // Appends the text, prepares the tasks and detects.
    QivSpellCheckCodepage* Detect(const std::string& bytes, bool markup, QivWideString& language) {
        engine.Reset();
        engine.AppendBytes(bytes.data(), int(bytes.size()));
        engine.spellCheck.PrepareTasks(nullptr);
        engine.spellCheck.ResetCounts();
        return engine.DetectCodepage(kSampleLimit, markup, language);
    }
    int Detected(const std::string& bytes, bool markup = false) {
        QivWideString language;
        QivSpellCheckCodepage* found = Detect(bytes, markup, language);
        return found ? found->number : 0;
    }
};

std::string Cp1251(const std::u16string& text) {
    const int n = platform::WideCharToMultiByte(1251, text.data(), int(text.size()), nullptr, 0);
    std::string bytes(size_t(n), '\0');
    platform::WideCharToMultiByte(1251, text.data(), int(text.size()), bytes.data(), n);
    return bytes;
}

// ---- scoring -------------------------------------------------------------------------------------

TEST(ImportScoring, WordsSeparatorsAndDamage) {
    SmallEngine s;
    QivImport& engine = s.engine;
    engine.spellCheck.PrepareTasks(engine.spellCheck.FindCodepage(-3));
    QivSpellCheckTask* task = engine.spellCheck.firstTask;
    const auto score = [&](const std::string& text, bool markup) {
        engine.Reset();
        engine.spellCheck.ResetCounts();
        importtest::DecodeUtf8(engine, text);
        engine.cursor = nullptr;
        const int units = engine.ScoreSample(task, markup);
        return std::to_string(units) + " " + std::to_string(task->score) + " " +
               std::to_string(task->firstDict->score) + " " + std::to_string(task->lastDict->score);
    };
    struct Case {
        const char* what;
        std::string text;
        bool markup;
        const char* result;  // units, task score, the two dictionaries' scores
    };
    const Case cases[] = {
        {"a known word", "Hello", false, "5 5 0 5"},
        {"quoted, with a comma", "\xE2\x80\x9CHello,", false, "7 7 2 7"},  // S = 2, L = 5
        {"unknown", "Hellos", false, "6 0 0 0"},
        {"separators only", "...", false, "3 0 0 0"},
        {"next to damage", "Hello\xFF", false, "5 -6 -6 -6"},
        {"between damage", "\xFFHello\xFF", false, "5 -7 -7 -7"},
        {"a tag is passed over", "<p class=x>Hello", true, "5 5 0 5"},
        {"a tag is a word in plain text", "<p>Hello", false, "8 7 2 7"},
        {"a reference in a word", "H&#101;llo", false, "10 5 0 5"},
        {"a tag that never closes", "<" + std::string(9000, 'a'), true, "9001 -9001 -9001 -9001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(score(c.text, c.markup), c.result) << c.what;
}

TEST(ImportScoring, HeaderCodePageEndsTheCall) {
    SmallEngine s;
    QivImport& engine = s.engine;
    engine.spellCheck.PrepareTasks(nullptr);
    importtest::DecodeUtf8(engine, "Hello " + kStart + "\r\nTITLE: x\r\nCODEPAGE: 866\r\n" + kFinish + "\r\nWorld");
    engine.cursor = nullptr;
    const int units = engine.ScoreSample(engine.spellCheck.firstTask, false);
    EXPECT_EQ(units, 5);
    ASSERT_NE(engine.headerCodepage, nullptr);
    EXPECT_EQ(engine.headerCodepage->number, 866);

    engine.Reset();
    engine.headerCodepage = nullptr;
    importtest::DecodeUtf8(engine, kStart + "\r\nLANGUAGE: En\r\n\r\nCODEPAGE: 866\r\nWorld");
    engine.cursor = nullptr;
    // The empty line ends the header: the CODEPAGE line is scored as words.
    EXPECT_EQ(engine.ScoreSample(engine.spellCheck.firstTask, false), 17);
    EXPECT_EQ(engine.headerCodepage, nullptr);
    EXPECT_EQ(engine.headerLanguage, QivWideString(u"En"));
}

// ---- code-page choice -----------------------------------------------------------------------------

TEST(ImportCodepage, ByteOrderMarksDecide) {
    SmallEngine s;
    struct Case {
        std::string bytes;
        bool markup;
        int number;
    };
    const std::string head = "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">";
    const Case cases[] = {
        {std::string("\xFF\xFE<\0h\0", 6), true, -1},
        {std::string("\xFF\xFE\0\0<\0\0\0", 8), true, -4},
        {std::string("\0\0\xFE\xFF\0\0\0<", 8), false, -5},
        {std::string("\xFE\xFF\0<", 4), false, -2},
        {"\xEF\xBB\xBF" + head, true, -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.Detected(c.bytes, c.markup), c.number);
        // A mark skips the head scan, which would have read the META charset.
        EXPECT_TRUE(s.engine.declaredCharset.IsEmpty());
    }
}

TEST(ImportCodepage, TheHeadDeclaresTheCharset) {
    SmallEngine s;
    // The English word scores in UTF-8's sample whenever statistics run.
    const std::u16string body = u"Hello привет мир слово дом";
    struct Case {
        const char* what;
        std::string head;
        int number;
        bool scored;               // statistics decided
        const char16_t* language;  // that of the code page's task
    };
    const Case cases[] = {
        {"charset", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", 1251, false, u"Ru"},
        {"another charset, as declared", "<META HTTP-EQUIV=content-type CONTENT=\"text/html; charset=koi8-r\">",
         20866, false, u""},  // no dictionary lists the page: no task, no language
        // Read as UTF-16 the 8-bit text holds no word a dictionary knows: no language.
        {"a Unicode form", "<meta http-equiv=Content-Type content='text/html; charset=utf-16'>", -1, false, u""},
        {"no blank before charset", "<meta http-equiv=Content-Type content=\"text/html;charset=koi8-r\">", 1251, true,
         u"Ru"},
        {"no charset", "<title>x</title>", 1251, true, u"Ru"},
        {"an unknown charset", "<meta http-equiv=Content-Type content=\"text/html; charset=x-unknown\">", 1251, true,
         u"Ru"},
        {"a comment with a charset", "<!-- <meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\"> -->",
         1251, true, u"Ru"},
    };
    for (const Case& c : cases) {
        QivWideString language;
        const std::string html = "<html><head>" + c.head + "</head><body>" + Cp1251(body) + "</body></html>";
        QivSpellCheckCodepage* found = s.Detect(html, true, language);
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_EQ(found->number, c.number) << c.what;
        // Only the chosen page's task is scored (for its language) when the head decides.
        bool scored = false;
        for (QivSpellCheckTask* task = s.engine.spellCheck.firstTask; task; task = task->next)
            scored = scored || (task->codepage != found && task->score != 0);
        EXPECT_EQ(scored, c.scored) << c.what;
        EXPECT_EQ(language, QivWideString(c.language)) << c.what;
    }
}

TEST(ImportCodepage, TheHeadDeclaresTheLanguage) {
    SmallEngine s;
    struct Case {
        const char* content;
        const char16_t* language;
        const char16_t* documentLanguage;
    };
    const Case cases[] = {
        {"EN", u"En", u"En"},            // a dictionary's code: its language
        {"de", u"German", u"German"},    // the language table's name
        {"xx", u"", u"xx"},              // unknown: stays declared, no result
        {"en-US", u"En", u"En"},         // the language of a code with a region
    };
    for (const Case& c : cases) {
        QivWideString language;
        const std::string html = std::string("<html><head><meta http-equiv=Content-Language content=") + c.content +
                                 "><meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\"></head>"
                                 "<body>Hello</body></html>";
        QivSpellCheckCodepage* found = s.Detect(html, true, language);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->number, 20866);
        EXPECT_EQ(language, QivWideString(c.language)) << c.content;
        EXPECT_EQ(s.engine.documentLanguage, QivWideString(c.documentLanguage)) << c.content;
    }
}

// A declared charset that the bytes plainly contradict gives way to the statistics; one that
// leaves only a stray character undecodable holds.
TEST(ImportCodepage, BytesThatContradictTheirDeclaredCharsetAreDetected) {
    SmallEngine s;
    const std::string russian = Cp1251(u"Привет мир, слово и дом. Привет, мир! ");
    const std::string utf8Russian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80. ";
    struct Case {
        const char* what;
        std::string declaration;
        std::string body;
        int number;
        const char* contradicted;
    };
    const Case cases[] = {
        {"1251 bytes called UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", russian + russian, 1251, "UTF-8"},
        {"1251 bytes called UTF-8 by a head",
         "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head>", russian, 1251,
         "utf-8"},
        {"UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", utf8Russian + utf8Russian, -3, ""},
        {"UTF-8 with one stray byte", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         utf8Russian + "\xFF" + utf8Russian + utf8Russian + utf8Russian + utf8Russian, -3, ""},
        {"1251 bytes called 1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>", russian, 1251, ""},
    };
    for (const Case& c : cases) {
        QivWideString language;
        QivSpellCheckCodepage* found = s.Detect(c.declaration + "<body>" + c.body + "</body>", true, language);
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_EQ(found->number, c.number) << c.what;
        EXPECT_EQ(Utf8(s.engine.contradictedCharset.View()), c.contradicted) << c.what;
        EXPECT_EQ(language, QivWideString(u"Ru")) << c.what;
    }
}

// The language of a scored text: the dictionary that knows most of it, none when no dictionary
// knows a word or two know as much; a suggested language holds unless the text plainly shows
// another one (a dictionary that knows 16 words or more, and twice as many; or 8 words or more
// where the suggested one knows none).
TEST(ImportLanguage, KnownWordsTiesAndASuggestedLanguage) {
    QivImport engine;
    const auto add = [&](const char16_t* name, const char* code, const std::vector<std::string>& words) {
        QivSpellCheckDict* d = markuptest::AddWords(engine.spellCheck, U16(words));
        d->language = name;
        d->code = code;
    };
    add(u"Cs", "cs", {"TEST", "WORD"});
    add(u"En", "en", {"TEST", "WORD", "HELLO", "WORLD"});
    add(u"Fr", "fr", {"TEST", "BONJOUR"});
    const auto repeat = [](const std::string& words, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += words + " ";
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* suggested;
        const char16_t* language;
    };
    const Case cases[] = {
        {"one dictionary knows most", "Test word hello", "", u"En"},
        {"two know as much", "Test word", "", u""},
        {"none knows a word", "Guten Tag", "", u""},
        {"a word only one knows", "Bonjour", "", u"Fr"},
        {"few words: the suggestion holds", "Test word hello world", "fr", u"Fr"},
        {"nothing known: the suggestion", "Guten Tag", "fr", u"Fr"},
        {"many words of another language", repeat("hello", 16), "fr", u"En"},
        {"many, and half of them the suggestion's", repeat("hello", 8) + repeat("test", 8), "fr", u"Fr"},
        {"eight, none of them the suggestion's", repeat("hello", 8), "fr", u"En"},
        {"seven, none of them the suggestion's", repeat("hello", 7), "fr", u"Fr"},
        {"eight, one of them the suggestion's", repeat("hello", 7) + "test", "fr", u"Fr"},
        {"a suggestion no dictionary has", "Test word hello", "pt", u"En"},
        {"the suggestion knows most", "Test bonjour", "fr", u"Fr"},
    };
    for (const Case& c : cases) {
        engine.Reset();
        engine.AppendAnsiText(c.text);
        engine.suggestedLanguage = QivWideString::FromAnsiString(c.suggested);
        engine.spellCheck.PrepareTasks(nullptr);
        engine.spellCheck.ResetCounts();
        QivWideString language;
        engine.DetectLanguage(kSampleLimit, false, language, engine.spellCheck.FindCodepage(-3));
        EXPECT_EQ(language, QivWideString(c.language)) << c.what;
    }
}

// The scoring remembers per detection which dictionaries know a word: a dictionary added or a
// word list replaced since the last detection on the engine counts in the next one, and a
// dictionary past the 64th knows its words too, a word longer than those remembered as well.
TEST(ImportLanguage, WordsAreLookedUpInTheDictionariesOfTheDetection) {
    QivImport engine;
    const std::string longWord(60, 'Z');
    engine.AppendAnsiText("Bonjour le monde, bonjour " + longWord);
    const auto add = [&](const char16_t* name, const std::vector<std::string>& words) {
        QivSpellCheckDict* d = markuptest::AddWords(engine.spellCheck, U16(words));
        d->language = name;
        engine.spellCheck.PrepareTasks(nullptr);
        return d;
    };
    const auto detect = [&] {
        engine.spellCheck.ResetCounts();
        QivWideString language;
        engine.DetectLanguage(kSampleLimit, false, language, engine.spellCheck.FindCodepage(-3));
        return language;
    };
    add(u"En", {"HELLO", "WORLD"});
    EXPECT_EQ(detect(), QivWideString());
    QivSpellCheckDict* fr = add(u"Fr", {"LE"});
    add(u"It", {"LE", "MONDO"});
    EXPECT_EQ(detect(), QivWideString());  // two know as much
    // Fr's word list replaced in place, the tasks kept (the record outlives the detection).
    const std::vector<uint8_t> record = PackDictionary(U16({"BONJOUR", "MONDE"}), false);
    fr->words = std::span<const uint8_t>(record).subspan(1);
    fr->entryWidth = ((record[0] >> 4) & 3) + 2;
    EXPECT_EQ(detect(), QivWideString(u"Fr"));
    for (int i = 0; i < 70; ++i)
        add(u"Filler", {"FILLER" + std::to_string(i)});
    add(u"Late", {longWord});
    EXPECT_EQ(detect(), QivWideString(u"Late"));
}

TEST(ImportCodepage, HeadScanResults) {
    SmallEngine s;
    QivImport& engine = s.engine;
    struct Case {
        std::string markup;
        int limit;
        int result;
    };
    const Case cases[] = {
        {"<html><head><meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\"></head>", 100, 0},
        {"<HEAD><TITLE>x</TITLE></HEAD>", 100, 1},
        {"<html><body>no head</body>", 100, 2},
        {"<html><head><title>x", 100, 3},
        {std::string(200, 'x') + "<head></head>", 100, 2},       // no head within the limit
        {std::string(50, 'x') + "<head></head>", 100, 1},
        {"<head>" + std::string(3000, 'x') + "</head>", 100, 1},  // no limit inside the head
        {"<!-- <head> -->", 100, 2},
        {"<!-- never closes", 100, 2},
        {"<head><meta charset", 100, 3},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook>", 100, 0},
        {"<?xml version=\"1.0\"?><html><head></head>", 100, 1},
    };
    for (const Case& c : cases) {
        engine.Reset();
        engine.AppendAnsiText(c.markup);
        EXPECT_EQ(engine.ScanHtmlHead(engine.spellCheck.FindCodepage(1252), c.limit), c.result) << c.markup.substr(0, 60);
    }
    engine.Reset();
    engine.AppendAnsiText("<?xml version='1.0' encoding='windows-1251'?><FictionBook>");
    engine.ScanHtmlHead(engine.spellCheck.FindCodepage(1252), 100);
    EXPECT_EQ(engine.declaredCharset, QivWideString(u"windows-1251"));
}

TEST(ImportCodepage, TheTextHeaderWinsOverStatistics) {
    SmallEngine s;
    const std::string russian = Cp1251(u"Привет мир слово дом привет мир ");
    QivWideString language;
    QivSpellCheckCodepage* found =
        s.Detect(kStart + "\r\nCODEPAGE: 866\r\n" + kFinish + "\r\n" + russian, false, language);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->number, 866);
    // Decided during the first pass that could read the header (UTF-8's, before the 8-bit
    // pages): those after it were never scored.
    for (QivSpellCheckTask* task = s.engine.spellCheck.firstTask; task; task = task->next)
        if (task->codepage->number > 0) {
            EXPECT_EQ(task->score, 0) << task->codepage->number;
        }

    found = s.Detect(kStart + "\r\nCODEPAGE: 866\r\nLANGUAGE: En\r\n" + kFinish + "\r\n" + russian, false, language);
    EXPECT_EQ(found->number, 866);
    EXPECT_EQ(language, QivWideString(u"En"));

    // A language without a code page plays no part.
    found = s.Detect(kStart + "\r\nLANGUAGE: En\r\n" + kFinish + "\r\n" + russian, false, language);
    EXPECT_EQ(found->number, 1251);
    EXPECT_EQ(language, QivWideString(u"Ru"));
    // Nor does a header that ends before its CODEPAGE line.
    EXPECT_EQ(s.Detected(kStart + "\r\n\r\nCODEPAGE: 866\r\n" + russian), 1251);
}

TEST(ImportCodepage, StatisticsWithAndWithoutDictionaries) {
    SmallEngine s;
    EXPECT_EQ(s.Detected(Cp1251(u"Привет мир, слово и дом!")), 1251);
    EXPECT_EQ(s.Detected("Hello world, word and house!"), -3);  // UTF-8 decodes it alike and comes first
    EXPECT_EQ(s.Detected("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"), -3);

    QivImport bare;
    bare.AppendAnsiText("Hello world");
    bare.spellCheck.PrepareTasks(nullptr);
    QivWideString language = u"x";
    EXPECT_EQ(bare.DetectCodepage(kSampleLimit, false, language), nullptr);
    EXPECT_TRUE(language.IsEmpty());
    bare.DetectLanguage(kSampleLimit, false, language, bare.spellCheck.FindCodepage(1251));
    EXPECT_TRUE(language.IsEmpty());
}

// A page that decodes the text about as well takes neither the page nor the language from the
// one whose usual language knows the text: German in 1252, where 1250 (Czech's, first in the
// task order) decodes these letters alike.
TEST(ImportCodepage, AlikePagesGoToTheUsualLanguage) {
    QivImport engine;
    QivSpellCheckDict* cs = markuptest::AddWords(engine.spellCheck, U16({"PES", "KOČKA"}));
    cs->language = u"Cs";
    cs->SetCodepages("1250");
    QivSpellCheckDict* de = markuptest::AddWords(engine.spellCheck, U16({"GRÖSSE", "ÄRGER", "ÜBER", "MÄDCHEN"}));
    de->language = u"De";
    de->SetCodepages("1252");
    const std::string text = "Gr\xF6sse \xC4rger \xFC" "ber M\xE4" "dchen, \xFC" "ber M\xE4" "dchen";
    engine.AppendBytes(text.data(), int(text.size()));
    engine.spellCheck.PrepareTasks(nullptr);
    QivWideString language;
    QivSpellCheckCodepage* found = engine.DetectCodepage(kSampleLimit, false, language);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->number, 1252);
    EXPECT_EQ(language, QivWideString(u"De"));
    EXPECT_EQ(engine.spellCheck.FindCodepage(1250)->task->score, engine.spellCheck.FindCodepage(1252)->task->score);
}

// Samples leave the items and the decoding position as they were: the second document of an
// input decodes from its first byte after the choice.
TEST(ImportCodepage, SamplesLeaveItemsAndPositionAsTheyWere) {
    SmallEngine s;
    QivImport& engine = s.engine;
    const std::string second = Cp1251(u"Привет мир слово дом");
    const auto load = [&] {
        engine.Reset();
        engine.AppendAnsiText("Hello world");
        engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
        engine.AppendBytes(second.data(), int(second.size()));
        EXPECT_EQ(engine.DecodeChunks(engine.spellCheck.FindCodepage(1252), 0), 2);
    };
    load();
    const std::string firstItems = Describe(engine);
    QivImportBin* chunk = engine.currentChunk;
    engine.spellCheck.PrepareTasks(nullptr);
    QivWideString language;
    QivSpellCheckCodepage* found = engine.DetectCodepage(kSampleLimit, false, language);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->number, 1251);
    EXPECT_EQ(Describe(engine), firstItems);
    EXPECT_EQ(engine.currentChunk, chunk);
    EXPECT_EQ(engine.chunkPosition, 0);
    EXPECT_EQ(engine.DecodeChunks(found, 0), 1);
    const std::string afterChoice = Describe(engine);
    load();
    engine.DecodeChunks(found, 0);
    EXPECT_EQ(afterChoice, Describe(engine));
    EXPECT_EQ(afterChoice, firstItems + " T\"Привет\" B1 T\"мир\" B1 T\"слово\" B1 T\"дом\"");
}

// ---- real texts -------------------------------------------------------------------------------------------

// The engine with every language file of the build, shared by the tests below.
class ImportRealTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_ = new QivImport;
        ASSERT_EQ(importtest::LoadLanguageFiles(engine_->spellCheck), 10);
    }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }

    struct Result {
        int number = 0;
        std::u16string text;
        std::u16string language;
    };

    // Detects and decodes the bytes as one document.
    static Result DetectAndDecode(const std::string& bytes, bool markup) {
        QivImport& engine = *engine_;
        engine.Reset();
        engine.AppendBytes(bytes.data(), int(bytes.size()));
        engine.spellCheck.PrepareTasks(nullptr);
        engine.spellCheck.ResetCounts();
        Result result;
        QivWideString language;
        QivSpellCheckCodepage* found = engine.DetectCodepage(kSampleLimit, markup, language);
        if (!found)
            return result;
        result.number = found->number;
        result.language = language.ToWideString();
        engine.DecodeChunks(found, 0);
        result.text = importtest::ItemText(engine);
        return result;
    }

    // The text as the engine decodes it in that code page.
    static std::u16string DecodedIn(const std::string& bytes, int number) {
        QivImport& engine = *engine_;
        engine.Reset();
        engine.AppendBytes(bytes.data(), int(bytes.size()));
        engine.DecodeChunks(engine.spellCheck.FindCodepage(number), 0);
        return importtest::ItemText(engine);
    }

    // Checks one text as plain text and as HTML with and without a META charset.
    static void Check(const std::string& name, const std::string& bytes, const std::u16string& source,
                      const std::string& charset, const std::u16string& language) {
        const std::string head = "<html><head><title>t</title>";
        const std::string body = "</head><body>\n";
        const std::string tail = "\n</body></html>\n";
        const std::string meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">";
        struct Form {
            const char* what;
            std::string bytes;
            bool markup;
            std::u16string text;
        };
        const auto wrapped = [&](const std::string& prefix) {
            return platform::FromNativePath(prefix + body) + source + platform::FromNativePath(tail);
        };
        const Form forms[] = {
            {"plain", bytes, false, source},
            {"HTML", head + body + bytes + tail, true, wrapped(head)},
            {"HTML with META", head + meta + body + bytes + tail, true, wrapped(head + meta)},
        };
        for (const Form& form : forms) {
            const Result result = DetectAndDecode(form.bytes, form.markup);
            EXPECT_EQ(Utf8(result.text), Utf8(form.text)) << name << " as " << form.what << " in " << result.number;
            EXPECT_EQ(Utf8(result.language), Utf8(language)) << name << " as " << form.what;
        }
    }

    static QivImport* engine_;
};

QivImport* ImportRealTexts::engine_ = nullptr;

// The source text as the engine gives it: the em dash as a hyphen-minus, the soft hyphen and
// byte-order marks dropped.
std::u16string AsDecoded(std::u16string text) {
    std::erase_if(text, [](char16_t c) { return c == 0x00AD || c == 0xFEFF || c == u'\r'; });
    std::replace(text.begin(), text.end(), char16_t(0x2014), u'-');
    return text;
}

// Debian's coreutils messages in every code page each language lists: detected as the code
// page iconv wrote them in, or one that decodes them alike, with their language.
class ImportCatalogues : public ImportRealTexts, public ::testing::WithParamInterface<const char*> {};

TEST_P(ImportCatalogues, InEveryCodePageOfTheirLanguage) {
    const std::string folder = QIV_TEST_DATA "/catalogues/";
    const std::string code = GetParam();
    std::istringstream manifest(testsupport::ReadText(folder + "manifest.txt"));
    const std::map<std::string, std::u16string> names = {
        {"ru", u"Russian"}, {"uk", u"Ukrainian"}, {"be", u"Belarusian"}, {"en", u"English"}, {"de", u"German"},
        {"fr", u"French"},  {"es", u"Spanish"},   {"it", u"Italian"},    {"pl", u"Polish"},  {"cs", u"Czech"}};
    const std::u16string source = AsDecoded(platform::FromNativePath(testsupport::ReadText(folder + code + ".utf8.txt")));
    std::string file;
    int number = 0;
    int uchardet = 0;
    int enca = 0;
    std::string charset;
    int files = 0;
    while (manifest >> file >> number >> uchardet >> enca >> charset) {
        if (file.substr(0, 2) != code)
            continue;
        const std::string bytes = testsupport::ReadText(folder + file);
        ASSERT_EQ(Utf8(DecodedIn(bytes, number)), Utf8(source)) << file;
        Check(file, bytes, source, charset, names.at(code));
        ++files;
    }
    EXPECT_GE(files, 2);
}

INSTANTIATE_TEST_SUITE_P(Languages, ImportCatalogues,
                         ::testing::Values("ru", "uk", "be", "en", "de", "fr", "es", "it", "pl", "cs"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The shared fixtures' Russian texts as they are.
TEST_F(ImportRealTexts, RussianTextsInSevenCodePages) {
    const std::map<int, std::string> charsets = {{1251, "windows-1251"}, {866, "cp866"},     {20866, "koi8-r"},
                                                 {28595, "iso-8859-5"},  {10007, "x-mac-cyrillic"},
                                                 {855, "IBM855"},        {65001, "utf-8"}};
    const std::regex codePage(R"(\.cp(\d+)\.)");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QIV_TEST_DATA "/russian")) {
        std::smatch match;
        const std::string name = entry.path().filename().string();
        if (!std::regex_search(name, match, codePage))
            continue;
        const int number = std::stoi(match[1]);
        const std::string bytes = testsupport::ReadText(entry.path().string());
        Check(name, bytes, DecodedIn(bytes, number), charsets.at(number), u"Russian");
        ++files;
    }
    EXPECT_EQ(files, 16);
}


// Every task's scores, the code page and the language of a plain-text detection.
std::string DetectionScores(QivImport& engine, const std::string& bytes, bool fromBytes) {
    engine.Reset();
    engine.AppendBytes(bytes.data(), int(bytes.size()));
    engine.spellCheck.PrepareTasks(nullptr);
    engine.spellCheck.ResetCounts();
    engine.scoreFromBytes = fromBytes;
    QivWideString language;
    const QivSpellCheckCodepage* found = engine.DetectCodepage(kSampleLimit, false, language);
    engine.scoreFromBytes = true;
    std::string out = std::to_string(found ? found->number : 0) + " " + Utf8(language.ToWideString());
    for (const QivSpellCheckTask* task = engine.spellCheck.firstTask; task; task = task->next) {
        out += "\n" + std::to_string(task->codepage->number) + ": " + std::to_string(task->score);
        for (const QivSpellCheckTaskDict* d = task->firstDict; d; d = d->next)
            out += " " + std::to_string(d->score) + "/" + std::to_string(d->knownWords);
    }
    return out;
}

// Plain text scored straight from its bytes scores as its items do, in every candidate code
// page: the test texts, and bytes that put undecodable characters, tags, line ends, surrogate
// pairs and runs longer than the character buffer at the edges of words and sample steps.
TEST_F(ImportRealTexts, ScoresFromBytesEqualScoresFromItems) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(QIV_TEST_DATA "/russian"))
        inputs.emplace_back(entry.path().filename().string(), testsupport::ReadText(entry.path().string()));
    std::istringstream manifest(testsupport::ReadText(QIV_TEST_DATA "/catalogues/manifest.txt"));
    for (std::string line; std::getline(manifest, line);) {
        const std::string file = line.substr(0, line.find(' '));
        inputs.emplace_back(file, testsupport::ReadText(QIV_TEST_DATA "/catalogues/" + file));
    }
    const std::string russian = inputs.front().second;
    // Bytes drawn from a small alphabet of letters, blanks, line ends, tags and undecodable or
    // dropped bytes (0x00, 0x81, 0x98, 0xAD in single-byte pages), seeded so they are the same
    // on every run.
    const auto soup = [](uint32_t seed, size_t n) {
        static const char kAlphabet[] = "aeiouklmnrst\xE0\xE5\xEE\xF2 \r\n\t<>&;#\x01\x81\x98\xAD";
        std::mt19937 random(seed);
        std::string out;
        while (out.size() < n)
            out += kAlphabet[random() % (sizeof kAlphabet - 1)];
        out[0] = '\0';  // a NUL first
        return out;
    };
    const auto utf16 = [](const std::u16string& text) {
        std::string out;
        for (const char16_t unit : text)
            out += {char(unit & 0xFF), char(unit >> 8)};
        return out;
    };
    inputs.insert(inputs.end(), {
        {"UTF-16 without a byte-order mark", utf16(u"Привет мир, hello world. Слово дом.\r\n")},
        {"UTF-8 cut at the end", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0"},
        {"UTF-8 with a pair at the edge of the character buffer",
         std::string(4095, 'a') + "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80" + std::string(4094, 'b') + "\xF0\x9F\x98\x80"},
        {"empty", ""},
        {"soup 1", soup(1, 20000)},
        {"soup 2", soup(2, 70000)},
        {"soup 3", soup(3, 300000)},
        {"a word longer than the character buffer", std::string(9000, 'a') + " house " + std::string(5000, 'b')},
        {"blanks longer than the character buffer", "word" + std::string(9000, ' ') + "word \x81"},
        {"line ends only, then words", std::string(140000, '\n') + russian},
        {"long text: the word limit stops it", russian + russian + russian + russian + russian + russian},
        {"a word longer than those remembered", std::string(60, 'z') + " " + std::string(60, 'z')},
        {"references", "h&#101;llo &amp; world&nbsp;x"},
        {"the text header", "Hello " + kStart + "\r\nCODEPAGE: 866\r\n" + kFinish + "\r\n" + russian},
    });
    QivImport& engine = *engine_;
    for (const auto& [name, bytes] : inputs)
        EXPECT_EQ(DetectionScores(engine, bytes, true), DetectionScores(engine, bytes, false)) << name;
    EXPECT_GE(inputs.size(), size_t(61 + 14));
}

// The language files of the build (the in-place form) and the same languages in the
// container form (unpacked) score every task of every test text alike: the form of a file
// changes nothing the detector finds.
TEST_F(ImportRealTexts, BothLanguageFileFormsDetectAlike) {
    QivImport containerForm;
    ASSERT_EQ(importtest::LoadLanguageFiles(containerForm.spellCheck, QIV_LANGUAGE_CONTAINER_DIR), 10);
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* folder : {"/russian", "/catalogues", "/decoding"})
        for (const auto& entry : std::filesystem::directory_iterator(QIV_TEST_DATA + std::string(folder)))
            inputs.emplace_back(entry.path().filename().string(), testsupport::ReadText(entry.path().string()));
    for (const auto& [name, bytes] : inputs)
        EXPECT_EQ(DetectionScores(*engine_, bytes, true), DetectionScores(containerForm, bytes, true)) << name;
    EXPECT_GE(inputs.size(), size_t(16 + 57 + 8));
}

// Bytes after another chunk than bytes, or with characters pending, are scored from items.
TEST_F(ImportRealTexts, ScoresFromBytesAfterADocumentEnd) {
    QivImport& engine = *engine_;
    const std::string text = testsupport::ReadText(QIV_TEST_DATA "/catalogues/ru.cp866.txt");
    const auto detect = [&](bool fromBytes) {
        engine.Reset();
        engine.AppendBytes(text.data(), int(text.size()));
        engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
        engine.AppendBytes(text.data(), int(text.size()));
        engine.spellCheck.PrepareTasks(nullptr);
        engine.spellCheck.ResetCounts();
        engine.scoreFromBytes = fromBytes;
        QivWideString language;
        const int number = engine.DetectCodepage(kSampleLimit, false, language)->number;
        engine.DecodeChunks(engine.spellCheck.FindCodepage(number), 0);
        engine.spellCheck.ResetCounts();
        const int second = engine.DetectCodepage(kSampleLimit, false, language)->number;
        engine.scoreFromBytes = true;
        return std::to_string(number) + " " + std::to_string(second) + " " + Utf8(language.ToWideString());
    };
    EXPECT_EQ(detect(true), detect(false));
    EXPECT_EQ(detect(true), "866 866 Russian");
}

}  // namespace
