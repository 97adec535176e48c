// Book file names from templates: the expansion, field shortening, unique suffixes, the length
// ladder, export names, renaming a library book, and names built from hostile fields, which
// must stay inside their folder and be names the kernel takes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/library_file.h"
#include "platform/native_path.h"
#include "tests/catalogue/catalogue_helpers.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

namespace fs = std::filesystem;
using catalogue::Fields;
using catalogue::kAuthors;
using catalogue::kSeries;
using catalogue::kSources;
using catalogue::kTitle;
using testsupport::TempDir;
using testsupport::WidePath;

// Turns book fields into file names through templates, compares the results with expected texts,
// and then lets the file system confirm them. The tests go from the plain expansion and field
// shortening, through unique suffixes and the choice of a length limit, to renaming real files.
// Templates separate folders with '\', while results use '/'. ExpectSafeName judges a relative
// name by its text, and ExpectKernelCreates takes the full path and really creates the file, so
// files made earlier in a test also take part in the uniqueness checks. Tests that touch the disk
// work in a temporary folder.
constexpr uint32_t kLanguage = 36;
const std::u16string kEmoji = u"\U0001F600";  // one character, two UTF-16 units
const std::u16string kZhe = u"\u0416";        // Cyrillic capital Zhe: two bytes in UTF-8

// A catalogue with an own-library collection; books are made from record fields.
struct Catalogue {
    QivLibrary library;
    // Holds the library's address, so library must be declared first. Its folder is not set here;
    // BooksFolder does that for the tests that need one.
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};

    QivLibraryFile& Book(const Fields& fields, const std::string& path = "") {
        return *catalogue::NewBook(library, &own, fields, WidePath(path).CStr());
    }
};

// Gives "Ann Lee - Tales" with the usual pattern; these fields have no series, so a closing " -
// %F" leaves nothing behind.
const Fields kAnnLeeTales = {{kAuthors, u"Ann Lee"}, {kTitle, u"Tales"}};

