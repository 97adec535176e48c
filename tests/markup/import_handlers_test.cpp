// The tag handlers of HTML, FictionBook and package files as the tokenizer drives them: the items
// they leave, the metadata they take, links and pictures with their names, and package entries
// with their fallbacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "markup/import_engine.h"
#include "markup/import_tag_handlers.h"
#include "tests/markup/import_test_util.h"

namespace {

using importtest::Describe;
using importtest::Utf8;

// One document, named when name is given, through the tokenizer.
void Parse(QivImport& engine, std::string_view markup, const char16_t* name = nullptr) {
    // With a null name no name marker is queued and the document starts with its bytes. The queue
    // order is name, bytes, end, the same order in which the ePub test at the end of the file
    // feeds its documents.
    if (name)
        engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, name);
    engine.AppendBytes(markup.data(), int(markup.size()));
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    // The work is done by the call in the condition: a result of 2 asks for another call, and the
    // body stays empty. ParseMarkup comes after the loop because it needs the decoded text of the
    // whole queue.
    while (engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0) == 2) {
    }
    engine.ParseMarkup();
}

// The items without the document's name and end.
std::string Items(const QivImport& engine) {
    // Cuts one end item from the tail, so that T"x" I17 becomes T"x". The longer form with its
    // leading blank is tried first, since the bare I17 would match too and leave a blank behind;
    // the bare form serves a list that holds nothing else. The break keeps a second cut from
    // happening.
    std::string all = Describe(engine);
    for (const char* cut : {" I17", "I17"})
        if (all.size() >= std::strlen(cut) && all.ends_with(cut)) {
            all.resize(all.size() - std::strlen(cut));
            break;
        }
    return all;
}

// Counts the items of a kind, and of one code when code is zero or more. With the default of -1
// the test stops before Code() is called, so kinds that are counted without a code never have it
// read.
int CountItems(const QivImport& engine, uint8_t kind, int code = -1) {
    int count = 0;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next)
        count += item->kind == kind && (code < 0 || item->Code() == code);
    return count;
}

// One row of the table below: what becomes the test's name, markup is fed to a new engine, and
// items is the exact string that Items must give for it.
struct HandlerCase {
    const char* what;
    const char* markup;
    const char* items;
};

// The fixture holds no state. It is there to carry the parameter type, and each case makes its own
// engine in the test body.
class ImportHandlers : public ::testing::TestWithParam<HandlerCase> {};

// No document name is passed, so targets in the rows appear as the markup writes them: "#a" stays
// "#a" here, while the named documents of kTargetCases get their path in front.
TEST_P(ImportHandlers, LeaveTheItems) {
    QivImport engine;
    Parse(engine, GetParam().markup);
    EXPECT_EQ(Items(engine), GetParam().items) << GetParam().markup;
}

const HandlerCase kHandlerCases[] = {
    {"line break", "a<br>b", "T\"a\" L T\"b\""},
    {"paragraphs", "<p>a</p><p>b</p>", "T\"a\" L T\"b\""},
    {"two P before text", "y<p><p>x", "T\"y\" L T\"x\""},
    {"P at the start", "<p>x", "T\"x\""},
    {"superscript", "x<sup>2</sup>y", "T\"x\" T\"^\" T\"2\" B1 T\"y\""},
    {"empty bold", "<b></b>x", "T\"x\""},
    {"bold", "<b>x</b>", "M1 T\"x\" M2"},
    {"closing bold alone", "x</b>y", "T\"x\" T\"y\""},
    {"italic, underline, strike-out", "<em>a</em><u>b</u><s>c</s>", "M3 T\"a\" M4 M5 T\"b\" M6 M7 T\"c\" M8"},
    {"heading", "y<h2>Chapter</h2>text", "T\"y\" L M9 T\"Chapter\" M10 L T\"text\""},
    {"bulleted list", "x<ul><li>a<li>b</ul>", "T\"x\" L M45 L M49 T\"a\" L M49 T\"b\" L M46"},
    {"numbered list", "x<ol><li>a</ol>", "T\"x\" L M47 L M49 T\"a\" L M48"},
    {"definition term", "x<dt>y", "T\"x\" L L T\"y\""},
    {"div after text", "x<div>y</div>z", "T\"x\" L T\"y\" B1 T\"z\""},
    {"div at the start", "<div>y", "T\"y\""},
    {"pre", "x<pre>a  b</pre>y", "T\"x\" L M12 T\"a\" B2 T\"b\" M11 L T\"y\""},
    {"style and script go", "a<style>p {}</style><script>x()</script>b", "T\"a\" T\"b\""},
    {"a named FictionBook style keeps its text", "a <style name=\"foreign lang\">b</style> c",
     "T\"a\" B1 I15\"#foreign lang\" T\"b\" B1 T\"c\""},
    {"head gives its title block", "<html><head><title> T </title><style>x</style></head><body>x</body></html>",
     "M13 T\"T\" M14 L L T\"x\" L L"},
    {"stanza inside body", "<body>a<stanza><v>b</v></stanza>c</body>", "T\"a\" L M17 L T\"b\" L M18 L T\"c\" L L"},
    {"stanza outside body is plain", "a<stanza>b</stanza>", "T\"a\" T\"b\""},
    {"section title", "<body>a<title><p>T</p></title>b</body>", "T\"a\" L M15 L T\"T\" M16 T\"b\" L L"},
    {"title outside head and body", "<title>T</title>", "T\"T\""},
    {"picture on a line of its own", "a<img src=\"p.png\">b", "T\"a\" L I13 L T\"b\""},
    {"img without src", "a<img alt=x>b", "T\"a\" T\"b\""},
    {"link before punctuation", "x <a href=\"#a\">[y]</a>. z", "T\"x\" B1 M19\"#a\" T\"[y]\" M20 T\".\" B1 T\"z\""},
    {"named anchor stays text", "<a name=n>x</a>", "I15\"#n\" T\"x\""},
};

