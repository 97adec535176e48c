// LIT books made by data/lit/make_lit.py (recipe inside): the container read, its tables checked
// before anything is sized, the binary markup turned back into HTML and OPF, and whole books
// imported with pandoc's words of the source pages. Books that name one piece of data many times
// (data/lit/make_repeats.py) are read within the import's budget.

#include "import/documents/qiv_lit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "archive_walk.h"
#include "format_import_fixture.h"
#include "common/text/text_utils.h"
#include "import/import_window.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"
#include "tests/support/damage_input.h"
#include "tests/support/poll_pace.h"

using formatimport::FormatImport;
using formatimport::LetterRuns;
using formatimport::Utf8File;
using testsupport::Bytes;

namespace {

QivWideString LitPath(const std::string& path) { return QivWideString::FromWideString(platform::FromNativePath(path)); }

// One character of the binary markup (numbers above 127 are UTF-8 too).
std::string Ch(unsigned code) {
    unsigned char bytes[6];
    const int n = EncodeUtf8Char(bytes, sizeof bytes, code);
    return std::string(reinterpret_cast<const char*>(bytes), size_t(n));
}

// The decoder's text of markup for a reader with no manifest, or the result when negative.
struct Decoded {
    int result;
    std::string text;
};
Decoded Decode(QivLit& lit, const std::string& markup, int table) {
    lit.ClearWork();
    const auto* p = reinterpret_cast<const uint8_t*>(markup.data());
    const int result = lit.DecodeLitMarkup(p, p + markup.size(), table);
    return {result, lit.Work()};
}

// An element: 0, flags, tag, attributes, 0, and for one with content the content and its end.
std::string Element(unsigned flags, unsigned tag, const std::string& attributes, const std::string& content = "") {
    std::string out = Ch(0) + Ch(flags) + Ch(tag) + attributes + Ch(0);
    if (!(flags & 2)) out += content + Ch(0) + Ch(2) + Ch(tag);
    return out;
}
// A length character (the count of UTF-8 characters + 1) and the characters.
std::string Value(const std::string& text) {
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; });
    return Ch(unsigned(characters) + 1) + text;
}
constexpr int kAll = 1 << 30;

size_t Find(const Bytes& bytes, const std::string& text, size_t from = 0) {
    const Bytes pattern(text.begin(), text.end());
    const auto at = std::search(bytes.begin() + ptrdiff_t(from), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}
uint32_t Get32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

std::vector<std::u16string> SpineFiles(const QivLit& lit) {
    std::vector<std::u16string> files;
    for (const QivLitSpine& entry : lit.Spine()) files.push_back(entry.item->fileName.ToWideString());
    return files;
}

const std::vector<std::u16string> kBookPages = {u"ch1.htm", u"ch2.htm", u"notes.htm"};

constexpr uint64_t kBigWindow = uint64_t(1) << 21;  // the window of make_repeats.py's books

// The file names of the documents given to the engine, in order.
std::vector<std::u16string> GivenDocuments(const QivImport& engine) {
    std::vector<std::u16string> names;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        if (chunk->kind == kChunkMarker && chunk->subKind == kItemDocumentName)
            names.push_back(chunk->text.ToWideString());
    return names;
}

// A LIT book opened, its package loaded, within the budget a file of its size has.
struct BudgetedBook {
    explicit BudgetedBook(const std::string& file) {
        const std::string path = TestData(file);
        engine.budget.Start(int64_t(std::filesystem::file_size(path)));
        opened = !lit.OpenLitFileFailed(LitPath(path), &engine) && !lit.LoadLitPackageFailed();
    }
    QivImport engine;
    QivLit lit;
    bool opened = false;
};

}  // namespace

// ---- the container --------------------------------------------------------------------------------

TEST(QivLit, OpensTheContainerAndReadsItsLists) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/book.lit")), &engine));
    ASSERT_EQ(lit.Sections().size(), 2u);
    EXPECT_EQ(lit.Sections()[1].name.ToWideString(), u"MSCompressed");
    // A one-character name in section 0 is listed, never loaded.
    const QivLitEntry* root = lit.FindLitEntry(u"/");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->loaded);
    EXPECT_TRUE(lit.FindLitEntry(u"/META")->loaded) << "names are found without regard to case";
    EXPECT_EQ(lit.FindLitEntry(u"/data/ch1/content")->section, 1u);
    std::vector<std::u16string> documents;
    for (const QivLitManifest& item : lit.Manifest()[0]) documents.push_back(item.fileName.ToWideString());
    EXPECT_EQ(documents, (std::vector<std::u16string>{u"notes.htm", u"ch2.htm", u"ch1.htm"}));
    EXPECT_EQ(lit.Manifest()[2].at(0).mediaType.ToWideString(), u"text/css");
    EXPECT_EQ(lit.Manifest()[3].at(0).fileName.ToWideString(), u"cover.png");

    ASSERT_FALSE(lit.LoadLitPackageFailed());
    EXPECT_EQ(SpineFiles(lit), kBookPages) << "the spine's order, not the manifest's";
    EXPECT_EQ(engine.FindOebEntry(kEntryGuideReference, QivWideString(u"other.ms-coverimage"))->text[2].ToWideString(),
              u"cover.png");
}

