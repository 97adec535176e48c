// The layout engine over the four pairs of the two reformat switches.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "export/books/book_export.h"
#include "export_book_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

using exportfixture::Body;
using exportfixture::MemoryBook;

namespace {

// Text "Reformat"/"Original" by spaces "Reformat"/"Original", in this order.
constexpr struct {
    bool text, spaces;
} kSwitchPairs[] = {{true, true}, {true, false}, {false, true}, {false, false}};

struct LayoutCase {
    const char* name;
    std::function<void(MemoryBook&)> book;
    std::function<void(ExportSettings&)> settings;
    std::u16string expected[4];  // by kSwitchPairs; "|" ends a line
};

std::u16string Repeat(const char16_t* piece, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

void Words(MemoryBook& b, std::initializer_list<const char16_t*> words) {
    bool first = true;
    for (const char16_t* w : words) {
        if (!first) b.Spaces(1);
        b.Text(w);
        first = false;
    }
}

const std::u16string kLongWord = Repeat(u"a", 150);

const LayoutCase kCases[] = {
    {"150 letters give 70, 70 and 10 without hyphens", [](MemoryBook& b) { b.Paragraph(kLongWord); }, nullptr,
     {Repeat(u"a", 70) + u"|" + Repeat(u"a", 70) + u"|" + Repeat(u"a", 10) + u"|",
      Repeat(u"a", 70) + u"|" + Repeat(u"a", 70) + u"|" + Repeat(u"a", 10) + u"|",
      Repeat(u"a", 70) + u"|" + Repeat(u"a", 70) + u"|" + Repeat(u"a", 10) + u"|",
      Repeat(u"a", 70) + u"|" + Repeat(u"a", 70) + u"|" + Repeat(u"a", 10) + u"|"}},
    {"a justified line of 20 has the wider gap at the right",
     [](MemoryBook& b) {
         Words(b, {u"aa", u"bb", u"cc", u"dd", u"ee", u"more", u"text"});
         b.Break().EndBlock();
     },
     [](ExportSettings& s) { s.LineWidth = 20; },
     {u"aa bb cc dd ee  more|text|", u"aa bb cc dd ee  more|text|", u"aa bb cc dd ee  more|text|",
      u"aa bb cc dd ee  more|text|"}},
    {"left alignment keeps one space",
     [](MemoryBook& b) {
         Words(b, {u"aa", u"bb", u"cc", u"dd", u"ee", u"more", u"text"});
         b.Break().EndBlock();
     },
     [](ExportSettings& s) {
         s.LineWidth = 20;
         s.Alignment = 1;
     },
     {u"aa bb cc dd ee more|text|", u"aa bb cc dd ee more|text|", u"aa bb cc dd ee more|text|",
      u"aa bb cc dd ee more|text|"}},
    {"a word hyphenated at a raw line end is joined",
     [](MemoryBook& b) { b.Text(u"exam-").Break().Text(u"ple").Break().EndBlock(); }, nullptr,
     {u"example|", u"exam- ple|", u"exam-|    ple|", u"exam-|ple|"}},
    {"hyphens kept when not removed",
     [](MemoryBook& b) { b.Text(u"exam-").Break().Text(u"ple").Break().EndBlock(); },
     [](ExportSettings& s) { s.RemoveHyphens = 0; }, {u"exam- ple|", u"exam- ple|", u"exam-|    ple|", u"exam-|ple|"}},
    {"a number before the hyphen is never joined",
     [](MemoryBook& b) { b.Text(u"12-").Break().Text(u"15").Break().EndBlock(); }, nullptr,
     {u"12- 15|", u"12- 15|", u"12-|    15|", u"12-|15|"}},
    {"a dialogue dash takes the indent", [](MemoryBook& b) { b.Paragraph(u"\t-Yes"); }, nullptr,
     {u"    - Yes|", u"    - Yes|", u"    - Yes|", u"-Yes|"}},
    {"a dialogue dash followed by spaces",
     [](MemoryBook& b) { b.Text(u"\t-").Spaces(1).Text(u"Yes").Break().EndBlock(); }, nullptr,
     {u"    - Yes|", u"    - Yes|", u"    - Yes|", u"- Yes|"}},
    {"a dialogue dash at indent 0", [](MemoryBook& b) { b.Paragraph(u"\t-Yes"); },
     [](ExportSettings& s) { s.FirstLineIndent = 0; }, {u"- Yes|", u"- Yes|", u"- Yes|", u"-Yes|"}},
    {"a paragraph of only the dash", [](MemoryBook& b) { b.Paragraph(u"\t-"); }, nullptr,
     {u"    - |", u"    - |", u"    - |", u"-|"}},
    {"runs split by a style code stay one word",
     [](MemoryBook& b) { b.Text(u"Hel").Style(kStyleBoldOn).Text(u"lo").Style(kStyleBoldOff).Break().EndBlock(); },
     nullptr, {u"Hello|", u"Hello|", u"Hello|", u"Hello|"}},
    {"unlimited width gives one line, not justified",
     [](MemoryBook& b) {
         for (int i = 0; i < 30; ++i) {
             if (i) b.Spaces(1);
             b.Text(u"word");
         }
         b.Break().EndBlock();
     },
     [](ExportSettings& s) {
         s.LineWidth = 20;
         s.UnlimitedWidth = 1;
     },
     {Repeat(u"word ", 29) + u"word|", Repeat(u"word ", 29) + u"word|", Repeat(u"word ", 29) + u"word|",
      Repeat(u"word ", 29) + u"word|"}},
    {"an empty paragraph is no text for the empty lines",
     [](MemoryBook& b) { b.Break().EndBlock().Paragraph(u"x"); }, [](ExportSettings& s) { s.AddEmptyLines = 1; },
     {u"x||", u"|x||", u"x||", u"|x||"}},
    {"a raw line inside a block gets the first-line indent",
     [](MemoryBook& b) { b.Text(u"one").Break().Text(u"two").Break().EndBlock(); }, nullptr,
     {u"one two|", u"one two|", u"one|    two|", u"one|two|"}},
    {"original spaces keep their sizes",
     [](MemoryBook& b) { b.Spaces(2).Text(u"a").Spaces(3).Text(u"b").Spaces(2).Break().EndBlock(); }, nullptr,
     {u"a b|", u"a   b|", u"a b|", u"  a   b|"}},
    // A TAB removed leaves an empty word, so the spaces before it stay spaces.
    {"leading spaces are cut to keep a line to the width",
     [](MemoryBook& b) { b.Spaces(5).Text(u"\t").Link().Text(Repeat(u"x", 18)).Break().EndBlock(); },
     [](ExportSettings& s) { s.LineWidth = 20; },
     {u"    |" + Repeat(u"x", 18) + u"|", u"    |" + Repeat(u"x", 18) + u"|", u"    |" + Repeat(u"x", 18) + u"|",
      u"  " + Repeat(u"x", 18) + u"|"}},
};

TEST(TextLayout, EdgeCasesOverTheFourSwitchPairs) {
    for (const LayoutCase& c : kCases) {
        for (int pair = 0; pair < 4; ++pair) {
            ExportSettings settings;
            settings.ReformatText = kSwitchPairs[pair].text;
            settings.ReformatSpaces = kSwitchPairs[pair].spaces;
            if (c.settings) c.settings(settings);
            MemoryBook book;
            c.book(book);
            BookExport e(settings);
            book.Load(e);
            EXPECT_EQ(Body(e), c.expected[pair]) << c.name << ", switch pair " << pair;
        }
    }
}

// Every line of a justified paragraph but the last is exactly as wide as the line.
TEST(TextLayout, JustifiedLinesFillTheWidth) {
    MemoryBook book;
    const char16_t* words[] = {u"one", u"three", u"five", u"seven", u"eleven", u"a", u"thirteen", u"xy"};
    for (int i = 0; i < 60; ++i) {
        if (i) book.Spaces(1 + i % 3);
        book.Text(words[i % 8]);
    }
    book.Break().EndBlock();
    for (int pair = 0; pair < 4; ++pair) {
        ExportSettings settings;
        settings.ReformatText = kSwitchPairs[pair].text;
        settings.ReformatSpaces = kSwitchPairs[pair].spaces;
        settings.LineWidth = 23;
        BookExport e(settings);
        book.Load(e);
        e.FormatRange(0);
        ASSERT_GT(e.Lines.Lines.size(), 3u);
        for (size_t i = 0; i + 1 < e.Lines.Lines.size(); ++i)
            EXPECT_EQ(e.Lines.Lines[i].GetText().size(), 23u) << "pair " << pair << " line " << i;
    }
}

// Bookmarks come out before the first line at or after them; the preview shows none.
TEST(TextLayout, BookmarksStandBeforeTheirLine) {
    MemoryBook book;
    book.Paragraph(u"first");
    const uint64_t second = book.Size();
    book.Paragraph(u"second");
    ExportSettings settings;
    BookExport e(settings);
    book.Load(e);
    e.Bookmarks.AddFoundDuplicate(0, u"at the start");
    e.Bookmarks.AddFoundDuplicate(int64_t(second), u"at the second");
    e.BookmarkCursor = e.Bookmarks.first;
    const std::u16string body = Body(e);
    const size_t start = body.find(u"at the start"), first = body.find(u"first|");
    const size_t mark = body.find(u"at the second"), last = body.find(u"second|");
    EXPECT_LT(start, first);
    EXPECT_LT(first, mark);
    EXPECT_LT(mark, last);
    EXPECT_NE(body.find(u"_###BOOKMARK#START###_    0.0000%"), std::u16string::npos);
    e.BookmarkCursor = e.Bookmarks.first;
    std::u16string preview;
    e.BuildPreview(preview);
    EXPECT_EQ(preview, u"first\r\nsecond\r\n");
}

// A paragraph of a million units without a space is split in pieces of the width.
TEST(TextLayout, AVeryLongWordIsSplitIntoWholeLines) {
    MemoryBook book;
    book.Paragraph(std::u16string(1000000, u'x'));
    ExportSettings settings;
    BookExport e(settings);
    book.Load(e);
    e.FormatRange(0);
    ASSERT_EQ(e.Lines.Lines.size(), 14286u);
    EXPECT_EQ(e.Lines.Lines.front().GetText().size(), 70u);
    EXPECT_EQ(e.Lines.Lines.back().GetText().size(), 1000000u % 70);
}

}  // namespace

namespace {

// The Reformat layout gives the lines of a model written in Python from its description, on
// random word lists (some words longer than the line).
TEST(TextLayout, ReformatLayoutMatchesTheModel) {
    testsupport::TempDir dir;
    std::string cases;
    std::vector<std::string> ours;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 300; ++round) {
        ExportSettings settings;
        settings.LineWidth = int32_t(16 + next(40));
        settings.Alignment = int32_t(next(2));
        MemoryBook book;
        std::string line = std::to_string(settings.LineWidth) + " " + std::to_string(settings.Alignment);
        const uint32_t count = 1 + next(30);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t length = next(8) == 0 ? 1 + next(120) : 1 + next(9);
            std::string word;
            for (uint32_t k = 0; k < length; ++k) word += char('a' + next(26));
            if (i) book.Spaces(int32_t(1 + next(3)));
            book.Text(std::u16string(word.begin(), word.end()));
            line += " " + word;
        }
        book.Break().EndBlock();
        cases += line + "\n";
        BookExport e(settings);
        book.Load(e);
        std::u16string body = Body(e);
        if (!body.empty()) body.pop_back();  // the model joins lines without the last end
        ours.emplace_back(body.begin(), body.end());
    }
    testsupport::WriteAll(dir / "cases.txt", cases);
    const std::string model = testsupport::CaptureText("python3 " + testsupport::Quote(QIV_EXPORT_TEST_DIR "/reformat_model.py") +
                                                       " " + testsupport::Quote(dir / "cases.txt"));
    std::vector<std::string> theirs;
    size_t from = 0;
    for (size_t end; (end = model.find('\n', from)) != std::string::npos; from = end + 1)
        theirs.push_back(model.substr(from, end - from));
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << "case " << i;
}

}  // namespace
