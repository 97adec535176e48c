// The author suggestions ranked against a book's first lines, their cut-off and time budget, and
// the category list in its two orders.

#include "library/dialogs/author_suggestions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/fuzzy.h"
#include "common/text/wide_text.h"
#include "common/threads/timer.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_options.h"
#include "catalogue/name_index.h"
#include "tests/support/still_counter.h"

namespace {

// `kind` decides whether an entry may be suggested: in the cases below kinds 0 and 2 are ranked
// and kind 1 is left out.
struct Entry {
    std::u16string name;
    int32_t kind = 0;
};

// Builds an index and a preview from plain strings, asks for the candidates and returns their
// names best first, so that a case can be written as three lists.
std::vector<std::u16string> Ranked(const std::vector<Entry>& entries, const std::vector<std::u16string>& lines) {
    QivLibraryIndex index;
    // Constructing an item with the index is what enters it there, so the pointer is not kept.
    for (const Entry& e : entries) new QivLibraryIndexItem(&index, QivWideString(e.name), e.kind);
    std::vector<QivWideString> preview;
    for (const std::u16string& line : lines) preview.emplace_back(line);
    std::vector<std::u16string> names;
    for (const QivWideString& name : FindAuthorCandidates(index, &preview)) names.push_back(name.ToWideString());
    return names;
}

// Joins names into one string that a failing expectation can print. A unit from 128 up turns into
// one '?', so the length of such a name survives but its letters do not.
std::string Narrow(const std::vector<std::u16string>& names) {
    std::string out;
    for (const std::u16string& name : names) {
        if (!out.empty()) out += " | ";
        for (char16_t unit : name) out += unit < 128 ? char(unit) : '?';
    }
    return out;
}

// A name of one word of `matching` letters that the line holds and one of `missing` letters that
// it does not: it scores 100 x matching / (matching + missing), rounded down.
std::u16string Scoring(const std::u16string& matching, size_t missing) {
    // The q's form a second word that the line does not hold. Scoring(u"Zz", 46) has 2 matching
    // letters of 48, 100 x 2 / 48 = 4.17, so it scores 4; with 60 q's it is 200 / 62, which scores
    // 3.
    return matching + u" " + std::u16string(missing, u'q');
}

TEST(AuthorCandidates, RankedByScoreThenLettersThenNameAndCutOffByPlace) {
    testsupport::StillCounter clock;  // the budget never runs out
    // One line that matches the ten leaders in full. Its last word has eight letters: "Zyxwvuts"
    // matches them all and gives 800 / 25 = 32, while "Zyxwv" matches five and gives 500 / 16 =
    // 31.25, rounded down to 31.
    const std::u16string tenPairs = u"AA BB CC DD EE FF GG HH II JJ ZYXWVUTS";
    // Ten names that score 100 with two letters each, so the alphabet orders them and they fill
    // places 0 to 9. The next name stands at place 10 and needs 10 x 3.125 = 31.25.
    const std::vector<Entry> tenLeaders = {{u"Aa"}, {u"Bb"}, {u"Cc"}, {u"Dd"}, {u"Ee"},
                                           {u"Ff"}, {u"Gg"}, {u"Hh"}, {u"Ii"}, {u"Jj"}};
    // Forty names, AK to HO, that one line matches in full. Place 32 needs 32 x 3.125 = 100 and is
    // still reached; place 33 would need 103.125, more than a score can be, so 33 names come out.
    std::vector<Entry> forty;
    std::u16string fortyWords;
    for (char16_t a = u'A'; a < u'A' + 8; a++)
        for (char16_t b = u'K'; b < u'K' + 5; b++) {
            forty.push_back({std::u16string{a, b}});
            fortyWords += std::u16string{a, b} + u" ";
        }
    // Takes the list by value, so the leaders shared by two cases stay ten.
    auto with = [](std::vector<Entry> entries, const std::u16string& name) {
        entries.push_back({name});
        return entries;
    };
    // `expected` is in rank order. Two results without a match differ: when a line was compared
    // and nobody matched, the scores are 0 and the first place, which needs 0, still goes to one
    // name; when no line is long enough to be compared, nobody gets a score and the list is empty.
    const struct {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::u16string> lines;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"every name word in one line scores 100 and comes first",
         {{u"Fyodor Dostoevsky"}, {u"Leo Tolstoy"}},
         {u"War and Peace", u"by Leo Tolstoy"},
         {u"Leo Tolstoy"}},
        {"equal scores: more letters first", {{u"Anna Karen"}, {u"Ivan Petrovich"}}, {u"Ivan Petrovich met Anna Karen"},
         {u"Ivan Petrovich", u"Anna Karen"}},
        {"equal scores and letters: by name", {{u"Karen Anna"}, {u"anna karen"}}, {u"Anna Karen"},
         {u"anna karen", u"Karen Anna"}},
        {"the second needs 3.125: 4 is enough", {{u"Zz"}, {Scoring(u"Zz", 46)}}, {u"ZZ here"},
         {u"Zz", Scoring(u"Zz", 46)}},
        {"the second needs 3.125: 3 is not", {{u"Zz"}, {Scoring(u"Zz", 60)}}, {u"ZZ here"}, {u"Zz"}},
        {"the eleventh needs 31.25: 32 is enough", with(tenLeaders, Scoring(u"Zyxwvuts", 17)), {tenPairs},
         {u"Aa", u"Bb", u"Cc", u"Dd", u"Ee", u"Ff", u"Gg", u"Hh", u"Ii", u"Jj", Scoring(u"Zyxwvuts", 17)}},
        {"the eleventh needs 31.25: 31 is not", with(tenLeaders, Scoring(u"Zyxwv", 11)), {tenPairs},
         {u"Aa", u"Bb", u"Cc", u"Dd", u"Ee", u"Ff", u"Gg", u"Hh", u"Ii", u"Jj"}},
        {"nobody matches: the one with most letters", {{u"Xxx"}, {u"Qqq Www"}, {u"Kkk Www"}}, {u"Hello there"},
         {u"Kkk Www"}},
        {"initials are no words", {{u"J. R. R. Tolkien"}, {u"Tolkien Christopher"}}, {u"Tolkien"},
         {u"J. R. R. Tolkien", u"Tolkien Christopher"}},
        {"a name of initials only scores 0", {{u"A. B."}, {u"Leo"}}, {u"Leo"}, {u"Leo"}},
        {"kind 1 entries take no part", {{u"Leo Tolstoy", 1}, {u"Tolstoy", 2}}, {u"Leo Tolstoy"}, {u"Tolstoy"}},
        {"only kind 1 entries: none", {{u"Leo Tolstoy", 1}}, {u"Leo Tolstoy"}, {}},
        {"lines of 1 or 2 units play no part", {{u"Ab"}, {u"Cd"}}, {u"Ab", u"C"}, {}},
        {"the best line counts for each author", {{u"Leo Tolstoy"}, {u"Anton Chekhov"}},
         {u"Anton Chekhov", u"Leo Tolstoy"}, {u"Anton Chekhov", u"Leo Tolstoy"}},
        {"a near match of letters", {{u"Tolstoi"}, {u"Gogol"}}, {u"TOLSTOY"}, {u"Tolstoi"}},
        {"no more than 33", forty, {fortyWords}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<std::u16string> got = Ranked(c.entries, c.lines);
        // This case is checked by its count, and its empty `expected` is not a claim that no names
        // come back.
        if (std::string(c.what) == "no more than 33") {
            EXPECT_EQ(got.size(), 33u) << c.what;
            continue;
        }
        EXPECT_EQ(Narrow(got), Narrow(c.expected)) << c.what;
    }
}

// The index does hold an author, so the empty result comes from the preview alone. A null pointer
// and an empty list count the same, unlike a preview whose lines match nobody, which still yields
// one name.
TEST(AuthorCandidates, NoPreviewGivesNoNames) {
    QivLibraryIndex index;
    new QivLibraryIndexItem(&index, QivWideString(u"Leo Tolstoy"), 0);
    EXPECT_TRUE(FindAuthorCandidates(index, nullptr).empty());
    const std::vector<QivWideString> empty;
    EXPECT_TRUE(FindAuthorCandidates(index, &empty).empty());
}

// A counter that reads 0 for its first reads and far past the budget afterwards.
struct ExpiringCounter {
    // Counts the reads made so far. The counter's answer depends on this number and not on real
    // time, so the moment of expiry is the same in each run.
    int reads = 0;
    int readsInTime;
    // A lambda without captures converts to a plain function pointer, and the object reaches it
    // through the data pointer. That pointer is `this`, so the counter must stay where it was
    // built.
    QivCounterSource source{[](void* data) -> int64_t {
                                auto* self = static_cast<ExpiringCounter*>(data);
                                return self->reads++ < self->readsInTime ? 0 : int64_t(1) << 50;
                            },
                            this};
    explicit ExpiringCounter(int readsInTime) : readsInTime(readsInTime) {
        // Calibration comes before the source is replaced. In the other order its own reads could
        // use up the few that are granted.
        CalibrateTimer();
        SetCounterSource(&source);
    }
    // The timer holds a pointer to `source`, which dies with this object, so it has to be taken
    // back here.
    ~ExpiringCounter() { SetCounterSource(nullptr); }
};

// The budget is read at the start and before every 64th entry: the entries from the reading
// that finds it run out keep a score of 0.
TEST(AuthorCandidates, TheEntriesAfterTheBudgetRanOutAreNotScored) {
    // The index goes by name: Aa01 to Aa63 take places 1 to 63, "Alpha" is the 64th, "Alps" the
    // 65th. A reading falls before the 1st and the 65th entry, so the budget can run out exactly
    // between these two.
    std::vector<Entry> entries = {{u"Alpha"}, {u"Alps"}, {u"Gamma"}, {u"Zeta Omega Long"}};
    // The number has two digits, 01 to 63, so the filler names keep equal length and all sort
    // before "Alpha".
    for (int i = 1; i <= 63; i++) entries.push_back({u"Aa" + std::u16string(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10)});
    const std::vector<std::u16string> lines = {u"ALPHA ALPS GAMMA"};
    {
        testsupport::StillCounter still;
        // With time to spare three names score 100. "Alpha" and "Gamma" have five letters and go
        // by name, "Alps" has four and comes last; the fillers score 0 and fail at place 3, which
        // needs 9.375.
        EXPECT_EQ(Narrow(Ranked(entries, lines)), "Alpha | Gamma | Alps");
    }
    {
        ExpiringCounter expiring(2);  // the start and the first entry in time; "Alps" is the 65th
        EXPECT_EQ(Narrow(Ranked(entries, lines)), "Alpha");
    }
    // The reading before the first entry is already late. With 0 everywhere the 13 letters of
    // "Zeta Omega Long" win the first place, and 0 is too little for the second.
    ExpiringCounter expiring(1);  // none scored: ranked by letters alone, only the first passes
    EXPECT_EQ(Narrow(Ranked(entries, lines)), "Zeta Omega Long");
}

TEST(AuthorCandidates, OutsideLinesAndLongNamesAreScoredWithoutHarm) {
    testsupport::StillCounter clock;
    std::u16string controls = u"Leo\x01\x02Tolstoy\x1b\r\n";
    std::u16string surrogates = u"Leo \xD800 Tolstoy \xDC00\xDC01 x";
    std::u16string hebrew = u"\x05E9\x05DC\x05D5\x05DD \x05E2\x05DC\x05D9\x05DB\x05DD Tolstoy";
    // A line of 256 units with one blank at position 100, which makes words of 100 and 155
    // letters.
    std::u16string wide(256, u'A');
    wide[100] = u' ';
    // One word of 8192 letters, and below it a name of 2048 short words: the two extremes of a
    // long name.
    const std::u16string longName(8192, u'A');
    std::u16string longWords;
    for (int i = 0; i < 2048; i++) longWords += u"Ab ";
    const std::vector<std::u16string> names =
        Ranked({{u"Leo Tolstoy"}, {longName}, {longWords}, {u"\xD800\xD800"}, {u"\x05E9\x05DC\x05D5\x05DD"}},
               {controls, surrogates, hebrew, wide});
    // An assertion rather than an expectation, because the next line reads the first element.
    ASSERT_FALSE(names.empty());
    // Two names have their words in the lines, and the check leaves open which of them leads.
    EXPECT_TRUE(names[0] == u"Leo Tolstoy" || names[0] == u"\x05E9\x05DC\x05D5\x05DD");
}

// ---- categories -------------------------------------------------------------------------------

std::string Categories(const std::vector<std::u16string>& paths, int32_t mode) {
    // Paths go in with a tab between the levels and come out with a backslash. Both orders run
    // through here, so the difference between two results is due to `mode` alone.
    QivLibraryIndex index;
    for (const std::u16string& path : paths) new QivLibraryIndexItem(&index, QivWideString(path), 0);
    std::vector<std::u16string> names;
    for (const QivWideString& name : FillCategoryList(index, mode)) names.push_back(name.ToWideString());
    return Narrow(names);
}

TEST(CategoryList, AlphabetAndHierarchyOrders) {
    const std::vector<std::u16string> paths = {u"Science", u"Fiction\tSF", u"fiction\tclassic\tRussian", u"Fiction",
                                               u"art"};
    EXPECT_EQ(Categories(paths, QivCategorySort::kByName),
              "art | Fiction | fiction\\classic\\Russian | Fiction\\SF | Science")
        << "by name without regard to case, the separator before every printable character";
    EXPECT_EQ(Categories(paths, QivCategorySort::kByDepth),
              "art | Fiction | Science | Fiction\\SF | fiction\\classic\\Russian")
        << "every one-level category before every two-level one";
    EXPECT_EQ(Categories({}, 0), "");
}

TEST(CategoryList, TheLibraryOptionsChooseTheOrder) {
    // This test uses the overload that takes the whole library and reads the order from its
    // options. The list is built anew on each call of names(), so a changed option shows at once.
    QivLibrary library;
    for (const char16_t* path : {u"Fiction\tSF", u"Science", u"Fiction"})
        new QivLibraryIndexItem(&library.categoryIndex, QivWideString(path), 0);
    auto names = [&] {
        std::vector<std::u16string> out;
        for (const QivWideString& name : FillCategoryList(library)) out.push_back(name.ToWideString());
        return Narrow(out);
    };
    EXPECT_EQ(names(), "Fiction | Fiction\\SF | Science") << "Alphabet by default";
    // An option that was not set counts as the alphabet; 1 chooses the hierarchy.
    library.libraryOptions.SetChildInt(LibraryOptions::kIdComboBoxSorting, 1);
    EXPECT_EQ(names(), "Fiction | Science | Fiction\\SF") << "Hierarchy";
}

TEST(CategorySort, ItemsKeepTheirOrderOutsideTheThreeModesAndLeaveTheListWhenDeleted) {
    // 7 is none of the known orders. Sort() still fills the sorted array, which then keeps the
    // order in which the items were added.
    QivCategorySort list(7);
    QivCategorySortItem* b = list.Add(QivWideString(u"b\tx"));
    list.Add(QivWideString(u"a"));
    list.Add(QivWideString(u"c"));
    // The key counts the tabs: "b\tx" has one.
    EXPECT_EQ(b->firstKey, 1) << "the depth of a name";
    list.Sort();
    ASSERT_EQ(list.SortedCount(), 3);
    EXPECT_EQ(list.Sorted(0)->name.ToWideString(), u"b\tx");
    EXPECT_EQ(list.Sorted(2)->name.ToWideString(), u"c");
    // Deleting an item takes it out of its list. The sorted array is discarded at the same time,
    // since it would still hold the deleted pointer, and Sort() has to run again before Sorted()
    // can be used.
    delete b;
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.SortedCount(), 0) << "the sorted array is dropped with a change";
    list.Sort();
    EXPECT_EQ(list.Sorted(0)->name.ToWideString(), u"a");
}

}  // namespace

