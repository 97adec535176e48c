// Surname marks: put in from the known surnames and joint authors, copied from another book's
// marked lines, and spread with a book's author, to the books the walks as first written reach;
// and, after random detections, marks and propagations, the name indexes equal those of a
// catalogue built anew from the same records.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text/wide_text.h"
#include "catalogue/library_file.h"
#include "tests/catalogue/detection_helpers.h"
#include "tests/support/wide_text.h"

namespace {

using detection::Authors;
using detection::Catalogue;
using detection::Title;

// A row gives the author lines of other books and the tested line before and after
// PutSurnamesFirst, where "&" stands before each word marked as a surname. Rows with an unchanged
// line matter as much as the marked ones. "Smith &Jones" makes Smith a joint author's name, so
// "Will Smith Jr" stays unmarked although "John &Smith" makes Smith a surname too.
TEST(PutSurnamesFirst, MarksByTheKnownSurnamesAndJointAuthors) {
    const struct {
        const char* name;
        std::vector<std::u16string> known;  // author lines of other books
        const char16_t* line;
        const char16_t* marked;
    } cases[] = {
        {"known surname", {u"John &Smith"}, u"Will Smith Jr", u"Will &Smith Jr"},
        {"a surname in another case", {u"John &SMITH"}, u"will smith", u"will &smith"},
        {"two-word surname", {u"&Van &Gogh Vincent"}, u"Theo Van Gogh", u"Theo &Van &Gogh"},
        {"a joint author's name beats the surname", {u"John &Smith", u"Smith &Jones"}, u"Will Smith Jr",
         u"Will Smith Jr"},
        {"first word a joint author's: the second marked", {u"John &Smith"}, u"John Doe", u"John &Doe"},
        {"second word a joint author's: the first marked", {u"John &Smith"}, u"Doe John", u"&Doe John"},
        {"both words joint authors'", {u"John &Smith", u"Ann &Lee"}, u"John Ann", u"John Ann"},
        {"neither", {u"John &Smith"}, u"Peter Pan", u"Peter Pan"},
        {"not two words of letters", {u"John &Smith"}, u"John D2", u"John D2"},
        {"an empty index", {}, u"Peter Pan", u"Peter Pan"},
        {"a surname only as a word's start", {u"Ann &Lee"}, u"Bruce Leeds", u"Bruce Leeds"},
    };
    // A new catalogue for each row keeps the known names of one row from marking the line of the
    // next.
    for (const auto& c : cases) {
        Catalogue cat;
        // The known lines must be in the catalogue before the call, since the marks are drawn from
        // names it already holds.
        for (const std::u16string& line : c.known) cat.Book(line);
        QivLibraryFile* book = cat.Book(c.line);
        book->PutSurnamesFirst();
        EXPECT_EQ(Authors(book), c.marked) << c.name;
    }
}

// Marking goes line by line: a line that already has a mark keeps it, and its neighbour without
// one is still looked up. Once no unmarked line is left, allAuthorsMarked becomes 1, the value
// that makes the spreading walks below pass a book over.
TEST(PutSurnamesFirst, LeavesMarkedLinesAndMarksTheOthers) {
    Catalogue cat;
    cat.Book(u"John &Smith");
    QivLibraryFile* mixed = cat.Book(u"Ann &Lee\r\nMary Smith");
    mixed->PutSurnamesFirst();
    EXPECT_EQ(Authors(mixed), u"Ann &Lee\r\nMary &Smith");
    EXPECT_EQ(mixed->allAuthorsMarked, 1);

    QivLibraryFile* allMarked = cat.Book(u"&Smith Mary\r\nAnn &Lee");
    // Compared with its value before the call, not with zero, so the check holds whatever adding
    // the book leaves in the field.
    const uint8_t changedBefore = allMarked->changed;
    allMarked->PutSurnamesFirst();
    EXPECT_EQ(Authors(allMarked), u"&Smith Mary\r\nAnn &Lee");
    EXPECT_EQ(allMarked->changed, changedBefore);
}

// Lines are paired by their number and compared without case. On a match the target takes the
// source's line whole, spelling included: "john smith" becomes "John &Smith", not "john &smith".
// An equal name on another line gets nothing, and source lines past the target's last one are
// ignored.
TEST(CopySurnameMarks, CopiesOntoTheEqualLineInTheSamePlace) {
    const struct {
        const char* name;
        const char16_t* from;
        const char16_t* to;
        const char16_t* result;
    } cases[] = {
        {"same line", u"John &Smith", u"john smith", u"John &Smith"},
        {"second line", u"Ann Lee\r\nJohn &Smith", u"Ann Lee\r\nJOHN SMITH", u"Ann Lee\r\nJohn &Smith"},
        {"on different lines", u"John &Smith\r\nAnn Lee", u"Ann Lee\r\nJohn Smith", u"Ann Lee\r\nJohn Smith"},
        {"other text", u"John &Smith", u"John Smyth", u"John Smyth"},
        {"more lines than the other", u"Ann Lee\r\nJohn &Smith", u"Ann Lee", u"Ann Lee"},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* from = cat.Book(c.from);
        QivLibraryFile* to = cat.Book(c.to);
        from->CopySurnameMarks(*to);
        EXPECT_EQ(Authors(to), c.result) << c.name;
    }
}

TEST(PropagateAuthorName, GivesTheAuthorAndSpreadsItsMarks) {
    Catalogue cat;
    QivLibraryFile* source = cat.Book(u"John &Smith", u"His Tale");
    // These books have no authors yet, only preview lines. In this one the name fills a line and
    // the title is the next line; in the one below it name and title share a line, parted by a
    // dash, and the name is in capitals. "Johnny Smith" must not pass for "John Smith".
    QivLibraryFile* b = cat.BookWithPreview({u"John Smith", u"Second Tale", u"Text"});
    QivLibraryFile* c = cat.BookWithPreview({u"JOHN SMITH - Third Tale", u"Text"});
    QivLibraryFile* other = cat.BookWithPreview({u"Johnny Smith", u"Other Tale", u"Text"});
    QivLibraryFile* unmarked = cat.Book(u"Ann Lee\r\njohn smith", u"Joint Tale");
    // Shares only the surname with the source, so no line can be copied to it; its mark has to
    // come from the known surname Smith.
    QivLibraryFile* bySurname = cat.Book(u"Will Smith", u"Fourth Tale");
    source->PropagateAuthorName();
    EXPECT_EQ(Authors(b), u"John &Smith");
    EXPECT_EQ(Title(b), u"Second Tale");
    EXPECT_EQ(Authors(c), u"John &Smith");
    EXPECT_EQ(Title(c), u"Third Tale");
    EXPECT_EQ(Authors(other), u"");
    // Not copied (the name stands on another line), then marked by the known surname.
    EXPECT_EQ(Authors(unmarked), u"Ann Lee\r\njohn &smith");
    EXPECT_EQ(Authors(bySurname), u"Will &Smith");
    // The call must leave the counter balanced at zero.
    EXPECT_EQ(cat.library.busyCounter, 0);

    // A book without authors gives nothing.
    QivLibraryFile* nameless = cat.Book({}, u"Untitled");
    // The first preview line equals the title of the book without authors, and even so nothing may
    // be taken as an author.
    QivLibraryFile* waiting = cat.BookWithPreview({u"Untitled", u"A Tale", u"Text"});
    nameless->PropagateAuthorName();
    EXPECT_EQ(Authors(waiting), u"");
}

// ---- the spreading walks against the walks as first written ---------------------------------

// PropagateAuthorName's walks written out plainly: for each marked line of the book and each of
// its surnames that the author index knows, every book of the list in turn, its authors read
// afresh. Books with authors only: nothing waits in the preview tree for the author.
namespace first_walks {

// Lengths are passed explicitly, so a view cut from the middle of a longer text compares correctly
// without a terminator.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// The name must end the text or be followed by a space: "Smith" accepts "Smith" and "Smith John"
// but not "Smithson Ann". The prefix test comes first, so the character after the name is read
// only when the text begins with it.
bool StartsAtBlank(std::u16string_view text, std::u16string_view name) {
    return WideStartsWithNoCase(text.data(), int(text.size()), name.data(), int(name.size())) != 0 &&
           (text.size() == name.size() || text[name.size()] == u' ');
}

// Any character up to the space bounds a word, line breaks included, so a name is found on any
// line of a joint text: in "Ann Lee\r\nJohn Smith" the name "John Smith" matches at 9, after the
// line feed at 8. In "John Smith-Lee" it fails, because a hyphen follows. Callers skip empty
// words.
bool HoldsAsWhole(std::u16string_view text, std::u16string_view word) {
    for (size_t start = 0; start + word.size() <= text.size(); start++) {
        const size_t end = start + word.size();
        if (EqualNoCase(text.substr(start, word.size()), word) && (start == 0 || text[start - 1] <= u' ') &&
            (end == text.size() || text[end] <= u' '))
            return true;
    }
    return false;
}

// Bounds do not count here, so "Smith" is found inside "Smithson Ann" too. The test only picks
// books worth trying; CopySurnameMarks and PutSurnamesFirst decide whether a line changes.
bool Holds(std::u16string_view text, std::u16string_view word) {
    for (size_t start = 0; start + word.size() <= text.size(); start++)
        if (EqualNoCase(text.substr(start, word.size()), word)) return true;
    return false;
}

// The author index holds an entry at text's place that test accepts.
template <typename Test>
bool Known(QivLibrary& library, const std::u16string& text, const Test& test) {
    // Only the entry at the lower bound and the one just before it are tried. A null lower bound
    // counts as not known, with no look at other entries.
    QivLibraryIndexItem* at = library.authorTailIndex.LowerBound(QivWideString(text));
    if (!at) return false;
    QivLibraryIndexItem* before = library.authorTailIndex.Prev(at);
    return test(at->name.View()) || (before && test(before->name.View()));
}

// Gives owned strings, not views, so Propagate keeps the lines it started with while the walks
// rewrite authors of books.
std::vector<std::u16string> Lines(const QivWideString& text) {
    std::vector<std::u16string> lines;
    for (std::u16string_view line : WideSplitLines(text.View())) lines.emplace_back(line);
    return lines;
}

// Two passes, and their order matters, since the second meets books the first has changed. The
// first looks for whole marked lines, the second for surnames alone. Stored lines carry the "&"
// and display lines are the text to search for; they are paired by number, up to the shorter list.
void Propagate(QivLibraryFile& from) {
    if (from.displayAuthors.IsEmpty()) return;
    QivLibrary& library = *from.library;
    const std::vector<std::u16string> stored = Lines(from.authors), display = Lines(from.displayAuthors);
    for (size_t n = 0; n < stored.size() && n < display.size(); ++n) {
        const std::u16string& line = display[n];
        if (stored[n].find(u'&') == std::u16string::npos || line.empty()) continue;
        // A line the author index does not hold starts no walk, even if some book's text contains
        // it.
        if (!Known(library, line, [&](std::u16string_view name) { return EqualNoCase(name, line); })) continue;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next)
            if (book->allAuthorsMarked == 0 && HoldsAsWhole(book->authors.View(), line)) from.CopySurnameMarks(*book);
    }
    for (const std::u16string& surname : Lines(from.surnames)) {
        if (surname.empty()) continue;
        if (!Known(library, surname, [&](std::u16string_view name) { return StartsAtBlank(name, surname); })) continue;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
            if (book->allAuthorsMarked != 0 || !Holds(book->authors.View(), surname)) continue;
            // Copying comes first, so a line equal to the source's takes the source's spelling and
            // marks. PutSurnamesFirst then handles what is left, such as the same name on another
            // line, and leaves marked lines as they are.
            from.CopySurnameMarks(*book);
            book->PutSurnamesFirst();
        }
    }
}

}  // namespace first_walks

