// Duplicate detection: which neighbours count as the same book, and on random and generated
// lists the marks and groups of the walk as first written (duplicate_walk.h), pair after pair
// over the sorted list; the comparison with an outside collection likewise.

#include "library/window/duplicates.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "duplicate_walk.h"
#include "fake_catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/book_order.h"
#include "library/window/collection_compare.h"

namespace {

using duplicate_walk::Plain;
using duplicate_walk::Walk;
using window_test::FakeCatalogue;
using window_test::Fields;

// One row of a hand-written list. An empty series, the default, means that the book gets no series
// field at all.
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
    // The order is linked to the library before any book is listed. It stays at its defaults, so
    // positions in the expected marks are those of the rows.
    UseBookOrder(catalogue.library, order);
    for (const Book& b : books) {
        Fields fields = {{window_test::kAuthors, b.authors}, {window_test::kTitle, b.title}};
        if (*b.series) fields.push_back({window_test::kSeries, b.series});
        catalogue.library.AddToView(catalogue.Add(fields));
    }
    MarkDuplicates(catalogue.library, withAuthors);
    std::vector<int> marks;
    // Read after the detection and in view order, so that marks and groups line up with the rows
    // the caller gave.
    for (QivLibraryFile* b : catalogue.library.viewIndex) {
        marks.push_back(b->jobMark);
        if (groups) groups->push_back(b->duplicateGroup);
    }
    return marks;
}

TEST(MarkDuplicates, EdgeCases) {
    // Two rules meet in these rows. Titles match when one is the start of the other and the tail,
    // after blanks, dashes and colons, does not go on with a letter or digit: "Volume - 2" reaches
    // the 2 and differs, "War and Peace." reaches a full stop and matches. A scan ends at the
    // first book that shares fewer than 3 units: "Book" and "Bo" share 2, so the second "Book" is
    // never reached, while "Ann Lee" and "Ann Leeds" share 7 and the scan goes on.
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
        // In sorted order: from "Bo, B." down, "Bo, Anka" lets the scan go on and "Bo Lee" ends
        // it, so the pair with "Bo" is never tested.
        {"a book sharing fewer than 3 units ends the scan before a shorter start",
         {{u"Bo", u"Tale"}, {u"Bo Lee", u"Other"}, {u"Bo, Anka", u"Other"}, {u"Bo, B.", u"Tale"}},
         true,
         {0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Marks(c.books, c.withAuthors), c.marks) << c.what;
}

TEST(MarkDuplicates, ThreeCopiesShareOneGroup) {
    std::vector<int32_t> groups;
    EXPECT_EQ(Marks({{u"Ann", u"Book"}, {u"Ann", u"Book"}, {u"Ann", u"Book."}}, true, &groups),
              (std::vector<int>{1, 1, 1}));
    // By the rules of the walk each book starts with its position as its group: 0, 1, 2. The first
    // pair is unmarked, so book 0 takes 1 from book 1. Book 2 then meets the marked book 0 and
    // takes its 1, which leaves one number for all three.
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 1, 1}));  // the first pair takes its partner's number
}

