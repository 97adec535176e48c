// Duplicate detection: which neighbours count as the same book, and on random lists the marks
// and groups of a plain walk over the sorted list.

#include "library/window/duplicates.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text/char_tables.h"
#include "fake_catalogue.h"
#include "library/model/library_file.h"
#include "library/window/book_order.h"

namespace {

using window_test::FakeCatalogue;
using window_test::Fields;

struct Book {
    const char16_t* authors;
    const char16_t* title;
    const char16_t* series = u"";
};

// The books listed in the given order (no sort key: the list keeps it); the job marks after the
// detection.
std::vector<int> Marks(const std::vector<Book>& books, bool withAuthors, std::vector<int32_t>* groups = nullptr) {
    FakeCatalogue catalogue;
    BookOrder order;
    UseBookOrder(catalogue.library, order);
    for (const Book& b : books) {
        Fields fields = {{window_test::kAuthors, b.authors}, {window_test::kTitle, b.title}};
        if (*b.series) fields.push_back({window_test::kSeries, b.series});
        catalogue.library.AddToView(catalogue.Add(fields));
    }
    MarkDuplicates(catalogue.library, withAuthors);
    std::vector<int> marks;
    for (QivLibraryFile* b : catalogue.library.viewIndex) {
        marks.push_back(b->jobMark);
        if (groups) groups->push_back(b->duplicateGroup);
    }
    return marks;
}

TEST(MarkDuplicates, EdgeCases) {
    const struct {
        const char* what;
        std::vector<Book> books;
        bool withAuthors;
        std::vector<int> marks;
    } cases[] = {
        {"a full stop after the title", {{u"Ann", u"War and Peace"}, {u"Ann", u"War and Peace."}}, true, {1, 1}},
        {"case does not count", {{u"Ann", u"war and peace"}, {u"ANN", u"War and Peace"}}, true, {1, 1}},
        {"a blank and a number", {{u"Ann", u"Volume"}, {u"Ann", u"Volume 2"}}, true, {0, 0}},
        {"a dash and a number", {{u"Ann", u"Volume"}, {u"Ann", u"Volume - 2"}}, true, {0, 0}},
        {"a longer word", {{u"Ann", u"Volume"}, {u"Ann", u"Volumes"}}, true, {0, 0}},
        {"an author with a blank after it", {{u"Ann Lee", u"Book"}, {u"Ann Lee ", u"Book"}}, true, {1, 1}},
        {"an author continued by letters", {{u"Ann Lee", u"Book"}, {u"Ann Leeds", u"Book"}}, true, {0, 0}},
        {"a longer author keeps the scan going",
         {{u"Ann Lee", u"Book"}, {u"Ann Leeds", u"Other"}, {u"Ann Lee", u"Book"}},
         true,
         {1, 0, 1}},
        {"another series", {{u"Ann", u"Book", u"S\\1"}, {u"Ann", u"Book", u"S\\2"}}, true, {0, 0}},
        {"a different series stops the scan",
         {{u"Ann", u"Book"}, {u"Ann", u"Book", u"S\\1"}, {u"Ann", u"Book"}},
         true,
         {0, 0, 0}},
        {"no author starts no scan, also by titles", {{u"", u"Book"}, {u"", u"Book"}}, false, {0, 0}},
        {"a book without author is found as a partner", {{u"", u"Book"}, {u"Ann", u"Book"}}, false, {1, 1}},
        {"an empty title is never marked", {{u"Ann", u""}, {u"Ann", u""}}, true, {0, 0}},
        {"fewer than 3 shared units end the scan",
         {{u"Ann", u"Book"}, {u"Ann", u"Bo"}, {u"Ann", u"Book"}},
         false,
         {0, 0, 0}},
        {"by titles the authors do not count", {{u"Ann", u"Book"}, {u"Bob", u"Book"}}, false, {1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(Marks(c.books, c.withAuthors), c.marks) << c.what;
}

TEST(MarkDuplicates, ThreeCopiesShareOneGroup) {
    std::vector<int32_t> groups;
    EXPECT_EQ(Marks({{u"Ann", u"Book"}, {u"Ann", u"Book"}, {u"Ann", u"Book."}}, true, &groups),
              (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 1, 1}));  // the first pair takes its partner's number
}

// ---- the walk of the rules, on plain texts ----

struct Plain {
    std::u16string authors, title, series;
    int mark = 0;
    int32_t group = 0;
};

bool Letter(char16_t c) { return UpperMap[c] != LowerMap[c]; }

size_t Common(const std::u16string& a, const std::u16string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && UpperMap[a[n]] == UpperMap[b[n]]) n++;
    return n;
}

// The shared start; ok when one text is the other plus a tail whose first unit after the skipped
// ones is no letter (for titles no digit either).
size_t Prefix(const std::u16string& a, const std::u16string& b, bool title, bool& ok) {
    const size_t p = Common(a, b);
    ok = false;
    if (p < 1 || (p != a.size() && p != b.size())) return p;
    const std::u16string& longer = a.size() >= b.size() ? a : b;
    size_t k = p;
    while (k < longer.size() && (longer[k] == u' ' || (title && (longer[k] == u'-' || longer[k] == u':')))) k++;
    ok = k == longer.size() || !(Letter(longer[k]) || (title && longer[k] >= u'0' && longer[k] <= u'9'));
    return p;
}

size_t Pair(std::vector<Plain>& list, size_t i, size_t j, bool withAuthors) {
    Plain &a = list[i], &b = list[j];
    if (a.title.empty()) return 0;
    bool ok = false;
    if (withAuthors) {
        if (a.series.size() != b.series.size() || Common(a.series, b.series) != a.series.size()) return 0;
        const size_t p = Prefix(a.authors, b.authors, false, ok);
        if (!ok) return p;
    }
    const size_t q = Prefix(a.title, b.title, true, ok);
    if (!ok) return q;
    if (!a.mark) a.group = b.group;
    else if (!b.mark || i < j) b.group = a.group;
    else a.group = b.group;
    a.mark = b.mark = 1;
    return q;
}

void Walk(std::vector<Plain>& list, bool withAuthors) {
    for (size_t k = 0; k < list.size(); ++k) list[k].group = int32_t(k);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].authors.empty()) continue;
        for (size_t j = i; j-- > 0;)
            if (!(list[i].mark && list[j].mark) && Pair(list, i, j, withAuthors) < 3) break;
        for (size_t j = i + 1; j < list.size(); ++j)
            if (!(list[i].mark && list[j].mark) && Pair(list, i, j, withAuthors) < 3) break;
    }
}

