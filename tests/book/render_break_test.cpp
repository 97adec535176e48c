// Line breaking on the canvas of known widths: filling, cutting, placement by alignment,
// vertical sizes, normalising and highlights, each against results worked out by hand.

#include <gtest/gtest.h>

#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

struct Settings {
    uint8_t sections = 1;
    uint8_t reformat = 1;
    uint8_t proportional = 1;
    uint8_t align = QivRenderParag::kLeft;
    uint8_t rtl = 0;
    int32_t letterSpacing = 0;
    uint8_t join = 0;
    int32_t indent = 0;
    int32_t spacing = 0;

    void Apply(QivRenderParag& e) const {
        e.bySections = sections;
        e.reformat = reformat;
        e.proportional = proportional;
        e.alignment = align;
        e.rightToLeft = rtl;
        e.letterSpacing = letterSpacing;
        e.joinHyphens = join;
        e.indent = indent;
        e.paragraphSpacing = spacing;
    }
};

// One stored paragraph of prose, laid out with the settings.
struct OneParagraph : EngineBook {
    OneParagraph(const std::u16string& prose, const Settings& s) : EngineBook([&](TextBuilder& b) {
        Prose(b, prose);
        b.Break();
    }) {
        s.Apply(engine);
        engine.Prepare();
    }
    const QivRenderParagObject* P() const { return engine.firstParag; }
};

using Lines = std::vector<std::vector<WordView>>;

const std::u16string kFive = u"A bb ccc dddd eeeee";

Settings With(std::function<void(Settings&)> change) {
    Settings s;
    change(s);
    return s;
}

// Text 100 wide, space advance 5. "A bb ccc" fills the first line (60 of content, 2 gaps),
// "dddd eeeee" the second (the last line: never justified).
TEST(RenderBreak, PlacesEveryWordByTheAlignment) {
    struct Case {
        const char* name;
        std::u16string prose;
        Settings settings;
        Lines expected;
    } cases[] = {
        {"compact left", kFive, Settings{},
         {{{u"A", 0, 10}, {u"bb", 15, 20}, {u"ccc", 40, 30}}, {{u"dddd", 0, 40}, {u"eeeee", 45, 50}}}},
        // Extents 70 and 95: shifted by 15 and by 2.
        {"compact centred", kFive, With([](Settings& s) { s.align = QivRenderParag::kCentred; }),
         {{{u"A", 15, 10}, {u"bb", 30, 20}, {u"ccc", 55, 30}}, {{u"dddd", 2, 40}, {u"eeeee", 47, 50}}}},
        // 40 free over 2 gaps: 20 and 20; the last line keeps the space advance.
        {"compact justified", kFive, With([](Settings& s) { s.align = QivRenderParag::kJustified; }),
         {{{u"A", 0, 10}, {u"bb", 30, 20}, {u"ccc", 70, 30}}, {{u"dddd", 0, 40}, {u"eeeee", 45, 50}}}},
        // Three words with 10 free get gaps of 5 and 5; the last line keeps the space advance.
        {"justified, 10 free", u"123 456 789 bbbbbbb c", With([](Settings& s) { s.align = QivRenderParag::kJustified; }),
         {{{u"123", 0, 30}, {u"456", 35, 30}, {u"789", 70, 30}}, {{u"bbbbbbb", 0, 70}, {u"c", 75, 10}}}},
        // x becomes 100 - x - width.
        {"compact right to left", kFive, With([](Settings& s) { s.rtl = 1; }),
         {{{u"A", 90, 10}, {u"bb", 65, 20}, {u"ccc", 30, 30}}, {{u"dddd", 60, 40}, {u"eeeee", 5, 50}}}},
        {"compact justified right to left", kFive, With([](Settings& s) {
             s.align = QivRenderParag::kJustified;
             s.rtl = 1;
         }),
         {{{u"A", 90, 10}, {u"bb", 50, 20}, {u"ccc", 0, 30}}, {{u"dddd", 60, 40}, {u"eeeee", 5, 50}}}},
        // By paragraphs: spaced filling with runs of one space; the trailing space of the
        // first line is no gap.
        {"spaced justified", kFive, With([](Settings& s) {
             s.sections = 0;
             s.align = QivRenderParag::kJustified;
         }),
         {{{u"A", 0, 10}, {u"bb", 30, 20}, {u"ccc", 70, 30}}, {{u"dddd", 0, 40}, {u"eeeee", 45, 50}}}},
        // The original spaces: gaps of 2 and 3 spaces (25), the single space before "dd" ends
        // the line.
        {"original left", u"A  bb   ccc dd", With([](Settings& s) { s.reformat = 0; }),
         {{{u"A", 0, 10}, {u"bb", 20, 20}, {u"ccc", 55, 30}}, {{u"dd", 0, 20}}}},
        // 40 free over 5 spaces: 2 x 40 / 5 = 16, then 5 x 40 / 5 - 16 = 24.
        {"original justified", u"A  bb   ccc dd", With([](Settings& s) {
             s.reformat = 0;
             s.align = QivRenderParag::kJustified;
         }),
         {{{u"A", 0, 10}, {u"bb", 26, 20}, {u"ccc", 70, 30}}, {{u"dd", 0, 20}}}},
        // Extent 60 + 25 = 85: shifted by 7; "dd" alone by 40.
        {"original centred", u"A  bb   ccc dd", With([](Settings& s) {
             s.reformat = 0;
             s.align = QivRenderParag::kCentred;
         }),
         {{{u"A", 7, 10}, {u"bb", 27, 20}, {u"ccc", 62, 30}}, {{u"dd", 40, 20}}}},
        // Fixed-pitch cells: 'i' (4) takes the widest character's 10, the space advance too.
        {"fixed pitch", u"A ii", With([](Settings& s) { s.proportional = 0; }), {{{u"A", 0, 10}, {u"ii", 20, 20}}}},
        {"proportional", u"A ii", Settings{}, {{{u"A", 0, 10}, {u"ii", 15, 8}}}},
        // Letter spacing 2: characters 12, the space advance 7.
        {"letter spacing 2", u"A bb", With([](Settings& s) { s.letterSpacing = 2; }),
         {{{u"A", 0, 12}, {u"bb", 19, 24}}}},
        // Letter spacing -2: the width left is 98, characters 8, the space advance 3; 18 free
        // over 3 gaps.
        {"letter spacing -2 justified", kFive, With([](Settings& s) {
             s.letterSpacing = -2;
             s.align = QivRenderParag::kJustified;
         }),
         {{{u"A", 0, 8}, {u"bb", 14, 16}, {u"ccc", 36, 24}, {u"dddd", 66, 32}}, {{u"eeeee", 0, 40}}}},
    };
    for (const Case& c : cases) {
        OneParagraph book(c.prose, c.settings);
        EXPECT_EQ(Placement(book.P()), c.expected) << c.name;
    }
}