// The opening refuses a damaged header; each case changes book.lit in one place.
TEST(QivLit, HeaderRejections) {
    const Bytes book = testsupport::ReadAll(TestData("lit/book.lit"));
    const size_t caol = Find(book, "CAOL");
    const size_t ifcm = Find(book, "IFCM");
    const size_t aoll = Find(book, "AOLL");
    ASSERT_NE(caol, std::string::npos);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"version 2", [](Bytes& b) { b[8] = 2; }},
        {"ITOLITLS misspelt", [](Bytes& b) { b[3] = 'X'; }},
        {"no pieces", [](Bytes& b) { Put32(b, 16, 0); }},
        {"content start past the end", [](Bytes& b) { Put32(b, 20, 0x7FFFFFFF); }},
        {"a piece past the end", [](Bytes& b) { b[40 + 16 + 8 + 3] = 0x7F; }},
        {"secondary header version", [caol](Bytes& b) { b[caol - 8] = 3; }},
        {"CAOL misspelt", [caol](Bytes& b) { b[caol] = 'X'; }},
        {"ITSF version", [caol](Bytes& b) { b[caol + 52] = 5; }},
        {"first block offset", [caol](Bytes& b) { b[caol - 4] = 9; }},
        {"piece 0 tag", [](Bytes& b) { b[b[40] | b[41] << 8] = 0; }},
        {"directory chunk size against CAOL", [caol](Bytes& b) { Put32(b, caol + 20, 0x1000); }},
        {"directory check value", [ifcm](Bytes& b) { b[ifcm + 12] ^= 1; }},
        {"directory piece size", [](Bytes& b) { b[40 + 16 + 8] ^= 1; }},
        {"index chunk size", [caol](Bytes& b) { b[caol + 24] ^= 1; }},
        {"piece 3 not 16 bytes", [](Bytes& b) { b[40 + 48 + 8] = 15; }},
        {"no /meta", [aoll](Bytes& b) {
             const size_t at = Find(b, "/meta", aoll);
             b[at + 1] = 'n';
         }},
        {"chunk's free area the whole chunk", [aoll](Bytes& b) { Put32(b, aoll + 4, 0x2000); }},
        {"entry name longer than the chunk's room", [aoll](Bytes& b) { b[aoll + 48] = 0xFF; }},
        {"no name list", [aoll](Bytes& b) { b[Find(b, "::DataSpace/NameList", aoll) + 2] = 'X'; }},
        // "/manifest" starts with its directory name ("/") and the first group's count (3).
        {"manifest with a zero directory-name byte", [](Bytes& b) { b[Find(b, std::string("\x01/\x03\0\0\0", 6))] = 0; }},
        {"cut short", [](Bytes& b) { b.resize(200); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    QivImport engine;
    testsupport::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = book;
        c.damage(damaged);
        ASSERT_NE(damaged, book);
        const std::string path = folder / "case.lit";
        testsupport::WriteAll(path, damaged);
        QivLit lit;
        EXPECT_TRUE(lit.OpenLitFileFailed(LitPath(path), &engine));
    }
    QivLit lit;
    EXPECT_TRUE(lit.OpenLitFileFailed(LitPath(folder / "missing.lit"), &engine));
}

// The lists' edge cases, each in a file of its own or a change of book.lit.
TEST(QivLit, SectionNamesManifestAndChunkCount) {
    QivImport engine;
    struct Case {
        const char* file;
        bool fails;
        size_t sections;
    };
    for (const Case& c : {Case{"lit/name-128.lit", false, 3}, Case{"lit/name-129.lit", true, 0},
                          Case{"lit/manifest-padded.lit", true, 0}}) {
        SCOPED_TRACE(c.file);
        QivLit lit;
        EXPECT_EQ(lit.OpenLitFileFailed(LitPath(TestData(c.file)), &engine), c.fails);
        if (!c.fails) {
            EXPECT_EQ(lit.Sections().size(), c.sections);
        }
    }
    // A count field of 0 stands for 65536: the chunk's entries are read as far as its room goes.
    Bytes book = testsupport::ReadAll(TestData("lit/book.lit"));
    const size_t aoll = Find(book, "AOLL");
    const uint32_t chunkSize = Get32(book, Find(book, "IFCM") + 8);
    book[aoll + chunkSize - 2] = book[aoll + chunkSize - 1] = 0;
    testsupport::TempDir folder;
    testsupport::WriteAll(folder / "count0.lit", book);
    QivLit whole, zeroCount;
    ASSERT_FALSE(whole.OpenLitFileFailed(LitPath(TestData("lit/book.lit")), &engine));
    ASSERT_FALSE(zeroCount.OpenLitFileFailed(LitPath(folder / "count0.lit"), &engine));
    EXPECT_EQ(zeroCount.Entries().size(), whole.Entries().size());
}

// ---- sections -------------------------------------------------------------------------------------

