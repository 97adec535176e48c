#include "import/documents/epub_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "palm_epub_chain.h"
#include "pandoc_text.h"
#include "platform/native_path.h"
#include "tests/support/damage_input.h"
#include "tests/support/poll_pace.h"
#include "tests/support/test_files.h"

namespace {

using palmepub::Transcript;
using palmepub::Utf8;

std::string EpubData(const std::string& name) { return std::string(QIV_TEST_DATA) + "/epub/" + name; }
QivWideString Wide(const std::string& path) { return QivWideString(std::u16string_view(platform::FromNativePath(path))); }

std::vector<std::string> ReadingOrderNames(const Qiv_ePub& reader) {
    std::vector<std::string> names;
    for (const Qiv_ePub_File_Spine& entry : reader.ReadingOrder())
        names.push_back(Utf8(entry.member->name.View()));
    return names;
}

// The text of every document the engine was fed, decoded as UTF-8 and parsed as markup, each
// document's text after its name.
struct BookText {
    std::vector<std::string> names;
    std::vector<std::u16string> texts;
};

std::u16string ItemText(const QivImport& engine) {
    std::u16string out;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        if (item->kind == kItemText)
            out += item->text.View();
        else if (item->kind == kItemBlanks || item->kind == kItemLineEnd)
            out += u' ';
    }
    return out;
}

BookText DecodeFedBook(QivImport& engine) {
    BookText book;
    QivSpellCheckCodepage* utf8 = engine.spellCheck.FindCodepage(-3);
    for (;;) {
        const int result = engine.DecodeChunks(utf8, 0);
        engine.ParseMarkup();
        const QivImportItem* first = engine.firstItem;
        book.names.push_back(first && first->kind == kItemDocumentName ? Utf8(first->text.View()) : "");
        book.texts.push_back(ItemText(engine));
        engine.ClearDocument();
        if (result != 2)
            break;
    }
    return book;
}

