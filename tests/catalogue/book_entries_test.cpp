// What the library reads from book files: the stored record, the first paragraphs, a record
// built from "Options" and the text, and the books it adds and writes back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/containers/container.h"
#include "common/threads/progress.h"
#include "common/text/text_utils.h"
#include "catalogue/library_file.h"
#include "platform/date_time.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using bookfiles::BookContent;
using bookfiles::Bytes;
using bookfiles::OneBook;
using bookfiles::TextBook;
namespace fs = std::filesystem;

// A paragraph of one text run of n units.
std::vector<std::u16string> OneRun(size_t n) { return {std::u16string(n, u'w')}; }

std::vector<std::vector<std::u16string>> Paragraphs(size_t count, size_t length) {
    return std::vector<std::vector<std::u16string>>(count, OneRun(length));
}

// A book file without a record, whose "Options" hold the given settings.
BookContent WithoutRecord(BookContent content, QivOpt& settings) {
    content.options = bookfiles::RecordBytes(settings);
    // Without the record entry the library has to build the record from the settings and the text.
    // The content came in by value, so the caller's copy keeps its own setting.
    content.withPubInfo = false;
    return content;
}

// The children of a record as texts, in ID order.
std::vector<std::u16string> Texts(const QivOpt& record) {
    std::vector<std::u16string> texts;
    for (const QivOpt* c = record.FirstChild(); c; c = record.NextChild(c)) texts.emplace_back(c->GetText().View());
    return texts;
}

// The book's preview, read as LoadPreview and BuildRecordFromBook read it.
std::unique_ptr<QivOpt> Preview(OneBook& cat, int32_t paragraphs, int32_t length) {
    // ReadPreview needs an open container and returns null without one. The single CloseContainer
    // is enough after OpenContainer and AddCloseNotify: the missing entry test makes the same
    // calls and finds openCount at 0.
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    std::unique_ptr<QivOpt> preview = cat.book.ReadPreview(paragraphs, length);
    cat.book.CloseContainer();
    return preview;
}

// The result is null for a book that gets no record. For a book of the own library the call also
// writes the new record into the book file.
std::unique_ptr<QivOpt> BuiltRecord(OneBook& cat) {
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    std::unique_ptr<QivOpt> record = cat.book.BuildRecordFromBook();
    cat.book.CloseContainer();
    return record;
}

// Reads the record through a fresh library and book, so a test sees what is on disk and not what
// the book under test holds in memory.
std::unique_ptr<QivOpt> StoredRecord(const std::string& native) {
    QivLibrary library;
    QivLibraryFile book(&library, nullptr, nullptr, "", testsupport::WidePath(native));
    book.OpenContainer();
    std::unique_ptr<QivOpt> record = book.ReadRecordEntry(QivWideString(), u"PubInfo");
    book.CloseContainer();
    return record;
}

// IDs 0 to 5 as the file system describes the file.
std::vector<int32_t> FileWords(const std::string& native) {
    const bookfiles::FileStamps stamps = bookfiles::StatStamps(native);
    std::vector<int32_t> out;
    // Each 64-bit value fills two IDs, low half first: size in 0 and 1, creation in 2 and 3, last
    // write in 4 and 5. A file of 5000 bytes gives 5000 and 0.
    for (uint64_t w : {stamps.size, stamps.creation, stamps.lastWrite}) {
        out.push_back(int32_t(uint32_t(w)));
        out.push_back(int32_t(uint32_t(w >> 32)));
    }
    return out;
}

std::vector<int32_t> RecordWords(const QivOpt& record) {
    std::vector<int32_t> out;
    // A missing ID reads as -1, which cannot equal the high half of a small file's size, 0, so a
    // record without these fields does not pass as a match.
    for (uint32_t id = 0; id < 6; ++id) out.push_back(record.GetChildInt(id, -1));
    return out;
}

// ---- the stored record -----------------------------------------------------------------------------

TEST(RecordEntry, CarriesTheFilesSizeAndTimesWhateverItStored) {
    QivOpt stored;
    // 777 is wrong for the file on purpose: the reader must replace the six stored words with the
    // file's present size and times and leave other fields, such as the title, alone.
    for (uint32_t id = 0; id < 6; ++id) stored.SetChildInt(id, 777);
    stored.SetChildTextWide(34, u"Title");
    BookContent content = bookfiles::SampleBook();
    content.pubInfo = bookfiles::RecordBytes(stored);
    OneBook cat(content);
    const std::unique_ptr<QivOpt> record = StoredRecord(cat.native);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetChildTextWide(34, u""), u"Title");
    EXPECT_EQ(RecordWords(*record), FileWords(cat.native));
}

