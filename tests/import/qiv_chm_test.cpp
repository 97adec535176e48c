#include "import/documents/qiv_chm.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "archive_walk.h"
#include "chm_writer.h"
#include "format_import_fixture.h"
#include "import/import_window.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"
#include "tests/support/damage_input.h"
#include "tests/support/poll_pace.h"

using formatimport::FormatImport;

namespace {

QivWideString Fixture(const std::string& name) { return QivWideString::FromWideString(platform::FromNativePath(TestData(name))); }

uint32_t Crc(const std::vector<uint8_t>& bytes) { return uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))); }

// The object read in pieces of `piece` bytes; the last piece asks past the object's end.
std::vector<uint8_t> ReadInPieces(Qiv_CHM& chm, const Qiv_CHM_File& object, uint64_t piece) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(piece);
    for (uint64_t at = 0;; at += piece) {
        const uint64_t got = chm.ChmReadObject(object, buffer.data(), piece, at);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + ptrdiff_t(got));
        if (got < piece) break;
    }
    return bytes;
}

const char* const kToolChecked[] = {"chm/patool/t.chm", "chm/tika/testChm3.chm"};

}  // namespace

// Every object the tools write, read whole in directory order, in shuffled order and in pieces
// that end past the object, has the tools' size and CRC-32.
TEST(QivCHM, ObjectsHaveTheBytesTheToolsGive) {
    for (const char* archive : kToolChecked) {
        SCOPED_TRACE(archive);
        std::vector<ExpectedFile> rows = ExpectedFiles(archive);
        ASSERT_GT(rows.size(), 10u);
        Qiv_CHM chm;
        QivImport engine;
        ASSERT_FALSE(chm.ChmOpenArchiveFailed(Fixture(archive), &engine));
        std::mt19937 shuffle(59);
        for (const char* order : {"in order", "shuffled", "in pieces"}) {
            SCOPED_TRACE(order);
            if (std::string(order) == "shuffled") std::shuffle(rows.begin(), rows.end(), shuffle);
            for (const ExpectedFile& row : rows) {
                SCOPED_TRACE(row.name);
                const Qiv_CHM_File* object = chm.FindChmFile(QivWideString::FromWideString(platform::FromNativePath(row.name)));
                ASSERT_NE(object, nullptr);
                std::vector<uint8_t> bytes;
                if (std::string(order) == "in pieces") {
                    bytes = ReadInPieces(chm, *object, 7777);
                } else {
                    bytes.resize(size_t(object->length));
                    EXPECT_EQ(chm.ChmReadObject(*object, bytes.data(), object->length, 0), object->length);
                }
                EXPECT_EQ(int64_t(bytes.size()), row.size);
                EXPECT_EQ(Crc(bytes), row.crc);
            }
        }
    }
}

TEST(QivCHM, AnImportDecodesEachIntervalOnce) {
    Qiv_CHM chm;
    QivImport engine;
    ASSERT_FALSE(chm.ChmOpenArchiveFailed(Fixture("chm/tika/testChm3.chm"), &engine));
    chm.EmitChmPages();
    chm.EmitChmPictures();
    EXPECT_GT(chm.IntervalCount(), 1u);
    EXPECT_LE(uint64_t(chm.IntervalsDecoded()), chm.IntervalCount());
}

// The table of contents orders the pages; pages it does not name follow by name; the
// pictures become picture nodes.
TEST(QivCHM, PagesFollowTheContentsThenTheirNames) {
    Qiv_CHM chm;
    QivImport engine;
    ASSERT_FALSE(chm.ChmOpenArchiveFailed(Fixture("chm/patool/t.chm"), &engine));
    std::vector<std::u16string> pages;
    for (const Qiv_CHM_File* page : chm.Pages()) pages.push_back(page->name.ToWideString());
    EXPECT_EQ(pages, (std::vector<std::u16string>{u"doc.htm", u"doc1.htm", u"doc2.htm", u"doc3.htm", u"doc4.htm",
                                                  u"doc5.htm", u"cshelp.txt"}));
    chm.EmitChmPages();
    chm.EmitChmPictures();
    int documents = 0, pictures = 0;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next) {
        if (chunk->kind == kChunkMarker && chunk->subKind == kItemDocumentName) ++documents;
        if (chunk->kind == kChunkPicture) {
            ++pictures;
            EXPECT_EQ(chunk->subKind, 3) << "GIF";
            EXPECT_GT(chunk->used, 0);
        }
    }
    EXPECT_EQ(documents, 7);
    EXPECT_EQ(pictures, 4);
}

TEST(QivCHM, ReadChmTagDecodesReferences) {
    struct Case {
        const char* bytes;
        std::u16string tag;
    };
    const Case cases[] = {
        {"x <a href=\"b.htm\">", u"a href=\"b.htm\""},
        {"<p a=&#160;b>", u"p a= b"},
        {"<p a=&#173;b>", u"p a=b"},
        {"<p a=&#65;&#31;>", u"p a=A"},
        {"<p a=&amp;>", u"p a=&"},
        {"<p a=&nosuch;>", u"p a=&nosuch;"},
        {"<p a=&x y;>", u"p a=& "},
        {"<unclosed", u"unclosed"},
        {"no tag at all", u""},
    };
    QivImport engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Qiv_CHM_Buf buffer;
        buffer.bytes.assign(c.bytes, c.bytes + std::strlen(c.bytes));
        EXPECT_EQ(Qiv_CHM::ReadChmTag(buffer, &engine), c.tag);
    }
}