// Every way of storing section 1 gives the same documents: stored LZX, chmcmd's LZX stream, a
// section of exactly two windows (all of it decoded by table entries) and two and a half. The
// documents lie in the first window, the only one decoded; chmcmd pads its stream's last frame,
// which takes a second pass with the frame whole.
TEST(QivLit, SectionsDecodeToTheSameDocuments) {
    QivImport engine;
    QivLit reference;
    ASSERT_FALSE(reference.OpenLitFileFailed(LitPath(TestData("lit/book.lit")), &engine));
    const std::pair<const char*, int> files[] = {
        {"lit/book-chm.lit", 2}, {"lit/long.lit", 1}, {"lit/whole-windows.lit", 1}, {"lit/meta-compressed.lit", 1}};
    for (const auto& [file, passes] : files) {
        SCOPED_TRACE(file);
        QivLit lit;
        ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData(file)), &engine));
        for (const char* name : {"/data/ch1/content", "/data/ch2/content", "/data/notes/content", "/data/css"}) {
            const QivLitEntry* entry = lit.FindLitEntry(platform::FromNativePath(name));
            const QivLitEntry* expected = reference.FindLitEntry(platform::FromNativePath(name));
            std::vector<uint8_t> bytes, expectedBytes;
            ASSERT_FALSE(lit.ReadLitSectionFailed(*entry, bytes)) << name;
            ASSERT_FALSE(reference.ReadLitSectionFailed(*expected, expectedBytes)) << name;
            EXPECT_EQ(bytes.size(), entry->size) << name;
            EXPECT_EQ(bytes, expectedBytes) << name;
        }
        EXPECT_EQ(lit.SectionsDecoded(), 1) << "the section's tables are read once";
        EXPECT_EQ(lit.WindowsDecoded(), passes);
    }
}

// Damaged section tables of long.lit make the section unreadable; nothing is sized by them first.
TEST(QivLit, DamagedSectionTablesFail) {
    const Bytes book = testsupport::ReadAll(TestData("lit/long.lit"));
    // The reset table: version 2, five entries of 8 bytes from 40; then U, 0, I.
    const size_t table = Find(book, std::string("\2\0\0\0\5\0\0\0\x08\0\0\0\x28\0\0\0", 16));
    const size_t control = Find(book, "LZXC") - 4;
    const size_t guid = Find(book, std::string("\xC6\x07\x90\x0A\x76\x40\xD3\x11", 8));
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(guid, std::string::npos);
    const auto entry = [table](int e) { return table + 40 + 8 * size_t(e); };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"an entry at the content's length", [&](Bytes& b) { Put32(b, entry(4), Get32(b, entry(4)) + 70000); }},
        {"an entry with a high half", [&](Bytes& b) { b[entry(3) + 4] = 1; }},
        {"entries descending", [&](Bytes& b) { Put32(b, entry(3), Get32(b, entry(2)) - 2); }},
        {"the table start past the table", [&](Bytes& b) { Put32(b, table + 12, 4000); }},
        {"length over 1 GiB", [&](Bytes& b) { Put32(b, table + 16, (1u << 30) + 1); }},
        {"length with a high half", [&](Bytes& b) { b[table + 20] = 1; }},
        {"length not covered by the table", [&](Bytes& b) { Put32(b, table + 16, 6 * 32768); }},
        {"interval 0", [&](Bytes& b) { Put32(b, table + 32, 0); }},
        {"window of 2^22", [&](Bytes& b) { Put32(b, control + 12, 256); }},
        {"window of 2^14", [&](Bytes& b) { Put32(b, control + 12, 0); }},
        {"LZXC misspelt", [&](Bytes& b) { b[control + 4] = 'X'; }},
        {"a transform other than LZX", [&](Bytes& b) { b[guid] ^= 1; }},
        {"control record past its data", [&](Bytes& b) { Put32(b, control, 8); }},
        // The content follows the control data; its first block's type bits made 0.
        {"block type 0", [&](Bytes& b) { b[control + 32 + 1] &= 0x8F; }},
    };
    QivImport engine;
    testsupport::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = book;
        c.damage(damaged);
        const std::string path = folder / "case.lit";
        testsupport::WriteAll(path, damaged);
        QivLit lit;
        ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(path), &engine));
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(lit.ReadLitSectionFailed(*lit.FindLitEntry(u"/data/ch1/content"), bytes));
        EXPECT_EQ(lit.ReadLitEntryBytes(*lit.FindLitEntry(u"/data/ch1/content"), QivLit::kHtml), QivLit::kMalformed);
        EXPECT_LE(lit.WindowsDecoded(), 1) << "a window that failed is not decoded again";
    }
}

// zero-windows.lit (make_zero_windows.py): sixteen LZX windows of 2 MiB of zeros, about 2 KB each,
// then the documents in a seventeenth. The book needs the last window only; the zeros decode for
// whoever asks for them, window by window.
TEST(QivLit, OnlyTheWindowsAnEntryLiesInAreDecoded) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/zero-windows.lit")), &engine));
    ASSERT_FALSE(lit.LoadLitPackageFailed());
    ASSERT_FALSE(lit.EmitLitBookFailed());
    EXPECT_EQ(SpineFiles(lit), kBookPages);
    EXPECT_EQ(lit.WindowsDecoded(), 1);
    std::vector<uint8_t> zeros;
    ASSERT_FALSE(lit.ReadLitSectionFailed(*lit.FindLitEntry(u"/data/filler"), zeros));
    EXPECT_EQ(zeros.size(), size_t(16) << 21);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0), ptrdiff_t(zeros.size()));
    EXPECT_EQ(lit.WindowsDecoded(), 17);
}

// ---- books that name one piece of data many times -----------------------------------------------

