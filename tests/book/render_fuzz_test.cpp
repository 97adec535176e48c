// Random books under a valid index (any atoms, style codes, link and picture numbers, edited
// paragraphs of random or damaged atoms, chapter values, pictures of any size) laid out at
// random sizes, factors and modes, positioned and moved at random: nothing may fail, and the
// laid-out window must stay whole.

#include <gtest/gtest.h>

#include <random>

#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

// Draws a whole test case from one seeded generator: the book's atoms, its settings and the moves
// made on it. RandomBook writes paragraphs through a TextBuilder, Settle then adds sections,
// patches, pictures and settings, and Position supplies targets for jumps. Settle writes straight
// into the engine's fields, so Prepare has to follow it. ExpectWhole walks paragraphs, lines and
// words after Prepare and after every step. The draws share the generator's state, so adding,
// dropping or moving one changes what the same seed gives from there on.
class RandomBook {
public:
    explicit RandomBook(uint32_t seed) : rng_(seed) {}

    int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng_); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }

    std::u16string Text() {
        static const char16_t kUnits[] = {u'a', u'b', u'Z', u'\u0416', u'-', u'-', u'.', u'"', u'1', u'2', u'\t',
                                          u'\u00A0', 0x0000, 0xD800, 0xDC00, 0xFFFF, u'i', u' '};
        // Chance is drawn before the length: about one text in twenty is 1 to 300 units long, the
        // others 1 to 12, so a text is never empty.
        std::u16string t(size_t(Pick(1, Chance(5) ? 300 : 12)), u'a');
        // The table has 18 entries and holds the hyphen twice, so hyphens come up in 2 of 18
        // draws.
        for (char16_t& u : t) u = kUnits[Pick(0, int(std::size(kUnits)) - 1)];
        return t;
    }

    void Paragraph(TextBuilder& b) {
        const int atoms = Pick(0, 14);
        for (int i = 0; i < atoms; i++) {
            switch (Pick(0, 9)) {
            case 0:
            case 1:
            case 2: b.Text(Text()); break;
            case 3: b.Spaces(Chance(10) ? Pick(1, 2000) : 1); break;
            case 4: b.Style(Pick(0, 111)); break;
            case 5: b.Style(Pick(0, 10)); break;
            // Doubling a draw of up to INT32_MAX reaches 4294967294, past the range of a signed
            // int; four in five numbers stay within 0 to 4.
            case 6: b.Number(Pick(0, 2), Chance(20) ? uint32_t(Pick(0, INT32_MAX)) * 2u : uint32_t(Pick(0, 4))); break;
            case 7: b.Style(kStyleParagraphMark); break;
            case 8: b.Number(Pick(3, 31), uint32_t(Pick(0, 100))); break;
            default: b.Text(u"-"); break;
            }
        }
        // The break ends even a paragraph that got no atoms, so n calls store n paragraphs and the
        // count given to Settle holds.
        b.Break();
    }

    // Atoms, or bytes that are no atoms at all.
    std::vector<uint8_t> Patch() {
        if (Chance(30)) {
            std::vector<uint8_t> bytes(size_t(Pick(0, 40)));
            for (uint8_t& v : bytes) v = uint8_t(Pick(0, 255));
            return bytes;
        }
        TextBuilder b;
        Paragraph(b);
        return b.Bytes();
    }

    void Settle(EngineBook& book, int paragraphs) {
        QivRenderParag& e = book.engine;
        std::vector<int> starts{0};
        // Paragraph 0 is already in the list and p rises, so the section starts are in order and
        // without duplicates.
        for (int p = 1; p < paragraphs; p++)
            if (Chance(30)) starts.push_back(p);
        book.SectionsAt(starts);
        // Two numbers past the last stored paragraph can get a patch as well.
        for (int p = 0; p < paragraphs + 2; p++) {
            if (!Chance(25)) continue;
            const std::vector<uint8_t> bytes = Patch();
            e.patches.SetChildBinary(uint32_t(p), bytes.data(), uint32_t(bytes.size()));
        }
        // At most three pictures exist, while the numbers written by Paragraph run to 4 and far
        // beyond, so some name a picture that is not there.
        for (int k = Pick(0, 3); k > 0; k--) book.AddPicture(Pick(-3, 3000), Pick(-3, 3000));
        QivOpt* chapters = e.options.FindOrAddChild(kChapterRecordId);
        for (int k = Pick(0, 4); k > 0; k--) chapters->SetChildInt(uint32_t(Pick(0, 6)), Pick(-3, 40));
        e.viewWidth = Pick(0, 400);
        e.viewHeight = Pick(0, 600);
        e.marginSetting = Pick(0, 60);
        // Zero is among the draws, so Prepare meets a factor that cannot be divided by as it
        // stands.
        e.factor = Pick(0, 5);
        e.extraPhases = Pick(-1, 4);
        e.letterSpacing = Pick(-5, 5);
        e.lineInterval = Pick(-30, 10);
        e.indent = Pick(-2, 40);
        e.alignment = uint8_t(Pick(0, 3));
        e.bySections = Chance(50);
        e.reformat = Chance(50);
        e.joinHyphens = Chance(50);
        e.proportional = Chance(50);
        e.rightToLeft = Chance(30);
        e.forceStyle = Chance(20);
        e.forcedStyle = uint8_t(Pick(0, 3));
        e.paragraphSpacing = Pick(-3, 20);
        e.screensKept = Pick(-1, 4);
        e.pictureScale = Pick(-10, 400);
        e.bookPageLayout = Chance(20);
        if (e.bookPageLayout) new QivSkinColumnObject(&e.skinColumns, 0, Pick(1, 300), 0);
    }

    // The chances apply in turn: 30 in 100 are patch positions, 5 in 100 of the rest are unset,
    // and the others run from 0 to 20 past the text's end. The book must be written first, since
    // TextEnd reads the last index entry.
    uint64_t Position(const EngineBook& book, int paragraphs) {
        if (Chance(30)) return MakePatchPosition(uint32_t(Pick(0, paragraphs + 3)), uint32_t(Pick(0, 50)));
        if (Chance(5)) return kPositionUnset;
        return uint64_t(Pick(0, int(book.TextEnd()) + 20));
    }