// Null alone does not say why there is no record. The unavailable flag separates a book that
// merely lacks one, which stays at 0, from a book whose record cannot be read, which goes to 1.
TEST(RecordEntry, NoneMissingOrDamaged) {
    {
        SCOPED_TRACE("no record: null, and the book stays available");
        BookContent content = bookfiles::SampleBook();
        content.withPubInfo = false;
        OneBook cat(content);
        cat.book.OpenContainer();
        EXPECT_EQ(cat.book.ReadRecordEntry(QivWideString(), u"PubInfo"), nullptr);
        EXPECT_EQ(cat.book.unavailable, 0);
        cat.book.CloseContainer();
    }
    {
        SCOPED_TRACE("a book of a mounted index: its record comes from the index");
        OneBook cat;
        QivLibraryCollection index(&cat.library, QivLibraryCollection::kMountedIndex, u"Index");
        cat.book.collection = &index;
        // The bytes are compared before and after, because asking for the record of such a book
        // must not write to its file.
        const Bytes before = testsupport::ReadAll(cat.native);
        cat.book.OpenContainer();
        EXPECT_EQ(cat.book.ReadRecordEntry(QivWideString(), u"PubInfo"), nullptr);
        cat.book.CloseContainer();
        EXPECT_EQ(testsupport::ReadAll(cat.native), before);
        // index is declared after cat and so is destroyed first. The book must be given back its
        // own collection before that, or it would point to a dead one.
        cat.book.collection = &cat.own;
    }
    {
        SCOPED_TRACE("a damaged record: null, and the book unavailable");
        BookContent content = bookfiles::SampleBook();
        content.pubInfo = {0x3F, 0x01, 0xFF, 0xFF};
        OneBook cat(content);
        cat.book.OpenContainer();
        EXPECT_EQ(cat.book.ReadRecordEntry(QivWideString(), u"PubInfo"), nullptr);
        EXPECT_EQ(cat.book.unavailable, 1);
        cat.book.CloseContainer();
        // The failed read must leave the open count balanced, so that one close still brings it to
        // 0.
        EXPECT_EQ(cat.book.openCount, 0);
    }
}

// ---- the first paragraphs ----------------------------------------------------------------------------

TEST(BookPreview, ParagraphsAsPlainText) {
    // The look-alikes are replaced only in Cyrillic surroundings: this word must come out wholly
    // Cyrillic, while "pepper", made of similar letters, stays Latin.
    const std::u16string cyrillicWithLatin = u"\u041Fp\u0438\u0432e\u0442";  // Latin p and e
    const struct {
        const char* what;
        std::vector<std::u16string> runs;
        // The limit is tested after a run is added, so it is no hard maximum. With runs of 100 and
        // a limit of 300, two runs are still below it and the third reaches it. The text is then
        // 302 units with its two blanks, and " ..." follows.
        int32_t limit;
        std::u16string text;
    } cases[] = {
        {"runs are joined by one blank", {u"Hello", u"world"}, 300, u"Hello world"},
        {"a leading tab goes", {u"\tIndented", u"\ttab"}, 300, u"Indented tab"},
        {"no-break spaces become blanks", {u"a\u00A0b"}, 300, u"a b"},
        {"Latin look-alikes in Cyrillic text", {cyrillicWithLatin}, 300, u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"Latin text stays", {u"pepper"}, 300, u"pepper"},
        {"cut after the run that reaches the limit",
         std::vector<std::u16string>(10, std::u16string(100, u'x')),
         300,
         std::u16string(100, u'x') + u" " + std::u16string(100, u'x') + u" " + std::u16string(100, u'x') + u" ..."},
        {"a run exactly at the limit", {std::u16string(300, u'y'), u"more"}, 300, std::u16string(300, u'y') + u" ..."},
    };
    for (const auto& c : cases) {
        // The second paragraph shows that cutting the first one short does not move the place
        // where the next one starts.
        OneBook cat(TextBook({c.runs, {u"next"}}));
        const std::unique_ptr<QivOpt> preview = Preview(cat, 10, c.limit);
        ASSERT_NE(preview, nullptr) << c.what;
        const std::vector<std::u16string> texts = Texts(*preview);
        ASSERT_EQ(texts.size(), 2u) << c.what;
        EXPECT_EQ(texts[0], c.text) << c.what;
        EXPECT_EQ(texts[1], u"next") << c.what;
    }
}

