// Editing a book's catalogue fields: the cleaning rules of authors and titles, repeated authors,
// re-indexing, the change stamp, the state setters, the reading time left and the reading time
// spent.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/text/text_utils.h"
#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/wide_text.h"

namespace {

// Runs each edit against a small catalogue and reads the outcome straight from the book's public
// fields, the library's indexes and the written record. Table rows get a Catalogue of their own
// inside the loop, so nothing a row stores or indexes can reach the next one. The collection takes
// the library's address, so library has to stay declared before own. Some tests assign fields such
// as readingTime or letters directly, which goes past the setters and their change flag. Two
// results are then compared: the field itself, and whether changed and lastModified moved with it.
struct Catalogue {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};
    // A new book has changed at 0 and an empty lastModified even when fields are given; the tests
    // of edits that must not count rely on that.
    QivLibraryFile* Book(const catalogue::Fields& fields = {}) { return catalogue::NewBook(library, &own, fields); }
};

bool LooksStamped(const std::string& text) {
    // The whole text must match, with two blanks between date and time, so an empty stamp fails.
    // Only the shape is checked: month 99 would pass.
    return std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d  \d\d:\d\d:\d\d)"));
}

// Lone LF and lone CR become CR LF, and blanks and breaks around the text go, but an empty line
// between names stays. That is why "Bob, empty line, Bob" leaves a leading break: the first Bob
// goes as a duplicate while the empty line after it is kept. Letter-spaced text loses one blank
// from each run, so a single blank vanishes and three become two.
TEST(FieldEdits, AuthorLinesAreCleaned) {
    const struct {
        const char16_t* given;
        const char16_t* stored;
    } cases[] = {
        // Letters set apart by blanks are joined; a triple blank between names leaves two.
        {u"J o h n   S m i t h", u"John  Smith"},
        {u"A B C", u"A B C"},  // 6 characters or fewer: never letter-spaced
        {u"A B C D", u"ABCD"},
        {u"Ann Lee", u"Ann Lee"},
        {u"\"Smith\".", u"Smith"},
        {u"\"Smith\"", u"Smith"},
        {u"'Smith'", u"Smith"},
        {u"\"Sm\"ith\"", u"\"Sm\"ith\""},  // three quotes stay
        {u"\"Smith", u"\"Smith"},
        {u"\"Smith\"'", u"\"Smith\"'"},  // not quoted with either mark
        {u"John S.", u"John S."},        // an initial after a blank keeps its period
        {u"A.", u"A."},
        {u"John Smith.", u"John Smith"},
        {u"Henry 8.", u"Henry 8"},
        {u"Jr..", u"Jr.."},
        {u"John & Smith", u"John  Smith"},  // a '&' before a blank goes
        {u"John &Smith", u"John &Smith"},
        {u"John &3rd", u"John &3rd"},
        {u"Smith&", u"Smith"},
        {u"  Ann Lee \t\r\n\r\n Bob \r\n\r\n", u"Ann Lee\r\n\r\nBob"},
        {u"Ann\nBob\rCy", u"Ann\r\nBob\r\nCy"},
        // Of authors whose keys are equal the last one stays.
        {u"ann lee\r\nBob\r\nAnn Lee", u"Bob\r\nAnn Lee"},
        {u"&Smith John\r\nJohn &Smith", u"John &Smith"},
        {u"John &Smith\r\nJohn Smith", u"John &Smith\r\nJohn Smith"},  // the unmarked key keeps its order
        {u"Bob\r\n\r\nBob\r\n", u"\r\nBob"},
        {u"   ", u""},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = cat.Book();
        book->SetAuthors(c.given);
        EXPECT_EQ(book->authors.View(), c.stored) << QivWideString(c.given).ToAnsiString();
    }
}

// Outer blanks stay here, while SetAuthors trims them. A closing period goes after a word or a
// digit but not after a lone letter that follows a blank: "Etc." becomes "Etc", "Mr S." is kept.
TEST(FieldEdits, TitlesLoseQuotesLetterSpacingAndAClosingPeriodButNoBlanks) {
    const struct {
        const char16_t* given;
        const char16_t* stored;
    } cases[] = {
        {u"\"War and Peace\"", u"War and Peace"},
        {u"'War and Peace'.", u"War and Peace"},
        {u"W a r   a n d   P e a c e", u"War  and  Peace"},
        {u"Part 2.", u"Part 2"},
        {u"  Spaced  ", u"  Spaced  "},
        {u"Etc.", u"Etc"},
        {u"Mr S.", u"Mr S."},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = cat.Book();
        book->SetTitle(c.given);
        EXPECT_EQ(book->title.View(), c.stored) << QivWideString(c.given).ToAnsiString();
    }
}