// spine-repeats.lit: one document of 64 KiB named 256 times in the spine. It is decoded and given
// once; once per naming would be more than the book's budget.
TEST(QivLit, ADocumentTheSpineNamesAgainIsGivenOnce) {
    BudgetedBook book("lit/spine-repeats.lit");
    ASSERT_TRUE(book.opened);
    EXPECT_EQ(book.lit.Spine().size(), 256u);
    ASSERT_FALSE(book.lit.EmitLitBookFailed());
    EXPECT_EQ(GivenDocuments(book.engine), std::vector<std::u16string>{u"refrain.htm"});
    EXPECT_EQ(book.lit.WindowsDecoded(), 1);
    EXPECT_EQ(book.engine.budget.Decoded(), 64 * 1024) << "the window decoded is charged";
    EXPECT_LT(book.engine.budget.Handed(), 2 * 64 * 1024);
}

// spread-entry.lit: ch1's entry lies in all five windows of its section (8 MiB of zeros, then its
// markup). It is read a window at a time: no more than two windows are held at once, and every
// window decoded is charged.
TEST(QivLit, AnEntryInEveryWindowIsReadAWindowAtATime) {
    BudgetedBook book("lit/spread-entry.lit");
    ASSERT_TRUE(book.opened);
    ASSERT_FALSE(book.lit.EmitLitBookFailed());
    EXPECT_EQ(GivenDocuments(book.engine), kBookPages);
    EXPECT_LE(book.lit.MostDecodedBytesHeld(), 2 * kBigWindow);
    EXPECT_GE(book.engine.budget.Decoded(), int64_t(4 * kBigWindow));
    EXPECT_LE(book.engine.budget.Decoded(), book.engine.budget.Limit());
}

// spread-items.lit: three documents each name the whole section. Two fit the book's budget,
// three do not: the book is refused before any window is decoded.
TEST(QivLit, DocumentsThatNameOneRangePastTheBudgetAreRefused) {
    BudgetedBook book("lit/spread-items.lit");
    ASSERT_TRUE(book.opened);
    ASSERT_EQ(book.lit.Spine().size(), 3u);
    EXPECT_THROW(book.lit.EmitLitBookFailed(), ImportBudgetExceeded);
    EXPECT_EQ(book.lit.WindowsDecoded(), 0);
    EXPECT_EQ(book.engine.budget.Decoded(), 0);
}

// A long decode polls the import window's cancel between windows, and the cancel stops it. The
// poll here waits out the poll's pace each time, and cancels once two windows are decoded.
TEST(QivLit, ACancelStopsALongDecode) {
    BudgetedBook book("lit/spread-entry.lit");
    ASSERT_TRUE(book.opened);
    book.engine.budget.SetPoll(
        [](void* lit) {
            testsupport::WaitOutThePollsPace();
            if (static_cast<QivLit*>(lit)->WindowsDecoded() >= 2) throw ImportCancelled();
        },
        &book.lit);
    EXPECT_THROW(book.lit.EmitLitBookFailed(), ImportCancelled);
    EXPECT_EQ(book.lit.WindowsDecoded(), 2);
}

// shared-storage.lit: 400 compressed sections all named "M", a page in each. They are one storage:
// its tables are read once and its one window decoded once, whatever the sections are called, and
// every page is given. So also when one of the names differs from the others only in case.
TEST(QivLit, SectionsOfOneStorageAreOneSection) {
    const Bytes book = testsupport::ReadAll(TestData("lit/shared-storage.lit"));
    // The name list: a 16-bit count, then each name as a length, its units and a terminator.
    const size_t names = Find(book, std::string("\x01\0M\0\0\0", 6));
    ASSERT_NE(names, std::string::npos);
    std::vector<std::u16string> pages;
    for (int n = 1; n <= 400; ++n) pages.push_back(u"p" + platform::FromNativePath(std::to_string(n)) + u".htm");
    testsupport::TempDir folder;
    for (const bool lowerCase : {false, true}) {
        SCOPED_TRACE(lowerCase ? "one name in lower case" : "as made");
        Bytes damaged = book;
        if (lowerCase) damaged[names + 2 + 6 * 200] = 'm';
        const std::string path = folder / "shared.lit";
        testsupport::WriteAll(path, damaged);
        QivImport engine;
        engine.budget.Start(int64_t(damaged.size()));
        QivLit lit;
        ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(path), &engine));
        ASSERT_FALSE(lit.LoadLitPackageFailed());
        ASSERT_EQ(lit.Sections().size(), 401u);
        EXPECT_EQ(lit.Sections()[201].name.ToWideString(), lowerCase ? u"m" : u"M");
        ASSERT_FALSE(lit.EmitLitBookFailed());
        EXPECT_EQ(GivenDocuments(engine), pages);
        EXPECT_EQ(lit.SectionsDecoded(), 1);
        EXPECT_EQ(lit.WindowsDecoded(), 1);
    }
}

// long-spine.lit: a manifest of 8,000 items whose last, "zz", the spine names 262,129 times; its
// page links 1,025 times to an id no item has. Every itemref finds that item, the page is given
// once, and the links are written as they stand.
TEST(QivLit, ALongSpineNamesTheLastItemOfALongManifest) {
    BudgetedBook book("lit/long-spine.lit");
    ASSERT_TRUE(book.opened);
    ASSERT_EQ(book.lit.Manifest()[0].size(), 8000u);
    const QivLitManifest* last = &book.lit.Manifest()[0].back();
    ASSERT_EQ(book.lit.Spine().size(), 262129u);
    EXPECT_TRUE(std::all_of(book.lit.Spine().begin(), book.lit.Spine().end(),
                            [last](const QivLitSpine& entry) { return entry.item == last; }));
    ASSERT_FALSE(book.lit.EmitLitBookFailed());
    EXPECT_EQ(GivenDocuments(book.engine), std::vector<std::u16string>{u"zz.htm"});
    ASSERT_GE(book.lit.ReadLitEntryBytes(*book.lit.FindLitEntry(u"/data/zz/content"), QivLit::kHtml), 0);
    const std::string& page = book.lit.Work();
    size_t links = 0;
    for (size_t at = page.find("<a href=\"nowhere00\" />"); at != std::string::npos;
         at = page.find("<a href=\"nowhere00\" />", at + 1))
        ++links;
    EXPECT_EQ(links, 1025u);
}

