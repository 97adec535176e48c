// The importers on the real markup pipeline and the language files of the build: books made of
// FictionBook, XHTML and Russian plain texts open in the reading view and hold their words.

#include "import/format_importers.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QCoreApplication>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/base/little_endian.h"
#include "common/files/path_names.h"
#include "import/format_dispatch.h"
#include "format_import_fixture.h"
#include "import/documents/import_converters.h"
#include "catalogue/catalogue_record_ids.h"
#include "platform/native_path.h"

namespace {

using formatimport::FormatImport;
using formatimport::LetterRuns;
using formatimport::Lines;
using formatimport::Utf8File;
using importtest::OpenedBook;
using testsupport::Bytes;

// Imports files and queue jobs end to end through one window and one set of importers, then checks
// what was filed. A typical test calls Import, which dispatches on the path and returns the filed
// book's path or an empty string, and reopens the book with OpenedBook to compare its words,
// records and entries with expected data. Refused input is judged by the exact log text, the
// emptied engine and the untouched books folder. Window, host and options outlive each test and
// SetUp resets them, so a test may change a setting without restoring it. The Word tests add a
// running LibreOffice to this.
const std::string kBooks = std::string(QIV_TEST_DATA) + "/books/";

TEST_F(FormatImport, FictionBooksAndXhtmlHoldEveryWordOfTheirPlainText) {
    // Each name needs a partner in the same folder with ".plain.expected" appended, as in
    // "tika-test.fb2.plain.expected".
    const char* const names[] = {"pandoc-writer.fb2",        "pandoc-images-embedded.fb2", "pandoc-reader-emphasis.fb2",
                                 "pandoc-reader-epigraph.fb2", "pandoc-reader-meta.fb2",   "pandoc-reader-notes.fb2",
                                 "pandoc-reader-poem.fb2",   "pandoc-reader-titles.fb2",   "tika-test.fb2",
                                 "wasteland-content.xhtml",  "styling-xhtml-002.xhtml",    "features-front.xhtml",
                                 "epub2-pandoc-test.xhtml"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string book = Import(kBooks + name);
        // An ASSERT leaves the whole test at the first file without a book, while the EXPECTs
        // below let the loop go on. The log is printed because it holds the reason for a refusal.
        ASSERT_FALSE(book.empty()) << Log();
        OpenedBook opened(book);
        ASSERT_TRUE(opened.Opened());
        EXPECT_FALSE(opened.Paragraphs().empty()) << "the reading view opens it";
        // Pandoc writes a picture without a description as "[its name]" on a line of its own, and
        // a subscript as "_(...)": the book holds neither mark, so a word is looked for anywhere.
        const std::u16string text = opened.PlainText();
        std::u16string plain;
        for (const std::u16string& line : Lines(Utf8File(kBooks + name + ".plain.expected")))
            if (!(line.size() > 2 && line.front() == u'[' && line.back() == u']')) plain += line + u'\n';
        // LetterRuns cuts at everything that is not a letter, so "H2O" is looked for as "H" and as
        // "O". Digits, punctuation and the order of words play no part in this comparison.
        for (const std::u16string& word : LetterRuns(plain))
            EXPECT_NE(text.find(word), std::u16string::npos) << platform::ToNativePath(word);
    }
    // Nothing in the loop clears the log, so this one check covers all thirteen imports: a warning
    // for any of them fails it.
    EXPECT_EQ(Log(), "");
}

// Here the whole lists of words are compared, so order and repetitions count too, unlike the
// search by word in the test above.
TEST_F(FormatImport, AnXhtmlChapterInCodePage1251GivesTheSameWords) {
    const std::string utf8 = Import(kBooks + "wasteland-content.xhtml");
    const std::string cp1251 = Import(kBooks + "wasteland-content.cp1251.xhtml");
    ASSERT_FALSE(utf8.empty() || cp1251.empty()) << Log();
    EXPECT_EQ(LetterRuns(OpenedBook(cp1251).PlainText()), LetterRuns(OpenedBook(utf8).PlainText()));
}

// A FictionBook in Windows-1251 whose XML declaration says UTF-8 is read in the code page its
// bytes are in, with a warning line: read as declared it kept only its punctuation.
TEST_F(FormatImport, AFictionBookWhoseBytesContradictItsDeclarationIsReadInTheirCodePage) {
    const std::string utf8 = Import(kBooks + "tika-test.fb2");
    ASSERT_FALSE(utf8.empty()) << Log();
    // The log is emptied between the two imports so that the exact comparison below sees only what
    // the second one wrote.
    window.TntMemoLog->clear();
    const std::string path = kBooks + "tika-test.cp1251-declared-utf8.fb2";
    const std::string cp1251 = Import(path);
    ASSERT_FALSE(cp1251.empty()) << Log();
    EXPECT_EQ(LetterRuns(OpenedBook(cp1251).PlainText()), LetterRuns(OpenedBook(utf8).PlainText()));
    // The line names the path first and then, in brackets, the declared charset and the detected
    // one. Log() gives UTF-8, which is why the arrow can be compared as a plain string.
    EXPECT_EQ(Log(), "WARNING: Text not in its declared charset, read in the detected code page - " + path +
                         " (UTF-8 \u2192 1251  (ANSI - Cyrillic))");
    // The filing belongs to this test alone, so front() is the UTF-8 import and back() the one in
    // code page 1251. Equal titles show that the description was decoded along with the body.
    EXPECT_EQ(filing.calls.back().title, filing.calls.front().title);
    EXPECT_EQ(filing.calls.back().language, u"Russian");
}

TEST_F(FormatImport, RussianProseInEveryCodePageOfItsLanguageIsIconvsTextWordForWord) {
    const std::u16string expected = Utf8File(kBooks + "ude_1.utf8.expected");
    // The number is part of the file name, "866" giving ude_1.cp866.txt. The test hands over the
    // path and no code page, and all six files must yield the same words in the same order.
    for (const char* codepage : {"1251", "866", "20866", "28595", "10007", "855"}) {
        SCOPED_TRACE(codepage);
        const std::string book = Import(kBooks + "ude_1.cp" + codepage + ".txt");
        ASSERT_FALSE(book.empty()) << Log();
        OpenedBook opened(book);
        EXPECT_EQ(LetterRuns(opened.PlainText()), LetterRuns(expected));
    }
}

TEST_F(FormatImport, RussianTextsOfEveryCodePageOpen) {
    for (const auto& entry : std::filesystem::directory_iterator(kBooks)) {
        const std::string name = entry.path().filename().string();
        // Only the last suffix counts: "ude_1.cp866.txt" is taken, "ude_1.utf8.expected" is passed
        // over. A new .txt file put directly into the folder joins this test by itself, so it has
        // to be a text with Cyrillic letters.
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(name);
        const std::string book = Import(entry.path().string());
        ASSERT_FALSE(book.empty()) << Log();
        OpenedBook opened(book);
        EXPECT_FALSE(opened.Paragraphs().empty());
        const std::u16string text = opened.PlainText();
        // The range runs from capital А to small я in Unicode; Ё and ё lie outside it. One letter
        // in the range is enough, which a text decoded in a Western code page would not have.
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x410 && c <= 0x44F; }))
            << "decoded as Cyrillic";
    }
}

