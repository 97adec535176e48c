// The six counted name indexes: the keys a book contributes, counts over several books, the
// letter level and the name-format switch, exact lookups, expanded marks, the tree lookups and
// availability.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"

namespace {

using catalogue::NewBook;
using catalogue::Row;
using catalogue::Rows;
using Rows_ = std::vector<Row>;

// The collection is given the address of the library, so the library is declared first; members
// are destroyed in reverse order, and the collection goes while its library still exists.
struct Catalogue {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};
};

// Records the names the closures of an index receive.
struct EntryLog {
    // Holds copies of the names, because an entry reported as removed may be gone by the time a
    // test looks at the log.
    std::vector<std::u16string> added, removed, expanded;
    // A closure is a plain function pointer with a data pointer beside it. Watch passes the log
    // itself as the data, and the cast here turns it back.
    static void Added(void* data, QivLibraryIndexItem* e) { static_cast<EntryLog*>(data)->added.emplace_back(e->name.View()); }
    static void Removed(void* data, QivLibraryIndexItem* e) {
        static_cast<EntryLog*>(data)->removed.emplace_back(e->name.View());
    }
    static void Expanded(void* data, QivLibraryIndexItem* e) {
        static_cast<EntryLog*>(data)->expanded.emplace_back(e->name.View());
    }
    // The index keeps a pointer to this log and may still call it while it is being destroyed.
    // Tests therefore declare the log before the catalogue or index, so that it is destroyed after
    // them.
    void Watch(QivLibraryIndex& index) {
        index.added = {&EntryLog::Added, this};
        index.removed = {&EntryLog::Removed, this};
        index.expanded = {&EntryLog::Expanded, this};
    }
};

// A row gives the name, its level, its count and whether it is a marked author. Names that differ
// only in case share one entry, which keeps the spelling it was created with.
TEST(NameIndex, OneAuthorOfTwoBooksIsCountedTwiceAndLeavesWithTheLast) {
    EntryLog log;
    Catalogue cat;
    log.Watch(cat.library.authorTreeIndex);
    QivLibraryFile* a = NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"John Smith"}});
    QivLibraryFile* b = NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"JOHN SMITH"}});
    EXPECT_EQ(Rows(cat.library.authorTreeIndex), (Rows_{{u"John Smith", 1, 2, 0}}));
    delete a;
    // The book that brought the spelling "John Smith" is gone and the one left says "JOHN SMITH",
    // yet the entry keeps its name: it is counted down, not rebuilt.
    EXPECT_EQ(Rows(cat.library.authorTreeIndex), (Rows_{{u"John Smith", 1, 1, 0}}));
    EXPECT_TRUE(log.removed.empty());
    delete b;
    EXPECT_TRUE(Rows(cat.library.authorTreeIndex).empty());
    // The second book only raised a count and the first deletion only lowered it, so the closures
    // hear of one arrival and one departure.
    EXPECT_EQ(log.added, (std::vector<std::u16string>{u"John Smith"}));
    EXPECT_EQ(log.removed, (std::vector<std::u16string>{u"John Smith"}));
    // The counter must be back at zero once an operation is over; a value left above that would
    // mean that some step raised it without lowering it again.
    EXPECT_EQ(cat.library.busyCounter, 0);
}

