// The catalogue record: reading a record into a book and writing it back, the over-long line
// rule, the suspicious rules, clamping, preview paragraphs, a record made outside the program,
// and records of random bytes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/test_files.h"

namespace {

using catalogue::Fields;
using catalogue::NewBook;

// The library stands before its collection, so that the collection is built on a live library and
// is destroyed before it. Books made with new in the tests below need no delete of their own: a
// collection takes its books with it when it goes.
struct Catalogue {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};
};

std::vector<uint8_t> Written(QivLibraryFile& book, bool stamp, bool previews) {
    QivOpt record;
    book.WriteRecord(record, stamp, previews);
    return testsupport::OptBytes(record);
}

TEST(CatalogueRecord, AnEmptyRecordGivesAnEmptyBook) {
    Catalogue cat;
    QivOpt empty;
    auto* book = new QivLibraryFile(&cat.library, &empty, &cat.own, "123", u"/books/a.ibk");
    EXPECT_TRUE(book->authors.IsEmpty());
    EXPECT_TRUE(book->title.IsEmpty());
    EXPECT_TRUE(book->lastRead.empty());
    EXPECT_EQ(book->fileSize[0], 0u);
    EXPECT_EQ(book->percentRead, 0);
    EXPECT_EQ(book->previewIndexed, 1);
    EXPECT_EQ(book->recordVersion, 910);
    EXPECT_EQ(book->suspicious, 0);
    EXPECT_EQ(book->changed, 0);
    EXPECT_EQ(book->sizeText, "123");
    EXPECT_EQ(cat.library.busyCounter, 0);

    // Written back: the numbers and flags that are always written, nothing else.
    QivOpt out;
    book->WriteRecord(out, false, true);
    std::vector<uint32_t> ids;
    for (const QivOpt* c = out.FirstChild(); c; c = out.NextChild(c)) ids.push_back(c->Id());
    // Child 6 is missing because no stamp was asked for. Child 96 is missing although previews
    // were asked for, since this book has no paragraphs to write.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 40, 64, 65, 66, 67, 80}));
    // The default of 9 is no written flag, so an absent child cannot pass for a set or a cleared
    // one.
    EXPECT_EQ(out.GetChildBool(67, 9), 1);
}

TEST(CatalogueRecord, AMadeRecordReadsInAndWritesBackByteForByte) {
    const std::vector<uint8_t> bytes = testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/catalogue_record.bin");
    QivOpt record;
    ReadOptFromMemory(&record, bytes.data(), int64_t(bytes.size()));
    Catalogue cat;
    QivLibraryFile* book = new QivLibraryFile(&cat.library, &record, &cat.own, "", u"/books/b.ibk");
    EXPECT_EQ(book->lastAccess, "2023-01-02  03:04:05");  // ID 52
    EXPECT_EQ(book->lastRead, "2024-06-07  08:09:10");    // ID 53
    EXPECT_EQ(book->fileSize[0], 0x89ABCDEFu);
    EXPECT_EQ(book->fullSeries.View(), u"Эпопея\\Том\\2");
    EXPECT_EQ(book->seriesNumber, 2);
    EXPECT_EQ(book->PreviewCount(), 4);
    EXPECT_EQ(book->changed, 0);
    EXPECT_EQ(Written(*book, true, true), bytes);
}

TEST(CatalogueRecord, ALineOfMoreThan8192UnitsDropsTheWholeText) {
    const auto line = [](size_t n) { return std::u16string(n, u'x'); };
    // The limit counts a line together with its CR LF: 8190 units and the two of the line end make
    // 8192 and pass, one more makes 8193 and fails. A last line without an end counts by its own
    // units. An LF alone joins its neighbours into one line, here 5000 + 1 + 5000 = 10001 units.
    const struct {
        const char* what;
        std::u16string text;
        bool kept;
    } cases[] = {
        {"8192 with its CR LF", line(8190) + u"\r\nAnn", true},
        {"8193 with its CR LF", line(8191) + u"\r\nAnn", false},
        {"8192 at the end", u"Ann\r\n" + line(8192), true},
        {"8193 at the end", u"Ann\r\n" + line(8193), false},
        {"LF alone ends no line", line(5000) + u"\n" + line(5000), false},
        {"many short lines", [] {
             // Each line is nine units with its CR LF, so the text reaches 27000 units and is
             // still kept: the limit is on the line, not on the text.
             std::u16string s;
             for (int i = 0; i < 3000; ++i) s += u"Ann Lee\r\n";
             return s;
         }(),
         true},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = NewBook(cat.library, &cat.own, {{catalogue::kAuthors, c.text}, {catalogue::kTitle, c.text}});
        EXPECT_EQ(book->authors.View() == c.text, c.kept) << c.what;
        EXPECT_EQ(book->title.View() == c.text, c.kept) << c.what;
        // A refused text leaves the field empty. It is not cut down to the limit, and the short
        // line beside the long one is lost with it.
        EXPECT_EQ(book->authors.IsEmpty(), !c.kept) << c.what;
        EXPECT_EQ(book->changed, 0) << c.what;  // nothing to write back for it
    }
}

