// Surname marks: put in from the known surnames and joint authors, copied from another book's
// marked lines, and spread with a book's author; and, after random detections, marks and
// propagations, the name indexes equal those of a catalogue built anew from the same records.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text/wide_text.h"
#include "library/model/library_file.h"
#include "tests/library/model/detection_helpers.h"
#include "tests/support/wide_text.h"

namespace {

using detection::Authors;
using detection::Catalogue;
using detection::Title;

TEST(PutSurnamesFirst, MarksByTheKnownSurnamesAndJointAuthors) {
    // An & stands before each word of a surname. A known surname marks the line where it occurs as
    // whole words, unless that word is also an unmarked name of a known author, as Smith is in
    // Smith &Jones. Without a surname match, a line of two words is marked by elimination: John is
    // unmarked in John &Smith, so John Doe becomes John &Doe. When both words or neither are such
    // names, the line stays as it is.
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
    for (const auto& c : cases) {
        Catalogue cat;
        for (const std::u16string& line : c.known) cat.Book(line);
        QivLibraryFile* book = cat.Book(c.line);
        book->PutSurnamesFirst();
        EXPECT_EQ(Authors(book), c.marked) << c.name;
    }
}

TEST(PutSurnamesFirst, LeavesMarkedLinesAndMarksTheOthers) {
    Catalogue cat;
    cat.Book(u"John &Smith");
    QivLibraryFile* mixed = cat.Book(u"Ann &Lee\r\nMary Smith");
    mixed->PutSurnamesFirst();
    EXPECT_EQ(Authors(mixed), u"Ann &Lee\r\nMary &Smith");
    // One line was marked beforehand and one by the call, and together they set the flag to 1.
    EXPECT_EQ(mixed->allAuthorsMarked, 1);

    QivLibraryFile* allMarked = cat.Book(u"&Smith Mary\r\nAnn &Lee");
    // A book with nothing left to mark must not be reported as changed, so the flag is compared
    // and not just the text.
    const uint8_t changedBefore = allMarked->changed;
    allMarked->PutSurnamesFirst();
    EXPECT_EQ(Authors(allMarked), u"&Smith Mary\r\nAnn &Lee");
    EXPECT_EQ(allMarked->changed, changedBefore);
}

TEST(CopySurnameMarks, CopiesOntoTheEqualLineInTheSamePlace) {
    // Lines are paired by position and compared without case. A match takes over the source's
    // whole line, spelling included, so JOHN SMITH turns into John &Smith; the same name on
    // another line gets nothing, and surplus source lines are ignored.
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
    // The books take different paths: b and c have no author yet and get one from their preview,
    // on a line of its own or before a dash with the title; other begins with Johnny, which is not
    // John; bySurname has another author and gains just the mark on Smith.
    QivLibraryFile* source = cat.Book(u"John &Smith", u"His Tale");
    QivLibraryFile* b = cat.BookWithPreview({u"John Smith", u"Second Tale", u"Text"});
    QivLibraryFile* c = cat.BookWithPreview({u"JOHN SMITH - Third Tale", u"Text"});
    QivLibraryFile* other = cat.BookWithPreview({u"Johnny Smith", u"Other Tale", u"Text"});
    QivLibraryFile* unmarked = cat.Book(u"Ann Lee\r\njohn smith", u"Joint Tale");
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
    EXPECT_EQ(cat.library.busyCounter, 0);

    // A book without authors gives nothing.
    QivLibraryFile* nameless = cat.Book({}, u"Untitled");
    // Its preview opens with the other book's title, which must not be taken for an author.
    QivLibraryFile* waiting = cat.BookWithPreview({u"Untitled", u"A Tale", u"Text"});
    nameless->PropagateAuthorName();
    EXPECT_EQ(Authors(waiting), u"");
}

// ---- the indexes stay those of the books' records ------------------------------------------

std::string Difference(QivLibraryIndex& live, QivLibraryIndex& fresh, bool valueFollowsName) {
    // Returns an empty text if the indexes agree, otherwise the first difference. The sizes are
    // compared first because the loop reads both lists by the same index.
    const std::vector<catalogue::Row> a = catalogue::Rows(live), b = catalogue::Rows(fresh);
    if (a.size() != b.size()) return "entries " + std::to_string(a.size()) + " against " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Names count as equal in any case, so the two catalogues may spell one entry differently.
        // The value is compared where the caller says that it depends on the name.
        const bool same = WideCompareNoCase(a[i].name.data(), int(a[i].name.size()), b[i].name.data(),
                                            int(b[i].name.size())) == 0 &&
                          a[i].count == b[i].count && a[i].marked == b[i].marked &&
                          (!valueFollowsName || a[i].value == b[i].value);
        if (!same)
            return "entry " + std::to_string(i) + ": " + testing::PrintToString(a[i]) + " against " +
                   testing::PrintToString(b[i]);
    }
    return {};
}

