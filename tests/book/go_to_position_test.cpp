// The go-to-position dialog's and the bookmarks window's arithmetic: percentages, the two page
// schemes and their targets, the nearest list entry and the chapter list.

#include <gtest/gtest.h>

#include "book/go_to_position.h"
#include "render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

constexpr int64_t kTerabyte = int64_t(1) << 40;

TEST(GoToPosition, PercentTexts) {
    struct Case {
        int64_t position, start, end;
        const char* listed;  // the bookmarks window's
        const char* field;   // the dialog's
    } cases[] = {
        {123, 0, 1000, "12.3%", "12.3000"},
        {400, 0, 1000, "40%", "40.0000"},
        {0, 0, 1000, "0%", "0.0000"},
        {1000, 0, 1000, "100%", "100.0000"},
        {1, 0, 3, "33.3%", "33.3333"},
        {2, 0, 3, "66.7%", "66.6667"},
        {5, 0, 10000, "0.1%", "0.0500"},    // 0.05 rounds half up
        {4, 0, 10000, "0%", "0.0400"},
        {1500, 1000, 2000, "50%", "50.0000"},
        {500, 1000, 2000, "-50%", "-50.0000"},  // a bookmark before the start
        {3000, 1000, 2000, "200%", "200.0000"},
        {7, 5, 5, "0%", "0.0000"},  // no text
        {7, 9, 5, "0%", "0.0000"},
        {kTerabyte / 3, 0, kTerabyte, "33.3%", "33.3333"},
        {INT64_MAX, INT64_MIN, INT64_MAX, "100%", "100.0000"},
        {INT64_MIN, 0, 1, "-922337203685477580800%", "-922337203685477580800.0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentText(c.position, c.start, c.end), c.listed) << c.position;
        EXPECT_EQ(PercentFieldText(c.position, c.start, c.end), c.field) << c.position;
    }
}

TEST(GoToPosition, PageFieldsAsTheUserTypes) {
    struct Case {
        int64_t count;
        long double percent;
        bool shown;
        int64_t total, current;
    } byCount[] = {
        {100, 50, true, 100, 51},
        {100, 100, true, 100, 100},
        {100, 0, true, 100, 1},
        {100, 99.99L, true, 100, 100},
        {3, 33.4L, true, 3, 2},
        {0, 50, false, 0, 0},
        {100, -1, false, 0, 0},  // not a number
        {100, 100.5L, false, 0, 0},
        {INT64_MAX, 100, true, INT64_MAX, INT64_MAX},
    };
    for (const Case& c : byCount) {
        const std::optional<QivPageFields> f = PageFieldsByCount(c.count, c.percent);
        ASSERT_EQ(f.has_value(), c.shown) << c.count << " " << double(c.percent);
        if (!f) continue;
        EXPECT_EQ(f->totalPages, c.total) << c.count << " " << double(c.percent);
        EXPECT_EQ(f->currentPage, c.current) << c.count << " " << double(c.percent);
    }
    struct SizeCase {
        int64_t size, length;
        long double percent;
        bool shown;
        int64_t total, current;
    } bySize[] = {
        {100, 250000, 50, true, 2500, 1251},
        {99, 250000, 50, false, 0, 0},
        {100, 250000, 0, true, 2500, 1},
        {2500, 250000, 100, true, 100, 101},
        {100, 250000, 101, false, 0, 0},
        {100, 5000000, 23.998L, true, 50000, 12000},
    };
    for (const SizeCase& c : bySize) {
        const std::optional<QivPageFields> f = PageFieldsBySize(c.size, c.length, c.percent);
        ASSERT_EQ(f.has_value(), c.shown) << c.size << " " << double(c.percent);
        if (!f) continue;
        EXPECT_EQ(f->totalPages, c.total) << c.size << " " << double(c.percent);
        EXPECT_EQ(f->currentPage, c.current) << c.size << " " << double(c.percent);
    }
}

TEST(GoToPosition, TheOpenersCurrentAndLastPage) {
    struct Case {
        int32_t mode;
        int64_t count, size, position, start, end;
        int64_t current, last;
    } cases[] = {
        {kPositionByPercent, 100, 2500, 500, 0, 1000, 1, 1},
        {kPositionByPageCount, 100, 0, 500, 0, 1000, 51, 100},
        {kPositionByPageCount, 100, 0, 999, 0, 1000, 100, 100},
        {kPositionByPageCount, 100, 0, 1000, 0, 1000, 100, 100},  // past the last line
        {kPositionByPageCount, 0, 0, 500, 0, 1000, 1, 1},          // no page count
        {kPositionByPageCount, 7, 0, -50, 0, 1000, 1, 7},          // before the start
        {kPositionByPageSize, 0, 100, 0, 0, 250000, 1, 2501},
        {kPositionByPageSize, 0, 100, 125000, 0, 250000, 1251, 2501},
        {kPositionByPageSize, 0, 100, 250000, 0, 250000, 2501, 2501},
        {kPositionByPageSize, 0, 99, 125000, 0, 250000, 1, 1},  // too small a page
        {kPositionByPageSize, 0, -100, 125000, 0, 250000, 1, 1},
        // Page 12,000 of a long book: no longer held at 9999.
        {kPositionByPageSize, 0, 100, 1199950, 0, 5000000, 12000, 50001},
        {kPositionByPageSize, 0, 100, 10 * kTerabyte, 0, 20 * kTerabyte, 10 * kTerabyte / 100 + 1,
         20 * kTerabyte / 100 + 1},
        {kPositionByPageCount, INT32_MAX, 0, kTerabyte - 1, 0, kTerabyte, INT32_MAX, INT32_MAX},
        {kPositionByPageCount, 100, 0, 5, 5, 5, 1, 100},  // no text
        {7, 100, 2500, 500, 0, 1000, 1, 1},               // a mode the settings do not know
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurrentPage(c.mode, c.count, c.size, c.position, c.start, c.end), c.current)
            << c.mode << " " << c.position;
        EXPECT_EQ(LastPage(c.mode, c.count, c.size, c.start, c.end), c.last) << c.mode << " " << c.position;
    }
}