TEST(FieldEdits, SettersReindexAndStampTheChange) {
    Catalogue cat;
    QivLibraryFile* book = cat.Book({{catalogue::kAuthors, u"Ann Lee"}, {catalogue::kCategories, u"Old"}});
    // The '&' marks the surname. It stays in authors, is left out of the name key ("John Smith"),
    // and gives the surname entry SMITH and the tree text with the surname first.
    book->SetAuthors(u"John &Smith");
    // The key of the old value must be gone as well; a leftover entry would still lead to this
    // book.
    EXPECT_EQ(book->FindAuthorNameEntry(u"Ann Lee"), nullptr);
    EXPECT_NE(book->FindAuthorNameEntry(u"John Smith"), nullptr);
    EXPECT_NE(book->FindSurnameEntry(u"SMITH"), nullptr);
    EXPECT_EQ(book->treeAuthors.View(), u"SMITH John");
    EXPECT_EQ(book->changed, 1);
    EXPECT_TRUE(LooksStamped(book->lastModified)) << book->lastModified;

    // A last level that is a number is split off: the path keeps "Saga\Part", the number becomes
    // 12 and numberFlag tells that there is one.
    book->SetSeries(u"Saga\\Part\\12");
    EXPECT_EQ(book->seriesPath.View(), u"Saga\\Part");
    EXPECT_EQ(book->seriesNumber, 12);
    EXPECT_EQ(book->numberFlag, 1);

    book->SetCategory(u"Fiction\\SF");
    const std::vector<catalogue::Row> rows = catalogue::Rows(cat.library.categoryIndex);
    // Exactly two rows means that "Old" was taken out and that the parent level "Fiction" has a
    // row of its own. The assertion also guards the two reads of rows below.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, u"Fiction");
    EXPECT_EQ(rows[1].name, u"Fiction\tSF");  // the index joins levels with a tab
    EXPECT_EQ(cat.library.busyCounter, 0);
}

// The setters compare after cleaning, so a value that differs only in blanks, quotes or a closing
// period is no edit. SetLanguage does not compare; see WhatEachSetterStoresAndStamps.
TEST(FieldEdits, AnEqualValueChangesNothing) {
    const std::function<void(QivLibraryFile&)> sameAgain[] = {
        [](QivLibraryFile& b) { b.SetAuthors(u"  Ann Lee."); },  // cleans to what is stored
        [](QivLibraryFile& b) { b.SetTitle(u"\"Title\""); },
        [](QivLibraryFile& b) { b.SetSeries(u"Saga\\1"); },
        [](QivLibraryFile& b) { b.SetCategory(u"Fiction"); },
    };
    int n = 0;
    for (const auto& set : sameAgain) {
        // The lambdas have no names, so a failure is told apart by its index in the table.
        SCOPED_TRACE(n++);
        Catalogue cat;
        QivLibraryFile* book = cat.Book({{catalogue::kAuthors, u"Ann Lee"},
                                         {catalogue::kTitle, u"Title"},
                                         {catalogue::kSeries, u"Saga\\1"},
                                         {catalogue::kCategories, u"Fiction"}});
        set(*book);
        EXPECT_EQ(book->changed, 0);
        EXPECT_EQ(book->lastModified, "");
    }
}

TEST(FieldEdits, NamingABookTakesItsPreviewOutOfTheTreeAndClearsSuspicion) {
    for (bool byTitle : {false, true}) {
        Catalogue cat;
        QivOpt paragraphs;
        paragraphs.SetChildTextWide(0, u"First words");
        QivLibraryFile* book = cat.Book();
        // The flag is set while the book has no preview items, so loading them is what has to
        // enter them in the tree.
        book->SetPreviewIndexed(true);
        book->LoadPreviewItems(paragraphs);
        book->suspicious = 1;
        // Without this check a tree that was never filled would pass the Empty test further down.
        ASSERT_FALSE(cat.library.previewTree.Empty());
        if (byTitle)
            book->SetTitle(u"Named");
        else
            book->SetAuthors(u"Named");
        EXPECT_EQ(book->previewIndexed, 0);
        EXPECT_TRUE(cat.library.previewTree.Empty());
        EXPECT_EQ(book->PreviewCount(), 1) << "the paragraphs stay with the book";
        EXPECT_EQ(book->suspicious, 0);
    }
}