// Googletest wants names that are unique within the suite and free of blanks and punctuation, so
// the free wording of what goes through CaseName. Two rows must not come out with the same name.
INSTANTIATE_TEST_SUITE_P(Cases, ImportHandlers, ::testing::ValuesIn(kHandlerCases),
                         [](const ::testing::TestParamInfo<HandlerCase>& info) {
                             return importtest::CaseName(info.param.what);
                         });

// ---- links and pictures ----

// The targets of the link-start markers and the names of the pictures, in order.
std::string Targets(const QivImport& engine) {
    // Each find is written with "; " after it, the last one too, so an expected string with one
    // link reads "link a/c.htm; ". A document without links or pictures gives the empty string.
    std::string out;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        // A link keeps its target in the item's own text, while a picture item points to an image
        // record that holds the name. That is why the two branches read from different places.
        if (item->kind == kItemMarker && item->Code() == kMarkerLinkStart)
            out += "link " + Utf8(item->text.View()) + "; ";
        if (item->kind == kItemPicture)
            out += "picture " + Utf8(item->image->name.View()) + "; ";
    }
    return out;
}

// document is the name the engine is given ahead of the markup, and its folder is what relative
// targets are joined to. pictureFolder is copied to the engine's flag of that name.
struct TargetCase {
    const char* what;
    const char16_t* document;
    const char* markup;
    bool pictureFolder;
    const char* targets;
};

class ImportHandlerTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ImportHandlerTargets, AreNamedInThePackage) {
    const TargetCase& c = GetParam();
    QivImport engine;
    // Set before Parse, because Parse also runs ParseMarkup, where the pictures get their names.
    engine.pictureFolder = c.pictureFolder;
    Parse(engine, c.markup, c.document);
    EXPECT_EQ(Targets(engine), c.targets) << c.markup;
    // A link target must also be known to the engine under exactly the string that the marker
    // holds. Rows that expect no link pass through here without a check, so the comparison of
    // Targets is what covers them.
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        if (item->kind == kItemMarker && item->Code() == kMarkerLinkStart) {
            EXPECT_NE(engine.FindUrl(item->text.ToString()), nullptr) << Utf8(item->text.View());
        }
    }
}

// The folder of a/b.htm is a/, so c.htm becomes a/c.htm. A bare fragment is added to the full
// document name, giving a/b.htm#x, but #top gives the document's name alone. For ../../c.htm the
// first ".." leaves a/ and the second has nothing left to leave, so c.htm remains. Addresses with
// a scheme and paths with a leading slash are not joined. A FictionBook image loses its "#" and
// takes no document name, so that it can match the id of a BINARY.
const TargetCase kTargetCases[] = {
    {"top of the document", u"a/b.htm", "<a href=\"#top\">x</a>", false, "link a/b.htm; "},
    {"anchor in the document", u"a/b.htm", "<a href=\"#x\">x</a>", false, "link a/b.htm#x; "},
    {"file beside the document", u"a/b.htm", "<a href=\"c.htm\">x</a>", false, "link a/c.htm; "},
    {"parent folder resolved", u"EPUB/Content/a.xhtml", "<a href=\"../Text/c.xhtml#k\">x</a>", false,
     "link EPUB/Text/c.xhtml#k; "},
    {"dot parts resolved", u"a/b/c.htm", "<a href=\"./d/../e.htm\">x</a>", false, "link a/b/e.htm; "},
    {"parent above the top dropped", u"a/b.htm", "<a href=\"../../c.htm\">x</a>", false, "link c.htm; "},
    {"web address kept", u"a/b.htm", "<a href=\"http://x.org/y\">x</a>", false, "link http://x.org/y; "},
    {"absolute path kept", u"a/b.htm", "<a href=\"/c.htm\">x</a>", false, "link /c.htm; "},
    {"named anchor is no link", u"a/b.htm", "<a name=\"n\">x</a>", false, ""},
    {"empty link content is no link", u"a/b.htm", "<a href=\"c.htm\"></a>x", false, ""},
    {"note written l:href", u"n.fb2", "<a l:href=\"#n1\">1</a>", false, "link n.fb2#n1; "},
    {"note written xlink:href", u"n.fb2", "<a xlink:href=\"#n1\">1</a>", false, "link n.fb2#n1; "},
    {"picture of a package", u"EPUB/Content/B_titlepage.xhtml", "<img src=\"../Image/titlepage.jpg\"/>", true,
     "picture EPUB/Image/titlepage.jpg; "},
    {"picture beside its document", u"OPS/c.html", "<img src=\"i/p.png\"/>", true, "picture OPS/i/p.png; "},
    {"picture without the folder flag", u"OPS/c.html", "<img src=\"../p.png\"/>", false, "picture p.png; "},
    {"picture image of FictionBook", u"n.fb2", "<image l:href=\"#cover.jpg\"/>", false, "picture cover.jpg; "},
};