// An ampersand marks where the surname begins. The tree key of "John &Smith" is "SMITH John", its
// display form "John Smith" and its stored form the text as entered; in the name index the level
// column tells them apart as 0, 1 and 2. Marked authors feed the surname and marked-tail indexes,
// unmarked ones the tail index, which holds the name from each of its words onwards. The last part
// of "Saga\Part\3" does not become a tree level.
TEST(NameIndex, KeysOfEachIndex) {
    const struct {
        const char* what;
        catalogue::Fields fields;
        Rows_ authorTree, authorName, surname, markedTail, tail;
    } cases[] = {
        {"an unmarked author",
         {{catalogue::kAuthors, u"john smith"}},
         {{u"john smith", 1, 1, 0}},
         {{u"John Smith", 0, 3, 0}},  // key, display and stored form are one name
         {},
         {},
         {{u"john smith", 0, 1, 0}, {u"smith", 0, 1, 0}}},
        {"a marked author",
         {{catalogue::kAuthors, u"John &Smith"}},
         {{u"SMITH John", 1, 1, 1}},
         {{u"John &Smith", 2, 1, 0}, {u"John Smith", 1, 1, 0}, {u"SMITH John", 0, 1, 0}},
         {{u"SMITH", 0, 1, 0}},
         {{u"John &Smith", 0, 1, 0}},
         {}},
        {"a series joins the author tree below the author",
         {{catalogue::kAuthors, u"Ann Lee\r\nBo &Ek"}, {catalogue::kSeries, u"Saga\\Part\\3"}},
         {{u"Ann Lee", 1, 1, 0},
          {u"Ann Lee\tSaga", 2, 1, 0},
          {u"Ann Lee\tSaga\tPart", 3, 1, 0},
          {u"EK Bo", 1, 1, 1},
          {u"EK Bo\tSaga", 2, 1, 0},
          {u"EK Bo\tSaga\tPart", 3, 1, 0}},
         {{u"Ann Lee", 0, 3, 0}, {u"Bo &Ek", 2, 1, 0}, {u"Bo Ek", 1, 1, 0}, {u"EK Bo", 0, 1, 0}},
         {{u"EK", 0, 1, 0}},
         {{u"Bo &Ek", 0, 1, 0}},
         {{u"Ann Lee", 0, 1, 0}, {u"Lee", 0, 1, 0}}},
        {"a series without authors joins nothing",
         {{catalogue::kSeries, u"Saga\\1"}},
         {},
         {},
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new catalogue for each case, since counts would otherwise add up from one case to the
        // next.
        Catalogue cat;
        NewBook(cat.library, &cat.own, c.fields);
        EXPECT_EQ(Rows(cat.library.authorTreeIndex), c.authorTree);
        EXPECT_EQ(Rows(cat.library.surnameIndex), c.surname);
        EXPECT_EQ(Rows(cat.library.markedAuthorTailIndex), c.markedTail);
        EXPECT_EQ(Rows(cat.library.authorTailIndex), c.tail);
        EXPECT_EQ(Rows(cat.library.authorNameIndex), c.authorName);
    }
}

// Whether the display and stored forms are added is decided for the whole author field, not for
// each author. Here both authors equal their key form and count once. In the table above, "Ann
// Lee" counts three times because the marked "Bo &Ek" beside her makes the fields differ.
TEST(NameIndex, DisplayAndStoredFormsJoinTheNameIndexOnlyWhenTheyDiffer) {
    Catalogue cat;
    // Stored authors equal to their key form: only the key lines.
    NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"Ann Lee\r\nBo Ek"}});
    EXPECT_EQ(Rows(cat.library.authorNameIndex), (Rows_{{u"Ann Lee", 0, 1, 0}, {u"Bo Ek", 0, 1, 0}}));
    // Another book adds its key, display and stored lines; equal names count together.
    NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"ann &lee"}});
    // The second book adds "LEE Ann" as key, "Ann Lee" as display form and "ann &lee" as stored
    // form. The display form meets the entry of the first book and raises it to 2, and that entry
    // keeps its level 0.
    EXPECT_EQ(Rows(cat.library.authorNameIndex),
              (Rows_{{u"ann &lee", 2, 1, 0}, {u"Ann Lee", 0, 2, 0}, {u"Bo Ek", 0, 1, 0}, {u"LEE Ann", 0, 1, 0}}));
}