// A cancel asked for while the reader is in one of its long loops stops it there: the poll, set
// just before the loop, throws the window's cancel the first time the loop polls.
TEST(QivLit, ACancelStopsEachLongLoop) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(QivLit&)> before;  // run without the poll
        std::function<void(QivLit&)> loop;    // run with it
    };
    const auto load = [](QivLit& lit) { ASSERT_FALSE(lit.LoadLitPackageFailed()); };
    const auto page = [](QivLit& lit) { lit.ReadLitEntryBytes(*lit.FindLitEntry(u"/data/zz/content"), QivLit::kHtml); };
    const std::vector<Case> cases = {
        {"the directory and the manifest", "lit/long-spine.lit", nullptr, nullptr},
        {"the spine", "lit/long-spine.lit", load, [](QivLit& lit) { lit.BuildLitSpine(); }},
        {"the links of a page whose window is held", "lit/long-spine.lit",
         [&](QivLit& lit) {
             load(lit);
             page(lit);
         },
         page},
        {"the items of many sections", "lit/shared-storage.lit", load, [](QivLit& lit) { lit.EmitLitBookFailed(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TestData(c.file);
        QivImport engine;
        engine.budget.Start(int64_t(std::filesystem::file_size(path)));
        QivLit lit;
        const auto open = [&] { lit.OpenLitFileFailed(LitPath(path), &engine); };
        if (c.before) {
            open();
            c.before(lit);
        }
        engine.budget.SetPoll([](void*) { throw ImportCancelled(); }, nullptr);
        if (c.loop) {
            EXPECT_THROW(c.loop(lit), ImportCancelled);
        } else {
            EXPECT_THROW(open(), ImportCancelled);
        }
    }
}

// overstated.lit: the same stream, its reset table stating a section of 1 GiB over some 40 KB of
// compressed bytes, more than LZX can give (1028 bytes a byte). Refused before anything is
// decoded or sized by it, with its own line.
TEST_F(FormatImport, ALitSectionLargerThanItsDataCanHoldIsRefused) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/overstated.lit")), &engine));
    ASSERT_FALSE(lit.LoadLitPackageFailed());
    EXPECT_TRUE(lit.EmitLitBookFailed());
    EXPECT_TRUE(lit.SectionTooLarge());
    EXPECT_EQ(lit.WindowsDecoded(), 0);

    const std::string path = temporary / "overstated.lit";
    std::filesystem::copy_file(TestData("lit/overstated.lit"), path);
    EXPECT_EQ(Import(path), "");
    EXPECT_EQ(Log(), "ERROR: LIT section larger than its compressed data can hold - " + path);
}

// ---- binary markup --------------------------------------------------------------------------------

TEST(QivLit, MarkupDecoding) {
    const std::string kP = Ch(74), kB = Ch(8), kA = Ch(3);
    struct Case {
        const char* what;
        std::string markup;
        int table;
        int result;  // kAll: the whole length read
        std::string text;
    };
    const std::vector<Case> cases = {
        {"start without content", Element(3, 74, ""), QivLit::kHtml, kAll, "<p />"},
        {"start with content and its end", Element(1, 8, "", "x"), QivLit::kHtml, kAll, "<b>x</b>"},
        {"line breaks around a block", Element(5, 74, "", "x"), QivLit::kHtml, kAll, "<p>\nx</p>\n"},
        {"tag 26 has no name", Element(3, 26, ""), QivLit::kHtml, kAll, "<?26? />"},
        {"tag out of the table", Element(3, 500, ""), QivLit::kHtml, kAll, "<?500? />"},
        {"tag's own attribute", Element(3, 3, Ch(1) + Value("\x01x")), QivLit::kHtml, kAll, "<a href=\"x\" />"},
        {"global attribute", Element(3, 74, Ch(33771) + Value("k")), QivLit::kHtml, kAll, "<p id=\"k\" />"},
        {"unknown attribute", Element(3, 74, Ch(5) + Value("v")), QivLit::kHtml, kAll, "<p ?5?=\"v\" />"},
        {"number value", Element(3, 74, Ch(33771) + Ch(0xFFFF) + Ch(43)), QivLit::kHtml, kAll, "<p id=\"42\" />"},
        {"empty value", Element(3, 74, Ch(33771) + Ch(1)), QivLit::kHtml, kAll, "<p id=\"\" />"},
        {"OPF <guid read, not written", Element(3, 17, Ch(3) + Value("ab") + Ch(6) + Value("z")), QivLit::kOpf, kAll,
         "\n<item id=\"z\" />"},
        {"OPF line feeds", Element(1, 1, "", Element(3, 17, "")), QivLit::kOpf, kAll, "\n<package>\n<item />\n</package>"},
        {"OPF text keeps the end on its line", Element(1, 2, "", "T"), QivLit::kOpf, kAll, "\n<dc:Title>T</dc:Title>"},
        {"blanks inside an element", Element(1, 8, "", " a  b "), QivLit::kHtml, kAll, "<b>a  b</b>"},
        {"blanks beside elements keep words apart", "x " + Element(1, 8, "", "y") + " z " + Element(3, 17, "") + " ",
         QivLit::kHtml, kAll, "x <b>y</b> z <br />"},
        {"blanks before the first element", "  " + Element(3, 17, ""), QivLit::kHtml, kAll, "<br />"},
        {"escapes", "<&\">\xC3\xA9\xD0\x96", QivLit::kHtml, kAll, "&lt;&amp;&quot;&gt;&#233;&#1046;"},
        {"escapes in values", Element(3, 74, Ch(33771) + Value("<\xC3\xA9")), QivLit::kHtml, kAll,
         "<p id=\"&lt;&#233;\" />"},
        {"custom tag", Ch(0) + Ch(3) + Ch(0x8000) + Value("abc") + Ch(0), QivLit::kHtml, kAll, "<abc />"},
        {"custom tag keeps 7 bits", Ch(0) + Ch(3) + Ch(0x8000) + Ch(2) + Ch(0xE1) + Ch(0), QivLit::kHtml, kAll, "<a />"},
        {"custom attribute", Element(3, 74, Ch(0x8000) + Value("x<") + Value("v")), QivLit::kHtml, kAll,
         "<p x&lt;=\"v\" />"},
        {"link to no manifest item", Element(3, 3, Ch(1) + Value("\x01zz#f")), QivLit::kHtml, kAll, "<a href=\"zz#f\" />"},
        {"link escaping", Element(3, 53, Ch(1004) + Value("\x01p q\xC3\xA9")), QivLit::kHtml, kAll,
         "<img src=\"p q&#233;\" />"},
        {"zero flags character", Ch(0) + Ch(0) + "x", QivLit::kHtml, kAll, "x"},
        {"flags without start or end", Ch(0) + Ch(4), QivLit::kHtml, QivLit::kMalformed, ""},
        {"flags above 15", Ch(0) + Ch(17), QivLit::kHtml, QivLit::kMalformed, ""},
        {"an end at the top", Ch(0) + Ch(2) + kB, QivLit::kHtml, QivLit::kMalformed, ""},
        {"invalid UTF-8", "a\xFF", QivLit::kHtml, QivLit::kMalformed, ""},
        {"cut UTF-8", "a\xE2\x82", QivLit::kHtml, QivLit::kMalformed, ""},
        {"value longer than the bytes", Ch(0) + Ch(3) + kP + Ch(33771) + Ch(9) + "ab", QivLit::kHtml, QivLit::kMalformed,
         ""},
        {"value length 0", Ch(0) + Ch(3) + kP + Ch(33771) + Ch(0), QivLit::kHtml, QivLit::kMalformed, ""},
        {"custom tag of no characters", Ch(0) + Ch(3) + Ch(0x8000) + Ch(1), QivLit::kHtml, QivLit::kMalformed, ""},
        {"link longer than the bytes", Ch(0) + Ch(3) + kA + Ch(1) + Ch(50) + "x", QivLit::kHtml, QivLit::kMalformed, ""},
        {"an end tag missing", Ch(0) + Ch(1) + kB + Ch(0) + "abc", QivLit::kHtml, kAll, "<b>abc</b>"},
    };
    QivLit lit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = Decode(lit, c.markup, c.table);
        EXPECT_EQ(decoded.result, c.result == kAll ? int(c.markup.size()) : c.result);
        if (c.result == kAll) {
            EXPECT_EQ(decoded.text, c.text);
        }
    }
}

