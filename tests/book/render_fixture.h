#pragma once
// A reading engine over a book held in a container entry, measuring on a canvas of known
// widths, and flat views of what it laid out, for the reading engine's tests.
//
// Known widths: every character 10 wide, the space 5 and 'i' 4, cells 16 high; so at factor 1
// the line pitch is (16 + 4) / 1 = 20, the space advance 5 and the widest character 10.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "book/render_parag.h"
#include "common/threads/timer.h"
#include "entry_fixture.h"
#include "platform/gfx/bitmap.h"
#include "text_fixture.h"

namespace render_fixture {

inline platform::FixedMetrics KnownWidths() {
    platform::FixedMetrics m;
    m.charWidth = 10;
    m.height = 16;
    m.ascent = 12;
    m.widths = {{u' ', 5}, {u'i', 4}};
    return m;
}

// The engine with a book, a fixed-width canvas and small settings: a view 100 x 200, no
// margin, factor 1, proportional, reformat, justified, no indent, no paragraph spacing.
class EngineBook {
public:
    explicit EngineBook(const std::function<void(text_fixture::TextBuilder&)>& write = nullptr,
                        const platform::FixedMetrics& metrics = KnownWidths()) {
        bitmap_.GetCanvas().SetFixedMetrics(metrics);
        engine.canvas = &bitmap_.GetCanvas();
        engine.viewWidth = 100;
        engine.viewHeight = 200;
        engine.proportional = 1;
        engine.indent = 0;
        if (write) Write(write);
    }

    // Stores the book; every stored paragraph begins a section unless SectionsAt says else.
    void Write(const std::function<void(text_fixture::TextBuilder&)>& write) {
        write(builder);
        text = container_.Entry(u"Text", builder.Bytes());
        engine.textStream = text;
        builder.Index(engine.paragraphs);
        builder.Index(engine.sections);
    }

    // "Index" from the given stored paragraphs (each begins a section) and the end.
    void SectionsAt(const std::vector<int>& starts) {
        engine.sections.Clear();
        for (int p : starts) engine.sections.Add(ParagraphStart(p));
        engine.sections.Add(engine.paragraphs.last->position);
    }

    uint64_t ParagraphStart(int p) const { return p == 0 ? 0 : builder.Ends()[size_t(p - 1)]; }
    uint64_t TextEnd() const { return engine.paragraphs.last->position; }

    void AddPicture(int width, int height) {
        auto* picture = new QivImageListObject(&engine.pictures);
        picture->width = width;
        picture->height = height;
    }

    platform::Canvas& Canvas() { return bitmap_.GetCanvas(); }
    // The first line of stored paragraph number, null when it is not laid out.
    QivRenderLineObject* LineOf(int number) {
        QivRenderParagObject* p = engine.FindParagraph(number);
        return p ? p->firstLine : nullptr;
    }

    text_fixture::TextBuilder builder;
    QivContainerOpenedFile* text = nullptr;

private:
    entry_fixture::EntryContainer container_;
    platform::Bitmap bitmap_{4, 4};

public:
    QivRenderParag engine;  // last: goes before the container and the canvas
};

// 30 stored paragraphs of one line each ("p0" .. "p29").
inline void ThirtyLinesText(text_fixture::TextBuilder& b) {
    for (int i = 0; i < 30; i++) {
        const std::string n = std::to_string(i);
        b.Text(u"p" + std::u16string(n.begin(), n.end())).Break();
    }
}

// The thirty paragraphs laid out: with no paragraph spacing each line is 20 high. The view is
// 200 high and one screen is kept: the laid-out window runs from -200 to 400.
struct ThirtyLines : EngineBook {
    ThirtyLines() : EngineBook(ThirtyLinesText) { engine.Prepare(); }
};

// A real font in place of the known widths: pixels high on the screen, measured and drawn at
// the supersampling factor's size.
inline void UseRealFont(EngineBook& book, const char* name, int pixels, int factor) {
    book.Canvas().ClearFixedMetrics();
    book.Canvas().SetFont(platform::Font{name, -pixels * factor, 0, platform::kBlack});
    book.engine.factor = factor;
}

struct WordView {
    std::u16string text;
    int x = 0;
    int width = 0;
    bool operator==(const WordView&) const = default;
    friend void PrintTo(const WordView& w, std::ostream* os) {
        *os << std::string(w.text.begin(), w.text.end()) << "@" << w.x << "+" << w.width;
    }
};

inline std::vector<QivRenderLineObject*> AllLines(const QivRenderParag& e) {
    std::vector<QivRenderLineObject*> lines;
    for (QivRenderParagObject* p = e.firstParag; p; p = p->next)
        for (QivRenderLineObject* l = p->firstLine; l; l = l->next) lines.push_back(l);
    return lines;
}

inline std::vector<QivRenderWordObject*> Words(const QivRenderLineObject* line) {
    std::vector<QivRenderWordObject*> words;
    for (QivRenderWordObject* w = line->firstWord; w; w = w->next) words.push_back(w);
    return words;
}

inline std::vector<std::u16string> Texts(const QivRenderLineObject* line) {
    std::vector<std::u16string> texts;
    for (QivRenderWordObject* w : Words(line)) texts.push_back(w->text.ToWideString());
    return texts;
}

// The texts of every line of a paragraph.
inline std::vector<std::vector<std::u16string>> LineTexts(const QivRenderParagObject* p) {
    std::vector<std::vector<std::u16string>> lines;
    for (QivRenderLineObject* l = p->firstLine; l; l = l->next) lines.push_back(Texts(l));
    return lines;
}

inline std::vector<std::vector<WordView>> Placement(const QivRenderParagObject* p) {
    std::vector<std::vector<WordView>> lines;
    for (QivRenderLineObject* l = p->firstLine; l; l = l->next) {
        lines.emplace_back();
        for (QivRenderWordObject* w : Words(l)) lines.back().push_back({w->text.ToWideString(), w->x, w->width});
    }
    return lines;
}

// A text of words separated by single spaces, as the import writes it: text and space atoms.
inline void Prose(text_fixture::TextBuilder& b, const std::u16string& text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        if (text[i] == u' ') {
            while (j < text.size() && text[j] == u' ') j++;
            b.Spaces(int32_t(j - i));
        } else {
            while (j < text.size() && text[j] != u' ') j++;
            b.Text(text.substr(i, j - i));
        }
        i = j;
    }
}

