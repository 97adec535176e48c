// MyHomeLib catalogues: the authors and line rules, the member names, a catalogue written by
// Python's zipfile read book by book, mutated catalogues, the connect and disconnect commands with
// the recent list and tree node, and the outside collections connected again at the next start.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/containers/option_file.h"
#include "markup/reference_tables.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "catalogue/myhomelib_catalog.h"
#include "platform/native_path.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using namespace catalogue_record;
using testsupport::WidePath;

// The data folder comes from a build macro and is used without a closing slash, so each use adds
// "/name" itself. The catalogues read from it are never written to: a test that damages one writes
// the changed bytes into its own temporary folder.
const std::string kData = QIV_TEST_DATA;

// Converts UTF-16 text to UTF-8 so that failure messages show readable names, and so that names
// can be joined into the plain strings that Collections returns.
std::string U8(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)).toStdString(); }

// A colon ends an entry and commas part the surname from the other names. Each word of the surname
// gets its own "&", and nothing marks the rest: "Van Dyke,Anna:" becomes "&Van &Dyke Anna". Lines
// are parted by "\r\n" with none after the last one, and an entry that names nobody gives no line
// at all, so an empty field and one of stray separators both come out empty.
TEST(SplitInpList, EntriesBecomeMarkedAuthorLines) {
    struct Case {
        const char16_t* field;
        const char16_t* authors;
    };
    const Case cases[] = {
        {u"Smith,John,Paul:Van Dyke,Anna:", u"&Smith John Paul\r\n&Van &Dyke Anna"},
        {u"Smith:", u"&Smith"},
        {u"Smith,John", u"&Smith John"},                                // no closing colon
        {u",John,Paul:", u"John Paul"},                                 // no surname
        {u"::Smith,John:::Doe:", u"&Smith John\r\n&Doe"},               // stray colons
        {u"  Van   Dyke , Anna ,, Marie :", u"&Van &Dyke Anna Marie"},  // blanks collapsed
        {u",:, ,:", u""},                                               // nobody named: no empty lines
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitInpList(c.field).ToWideString(), std::u16string(c.authors)) << U8(c.field);
}

// Joins fields with U+0004 between them and none at the end, so the number of fields read back
// equals the size of the vector, unless a field holds that character itself. {"a", "b"} gives
// three characters: a, U+0004, b.
std::u16string Line(std::vector<std::u16string> fields) {
    std::u16string line;
    for (size_t i = 0; i < fields.size(); i++) line += (i ? u"\x0004" : u"") + fields[i];
    return line;
}