TEST(GoToPosition, TargetsOfTheSchemes) {
    struct Case {
        const char* name;
        std::optional<int64_t> target, expected;
    } cases[] = {
        {"0 percent", PercentTarget(0, 100, 1100), 100},
        {"50 percent", PercentTarget(50, 0, 1000), 499},
        {"100 percent stays below the end", PercentTarget(100, 0, 1000), 999},
        {"a percent of a terabyte book", PercentTarget(25, 0, 4 * kTerabyte + 1), kTerabyte},
        {"100 percent of the largest book", PercentTarget(100, INT64_MIN, INT64_MAX), INT64_MAX - 1},
        {"a percent outside 0..100", PercentTarget(100.5L, 0, 1000), std::nullopt},
        {"a negative percent", PercentTarget(-1, 0, 1000), std::nullopt},
        {"a book without text", PercentTarget(50, 500, 500), std::nullopt},
        {"page 1 of 100", PageCountTarget(1, 100, 0, 1001), 0},
        {"page 51 of 100", PageCountTarget(51, 100, 0, 1001), 500},
        {"page 100 of 100", PageCountTarget(100, 100, 0, 1001), 990},
        {"page 101 of 100", PageCountTarget(101, 100, 0, 1001), std::nullopt},
        {"page 0", PageCountTarget(0, 100, 0, 1001), std::nullopt},
        {"no pages", PageCountTarget(1, 0, 0, 1001), std::nullopt},
        // floor((2^40 - 1) x (2^31 - 2) / (2^31 - 1)) = 2^40 - 1 - ceil((2^40 - 1) / (2^31 - 1)).
        {"the last of INT32_MAX pages in a terabyte", PageCountTarget(INT32_MAX, INT32_MAX, 0, kTerabyte),
         kTerabyte - 1 - 513},
        {"page 1 by size", PageSizeTarget(1, 2500, 10, 250010), 10},
        {"page 12,000 by size", PageSizeTarget(12000, 100, 0, 5000000), 1199900},
        {"the last page by size is held below the end", PageSizeTarget(2501, 100, 0, 250000), 249999},
        {"past the last page", PageSizeTarget(2502, 100, 0, 250000), std::nullopt},
        {"page size 99", PageSizeTarget(1, 99, 0, 250000), std::nullopt},
        {"a terabyte page", PageSizeTarget(3, kTerabyte, 0, 4 * kTerabyte), 2 * kTerabyte},
        {"page size without text", PageSizeTarget(1, 100, 7, 7), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.target, c.expected) << c.name;
}

TEST(GoToPosition, NearestEntry) {
    const std::vector<int64_t> marks = {10, 20, 30};
    struct Case {
        int64_t position;
        int selected;
    } cases[] = {{20, 0}, {5, 0}, {10, 0}, {11, 0}, {21, 1}, {30, 1}, {31, -1}, {40, -1}};
    for (const Case& c : cases) EXPECT_EQ(NearestEntry(marks, c.position), c.selected) << c.position;
    EXPECT_EQ(NearestEntry({}, 0), -1);
    // In list order, as the list shows them.
    EXPECT_EQ(NearestEntry({30, 10, 20}, 15), 0);
}

// Sections: "Chapter  One" heading, text, "II" heading, text; the chapter record names the
// two headings, a section past the index and the end entry (which has no end).
TEST(GoToPosition, ChaptersFromTheChapterRecord) {
    EngineBook book([](TextBuilder& b) {
        b.Style(0).Text(u" Chapter").Spaces(3).Text(u"One\t").Text(u"tail").Break();
        b.Text(u"text").Break();
        b.Text(u"II").Spaces(1).Text(u"more").Break();
        b.Text(u"text").Break();
    });
    QivRenderParag& e = book.engine;
    QivOpt* record = e.options.FindOrAddChild(kChapterRecordId);
    record->FindOrAddChild(0)->SetInt(2);
    record->FindOrAddChild(2)->SetInt(0);  // at least one text atom
    record->FindOrAddChild(4)->SetInt(1);  // the end entry: no end
    record->FindOrAddChild(70000)->SetInt(1);
    e.chapters = record;
    const std::vector<QivChapterEntry> chapters = ReadChapters(e);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].section, 0);
    EXPECT_EQ(chapters[0].start, 0u);
    EXPECT_EQ(chapters[0].text.ToWideString(), u"Chapter One");
    EXPECT_EQ(chapters[1].section, 2);
    EXPECT_EQ(chapters[1].start, book.ParagraphStart(2));
    EXPECT_EQ(chapters[1].text.ToWideString(), u"II");

    // A book without a chapter record lists nothing; chapters naming missing sections leave
    // the laid-out window whole.
    e.chapters = nullptr;
    EXPECT_TRUE(ReadChapters(e).empty());
    e.chapters = record;
    e.Prepare();
    e.GoToPosition(book.ParagraphStart(2), 0);
    EXPECT_EQ(e.firstParag->number, 0);
    EXPECT_EQ(e.lastParag->number, 3);
}

}  // namespace