// The lines of a text (LF or CR LF ends a line).
inline std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines(1);
    for (char16_t u : text) {
        if (u == u'\n')
            lines.emplace_back();
        else if (u != u'\r')
            lines.back().push_back(u);
    }
    return lines;
}

// Real prose as stored paragraphs, one per line that is not blank: the Russian fixture texts
// (tests/book/data, see SOURCES.md) and a Debian licence text.
inline std::vector<std::u16string> RealProse(const char* licence = "Apache-2.0") {
    std::vector<std::u16string> paragraphs;
    auto add = [&](const std::u16string& text) {
        for (const std::u16string& line : SplitLines(text))
            if (line.find_first_not_of(u' ') != std::u16string::npos) paragraphs.push_back(line);
    };
    for (const char* file : {"einstein.cp1251.txt", "windows-1251.cp1251.txt"}) {
        const std::string bytes = testsupport::ReadText(std::string(QIV_SOURCE_DIR) + "/tests/book/data/" + file);
        add(QivWideString::FromCodePage(bytes.data(), int(bytes.size()), 1251).ToWideString());
    }
    const std::string ascii = testsupport::ReadText(std::string("/usr/share/common-licenses/") + licence);
    add(std::u16string(ascii.begin(), ascii.end()));
    return paragraphs;
}

inline std::vector<uint8_t> MatrixBytes(const QivMatrix& m) {
    std::vector<uint8_t> bytes;
    for (int r = 0; r < m.rowCount; r++) bytes.insert(bytes.end(), m.Row(r), m.Row(r) + m.columnCount);
    return bytes;
}

// A word's glyph state, for byte-for-byte comparisons.
struct GlyphState {
    int screenX = 0;
    uint8_t rendered = 0;
    uint8_t valid[4] = {};
    std::vector<uint8_t> bytes[4];
    int rows[4] = {}, columns[4] = {};
    bool operator==(const GlyphState& o) const {
        for (int k = 0; k < 4; k++)
            if (valid[k] != o.valid[k] || bytes[k] != o.bytes[k] || rows[k] != o.rows[k] || columns[k] != o.columns[k])
                return false;
        return screenX == o.screenX && rendered == o.rendered;
    }
};

inline GlyphState GlyphOf(const QivRenderWordObject* w) {
    GlyphState g;
    g.screenX = w->screenX;
    g.rendered = w->rendered;
    for (int k = 0; k < 4; k++) {
        g.valid[k] = w->phaseValid[k];
        g.bytes[k] = MatrixBytes(w->glyphs[k]);
        g.rows[k] = w->glyphs[k].rowCount;
        g.columns[k] = w->glyphs[k].columnCount;
    }
    return g;
}

// Every laid-out word's glyph state.
inline std::vector<GlyphState> Glyphs(const QivRenderParag& e) {
    std::vector<GlyphState> out;
    for (QivRenderLineObject* l : AllLines(e))
        for (QivRenderWordObject* w = l->firstWord; w; w = w->next) out.push_back(GlyphOf(w));
    return out;
}

// The counter that rendering deadlines are read against, at a value the test sets.
class FakeCounter {
public:
    explicit FakeCounter(int64_t now = 1000) : now(now) { SetCounterSource(&source_); }
    ~FakeCounter() { SetCounterSource(nullptr); }
    FakeCounter(const FakeCounter&) = delete;
    FakeCounter& operator=(const FakeCounter&) = delete;

    int64_t now;

private:
    QivCounterSource source_{[](void* self) { return static_cast<FakeCounter*>(self)->now; }, this};
};

// Renders until everything in the window is; the number of calls it took (-1 when a million
// calls did not finish).
inline int RenderAll(QivRenderParag& e, int64_t deadline = 0) {
    for (int calls = 1; calls <= 1000000; calls++)
        if (e.RenderPending(deadline)) return calls;
    return -1;
}

}  // namespace render_fixture
