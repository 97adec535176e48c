// The markup pipeline driver on the real engine and the language files of the build: code pages
// chosen per document, the book's language, and the file bar.

#include "import/import_window.h"
#include "import_window_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using importwindowtest::Utf8;
using importwindowtest::Wide;

std::string Fixture(const std::string& name) {
    return testsupport::ReadText(std::string(QIV_TEST_DATA) + "/" + name);
}

// The window with every language of the build loaded by its first run.
struct PipelineWindow : importwindowtest::WindowFixture {
    PipelineWindow() {
        host.languages = Wide(std::string(QIV_LANGUAGE_DIR) + "/");
        host.EnableLanguages({"Belarusian.lng", "Czech.lng", "English.lng", "French.lng", "German.lng",
                              "Italian.lng", "Polish.lng", "Russian.lng", "Spanish.lng", "Ukrainian.lng"});
        window.languageLoader = nullptr;  // the language files' own loader
        window.show();
        QCoreApplication::processEvents();  // the run of the showing: it loads the languages
    }
};

// One window for all: loading the languages takes seconds. Each test starts on a reset engine.
class ImportPipeline : public testing::Test {
protected:
    static void SetUpTestSuite() { shared = new PipelineWindow; }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override { window.engine.Reset(); }
    void TearDown() override { window.engine.Reset(); }

    static PipelineWindow* shared;
    TAA_Import& window = shared->window;

    void AddDocument(const std::string& bytes) {
        window.engine.AppendBytes(bytes.data(), int(bytes.size()));
        window.engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    }

    // A document as the markup readers hand one over: the marker that markup follows first.
    void AddMarkupDocument(const std::string& bytes) {
        window.engine.AppendMarker(kMarkerMarkupFollows);
        AddDocument(bytes);
    }

    void Run(int codepage, bool force, bool markup) {
        window.ImportMarkupPipeline(QivWideString(), 0x8000, codepage, force, markup);
    }

    // The words of the decoded documents, one blank between them.
    std::string Words() const {
        std::string out;
        for (const QivImportItem* item = window.engine.firstItem; item; item = item->next)
            if (item->kind == kItemText)
                out += Utf8(item->text.View()) + " ";
        return out;
    }

    std::string Language() const { return Utf8(window.engine.documentLanguage.View()); }

    // Each line of the documents: "P" when it starts a paragraph, "-" when not, and its text.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const QivImportLine* line = window.engine.firstLine; line; line = line->next) {
            std::string text = line->paragraphStart ? "P" : "-";
            for (const QivImportItem* item = line->startItem->next; item && item->kind != kItemLineStart;
                 item = item->next)
                text += item->kind == kItemText ? Utf8(item->text.View()) : item->kind == kItemBlanks ? " " : "";
            out.push_back(text);
        }
        return out;
    }
};

PipelineWindow* ImportPipeline::shared = nullptr;

// The first run loaded every enabled file; with none failing, the log does not list them.
TEST_F(ImportPipeline, LanguagesLoaded) {
    int count = 0;
    for (const QivSpellCheckDict* d = window.engine.spellCheck.firstDict; d; d = d->next)
        ++count;
    EXPECT_EQ(count, 10);
    const std::string log = Utf8(window.LogText());
    EXPECT_EQ(log.find("Loaded language module"), std::string::npos) << log;
    EXPECT_FALSE(window.errors);
}

TEST_F(ImportPipeline, EachDocumentGetsItsOwnCodePage) {
    AddDocument(Fixture("uchardet-windows-1251.cp1251.txt"));
    AddDocument(Fixture("uchardet-koi8-r.cp20866.txt"));
    Run(-256, false, false);
    const std::string words = Words();
    EXPECT_NE(words.find("популярностью"), std::string::npos);  // the CP1251 document
    EXPECT_NE(words.find("восьмибитовая"), std::string::npos);  // the KOI8-R document
    EXPECT_EQ(Language(), "Russian");
    EXPECT_EQ(window.engine.firstChunk, nullptr);  // the raw chunks are gone
}