void ExpectSameAsRebuilt(QivLibrary& library, int step) {
    QivLibrary fresh;
    // The letter level and the name format must match the live library's before the first book is
    // added, or the two sets of indexes would be built by different rules.
    fresh.SetNameFormat(library.letterLevel, library.nameFormat);
    QivLibraryCollection own(&fresh, QivLibraryCollection::kOwnLibrary, u"own");
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (book->unavailable) continue;
        QivOpt record;
        // The rebuilt book carries just what its record holds, so a live index entry that the
        // record does not justify shows up as a difference.
        book->WriteRecord(record, false, false);
        new QivLibraryFile(&fresh, &record, &own, "", QivWideString());
    }
    const auto liveIndexes = catalogue::SixIndexes(library);
    const auto freshIndexes = catalogue::SixIndexes(fresh);
    for (size_t i = 0; i < liveIndexes.size(); ++i) {
        // The author name index is left out of the value comparison; its names, counts and marks
        // are still compared.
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
    static const char16_t* const kOther[] = {u"The Tale", u"", u"SECOND TALE", u"12345", u"Chapter one begins here",
                                             u"Mary Jane", u"Ann Lee - Story"};
    // A fixed seed repeats the same run, so a failing step can be reached again by its number.
    std::mt19937 rng(4111);
    const auto pick = [&](const auto& pool) { return std::u16string(pool[rng() % std::size(pool)]); };
    Catalogue cat;
    std::vector<QivLibraryFile*> books;
    for (int step = 0; step < 300; ++step) {
        // Values 0 to 2 add a book and 3 to 7 choose an operation on an existing one. With fewer
        // than three books a book is added whatever was drawn.
        const unsigned op = rng() % 8;
        if (op < 3 || books.size() < 3) {
            std::vector<std::u16string> preview;
            for (int n = 2 + int(rng() % 4); n > 0; --n) preview.push_back(rng() % 2 ? pick(kNames) : pick(kOther));
            books.push_back(rng() % 3 ? cat.BookWithPreview(preview) : cat.Book(pick(kLines), u"Title"));
        } else {
            QivLibraryFile* book = books[rng() % books.size()];
            switch (op) {
                case 3: book->DetectAuthorTitle(nullptr, u""); break;
                case 4: book->PutSurnamesFirst(); break;
                case 5: book->PropagateAuthorName(); break;
                case 6: book->ApplyAuthorName(QivWideString(pick(kNames)), QivWideString(pick(kNames))); break;
                // The source is drawn anew and may be the target itself.
                default: books[rng() % books.size()]->CopySurnameMarks(*book); break;
            }
        }
        ExpectSameAsRebuilt(cat.library, step);
        ASSERT_EQ(cat.library.busyCounter, 0);
        // A difference left in the indexes could show again in later steps, so the first failing
        // step ends the run.
        if (HasFailure()) break;
    }
    int named = 0;
    for (QivLibraryFile* book : books) named += !book->authors.IsEmpty();
    EXPECT_GT(named, 20);  // the operations did change books
}

}  // namespace