// The rows count fields from zero: f2 is the title, f3 and f4 the series and its number, f5 and f9
// the file name and extension, f10 the date and f11 the language. Series and number are joined by
// a backslash, so "Saga" and "3" give "Saga\3". Unreadable dates and unknown language codes leave
// their value empty and do not refuse the line; an empty file name or extension does.
TEST(InpLineRecord, FieldsBecomeTheCatalogueRecord) {
    QivHTML_Check_LangCode languages;
    struct Case {
        const char* what;
        std::vector<std::u16string> fields;  // f0 ...
        bool made;
        std::u16string series;
        std::string date;
        std::u16string language;
    };
    const Case cases[] = {
        {"series and number", {u"A,B:", u"", u"T", u"Saga", u"3", u"11", u"5", u"", u"", u"fb2", u"", u"en"}, true,
         u"Saga\\3", "", u"English"},
        {"number 0 is none", {u"", u"", u"T", u"Saga", u"0", u"11", u"", u"", u"", u"fb2"}, true, u"Saga", "", u""},
        {"number alone", {u"", u"", u"T", u"", u"4", u"11", u"", u"", u"", u"fb2"}, true, u"\\4", "", u""},
        {"date only", {u"", u"", u"T", u"", u"", u"11", u"", u"", u"", u"fb2", u"2009-03-15", u"ru"}, true, u"",
         "2009-03-15", u"Russian"},
        {"date and time", {u"", u"", u"T", u"", u"", u"11", u"", u"", u"", u"fb2", u"2009-03-15 07:08:09"}, true, u"",
         "2009-03-15  07:08:09", u""},
        {"no date", {u"", u"", u"T", u"", u"", u"11", u"", u"", u"", u"fb2", u"someday", u"zz"}, true, u"", "", u""},
        {"empty file name", {u"A:", u"", u"T", u"", u"", u"", u"", u"", u"", u"fb2"}, false, u"", "", u""},
        {"empty extension", {u"A:", u"", u"T", u"", u"", u"11", u"", u"", u"", u""}, false, u"", "", u""},
        {"too few fields", {u"A:", u"", u"T", u"", u"", u"11"}, false, u"", "", u""},
    };
    for (const Case& c : cases) {
        QivOpt record;
        ASSERT_EQ(InpLineRecord(Line(c.fields), u"/lib/a.zip", languages, record), c.made) << c.what;
        // A refused line must leave the record without children. The checks below are skipped for
        // it also because they read fields[9], and the row with too few fields has only six.
        if (!c.made) {
            EXPECT_EQ(record.ChildCount(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(record.GetChildTextWide(kIdSourceNames, u""), u"/lib/a.zip | 11." + c.fields[9]) << c.what;
        EXPECT_EQ(record.GetChildTextWide(kIdFullSeries, u""), c.series) << c.what;
        EXPECT_EQ(record.GetChildTextAnsi(kIdSourceDate, ""), c.date) << c.what;
        EXPECT_EQ(record.GetChildTextWide(kIdLanguage, u""), c.language) << c.what;
    }
    // Fields beyond the fourteenth are ignored, whatever they hold.
    QivOpt record;
    // These are the fourteen fields that count. The three added next become five once joined,
    // because the middle one is itself two separators: "x", three empty fields and "y", nineteen
    // in all. The line must still be accepted with its title "T" in place.
    std::vector<std::u16string> many = {u"", u"", u"T", u"", u"", u"11", u"", u"", u"", u"fb2", u"", u"", u"", u""};
    many.insert(many.end(), {u"x", u"\x0004\x0004", u"y"});
    ASSERT_TRUE(InpLineRecord(Line(many), u"/a.zip", languages, record));
    EXPECT_EQ(record.GetChildTextWide(kIdTitle, u""), u"T");
}

// The stem becomes part of an archive's path, so it may not steer that path elsewhere: names with
// a slash or backslash give an empty stem, which means refusal. So do names whose stem is nothing
// or only dots: "..inp" without its ".inp" is ".", and "...inp" is "..". The extension is matched
// in any case, while the stem keeps its own.
TEST(InpMemberStem, OnlyPlainInpNamesNameAnArchive) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"fb2-1-2.inp", u"fb2-1-2"}, {u"Second.INP", u"Second"}, {u"x.Inp", u"x"},     {u"notes.txt", u""},
        {u".inp", u""},               {u"..inp", u""},            {u"...inp", u""},     {u"../escape.inp", u""},
        {u"sub/a.inp", u""},          {u"sub\\a.inp", u""},       {u"/abs.inp", u""},   {u"inp", u""},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(InpMemberStem(name), std::u16string(stem)) << U8(name);
}

// A temporary folder laid out as the expected-results file describes, with the library folder
// "lib" inside it. The order of the members matters: dir is declared first because library is
// initialised from it.
struct CatalogueFolder {
    testsupport::TempDir dir;
    std::string library = dir / "lib";
    QJsonObject expected;

    // The file is checked with EXPECT because the ASSERT macros return from the function and
    // cannot be used in a constructor. If it cannot be opened, expected stays an empty object and
    // the lists read from it are empty.
    CatalogueFolder() {
        QFile file(QString::fromStdString(kData + "/myhomelib_expected.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        expected = QJsonDocument::fromJson(file.readAll()).object();
        std::filesystem::create_directory(library);
        // The archives are looked for, not read: empty files stand for them.
        for (const QJsonValue archive : expected["archives"].toArray())
            testsupport::WriteAll(library + "/" + archive.toString().toStdString() + ".zip", std::string());
        // This archive lies beside "lib", not in it. As it does exist, the books of the escaping
        // member can be left out only because of where its name leads, not because no such file is
        // found.
        testsupport::WriteAll(dir / (expected["escape"].toString().toStdString() + ".zip"), std::string());
    }
    // Ends with a slash, so that an archive's path is this text followed directly by its name, and
    // so that a "starts with" check cannot be met by a neighbouring folder such as "lib2".
    std::u16string Folder() const { return WidePath(library + "/").ToWideString(); }
};

std::u16string Wide(const QJsonValue& value) { return value.toString().toStdU16String(); }

TEST(MyHomeLibCatalog, ConnectedBooksEqualWhatTheGeneratorWrote) {
    CatalogueFolder folder;
    QivLibrary library;
    auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Home");
    collection->folder = QivWideString(folder.Folder());
    collection->sourceFile = WidePath(kData + "/myhomelib.inpx");
    std::vector<int32_t> steps;
    int32_t members = 0;
    // The first callback receives the number of members, the second the number done so far. The
    // steps are kept in order, so the check below catches a member that is skipped, told twice or
    // told out of turn, even where it adds no book.
    const MyHomeLibReadResult result = ReadMyHomeLibCatalog(
        *collection, {[&](int32_t n) { members = n; }, [&](int32_t done) { steps.push_back(done); }});
    EXPECT_FALSE(result.failed) << U8(result.failure.ToWideString());
    // Four ".inp" members, whatever became of them; the escaping one and the missing one add nothing.
    EXPECT_EQ(members, 4);
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 4}));

    const QJsonArray books = folder.expected["books"].toArray();
    // Both counts have to be asserted before the loop. It follows the library's list once for each
    // expected book and reads through the pointer without a null check, so a shorter list must end
    // the test here.
    ASSERT_EQ(result.books, books.size());
    ASSERT_EQ(library.bookCount, books.size());
    const QivLibraryFile* book = library.firstBook;
    for (const QJsonValue value : books) {
        const QJsonObject b = value.toObject();
        const std::u16string archive = folder.Folder() + Wide(b["archive"]) + u".zip";
        SCOPED_TRACE(b["file"].toString().toStdString());
        EXPECT_EQ(book->collection, collection);
        // A book from a catalogue has no path of its own. It is found through its source names,
        // which hold the archive's full path, " | " and the file's name inside that archive.
        EXPECT_TRUE(book->path.IsEmpty());
        EXPECT_EQ(book->sourceNames.ToWideString(), archive + u" | " + Wide(b["file"]));
        EXPECT_EQ(book->authors.ToWideString(), Wide(b["authors"]));
        EXPECT_EQ(book->title.ToWideString(), Wide(b["title"]));
        EXPECT_EQ(book->fullSeries.ToWideString(), Wide(b["series"]));
        EXPECT_EQ(book->sourceSize, b["size"].toString().toStdString());
        EXPECT_EQ(book->sourceDate, b["date"].toString().toStdString());
        EXPECT_EQ(book->language.ToWideString(), Wide(b["language"]));
        book = book->next;
    }
}