// The prefix Cases is used a second time; the suite name is part of the full test name and keeps
// the two sets apart.
INSTANTIATE_TEST_SUITE_P(Cases, ImportHandlerTargets, ::testing::ValuesIn(kTargetCases),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                             return importtest::CaseName(info.param.what);
                         });

// A relative name joined to its document's folder, segment by segment.
TEST(ImportJoinDocumentPath, ResolvesDotSegmentsInTheJoinedName) {
    // Traced on "a/" and "b/../../../c/d/..": the segments are a and b, two ".." remove both, the
    // third finds nothing, c and d are added, and the last ".." removes d, which leaves "c". The
    // result has no trailing slash even where the input ends in one or in a dot segment.
    const struct {
        const char16_t* folder;
        const char16_t* relative;
        const char16_t* joined;
    } cases[] = {
        {u"a/b/", u"c.htm", u"a/b/c.htm"},
        {u"", u"c.htm", u"c.htm"},
        {u"a/b", u"c.htm", u"a/bc.htm"},  // the folder is taken as it is written
        {u"a/b/", u"../c.htm", u"a/c.htm"},
        {u"a/b/", u"../../../../c.htm", u"c.htm"},  // a ".." at the top has nothing to leave
        {u"", u"../c.htm", u"c.htm"},
        {u"a/", u"./b/./c.htm", u"a/b/c.htm"},
        {u"a/", u"b/../../../c/d/..", u"c"},
        {u"a/", u"b/..", u"a"},
        {u"a/", u"..", u""},
        {u"", u".", u""},
        {u"", u"./", u""},
        {u"/a//b/", u"c//d/", u"a/b/c/d"},  // empty segments go, and with them a leading or trailing "/"
        {u"a/", u"b/...", u"a/b/..."},      // three dots are a name
        {u"a/", u"..b/c..", u"a/..b/c.."},
        {u"a/b/", u"c.htm#x", u"a/b/c.htm#x"},
        {u"a/b/", u"../c.htm#x/../y", u"a/c.htm#x/../y"},  // the fragment stays as it is
        {u"a/b/", u"..#x", u"a#x"},
        {u"a/", u"#x", u"a#x"},
        {u"", u"#x", u"#x"},
        {u"a/", u"b#x#y", u"a/b#x#y"},
        {u"F\u00f6/", u"../\u00c4/b", u"\u00c4/b"},
    };
    for (const auto& c : cases) {
        const QivWideString joined = JoinDocumentPath(QivWideString(c.folder), QivWideString(c.relative));
        EXPECT_EQ(Utf8(joined.View()), Utf8(std::u16string_view(c.joined)))
            << Utf8(std::u16string_view(c.folder)) << " + " << Utf8(std::u16string_view(c.relative));
        // A join that leaves no segments must give a null string, as "a/" with ".." does, and any
        // other row must give a string that is not null. The first unit of the expected text being
        // zero is what marks the empty rows.
        EXPECT_EQ(joined.IsNull(), *c.joined == 0);
    }
    // A zero unit ends the joined name, as it ends a name copied from text.
    const std::u16string_view withZero(u"b\0c/d#x", 7);
    // The string is sized and then filled unit by unit, so that the zero and the five units after
    // it reach JoinDocumentPath. A plain pointer would carry no length past the zero. The view
    // above gives its length of 7 for the same reason.
    QivWideString relative;
    relative.SetLength(int(withZero.size()));
    std::copy(withZero.begin(), withZero.end(), relative.Data());
    // Everything from the zero on is gone, the later segments and the fragment alike: "a/" and "b"
    // are what is left.
    EXPECT_EQ(Utf8(JoinDocumentPath(u"a/", relative).View()), "a/b");
}

// The image refers to "#c.jpg" before any BINARY with the id c.jpg has been read, so the record
// made for the reference has to be the one that later receives the bytes. A second record under
// the same name would make first and last differ.
TEST(ImportHandlerPictures, AnImageBeforeItsBinarySharesOnePicture) {
    QivImport engine;
    Parse(engine, "<body><image l:href=\"#c.jpg\"/></body><binary id=\"c.jpg\" content-type=\"image/jpeg\">"
                  "QUJD\n REVG</binary><binary id=\"x\">QUJD</binary>");
    ASSERT_NE(engine.images.first, nullptr);
    EXPECT_EQ(engine.images.first, engine.images.last);  // the BINARY without a type keeps no picture
    const QivImportImage* picture = engine.images.first;
    EXPECT_TRUE(picture->embedded);
    EXPECT_EQ(picture->kind, 1);
    // The base64 text is broken by a line end and a blank between its groups, and both must be
    // skipped: QUJD gives ABC and REVG gives DEF, six bytes together.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture->bytes.Data()), size_t(picture->bytes.Size())),
              "ABCDEF");
    EXPECT_EQ(CountItems(engine, kItemEmbeddedPicture), 1);
    // The encoded data must end up in the picture and not among the text items.
    EXPECT_EQ(importtest::ItemText(engine).find(u"QUJD"), std::u16string::npos);
}

