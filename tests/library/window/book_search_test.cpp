// The search criteria against the catalogue fields: words with and without stars, exact phrases,
// likeness, the range rows, the state, "Any field" and "Book created by" (catalogue field 38),
// and the found count of exact title phrases beside grep over the same titles.

#include "library/window/book_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue_generator.h"
#include "common/text/wide_text.h"
#include "fake_catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/book_list.h"
#include "library/window/book_order.h"
#include "library/window/grid_logic.h"
#include "library/window/window_list_services.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"

namespace {

using window_test::FakeCatalogue;
using Criteria = LibrarySearchCriteria;

std::string Utf8(std::u16string_view text) { return platform::ToNativePath(text); }

struct Row {
    bool exact = false, fuzzy = false, caseSensitive = false;
};

TEST(MatchSearchField, WordsStarsPhrasesAndBlanks) {
    const struct {
        const char16_t* field;
        const char16_t* pattern;
        Row row;
        bool failed;
    } cases[] = {
        {u"Leo Tolstoy", u"tolst*", {}, false},
        {u"Leo Tolstoy", u"tolst*", {false, false, true}, true},  // case differs
        {u"Leo Tolstoy", u"Tolst*", {false, false, true}, false},
        {u"Leo Tolstoy", u"*stoy", {}, false},
        {u"Leo Tolstoy", u"*olst*", {}, false},
        {u"Leo Tolstoy", u"tolst", {}, true},
        {u"Leo Tolstoy", u"*tolstoyan", {}, true},  // a longer ending never fits a shorter word
        {u"War and Peace", u"war and", {true}, false},
        {u"War and Peace", u"war and", {true, false, true}, true},
        {u"War and Peace", u"and war", {true}, true},
        {u"War and Peace", u"peace war", {}, false},
        {u"War and Peace", u"peace wars", {}, true},
        {u"  War\t and \r\n Peace ", u"war and peace", {true}, false},  // separators normalised alike
        {u"War and Peace", u" \t\r\n ", {}, true},                     // blanks only: empty
        {u" \t ", u"\t \x01", {}, false},                              // both empty
        {u"", u"war", {}, true},
        {u"War and Peace", u"***", {}, false},  // only stars: no word left to find
    };
    Criteria criteria;
    BookSearch search(criteria);
    for (const auto& c : cases)
        EXPECT_EQ(search.MatchSearchFieldFailed(c.row.exact, c.row.fuzzy, c.field, c.pattern, c.row.caseSensitive),
                  c.failed)
            << Utf8(c.field) << " / " << Utf8(c.pattern);
}

TEST(MatchSearchField, FuzzyNeedsTheLevelsShareOfThePattern) {
    // TextSimilarity counts the units covered by shared pieces of at least 2 units. A pattern of
    // 9 units at level 50 needs 9 x 50 / 100 = 4 (4.5 truncated).
    const struct {
        const char16_t* field;
        const char16_t* pattern;
        int level;
        bool failed;
    } cases[] = {
        {u"abcdxxxxx", u"abcdyyyyy", 50, false},  // "abcd" shared: 4
        {u"abcxxxxxx", u"abcyyyyyy", 50, true},   // "abc": 3
        {u"zzzzzzzzz", u"abcdyyyyy", 0, false},   // level 0 accepts anything
        {u"Tolstoy", u"tolstoy", 100, false},     // upper-cased alike without the case flag
        {u"Tolstoy", u"tolstoi", 100, true},      // level 100: every unit covered
    };
    Criteria criteria;
    BookSearch search(criteria);
    for (const auto& c : cases) {
        criteria.fuzzyLevel = c.level;
        EXPECT_EQ(search.MatchSearchFieldFailed(false, true, c.field, c.pattern, false), c.failed)
            << Utf8(c.pattern) << " at " << c.level;
    }
}

// A catalogue and criteria confirmed by the dialog.
struct SearchRig {
    SearchRig() { criteria.confirmed = true; }

    void Text(int row, const char16_t* text, Row flags = {}) {
        Criteria::TextCriterion& c = criteria.texts[size_t(row)];
        c.active = true;
        c.text = NormaliseSearchText(text);
        c.filled = !c.text.IsEmpty();
        c.exact = flags.exact;
        c.fuzzy = flags.fuzzy;
        c.caseSensitive = flags.caseSensitive;
    }
    std::vector<std::u16string> Found() {
        std::vector<std::u16string> titles;
        for (QivLibraryFile* b = books.library.firstBook; b; b = b->next)
            if (search.BookMatchesSearch(*b)) titles.emplace_back(b->title.View());
        return titles;
    }

