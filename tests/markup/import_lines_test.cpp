// Line records: counts, paragraph starts by blank line, indent, the length rule and verse runs,
// and the cuts and joins of words inside a line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "markup/import_engine.h"
#include "tests/markup/import_test_util.h"

namespace {

using importtest::Describe;
using importtest::Utf8;

// Each line as "P" (paragraph start) or "-", "V" when verse, and its text.
std::vector<std::string> Lines(const QivImport& engine) {
    std::vector<std::string> out;
    for (const QivImportLine* line = engine.firstLine; line; line = line->next) {
        std::string text;
        for (const QivImportItem* item = line->startItem->next; item && item->kind != kItemLineStart; item = item->next)
            if (item->IsText())
                text += Utf8(item->text.View());
            else if (item->kind == kItemBlanks)
                text += std::string(size_t(item->value), ' ');
        out.push_back(std::string(line->paragraphStart ? "P" : "-") + ((line->flags & 0x40) ? "V" : "") + text);
    }
    return out;
}

std::vector<std::string> PlainLines(const std::string& text, int maxLength = 0) {
    QivImport engine;
    importtest::DecodeUtf8(engine, text);
    engine.BuildLines(maxLength);
    return Lines(engine);
}

using Strings = std::vector<std::string>;

TEST(ImportLines, ParagraphStartsByBlankLineAndByIndent) {
    EXPECT_EQ(PlainLines("one a\none b\none c\n\ntwo a\ntwo b\ntwo c"),
              (Strings{"Pone a", "-one b", "-one c", "-", "Ptwo a", "-two b", "-two c"}));
    EXPECT_EQ(PlainLines("  one a\none b\none c\none d\n  two a\ntwo b\ntwo c"),
              (Strings{"P  one a", "-one b", "-one c", "-one d", "P  two a", "-two b", "-two c"}));
    // A block indented alike throughout confirms its own level: no line starts a paragraph by it.
    EXPECT_EQ(PlainLines("    a one\n    a two\n    a three\n    a four"),
              (Strings{"P    a one", "-    a two", "-    a three", "-    a four"}));
    // Levels above the histogram's range are confirmed but not counted.
    const std::string deep(100, ' ');
    EXPECT_EQ(PlainLines(deep + "x\n" + deep + "y\n" + deep + "z\n" + deep + "w").size(), 4u);
}

TEST(ImportLines, MarkupMakesEveryLineAParagraph) {
    QivImport engine;
    engine.AppendMarker(kMarkerMarkupFollows);
    engine.AppendAnsiText("a\nb\nc");
    engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0);
    engine.BuildLines(0);
    EXPECT_EQ(Lines(engine), (Strings{"Pa", "Pb", "Pc"}));
}

TEST(ImportLines, CountsTheShapeOfALine) {
    QivImport engine;
    importtest::DecodeUtf8(engine, "  ab  cd.\n-x\n7 y\nlow");
    engine.BuildLines(0);
    const QivImportLine* line = engine.firstLine;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->length, 9);
    EXPECT_EQ(line->letters, 5);
    EXPECT_EQ(line->width, 7);
    EXPECT_EQ(line->indent, 2);
    EXPECT_EQ(line->flags, 0x01u | 0x20u | 0x80u);
    EXPECT_EQ(line->next->flags, 0x04u);
    EXPECT_EQ(line->next->next->flags, 0x10u);
    EXPECT_EQ(line->next->next->next->number, 3);
    EXPECT_EQ(engine.shortLines, 4);
}

TEST(ImportLines, TheLengthRuleCutsLongParagraphs) {
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += std::string(40, char('a' + i)) + "\n";
    const Strings lines = PlainLines(text, 100);
    ASSERT_EQ(lines.size(), 10u);
    // The sum passes 100 after three lines: each line of those three starts a paragraph, and so
    // on; the lines after the last cut wait for the next one.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(lines[i][0], 'P') << i;
    EXPECT_EQ(lines[9][0], '-');
    EXPECT_EQ(PlainLines(text, 0)[1][0], '-');
}

TEST(ImportLines, ShortCapitalisedLinesAreVerse) {
    EXPECT_EQ(PlainLines("Prose begins here and it runs on and on past the width of verse lines.\n"
                         "\nThe rose is red\nThe sky is blue\nThe night is long\nAnd so are you"),
              (Strings{"PProse begins here and it runs on and on past the width of verse lines.", "-",
                       "PVThe rose is red", "PVThe sky is blue", "PVThe night is long", "PVAnd so are you"}));
    // One short line is no run; a lower-case continuation takes back a line without an end.
    EXPECT_EQ(PlainLines("\nA single line\n\nFirst line\nSecond line\nthird line"),
              (Strings{"-", "PA single line", "-", "PFirst line", "-Second line", "-third line"}));
    EXPECT_EQ(PlainLines("First line\nSecond line\nThird line.\nfourth"),
              (Strings{"PVFirst line", "PVSecond line", "PVThird line.", "-fourth"}));
}