// The one picture of images-embedded.fb2 is 48x32: below the default minimum, taken with none.
TEST_F(FormatImport, TheSmallPictureOfAFictionBookByTheMinimumSize) {
    const Bytes png = testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/images-embedded.png");
    {
        // SetUp has cleared the options, so this import runs with the default minimum. The block
        // closes the first book before the same file is imported again.
        OpenedBook atDefaults(Import(kBooks + "pandoc-images-embedded.fb2"));
        EXPECT_FALSE(atDefaults.Has(u"Images"));
    }
    shared->host.options.SetChildInt(34, 0);
    shared->host.options.SetChildInt(35, 0);
    OpenedBook book(Import(kBooks + "pandoc-images-embedded.fb2"));
    ASSERT_TRUE(book.Has(u"Images"));
    const Bytes images = book.Entry(u"Images");
    // Nineteen bytes are 8 of header and 11 of the entry's fixed part. The highest fixed field
    // read below is the 16-bit name length at bytes 17 and 18, so this check must come before
    // those reads.
    ASSERT_GE(images.size(), 19u);
    ASSERT_EQ(GetLE32(images.data()), 1u);
    // The name length stands 9 bytes into the entry and counts 16-bit units, hence the doubling
    // wherever it is turned into bytes.
    const uint32_t nameLength = GetLE16(&images[8 + 9]);
    // The second header field is the offset at which the picture's bytes begin, after the header,
    // the entry and its name. A name of 5 units would give 8 + 11 + 10 = 29.
    EXPECT_EQ(GetLE32(images.data() + 4), 8 + 11 + 2 * nameLength);
    EXPECT_EQ(GetLE16(&images[8]), 48);  // as identify says
    EXPECT_EQ(GetLE16(&images[10]), 32);
    EXPECT_EQ(images[12], 2);
    EXPECT_EQ(GetLE32(&images[13]), png.size());
    // Everything from that offset to the end must equal the PNG file, so the picture is stored as
    // it came, without being encoded again and with nothing after it.
    EXPECT_EQ(Bytes(images.begin() + long(8 + 11 + 2 * nameLength), images.end()), png);
    // Storing the picture is half of the work: the atoms of the text must carry its mark as well.
    // The next test looks for the same prefix to show that a refused picture leaves no mark.
    EXPECT_NE(book.Atoms().find(u"<b1:0>"), std::u16string::npos);
}

