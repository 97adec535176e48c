// The markup tokenizer: white space with and without PRE, references in text and in tags,
// anchors, comments, tags without an end, the close of each document, heading markers and runs
// of line ends; the package walk.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "common/text/char_tables.h"
#include "common/containers/zip_reader.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"
#include "tests/markup/import_test_util.h"

namespace {

using importtest::Describe;
using importtest::Utf8;

// The phrase in "what" also gives the test its name through CaseName, so two rows must not share
// one. Rows that leave out the last field run without PRE.
struct TokenCase {
    const char* what;
    const char* markup;
    const char* items;  // after the tokenizer
    bool preformatted = false;
};

class ImportTokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ImportTokenizer, LeavesTheItems) {
    const TokenCase& c = GetParam();
    QivImport engine;
    // Set before the markup is decoded and parsed, so that both steps run with the same setting.
    engine.preformatted = c.preformatted;
    importtest::DecodeUtf8(engine, c.markup);
    engine.ParseMarkup();
    EXPECT_EQ(Describe(engine), c.items) << c.markup;
}

// In the expected strings T is a text, B a run of blanks with its length, L a line end and M a
// marker with its code. The two blanks, CR LF and two blanks between "a" and "b" give a single B1
// in the first row. With PRE the same input gives L B2: the blanks before the line end go, CR LF
// counts as one line end, and the two blanks after it stay.
const TokenCase kTokenCases[] = {
    {"white space collapses", "a  \r\n  b", "T\"a\" B1 T\"b\""},
    {"a line break is a blank", "a\nb", "T\"a\" B1 T\"b\""},
    {"white space at the start goes", "  \n a", "T\"a\""},
    {"white space after a line end goes", "a<br>  \n b", "T\"a\" L T\"b\""},
    {"pre keeps blanks and line ends", "a  \r\n  b", "T\"a\" L B2 T\"b\"", true},
    {"pre keeps at most two line ends", "a\n\n\n\nb", "T\"a\" L L T\"b\"", true},
    {"pre drops leading line ends", "\n\na", "T\"a\"", true},
    {"named reference", "AT&amp;T", "T\"AT&T\""},
    {"percent is text in document text", "50%41 10%face", "T\"50%41\" B1 T\"10%face\""},
    {"em dash", "x&#8212;y", "T\"x-y\""},
    {"control reference vanishes", "a&#7;b", "T\"ab\""},
    {"soft hyphen vanishes", "a&shy;b&#173;c", "T\"abc\""},
    {"unknown entity stays", "&nosuch; x", "T\"&nosuch;\" B1 T\"x\""},
    {"decoded blank splits", "a&#32;b", "T\"a\" B1 T\"b\""},
    {"decoded blanks are not collapsed again", "a&#32;&#x20;b", "T\"a\" B2 T\"b\""},
    {"decoded markup stays text", "&lt;b&gt;x", "T\"<b>x\""},
    {"comment as one item", "a<!--x-->b", "T\"a\" T\"b\""},
    {"comment with blanks and >", "a<!-- x > y -->b", "T\"a\" T\"b\""},
    {"lone less-than stays", "a < b", "T\"a\" B1 T\"<\" B1 T\"b\""},
    {"tag without an end stays text", "a <b c", "T\"a\" B1 T\"<b\" B1 T\"c\""},
    {"many tags without an end", "<x <y <z", "T\"<x\" B1 T\"<y\" B1 T\"<z\""},
    {"tag over several items", "a<p\nclass = \"q\" >b", "T\"a\" M23\".q\" L T\"b\""},
    {"CDATA is text", "a <![CDATA[ x<y> &amp;\n]]>b", "T\"a\" B1 T\"x\" T\"<y>\" B1 T\"&amp;\" B1 T\"b\""},
    {"CDATA in one item", "a<![CDATA[x]]>b <![CDATA[]]>c", "T\"a\" T\"x\" T\"b\" B1 T\"c\""},
    {"CDATA without its end is a declaration", "a<![CDATA[ x > y", "T\"a\" B1 T\"y\""},
    {"declaration goes", "<!DOCTYPE html>\n<html>x</html>", "T\"x\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImportTokenizer, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in a parameter's
                             // name, so phrases such as "tag without an end" have to be converted
                             // first.
                             return importtest::CaseName(info.param.what);
                         });

// Documents of the input: a name marker, the markup, an end marker each.
void AppendDocument(QivImport& engine, const char16_t* name, std::string_view markup) {
    // With a null name the document gets no name marker, so its expected items start directly with
    // its content.
    if (name)
        engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, name);
    engine.AppendBytes(markup.data(), int(markup.size()));
    // The end marker follows the bytes of each document and shows up as I17 in the expected items,
    // once per document.
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
}

std::string ParseDocuments(QivImport& engine) {
    // One call may not finish the input: a result of 2 asks for another. The body is empty because
    // the condition does the work, and parsing has to wait until the chunks are decoded.
    while (engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0) == 2) {
    }
    engine.ParseMarkup();
    return Describe(engine);
}

