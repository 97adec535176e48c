// Author and title detection: the rules that tell a name line and a title, the class bits of
// the capital-letter detection, the split of "Author. Title", letter-spaced names, the scoring
// that picks the title beside a found author line, and the match of two books that start alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "tests/catalogue/detection_helpers.h"
#include "tests/support/wide_text.h"

namespace {

using detection::Authors;
using detection::Catalogue;
using detection::Title;

TEST(DetectionRules, NameLinesAndTitles) {
    const struct {
        const char16_t* text;
        bool notName;
    } names[] = {
        {u"J. Smith", false},         // an initial with its dot, a blank and a word
        {u"J Smith", true},           // a lone letter before a blank
        {u"Smith", true},             // one word
        {u"J.R.", false},             // two initials, no blank
        {u"John Smith", false},       {u"John R2 Smith", true},  // a digit after the first unit
        {u"1984", true},              {u"a b c d e f g", true},  // more than 4 blanks
        {u"", true},                  {u"Jean-Paul Sartre", true},  // '-' is no separator
    };
    for (const auto& c : names)
        EXPECT_EQ(QivLibraryFile::IsNotNameLine(c.text), c.notName) << testing::PrintToString(QivWideString(c.text));

    const struct {
        const char16_t* text;
        bool title;
    } titles[] = {
        {u"Cat", true},   {u"  Ox  ", false},        {u"12345", false}, {u"Aaaaaab", false}, {u"Aaaaab", true},
        {u"Ab 123", true}, {u"Ab 1234", false},        {u"War and Peace", true},
        {u"Zzzz", true},  {u"\u0412\u043e\u0439\u043d\u0430", true},  // Cyrillic letters count
    };
    for (const auto& c : titles)
        EXPECT_EQ(QivLibraryFile::LooksLikeTitle(c.text), c.title) << testing::PrintToString(QivWideString(c.text));
}

TEST(DetectionRules, ClassBitsOfPreviewParagraphs) {
    const struct {
        const char16_t* text;
        uint32_t bits;
    } cases[] = {
        {u"John SMITH", 36}, {u"John Smith", 20}, {u"JOHN SMITH", 40}, {u"john smith", 0},
        {u"J SMITH", 44},    // a one-letter first word: nothing of it is compared
        {u"John", 1},        {u"John  Smith", 1}, {u"John Sm1th", 2},  {u"Tom O'Neil", 2},
        {u"\u0418\u0432\u0430\u043d \u041f\u0415\u0422\u0420\u041e\u0412", 36},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = cat.BookWithPreview({c.text, u"a b c", u"d e f", u"g h i", u"j k l"});
        book->DetectByCapitals();
        EXPECT_EQ(book->previewItems[0]->classBits, c.bits) << testing::PrintToString(QivWideString(c.text));
    }
}

TEST(DetectionRules, SplitsAuthorAndTitleAtTheFirstDotAndBlank) {
    const struct {
        const char16_t* text;
        int result;
        const char16_t* authors;
        const char16_t* title;
    } cases[] = {
        {u"John Smith. The Long Road", 0, u"John Smith", u"The Long Road"},
        {u"  J. Smith.   Tale of it. Two  ", 0, u"J", u"Smith.   Tale of it. Two"},
        {u"John Smith. Ab", 1, u"", u""},   // a title under 3 units
        {u"John.Smith Story", 1, u"", u""},  // a dot without a blank
        {u". The Story", 1, u"", u""},       // no author
        {u"", 1, u"", u""},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = cat.Book();
        EXPECT_EQ(book->SetFromAuthorTitleText(c.text), c.result) << testing::PrintToString(QivWideString(c.text));
        EXPECT_EQ(Authors(book), c.authors);
        EXPECT_EQ(Title(book), c.title);
    }
}

TEST(DetectionRules, LetterSpacedNamesAreJoinedByTheKnownNames) {
    Catalogue cat;
    cat.Book(u"John &Smith");
    cat.Book(u"Ann Lee");
    QivLibraryFile* book = cat.Book();
    const struct {
        const char16_t* text;
        const char16_t* name;
    } cases[] = {
        {u"J o h n  S m i t h", u"John Smith"},
        {u"J O H N  S M I T H", u"John Smith"},
        {u"A n n  L e e  a n d", u"Ann Lee"},
        {u"J o h n  S m i t h s o n", u""},  // a longer word than the name
        {u"J o h n  S m i t h ,", u"John Smith"},
        {u"Jo h n  S m i t h", u""},  // two letters side by side
        {u"P e t e r  P a n", u""},   // no known name
        {u"", u""},
        {u"J", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(book->FindSpacedAuthor(c.text).View()), c.name)
            << testing::PrintToString(QivWideString(c.text));
    // A book that has a title is not guessed for.
    QivLibraryFile* titled = cat.Book({}, u"Known");
    EXPECT_TRUE(titled->FindSpacedAuthor(u"J o h n  S m i t h").IsEmpty());
    EXPECT_TRUE(titled->FindLeadingAuthor(u"John Smith").IsEmpty());
}

TEST(DetectionRules, AuthorPrefixLengthAroundTheTextsPlace) {
    Catalogue cat;
    QivLibraryFile* book = cat.Book();
    EXPECT_EQ(book->AuthorPrefixLength(u"Anything"), 0);  // an empty index
    cat.Book(u"Ann Lee");
    cat.Book(u"John Smith");
    EXPECT_EQ(book->AuthorPrefixLength(u"John Smith and more"), 10);
    EXPECT_EQ(book->AuthorPrefixLength(u"John Smythe"), 7);
    EXPECT_EQ(book->AuthorPrefixLength(u"Zed"), 0);
    EXPECT_EQ(std::u16string(book->FindLeadingAuthor(u"ann lee, the story").View()), u"Ann Lee");
    EXPECT_EQ(std::u16string(book->FindLeadingAuthor(u"Zed Ann Lee").View()), u"");
}

// ApplyAuthorName on a book without a title: which paragraph becomes the title.
TEST(ApplyAuthorName, ScoresTheParagraphsAroundTheAuthorLine) {
    const struct {
        const char* name;
        std::vector<std::u16string> preview;
        const char16_t* title;  // empty: nothing set
    } cases[] = {
        {"equal scores go to the first paragraph before",
         {u"Some Title Here", u"John Smith", u"", u"THE GREAT TITLE"}, u"Some Title Here"},
        {"an empty paragraph after the capitals wins",
         {u"Some Title Here", u"John Smith", u"", u"THE GREAT TITLE", u""}, u"THE GREAT TITLE"},
        {"the last paragraph takes the one before", {u"Words of a start", u"12345", u"Real Title", u"John Smith"},
         u"Real Title"},
        {"the rest after the name", {u"Prologue", u"John Smith: The Story of It"}, u"The Story of It"},
        {"a name line alone", {u"John Smith"}, u""},
        {"neighbours that are no titles", {u"12345", u"John Smith", u"*****"}, u""},
        {"a known name is no title", {u"John Smith", u"Ann Lee"}, u""},
        {"the key in another case", {u"JOHN SMITH", u"Tale"}, u"Tale"},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        cat.Book(u"Ann Lee");
        QivLibraryFile* book = cat.BookWithPreview(c.preview);
        book->ApplyAuthorName(u" John Smith ", u"John Smith");
        EXPECT_EQ(Title(book), c.title) << c.name;
        EXPECT_EQ(Authors(book), *c.title ? u"John Smith" : u"") << c.name;
    }
}

TEST(ApplyAuthorName, FurtherKnownNamesAfterTheKeyJoinTheAuthors) {
    Catalogue cat;
    cat.Book(u"Ann &Lee");
    QivLibraryFile* joint = cat.BookWithPreview({u"John Smith, Ann Lee - Story Time"});
    joint->ApplyAuthorName(u"John Smith", u"John Smith");
    EXPECT_EQ(Authors(joint), u"John Smith\r\nAnn &Lee");
    EXPECT_EQ(Title(joint), u"Story Time");

    // After the second name nothing title-like is left: the neighbours are scored.
    QivLibraryFile* scored = cat.BookWithPreview({u"The Title", u"John Smith, Ann Lee 12345"});
    scored->ApplyAuthorName(u"John Smith", u"John Smith");
    EXPECT_EQ(Authors(scored), u"John Smith\r\nAnn &Lee");
    EXPECT_EQ(Title(scored), u"The Title");

    // A book with a title takes the author as its first line and keeps the others.
    QivLibraryFile* titled = cat.Book(u"Peter Pan", u"Known Title");
    titled->ApplyAuthorName(u"John Smith", u"unused");
    EXPECT_EQ(Authors(titled), u"John Smith\r\nPeter Pan");

    // Outside books, suspicious books and empty keys are left alone.
    QivLibraryCollection outside(&cat.library, QivLibraryCollection::kMountedFolder, u"outside");
    QivLibraryFile* foreign = catalogue::NewBook(cat.library, &outside, {{catalogue::kTitle, u"T"}});
    foreign->ApplyAuthorName(u"John Smith", u"John Smith");
    EXPECT_EQ(Authors(foreign), u"");
    QivLibraryFile* empty = cat.BookWithPreview({u"John Smith", u"Tale"});
    empty->ApplyAuthorName(u"John Smith", u"");
    EXPECT_EQ(Title(empty), u"");
    EXPECT_EQ(cat.library.busyCounter, 0);
}

TEST(DetectByCapitals, TakesTheOneParagraphOfItsKind) {
    const struct {
        const char* name;
        std::vector<std::u16string> preview;
        bool found;
        const char16_t* authors;
    } cases[] = {
        {"36 36 20: the 20", {u"Peter Pan", u"The Tale Of Time", u"John SMITH", u"Ann LEE"}, true, u"Peter Pan"},
        {"one 36", {u"The Tale Of Time", u"John SMITH", u"Ann Lee", u"Peter Pan"}, true, u"John SMITH"},
        {"36 36 20 20: nothing", {u"Peter Pan", u"The Tale", u"John SMITH", u"Ann LEE", u"Mary Jane"}, false, u""},
        {"three items are never looked at", {u"John SMITH", u"The Tale Of Time", u"x y z"}, false, u""},
        {"an empty slot", {u"John SMITH", u"", u"The Tale Of Time", u"a b c", u"d e f"}, false, u""},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = cat.BookWithPreview(c.preview);
        // A stored record keeps the slot of an empty paragraph.
        QivOpt stored;
        for (size_t i = 0; i < c.preview.size(); ++i) stored.SetChildTextWide(uint32_t(i), c.preview[i]);
        book->LoadPreviewItems(stored);
        EXPECT_EQ(book->DetectByCapitals(), c.found) << c.name;
        EXPECT_EQ(Authors(book), c.authors) << c.name;
        if (c.preview.size() < 4) {
            for (const auto& item : book->previewItems) EXPECT_EQ(item->classBits, 0u) << c.name;
        }
    }
}

TEST(DetectAuthorTitle, FindsKnownAndSpacedNamesAndBooksThatStartAlike) {
    Catalogue cat;
    cat.Book(u"John &Smith");
    QivLibraryFile* known = cat.BookWithPreview({u"John Smith", u"The Known Tale", u"Chapter one begins"});
    known->DetectAuthorTitle(nullptr, u"Search of the author of the book");
    EXPECT_EQ(Authors(known), u"John &Smith");
    EXPECT_EQ(Title(known), u"The Known Tale");

    QivLibraryFile* spaced = cat.BookWithPreview({u"J o h n  S m i t h", u"", u"SPACED TALE", u""});
    spaced->DetectAuthorTitle(nullptr, u"");
    EXPECT_EQ(Authors(spaced), u"John &Smith");
    EXPECT_EQ(Title(spaced), u"SPACED TALE");

    // Two unknown books that start with the same name line and different titles.
    QivLibraryFile* first = cat.BookWithPreview({u"Olga Orlova", u"First Novel", u"Text begins"});
    QivLibraryFile* second = cat.BookWithPreview({u"Olga Orlova", u"Second Novel", u"Text"});
    second->DetectAuthorTitle(nullptr, u"");
    EXPECT_EQ(Authors(first), u"Olga Orlova");
    EXPECT_EQ(Title(first), u"First Novel");
    EXPECT_EQ(Authors(second), u"Olga Orlova");
    EXPECT_EQ(Title(second), u"Second Novel");

    // Nothing to find: nothing changes, and a book without paragraphs is not looked at.
    QivLibraryFile* nothing = cat.BookWithPreview({u"12345", u"*****"});
    nothing->DetectAuthorTitle(nullptr, u"");
    EXPECT_EQ(Authors(nothing), u"");
    QivLibraryFile* bare = cat.Book();
    bare->DetectAuthorTitle(nullptr, u"");
    EXPECT_FALSE(bare->unavailable);  // its file was never opened
    EXPECT_EQ(cat.library.busyCounter, 0);
}

TEST(DetectionRules, WholeNamesEndOnAWordsBoundary) {
    const struct {
        const char16_t* text;
        const char16_t* name;
        bool whole;
    } cases[] = {
        {u"John Smith", u"john smith", true},     {u"John Smith, Tale", u"John Smith", true},
        {u"John Smithson", u"John Smith", false}, {u"John Smith2", u"John Smith", false},
        {u"A.B.Tale", u"A.B.", true},             {u"Jo", u"John", false},
        {u"John", u"", false},                    {u"Иван Петровский", u"Иван Петров", false},
        {u"Иван Петров. Рассказы", u"Иван Петров", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BeginsWithWholeName(c.text, c.name), c.whole) << testing::PrintToString(QivWideString(c.text));
}

// A known name found at the start of a paragraph ends on a word's boundary, in the detection of
// a book's author and title and in the propagation of a book's author alike: "John Smithson" is
// not "John Smith" followed by the title "son".
TEST(KnownNames, MatchOnlyUpToAWordsBoundary) {
    const struct {
        const char* name;
        const char16_t* known;  // the known book's authors
        std::vector<std::u16string> preview;
        const char16_t* authors;  // what both ways give the book
        const char16_t* title;
    } cases[] = {
        {"a longer word", u"John &Smith", {u"John Smithson Returns", u"", u"Winter Tale", u""}, u"", u""},
        {"a longer word in capitals", u"John &Smith", {u"JOHN SMITHS", u"Winter Tale", u"Text"}, u"", u""},
        {"a digit after the name", u"John &Smith", {u"John Smith2 Winter Tale", u"Text"}, u"", u""},
        {"a blank after the name", u"John &Smith", {u"John Smith Winter Tale", u"Text"}, u"John &Smith", u"Winter Tale"},
        {"a dash after the name", u"John &Smith", {u"John Smith - Winter Tale", u"Text"}, u"John &Smith",
         u"Winter Tale"},
        {"the name alone", u"John &Smith", {u"John Smith", u"Winter Tale", u"Text"}, u"John &Smith", u"Winter Tale"},
        {"a dot after the name", u"John &Smith", {u"John Smith.Winter Tale", u"Text"}, u"John &Smith", u"Winter Tale"},
    };
    for (const auto& c : cases) {
        {
            Catalogue cat;
            cat.Book(c.known, u"Known Tale");
            QivLibraryFile* book = cat.BookWithPreview(c.preview);
            book->DetectAuthorTitle(nullptr, u"");
            EXPECT_EQ(Authors(book), c.authors) << "detection: " << c.name;
            EXPECT_EQ(Title(book), c.title) << "detection: " << c.name;
        }
        {
            Catalogue cat;
            QivLibraryFile* source = cat.Book(c.known, u"Known Tale");
            QivLibraryFile* book = cat.BookWithPreview(c.preview);
            source->PropagateAuthorName();
            EXPECT_EQ(Authors(book), c.authors) << "propagation: " << c.name;
            EXPECT_EQ(Title(book), c.title) << "propagation: " << c.name;
        }
    }
}

TEST(MatchBooksByPreview, NeedsANameLineAndDifferentTitles) {
    const struct {
        const char* name;
        std::vector<std::u16string> mine, theirs;
        const char16_t* authors;
    } cases[] = {
        {"equal titles", {u"Olga Orlova", u"Same Novel"}, {u"olga orlova", u"SAME NOVEL"}, u""},
        {"not a name line", {u"Chapter", u"First Novel"}, {u"Chapter", u"Second Novel"}, u""},
        {"no title after", {u"Olga Orlova"}, {u"Olga Orlova", u"Novel"}, u""},
        {"a title of digits", {u"Olga Orlova", u"12345"}, {u"Olga Orlova", u"Novel"}, u""},
        {"after other paragraphs", {u"Zeta", u"Olga Orlova", u"Novel A"}, {u"Alpha", u"Olga Orlova", u"Novel B"},
         u"Olga Orlova"},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* a = cat.BookWithPreview(c.mine);
        QivLibraryFile* b = cat.BookWithPreview(c.theirs);
        a->MatchBooksByPreview(*b);
        EXPECT_EQ(Authors(a), c.authors) << c.name;
        EXPECT_EQ(Authors(b), c.authors) << c.name;
    }
}

}  // namespace