TEST(NameIndex, TheLetterLevelPutsAuthorsUnderTheirFirstLetter) {
    EntryLog log;
    Catalogue cat;
    log.Watch(cat.library.authorTreeIndex);
    // The first argument switches the letter level on, the second selects the name format. With
    // letters on, a group such as " S ", with a space on both sides, becomes level 1 and pushes
    // authors and series one level down.
    cat.library.SetNameFormat(1, 0);
    QivLibraryFile* book = NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"Smith John"}});
    EXPECT_EQ(Rows(cat.library.authorTreeIndex), (Rows_{{u" S ", 1, 1, 0}, {u" S \tSmith John", 2, 1, 0}}));
    NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"sam &Stone"}, {catalogue::kSeries, u"Cycle\\2"}});
    // The group's letter comes from the tree form: "sam &Stone" is filed as "STONE Sam" and so
    // falls under S for Stone. The group counts the two authors; the series below one of them does
    // not raise it to 3.
    EXPECT_EQ(Rows(cat.library.authorTreeIndex), (Rows_{{u" S ", 1, 2, 0},
                                                         {u" S \tSmith John", 2, 1, 0},
                                                         {u" S \tSTONE Sam", 2, 1, 1},
                                                         {u" S \tSTONE Sam\tCycle", 3, 1, 0}}));

    // Only the arrivals are cleared. No entry has left the tree so far, so the list of removals
    // needs no reset for the counts below.
    log.added.clear();
    cat.library.SetNameFormat(0, 0);
    EXPECT_EQ(cat.library.letterLevelInLookups, 0);
    EXPECT_EQ(Rows(cat.library.authorTreeIndex),
              (Rows_{{u"Smith John", 1, 1, 0}, {u"STONE Sam", 1, 1, 1}, {u"STONE Sam\tCycle", 2, 1, 0}}));
    // The switch takes out all four entries and enters three again, since the letter group has no
    // successor. Whoever listens must expect entries to be replaced, not renamed.
    EXPECT_EQ(log.removed.size(), 4u);
    EXPECT_EQ(log.added.size(), 3u);

    // The book entered the tree under a letter but leaves after the switch, so its removal has to
    // use the keys that are in force now.
    delete book;
    cat.library.SetNameFormat(1, 3);  // both at once; the new format rebuilds the tree form
    // Format 3 writes the marked author as "Stone, Sam" where format 0 gave "STONE Sam". The count
    // of the group is 1 because the other book was deleted just before.
    EXPECT_EQ(Rows(cat.library.authorTreeIndex),
              (Rows_{{u" S ", 1, 1, 0}, {u" S \tStone, Sam", 2, 1, 1}, {u" S \tStone, Sam\tCycle", 3, 1, 0}}));
    EXPECT_EQ(cat.library.busyCounter, 0);
}

TEST(NameIndex, CategoryLinesCountEveryLevel) {
    EntryLog log;
    Catalogue cat;
    log.Watch(cat.library.categoryIndex);
    QivLibraryFile* book = NewBook(cat.library, &cat.own, {{catalogue::kCategories, u"Fiction\\Fantasy\r\nFiction"}});
    // Counts are per line and level, not per book: a single book gives "Fiction" two, one from its
    // own line and one as the parent of "Fantasy". Levels are joined by a tab in the key.
    EXPECT_EQ(Rows(cat.library.categoryIndex), (Rows_{{u"Fiction", 1, 2, 0}, {u"Fiction\tFantasy", 2, 1, 0}}));
    // Empty lines and lines that begin with a separator have an empty first level.
    QivLibraryFile* odd = NewBook(cat.library, &cat.own, {{catalogue::kCategories, u"\\Top\r\n\r\nFiction\\"}});
    // Three lines arrive. "\Top" counts the empty level and "Top" below it, the blank line counts
    // the empty level again, and "Fiction\" counts "Fiction" plus an empty level under it. That
    // makes 2 for the empty name and raises "Fiction" from 2 to 3.
    EXPECT_EQ(Rows(cat.library.categoryIndex), (Rows_{{u"", 1, 2, 0},
                                                      {u"\tTop", 2, 1, 0},
                                                      {u"Fiction", 1, 3, 0},
                                                      {u"Fiction\t", 2, 1, 0},
                                                      {u"Fiction\tFantasy", 2, 1, 0}}));
    delete odd;
    EXPECT_EQ(Rows(cat.library.categoryIndex), (Rows_{{u"Fiction", 1, 2, 0}, {u"Fiction\tFantasy", 2, 1, 0}}));
    delete book;
    EXPECT_TRUE(Rows(cat.library.categoryIndex).empty());
    // Removal runs from the whole key down to its first level.
    EXPECT_EQ(log.removed.back(), u"Fiction");
    // Every entry that came has also gone, five each way, including those with empty names.
    EXPECT_EQ(log.removed.size(), log.added.size());
}