// ---- metadata ----

TEST(ImportHandlerMetadata, DeclaredLanguageOutsideAHeadOnly) {
    // The same element is read twice, each time by a new engine. Within HEAD it must leave the
    // language empty; outside one it is taken, and "de" is stored under its name, "German".
    const char* meta = "<meta http-equiv=\"content-language\" content=\"de\">";
    QivImport inside;
    Parse(inside, std::string("<head>") + meta + "</head>x");
    EXPECT_TRUE(inside.documentLanguage.IsEmpty());
    QivImport outside;
    Parse(outside, std::string(meta) + "x");
    EXPECT_EQ(Utf8(outside.documentLanguage.View()), "German");
}

TEST(ImportHandlerMetadata, TheBookTitleStandsBeforeTheHeadTitle) {
    QivImport engine;
    // Title and authors are set by hand before parsing, the state an engine is in once a package
    // file has given them. The items then show the authors' block and the book title's block, and
    // the head's own "T" is kept in documentTitle without becoming a text item.
    engine.bookTitle = u"Book";
    engine.authors = u"Ann";
    Parse(engine, "<head><title>T</title></head>x");
    EXPECT_EQ(Items(engine), "M13 T\"Ann\" M14 L M13 T\"Book\" M14 L L T\"x\"");
    EXPECT_EQ(Utf8(engine.documentTitle.View()), "T");
}

// ---- FictionBook books ----

uint64_t Fnv1a64(const uint8_t* bytes, size_t count) {
    // The byte is mixed in before the multiplication, and the product wraps at 64 bits. Order and
    // constants have to agree with whatever wrote the hashes in expected.txt, since the two are
    // compared as text. A count of zero gives the starting value.
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

// Runs of white space (line ends too) as one blank, none at the ends.
std::string Flat(std::u16string_view text) {
    // Units up to and including the blank count as white space, control characters among them; a
    // no-break space lies above and is kept. A blank is added only after something that is not
    // blank, so " a\r\n b " becomes "a b", and at most one blank can be left to remove at the end.
    std::u16string out;
    for (const char16_t unit : text) {
        const bool blank = unit <= u' ';
        if (blank && (out.empty() || out.back() == u' '))
            continue;
        out += blank ? u' ' : unit;
    }
    if (!out.empty() && out.back() == u' ')
        out.pop_back();
    return Utf8(out);
}

// Every FictionBook file of data/fb2 against what xml.etree and base64 read in it
// (data/fb2/make_expected.py).
TEST(ImportHandlerBooks, FictionBooksGiveWhatAnXmlParserReads) {
    const std::string folder = QIV_TEST_DATA "/fb2/";
    // The fields stay in a list in file order and are not keyed by name, because author, note and
    // binary may occur several times in a book and the order of authors and notes is checked.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
    std::istringstream lines(testsupport::ReadText(folder + "expected.txt"));
    for (std::string line; std::getline(lines, line);) {
        // A line is file, key and value, split at its first two blanks, so the value may hold
        // blanks but the file name may not. If there is no second blank, the key's length computed
        // from npos is still huge and substr stops at the end of the line; the value is then
        // empty.
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        expected[line.substr(0, first)].emplace_back(line.substr(first + 1, second - first - 1),
                                                     second == std::string::npos ? "" : line.substr(second + 1));
    }
    // Stops a missing or shortened list from passing: with an empty map the loop below would check
    // nothing.
    ASSERT_EQ(expected.size(), 9u);
    QivImport engine;
    ASSERT_GT(importtest::LoadLanguageFiles(engine.spellCheck), 0);
    for (const auto& [file, fields] : expected) {
        SCOPED_TRACE(file);
        // One engine reads all the books in turn, so the test relies on Reset to drop the items,
        // authors, links and pictures of the book before.
        engine.Reset();
        Parse(engine, testsupport::ReadText(folder + file), u"book.fb2");
        // Authors, notes and the number of titles are gathered here and compared after the loop
        // over the fields. That way a book for which the list names none must also give none.
        std::vector<std::string> authors;
        std::vector<std::string> notes;
        int titles = 0;
        for (const auto& [key, value] : fields) {
            if (key == "author") {
                authors.push_back(value);
            } else if (key == "title") {
                // Only the engine's side is flattened. The value in the list has to be in that
                // form already, with single blanks and none at the ends.
                EXPECT_EQ(Flat(engine.bookTitle.View()), value);
            } else if (key == "annotation") {
                EXPECT_EQ(Flat(engine.annotation.View()), value);
            } else if (key == "lang") {
                // The check on value itself guards the fixed name on the next line: a book in
                // another language would fail here first.
                EXPECT_EQ(value, "ru");
                EXPECT_EQ(Utf8(engine.documentLanguage.View()), "Russian");
            } else if (key == "titles") {
                titles = std::stoi(value);
            } else if (key == "note") {
                // The value begins with "#", and the name given to Parse goes in front of it. The
                // result has the form that the link markers carry for a target within the book.
                notes.push_back("book.fb2" + value);
            } else if (key == "binary") {
                // The value holds four parts split at blanks: the id, a number of bytes, their
                // hash in hexadecimal and a word on how complete they are. The id is the picture's
                // name, so it is looked up without a folder or "#".
                std::istringstream in(value);
                std::string id, hash, how;
                size_t count = 0;
                in >> id >> count >> hash >> how;
                const QivImportImage* picture = engine.FindImage(QivWideString(std::u16string_view(
                                                                     platform::FromNativePath(id))), true);
                ASSERT_NE(picture, nullptr) << id;
                // The picture may hold more bytes than the list counts, and only the first count
                // of them are hashed. The exact size is required just where the list says "whole".
                // A failed ASSERT here leaves the whole test, so the books that follow are not
                // read.
                ASSERT_GE(size_t(picture->bytes.Size()), count) << id;
                if (how == "whole") {
                    EXPECT_EQ(size_t(picture->bytes.Size()), count) << id;
                }
                // Sixteen digits and the closing zero. The format pads with leading zeros, without
                // which a small hash would not match its text.
                char hex[17];
                std::snprintf(hex, sizeof hex, "%016llx",
                              static_cast<unsigned long long>(Fnv1a64(picture->bytes.Data(), count)));
                EXPECT_EQ(hex, hash) << id;
            }
        }
        std::vector<std::string> authorList;
        std::u16string_view all = engine.authors.View();
        // Splits at "\r\n". For "Ann\r\nBob", eight units long, the ends are 3 and 8, and from
        // then moves to 10 and stops the loop. Since from may equal the size, a separator at the
        // very end gives one more, empty author and would show up in the comparison. Empty authors
        // give no entry at all.
        for (size_t from = 0; !all.empty() && from <= all.size();) {
            size_t end = all.find(u"\r\n", from);
            if (end == std::u16string_view::npos)
                end = all.size();
            authorList.push_back(Flat(all.substr(from, end - from)));
            from = end + 2;
        }
        EXPECT_EQ(authorList, authors);
        // Start and end markers are counted apart, so a section title that is opened but not
        // closed is noticed.
        EXPECT_EQ(CountItems(engine, kItemMarker, kMarkerSectionTitleStart), titles);
        EXPECT_EQ(CountItems(engine, kItemMarker, kMarkerSectionTitleEnd), titles);
        std::vector<std::string> links;
        // Links that lead out of the book are passed over; the expected notes hold just the
        // targets within it.
        for (const QivImportItem* item = engine.firstItem; item; item = item->next)
            if (item->kind == kItemMarker && item->Code() == kMarkerLinkStart &&
                item->text.View().starts_with(u"book.fb2#"))
                links.push_back(Utf8(item->text.View()));
        EXPECT_EQ(links, notes);
        // The description never reaches the text.
    }
}

// ---- package files ----

void ParsePackage(QivImport& engine, std::string_view xml) {
    // A package file is queued as bare bytes, without name or end markers, and goes through the
    // XML decoder and parser instead of the markup ones. Entries, title, authors and language are
    // left in the engine for the caller to read.
    engine.AppendBytes(xml.data(), int(xml.size()));
    engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(-3));
    engine.ParsePackageXml();
}

