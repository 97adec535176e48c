// The cleaning of typed catalogue texts, the sortable text list, the words of a search phrase
// and the column list.

#include "catalogue/catalogue_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/wide_text.h"
#include "tests/support/wide_text.h"

namespace {

struct CleanRow {
    const char16_t* input;
    const char16_t* expected;
};

// googletest finds this overload through the row's type, so a failed row is shown by its input
// text and not as raw bytes.
void PrintTo(const CleanRow& row, std::ostream* os) { PrintTo(QivWideString(row.input), os); }

TEST(CatalogueTexts, TrimCatalogueText) {
    // Blanks and control characters go at both ends, and each backslash left inside becomes one
    // underscore, so two give two. The literal with \x01 is split in two because the hex escape
    // would otherwise take the following 3 as another digit.
    const CleanRow rows[] = {
        {u"", u""},
        {u" \t\r\n ", u""},
        {u"  12 ", u"12"},
        {u"\x01" u"3\\4\x1F", u"3_4"},
        {u" a\\\\b ", u"a__b"},
    };
    for (const CleanRow& row : rows)
        EXPECT_EQ(TrimCatalogueText(QivWideString(row.input)), QivWideString(row.expected)) << testing::PrintToString(row);
}

TEST(CatalogueTexts, RemoveDuplicateLines) {
    // A line ends at CR LF, at LF or at CR alone. The kept lines are joined with CR LF, with none
    // after the last. Lines that differ only in case count as equal, and the first spelling stays.
    const CleanRow rows[] = {
        {u"", u""},
        {u"Ann Lee", u"Ann Lee"},
        {u"  Ann Lee  \r\nBob Roe\n", u"Ann Lee\r\nBob Roe"},
        {u"Ann Lee\r\nANN LEE\r\nann lee", u"Ann Lee"},
        // A line of separators only is dropped; separators inside a line go.
        {u"\\\\\\\r\nAnn\\ Lee", u"Ann Lee"},
        {u"\r\n\r\n \r\nBob\r\n\r\n", u"Bob"},
        {u"Bob\rAnn\rbob", u"Bob\r\nAnn"},
    };
    for (const CleanRow& row : rows)
        EXPECT_EQ(RemoveDuplicateLines(QivWideString(row.input)), QivWideString(row.expected))
            << testing::PrintToString(row);
}

TEST(CatalogueTexts, NormaliseCataloguePath) {
    struct Row {
        const char16_t* input;
        bool strip;
        const char16_t* expected;
    };
    const Row rows[] = {
        {u"", false, u""},
        {u" \\ \\ ", true, u""},
        {u"\\ Saga  \\  Part \\\\\\ Two", false, u"Saga\\Part\\Two"},
        {u"Saga\\Two\\", false, u"Saga\\Two\\"},
        {u"Saga\\Two\\", true, u"Saga\\Two"},
        {u"Saga \\\\ ", false, u"Saga\\"},
        {u"Saga \\\\ ", true, u"Saga"},
        {u"a b \\c d", false, u"a b\\c d"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NormaliseCataloguePath(QivWideString(row.input), row.strip), QivWideString(row.expected))
            << testing::PrintToString(QivWideString(row.input)) << " strip " << row.strip;
}

TEST(CatalogueTexts, NormaliseCataloguePathLines) {
    const CleanRow rows[] = {
        {u"", u""},
        {u"Prose \\ Novels\\\r\nprose\\novels\r\nPoetry", u"Prose\\Novels\r\nPoetry"},
        {u"\\\r\n \r\nSF", u"SF"},
        {u"SF\\Space\nSF\\Time\\\\", u"SF\\Space\r\nSF\\Time"},
    };
    for (const CleanRow& row : rows)
        EXPECT_EQ(NormaliseCataloguePathLines(QivWideString(row.input)), QivWideString(row.expected))
            << testing::PrintToString(row);
}

// ---- QivLibraryText ---------------------------------------------------------------------------

std::vector<std::u16string> AllTexts(const QivLibraryText& list) {
    std::vector<std::u16string> out;
    for (const QivLibraryTextItem* item = list.first; item; item = item->next) out.emplace_back(item->text.View());
    return out;
}

std::vector<std::u16string> FilledTexts(const QivLibraryText& list) {
    std::vector<std::u16string> out;
    // This second chain runs through the same items as the first but passes over those with an
    // empty text.
    for (const QivLibraryTextItem* item = list.firstFilled; item; item = item->nextFilled)
        out.emplace_back(item->text.View());
    return out;
}

std::vector<std::u16string> IndexTexts(const QivLibraryText& list) {
    std::vector<std::u16string> out;
    // Needs an index that has been built; the test asserts that it is not null before it comes
    // here.
    for (void* entry : list.index->entries) out.emplace_back(static_cast<QivLibraryTextItem*>(entry)->text.View());
    return out;
}

// The two arguments are the items themselves, not pointers to array places as qsort would pass.
int CompareNoCase(void*, const void* a, const void* b) {
    const QivWideString& x = static_cast<const QivLibraryTextItem*>(a)->text;
    const QivWideString& y = static_cast<const QivLibraryTextItem*>(b)->text;
    return WideCompareNoCase(x.CStr(), x.Length(), y.CStr(), y.Length());
}

using Texts = std::vector<std::u16string>;

TEST(LibraryText, FillTakesEveryChildInIdOrderAndCountsTheNonEmptyOnes) {
    QivOpt record;
    record.SetChildTextWide(7, u"gamma");
    record.SetChildTextWide(2, u"Beta");
    record.SetChildTextWide(5, u"");
    record.SetChildTextWide(9, u"alpha");
    QivLibraryText list;
    // Fill has to throw this item away, since it begins the list anew.
    new QivLibraryTextItem(&list, QivWideString(u"old"));
    list.Fill(record);
    EXPECT_EQ(AllTexts(list), (Texts{u"Beta", u"", u"gamma", u"alpha"}));
    EXPECT_EQ(FilledTexts(list), (Texts{u"Beta", u"gamma", u"alpha"}));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.index, nullptr);

    list.Sort(&CompareNoCase, nullptr);
    ASSERT_NE(list.index, nullptr);
    EXPECT_EQ(IndexTexts(list), (Texts{u"alpha", u"Beta", u"gamma"}));

    // An item that goes unlinks itself from both lists and drops the index.
    delete list.firstFilled->nextFilled;
    EXPECT_EQ(AllTexts(list), (Texts{u"Beta", u"", u"alpha"}));
    EXPECT_EQ(FilledTexts(list), (Texts{u"Beta", u"alpha"}));
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.index, nullptr);