// Counts repeats, not UTF-16 units: 150 times kEmoji is 300 units.
std::u16string Repeat(const std::u16string& unit, int count) {
    std::u16string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

std::string Native(const QivWideString& path) { return platform::ToNativePath(path.View()); }

// The content does not matter, only that the name is taken.
void Touch(const std::string& native) { testsupport::WriteAll(native, std::string("x")); }

// ---- expansion ----------------------------------------------------------------------------------

struct ExpandRow {
    const char16_t* pattern;
    Fields fields;
    const char16_t* expected;
    // These two stand in the opposite order to ExpandTemplate's last parameters, which take blanks
    // first.
    bool transliterate = false;
    bool blanks = false;
};

// An empty field leaves its separators at the end, and those are trimmed: "Ann Lee - Tales - "
// becomes "Ann Lee - Tales". The star form avoids them by adding its quoted part only when the
// field is present. If the pattern yields no field at all, as with literal text or lower-case
// letters, the source file's name without its extension is used, and "Book" when there is none. An
// empty folder level becomes "-". With transliteration the separator between levels turns into
// '_', so no sub-folder results.
TEST(ExpandTemplate, Rows) {
    const ExpandRow rows[] = {
        // The rows of the template language.
        {u"%A - %T - %F", kAnnLeeTales, u"Ann Lee - Tales"},
        {u"%A", {{kAuthors, u"Ann Lee\r\nBob Roe"}}, u"Ann Lee;Bob Roe"},
        {u"%A - %T*F\" - %F\"", {{kAuthors, u"Ann Lee"}, {kTitle, u"Tales"}, {kSeries, u"Saga\\2"}},
         u"Ann Lee - Tales - Saga-2"},
        {u"%A - %T*F\" - %F\"", kAnnLeeTales, u"Ann Lee - Tales"},
        {u"%A\\%A - %T - %F", kAnnLeeTales, u"Ann Lee/Ann Lee - Tales"},
        {u"%a - %t", {{kSources, u"C:\\in\\novel.txt"}}, u"novel"},
        {u"literal text only", {{kSources, u"C:\\in\\novel.txt"}}, u"novel"},
        {u"%O", {{kSources, u"C:\\in\\pack.zip | inner\\novel.fb2"}}, u"inner-novel.fb2"},
        {u"%T", {{kTitle, u"Why? Because: yes/no"}}, u"Why Because yesno"},
        {u"\\%A", kAnnLeeTales, u"-/Ann Lee"},
        {u"%A\\", kAnnLeeTales, u"Ann Lee/-"},
        {u"%A\\%T", kAnnLeeTales, u"Ann Lee_Tales", true},
        {u"%T", {}, u"Book"},
        // The star form: nested forms are skipped whole; any other letter is never present.
        {u"%T*F\" (*N\"#%N\")\"", {{kTitle, u"Tales"}, {kSeries, u"Saga\\2"}}, u"Tales (#2)"},
        {u"%T*F\" (*N\"#%N\")\"!", {{kTitle, u"Tales"}}, u"Tales!"},
        {u"%T*X\"never\"*T", {{kTitle, u"Tales"}}, u"Tales"},
        {u"%T*", {{kTitle, u"Tales"}}, u"Tales"},
        {u"%T%", {{kTitle, u"Tales"}}, u"Tales"},
        {u"%S|%N|%L", {{kSeries, u"Saga\\Part\\3"}, {kLanguage, u"en"}}, u"Saga-Part3en"},
        {u"<%T>  ", {{kTitle, u"Tales"}}, u"Tales"},
        {u"%A - %T", kAnnLeeTales, u"Ann_Lee_-_Tales", false, true},
        {u"%A\\%T", {{kAuthors, kZhe + u"uk"}, {kTitle, u"Tales"}}, u"Zhuk_Tales", true},
        // The star form never counts as a field: only the source name is left.
        {u"*T\"x\"", {{kTitle, u"Tales"}, {kSources, u"/books/in/novel.txt"}}, u"novel"},
    };
    for (const ExpandRow& row : rows) {
        Catalogue cat;
        QivLibraryFile& book = cat.Book(row.fields);
        EXPECT_EQ(book.ExpandTemplate(QivWideString(row.pattern), 128, row.blanks, row.transliterate),
                  QivWideString(row.expected))
            << testing::PrintToString(QivWideString(row.pattern));
    }
}

// A value is cut once its length reaches the limit, not only beyond it: at limit 128, 127 units
// stay whole while 128 become 125 and three periods. The periods appear from limit 12 on; below
// that the value is simply cut. With 8 letters, a pair and "bc" at limit 12, keeping 9 units would
// split the pair, so 8 are kept. With 7 letters before the pair, the 9 units end just behind it
// and it stays.
TEST(ShortenField, Rows) {
    struct Row {
        int32_t limit;
        std::u16string value;
        std::u16string expected;
    };
    const std::u16string a200 = Repeat(u"a", 200);
    const std::u16string a128 = Repeat(u"a", 128);
    const std::u16string a127 = Repeat(u"a", 127);
    const Row rows[] = {
        {128, a200, Repeat(u"a", 125) + u"..."},
        {8, a200, Repeat(u"a", 8)},
        {128, a128, Repeat(u"a", 125) + u"..."},
        {128, a127, a127},
        {12, Repeat(u"a", 12), Repeat(u"a", 9) + u"..."},
        {11, Repeat(u"a", 11), Repeat(u"a", 11)},
        {0, u"abc", u""},
        {-5, u"abc", u""},
        {4, u"", u""},
        // A cut never splits a surrogate pair: the pair goes whole.
        {8, Repeat(u"a", 7) + kEmoji, Repeat(u"a", 7)},
        {12, Repeat(u"a", 8) + kEmoji + u"bc", Repeat(u"a", 8) + u"..."},
        {12, Repeat(u"a", 7) + kEmoji + u"bcd", Repeat(u"a", 7) + kEmoji + u"..."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QivLibraryFile::ShortenField(row.limit, QivWideString(row.value)), QivWideString(row.expected))
            << "limit " << row.limit << " value " << testing::PrintToString(QivWideString(row.value));
}

// ---- what a name built from hostile fields may be -------------------------------------------------

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

bool HasLoneSurrogate(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsSurrogate(text[i])) continue;
        // A pair is a high half directly followed by a low one; a low half met first, or a high
        // half at the end of the text, is alone.
        const bool pair = text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (!pair) return true;
        // Steps over the low half, which would otherwise be looked at by itself and reported as
        // alone.
        ++i;
    }
    return false;
}

// Checks a relative name ("/" between folders): no empty, "." or ".." segment, none over 255
// bytes in UTF-8 or holding a control character or '\', no lone surrogate.
void ExpectSafeName(std::u16string_view name, const std::string& context) {
    SCOPED_TRACE(context);
    EXPECT_FALSE(HasLoneSurrogate(name)) << testing::PrintToString(QivWideString(name));
    size_t start = 0;
    for (;;) {
        // When no '/' is left, find gives npos and min turns it into the end of the text. An empty
        // name or one ending in '/' therefore yields an empty segment, which fails below.
        const size_t end = std::min(name.find(u'/', start), name.size());
        const std::u16string_view segment = name.substr(start, end - start);
        // The limit of 255 is in bytes, so the segment is measured after conversion: 200 Cyrillic
        // letters are 200 units but 400 bytes.
        const std::string bytes = platform::ToNativePath(segment);
        EXPECT_FALSE(segment.empty() || segment == u"." || segment == u"..")
            << testing::PrintToString(QivWideString(name));
        EXPECT_LE(bytes.size(), 255u) << testing::PrintToString(QivWideString(name));
        // A '/' needs no test, since the segments were split at it.
        for (char16_t u : segment) EXPECT_TRUE(u >= 0x20 && u != 0x7F && u != u'\\') << int(u);
        if (end == name.size()) return;
        start = end + 1;
    }
}

