// The e-book text format's header and bookmark blocks, the code pages, and the two writers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/codepage_list.h"
#include "common/records/shared_lists.h"
#include "export/books/book_export.h"
#include "export_book_fixture.h"
#include "markup/reference_tables.h"
#include "platform/codepage.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

using exportfixture::MemoryBook;
using testsupport::Quote;
using testsupport::TempDir;

namespace {


std::string ReadFile(const std::string& path) {
    const testsupport::Bytes b = testsupport::ReadAll(path);
    return std::string(b.begin(), b.end());
}

// The bytes after the header block (after its finish marker and the empty line).
std::string Body(const std::string& file, int32_t codePage) {
    // The marker is encoded like the file itself: for -1 the search runs over UTF-16 bytes. It is
    // the tail of the finish line plus the empty line, so what follows it is the first byte of the
    // book's text.
    const std::string marker = BookExport::EncodeText(codePage, u"HEADER#FINISH###_\r\n\r\n");
    const size_t at = file.find(marker);
    return at == std::string::npos ? std::string("(no header)") : file.substr(at + marker.size());
}

// The index of a code page in the list; -1 when it is not there.
int32_t IndexOf(const QivCodepage& list, int32_t codePage) {
    int32_t i = 0;
    for (const QivCodepageObject* e = list.first; e; e = e->next, ++i)
        if (e->codePage == codePage) return i;
    return -1;
}

// Declaration order counts here: e is built from settings, so settings has to come first. The
// bookmark test changes settings after e exists and expects e to follow, so e must go on reading
// this same object.
struct Exporter {
    ExportSettings settings;
    BookExport e{settings};
    QivCodepage list;
    MemoryBook book;