// The paragraph lengths are stored apart from the text, so the two can disagree. Wrong lengths
// must give shorter or empty texts, without a failure and without marking the book unavailable.
TEST(BookPreview, ParagraphLengthsNeverLeadPastTheText) {
    const std::vector<std::vector<std::u16string>> three = {{u"Alpha"}, {u"Beta"}, {u"Gamma"}};
    const Bytes lengths = TextBook(three).indexRaw;
    const struct {
        const char* what;
        Bytes indexRaw;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"10 bytes: two paragraphs", Bytes(lengths.begin(), lengths.begin() + 10), {u"Alpha", u"Beta"}},
        {"none", Bytes{}, {}},
        {"lengths past the text", bookfiles::Lengths({0xFFFFFFF0u, 0xFFFFFFF0u, 7}), {u"Alpha", u"", u""}},
        {"a length inside an atom", bookfiles::Lengths({3, 100}), {u"", u""}},
    };
    // Ten bytes hold two whole lengths and a part of the third, and the part is ignored, so
    // "Gamma" is missing from the first row's texts.
    for (const auto& c : cases) {
        BookContent content = TextBook(three);
        content.indexRaw = c.indexRaw;
        OneBook cat(content);
        const std::unique_ptr<QivOpt> preview = Preview(cat, 300, 256);
        ASSERT_NE(preview, nullptr) << c.what << ": an empty record, not none";
        EXPECT_EQ(Texts(*preview), c.texts) << c.what;
        EXPECT_EQ(cat.book.unavailable, 0) << c.what;
    }
}

// ReadPreview passes the container's exception on and does not close anything itself. The caller
// has to close the book, after which the count is 0 and a further call gives null, not an
// exception.
TEST(BookPreview, AMissingEntryIsTheCallersFailure) {
    BookContent content = TextBook({{u"Alpha"}});
    content.withText = false;
    OneBook cat(content);
    cat.book.OpenContainer();
    cat.book.AddCloseNotify(nullptr, nullptr);
    EXPECT_THROW(cat.book.ReadPreview(300, 256), QivContainerError);
    cat.book.CloseContainer();
    EXPECT_EQ(cat.book.openCount, 0);
    EXPECT_EQ(cat.book.ReadPreview(300, 256), nullptr) << "nothing open";
}

// ---- preview paragraphs and the cache ------------------------------------------------------------------

int Items(const QivLibraryFile& book) {
    int n = 0;
    // A slot can be null, as a record keeps the place of an empty paragraph, so the size of
    // previewItems is not the number of items.
    for (const auto& item : book.previewItems) n += item ? 1 : 0;
    return n;
}

// Two limits end the making of items: 16 of them, or 2048 bytes of text. A paragraph of 600 units
// is kept whole with its 4 unit cut mark, 604 units or 1208 bytes. One is below 2048, two make
// 2416, so the second item is still made and the third is not.
TEST(LoadPreview, CachesTheParagraphsAndMakesAtMost16ItemsOf2048Bytes) {
    const struct {
        size_t count, length;
        int items;
    } cases[] = {{20, 10, 16}, {20, 600, 2}, {3, 10, 3}, {400, 5, 16}};
    for (const auto& c : cases) {
        OneBook cat(TextBook(Paragraphs(c.count, c.length)));
        // False means that the preview is there. The books without a preview below get true.
        EXPECT_FALSE(cat.book.LoadPreview());
        ASSERT_NE(cat.book.cacheEntry, nullptr);
        // The cached record has its own limit of 300 paragraphs, apart from the 16 items: the book
        // of 400 paragraphs caches 300 and makes 16 items.
        EXPECT_EQ(cat.book.cacheEntry->previewRecord->ChildCount(), int32_t(std::min<size_t>(c.count, 300)));
        EXPECT_EQ(Items(cat.book), c.items) << c.count << " of " << c.length;
        EXPECT_EQ(cat.book.openCount, 0);
        EXPECT_EQ(cat.library.busyCounter, 0);
    }
}