// For a catalogue that does not exist and for one of zero bytes, the reader reports no books and
// no failure. A caller that looks only at the failed flag would take this for success, so the
// connect command has to test for zero books as well.
TEST(MyHomeLibCatalog, ACatalogueThatCannotBeOpenedGivesNothingAndNoFailure) {
    CatalogueFolder folder;
    for (const std::string& name : {std::string("absent.inpx"), std::string("empty.inpx")}) {
        if (name == "empty.inpx") testsupport::WriteAll(folder.dir / name, std::string());
        QivLibrary library;
        auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Home");
        collection->folder = QivWideString(folder.Folder());
        collection->sourceFile = WidePath(folder.dir / name);
        const MyHomeLibReadResult result = ReadMyHomeLibCatalog(*collection, {});
        EXPECT_EQ(result.books, 0) << name;
        EXPECT_FALSE(result.failed) << name;
    }
}

// Seeded mutations of the generator's catalogue (bytes changed, cut short, runs repeated) under
// the sanitizers: never a crash, never an archive outside the library folder, and a failure
// always says what failed.
TEST(MyHomeLibCatalog, MutatedCataloguesNeverLeaveTheFolder) {
    CatalogueFolder folder;
    const testsupport::Bytes original = testsupport::ReadAll(kData + "/myhomelib.inpx");
    // A fixed seed makes each run try the same mutations, so a failing round can be repeated from
    // its number. The raw output of mt19937 is set by the standard, while the results of the
    // library's distributions may differ between implementations.
    std::mt19937 random(58);
    const std::string path = folder.dir / "mutated.inpx";
    int failures = 0;
    for (int round = 0; round < 300; round++) {
        testsupport::Bytes bytes = original;
        const int kind = round % 3;
        if (kind == 0) {
            // Overwrites one to eight bytes at random places. A byte may be hit twice or receive
            // the value it already had, so a round of this kind need not damage anything.
            for (int n = 1 + int(random() % 8); n > 0; n--) bytes[random() % bytes.size()] = uint8_t(random());
        } else if (kind == 1) {
            // The new length runs from zero to one less than the full size, so something is cut
            // off each time, and the catalogue may end up empty.
            bytes.resize(random() % bytes.size());
        } else {
            const size_t at = random() % bytes.size();
            const size_t length = std::min<size_t>(1 + random() % 64, bytes.size() - at);
            bytes.insert(bytes.begin() + long(at), bytes.begin() + long(at), bytes.begin() + long(at + length));
        }
        testsupport::WriteAll(path, bytes);
        QivLibrary library;
        auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Home");
        collection->folder = QivWideString(folder.Folder());
        collection->sourceFile = WidePath(path);
        const MyHomeLibReadResult result = ReadMyHomeLibCatalog(*collection, {});
        failures += result.failed;
        if (result.failed) {
            EXPECT_FALSE(result.failure.IsEmpty()) << round;
        }
        // The books are checked after a failed read too, because members read before the damage
        // may already have added theirs. Those must lie under the library folder just as much as
        // the books of a whole catalogue.
        for (const QivLibraryFile* book = library.firstBook; book; book = book->next)
            ASSERT_TRUE(book->sourceNames.View().starts_with(folder.Folder())) << round;
    }
    EXPECT_GT(failures, 0) << "some mutations must damage the archive";
}

// Random lines, separators and colons included: the line rules never read past a field.
TEST(InpLineRecord, RandomLinesAreTakenApartSafely) {
    QivHTML_Check_LangCode languages;
    std::mt19937 random(4);
    // The alphabet is weighted towards characters with a meaning to the parsers: the field
    // separator, colon, comma, blank, both slashes and the dot. It is a braced list and not a
    // string literal, so std::size counts exactly the twelve characters and no closing null is
    // ever drawn.
    const char16_t alphabet[] = {u'\x0004', u':', u',', u' ', u'0', u'a', u'\\', u'/', u'.', u'\xFFFD', u'-', u'1'};
    for (int round = 0; round < 2000; round++) {
        std::u16string line;
        // Lines are 0 to 79 characters long, so the empty line and lines with too few fields occur
        // among them.
        for (int n = int(random() % 80); n > 0; n--) line += alphabet[random() % std::size(alphabet)];
        QivOpt record;
        if (InpLineRecord(line, u"/lib/a.zip", languages, record)) {
            ASSERT_TRUE(record.GetChildTextWide(kIdSourceNames, u"").starts_with(u"/lib/a.zip | ")) << round;
        }
        // The whole line goes in here, field separators included, although the splitter normally
        // gets a single field. Whatever it makes of that, two line ends in a row would mean an
        // author line without a name.
        const std::u16string authors = SplitInpList(line).ToWideString();
        EXPECT_EQ(authors.find(u"\r\n\r\n"), std::u16string::npos) << round;
    }
}