// Joins the four text slots with a bar between them, so an empty slot still shows by its position:
// "a|||" has only the first one filled.
std::string Slots(const QivImportOEB* entry) {
    std::string out;
    for (int slot = 0; slot < 4; ++slot)
        out += (slot ? "|" : "") + Utf8(entry->text[slot].View());
    return out;
}

// The package entries in order, "mode slot1|slot2|slot3|slot4" each.
std::vector<std::string> Entries(const QivImport& engine) {
    std::vector<std::string> out;
    // A node that is not an entry is written as "raw node", so one that is left over in the list
    // makes the comparison fail instead of going unnoticed.
    for (const QivImportOEB* node = engine.firstNode; node; node = node->next)
        out.push_back(node->kind == kNodeEntry ? std::to_string(node->value) + " " + Slots(node) : "raw node");
    return out;
}

// Mixes elements that must leave an entry with others that must not. A tour outside TOURS and a
// rootfile outside ROOTFILES give none, the creator after the metadata is not an author, and stray
// text joins no field. The item written with HREF keeps an empty third slot, because attribute
// names in a package are matched with their case.
TEST(ImportPackageHandlers, EntriesAndMetadata) {
    QivImport engine;
    ParsePackage(engine, R"(<?xml version="1.0"?><package><metadata>
        <dc:title> The &amp; Title </dc:title><dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator>
        <dc:description>About</dc:description> stray text <meta name="x" content="y"/></metadata>
        <dc:creator>Outside</dc:creator>
        <manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
        <item id="b" HREF="b.xhtml"/></manifest>
        <spine toc="ncx"><itemref idref="a"/></spine>
        <guide><reference type="cover" title="Cover" href="a.xhtml#c"/></guide>
        <tour id="t"/><tours><tour id="t1" title="T"><site href="s.htm" title="S"/></tour></tours>
        <rootfile full-path="x.opf"/></package>)");
    // The leading number tells the element: 1 for item, 2 for itemref, 3 for tour, 4 for site, 5
    // for reference. The slots differ by element: an item has id, media type and href, a reference
    // has type, title and href, a tour has id and title, a site has href and title.
    EXPECT_EQ(Entries(engine), (std::vector<std::string>{"1 a|application/xhtml+xml|a.xhtml|", "1 b|||", "2 a|||",
                                                         "5 cover|Cover|a.xhtml#c|", "3 t1|T||", "4 s.htm|S||"}));
    EXPECT_EQ(Utf8(engine.bookTitle.View()), "The & Title");
    EXPECT_EQ(Utf8(engine.authors.View()), "Ann\r\nBob");
    EXPECT_EQ(Utf8(engine.annotation.View()), "About");
    // The list of marks has to be empty again once the package is parsed.
    EXPECT_EQ(engine.firstMark, nullptr);
}