// A paragraph of given atoms, with sections at the given stored paragraphs (none: no
// paragraph begins a section).
struct Atoms : EngineBook {
    Atoms(const std::function<void(TextBuilder&)>& write, const Settings& s, const std::vector<int>& sectionStarts = {0})
        : EngineBook(write) {
        SectionsAt(sectionStarts);
        s.Apply(engine);
    }
    const QivRenderParagObject* Laid() {
        engine.Prepare();
        return engine.firstParag;
    }
    // A heading of one word for section 0 takes the place of the first-letter split.
    Atoms& NoFirstLetter() {
        engine.options.FindOrAddChild(kChapterRecordId)->SetChildInt(0, 1);
        return *this;
    }
};

std::u16string Xs(int n) { return std::u16string(size_t(n), u'x'); }

TEST(RenderBreak, FillsUpToTheWidthAndCutsOnlyWhatIsWider) {
    using Texts = std::vector<std::vector<std::u16string>>;
    struct Case {
        const char* name;
        std::u16string prose;
        Settings settings;
        int viewWidth;
        Texts expected;
    } cases[] = {
        {"exactly the width fits", Xs(10), Settings{}, 100, {{Xs(10)}}},
        {"one more is cut after what fits", Xs(11), Settings{}, 100, {{Xs(10)}, {Xs(1)}}},
        // A word that fits a line of its own moves there whole.
        {"a word that fits moves whole", u"A " + Xs(9), Settings{}, 100, {{u"A"}, {Xs(9)}}},
        // Cut on the line already begun: room 100 - 10 - 1 x 5 = 85 takes 8.
        {"cut on a begun line", u"A " + Xs(11), Settings{}, 100, {{u"A", Xs(8)}, {Xs(3)}}},
        // Original spaces: room 100 - 10 - 3 x 5 = 75 takes 7, so the piece ends at 95.
        {"cut after a run of spaces", u"A   " + Xs(11), With([](Settings& s) {
             s.sections = 0;
             s.reformat = 0;
         }),
         100, {{u"A", Xs(7)}, {Xs(4)}}},
        // No room at all: one character per line.
        {"a view 0 wide", u"abc", Settings{}, 0, {{u"a"}, {u"b"}, {u"c"}}},
    };
    for (const Case& c : cases) {
        Atoms book([&](TextBuilder& b) { Prose(b, c.prose); b.Break(); }, c.settings);
        book.NoFirstLetter().engine.viewWidth = c.viewWidth;
        const QivRenderParagObject* p = book.Laid();
        EXPECT_EQ(LineTexts(p), c.expected) << c.name;
        for (QivRenderLineObject* l = p->firstLine; l && c.viewWidth > 0; l = l->next)
            for (QivRenderWordObject* w : Words(l)) EXPECT_LE(w->x + w->width, 100) << c.name;
    }
}