TEST(LoadPreview, ACachedBookIsNotReadAgain) {
    OneBook cat(TextBook(Paragraphs(5, 10)));
    ASSERT_FALSE(cat.book.LoadPreview());
    QivLibraryCacheFile* entry = cat.book.cacheEntry;
    auto* other = new QivLibraryFile(&cat.library, nullptr, &cat.own, "", QivWideString());
    // This entry is made after the book's own and takes its place as the newest, so the check of
    // cache.newest below shows that LoadPreview moved the old entry up again.
    new QivLibraryCacheFile(&cat.library.cache, other, std::make_unique<QivOpt>());
    // With the file gone, a second read could not pass unnoticed: opening it would fail and set
    // unavailable, as it does for the missing book file in the next test.
    fs::remove(cat.native);
    EXPECT_FALSE(cat.book.LoadPreview());
    EXPECT_EQ(cat.book.cacheEntry, entry);
    EXPECT_EQ(cat.library.cache.newest, entry) << "made the newest";
    EXPECT_EQ(cat.book.unavailable, 0) << "the file was not opened";
    EXPECT_EQ(Items(cat.book), 5);
}

// LoadPreview answers true in each of these cases and makes no cache entry. A book of a mounted
// index is refused without touching its file and stays available, whereas a missing file or text
// entry makes the book unavailable.
TEST(LoadPreview, BooksWithoutAPreview) {
    {
        SCOPED_TRACE("a book of a mounted index");
        OneBook cat;
        QivLibraryCollection index(&cat.library, QivLibraryCollection::kMountedIndex, u"Index");
        cat.book.collection = &index;
        EXPECT_TRUE(cat.book.LoadPreview());
        EXPECT_EQ(cat.book.cacheEntry, nullptr);
        EXPECT_EQ(cat.book.unavailable, 0);
        cat.book.collection = &cat.own;
    }
    const struct {
        const char* what;
        BookContent content;
        bool unavailable;
    } cases[] = {
        {"no text entry", [] {
             BookContent b = TextBook({{u"A"}});
             b.withText = false;
             return b;
         }(), true},
        {"no book file", TextBook({{u"A"}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneBook cat(c.content);
        // The row is recognised by its label, so a changed label needs the same change here. The
        // file is removed only now because OneBook has just written it.
        if (std::string(c.what) == "no book file") fs::remove(cat.native);
        EXPECT_TRUE(cat.book.LoadPreview());
        EXPECT_EQ(cat.book.cacheEntry, nullptr);
        EXPECT_EQ(cat.book.unavailable, c.unavailable);
        EXPECT_EQ(cat.book.openCount, 0);
        EXPECT_EQ(cat.library.busyCounter, 0);
    }
}

// A book without author and title is indexed by its paragraphs once they are loaded, and is marked
// changed by that. Items it already has are not replaced: the one from the record stays, though
// the text has three paragraphs.
TEST(LoadPreview, ANamelessBooksParagraphsJoinThePreviewTree) {
    OneBook cat(TextBook(Paragraphs(3, 10)));
    QivOpt paragraphs;
    paragraphs.SetChildTextWide(0, u"from the record");
    cat.book.LoadPreviewItems(paragraphs);
    ASSERT_EQ(cat.book.previewIndexed, 0);
    EXPECT_FALSE(cat.book.LoadPreview());
    EXPECT_EQ(cat.book.previewIndexed, 1);
    EXPECT_EQ(cat.book.changed, 1);
    EXPECT_FALSE(cat.library.previewTree.Empty());
    EXPECT_EQ(Items(cat.book), 1) << "items it has stay";
}

TEST(BuildPreviewItems, ByTheBalanceRuleAndOnlyForNamelessBooks) {
    // Both texts mix paragraphs of 100 and 20 units, and their order decides. Long paragraphs
    // first make the book suspicious, two short ones first do not.
    std::vector<std::vector<std::u16string>> bodyText = Paragraphs(5, 100);
    bodyText.push_back(OneRun(20));
    std::vector<std::vector<std::u16string>> headings = Paragraphs(2, 20);
    // This makes 12 paragraphs, and all become items: before the last one there are 2 x 40 + 9 x
    // 200 = 1880 bytes, still below 2048, and 12 is below 16.
    for (int i = 0; i < 10; ++i) headings.push_back(OneRun(100));
    const struct {
        const char* what;
        std::vector<std::vector<std::u16string>> text;
        bool titled;
        uint8_t suspicious;
        int items;  // -1: not checked
    } cases[] = {
        {"body text", bodyText, false, 1, -1},
        {"two short paragraphs first", headings, false, 0, 12},
        {"a titled book is left alone", bodyText, true, 0, 0},
    };
    for (const auto& c : cases) {
        OneBook cat(TextBook(c.text));
        if (c.titled) cat.book.title = u"Title";
        cat.book.BuildPreviewItems();
        EXPECT_EQ(cat.book.suspicious, c.suspicious) << c.what;
        if (c.items >= 0) {
            EXPECT_EQ(Items(cat.book), c.items) << c.what;
        }
        // The titled book must not even have been read, which the absence of a cache entry shows.
        EXPECT_EQ(cat.book.cacheEntry != nullptr, !c.titled) << c.what;
    }
}

// No load is called here: SetUnavailable(false) itself reads the file, makes the items and closes
// the file again.
TEST(BuildPreviewItems, ABookMadeAvailableAgainGetsItsParagraphs) {
    OneBook cat(TextBook(Paragraphs(4, 10)));
    cat.book.SetUnavailable(true);
    EXPECT_EQ(Items(cat.book), 0);
    cat.book.SetUnavailable(false);
    EXPECT_EQ(Items(cat.book), 4);
    EXPECT_EQ(cat.book.unavailable, 0);
    EXPECT_EQ(cat.book.openCount, 0);
}

// ---- a record built from the book ------------------------------------------------------------------

std::vector<std::pair<double, std::string>> OptionDates() {
    // Each line holds a day number, a tab and the expected text. A file that cannot be opened
    // gives no rows, which the caller's check of the row count turns into a failure.
    std::vector<std::pair<double, std::string>> rows;
    std::ifstream in(std::string(QIV_TEST_DATA) + "/option_dates.txt");
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        rows.emplace_back(std::strtod(line.substr(0, tab).c_str(), nullptr), line.substr(tab + 1));
    }
    return rows;
}

std::unique_ptr<QivOpt> RecordWithLastRead(double days) {
    QivOpt settings;
    // The author makes this a named book, so the record is built without preview paragraphs. The
    // date goes in as a day number under ID 51 of the settings and comes out as text under ID 52
    // of the record.
    settings.SetChildTextWide(48, u"Author");
    settings.SetChildDouble(51, days);
    OneBook cat(WithoutRecord(TextBook({{u"A"}}), settings));
    return BuiltRecord(cat);
}

TEST(RecordFromBook, LastReadDatesAsPythonWritesThem) {
    const auto rows = OptionDates();
    // This has to stop the test: with too few rows the fixed row 7 and rows.size() - 1 below would
    // reach outside the vector.
    ASSERT_GT(rows.size(), 300u);
    for (const auto& [days, text] : rows) {
        SYSTEMTIME st;
        ASSERT_TRUE(platform::DateTimeToSystemTime(days, st)) << days;
        EXPECT_EQ(CatalogueDateText(st), text) << days;
    }
    // A few of them through a book's settings.
    for (size_t row : {size_t(0), size_t(7), rows.size() - 1}) {
        const std::unique_ptr<QivOpt> record = RecordWithLastRead(rows[row].first);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetChildTextAnsi(52, "(none)"), rows[row].second);
    }
}

// The conversion must refuse what is not finite or lies outside the years 1 to 9999, and the two
// whole numbers are the first days beyond each end.
TEST(RecordFromBook, AValueThatIsNoDateWritesNoDate) {
    const double noDates[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              2958466.0,  // 1 January 10000
                              -693594.0,  // 31 December of the year 0
                              1e300,
                              -1e300};
    for (double days : noDates) {
        SYSTEMTIME st;
        EXPECT_FALSE(platform::DateTimeToSystemTime(days, st)) << days;
    }
    // 0.0 is not among the refused values above, yet it writes no date either. A bad date costs
    // the record just its ID 52: the record itself is still built.
    for (double days : {0.0, std::numeric_limits<double>::quiet_NaN(), 1e300, 2958466.0}) {
        const std::unique_ptr<QivOpt> record = RecordWithLastRead(days);
        ASSERT_NE(record, nullptr) << days;
        EXPECT_EQ(record->FindChild(52), nullptr) << days;
    }
}

// Settings and record number their fields differently: 48 becomes 33, 49 becomes 34, 8 becomes 32,
// 50 becomes 48 and 281 becomes 65. So 48 is the author in the settings but another field in the
// record.
TEST(RecordFromBook, FieldsFromTheBooksSettings) {
    QivOpt settings;
    settings.SetChildTextWide(48, u"Ann Lee");
    settings.SetChildTextWide(49, u"Title");
    settings.SetChildTextWide(8, u"book.fb2");
    settings.SetChildTextAnsi(50, "123456");
    settings.SetChildInt(281, 7);
    OneBook cat(WithoutRecord(TextBook(Paragraphs(3, 10)), settings));
    const std::unique_ptr<QivOpt> record = BuiltRecord(cat);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetChildTextWide(33, u""), u"Ann Lee");
    EXPECT_EQ(record->GetChildTextWide(34, u""), u"Title");
    EXPECT_EQ(record->GetChildTextWide(32, u""), u"book.fb2");
    EXPECT_EQ(record->GetChildTextAnsi(48, ""), "123456");
    EXPECT_EQ(record->GetChildInt(65, 0), 7);
    EXPECT_EQ(record->FindChild(64), nullptr) << "position 0";
    EXPECT_EQ(record->FindChild(96), nullptr) << "a named book gets no preview";
    EXPECT_EQ(RecordWords(*record), FileWords(cat.native));
    // And it is in the book file now.
    const std::unique_ptr<QivOpt> stored = StoredRecord(cat.native);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetChildTextWide(34, u""), u"Title");
    EXPECT_EQ(cat.book.unavailable, 0);
    EXPECT_EQ(cat.book.openCount, 0);
    EXPECT_EQ(cat.library.busyCounter, 0);
}