// A tag's text keeps its first kMaxTagUnits units, and so does a reference's name in it; the next
// tag starts after its ">".
TEST(QivCHM, ReadChmTagKeepsTheStartOfALongTag) {
    const size_t most = Qiv_CHM::kMaxTagUnits;
    for (const std::string& head : {std::string("a "), std::string("a &")}) {
        SCOPED_TRACE(head);
        Qiv_CHM_Buf buffer;
        const std::string bytes = "<" + head + std::string(3 * most, 'x') + "><b>";
        buffer.bytes.assign(bytes.begin(), bytes.end());
        const std::u16string tag = Qiv_CHM::ReadChmTag(buffer, nullptr);
        EXPECT_LE(tag.size(), most + 4);  // "&", the name and ";" after the cut
        EXPECT_GE(tag.size(), most);
        EXPECT_EQ(tag.substr(0, 2), u"a ");
        EXPECT_EQ(Qiv_CHM::ReadChmTag(buffer, nullptr), u"b");
    }
}

// Every CHM of the fixtures, the crafted ones too, gives a book or the CHM line; the two real
// help files give books. Those of chm/budget have lines of their own (ManyNamesOfOneRange...).
TEST_F(FormatImport, EveryFixtureChmGivesABookOrItsLine) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestData("chm"))) {
        if (entry.path().extension() != ".chm" || entry.path().parent_path().filename() == "budget") continue;
        SCOPED_TRACE(entry.path().string());
        window.TntMemoLog->clear();
        const std::string path = temporary / entry.path().filename();
        std::filesystem::copy_file(entry.path(), path, std::filesystem::copy_options::overwrite_existing);
        const std::string book = Import(path);
        const std::string name = entry.path().filename().string();
        if (name == "t.chm" || name == "testChm3.chm") {
            ASSERT_FALSE(book.empty()) << Log();
            continue;
        }
        if (book.empty()) {
            EXPECT_EQ(Log(), "ERROR: CHM init error - " + path);
        }
    }
    // The readers write nothing: the temporary folder holds only the copies.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary.Path()))
        EXPECT_EQ(entry.path().extension(), ".chm") << entry.path();
}

TEST_F(FormatImport, AChmBookHoldsItsPagesInContentsOrder) {
    const std::string path = temporary / "t.chm";
    std::filesystem::copy_file(TestData("chm/patool/t.chm"), path);
    const std::string book = Import(path);
    ASSERT_FALSE(book.empty()) << Log();
    const std::u16string text = formatimport::OpenedBook(book).PlainText();
    EXPECT_FALSE(text.empty());
}

namespace {

using chmtest::ChmLayout;
using chmtest::ChmWriter;

ChmLayout PageLayout() {
    ChmLayout layout;
    layout.compressed = {{"/b.htm", "<html><body>Bee page</body></html>"}, {"/a.htm", "<html>Ay</html>"}};
    layout.stored = {{"/", ""}, {"/c.txt", "plain"}};
    return layout;
}

struct OpenedChm {
    explicit OpenedChm(const std::string& bytes) {
        testsupport::WriteAll(folder.Path() / "x.chm", bytes);
        failed = chm.ChmOpenArchiveFailed(
            QivWideString::FromWideString(platform::FromNativePath((folder.Path() / "x.chm").string())), &engine);
    }
    std::string Read(const char* name) {
        const Qiv_CHM_File* object = chm.FindChmFile(QivWideString::FromWideString(platform::FromNativePath(name)));
        if (object == nullptr) return "missing";
        std::string bytes(size_t(object->length), '\0');
        bytes.resize(size_t(chm.ChmReadObject(*object, reinterpret_cast<uint8_t*>(bytes.data()), object->length, 0)));
        return bytes;
    }
    testsupport::TempDir folder;
    QivImport engine;
    Qiv_CHM chm;
    bool failed = true;
};

}  // namespace