// Every setter here raises changed, but only language and comments also write lastModified.
// Progress and access data can therefore be saved without the book counting as edited.
TEST(StateSetters, WhatEachSetterStoresAndStamps) {
    const struct {
        const char* what;
        std::function<void(QivLibraryFile&)> set;
        std::function<bool(const QivLibraryFile&)> stored;
        bool stamps;
    } cases[] = {
        {"language", [](QivLibraryFile& b) { b.SetLanguage(u"ru"); },
         [](const QivLibraryFile& b) { return b.language.View() == u"ru"; }, true},
        {"comments", [](QivLibraryFile& b) { b.SetComments(u"note"); },
         [](const QivLibraryFile& b) { return b.comments.View() == u"note"; }, true},
        {"percent read, not limited here", [](QivLibraryFile& b) { b.SetPercentRead(150); },
         [](const QivLibraryFile& b) { return b.percentRead == 150; }, false},
        {"compression", [](QivLibraryFile& b) { b.SetCompression(9); },
         [](const QivLibraryFile& b) { return b.compression == 9; }, false},
        {"last read", [](QivLibraryFile& b) { b.SetLastRead("2024-01-02  03:04:05"); },
         [](const QivLibraryFile& b) { return b.lastRead == "2024-01-02  03:04:05"; }, false},
        {"last access", [](QivLibraryFile& b) { b.SetLastAccess("not checked"); },
         [](const QivLibraryFile& b) { return b.lastAccess == "not checked"; }, false},
        {"reading time", [](QivLibraryFile& b) { b.SetReadTime("1:02:03"); },
         [](const QivLibraryFile& b) { return b.readingTime == "1:02:03"; }, false},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = cat.Book();
        c.set(*book);
        EXPECT_TRUE(c.stored(*book)) << c.what;
        EXPECT_EQ(book->changed, 1) << c.what;
        EXPECT_EQ(LooksStamped(book->lastModified), c.stamps) << c.what;
    }
    // The same language again still stamps.
    Catalogue cat;
    QivLibraryFile* book = cat.Book({{36, u"ru"}});
    book->SetLanguage(u"ru");
    EXPECT_EQ(book->changed, 1);
    EXPECT_TRUE(LooksStamped(book->lastModified));
    // The stored record holds the percent limited.
    book->SetPercentRead(150);
    QivOpt record;
    book->WriteRecord(record, false, false);
    // The field itself keeps 150; the limit applies when the record is written. The default of 0
    // makes a missing child fail too.
    EXPECT_EQ(record.GetChildInt(64, 0), 100);
}

TEST(StateSetters, AnUnavailableBookTakesNoEdit) {
    const std::function<void(QivLibraryFile&)> setters[] = {
        [](QivLibraryFile& b) { b.SetAuthors(u"Other"); },    [](QivLibraryFile& b) { b.SetTitle(u"Other"); },
        [](QivLibraryFile& b) { b.SetSeries(u"Other"); },     [](QivLibraryFile& b) { b.SetCategory(u"Other"); },
        [](QivLibraryFile& b) { b.SetLanguage(u"xx"); },      [](QivLibraryFile& b) { b.SetComments(u"xx"); },
        [](QivLibraryFile& b) { b.SetPercentRead(7); },       [](QivLibraryFile& b) { b.SetCompression(7); },
        [](QivLibraryFile& b) { b.SetLastRead("x"); },        [](QivLibraryFile& b) { b.SetLastAccess("x"); },
        [](QivLibraryFile& b) { b.SetReadTime("x"); },
    };
    int n = 0;
    for (const auto& set : setters) {
        SCOPED_TRACE(n++);
        Catalogue cat;
        const catalogue::Fields fields = {{catalogue::kAuthors, u"Ann"}, {catalogue::kTitle, u"T"}};
        // A twin with the same fields supplies the expected record, so the byte comparison notices
        // a change in any written field, not just the one the setter is for.
        QivLibraryFile* untouched = cat.Book(fields);
        QivLibraryFile* book = cat.Book(fields);
        book->SetUnavailable(true);
        set(*book);
        book->unavailable = 0;  // WriteRecord writes nothing for an unavailable book
        QivOpt after;
        book->WriteRecord(after, false, false);
        QivOpt expected;
        untouched->WriteRecord(expected, false, false);
        EXPECT_EQ(testsupport::OptBytes(after), testsupport::OptBytes(expected)) << "the fields stay";
        // SetUnavailable must not raise the flag either, since it ran before the setter.
        EXPECT_EQ(book->changed, 0);
        EXPECT_EQ(cat.library.busyCounter, 0);
    }
}