std::set<std::u16string> Words(std::u16string_view text) {
    std::set<std::u16string> words;
    std::u16string word;
    for (char16_t unit : std::u16string(text) + u' ') {
        if (CharClassFlags[unit] & kCharLetter) {
            word += unit;
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

// The bytes the reader holds of its members (before the book is fed, which takes the documents').
int64_t Held(const Qiv_ePub& reader) {
    int64_t held = 0;
    for (const Qiv_ePub_File& member : reader.Members())
        held += member.data.Size();
    return held;
}

// How many hrefs the read resolved: each resolution charges the budget two bytes a unit of the
// package folder's part of its path (the folder, its dots resolved, and a "/").
int64_t Resolutions(const QivImport& engine, const Qiv_ePub& reader) {
    const int64_t each = 2 * (int64_t(ResolveDots(reader.PackageFolder().View()).size()) + 1);
    const int64_t charged = engine.budget.Decoded() - Held(reader);
    EXPECT_EQ(charged % each, 0) << charged;
    return charged / each;
}

// The most a read resolves: each href of the manifest and the guide once, and once more for
// each entry of the reading order.
int64_t MostResolutions(const QivImport& engine, const Qiv_ePub& reader) {
    std::set<std::u16string> hrefs;
    for (const QivImportOEB* node = engine.firstNode; node; node = node->next)
        if (node->kind == kNodeEntry && (node->value == kEntryManifestItem || node->value == kEntryGuideReference))
            hrefs.insert(std::u16string(node->text[2].View().substr(0, node->text[2].View().find(u'#'))));
    return int64_t(hrefs.size() + reader.ReadingOrder().size());
}

// The reading order of every book of the data folder, as reading_orders.py computed it with
// Python's zipfile and xml.etree ("FAIL" where the read must fail).
TEST(EPubRead, ReadingOrdersOfTheTestBooks) {
    std::ifstream list(EpubData("reading-orders.txt"));
    std::string line;
    int books = 0;
    while (std::getline(list, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        ASSERT_GE(fields.size(), 2u) << line;
        const std::string book = fields[0];
        fields.erase(fields.begin());
        QivImport engine;
        Qiv_ePub reader;
        const bool failed = EPubReadFailed(reader, Wide(EpubData(book)), &engine);
        if (fields[0] == "FAIL") {
            EXPECT_TRUE(failed) << book;
        } else {
            EXPECT_FALSE(failed) << book;
            EXPECT_EQ(ReadingOrderNames(reader), fields) << book;
        }
        ++books;
    }
    EXPECT_EQ(books, 34);
}

// The documents make_costly_epubs.py has the spine of missing-documents.epub name, as the reader
// joins them to the package folder.
std::vector<std::string> MissingDocuments() {
    std::vector<std::string> names;
    for (int n = 0; n < 20000; ++n) {
        std::string number = std::to_string(n);
        names.push_back("OEBPS/missing-" + std::string(5 - number.size(), '0') + number + ".xhtml");
    }
    return names;
}

// The first copies of variant-shared-past-ten.epub's chapter, as its central directory names them.
std::vector<std::string> CopyNames(int count) {
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n)
        names.push_back(std::string("OEBPS/copy-") + (n < 10 ? "0" : "") + std::to_string(n) + ".xhtml");
    return names;
}

// What a damaged archive or member cost the book is noted, whether the read fails or not; a
// sound book, and a file that is no ZIP archive at all, note nothing.
TEST(EPubRead, DamageIsNoted) {
    struct Case {
        std::string file;  // in the data folder, or bytes of a file of the test's own
        bool failed;
        bool archiveDamaged;
        const char* broken;
        std::vector<std::string> unread, missing, order;
        int64_t moreUnread = 0;
    };
    const Case cases[] = {
        {"testEPUB-first-half.epub", false, true, "OPS/CoverDesign.jpg", {},
         {"OPS/CoverPage.html", "OPS/TableOfContents.html"}, {"OPS/chapters/chapter1.html", "OPS/chapters/chapter2.html"}},
        {"variant-damaged-member.epub", false, false, "", {"OEBPS/two.xhtml"}, {},
         {"OEBPS/one.xhtml", "OEBPS/three.xhtml"}},
        {"testEPUB.epub", false, false, "", {}, {},
         {"OPS/CoverPage.html", "OPS/TableOfContents.html", "OPS/chapters/chapter1.html", "OPS/chapters/chapter2.html"}},
        // A central entry after the first chapter's names its bytes again: it is passed over as
        // unread, and the chapters after it are read.
        {"variant-shared-member.epub", false, false, "", {"OEBPS/copy.xhtml"}, {},
         {"OEBPS/one.xhtml", "OEBPS/two.xhtml", "OEBPS/three.xhtml"}},
        // A member after the first chapter whose name begins with a zero byte: passed over as
        // unread, named by its place, and the chapters after it are read.
        {"variant-nameless-member.epub", false, false, "", {"#5"}, {},
         {"OEBPS/one.xhtml", "OEBPS/two.xhtml", "OEBPS/three.xhtml"}},
        // A cut archive whose spine names 20,000 documents it lacks: each is noted once.
        {"missing-documents.epub", false, true, "OEBPS/cut.xhtml", {}, MissingDocuments(),
         {"OEBPS/chapter.xhtml"}},
        // Twelve central entries name the chapter's bytes again, then the directory breaks: the
        // first ten are named, two counted. The twelfth, which the spine names, is no missing
        // document too: each entry is counted once.
        {"variant-shared-past-ten.epub", false, true, "", CopyNames(10), {"OEBPS/gone.xhtml"}, {"OEBPS/one.xhtml"}, 2},
        {"not a zip", true, false, "", {}, {}, {}},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = EpubData(c.file);
        if (!std::filesystem::exists(path)) {
            path = dir / "own.epub";
            testsupport::WriteAll(path, c.file);
        }
        QivImport engine;
        Qiv_ePub reader;
        EXPECT_EQ(EPubReadFailed(reader, Wide(path), &engine), c.failed);
        const Qiv_ePub_Damage& damage = reader.Damage();
        const auto names = [](const std::vector<QivWideString>& list) {
            std::vector<std::string> out;
            for (const QivWideString& name : list)
                out.push_back(Utf8(name.View()));
            return out;
        };
        EXPECT_EQ(damage.archiveDamaged, c.archiveDamaged);
        EXPECT_EQ(Utf8(damage.brokenMember.View()), c.broken);
        EXPECT_EQ(names(damage.unreadMembers), c.unread);
        EXPECT_EQ(names(damage.missingMembers), c.missing);
        EXPECT_EQ(damage.moreUnread, c.moreUnread);
        if (!c.failed) {
            EXPECT_EQ(ReadingOrderNames(reader), c.order);
        }
    }
}

// Every word (run of letters) of pandoc's plain text of a book is in the text the engine makes of
// what the reader feeds it.
TEST(EPubRead, WordsOfPandocsText) {
    for (const auto& entry : std::filesystem::directory_iterator(EpubData("pandoc"))) {
        const std::string name = entry.path().stem().string();
        const std::u16string expected = pandoctext::PandocWords(entry.path().string());
        QivImport engine;
        Qiv_ePub reader;
        ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData(name + ".epub")), &engine)) << name;
        reader.FeedAll();
        std::u16string all;
        for (const std::u16string& text : DecodeFedBook(engine).texts)
            all += text + u' ';
        const std::set<std::u16string> ours = Words(all);
        std::string missing;
        for (const std::u16string& word : Words(expected))
            if (!ours.count(word))
                missing += " " + Utf8(word);
        EXPECT_EQ(missing, "") << name;
    }
}