// Name and id are compared without regard to case: x and X give one anchor, x and y give two. A
// reference in the value is decoded first, so p&amp;1 becomes p&1, and a closing tag with a name
// gives no anchor at all.
TEST(ImportTokenizerAnchors, ByNameAndIdOnceWhenEqual) {
    const struct {
        const char* markup;
        const char* items;
    } cases[] = {
        {"<a name=x id=X>t</a>", "I16\"ch1.html\" I15\"ch1.html#x\" T\"t\" I17"},
        {"<a name=x id=y>t</a>", "I16\"ch1.html\" I15\"ch1.html#x\" I15\"ch1.html#y\" T\"t\" I17"},
        {"<p id=\"p&amp;1\">t", "I16\"ch1.html\" I15\"ch1.html#p&1\" T\"t\" I17"},
        {"t</a name=x>", "I16\"ch1.html\" T\"t\" I17"},
    };
    for (const auto& c : cases) {
        // A new engine for each case, since items and URLs of an earlier one would otherwise mix
        // with the next.
        QivImport engine;
        AppendDocument(engine, u"ch1.html", c.markup);
        EXPECT_EQ(ParseDocuments(engine), c.items) << c.markup;
    }
}

// Both tags claim the target d/ch1.html#x, as x and X are equal here. The lookup uses yet another
// spelling of the path, so it also shows that case is ignored there.
TEST(ImportTokenizerAnchors, TheFirstOfANameOwnsItsTarget) {
    QivImport engine;
    AppendDocument(engine, u"d/ch1.html", "<a name=x>a</a><b id=X>b</b>");
    ParseDocuments(engine);
    QivImportUrl* url = engine.FindUrl(u"D/CH1.HTML#x");
    ASSERT_NE(url, nullptr);
    ASSERT_NE(url->item, nullptr);
    // The anchor item stands directly before the text it marks, so the next item tells which tag
    // won: "a" belongs to the first one, "b" would mean that the later id had replaced it.
    EXPECT_EQ(url->item->next->text, QivWideString(u"a"));
    // The address without a fragment leads to the item of the document's name.
    EXPECT_EQ(engine.FindUrl(u"d/ch1.html")->item->kind, kItemDocumentName);
    // The document's name is cleared at its end.
    EXPECT_TRUE(engine.documentName.IsEmpty());
}

TEST(ImportTokenizerDocuments, WhatIsOpenClosesAtEachEnd) {
    QivImport engine;
    // The rule makes the class produce bold items, so the expected string shows both the style and
    // the element being closed.
    engine.AddCssRule(u".n", kStyleBold, kStyleBold);
    AppendDocument(engine, nullptr, "<div class=n>x");
    AppendDocument(engine, nullptr, "y");
    // I10 and M24 close the div before the first I17 although the markup has no end tag. The "y"
    // of the second document then stands bare, without the bold of the first.
    EXPECT_EQ(ParseDocuments(engine), "M23\".n\" I9 M1 T\"x\" I10 M24\".n\" I17 T\"y\" I17");
    EXPECT_EQ(engine.lastElement, nullptr);
}

// An unterminated comment ends with its document: the end stays, and what is open closes there
// instead of leaking into the next document.
TEST(ImportTokenizerDocuments, AnUnterminatedCommentEndsAtItsDocumentEnd) {
    QivImport engine;
    engine.AddCssRule(u".n", kStyleBold, kStyleBold);
    AppendDocument(engine, nullptr, "<b class=n>a<!-- never ends");
    AppendDocument(engine, nullptr, "b");
    // The words inside the open comment are dropped up to the document's end. The "b" of the
    // second document is still read as text, which it would not be if the comment ran on.
    EXPECT_EQ(ParseDocuments(engine), "M23\".n\" I9 M1 T\"a\" I10 M24\".n\" I17 T\"b\" I17");
}

TEST(ImportTokenizerDocuments, ATagNeverEndsInTheNextDocument) {
    QivImport engine;
    AppendDocument(engine, nullptr, "a <x");
    AppendDocument(engine, nullptr, "y> b");
    // The ">" that could complete "<x" lies behind the document end, so both halves stay text,
    // each in its own document.
    EXPECT_EQ(ParseDocuments(engine), "T\"a\" B1 T\"<x\" I17 T\"y>\" B1 T\"b\" I17");
}

// Nested heading pairs shrink to the outermost one: 9 9 w 10 10 leaves 9 w 10. A 10 with no
// heading open is dropped, as in the second case. In the last case the blank goes although marker
// 1 stands between it and the line end.
TEST(ImportTokenizerAfterWalk, HeadingMarkersNestAndBlanksBeforeLineEndsGo) {
    const struct {
        std::vector<int> input;  // marker codes; 0 a word, 1000 a blank, 1001 a line end
        const char* items;
    } cases[] = {
        {{9, 9, 0, 10, 10}, "M9 T\"w\" M10"},
        {{10, 9, 0, 10}, "M9 T\"w\" M10"},
        {{9, 0, 9, 0, 10, 0, 10}, "M9 T\"w\" T\"w\" T\"w\" M10"},
        {{0, 1000, 1, 1001, 0}, "T\"w\" M1 L T\"w\""},
    };
    for (const auto& c : cases) {
        QivImport engine;
        engine.preformatted = true;  // keeps the blank for the after-walk pass
        for (int code : c.input) {
            if (code == 0)
                engine.AppendAnsiText("w");
            else if (code == 1000)
                engine.AppendAnsiText(" ");
            else if (code == 1001)
                engine.AppendAnsiText("\n");
            else
                engine.AppendMarker(code);
        }
        engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0);
        engine.ParseMarkup();
        EXPECT_EQ(Describe(engine), c.items);
    }
}

