// The "Found" node's timed search on a fake counter: the time left it shows from the third book
// on, and the Escape key that stops it.

#include "library/window/found_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/threads/timer.h"
#include "fake_catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/library_window.h"
#include "store_rig.h"

namespace {

// Checks the estimates of the time left, first as plain arithmetic and then in a timed search run
// by the library window. Selecting the found node makes the window ask TimedSearch about the books
// one by one; each call records the progress texts as they stand, then moves the fake counter on
// by that book's cost. So a recorded line shows what was known before its book was tested. The rig
// must install the counter before the node is selected.
TEST(SearchTimeFit, TimeLeftFromTheThirdBookOn) {
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> done;  // size, seconds
        int32_t books;
        double totalSize;
        double left;
    } cases[] = {
        {"nothing searched", {}, 5, 15000, 0},
        {"one book", {{1000, 2}}, 5, 15000, 0},
        {"two books on a line: a = 1 s, b = 1 ms", {{1000, 2}, {2000, 3}}, 5, 15000, 3 + 12},
        {"three books", {{1000, 2}, {2000, 3}, {3000, 4}}, 5, 15000, 2 + 9},
        {"equal sizes give no fit", {{1000, 2}, {1000, 3}}, 5, 15000, 0},
        {"100 hours and more are not shown", {{1000, 2}, {2000, 3}}, 400000, 15000, 0},
        {"an estimate not above 0 is not shown", {{1000, 5}, {2000, 3}}, 3, 100000, 0},
    };
    // The fit is seconds = a + b * size. Sizes 1000 and 2000 in 2 and 3 s give a = 1 and b =
    // 0.001, so 3 books and 12000 units left take 3 + 12 s. With 400000 books the result passes
    // 360000 s, and the falling line of the last case gives 7 - 194; both yield 0.
    for (const auto& c : cases) {
        SearchTimeFit fit;
        for (const auto& [size, seconds] : c.done) fit.Add(size, seconds);
        EXPECT_NEAR(fit.SecondsLeft(c.books, c.totalSize), c.left, 1e-6) << c.what;
    }
}

TEST(JobSecondsLeft, WeighedByTheBytesStillToDo) {
    const struct {
        const char* what;
        double elapsed;
        int32_t done, count;
        double doneBytes, totalBytes, left;
    } cases[] = {
        {"nothing done", 0, 0, 4, 0, 4000, 0},
        {"small books done, a big one to come", 3, 3, 4, 3000, 303000, 300},
        {"a big book done, small ones to come", 10, 1, 4, 100000, 103000, 0.3},
        {"the books done weigh nothing: by the books", 2, 2, 4, 0, 1000, 2},
    };
    // The speed so far is applied to the bytes still to do: 3 s for 3000 bytes makes 300 s for the
    // 300000 left, where counting books would give 1 s. With no bytes done it goes by the books: 2
    // s for 2 makes 2 s for the other 2.
    for (const auto& c : cases)
        EXPECT_NEAR(JobSecondsLeft(c.elapsed, c.done, c.count, c.doneBytes, c.totalBytes), c.left, 1e-9) << c.what;
}

// A counter that the search's own book test moves: each book takes 1 s + 1 ms per size unit.
struct FakeClock {
    int64_t ticks = 0;
    static int64_t Read(void* self) { return static_cast<FakeClock*>(self)->ticks; }
};

struct EscapeMain : storetest::FakeMain {
    bool EscapePressed() const override { return escape; }
    void ArmEscape() override { armed++; }
    bool escape = false;
    int armed = 0;
};

class TimedSearch : public BookListServices {
public:
    bool ContentSearchWanted() override { return true; }
    bool SearchAmongMarked() override { return markedOnly; }
    bool BookMatchesSearch(QivLibraryFile& book) override {
        lines.push_back(window->components().progressTexts[0] + u"|" + window->components().progressTexts[1]);
        // Multiplies before dividing to keep whole ticks: size 1000 costs twice CounterFrequency,
        // that is 2 s.
        clock->ticks += CounterFrequency + std::stoll(book.sizeText) * CounterFrequency / 1000;
        // Set while the book is being tested, so this book is still finished; stopAt 0 never
        // matches, as lines already holds one entry.
        if (lines.size() == stopAt) main->escape = true;
        return book.title.View().find(u"match") != std::u16string_view::npos;
    }
    TAA_Library* window = nullptr;
    FakeClock* clock = nullptr;
    EscapeMain* main = nullptr;
    size_t stopAt = 0;
    bool markedOnly = false;
    std::vector<std::u16string> lines;
};

struct SearchRig {
    SearchRig() {
        CalibrateTimer();
        SetCounterSource(&source);
        search.window = &window;
        search.clock = &clock;
        search.main = &main;
        window.listServices = &search;
        window.mainWindow = &main;
        const char16_t* titles[] = {u"match one", u"other", u"match two", u"other two", u"match three"};
        for (int i = 0; i < 5; i++) {
            QivOpt record;
            record.SetChildTextWide(window_test::kTitle, titles[i]);
            auto* book = new QivLibraryFile(&window.library, &record, nullptr, "", QivWideString());
            book->sizeText = std::to_string(1000 * (i + 1));
            book->persistentSelection = i % 2 == 0;
        }
    }
    // The counter source is global and points into this rig, so it is taken out before the members
    // go.
    ~SearchRig() { SetCounterSource(nullptr); }

    FakeClock clock;
    QivCounterSource source{&FakeClock::Read, &clock};
    TAA_Library window;
    TimedSearch search;
    EscapeMain main;
};

TEST(FoundSearch, ShowsTheCountAndTheTimeLeft) {
    SearchRig rig;
    rig.window.treePages().SelectFixedNode(kNodeFound);
    // The books take 2, 3, 4, 5 and 6 s. After two of them 3 books and 12000 units remain, which
    // gives 15 s, then 2 + 9 and 1 + 5.
    EXPECT_EQ(rig.search.lines, (std::vector<std::u16string>{
                                    u"File - 1 / 5|", u"File - 2 / 5|", u"File - 3 / 5|Time left - 0:00:15",
                                    u"File - 4 / 5|Time left - 0:00:11", u"File - 5 / 5|Time left - 0:00:06"}));
    EXPECT_EQ(rig.window.library.viewCount, 3);
    EXPECT_EQ(rig.main.armed, 1);
    EXPECT_TRUE(rig.window.components().progressTexts[1].empty());
}

TEST(FoundSearch, EscapeStopsAfterTheCurrentBookAndMarkedOnlyCountsMarked) {
    SearchRig rig;
    rig.search.stopAt = 2;
    rig.window.treePages().SelectFixedNode(kNodeFound);
    EXPECT_EQ(rig.search.lines.size(), 2u);
    EXPECT_EQ(rig.window.library.viewCount, 1);  // the books found so far stay listed

    SearchRig marked;
    marked.search.markedOnly = true;
    marked.window.treePages().SelectFixedNode(kNodeFound);
    // Only the marked books (sizes 1000, 3000, 5000) count, for the number and the size left.
    EXPECT_EQ(marked.search.lines, (std::vector<std::u16string>{u"File - 1 / 3|", u"File - 2 / 3|",
                                                                u"File - 3 / 3|Time left - 0:00:06"}));
    EXPECT_EQ(marked.window.library.viewCount, 3);
}

}  // namespace