// Elements nest 100 deep; one more is refused.
TEST(QivLit, NestingLimit) {
    const auto nested = [](int depth) {
        std::string markup = "x";
        for (int i = 0; i < depth; ++i) markup = Element(1, 87, "", markup);
        return markup;
    };
    QivLit lit;
    EXPECT_EQ(Decode(lit, nested(100), QivLit::kHtml).result, int(nested(100).size()));
    EXPECT_EQ(Decode(lit, nested(101), QivLit::kHtml).result, QivLit::kTooDeep);
}

// Markup is decoded in pieces (the windows of an entry, pieces of a stored one): a character, an
// element and a link cut by a piece's end read as they do whole.
TEST(QivLit, MarkupCutIntoPiecesReadsAsWhole) {
    // Characters of three bytes from byte 14 of the link and byte 1200015 of the text: the
    // pieces' ends at 1 and 2 MiB fall inside one of the link and one of the text.
    const std::string euro = "\xE2\x82\xAC";
    std::string link = "\x01x", text, expected = "<b><a href=\"x";
    for (int i = 0; i < 400000; ++i) {
        link += euro;
        text += euro;
    }
    for (int i = 0; i < 400000; ++i) expected += "&#8364;";
    expected += "\" />";
    for (int i = 0; i < 400000; ++i) expected += "&#8364;";
    expected += "</b>";
    const std::string markup = Element(1, 8, "", Element(3, 3, Ch(1) + Value(link)) + text);
    ASSERT_EQ(markup.find(euro), 14u);
    ASSERT_EQ(markup.find(Ch(0) + euro) + 1, 1200015u);
    QivLit lit;
    const Decoded decoded = Decode(lit, markup, QivLit::kHtml);
    EXPECT_EQ(decoded.result, int(markup.size()));
    const auto differs = std::mismatch(decoded.text.begin(), decoded.text.end(), expected.begin(), expected.end());
    EXPECT_TRUE(decoded.text == expected) << "differs from byte " << differs.first - decoded.text.begin();
}