// Hrefs in upper case, with "%20", "../", "." and "#", escaped UTF-8 and an escaped "%" all find
// their members; one that climbs above the root stays at the root; of two names equal but for
// case the first is taken. (The engine decodes each escape of an attribute into one unit.)
TEST(EPubRead, HrefsResolveToMembers) {
    QivImport engine;
    Qiv_ePub reader;
    ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData("variant-hrefs.epub")), &engine));
    EXPECT_EQ(Utf8(reader.PackageFolder().View()), "OEBPS/");
    std::vector<std::string> fullPaths;
    for (const Qiv_ePub_File_Spine& entry : reader.ReadingOrder())
        fullPaths.push_back(Utf8(entry.fullPath.View()) + " <- " + Utf8(entry.relativePath.View()));
    const std::vector<std::string> expected = {
        "OEBPS/CHAPTER-ONE.XHTML <- CHAPTER-ONE.XHTML",
        "OEBPS/chapter two.xhtml <- chapter two.xhtml",  // the engine decodes "%20" in attributes
        "Text/three.xhtml <- ../Text/three.xhtml",
        "OEBPS/four.xhtml <- four.xhtml#part",
        "five.xhtml <- ../../../five.xhtml",
        "OEBPS/six.xhtml <- ./sub/./../six.xhtml",
        "OEBPS/café.xhtml <- cafÃ©.xhtml",
        "OEBPS/100%.xhtml <- 100%.xhtml",
    };
    EXPECT_EQ(fullPaths, expected);
    EXPECT_EQ(Utf8(reader.FindFile(u"oebps/CHAPTER-one.xhtml")->name.View()), "OEBPS/chapter-one.xhtml");
    EXPECT_EQ(reader.FindFile(u"OEBPS/missing.xhtml"), nullptr);
}

// Dots resolve as they always did, now without keeping the segments apart: a table of paths, and
// each path read after a package folder as the folder and the path resolved together.
TEST(EPubRead, DotsResolveAsBefore) {
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"", u""},
        {u"a", u"a"},
        {u"/", u""},
        {u"a/b", u"a/b"},
        {u"a/b/", u"a/b"},
        {u"/a/b", u"a/b"},
        {u"a//b", u"a/b"},
        {u"./a", u"a"},
        {u"a/./b", u"a/b"},
        {u"a/.", u"a"},
        {u"a/../b", u"b"},
        {u"..", u""},
        {u"../a", u"a"},
        {u"a/..", u""},
        {u"a/../..", u""},
        {u"a/b/../../c", u"c"},
        {u"../../../five.xhtml", u"five.xhtml"},
        {u"OEBPS/./sub/./../six.xhtml", u"OEBPS/six.xhtml"},
        {u"...", u"..."},
        {u"a/.../b", u"a/.../b"},
        {u".a/b./", u".a/b."},
        {u"a\\b", u"a/b"},
        {u"a\\..\\b", u"b"},
        {u"a/b\\../c", u"a/c"},
        {u"a/../../b/./c/..", u"b"},
        {u"x/y/z/../../..", u""},
        {u".//..//.", u""},
        {u"a b/%20/c", u"a b/%20/c"},
    };
    for (const auto& [path, resolved] : cases)
        EXPECT_EQ(ResolveDots(path), resolved) << Utf8(path);
    for (const std::u16string_view folder : {u"", u"OEBPS/", u"a/b/", u"a/../", u"./x/", u"..//y/", u"a\\b/"}) {
        for (const auto& [path, resolved] : cases) {
            std::u16string after = ResolveDots(folder);
            AppendResolvedDots(after, path);
            EXPECT_EQ(after, ResolveDots(std::u16string(folder) + std::u16string(path))) << Utf8(folder) << Utf8(path);
        }
    }
}

