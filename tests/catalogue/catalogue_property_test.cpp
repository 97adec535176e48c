// Random adds, edits, deletions, availability changes and name-format switches: after every
// step each of the six indexes holds exactly the entries and counts of a catalogue built anew
// from the books' current records, and deleting every book empties them all.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text/wide_text.h"
#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"

namespace {

using catalogue::Fields;

template <size_t N>
std::u16string Pick(std::mt19937& rng, const char16_t* const (&pool)[N]) {
    return pool[rng() % N];
}

// Small pools, so that books share names, often in another case.
Fields RandomFields(std::mt19937& rng) {
    static const char16_t* const kAuthorLines[] = {
        u"John &Smith", u"JOHN &SMITH", u"John Smith", u"&Smith John", u"Ann &Lee", u"ann lee", u"&Lee",
        u"Пётр &Иванов", u"пётр иванов", u"Jean-Paul &Sartre", u"A &B &C", u"", u"Anonymous"};
    static const char16_t* const kSeries[] = {u"", u"Saga", u"Saga\\1", u"saga\\Part\\2", u"Цикл\\3", u"\\4"};
    static const char16_t* const kCategories[] = {u"Fiction", u"Fiction\\Fantasy", u"fiction\\fantasy", u"",
                                                  u"\\Top", u"История\\Россия", u"Fiction\\"};
    Fields fields;
    std::u16string authors;
    for (int n = int(rng() % 4); n > 0; --n) authors += Pick(rng, kAuthorLines) + (n > 1 ? u"\r\n" : u"");
    if (!authors.empty()) fields.push_back({catalogue::kAuthors, authors});
    fields.push_back({catalogue::kSeries, Pick(rng, kSeries)});
    std::u16string categories;
    for (int n = int(rng() % 3); n > 0; --n) categories += Pick(rng, kCategories) + (n > 1 ? u"\r\n" : u"");
    fields.push_back({catalogue::kCategories, categories});
    if (rng() % 3 == 0) fields.push_back({catalogue::kTitle, u"Title"});
    return fields;
}

struct LiveBook {
    QivLibraryFile* book;
    Fields fields;
};

// The first difference between two indexes, or empty. Names compare without regard to case: an
// entry keeps the spelling of the book that made it. The level of category and author tree
// entries follows from the name; the source kind of an author name entry from who came first.
std::string Difference(QivLibraryIndex& live, QivLibraryIndex& fresh, bool valueFollowsName) {
    const std::vector<catalogue::Row> a = catalogue::Rows(live), b = catalogue::Rows(fresh);
    if (a.size() != b.size()) return "entries " + std::to_string(a.size()) + " against " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const bool same = WideCompareNoCase(a[i].name.data(), int(a[i].name.size()), b[i].name.data(),
                                            int(b[i].name.size())) == 0 &&
                          a[i].count == b[i].count && a[i].marked == b[i].marked &&
                          (!valueFollowsName || a[i].value == b[i].value);
        if (!same) return "entry " + std::to_string(i) + ": " + testing::PrintToString(a[i]) + " against " +
                          testing::PrintToString(b[i]);
    }
    return {};
}

void ExpectSameAsRebuilt(QivLibrary& library, const std::vector<LiveBook>& books, int step) {
    QivLibrary fresh;
    fresh.SetNameFormat(library.letterLevel, library.nameFormat);
    QivLibraryCollection own(&fresh, QivLibraryCollection::kOwnLibrary, u"own");
    for (const LiveBook& live : books)
        if (!live.book->unavailable) catalogue::NewBook(fresh, &own, live.fields);
    const auto liveIndexes = catalogue::SixIndexes(library);
    const auto freshIndexes = catalogue::SixIndexes(fresh);
    for (size_t i = 0; i < liveIndexes.size(); ++i) {
        const bool valueFollowsName = liveIndexes[i].second != &library.authorNameIndex;
        EXPECT_EQ(Difference(*liveIndexes[i].second, *freshIndexes[i].second, valueFollowsName), "")
            << liveIndexes[i].first << " index after step " << step;
    }
}

TEST(CatalogueProperty, IndexesAlwaysEqualThoseOfACatalogueBuiltAnew) {
    std::mt19937 rng(4102);
    QivLibrary library;
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"own");
    std::vector<LiveBook> books;
    for (int step = 0; step < 400; ++step) {
        const unsigned op = rng() % 10;
        if (op < 4 || books.empty()) {
            Fields fields = RandomFields(rng);
            books.push_back({catalogue::NewBook(library, &own, fields), fields});
        } else if (op < 6) {
            LiveBook& live = books[rng() % books.size()];
            if (live.book->unavailable) continue;  // an unavailable book takes no record
            live.fields = RandomFields(rng);
            QivOpt record;
            catalogue::FillRecord(record, live.fields);
            live.book->ReadRecord(record);
        } else if (op < 8) {
            const size_t i = rng() % books.size();
            delete books[i].book;
            books.erase(books.begin() + long(i));
        } else if (op < 9) {
            LiveBook& live = books[rng() % books.size()];
            live.book->SetUnavailable(!live.book->unavailable);
        } else {
            library.SetNameFormat(int32_t(rng() % 2), int32_t(rng() % 7));
        }
        ExpectSameAsRebuilt(library, books, step);
        ASSERT_EQ(library.busyCounter, 0);
        if (HasFailure()) break;
    }
    EXPECT_GT(books.size(), 20u);

    for (const LiveBook& live : books) delete live.book;
    for (const auto& [name, index] : catalogue::SixIndexes(library)) EXPECT_TRUE(index->tree.Empty()) << name;
    EXPECT_EQ(library.bookCount, 0);
}

}  // namespace