TEST(RenderBreak, StanzaAndPictureLinesGetTheParagraphSpacing) {
    // P = 5, line pitch 20. A stanza line after a stanza line gets no spacing above; the line
    // after a stanza gets 2 x P; a stanza line ends without spacing below; a picture line has
    // P above and below wherever it stands.
    Atoms book(
        [](TextBuilder& b) {
            b.Text(u"aa").Break();
            b.Style(kStyleStanza).Text(u"bb").Break();
            b.Style(kStyleStanza).Text(u"cc").Break();
            b.Text(u"dd").Break();
            b.Text(u"ee").Number(kBlockPicture, 0).Text(u"ff").Break();
        },
        With([](Settings& s) {
            s.sections = 0;
            s.reformat = 0;
            s.spacing = 5;
        }),
        {});
    book.AddPicture(50, 40);
    book.engine.pictureScale = 100;
    book.Laid();
    struct Size {
        std::vector<std::u16string> texts;
        int height, top, bottom;
        bool operator==(const Size&) const = default;
    };
    std::vector<Size> sizes;
    for (QivRenderLineObject* l : AllLines(book.engine))
        sizes.push_back({Texts(l), l->height, l->contentTop, l->contentBottom});
    const std::vector<Size> expected = {
        {{u"aa"}, 30, 5, 25}, {{u"bb"}, 25, 5, 25}, {{u"cc"}, 20, 0, 20}, {{u"dd"}, 35, 10, 30},
        {{u"ee"}, 25, 5, 25}, {{u""}, 50, 5, 45},   {{u"ff"}, 25, 0, 20},
    };
    EXPECT_EQ(sizes, expected);
    const QivRenderLineObject* picture = AllLines(book.engine)[5];
    EXPECT_EQ(picture->pictureWidth, 50);
    EXPECT_EQ(picture->pictureHeight, 40);
    EXPECT_TRUE(AllLines(book.engine)[1]->stanza);
}