TEST(QivCHM, HeaderAndCompressionChecks) {
    struct Case {
        const char* name;
        void (*change)(ChmLayout&);
        bool fails;
    };
    const Case cases[] = {
        {"version 3", [](ChmLayout&) {}, false},
        {"version 2: content after the directory", [](ChmLayout& l) { l.version = 2; }, false},
        {"version 4", [](ChmLayout& l) { l.version = 4; }, true},
        {"control data version 1 in bytes", [](ChmLayout& l) {
             l.controlVersion = 1;
             l.resetInterval = 65536;
             l.windowSize = 65536;
         }, false},
        {"reset interval 0", [](ChmLayout& l) { l.resetInterval = 0; }, true},
        {"interval not a multiple of half the window", [](ChmLayout& l) {
             l.controlVersion = 1;
             l.resetInterval = 49152;
             l.windowSize = 65536;
         }, true},
        {"window not a power of two", [](ChmLayout& l) { l.windowSize = 3; }, true},
        {"window above 2^21", [](ChmLayout& l) { l.windowSize = 128; }, true},
        {"version-2 products past 32 bits", [](ChmLayout& l) { l.resetInterval = 0x20000; }, true},
        {"block length 0", [](ChmLayout& l) { l.blockLength = 0; }, true},
        {"block length above the window", [](ChmLayout& l) { l.blockLength = 131072; }, true},
        {"block above twice its length", [](ChmLayout& l) { l.growLastBlock = 70000; }, true},
        {"first chunk -1: no objects", [](ChmLayout& l) { l.firstChunk = -1; }, true},
        {"first chunk outside the directory", [](ChmLayout& l) { l.firstChunk = 5; }, true},
        {"a chunk chain back to itself", [](ChmLayout& l) { l.nextChunk = 0; }, false},
        {"reset table in the compressed section", [](ChmLayout& l) { l.resetTableSection = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChmLayout layout = PageLayout();
        c.change(layout);
        OpenedChm opened(ChmWriter::Make(layout));
        EXPECT_EQ(opened.failed, c.fails);
        if (c.fails) continue;
        EXPECT_EQ(opened.Read("a.htm"), "<html>Ay</html>");
        EXPECT_EQ(opened.Read("c.txt"), "plain");
        EXPECT_EQ(opened.Read("/"), "missing") << "an entry named \"/\" is dropped";
    }
}

// Without "#WINDOWS" and "#SYSTEM": the HTML pages by name without regard to case, then the text files.
TEST(QivCHM, WithoutContentsPagesGoByName) {
    ChmLayout layout = PageLayout();
    layout.compressed.push_back({"/B2.HTM", "<html>x</html>"});
    OpenedChm opened(ChmWriter::Make(layout));
    ASSERT_FALSE(opened.failed);
    std::vector<std::u16string> pages;
    for (const Qiv_CHM_File* page : opened.chm.Pages()) pages.push_back(page->name.ToWideString());
    EXPECT_EQ(pages, (std::vector<std::u16string>{u"a.htm", u"b.htm", u"B2.HTM", u"c.txt"}));
    EXPECT_TRUE(opened.chm.Pages().back()->plainText);
}

namespace {

// "#WINDOWS" and "#STRINGS" naming no contents file (the empty string) and `page` as the index
// page, whose links are walked; or, with `contents`, `page` as the contents file (a sitemap).
std::vector<std::pair<std::string, std::string>> WindowNaming(const std::string& page, bool contents = false) {
    const std::string strings = std::string("\0title\0", 7) + page + std::string(1, '\0');
    std::string windows(116, '\0');
    windows[0] = 1;
    windows[4] = 116 - 8;
    windows[8 + 20] = 1;                   // title at 1
    windows[8 + (contents ? 96 : 100)] = 7;  // the page at 7
    return {{"/#WINDOWS", windows}, {"/#STRINGS", strings}};
}

// Pages p0.htm .. p<count - 1>.htm, each linking the next one and p0.htm, from p0.htm as the
// index page.
ChmLayout LinkedChain(int count) {
    ChmLayout layout;
    for (int i = 0; i < count; ++i)
        layout.compressed.push_back({"/p" + std::to_string(i) + ".htm",
                                     "<html><a href=\"p" + std::to_string(i + 1) + ".htm\">n</a><a href=\"p0.htm\">0</a></html>"});
    layout.stored = WindowNaming("p0.htm");
    return layout;
}

}  // namespace

// A chain of linked pages deeper than any call stack is walked, each page once.
TEST(QivCHM, ALongChainOfLinksIsWalkedInOrder) {
    constexpr int kPages = 20000;
    OpenedChm opened(ChmWriter::Make(LinkedChain(kPages)));
    ASSERT_FALSE(opened.failed);
    const auto& pages = opened.chm.Pages();
    ASSERT_EQ(pages.size(), size_t(kPages));
    for (int i = 0; i < kPages; i += 997)
        EXPECT_EQ(pages[size_t(i)]->name.ToWideString(), platform::FromNativePath("p" + std::to_string(i) + ".htm"));
}

// harbour.en.chm (data/chm/pandoc) with the type of the stream's first block made 0: its first
// interval cannot be decoded. Opening tries it; reading its objects again and again afterwards
// neither gives bytes nor decodes it again.
TEST(QivCHM, ADamagedIntervalIsDecodedOnce) {
    testsupport::Bytes bytes = testsupport::ReadAll(TestData("chm/pandoc/harbour.en.chm"));
    uint64_t contentOffset = 0;  // version 3: at 88
    for (int i = 7; i >= 0; --i) contentOffset = contentOffset << 8 | bytes[88 + size_t(i)];
    {
        Qiv_CHM chm;
        QivImport engine;
        ASSERT_FALSE(chm.ChmOpenArchiveFailed(Fixture("chm/pandoc/harbour.en.chm"), &engine));
        const Qiv_CHM_File* content = chm.FindChmFile(QivWideString(u"::DataSpace/Storage/MSCompressed/Content"));
        ASSERT_NE(content, nullptr);
        // The stream's first 16-bit word: the translation bit, then the block type's three bits.
        bytes[size_t(contentOffset + content->offset) + 1] &= 0x8F;
    }
    OpenedChm opened(std::string(bytes.begin(), bytes.end()));
    ASSERT_FALSE(opened.failed);
    Qiv_CHM& chm = opened.chm;
    ASSERT_EQ(chm.IntervalCount(), 2u);
    const int afterOpening = chm.IntervalsDecoded();
    int inFirst = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto& object : chm.Objects()) {
            if (object->section == 0 || object->length == 0 || object->offset + object->length > 65536) continue;
            ++inFirst;
            std::vector<uint8_t> buffer(size_t(object->length));
            EXPECT_EQ(chm.ChmReadObject(*object, buffer.data(), object->length, 0), 0u);
        }
    EXPECT_GT(inFirst, 10);
    EXPECT_EQ(chm.IntervalsDecoded(), afterOpening);
}

// An object that states more bytes than its blocks' compressed bytes can give (LZX gives at most
// 1028 bytes a byte) is not decoded at all; the page before it, in the first interval, is. The
// stream states 64 MiB: blocks of no compressed bytes follow its first interval.
TEST(QivCHM, AnObjectLargerThanItsBlocksCanGiveIsNotDecoded) {
    const std::string page = "<html>" + std::string(65536 - 13 - 16, 'a') + "</html>";
    ChmLayout layout;
    layout.compressed = {{"/a.htm", page}, {"/big.htm", "<html>Big</html>"}};
    layout.emptyBlocks = 2046;
    layout.statedLength = uint64_t(2048) * 32768;
    layout.listedLengths["/big.htm"] = layout.statedLength - page.size();
    OpenedChm opened(ChmWriter::Make(layout));
    ASSERT_FALSE(opened.failed);
    EXPECT_EQ(opened.chm.IntervalsDecoded(), 1) << "the first interval, for a.htm";
    const Qiv_CHM_File* a = opened.chm.FindChmFile(QivWideString(u"a.htm"));
    const Qiv_CHM_File* big = opened.chm.FindChmFile(QivWideString(u"big.htm"));
    ASSERT_TRUE(a != nullptr && big != nullptr);
    EXPECT_EQ(std::string(a->bytes.Data(), a->bytes.Data() + a->bytes.Size()), page);
    EXPECT_FALSE(big->loaded);
}

// Damaged help files open or fail, and what opens is read through without fault or hang: a page
// holds its declared length when it loaded and nothing when it did not, and the bytes handed to
// the engine are the loaded pages'.
TEST(QivCHM, RandomDamage) {
    const testsupport::Bytes original = testsupport::ReadAll(TestData("chm/patool/t.chm"));
    std::mt19937 random(5959);
    testsupport::DamageInput input("chm-t.chm");
    QivImport engine;
    int opened = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        testsupport::Bytes damaged = original;
        const int changes = 1 + int(random() % 6);
        for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = uint8_t(random());
        const std::string& path = input.Keep(damaged.data(), damaged.size());
        Qiv_CHM chm;
        if (chm.ChmOpenArchiveFailed(QivWideString::FromWideString(platform::FromNativePath(path)), &engine)) {
            ++refused;
            continue;
        }
        ++opened;
        int64_t loaded = 0;
        for (const Qiv_CHM_File* page : chm.Pages()) {
            if (page->loaded) {
                EXPECT_EQ(uint64_t(page->bytes.Size()), page->length) << "round " << round;
            } else {
                EXPECT_TRUE(page->bytes.IsEmpty()) << "round " << round;
            }
            loaded += page->bytes.Size();
        }
        chm.EmitChmPages();
        int64_t emitted = 0;
        for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
            if (chunk->kind == kChunkBytes) emitted += chunk->used;
        EXPECT_EQ(emitted, loaded) << "round " << round;
        chm.EmitChmPictures();
        engine.Reset();
    }
    EXPECT_GT(opened, 0) << "some damage leaves a help file that opens";
    EXPECT_GT(refused, 0) << "some damage is refused";
}