TEST(MarkDuplicates, RandomListsMarkAndGroupAsTheWalkOfTheRules) {
    const char16_t* authors[] = {u"", u"Ann Lee", u"ann lee ", u"Ann Leeds", u"Bob", u"Boris"};
    const char16_t* titles[] = {u"",        u"War",      u"war.",  u"War 2", u"War - 2", u"Warden",
                                u"Wa",      u"Peace",    u"PEACE:", u"Peace!", u"Pea",    u"Война", u"война 1"};
    const char16_t* series[] = {u"", u"", u"S\\1", u"s\\1"};
    std::mt19937 rng(103);
    for (int round = 0; round < 200; ++round) {
        const bool withAuthors = round % 2 == 0;
        FakeCatalogue catalogue;
        BookOrder order;
        order.specialMode = withAuthors ? kSortAuthorsTitle : kSortTitleAuthors;
        UseBookOrder(catalogue.library, order);
        for (int n = 0, count = 2 + int(rng() % 30); n < count; ++n) {
            Fields fields = {{window_test::kAuthors, authors[rng() % 6]}, {window_test::kTitle, titles[rng() % 13]}};
            const char16_t* s = series[rng() % 4];
            if (*s) fields.push_back({window_test::kSeries, s});
            catalogue.library.AddToView(catalogue.Add(fields));
        }
        MarkDuplicates(catalogue.library, withAuthors);
        std::vector<Plain> plain;
        for (const QivLibraryFile* b : catalogue.library.viewIndex)
            plain.push_back({b->displayAuthors.ToWideString(), b->title.ToWideString(), b->fullSeries.ToWideString()});
        Walk(plain, withAuthors);
        for (size_t k = 0; k < plain.size(); ++k) {
            const QivLibraryFile* b = catalogue.library.viewIndex[k];
            ASSERT_EQ(b->jobMark, plain[k].mark) << "round " << round << " position " << k;
            ASSERT_EQ(b->duplicateGroup, plain[k].group) << "round " << round << " position " << k;
        }
    }
}

}  // namespace
