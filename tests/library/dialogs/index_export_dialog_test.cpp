// The book list export: the index file it writes (read back as a sealed option file), the HTML
// list (golden pages, read back by Python's html.parser), the job window's counter, bar and name
// label, and the failures that must leave the old file in place.

#include "library/dialogs/index_export_dialog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "markup/reference_tables.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "tests/support/book_files.h"
#include "tests/support/golden.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace fs = std::filesystem;

namespace {

// Runs the book list export and reads its output back: the index through LoadSealedOptFile, the
// HTML page through golden files and a Python script. Catalogue turns BookFields into library
// books without files on disk. ExportRig drives the options window and the job through whole
// exports, while HtmlRig calls the page writer directly. A book takes part only once its jobMark
// is set, so tests mark books before running. The index keeps library order; the page lists the
// books in the view, in the view's order.
struct BookFields {
    std::u16string path;
    std::u16string title;
    std::u16string authors;
    std::vector<std::u16string> previews;
    std::string dateAdded;
};

// A catalogue of books made from record fields alone (no book files).
struct Catalogue {
    // The collection is given a pointer to the library, so the library is declared first and
    // destroyed last.
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};

    QivLibraryFile* Add(const BookFields& f) {
        // The record is a local that dies on return, so the book has to take what it needs while
        // it is constructed. Child 34 holds the title, 33 the authors, 51 the date added and 96
        // the previews.
        QivOpt record;
        record.SetChildTextWide(34, f.title);
        record.SetChildTextWide(33, f.authors);
        // An empty date or preview list leaves its child out altogether instead of storing an
        // empty one. The index test depends on this when it expects no child 96 for a book without
        // previews.
        if (!f.dateAdded.empty()) record.SetChildTextAnsi(51, f.dateAdded);
        if (!f.previews.empty()) {
            QivOpt* previews = record.FindOrAddChild(96);
            // Previews are numbered from 0, so the second one is read back as child 1.
            for (size_t i = 0; i < f.previews.size(); i++) previews->SetChildTextWide(uint32_t(i), f.previews[i]);
        }
        return new QivLibraryFile(&library, &record, &own, "1234", QivWideString(f.path));
    }
};

std::string Native(const fs::path& p) { return p.string(); }

struct ExportRig {
    Catalogue books;
    TAA_ExportIndex options;
    // The job is bound to the options object, so a target or preview option set after construction
    // still reaches the next run.
    TAA_ExportIndex_Do job{options};
    // Never cleared between runs: a test with several failing runs expects 1, then 2, then 3
    // entries.
    std::vector<std::u16string> failures;
    testsupport::TempDir temp;
    fs::path dir = temp.Path();

    ExportRig() {
        job.window.library = &books.library;
        // The callback captures this, so a rig must stay where it was built and not be copied or
        // moved.
        job.reportFailure = [this](const std::u16string& text) { failures.push_back(text); };
    }
    void Target(const fs::path& path) { options.TntEditPath->setText(QString::fromStdString(path.string())); }
    void Run(int htmlMode) {
        // Mode 0 writes the sealed index, mode 1 the HTML list.
        job.HtmlMode = htmlMode;
        job.RunExport();
    }
};

