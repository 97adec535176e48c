// Books of words of many letters on long lines, imported as text and as markup and opened in the
// main window: opening one and rendering its laid-out window ahead (as the idle frames do) takes
// about what a book of prose of the same size takes from the heap, and the open book holds about
// as much once idle: not an amount that grows with the length of its lines.

#include "imported_book_window.h"
#include "tests/import/long_text_shapes.h"
#include "platform/heap_use.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <string>

namespace {

class LongLinesReading : public apptest::ImportedBookInMainWindow {
protected:
    struct Cost {
        int64_t peak = 0;  // the heap's growth while the book opened and its window was rendered
        int64_t held = 0;  // what it holds more than before, open and idle
    };

    // Imports the text (as a page with a paragraph per line for markup), opens the book in the
    // main window in place of the one open, and renders what is laid out.
    Cost OpenCost(const std::string& text, bool markup) {
        const std::string path = temporary / (markup ? "text.html" : "text.txt");
        testsupport::WriteAll(path, markup ? longtext::HtmlPage(text) : text);
        const std::string book = Import(path);
        EXPECT_FALSE(book.empty()) << Log();
        if (book.empty())
            return {};
        if (shown) {
            main().reader->CloseBook();
        } else {
            shown = std::make_unique<apptest::ShownMainWindow>();
            main().resize(640, 480);
            QCoreApplication::processEvents();
        }
        record = std::make_unique<apptest::BookRecord>(book);
        Cost cost;
        const int64_t before = platform::HeapBytesInUse();
        {
            const platform::HeapPeakWatch watch;
            EXPECT_EQ(main().reader->OpenBookRecord(&record->book), 0);
            while (!engine().RenderPending(0)) {
            }
            QCoreApplication::processEvents();
            cost.peak = watch.PeakGrowth();
        }
        cost.held = platform::HeapBytesInUse() - before;
        return cost;
    }
};

TEST_F(LongLinesReading, ABookOfLongWordsOpensAndIdlesInAboutWhatProseTakes) {
    const size_t n = size_t(1) << 20;
    const Cost prose[2] = {OpenCost(longtext::ProseText(n, "\n", true), false),
                           OpenCost(longtext::ProseText(n, "\n", true), true)};
    for (const bool markup : {false, true}) {
        const std::string what = markup ? "prose in paragraphs" : "prose";
        RecordProperty(what + " peak KiB", std::to_string(prose[markup].peak >> 10));
        RecordProperty(what + " held KiB", std::to_string(prose[markup].held >> 10));
    }
    const struct {
        const char* what;
        std::string text;
        bool markup;
    } cases[] = {
        {"words of 200 letters", longtext::LongWordsText(n, 200), false},
        {"one run of letters", longtext::LongWordsText(n, n), false},
        {"words of 200 letters in a paragraph", longtext::LongWordsText(n, 200), true},
        {"one run of letters in a paragraph", longtext::LongWordsText(n, n), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Cost cost = OpenCost(c.text, c.markup);
        const Cost& base = prose[c.markup];
        RecordProperty(std::string(c.what) + " peak KiB", std::to_string(cost.peak >> 10));
        RecordProperty(std::string(c.what) + " held KiB", std::to_string(cost.held >> 10));
        EXPECT_LE(cost.peak, 2 * base.peak) << (cost.peak >> 10) << " KiB; prose " << (base.peak >> 10) << " KiB";
        EXPECT_LE(cost.held, 2 * base.held) << (cost.held >> 10) << " KiB held; prose " << (base.held >> 10) << " KiB";
    }
}

}  // namespace
