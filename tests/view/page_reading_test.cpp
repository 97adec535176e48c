// Real prose drawn on a 1920 x 1080 page in DejaVu Sans: upright text leaves the margins without
// ink, and tesseract reads back the words of the page in their order.

#include "pixel_fixture.h"
#include "view_fixture.h"

#include "tests/support/test_files.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

using namespace view_fixture;
using render_fixture::EngineBook;

constexpr int kW = 1920, kH = 1080, kMargin = 40, kOverhang = 2;
constexpr platform::Color kPage = platform::RgbColor(250, 248, 240);

std::vector<std::u16string> Paragraphs(const std::string& file, int codePage) {
    const std::string bytes = testsupport::ReadText(file);
    const std::u16string text = codePage ? QivWideString::FromCodePage(bytes.data(), int(bytes.size()), codePage).ToWideString()
                                         : QString::fromStdString(bytes).toStdU16String();
    std::vector<std::u16string> out;
    for (const std::u16string& line : render_fixture::SplitLines(text))
        if (line.find_first_not_of(u' ') != std::u16string::npos) out.push_back(line);
    return out;
}

// Lower-case letters and digits of each blank-separated word; words without any are dropped.
std::vector<std::u16string> Words(const std::u16string& text) {
    std::vector<std::u16string> words;
    QString word;
    auto flush = [&] {
        if (!word.isEmpty()) words.push_back(word.toLower().toStdU16String());
        word.clear();
    };
    for (QChar c : QString::fromStdU16String(text)) {
        if (c.isLetterOrNumber())
            word += c;
        else if (c.isSpace() || c == u'\u2014' || c == u'-')
            flush();
    }
    flush();
    return words;
}

// The text of the lines wholly on the page, a blank where the layout left a gap between runs;
// a line that ends in a hyphen joins the next one.
std::u16string PageText(const QivRenderParag& e) {
    std::u16string text;
    for (const QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next) {
        const QivRenderWordObject* previous = nullptr;
        for (const QivRenderWordObject* w = s->line->firstWord; w; w = w->next) {
            if (previous && w->x > previous->x + previous->width) text += u' ';
            text += w->text.ToWideString();
            previous = w;
        }
        if (!text.empty() && text.back() == u'-')
            text.pop_back();
        else
            text += u' ';
    }
    return text;
}

size_t CommonSubsequence(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
    std::vector<size_t> row(b.size() + 1, 0);
    for (const std::u16string& x : a) {
        size_t diagonal = 0;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = x == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = up;
        }
    }
    return row[b.size()];
}

TEST(PageReading, ProseReadsBackAndLeavesTheMarginsClean) {
    struct Case {
        const char* name;
        std::string file;
        int codePage;
        const char* language;
    };
    const Case cases[] = {
        {"english", std::string(QIV_TEST_DATA) + "/prose-en.txt", 0, "eng"},
        {"russian", std::string(QIV_SOURCE_DIR) + "/tests/book/data/einstein.cp1251.txt", 1251, "rus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::u16string> paragraphs = Paragraphs(c.file, c.codePage);
        EngineBook book([&](text_fixture::TextBuilder& b) {
            for (int copy = 0; copy < 3; ++copy)
                for (const std::u16string& p : paragraphs) {
                    render_fixture::Prose(b, p);
                    b.Break();
                }
        });
        render_fixture::UseRealFont(book, "DejaVu Sans", 28, 1);
        QivRenderParag& e = book.engine;
        e.viewWidth = kW;
        e.viewHeight = kH;
        e.marginSetting = kMargin;
        e.Prepare();
        e.GoToPosition(0, 0);
        QivOptions options;
        FakeHost host;
        TQivScroll surface;
        ReadingView view(host.Hosts(), e, options, surface);
        surface.SurfaceCanvas().SetBrushColor(kPage);
        platform::Bitmap page(kW, kH);
        view.painters().PaintScrollPage(false, page, {0, 0, kW, kH}, 0, 0, kH, 0, false);

        int inked = 0;
        const uint8_t page3[3] = {uint8_t(platform::BlueOf(kPage)), uint8_t(platform::GreenOf(kPage)),
                                  uint8_t(platform::RedOf(kPage))};
        for (int y = 0; y < kH; ++y) {
            const uint8_t* row = page.ScanLine(y);
            for (int x = 0; x < kW; ++x) {
                // A glyph may reach past its advance ("f" in DejaVu Sans by a pixel), as the font
                // draws it: the margins are clean beyond that overhang.
                const bool margin = x < kMargin - kOverhang || x >= kW - kMargin + kOverhang;
                const bool ink = std::memcmp(row + 3 * x, page3, 3) != 0;
                ASSERT_FALSE(margin && ink) << "ink in the margin at (" << x << ", " << y << ")";
                inked += ink;
            }
        }
        EXPECT_GT(inked, kW * kH / 50) << "a page of text";

        testsupport::TempDir dir;
        const std::string picture = dir / "page.png";
        ASSERT_TRUE(page.Image().save(QString::fromStdString(picture)));
        if (const char* keep = std::getenv("QIV_KEEP_PAGE")) page.Image().save(QString::fromStdString(std::string(keep) + c.name + ".png"));
        // One thread: tesseract's threads only wait on each other on a busy machine.
        const std::string read = testsupport::CaptureText("OMP_THREAD_LIMIT=1 tesseract " + testsupport::Quote(picture) + " stdout -l " +
                                                          c.language + " 2>/dev/null");
        const std::vector<std::u16string> want = Words(PageText(e));
        const std::vector<std::u16string> got = Words(QString::fromStdString(read).toStdU16String());
        ASSERT_GT(want.size(), 200u);
        const size_t common = CommonSubsequence(want, got);
        EXPECT_GE(double(common), 0.95 * double(want.size()))
            << common << " of " << want.size() << " words read back in order; tesseract read:\n" << read;
    }
}

}  // namespace