// A link's id becomes the item's file name, its fragment kept; the reader needs the manifest.
TEST(QivLit, LinksNameManifestFiles) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/book.lit")), &engine));
    EXPECT_EQ(Decode(lit, Element(3, 3, Ch(1) + Value("\x01" "ch2#end")), QivLit::kHtml).text,
              "<a href=\"ch2.htm#end\" />");
    EXPECT_EQ(Decode(lit, Element(3, 3, Ch(1) + Value("\x01" "CH2")), QivLit::kHtml).text, "<a href=\"CH2\" />")
        << "ids compare exactly";
    ASSERT_GE(lit.ReadLitEntryBytes(*lit.FindLitEntry(u"/data/ch1/content"), QivLit::kHtml), 0);
    EXPECT_NE(lit.Work().find("<a href=\"ch2.htm#end\">Onward</a>"), std::string::npos) << lit.Work();
    EXPECT_NE(lit.Work().find("<img src=\"cover.png\" width=\"64\" />"), std::string::npos) << lit.Work();
}

// ---- the book ---------------------------------------------------------------------------------------

// The cover comes first, the style sheet is parsed, then the spine's documents in spine order.
TEST(QivLit, CoverThenStyleSheetThenSpine) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/book.lit")), &engine));
    ASSERT_FALSE(lit.LoadLitPackageFailed());
    ASSERT_FALSE(lit.EmitLitBookFailed());
    std::vector<std::u16string> order;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next) {
        if (chunk->kind == kChunkPicture) {
            EXPECT_EQ(chunk->subKind, 2) << "PNG";
            EXPECT_EQ(chunk->used, 347);
            order.push_back(u"picture " + chunk->text.ToWideString());
        }
        if (chunk->kind == kChunkMarker && chunk->subKind == kItemDocumentName) {
            order.push_back(chunk->text.ToWideString());
            ASSERT_NE(chunk->next, nullptr);
            EXPECT_EQ(chunk->next->value, 11) << "markup follows";
        }
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"picture cover.png", u"ch1.htm", u"ch2.htm", u"notes.htm"}));
    EXPECT_EQ(lit.SectionsDecoded(), 1);
}

// Without a cover (here the reference's href emptied) the book starts with the spine's first document.
TEST(QivLit, NoCoverReference) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/book.lit")), &engine));
    ASSERT_FALSE(lit.LoadLitPackageFailed());
    QivImportOEB* cover = engine.FindOebEntry(kEntryGuideReference, QivWideString(u"other.ms-coverimage"));
    ASSERT_NE(cover, nullptr);
    cover->text[2] = QivWideString();
    ASSERT_FALSE(lit.EmitLitBookFailed());
    ASSERT_NE(engine.firstChunk, nullptr);
    EXPECT_EQ(engine.firstChunk->subKind, kItemDocumentName);
    EXPECT_EQ(engine.firstChunk->text.ToWideString(), u"ch1.htm");
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next) EXPECT_NE(chunk->kind, kChunkPicture);
}

// A document of a type the engine does not know is skipped; a picture without a file name, or an
// item whose entry is missing, fails the book.
TEST(QivLit, ItemsOfEveryKind) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/book.lit")), &engine));
    ASSERT_FALSE(lit.LoadLitPackageFailed());
    const QivLitManifest& ch1 = lit.Manifest()[0].back();
    ASSERT_EQ(ch1.id.ToWideString(), u"ch1");
    QivLitManifest unknown = ch1;
    unknown.mediaType = QivWideString(u"application/x-unknown");
    EXPECT_FALSE(lit.EmitLitItemFailed(unknown));
    QivLitManifest picture = lit.Manifest()[3].at(0);
    picture.fileName = QivWideString();
    EXPECT_TRUE(lit.EmitLitItemFailed(picture));
    QivLitManifest missing = ch1;
    missing.id = QivWideString(u"gone");
    EXPECT_TRUE(lit.EmitLitItemFailed(missing));
}

// The book's words are pandoc's of the source pages in spine order, for every way of storing them.
TEST_F(FormatImport, LitBookWordsArePandocsInSpineOrder) {
    std::vector<std::u16string> expected;
    for (const std::u16string& page : kBookPages)
        for (const std::u16string& word : LetterRuns(Utf8File(TestData("lit/src/" + platform::ToNativePath(page) + ".pandoc"))))
            expected.push_back(word);
    for (const char* file : {"lit/book.lit", "lit/book-chm.lit", "lit/meta-compressed.lit", "lit/zero-windows.lit",
                             "lit/spread-entry.lit"}) {
        SCOPED_TRACE(file);
        const std::string path = temporary / std::filesystem::path(file).filename();
        std::filesystem::copy_file(TestData(file), path);
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << Log();
        const std::vector<std::u16string> words = LetterRuns(formatimport::OpenedBook(book).PlainText());
        size_t found = 0;
        for (size_t i = 0; i < words.size() && found < expected.size(); ++i)
            if (words[i] == expected[found]) ++found;
        EXPECT_EQ(found, expected.size()) << "missing from the book, in order: "
                                          << (found < expected.size() ? platform::ToNativePath(expected[found]) : "")
                                          << "\n" << platform::ToNativePath(formatimport::OpenedBook(book).PlainText());
    }
}

