// Heading and verse decisions over whole documents: markup styles, keywords of the language,
// chains of chapter numbers, page numbers, and the shape of lone plain-text lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markup/import_engine.h"
#include "tests/markup/import_test_util.h"

namespace {

using importtest::Utf8;
using Strings = std::vector<std::string>;

// The input as chunks: "{b}" "{/b}" bold, "{t}" "{/t}" section title, "{s}" "{/s}" stanza,
// "{tb}" "{/tb}" title block, "{m}" markup follows, "{fN}" a font size N; the rest is UTF-8 text.
void Feed(QivImport& engine, const std::string& input) {
    static const std::pair<const char*, int> kMarkers[] = {
        {"{b}", kMarkerBoldOn}, {"{/b}", kMarkerBoldOff}, {"{t}", kMarkerSectionTitleStart},
        {"{/t}", kMarkerSectionTitleEnd}, {"{s}", kMarkerStanzaStart}, {"{/s}", kMarkerStanzaEnd},
        {"{tb}", kMarkerTitleBlockStart}, {"{/tb}", kMarkerTitleBlockEnd}, {"{m}", kMarkerMarkupFollows}};
    size_t at = 0;
    while (at < input.size()) {
        const size_t brace = input.find('{', at);
        const size_t end = brace == std::string::npos ? input.size() : brace;
        if (end > at)
            engine.AppendWideText(QivWideString(std::u16string_view(platform::FromNativePath(input.substr(at, end - at)))));
        if (brace == std::string::npos)
            break;
        const size_t close = input.find('}', brace);
        const std::string tag = input.substr(brace, close - brace + 1);
        if (tag.size() > 3 && tag[1] == 'f')
            engine.AppendChunk(kChunkMarker, kItemFontSize, std::stoi(tag.substr(2)), QivWideString());
        for (const auto& [name, code] : kMarkers)
            if (tag == name)
                engine.AppendMarker(code);
        at = close + 1;
    }
}

// The texts of the lines marked as headings ("H") and as verse ("V").
Strings Marked(const QivImport& engine) {
    Strings out;
    for (const QivImportLine* line = engine.firstLine; line; line = line->next) {
        if (!line->heading && !line->verse)
            continue;
        std::string text;
        for (const QivImportItem* item = line->startItem->next; item && item->kind != kItemLineStart; item = item->next)
            if (item->IsText())
                text += (text.empty() ? "" : " ") + Utf8(item->text.View());
        out.push_back(std::string(line->heading ? "H " : "V ") + text);
    }
    return out;
}

Strings Headings(const std::string& input, const char* language = "", bool languageFiles = false) {
    QivImport engine;
    if (languageFiles)
        importtest::LoadLanguageFiles(engine.spellCheck);
    Feed(engine, input);
    engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0);
    engine.BuildLines(0);
    engine.MarkHeadings(QivWideString::FromAnsiString(language));
    return Marked(engine);
}

// A plain-text paragraph that is no heading by any rule.
const std::string kProse = "the quick brown fox jumps over the lazy dog while the old owl watches from above.\n\n";

// Words enough to make a line too wide for verse.
const std::string kLong = "and it runs on and on past the width of any verse line.";

std::string Prose(int paragraphs) {
    std::string out;
    for (int i = 0; i < paragraphs; ++i)
        out += kProse;
    return out;
}

// Lone lines made by line(n) for n from 1 to count, each followed by a blank line and by
// gap - 2 lines of prose paragraphs, after three prose paragraphs (out of reach of the title rule).
template <class Line>
std::string Numbered(int count, int gap, Line line) {
    std::string out = Prose(3);
    for (int n = 1; n <= count; ++n)
        out += line(n) + "\n\n" + Prose((gap - 2) / 2);
    return out;
}

struct HeadingCase {
    const char* what;
    std::string input;
    Strings marked;
};

class ImportHeadings : public testing::TestWithParam<HeadingCase> {};

TEST_P(ImportHeadings, AreMarked) {
    EXPECT_EQ(Headings(GetParam().input), GetParam().marked);
}