namespace {

// The ranking as the steps say it, each name word compared with every word of every line, for
// catalogues where many words share letters and pieces.
std::vector<std::u16string> PlainRanking(const std::vector<std::u16string>& names, const std::vector<std::u16string>& lines) {
    // Cuts a text into runs of letters and digits. Runs of one unit are dropped, which is why
    // initials such as "J." count neither as matches nor as letters.
    auto words = [](const std::u16string& text) {
        std::vector<QivWideString> out;
        for (size_t i = 0; i < text.size();) {
            while (i < text.size() && !IsLetterOrDigit(text[i])) i++;
            const size_t start = i;
            while (i < text.size() && IsLetterOrDigit(text[i])) i++;
            if (i - start >= 2) out.emplace_back(std::u16string_view(text).substr(start, i - start));
        }
        return out;
    };
    QivFuzzy fuzzy;
    // -1 stands for a name that no line was compared with. The first comparison replaces it even
    // with a score of 0; if there is none, -1 fails at the first place and the list is empty.
    std::vector<std::pair<int, int>> best(names.size(), {-1, 0});  // score, letters
    for (const std::u16string& line : lines) {
        if (line.size() < 3) continue;
        // Both sides are put into capitals before they are compared, so case plays no part in the
        // score.
        const std::vector<QivWideString> lineWords = words(WideUpperCase(line));
        for (size_t n = 0; n < names.size(); n++) {
            int total = 0, letters = 0;
            for (const QivWideString& w : words(WideUpperCase(names[n]))) {
                // The best similarity of one name word to a word of this line. Line words are not
                // used up, so one of them may serve several words of a name.
                int b = 0;
                // A pair counts only if at least 75 percent of the characters overlap; below that,
                // similar letters add nothing to the score.
                for (const QivWideString& l : lineWords)
                    if (fuzzy.CharOverlapPercent(l, w) >= 75) b = std::max(b, fuzzy.TextSimilarity(l, w));
                total += b;
                letters += w.Length();
            }
            // A name of initials has no words and 0 letters. The max() turns the division into 0 /
            // 1, a score of 0.
            const int score = 100 * total / std::max(letters, 1);
            if (score > best[n].first) best[n] = {score, letters};
            else if (letters > best[n].second) best[n].second = letters;
        }
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Higher score first, then more letters, then the name without regard to case.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (best[a].first != best[b].first) return best[a].first > best[b].first;
        if (best[a].second != best[b].second) return best[a].second > best[b].second;
        return WideCompareNoCase(names[a].data(), int(names[a].size()), names[b].data(), int(names[b].size())) < 0;
    });
    std::vector<std::u16string> out;
    // The condition is score >= 3.125 x place in whole numbers: at place 10, 32 x 32 = 1024 passes
    // against 1000 and 31 x 32 = 992 does not. The loop may end at the first failure, as scores
    // fall from place to place while the demand rises.
    for (size_t i = 0; i < order.size() && best[order[i]].first * 32 >= int(i) * 100; i++) out.push_back(names[order[i]]);
    return out;
}

