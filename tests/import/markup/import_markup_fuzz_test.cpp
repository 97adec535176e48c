// Outside markup through the tokenizer, the list and style passes and the line building under the
// sanitizers: random and mutated markup (deep nesting; unterminated comments, tags, quotes and
// CDATA; random bytes) and style sheets. After each round the item list is well formed.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "import/markup/import_engine.h"

namespace {

const char* const kPieces[] = {
    "<p>", "</p>", "<div class=n>", "</div>", "<b>", "</b>", "<span class=\"i", "<br/>", "<pre>", "</pre>",
    "<ul>", "<li>", "</ul>", "<ol>", "</ol>", "<a name=x id=y>", "<a href=\"#x\">", "</a>", "<h1>", "</h1>",
    "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE html>", "<?xml?>", "<", ">", "<x", "\"", "'", "&amp;",
    "&#", "&#x1F600;", "&#7;", "&nosuch", "%41", "\n", "\r\n", " ", "  ", "\t", "word", "Word.", "a,b",
    "3.5", "www.x", "(", ")", "...", "\xC3\xA9", "\xFF", "\x00",
};

std::string RandomMarkup(std::mt19937& rng) {
    std::string markup;
    const int pieces = int(rng() % 120);
    for (int i = 0; i < pieces; ++i) {
        const int pick = int(rng() % 100);
        if (pick < 85) {
            const char* piece = kPieces[rng() % std::size(kPieces)];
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
        ASSERT_EQ(item->previous, previous);
        previous = item;
        ends += item->kind == kItemDocumentEnd;
        if (item->kind == kItemLineStart) {
            ++lineItems;
            ASSERT_NE(item->line, nullptr);
            ASSERT_EQ(item->line->startItem, item);
        }
        if ((item->kind == kItemAnchor || item->kind == kItemDocumentName) && item->url) {
            ASSERT_EQ(item->url->item, item);
        }
        ASSERT_NE(item->kind, kItemMark);
        ASSERT_NE(item->kind, kItemStyleEnd);
    }
    ASSERT_EQ(engine.lastItem, previous);
    EXPECT_EQ(ends, documents);
    int lines = 0;
    for (const QivImportLine* line = engine.firstLine; line; line = line->next, ++lines)
        ASSERT_EQ(line->startItem->line, line);
    EXPECT_EQ(lines, lineItems);
    for (const QivImportUrl* url = engine.firstUrl; url; url = url->next)
        if (url->item) {
            ASSERT_EQ(url->item->url, url);
        }
    EXPECT_EQ(engine.firstMark, nullptr);
    EXPECT_EQ(engine.firstElement, nullptr);
}

void RunRound(QivImport& engine, const std::vector<std::string>& documents, const std::string& sheet) {
    engine.Reset();
    engine.ParseStyleSheet(reinterpret_cast<const unsigned char*>(sheet.data()), int(sheet.size()));
    for (const std::string& markup : documents) {
        engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, u"d/ch.html");
        engine.AppendBytes(markup.data(), int(markup.size()));
        engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    }
    while (engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0) == 2) {
    }
    engine.ParseMarkup();
    engine.ApplyListNumbering();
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
        previous = documents.back();
        std::string sheet = rng() % 2 ? ".n{font-weight:bold} .i{font-style:italic;text-decoration:underline}" : "";
        sheet = Mutated(sheet, rng);
        engine.preformatted = rng() % 4 == 0;
        RunRound(engine, documents, sheet);
        ASSERT_NO_FATAL_FAILURE(ExpectWellFormed(engine, int(documents.size()))) << "round " << round;
    }
}

}  // namespace
