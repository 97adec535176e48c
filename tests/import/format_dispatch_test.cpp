/*
 * Checks the steps that decide how a file to import is handled and where its book is stored. A
 * path is sorted by its extension alone, a .doc file by its leading bytes, and a book's file name
 * by what already stands in the target folder. The copying tests build on that naming rule: the
 * copy takes the free name, and its path is then handed to the filing callback. Filing supplies
 * that callback and the error log and records what reaches them, so the tests can check both the
 * calls and their absence. Tests that touch the disk work in temporary folders of their own.
 */
#include "import/format_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/new_book_writer.h"
#include "imported_books.h"
#include "platform/native_path.h"

namespace {

using importtest::Filing;

// What follows the last dot of the file name decides, whatever its case: "book.fb2.zip" is an
// archive, not markup. A dot in a folder name does not count, so "/b.d/README" has no extension.
// No extension, an empty one or an unknown one falls back to plain text, and a trailing space
// makes "html " unknown.
TEST(ImportKindOfPath, ByTheUpperCasedExtension) {
    struct Case {
        const char16_t* path;
        ImportKind kind;
    };
    const Case cases[] = {
        {u"/b/book.Html", ImportKind::Markup},      {u"/b/book.FB2", ImportKind::Markup},
        {u"/b/page.php", ImportKind::Markup},       {u"/b/x.fb1", ImportKind::Markup},
        {u"/b/x.xhtml", ImportKind::Markup},        {u"/b/book.txt", ImportKind::PlainText},
        {u"/b/README", ImportKind::PlainText},      {u"/b/book.xyz", ImportKind::PlainText},
        {u"/b.d/README", ImportKind::PlainText},    {u"/b/book.fb2.zip", ImportKind::Archive},
        {u"/b/x.ha", ImportKind::Archive},          {u"/b/x.IBK", ImportKind::BookFile},
        {u"/b/x.doc", ImportKind::DocFile},         {u"/b/x.docx", ImportKind::WordDocument},
        {u"/b/x.rtf", ImportKind::Rtf},             {u"/b/x.pdb", ImportKind::Palm},
        {u"/b/x.PRC", ImportKind::Palm},            {u"/b/x.tcr", ImportKind::Tcr},
        {u"/b/x.lit", ImportKind::Lit},             {u"/b/x.chm", ImportKind::Chm},
        {u"/b/x.epub", ImportKind::Epub},           {u"C:\\b\\x.htm", ImportKind::Markup},
        {u"/b/x.html ", ImportKind::PlainText},     {u"/b/x.", ImportKind::PlainText},
    };
    for (const Case& c : cases) EXPECT_EQ(ImportKindOfPath(c.path), c.kind) << platform::ToNativePath(c.path);
}

TEST(ClassifyDocFile, ByTheFirstBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    };
    // These two strings straddle the limit of the bytes examined: here the zero has index 1024,
    // just past the first 1024 bytes, while in zeroAtEnd it has index 1023, the last one that
    // counts.
    std::string lateZero(1024, 'a');
    lateZero += '\0';
    std::string zeroAtEnd(1023, 'a');
    zeroAtEnd += '\0';
    // A zero byte outranks the RTF signature, and the signature needs something after "{\rtf1" to
    // count. The strings holding zero bytes are built with an explicit length, since a plain
    // literal would end at the first zero.
    const std::vector<Case> cases = {
        {"plain text", "Just a text.\r\n", kDocPlainText},
        {"rtf", "{\\rtf1\\ansi x}", kDocRtf},
        {"rtf header only", "{\\rtf1", kDocPlainText},
        {"rtf0", "{\\rtf0 x}", kDocPlainText},
        {"binary", std::string("\xD0\xCF\x11\xE0\0\0", 6), kDocBinary},
        {"rtf with a zero byte", std::string("{\\rtf1 \0", 8), kDocBinary},
        {"zero at byte 1023", zeroAtEnd, kDocBinary},
        {"zero after 1024 bytes", lateZero, kDocPlainText},
        {"empty", "", kDocPlainText},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteAll(dir / "x.doc", c.bytes);
        EXPECT_EQ(ClassifyDocFile(testsupport::WidePath(dir / "x.doc")), c.result);
    }
    // A path that cannot be read as a file gets the same answer as an empty file, so callers see
    // no separate error result.
    EXPECT_EQ(ClassifyDocFile(testsupport::WidePath(dir / "missing.doc")), kDocPlainText);
    EXPECT_EQ(ClassifyDocFile(testsupport::WidePath(dir.Path().string())), kDocPlainText) << "a folder";
}

TEST(FreeNumberedFileName, TemporaryRtfNames) {
    testsupport::TempDir dir;
    const QivWideString folder = testsupport::WidePath(dir.Path().string());
    testsupport::WriteAll(dir / "report.rtf", "x");
    testsupport::WriteAll(dir / "report -  01.rtf", "x");
    EXPECT_EQ(FreeNumberedFileName(folder, u"report", u".rtf").ToWideString(), u"report -  02.rtf");
}