TEST(AuthorCandidates, TheRankingAgreesWithEveryWordComparedWithEveryWord) {
    testsupport::StillCounter clock;
    // A fixed seed, and values taken with % straight from the generator, whose sequence the
    // standard prescribes: the same names and lines appear on every run.
    std::mt19937 rng(7);
    auto word = [&](const std::u16string& letters) {
        std::u16string w;
        for (unsigned i = 0, n = 1 + rng() % 7; i < n; i++) w += letters[rng() % letters.size()];
        return w;
    };
    // Five letters make many words share their characters, ten make fewer do so, and the third set
    // holds '.' and '-', which split a word into pieces, some of them too short to count.
    for (const std::u16string& letters : {std::u16string(u"abcde"), std::u16string(u"абвгдежзик"), std::u16string(u"aeiou.-rst")}) {
        std::vector<std::u16string> names;
        for (int i = 0; i < 300; i++) {
            std::u16string name = word(letters);
            for (unsigned k = 0, n = rng() % 3; k < n; k++) name += u" " + word(letters);
            // A name that equals an earlier one but for case is left out. Between two such names
            // neither score, letters nor name could decide the order.
            if (std::find_if(names.begin(), names.end(), [&](const std::u16string& other) {
                    return WideCompareNoCase(other.data(), int(other.size()), name.data(), int(name.size())) == 0;
                }) == names.end())
                names.push_back(name);
        }
        std::vector<std::u16string> lines;
        for (int i = 0; i < 12; i++) {
            std::u16string line;
            // Lines have up to 80 words of up to 7 letters, so a name word often meets several
            // near matches and the best of them has to be found.
            for (unsigned k = 0, n = 1 + rng() % 80; k < n; k++) line += word(letters) + u" ";
            lines.push_back(line);
        }
        std::vector<Entry> entries;
        for (const std::u16string& name : names) entries.push_back({name});
        EXPECT_EQ(Narrow(Ranked(entries, lines)), Narrow(PlainRanking(names, lines)));
    }
}

}  // namespace