TEST(IndexExport, ListsTheMarkedBooksInLibraryOrderWithTheirRecordsAndPreviews) {
    ExportRig rig;
    QivLibraryFile* a = rig.books.Add({u"/books/zeta.ibk", u"Zeta", u"Ann", {u"first", u"second"}, ""});
    QivLibraryFile* skipped = rig.books.Add({u"/books/beta.ibk", u"Beta", u"Bob", {}, ""});
    QivLibraryFile* broken = rig.books.Add({u"/books/sub/alpha.ibk", u"Alpha", u"Cid", {}, ""});
    QivLibraryFile* c = rig.books.Add({u"/books/gamma.ibk", u"Gamma", u"Dan", {}, ""});
    // The book called skipped keeps its mark unset and must not appear among the three entries.
    for (QivLibraryFile* b : {a, broken, c}) b->jobMark = 1;
    broken->unavailable = 1;
    // The displayed order (gamma first) does not decide the file's order.
    rig.books.library.AddToView(c);
    // The unavailable book isn't put into the view at all and must still be listed.
    rig.books.library.AddToView(a);
    rig.options.SetPreviewOption(0);  // "No" still stores the previews the books hold
    rig.Target(rig.dir / "list.cfg");
    rig.Run(0);
    EXPECT_TRUE(rig.failures.empty());
    EXPECT_EQ(rig.job.GetModalResult(), platform::ModalResult::Ok);

    QivOpt read;
    ASSERT_TRUE(LoadSealedOptFile(&read, QivWideString((rig.dir / "list.cfg").u16string())));
    // Child 2311 of the root holds the list. Each entry's own text is the bare file name, and the
    // book's record fields are its children, under the same numbers that Add uses.
    const QivOpt* list = read.FindChild(2311);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ChildCount(), 3);
    // Only the last part of the path is stored: the folder sub is gone from alpha.ibk.
    const std::u16string names[] = {u"zeta.ibk", u"alpha.ibk", u"gamma.ibk"};
    for (uint32_t i = 0; i < 3; i++) {
        const QivOpt* entry = list->FindChild(i);
        ASSERT_NE(entry, nullptr) << "children numbered 0 to n - 1 without gaps";
        EXPECT_EQ(entry->GetTextWide(), names[i]);
    }
    EXPECT_EQ(list->FindChild(1)->ChildCount(), 0) << "an unavailable book is listed by its name only";
    EXPECT_EQ(list->FindChild(0)->GetChildTextWide(34, u""), u"Zeta");
    const QivOpt* previews = list->FindChild(0)->FindChild(96);
    ASSERT_NE(previews, nullptr);
    EXPECT_EQ(previews->GetChildTextWide(1, u""), u"second");
    EXPECT_EQ(list->FindChild(2)->FindChild(96), nullptr);
    (void)skipped;
}

// "Create Preview If Not Exist" loads the first paragraphs of a book that holds none; the
// other options store only what the book holds.
TEST(IndexExport, PreviewOptionTwoLoadsMissingPreviews) {
    for (int option : {1, 2}) {
        ExportRig rig;
        // Option 2 reads paragraphs from the book itself, so this test needs a real file, with the
        // record embedded in it, instead of a Catalogue entry.
        QivOpt record;
        record.SetChildTextWide(34, u"Book with text");
        bookfiles::BookContent content = bookfiles::TextBook({{u"The first paragraph"}, {u"The second"}});
        content.pubInfo = bookfiles::RecordBytes(record);
        const std::string path = Native(rig.dir / "text.ibk");
        bookfiles::WriteBookFile(path, content);
        QivLibraryFile* book = rig.books.library.AddBookFile(testsupport::WidePath(path));
        // If the book already held a preview, both options would store one and the test couldn't
        // tell them apart.
        ASSERT_EQ(book->PreviewCount(), 0);
        book->jobMark = 1;
        rig.options.SetPreviewOption(option);
        rig.Target(rig.dir / "p.cfg");
        rig.Run(0);
        QivOpt read;
        ASSERT_TRUE(LoadSealedOptFile(&read, QivWideString((rig.dir / "p.cfg").u16string())));
        const QivOpt* previews = read.FindChild(2311)->FindChild(0)->FindChild(96);
        if (option == 1) {
            EXPECT_EQ(previews, nullptr);
        } else {
            ASSERT_NE(previews, nullptr);
            EXPECT_EQ(previews->GetChildTextWide(0, u""), u"The first paragraph");
        }
    }
}

// The first and the last book are always shown, whatever the pace.
TEST(IndexExport, CounterAndBarFollowTheBooks) {
    ExportRig rig;
    for (int i = 0; i < 4; i++) rig.books.Add({u"/b/" + std::u16string(1, char16_t(u'a' + i)) + u".ibk", u"T", u"A", {}, ""})->jobMark = 1;
    std::vector<QString> counters;
    std::vector<double> fractions;
    rig.job.onBookShown = [&] {
        counters.push_back(rig.job.LabelProgressA->text());
        fractions.push_back(rig.job.ProgressFraction);
    };
    rig.Target(rig.dir / "n.cfg");
    rig.Run(0);
    // Books between the first and the last may go by without being shown, so only two calls are
    // certain, not four.
    ASSERT_GE(counters.size(), 2u);
    EXPECT_EQ(counters.front(), "1/4");
    EXPECT_EQ(counters.back(), "4/4");
    EXPECT_DOUBLE_EQ(fractions.front(), 0.0);
    // The bar counts finished books: while the fourth is shown three are done, and 3 / 4 = 0.75.
    EXPECT_DOUBLE_EQ(fractions.back(), 0.75);
    EXPECT_TRUE(rig.job.LabelProgressA->text().isEmpty()) << "the counter is cleared while the file is saved";
}