// ---- the window's command ----------------------------------------------------------------------

class FakeDialogs : public LibraryMountDialogs {
public:
    // The answers are whatever the test stored beforehand, and the mode asked for is ignored. The
    // single mount value therefore serves both the folder command and the index command, and has
    // to be set anew before each of them.
    MyHomeLibChoice ConnectMyHomeLib() override { return choice; }
    MountChoice Connect(ExternalIndexMode) override { return mount; }
    bool Disconnect(ExternalIndexMode, const std::vector<QivWideString>&, QivWideString& chosen) override {
        chosen = pick;
        return !pick.IsEmpty();
    }
    // Besides answering, this keeps the caption number and the kind mask of each question,
    // cancelled ones included, so a test can see which collections the command offered. The answer
    // follows the dialog's rule: false, with an empty name, stands for Cancel.
    bool PickCollection(int captionNumber, uint32_t kindMask, QivWideString& chosen) override {
        picks.push_back({captionNumber, kindMask});
        chosen = pick;
        return !pick.IsEmpty();
    }
    MyHomeLibChoice choice;
    MountChoice mount;
    QivWideString pick;  // empty: Cancel
    std::vector<std::pair<int, uint32_t>> picks;
};

class RecordingBulk : public LibraryBulkServices {
public:
    // Keeps the messages in the order they come instead of showing them. The list is never
    // cleared, so a test with several commands expects the count to grow: 1 after the first
    // refusal, 2 after the second.
    void ShowError(const std::u16string& text) override { errors.push_back(text); }
    std::vector<std::u16string> errors;
};

struct ConnectRig {
    CatalogueFolder folder;
    TAA_Library window;
    FakeDialogs dialogs;
    RecordingBulk bulk;
    ConnectRig() {
        window.mountDialogs = &dialogs;
        window.bulk = &bulk;
    }
    // Runs the real menu command with a prepared answer and returns how many books the window
    // gained, so a refused catalogue gives 0 even if some of its books were made and taken away
    // again. The folder is given without its closing slash; the collection is expected to hold it
    // with one.
    int32_t Connect(const std::string& catalogue, const char16_t* name) {
        dialogs.choice = {true, WidePath(catalogue), WidePath(folder.library), QivWideString(name)};
        const int32_t before = window.library.bookCount;
        window.components().outsideCollections().ConnectaListofBooksClick();
        return window.library.bookCount - before;
    }
    // Null until a catalogue has been connected successfully. The tests of refused catalogues rely
    // on this to show that no entry was left behind.
    const QivOpt* Recent() const { return window.library.libraryOptions.FindChild(LibraryOptions::kIdRecentMyHomeLib); }
    QMenu* Menu(const char* name) { return window.frame().MainMenu1->findChild<QMenu*>(name); }
    QTreeWidgetItem* CollectionsNode() { return static_cast<QTreeWidgetItem*>(window.FixedEntry(kNodeCollections).treeNode); }
};

TEST(ConnectMyHomeLib, TheCatalogueJoinsWithItsNodeAndRecentEntry) {
    ConnectRig r;
    // The node's children are counted relative to this number, so the test does not depend on what
    // a new window already shows there. The new catalogue must then be the child at this index.
    const int before = r.CollectionsNode()->childCount();
    const std::string catalogue = kData + "/myhomelib.inpx";
    ASSERT_EQ(r.Connect(catalogue, u"Home"), r.folder.expected["books"].toArray().size());
    const QivLibraryCollection* collection = r.window.library.lastCollection;
    ASSERT_EQ(collection->kind, QivLibraryCollection::kBookList);
    EXPECT_EQ(collection->folder.ToWideString(), r.folder.Folder());
    ASSERT_EQ(r.CollectionsNode()->childCount(), before + 1);
    EXPECT_EQ(r.CollectionsNode()->child(before)->text(0), "Home");
    EXPECT_TRUE(r.window.frame().MainMenu1->findChild<QAction*>("DisconnectMyHomeLibLibrary1")->isEnabled());
    ASSERT_NE(r.Recent(), nullptr);
    // The stored entry is folder, catalogue and name on lines of their own, while the menu puts
    // the catalogue first and parts the three by " - ". A change to one order must not be carried
    // over to the other.
    EXPECT_EQ(r.Recent()->GetChildTextWide(0, u""),
              r.folder.Folder() + u"\n" + WidePath(catalogue).ToWideString() + u"\nHome");
    // Catalogue - folder - name.
    ASSERT_EQ(r.Menu("RecentMyHomeLibLibraries1")->actions().size(), 1);
    EXPECT_EQ(r.Menu("RecentMyHomeLibLibraries1")->actions()[0]->text().toStdU16String(),
              WidePath(catalogue).ToWideString() + u" - " + r.folder.Folder() + u" - Home");
    EXPECT_TRUE(r.bulk.errors.empty());

    // The same catalogue again under another name: a second entry beside the equal one.
    r.Connect(catalogue, u"Again");
    EXPECT_EQ(r.Recent()->ChildCount(), 2);

    // Its books go with the collection, and so does its node.
    delete r.window.library.lastCollection;
    // One node is left because "Home" is still connected. Deleting a collection must also unlink
    // it from the library: lastCollection is read afresh for the next delete and has to be "Home"
    // by then, not the one just destroyed.
    EXPECT_EQ(r.CollectionsNode()->childCount(), before + 1);

    // Connecting again from the older entry: it becomes the newest.
    delete r.window.library.lastCollection;
    // The two entries have the numbers 0 and 1. Opening number 0 takes that entry out and stores
    // it again under the next free number, 2, so the highest number is the newest and number 0 is
    // no longer found.
    r.window.components().outsideCollections().OpenRecent(LibraryOptions::kIdRecentMyHomeLib, 0);
    ASSERT_NE(r.window.library.lastCollection, nullptr);
    EXPECT_EQ(r.window.library.lastCollection->name, QivWideString(u"Home"));
    EXPECT_EQ(r.window.library.bookCount, r.folder.expected["books"].toArray().size());
    EXPECT_EQ(r.Recent()->FindChild(0), nullptr);
    // Compares the last five characters, the line break and the four letters of "Home". If entry 2
    // did not exist the text would be empty, the subtraction would wrap round and substr would
    // throw, which fails the test as well.
    EXPECT_EQ(r.Recent()->GetChildTextWide(2, u"").substr(r.Recent()->GetChildTextWide(2, u"").size() - 5), u"\nHome");
}