// The percentage is position x 100 / text size, rounded to the nearest: 994 of 1000 gives 99, and
// 995, at 99.5, gives 100. An empty text counts as size 1, so position 5 gives 500. The result is
// not confined to 0 to 100, but it is held at 2147483647 where the product would overflow.
TEST(RecordFromBook, PercentReadFromTheReadingPosition) {
    const struct {
        int32_t position;
        size_t textSize;
        int32_t percent;  // 0: no ID 64
    } cases[] = {
        {0, 1000, 0}, {500, 1000, 50}, {1, 0, 100}, {5, 0, 500}, {994, 1000, 99}, {995, 1000, 100},
        {-300, 1000, -30}, {2147483647, 0, 2147483647},
    };
    for (const auto& c : cases) {
        QivOpt settings;
        settings.SetChildTextWide(48, u"Author");
        settings.SetChildInt(1, c.position);
        BookContent content = WithoutRecord(TextBook({}), settings);
        // Only the size of the text matters here, so zero bytes without any paragraph are enough.
        content.text = Bytes(c.textSize, 0);
        OneBook cat(content);
        const std::unique_ptr<QivOpt> record = BuiltRecord(cat);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetChildInt(64, 0), c.percent) << c.position << " of " << c.textSize;
        EXPECT_EQ(record->GetChildInt(65, 0), 1) << "compression defaults to 1";
    }
}