// A book with neither title nor authors is marked when its source size is from 0 to 2047, or when
// its last source name, inside an archive, ends like a picture. A size that is negative, no number
// or too big for 64 bits marks nothing: 18446744073709551616 is two to the 64th and must not wrap
// round to 0. A title keeps both rules from marking, and authors clear a mark stored earlier.
TEST(CatalogueRecord, SuspiciousRules) {
    const struct {
        const char* what;
        Fields fields;
        bool markedBefore;
        // The two flags are checked apart because the rules differ in them: a small size sets the
        // mark and also changed, a picture name sets the mark alone, and removing a stored mark
        // sets changed again. A stored mark that stays leaves changed at 0.
        uint8_t suspicious, changed;
    } cases[] = {
        {"source of 2047 bytes", {{catalogue::kSourceSize, u"2047"}}, false, 1, 1},
        {"source of 0 bytes", {{catalogue::kSourceSize, u"0"}}, false, 1, 1},
        {"source of 2048 bytes", {{catalogue::kSourceSize, u"2048"}}, false, 0, 0},
        {"source of -1 bytes", {{catalogue::kSourceSize, u"-1"}}, false, 0, 0},
        {"a size that is no number", {{catalogue::kSourceSize, u"12 kB"}}, false, 0, 0},
        {"a size beyond 64 bits", {{catalogue::kSourceSize, u"18446744073709551616"}}, false, 0, 0},
        {"a small source with a title", {{catalogue::kSourceSize, u"10"}, {catalogue::kTitle, u"T"}}, false, 0, 0},
        {"marked but with authors", {{catalogue::kAuthors, u"A"}}, true, 0, 1},
        {"marked and nameless stays", {}, true, 1, 0},
        {"a picture in an archive", {{catalogue::kSources, u"pack.zip | cover.JPEG"}}, false, 1, 0},
        {"a picture lower case", {{catalogue::kSources, u"a.rar | b.zip | pic.jpg"}}, false, 1, 0},
        {"a text in an archive", {{catalogue::kSources, u"pics.jpg | book.txt"}}, false, 0, 0},
        {"a picture imported directly", {{catalogue::kSources, u"cover.jpg"}}, false, 0, 0},
        {"a folder with a dot", {{catalogue::kSources, u"a.zip | x.jpg/readme"}}, false, 0, 0},
        {"a picture with a title", {{catalogue::kSources, u"a.zip | b.gif"}, {catalogue::kTitle, u"T"}}, false, 0, 0},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivOpt record;
        catalogue::FillRecord(record, c.fields);
        if (c.markedBefore) record.SetChildBool(80, 1);
        // Declared after the catalogue, the book is destroyed before it and has left the
        // collection by then. In the other order the collection would delete a book that lives on
        // the stack.
        QivLibraryFile book(&cat.library, &record, &cat.own, "", QivWideString());
        EXPECT_EQ(book.suspicious, c.suspicious) << c.what;
        EXPECT_EQ(book.changed, c.changed) << c.what;
    }
}

TEST(CatalogueRecord, PercentReadIsClampedWhenWritten) {
    const struct {
        int32_t stored, written;
    } cases[] = {{150, 100}, {-3, 0}, {100, 100}, {0, 0}, {57, 57}};
    for (const auto& c : cases) {
        Catalogue cat;
        QivOpt record;
        record.SetChildInt(64, c.stored);
        QivLibraryFile book(&cat.library, &record, &cat.own, "", QivWideString());
        // Reading takes the number as it is, even 150 or -3. The limits of 0 and 100 are applied
        // by WriteRecord, which also puts the clamped number into the book, so percentRead can be
        // out of range until the first write.
        EXPECT_EQ(book.percentRead, c.stored);
        QivOpt out;
        book.WriteRecord(out, false, false);
        EXPECT_EQ(out.GetChildInt(64, -1), c.written);
        EXPECT_EQ(book.percentRead, c.written);
    }
}