const std::vector<HeadingCase> kHeadingCases = {
    {"chapter lines far apart form one chain",
     Numbered(4, 40, [](int n) { return "Chapter " + std::to_string(n) + "."; }),
     {"H Chapter 1.", "H Chapter 2.", "H Chapter 3.", "H Chapter 4."}},
    {"two chapter lines are no chain of three links",
     Numbered(2, 40, [](int n) { return "Chapter " + std::to_string(n) + "."; }), {}},
    {"chapter lines too close together", Numbered(4, 10, [](int n) { return "Chapter " + std::to_string(n) + "."; }),
     {}},
    {"a chain starting at a high number", Numbered(4, 40, [](int n) { return "Chapter " + std::to_string(n + 20) + "."; }),
     {}},
    {"lone roman numbers are page numbers",
     Numbered(4, 40, [](int n) { return std::string(n == 1 ? "I" : n == 2 ? "II" : n == 3 ? "III" : "IV"); }), {}},
    {"lone numbers every 30 lines are page numbers", Numbered(5, 30, [](int n) { return std::to_string(n); }), {}},
    {"one all-bold paragraph among plain ones",
     "{m}Plain words of a paragraph here.\n{b}Five bold words stand here{/b}\nMore plain words follow here.\n",
     {"H Five bold words stand here"}},
    {"three all-bold paragraphs in a row",
     "{m}Plain words here, " + kLong + "\n{b}One bold line{/b}\n{b}Two bold line{/b}\n{b}Three bold line{/b}\n"
     "Plain again, " + kLong + "\n", {}},
    {"an all-bold paragraph beginning lower-case", "{m}Plain words here.\n{b}lower bold words{/b}\nPlain again.\n", {}},
    {"a section title wins over bold",
     "{m}{t}Part One{/t}\n{b}Bold line here{/b}\nPlain text here.\n", {"H Part One"}},
    {"the title block of an HTML head beside bold",
     "{m}{tb}The Head Title{/tb}\nPlain words here, " + kLong + "\n{b}Bold Heading{/b}\nPlain again, " + kLong + "\n",
     {"H The Head Title", "H Bold Heading"}},
    {"a line in a larger font than the one before",
     "{m}{f10}Plain words here, " + kLong + "\n{f14}Big Title\n{f10}Plain again, " + kLong + "\n", {"H Big Title"}},
    {"a lone line in capitals", Prose(3) + "THE LONG ROAD HOME\n\n" + Prose(2), {"H THE LONG ROAD HOME"}},
    {"four capital lines in a row",
     Prose(3) + "THE LONG ROAD\nTHE SHORT ROAD\nTHE WIDE ROAD\nTHE NARROW ROAD\n\n" + Prose(2),
     {"V THE LONG ROAD", "V THE SHORT ROAD", "V THE WIDE ROAD", "V THE NARROW ROAD"}},
    {"the title of the book at the top",
     "by John Smith\n\nTHE GREAT BOOK\n\nA TALE OF WOE.\n\n" + Prose(4),
     {"H by John Smith", "H THE GREAT BOOK", "H A TALE OF WOE."}},
    {"a poem of four lines keeps its verse",
     "Prose begins here and it runs on and on past the width of verse lines.\n\n"
     "The rose is red\nThe sky is blue\nThe night is long\nAnd so are you\n\n" + Prose(3),
     {"V The rose is red", "V The sky is blue", "V The night is long", "V And so are you"}},
    {"two verse lines lose it",
     "Prose begins here and it runs on and on past the width of verse lines.\n\n"
     "The rose is red\nThe sky is blue.\n\n" + Prose(3), {}},
    {"a stanza is verse", "{m}Plain words here.\n{s}{b}Roses red{/b}\nViolets blue{/s}\nPlain again.\n",
     {"V Roses red", "V Violets blue"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImportHeadings, testing::ValuesIn(kHeadingCases),
                         [](const auto& info) { return importtest::CaseName(info.param.what); });

// A lone line with the language's word for chapter is a heading even alone; without the language
// it is not.
TEST(ImportHeadingKeywords, ChapterWordsOfTheLanguage) {
    const std::string english = Prose(3) + "Chapter 5.\n\n" + Prose(3);
    const std::string russian = Prose(3) + "Глава 5.\n\n" + Prose(3);
    EXPECT_EQ(Headings(english, "English", true), (Strings{"H Chapter 5."}));
    EXPECT_EQ(Headings(russian, "Russian", true), (Strings{"H Глава 5."}));
    EXPECT_EQ(Headings(english, "", true), Strings{});
    EXPECT_EQ(Headings(russian, "English", true), Strings{});
}

// Lines before the first chapter with a prologue word are headings; after it, only chapters.
TEST(ImportHeadingKeywords, PrologueBeforeChaptersOnly) {
    const std::string text = Prose(3) + "Prologue.\n\n" + Prose(3) + "Chapter 1.\n\n" + Prose(3) + "Prologue.\n\n" +
                             Prose(3) + "Epilogue.\n\n" + Prose(2);
    EXPECT_EQ(Headings(text, "English", true), (Strings{"H Prologue.", "H Chapter 1.", "H Epilogue."}));
}

// Many lone chapter lines close together: one long chain of short distance, linked through maps
// (the hostile shape is timed in bench/); none is a heading.
TEST(ImportHeadingNumbers, ADenseChainIsNoChapterList) {
    std::string text;
    for (int n = 1; n <= 20000; ++n)
        text += "Chapter " + std::to_string(n) + ".\n\n";
    EXPECT_EQ(Headings(text), Strings{});
}

}  // namespace