TEST(MarkDuplicates, RandomListsMarkAndGroupAsTheWalkOfTheRules) {
    // A small stock of texts, many of them the start of another or differing just in case, blank
    // or tail, so that short random lists hold many near matches.
    const char16_t* authors[] = {u"", u"Ann Lee", u"ann lee ", u"Ann Leeds", u"Bob", u"Boris"};
    const char16_t* titles[] = {u"",        u"War",      u"war.",  u"War 2", u"War - 2", u"Warden",
                                u"Wa",      u"Peace",    u"PEACE:", u"Peace!", u"Pea",    u"Война", u"война 1"};
    const char16_t* series[] = {u"", u"", u"S\\1", u"s\\1"};
    // A fixed seed makes every run draw the same lists, so a failure named by round and position
    // can be repeated.
    std::mt19937 rng(103);
    for (int round = 0; round < 200; ++round) {
        const bool withAuthors = round % 2 == 0;
        FakeCatalogue catalogue;
        BookOrder order;
        // The sort has to suit the mode, because the walk only meets matching books by going
        // outwards from neighbour to neighbour.
        order.specialMode = withAuthors ? kSortAuthorsTitle : kSortTitleAuthors;
        UseBookOrder(catalogue.library, order);
        // Between 2 and 31 books in a round.
        for (int n = 0, count = 2 + int(rng() % 30); n < count; ++n) {
            // The draws stand inside braces, where C++ evaluates from left to right; as function
            // arguments their order would be open and the lists could differ between compilers.
            Fields fields = {{window_test::kAuthors, authors[rng() % 6]}, {window_test::kTitle, titles[rng() % 13]}};
            const char16_t* s = series[rng() % 4];
            if (*s) fields.push_back({window_test::kSeries, s});
            catalogue.library.AddToView(catalogue.Add(fields));
        }
        MarkDuplicates(catalogue.library, withAuthors);
        // Built after the detection, which does no harm here: only the texts are copied, and marks
        // start at 0 as those of the new books did. The view order makes position k the same book
        // on both sides.
        std::vector<Plain> plain;
        for (const QivLibraryFile* b : catalogue.library.viewIndex)
            plain.push_back({b->displayAuthors.ToWideString(), b->title.ToWideString(), b->fullSeries.ToWideString()});
        Walk(plain, withAuthors);
        // ASSERT stops at the first difference, which is the useful one, since a wrong mark or
        // group can carry on into later pairs.
        for (size_t k = 0; k < plain.size(); ++k) {
            const QivLibraryFile* b = catalogue.library.viewIndex[k];
            ASSERT_EQ(b->jobMark, plain[k].mark) << "round " << round << " position " << k;
            ASSERT_EQ(b->duplicateGroup, plain[k].group) << "round " << round << " position " << k;
        }
    }
}

// Lists of the shapes that made the first walk slow, and of texts that begin each other, sorted
// as the lists of "Duplicates" and "Duplicated titles" are; some rounds start with books marked
// already.
TEST(MarkDuplicates, GeneratedListsMarkAndGroupAsTheFirstWalk) {
    using duplicate_walk::Shape;
    const struct {
        const char* what;
        Shape shape;
        size_t count;
    } lists[] = {
        {"every work twice", Shape::kTwinned, 1500},
        {"authors sharing 7 letters", Shape::kPrefix7, 1500},
        {"one author, titles beginning alike", Shape::kOneAuthor, 1500},
        {"texts that begin each other", Shape::kTangled, 700},
        {"starts with tails that pass or fail", Shape::kTails, 1200},
    };
    for (const auto& l : lists)
        for (uint32_t seed = 1; seed <= 4; seed++) {
            // The four seeds cover the four combinations: 1 by authors and 2 by titles with no
            // marks beforehand, 3 and 4 the same with about one book in 16 marked already.
            const bool withAuthors = seed % 2 == 1;
            FakeCatalogue catalogue;
            BookOrder order;
            order.specialMode = withAuthors ? kSortAuthorsTitle : kSortTitleAuthors;
            UseBookOrder(catalogue.library, order);
            // Separate from the generator inside Shapes, so drawing the earlier marks does not
            // alter the texts.
            std::mt19937 rng(seed);
            for (const duplicate_walk::Work& w : duplicate_walk::Shapes(seed).Make(l.shape, l.count)) {
                Fields fields = {{window_test::kAuthors, w.authors}, {window_test::kTitle, w.title}};
                if (!w.series.empty()) fields.push_back({window_test::kSeries, w.series});
                QivLibraryFile* book = catalogue.Add(fields);
                // Marks set beforehand matter because the walk passes over pairs that are both
                // marked and lets a marked book hand its group on to an unmarked one.
                book->jobMark = seed > 2 && rng() % 16 == 0;
                catalogue.library.AddToView(book);
            }
            // The index must be in sorted order before the copy is taken, or the two walks would
            // run over different sequences.
            catalogue.library.BuildViewIndex();
            // Taken before MarkDuplicates, because the copy includes the present marks and the
            // walk has to start from the same ones.
            std::vector<Plain> plain = duplicate_walk::PlainList(catalogue.library.viewIndex);
            Walk(plain, withAuthors);
            MarkDuplicates(catalogue.library, withAuthors);
            size_t marked = 0;
            for (size_t k = 0; k < plain.size(); ++k) {
                const QivLibraryFile* b = catalogue.library.viewIndex[k];
                ASSERT_EQ(b->jobMark, plain[k].mark) << l.what << ", seed " << seed << ", position " << k;
                ASSERT_EQ(b->duplicateGroup, plain[k].group) << l.what << ", seed " << seed << ", position " << k;
                marked += size_t(plain[k].mark);
            }
            // Guards against an empty success: two lists without a single mark would agree as
            // well.
            EXPECT_GT(marked, 0u) << l.what << ", seed " << seed;
        }
}