    FakeCatalogue books;
    Criteria criteria;
    BookSearch search{criteria};
};

TEST(BookMatchesSearch, NothingWithoutOkAndOnlyMarkedWhenAsked) {
    SearchRig rig;
    QivLibraryFile* a = rig.books.Add({{window_test::kTitle, u"A"}});
    rig.books.Add({{window_test::kTitle, u"B"}});
    a->persistentSelection = 1;
    EXPECT_EQ(rig.Found(), (std::vector<std::u16string>{u"A", u"B"}));
    rig.criteria.amongMarked = true;
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"A"});
    rig.criteria.confirmed = false;
    EXPECT_TRUE(rig.Found().empty());
}

TEST(BookMatchesSearch, AuthorRowAlsoMatchesTheDerivedAuthorText) {
    SearchRig rig;
    // "&" marks the surname: the tree form puts it first, "Tolstoy Leo".
    rig.books.Add({{window_test::kAuthors, u"Leo &Tolstoy"}, {window_test::kTitle, u"marked"}});
    rig.books.Add({{window_test::kAuthors, u"Leo Tolstoy"}, {window_test::kTitle, u"plain"}});
    rig.Text(Criteria::kAuthor, u"tolstoy leo", {true});
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"marked"});
    rig.Text(Criteria::kAuthor, u"leo tolstoy", {true});
    EXPECT_EQ(rig.Found(), (std::vector<std::u16string>{u"plain"})) << "the stored form keeps its '&'";
}

TEST(BookMatchesSearch, EmptyPatternFindsEmptyFields) {
    SearchRig rig;
    rig.books.Add({{window_test::kTitle, u"with"}, {36, u"ru"}});
    rig.books.Add({{window_test::kTitle, u"without"}});
    rig.Text(Criteria::kLanguage, u"  ");
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"without"});
}

TEST(BookMatchesSearch, RangeRows) {
    const struct {
        const char* what;
        int row;
        const char* from;  // null: not set
        const char* to;
        std::vector<std::u16string> found;
    } cases[] = {
        {"no bound keeps empty fields", Criteria::kLastModified, nullptr, nullptr, {u"empty"}},
        {"a lower bound drops empty fields", Criteria::kLastModified, "2020-01-01  00:00:00", nullptr, {u"late"}},
        {"an upper bound", Criteria::kLastModified, nullptr, "2020-01-01  00:00:00", {u"early"}},
        {"both, inclusive", Criteria::kLastModified, "2019-05-05  10:00:00", "2021-02-02  10:00:00", {u"early", u"late"}},
        {"read time 10:00:00 is above 9:00:00", Criteria::kReadTime, "9:00:00", nullptr, {u"late"}},
        {"book size by digits", Criteria::kFileSize, "900", "99999", {u"early"}},
        {"number of letters", Criteria::kLetters, "1000", nullptr, {u"late"}},
    };
    for (const auto& c : cases) {
        SearchRig rig;
        rig.books.Add({{window_test::kTitle, u"early"}, {54, u"2019-05-05  10:00:00"}, {55, u"8:59:59"}, {48, u"1000"},
                       {49, u"999"}});
        rig.books.Add({{window_test::kTitle, u"late"}, {54, u"2021-02-02  10:00:00"}, {55, u"10:00:00"}, {48, u"100000"},
                       {49, u"1000"}});
        rig.books.Add({{window_test::kTitle, u"empty"}});
        Criteria::Range& range = rig.criteria.ranges[size_t(c.row)];
        range.active = true;
        range.from = {c.from != nullptr, c.from ? c.from : ""};
        range.to = {c.to != nullptr, c.to ? c.to : ""};
        EXPECT_EQ(rig.Found(), c.found) << c.what;
    }
}

TEST(BookMatchesSearch, PercentCompressionAndState) {
    SearchRig rig;
    QivLibraryFile* whole = rig.books.Add({{window_test::kTitle, u"whole"}}, 100);
    QivLibraryFile* half = rig.books.Add({{window_test::kTitle, u"half"}}, 50);
    half->suspicious = 1;
    whole->compression = 9;
    rig.criteria.percent.from = {true, 100};
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"whole"});
    rig.criteria.percent = {};
    rig.criteria.compression.to = {true, 5};
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"half"});
    rig.criteria.compression = {};
    rig.criteria.stateActive = true;
    rig.criteria.state = 2;  // not text
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"half"});
    rig.criteria.state = 0;
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"whole"});
}