// A line longer than the limit is cut into lines of at most the limit, after the last blank
// that keeps a piece within it, else inside the word; each piece starts a paragraph, with the
// length rule on or off, and no text is lost or moved.
TEST(ImportLines, ALineTooLongIsCutIntoParagraphs) {
    constexpr size_t kLimit = QivImport::kMaxLineUnits;
    std::string words;  // words of 200 letters, one blank apart
    for (int i = 0; words.size() < 3 * kLimit; i++)
        words += (i ? " " : "") + std::string(200, char('a' + i % 26));
    const std::string pair = "\xF0\x9D\x90\x80";  // U+1D400, two units
    const struct {
        const char* what;
        std::string text;
        std::vector<size_t> lengths;  // of the lines, in units
        bool cut = true;              // false: no cut, the second line starts no paragraph
    } cases[] = {
        {"a word of letters", std::string(2 * kLimit + 100, 'x'), {kLimit, kLimit, 100}},
        {"words of 200 letters", words, {}},
        {"a pair across the limit", std::string(kLimit - 1, 'x') + pair + "y", {kLimit - 1, 3}},
        {"a line of the limit", std::string(kLimit, 'x') + "\nnext", {kLimit, 4}, false},
        {"blanks across the limit", std::string(kLimit - 2, 'x') + "     y", {kLimit - 2, 1}},
        {"a word after a blank", "ab " + std::string(kLimit, 'x'), {2, kLimit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int maxLength : {0, 16384}) {
            QivImport engine;
            importtest::DecodeUtf8(engine, c.text);
            engine.BuildLines(maxLength);
            std::u16string joined;
            std::vector<size_t> lengths;
            for (const QivImportLine* line = engine.firstLine; line; line = line->next) {
                EXPECT_EQ(line->paragraphStart, c.cut || line->number == 0) << line->number;
                EXPECT_LE(line->length, int(kLimit));
                lengths.push_back(size_t(line->length));
                for (const QivImportItem* item = line->startItem->next; item && item->kind != kItemLineStart;
                     item = item->next) {
                    if (item->IsText()) joined += item->text.View();
                    if (item->kind == kItemBlanks) joined += std::u16string(size_t(item->value), u' ');
                    if (item->kind == kItemLineEnd) joined += u' ';
                }
            }
            if (!c.lengths.empty()) {
                EXPECT_EQ(lengths, c.lengths);
            }
            // The blanks at a cut go, as blanks before any line end do: the words stay, in order.
            std::string text = c.text;
            std::replace(text.begin(), text.end(), '\n', ' ');
            const auto words = [](const std::string& t) {
                std::vector<std::string> out;
                std::istringstream in(t);
                for (std::string word; in >> word;) out.push_back(word);
                return out;
            };
            if (c.lengths.empty()) {
                EXPECT_GE(lengths.size(), 3u);
                EXPECT_EQ(words(Utf8(joined)), words(text)) << "every word whole";
            } else {
                std::string run = Utf8(joined), all = text;
                std::erase(run, ' ');
                std::erase(all, ' ');
                EXPECT_TRUE(run == all);
            }
        }
    }
}

// Debian's licence texts (base-files) as plain text: paragraphs are separated by blank lines and
// filled to about 70 columns.
TEST(ImportLines, LicenceTextsStartParagraphsAfterBlankLinesOnly) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        QivImport engine;
        importtest::DecodeUtf8(engine, testsupport::ReadText(entry.path().string()));
        engine.BuildLines(16384);
        const std::string name = entry.path().filename().string();
        for (const QivImportLine* line = engine.firstLine; line; line = line->next) {
            const QivImportLine* previous = line->previous;
            if (line->letters == 0)
                continue;
            if (!previous || previous->letters == 0) {
                EXPECT_TRUE(line->paragraphStart) << name << " line " << line->number;
            } else if (line->indent == 0 && previous->width >= 60) {
                EXPECT_FALSE(line->paragraphStart) << name << " line " << line->number;
            }
        }
    }
    EXPECT_GE(files, 10);
}

// A plain-text line with its items after the spacing.
std::string Spaced(const std::string& text) {
    QivImport engine;
    importtest::DecodeUtf8(engine, text);
    engine.BuildLines(0);
    return Describe(engine, engine.firstLine->startItem->next);
}

TEST(ImportLines, CutsAfterGluedPunctuation) {
    const struct {
        const char* text;
        const char* items;
    } cases[] = {
        {"word,word", "T\"word,\" T\"word\""},
        {"3.5 1,000 12:30 1/2 2*3 1-2", "T\"3.5\" B1 T\"1,000\" B1 T\"12:30\" B1 T\"1/2\" B1 T\"2*3\" B1 T\"1-2\""},
        {"a.b.c", "T\"a.b.\" T\"c\""},
        {"e.g.", "T\"e.g.\""},
        {"end...next", "T\"end...next\""},
        {"www.a.b,c http://x.y/z?q=1,2 x", "T\"www.a.b,c\" B1 T\"http://x.y/z?q=1,2\" B1 T\"x\""},
        {"Stop.Go", "T\"Stop.\" T\"Go\""},
        {"why?(x)", "T\"why?(\" T\"x)\""},
        {"word(x)", "T\"word(\" T\"x)\""},
        {"a,\"b\"", "T\"a,\"b\"\""},
        {",,,,", "T\",,,,\""},
        {"a,b,c,d", "T\"a,\" T\"b,\" T\"c,\" T\"d\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Spaced(c.text), c.items) << c.text;
}

TEST(ImportLines, JoinsWordsSplitByItemsWithoutCharacters) {
    QivImport engine;
    const auto text = [&](const char16_t* t) { engine.AppendItem(kItemText)->text = t; };
    text(u"a");
    engine.AppendItem(kItemAnchor)->text = u"#x";
    text(u"b");
    engine.AppendItem(kItemBlanks)->value = 1;
    text(u"c");
    engine.AppendItem(kItemMarker)->value = kMarkerBoldOn;
    text(u"d");
    engine.AppendItem(kItemTab);
    text(u"e");
    engine.BuildLines(0);
    // An anchor or a tab inside a word goes after it; a marker keeps the words apart.
    EXPECT_EQ(Describe(engine), "I6 T\"ab\" I15\"#x\" B1 T\"c\" M1 T\"de\" Tab");
}

}  // namespace