TEST(ConnectMyHomeLib, ADamagedCatalogueIsReportedAndLeavesNothing) {
    ConnectRig r;
    testsupport::Bytes bytes = testsupport::ReadAll(kData + "/myhomelib.inpx");
    // The second member's stored data damaged: its check fails after the first member's books
    // were made.
    const std::string at = "Second.INP";
    // In a zip file a member's name stands before its data and again in the directory at the end.
    // The search finds the first of these, so the bytes that follow it belong to the member's data
    // and not to the directory.
    const auto found = std::search(bytes.begin(), bytes.end(), at.begin(), at.end());
    ASSERT_NE(found, bytes.end());
    // An XOR with a value other than zero changes each of the twenty bytes, whatever it held. The
    // name has ten characters, so offsets 12 to 31 from its start are altered; the name itself
    // stays as it was and the member is still recognised.
    for (size_t i = 0; i < 20; i++) found[long(at.size() + 2 + i)] ^= 0x5A;
    testsupport::WriteAll(r.folder.dir / "damaged.inpx", bytes);
    const int nodes = r.CollectionsNode()->childCount();
    EXPECT_EQ(r.Connect(r.folder.dir / "damaged.inpx", u"Broken"), 0);
    EXPECT_EQ(r.window.library.bookCount, 0);
    // The window may hold collections of other kinds, so the check asks only that the last one is
    // not a book list; no collection at all is just as good.
    EXPECT_EQ(r.window.library.lastCollection == nullptr ||
                  r.window.library.lastCollection->kind != QivLibraryCollection::kBookList,
              true);
    EXPECT_EQ(r.CollectionsNode()->childCount(), nodes);
    EXPECT_EQ(r.Recent(), nullptr);
    ASSERT_EQ(r.bulk.errors.size(), 1u);
    EXPECT_NE(r.bulk.errors[0].find(u"damaged.inpx"), std::u16string::npos);

    // A catalogue without usable lines: no collection and no entry, and the user is told why.
    testsupport::WriteAll(r.folder.dir / "empty.inpx", std::string());
    // The reader does not call an empty file a failure, so this passes through the command's own
    // test for zero books and gets a different message from the damaged catalogue above.
    EXPECT_EQ(r.Connect(r.folder.dir / "empty.inpx", u"Empty"), 0);
    ASSERT_EQ(r.bulk.errors.size(), 2u);
    EXPECT_TRUE(r.bulk.errors[1].starts_with(u"The MyHomeLib catalogue lists no book whose archive is in the library "
                                             u"folder; nothing was connected:\r\n" +
                                             WidePath(r.folder.dir / "empty.inpx").ToWideString()))
        << U8(r.bulk.errors[1]);
    EXPECT_EQ(r.Recent(), nullptr);
    EXPECT_EQ(r.window.library.bookCount, 0);
}