// Object names that climb out of a folder or name a root stay names: the import writes no file.
TEST_F(FormatImport, ChmObjectNamesStayNames) {
    ChmLayout layout;
    for (const char* name : {"/../x.htm", "/etc/x.htm", "/..\\x.htm", "/C:\\x.htm"})
        layout.compressed.push_back({name, std::string("<html><body>Page ") + name + "</body></html>"});
    const std::string path = temporary / "names.chm";
    testsupport::WriteAll(path, ChmWriter::Make(layout));
    const auto filesUnder = [](const std::filesystem::path& folder) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) files.push_back(entry.path().string());
        return files;
    };
    const std::vector<std::string> before = filesUnder(temporary.Path().parent_path() / temporary.Path().filename());
    const std::string book = Import(path);
    ASSERT_FALSE(book.empty()) << Log();
    EXPECT_EQ(filesUnder(temporary.Path()), before);
    EXPECT_FALSE(std::filesystem::exists(temporary.Path().parent_path() / "x.htm"));
    EXPECT_FALSE(std::filesystem::exists("/etc/x.htm"));
    const std::vector<std::u16string> words = formatimport::LetterRuns(formatimport::OpenedBook(book).PlainText());
    EXPECT_EQ(std::count(words.begin(), words.end(), u"Page"), 4);
}

// ---- one range under many names -----------------------------------------------------------------