// Catalogues of one seed are built twice; one book of each spreads its marks by
// PropagateAuthorName, the other's twin by the first walks: every book's authors come out the
// same. The names share words and surnames, stand alone and in joint lines, with and without
// marks and in other case, so that walks change books that later walks visit.
TEST(PropagateAuthorName, ChangesTheBooksTheFirstWalksChange) {
    // "Smithson Ann", "Johnny Smith" and "John Smith-Lee" hold a searched name as part of a longer
    // word, and "&Van &Gogh Vincent" has a surname of two words.
    static const char16_t* const kLines[] = {
        u"John &Smith", u"John Smith", u"john smith", u"Will Smith", u"Will &Smith", u"Smith John", u"Ann &Lee",
        u"Ann Lee",     u"ann LEE",    u"Lee Smith",  u"&Lee Smith", u"Johnny Smith", u"Smithson Ann", u"Peter Pan",
        u"John Smith-Lee", u"&Van &Gogh Vincent", u"Van Gogh Vincent", u"Vincent"};
    // Counts the author texts changed by a round. Two walks that both did nothing would agree on
    // every book, so agreement alone proves little.
    int changed = 0;
    for (uint32_t seed = 1; seed <= 60; seed++) {
        // The generator is seeded inside, so two calls draw the same numbers and the books at
        // equal positions in the two catalogues are twins.
        const auto build = [seed](Catalogue& cat) {
            std::mt19937 rng(seed);
            const auto line = [&] { return std::u16string(kLines[rng() % std::size(kLines)]); };
            std::vector<QivLibraryFile*> books;
            for (int k = 0; k < 40; k++) {
                std::u16string authors = line();
                // Another line follows while the draw is 0, one chance in four, and the text is
                // shorter than 60 characters: draws of 0, 0, 3 give three lines.
                for (unsigned more = rng() % 4; more == 0 && authors.size() < 60; more = rng() % 4) authors += u"\r\n" + line();
                books.push_back(cat.Book(authors, u"Tale " + std::u16string(1, char16_t(u'A' + k % 26))));
            }
            return books;
        };
        Catalogue ours, theirs;
        const std::vector<QivLibraryFile*> a = build(ours), b = build(theirs);
        std::mt19937 pick(seed * 31);
        // The rounds go on with the same catalogues, so later ones start from books already marked
        // in part.
        for (int round = 0; round < 3; round++) {
            const size_t from = pick() % a.size();
            const std::vector<std::u16string> before = [&] {
                std::vector<std::u16string> all;
                for (const QivLibraryFile* book : a) all.push_back(Authors(book));
                return all;
            }();
            a[from]->PropagateAuthorName();
            first_walks::Propagate(*b[from]);
            for (size_t k = 0; k < a.size(); k++) {
                // Stops at the first difference: once twins differ, later rounds no longer start
                // from equal catalogues.
                ASSERT_EQ(Authors(a[k]), Authors(b[k])) << "seed " << seed << ", round " << round << ", book " << k;
                changed += Authors(a[k]) != before[k];
            }
        }
    }
    EXPECT_GT(changed, 50);  // the walks did mark books
}