TEST(CatalogueRecord, AtMostSeventeenPreviewParagraphsAreWritten) {
    Catalogue cat;
    QivOpt record;
    QivOpt* previews = record.FindOrAddChild(96);
    for (uint32_t i = 0; i < 20; ++i) previews->SetChildTextWide(i, i == 3 ? u"" : u"paragraph " + std::u16string(1, u'a' + i));
    QivLibraryFile book(&cat.library, &record, &cat.own, "", QivWideString());
    // PreviewCount counts slots, the empty one too, and that slot holds a null pointer: code that
    // walks the items has to test each one.
    EXPECT_EQ(book.PreviewCount(), 20);
    EXPECT_EQ(book.previewItems[3], nullptr);

    // Written when asked for, or while they stand in the preview tree.
    const struct {
        bool previews;
        bool indexed;
        bool written;
    } cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        book.SetPreviewIndexed(c.indexed);
        QivOpt out;
        book.WriteRecord(out, false, c.previews);
        const QivOpt* written = out.FindChild(96);
        ASSERT_EQ(written != nullptr, c.written);
        if (!written) continue;
        EXPECT_EQ(written->ChildCount(), 17);
        EXPECT_EQ(written->GetChildTextWide(2, u""), u"paragraph c");
        EXPECT_EQ(written->GetChildTextWide(3, u""), u"paragraph e");  // the empty slot is skipped
        // The texts run from a for slot 0 to t for slot 19. Closing the gap at slot 3 moves the
        // later ones down by one, so child 16 holds slot 17, and a + 17 is r. Slots 18 and 19 fall
        // beyond the limit.
        EXPECT_EQ(written->GetChildTextWide(16, u""), u"paragraph r");
    }
}

TEST(CatalogueRecord, WritingANamedBookTakesItsPreviewOutOfTheTree) {
    Catalogue cat;
    QivOpt record;
    record.FindOrAddChild(96)->SetChildTextWide(0, u"first paragraph");
    QivLibraryFile book(&cat.library, &record, &cat.own, "", QivWideString());
    ASSERT_EQ(book.previewIndexed, 1);
    EXPECT_FALSE(cat.library.previewTree.Empty());

    QivOpt out;
    book.WriteRecord(out, true, false);
    EXPECT_EQ(out.GetChildBool(67, 9), 1);
    EXPECT_EQ(out.GetChildInt(6, 0), 910);
    // Setting the field alone leaves the tree as it was. WriteRecord is the step that sees the
    // name and takes the book out, and it writes the new state of the flag, so child 67 goes from
    // 1 to 0 in the same record.
    book.title = u"Now named";
    cat.library.previewTreeChanged = 0;
    book.WriteRecord(out, false, false);
    EXPECT_EQ(out.GetChildBool(67, 9), 0);
    EXPECT_EQ(book.previewIndexed, 0);
    EXPECT_TRUE(cat.library.previewTree.Empty());
    EXPECT_EQ(cat.library.previewTreeChanged, 1);
}

TEST(CatalogueRecord, FieldsWithoutAFieldAndUnavailableBooks) {
    Catalogue cat;
    QivOpt record;
    record.SetChildTextWide(38, u"Book created by");
    record.SetChildTextWide(34, u"Title");
    // Text 38 comes through a reading and a writing, while child 500 is dropped: the record is not
    // simply copied child by child.
    record.SetChildInt(500, 7);
    QivLibraryFile book(&cat.library, &record, &cat.own, "", QivWideString());
    QivOpt out;
    book.WriteRecord(out, false, false);
    EXPECT_EQ(out.GetChildText(38, QivWideString()).ToWideString(), u"Book created by") << "kept as a text";
    EXPECT_EQ(out.FindChild(500), nullptr);

    // An unavailable book neither reads nor writes.
    book.SetUnavailable(true);
    QivOpt other;
    other.SetChildTextWide(34, u"Other");
    book.ReadRecord(other);
    EXPECT_EQ(book.title.View(), u"Title");
    QivOpt none;
    book.WriteRecord(none, true, true);
    EXPECT_EQ(none.ChildCount(), 0);
}