TEST(RenderBreak, ScalesPicturesIntoTheTextAreaAndTheHeightLimit) {
    struct Case {
        const char* name;
        int width, height, scale, viewWidth, viewHeight, factor, spacing, letterSpacing;
        int shownWidth, shownHeight;
    } cases[] = {
        {"1000 at 200 percent into 600", 1000, 500, 200, 600, 1000, 1, 0, 0, 600, 300},
        {"the same at factor 2", 1000, 500, 200, 600, 1000, 2, 0, 0, 600, 300},
        {"scaled up", 10, 10, 200, 600, 1000, 1, 0, 0, 20, 20},
        {"height limit: view less spacing", 100, 400, 100, 600, 200, 1, 10, 0, 45, 180},
        {"height limit at least 64", 100, 400, 100, 600, 50, 1, 0, 0, 16, 64},
        {"a side 0", 0, 100, 100, 600, 1000, 1, 0, 0, 0, 0},
        {"the other side 0", 100, 0, 100, 600, 1000, 1, 0, 0, 0, 0},
        {"a negative side", -5, 100, 100, 600, 1000, 1, 0, 0, 0, 0},
        {"a view 0 wide", 100, 100, 100, 0, 1000, 1, 0, 0, 0, 0},
        {"letter spacing leaves no width", 100, 100, 100, 10, 1000, 1, 0, -20, 0, 0},
        {"scale 0", 100, 100, 0, 600, 1000, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Atoms book([](TextBuilder& b) { b.Number(kBlockPicture, 0).Break(); }, Settings{});
        book.AddPicture(c.width, c.height);
        QivRenderParag& e = book.engine;
        e.pictureScale = c.scale;
        e.viewWidth = c.viewWidth;
        e.viewHeight = c.viewHeight;
        e.factor = c.factor;
        e.paragraphSpacing = c.spacing;
        e.letterSpacing = c.letterSpacing;
        const QivRenderLineObject* line = book.Laid()->firstLine;
        ASSERT_TRUE(line->firstWord && line->firstWord->IsPicture()) << c.name;
        EXPECT_EQ(line->pictureWidth, c.shownWidth) << c.name;
        EXPECT_EQ(line->pictureHeight, c.shownHeight) << c.name;
        EXPECT_EQ(line->height, c.shownHeight + 2 * c.spacing) << c.name;
    }
}

TEST(RenderBreak, PictureNumbersOutsideTheListAreIgnored) {
    for (uint32_t number : {1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        Atoms book([&](TextBuilder& b) { b.Text(u"A").Number(kBlockPicture, number).Text(u"b").Break(); },
                   Settings{});
        book.NoFirstLetter().AddPicture(10, 10);
        EXPECT_EQ(LineTexts(book.Laid()), (std::vector<std::vector<std::u16string>>{{u"Ab"}})) << number;
    }
}

TEST(RenderBreak, IndentAndDialogueDash) {
    // Reformat by paragraphs, indent 3, no paragraph beginning a section: the first letter is
    // split off as well.
    using Texts = std::vector<std::vector<std::u16string>>;
    struct Case {
        const char* name;
        std::u16string prose;
        Settings settings;
        Texts expected;
    } cases[] = {
        {"indent", u"Hello you", Settings{}, {{u"   H", u"ello", u"you"}}},
        {"leading spaces go", u"  Hello", Settings{}, {{u"   H", u"ello"}}},
        {"dash and a word", u"- Hello", Settings{}, {{u"   - H", u"ello"}}},
        {"dash stuck to the word", u"-Hello", Settings{}, {{u"   - H", u"ello"}}},
        {"a dash alone", u"-", Settings{}, {{u"   - "}}},
        {"centred: no indent", u"- Hello", With([](Settings& s) { s.align = QivRenderParag::kCentred; }),
         {{u"- H", u"ello"}}},
        {"a hyphen inside is no dash", u"a-b", Settings{}, {{u"   a", u"-b"}}},
    };
    for (const Case& c : cases) {
        Settings s = c.settings;
        s.sections = 0;
        s.indent = 3;
        Atoms book([&](TextBuilder& b) { Prose(b, c.prose); b.Break(); }, s, {});
        EXPECT_EQ(LineTexts(book.Laid()), c.expected) << c.name;
    }
}

TEST(RenderBreak, TheDashStaysWithTheFirstWord) {
    // Indent 4 + "- " + "Hello" is 11 characters (85 wide with the dash): the dash cannot end
    // a line on its own.
    Settings s;
    s.sections = 0;
    s.indent = 4;
    Atoms book([](TextBuilder& b) { Prose(b, u"- Hello"); b.Break(); }, s, {});
    book.engine.viewWidth = 80;
    const QivRenderParagObject* p = book.Laid();
    EXPECT_EQ(LineTexts(p)[0][0], u"    - H");
}

TEST(RenderBreak, OriginalTextKeepsItsTabsOnlyForTheIndentOfSections) {
    Settings byParagraphs;
    byParagraphs.sections = 0;
    byParagraphs.reformat = 0;
    Atoms plain([](TextBuilder& b) { b.Text(u"\tA\tb").Break(); }, byParagraphs, {});
    EXPECT_EQ(LineTexts(plain.Laid()), (std::vector<std::vector<std::u16string>>{{u"Ab"}}));

    Settings bySections = byParagraphs;
    bySections.sections = 1;
    bySections.indent = 2;
    Atoms section([](TextBuilder& b) { b.Spaces(2).Text(u"\t-").Spaces(1).Text(u"Hi").Break(); }, bySections);
    EXPECT_EQ(LineTexts(section.Laid()), (std::vector<std::vector<std::u16string>>{{u"  - H", u"i"}}));
}

TEST(RenderBreak, JoinsAWordHyphenatedAcrossABreak) {
    // One section of two stored paragraphs, reformatted.
    struct Case {
        const char* name;
        std::u16string first, second;
        uint8_t join;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"joined", u"A abc-", u"def", 1, {u"A", u"abcdef"}},
        {"not asked to", u"A abc-", u"def", 0, {u"A", u"abc-", u"def"}},
        {"spaces around the break", u"A abc- ", u" def", 1, {u"A", u"abcdef"}},
        {"a digit before the hyphen", u"A 12-", u"def", 1, {u"A", u"12-", u"def"}},
        {"a hyphen alone", u"A -", u"def", 1, {u"A", u"-", u"def"}},
        {"no word follows", u"A abc-", u"", 1, {u"A", u"abc-"}},
    };
    for (const Case& c : cases) {
        Settings s;
        s.join = c.join;
        Atoms book(
            [&](TextBuilder& b) {
                Prose(b, c.first);
                b.Break();
                Prose(b, c.second);
                b.Break();
            },
            s);
        const QivRenderParagObject* p = book.Laid();
        ASSERT_EQ(p->lineCount, 1) << c.name;
        EXPECT_EQ(Texts(p->firstLine), c.expected) << c.name;
        if (c.join && c.expected.size() == 2) {
            EXPECT_EQ(p->firstLine->lastWord->start, 4u) << "starts at abc-";
        }
    }
    // A chain of joins across three stored paragraphs.
    Settings s;
    s.join = 1;
    Atoms chain([](TextBuilder& b) { b.Text(u"A").Spaces(1).Text(u"ab-").Break().Text(u"cd-").Break().Text(u"ef").Break(); },
                s);
    EXPECT_EQ(Texts(chain.Laid()->firstLine), (std::vector<std::u16string>{u"A", u"abcdef"}));
}

// Words coloured with the heading or first-letter colour, in order.
std::vector<std::pair<std::u16string, char>> Colours(const QivRenderParag& e) {
    std::vector<std::pair<std::u16string, char>> out;
    for (QivRenderLineObject* l : AllLines(e)) {
        for (QivRenderWordObject* w : Words(l)) {
            const char mark = w->color == e.headingColor ? 'h' : w->color == e.firstLetterColor ? 'f' : '-';
            out.push_back({w->text.ToWideString(), mark});
        }
    }
    return out;
}

TEST(RenderBreak, ChapterValuesColourTheHeadingsWords) {
    struct Case {
        uint8_t sections;
        int32_t value;
        int coloured;
    } cases[] = {
        {0, 3, 4}, {1, 3, 3}, {1, 100, 5}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0},
    };
    for (const Case& c : cases) {
        Settings s;
        s.sections = c.sections;
        Atoms book([](TextBuilder& b) { Prose(b, kFive); b.Break(); }, s);
        book.engine.headingColor = 0x0000FF;
        book.engine.firstLetterColor = 0x00FF00;
        book.engine.options.FindOrAddChild(kChapterRecordId)->SetChildInt(0, c.value);
        book.Laid();
        int coloured = 0;
        for (const auto& [text, mark] : Colours(book.engine)) {
            coloured += mark == 'h';
            EXPECT_NE(mark, 'f') << "a heading gets no first letter";
        }
        EXPECT_EQ(coloured, c.coloured) << int(c.sections) << " " << c.value;
    }
}

