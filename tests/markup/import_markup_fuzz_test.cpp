// Outside markup through the tokenizer, the tag handlers, the list and style passes and the line
// building under the sanitizers: random and mutated markup (deep nesting; unterminated comments,
// tags, quotes and CDATA; random bytes), style sheets, and real FictionBook, XHTML and package
// files mutated. After each round the item list is well formed.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "markup/import_engine.h"
#include "tests/markup/import_test_util.h"

namespace {

// Feeds random and damaged markup to a reused QivImport engine and checks that its lists still
// hold together. RandomMarkup, Mutated and MutatedFile make the input, RunRound takes it through
// all passes in their working order, and ExpectWellFormed then walks the items, lines and link
// targets. Package files take a shorter way through the XML nodes and are checked in their own
// test. The generators draw from an mt19937 with a fixed seed, so a failing round comes back when
// the same build runs again from the first round.
const char* const kPieces[] = {
    "<p>", "</p>", "<div class=n>", "</div>", "<b>", "</b>", "<span class=\"i", "<br/>", "<pre>", "</pre>",
    "<ul>", "<li>", "</ul>", "<ol>", "</ol>", "<a name=x id=y>", "<a href=\"#x\">", "</a>", "<h1>", "</h1>",
    "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE html>", "<?xml?>", "<", ">", "<x", "\"", "'", "&amp;",
    "&#", "&#x1F600;", "&#7;", "&nosuch", "%41", "\n", "\r\n", " ", "  ", "\t", "word", "Word.", "a,b",
    "3.5", "www.x", "(", ")", "...", "\xC3\xA9", "\xFF", "\x00",
};

// Up to 119 steps, of which about 85 in 100 take a piece from the table, 10 add a raw byte and 5
// open up to 299 equal tags in a row.
std::string RandomMarkup(std::mt19937& rng) {
    std::string markup;
    const int pieces = int(rng() % 120);
    for (int i = 0; i < pieces; ++i) {
        const int pick = int(rng() % 100);
        if (pick < 85) {
            const char* piece = kPieces[rng() % std::size(kPieces)];
            // The last piece is a single zero byte, whose C string length is 0. Testing its first
            // character makes it go in as one byte instead of vanishing.
            markup.append(piece, piece[0] ? std::char_traits<char>::length(piece) : 1);
        } else if (pick < 95) {
            markup += char(rng());
        } else {
            const std::string open = rng() % 2 ? "<div>" : "<b class=n>";
            for (int k = int(rng() % 300); k > 0; --k)
                markup += open;  // deep nesting, never closed
        }
    }
    return markup;
}

std::string Mutated(std::string markup, std::mt19937& rng) {
    // At most seven edits. The emptiness test belongs in the loop because an erase can remove the
    // last byte, and the modulo by size() below would then divide by zero.
    for (int k = int(rng() % 8); k > 0 && !markup.empty(); --k) {
        const size_t at = rng() % markup.size();
        switch (rng() % 3) {
        case 0: markup[at] = char(rng()); break;
        case 1: markup.erase(at, 1 + rng() % 8); break;
        default: markup.insert(at, markup.substr(rng() % markup.size(), rng() % 16)); break;
        }
    }
    return markup;
}

// The list is linked both ways; every document end is kept; line records and their items point
// at each other; link targets and their items too; nothing stays open.
void ExpectWellFormed(const QivImport& engine, int documents) {
    int ends = 0;
    int lineItems = 0;
    const QivImportItem* previous = nullptr;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        // Following next while comparing previous checks both directions of the links in one walk.
        ASSERT_EQ(item->previous, previous);
        previous = item;
        ends += item->kind == kItemDocumentEnd;
        if (item->kind == kItemLineStart) {
            ++lineItems;
            ASSERT_NE(item->line, nullptr);
            ASSERT_EQ(item->line->startItem, item);
        }
        // An anchor or document name may have no link target; if it has one, the target must point
        // back.
        if ((item->kind == kItemAnchor || item->kind == kItemDocumentName) && item->url) {
            ASSERT_EQ(item->url->item, item);
        }
        // These two kinds serve only while the passes run, and none may be left in the finished
        // list.
        ASSERT_NE(item->kind, kItemMark);
        ASSERT_NE(item->kind, kItemStyleEnd);
    }
    // Holds for an empty list too: both are null then.
    ASSERT_EQ(engine.lastItem, previous);
    EXPECT_EQ(ends, documents);
    int lines = 0;
    for (const QivImportLine* line = engine.firstLine; line; line = line->next, ++lines)
        ASSERT_EQ(line->startItem->line, line);
    // The walks above prove that items and records point at each other. Equal counts add that no
    // record has dropped out of the chain and none is there without its item.
    EXPECT_EQ(lines, lineItems);
    // The opposite direction of the link check; a target to which no item belongs is allowed.
    for (const QivImportUrl* url = engine.urls.first; url; url = url->next)
        if (url->item) {
            ASSERT_EQ(url->item->url, url);
        }
    EXPECT_EQ(engine.firstMark, nullptr);
    EXPECT_EQ(engine.firstElement, nullptr);
}

// The style sheet is read before the markup so that its classes are known when the tags are
// handled. Each document goes in between a name marker and an end marker, and those ends are what
// ExpectWellFormed counts. List numbering and line building come last, as they work on the items
// that ParseMarkup leaves.
void RunRound(QivImport& engine, const std::vector<std::string>& documents, const std::string& sheet) {
    engine.Reset();
    engine.ParseStyleSheet(reinterpret_cast<const unsigned char*>(sheet.data()), int(sheet.size()));
    for (const std::string& markup : documents) {
        engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, u"d/ch.html");
        engine.AppendBytes(markup.data(), int(markup.size()));
        engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    }
    // DecodeChunks stops at document ends and returns 2 for them, so it is called until it returns
    // something else.
    while (engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0) == 2) {
    }
    engine.ParseMarkup();
    engine.ApplyListNumbering();
    // A limit above zero switches the length rule on: 50 for one document, 150 for three.
    engine.BuildLines(int(documents.size() * 50));
}