    list.Clear();
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.firstFilled, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(LibraryText, SortOfOnlyEmptyTextsLeavesNoIndex) {
    QivLibraryText list;
    // A default text and one made from an empty literal both count as empty, so Sort has nothing
    // to put in an index and leaves it null.
    new QivLibraryTextItem(&list, QivWideString());
    new QivLibraryTextItem(&list, QivWideString(u""));
    list.Sort(&CompareNoCase, nullptr);
    EXPECT_EQ(list.index, nullptr);
    EXPECT_EQ(AllTexts(list).size(), 2u);
    // A new item drops an index that was built.
    new QivLibraryTextItem(&list, QivWideString(u"x"));
    list.Sort(&CompareNoCase, nullptr);
    ASSERT_NE(list.index, nullptr);
    new QivLibraryTextItem(&list, QivWideString(u"y"));
    EXPECT_EQ(list.index, nullptr);
}

// ---- QivLibFindText ---------------------------------------------------------------------------

struct Word {
    std::u16string text;
    // 0 for a word without stars at its ends, 1 for stars before it, 2 for stars after it, 3 for
    // both.
    int kind;
    bool operator==(const Word&) const = default;
};

void PrintTo(const Word& w, std::ostream* os) {
    PrintTo(QivWideString(w.text), os);
    *os << " kind " << w.kind;
}

std::vector<Word> Words(const QivLibFindText& list) {
    std::vector<Word> out;
    for (const QivLibFindTextItem* w = list.first; w; w = w->next) {
        EXPECT_EQ(w->owner, &list);
        EXPECT_EQ(w->matched, 0);
        out.push_back({std::u16string(w->text.View()), w->matchKind});
    }
    return out;
}

TEST(LibFindText, Parse) {
    struct Row {
        bool exact;
        const char16_t* phrase;
        std::vector<Word> words;
    };
    const Row rows[] = {
        {false, u"", {}},
        {false, u"*", {}},
        {false, u" ** *** ", {}},
        {false, u"tale", {{u"tale", 0}}},
        {false, u"*tale", {{u"tale", 1}}},
        {false, u"tale*", {{u"tale", 2}}},
        {false, u"**tale**", {{u"tale", 3}}},
        {false, u"ann  lee", {{u"ann", 0}, {u"lee", 0}}},
        {false, u" a*b *c ", {{u"a*b", 0}, {u"c", 1}}},
        {true, u"", {}},
        {true, u" ann  lee* ", {{u" ann  lee* ", 3}}},
    };
    // One list serves all rows, so each Parse also has to drop the words of the row before. With
    // exact set, the phrase stays one word of kind 3 with its blanks and stars; otherwise a star
    // inside a word, as in a*b, is part of the text.
    QivLibFindText list;
    for (const Row& row : rows) {
        list.Parse(row.exact, QivWideString(row.phrase));
        EXPECT_EQ(Words(list), row.words) << testing::PrintToString(QivWideString(row.phrase)) << " exact " << row.exact;
    }
    list.Clear();
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

// ---- QivLibColumns ----------------------------------------------------------------------------

TEST(LibColumns, IndexFollowsListOrderAndGoesWithEveryChange) {
    QivLibColumns columns;
    // Building on an empty list gives an empty index, where the Sort of QivLibraryText leaves a
    // null one. Null here means that the index has to be built before use.
    columns.BuildIndex();
    ASSERT_NE(columns.index, nullptr);
    EXPECT_TRUE(columns.index->empty());

    auto* title = new QivLibColumnsItem(&columns, 1, 200, u"Title");
    EXPECT_EQ(columns.index, nullptr);
    auto* author = new QivLibColumnsItem(&columns, 0, 150, u"Author");
    new QivLibColumnsItem(&columns, 5, 60, u"Size");
    columns.BuildIndex();
    ASSERT_EQ(columns.count, 3);
    ASSERT_EQ(columns.index->size(), 3u);
    EXPECT_EQ((*columns.index)[0], title);
    EXPECT_EQ((*columns.index)[1], author);
    EXPECT_EQ((*columns.index)[2]->caption, u"Size");

    // Author stands in the middle, so title has to be linked to the last item, Size. The index has
    // to go too, since it holds a pointer to the deleted column.
    delete author;
    EXPECT_EQ(columns.count, 2);
    EXPECT_EQ(columns.index, nullptr);
    EXPECT_EQ(title->next, columns.last);
    columns.Clear();
    EXPECT_EQ(columns.count, 0);
    EXPECT_EQ(columns.first, nullptr);
}

}  // namespace