// The limits are those of LoadPreview, 16 paragraphs or 2048 bytes, which again gives 2 for a
// length of 600. The empty paragraph put in front takes no place among the 16.
TEST(RecordFromBook, ANamelessBookGetsItsFirstParagraphs) {
    const struct {
        size_t count, length;
        size_t kept;
    } cases[] = {{20, 10, 16}, {20, 600, 2}, {5, 10, 5}, {0, 0, 0}};
    for (const auto& c : cases) {
        QivOpt settings;
        std::vector<std::vector<std::u16string>> text = Paragraphs(c.count, c.length);
        text.insert(text.begin(), std::vector<std::u16string>{});  // an empty first paragraph is skipped
        OneBook cat(WithoutRecord(TextBook(text), settings));
        const std::unique_ptr<QivOpt> record = BuiltRecord(cat);
        ASSERT_NE(record, nullptr);
        const QivOpt* previews = record->FindChild(96);
        // A nameless book gets ID 96 even if it has no paragraphs, in contrast to a named book,
        // where the ID is absent.
        ASSERT_NE(previews, nullptr);
        EXPECT_EQ(size_t(previews->ChildCount()), c.kept) << c.count << " of " << c.length;
        if (c.kept) {
            // A run that reaches the limit is kept whole, then marked cut.
            EXPECT_EQ(size_t(previews->FindChild(0)->GetText().Length()), c.length < 300 ? c.length : c.length + 4);
        }
    }
}