TEST(StateSetters, TheStampIsTheLocalTimeNow) {
    Catalogue cat;
    QivLibraryFile* book = cat.Book();
    // The clock may tick between the calls, so the stamp may equal the text taken before or the
    // one taken after.
    const std::string before = CatalogueDateTextNow();
    book->StampChange();
    const std::string after = CatalogueDateTextNow();
    EXPECT_TRUE(book->lastModified == before || book->lastModified == after) << book->lastModified;
    EXPECT_TRUE(LooksStamped(book->lastModified));
    // A second stamp leaves changed at 1: it is a flag, not a counter.
    book->StampChange();
    EXPECT_EQ(book->changed, 1);
}

// The unread letters divided by the speed give seconds, rounded to whole minutes before hours are
// split off. 36000 letters at 50% leave 18000; at speed 50 that is 360 s, "0:06". 178470 letters
// give 3569.4 s, 59.49 minutes, "0:59". A letter count that is not a plain positive number, or a
// speed of 0 or less, gives an empty text, which differs from the "0:00" of a finished book.
TEST(RemainingTime, HoursAndMinutesAtTheReadingSpeed) {
    const struct {
        const char* letters;
        int32_t percent;
        int32_t speed;
        const char* expected;
    } cases[] = {
        {"36000", 50, 50, "0:06"},
        {"36000", 100, 50, "0:00"},
        {"36000", 0, 50, "0:12"},
        {"179995", 0, 50, "1:00"},  // 3599.9 s: whole minutes first, never 0:60
        {"179970", 0, 50, "1:00"},  // 3599.4 s rounds to 60 minutes
        {"178470", 0, 50, "0:59"},  // 3569.4 s
        {"36000", 150, 50, "0:00"},  // percent read clamped to 0..100
        {"36000", -20, 50, "0:12"},
        {"360000000000", 0, 50, "2000000:00"},  // hours are not limited
        {"", 0, 50, ""},
        {"0", 0, 50, ""},
        {"-5", 0, 50, ""},
        {"12ab", 0, 50, ""},
        {"36000", 0, 0, ""},
        {"36000", 0, -1, ""},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        cat.library.readingSpeed = c.speed;
        QivLibraryFile* book = cat.Book();
        book->letters = c.letters;
        book->percentRead = c.percent;
        EXPECT_EQ(book->GetRemainingTime(), c.expected) << c.letters << " " << c.percent << "% at " << c.speed;
    }
}

// The stored text is turned into seconds, added to and written anew, so "0:00:90" plus 1 is 91 s,
// "0:01:31". A text that cannot be read counts as 0 and is replaced. Size is judged by value, not
// by digits, hence the long run of zeros is accepted. The last row is exactly the largest signed
// 64-bit number of seconds; one more does not fit, so only the new second remains.
TEST(ReadingTime, SecondsAddUpAndDamagedTextsCountAsNothing) {
    const struct {
        const char* stored;
        int32_t seconds;
        const char* expected;
    } cases[] = {
        {"", 75, "0:01:15"},
        {"1:59:59", 1, "2:00:00"},
        {"123:00:00", 1, "123:00:01"},
        {"5:30", 1, "0:05:31"},   // minutes and seconds only
        {"1-00-00", 1, "1:00:01"}, // any separators
        {"0:00:90", 1, "0:01:31"},  // digits are not checked against 60
        {"1:x0:00", 5, "0:00:05"},
        {"abc", 5, "0:00:05"},
        {" 1:00:00", 5, "0:00:05"},
        {"-1:00:00", 5, "0:00:05"},
        {"99999999999999999999:00:00", 5, "0:00:05"},  // past 64 bits
        {"00000000000000000000000001:00:00", 5, "1:00:05"},
        {"123456789:00:00", 1, "123456789:00:01"},
        {"2562047788015215:30:07", 1, "0:00:01"},  // the sum passes 64 bits
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = cat.Book();
        book->readingTime = c.stored;
        book->AddReadingTime(c.seconds);
        EXPECT_EQ(book->readingTime, c.expected) << "\"" << c.stored << "\" + " << c.seconds;
        EXPECT_EQ(book->changed, 1);
    }
    // Zero or negative seconds leave the text alone and the book unflagged.
    for (int32_t nothing : {0, -1}) {
        Catalogue cat;
        QivLibraryFile* book = cat.Book();
        book->readingTime = "1:00:00";
        book->AddReadingTime(nothing);
        EXPECT_EQ(book->readingTime, "1:00:00");
        EXPECT_EQ(book->changed, 0);
    }
}

}  // namespace