TEST(IndexExport, NameLabelShowsTheLongestStartThatFits) {
    // A made-up measure of 8 pixels per unit gives exact expected texts, whatever fonts the
    // machine has.
    const auto eight = [](const std::u16string& t) { return int(t.size()) * 8; };
    const std::u16string eighty(80, u'x');
    struct Case {
        std::u16string name;
        int room;
        std::u16string shown;
    } cases[] = {
        {u"", 355, u""},
        {u"short.ibk", 355, u"short.ibk"},
        {eighty, 355, std::u16string(41, u'x') + u"..."},  // 44 units of 8 pixels fit 355
        {u"abcdef", 40, u"ab..."},                          // two letters are the shortest start tried
        {u"abcdef", 39, u"a..."},                           // even they do not fit: one letter
    };
    // The limit is inclusive: "ab..." is 5 units or 40 pixels and fits a room of 40, while a room
    // of 39 falls back to one letter.
    for (const Case& c : cases) EXPECT_EQ(FitNameToWidth(c.name, c.room, eight), c.shown) << c.room;

    // The job window measures with its label's font in the room of its design layout.
    TAA_ExportIndex options;
    TAA_ExportIndex_Do job(options);
    // The real font differs between machines, so the rest checks that the text fits and is the
    // longest to do so, instead of one fixed text.
    const std::u16string shown = job.FitNameToLabel(eighty);
    // One letter and three dots are the least a shortened name can be; this also keeps the substr
    // below in range.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    const QFontMetrics metrics(job.TntLabelFileName->font());
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdU16String(shown)), 355);
    // One letter more than was kept: if shown had 44 units it would hold 41 letters, and this one
    // 42. It has to be too wide.
    const std::u16string longer = eighty.substr(0, shown.size() - 2) + u"...";
    EXPECT_GT(metrics.horizontalAdvance(QString::fromStdU16String(longer)), 355);
}

// Each failure leaves what stood at the target and says so; a cancel writes nothing and says
// nothing.
TEST(IndexExport, FailuresAndCancelLeaveTheOldFile) {
    for (int htmlMode : {0, 1}) {
        ExportRig rig;
        rig.books.Add({u"/b/one.ibk", u"One", u"A", {}, ""})->jobMark = 1;
        rig.books.Add({u"/b/two.ibk", u"Two", u"A", {}, ""})->jobMark = 1;
        const fs::path old = rig.dir / "old.cfg";
        testsupport::WriteAll(Native(old), std::string("old bytes"));

        rig.Target(old);
        // Cancels from inside the callback at the last book, after all the books have been shown
        // but before the target is replaced.
        rig.job.onBookShown = [&] {
            if (rig.job.LabelProgressA->text() == "2/2") rig.job.Button1Click();
        };
        rig.Run(htmlMode);
        EXPECT_EQ(testsupport::ReadText(Native(old)), "old bytes");
        EXPECT_TRUE(rig.failures.empty());
        EXPECT_EQ(rig.job.GetModalResult(), platform::ModalResult::Ok) << "a cancelled job ends with OK";
        // Without this the hook would also cancel the following runs, and their failures would
        // never be reached.
        rig.job.onBookShown = nullptr;

        rig.options.TntEditPath->clear();
        rig.Run(htmlMode);
        ASSERT_EQ(rig.failures.size(), 1u);
        EXPECT_NE(rig.failures[0].find(u"No file"), std::u16string::npos);
        EXPECT_EQ(rig.job.GetModalResult(), platform::ModalResult::Cancel);

        // The folder doesn't exist, and the export must report that instead of creating it.
        rig.Target(rig.dir / "missing" / "list.cfg");
        rig.Run(htmlMode);
        ASSERT_EQ(rig.failures.size(), 2u);
        EXPECT_NE(rig.failures[1].find(u"missing"), std::u16string::npos) << "the message names the file";
        EXPECT_FALSE(fs::exists(rig.dir / "missing"));

        // A write cut short by the file size limit, in a child.
        rig.Target(old);
        // The size limit applies to a whole process, and a lowered hard limit can't normally be
        // raised again, so only a child may take it on.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Ends a child that hangs, so that waitpid can't block the test run for good;
            // WIFEXITED is then false.
            alarm(60);
            // Going past the limit raises SIGXFSZ, which by default kills the process. Ignored, it
            // makes the write fail with an error that the export can report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4, 4};
            setrlimit(RLIMIT_FSIZE, &limit);
            rig.Run(htmlMode);
            // Two failures were copied by fork, so three means that this run added exactly one.
            // _exit runs no destructors or exit handlers, so the child's copy of the rig can't act
            // on the directory it shares with the parent.
            _exit(rig.failures.size() == 3 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write is reported";
        EXPECT_EQ(testsupport::ReadText(Native(old)), "old bytes") << htmlMode;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(rig.dir)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"old.cfg"}) << "no temporary file stays";
    }
}