TEST_F(FormatImport, TheBrokenJpegsOfAFictionBookAreRefused) {
    // With the minimum size lifted, a small size cannot be the reason why the pictures are left
    // out.
    shared->host.options.SetChildInt(34, 0);
    shared->host.options.SetChildInt(35, 0);
    OpenedBook book(Import(kBooks + "tika-test.fb2"));
    EXPECT_FALSE(book.Has(u"Images"));
    EXPECT_EQ(book.Atoms().find(u"<b1:"), std::u16string::npos);
}

TEST_F(FormatImport, TheSourceIsKeptByTheLibrarySetting) {
    // The options are not cleared between the two rounds, so each round sets the value itself.
    for (int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        shared->host.options.SetChildInt(39, keep);
        OpenedBook book(Import(kBooks + "ude_1.cp1251.txt"));
        EXPECT_EQ(book.Has(u"Original"), keep == 1);
        if (keep == 1) {
            EXPECT_EQ(book.Entry(u"Original"), testsupport::ReadAll(kBooks + "ude_1.cp1251.txt"));
        }
        // The default of -1 tells an absent record from a stored 0, so the setting must have been
        // written in both rounds.
        EXPECT_EQ(book.Record(u"PubInfo")->GetChildInt(catalogue_record::kIdSourceStored, -1), keep);
    }
}

TEST_F(FormatImport, ANestedArchiveIsQueuedAgainBehindTheJobInHand) {
    // The first item plays the job in hand and the second one a job already waiting. The order of
    // the list afterwards shows where the new jobs were put.
    QivImportFileQueueItem* current = window.queue.Append();
    current->kind = kImportJobFile;
    current->path = u"/in/outer.zip";
    QivImportFileQueueItem* later = window.queue.Append();
    later->kind = kImportJobFile;
    later->path = u"/in/later.txt";
    // The capital extension shows that an archive is recognised whatever the case of its letters.
    const QivWideString member(u"/tmp/x/inner.ZIP");
    EXPECT_FALSE(shared->importers.ImportDispatchByExtension(window, member, u"/in/outer.zip | inner.ZIP"));
    std::vector<std::pair<int, std::string>> jobs;
    for (QivImportFileQueueItem* job = window.queue.first; job != nullptr; job = job->next)
        jobs.push_back({job->kind, platform::ToNativePath(job->path.View())});
    // Both new jobs stand between the job in hand and the waiting one: first a file job for the
    // inner archive, then a job of kind 4 with the same path. This order matters, since the second
    // must not come up before the archive itself has had its turn.
    EXPECT_EQ(jobs, (std::vector<std::pair<int, std::string>>{{0, "/in/outer.zip"},
                                                               {0, "/tmp/x/inner.ZIP"},
                                                               {4, "/tmp/x/inner.ZIP"},
                                                               {0, "/in/later.txt"}}));
    // The path is the one on disk, while the origin keeps the display name passed as the third
    // argument, with the outer archive in front.
    const QivImportFileQueueItem* nested = window.queue.first->next;
    EXPECT_EQ(platform::ToNativePath(nested->origin.View()), "/in/outer.zip | inner.ZIP");
    EXPECT_EQ(nested->flags, 0);
    EXPECT_TRUE(nested->memberFilter.IsEmpty() && nested->authors.IsEmpty() && nested->title.IsEmpty());
    EXPECT_TRUE(filing.calls.empty());
    // The queue belongs to the shared window, so these made-up jobs are taken out before the test
    // leaves it.
    window.queue.Clear();
}