TEST(NameIndex, LookupsIgnoreCaseButNeedTheWholeName) {
    Catalogue cat;
    QivLibraryFile* book = NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"Smith John\r\nJane &Roe"}});
    const struct {
        const char* what;
        // A pointer to a member function lets one loop run all the lookups, which share this
        // signature. Each of them searches an index of its own, so the same name can be found by
        // one and missed by another.
        QivLibraryIndexItem* (QivLibraryFile::*find)(const QivWideString&);
        const char16_t* name;
        const char16_t* found;  // null: none
    } cases[] = {
        {"tree, other case", &QivLibraryFile::FindAuthorTreeEntry, u"SMITH JOHN", u"Smith John"},
        {"tree, a prefix", &QivLibraryFile::FindAuthorTreeEntry, u"Smith", nullptr},
        {"tree, longer", &QivLibraryFile::FindAuthorTreeEntry, u"Smith Johnny", nullptr},
        {"name", &QivLibraryFile::FindAuthorNameEntry, u"jane roe", u"Jane Roe"},
        {"surname", &QivLibraryFile::FindSurnameEntry, u"roe", u"ROE"},
        {"marked tail", &QivLibraryFile::FindJointTailEntry, u"JANE &ROE", u"Jane &Roe"},
        {"marked tail of the mark", &QivLibraryFile::FindJointTailEntry, u"&Roe", nullptr},
        {"tail", &QivLibraryFile::FindAuthorTailEntry, u"john", u"John"},
    };
    for (const auto& c : cases) {
        QivLibraryIndexItem* entry = (book->*c.find)(c.name);
        if (c.found) {
            // Stops here on a missing entry, because the next line reads its name.
            ASSERT_NE(entry, nullptr) << c.what;
            EXPECT_EQ(entry->name.View(), c.found) << c.what;
        } else {
            EXPECT_EQ(entry, nullptr) << c.what;
        }
    }
}

// Restoring compares names exactly, unlike the lookups above. "SMITH JOHN" differs in case from
// the entry and is passed over, and "Nothing" has no entry at all; neither disturbs the rest.
TEST(NameIndex, ExpandedMarksAreSavedAndRestoredByExactName) {
    EntryLog log;
    Catalogue cat;
    NewBook(cat.library, &cat.own, {{catalogue::kCategories, u"Smith John\r\nAlpha\\Beta"}});
    QivLibraryIndex& index = cat.library.categoryIndex;

    QivOpt saved;
    saved.SetChildTextWide(0, u"SMITH JOHN");
    saved.SetChildTextWide(1, u"Alpha\tBeta");
    saved.SetChildTextWide(2, u"Nothing");
    // Restoring works through the closure, so it has to be set first; without it even a matching
    // name such as "Alpha\tBeta" stays unexpanded.
    index.RestoreExpanded(&saved);  // no closure: nothing
    for (QivLibraryIndexItem* e = index.First(); e; e = index.Next(e)) EXPECT_EQ(e->expanded, 0);

    log.Watch(index);
    index.RestoreExpanded(&saved);
    EXPECT_EQ(log.expanded, (std::vector<std::u16string>{u"Alpha\tBeta"}));
    index.First()->expanded = 1;  // "Alpha"
    QivOpt out;
    // Only "Alpha" was marked by hand. "Alpha\tBeta" is saved too because the restore above set
    // its mark, the log's closure having done nothing but note the name. The saved names are
    // numbered from 0 in index order.
    index.SaveExpanded(&out);
    EXPECT_EQ(out.ChildCount(), 2);
    EXPECT_EQ(out.GetChildTextWide(0, u""), u"Alpha");
    EXPECT_EQ(out.GetChildTextWide(1, u""), u"Alpha\tBeta");
}