// Guide documents outside the spine: the cover first, the index last; the title page that the
// spine holds is not added twice. Then what only the manifest names: the style sheet is parsed,
// the picture handed over with role 1. The spine's document carries its tour site's title.
TEST(EPubRead, GuideAndManifestOnlyMembers) {
    QivImport engine;
    Qiv_ePub reader;
    ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData("variant-guide.epub")), &engine));
    reader.FeedAll();
    const std::string chain = Transcript(engine);
    const size_t cover = chain.find("<doc:OEBPS/cover.xhtml><m11>");
    const size_t text = chain.find("<doc:OEBPS/text.xhtml><m11><m15><u:Site title<br><br>><m16>");
    const size_t index = chain.find("<doc:OEBPS/index.xhtml><m11><?xml");
    const size_t picture = chain.find("<pic:2:1:OEBPS/pic.png:29>");
    EXPECT_LT(cover, text) << chain;
    EXPECT_LT(text, index) << chain;
    EXPECT_LT(index, picture) << chain;
    EXPECT_NE(picture, std::string::npos) << chain;
    EXPECT_EQ(engine.CountDocuments(), 3);
    ASSERT_NE(engine.firstRule, nullptr);
    EXPECT_EQ(StrUpperCase(engine.firstRule->selector), QivWideString(u".IT"));
}

// A package document at the top level: an empty package folder. Its spine item of an unknown
// media type is left out of the reading order, and as an unreferenced manifest item hands nothing
// over.
TEST(EPubRead, TopLevelPackageAndUnknownMediaType) {
    QivImport engine;
    Qiv_ePub reader;
    ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData("variant-top-level.epub")), &engine));
    EXPECT_TRUE(reader.PackageFolder().IsEmpty());
    reader.FeedAll();
    const std::string chain = Transcript(engine);
    EXPECT_EQ(chain.find("mike"), std::string::npos) << chain;
    EXPECT_NE(chain.find("<doc:t.xhtml><m11>"), std::string::npos) << chain;
}

// A spine that names one document 200 times and a manifest that names one picture under 50 ids:
// each is handed over once, the document at its first place.
TEST(EPubRead, EachMemberIsHandedOverOnce) {
    QivImport engine;
    Qiv_ePub reader;
    ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData("variant-spine-repeats.epub")), &engine));
    EXPECT_EQ(ReadingOrderNames(reader), std::vector<std::string>{"OEBPS/text.xhtml"});
    reader.FeedAll();
    EXPECT_EQ(engine.CountDocuments(), 1);
    const std::string chain = Transcript(engine);
    EXPECT_EQ(chain.find("<pic:"), chain.rfind("<pic:")) << "one picture";
    EXPECT_NE(chain.find("<pic:2:1:OEBPS/picture.png:29>"), std::string::npos);
    const size_t papa = chain.find("<p>papa</p>");
    ASSERT_NE(papa, std::string::npos);
    EXPECT_EQ(chain.find("<p>papa</p>", papa + 1), std::string::npos);
}