// A document too short to tell its code page is read in the one before it.
TEST_F(ImportPipeline, AWeakDetectionKeepsTheCodePageBefore) {
    const std::string koi8Word = "1990 \xE7\xCF\xC4\xD9\xDD";  // "Годыщ" in KOI8-R
    struct Case {
        const char* what;
        bool afterKoi8;
        bool readAsKoi8;
    };
    const Case cases[] = {
        {"alone", false, false},
        {"after a KOI8-R document", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.engine.Reset();
        if (c.afterKoi8)
            AddDocument(Fixture("uchardet-koi8-r.cp20866.txt"));
        AddDocument(koi8Word);
        Run(-256, false, false);
        EXPECT_EQ(Words().find("1990 Годыщ ") != std::string::npos, c.readAsKoi8) << Words();
    }
}

TEST_F(ImportPipeline, AGivenCodePageWithForceStillDetectsTheLanguage) {
    for (bool force : {true, false}) {
        SCOPED_TRACE(force);
        window.engine.Reset();
        AddDocument(Fixture("czech.cp1250.txt"));
        Run(1250, force, false);
        EXPECT_NE(Words().find("současně"), std::string::npos);
        EXPECT_EQ(Language(), "Czech");
    }
}

TEST_F(ImportPipeline, MostDocumentsLanguageWinsADeclaredOneStays) {
    const std::string english =
        "The weather was fine and the children went out to play in the garden behind the old house. "
        "Their mother watched them from the kitchen window while she was making bread for dinner.";
    const std::string russian = Fixture("uchardet-windows-1251.cp1251.txt");
    {
        window.engine.Reset();
        AddDocument(russian);
        AddDocument(english);
        AddDocument(english);
        Run(-256, false, false);
        EXPECT_EQ(Language(), "English");
    }
    {
        window.engine.Reset();
        AddDocument(russian);
        Run(-256, false, false);
        EXPECT_EQ(Language(), "Russian");
    }
    {
        window.engine.Reset();
        AddDocument("<html><body><p>" + english + "</p></body></html>");
        AddDocument("<FictionBook><description><title-info><lang>de</lang></title-info></description>"
                      "<body><p>" + english + "</p></body></FictionBook>");
        Run(-256, false, true);
        EXPECT_EQ(Language(), "German");
    }
}

// Pictures fed after the last document (as the ePub reader feeds those that only the manifest
// names) decode to no item: the documents before them keep their lines, each paragraph, list
// item and heading a line of its own.
TEST_F(ImportPipeline, APictureAfterTheLastDocumentLeavesTheLinesBeforeIt) {
    const std::string page = "<html><body><section><h2>Title</h2><section><p>One day.</p><p>Another day.</p>"
                             "<ol><li>first</li><li>second</li></ol></section></section></body></html>";
    AddMarkupDocument(page);
    AddMarkupDocument(page);
    Run(-3, true, true);
    const std::vector<std::string> alone = Lines();
    for (const char* line : {"PTitle", "POne day.", "PAnother day.", "P1. first", "P2. second"})
        EXPECT_EQ(std::count(alone.begin(), alone.end(), line), 2) << line;

    window.engine.Reset();
    AddMarkupDocument(page);
    AddMarkupDocument(page);
    window.engine.AppendChunk(kChunkPicture, 2, 1, QivWideString(u"picture.png"));
    Run(-3, true, true);
    EXPECT_EQ(Lines(), alone);
}

// A declared language is the book's whatever the words say: declared by the package, by a
// document's head or by a META tag outside a head, it holds over text mostly in another
// language and over the documents after it that declare none.
TEST_F(ImportPipeline, ADeclaredLanguageHoldsOverMixedTextAndTheDocumentsAfterIt) {
    const std::string english =
        "<p>The weather was fine and the children went out to play in the garden behind the old house. "
        "Their mother watched them from the kitchen window while she was making bread for dinner.</p>";
    const std::string mixed = "<p>Мороз и солнце; день чудесный!</p>" + english;
    struct Case {
        const char* what;
        std::string package;
        std::string first;
    };
    const Case cases[] = {
        {"the package", "<package><metadata><dc:language>ru</dc:language></metadata></package>",
         "<html><body>" + mixed + "</body></html>"},
        {"a head", "", "<html><head><meta http-equiv=\"Content-Language\" content=\"ru\"></head><body>" + mixed +
                           "</body></html>"},
        {"a META outside a head", "", "<meta http-equiv=\"Content-Language\" content=\"ru\">" + mixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.engine.Reset();
        if (!c.package.empty()) {  // as the ePub reader reads its package
            window.engine.AppendBytes(c.package.data(), int(c.package.size()));
            window.engine.DecodeXmlChunks(window.engine.spellCheck.FindCodepage(-3));
            window.engine.ParsePackageXml();
            window.engine.ClearChunks();
        }
        AddMarkupDocument(c.first);
        AddMarkupDocument("<html><body>" + english + "</body></html>");
        Run(-3, true, true);
        EXPECT_EQ(Language(), "Russian");
    }
}

// Records the file bar's filled width at each of its paints.
struct BarPaints : QObject {
    explicit BarPaints(TAA_Import& w) : window(w) { window.PaintBoxProgressFile->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && (widths.empty() || widths.back() != window.FileProgress()))
            widths.push_back(window.FileProgress());
        return false;
    }
    TAA_Import& window;
    std::vector<int> widths;
};

TEST_F(ImportPipeline, FileBarShowsEachDocumentThenHides) {
    for (int documents : {1, 3}) {
        SCOPED_TRACE(documents);
        window.engine.Reset();
        BarPaints paints(window);
        for (int i = 0; i < documents; ++i)
            AddDocument("word");
        Run(-3, false, false);
        const int width = window.PaintBoxProgressFile->width();
        std::vector<int> expected;
        if (documents > 1)
            for (int i = 0; i < documents; ++i)
                expected.push_back(width * i / documents);
        if (!expected.empty())
            expected.push_back(-1);
        EXPECT_EQ(paints.widths, expected);
        EXPECT_EQ(window.FileProgress(), -1);
    }
}

}  // namespace