TEST(NameIndex, TreeLookupsStepFromTheDeepestShownEntryUpwards) {
    Catalogue cat;
    cat.library.SetNameFormat(1, 0);
    QivLibraryFile* book = NewBook(cat.library, &cat.own,
                                   {{catalogue::kAuthors, u"Ann Lee"},
                                    {catalogue::kSeries, u"Saga\\Part\\3"},
                                    {catalogue::kCategories, u"Fiction\\Fantasy"}});
    // The lookups answer only with entries that have a tree node, and none has been given one so
    // far.
    EXPECT_EQ(book->FindAuthorSeriesEntry(nullptr), nullptr);  // nothing is shown yet

    // The window shows every entry; node i stands for the i-th entry.
    std::vector<int> nodes(20);
    // Runs on across both indexes so that no two entries share a node. Four author entries and two
    // categories use six of the twenty slots, and the vector is not resized afterwards, so the
    // addresses stay valid.
    int n = 0;
    for (QivLibraryIndex* index : {&cat.library.authorTreeIndex, &cat.library.categoryIndex})
        for (QivLibraryIndexItem* e = index->First(); e; e = index->Next(e)) e->treeNode = &nodes[size_t(n++)];

    // Null asks for the deepest entry, and passing back the node of an answer asks for the one
    // above it, so feeding each answer in again climbs the tree until null ends the walk.
    std::vector<std::u16string> walk;
    for (QivLibraryIndexItem* e = book->FindAuthorSeriesEntry(nullptr); e; e = book->FindAuthorSeriesEntry(e->treeNode))
        walk.emplace_back(e->name.View());
    // The letter group (level 1) is never the answer.
    EXPECT_EQ(walk, (std::vector<std::u16string>{u" A \tAnn Lee\tSaga\tPart", u" A \tAnn Lee\tSaga", u" A \tAnn Lee"}));

    walk.clear();
    for (QivLibraryIndexItem* e = book->FindCategoryEntry(nullptr); e; e = book->FindCategoryEntry(e->treeNode))
        walk.emplace_back(e->name.View());
    // Categories have no letter group, so here level 1 is a proper answer and closes the walk.
    EXPECT_EQ(walk, (std::vector<std::u16string>{u"Fiction\tFantasy", u"Fiction"}));

    // An entry without a node is passed over.
    cat.library.authorTreeIndex.Next(cat.library.authorTreeIndex.First())->treeNode = nullptr;  // " A \tAnn Lee"
    // Starts again at the deepest series entry. Above it comes "Saga"; the author is next but has
    // lost its node, and only the letter group remains, so the third step finds nothing.
    QivLibraryIndexItem* series = book->FindAuthorSeriesEntry(nullptr);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(book->FindAuthorSeriesEntry(book->FindAuthorSeriesEntry(series->treeNode)->treeNode), nullptr);

    // Takes the book's entries out of the indexes, so the lookups have nothing to return even
    // though nodes were assigned before.
    book->SetUnavailable(true);
    EXPECT_EQ(book->FindAuthorSeriesEntry(nullptr), nullptr);
    EXPECT_EQ(book->FindCategoryEntry(nullptr), nullptr);
}