// The comparison with an outside collection: books of the own library, of the chosen collection
// and of a third one, compared by several criteria, in the comparison's order and in the order
// they were added.
TEST(MarkCollectionMatches, GeneratedListsMarkAsTheFirstWalk) {
    using duplicate_walk::Shape;
    const std::vector<CompareCriterion> criteria[] = {
        {{3, false}, {4, false}},
        {{4, true}},
        {{3, false}, {4, false}, {9, false}},
    };
    // The index of the criteria also feeds both seeds below, so each set of criteria gets its own
    // books.
    for (size_t c = 0; c < std::size(criteria); c++)
        for (const Shape shape : {Shape::kTwinned, Shape::kTangled})
            for (const bool sorted : {true, false}) {
                FakeCatalogue catalogue;
                // Declared after the catalogue, whose library they are built on, and so destroyed
                // before it.
                QivLibraryCollection chosen(&catalogue.library, QivLibraryCollection::kMountedFolder, u"chosen");
                QivLibraryCollection third(&catalogue.library, QivLibraryCollection::kMountedIndex, u"third");
                BookOrder order;
                // In the order of adding, equal books need not be neighbours. The walk stops at
                // the first unequal one, and the marking has to miss the same distant matches.
                order.specialMode = sorted ? kSortCriteria : kSortNormal;
                order.criteria = criteria[c];
                UseBookOrder(catalogue.library, order);
                // The seed depends on the criteria alone. For one shape the sorted and the
                // unsorted run therefore get the same books in the same collections, and differ
                // just in their order.
                std::mt19937 rng(uint32_t(c) * 7 + 1);
                QivLibraryCollection* collections[] = {&catalogue.own, &chosen, &third};
                for (const duplicate_walk::Work& w : duplicate_walk::Shapes(uint32_t(c) + 11).Make(shape, 600)) {
                    // The record is filled by hand because each book goes to a collection drawn at
                    // random. Copies of one work can so land in the own library and in the chosen
                    // collection, the one combination that is marked; books of the third
                    // collection must stay unmarked.
                    QivOpt record;
                    if (!w.authors.empty()) record.SetChildTextWide(window_test::kAuthors, w.authors);
                    if (!w.title.empty()) record.SetChildTextWide(window_test::kTitle, w.title);
                    if (!w.series.empty()) record.SetChildTextWide(window_test::kSeries, w.series);
                    catalogue.library.AddToView(
                        new QivLibraryFile(&catalogue.library, &record, collections[rng() % 3], "", QivWideString()));
                }
                catalogue.library.BuildViewIndex();
                // Has to run before MarkCollectionMatches, since it starts from the marks the
                // books hold now. It returns its marks as a list and leaves the books as they are,
                // so the second marking starts from the same state.
                const std::vector<int> walked = duplicate_walk::WalkCollectionMatches(catalogue.library.viewIndex, order, &chosen);
                MarkCollectionMatches(catalogue.library, order, &chosen);
                std::vector<int> marks;
                for (const QivLibraryFile* b : catalogue.library.viewIndex) marks.push_back(b->jobMark);
                EXPECT_EQ(marks, walked) << "criteria " << c << ", shape " << int(shape) << (sorted ? ", sorted" : ", as added");
                // At least one match must exist, otherwise the comparison above would hold without
                // testing anything.
                EXPECT_NE(std::count(marks.begin(), marks.end(), 1), 0) << "criteria " << c << ", shape " << int(shape);
            }
}

}  // namespace