// The two refusals differ in what they leave behind. Missing settings are a fault of the book and
// make it unavailable, while a book of another collection is passed over with its file unchanged.
TEST(RecordFromBook, BooksThatGetNoRecord) {
    {
        SCOPED_TRACE("no settings entry");
        QivOpt settings;
        BookContent content = WithoutRecord(TextBook({{u"A"}}), settings);
        content.withOptions = false;
        OneBook cat(content);
        EXPECT_EQ(BuiltRecord(cat), nullptr);
        EXPECT_EQ(cat.book.unavailable, 1);
        EXPECT_EQ(cat.library.busyCounter, 0);
        EXPECT_EQ(cat.book.openCount, 0);
    }
    {
        SCOPED_TRACE("a book of another collection");
        QivOpt settings;
        OneBook cat(WithoutRecord(TextBook({{u"A"}}), settings));
        QivLibraryCollection folder(&cat.library, QivLibraryCollection::kMountedFolder, u"Folder");
        cat.book.collection = &folder;
        const Bytes before = testsupport::ReadAll(cat.native);
        EXPECT_EQ(BuiltRecord(cat), nullptr);
        EXPECT_EQ(testsupport::ReadAll(cat.native), before);
        cat.book.collection = &cat.own;
    }
}

// ---- adding book files ------------------------------------------------------------------------------------

TEST(AddBookFile, BooksWithARecordWithoutOneAndNone) {
    testsupport::TempDir dir;
    QivLibrary library;
    // The collection is not handed to AddBookFile. It is tied to the library here, and the added
    // books are expected to land in it.
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"Library");

    QivOpt stored;
    stored.SetChildTextWide(34, u"Stored title");
    BookContent withRecord = bookfiles::SampleBook();
    withRecord.pubInfo = bookfiles::RecordBytes(stored);
    bookfiles::WriteBookFile(dir / "record.ibk", withRecord);
    QivOpt settings;
    settings.SetChildTextWide(49, u"From settings");
    bookfiles::WriteBookFile(dir / "settings.ibk", WithoutRecord(bookfiles::SampleBook(), settings));
    // This file exists but is no book container, so it covers a failed open of a present file,
    // next to missing.ibk, which is not written at all.
    testsupport::WriteAll(dir / "text.ibk", std::string(5000, 'x'));

    const struct {
        std::string name;
        std::u16string title;
        bool unavailable;
    } cases[] = {
        {"record.ibk", u"Stored title", false},
        {"settings.ibk", u"From settings", false},
        {"text.ibk", u"", true},
        {"missing.ibk", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string native = dir / c.name;
        QivLibraryFile* book = library.AddBookFile(testsupport::WidePath(native));
        // AddBookFile gives a book even for a file that is missing or no book. The failure shows
        // in unavailable, and a missing file has the size text "-1".
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(book->collection, &own);
        EXPECT_EQ(book->title.View(), c.title);
        EXPECT_EQ(book->unavailable, c.unavailable);
        EXPECT_EQ(book->sizeText, fs::exists(native) ? std::to_string(fs::file_size(native)) : "-1");
        EXPECT_EQ(book->openCount, 0);
        EXPECT_EQ(book->container, nullptr);
        EXPECT_EQ(library.busyCounter, 0);
    }
    const std::unique_ptr<QivOpt> built = StoredRecord(dir / "settings.ibk");
    ASSERT_NE(built, nullptr) << "the built record is stored";
    EXPECT_EQ(built->GetChildTextWide(34, u""), u"From settings");
}

// ---- writing back changed books ------------------------------------------------------------------------------

// Stands in for the progress window and notes what it was asked.
class ProgressLog : public platform::ProgressWindow {
public:
    // The object registers itself as the progress window and takes itself out in the destructor,
    // so it has to live for as long as a save may report to it. The tests below declare it before
    // the shelf for that reason.
    ProgressLog() { SetProgressWindow(this); }
    ~ProgressLog() { SetProgressWindow(nullptr); }
    void Open(const platform::ProgressLayout& layout) override {
        opened++;
        maximum = layout.maximum;
        caption = layout.caption;
    }
    void SetMaximum(int m) override { maximum = m; }
    void SetPosition(int p) override { positions.push_back(p); }
    void RepaintBar() override {}
    void RepaintArea() override {}
    void BringToFront() override {}
    void Close() override { closed++; }