// Makes the path's folders and the file itself without replacing anything, and checks that it
// lies inside root.
void ExpectKernelCreates(const std::string& root, const QivWideString& path) {
    const std::string native = Native(path);
    SCOPED_TRACE(native);
    // The slash belongs to the comparison, otherwise a neighbour such as root + "2" would pass as
    // inside. The assertion leaves this function before any folder is made outside root; the
    // calling test goes on.
    ASSERT_EQ(native.compare(0, root.size() + 1, root + "/"), 0);
    std::error_code ec;
    // Folders that exist already are no error, so several names may share a sub-folder.
    fs::create_directories(fs::path(native).parent_path(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // O_EXCL makes the call fail if anything has the name, even a link leading nowhere, so this
    // also proves that the name was free.
    const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << strerror(errno);
    close(fd);
    // Resolves ".." and links, which the text comparison above cannot see through. root must
    // itself be given in resolved form for the prefix to match.
    const std::string real = fs::canonical(native).string();
    EXPECT_EQ(real.compare(0, root.size() + 1, root + "/"), 0) << real;
}

TEST(ExpandTemplate, HostileFieldsStayOneNameEach) {
    struct Row {
        const char16_t* pattern;
        Fields fields;
        std::u16string expected;
    };
    // A '\' inside a field becomes "-" while '/' and control characters are dropped, so a field
    // cannot start a new folder level; a line break turns into ";". A level with only periods left
    // becomes "-". Some literals are split in two because a hexadecimal escape takes in every hex
    // digit that follows: "\x7F" directly before "b" would be read as one longer number.
    const Row rows[] = {
        {u"%T", {{kTitle, u".."}}, u"-"},
        {u"%T", {{kTitle, u"."}}, u"-"},
        {u"%T", {{kTitle, u"../.."}}, u"-"},
        {u"%T\\%A", {{kTitle, u"..\\"}, {kAuthors, u"..\\.."}}, u"-/..-.."},
        {u"%T", {{kTitle, u"a\\..\\b"}}, u"a-..-b"},
        {u"%T", {{kTitle, u"a\x01\x1F\x7F" u"b\tc\r\nd"}}, u"abc;d"},
        {u"..\\%T\\.", {{kTitle, u"x"}}, u"-/x/-"},
        {u"%T", {{kTitle, u"\xD800" u"a\xDC00"}}, u"a"},
        // The source name is cleaned as %O is: its separators cannot climb.
        {u"%T", {{kSources, u"pack.zip | ..\\..\\x.fb2"}}, u"..-..-x"},
        {u"%T", {{kSources, u"pack.zip | ../../x.fb2"}}, u"..-..-x"},
        {u"%O", {{kSources, u"pack.zip | ..\\..\\x.fb2"}}, u"..-..-x.fb2"},
        {u"%O", {{kSources, u"pack.zip | ../../x.fb2"}}, u"..-..-x.fb2"},
        {u"%T", {{kSources, u"pack.zip | .."}}, u"-"},
        {u"%T", {{kSources, u"pack.zip | ..."}}, u"-"},
        {u"%T", {{kSources, u"/in/\x01\x02.txt"}}, u"Book"},
    };
    for (const Row& row : rows) {
        Catalogue cat;
        QivLibraryFile& book = cat.Book(row.fields);
        const QivWideString name = book.ExpandTemplate(QivWideString(row.pattern), 128, false, false);
        EXPECT_EQ(name, QivWideString(row.expected)) << testing::PrintToString(QivWideString(row.pattern));
        // Checks the general rules as well, so a wrong expected text in a row would show up here.
        ExpectSafeName(name.View(), "");
        // Transliteration may not bring "." or ".." back.
        ExpectSafeName(book.ExpandTemplate(QivWideString(row.pattern), 128, true, true).View(), "transliterated");
    }
}

TEST(ExpandTemplate, LongFieldsFitTheNameLimitInBytes) {
    TempDir dir;
    Catalogue cat;
    // 300 Cyrillic units take 600 bytes; at the longest field limit two of them take 760.
    QivLibraryFile& book = cat.Book({{kAuthors, Repeat(kZhe, 300)}, {kTitle, Repeat(kEmoji, 150)}});
    // Both fields in one segment, each field in a segment of its own, and one field alone: the
    // byte limit has to hold for each level, not for the whole path.
    for (const char16_t* pattern : {u"%A - %T", u"%T\\%A", u"%A"}) {
        const QivWideString path = book.MakeFileName(WidePath(dir.Path().string()), u".ibk", false, false, 300,
                                                     QivWideString(pattern));
        // Drops the folder and its slash. The folder's length is taken in bytes but applied to
        // UTF-16 units, so the temporary path must be plain ASCII.
        const std::u16string relative(path.View().substr(dir.Path().string().size() + 1));
        ExpectSafeName(relative, testing::PrintToString(QivWideString(pattern)));
        ExpectKernelCreates(dir.Path().string(), path);
    }
    // The cut of a 2-byte character sequence leaves 251 bytes for the name and the extension fits.
    const QivWideString one = book.MakeUniquePath(u"/x", u".ibk", false, false, 192, u"%A");
    // 255 bytes less the 4 of ".ibk" leave 251. 125 letters of two bytes take 250, and one more
    // would need 252. The periods of the shortened field fall away with this cut.
    EXPECT_EQ(one, QivWideString(u"/x/" + Repeat(kZhe, 125) + u".ibk"));
}

// ---- unique paths ---------------------------------------------------------------------------------

TEST(MakeUniquePath, SuffixesRunFrom01To09ThenOn) {
    TempDir dir;
    Catalogue cat;
    // The book's own file is another name that is never created, so every candidate found on disk
    // belongs to somebody else.
    QivLibraryFile& book = cat.Book(kAnnLeeTales, dir / "book.ibk");
    // The suffix has at least two digits: "-09" is followed by "-10".
    const std::u16string expected[] = {u"",    u"-01", u"-02", u"-03", u"-04", u"-05",
                                       u"-06", u"-07", u"-08", u"-09", u"-10", u"-11"};
    for (const std::u16string& suffix : expected) {
        const QivWideString path = book.MakeUniquePath(WidePath(dir.Path().string()), u".ibk", false, false, 128,
                                                       u"%A - %T - %F");
        EXPECT_EQ(path, WidePath(dir / ("Ann Lee - Tales" + Native(QivWideString(suffix)) + ".ibk")));
        // Takes the name just returned, which forces the next round on to the following suffix.
        // The book's path stays the same throughout.
        Touch(Native(path));
    }
}

TEST(MakeUniquePath, WhatTakesANameAndWhatIsTheBooksOwn) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setUp;
        std::string bookFile;  // the book's own path, below the folder
        std::string expected;
    };
    const std::string wanted = "Ann Lee - Tales.ibk";
    // A name is taken by whatever stands there, be it a file, a folder or a link whose target is
    // missing. A check that follows links would call that last one free. The exception is a file
    // that is the book's own, which needs no suffix.
    const Case cases[] = {
        {"a free name", [](const TempDir&) {}, "book.ibk", "Ann Lee - Tales.ibk"},
        {"another book's file", [&](const TempDir& d) { Touch(d / wanted); }, "book.ibk", "Ann Lee - Tales-01.ibk"},
        {"a folder", [&](const TempDir& d) { fs::create_directory(d / wanted); }, "book.ibk", "Ann Lee - Tales-01.ibk"},
        {"a link leading nowhere", [&](const TempDir& d) { fs::create_symlink(d / "gone", d / wanted); }, "book.ibk",
         "Ann Lee - Tales-01.ibk"},
        {"the book's own file", [&](const TempDir& d) { Touch(d / wanted); }, wanted, wanted},
        {"another link to the book's own file",
         [&](const TempDir& d) {
             Touch(d / "book.ibk");
             // Both names lead to the same file, so the wanted name counts as the book's own
             // although its path reads differently.
             fs::create_hard_link(d / "book.ibk", d / wanted);
         },
         "book.ibk", wanted},
        // A name equal to the book's own without regard to case is another book's file here.
        {"a case variant of the book's own name",
         [&](const TempDir& d) {
             // Two separate files whose names differ only in case; this needs a file system that
             // tells them apart.
             Touch(d / "ANN LEE - TALES.ibk");
             Touch(d / wanted);
         },
         "ANN LEE - TALES.ibk", "Ann Lee - Tales-01.ibk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.setUp(dir);
        Catalogue cat;
        QivLibraryFile& book = cat.Book(kAnnLeeTales, dir / c.bookFile);
        // Only a path is worked out here; the file stays where it is.
        EXPECT_EQ(book.MakeUniquePath(WidePath(dir.Path().string()), u".ibk", false, false, 128, u"%A - %T - %F"),
                  WidePath(dir / c.expected));
    }
}

// ---- the length ladder ------------------------------------------------------------------------------

TEST(MakeFileName, FirstLimitTriedFollowsTheMaximum) {
    struct Row {
        int32_t maximum;
        size_t nameUnits;  // without the extension
    };
    // A title of 200 units in a short folder: the first limit whose name fits maximum + 4.
    const Row rows[] = {{128, 128}, {300, 192}, {192, 192}, {50, 48}, {64, 64}, {4, 4}, {1, 4}, {0, 4}};
    // A long title fills the limit completely, so the limit used can be read from the path's
    // length. Maximum 50 allows 54 units with the extension: limit 64 would give 68, limit 48
    // gives 52 and is taken. Maximum 300 still starts at 192, and below 4 the smallest limit of 4
    // stands even though it does not fit.
    Catalogue cat;
    QivLibraryFile& book = cat.Book({{kTitle, Repeat(u"t", 200)}});
    for (const Row& row : rows) {
        const QivWideString path = book.MakeFileName(u"/books", u".ibk", false, false, row.maximum, u"%T");
        // For maximum 128 this is 7 + 128 + 4 = 139 units; the 7 include the slash behind the
        // folder.
        EXPECT_EQ(path.Length(), int(std::u16string_view(u"/books/").size() + row.nameUnits + 4))
            << "maximum " << row.maximum;
    }
}

TEST(MakeFileName, DeepFolderLowersTheLimitUntilThePathFits) {
    TempDir dir;
    const std::string base = dir.Path().string();
    Catalogue cat;
    QivLibraryFile& book = cat.Book({{kTitle, Repeat(u"t", 100)}}, dir / "book.ibk");
    struct Row {
        size_t folderUnits;
        std::u16string name;
    };
    // 230 + "/" + 16 + ".ibk" is 251: limit 12 is the first whose path stays below 250; with 246
    // no limit fits and the result of limit 4 stands.
    const Row rows[] = {{230, Repeat(u"t", 9) + u"....ibk"}, {246, u"tttt.ibk"}};
    for (const Row& row : rows) {
        // Pads with one folder of 'f's to exactly folderUnits. The temporary path must be shorter
        // than that, since the subtraction is unsigned.
        const std::string folder = base + "/" + std::string(row.folderUnits - base.size() - 1, 'f');
        fs::create_directory(folder);
        // Confirms that bytes and units agree for this path; the sums above count units.
        ASSERT_EQ(WidePath(folder).Length(), int(row.folderUnits));
        const QivWideString path = book.MakeFileName(WidePath(folder), u".ibk", false, false, 128, u"%T");
        EXPECT_EQ(path, QivWideString(WidePath(folder).ToWideString() + u"/" + row.name));
        ExpectKernelCreates(base, path);
    }
}

// ---- export names -------------------------------------------------------------------------------------

TEST(MakeUniqueExportName, SuffixWhileAnEntryBeginsWithTheName) {
    TempDir dir;
    Catalogue cat;
    QivLibraryFile& book = cat.Book(kAnnLeeTales);
    const QivWideString folder = WidePath(dir.Path().string());
    // Called again after each new file, so the same request meets a fuller folder every time. The
    // result is relative to the folder and has no extension.
    auto name = [&] { return book.MakeUniqueExportName(folder, u"%A - %T - %F", false, false, 64); };
    EXPECT_EQ(name(), QivWideString(u"Ann Lee - Tales"));
    Touch(dir / "Ann Lee - Tales 001.mp3");
    // Any entry that begins with the name blocks it, whatever follows, because an export may add
    // numbers and extensions of its own. Unlike MakeUniquePath, the suffix starts at "-0" and has
    // no leading zero.
    EXPECT_EQ(name(), QivWideString(u"Ann Lee - Tales-0"));
    Touch(dir / "Ann Lee - Tales-0.wav");
    EXPECT_EQ(name(), QivWideString(u"Ann Lee - Tales-1"));
    // An entry equal to the name, with no extension, blocks it as well.
    Touch(dir / "Ann Lee - Tales-1");
    EXPECT_EQ(name(), QivWideString(u"Ann Lee - Tales-2"));
    // A sub-folder of the name is searched for the name's last part.
    EXPECT_EQ(book.MakeUniqueExportName(folder, u"%A\\%T", false, false, 64), QivWideString(u"Ann Lee/Tales"));
    fs::create_directory(dir / "Ann Lee");
    Touch(dir / "Ann Lee/Tales.avi");
    EXPECT_EQ(book.MakeUniqueExportName(folder, u"%A\\%T", false, false, 64), QivWideString(u"Ann Lee/Tales-0"));
}

// ---- renaming a library book -------------------------------------------------------------------------

TEST(RenameByTemplate, MovesTheBookFileToItsName) {
    struct Case {
        const char* name;
        std::vector<std::string> otherFiles;
        std::string bookFile;
        std::string expected;
    };
    // No library options are set in this test, so the default template applies. In the row with a
    // suffixed name the plain name is taken by another file, but "-01" is the book's own and must
    // stay; otherwise each rename would move the book on to a new suffix.
    const Case cases[] = {
        {"a free name", {}, "old.ibk", "Ann Lee - Tales.ibk"},
        {"another book's file has the name", {"Ann Lee - Tales.ibk"}, "old.ibk", "Ann Lee - Tales-01.ibk"},
        {"-01 to -09 taken too",
         {"Ann Lee - Tales.ibk", "Ann Lee - Tales-01.ibk", "Ann Lee - Tales-02.ibk", "Ann Lee - Tales-03.ibk",
          "Ann Lee - Tales-04.ibk", "Ann Lee - Tales-05.ibk", "Ann Lee - Tales-06.ibk", "Ann Lee - Tales-07.ibk",
          "Ann Lee - Tales-08.ibk", "Ann Lee - Tales-09.ibk"},
         "old.ibk", "Ann Lee - Tales-10.ibk"},
        {"the book has its name already", {}, "Ann Lee - Tales.ibk", "Ann Lee - Tales.ibk"},
        {"the book has a suffixed name already", {"Ann Lee - Tales.ibk"}, "Ann Lee - Tales-01.ibk",
         "Ann Lee - Tales-01.ibk"},
        {"a case variant is another book", {"Ann Lee - Tales.ibk"}, "ANN LEE - TALES.ibk", "Ann Lee - Tales-01.ibk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The contents differ from the book's, so the checks at the end show which file ended up
        // under which name and that none was overwritten.
        for (const std::string& other : c.otherFiles) testsupport::WriteAll(dir / other, std::string("other"));
        testsupport::WriteAll(dir / c.bookFile, std::string("book"));
        Catalogue cat;
        QivLibraryFile& book = cat.Book(kAnnLeeTales, dir / c.bookFile);
        book.RenameByTemplate();
        EXPECT_FALSE(book.unavailable);
        EXPECT_EQ(book.path, WidePath(dir / c.expected));
        EXPECT_EQ(testsupport::ReadText(dir / c.expected), "book");
        for (const std::string& other : c.otherFiles) EXPECT_EQ(testsupport::ReadText(dir / other), "other") << other;
    }
}

TEST(RenameByTemplate, ReadsTheLibraryOptionsAndOnlyRenamesOwnBooks) {
    TempDir dir;
    Catalogue cat;
    // Child 4 holds the template and 9 the maximum length; 10 and 11 switch on transliteration and
    // underscores for blanks, both visible in the final name.
    cat.library.libraryOptions.SetChildTextWide(4, u"%T*L\" [%L]\"");
    cat.library.libraryOptions.SetChildInt(9, 12);
    cat.library.libraryOptions.SetChildInt(10, 1);
    cat.library.libraryOptions.SetChildInt(11, 1);
    testsupport::WriteAll(dir / "old.ibk", std::string("book"));
    QivLibraryFile& book = cat.Book({{kTitle, kZhe + u"uk i pauk"}, {kLanguage, u"ru"}}, dir / "old.ibk");

    // Not renamed while unchanged, nor as a book of a mounted folder.
    book.changed = 0;
    book.RenameIfChanged();
    EXPECT_EQ(book.path, WidePath(dir / "old.ibk"));
    QivLibraryCollection mounted(&cat.library, QivLibraryCollection::kMountedFolder, u"Mounted");
    book.collection = &mounted;
    // Calls the rename itself, not RenameIfChanged, so that the kind of collection is what stops
    // it.
    book.RenameByTemplate();
    EXPECT_EQ(book.path, WidePath(dir / "old.ibk"));

    // Maximum 12: the file name, extension included, may take 16 units. Limit 12 keeps the
    // title whole (20 units), limit 8 gives 18, limit 6 ("Жuk i ") 16.
    book.collection = &cat.own;
    book.changed = 1;
    book.RenameIfChanged();
    // The field limit counts before transliteration: six units of the title become the seven of
    // "Zhuk_i_". The second underscore is the blank in front of the bracket in the template.
    EXPECT_EQ(book.path, WidePath(dir / "Zhuk_i__[ru].ibk"));
    EXPECT_EQ(testsupport::ReadText(dir / "Zhuk_i__[ru].ibk"), "book");
}

// A library whose books folder is "books" in a temporary folder, with a book file at a path
// below it.
struct BooksFolder {
    TempDir dir;
    // Built from dir, so it must be declared after it.
    std::string books = dir / "books";
    Catalogue cat;

    explicit BooksFolder(const char16_t* pattern) {
        fs::create_directory(books);
        // The folder is stored with a closing slash. Names are built from here, not from the
        // folder the book is in at the moment.
        cat.own.folder = WidePath(books + "/");
        cat.library.libraryOptions.SetChildTextWide(4, pattern);
    }
    // Only makes the catalogue entry. A test that wants the file on disk has to write it itself.
    QivLibraryFile& Book(const std::string& relative) {
        return cat.Book(kAnnLeeTales, books + "/" + relative);
    }
};

TEST(RenameByTemplate, SubFoldersAreNamedFromTheBooksFolderAndNeverMade) {
    struct Case {
        const char* name;
        const char16_t* pattern;
        std::string bookFile;             // below the books folder
        std::vector<std::string> before;  // folders ("x/") and other files there before
        int renames;
        std::string expected;  // the book's path below the books folder afterwards
        bool named;            // the last rename said the book has its template name
    };
    // The rename returns true when the book has its template name, including when it had it
    // before. A missing level, or a file standing where a folder is needed, gives false and leaves
    // the book in place.
    const Case cases[] = {
        {"a missing sub-folder: the book keeps its name", u"%A\\%T", "old.ibk", {}, 1, "old.ibk", false},
        {"two levels, one missing: the book keeps its name", u"%A\\%T\\%A", "old.ibk", {"Ann Lee/"}, 1, "old.ibk", false},
        {"two levels there already", u"%A\\%T\\%A", "old.ibk", {"Ann Lee/Tales/"}, 1, "Ann Lee/Tales/Ann Lee.ibk", true},
        {"the sub-folder is there already", u"%A\\%T", "old.ibk", {"Ann Lee/"}, 1, "Ann Lee/Tales.ibk", true},
        {"a second rename keeps the path", u"%A\\%T", "old.ibk", {"Ann Lee/"}, 2, "Ann Lee/Tales.ibk", true},
        {"a book in its sub-folder stays", u"%A\\%T", "Ann Lee/Tales.ibk", {"Ann Lee/"}, 1, "Ann Lee/Tales.ibk", true},
        {"a flat template takes it back out", u"%A - %T", "Ann Lee/Tales.ibk", {"Ann Lee/"}, 1, "Ann Lee - Tales.ibk", true},
        {"a suffix in the sub-folder", u"%A\\%T", "old.ibk", {"Ann Lee/", "Ann Lee/Tales.ibk"}, 2,
         "Ann Lee/Tales-01.ibk", true},
        {"a file where the folder goes: the book stays", u"%A\\%T", "old.ibk", {"Ann Lee"}, 1, "old.ibk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BooksFolder lib(c.pattern);
        // Entries are made in their order, so a folder has to be listed before a file inside it.
        for (const std::string& entry : c.before) {
            if (entry.back() == '/')
                fs::create_directories(lib.books + "/" + entry);
            else
                testsupport::WriteAll(lib.books + "/" + entry, std::string("other"));
        }
        fs::create_directories(fs::path(lib.books + "/" + c.bookFile).parent_path());
        testsupport::WriteAll(lib.books + "/" + c.bookFile, std::string("book"));
        QivLibraryFile& book = lib.Book(c.bookFile);
        bool named = false;
        // A second run must change nothing. Were the name built from the book's current folder,
        // "Ann Lee/Tales.ibk" would move on to "Ann Lee/Ann Lee/Tales.ibk".
        for (int i = 0; i < c.renames; ++i) named = book.RenameByTemplate();
        EXPECT_EQ(named, c.named);
        // A rename that could not be done does not make the book unavailable; its file is still
        // there.
        EXPECT_EQ(book.unavailable, 0);
        EXPECT_EQ(book.path, WidePath(lib.books + "/" + c.expected));
        EXPECT_EQ(testsupport::ReadText(lib.books + "/" + c.expected), "book");
        for (const std::string& entry : c.before) {
            if (entry.back() == '/') continue;
            EXPECT_EQ(testsupport::ReadText(lib.books + "/" + entry), "other") << entry;
        }
    }
}

TEST(RenameByTemplate, NoFolderIsMadeWhereTheBookCannotMove) {
    {
        SCOPED_TRACE("the books folder is gone");
        BooksFolder lib(u"%A\\%T");
        // The file lies beside the books folder, not in it, so it outlives the folder's removal
        // and only the target is missing.
        testsupport::WriteAll(lib.dir / "old.ibk", std::string("book"));
        QivLibraryFile& book = lib.cat.Book(kAnnLeeTales, lib.dir / "old.ibk");
        // Removes an empty folder only, which holds here because nothing was put into it.
        fs::remove(lib.books);
        book.RenameByTemplate();
        EXPECT_EQ(book.unavailable, 0);
        EXPECT_EQ(book.path, WidePath(lib.dir / "old.ibk"));
        EXPECT_FALSE(fs::exists(lib.books));
    }
    {
        SCOPED_TRACE("the book file is gone");
        BooksFolder lib(u"%A\\%T");
        // No file is written for this book, so the rename finds nothing to move and marks it
        // unavailable.
        QivLibraryFile& book = lib.Book("old.ibk");
        book.RenameByTemplate();
        EXPECT_EQ(book.unavailable, 1);
        EXPECT_FALSE(fs::exists(lib.books + "/Ann Lee"));
    }
}

// ---- random hostile fields -----------------------------------------------------------------------

std::u16string RandomField(std::mt19937& random) {
    // Separators, periods, control characters, template signs and lone halves of a pair. Two
    // halves may land side by side and form a valid character.
    static const std::u16string kPieces[] = {
        u".", u"..", u"/", u"\\", u":", u" ", u"-", u"_", u"\r", u"\n", u"\x01", u"\x7F", u"a", u"B", u"*", u"\"",
        u"%", u"?", u"|", u" | ", u"\u0416", u"\u044F", u"\U0001F600", u"\xD800", u"\xDC00", u"\u00E9", u"\u0301"};
    std::uniform_int_distribution<int> pick(0, int(std::size(kPieces)) - 1);
    // About one field in four may be long, up to 220 pieces; the others have at most 12. Pieces
    // are counted, not units, and " | " alone has three.
    std::uniform_int_distribution<int> length(0, random() % 4 == 0 ? 220 : 12);
    std::u16string out;
    for (int n = length(random); n > 0; --n) out += kPieces[pick(random)];
    return out;
}

TEST(FileNames, RandomHostileFieldsGiveNamesInsideTheFolder) {
    TempDir dir;
    const std::string root = dir.Path().string();
    const QivWideString folder = WidePath(root);
    const char16_t* patterns[] = {u"%A - %T - %F", u"%A\\%T",     u"\\%C\\%F\\%N", u"%O",
                                  u"%T*F\" - %F\"", u"..\\%T", u"%S\\..\\%N", u"%L%A%T%O"};
    // The fixed seed repeats the same fields on every run with the same standard library, so a
    // round number from a failure message can be run again.
    std::mt19937 random(2311);
    for (int round = 0; round < 400; ++round) {
        Catalogue cat;
        QivLibraryFile& book = cat.Book({{kAuthors, RandomField(random)},
                                         {kTitle, RandomField(random)},
                                         {catalogue::kCategories, RandomField(random)},
                                         {kLanguage, RandomField(random)},
                                         {kSeries, RandomField(random)},
                                         {kSources, RandomField(random) + u" | " + RandomField(random)}});
        // Takes the patterns in turn: 400 rounds over 8 patterns give each one 50 sets of fields.
        const QivWideString pattern(patterns[round % std::size(patterns)]);
        const bool transliterate = random() % 3 == 0, blanks = random() % 3 == 0;
        // From 0 to 199, so maxima below the smallest limit occur too.
        const int32_t maximum = int32_t(random() % 200);
        const std::string context = "round " + std::to_string(round);
        const QivWideString path = book.MakeFileName(folder, u".ibk", blanks, transliterate, maximum, pattern);
        ExpectSafeName(path.View().substr(root.size() + 1), context);
        // The files stay for the following rounds, so fields that shrink to the same name, such as
        // "Book", need a suffix or the exclusive create fails.
        ExpectKernelCreates(root, path);
        const QivWideString exportName = book.MakeUniqueExportName(folder, pattern, blanks, transliterate, maximum);
        ExpectSafeName(exportName.View(), context + " export");
        // Adds a part number and extension behind the export name. These take 9 more bytes, so the
        // last segment must leave room for them below 255.
        ExpectKernelCreates(root, QivWideString(folder.ToWideString() + u"/" + exportName.ToWideString() + u"-0001.mp3"));
    }
}

}  // namespace