// The package nodes before a tag, as a handler of the tag sees them.
std::string nodesSeen;

// The result is left in nodesSeen, where the test reads it after the parse.
void RecordNodes(QivImport* engine, QivImportOEB* start, QivImportOEB*) {
    nodesSeen.clear();
    // The walk ends at the tag's own first node, which must be in the list, as nothing else stops
    // it.
    for (const QivImportOEB* node = engine->firstNode; node != start; node = node->next) {
        if (!nodesSeen.empty())
            nodesSeen += ' ';
        if (node->kind == kItemText)
            nodesSeen += "T\"" + Utf8(node->text[0].View()) + "\"";
        else if (node->kind == kItemBlanks)
            nodesSeen += "B" + std::to_string(node->value);
        else if (node->kind == kItemLineEnd)
            nodesSeen += "L";
        else
            nodesSeen += "N" + std::to_string(node->kind);
    }
}

TEST(ImportTokenizerPackage, BlanksLineEndsAndReferencesThenOnlyEntriesStay) {
    QivImport engine;
    // The path "/R" is met by the end tag of "r", so the handler runs when all the text of the
    // element is in the list.
    new QivTagItemB(&engine.tagsB, u"/R", RecordNodes, &engine);
    const std::string xml = "\n\n<?xml version=\"1.0\"?>\n  <r>A &amp;  B\n\n\n  C&#32;&#32;D %41</r>";
    engine.AppendBytes(xml.data(), int(xml.size()));
    engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(-3));
    engine.ParsePackageXml();
    // Three line ends in a row shrink to two, and the blanks after them go. The two decoded blanks
    // between C and D stay as B2, while the typed pair before B becomes B1. "%41" is not decoded
    // in text.
    EXPECT_EQ(nodesSeen, "B1 T\"A\" B1 T\"&\" B1 T\"B\" L L T\"C\" B2 T\"D\" B1 T\"%41\"");
    EXPECT_EQ(engine.firstNode, nullptr);  // no package handler files an entry for "r"
    EXPECT_EQ(engine.firstMark, nullptr);
}

}  // namespace

namespace {

// ---- real books ------------------------------------------------------------------------------------

// The letters and digits of the text items, as UTF-8.
std::string LettersOf(const QivImport& engine) {
    std::u16string letters;
    // Blanks, punctuation and the borders between items drop out here, so the comparison doesn't
    // depend on how the tokenizer splits the text.
    for (const QivImportItem* item = engine.firstItem; item; item = item->next)
        if (item->IsText())
            for (const char16_t unit : item->text.View())
                if (IsLetterOrDigit(unit))
                    letters += unit;
    return Utf8(letters);
}

// FNV-1a: each byte is mixed in by XOR before the multiplication, which wraps modulo 2^64. The
// order of the two steps matters, because the result has to equal the hash in the list.
uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Unsigned, because a signed byte above 0x7F would be extended with one bits and change the
    // upper part of the hash.
    for (const unsigned char b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// Every XHTML chapter of the ePubs: the same letters and digits, in order, as Python's
// html.parser reads in it, the head giving only its title and style and script text left out
// (tests/markup/data/epub/make_letters.py).
TEST(ImportTokenizerBooks, LettersOfEveryEpubChapterAreThoseOfAnHtmlParser) {
    const std::string folder = QIV_TEST_DATA "/epub/";
    std::istringstream list(testsupport::ReadText(folder + "letters.txt"));
    std::string epub, member, hash;
    size_t count = 0;
    int chapters = 0;
    // The four fields are split at white space, so file and member names in the list cannot
    // contain blanks.
    while (list >> epub >> member >> count >> hash) {
        const QivMem bytes = importtest::ReadMember(folder + epub, member);
        ASSERT_FALSE(bytes.IsEmpty()) << epub << " " << member;
        QivImport engine;
        engine.AppendBytes(bytes.Data(), int(bytes.Size()));
        engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0);
        engine.ParseMarkup();
        const std::string letters = LettersOf(engine);
        // Sixteen hex digits and the terminator. The format pads with zeros, so that a hash with
        // leading zeros still matches as text.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(letters)));
        // The count is in UTF-16 units, hence the conversion back from UTF-8. It tells lost or
        // extra letters from changed ones, which the hash alone cannot.
        EXPECT_EQ(std::u16string(platform::FromNativePath(letters)).size(), count) << epub << " " << member;
        EXPECT_EQ(hex, hash) << epub << " " << member;
        ++chapters;
    }
    // Without this check a list that is missing or cut short would run few or no chapters and
    // still pass.
    EXPECT_EQ(chapters, 62);
}

}  // namespace