TEST(RenderBreak, FirstLetterRules) {
    using Marks = std::vector<std::pair<std::u16string, char>>;
    struct Case {
        std::u16string prose;
        Marks expected;
    } cases[] = {
        {u"Hello", {{u"H", 'f'}, {u"ello", '-'}}},
        {u"\"Hello\"", {{u"\"H", 'f'}, {u"ello\"", '-'}}},
        {u"1984 was", {{u"1984", 'f'}, {u"was", '-'}}},
        {u"12ab", {{u"12", 'f'}, {u"ab", '-'}}},
        {u"a b", {{u"a", 'f'}, {u"b", '-'}}},
        {u". . word", {{u".", 'f'}, {u".", 'f'}, {u"w", 'f'}, {u"ord", '-'}}},
        {u"... go", {{u"...", 'f'}, {u"g", 'f'}, {u"o", '-'}}},
    };
    for (const Case& c : cases) {
        // Original text by paragraphs: only a section start gets the first letter.
        Settings s;
        s.sections = 0;
        s.reformat = 0;
        Atoms book([&](TextBuilder& b) { Prose(b, c.prose); b.Break(); }, s);
        book.engine.headingColor = 0x0000FF;
        book.engine.firstLetterColor = 0x00FF00;
        book.Laid();
        EXPECT_EQ(Colours(book.engine), c.expected) << std::string(c.prose.begin(), c.prose.end());
    }
    // The split word keeps the line's geometry: "H" at 0 (10 wide), "ello" right after it.
    Settings s;
    s.sections = 0;
    s.reformat = 0;
    Atoms book([](TextBuilder& b) { b.Text(u"Hello").Break(); }, s);
    EXPECT_EQ(Placement(book.Laid()), (Lines{{{u"H", 0, 10}, {u"ello", 10, 40}}}));
}