TEST_F(FormatImport, AFileItsReaderRefusesGivesTheReadersLineAndNoBook) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;
    };
    // The cases separate input refused at the start from input that fails on the way. "{\rt" stops
    // inside the signature and b.rtf does not begin with it: init errors. In c.rtf \bin99
    // announces 99 bytes where 4 follow, and d.rtf opens 5000 groups without closing one: convert
    // errors. a.doc gets the RTF reader's line because its content is RTF. b.epub is a 22-byte end
    // record, a zip archive without members.
    const std::vector<Case> cases = {
        {"a.rtf", "{\\rt", "ERROR: RTF init error - "},
        {"b.rtf", "<html>{\\rtf1 x}", "ERROR: RTF init error - "},
        {"c.rtf", "{\\rtf1 text {\\bin99 xy}}", "ERROR: RTF convert error - "},
        {"d.rtf", std::string(5000, '{').insert(0, "{\\rtf1"), "ERROR: RTF convert error - "},
        {"a.doc", "{\\rtf1\\ansi {\\bin7 x}", "ERROR: RTF convert error - "},
        {"a.pdb", "x", "ERROR: PALM convert error - "},
        {"a.prc", std::string(100, '\0'), "ERROR: PALM convert error - "},
        {"a.tcr", "!!8-Bit!!", "ERROR: PALM convert error - "},
        {"b.tcr", "x", "ERROR: PALM convert error - "},
        {"a.lit", "x", "ERROR: LIT init error - "},
        {"a.chm", "x", "ERROR: CHM init error - "},
        {"b.chm", std::string("ITSF\3\0\0\0") + std::string(100, '\0'), "ERROR: CHM init error - "},
        {"a.epub", "x", "ERROR: ePub read error - "},
        {"b.epub", std::string("PK\x05\x06") + std::string(18, '\0'), "ERROR: ePub read error - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.TntMemoLog->clear();
        const std::string path = temporary / c.name;
        testsupport::WriteAll(path, c.bytes);
        EXPECT_EQ(Import(path), "");
        EXPECT_EQ(Log(), c.line + path);
        // The engine is shared by all imports of the window, so items left by a refused file would
        // still be there when the next book is built.
        EXPECT_EQ(window.engine.firstItem, nullptr) << "the engine is reset";
    }
    // Checked once after the loop: none of the cases may leave even a partly written book behind.
    EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
}

TEST_F(FormatImport, PlainTextDocFilesAndOtherExtensions) {
    // A .doc that is neither Word nor RTF, a name without an extension and an unknown extension
    // are all read as plain text. This fixture does not ask for LibreOffice, so notes.doc has to
    // import without it.
    for (const char* name : {"notes.doc", "README", "book.xyz"}) {
        SCOPED_TRACE(name);
        const std::string path = temporary / name;
        testsupport::WriteAll(path, "A short plain text.\n");
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << Log();
        EXPECT_EQ(LetterRuns(OpenedBook(book).PlainText()),
                  (std::vector<std::u16string>{u"A", u"short", u"plain", u"text"}));
    }
}

TEST_F(FormatImport, AnEmptyFileGivesNoBookAndItsLine) {
    // Two formats with different readers give the same line, and the FictionBook reader's own
    // complaint about a file without markup does not appear.
    for (const char* name : {"empty.txt", "empty.fb2"}) {
        window.TntMemoLog->clear();
        const std::string path = temporary / name;
        testsupport::WriteAll(path, "");
        EXPECT_EQ(Import(path), "");
        EXPECT_EQ(Log(), "ERROR: File is empty - " + path);
    }
}