// A page whose href is 64 KiB of "a/../" before its name, which the spine names 2,000 times
// (make_named_once_epubs.py): the book is the page once, and the href is resolved once, before
// the namings after the first see the page taken. Each resolution charges the budget for the
// package folder's part of its path: the charge counts the resolutions. Feeding the book
// resolves the href no more.
TEST(EPubRead, AnHrefIsResolvedOnceHoweverOftenTheSpineNamesIt) {
    const std::string book = EpubData("long-href-repeats.epub");
    QivImport engine;
    Qiv_ePub reader;
    engine.budget.Start(int64_t(std::filesystem::file_size(book)));
    ASSERT_FALSE(EPubReadFailed(reader, Wide(book), &engine));
    EXPECT_EQ(ReadingOrderNames(reader), std::vector<std::string>{"OEBPS/page.xhtml"});
    ASSERT_EQ(reader.ReadingOrder().size(), 1u);
    EXPECT_EQ(reader.ReadingOrder().front().relativePath.Length(), 13107 * 5 + 10);
    EXPECT_EQ(Resolutions(engine, reader), 1);
    const int64_t decoded = engine.budget.Decoded();
    reader.FeedAll();
    EXPECT_EQ(engine.CountDocuments(), 1);
    EXPECT_EQ(engine.budget.Decoded(), decoded);
    engine.budget.Clear();
}

// A chain of 2,000 fallbacks that the spine names item by item from the last to the first, then
// the first 2,000 times more (make_named_once_epubs.py): the book is the chain's page once, and
// each item of the chain is followed by one walk only (the engine keeps what each stands for),
// where walking the chain anew for each naming would follow its items six million times. A walk
// stamps the items it follows with a generation of its own: no two items share one.
TEST(EPubRead, AChainOfFallbacksIsFollowedOnce) {
    QivImport engine;
    Qiv_ePub reader;
    ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData("fallback-chain.epub")), &engine));
    EXPECT_EQ(ReadingOrderNames(reader), std::vector<std::string>{"OEBPS/page.xhtml"});
    std::set<int32_t> stamps;
    int chained = 0;
    for (const QivImportOEB* node = engine.firstNode; node; node = node->next)
        if (node->kind == kNodeEntry && node->value == kEntryManifestItem && !node->text[3].IsEmpty()) {
            ++chained;
            stamps.insert(node->stamp);
        }
    EXPECT_EQ(chained, 2000);
    EXPECT_EQ(stamps.size(), 2000u);
}

// What the reader unpacks is charged to the book's budget, the read stops where it runs out, and
// the import window's poll reaches the read.
TEST(EPubRead, TheBudgetBearsTheMembersAndThePollReachesTheRead) {
    const std::string book = EpubData("variant-guide.epub");
    QivImport engine;
    Qiv_ePub reader;
    engine.budget.Start(int64_t(std::filesystem::file_size(book)));
    ASSERT_FALSE(EPubReadFailed(reader, Wide(book), &engine));
    // The members, and the folder's part of the paths the hrefs resolve to.
    EXPECT_GE(Resolutions(engine, reader), 1);
    EXPECT_LE(Resolutions(engine, reader), MostResolutions(engine, reader));

    engine.budget.Start(1);  // 1032 bytes: less than the members hold
    EXPECT_THROW(EPubReadFailed(reader, Wide(book), &engine), ImportBudgetExceeded);

    struct Stopped {};
    engine.budget.Start(int64_t(std::filesystem::file_size(book)));
    engine.budget.SetPoll([](void*) { throw Stopped(); }, nullptr);
    testsupport::WaitOutThePollsPace();
    EXPECT_THROW(EPubReadFailed(reader, Wide(book), &engine), Stopped);
    engine.budget.Clear();
}

// A member that no item names is listed but never unpacked, charged or held, however large it
// claims to be; those the book names are.
TEST(EPubRead, MembersNoItemNamesAreNotUnpacked) {
    const std::string book = EpubData("variant-claims-3gib.epub");  // OEBPS/huge.xhtml claims 3 GiB
    QivImport engine;
    Qiv_ePub reader;
    engine.budget.Start(int64_t(std::filesystem::file_size(book)));
    ASSERT_FALSE(EPubReadFailed(reader, Wide(book), &engine));
    for (const Qiv_ePub_File& member : reader.Members())
        EXPECT_EQ(member.data.IsEmpty(), member.name == QivWideString(u"OEBPS/huge.xhtml")) << Utf8(member.name.View());
    // The members it holds, and the folder's part of the paths the hrefs resolve to.
    EXPECT_GE(Resolutions(engine, reader), 1);
    EXPECT_LE(Resolutions(engine, reader), MostResolutions(engine, reader));
    engine.budget.Clear();
}