TEST(ImportMarkupFuzz, RandomAndMutatedMarkupLeavesAWellFormedList) {
    std::mt19937 rng(1709);
    QivImport engine;
    std::string previous = "<p class=n>x</p>";
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> documents;
        for (int d = int(1 + rng() % 3); d > 0; --d)
            documents.push_back(rng() % 2 ? RandomMarkup(rng) : Mutated(previous, rng));
        // The next round may mutate this text again, so damage can pile up over many rounds.
        previous = documents.back();
        std::string sheet = rng() % 2 ? ".n{font-weight:bold} .i{font-style:italic;text-decoration:underline}" : "";
        // An empty sheet stays empty, since Mutated makes no edit without a byte to start from.
        sheet = Mutated(sheet, rng);
        engine.preformatted = rng() % 4 == 0;
        RunRound(engine, documents, sheet);
        // An ASSERT inside the helper ends only the helper. This wrapper carries the failure out,
        // so the test stops at the first bad round and names it.
        ASSERT_NO_FATAL_FAILURE(ExpectWellFormed(engine, int(documents.size()))) << "round " << round;
    }
}

// A real file mutated: bytes flipped, the file cut, tags doubled or dropped.
std::string MutatedFile(std::string text, std::mt19937& rng) {
    for (int k = int(1 + rng() % 6); k > 0 && !text.empty(); --k) {
        const size_t at = rng() % text.size();
        // The span runs from the last "<" at or before the chosen byte to the first ">" at or
        // after it. Inside a tag that is the tag; in the "x" of "<b>x</b>" it is the whole
        // element, so text can be doubled or dropped as well.
        const size_t tagEnd = text.find('>', at);
        const size_t tagStart = text.rfind('<', at);
        switch (rng() % 4) {
        case 0:
            // Flips a single bit, so most of the file keeps its structure and the damage gets deep
            // into the passes.
            text[at] = char(text[at] ^ (1 << (rng() % 8)));
            break;
        case 1:
            text.resize(at);
            break;
        case 2:
            if (tagStart != std::string::npos && tagEnd != std::string::npos && tagStart < tagEnd)
                text.insert(tagStart, text.substr(tagStart, tagEnd + 1 - tagStart));
            break;
        default:
            if (tagStart != std::string::npos && tagEnd != std::string::npos && tagStart < tagEnd)
                text.erase(tagStart, tagEnd + 1 - tagStart);
            break;
        }
    }
    return text;
}

std::string MemberText(const std::string& epub, const std::string& member) {
    const QivMem bytes = importtest::ReadMember(QIV_TEST_DATA "/epub/" + epub, member);
    // Copied with its size, so the text does not end at a zero byte.
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
}

TEST(ImportMarkupFuzz, MutatedBooksLeaveAWellFormedList) {
    const std::vector<std::string> books = {
        importtest::ReadFile(QIV_TEST_DATA "/fb2/tika-test.fb2"),
        importtest::ReadFile(QIV_TEST_DATA "/fb2/pandoc-writer.fb2"),
        importtest::ReadFile(QIV_TEST_DATA "/fb2/pandoc-images-embedded.fb2"),
        MemberText("regime-anticancer-arabic.epub", "EPUB/Content/B_titlepage.xhtml"),
        MemberText("testEPUB.epub", "OPS/chapters/chapter1.html"),
        MemberText("childrens-literature.epub", "EPUB/nav.xhtml"),
    };
    std::mt19937 rng(2718);
    QivImport engine;
    for (int round = 0; round < 120; ++round) {
        // Every round damages a new copy of a book, so here the changes do not add up as they do
        // in the random test.
        std::vector<std::string> documents = {MutatedFile(books[rng() % books.size()], rng)};
        engine.preformatted = false;
        engine.pictureFolder = rng() % 2 == 0;
        RunRound(engine, documents, "");
        ASSERT_NO_FATAL_FAILURE(ExpectWellFormed(engine, 1)) << "round " << round;
    }
}

TEST(ImportMarkupFuzz, MutatedPackagesLeaveOnlyEntries) {
    const std::vector<std::string> packages = {
        MemberText("regime-anticancer-arabic.epub", "EPUB/package.opf"),
        MemberText("childrens-literature.epub", "EPUB/package.opf"),
        MemberText("testEPUB.epub", "META-INF/container.xml"),
    };
    std::mt19937 rng(3141);
    QivImport engine;
    for (int round = 0; round < 200; ++round) {
        const std::string xml = MutatedFile(packages[rng() % packages.size()], rng);
        engine.AppendBytes(xml.data(), int(xml.size()));
        engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(-3));
        engine.ParsePackageXml();
        // After ParsePackageXml only entry nodes may remain, whatever the damage to the XML.
        for (QivImportOEB* node = engine.firstNode; node; node = node->next) {
            ASSERT_EQ(node->kind, kNodeEntry) << "round " << round;
            // The fallback's result is not compared; on damaged references the call just has to
            // return without an error under the sanitizers.
            if (node->value == kEntrySpineItem)
                engine.ResolveOebFallback(node);
        }
        ASSERT_EQ(engine.firstMark, nullptr) << "round " << round;
        // Clears the chunks and nodes for the next round; the first one starts with a new engine.
        engine.Reset();
    }
}

}  // namespace