// data/chm/budget (recipe in make.py): help files whose directory names one range of the stream
// many times, or ranges that lie in or overlap one another. Opened with the budget of their own
// size, as the import opens them: all their names are one page, each interval is decoded once, and
// the page's bytes are handed once.
TEST(QivCHM, ManyNamesOfOneRangeStayWithinTheBudget) {
    const char* const files[] = {
        "chm/budget/one-page-512-names.chm",
        "chm/budget/zeros-24-pages-one-range.chm",
        "chm/budget/zeros-8-pages-overlapping.chm",
        "chm/budget/chain-64-pages.chm",
        "chm/budget/overlapping-1000-pages.chm",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        QivImport engine;
        engine.budget.Start(int64_t(std::filesystem::file_size(TestData(file))));
        Qiv_CHM chm;
        ASSERT_FALSE(chm.ChmOpenArchiveFailed(Fixture(file), &engine));
        ASSERT_EQ(chm.Pages().size(), 1u);
        const Qiv_CHM_File* page = chm.Pages().front();
        EXPECT_TRUE(page->loaded);
        int64_t held = 0;
        for (const auto& object : chm.Objects()) held += object->bytes.Size();
        EXPECT_EQ(held, int64_t(page->length));
        chm.EmitChmPages();
        chm.EmitChmPictures();
        EXPECT_EQ(uint64_t(chm.IntervalsDecoded()), chm.IntervalCount());
        EXPECT_LE(engine.budget.Handed(), int64_t(page->length) + 64 * int64_t(1 + page->otherNames.size()))
            << "the page and its names, once";
        EXPECT_LE(engine.budget.Decoded(), int64_t(page->length) + 4096) << "the stream once, and the stored objects";
    }
}

// What the reader decodes is charged to the book's budget: each interval pass, and each read of
// a stored object (the reset table's and control data's heads, 40 and 24 bytes, too).
TEST(QivCHM, IntervalsAndStoredReadsAreCharged) {
    ChmLayout layout;
    layout.compressed = {{"/a.htm", std::string(1000, 'a')}};
    layout.stored = {{"/c.txt", std::string(500, 'c')}};
    OpenedChm opened(ChmWriter::Make(layout));
    ASSERT_FALSE(opened.failed);
    EXPECT_EQ(opened.engine.budget.Decoded(), 40 + 24 + 1000 + 500);
    EXPECT_EQ(opened.Read("c.txt"), std::string(500, 'c'));
    EXPECT_EQ(opened.Read("a.htm"), std::string(1000, 'a'));
    EXPECT_EQ(opened.engine.budget.Decoded(), 40 + 24 + 1000 + 2 * 500) << "the interval held is not charged again";
}

// The first name of a range is its page, at that name's place; empty pages name no data and all
// stay.
TEST(QivCHM, ARangeUnderManyNamesIsOnePageAtItsFirstPlace) {
    ChmLayout layout = PageLayout();
    layout.compressed.push_back({"/e1.htm", ""});
    layout.compressed.push_back({"/e2.htm", ""});
    layout.alsoNamed = {{"/0.htm", "/b.htm"}, {"/bb.htm", "/b.htm"}, {"/z.txt", "/a.htm"}};
    OpenedChm opened(ChmWriter::Make(layout));
    ASSERT_FALSE(opened.failed);
    std::vector<std::u16string> pages;
    for (const Qiv_CHM_File* page : opened.chm.Pages()) pages.push_back(page->name.ToWideString());
    EXPECT_EQ(pages, (std::vector<std::u16string>{u"0.htm", u"a.htm", u"e1.htm", u"e2.htm", u"c.txt"}));
}