TEST_F(FormatImport, AFileThatGivesNoTextIsFiledWithAWarning) {
    const struct {
        const char* name;
        const char* bytes;
        bool empty;
    } cases[] = {
        {"tags.html", "<html><head><title></title></head><body><p></p></body></html>", true},
        {"word.html", "<html><body><p>Word</p></body></html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.TntMemoLog->clear();
        // SetUp does not reset this flag, and an earlier test on the shared window may have left
        // it true, so it is cleared before each case.
        window.errors = false;
        const std::string path = temporary / c.name;
        testsupport::WriteAll(path, std::string(c.bytes));
        EXPECT_FALSE(Import(path).empty()) << "the book is filed as the file gave it";
        EXPECT_EQ(Log(), c.empty ? "WARNING: No text found, the book is empty - " + path : "");
        EXPECT_FALSE(window.errors) << "a warning, no error";
    }
}

namespace {

// The sanitizers' allocators hold freed memory in quarantine: there the process's memory says
// nothing of the C library's allocator.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeapMeasured = false;
#else
constexpr bool kHeapMeasured = true;
#endif

// Bytes of the process's pages in memory.
int64_t ResidentBytes() {
    // The first two numbers of statm are the total and the resident size, both in pages. With
    // pages of 4096 bytes, 1000 resident pages give 4096000 bytes. If the file cannot be read, the
    // result is 0.
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * int64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

// A large book frees what the pipeline built for it among blocks that live on, and the allocator
// keeps such pages: a large import leaves none of them to the process. Here 16 MiB of freed
// blocks lie between blocks that live (each 64 KiB, from the heap) when a book of 4 MiB (24
// pages over one range of zeros) is imported.
TEST_F(FormatImport, ALargeImportHandsFreedHeapPagesBackToTheSystem) {
    if (!kHeapMeasured) GTEST_SKIP() << "not measured under a sanitizer";
    std::vector<std::vector<char>> blocks;
    // 512 blocks of 64 KiB make 32 MiB. Filling them touches their pages, so that they count as
    // resident.
    for (int i = 0; i < 512; ++i) blocks.emplace_back(64 * 1024, char(i));
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // Freeing the odd blocks returns 256 x 64 KiB = 16 MiB, and the even ones between them keep
    // the heap from simply shrinking at its end.
    for (size_t i = 1; i < blocks.size(); i += 2) std::vector<char>().swap(blocks[i]);
    // Measured after the blocks are freed, so the figure still includes whatever pages the
    // allocator has kept. Taken earlier, it would credit the import with memory that the loop
    // above had released.
    const int64_t held = ResidentBytes();
    const std::string path = temporary / "zeros.chm";
    std::filesystem::copy_file(std::string(QIV_TEST_DATA) + "/chm/budget/zeros-24-pages-one-range.chm", path);
    ASSERT_FALSE(Import(path).empty()) << Log();
    // The process must end at least 8 MiB below the earlier figure, half of the 16 MiB freed,
    // though the import has used memory of its own in between.
    EXPECT_LT(ResidentBytes(), held - (int64_t(8) << 20));
    EXPECT_EQ(blocks[2].back(), char(2)) << "the blocks in use stay";
}

TEST_F(FormatImport, AWriteFailureEndsTheJobWithALineAndNoFile) {
    std::u16string text;
    for (int k = 0; k < 300; k++) text += importtest::UnevenLetters() + u"\n";
    const std::string path = temporary / "long.txt";
    testsupport::WriteAll(path, QString::fromStdU16String(text).toUtf8().toStdString());
    shared->host.options.SetChildInt(36, 0);
    // Setting 39 at 0 keeps the source file out of the book, so the size limit is reached by what
    // the import itself makes of the text.
    shared->host.options.SetChildInt(39, 0);
    {
        // The limit is held for this block only, around the import; the text file was written
        // before it.
        importtest::FileSizeLimit limit(256 * 1024);
        EXPECT_EQ(Import(path), "");
    }
    // The line carries the container's own words.
    const std::string log = Log();
    // Only the beginning and the end of the line are fixed; what the container says in between may
    // vary.
    EXPECT_TRUE(log.starts_with("ERROR: Import failed - " + path + " (Qiv_Compress: ")) << log;
    EXPECT_TRUE(log.ends_with("could not be written)")) << log;
    EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
    EXPECT_EQ(window.engine.firstItem, nullptr);
}

TEST_F(FormatImport, BookFilesAreCopiedInAndFiled) {
    const std::string book = Import(kBooks + "ude_1.cp1251.txt");
    ASSERT_FALSE(book.empty());
    const std::string copy = temporary / "Copied.IBK";
    std::filesystem::copy_file(book, copy);
    // A book file is not converted. The copy keeps its base name, and its extension comes out in
    // lower case: "Copied.IBK" is filed as "Copied.ibk".
    EXPECT_EQ(Import(copy), books / "Copied.ibk");
    EXPECT_TRUE(filing.calls.back().existing);
    // SetUp set this pointer to null, so a value here comes from an import of this test.
    EXPECT_NE(window.storedLast, nullptr);
    EXPECT_EQ(testsupport::ReadAll(books / "Copied.ibk"), testsupport::ReadAll(copy));
}

TEST_F(FormatImport, TextJobs) {
    QivImportFileQueueItem job;
    job.kind = kImportJobText;
    // A text job has no file behind it. Its path is a plain name, from which the book's file name
    // is made.
    job.path = u"Clipboard text";
    job.text = u"Из буфера обмена пришёл этот текст.";
    shared->importers.ImportTextJob(window, job);
    ASSERT_EQ(filing.calls.size(), 1u);
    OpenedBook text(platform::ToNativePath(filing.calls[0].path));
    EXPECT_EQ(platform::ToNativePath(ExtractName(QivWideString(filing.calls[0].path)).View()), "Clipboard text.ibk");
    EXPECT_EQ(LetterRuns(text.PlainText()), LetterRuns(job.text.ToWideString()));
    auto record = text.Record(u"PubInfo");
    // The recorded size is in bytes of UTF-16, two for each unit: the 35 units of this text give
    // "70". The HTML and RTF jobs below carry bytes, and their byte count is recorded as it is.
    EXPECT_EQ(record->GetChildTextAnsi(catalogue_record::kIdSourceSize, ""), std::to_string(2 * job.text.Length()));
    EXPECT_EQ(record->GetChildTextAnsi(catalogue_record::kIdSourceDate, "").size(), 20u);
    EXPECT_FALSE(text.Has(u"Original"));

    QivImportFileQueueItem html;
    html.kind = kImportJobHtml;
    html.path = u"Page";
    const std::string bytes = "<html><body><p>Hello <b>bold</b> world</p></body></html>";
    html.data.Assign(bytes.data(), int64_t(bytes.size()));
    shared->importers.ImportTextJob(window, html);
    ASSERT_EQ(filing.calls.size(), 2u);
    OpenedBook page(platform::ToNativePath(filing.calls[1].path));
    EXPECT_EQ(LetterRuns(page.PlainText()), (std::vector<std::u16string>{u"Hello", u"bold", u"world"}));
    EXPECT_EQ(page.Record(u"PubInfo")->GetChildTextAnsi(catalogue_record::kIdSourceSize, ""),
              std::to_string(bytes.size()));

    QivImportFileQueueItem rtf;
    rtf.kind = kImportJobRtf;
    rtf.path = u"Rich";
    // The six \' escapes are bytes in the code page named by \ansicpg1251 and must come out as
    // "Привет". The bold group in the middle shows that formatting does not swallow or join words.
    const std::string rich = "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 {\\b bold} world}";
    rtf.data.Assign(rich.data(), int64_t(rich.size()));
    shared->importers.ImportTextJob(window, rtf);
    ASSERT_EQ(filing.calls.size(), 3u) << Log();
    OpenedBook rtfBook(platform::ToNativePath(filing.calls[2].path));
    EXPECT_EQ(platform::ToNativePath(ExtractName(QivWideString(filing.calls[2].path)).View()), "Rich.ibk");
    EXPECT_EQ(LetterRuns(rtfBook.PlainText()), (std::vector<std::u16string>{u"Привет", u"bold", u"world"}));
    EXPECT_EQ(rtfBook.Record(u"PubInfo")->GetChildTextAnsi(catalogue_record::kIdSourceSize, ""),
              std::to_string(rich.size()));

    // Empty data fails when the reader starts, and \bin9 with fewer bytes left fails during
    // conversion. Both reuse the job above, so the lines end in its name "Rich" where a file's
    // path would stand.
    for (const std::string& broken : {std::string(), std::string("{\\rtf1 {\\bin9 x}")}) {
        window.TntMemoLog->clear();
        rtf.data.Assign(broken.data(), int64_t(broken.size()));
        shared->importers.ImportTextJob(window, rtf);
        EXPECT_EQ(Log(), broken.empty() ? "ERROR: RTF init error - Rich" : "ERROR: RTF convert error - Rich");
        EXPECT_EQ(window.engine.firstChunk, nullptr);
    }
    // Still the three books from before: neither broken job was filed.
    EXPECT_EQ(filing.calls.size(), 3u);
}

// ---- Word documents, through LibreOffice (Word automation does not exist here)

const std::string kDocs = std::string(QIV_TEST_DATA) + "/doc/";

// Base of the tests that need LibreOffice. Each test has its own temporary folder, so the RTF
// files counted in it are those of that test alone.
class WordImport : public FormatImport {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, before the base class has prepared the window, and
        // the test body does not run. TearDown still does, so ending the office must also work
        // when none was started.
        if (!OpenDocOfficeInstalled())
            GTEST_SKIP() << "LibreOffice (soffice, python3-uno) is not installed; scripts/install-deps installs it";
        FormatImport::SetUp();
    }
    // The office is ended after each test, as after each run of the queue.
    void TearDown() override { window.openDocConverter.OpenDocTerminate(); }

    std::vector<std::string> RtfFilesInTemporary() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary.Path()))
            if (entry.path().extension() == ".rtf") names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(WordImport, EitherConverterSettingReachesLibreOffice) {
    for (int preferred : {0, 1}) {
        SCOPED_TRACE(preferred);
        shared->host.options.SetChildInt(37, preferred);
        // The conversion is called directly and not through Import, so the RTF files stay in the
        // folder and can be read and counted here.
        const QivWideString rtf = shared->importers.ConvertToTempRtf(window, testsupport::WidePath(kDocs + "testWORD6.doc"));
        ASSERT_FALSE(rtf.IsEmpty()) << window.openDocConverter.lastError;
        const std::string made = testsupport::ReadText(platform::ToNativePath(rtf.View()));
        EXPECT_EQ(made.substr(0, 6), "{\\rtf1");
        // The generator group names the program that wrote the RTF, which proves that LibreOffice
        // did the work under either value of the setting.
        EXPECT_NE(made.find("{\\*\\generator LibreOffice"), std::string::npos);
        EXPECT_FALSE(window.docConverter.wordStarted);
    }
    // Each conversion took a free name beside the earlier one.
    EXPECT_EQ(RtfFilesInTemporary().size(), 2u);
    EXPECT_EQ(shared->importers.ConvertDocumentToRtf(window, testsupport::WidePath(kDocs + "testWORD6.doc"),
                                                     testsupport::WidePath(temporary / "word.rtf"), 0),
              1)
        << "Word is never available";
}

// A document that LibreOffice cannot read, or will not without its password: one error line, the
// office's reason below it, no book, no temporary RTF file; the office ends within its limit.
TEST_F(WordImport, ADocumentNoConverterReadsGivesItsLineAndTheReason) {
    const std::string damaged = temporary / "damaged.doc";
    // The length is given explicitly because the bytes contain zeros, at the first of which a C
    // string would end.
    testsupport::WriteAll(damaged, std::string("\xD0\xCF\x11\xE0\0\0", 6));
    for (const std::string& path : {damaged, kDocs + "testWORD_protected_passtika.doc"}) {
        SCOPED_TRACE(path);
        window.TntMemoLog->clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Import(path), "");
        // The bound is the sum of the two limits, since one import may have to start the office
        // and then wait for the conversion.
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(window.openDocConverter.startLimitMs + window.openDocConverter.convertLimitMs));
        EXPECT_EQ(Log(), "ERROR: No converter turned the document into RTF - " + path + "\n" +
                             window.openDocConverter.lastError);
        EXPECT_NE(window.openDocConverter.lastError.find("could not load"), std::string::npos);
        EXPECT_TRUE(RtfFilesInTemporary().empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
}

// A WordPerfect file named ".doc" converts; its temporary RTF file is gone after the import.
TEST_F(WordImport, TheTemporaryRtfFileIsRemovedAfterTheImport) {
    const std::string path = temporary / "wordperfect.doc";
    std::filesystem::copy_file(kDocs + "testWordPerfect_42.doc", path);
    // The returned path is left unused: what counts is that a converter accepted the file and that
    // no .rtf remains. The copied .doc in the same folder does not disturb that count.
    Import(path);
    EXPECT_EQ(Log().find("No converter"), std::string::npos) << Log();
    EXPECT_TRUE(RtfFilesInTemporary().empty());
}

TEST_F(WordImport, Word6And97And2003DocumentsBecomeBooksWithTheirWords) {
    shared->host.options.SetChildInt(39, 1);
    for (const char* name : {"testWORD6", "testWORD", "test"}) {
        SCOPED_TRACE(name);
        const std::string source = kDocs + name + ".doc";
        const std::string book = Import(source);
        ASSERT_FALSE(book.empty()) << Log();
        OpenedBook opened(book);
        ASSERT_TRUE(opened.Opened());
        // The words are written in lower case with a line break on both sides, as in
        // "\none\ntwo\n". Searching for a word together with its breaks finds whole words only, so
        // "art" is not found in "part".
        std::u16string text = u"\n";
        for (const std::u16string& run : LetterRuns(opened.PlainText()))
            text += QString::fromStdU16String(run).toLower().toStdU16String() + u'\n';
        for (const std::u16string& word : Lines(Utf8File(kDocs + name + ".words"))) {
            // Lines returns an empty last piece when the list ends in a line break; it is no word.
            if (word.empty()) continue;
            EXPECT_NE(text.find(u'\n' + word + u'\n'), std::u16string::npos) << platform::ToNativePath(word);
        }
        // The entry must equal the .doc file itself and not the RTF made from it on the way.
        EXPECT_EQ(opened.Entry(u"Original"), testsupport::ReadAll(source)) << "the book keeps the document";
    }
    EXPECT_TRUE(RtfFilesInTemporary().empty());
    EXPECT_EQ(Log(), "");
}

}  // namespace