    int opened = 0, closed = 0, maximum = 0;
    std::u16string caption;
    std::vector<int> positions;
};

struct Shelf {
    // The order of the members matters. The collections take the library's address, so it must be
    // built before them, and the folder on disk comes first so that it outlasts the books in it.
    testsupport::TempDir dir;
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryCollection folder{&library, QivLibraryCollection::kMountedFolder, u"Folder"};

    QivLibraryFile* Book(const std::string& name, QivLibraryCollection* collection, bool changed) {
        bookfiles::WriteBookFile(dir / name, bookfiles::SampleBook());
        QivLibraryFile* book = library.AddBookFile(testsupport::WidePath(dir / name));
        // AddBookFile puts the book into the own library, so a book of the folder is moved over
        // afterwards, before it is changed.
        book->collection = collection;
        // The comment is the file's own name. It marks the book as changed and later shows on disk
        // which books were written.
        if (changed) book->SetComments(QivWideString(platform::FromNativePath(name)));
        return book;
    }
    std::u16string Comments(const std::string& name) {
        const std::unique_ptr<QivOpt> record = StoredRecord(dir / name);
        // "(none)" means that the file has no record, an empty text that the record holds no
        // comment.
        return record ? record->GetChildTextWide(37, u"") : u"(none)";
    }
};

TEST(SaveChangedFiles, WritesBackTheClosedChangedBooksOfTheOwnLibrary) {
    for (bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe saves" : "in place");
        ProgressLog progress;
        Shelf shelf;
        // The value 0 under ID 1 switches to safe saves. Without the option the books are written
        // in place.
        if (safe) shelf.library.libraryOptions.SetChildInt(1, 0);
        QivLibraryFile* a = shelf.Book("a.ibk", &shelf.own, true);
        QivLibraryFile* open = shelf.Book("open.ibk", &shelf.own, true);
        QivLibraryFile* gone = shelf.Book("gone.ibk", &shelf.own, true);
        shelf.Book("same.ibk", &shelf.own, false);
        QivLibraryFile* mounted = shelf.Book("mounted.ibk", &shelf.folder, true);
        QivLibraryFile* b = shelf.Book("b.ibk", &shelf.own, true);
        open->OpenContainer();
        gone->SetUnavailable(true);

        EXPECT_TRUE(shelf.library.SaveChangedFiles(nullptr, u"Saving"));
        EXPECT_EQ(progress.opened, 1);
        EXPECT_EQ(progress.closed, 1);
        // The maximum counts the books that will be written, not all changed ones, so the bar ends
        // at 2 of 2.
        EXPECT_EQ(progress.maximum, 2);
        EXPECT_EQ(progress.caption, u"Saving");
        EXPECT_EQ(progress.positions, (std::vector<int>{1, 2}));
        EXPECT_EQ(shelf.Comments("a.ibk"), u"a.ibk");
        EXPECT_EQ(shelf.Comments("b.ibk"), u"b.ibk");
        EXPECT_EQ(shelf.Comments("open.ibk"), u"") << "an open book waits";
        EXPECT_EQ(shelf.Comments("mounted.ibk"), u"");
        for (QivLibraryFile* book : {a, b}) EXPECT_EQ(book->changed, 0);
        // Books that were passed over keep their changed flag, so their changes are not forgotten
        // and a later save can still find them.
        for (QivLibraryFile* book : {open, mounted, gone}) EXPECT_EQ(book->changed, 1);
        EXPECT_EQ(shelf.library.busyCounter, 0);
        open->CloseContainer();
    }
}

// With nothing to write the result is false and the progress window is not opened at all, although
// one book is marked as changed.
TEST(SaveChangedFiles, ChangedBooksOnlyOutsideTheOwnLibraryShowNoProgress) {
    ProgressLog progress;
    Shelf shelf;
    shelf.Book("mounted.ibk", &shelf.folder, true);
    shelf.Book("same.ibk", &shelf.own, false);
    EXPECT_FALSE(shelf.library.SaveChangedFiles(nullptr, u"Saving"));
    EXPECT_EQ(progress.opened, 0);
    EXPECT_EQ(shelf.Comments("mounted.ibk"), u"");
}

}  // namespace
