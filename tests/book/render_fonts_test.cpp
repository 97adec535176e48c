// The reading engine with real fonts (Liberation Serif, DejaVu Sans) on real prose: Russian
// texts (tests/book/data, see SOURCES.md) and a Debian licence text, at several sizes,
// supersampling factors, letter spacings, alignments, directions and filling modes. Whatever
// the measurements, no word may end past the text area, justified lines with a gap (a
// paragraph's last line excepted) end exactly at its edge, and the words keep the paragraph's
// characters in order, less the hyphens that joining removes.

#include <gtest/gtest.h>

#include <sstream>

#include "common/text/char_tables.h"
#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

// A book as sections of stored paragraphs.
using Sections = std::vector<std::vector<std::u16string>>;

bool IsLetter(char16_t u) { return (CharClassFlags[u] & kCharLetter) != 0; }

// Blocks between blank lines are sections; each line of a block a stored paragraph.
Sections BlocksOfLines(const std::u16string& text) {
    Sections sections(1);
    for (const std::u16string& line : SplitLines(text)) {
        if (line.find_first_not_of(u' ') == std::u16string::npos) {
            if (!sections.back().empty()) sections.emplace_back();
        } else {
            sections.back().push_back(line);
        }
    }
    if (sections.back().empty()) sections.pop_back();
    return sections;
}

// Long lines wrapped near width as a hard-wrapping import would: every other cut falls inside
// a word and leaves a hyphen at the line's end.
Sections Wrapped(const Sections& blocks, size_t width) {
    Sections out;
    for (const auto& block : blocks) {
        out.emplace_back();
        int cut = 0;
        for (std::u16string rest : block) {
            while (rest.size() > width) {
                size_t at = width;
                if (cut++ % 2 == 0 && IsLetter(rest[at - 1]) && IsLetter(rest[at])) {
                    out.back().push_back(rest.substr(0, at) + u"-");
                } else {
                    at = rest.rfind(u' ', width);
                    if (at == std::u16string::npos || at == 0) at = width;
                    out.back().push_back(rest.substr(0, at));
                }
                rest = rest.substr(at);
            }
            out.back().push_back(rest);
        }
    }
    return out;
}

Sections Russian(const char* file, unsigned codePage, size_t wrap) {
    const std::string bytes = testsupport::ReadText(std::string(QIV_TEST_DATA) + "/" + file);
    const QivWideString text = QivWideString::FromCodePage(bytes.data(), int(bytes.size()), codePage);
    return Wrapped(BlocksOfLines(text.ToWideString()), wrap);
}

Sections Licence(const char* name) {
    const std::string bytes = testsupport::ReadText(std::string("/usr/share/common-licenses/") + name);
    return BlocksOfLines(std::u16string(bytes.begin(), bytes.end()));  // ASCII
}

bool IsBlank(char16_t u) { return u <= 0x20 || u == 0x00A0; }

std::u16string NonBlank(const std::u16string& s) {
    std::u16string out;
    for (char16_t u : s)
        if (!IsBlank(u)) out.push_back(u);
    return out;
}

// What a laid-out paragraph must show: its stored paragraphs' characters, less the hyphen at
// the end of a stored paragraph that joining takes away (a letter before it, a word after it).
std::u16string Expected(const std::vector<std::u16string>& lines, bool joins) {
    std::u16string out;
    for (size_t i = 0; i < lines.size(); i++) {
        std::u16string text = NonBlank(lines[i]);
        const bool nextHasWord = i + 1 < lines.size() && !NonBlank(lines[i + 1]).empty();
        if (joins && nextHasWord && text.size() >= 2 && text.back() == u'-' && IsLetter(text[text.size() - 2]))
            text.pop_back();
        out += text;
    }
    return out;
}

struct Book {
    const char* name;
    Sections sections;
    bool stanzas;
};

struct Config {
    const char* font;
    int size;
    int factor;
    int letterSpacing;
    uint8_t align;
    uint8_t rtl;
    uint8_t bySections;
    uint8_t reformat;
    uint8_t proportional;
};

std::string Describe(const Config& c, const char* book, int n) {
    std::ostringstream s;
    s << book << " paragraph " << n << ": " << c.font << " " << c.size << "px x" << c.factor << " ls " << c.letterSpacing
      << " align " << int(c.align) << (c.rtl ? " rtl" : "") << (c.bySections ? " sections" : " paragraphs")
      << (c.reformat ? " reformat" : " original") << (c.proportional ? "" : " fixed");
    return s.str();
}

