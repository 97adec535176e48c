// The RTF, PalmDoc, Plucker, TCR and ePub importers end to end: real files through their reader,
// the markup pipeline and the book writer into a closed book, read back through the library's
// readers. What the readers themselves hand over is pinned against reference tools in their own
// tests; here the book must keep it, and a file a reader refuses must leave nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/little_endian.h"
#include "format_import_fixture.h"
#include "pandoc_text.h"
#include "platform/codepage.h"
#include "rtf_fixture.h"
#include "tests/support/damage_input.h"
#include "tests/support/zip_writer.h"

namespace {

using formatimport::FormatImport;
using formatimport::LetterRuns;
using importtest::OpenedBook;
using importwindowtest::Wide;
using testsupport::Bytes;

const std::string kData = QIV_TEST_DATA;

using Words = std::vector<std::u16string>;

Words BookWords(const std::string& book) { return LetterRuns(OpenedBook(book).PlainText()); }

std::set<std::u16string> WordSet(const Words& words) { return {words.begin(), words.end()}; }

// The words the RTF reader hands the engine.
Words RtfReaderWords(const std::string& path) {
    QivRtf reader;
    QivImport engine;
    EXPECT_FALSE(reader.OpenFile(Wide(path)));
    EXPECT_FALSE(RtfParse(reader, engine));
    return LetterRuns(rtftest::ChainUnits(engine));
}

std::u16string Cp1251File(const std::string& path) {
    const std::string bytes = testsupport::ReadText(path);
    std::u16string text(bytes.size(), u'\0');
    text.resize(size_t(platform::MultiByteToWideChar(1251, bytes.data(), int(bytes.size()), text.data(), int(text.size()))));
    return text;
}

std::vector<std::string> FilesOf(const std::string& folder, const std::string& extension) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ReaderImport : public FormatImport {
protected:
    using Importer = QivWideString (FormatImporters::*)(TAA_Import&, const QivWideString&, const QivWideString&);

    // Runs one importer on the file whatever its extension; the new book's path, empty for none.
    std::string ImportWith(Importer importer, const std::string& path) {
        const size_t before = filing.calls.size();
        const QivWideString book = (shared->importers.*importer)(window, Wide(path), Wide(path));
        EXPECT_EQ(filing.calls.size(), before + (book.IsEmpty() ? 0 : 1));
        return platform::ToNativePath(book.View());
    }
    // No book was made, nothing is left in the books folder, and the engine is empty.
    void ExpectNothingLeft() {
        EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
        EXPECT_EQ(window.engine.firstChunk, nullptr);
        EXPECT_EQ(window.engine.firstItem, nullptr);
    }
};

TEST_F(ReaderImport, EveryRtfDocumentKeepsTheWordsOfItsReader) {
    const std::vector<std::string> documents = FilesOf(kData + "/rtf", ".rtf");
    ASSERT_EQ(documents.size(), 24u);
    for (const std::string& path : documents) {
        SCOPED_TRACE(path);
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << Log();
        EXPECT_TRUE(OpenedBook(book).Opened());
        EXPECT_EQ(BookWords(book), RtfReaderWords(path));
    }
    // The one document with no text: an object whose picture is ten bytes behind "\bin", dropped.
    EXPECT_EQ(Log(), "WARNING: No text found, the book is empty - " + kData + "/rtf/testBinControlWord.rtf");
}

// The language a book of each RTF document is filed with. The detector names the language
// whose dictionary alone knows most of the words; the writer's default language ("deflang")
// holds unless many of the words are plainly another language's. Without either, a text whose
// words no dictionary knows, or that two dictionaries know alike, has no language.
TEST_F(ReaderImport, EveryRtfDocumentIsFiledInItsLanguage) {
    struct Case {
        const char* file;
        const char16_t* language;
    };
    const Case cases[] = {
        {"accent.rtf", u""},  // "le café où on ne fume pas": the English list knows these words too
        {"bookmark.rtf", u"English"},
        {"footnote.rtf", u"English"},
        {"formatting.rtf", u"English"},
        {"link.rtf", u""},         // "pandoc"
        {"list_simple.rtf", u""},  // "one two sub new list": the Polish list knows them too
        {"table_nested.rtf", u"English"},
        {"table_nested_malformed_itap.rtf", u"English"},
        {"table_simple.rtf", u""},  // single letters
        {"testBinControlWord.rtf", u"English"},  // no words: deflang 1033
        {"testRTF-ms932.rtf", u"English"},
        {"testRTF.rtf", u"French"},  // four words, deflang 1036
        {"testRTFHexEscapeInsideWord.rtf", u"English"},  // six Portuguese words, deflang 1033
        {"testRTFIgnoredControlWord.rtf", u"English"},
        {"testRTFInvalidUnicode.rtf", u"English"},
        {"testRTFJapanese.rtf", u""},
        {"testRTFNewlines.rtf", u"French"},  // "one two three four", deflang 1036
        {"testRTFTableCellSeparation.rtf", u"English"},
        {"testRTFUmlautSpaces.rtf", u"English"},  // "Übersicht", deflang 1033
        {"testRTFUnicodeGothic.rtf", u"English"},
        {"testRTFWindowsCodepage1250.rtf", u"Polish"},
        {"testRTFWithCurlyBraces.rtf", u"Russian"},  // five English words, deflang 1049
        {"testRTFWord2010CzechCharacters.rtf", u"Czech"},  // deflang 1033, but dozens of Czech words
        {"unicode.rtf", u""},
    };
    ASSERT_EQ(std::size(cases), FilesOf(kData + "/rtf", ".rtf").size());
    for (const Case& c : cases) {
        const std::string book = Import(kData + "/rtf/" + c.file);
        ASSERT_FALSE(book.empty()) << c.file << Log();
        EXPECT_EQ(filing.calls.back().language, c.language) << c.file;
    }
    // Fourteen Russian words (the Russian list knows 12) that the default language, English,
    // knows none of.
    const std::string book = Import(kData + "/rtf-made/russian-deflang1033.rtf");
    ASSERT_FALSE(book.empty()) << Log();
    EXPECT_EQ(filing.calls.back().language, u"Russian");
}

// Esc is answered inside the RTF parse: pressed at the first look for it while the parse is
// under way (the engine holds the start of its input, and the document's title, which the parse
// gives the engine at its end, is not there yet), the import stops there with no book and no
// error line.
TEST_F(ReaderImport, EscIsAnsweredInsideTheRtfParse) {
    const QivImport& engine = window.engine;
    bool pressed = false;
    shared->host.pressWhen = [&] {
        return pressed = pressed || (engine.firstChunk != nullptr && engine.bookTitle.IsEmpty());
    };
    EXPECT_EQ(Import(kData + "/rtf/testRTF.rtf"), "");
    shared->host.pressWhen = nullptr;
    EXPECT_TRUE(pressed) << "the parse never looked for Esc";
    EXPECT_EQ(window.GetModalResult(), platform::ModalResult::Cancel);
    EXPECT_EQ(("\n" + Log()).find("\nERROR"), std::string::npos) << Log();
    EXPECT_EQ(engine.firstItem, nullptr);
}

// RTF gives them in its information group, an ePub in its package's metadata.
TEST_F(ReaderImport, TitleAndAuthorOfTheFormatsThatHoldThem) {
    struct Case {
        const char* file;
        const char16_t* title;
        const char16_t* authors;
    };
    const Case cases[] = {
        {"rtf/testRTF.rtf", u"Test d\u2019indexation Word", u"Bibliotheque"},
        // The information group's text in the document's code page: 932, 1251.
        {"rtf/testRTF-ms932.rtf", u"タイトル", u"shinsuke"},
        {"rtf/testRTFWithCurlyBraces.rtf", u"Методика", u"kashina"},
        {"rtf/testRTFIgnoredControlWord.rtf", u"test rft document", u""},
        {"epub/wasteland.epub", u"The Waste Land", u"T.S. Eliot"},
        {"epub/epub2_cover.epub", u"Pandoc EPUB Test", u"François Martin"},
        // Several creators: one line each.
        {"epub/regime-anticancer-arabic.epub", u"Le Vrai Régime anti-cancer",
         u"Pr David Khayat\r\nNathalie Hutter-Lardeau\r\nMarina Khalil Fayad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(Import(kData + "/" + c.file).empty()) << Log();
        EXPECT_EQ(filing.calls.back().title, c.title);
        EXPECT_EQ(filing.calls.back().authors, c.authors);
    }
}

// picture.rtf is pandoc's RTF of a 16 x 9 PNG: the book's picture table ends with its bytes.
TEST_F(ReaderImport, AnRtfPictureComesBackByteEqual) {
    shared->host.options.SetChildInt(34, 0);
    shared->host.options.SetChildInt(35, 0);
    const Bytes png = testsupport::ReadAll(kData + "/rtf-made/picture.png");
    const std::string book = Import(kData + "/rtf-made/picture.rtf");
    ASSERT_FALSE(book.empty()) << Log();
    OpenedBook opened(book);
    ASSERT_TRUE(opened.Has(u"Images"));
    const Bytes images = opened.Entry(u"Images");
    ASSERT_GE(images.size(), png.size());
    EXPECT_EQ(GetLE32(images.data()), 1u);
    EXPECT_EQ(Bytes(images.end() - long(png.size()), images.end()), png);
    EXPECT_EQ(LetterRuns(opened.PlainText()), (Words{u"A", u"picture", u"After", u"it"}));
}

TEST_F(ReaderImport, PalmBooksGiveTheirText) {
    struct Case {
        const char* file;
        const char* expected;  // a file of the same text in code page 1251, or words it holds
        bool isFile;
    };
    const Case cases[] = {
        {"cyrillic-1251-lz77.pdb", "cyrillic-1251-decoded.txt", true},
        {"cyrillic-1251-stored.pdb", "cyrillic-1251-decoded.txt", true},
        {"sample-textread.mobi", "sample-textread.txt", true},
        {"UnitTest.pdb", "This is a test document used for unit test", false},
        {"UnitTestDOC.pdb", "This is a test document used for unit test", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string book = ImportWith(&FormatImporters::ImportPalmFile, kData + "/palm/" + c.file);
        ASSERT_FALSE(book.empty()) << Log();
        const Words words = BookWords(book);
        if (c.isFile) {
            EXPECT_EQ(words, LetterRuns(Cp1251File(kData + "/palm/" + c.expected)));
        } else {
            const Words expected = LetterRuns(platform::FromNativePath(c.expected));
            EXPECT_NE(std::search(words.begin(), words.end(), expected.begin(), expected.end()), words.end());
        }
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(ReaderImport, ATcrBookGivesItsText) {
    const std::string book = ImportWith(&FormatImporters::ImportTcrFile, kData + "/palm/tcr-sample.tcr");
    ASSERT_FALSE(book.empty()) << Log();
    EXPECT_EQ(BookWords(book), (Words{u"The", u"quick", u"fox", u"Жил"}));
}

TEST_F(ReaderImport, RefusedPalmAndTcrBooksLeaveOnlyTheirLine) {
    struct Case {
        const char* file;
        bool tcr;
    };
    const Case cases[] = {
        {"sample-drm-v1.mobi", false},        {"tcr-signature-only.tcr", true},
        {"tcr-cut-dictionary.tcr", true},     {"cyrillic-1251-lz77.pdb", true},
        {"missing.pdb", false},               {"missing.tcr", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        window.TntMemoLog->clear();
        const std::string path = kData + "/palm/" + c.file;
        EXPECT_EQ(ImportWith(c.tcr ? &FormatImporters::ImportTcrFile : &FormatImporters::ImportPalmFile, path), "");
        EXPECT_EQ(Log(), "ERROR: PALM convert error - " + path);
        ExpectNothingLeft();
    }
}

// Every word of pandoc's plain text is in the book; title and author come from the package.
TEST_F(ReaderImport, EpubBooksHoldTheWordsOfPandocsText) {
    for (const std::string& text : FilesOf(kData + "/epub/pandoc", ".txt")) {
        const std::string name = std::filesystem::path(text).stem().string();
        SCOPED_TRACE(name);
        const std::string book = Import(kData + "/epub/" + name + ".epub");
        ASSERT_FALSE(book.empty()) << Log();
        const std::set<std::u16string> ours = WordSet(BookWords(book));
        std::string missing;
        for (const std::u16string& word : LetterRuns(pandoctext::PandocWords(text)))
            if (!ours.count(word)) missing += " " + platform::ToNativePath(word);
        EXPECT_EQ(missing, "");
    }
    EXPECT_EQ(Log(), "");
}

// Every <p> starts a paragraph of the book, whatever encloses it; p-elements.txt counts them
// with Python's html.parser. The pictures fed after a book's last document made every document
// before them parsed again, their line breaks gone.
TEST_F(ReaderImport, EpubBooksHoldAParagraphForEveryParagraphElement) {
    std::istringstream list(testsupport::ReadText(kData + "/epub/p-elements.txt"));
    int books = 0;
    for (std::string line; std::getline(list, line); ++books) {
        const std::string name = line.substr(0, line.find('\t'));
        SCOPED_TRACE(name);
        const std::string book = Import(kData + "/epub/" + name);
        ASSERT_FALSE(book.empty()) << Log();
        const std::vector<std::u16string> paragraphs = OpenedBook(book).Paragraphs();
        const auto withText = std::count_if(paragraphs.begin(), paragraphs.end(), [](const std::u16string& p) {
            return p.find_first_not_of(u" \t") != std::u16string::npos;
        });
        EXPECT_GE(withText, std::stol(line.substr(line.find('\t') + 1)));
    }
    EXPECT_EQ(books, 30);
}

// A package's dc:language is the book's language, whatever language its words are in.
TEST_F(ReaderImport, EpubBooksAreFiledInTheLanguageTheirPackageDeclares) {
    struct Case {
        const char* file;
        const char16_t* language;
    };
    const Case cases[] = {
        {"childrens-literature.epub", u"English"},
        {"epub2_cover.epub", u"German"},  // "de-DE"; its few words are English
        {"features.epub", u"English"},    // the first of "en" and "jp"
        {"regime-anticancer-arabic.epub", u"Arabic"},  // no dictionary: the language table's name
        {"wasteland.epub", u"English"},  // "en-US"
    };
    for (const Case& c : cases) {
        const std::string book = Import(kData + "/epub/" + c.file);
        ASSERT_FALSE(book.empty()) << c.file << Log();
        EXPECT_EQ(filing.calls.back().language, c.language) << c.file;
    }
}

// reading-orders.txt marks the books whose read must fail (Python's zipfile and xml.etree).
TEST_F(ReaderImport, EpubBooksTheReaderRefusesLeaveOnlyTheirLine) {
    std::istringstream list(testsupport::ReadText(kData + "/epub/reading-orders.txt"));
    int refused = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.find("\tFAIL") == std::string::npos) continue;
        const std::string path = kData + "/epub/" + line.substr(0, line.find('\t'));
        SCOPED_TRACE(path);
        window.TntMemoLog->clear();
        EXPECT_EQ(Import(path), "");
        EXPECT_EQ(Log(), "ERROR: ePub read error - " + path);
        ExpectNothingLeft();
        ++refused;
    }
    EXPECT_EQ(refused, 3);
}

// The book of variant-nameless-member.epub as stored members, with three
// thousand members without a name (and without data) after its first chapter.
std::string WriteManyNamelessEpub(const testsupport::TempDir& dir) {
    const std::string container =
        "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
    const std::string opf =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
        "version=\"2.0\"><metadata/><manifest><item id=\"a\" href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"b\" href=\"two.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>";
    const auto page = [](const std::string& words) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
               words + "</title></head><body><p>" + words + "</p></body></html>";
    };
    std::vector<std::pair<std::string, std::string>> members = {{"mimetype", "application/epub+zip"},
                                                                {"META-INF/container.xml", container},
                                                                {"OEBPS/content.opf", opf},
                                                                {"OEBPS/one.xhtml", page("alpha")}};
    for (int n = 0; n < 3000; ++n)
        members.push_back({"", ""});
    members.push_back({"OEBPS/two.xhtml", page("bravo")});
    const std::string path = dir / "many-nameless.epub";
    testsupport::WriteAll(path, testsupport::StoredZip(members));
    return path;
}

// A damaged ePub is a book of what could be read, with a line for the damaged archive or member
// and for each document of the reading order that a damaged archive lost. Of many members that
// cannot be read the first ten are a line each, and one line counts the rest.
TEST_F(ReaderImport, DamagedEpubsKeepWhatCouldBeReadAndNameWhatCouldNot) {
    testsupport::TempDir made;
    std::vector<std::string> manyLines;
    for (int place = 5; place <= 14; ++place)
        manyLines.push_back("ERROR: ePub member cannot be read - | #" + std::to_string(place));
    manyLines.push_back("ERROR: Further ePub members that cannot be read: 2990 - ");
    // Twelve copies of the chapter's bytes and a broken directory: the copies are damage, named
    // or counted, and the one the spine names is not missing as well.
    std::vector<std::string> copyLines = {"ERROR: ePub archive damaged - "};
    for (int n = 1; n <= 10; ++n)
        copyLines.push_back(std::string("ERROR: ePub member cannot be read - | OEBPS/copy-") + (n < 10 ? "0" : "") +
                            std::to_string(n) + ".xhtml");
    copyLines.push_back("ERROR: Further ePub members that cannot be read: 2 - ");
    copyLines.push_back("ERROR: ePub member missing from the damaged archive - | OEBPS/gone.xhtml");
    struct Case {
        std::string file;  // in the data folder, or a path of the test's own
        std::vector<std::u16string> kept, lost;  // words of documents read and of those not read
        std::vector<std::string> lines;         // each followed by the path, " | " and the member
    };
    const Case cases[] = {
        // The first half of a book, cut in its cover picture: the chapters before it are read.
        {"testEPUB-first-half.epub",
         {u"One", u"superchapters"},
         {u"Contents"},
         {"ERROR: ePub archive damaged - | OPS/CoverDesign.jpg",
          "ERROR: ePub member missing from the damaged archive - | OPS/CoverPage.html",
          "ERROR: ePub member missing from the damaged archive - | OPS/TableOfContents.html"}},
        // A sound archive whose second chapter fails its CRC-32.
        {"variant-damaged-member.epub",
         {u"alpha", u"charlie"},
         {u"bravo", u"brave"},
         {"ERROR: ePub member cannot be read - | OEBPS/two.xhtml"}},
        // A central entry after the first chapter's that names its bytes again: passed over,
        // and the chapters after it read.
        {"variant-shared-member.epub",
         {u"alpha", u"bravo", u"charlie"},
         {},
         {"ERROR: ePub member cannot be read - | OEBPS/copy.xhtml"}},
        // A member after the first chapter whose name begins with a zero byte: passed over, named
        // by its place, and the chapters after it read.
        {"variant-nameless-member.epub",
         {u"alpha", u"bravo", u"charlie"},
         {u"delta"},
         {"ERROR: ePub member cannot be read - | #5"}},
        {WriteManyNamelessEpub(made), {u"alpha", u"bravo"}, {}, manyLines},
        {"variant-shared-past-ten.epub", {u"alpha"}, {}, copyLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        window.TntMemoLog->clear();
        const std::string path = c.file.starts_with("/") ? c.file : kData + "/epub/" + c.file;
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << Log();
        const std::set<std::u16string> words = WordSet(BookWords(book));
        for (const std::u16string& word : c.kept)
            EXPECT_TRUE(words.count(word)) << platform::ToNativePath(word);
        for (const std::u16string& word : c.lost)
            EXPECT_FALSE(words.count(word)) << platform::ToNativePath(word);
        std::string expected;
        for (const std::string& line : c.lines) {
            const size_t at = line.find(" - | ") + 3;
            expected += (expected.empty() ? "" : "\n") +
                        (line.ends_with(" - ") ? line + path : line.substr(0, at) + path + " " + line.substr(at));
        }
        EXPECT_EQ(Log(), expected);
    }
}

// A spine that names one document 200 times: the book holds it once (its 73 paragraphs, the
// word "named" 576 times as the document has it), and its picture once, without a line.
TEST_F(ReaderImport, AnEpubNamingOneDocumentManyTimesHoldsItOnce) {
    const std::string book = Import(kData + "/epub/variant-spine-repeats.epub");
    ASSERT_FALSE(book.empty()) << Log();
    EXPECT_EQ(Log(), "");
    const Words words = BookWords(book);
    EXPECT_EQ(std::count(words.begin(), words.end(), u"papa"), 1);
    EXPECT_EQ(std::count(words.begin(), words.end(), u"named"), 576);
    OpenedBook opened(book);
    const std::vector<std::u16string> paragraphs = opened.Paragraphs();
    EXPECT_EQ(std::count_if(paragraphs.begin(), paragraphs.end(),
                            [](const std::u16string& p) { return p.find(u"named") != std::u16string::npos; }),
              72);
}

// Random damage of one file per format through the whole importer: each round makes a book that
// opens or no book at all, and leaves nothing else in the books folder.
TEST_F(ReaderImport, RandomDamageGivesAWholeBookOrNone) {
    struct Case {
        const char* file;
        const char* name;  // under which the round's input is kept (its extension picks the importer)
        unsigned seed;
    };
    const Case cases[] = {
        {"/rtf/testRTF.rtf", "import-damage.rtf", 3301},
        {"/palm/cyrillic-1251-lz77.pdb", "import-damage.pdb", 3302},
        {"/palm/UnitTest.pdb", "import-damage-plucker.pdb", 3303},
        {"/palm/tcr-sample.tcr", "import-damage.tcr", 3304},
        {"/epub/variant-guide.epub", "import-damage.epub", 3305},
    };
    constexpr int kRounds = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes original = testsupport::ReadAll(kData + c.file);
        std::mt19937 random(c.seed);
        testsupport::DamageInput input(c.name);
        for (int round = 0; round < kRounds; ++round) {
            Bytes damaged = original;
            const int changes = 1 + int(random() % 8);
            for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = uint8_t(random());
            if (random() % 4 == 0) damaged.resize(random() % damaged.size());
            const std::string& path = input.Keep(damaged);
            const size_t filed = filing.calls.size();
            const std::string book = Import(path);
            if (!book.empty()) {
                EXPECT_TRUE(OpenedBook(book).Opened()) << input.Note();
                std::filesystem::remove(book);
            }
            EXPECT_TRUE(std::filesystem::is_empty(books.Path())) << input.Note();
            EXPECT_LE(filing.calls.size(), filed + 1);
            ASSERT_EQ(window.engine.firstChunk, nullptr) << input.Note();
            ASSERT_FALSE(testing::Test::HasFailure()) << input.Note();
        }
    }
}

}  // namespace