// A styled paragraph in a real font, its indent mark made into blanks: the first letter split
// off with the indent is as wide as it is drawn (blanks advance by the plain space width, which
// a bold blank exceeds), so the rest of its word follows it directly and the next word one
// space further on: no gap after the letter, no words run together.
TEST(RenderBreak, SplitFirstLetterIsAsWideAsItIsDrawn) {
    struct Case {
        const char* name;
        int32_t style;  // style code set before the text; -1 none
    } cases[] = {{"bold", 0}, {"italic", 2}, {"plain", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.indent = 8;
        Atoms book([&c](TextBuilder& b) {
            if (c.style >= 0) b.Style(c.style);
            b.Text(u"\tHeading").Spaces(1).Text(u"Level").Spaces(1).Text(u"1").Break();
        }, s);
        UseRealFont(book, "DejaVu Sans", 40, 1);
        book.engine.viewWidth = 2000;
        const QivRenderParagObject* p = book.Laid();
        ASSERT_TRUE(p && p->firstLine);
        const std::vector<QivRenderWordObject*> words = Words(p->firstLine);
        ASSERT_EQ(words.size(), 4u);
        EXPECT_EQ(words[0]->text.ToWideString(), std::u16string(8, u' ') + u"H");
        EXPECT_EQ(words[1]->text.ToWideString(), u"eading");

        // The advances drawn, measured on a canvas of the same font: blanks plain, the rest
        // in the paragraph's style.
        platform::Bitmap measure(8, 8);
        platform::Canvas& canvas = measure.GetCanvas();
        canvas.SetFont(book.Canvas().GetFont());
        canvas.SetFontStyle(0);
        const int space = canvas.CharExtent(u' ').cx;
        canvas.SetFontStyle(uint8_t(c.style == 0 ? platform::kFontBold : c.style == 2 ? platform::kFontItalic : 0));
        const auto drawn = [&](const QivRenderWordObject* w) {
            int width = 0;
            for (char16_t u : w->text.ToWideString()) width += u == u' ' ? space : canvas.CharExtent(u).cx;
            return width;
        };
        for (const QivRenderWordObject* w : words) {
            const std::u16string text = w->text.ToWideString();
            EXPECT_EQ(w->width, drawn(w)) << std::string(text.begin(), text.end());
        }
        EXPECT_EQ(words[1]->x, words[0]->x + words[0]->width) << "the rest of the word follows its letter";
        EXPECT_EQ(words[2]->x, words[1]->x + words[1]->width + space) << "one space before the next word";
    }
}

TEST(RenderBreak, EachParagraphMarkStartsAPartOfItsOwn) {
    // Reformat by paragraphs, indent 2, P = 5: k marks make k + 1 parts, each with its own
    // indent, first letter and spacing; bold does not pass a mark.
    for (int marks : {0, 1, 2}) {
        Settings s;
        s.sections = 0;
        s.indent = 2;
        s.spacing = 5;
        Atoms book(
            [&](TextBuilder& b) {
                b.Style(kStyleBoldOn).Text(u"aa");
                for (int k = 0; k < marks; k++) b.Style(kStyleParagraphMark).Text(std::u16string(2, char16_t(u'b' + k)));
                b.Break();
            },
            s, {});
        const QivRenderParagObject* p = book.Laid();
        ASSERT_EQ(p->lineCount, marks + 1);
        EXPECT_EQ(p->next, nullptr) << "parts are merged";
        int k = 0;
        for (QivRenderLineObject* l = p->firstLine; l; l = l->next, k++) {
            const char16_t letter = char16_t(k == 0 ? u'a' : u'b' + k - 1);
            EXPECT_EQ(Texts(l), (std::vector<std::u16string>{std::u16string(u"  ") + letter, std::u16string(1, letter)}));
            EXPECT_EQ(l->height, 30);
            EXPECT_EQ(l->contentTop, 5);
            EXPECT_EQ(l->owner, p);
            EXPECT_EQ(l->lastWord->styles.Data()[0], k == 0 ? 1 : 0) << "bold up to the first mark";
        }
    }
}

TEST(RenderBreak, StyleCodesAndLinks) {
    Settings s;
    s.sections = 0;
    s.reformat = 0;
    Atoms book(
        [](TextBuilder& b) {
            b.Text(u"A").Spaces(1).Text(u"a");
            for (int code : {11, 50, 111}) b.Style(code);
            b.Text(u"b").Style(kStyleItalicOn).Text(u"c").Style(kStyleStrikeOn).Style(kStyleUnderlineOn).Text(u"d");
            b.Number(kBlockLink, 7).Text(u"e").Style(kStyleLinkEnd).Text(u"f").Break();
        },
        s);
    const QivRenderLineObject* line = book.Laid()->firstLine;
    const std::vector<QivRenderWordObject*> words = Words(line);
    ASSERT_EQ(Texts(line), (std::vector<std::u16string>{u"A", u"abcd", u"e", u"f"}));
    EXPECT_EQ(std::vector<uint8_t>(words[1]->styles.Data(), words[1]->styles.Data() + 4),
              (std::vector<uint8_t>{0, 0, 2, 14}));
    EXPECT_EQ(words[2]->link, 7);
    EXPECT_EQ(words[3]->link, -1);
    // Adjacent words without a space between them in spaced filling.
    EXPECT_EQ(words[2]->x, words[1]->x + words[1]->width);
}

TEST(RenderBreak, ABreakInsideASectionOfOriginalTextIsASpace) {
    Settings s;
    s.reformat = 0;
    Atoms book([](TextBuilder& b) { b.Text(u"aa").Break().Text(u"bb").Break(); }, s);
    EXPECT_EQ(Placement(book.NoFirstLetter().Laid()), (Lines{{{u"aa", 0, 20}, {u"bb", 25, 20}}}));
}

TEST(RenderBreak, EmptyParagraphs) {
    // Reformatted, a paragraph of only a break has one empty line without size; original text
    // keeps a line of text height for it.
    for (uint8_t reformat : {1, 0}) {
        Settings s;
        s.sections = 0;
        s.reformat = reformat;
        Atoms book([](TextBuilder& b) { b.Break(); }, s);
        const QivRenderParagObject* p = book.Laid();
        ASSERT_EQ(p->lineCount, 1);
        EXPECT_EQ(p->firstLine->wordCount, 0);
        EXPECT_EQ(p->firstLine->height, reformat ? 0 : 20);
        EXPECT_EQ(p->firstLine->start, reformat ? kPositionUnset : 0u);
    }
}

TEST(RenderBreak, AMillionUnitsWithoutASpaceAreCutLineByLine) {
    Settings s;
    s.sections = 0;
    s.reformat = 0;
    Atoms book([](TextBuilder& b) { b.Text(Xs(1000000)).Break(); }, s);
    const QivRenderParagObject* p = book.NoFirstLetter().Laid();
    ASSERT_EQ(p->lineCount, 100000);
    for (QivRenderLineObject* l = p->firstLine; l; l = l->next) {
        ASSERT_EQ(l->wordCount, 1);
        ASSERT_EQ(l->firstWord->text.Length(), 10);
    }
}

TEST(RenderBreak, AForcedStyleHoldsAcrossMarksAndBreaks) {
    Settings s;
    Atoms book([](TextBuilder& b) {
        b.Text(u"a").Style(kStyleBoldOn).Text(u"b").Style(kStyleParagraphMark).Text(u"c").Break();
        b.Text(u"d").Break();
    }, s);
    book.engine.forceStyle = 1;
    book.engine.forcedStyle = 2;
    std::vector<uint8_t> styles;
    book.Laid();
    for (QivRenderLineObject* l : AllLines(book.engine))
        for (QivRenderWordObject* w : Words(l))
            styles.insert(styles.end(), w->styles.Data(), w->styles.Data() + w->styles.Size());
    EXPECT_EQ(styles, std::vector<uint8_t>(4, 2));
}

}  // namespace