// The first free number whatever stands in the folder: long runs of one name, gaps, and names
// that only look numbered.
TEST(FreeNumberedFileName, TheFirstFreeNumberAmongManyTakenNames) {
    // Pads to two digits, after a dash and two spaces: 5 gives "book -  05.ibk", 10 gives "book -
    // 10.ibk".
    const auto numbered = [](int n) {
        return "book -  " + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".ibk";
    };
    const auto run = [&](int from, int to) {
        std::vector<std::string> names;
        for (int n = from; n <= to; ++n) names.push_back(numbered(n));
        return names;
    };
    // Takes the list by value, so it can extend the result of run and hand it back.
    const auto with = [](std::vector<std::string> names, std::initializer_list<const char*> more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        std::string free;
    };
    // The plain name wins whenever it is free, even if numbers are taken; otherwise the lowest
    // free number does. A name blocks a number only if it matches the generated one exactly:
    // "005", a single space, another extension or a capital B all leave 05 free. The eleven-digit
    // number exceeds a 32-bit int and must not disturb the search.
    const Case cases[] = {
        {"nothing taken", {}, "book.ibk"},
        {"only numbers taken", run(1, 5), "book.ibk"},
        {"the name and a run of 500", with(run(1, 500), {"book.ibk"}), numbered(501)},
        {"a run of 40 and a name that only begins like the next", with(run(1, 40), {"book.ibk", "book -  41.ibk.old"}),
         numbered(41)},
        {"a gap low down", with(run(3, 60), {"book.ibk", "book -  01.ibk"}), numbered(2)},
        {"a gap past the probed numbers", with(run(1, 6), {"book.ibk", "book -  08.ibk", "book -  09.ibk"}), numbered(7)},
        {"look-alikes hold no number",
         with(run(1, 4), {"book.ibk", "book -  5.ibk", "book -  005.ibk", "book -  00.ibk", "book - 05.ibk",
                          "book -  05.rtf", "Book -  05.ibk", "book -  x5.ibk"}),
         numbered(5)},
        {"past nine without a zero", with(run(1, 9), {"book.ibk", "book -  010.ibk"}), numbered(10)},
        {"numbers far beyond the count", with(run(1, 7), {"book.ibk", "book -  99999999999.ibk"}), numbered(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, since files left from an earlier one would count as taken.
        testsupport::TempDir dir;
        for (const std::string& name : c.taken) testsupport::WriteAll(dir / name, "x");
        const QivWideString folder = testsupport::WidePath(dir.Path().string());
        EXPECT_EQ(platform::ToNativePath(FreeNumberedFileName(folder, u"book", u".ibk").View()), c.free);
    }
    // A folder of that name is taken as well.
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "book.ibk", "x");
    std::filesystem::create_directory(dir / numbered(1));
    // FreeBookFileName is given no extension; the expected name shows that it uses .ibk.
    EXPECT_EQ(platform::ToNativePath(FreeBookFileName(testsupport::WidePath(dir.Path().string()), u"book").View()),
              numbered(2));
}

TEST(CopyBookFileIn, CopiesUnderAFreeNameAndFilesTheCopy) {
    testsupport::TempDir in, books;
    const testsupport::Bytes bytes = {'Q', 'i', 'v', 1, 2, 3};
    testsupport::WriteAll(in / "Novel.ibk", bytes);
    testsupport::WriteAll(books / "Novel.ibk", "taken");
    Filing filing;
    const QivWideString folder = testsupport::WidePath(books.Path().string());
    // "Novel.ibk" is already taken in the target folder, so the copy must go to number 01 and
    // leave the existing file's content untouched.
    QivLibraryFile* record = CopyBookFileIn(testsupport::WidePath(in / "Novel.ibk"), folder, filing.StoreTable(),
                                            filing.Log());
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(testsupport::ReadAll(books / "Novel -  01.ibk"), bytes);
    EXPECT_EQ(testsupport::ReadText(books / "Novel.ibk"), "taken");
    ASSERT_EQ(filing.calls.size(), 1u);
    // The copy is filed as an existing book, under its new path and with no authors or title
    // passed along.
    EXPECT_TRUE(filing.calls[0].existing);
    EXPECT_FALSE(filing.calls[0].keepAmpersands);
    EXPECT_EQ(platform::ToNativePath(filing.calls[0].path), books / "Novel -  01.ibk");
    EXPECT_TRUE(filing.calls[0].authors.empty() && filing.calls[0].title.empty());
    EXPECT_TRUE(filing.errors.empty());
}

TEST(CopyBookFileIn, AFailedCopyIsLoggedAndNotFiled) {
    testsupport::TempDir books;
    Filing filing;
    // The missing source lies in the target folder itself, which starts empty, so the last check
    // also shows that a failed copy leaves no partial file behind.
    const QivWideString missing = testsupport::WidePath(books / "gone.ibk");
    EXPECT_EQ(CopyBookFileIn(missing, testsupport::WidePath(books.Path().string()), filing.StoreTable(), filing.Log()),
              nullptr);
    EXPECT_TRUE(filing.calls.empty());
    EXPECT_EQ(filing.errors, std::vector<std::string>{std::string(kErrBookNotCopied) + (books / "gone.ibk")});
    EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
}

// Three units give 3 * 2 = 6 and the byte count of 100 is ignored; it is used only when the text
// is empty.
TEST(TextJobSize, TwiceTheUnitsOfTextElseTheBytes) {
    EXPECT_EQ(TextJobSize(QivWideString(u"abc"), 100), 6u);
    EXPECT_EQ(TextJobSize(QivWideString(), 100), 100u);
    EXPECT_EQ(TextJobSize(QivWideString(), 0), 0u);
}

}  // namespace
