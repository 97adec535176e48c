// Help files made by chmcmd (data/chm/made, recipe in make.sh; data/chm/pandoc, recipe in
// make.py) imported into books: the pages in the order of the contents or the links, each page's
// words those of pandoc's plain text.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "archive_walk.h"
#include "format_import_fixture.h"
#include "import/documents/qiv_chm.h"
#include "markup/import_engine.h"

using formatimport::FormatImport;
using formatimport::LetterRuns;
using formatimport::Utf8File;

namespace {

struct MadeChm {
    const char* file;
    std::vector<std::u16string> pages;  // in book order
};

const MadeChm kMade[] = {
    // Contents: "m.htm#x", "gone.htm" and an empty value are skipped, z.htm named twice stands
    // at its first place; a.htm follows by name.
    {"chm/made/contents/contents.chm", {u"z.htm", u"m.htm", u"notes.txt", u"a.htm"}},
    // No contents: the default page's links, depth first, a cycle walked once; x.htm by name.
    {"chm/made/links/links.chm", {u"start.htm", u"b.htm", u"c.htm", u"read.txt", u"x.htm"}},
};

// pandoc's plain text of a page, or a text page's own text.
std::u16string ExpectedText(const std::string& folder, const std::u16string& page) {
    const std::string name = platform::ToNativePath(page);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") return Utf8File(folder + "/" + name);
    return Utf8File(folder + "/" + name + ".pandoc");
}

}  // namespace

TEST(ChmBooks, PagesInContentsOrLinkOrder) {
    for (const MadeChm& made : kMade) {
        SCOPED_TRACE(made.file);
        QivImport engine;
        Qiv_CHM chm;
        ASSERT_FALSE(chm.ChmOpenArchiveFailed(QivWideString::FromWideString(platform::FromNativePath(TestData(made.file))),
                                              &engine));
        std::vector<std::u16string> pages;
        for (const Qiv_CHM_File* page : chm.Pages()) pages.push_back(page->name.ToWideString());
        EXPECT_EQ(pages, made.pages);
    }
}

// Text pages come with marker 12, the others with 11; pictures and the style sheet become
// part nodes of their kinds.
TEST(ChmBooks, MarkersAndParts) {
    QivImport engine;
    Qiv_CHM chm;
    ASSERT_FALSE(chm.ChmOpenArchiveFailed(
        QivWideString::FromWideString(platform::FromNativePath(TestData("chm/made/contents/contents.chm"))), &engine));
    chm.EmitChmPages();
    chm.EmitChmPictures();
    std::map<std::u16string, int> markers, parts;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next) {
        if (chunk->kind == kChunkMarker && chunk->subKind == kItemDocumentName && chunk->next)
            markers[chunk->text.ToWideString()] = chunk->next->value;
        if (chunk->kind == kChunkPicture) parts[chunk->text.ToWideString()] = chunk->subKind;
    }
    EXPECT_EQ(markers, (std::map<std::u16string, int>{{u"z.htm", 11}, {u"m.htm", 11}, {u"notes.txt", 12}, {u"a.htm", 11}}));
    EXPECT_EQ(parts, (std::map<std::u16string, int>{
                         {u"pic.png", 2}, {u"pic.jpg", 1}, {u"pic.gif", 3}, {u"style.css", 14}}));
}

// The book holds the pages' words in page order (1251 and UTF-8 pages alike); the engine may add
// words of its own (the book title from the first page's head).
TEST_F(FormatImport, ChmBookWordsArePandocsInPageOrder) {
    for (const MadeChm& made : kMade) {
        SCOPED_TRACE(made.file);
        const std::string source = TestData(made.file);
        const std::string path = temporary / std::filesystem::path(source).filename();
        std::filesystem::copy_file(source, path);
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << Log();
        std::vector<std::u16string> expected;
        for (const std::u16string& page : made.pages)
            for (const std::u16string& word : LetterRuns(ExpectedText(std::filesystem::path(source).parent_path(), page)))
                expected.push_back(word);
        const std::vector<std::u16string> words = LetterRuns(formatimport::OpenedBook(book).PlainText());
        size_t found = 0;
        for (size_t i = 0; i < words.size() && found < expected.size(); ++i)
            if (words[i] == expected[found]) ++found;
        EXPECT_EQ(found, expected.size()) << "missing from the book, in order: "
                                          << (found < expected.size() ? platform::ToNativePath(expected[found]) : "");
    }
}


// Books written by pandoc and split one page per chapter (index, chapters, notes), every page in
// the code page its meta names, compiled by chmcmd under four LCIDs. chmcmd's reset table lists a
// block more than the stream holds, where it ends, and pads the stream's last frame; harbour.en
// spans two reset intervals. Each book reads word for word: page by page in contents order, the
// page's title, then pandoc's plain text of the page.
TEST_F(FormatImport, PandocChmBooksReadWordForWord) {
    for (const char* name : {"harbour.en", "garten.de", "forest.ru", "river.uk"}) {
        SCOPED_TRACE(name);
        const std::string source = TestData(std::string("chm/pandoc/") + name);
        const std::string path = temporary / (std::string(name) + ".chm");
        std::filesystem::copy_file(source + ".chm", path);
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << Log();
        EXPECT_EQ(Log(), "");
        const std::vector<std::u16string> words = LetterRuns(formatimport::OpenedBook(book).PlainText());
        const std::vector<std::u16string> expected = LetterRuns(Utf8File(source + ".expected.txt"));
        const auto differ = std::mismatch(words.begin(), words.end(), expected.begin(), expected.end());
        EXPECT_TRUE(differ.first == words.end() && differ.second == expected.end())
            << "word " << (differ.first - words.begin()) << ": the book has \""
            << (differ.first != words.end() ? platform::ToNativePath(*differ.first) : "") << "\", the source \""
            << (differ.second != expected.end() ? platform::ToNativePath(*differ.second) : "") << "\" ("
            << words.size() << " words of " << expected.size() << ")";
    }
}