// Books that name one piece of data many times import within their budget, or are refused with
// the budget's line: a document named 256 times gives its 1024 paragraphs once; three documents
// naming one range of 8 MiB pass the budget; 400 sections of one storage give their 400 pages; a
// page the spine names 262,129 times is given once.
TEST_F(FormatImport, LitBooksThatNameOneThingManyTimes) {
    struct Case {
        const char* file;
        const char16_t* word;
        int times;  // -1: no book
        const char* line;
    };
    for (const Case& c : {Case{"lit/spine-repeats.lit", u"Refrain", 1024, ""},
                          Case{"lit/spread-items.lit", u"", -1,
                               "ERROR: The book names more data than its file can hold, not imported - "},
                          Case{"lit/shared-storage.lit", u"storage", 400, ""},
                          Case{"lit/long-spine.lit", u"spine", 1, ""}}) {
        SCOPED_TRACE(c.file);
        window.TntMemoLog->clear();
        const std::string path = temporary / std::filesystem::path(c.file).filename();
        std::filesystem::copy_file(TestData(c.file), path);
        const std::string book = Import(path);
        EXPECT_EQ(Log(), c.line[0] ? c.line + path : "");
        if (c.times < 0) {
            EXPECT_EQ(book, "");
            continue;
        }
        ASSERT_FALSE(book.empty());
        const std::vector<std::u16string> words = LetterRuns(formatimport::OpenedBook(book).PlainText());
        EXPECT_EQ(std::count(words.begin(), words.end(), std::u16string(c.word)), c.times);
    }
}

// Manifest source names that climb out of a folder or name a root keep their last part and stay
// names: the import writes no file.
TEST_F(FormatImport, LitItemNamesStayNames) {
    QivImport engine;
    QivLit lit;
    ASSERT_FALSE(lit.OpenLitFileFailed(LitPath(TestData("lit/names.lit")), &engine));
    std::vector<std::u16string> names;
    for (int group : {0, 2})
        for (const QivLitManifest& item : lit.Manifest()[size_t(group)]) names.push_back(item.fileName.ToWideString());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"notes.htm", u"ch2.htm", u"ch1.htm", u"style.css"}));

    const std::string path = temporary / "names.lit";
    std::filesystem::copy_file(TestData("lit/names.lit"), path);
    const std::filesystem::path outside = temporary.Path().parent_path();
    const auto filesUnder = [](const std::filesystem::path& folder) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) files.push_back(entry.path().string());
        return files;
    };
    const std::vector<std::string> before = filesUnder(temporary.Path());
    const std::string book = Import(path);
    ASSERT_FALSE(book.empty()) << Log();
    EXPECT_EQ(filesUnder(temporary.Path()), before);
    for (const char* name : {"notes.htm", "ch1.htm", "style.css"}) EXPECT_FALSE(std::filesystem::exists(outside / name));
    EXPECT_FALSE(std::filesystem::exists("/etc/ch2.htm"));
    const std::vector<std::u16string> words = LetterRuns(formatimport::OpenedBook(book).PlainText());
    EXPECT_NE(std::find(words.begin(), words.end(), u"journey"), words.end());
}

// Each step's failure gives its own line and no book.
TEST_F(FormatImport, LitStepsFailWithTheirLines) {
    const Bytes good = testsupport::ReadAll(TestData("lit/long.lit"));
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"open.lit", [](Bytes& b) { b[8] = 2; }, "ERROR: LIT init error - "},
        // The OPF tag's flags character made invalid: the package cannot be decoded.
        {"package.lit", [](Bytes& b) { b[Find(b, std::string("\0\x01\x01\x13", 4)) + 1] = 0x10; },
         "ERROR: LIT manifest read error - "},
        {"content.lit", [](Bytes& b) { b[Find(b, "LZXC") + 8] = 0; }, "ERROR: Export error - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.TntMemoLog->clear();
        Bytes damaged = good;
        c.damage(damaged);
        const std::string path = temporary / c.name;
        testsupport::WriteAll(path, damaged);
        EXPECT_EQ(Import(path), "");
        EXPECT_EQ(Log(), c.line + path);
    }
    EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
}

// Damaged books open or fail, and what opens is read through without fault or hang: no entry
// reads back more bytes than the directory declares for it.
TEST(QivLit, RandomDamage) {
    const Bytes original = testsupport::ReadAll(TestData("lit/book-chm.lit"));
    std::mt19937 random(5918);
    testsupport::DamageInput input("lit-book.lit");
    QivImport engine;
    int opened = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = original;
        const int changes = 1 + int(random() % 6);
        for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = uint8_t(random());
        const std::string& path = input.Keep(damaged.data(), damaged.size());
        QivLit lit;
        if (lit.OpenLitFileFailed(LitPath(path), &engine) || lit.LoadLitPackageFailed()) {
            ++refused;
            continue;
        }
        ++opened;
        std::vector<uint8_t> bytes;
        for (const QivLitEntry& entry : lit.Entries()) {
            if (!lit.ReadLitSectionFailed(entry, bytes)) {
                EXPECT_LE(bytes.size(), entry.size) << "round " << round;
            }
        }
        lit.EmitLitBookFailed();
        engine.Reset();
    }
    EXPECT_GT(opened, 0) << "some damage leaves a book that opens";
    EXPECT_GT(refused, 0) << "some damage is refused";
}
