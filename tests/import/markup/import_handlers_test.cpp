// The tag handlers of HTML, FictionBook and package files as the tokenizer drives them: the items
// they leave, the metadata they take, links and pictures with their names, and package entries
// with their fallbacks.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "import/markup/import_engine.h"
#include "import/markup/import_tag_handlers.h"
#include "tests/import/markup/import_test_util.h"

namespace {

using importtest::Describe;
using importtest::Utf8;

// One document, named when name is given, through the tokenizer.
void Parse(QivImport& engine, std::string_view markup, const char16_t* name = nullptr) {
    if (name)
        engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, name);
    engine.AppendBytes(markup.data(), int(markup.size()));
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    while (engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0) == 2) {
    }
    engine.ParseMarkup();
}

// The items without the document's name and end.
std::string Items(const QivImport& engine) {
    std::string all = Describe(engine);
    for (const char* cut : {" I17", "I17"})
        if (all.size() >= std::strlen(cut) && all.ends_with(cut)) {
            all.resize(all.size() - std::strlen(cut));
            break;
        }
    return all;
}

int CountItems(const QivImport& engine, uint8_t kind, int code = -1) {
    int count = 0;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next)
        count += item->kind == kind && (code < 0 || item->Code() == code);
    return count;
}

struct HandlerCase {
    const char* what;
    const char* markup;
    const char* items;
};

class ImportHandlers : public ::testing::TestWithParam<HandlerCase> {};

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

INSTANTIATE_TEST_SUITE_P(Cases, ImportHandlers, ::testing::ValuesIn(kHandlerCases),
                         [](const ::testing::TestParamInfo<HandlerCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// ---- links and pictures ----

// The targets of the link-start markers and the names of the pictures, in order.
std::string Targets(const QivImport& engine) {
    std::string out;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        if (item->kind == kItemMarker && item->Code() == kMarkerLinkStart)
            out += "link " + Utf8(item->text.View()) + "; ";
        if (item->kind == kItemPicture)
            out += "picture " + Utf8(item->image->name.View()) + "; ";
    }
    return out;
}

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
    engine.pictureFolder = c.pictureFolder;
    Parse(engine, c.markup, c.document);
    EXPECT_EQ(Targets(engine), c.targets) << c.markup;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        if (item->kind == kItemMarker && item->Code() == kMarkerLinkStart) {
            EXPECT_NE(engine.FindUrl(item->text), nullptr) << Utf8(item->text.View());
        }
    }
}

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

INSTANTIATE_TEST_SUITE_P(Cases, ImportHandlerTargets, ::testing::ValuesIn(kTargetCases),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(ImportHandlerPictures, AnImageBeforeItsBinarySharesOnePicture) {
    QivImport engine;
    Parse(engine, "<body><image l:href=\"#c.jpg\"/></body><binary id=\"c.jpg\" content-type=\"image/jpeg\">"
                  "QUJD\n REVG</binary><binary id=\"x\">QUJD</binary>");
    ASSERT_NE(engine.firstImage, nullptr);
    EXPECT_EQ(engine.firstImage, engine.lastImage);  // the BINARY without a type keeps no picture
    const QivImportImage* picture = engine.firstImage;
    EXPECT_TRUE(picture->embedded);
    EXPECT_EQ(picture->kind, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture->bytes.Data()), size_t(picture->bytes.Size())),
              "ABCDEF");
    EXPECT_EQ(CountItems(engine, kItemEmbeddedPicture), 1);
    EXPECT_EQ(importtest::ItemText(engine).find(u"QUJD"), std::u16string::npos);
}

// ---- metadata ----

TEST(ImportHandlerMetadata, DeclaredLanguageOutsideAHeadOnly) {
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
    engine.bookTitle = u"Book";
    engine.authors = u"Ann";
    Parse(engine, "<head><title>T</title></head>x");
    EXPECT_EQ(Items(engine), "M13 T\"Ann\" M14 L M13 T\"Book\" M14 L L T\"x\"");
    EXPECT_EQ(Utf8(engine.documentTitle.View()), "T");
}

// ---- FictionBook books ----

uint64_t Fnv1a64(const uint8_t* bytes, size_t count) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

// Runs of white space (line ends too) as one blank, none at the ends.
std::string Flat(std::u16string_view text) {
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
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
    std::istringstream lines(testsupport::ReadText(folder + "expected.txt"));
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        expected[line.substr(0, first)].emplace_back(line.substr(first + 1, second - first - 1),
                                                     second == std::string::npos ? "" : line.substr(second + 1));
    }
    ASSERT_EQ(expected.size(), 9u);
    QivImport engine;
    ASSERT_GT(importtest::LoadLanguageFiles(engine.spellCheck), 0);
    for (const auto& [file, fields] : expected) {
        SCOPED_TRACE(file);
        engine.Reset();
        Parse(engine, testsupport::ReadText(folder + file), u"book.fb2");
        std::vector<std::string> authors;
        std::vector<std::string> notes;
        int titles = 0;
        for (const auto& [key, value] : fields) {
            if (key == "author") {
                authors.push_back(value);
            } else if (key == "title") {
                EXPECT_EQ(Flat(engine.bookTitle.View()), value);
            } else if (key == "annotation") {
                EXPECT_EQ(Flat(engine.annotation.View()), value);
            } else if (key == "lang") {
                EXPECT_EQ(value, "ru");
                EXPECT_EQ(Utf8(engine.documentLanguage.View()), "Russian");
            } else if (key == "titles") {
                titles = std::stoi(value);
            } else if (key == "note") {
                notes.push_back("book.fb2" + value);
            } else if (key == "binary") {
                std::istringstream in(value);
                std::string id, hash, how;
                size_t count = 0;
                in >> id >> count >> hash >> how;
                const QivImportImage* picture = engine.FindImage(QivWideString(std::u16string_view(
                                                                     platform::FromNativePath(id))), true);
                ASSERT_NE(picture, nullptr) << id;
                ASSERT_GE(size_t(picture->bytes.Size()), count) << id;
                if (how == "whole") {
                    EXPECT_EQ(size_t(picture->bytes.Size()), count) << id;
                }
                char hex[17];
                std::snprintf(hex, sizeof hex, "%016llx",
                              static_cast<unsigned long long>(Fnv1a64(picture->bytes.Data(), count)));
                EXPECT_EQ(hex, hash) << id;
            }
        }
        std::vector<std::string> authorList;
        std::u16string_view all = engine.authors.View();
        for (size_t from = 0; !all.empty() && from <= all.size();) {
            size_t end = all.find(u"\r\n", from);
            if (end == std::u16string_view::npos)
                end = all.size();
            authorList.push_back(Flat(all.substr(from, end - from)));
            from = end + 2;
        }
        EXPECT_EQ(authorList, authors);
        EXPECT_EQ(CountItems(engine, kItemMarker, kMarkerSectionTitleStart), titles);
        EXPECT_EQ(CountItems(engine, kItemMarker, kMarkerSectionTitleEnd), titles);
        std::vector<std::string> links;
        for (const QivImportItem* item = engine.firstItem; item; item = item->next)
            if (item->kind == kItemMarker && item->Code() == kMarkerLinkStart && item->text.View().starts_with(u"book.fb2#"))
                links.push_back(Utf8(item->text.View()));
        EXPECT_EQ(links, notes);
        // The description never reaches the text.
    }
}

}  // namespace