// A book whose import makes the heap grow past the ceiling (here a small one) is not filed: its
// one line names the ceiling and the book, the engine is left empty, and the next book imports.
TEST_F(FormatImport, ABookPastTheHeapCeilingIsRefusedInWordsAndTheNextImports) {
    // The paragraphs are repeated until the page reaches 2 MiB. That is below the ceiling of 4 MiB
    // set further down, so it is what the import builds from the page that goes past it, not the
    // size of the file.
    std::string page = "<html><body>";
    while (page.size() < (size_t(2) << 20)) page += "<p>Ein Absatz mit einigen Worten, die nichts sagen.</p>\n";
    const std::string large = temporary / "large.html";
    testsupport::WriteAll(large, page + "</body></html>");
    const std::string small = temporary / "small.html";
    testsupport::WriteAll(small, "<html><body><p>Kurz.</p></body></html>");
    window.engine.budget.SetCeiling(int64_t(4) << 20);
    EXPECT_EQ(Import(large), "");
    // The text is saved before the second import, which writes to the same log. The comparison
    // below then concerns the refused book alone.
    const std::string refused = Log();
    // The ceiling still holds here, so the small book shows that memory counted for the refused
    // one is no longer charged.
    EXPECT_NE(Import(small), "") << Log();
    window.engine.budget.SetCeiling(0);
    EXPECT_EQ(refused, "ERROR: The book needs more than 4 MB of memory to import, not imported - " + large);
    EXPECT_TRUE(window.errors);
    EXPECT_EQ(window.engine.firstItem, nullptr);
    EXPECT_EQ(window.engine.budget.Ceiling(), 0) << "no book in hand, no ceiling";
}