TEST(BookMatchesSearch, AnyFieldPassesAtTheFirstFieldThatMatches) {
    SearchRig rig;
    rig.books.Add({{window_test::kTitle, u"title"}, {37, u"a note on whales"}});
    rig.books.Add({{window_test::kTitle, u"other"}, {window_test::kSeries, u"Whales\\2"}});
    rig.books.Add({{window_test::kTitle, u"none"}});
    rig.Text(Criteria::kAnyField, u"*whale*");
    EXPECT_EQ(rig.Found(), (std::vector<std::u16string>{u"title", u"other"}));
}

TEST(CreatedByColumn, ShownSortedAndFoundFromField38) {
    SearchRig rig;
    rig.books.Add({{window_test::kTitle, u"made"}, {38, u"Zoe Maker"}});
    rig.books.Add({{window_test::kTitle, u"also"}, {38, u"Adam Scanner"}});
    rig.books.Add({{window_test::kTitle, u"none"}});
    std::vector<std::u16string> cells;
    for (QivLibraryFile* b = rig.books.library.firstBook; b; b = b->next)
        cells.push_back(CellText(*b, 8, [](const std::string&) { return std::u16string(); }));
    EXPECT_EQ(cells, (std::vector<std::u16string>{u"Zoe Maker", u"Adam Scanner", u""}));

    BookOrder order;
    order.ClickHeading(8);
    UseBookOrder(rig.books.library, order);
    for (QivLibraryFile* b = rig.books.library.firstBook; b; b = b->next) rig.books.library.AddToView(b);
    EXPECT_EQ(rig.books.OrderedTitles(), (std::vector<std::u16string>{u"none", u"also", u"made"}));

    rig.Text(Criteria::kCreatedBy, u"maker");
    EXPECT_EQ(rig.Found(), std::vector<std::u16string>{u"made"});

    // Kept through a record written back.
    QivOpt record;
    rig.books.library.firstBook->WriteRecord(record, false, false);
    EXPECT_EQ(record.GetChildText(38, QivWideString()).ToWideString(), u"Zoe Maker");
}

// The found count of 20 phrases taken from generated titles, with "Exact phrase" on the title
// row, equals grep's count of lines holding the phrase in a dump of the normalised titles.
TEST(BookMatchesSearch, ExactTitlePhrasesCountAsGrepCountsThem) {
    static const bench_catalogue::WordLists words;
    if (!words.Ok()) GTEST_SKIP() << "the word lists of wamerican and hunspell-ru are not installed";
    bench_catalogue::Generator generator(words);
    std::vector<QivWideString> titles;
    for (int i = 0; i < 100000; ++i) {
        QivOpt record;
        generator.FillRecord(record, i);
        titles.push_back(NormaliseSearchText(record.GetChildText(34, QivWideString()).View()));
    }
    testsupport::TempDir dir;
    const std::string dump = dir / "titles.txt";
    {
        std::ofstream out(dump, std::ios::binary);
        for (const QivWideString& title : titles) out << Utf8(title.View()) << '\n';
    }
    Criteria criteria;
    BookSearch search(criteria);
    std::mt19937 rng(54);
    for (int n = 0; n < 20; ++n) {
        // A piece of a random title: from a random unit, 3 to 12 units long.
        std::u16string_view title;
        while (title.size() < 3) title = titles[rng() % titles.size()].View();
        const size_t start = rng() % (title.size() - 2);
        QivWideString phrase = NormaliseSearchText(title.substr(start, 3 + rng() % 10));
        int found = 0;
        for (const QivWideString& t : titles) found += search.MatchSearchFieldFailed(true, false, t.View(), phrase.View(), false) ? 0 : 1;
        const std::string command = "LC_ALL=C.UTF-8 grep -F -i -c -e '" + Utf8(phrase.View()) + "' " + dump;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        int counted = -1;
        EXPECT_EQ(fscanf(pipe, "%d", &counted), 1);
        pclose(pipe);
        EXPECT_EQ(found, counted) << Utf8(phrase.View());
    }
}

}  // namespace