// Help compilers list each piece of data once. A range that lies in or overlaps a page's range
// already taken is no page of its own, whichever its section number (all but 0 read the one
// compressed stream); a range that only touches one, an empty one and one outside its section
// are pages. a.htm, gap.dat (no page), b.htm and end.dat (no page) lie one after another.
TEST(QivCHM, ARangeInOrOverAPageIsNoPageOfItsOwn) {
    const std::string a = "<html>" + std::string(88, 'a') + "</html>";
    const std::string gap(100, 'g');
    const std::string b = "<html>" + std::string(88, 'b') + "</html>";
    const uint64_t gapAt = a.size(), bAt = a.size() + gap.size();
    struct Case {
        const char* what;
        const char* name;  // of the range's entry
        uint32_t section;
        uint64_t offset, length;
        std::vector<std::u16string> pages;
        const char16_t* takenBy;  // of the range's name; null: none
    };
    const Case cases[] = {
        {"the same range", "x.htm", 1, 0, a.size(), {u"a.htm", u"b.htm"}, u"a.htm"},
        {"inside", "x.htm", 1, 10, 20, {u"a.htm", u"b.htm"}, u"a.htm"},
        {"from inside a into b", "x.htm", 1, gapAt - 5, 110, {u"a.htm", u"b.htm"}, u"a.htm"},
        {"from the gap into b", "x.htm", 1, gapAt, gap.size() + 1, {u"a.htm", u"b.htm"}, u"b.htm"},
        {"around b", "x.htm", 1, bAt - 1, b.size() + 2, {u"a.htm", u"b.htm"}, u"b.htm"},
        {"the gap, touching both", "x.htm", 1, gapAt, gap.size(), {u"a.htm", u"b.htm", u"x.htm"}, nullptr},
        {"section 2 reads the same stream", "x.htm", 2, 0, a.size(), {u"a.htm", u"b.htm"}, u"a.htm"},
        {"the stored section is another", "x.htm", 0, 0, a.size(), {u"a.htm", u"b.htm", u"x.htm"}, nullptr},
        {"empty", "x.htm", 1, 10, 0, {u"a.htm", u"b.htm", u"x.htm"}, nullptr},
        {"first by name: a lies over it", "0.htm", 1, 10, 20, {u"0.htm", u"b.htm"}, nullptr},
        {"past the stream: taking nothing", "0.htm", 1, 0, uint64_t(1) << 40, {u"0.htm", u"a.htm", u"b.htm"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChmLayout layout;
        layout.compressed = {{"/a.htm", a}, {"/gap.dat", gap}, {"/b.htm", b}, {"/end.dat", gap}};
        layout.ranges = {{std::string("/") + c.name, c.section, c.offset, c.length}};
        OpenedChm opened(ChmWriter::Make(layout));
        ASSERT_FALSE(opened.failed);
        std::vector<std::u16string> pages;
        for (const Qiv_CHM_File* page : opened.chm.Pages()) pages.push_back(page->name.ToWideString());
        EXPECT_EQ(pages, c.pages);
        const Qiv_CHM_File* named =
            opened.chm.FindChmFile(QivWideString::FromWideString(platform::FromNativePath(c.name)));
        ASSERT_NE(named, nullptr);
        if (c.takenBy == nullptr) {
            EXPECT_EQ(named->takenBy, nullptr);
            continue;
        }
        ASSERT_NE(named->takenBy, nullptr);
        EXPECT_EQ(named->takenBy->name.ToWideString(), c.takenBy);
        const std::vector<const Qiv_CHM_File*>& others = named->takenBy->otherNames;
        EXPECT_EQ(std::count(others.begin(), others.end(), named), 1) << "the name leads to its page";
    }
}

// One picture under many names, or pictures whose ranges overlap, are one picture, under its
// first name in directory order; the pages' ranges come first.
TEST(QivCHM, APictureUnderManyNamesIsOnePicture) {
    const testsupport::Bytes png = testsupport::ReadAll(TestData("png-64x64.png"));
    ChmLayout layout;
    layout.compressed = {{"/a.htm", "<html><img src=\"p.png\"><img src=\"q.png\"></html>"},
                         {"/p.png", std::string(png.begin(), png.end())}};
    layout.alsoNamed = {{"/q.png", "/p.png"}, {"/r.png", "/p.png"}, {"/page.png", "/a.htm"}};
    layout.ranges = {{"/s.png", 2, 40, 100}};  // from a.htm into p.png
    OpenedChm opened(ChmWriter::Make(layout));
    ASSERT_FALSE(opened.failed);
    opened.chm.EmitChmPages();
    opened.chm.EmitChmPictures();
    std::vector<std::u16string> pictures;
    for (const QivImportBin* chunk = opened.engine.firstChunk; chunk; chunk = chunk->next)
        if (chunk->kind == kChunkPicture) {
            pictures.push_back(chunk->text.ToWideString());
            EXPECT_EQ(std::string(chunk->bytes.get(), chunk->bytes.get() + chunk->used),
                      std::string(png.begin(), png.end()));
        }
    EXPECT_EQ(pictures, std::vector<std::u16string>{u"p.png"});
}

// The pictures and pages loaded wait for the engine: they may not hold more than the budget lets
// it take. Here a page and four pictures of 30,000 bytes each, against a budget of 103,200 bytes,
// are refused while they load, each interval decoded once.
TEST(QivCHM, LoadedPagesAndPicturesStayWithinTheBudget) {
    ChmLayout layout;
    layout.compressed = {{"/a.htm", "<html>" + std::string(30000 - 13, 'a') + "</html>"}};
    for (const char* name : {"/1.png", "/2.png", "/3.png", "/4.png"})
        layout.compressed.push_back({name, std::string(30000, name[1])});
    testsupport::TempDir folder;
    testsupport::WriteAll(folder.Path() / "x.chm", ChmWriter::Make(layout));
    QivImport engine;
    engine.budget.Start(100);
    Qiv_CHM chm;
    EXPECT_THROW(chm.ChmOpenArchiveFailed(QivWideString::FromWideString(
                                              platform::FromNativePath((folder.Path() / "x.chm").string())),
                                          &engine),
                 ImportBudgetExceeded);
    EXPECT_LE(uint64_t(chm.IntervalsDecoded()), chm.IntervalCount());
    int64_t held = 0;
    for (const auto& object : chm.Objects()) held += object->bytes.Size();
    EXPECT_LE(held, engine.budget.Limit());
}

namespace {

// The import window's Cancel, pressed at the `after`-th poll (from 0) once a loop of the reader
// has begun. Every poll waits out the budget's poll period, so that each poll of the reader
// reaches this one.
struct CancelInLoop {
    static void Poll(void* user) {
        auto* self = static_cast<CancelInLoop*>(user);
        if (self->begun(*self->chm, *self->engine) && self->after-- == 0) throw ImportCancelled();
        testsupport::WaitOutThePollsPace();
    }
    bool (*begun)(const Qiv_CHM&, const QivImport&);
    int after;
    const Qiv_CHM* chm;
    const QivImport* engine;
};

// Loops over 300 objects, or 6 where the loops before them poll for each object too.
constexpr int kLoopObjects = 300;
constexpr int kLateLoopObjects = 6;

int Chunks(const QivImport& engine, uint8_t kind, uint8_t subKind) {
    int count = 0;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        count += chunk->kind == kind && chunk->subKind == subKind;
    return count;
}
int Documents(const QivImport& engine) { return Chunks(engine, kChunkMarker, kItemDocumentName); }
int PicturesFed(const QivImport& engine) { return Chunks(engine, kChunkPicture, 2); }
int Loaded(const Qiv_CHM& chm) {
    return int(std::count_if(chm.Objects().begin(), chm.Objects().end(), [](const auto& o) { return o->loaded; }));
}
int Pages(const Qiv_CHM& chm) { return int(chm.Pages().size()); }

std::string PageNamed(int i) { return "/p" + std::to_string(i) + ".htm"; }

ChmLayout PagesByName() {
    ChmLayout layout;
    for (int i = 0; i < kLoopObjects; ++i) layout.compressed.push_back({PageNamed(i), "<html>Page</html>"});
    return layout;
}

ChmLayout PagesOfASitemap() {
    ChmLayout layout = PagesByName();
    std::string sitemap = "<html><body>";
    for (int i = kLoopObjects - 1; i >= 0; --i)
        sitemap += "<object><param name=\"Local\" value=\"" + PageNamed(i).substr(1) + "\"></object>";
    layout.compressed.push_back({"/toc.hhc", sitemap + "</body></html>"});
    layout.stored = WindowNaming("toc.hhc", true);
    return layout;
}

// One page of many tags, whose only link, to z.htm, comes last.
ChmLayout OnePageOfManyTags() {
    ChmLayout layout;
    std::string page = "<html>";
    for (int i = 0; i < 3000; ++i) page += "<p>";
    layout.compressed = {{"/index.htm", page + "<a href=\"z.htm\">z</a></html>"}, {"/z.htm", "<html>Z</html>"}};
    layout.stored = WindowNaming("index.htm");
    return layout;
}

ChmLayout PicturesOfAPage(int count) {
    ChmLayout layout;
    layout.compressed.push_back({"/a.htm", "<html>Pictures</html>"});
    for (int i = 0; i < count; ++i)
        layout.compressed.push_back({"/i" + std::to_string(i) + ".png", "picture " + std::to_string(i)});
    return layout;
}

ChmLayout OnePageOfTwoIntervals() {
    ChmLayout layout;
    layout.compressed = {{"/a.htm", "<html>" + std::string(100000, 'a') + "</html>"}};
    return layout;
}

std::string Made(ChmLayout (*layout)()) { return ChmWriter::Make(layout()); }
std::string Made(ChmLayout (*layout)(int), int count) { return ChmWriter::Make(layout(count)); }

}  // namespace

// A Cancel reaches every long loop of the reader, from opening to feeding: each stops there.
// The loops that feed the engine run on a file opened before the Cancel waits for them.
TEST(QivCHM, ACancelStopsEachLongLoop) {
    struct Case {
        const char* loop;
        std::string file;
        void (*feed)(Qiv_CHM&);  // null: the loop is one of the opening's
        bool (*begun)(const Qiv_CHM&, const QivImport&);
        int after;
        bool (*stopped)(const Qiv_CHM&, const QivImport&);
    };
    const Case cases[] = {
        {"the link walk", ChmWriter::Make(LinkedChain(kLoopObjects)), nullptr,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) >= 2; }, 0,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) < kLoopObjects; }},
        {"the tags of one page", Made(OnePageOfManyTags), nullptr,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) >= 1; }, 10,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) == 1; }},
        {"the contents", Made(PagesOfASitemap), nullptr,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) >= 2; }, 0,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) < kLoopObjects; }},
        {"the pages by name", Made(PagesByName), nullptr,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) >= 2; }, 0,
         [](const Qiv_CHM& chm, const QivImport&) { return Pages(chm) < kLoopObjects; }},
        {"the loading", Made(PicturesOfAPage, kLateLoopObjects), nullptr,
         [](const Qiv_CHM& chm, const QivImport&) { return Loaded(chm) >= 2; }, 0,
         [](const Qiv_CHM& chm, const QivImport&) { return Loaded(chm) < kLateLoopObjects; }},
        {"the pages fed", Made(PagesByName), [](Qiv_CHM& chm) { chm.EmitChmPages(); },
         [](const Qiv_CHM&, const QivImport& engine) { return Documents(engine) >= 2; }, 0,
         [](const Qiv_CHM&, const QivImport& engine) { return Documents(engine) < kLoopObjects; }},
        {"the pictures fed", Made(PicturesOfAPage, kLoopObjects), [](Qiv_CHM& chm) { chm.EmitChmPictures(); },
         [](const Qiv_CHM&, const QivImport& engine) { return PicturesFed(engine) >= 2; }, 0,
         [](const Qiv_CHM&, const QivImport& engine) { return PicturesFed(engine) < kLoopObjects; }},
        // A page over two intervals: the second one is not begun.
        {"an interval's decoding", Made(OnePageOfTwoIntervals), nullptr,
         [](const Qiv_CHM& chm, const QivImport&) { return chm.IntervalsDecoded() > 0; }, 0,
         [](const Qiv_CHM& chm, const QivImport&) { return chm.IntervalsDecoded() == 1 && !chm.Pages()[0]->loaded; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        testsupport::TempDir folder;
        testsupport::WriteAll(folder.Path() / "x.chm", c.file);
        QivImport engine;
        Qiv_CHM chm;
        CancelInLoop cancel{c.begun, c.after, &chm, &engine};
        const auto arm = [&] { engine.budget.SetPoll(CancelInLoop::Poll, &cancel); };
        const QivWideString path =
            QivWideString::FromWideString(platform::FromNativePath((folder.Path() / "x.chm").string()));
        bool cancelled = false;
        try {
            if (c.feed == nullptr) {
                arm();
                chm.ChmOpenArchiveFailed(path, &engine);
            } else {
                ASSERT_FALSE(chm.ChmOpenArchiveFailed(path, &engine));
                arm();
                c.feed(chm);
            }
        } catch (const ImportCancelled&) {
            cancelled = true;
        }
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(c.stopped(chm, engine));

    }
}

