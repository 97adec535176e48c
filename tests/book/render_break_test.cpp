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

}  // namespace