TEST(CatalogueRecord, TheLastSourceName) {
    const struct {
        const char16_t* sources;
        const char16_t* last;
    } cases[] = {
        {u"book.fb2", u""},
        {u"a.zip | b.fb2", u"b.fb2"},
        {u"a.zip | b.rar | c d.txt", u"c d.txt"},
        {u"a.zip | ", u""},
        {u"a.zip|b.fb2", u""},
    };
    QivLibrary library;
    // Record and collection may both be null: the test needs only a book whose sourceNames it can
    // set. The result is what follows the last bar with a blank on each side, so a.zip|b.fb2
    // counts as one name, and one name alone gives an empty result.
    QivLibraryFile book(&library, nullptr, nullptr, "", QivWideString());
    for (const auto& c : cases) {
        book.sourceNames = c.sources;
        EXPECT_EQ(book.GetLastSourceName().View(), c.last) << QivWideString(c.sources).ToAnsiString();
    }
}

// ---- records of random bytes --------------------------------------------------------------------

// Texts made of the characters the rules look at.
std::u16string RandomText(std::mt19937& rng) {
    static const char16_t kUnits[] = u"aZ &\\\r\n\t .|ЖжJ-'\"0";
    std::u16string s;
    const int n = int(rng() % 24);
    // The minus 1 keeps the closing zero of the literal out of the draw.
    for (int i = 0; i < n; ++i) s += kUnits[rng() % (sizeof kUnits / sizeof kUnits[0] - 1)];
    // About one text in 40 gets a line beyond 8192 units, so that the dropping of whole texts
    // takes part in the random rounds as well.
    if (rng() % 40 == 0) s += std::u16string(8200, u'x');
    return s;
}

void RandomRecord(std::mt19937& rng, QivOpt& record) {
    static const uint32_t kIds[] = {0, 1, 2, 5, 6, 32, 33, 34, 35, 36, 37, 38, 39, 40, 48, 49, 52, 53, 55, 64, 65, 66, 67, 80, 96, 97};
    const int fields = int(rng() % 16);
    for (int i = 0; i < fields; ++i) {
        const uint32_t id = kIds[rng() % std::size(kIds)];
        // The kind of value is drawn without regard to the ID, so a text can stand where a number
        // is expected and the other way round. An ID can also come up twice in one record.
        switch (rng() % 4) {
            case 0: record.SetChildTextWide(id, RandomText(rng)); break;
            case 1: record.SetChildInt(id, int32_t(rng())); break;
            case 2: {  // raw bytes of any length, odd ones too
                std::vector<uint8_t> bytes(rng() % 12);
                for (uint8_t& b : bytes) b = uint8_t(rng());
                record.SetChildBinary(id, bytes.data(), uint32_t(bytes.size()));
                break;
            }
            default: {
                QivOpt* sub = record.FindOrAddChild(id);
                for (int k = int(rng() % 20); k > 0; --k) sub->SetChildTextWide(rng() % 30, RandomText(rng));
            }
        }
    }
}

TEST(CatalogueRecord, RandomRecordsAlwaysGiveABook) {
    std::mt19937 rng(21);
    for (int round = 0; round < 400; ++round) {
        Catalogue cat;
        cat.library.SetNameFormat(int32_t(rng() % 2), int32_t(rng() % 7));
        // One ordinary book stays through the round. Its entries are the yardstick: whatever the
        // indexes hold beyond them at the end was left behind by the random books.
        NewBook(cat.library, &cat.own, {{catalogue::kAuthors, u"Ann &Lee"}, {catalogue::kCategories, u"A\\B"}});
        QivOpt record;
        RandomRecord(rng, record);
        auto* book = new QivLibraryFile(&cat.library, &record, &cat.own, "", QivWideString());
        // Read again over itself, written, and read into a second book: the same fields.
        book->ReadRecord(record);
        QivOpt written;
        book->WriteRecord(written, true, true);
        auto* copy = new QivLibraryFile(&cat.library, &written, &cat.own, "", QivWideString());
        EXPECT_EQ(copy->authors, book->authors) << round;
        EXPECT_EQ(copy->categories, book->categories) << round;
        EXPECT_EQ(copy->fullSeries, book->fullSeries) << round;
        EXPECT_EQ(copy->lastRead, book->lastRead) << round;
        // These agree even for a stored number out of range, because writing has clamped the first
        // book's own number as well.
        EXPECT_EQ(copy->percentRead, book->percentRead) << round;
        delete book;
        delete copy;
        EXPECT_EQ(cat.library.bookCount, 1);
        // The path A\B of the ordinary book makes two entries, one for A and one for B under it.
        EXPECT_EQ(catalogue::Rows(cat.library.categoryIndex).size(), 2u) << round;
        EXPECT_EQ(catalogue::Rows(cat.library.surnameIndex).size(), 1u) << round;
        EXPECT_TRUE(cat.library.previewTree.Empty()) << round;
        EXPECT_EQ(cat.library.busyCounter, 0);
    }
}

}  // namespace