TEST(NameIndex, AnUnavailableBookStandsInNoIndex) {
    Catalogue cat;
    // Chosen so that every index gets something: the marked author feeds surnames and marked
    // tails, the unmarked one the tails, and the category line the sixth index. An index that was
    // empty from the start would prove nothing here.
    const catalogue::Fields fields = {{catalogue::kAuthors, u"John &Smith\r\nAnn Lee"},
                                      {catalogue::kCategories, u"A\\B"},
                                      {catalogue::kSeries, u"S\\1"}};
    QivLibraryFile* book = NewBook(cat.library, &cat.own, fields);
    std::vector<Rows_> before;
    for (const auto& [name, index] : catalogue::SixIndexes(cat.library)) before.push_back(Rows(*index));

    book->SetUnavailable(true);
    for (const auto& [name, index] : catalogue::SixIndexes(cat.library)) EXPECT_TRUE(Rows(*index).empty()) << name;
    // Neither a new record nor a name-format switch puts it back.
    QivOpt other;
    catalogue::FillRecord(other, {{catalogue::kTitle, u"Other"}, {catalogue::kAuthors, u"X Y"}});
    // The title stays empty although the record carries one, which shows that the book takes
    // nothing from a record while it is unavailable.
    book->ReadRecord(other);
    EXPECT_TRUE(book->title.IsEmpty());
    // The second switch returns to the format the snapshot was taken in. Without it the rows
    // compared after the book comes back would differ by the letter level and the name form.
    cat.library.SetNameFormat(1, 2);
    cat.library.SetNameFormat(0, 0);
    for (const auto& [name, index] : catalogue::SixIndexes(cat.library)) EXPECT_TRUE(Rows(*index).empty()) << name;

    book->SetUnavailable(false);
    size_t i = 0;
    // Relies on SixIndexes listing the indexes in the same order on each call, as the snapshots
    // are matched by position alone.
    for (const auto& [name, index] : catalogue::SixIndexes(cat.library)) EXPECT_EQ(Rows(*index), before[i++]) << name;
    EXPECT_EQ(cat.library.busyCounter, 0);
}

std::vector<std::u16string> Names(QivLibraryIndex& index) {
    std::vector<std::u16string> names;
    for (const Row& row : Rows(index)) names.push_back(row.name);
    return names;
}

// Books loaded with the indexes held give every index the entries, counts, marks and lookups of
// books entered one by one, also with books deleted and edited during the hold; the added
// closure of an index that was empty hears of its entries once each, in index order.
TEST(NameIndex, AHeldLoadGivesTheIndexesOfBooksEnteredOneByOne) {
    // The mix is meant to make entries meet: "Ann Lee", "ann lee" and "ANN LEE" share one entry,
    // as do "Prose" and "prose" and the two spellings of "Saga", and one book has no author to
    // index.
    const catalogue::Fields books[] = {
        {{catalogue::kAuthors, u"Ann Lee\r\nBo &Ek"}, {catalogue::kSeries, u"Saga\\Part\\3"}},
        {{catalogue::kAuthors, u"ann lee"}, {catalogue::kCategories, u"Prose\\Short"}},
        {{catalogue::kAuthors, u"Zed &Ray"}, {catalogue::kCategories, u"prose\r\nVerse\\Odes"}},
        {{catalogue::kAuthors, u"Ivan &Petrov"}, {catalogue::kSeries, u"Cycle"}},
        {{catalogue::kTitle, u"no author"}},
        {{catalogue::kAuthors, u"ANN LEE"}, {catalogue::kSeries, u"saga\\Part\\4"}},
    };
    for (int letterLevel : {0, 1}) {
        SCOPED_TRACE(letterLevel);
        EntryLog heard;  // outlives the catalogue, whose books leave its index at the end
        Catalogue one, held;
        heard.Watch(held.library.authorTreeIndex);
        one.library.SetNameFormat(letterLevel, 0);
        held.library.SetNameFormat(letterLevel, 0);
        for (const auto& fields : books) NewBook(one.library, &one.own, fields);
        // The same deletion and the same edit follow in the held catalogue, at the same places in
        // its book list. There they happen before the release, so they touch entries that have not
        // been placed yet.
        delete one.library.firstBook->next;
        one.library.firstBook->SetAuthors(QivWideString(u"Cy &Do"));
        {
            // The hold lasts until the closing brace of this block, where its destructor releases
            // the indexes. The comparisons have to come after it.
            QivLibraryIndexHold hold(held.library);
            for (const auto& fields : books) NewBook(held.library, &held.own, fields);
            EXPECT_NE(held.library.authorTailIndex.Find(u"LEE"), nullptr) << "found while held";
            delete held.library.firstBook->next;
            held.library.firstBook->SetAuthors(QivWideString(u"Cy &Do"));
        }
        const auto oneIndexes = one.library.Indexes();
        const auto heldIndexes = held.library.Indexes();
        for (size_t i = 0; i < oneIndexes.size(); ++i) {
            EXPECT_EQ(Rows(*heldIndexes[i]), Rows(*oneIndexes[i])) << "index " << i;
            // Find must return the entry with exactly this spelling. Where books differ in case,
            // this shows that the held load kept the same first spelling as the books entered one
            // by one.
            for (const Row& row : Rows(*oneIndexes[i]))
                EXPECT_EQ(heldIndexes[i]->Find(row.name)->name.View(), row.name) << "index " << i;
        }
        // The closure heard of each entry once, and of each removal after its entry.
        std::vector<std::u16string> heardLive = heard.added;
        // Strikes out one arrival for each removal. A name that left and came back was announced
        // twice, so only a single match may be erased each time.
        for (const std::u16string& name : heard.removed) {
            const auto at = std::find(heardLive.begin(), heardLive.end(), name);
            ASSERT_NE(at, heardLive.end()) << "removed before it was added";
            heardLive.erase(at);
        }
        std::vector<std::u16string> live = Names(held.library.authorTreeIndex);
        // Arrival order and index order differ, so both lists are sorted by plain code units. This
        // compares them as collections only; the order itself is checked by the rows above and by
        // the next test.
        std::sort(heardLive.begin(), heardLive.end());
        std::sort(live.begin(), live.end());
        EXPECT_EQ(heardLive, live);
    }
}