// shared.inpx names one ".inp" member of 50 books under twenty names, then a member of 5 books
// of its own (make_inpx.py): the other nineteen names are passed over as damaged, the two members
// are read, and the command connects them and names the damaged ones.
TEST(ConnectMyHomeLib, ACatalogueNamingOneMemberManyTimesIsReadOnceAndNamesTheCopies) {
    ConnectRig r;
    std::vector<std::u16string> copies;
    for (int n = 1; n <= 21; n++) {
        const std::string part = "part-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        // Archives are made for all twenty-one names, those of the copies included. The nineteen
        // copies can then be passed over only because they share a member's data, not because
        // their archives were not found. Numbers below ten get a leading zero: part-09, part-10.
        testsupport::WriteAll(r.folder.library + "/" + part + ".zip", std::string());
        if (n >= 2 && n <= 20) copies.push_back(WidePath(part + ".inp").ToWideString());
    }
    const std::string catalogue = kData + "/shared.inpx";
    // The reader is first run on a library of its own, so its result can be examined directly. The
    // command further down returns only a number of books and a message.
    QivLibrary library;
    auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Shared");
    collection->folder = QivWideString(r.folder.Folder());
    collection->sourceFile = WidePath(catalogue);
    const MyHomeLibReadResult result = ReadMyHomeLibCatalog(*collection, {});
    EXPECT_FALSE(result.failed) << U8(result.failure.ToWideString());
    EXPECT_EQ(result.books, 55);
    // The first ten named, all nineteen counted.
    std::vector<std::u16string> damaged;
    for (const QivWideString& name : result.damaged) damaged.push_back(name.ToWideString());
    EXPECT_EQ(damaged, std::vector<std::u16string>(copies.begin(), copies.begin() + 10));
    // The list of names stops at ten while the counter goes on to nineteen. The message needs
    // both: it shows the ten names and then ends with the full count, "(19)", because not all are
    // named.
    EXPECT_EQ(result.damagedCount, 19);

    EXPECT_EQ(r.Connect(catalogue, u"Shared"), 55);
    EXPECT_NE(r.Recent(), nullptr);
    std::u16string shown;
    for (size_t i = 0; i < 10; i++) shown += u"\r\n" + copies[i];
    ASSERT_EQ(r.bulk.errors.size(), 1u);
    EXPECT_EQ(r.bulk.errors[0], u"The MyHomeLib catalogue is damaged: these members have no name or name another "
                                u"member's data and were passed over; the rest was connected:\r\n" +
                                    WidePath(catalogue).ToWideString() + shown + u"\r\n\u2026 (19)");
}

// nameless.inpx holds three ".inp" members of 20 books each, the second without a name, the
// others naming the archives of myhomelib.inpx; nameless-then-copy.inpx adds an entry after them
// that names the first member's bytes again (make_inpx.py). The nameless member is passed over as
// damaged, named by its place, the entries after it are read as without it, and the rest is
// connected.
TEST(ConnectMyHomeLib, AMemberWithoutANameIsNamedByItsPlaceAndTheRestIsConnected) {
    // The second column is what the reader reports, in its order: the copy is named before the
    // nameless member, although its entry stands after it. Places count from one, so the second
    // member is "#2".
    const std::pair<const char*, std::vector<std::u16string>> cases[] = {
        {"nameless.inpx", {u"#2"}},
        {"nameless-then-copy.inpx", {u"copy.inp", u"#2"}},
    };
    for (const auto& [file, damaged] : cases) {
        SCOPED_TRACE(file);
        ConnectRig r;
        const std::string catalogue = kData + "/" + file;
        QivLibrary library;
        auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Nameless");
        collection->folder = QivWideString(r.folder.Folder());
        collection->sourceFile = WidePath(catalogue);
        const MyHomeLibReadResult result = ReadMyHomeLibCatalog(*collection, {});
        EXPECT_FALSE(result.failed) << U8(result.failure.ToWideString());
        // Of the three members of twenty books, two are read: 3 × 20 − 20 = 40. The added copy in
        // the second catalogue changes nothing here, because its bytes were already read under the
        // first name.
        EXPECT_EQ(result.books, 40);
        std::vector<std::u16string> named;
        std::u16string shown;
        for (const QivWideString& name : result.damaged) {
            named.push_back(name.ToWideString());
            shown += u"\r\n" + name.ToWideString();
        }
        EXPECT_EQ(named, damaged);
        EXPECT_EQ(result.damagedCount, int64_t(damaged.size()));

        EXPECT_EQ(r.Connect(catalogue, u"Nameless"), 40);
        EXPECT_NE(r.Recent(), nullptr);
        ASSERT_EQ(r.bulk.errors.size(), 1u);
        // One or two damaged members are all named, so the message ends with the last name and has
        // no closing count, unlike the one for nineteen copies.
        EXPECT_EQ(r.bulk.errors[0], u"The MyHomeLib catalogue is damaged: these members have no name or name another "
                                    u"member's data and were passed over; the rest was connected:\r\n" +
                                        WidePath(catalogue).ToWideString() + shown);
    }
}