    Exporter() { BuildCodepageList(list, kNoStoredCodePage); }
    // Loads the book and selects the code page (added to the list when it is not in it).
    BookExport& With(int32_t codePage) {
        // The result is dropped, so the IndexOf call below finds the new entry only because the
        // constructor gets the list and links itself in.
        if (IndexOf(list, codePage) < 0) new QivCodepageObject(&list, codePage, 4, u"extra");
        e.CodePages = &list;
        e.CodePageIndex = IndexOf(list, codePage);
        // The paragraphs are handed over at this point, so a test adds them to the book before it
        // calls With.
        book.Load(e);
        return e;
    }
};

TEST(ExportHeader, NamesTheBookAndTheCodePage) {
    TempDir dir;
    Exporter x;
    x.book.Paragraph(u"Text");
    BookExport& e = x.With(1251);
    e.Authors = u"Иванов Иван\r\nPetrov Petr";
    e.Title = u"Книга";
    // The writers return true on failure, hence ASSERT_FALSE for a good write.
    ASSERT_FALSE(e.WriteTextFileFailed(false, true, testsupport::WidePath(dir / "a.txt")));
    const std::string cp1251 = ReadFile(dir / "a.txt");
    // Both authors on the one line that the import reads.
    EXPECT_EQ(cp1251, BookExport::EncodeText(1251, u"_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#START###_\r\n"
                                                   u"AUTHOR: Иванов Иван; Petrov Petr\r\nTITLE: Книга\r\nCODEPAGE: 1251\r\n"
                                                   u"_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#FINISH###_\r\n\r\nText\r\n"));
    e.Authors = u"One Author";
    // With the first argument true the file is UTF-16 although 1251 is selected, and the header
    // then names -1, the page really used.
    ASSERT_FALSE(e.WriteTextFileFailed(true, true, testsupport::WidePath(dir / "u.txt")));
    const std::string unicode = ReadFile(dir / "u.txt");
    ASSERT_GE(unicode.size(), 2u);
    EXPECT_EQ(unicode.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(unicode.find(BookExport::EncodeText(-1, u"\r\nAUTHOR: One Author\r\n")), std::string::npos);
    EXPECT_NE(unicode.find(BookExport::EncodeText(-1, u"\r\nCODEPAGE: -1\r\n")), std::string::npos);
}

TEST(ExportHeader, BookmarkBlocksGivePercentages) {
    Exporter x;
    x.book.Paragraph(std::u16string(998, u'x'));  // 1000 bytes of atoms and more
    BookExport& e = x.With(1251);
    // Set by hand after the load to give round figures: 125 * 100 / 1000 is 12.5, printed with
    // four decimals. With a size of 3 and position 1 the same sum gives 33.3333.
    e.TextSize = 1000;
    e.Bookmarks.AddFoundDuplicate(125, u"line one\r\nline two");
    EXPECT_EQ(e.BuildBookmarkBlock(*e.Bookmarks.first),
              u"\r\n_###BOOKMARK#START###_    12.5000%\r\nline one\r\nline two\r\n_###BOOKMARK#FINISH###_\r\n\r\n");
    e.TextSize = 3;
    e.Bookmarks.first->Position = 1;
    EXPECT_NE(e.BuildBookmarkBlock(*e.Bookmarks.first).find(u"    33.3333%\r\n"), std::u16string::npos);
    // An empty text has its bookmarks at 0.
    e.TextSize = 0;
    EXPECT_NE(e.BuildBookmarkBlock(*e.Bookmarks.first).find(u"    0.0000%\r\n"), std::u16string::npos);
}

TEST(ExportBookmarks, ByModeInTheFile) {
    TempDir dir;
    Exporter x;
    x.book.Paragraph(u"first").Paragraph(u"last");
    BookExport& e = x.With(1251);
    e.Bookmarks.AddFoundDuplicate(0, u"Start");
    e.Bookmarks.AddFoundDuplicate(int64_t(x.book.Size()) + 10, u"Beyond");
    // The expected blocks come from BuildBookmarkBlock itself, so this test is about where the
    // blocks stand; their wording is pinned down by the percentages test above.
    const struct {
        int32_t mode;
        std::u16string body;
    } cases[] = {
        {0, u"first\r\nlast\r\n"},
        {1, e.BuildBookmarkBlock(*e.Bookmarks.first) + e.BuildBookmarkBlock(*e.Bookmarks.last)},
        {2, u"first\r\nlast\r\n" + e.BuildBookmarkBlock(*e.Bookmarks.first) + e.BuildBookmarkBlock(*e.Bookmarks.last)},
        // A bookmark past the last line's end follows the last paragraph.
        {3, e.BuildBookmarkBlock(*e.Bookmarks.first) + u"first\r\nlast\r\n" + e.BuildBookmarkBlock(*e.Bookmarks.last)},
    };
    for (const auto& c : cases) {
        x.settings.BookmarkMode = c.mode;
        const std::string path = dir / ("m" + std::to_string(c.mode) + ".txt");
        ASSERT_FALSE(e.WriteTextFileFailed(false, true, testsupport::WidePath(path)));
        EXPECT_EQ(Body(ReadFile(path), 1251), BookExport::EncodeText(1251, c.body)) << "mode " << c.mode;
    }
}

// The body in each single-byte page of the list is what iconv makes of the UTF-16 export.
TEST(ExportCodePages, SingleBytePagesAgreeWithIconv) {
    const struct {
        int32_t codePage;
        const char* iconvName;
        char16_t notInIconv;  // glibc's MAC-CYRILLIC still has the currency sign where Windows has the euro
    } pages[] = {{866, "CP866", 0},
                 {1251, "CP1251", 0},
                 {10007, "MAC-CYRILLIC", u'\u20AC'},
                 {20866, "KOI8-R", 0},
                 {28595, "ISO-8859-5", 0}};
    for (const auto& page : pages) {
        TempDir dir;
        Exporter x;
        ASSERT_GE(IndexOf(x.list, page.codePage), 0) << page.codePage;
        std::u16string chars;
        // The characters are collected by decoding the page byte by byte, so the paragraph holds
        // what the page can encode. Starting at 0x21 leaves out the control bytes and the space.
        for (int b = 0x21; b < 0x100; ++b) {
            const char byte = char(b);
            char16_t c = 0;
            if (platform::MultiByteToWideChar(unsigned(page.codePage), &byte, 1, &c, 1) != 1) continue;
            // In ISO-8859-5, for example, the bytes 0x80 to 0x9F decode to the control characters
            // U+0080 to U+009F and are skipped, while 0xA1 decodes to U+0401 and stays.
            if (c == 0xFFFD || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) continue;  // no letter here
            if (c != page.notInIconv) chars += c;
        }
        x.book.Paragraph(chars);
        BookExport& e = x.With(page.codePage);
        ASSERT_FALSE(e.WriteTextFileFailed(false, true, testsupport::WidePath(dir / "page.txt")));
        ASSERT_FALSE(e.WriteTextFileFailed(true, true, testsupport::WidePath(dir / "utf16.txt")));
        const std::string utf16 = ReadFile(dir / "utf16.txt");
        // Body also cuts off the byte-order mark, which stands before the header, so iconv gets
        // bare little-endian units. The header has to go from both files because its CODEPAGE line
        // differs between them.
        testsupport::WriteAll(dir / "body16", Body(utf16, -1));
        const testsupport::Bytes converted =
            testsupport::Capture(std::string("iconv -f UTF-16LE -t ") + page.iconvName + " " + Quote(dir / "body16"));
        EXPECT_EQ(Body(ReadFile(dir / "page.txt"), page.codePage), std::string(converted.begin(), converted.end()))
            << page.iconvName;
        // A character the page cannot hold is its default character.
        EXPECT_EQ(BookExport::EncodeText(page.codePage, u"\u4E00"), "?") << page.iconvName;
    }
}

// Supplementary characters are one 4-byte sequence; a lone surrogate is U+FFFD; the UTF-32
// entries write UTF-32 with their byte-order mark. Python decodes each strictly.
TEST(ExportCodePages, UnicodeFormsDecodeStrictly) {
    // The literal is split after the lone surrogate because a hex escape takes in the hex digits
    // that follow it, and C is one.
    const std::u16string line = u"A\U0001F600B\xD800" u"C";
    const struct {
        int32_t codePage;
        const char* python;
        const char* mark;
    } forms[] = {{-3, "utf-8", ""}, {-4, "utf-32", "\xFF\xFE\x00\x00"}, {-5, "utf-32", "\x00\x00\xFE\xFF"}};
    for (const auto& form : forms) {
        TempDir dir;
        Exporter x;
        x.book.Paragraph(line);
        BookExport& e = x.With(form.codePage);
        ASSERT_FALSE(e.WriteTextFileFailed(false, true, testsupport::WidePath(dir / "u.txt")));
        const std::string file = ReadFile(dir / "u.txt");
        const size_t markLength = form.codePage == -3 ? 0 : 4;
        // The UTF-32 marks hold zero bytes, so the string is built with its length; built from the
        // pointer alone, the mark of -5 would come out empty.
        EXPECT_EQ(file.substr(0, markLength), std::string(form.mark, markLength)) << form.codePage;
        // The utf-32 codec takes the byte order from the mark and removes it, so one name serves
        // both -4 and -5. Malformed input ends the strict decode with an error before anything is
        // written, so the searches below fail. Re-encoding as UTF-8 lets the three forms share
        // their expected bytes.
        const std::string decoded = testsupport::CaptureText(
            std::string("python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read().decode('") +
            form.python + "', 'strict').encode('utf-8'))\" " + Quote(dir / "u.txt"));
        const std::string& text = decoded;
        EXPECT_NE(text.find("\r\nCODEPAGE: " + std::to_string(form.codePage) + "\r\n"), std::string::npos);
        // F0 9F 98 80 is U+1F600, joined from its surrogate pair, and EF BF BD is U+FFFD in place
        // of the lone D800.
        EXPECT_NE(text.find("A\xF0\x9F\x98\x80" "B\xEF\xBF\xBD" "C\r\n"), std::string::npos) << form.codePage;
    }
}

TEST(ExportHtml, EscapesAndParses) {
    TempDir dir;
    Exporter x;
    x.book.Paragraph(u"a < b & c").Paragraph(u"Привет, «quoted» \"q\"");
    BookExport& e = x.With(1251);
    e.Title = u"Книга";
    e.Authors = u"Автор";
    ASSERT_FALSE(e.WriteHtmlFileFailed(u"Автор - Книга & <b>", testsupport::WidePath(dir / "b.htm")));
    ASSERT_FALSE(e.WriteTextFileFailed(false, true, testsupport::WidePath(dir / "b.txt")));
    const std::string html = ReadFile(dir / "b.htm");
    EXPECT_NE(html.find("a &lt; b &amp; c"), std::string::npos);
    EXPECT_NE(html.find("&laquo;quoted&raquo; &quot;q&quot;"), std::string::npos);
    EXPECT_NE(html.find("<title>" + BookExport::EncodeText(1251, u"Автор - Книга &amp; &lt;b&gt;") + "</title>"),
              std::string::npos);
    EXPECT_NE(html.find("content=\"text/html; charset=windows-1251\">"), std::string::npos);
    EXPECT_EQ(testsupport::Run("xmllint --html --noout " + Quote(dir / "b.htm") + " 2>" + Quote(dir / "lint")), 0);
    // The HTML parser recovers from many errors and can still exit with 0, so its messages have to
    // be empty as well.
    EXPECT_EQ(ReadFile(dir / "lint"), "");
    // The pre element, unescaped, is the text export.
    EXPECT_EQ(testsupport::Run("python3 -c \"import html, sys; h = open(sys.argv[1], encoding='cp1251', newline='').read(); "
                               "t = open(sys.argv[2], encoding='cp1251', newline='').read(); "
                               "pre = h[h.index('<pre>') + 5:h.index('</pre>')]; sys.exit(0 if html.unescape(pre) == t else 1)\" " +
                               Quote(dir / "b.htm") + " " + Quote(dir / "b.txt")),
              0);
}

TEST(ExportHtml, CharsetRowsAndTitles) {
    const struct {
        int32_t codePage;
        const char* name;
    } rows[] = {{708, "ASMO-708"},      {1143, "x-ebcdic-finlandsweden-euro"}, {20284, "X-EBCDIC-Spain"},
                {50222, "iso-2022-jp"}, {1252, "Windows-1252"},               {1201, "unicodeFFFE"},
                {-1, "unicode"},        {-2, "unicodeFFFE"},                  {-3, "UTF-8"},
                {0, nullptr},           {1, nullptr},                         {2, nullptr},
                {-4, nullptr},          {-5, nullptr},                        {-65536, nullptr}};
    for (const auto& row : rows) {
        const char* name = HtmlCharsetName(row.codePage);
        // Null stands for no name and cannot be made into a std::string, so both sides turn it
        // into the same text first.
        EXPECT_EQ(name ? std::string(name) : "(none)", row.name ? std::string(row.name) : "(none)") << row.codePage;
    }
    // An empty part takes the " - " away with it; when there are authors, the short form in the
    // second argument is what appears.
    EXPECT_EQ(HtmlPageTitle(u"", u"", u"Title"), u"Title");
    EXPECT_EQ(HtmlPageTitle(u"Ivanov Ivan", u"I. Ivanov", u"Title"), u"I. Ivanov - Title");
    EXPECT_EQ(HtmlPageTitle(u"Ivanov Ivan", u"I. Ivanov", u""), u"I. Ivanov");

    TempDir dir;
    Exporter x;
    x.book.Paragraph(u"x");
    x.e.CodePages = nullptr;  // no selection: the system's ANSI page, 0
    x.book.Load(x.e);
    ASSERT_FALSE(x.e.WriteHtmlFileFailed(u"T", testsupport::WidePath(dir / "0.htm")));
    EXPECT_NE(ReadFile(dir / "0.htm").find("content=\"text/html;\">"), std::string::npos);
}

// A failed write leaves no file behind, and never takes the place of an existing one.
TEST(ExportFiles, AFailedWriteLeavesNothing) {
    TempDir dir;
    Exporter x;
    for (int i = 0; i < 2000; ++i) x.book.Paragraph(u"Some words of a paragraph that fill the file up.");
    BookExport& e = x.With(1251);
    const std::string target = dir / "cut.txt";
    // The size limit is set in a child because it binds the whole process, and an ordinary process
    // cannot raise a hard limit again.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default this signal ends the process at the limit; ignored, the write returns an
        // error that the exporter can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips destructors and exit handlers, so the child does not remove the TempDir
        // under the parent. The code is 1 when the write was reported as failed, which is what the
        // parent expects.
        _exit(e.WriteTextFileFailed(false, true, testsupport::WidePath(target)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the cut write was reported as done";
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "a partial file stayed";

    // The size limit held in the child alone, so here it is the existing file that makes the write
    // fail.
    testsupport::WriteAll(target, std::string("keep"));
    EXPECT_TRUE(e.WriteTextFileFailed(false, true, testsupport::WidePath(target)));
    EXPECT_EQ(ReadFile(target), "keep");
    // One entry means that a refused write leaves no temporary file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