// ---- the indexes stay those of the books' records ------------------------------------------

std::string Difference(QivLibraryIndex& live, QivLibraryIndex& fresh, bool valueFollowsName) {
    // Rows are compared pairwise in index order, so a misplaced entry shows up as well as a wrong
    // one. The sizes must be equal before the loop may read both lists by one position.
    const std::vector<catalogue::Row> a = catalogue::Rows(live), b = catalogue::Rows(fresh);
    if (a.size() != b.size()) return "entries " + std::to_string(a.size()) + " against " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Names that differ only in case count as equal, but count and marked must match exactly.
        // The value is compared only when the caller says it follows the name.
        const bool same = WideCompareNoCase(a[i].name.data(), int(a[i].name.size()), b[i].name.data(),
                                            int(b[i].name.size())) == 0 &&
                          a[i].count == b[i].count && a[i].marked == b[i].marked &&
                          (!valueFollowsName || a[i].value == b[i].value);
        if (!same)
            return "entry " + std::to_string(i) + ": " + testing::PrintToString(a[i]) + " against " +
                   testing::PrintToString(b[i]);
    }
    // An empty text means equal, which is what ExpectSameAsRebuilt checks for.
    return {};
}

void ExpectSameAsRebuilt(QivLibrary& library, int step) {
    QivLibrary fresh;
    // Settings are copied before the first book goes in, so both catalogues form their names in
    // the same way.
    fresh.SetNameFormat(library.letterLevel, library.nameFormat);
    QivLibraryCollection own(&fresh, QivLibraryCollection::kOwnLibrary, u"own");
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        // Unavailable books are left out of the rebuilt catalogue, so the live indexes match only
        // if they hold nothing of them either.
        if (book->unavailable) continue;
        QivOpt record;
        // Each book passes through a record and is read back from it, so a change that reached an
        // index but not the record, or the reverse, shows as a difference.
        book->WriteRecord(record, false, false);
        new QivLibraryFile(&fresh, &record, &own, "", QivWideString());
    }
    const auto liveIndexes = catalogue::SixIndexes(library);
    const auto freshIndexes = catalogue::SixIndexes(fresh);
    for (size_t i = 0; i < liveIndexes.size(); ++i) {
        // For the author name index the value is left out of the comparison; the other five must
        // agree in it too.
        const bool valueFollowsName = liveIndexes[i].second != &library.authorNameIndex;
        EXPECT_EQ(Difference(*liveIndexes[i].second, *freshIndexes[i].second, valueFollowsName), "")
            << liveIndexes[i].first << " index after step " << step;
    }
}