// One line repeated 20,000 times in 1.5 KB, and 1,000 lines that differ in their numbers, at 7
// bytes a book (make_inpx.py): more text, and more books, than a catalogue of its size holds. The
// read stops within what the size allows, and the command connects nothing and says why.
TEST(ConnectMyHomeLib, CataloguesOfMoreBooksThanTheirSizeHoldsAreRefused) {
    const std::pair<const char*, const char16_t*> cases[] = {{"repeated-line.inpx", u"repeat.inp"},
                                                             {"numbered-lines.inpx", u"numbered.inp"}};
    for (const auto& [file, member] : cases) {
        SCOPED_TRACE(file);
        ConnectRig r;
        // Both archives exist in both rounds, so no line is dropped for want of its archive, and
        // the number of books is held down only by the limit on the catalogue's size.
        for (const char* archive : {"/repeat.zip", "/numbered.zip"})
            testsupport::WriteAll(r.folder.library + archive, std::string());
        const std::string catalogue = kData + "/" + file;
        QivLibrary library;
        auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"Many");
        collection->folder = QivWideString(r.folder.Folder());
        collection->sourceFile = WidePath(catalogue);
        const MyHomeLibReadResult result = ReadMyHomeLibCatalog(*collection, {});
        EXPECT_TRUE(result.failed);
        EXPECT_TRUE(result.tooLarge);
        EXPECT_EQ(result.failure.ToWideString(), member);
        // The read may have made books before it stopped, but no more than the file's size divided
        // by the bytes allowed for each book, rounded down. The command must then drop even these,
        // so the window's own count is zero.
        EXPECT_LE(result.books, int64_t(std::filesystem::file_size(catalogue)) / kCatalogueBytesPerBook);

        EXPECT_EQ(r.Connect(catalogue, u"Many"), 0);
        EXPECT_EQ(r.window.library.bookCount, 0);
        EXPECT_EQ(r.Recent(), nullptr);
        ASSERT_EQ(r.bulk.errors.size(), 1u);
        EXPECT_EQ(r.bulk.errors[0], u"The MyHomeLib catalogue holds more books or text than a catalogue of its size "
                                    u"can; nothing was connected:\r\n" +
                                        WidePath(catalogue).ToWideString() + u"\r\n" + member);
    }
}

// "Disconnect MyHomeLib Library" offers the connected catalogues by name and takes the chosen one
// away with its books and node, as the other disconnect commands do.
TEST(DisconnectMyHomeLib, TheChosenCatalogueGoesWithItsBooks) {
    ConnectRig r;
    const std::string catalogue = kData + "/myhomelib.inpx";
    const int32_t books = r.Connect(catalogue, u"Home");
    // Must be more than zero, or the later comparisons with books and 2 * books would hold without
    // anything having been disconnected.
    ASSERT_GT(books, 0);
    ASSERT_EQ(r.Connect(catalogue, u"Other"), books);
    const int nodes = r.CollectionsNode()->childCount();
    QAction* item = r.window.frame().MainMenu1->findChild<QAction*>("DisconnectMyHomeLibLibrary1");
    ASSERT_TRUE(item->isEnabled());

    // With an empty pick the fake dialog answers Cancel, and the books of both collections have to
    // stay.
    r.dialogs.pick = QivWideString();  // Cancel
    item->trigger();
    EXPECT_EQ(r.window.library.bookCount, 2 * books);

    r.dialogs.pick = QivWideString(u"Home");
    item->trigger();
    // The cancelled question was recorded too, so the last one is looked at. The mask has one bit
    // for each kind of collection; a book list is kind 3, so the value is 1 << 3 = 8 and only
    // connected catalogues are offered.
    EXPECT_EQ(r.dialogs.picks.back(), (std::pair<int, uint32_t>{4, 1u << QivLibraryCollection::kBookList}));
    EXPECT_EQ(r.window.library.bookCount, books);
    // Both collections come from the same catalogue and hold equal books, so the number left
    // cannot tell which one went. The name of each remaining book's collection can.
    for (const QivLibraryFile* book = r.window.library.firstBook; book; book = book->next)
        EXPECT_EQ(book->collection->name, QivWideString(u"Other"));
    EXPECT_EQ(r.CollectionsNode()->childCount(), nodes - 1);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(r.Recent()->ChildCount(), 2) << "disconnecting keeps the recent list";

    r.dialogs.pick = QivWideString(u"Other");
    item->trigger();
    EXPECT_EQ(r.window.library.bookCount, 0);
    // The menu item stays enabled as long as one catalogue is connected and is switched off when
    // the last one goes.
    EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(r.bulk.errors.empty());
}

// ---- connected again at the next start ---------------------------------------------------------

// A sealed library index file listing one book by path.
void WriteIndex(const std::string& path, const std::u16string& title) {
    // The listed path lies under "/elsewhere", where no book is written: an index brings its books
    // in from what it records about them. The ASSERT at the end returns only from this helper, so
    // after a failure the calling test runs on.
    QivOpt tree;
    QivOpt* book = tree.FindOrAddChild(2311)->SetChildText(0, QivWideString(u"/elsewhere/" + title + u".ibk"));
    book->SetChildTextWide(kIdTitle, title);
    ASSERT_TRUE(SaveSealedOptFile(&tree, WidePath(path)));
}

// What a window's collections are: "<kind> <name> <books>" in catalogue order.
std::vector<std::string> Collections(const TAA_Library& window) {
    // Goes through all the books once for each collection, which is fine for the few used here.
    // Books are matched by the pointer to their collection, so equal names do not mix, and a
    // collection without books still gets its line, ending in 0.
    std::vector<std::string> out;
    for (const QivLibraryCollection* c = window.library.firstCollection; c; c = c->next) {
        int books = 0;
        for (const QivLibraryFile* b = window.library.firstBook; b; b = b->next) books += b->collection == c;
        out.push_back(std::to_string(c->kind) + " " + U8(c->name.View()) + " " + std::to_string(books));
    }
    return out;
}