// ---- the HTML list

std::string Json(const std::u16string& text) {
    std::string out = "\"";
    // Room for a backslash, the letter u, four hex digits and the closing null, 7 bytes in all.
    char buffer[8];
    // Goes by UTF-16 units, so a character outside the BMP becomes two escapes: U+1F600 gives d83d
    // and de00.
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x80) {
            snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The result is compared with the script's output as plain text, so separators, escapes and the
// final newline have to match it character by character.
std::string JsonRows(const std::vector<std::vector<std::u16string>>& rows) {
    std::string out = "[";
    for (size_t r = 0; r < rows.size(); r++) {
        out += r ? ", [" : "[";
        for (size_t c = 0; c < rows[r].size(); c++) out += (c ? ", " : "") + Json(rows[r][c]);
        out += "]";
    }
    return out + "]\n";
}

std::string ReadBack(const fs::path& page) {
    return testsupport::CaptureText("/usr/bin/python3 " + std::string(QIV_SOURCE_DIR) +
                                    "/tests/library/dialogs/data/read_html_list.py " + page.string());
}

std::string Golden(const char* name) {
    return std::string(QIV_SOURCE_DIR) + "/tests/library/dialogs/data/" + name;
}

struct HtmlRig {
    Catalogue books;
    QivLibColumns columns;
    HtmlListSource source;
    QivHTML_Check_Entities entities;
    testsupport::TempDir temp;
    fs::path dir = temp.Path();

    HtmlRig() {
        source.library = &books.library;
        source.columns = &columns;
    }
    void Column(int32_t number, int32_t width, const std::u16string& caption) {
        // The item attaches itself to columns through its constructor. The order of the calls is
        // the order of the page's columns.
        new QivLibColumnsItem(&columns, number, width, caption);
    }
    fs::path Write(const char* name) {
        const fs::path page = dir / name;
        // An ASSERT would need a function returning void, so a failed save is recorded here and
        // the caller goes on to read the page.
        EXPECT_TRUE(SaveHtmlListFile(QivWideString(page.u16string()), source, entities));
        return page;
    }
};

TEST(HtmlBookList, EmptyLibraryHasNoColumnNumberRow) {
    HtmlRig rig;
    rig.Column(-1, 20, u"");  // the mark column takes no part
    rig.Column(4, 100, u"Title");
    rig.Column(28, 50, u"");
    const fs::path page = rig.Write("html_list_empty.html");
    testsupport::ExpectGolden(Golden("html_list_empty.html"), testsupport::ReadAll(page.string()));
    // A column without a caption gets a non-breaking space as its heading.
    EXPECT_EQ(ReadBack(page), JsonRows({{u"Title", u"\u00a0"}}));
}

TEST(HtmlBookList, CellsReadBackAsTheRecords) {
    HtmlRig rig;
    rig.source.fontHeight = -11;  // scale 15 / 11: 100 pixels are written 136 wide
    rig.source.previewColumn = true;
    rig.source.previewWidth = 200;
    rig.Column(-1, 20, u"");
    rig.Column(4, 100, u"Title");
    rig.Column(3, 90, u"Author");
    rig.Column(2, 60, u"Book FileName");
    rig.Column(25, 40, u"State");
    rig.Column(28, 30, u"");
    const std::u16string outside = u"Emoji \U0001F600 title";
    QivLibraryFile* a = rig.books.Add({u"/books/one.ibk", u"Tom & Jerry <1>   again", u"Smith, John\r\nDoe,\tJane",
                                       {u"Para  one", u"two"}, ""});
    QivLibraryFile* b = rig.books.Add({u"/books/two.ibk", outside, u"", {}, ""});
    QivLibraryFile* hidden = rig.books.Add({u"/books/three.ibk", u"Not listed", u"X", {}, ""});
    QivLibraryFile* unmarked = rig.books.Add({u"/books/four.ibk", u"Unmarked", u"Y", {}, ""});
    // A row needs both the mark and a place in the view: hidden is marked but not displayed,
    // unmarked is displayed but not marked.
    for (QivLibraryFile* book : {a, b, hidden}) book->jobMark = 1;
    b->unavailable = 1;
    rig.books.library.AddToView(b);  // the displayed order, b first, is the page's
    rig.books.library.AddToView(a);
    rig.books.library.AddToView(unmarked);
    const fs::path page = rig.Write("html_list_books.html");
    testsupport::ExpectGolden(Golden("html_list_books.html"), testsupport::ReadAll(page.string()));

    const std::u16string none = u"\u00a0";
    // The captions come first, then a row of column numbers in which the preview column is 32,
    // then the books. An empty cell reads back as a non-breaking space, and the unavailable book
    // shows Corrupted as its state.
    EXPECT_EQ(ReadBack(page),
              JsonRows({{u"Title", u"Author", u"Book FileName", u"State", none, u"Text"},
                        {u"ID=4", u"ID=3", u"ID=2", u"ID=25", u"ID=28", u"ID=32"},
                        {outside, none, u"two.ibk", u"Corrupted", none, none},
                        {u"Tom & Jerry <1> again", u"Smith, John\nDoe, Jane", u"one.ibk", none, none,
                         u"Para one\ntwo"}}));
    // The parser decodes entities, so the read-back can't tell a raw ampersand from an escaped
    // one; the bytes themselves are checked for that.
    const std::string bytes = testsupport::ReadText(page.string());
    // Each width is scaled by 15 / 11 with the fraction dropped: 90 gives 122, 60 gives 81 and 200
    // gives 272. The six add up to 705; 24 for each column and 8 for the table make 857.
    EXPECT_NE(bytes.find("<table width=\"" + std::to_string(136 + 122 + 81 + 54 + 40 + 272 + 6 * 24 + 8) + "\""),
              std::string::npos);
    EXPECT_NE(bytes.find("<th width=\"136\" scope=\"col\">Title</th>"), std::string::npos);
    EXPECT_NE(bytes.find("Tom &amp; Jerry &lt;1&gt; again"), std::string::npos);
    EXPECT_NE(bytes.find("\xF0\x9F\x98\x80"), std::string::npos) << "one 4-byte sequence outside the BMP";
    EXPECT_NE(bytes.find("<p>Lumivexaranthos Professional 9.1.0 Rus</p>\r\n</body>\r\n</html>\r\n"),
              std::string::npos);
}

TEST(HtmlBookList, EscapingAndEncodingRules) {
    QivHTML_Check_Entities entities;
    // A carriage return with its line feed counts as one break, a run of blanks and tabs as one
    // space, and other control characters vanish. The apostrophe stays as it is.
    struct Case {
        std::u16string text;
        std::u16string escaped;
    } cases[] = {
        {u"a & b", u"a &amp; b"},
        {u"x<y>z \"q\" it's", u"x&lt;y&gt;z &quot;q&quot; it's"},
        {u"one\r\ntwo", u"one<br>two"},
        {u"tab\there", u"tab here"},
        {u"a  \t  b", u"a b"},
        {u"\u00a0\u00e9\u0416", u"&nbsp;&eacute;\u0416"},  // Cyrillic has no entity
        {u"bell\u0007", u"bell"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeCellText(c.text, entities), c.escaped);

    std::string utf8;
    // The unit after the lone surrogate is no low surrogate, so it must not be swallowed as the
    // second half of a pair: the exclamation mark is still written.
    AppendUtf8(utf8, u"A\u00e9\u0416\U0001F600\xD800!");
    EXPECT_EQ(utf8, "A\xC3\xA9\xD0\x96\xF0\x9F\x98\x80\xEF\xBF\xBD!") << "a lone surrogate becomes U+FFFD";
}

TEST(HtmlBookList, CaptionsAreWrittenAsTheyAre) {
    HtmlRig rig;
    rig.Column(4, 100, u"A<b");
    rig.books.Add({u"/b/x.ibk", u"T", u"", {}, ""});
    const std::string bytes = testsupport::ReadText(rig.Write("caption.html").string());
    EXPECT_NE(bytes.find("scope=\"col\">A<b</th>"), std::string::npos);
    EXPECT_EQ(bytes.find("<td>T</td>"), std::string::npos) << "an unmarked book has no row";
}

}  // namespace