TEST(EPubRead, MembersPastTheMemoryLimitFail) {
    QivImport engine;
    Qiv_ePub reader;
    reader.memoryLimit = 1000;
    EXPECT_TRUE(EPubReadFailed(reader, Wide(EpubData("variant-guide.epub")), &engine));
    reader.memoryLimit = 2000;
    EXPECT_FALSE(EPubReadFailed(reader, Wide(EpubData("variant-guide.epub")), &engine));
    EXPECT_TRUE(EPubReadFailed(reader, Wide(EpubData("missing.epub")), &engine));
}

// The document's external entity names another member; nothing resolves it.
TEST(EPubRead, ExternalEntityIsNotResolved) {
    QivImport engine;
    Qiv_ePub reader;
    ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData("pub-xml-external-id.epub")), &engine));
    reader.FeedAll();
    const BookText book = DecodeFedBook(engine);
    ASSERT_FALSE(book.names.empty());
    EXPECT_EQ(book.names[0], "EPUB/content_001.xhtml");
    EXPECT_NE(book.texts[0].find(u"Test passes"), std::u16string::npos);
    EXPECT_EQ(book.texts[0].find(u"The test fails"), std::u16string::npos);
}

// Random damage of a small book: the read, the feeding and the decoding neither crash nor hang.
// A book that opens has a reading order whose entries name members it kept, within the memory
// limit.
TEST(EPubRead, RandomDamage) {
    const testsupport::Bytes original = testsupport::ReadAll(EpubData("variant-guide.epub"));
    std::mt19937 random(1213);
    testsupport::DamageInput input("epub-variant-guide.epub");
    QivImport engine;  // the read resets it
    int opened = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        testsupport::Bytes damaged = original;
        const int changes = 1 + int(random() % 6);
        for (int k = 0; k < changes; ++k)
            damaged[random() % damaged.size()] = uint8_t(random());
        const std::string& path = input.Keep(damaged.data(), damaged.size());
        Qiv_ePub reader;
        if (EPubReadFailed(reader, Wide(path), &engine)) {
            ++refused;
            continue;
        }
        ++opened;
        EXPECT_FALSE(reader.ReadingOrder().empty()) << "round " << round;
        int64_t held = 0;
        for (const Qiv_ePub_File& member : reader.Members())
            held += member.data.Size();
        EXPECT_LE(held, reader.memoryLimit) << "round " << round;
        for (const Qiv_ePub_File_Spine& entry : reader.ReadingOrder()) {
            if (entry.member == nullptr)
                continue;
            const bool kept = std::any_of(reader.Members().begin(), reader.Members().end(),
                                          [&entry](const Qiv_ePub_File& member) { return &member == entry.member; });
            EXPECT_TRUE(kept) << "round " << round;
        }
        reader.FeedAll();
        DecodeFedBook(engine);
    }
    EXPECT_GT(opened, 0) << "some damage leaves a book that opens";
    EXPECT_GT(refused, 0) << "some damage is refused";
}

}  // namespace

// The book title is the package's first dc:title, or the one a "main" title-type refinement
// marks wherever the refinement stands; subtitles and later titles are not the book's.
TEST(EPubRead, PackageTitleIsTheFirstOrTheMainOne) {
    struct TitleCase {
        const char* book;
        std::u16string title;
    };
    const TitleCase cases[] = {
        {"childrens-literature.epub", u"Children's Literature"},
        {"pkg-title-order.epub", u"pkg-title-order"},
        {"variant-title-none.epub", u""},
        {"variant-title-subtitle-only.epub", u"Only a subtitle"},
        {"variant-title-main-second.epub", u"The main title"},
        {"variant-title-main-unknown.epub", u"First title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        QivImport engine;
        Qiv_ePub reader;
        ASSERT_FALSE(EPubReadFailed(reader, Wide(EpubData(c.book)), &engine));
        EXPECT_EQ(std::u16string(engine.bookTitle.View()), c.title);
        EXPECT_EQ(engine.firstMark, nullptr);
    }
}