// The library options travel from one run to the next in the configuration: a new window given
// them connects again the folder and the catalogue that were connected (not the index that was
// disconnected), leaving the recent lists as they were; one that is gone is named and forgotten.
TEST(ConnectedCollections, AreConnectedAgainByTheNextRun) {
    ConnectRig r;
    const std::string shelf = r.folder.dir / "shelf";
    std::filesystem::create_directory(shelf);
    bookfiles::WriteBookFile(shelf + "/outside.ibk", bookfiles::TextBook({{u"Text"}}));
    WriteIndex(r.folder.dir / "list.cfg", u"Listed");
    r.dialogs.mount = {true, WidePath(shelf), QivWideString(u"Shelf")};
    r.window.components().outsideCollections().MountExternalLibrary1Click();
    r.dialogs.mount = {true, WidePath(r.folder.dir / "list.cfg"), QivWideString(u"List")};
    r.window.components().outsideCollections().MountExternalIndex1Click();
    const std::string books = std::to_string(r.Connect(kData + "/myhomelib.inpx", u"Home"));
    // Fixes the starting point: collections stand in the order they were connected, with kinds 1
    // for a folder, 2 for an index and 3 for a catalogue. Disconnecting the index must then take
    // out the middle one and leave the others in order.
    ASSERT_EQ(Collections(r.window), (std::vector<std::string>{"1 Shelf 1", "2 List 1", "3 Home " + books}));
    r.dialogs.pick = QivWideString(u"List");
    r.window.components().outsideCollections().UnMountExternalIndex1Click();
    const std::vector<std::string> kept = {"1 Shelf 1", "3 Home " + books};
    ASSERT_EQ(Collections(r.window), kept);
    ASSERT_TRUE(r.bulk.errors.empty());

    // The next run.
    RecordingBulk secondBulk;
    TAA_Library second;
    second.bulk = &secondBulk;
    // Only the options pass to the new window, no books and no collections. Whatever it shows
    // after ReconnectCollections was therefore read again from the disk by means of the stored
    // connections.
    second.library.libraryOptions.CopyFrom(r.window.library.libraryOptions);
    second.ReconnectCollections();
    EXPECT_EQ(Collections(second), kept);
    EXPECT_TRUE(secondBulk.errors.empty());
    EXPECT_EQ(second.library.firstCollection->folder.ToWideString(), WidePath(shelf + "/").ToWideString());
    // The lists are compared as bytes, so a reconnection that stored an entry again under a new
    // number would show. All three exist, that of the disconnected index too, because
    // disconnecting does not remove a recent entry.
    for (uint32_t list : {LibraryOptions::kIdRecentLibraries, LibraryOptions::kIdRecentIndexes,
                          LibraryOptions::kIdRecentMyHomeLib})
        EXPECT_EQ(testsupport::OptBytes(*second.library.libraryOptions.FindChild(list)),
                  testsupport::OptBytes(*r.window.library.libraryOptions.FindChild(list)))
            << "recent list " << list;
    EXPECT_TRUE(second.frame().MainMenu1->findChild<QAction*>("DisconnectExternalLibrary1")->isEnabled());
    EXPECT_TRUE(second.frame().MainMenu1->findChild<QAction*>("DisconnectMyHomeLibLibrary1")->isEnabled());
    EXPECT_EQ(second.frame().MainMenu1->findChild<QMenu*>("RecentMyHomeLibLibraries1")->actions().size(), 1);

    // A run that finds the folder gone: the catalogue comes back, the folder is named and
    // forgotten, and stays in its recent list.
    std::filesystem::remove_all(shelf);
    RecordingBulk thirdBulk;
    TAA_Library third;
    third.bulk = &thirdBulk;
    // The options come from the second run, not the first, so this also shows that reconnecting
    // leaves the connections stored for the run after it.
    third.library.libraryOptions.CopyFrom(second.library.libraryOptions);
    third.ReconnectCollections();
    EXPECT_EQ(Collections(third), (std::vector<std::string>{"3 Home " + books}));
    ASSERT_EQ(thirdBulk.errors.size(), 1u);
    EXPECT_EQ(thirdBulk.errors[0], u"These outside collections could not be connected again; they stay in the recent "
                                   u"lists:\r\nShelf - " +
                                       WidePath(shelf + "/").ToWideString());
    // Of the two stored connections only the catalogue is left, so the next start does not name
    // the folder again. Its recent entry stays, and the user can still connect it from there.
    EXPECT_EQ(third.library.libraryOptions.FindChild(LibraryOptions::kIdConnectedCollections)->ChildCount(), 1);
    EXPECT_EQ(third.library.libraryOptions.FindChild(LibraryOptions::kIdRecentLibraries)->ChildCount(), 1);

    // Options stored before the connections were remembered connect nothing.
    TAA_Library older;
    older.bulk = &thirdBulk;
    older.library.libraryOptions.CopyFrom(r.window.library.libraryOptions);
    // The first window's options still hold the folder and the catalogue as connected, so without
    // this deletion the new window would try both. The folder is gone by now, so an attempt would
    // also add a second message to the list shared with the third run.
    delete older.library.libraryOptions.FindChild(LibraryOptions::kIdConnectedCollections);
    older.ReconnectCollections();
    EXPECT_TRUE(Collections(older).empty());
    EXPECT_EQ(thirdBulk.errors.size(), 1u);
}

}  // namespace