// A held index that was empty places its entries in one sorted pass and announces them in index
// order; names equal but for case keep the order they came in, the first found by lookups. One
// that had entries takes and announces each held entry as it came. A held entry deleted or
// cleared is announced first or just freed.
TEST(NameIndex, HeldEntriesTakeTheirPlacesWhenReleasedOrWhenTheOrderIsUsed) {
    // Level names share their first units beyond the eight kept beside them.
    const std::u16string names[] = {u"Pears",     u"Pear",     u"apple",         u"Fig",
                                    u"APPLE",     u"fig tree", u"Date",          u"Apple",
                                    u"Pearson\tB", u"Pearson",  u"pearson\tA", u"Pearsonian"};
    EntryLog log;
    QivLibraryIndex index;
    log.Watch(index);
    index.Hold();
    // Holds nest: the entries are placed only when as many releases as holds have been made.
    index.Hold();
    std::vector<QivLibraryIndexItem*> entries;
    for (const std::u16string& name : names) entries.push_back(new QivLibraryIndexItem(&index, QivWideString(name), 0));
    // A lookup works while entries are held and returns the first that came, "apple", even though
    // a later entry is spelled exactly "APPLE".
    EXPECT_EQ(index.Find(u"APPLE"), entries[2]);
    index.Release();
    EXPECT_TRUE(log.added.empty()) << "held until the last release";
    index.Release();
    // The three apples stay in the order they were created. A tab sorts before a letter, so the
    // entries below "Pearson" follow it directly and come before "Pearsonian"; a tree built from
    // the index needs parents ahead of their children like this.
    const std::vector<std::u16string> sorted = {u"apple", u"APPLE",        u"Apple",       u"Date",
                                                u"Fig",   u"fig tree",     u"Pear",        u"Pears",
                                                u"Pearson", u"pearson\tA", u"Pearson\tB", u"Pearsonian"};
    EXPECT_EQ(Names(index), sorted);
    EXPECT_EQ(log.added, sorted);
    EXPECT_EQ(index.Find(u"apple"), entries[2]);

    // From here on the index has entries, so the other way of placing applies: held entries are
    // announced as they came, Kiwi before Banana, and not in index order.
    log.added.clear();
    index.Hold();
    new QivLibraryIndexItem(&index, QivWideString(u"Kiwi"), 0);
    new QivLibraryIndexItem(&index, QivWideString(u"Banana"), 0);
    // Asking for the first entry needs the order, so the held ones are placed at once, although
    // the hold has not been released.
    EXPECT_EQ(index.First()->name.View(), u"apple") << "the order used places them";
    EXPECT_EQ(log.added, (std::vector<std::u16string>{u"Kiwi", u"Banana"}));
    auto* lime = new QivLibraryIndexItem(&index, QivWideString(u"Lime"), 0);
    // The entry is still held, so its arrival is announced just before its removal. A listener can
    // thus count on never being told of the departure of an entry it has not heard of.
    index.DeleteEntry(lime);
    EXPECT_EQ(log.added.back(), u"Lime");
    EXPECT_EQ(log.removed, (std::vector<std::u16string>{u"Lime"}));
    new QivLibraryIndexItem(&index, QivWideString(u"Plum"), 0);
    index.Clear();  // frees the held entry unannounced
    // Clear has already disposed of the held entry, so this release has nothing left to place or
    // announce.
    index.Release();
    EXPECT_EQ(log.added.back(), u"Lime");
    EXPECT_TRUE(Rows(index).empty());
    // The lookup table must forget held entries as well, or it would hand out a pointer to one
    // that has been freed.
    EXPECT_EQ(index.Find(u"plum"), nullptr);
}

