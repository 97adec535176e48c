/*
 * Checks how an imported book is named, written and filed, by running the real writer and reading
 * back what it left on disk. A WriterRun holds the state of one import: the engine filled with
 * text items and pictures, the job, the settings, the progress callbacks and a stand-alone books
 * folder. Tests set these first and then call Write(), which passes them to ImportOneBook. The
 * outcome is judged from the returned result, from the calls and errors that Filing recorded, from
 * the folder's contents and from the entries of the reopened .ibk file. Failure tests expect an
 * empty folder, whether the import returned or threw.
 */
#include "import/new_book_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/little_endian.h"
#include "common/files/path_names.h"
#include "imported_books.h"
#include "catalogue/catalogue_record_ids.h"
#include "platform/native_path.h"

namespace {

using importtest::Filing;
using importtest::Items;
using importtest::OpenedBook;
using testsupport::Bytes;

Bytes Data(const std::string& name) { return testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/" + name); }

// Lists whatever the folder holds, so comparing with an exact list also catches leftover temporary
// files. The names are sorted because directory_iterator gives them in no fixed order.
std::vector<std::string> FolderNames(const testsupport::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the engine's book into a fresh books folder.
struct WriterRun {
    // Declared first and so destroyed last: the folder object outlives the other members of the
    // run.
    testsupport::TempDir books;
    QivImport engine;
    Filing filing;
    NewBookJob job;
    NewBookSettings settings;
    FileProgressBar progress;

    // Sets only the folder and the origin chain. With no source path given, the book's name comes
    // from the last part of the chain, so /in/book.txt becomes book.ibk.
    WriterRun() {
        settings.booksFolder = testsupport::WidePath(books.Path().string());
        job.originChain = u"/in/book.txt";
    }
    // The store table is a local that lasts for the whole import. Exceptions from the import are
    // not caught here, and the failure tests rely on that.
    NewBookResult Write() {
        const ImportedBookStore store = filing.StoreTable();
        return ImportOneBook(engine, job, settings, store, filing.Log(), progress);
    }
    // Makes a new Items over the same engine, so repeated calls go on adding to one text.
    Items Add() { return Items{engine}; }
};

TEST(FreeBookFileName, CountsOnFromTheFirstFreeName) {
    struct Case {
        int existing;  // copies already in the folder
        const char* expected;
    };
    // The first name is plain, and later ones count from 01 with at least two digits. The step
    // from 9 to 10 checks that the padding stops once the number has two digits.
    const Case cases[] = {{0, "book.ibk"}, {1, "book -  01.ibk"}, {2, "book -  02.ibk"}, {9, "book -  09.ibk"},
                          {10, "book -  10.ibk"}, {11, "book -  11.ibk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        testsupport::TempDir dir;
        const QivWideString folder = testsupport::WidePath(dir.Path().string());
        // Creating a file under the name just returned is what makes the next call move on. After
        // c.existing rounds the folder holds the plain name and the numbered ones without a gap.
        for (int k = 0; k < c.existing; k++)
            testsupport::WriteAll(dir / FreeBookFileName(folder, u"book").ToAnsiString(), "x");
        EXPECT_EQ(platform::ToNativePath(FreeBookFileName(folder, u"book").View()), c.expected);
    }
}

TEST(FreeBookFileName, LongNamesAreCutToFitAFileName) {
    testsupport::TempDir dir;
    const QivWideString folder = testsupport::WidePath(dir.Path().string());
    const std::u16string cyrillic(300, u'\u0416');   // 600 bytes of UTF-8
    const std::u16string astral = [] {
        std::u16string s;
        // Each character is a surrogate pair in UTF-16 and four bytes in UTF-8, so a cut that
        // counts single units or bytes could split it.
        for (int i = 0; i < 100; i++) s += u"\U0001F600";  // 400 bytes
        return s;
    }();
    for (const std::u16string& base : {cyrillic, astral}) {
        const std::string name = platform::ToNativePath(FreeBookFileName(folder, QivWideString(base)).View());
        // The usual file name limit is 255 bytes, not characters. The name may take at most 235 of
        // them, extension included, which leaves 20 spare.
        EXPECT_LE(name.size() + 20, 255u);
        // A lower bound, so that cutting far more than needed fails as well.
        EXPECT_GT(name.size(), 200u);
        EXPECT_EQ(name.substr(name.size() - 4), ".ibk");
        // Half a character left by the cut would turn into U+FFFD when the name is converted back
        // to UTF-16.
        EXPECT_EQ(platform::FromNativePath(name).find(u'\uFFFD'), std::u16string::npos) << "cut inside a character";
        testsupport::WriteAll(dir / name, "x");  // the system takes the name
    }
}

TEST(NewBookWriter, WritesTheEntriesAndFilesTheBook) {
    WriterRun run;
    run.Add().Paragraph({u"Alpha", u"beta"}).Paragraph({u"Gamma"}).End();
    run.engine.authors = QivWideString(u"Engine Author");
    run.engine.bookTitle = QivWideString(u"Engine Title");
    run.engine.annotation = QivWideString(u"About");
    run.engine.documentLanguage = QivWideString(u"English");
    run.job.givenSeries = u"Series\\1";
    const NewBookResult result = run.Write();
    ASSERT_FALSE(result.path.IsEmpty());
    EXPECT_FALSE(result.stopRun);
    EXPECT_NE(result.record, nullptr);
    EXPECT_EQ(FolderNames(run.books), std::vector<std::string>{"book.ibk"}) << "no temporary file is left";

    ASSERT_EQ(run.filing.calls.size(), 1u);
    const Filing::Call& call = run.filing.calls[0];
    EXPECT_FALSE(call.existing);
    EXPECT_TRUE(call.saveNow);
    EXPECT_EQ(call.path, result.path.ToWideString());
    EXPECT_EQ(call.authors, u"Engine Author");
    EXPECT_EQ(call.title, u"Engine Title");
    EXPECT_EQ(call.comments, u"About");
    EXPECT_EQ(call.language, u"English");
    EXPECT_EQ(call.series, u"Series\\1");

    OpenedBook book(platform::ToNativePath(result.path.View()));
    ASSERT_TRUE(book.Opened());
    EXPECT_EQ(book.EntryNames(), (std::vector<std::u16string>{u"Index", u"IndexRaw", u"Info", u"Options", u"PubInfo",
                                                               u"Text"}));
    // Paragraphs() leaves out the space runs that Atoms() shows as _1, which is why "Alpha" and
    // "beta" stand together here. The empty last paragraph comes from End().
    EXPECT_EQ(book.Paragraphs(), (std::vector<std::u16string>{u"\tAlphabeta", u"\tGamma", u""}));
    EXPECT_EQ(book.Atoms(), u"\tAlpha_1beta|\tGamma||");
    // The first block: the tab's atom, "Alpha", one space, "beta" and the break.
    const Bytes index = book.Entry(u"Index");
    // Four bytes for each block, and the two paragraphs make two blocks.
    ASSERT_EQ(index.size(), 8u);
    // A text atom takes one byte and two more for each UTF-16 unit, while a single space and a
    // break take one byte each: 3 + 11 + 1 + 9 + 1 = 25.
    EXPECT_EQ(GetLE32(index.data()), (1u + 2 * 1) + (1 + 2 * 5) + 1 + (1 + 2 * 4) + 1);
}

// Items given to the writer and the atoms of the book's text.
struct AtomCase {
    const char* name;
    // A plain function pointer, so the lambdas in the case tables cannot capture anything.
    void (*fill)(Items&);
    // In this notation | is a break, _3 a run of three blanks, <sN> a style code, <b0:N> a link to
    // block N and <b1:N> picture N.
    const char16_t* atoms;
};

// A failed ASSERT returns from this helper only, so the caller's loop still runs the remaining
// cases, and the trace names the one that failed.
void ExpectAtoms(const AtomCase& c) {
    SCOPED_TRACE(c.name);
    WriterRun run;
    Items items = run.Add();
    c.fill(items);
    const NewBookResult result = run.Write();
    ASSERT_FALSE(result.path.IsEmpty());
    OpenedBook book(platform::ToNativePath(result.path.View()));
    EXPECT_EQ(book.Atoms(), c.atoms);
}

TEST(NewBookWriter, StyleCodesFollowTheMarkers) {
    // Markers 1, 3, 5 and 7 give codes s0, s2, s4 and s6, and marker 2 gives s1. An open style is
    // written again after a break, as in the first case, but the stanza style s8 is not. Codes are
    // held back until text arrives, so blanks come out ahead of them, and they come out in
    // ascending order whatever the order of the markers.
    const AtomCase cases[] = {
        {"bold again after a break",
         [](Items& i) { i.Line(true).Marker(1).Text(u"a").Break().Line(false).Text(u"b").Marker(2).Text(u"c").Break(); },
         u"<s0>\ta|<s0>b<s1>c|"},
        {"the stanza style has no end code",
         [](Items& i) { i.Line(true).Marker(17).Text(u"a").Marker(18).Text(u"b").Break(); }, u"<s8>\tab|"},
        {"a verse line starts the stanza style",
         [](Items& i) { i.Line(true, false, true).Text(u"a").Break().Line(true).Text(u"b").Break(); },
         u"<s8>\ta|\tb|"},
        {"all four styles in their order",
         [](Items& i) { i.Line(true).Marker(7).Marker(5).Marker(3).Marker(1).Text(u"a").Break(); },
         u"<s0><s2><s4><s6>\ta|"},
        {"blanks do not bring styles up", [](Items& i) { i.Line(true).Marker(1).Blanks(3).Text(u"a").Break(); },
         u"_3<s0>\ta|"},
        {"empty texts are skipped", [](Items& i) { i.Line(true).Text(u"").Text(u"a").Break(); }, u"\ta|"},
        {"other markers change nothing", [](Items& i) { i.Line(true).Marker(9).Marker(45).Text(u"a").Break(); },
         u"\ta|"},
    };
    for (const AtomCase& c : cases) ExpectAtoms(c);
}

// A link carries the index of the block that holds its anchor. When no such block is found the
// link code is left out, but the link's text stays.
TEST(NewBookWriter, LinksPointAtTheBlockOfTheirTarget) {
    const AtomCase cases[] = {
        {"target in a later block",
         [](Items& i) {
             // The link comes before its anchor, so its number depends on text added later. Blocks
             // 0, 1 and 2 start with "see", "a" and "note", which gives <b0:2>.
             i.Line(true).Marker(19, u"n1").Text(u"see").Marker(20).Text(u"x").Break();
             i.Line(true).Text(u"a").Break().Line(true).Anchor(u"n1").Text(u"note").Break();
         },
         u"<b0:2>\tsee<s9>x|\ta|\tnote|"},
        {"target with no block start before it",
         [](Items& i) {
             // No Line call comes before this anchor, so it belongs to no block and the later link
             // to it is dropped.
             i.Anchor(u"n1").Text(u"t").Break().End();
             i.Line(true).Marker(19, u"n1").Text(u"see").Break();
         },
         u"\tt||\tsee|"},
        {"target behind a document end",
         [](Items& i) {
             // End() closes the block that "a" started. The anchor after it has no block of its
             // own, and the link must not fall back to the earlier one.
             i.Line(true).Text(u"a").Break().End().Anchor(u"n1").Text(u"t").Break();
             i.Line(true).Marker(19, u"n1").Text(u"see").Break();
         },
         u"\ta||t|\tsee|"},
        {"unknown target", [](Items& i) { i.Line(true).Marker(19, u"none").Text(u"see").Break(); }, u"\tsee|"},
    };
    for (const AtomCase& c : cases) ExpectAtoms(c);
}

TEST(NewBookWriter, BlocksAndHeadingMarks) {
    WriterRun run;
    // Heading, two block starts without text between them, a body block, a last heading.
    run.Add().Paragraph({u"Chapter", u"One"}, true).Line(true).Line(true).Text(u"body").Break();
    run.Add().Line(false).Text(u"more").Break().Paragraph({u"End"}, true);
    const NewBookResult result = run.Write();
    OpenedBook book(platform::ToNativePath(result.path.View()));
    const Bytes index = book.Entry(u"Index");
    // The blocks start at "Chapter", "body" and "End". The doubled Line(true) counts once, and
    // Line(false) puts "more" into the body block.
    EXPECT_EQ(index.size(), 4u * 3) << "no zero-length block";
    auto options = book.Record(u"Options");
    const QivOpt* chapters = options->FindChild(2306);
    ASSERT_NE(chapters, nullptr);
    EXPECT_EQ(chapters->ChildCount(), 1) << "the last heading gets no mark";
    EXPECT_EQ(chapters->GetChildInt(0, -1), 2) << "entry 0 is the first block, with its two runs";
    const Bytes raw = book.Entry(u"IndexRaw");
    EXPECT_EQ(raw.size(), 4u * 4);
}

TEST(NewBookWriter, PicturesAreNumberedInTheOrderTheTextNamesThem) {
    WriterRun run;
    // Lifts the minimum size, since the 48x32 picture would be refused under the default limits.
    run.settings.pictureLimits = {0, 0};
    const Bytes png = Data("images-embedded.png");
    const Bytes jpeg = Data("jpeg-64x64.jpg");
    QivImportImage* a = importtest::AddPicture(run.engine, u"a.png", png);
    QivImportImage* missing = importtest::AddPicture(run.engine, u"missing.png", {});
    QivImportImage* c = importtest::AddPicture(run.engine, u"c.gif", Data("gif-80x70.gif"));
    QivImportImage* b = importtest::AddPicture(run.engine, u"b.png", jpeg);  // JPEG bytes under a PNG name
    QivImportImage* unused = importtest::AddPicture(run.engine, u"unused.png", png);
    (void)unused;
    // The pictures were added in the order a, missing, c, b, but a, b and c must get 0, 1 and 2
    // from this line. The second reference to b reuses its number, and the one without bytes
    // leaves no atom.
    run.Add().Line(true).Picture(a).Picture(b).Picture(missing).Picture(b).Picture(c).Text(u"x").Break();
    const NewBookResult result = run.Write();
    OpenedBook book(platform::ToNativePath(result.path.View()));
    EXPECT_EQ(book.Atoms(), u"<b1:0><b1:1><b1:1><b1:2>\tx|");
    // A picture without data ends at -2, unlike one refused for its size, which stays at -1.
    EXPECT_EQ(missing->number, -2);

    const Bytes images = book.Entry(u"Images");
    ASSERT_GE(images.size(), 8u);
    EXPECT_EQ(GetLE32(images.data()), 3u);
    const uint32_t d = GetLE32(images.data() + 4);
    // The picture bytes start behind an 8-byte head and three rows. A row has 11 fixed bytes (2 +
    // 2 + 1 + 4 + 2) and a five-letter name in UTF-16, so this is 8 + 3 * 21 = 71.
    EXPECT_EQ(d, 8u + (11 + 2 * 5) + (11 + 2 * 5) + (11 + 2 * 5));
    struct Row {
        uint16_t width, height;
        // 1 for JPEG, 2 for PNG and 3 for GIF. It follows the bytes and not the name: b.png holds
        // a JPEG and is expected as 1.
        uint8_t kind;
        std::u16string name;
        Bytes bytes;
    };
    const std::vector<Row> expected = {{48, 32, 2, u"a.png", png},
                                       {64, 64, 1, u"b.png", jpeg},
                                       {80, 70, 3, u"c.gif", Data("gif-80x70.gif")}};
    // Two positions move together: "at" steps through the rows (8, 29, 50) while "data" steps
    // through the picture bytes, which lie end to end in the same order.
    size_t at = 8, data = d;
    for (const Row& row : expected) {
        SCOPED_TRACE(platform::ToNativePath(row.name));
        ASSERT_LE(at + 11, images.size());
        EXPECT_EQ(GetLE16(&images[at]), row.width);
        EXPECT_EQ(GetLE16(&images[at + 2]), row.height);
        EXPECT_EQ(images[at + 4], row.kind);
        const uint32_t size = GetLE32(&images[at + 5]);
        const uint16_t length = GetLE16(&images[at + 9]);
        std::u16string name;
        for (int k = 0; k < length; k++) name += char16_t(GetLE16(&images[at + 11 + 2 * k]));
        EXPECT_EQ(name, row.name);
        ASSERT_LE(data + size, images.size());
        EXPECT_EQ(Bytes(images.begin() + long(data), images.begin() + long(data + size)), row.bytes);
        at += 11 + 2 * length;
        data += size;
    }
    // Nothing may follow the last picture, which also shows that the picture no text refers to was
    // not stored.
    EXPECT_EQ(data, images.size());
}

TEST(NewBookWriter, RefusedPicturesLeaveNoTable) {
    WriterRun run;  // the 48x32 picture is below the default minimum
    QivImportImage* small = importtest::AddPicture(run.engine, u"s.png", Data("images-embedded.png"));
    run.Add().Line(true).Picture(small).Text(u"x").Break();
    const NewBookResult result = run.Write();
    OpenedBook book(platform::ToNativePath(result.path.View()));
    // With no picture accepted the entry is missing altogether, not present with a count of 0.
    EXPECT_FALSE(book.Has(u"Images"));
    EXPECT_EQ(book.Atoms(), u"\tx|");
    EXPECT_EQ(small->number, -1) << "checked again at its next reference";
}

TEST(NewBookWriter, TheSourceIsKeptByteForByte) {
    struct Case {
        const char* name;
        Bytes source;  // empty: no file
        bool create;
        bool stored;
    };
    // Three full pieces of 1 MiB and 17 bytes more, so the copy also has to handle a short last
    // piece.
    Bytes big(3 * 1048576 + 17);
    // i * 7 alone repeats every 256 bytes and would make all full pieces equal. The slow i / 1000
    // term makes them differ, so a swapped or repeated piece shows up.
    for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7 + i / 1000);
    const Case cases[] = {{"small", Bytes{'h', 'i'}, true, true},
                          {"over three pieces", big, true, true},
                          {"empty file", Bytes{}, true, false},
                          {"no file", Bytes{}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriterRun run;
        testsupport::TempDir in;
        // For "no file" the path is still set below but nothing exists there. The import must
        // succeed all the same.
        if (c.create) testsupport::WriteAll(in / "src.txt", c.source);
        run.job.sourcePath = testsupport::WidePath(in / "src.txt");
        run.job.sourceCopyPath = run.job.sourcePath;
        run.Add().Paragraph({u"x"});
        const NewBookResult result = run.Write();
        ASSERT_FALSE(result.path.IsEmpty());
        // With a source path set, the book takes its name from that and not from the origin chain.
        EXPECT_EQ(platform::ToNativePath(ExtractName(result.path).View()), "src.ibk");
        OpenedBook book(platform::ToNativePath(result.path.View()));
        EXPECT_EQ(book.Has(u"Original"), c.stored);
        if (c.stored) {
            EXPECT_EQ(book.Entry(u"Original"), c.source);
        }
        auto record = book.Record(u"PubInfo");
        // The default of -1 tells a missing field from a stored 0.
        EXPECT_EQ(record->GetChildInt(catalogue_record::kIdSourceStored, -1), c.stored ? 1 : 0);
    }
}

// A book whose clusters all wait in the cache until its entries are released and the file is
// closed: the window answers between the clusters stored then, where no bar moves.
TEST(NewBookWriter, TheWindowAnswersWhileTheClustersAreStored) {
    WriterRun run;
    // 64 MiB is far more than the text needs, so the cache does not fill up and force clusters out
    // early.
    run.settings.cacheLimit = int64_t(64) << 20;
    int answers = 0;
    run.progress.userData = &answers;
    run.progress.answer = [](void* count) { ++*static_cast<int*>(count); };
    const std::u16string line(1000, u'x');
    for (int i = 0; i < 2000; i++) run.Add().Text(line.c_str()).Break();  // "Text" of 4 MB, 40 clusters
    ASSERT_FALSE(run.Write().path.IsEmpty());
    // A lower bound of one answer for each cluster of the text, since other steps may call it too.
    EXPECT_GE(answers, 40);
}

TEST(NewBookWriter, OptionsRecord) {
    struct Case {
        const char* name;
        int shortLines, longLines;
        uint8_t rightToLeft;
        int32_t original;
    };
    // Two long lines against ten short ones give 0 and three give 1, while a text with no counted
    // lines must also give 0. The right-to-left flag is set in the second row only.
    const Case cases[] = {{"reformat", 10, 2, 0, 0}, {"original", 10, 3, 1, 1}, {"no lines", 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriterRun run;
        QivOpt shared;
        shared.SetChildInt(5, 70);
        shared.SetChildInt(9, 300);
        // The settings hold a pointer, so "shared" has to live until Write() returns.
        run.settings.sharedValues = &shared;
        run.engine.shortLines = c.shortLines;
        run.engine.longLines = c.longLines;
        run.engine.languageFlag = c.rightToLeft;
        run.Add().Paragraph({u"x"});
        const NewBookResult result = run.Write();
        OpenedBook book(platform::ToNativePath(result.path.View()));
        auto options = book.Record(u"Options");
        EXPECT_EQ(options->GetChildInt(2, 0), 16384);
        EXPECT_NE(options->FindChild(25), nullptr);
        // The fallbacks here and below, such as -1 and 9, match no expected value, so a missing
        // child fails the check.
        EXPECT_EQ(options->GetChildInt(263, -1), c.original);
        EXPECT_EQ(options->GetChildInt(1287, -1), c.original);
        for (uint32_t id : {264u, 1288u, 285u, 286u}) EXPECT_EQ(options->GetChildBool(id, 0), 1) << id;
        EXPECT_EQ(options->GetChildBool(292, 9), c.rightToLeft);
        const QivOpt* copy = options->FindChild(2309);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetChildInt(5, 0), 70);
        // 300 does not fit in one byte, so a value narrowed on its way into the copy would be
        // noticed.
        EXPECT_EQ(copy->GetChildInt(9, 0), 300);
        auto record = book.Record(u"PubInfo");
        EXPECT_EQ(record->GetChildBool(catalogue_record::kIdRightToLeft, 9), c.rightToLeft);
        EXPECT_EQ(record->FindChild(catalogue_record::kIdSharedValues)->GetChildInt(9, 0), 300);
    }
}

TEST(NewBookWriter, GivenAuthorAndTitleByTheKeepFlags) {
    struct Case {
        int keep;
        const char16_t *givenAuthor, *engineAuthor, *author;
        const char16_t *givenTitle, *engineTitle, *title;
    };
    // Bit 1 of the flags prefers the given author and bit 2 the given title; without the bit the
    // engine's value is preferred. Either way an empty preferred value gives way to the other one:
    // flag 1 with no given author still yields "E".
    const Case cases[] = {
        {0, u"G", u"E", u"E", u"GT", u"ET", u"ET"}, {0, u"G", u"", u"G", u"GT", u"", u"GT"},
        {1, u"G", u"E", u"G", u"GT", u"ET", u"ET"}, {1, u"", u"E", u"E", u"GT", u"", u"GT"},
        {2, u"G", u"E", u"E", u"GT", u"ET", u"GT"}, {3, u"", u"E", u"E", u"", u"ET", u"ET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        WriterRun run;
        run.job.keepFlags = c.keep;
        run.job.givenAuthor = c.givenAuthor;
        run.job.givenTitle = c.givenTitle;
        run.engine.authors = QivWideString(c.engineAuthor);
        run.engine.bookTitle = QivWideString(c.engineTitle);
        run.Add().Paragraph({u"x"});
        run.Write();
        ASSERT_EQ(run.filing.calls.size(), 1u);
        EXPECT_EQ(run.filing.calls[0].authors, c.author);
        EXPECT_EQ(run.filing.calls[0].title, c.title);
    }
}

// A book file is in the books folder only while the library knows it: one the library refuses
// is logged by its path and removed.
TEST(NewBookWriter, ABookTheLibraryRefusesIsLoggedAndRemoved) {
    WriterRun run;
    run.filing.refuse = true;
    run.Add().Paragraph({u"x"});
    const NewBookResult result = run.Write();
    EXPECT_EQ(result.record, nullptr);
    EXPECT_TRUE(result.path.IsEmpty());
    ASSERT_EQ(run.filing.calls.size(), 1u);
    ASSERT_EQ(run.filing.errors.size(), 1u);
    // The result's path is empty by now, so the expected message takes the path from the recorded
    // filing call.
    EXPECT_EQ(run.filing.errors[0], std::string(kErrBookNotFiled) + platform::ToNativePath(run.filing.calls[0].path));
    EXPECT_TRUE(std::filesystem::is_empty(run.books.Path()));
}

TEST(NewBookWriter, ABooksFolderThatCannotBeWrittenGivesALine) {
    WriterRun run;
    // This subfolder is never created, so the book file cannot be opened for writing.
    run.settings.booksFolder = testsupport::WidePath(run.books / "missing");
    run.Add().Paragraph({u"x"});
    const NewBookResult result = run.Write();
    EXPECT_TRUE(result.path.IsEmpty());
    EXPECT_TRUE(run.filing.calls.empty());
    // The message names the source by its origin chain, as there is no book path to report.
    EXPECT_EQ(run.filing.errors, std::vector<std::string>{std::string(kErrBookNotCreated) + "/in/book.txt"});
}

// A large source copy hears the poll between its pieces of 1 MiB: a poll that stops the book
// (Cancel) ends it there, and neither the book nor its temporary file stays.
TEST(NewBookWriter, APollThatStopsTheSourceCopyLeavesNoFile) {
    WriterRun run;
    testsupport::TempDir in;
    // Eight pieces of 1 MiB, so the stop at the third poll comes well before the end of the copy.
    testsupport::WriteAll(in / "src.txt", Bytes(size_t(8) << 20, 'x'));
    run.job.sourcePath = testsupport::WidePath(in / "src.txt");
    run.job.sourceCopyPath = run.job.sourcePath;
    run.Add().Paragraph({u"x"});
    // Not derived from std::exception, so a handler for that type on the way out would not catch
    // it.
    struct Stop {};
    int polls = 0;
    run.progress.userData = &polls;
    run.progress.poll = [](void* count) {
        if (++*static_cast<int*>(count) == 3)
            throw Stop{};
    };
    EXPECT_THROW(run.Write(), Stop);
    EXPECT_EQ(polls, 3) << "one poll a piece, and none after the stop";
    EXPECT_TRUE(FolderNames(run.books).empty());
    EXPECT_TRUE(run.filing.calls.empty());
}

TEST(NewBookWriter, AWriteFailureMidBookLeavesNoFile) {
    WriterRun run;
    // Without compression the text keeps its size and the book is sure to grow past the limit set
    // below.
    run.settings.compressionLevel = 0;
    Items items = run.Add();
    const std::u16string line = importtest::UnevenLetters();
    for (int k = 0; k < 200; k++) items.Paragraph({line.c_str()});
    bool raised = false;
    {
        // The limit of 262144 bytes covers only this block. The exception is caught inside it, and
        // the checks run after the limit object is gone.
        importtest::FileSizeLimit limit(256 * 1024);
        try {
            run.Write();
        } catch (const std::exception&) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised) << "the container's write error passes to the importer";
    EXPECT_TRUE(FolderNames(run.books).empty());
    EXPECT_TRUE(run.filing.calls.empty());
}

}  // namespace