private:
    std::mt19937 rng_;
};

// The laid-out window is whole: paragraphs in number order without gaps, each with lines,
// every line stacked on the one above it, every word inside the text area when a character
// fits there at all.
void ExpectWhole(const QivRenderParag& e, const std::string& where) {
    // Negative letter spacing narrows the area: a text width of 100 at spacing -3 leaves 97.
    const int64_t available = int64_t(e.textWidth) + std::min(0, e.letterSpacing);
    // When the widest character is wider than the area no layout can hold it, so the edge checks
    // below are dropped.
    const bool charactersFit = available >= std::max(1, e.maxCharWidth + e.letterSpacing);
    const QivRenderLineObject* above = nullptr;
    for (QivRenderParagObject* p = e.firstParag; p; p = p->next) {
        ASSERT_GE(p->lineCount, 1) << where;
        if (p->next) {
            ASSERT_EQ(p->next->number, p->number + 1) << where;
        }
        int lines = 0;
        for (QivRenderLineObject* l = p->firstLine; l; l = l->next, lines++) {
            // The line above is carried over from one paragraph to the next, so their lines must
            // touch too. The window's first line has nothing to meet and may lie at any y.
            if (above) {
                ASSERT_EQ(l->y, above->Bottom()) << where;
            }
            above = l;
            int words = 0;
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next, words++) {
                ASSERT_EQ(w->spaceCount, 0) << where;
                // The loop's words++ still runs on continue, so words skipped here count towards
                // wordCount.
                if (!charactersFit || w->IsPicture()) continue;
                EXPECT_GE(w->x, e.textLeft) << where;
                EXPECT_LE(w->x + w->width, e.textLeft + available) << where;
            }
            ASSERT_EQ(words, l->wordCount) << where;
        }
        ASSERT_EQ(lines, p->lineCount) << where;
    }
}

TEST(RenderFuzz, RandomBooksAtRandomSettingsStayWhole) {
    for (uint32_t seed = 1; seed <= 80; seed++) {
        RandomBook r(seed);
        const int paragraphs = r.Pick(1, 14);
        platform::FixedMetrics metrics = KnownWidths();
        metrics.charWidth = r.Pick(1, 24);
        metrics.height = r.Pick(1, 40);
        // The constructor runs this at once, so the paragraphs are drawn after the metrics and
        // before Settle's values.
        EngineBook book([&](TextBuilder& b) {
            for (int p = 0; p < paragraphs; p++) r.Paragraph(b);
        }, metrics);
        r.Settle(book, paragraphs);
        QivRenderParag& e = book.engine;
        const std::string where = "seed " + std::to_string(seed);
        e.Prepare();
        ExpectWhole(e, where);
        for (int step = 0; step < 25; step++) {
            switch (r.Pick(0, 3)) {
            case 0: e.GoToPosition(r.Position(book, paragraphs), r.Pick(-300, 800)); break;
            case 1: {
                const std::vector<QivRenderLineObject*> lines = AllLines(e);
                // The lines are gathered afresh in this step because earlier ones may have dropped
                // them, and there may be none to move.
                if (!lines.empty())
                    e.MoveLineTo(lines[size_t(r.Pick(0, int(lines.size()) - 1))], r.Pick(-900, 900), r.Chance(50));
                break;
            }
            case 2: {
                uint64_t position;
                int32_t offset;
                e.GetViewPosition(position, offset);
                e.CanScroll(r.Chance(50));
                e.factor = r.Pick(1, 4);
                e.alignment = uint8_t(r.Pick(0, 2));
                e.Prepare();
                break;
            }
            default: e.DeleteParagraphs(); break;
            }
            ExpectWhole(e, where + " step " + std::to_string(step));
            // An ASSERT in ExpectWhole leaves just that function, so the test has to stop itself
            // here.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