// Lookups stay right through growth and deletions in any order: many names share probe runs of
// the lookup table, and deleting one must leave every other name findable. A name entered twice
// in different case is found as its first entry until that one goes.
TEST(NameIndex, LookupsSurviveGrowthAndDeletionsInAnyOrder) {
    QivLibraryIndex index;
    std::vector<QivLibraryIndexItem*> entries;
    for (int i = 0; i < 3000; ++i) {
        // Multiplying by 7919 and taking the rest by the prime 3001 scatters the numbers without
        // repeating one: i = 0, 1, 2 give 0, 1917 and 833. All 3000 names are therefore different,
        // and each lookup has exactly one right answer.
        const std::string name = "Name " + std::to_string(i * 7919 % 3001);
        entries.push_back(new QivLibraryIndexItem(&index, QivWideString(std::u16string(name.begin(), name.end())), 1));
    }
    std::vector<bool> gone(entries.size(), false);
    // The step is 1 or 2 depending on i, which visits 0, 1, 3, 4, 6, 7 and so on. Two of every
    // three entries go, 2000 in all, and 1000 stay scattered among the gaps.
    for (size_t i = 0; i < entries.size(); i += 1 + i % 3) {
        index.DeleteEntry(entries[i]);
        // The pointer in entries no longer leads to a live entry after the deletion, so this flag
        // records that null is expected for it.
        gone[i] = true;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // Repeats the formula used for entering the names, but in capitals, so the lookup must
        // also ignore case after the deletions. The two formulas have to stay the same.
        const std::string upper = "NAME " + std::to_string(i * 7919 % 3001);
        QivLibraryIndexItem* found = index.Find(std::u16string(upper.begin(), upper.end()));
        EXPECT_EQ(found, gone[i] ? nullptr : entries[i]) << upper;
    }

    auto* first = new QivLibraryIndexItem(&index, QivWideString(u"Twice"), 1);
    auto* second = new QivLibraryIndexItem(&index, QivWideString(u"TWICE"), 1);
    EXPECT_EQ(index.Find(u"twice"), first);
    // The lookup has to pass from the deleted entry to the later one of the same name; dropping
    // the name altogether would lose an entry that is still in the index.
    index.DeleteEntry(first);
    EXPECT_EQ(index.Find(u"twice"), second);
    index.DeleteEntry(second);
    EXPECT_EQ(index.Find(u"twice"), nullptr);
}

}  // namespace