void CheckParagraph(const QivRenderParag& e, const QivRenderParagObject* p, const std::u16string& expected,
                    const std::string& where) {
    const int64_t left = e.textLeft;
    const int64_t right = left + e.textWidth + std::min(0, e.letterSpacing);
    std::u16string shown;
    for (QivRenderLineObject* l = p->firstLine; l; l = l->next) {
        bool gap = false;
        for (QivRenderWordObject* w = l->firstWord; w; w = w->next) {
            shown += NonBlank(w->text.ToWideString());
            EXPECT_GE(w->x, left) << where;
            EXPECT_LE(w->x + w->width, right) << where;
            if (w->previous) gap |= e.rightToLeft ? w->previous->x > w->x + w->width : w->x > w->previous->x + w->previous->width;
        }
        if (e.alignment == QivRenderParag::kJustified && gap && l->next) {
            const QivRenderWordObject* end = l->lastWord;
            if (e.rightToLeft)
                EXPECT_EQ(end->x, left) << where;
            else
                EXPECT_EQ(end->x + end->width, right) << where;
        }
    }
    EXPECT_EQ(shown, expected) << where;
}

TEST(RenderFonts, RealFontsOnRealProse) {
    const std::vector<Book> books = {
        {"Einstein", Russian("einstein.cp1251.txt", 1251, 50), false},
        {"Windows-1251", Russian("windows-1251.cp1251.txt", 1251, 40), false},
        {"poem", Russian("poem.cp866.txt", 866, 1000), true},
        {"Apache-2.0", Licence("Apache-2.0"), false},
    };
    const char* fonts[] = {"Liberation Serif", "DejaVu Sans"};
    const int sizes[] = {13, 19, 27};
    std::vector<Config> configs;
    for (int i = 0; i < 36; i++) {
        configs.push_back({fonts[i % 2], sizes[i % 3], 1 + i % 4, -2 + i % 6, uint8_t(i % 3), uint8_t(i / 3 % 2),
                           uint8_t(i / 2 % 2), uint8_t(i / 6 % 2 == 0), uint8_t(i % 5 != 4)});
    }
    for (const Book& book : books) {
        EngineBook eb([&](TextBuilder& b) {
            for (const auto& section : book.sections) {
                for (const std::u16string& line : section) {
                    if (book.stanzas) b.Style(kStyleStanza);
                    Prose(b, line);
                    b.Break();
                }
            }
        });
        std::vector<int> starts;
        Sections storedParagraphs;  // one section per stored paragraph
        for (const auto& section : book.sections) {
            starts.push_back(int(storedParagraphs.size()));
            for (const std::u16string& line : section) storedParagraphs.push_back({line});
        }
        eb.SectionsAt(starts);
        eb.Canvas().ClearFixedMetrics();
        QivRenderParag& e = eb.engine;
        for (const Config& c : configs) {
            e.factor = c.factor;
            eb.Canvas().SetFont(platform::Font{c.font, -c.size * c.factor, 0, platform::kBlack});
            e.viewWidth = 420;
            e.viewHeight = 600;
            e.marginSetting = 10;
            e.indent = 3;
            e.paragraphSpacing = 4;
            e.letterSpacing = c.letterSpacing;
            e.alignment = c.align;
            e.rightToLeft = c.rtl;
            e.bySections = c.bySections;
            e.reformat = c.reformat;
            e.proportional = c.proportional;
            e.joinHyphens = 1;
            e.Prepare();
            e.DeleteParagraphs();
            const bool joins = c.reformat && c.bySections;
            for (int n = 0; n <= e.LastNumber(); n++) {
                auto* p = new QivRenderParagObject(&e, n);
                const std::vector<std::u16string>& lines =
                    c.bySections ? book.sections[size_t(n)] : storedParagraphs[size_t(n)];
                CheckParagraph(e, p, Expected(lines, joins), Describe(c, book.name, n));
                delete p;
                if (HasFailure()) return;
            }
        }
    }
}

// Lone surrogates and zero units from a damaged book measure and draw like any unit.
TEST(RenderFonts, LoneSurrogatesAndZeroUnitsMeasureAndDraw) {
    const std::u16string units = {u'a', 0xD800, u'b', 0x0000, u'c', 0xDC00, 0xDBFF};
    EngineBook book([&](TextBuilder& b) { b.Text(units).Break(); });
    book.Canvas().ClearFixedMetrics();
    book.Canvas().SetFont(platform::Font{"DejaVu Sans", -20, 0, platform::kBlack});
    book.engine.reformat = 0;
    book.engine.Prepare();
    const QivRenderLineObject* line = book.engine.firstParag->firstLine;
    std::u16string shown;
    for (QivRenderWordObject* w : Words(line)) {
        shown += w->text.ToWideString();
        EXPECT_GT(w->width, 0);
    }
    EXPECT_EQ(shown, units);
    platform::Bitmap target(200, 40);
    for (char16_t u : units) target.GetCanvas().TextOut(10, 5, &u, 1);
    EXPECT_NE(target.ScanLine(20), nullptr);
}

}  // namespace