// A title-type refinement picks the main title among several; a meta element without one, a
// refinement of another kind, and one written as an empty element leave the first title.
TEST(ImportPackageHandlers, MainTitleRefinement) {
    struct RefineCase {
        const char* metadata;
        const char* title;
    };
    // The refinement may stand before the titles it speaks of, as in the second row, where blanks
    // around "main" are dropped as well. It has to name its title as "#b"; a plain "b" does not
    // count. The last row shows that an empty title does not hold the place of the first: the next
    // one with text is taken.
    const RefineCase cases[] = {
        {R"(<dc:title id="a">A</dc:title><dc:title id="b">B</dc:title><meta refines="#b" property="title-type">main</meta>)", "B"},
        {R"(<meta refines="#b" property="title-type"> main </meta><dc:title id="a">A</dc:title><dc:title id="b">B</dc:title>)", "B"},
        {R"(<dc:title id="a">A</dc:title><dc:title id="b">B</dc:title><meta refines="#b" property="title-type">subtitle</meta>)", "A"},
        {R"(<dc:title id="a">A</dc:title><dc:title id="b">B</dc:title><meta refines="b" property="title-type">main</meta>)", "A"},
        {R"(<dc:title id="a">A</dc:title><dc:title id="b">B</dc:title><meta refines="#b" property="title-type"/>)", "A"},
        {R"(<dc:title>A</dc:title><meta name="calibre:title_sort" content="B"/><dc:title>C</dc:title>)", "A"},
        {R"(<dc:title></dc:title><dc:title>Second</dc:title>)", "Second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metadata);
        QivImport engine;
        ParsePackage(engine, std::string("<package><metadata>") + c.metadata + "</metadata></package>");
        EXPECT_EQ(Utf8(engine.bookTitle.View()), c.title);
        EXPECT_EQ(engine.firstMark, nullptr);
    }
}

// The book's language: the first dc:language of the metadata, named as a declared language is.
TEST(ImportPackageHandlers, TheFirstLanguageOfTheMetadataIsTheDocumentLanguage) {
    // metadata is put inside the METADATA element and outside directly after it, still within the
    // package, so a row can show that the same element counts in one place and not in the other.
    struct Case {
        const char* metadata;
        const char* outside;
        const char* language;
    };
    const Case cases[] = {
        {"<dc:language>de-DE</dc:language><dc:language>fr</dc:language>", "", "German"},  // its region dropped
        {"<dc:language> en </dc:language>", "", "English"},
        {"<dc:language>xx-yy</dc:language>", "", "xx-yy"},  // nothing names it: it stays declared
        {"<dc:language></dc:language>", "", ""},
        {"", "<dc:language>ru</dc:language>", ""},  // outside the metadata
    };
    for (const Case& c : cases) {
        QivImport engine;
        ParsePackage(engine,
                     std::string("<package><metadata>") + c.metadata + "</metadata>" + c.outside + "</package>");
        EXPECT_EQ(Utf8(engine.documentLanguage.View()), c.language) << c.metadata << c.outside;
        EXPECT_EQ(engine.firstMark, nullptr);
    }
}

// A rootfile counts only when it lies in ROOTFILES and that in turn lies in CONTAINER. The first
// one here lacks ROOTFILES, the last lacks CONTAINER, and the one between them has both. Its entry
// has mode 6 with the media type in the first slot and the path in the third.
TEST(ImportPackageHandlers, RootFilesOnlyInsideTheirContainer) {
    QivImport engine;
    ParsePackage(engine, R"(<container><rootfile full-path="no.opf"/><rootfiles>
        <rootfile full-path="OEBPS/c.opf" media-type="application/oebps-package+xml"/></rootfiles></container>
        <rootfiles><rootfile full-path="no2.opf"/></rootfiles>)");
    EXPECT_EQ(Entries(engine), (std::vector<std::string>{"6 application/oebps-package+xml||OEBPS/c.opf|"}));
}

TEST(ImportPackageHandlers, FallbacksAreFollowedAndCyclesEnd) {
    QivImport engine;
    ParsePackage(engine, R"(<manifest>
        <item id="odd" media-type="application/x-odd" href="o.x" fallback="html"/>
        <item id="html" media-type="application/xhtml+xml" href="h.xhtml" fallback="odd"/>
        <item id="c1" media-type="x/a" href="1" fallback="c2"/><item id="c2" media-type="x/b" href="2" fallback="c1"/>
        <item id="plain" media-type="x/a" href="p"/><item id="odd" media-type="text/plain" href="second"/>
        </manifest><spine><itemref idref="odd"/><itemref idref="c2"/><itemref idref="none"/></spine>)");
    // "odd" has a type that is not accepted and goes to "html", whose type ends the walk, so that
    // item's own fallback back to "odd" is not followed. "c2" goes to "c1" and back to itself, and
    // stands for itself. "plain" has no fallback and is given as it is. No item has the id "none".
    struct Case {
        const char* idref;
        const char* href;  // of the item resolved to; null for none
    } cases[] = {{"odd", "h.xhtml"}, {"c2", "2"}, {"plain", "p"}, {"none", nullptr}};
    for (const Case& c : cases) {
        // A local entry with just the id in its first slot is enough to ask with. It is not linked
        // into the engine's list, so the package's entries stay unchanged.
        QivImportOEB entry;
        entry.text[0] = QivWideString(std::u16string_view(platform::FromNativePath(c.idref)));
        const QivImportOEB* item = engine.ResolveOebFallback(&entry);
        if (!c.href) {
            EXPECT_EQ(item, nullptr) << c.idref;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.idref;
        EXPECT_EQ(Utf8(item->text[2].View()), c.href) << c.idref;
    }
    // The first entry of an id is the one found.
    EXPECT_EQ(Utf8(engine.FindOebEntry(kEntryManifestItem, u"odd")->text[2].View()), "o.x");
    // The kind is part of the search: "html" is an item of the manifest, but no itemref names it.
    EXPECT_EQ(engine.FindOebEntry(kEntrySpineItem, u"html"), nullptr);
    EXPECT_EQ(engine.FindOebEntry(kEntrySpineItem, u"ODD"), nullptr);  // ids keep their case
}

// What each item stands for is kept once a walk has followed it: whatever order the items are
// asked for in, and asked again, each gives what a walk of its own gives. On a cycle an item
// stands for itself (its walk comes back to it first); an item that leads into a cycle stands for
// the cycle's first item it reaches. Once the package's entries change, nothing kept stands.
TEST(ImportPackageHandlers, KeptFallbacksGiveWhatAWalkGivesInAnyOrder) {
    const std::string package = R"(<manifest>
        <item id="t1" media-type="x/a" href="t1" fallback="t2"/><item id="t2" media-type="x/a" href="t2" fallback="c1"/>
        <item id="c1" media-type="x/a" href="c1" fallback="c2"/><item id="c2" media-type="x/a" href="c2" fallback="c3"/>
        <item id="c3" media-type="x/a" href="c3" fallback="c1"/>
        <item id="u1" media-type="x/a" href="u1" fallback="u2"/><item id="u2" media-type="x/a" href="u2" fallback="page"/>
        <item id="page" media-type="application/xhtml+xml" href="page.xhtml" fallback="t1"/>
        <item id="lost" media-type="x/a" href="lost" fallback="none"/>
        <item id="self" media-type="x/a" href="self" fallback="self"/>
        </manifest>)";
    // Each id with the href of the item it must give. t1 goes by t2 to c1, c2, c3 and again c1,
    // the first item met twice, so it gives c1. Asked for by itself, c2 comes back to c2 first. u1
    // ends at page, whose type is accepted, so page's fallback into the cycle is not taken. "lost"
    // names an item that does not exist and gives none, not itself.
    const std::map<std::string, std::string> walks = {
        {"t1", "c1"}, {"t2", "c1"}, {"c1", "c1"}, {"c2", "c2"},          {"c3", "c3"},     {"u1", "page.xhtml"},
        {"u2", "page.xhtml"}, {"page", "page.xhtml"}, {"lost", "(none)"}, {"none", "(none)"}, {"self", "self"}};
    std::vector<std::string> ids;
    for (const auto& walk : walks)
        ids.push_back(walk.first);
    const auto resolve = [](QivImport& engine, const std::string& id) {
        QivImportOEB entry;
        entry.text[0] = QivWideString(std::u16string_view(platform::FromNativePath(id)));
        const QivImportOEB* item = engine.ResolveOebFallback(&entry);
        return item ? Utf8(item->text[2].View()) : std::string("(none)");
    };
    // The fixed seed makes the orders repeat from run to run, so a failure can be brought back.
    // The order number in the message tells which shuffle it was.
    std::mt19937 random(103);
    for (int order = 0; order < 40; ++order) {
        std::shuffle(ids.begin(), ids.end(), random);
        // Each order starts with an engine that has kept nothing. The first round fills what is
        // kept, in an order that may begin inside a cycle or at its tail, and the second asks for
        // each id again when answers exist.
        QivImport engine;
        ParsePackage(engine, package);
        for (int round = 0; round < 2; ++round)
            for (const std::string& id : ids)
                EXPECT_EQ(resolve(engine, id), walks.at(id)) << id << " in order " << order << ", round " << round;
    }
    // A new item of the id that "lost" falls back to: it stands for that item now.
    QivImport engine;
    ParsePackage(engine, package);
    // This first question matters: it lets the engine keep the answer "none found", which the new
    // entry must then make void. Without it the last check would be an ordinary first walk.
    EXPECT_EQ(resolve(engine, "lost"), "(none)");
    // The new entry has no fallback, but its type is text/plain and its id is the one "lost"
    // names. Its slots are filled after it is made, so the id is not yet there at the moment the
    // entry is added.
    QivImportOEB* added = engine.NewOebEntry(nullptr, kEntryManifestItem);
    added->text[0] = QivWideString(u"none");
    added->text[1] = QivWideString(u"text/plain");
    added->text[2] = QivWideString(u"none.txt");
    EXPECT_EQ(resolve(engine, "lost"), "none.txt");
}

// The container file and package file of every ePub against xml.etree
// (data/epub/make_packages.py).
TEST(ImportPackageHandlers, EveryEpubPackageGivesWhatAnXmlParserReads) {
    const std::string folder = QIV_TEST_DATA "/epub/";
    // Keyed by ePub and member together, as the list covers more than one file of an ePub. The
    // rest of each line is one entry in the form that Entries writes, kept in file order.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> expected;
    std::istringstream lines(testsupport::ReadText(folder + "packages.txt"));
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        const std::string epub = line.substr(0, first);
        const std::string member = line.substr(first + 1, second - first - 1);
        expected[{epub, member}].push_back(line.substr(second + 1));
    }
    // A lower bound, so more books can be added to the list, while a missing or cut list still
    // fails.
    ASSERT_GE(expected.size(), 38u);
    for (const auto& [file, entries] : expected) {
        SCOPED_TRACE(file.first + " " + file.second);
        const QivMem bytes = importtest::ReadMember(folder + file.first, file.second);
        ASSERT_FALSE(bytes.IsEmpty());
        QivImport engine;
        // The view points into bytes, which therefore has to live until ParsePackage returns.
        ParsePackage(engine, std::string_view(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size())));
        EXPECT_EQ(Entries(engine), entries);
    }
}

// The ePub reader's way: the package file's spine, each document named by its path in the
// package, pictures read from the package's folders.
TEST(ImportPackageHandlers, AnEpubFedAsTheReaderFeedsItFindsItsPicturesAndLinks) {
    const std::string epub = QIV_TEST_DATA "/epub/regime-anticancer-arabic.epub";
    QivImport engine;
    const QivMem opf = importtest::ReadMember(epub, "EPUB/package.opf");
    ParsePackage(engine, std::string_view(reinterpret_cast<const char*>(opf.Data()), size_t(opf.Size())));
    std::vector<std::string> documents;
    // Walks the spine in reading order and skips an itemref that leads to no item. The cast is
    // needed because the walk uses pointers to const and ResolveOebFallback takes one that is not.
    // The hrefs are relative to the package file, which lies in EPUB/, so that folder is put in
    // front to get the path in the archive.
    for (const QivImportOEB* node = engine.firstNode; node; node = node->next)
        if (node->kind == kNodeEntry && node->value == kEntrySpineItem)
            if (const QivImportOEB* item = engine.ResolveOebFallback(const_cast<QivImportOEB*>(node)))
                documents.push_back("EPUB/" + Utf8(item->text[2].View()));
    ASSERT_GE(documents.size(), 3u);
    engine.pictureFolder = true;
    // All the documents are queued, each between its own name and end markers, before a single
    // decoding and parsing. The name marker is what lets "../Image/titlepage.jpg" be joined to the
    // folder of the document it stands in.
    for (const std::string& document : documents) {
        const QivMem bytes = importtest::ReadMember(epub, document);
        ASSERT_FALSE(bytes.IsEmpty()) << document;
        engine.AppendChunk(kChunkMarker, kItemDocumentName, 0,
                           QivWideString(std::u16string_view(platform::FromNativePath(document))));
        engine.AppendBytes(bytes.Data(), int(bytes.Size()));
        engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    }
    while (engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0) == 2) {
    }
    engine.ParseMarkup();
    std::vector<std::string> pictures;
    for (const QivImportImage* picture = engine.images.first; picture; picture = picture->next)
        pictures.push_back(Utf8(picture->name.View()));
    // The list holds each picture once, under its full path in the archive.
    EXPECT_EQ(pictures, (std::vector<std::string>{"EPUB/Image/cover.jpg", "EPUB/Image/titlepage.jpg"}));
    int links = 0;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        // Web addresses are kept as written and have no member in the archive to look for, so they
        // are left out of the check.
        const bool webAddress = item->text.View().find(u"://") != std::u16string_view::npos;
        if (item->kind != kItemMarker || item->Code() != kMarkerLinkStart || webAddress)
            continue;
        ++links;
        const std::string target = Utf8(item->text.View());
        // Without a "#" find gives npos and substr keeps the whole target, so both forms of link
        // end up as a plain member path. An empty result means the path did not lead to a file
        // with content.
        EXPECT_FALSE(importtest::ReadMember(epub, target.substr(0, target.find('#'))).IsEmpty()) << target;
    }
    // Makes sure the loop has checked at least one link, since it would also pass if no link
    // markers were left.
    EXPECT_GT(links, 0);
}

}  // namespace