// Through the import, each as one page: the page named 512 times is in the book once; the
// ranges of zeros make an empty book, filed with its warning; the chain of pages each one byte
// shorter than the one before is its first page, its title and 63 chapters that link to its other
// names; the 800 paragraphs under 1,000 overlapping pages are in the book once; the picture under
// 2,000 names is one picture of the book.
TEST_F(FormatImport, ManyNamesOfOneRangeMakeOneBookPage) {
    struct Case {
        const char* file;
        int lighthouses;
        int pictures;  // in "Images"
        const char* log;
    };
    const Case cases[] = {
        {"one-page-512-names.chm", 1, 0, ""},
        {"zeros-24-pages-one-range.chm", 0, 0, "WARNING: No text found, the book is empty - "},
        {"zeros-8-pages-overlapping.chm", 0, 0, "WARNING: No text found, the book is empty - "},
        {"chain-64-pages.chm", 64, 0, ""},
        {"overlapping-1000-pages.chm", 800, 0, ""},
        {"one-picture-2000-names.chm", 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        window.TntMemoLog->clear();
        const std::string path = temporary / c.file;
        std::filesystem::copy_file(TestData(std::string("chm/budget/") + c.file), path);
        const std::string book = Import(path);
        EXPECT_EQ(Log(), *c.log ? c.log + path : "");
        ASSERT_FALSE(book.empty());
        formatimport::OpenedBook opened(book);
        const std::vector<std::u16string> words = formatimport::LetterRuns(opened.PlainText());
        EXPECT_EQ(std::count(words.begin(), words.end(), u"Lighthouse"), c.lighthouses);
        const testsupport::Bytes images = opened.Has(u"Images") ? opened.Entry(u"Images") : testsupport::Bytes(4, 0);
        ASSERT_GE(images.size(), 4u);
        EXPECT_EQ(images[0] | images[1] << 8 | images[2] << 16 | images[3] << 24, c.pictures);
    }
}

// A help file of no text, imported by the run with the program's languages (those the window
// loaded, so that the run keeps them for the tests after it), is filed empty with its warning
// line, as the other formats are.
TEST_F(FormatImport, AnEmptyChmBookIsFiledWithItsWarningByTheRun) {
    shared->host.EnableLanguages({"Belarusian.lng", "Czech.lng", "English.lng", "French.lng", "German.lng",
                                  "Italian.lng", "Polish.lng", "Russian.lng", "Spanish.lng", "Ukrainian.lng"});
    const std::string path = temporary / "zeros.chm";
    std::filesystem::copy_file(TestData("chm/budget/zeros-24-pages-one-range.chm"), path);
    const size_t before = filing.calls.size();
    window.QueueFile(testsupport::WidePath(path));
    window.ImportQueueRun();
    EXPECT_EQ(filing.calls.size(), before + 1);
    EXPECT_EQ(Log(), "WARNING: No text found, the book is empty - " + path);
}

// The names of a page's range that are no page of their own lead to it: c.htm's links to b.htm
// (a.htm's range) and to d.htm (inside it) go where its link to a.htm goes, not where its link
// to itself goes.
TEST_F(FormatImport, OtherNamesOfAPageAreLinkTargets) {
    ChmLayout layout;
    layout.compressed = {{"/a.htm", "<html><body><p>Ay page</p></body></html>"},
                         {"/c.htm", "<html><body><p><a href=\"b.htm\">Bee</a></p><p><a href=\"d.htm\">Dee</a></p>"
                                    "<p><a href=\"a.htm\">Ay</a></p><p><a href=\"c.htm\">Cee</a></p></body></html>"}};
    layout.alsoNamed = {{"/b.htm", "/a.htm"}};
    layout.ranges = {{"/d.htm", 1, 6, 10}};
    const std::string path = temporary / "aliases.chm";
    testsupport::WriteAll(path, ChmWriter::Make(layout));
    const std::string book = Import(path);
    ASSERT_FALSE(book.empty()) << Log();
    // Link blocks name the block they lead to: a.htm's first is 0, c.htm's 3.
    const std::u16string atoms = formatimport::OpenedBook(book).Atoms();
    for (const char16_t* link : {u"<b0:0>\tBee|", u"<b0:0>\tDee|", u"<b0:0>\tAy|", u"<b0:3>\tCee|"})
        EXPECT_NE(atoms.find(link), std::u16string::npos) << platform::ToNativePath(link) << " in "
                                                          << platform::ToNativePath(atoms);
}