TEST(DetectionProperty, IndexesEqualThoseOfTheRecordsAfterEveryOperation) {
    static const char16_t* const kNames[] = {u"John Smith", u"john SMITH", u"Ann Lee", u"Olga Orlova", u"Will Smith",
                                             u"J o h n  S m i t h", u"Peter PAN", u"Mary Jane"};
    static const char16_t* const kLines[] = {u"John &Smith", u"Ann &Lee", u"Smith &Jones", u"Will Smith", u"Mary Jane",
                                             u"&Van &Gogh Vincent", u"ann lee"};
    // Some entries are no use as names (empty, digits), some are names that may land in a title's
    // place, and "Ann Lee - Story" joins both.
    static const char16_t* const kOther[] = {u"The Tale", u"", u"SECOND TALE", u"12345", u"Chapter one begins here",
                                             u"Mary Jane", u"Ann Lee - Story"};
    std::mt19937 rng(4111);
    const auto pick = [&](const auto& pool) { return std::u16string(pool[rng() % std::size(pool)]); };
    Catalogue cat;
    std::vector<QivLibraryFile*> books;
    for (int step = 0; step < 300; ++step) {
        const unsigned op = rng() % 8;
        // Draws 0 to 2 add a book, and so does any draw while there are fewer than three, so the
        // operations below have books to work on.
        if (op < 3 || books.size() < 3) {
            std::vector<std::u16string> preview;
            // Two to five preview lines, each a name or other text with equal chance.
            for (int n = 2 + int(rng() % 4); n > 0; --n) preview.push_back(rng() % 2 ? pick(kNames) : pick(kOther));
            books.push_back(rng() % 3 ? cat.BookWithPreview(preview) : cat.Book(pick(kLines), u"Title"));
        } else {
            QivLibraryFile* book = books[rng() % books.size()];
            switch (op) {
                case 3: book->DetectAuthorTitle(nullptr, u""); break;
                case 4: book->PutSurnamesFirst(); break;
                case 5: book->PropagateAuthorName(); break;
                case 6: book->ApplyAuthorName(QivWideString(pick(kNames)), QivWideString(pick(kNames))); break;
                // Draw 7. Both books are picked freely, so a book may be asked to copy marks onto
                // itself.
                default: books[rng() % books.size()]->CopySurnameMarks(*book); break;
            }
        }
        // Checking after every step ties a difference to the one operation that caused it.
        ExpectSameAsRebuilt(cat.library, step);
        ASSERT_EQ(cat.library.busyCounter, 0);
        // The index checks do not stop the test by themselves; without this, one wrong entry could
        // be reported again at every later step.
        if (HasFailure()) break;
    }
    // Indexes without author names would have agreed at every step as well, so enough books must
    // end up with authors.
    int named = 0;
    for (QivLibraryFile* book : books) named += !book->authors.IsEmpty();
    EXPECT_GT(named, 20);  // the operations did change books
}

}  // namespace
