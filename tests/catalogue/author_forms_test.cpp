// The forms derived from a book's author lines in the six name formats, and the split of its
// full series.

#include <gtest/gtest.h>

#include <string>

#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"

namespace {

// The five results of one derivation, compared as one value, so a row of a table states what tree,
// key, surnames, display and the flag become together.
struct Forms {
    std::u16string tree, key, surnames, display;
    uint8_t allMarked;
    bool operator==(const Forms&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it when a comparison fails. Each
// text is wrapped in QivWideString so that the calls below pick that type's printer.
void PrintTo(const Forms& f, std::ostream* os) {
    *os << "tree ";
    PrintTo(QivWideString(f.tree), os);
    *os << " key ";
    PrintTo(QivWideString(f.key), os);
    *os << " surnames ";
    PrintTo(QivWideString(f.surnames), os);
    *os << " display ";
    // A uint8_t would be streamed as a character, so the cast is what makes 0 or 1 readable.
    PrintTo(QivWideString(f.display), os);
    *os << " all marked " << int(f.allMarked);
}

// nameFormat has to be set before DeriveAuthorForms, which reads it. The results are copied into
// owning strings, because book and library end with this function.
Forms Derive(const char16_t* authors, int32_t format) {
    QivLibrary library;
    library.nameFormat = format;
    QivLibraryFile book(&library, nullptr, nullptr, "", QivWideString());
    book.authors = authors;
    book.DeriveAuthorForms();
    return {std::u16string(book.treeAuthors.View()), std::u16string(book.keyAuthors.View()),
            std::u16string(book.surnames.View()), std::u16string(book.displayAuthors.View()), book.allAuthorsMarked};
}

// The position in trees is the format number. Of the five forms just the tree follows the format:
// key, surnames and display are expected to be the same in all six rounds.
TEST(AuthorForms, EachNameFormatShowsAMarkedAuthor) {
    const char16_t* trees[] = {u"SMITH-JONES John", u"SMITH-JONES, John", u"Smith-Jones John",
                               u"Smith-Jones, John", u"John Smith-Jones", u"john smith-jones"};
    for (int32_t format = 0; format <= 5; ++format) {
        EXPECT_EQ(Derive(u"john &smith-jones", format),
                  (Forms{trees[format], u"SMITH-JONES John", u"SMITH-JONES\n", u"john smith-jones", 1}))
            << "format " << format;
    }
    // Format 5 keeps the stored letter case, so here it gives the same text as 9, a number outside
    // the six formats.
    EXPECT_EQ(Derive(u"John &Smith", 5).tree, u"John Smith");
    EXPECT_EQ(Derive(u"John &Smith", 9).tree, u"John Smith");
}

TEST(AuthorForms, MarksUnmarkedLinesAndSeveralMarkedWords) {
    const struct {
        const char16_t* authors;
        int32_t format;
        Forms forms;
    } cases[] = {
        // Without a mark the tree shows the stored lines and the key capitalises them.
        {u"john smith\r\nANN LEE", 1, {u"john smith\r\nANN LEE", u"John Smith\r\nAnn Lee", u"", u"john smith\r\nANN LEE", 0}},
        // An unmarked line among marked ones stays as it is in tree and key.
        {u"John &Smith\r\nmary brown", 0, {u"SMITH John\r\nmary brown", u"SMITH John\r\nmary brown", u"SMITH\n",
                                          u"John Smith\r\nmary brown", 0}},
        {u"Gabriel &Garcia &Marquez", 3, {u"Garcia Marquez, Gabriel", u"GARCIA MARQUEZ Gabriel", u"GARCIA MARQUEZ\n",
                                          u"Gabriel Garcia Marquez", 1}},
        // A surname alone loses the comma; blanks between other words stay.
        {u"&Smith", 1, {u"SMITH", u"SMITH", u"SMITH\n", u"Smith", 1}},
        {u"&o'brien  jr.  ", 2, {u"O'Brien Jr.", u"O'BRIEN Jr.", u"O'BRIEN\n", u"o'brien  jr.  ", 1}},
        {u"&Smith  John  Paul", 0, {u"SMITH John  Paul", u"SMITH John  Paul", u"SMITH\n", u"Smith  John  Paul", 1}},
        // Two marked lines: the surnames hold one line each.
        {u"A &Be\r\n&Ce D", 0, {u"BE A\r\nCE D", u"BE A\r\nCE D", u"BE\nCE\n", u"A Be\r\nCe D", 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(Derive(c.authors, c.format), c.forms) << QivWideString(c.authors).ToAnsiString();
}

// The split is at the last backslash, and the part after it counts as a number only if the whole
// part is an integer that fits 32 bits. "12a" is not read as 12, and 99999999999 is above
// 2147483647, so both give 0. The flag tells the real 0 of "Saga\0" from the 0 of "Saga".
TEST(AuthorForms, TheLastSeriesLevelIsTheNumber) {
    const struct {
        const char16_t* series;
        const char16_t* path;
        const char16_t* last;
        int32_t number;
        uint8_t flag;
    } cases[] = {
        {u"Saga\\Part\\12", u"Saga\\Part", u"12", 12, 1},
        {u"Saga", u"", u"Saga", 0, 0},
        {u"", u"", u"", 0, 0},
        {u"Saga\\-5", u"Saga", u"-5", -5, 1},
        {u"Saga\\0", u"Saga", u"0", 0, 1},
        {u"Saga\\", u"Saga", u"", 0, 0},
        {u"\\7", u"", u"7", 7, 1},
        {u"Saga\\12a", u"Saga", u"12a", 0, 0},
        {u"Saga\\99999999999", u"Saga", u"99999999999", 0, 0},
    };
    QivLibrary library;
    // One book serves all rows, so each row also checks that SplitSeries replaces the earlier
    // result: after "Saga\Part\12" the plain "Saga" must bring number and flag back to 0.
    QivLibraryFile book(&library, nullptr, nullptr, "", QivWideString());
    for (const auto& c : cases) {
        book.fullSeries = c.series;
        book.SplitSeries();
        const std::string what = QivWideString(c.series).ToAnsiString();
        EXPECT_EQ(book.seriesPath.View(), c.path) << what;
        EXPECT_EQ(book.lastSeriesLevel.View(), c.last) << what;
        EXPECT_EQ(book.seriesNumber, c.number) << what;
        EXPECT_EQ(book.numberFlag, c.flag) << what;
    }
}

}  // namespace
