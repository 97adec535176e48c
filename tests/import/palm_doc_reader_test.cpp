#include "import/documents/palm_doc_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "markup/import_engine.h"
#include "palm_epub_chain.h"
#include "platform/native_path.h"
#include "tests/support/damage_input.h"
#include "tests/support/test_files.h"

namespace {

using palmepub::RawBytes;
using palmepub::Transcript;
using testsupport::Bytes;

std::string PalmData(const std::string& name) { return std::string(QIV_TEST_DATA) + "/palm/" + name; }
QivWideString Wide(const std::string& path) { return QivWideString(std::u16string_view(platform::FromNativePath(path))); }

std::string Decompress(const std::string& record, size_t limit = 1 << 20) {
    std::vector<uint8_t> out;
    PalmDocDecompress(reinterpret_cast<const uint8_t*>(record.data()), record.size(), out, limit);
    return std::string(out.begin(), out.end());
}

struct Lz77Case {
    const char* what;
    std::string record;
    std::string expected;
    size_t limit;
};

TEST(PalmDocDecompress, Cases) {
    const Lz77Case cases[] = {
        {"a pair of distance 1, length 3 repeats a letter", std::string("a\x80\x08", 3), "aaaa", 100},
        {"a byte above 0xC0 is a space and a letter", "\xC1", " A", 100},
        {"a literal count takes that many bytes", "\x03\xC1\x80\x0D" "d", "\xC1\x80\x0A" "d", 100},
        {"a literal count past the record takes what is left", "\x05" "ab", "ab", 100},
        {"a carriage return becomes a line feed", "x\r", "x\n", 100},
        {"a zero byte stands for itself", std::string("\0z", 2), std::string("\0z", 2), 100},
        {"a pair cut by the record's end is dropped", "ab\x80", "ab", 100},
        {"a distance before the output copies nothing", "a\x80\x10" "b", "ab", 100},
        {"a distance of 0 copies nothing", std::string("a\x80\x00" "b", 4), "ab", 100},
        {"an overlapping copy repeats the copied bytes", "ab\x80\x14", "ababababa", 100},
        {"the limit cuts a copy", std::string("a\x80\x08", 3), "aa", 2},
        {"the limit cuts a space pair", "\xC1", " ", 1},
    };
    for (const Lz77Case& c : cases)
        EXPECT_EQ(Decompress(c.record, c.limit), c.expected) << c.what;
}

// txt2pdbdoc's own decoding of its books is the reference, compressed and stored alike (the
// stored text has bytes 0x80..0xFF, which must not be read as LZ77 codes).
TEST(PalmDocRead, TextOfTxt2PdbDocBooks) {
    const std::string expected = testsupport::ReadText(PalmData("cyrillic-1251-decoded.txt"));
    for (const char* name : {"cyrillic-1251-lz77.pdb", "cyrillic-1251-stored.pdb"}) {
        QivImport engine;
        ASSERT_FALSE(PalmDocReadFailed(Wide(PalmData(name)), &engine)) << name;
        EXPECT_EQ(Transcript(engine), expected) << name;
        EXPECT_EQ(palmepub::Utf8(engine.documentName.View()), "Cyrillic 1251") << name;
    }
}

TEST(PalmDocRead, UncompressedBookGivesItsText) {
    QivImport engine;
    ASSERT_FALSE(PalmDocReadFailed(Wide(PalmData("sample-textread.mobi")), &engine));
    EXPECT_EQ(RawBytes(engine), testsupport::ReadText(PalmData("sample-textread.txt")));
}

// A Mobipocket book: only the 22 text records that record 0 counts are decoded, never the index,
// picture and trailer records behind them, and no more than its text length.
TEST(PalmDocRead, MobipocketBookStopsAtItsTextRecords) {
    const std::string path = PalmData("sample-cp1252.mobi");
    QivImport engine;
    ASSERT_FALSE(PalmDocReadFailed(Wide(path), &engine));
    const std::string text = RawBytes(engine);
    EXPECT_EQ(text.size(), 89348u);
    EXPECT_EQ(text.substr(0, 6), "<html>");
    // The records after the text overwritten: the same text.
    Bytes book = testsupport::ReadAll(path);
    const size_t record23 = size_t(book[78 + 8 * 23]) << 24 | book[79 + 8 * 23] << 16 | book[80 + 8 * 23] << 8 |
                            book[81 + 8 * 23];
    std::fill(book.begin() + ptrdiff_t(record23), book.end(), uint8_t(0xC1));
    testsupport::TempDir dir;
    const std::string changed = (dir.Path() / "changed.mobi").string();
    testsupport::WriteAll(changed, book);
    ASSERT_FALSE(PalmDocReadFailed(Wide(changed), &engine));
    EXPECT_EQ(RawBytes(engine), text);
}

// Damaged or unsupported books, each made from txt2pdbdoc's compressed book by one change.
struct PalmCase {
    const char* what;
    std::function<void(Bytes&)> change;
};

void PutU16(Bytes& b, size_t at, unsigned v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
    PutU16(b, at, v >> 16);
    PutU16(b, at + 2, v & 0xFFFF);
}
uint32_t GetU32(const Bytes& b, size_t at) { return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }

TEST(PalmDocRead, RefusedBooks) {
    const Bytes book = testsupport::ReadAll(PalmData("cyrillic-1251-lz77.pdb"));
    const PalmCase cases[] = {
        {"a book of one record", [](Bytes& b) { PutU16(b, 76, 1); }},
        {"a record table reaching the end of the file", [](Bytes& b) { b.resize(78 + 8 * 2); }},
        {"a record offset past the file", [](Bytes& b) { PutU32(b, 78 + 8, 0x7FFFFFF0); }},
        {"record 1 starting at the end of the file",
         [](Bytes& b) { PutU16(b, 76, 2), PutU32(b, 78 + 8, uint32_t(b.size())); }},
        {"a negative record offset", [](Bytes& b) { PutU32(b, 78 + 8, 0x80000010); }},
        {"record offsets that descend", [](Bytes& b) { PutU32(b, 78 + 16, GetU32(b, 78 + 8) - 1); }},
        {"a record 0 inside the record table", [](Bytes& b) { PutU32(b, 78, 80); }},
        {"an unknown compression (Mobipocket's Huffman coding)",
         [](Bytes& b) { PutU16(b, GetU32(b, 78), 17480); }},
        {"a record 0 too short for the PalmDoc header", [](Bytes& b) { PutU32(b, 78 + 8, GetU32(b, 78) + 8); }},
        {"an empty file", [](Bytes& b) { b.clear(); }},
    };
    testsupport::TempDir dir;
    for (const PalmCase& c : cases) {
        Bytes changed = book;
        c.change(changed);
        const std::string path = (dir.Path() / "case.pdb").string();
        testsupport::WriteAll(path, changed.data(), changed.size());
        QivImport engine;
        EXPECT_TRUE(PalmDocReadFailed(Wide(path), &engine)) << c.what;
    }
    QivImport engine;
    EXPECT_TRUE(PalmDocReadFailed(Wide((dir.Path() / "missing.pdb").string()), &engine));
}

// The old DRM scheme: compression 2 with a non-zero encryption field in a 16+ byte record 0.
TEST(PalmDocRead, EncryptedBookFails) {
    QivImport engine;
    EXPECT_TRUE(PalmDocReadFailed(Wide(PalmData("sample-drm-v1.mobi")), &engine));
}

// Both Plucker books of the viewer's tests, zlib and PalmDoc compressed, give the same one text.
TEST(PluckerRead, ViewerTestBooks) {
    std::string texts[2];
    int i = 0;
    for (const char* name : {"UnitTest.pdb", "UnitTestDOC.pdb"}) {
        QivImport engine;
        ASSERT_FALSE(PluckerReadFailed(Wide(PalmData(name)), &engine)) << name;
        texts[i++] = Transcript(engine);
        EXPECT_EQ(engine.CountDocuments(), 0) << name;
    }
    EXPECT_NE(texts[0].find("This is a test document used for unit test"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0], texts[1]);
    QivImport engine;
    ASSERT_FALSE(PalmDocReadFailed(Wide(PalmData("UnitTest.pdb")), &engine));
    EXPECT_EQ(Transcript(engine), texts[0]);
}

TEST(PluckerRead, MadeBooks) {
    struct Case {
        const char* file;
        const char* expected;
    } const cases[] = {
        {"plucker-continued.pdb",
         "\r\n<m9>Title<m10>\r\nFirst part <m3>italic<m4> text.\r\nLine two.\r\nSecond part <u:Ж> end.\r\nCentred."},
        {"plucker-type0.pdb", "Stored text\r\nof a type 0 record."},
    };
    for (const Case& c : cases) {
        QivImport engine;
        ASSERT_FALSE(PalmDocReadFailed(Wide(PalmData(c.file)), &engine)) << c.file;
        EXPECT_EQ(Transcript(engine), c.expected) << c.file;
    }
}

TEST(PluckerRead, BadRecords) {
    QivImport engine;
    EXPECT_TRUE(PluckerReadFailed(Wide(PalmData("plucker-paragraphs-overflow.pdb")), &engine));
    // A record that zlib cannot inflate: the book is then read as PalmDoc, whose header the index
    // record stands for (compression 1, one text record copied as it stands).
    EXPECT_TRUE(PluckerReadFailed(Wide(PalmData("plucker-bad-zlib.pdb")), &engine));
    ASSERT_FALSE(PalmDocReadFailed(Wide(PalmData("plucker-bad-zlib.pdb")), &engine));
    EXPECT_EQ(Transcript(engine), std::string("\0\x02\0\x01\0\x28\x01\0\0\x28\0\0not zlib data at all", 32));
    // Not a Plucker book at all.
    EXPECT_TRUE(PluckerReadFailed(Wide(PalmData("cyrillic-1251-lz77.pdb")), &engine));
}

TEST(TcrRead, Files) {
    QivImport engine;
    ASSERT_FALSE(TcrReadFailed(Wide(PalmData("tcr-sample.tcr")), &engine));
    EXPECT_EQ(Transcript(engine), "The quick fox.\r\n\xC6\xE8\xEB!");
    EXPECT_TRUE(TcrReadFailed(Wide(PalmData("tcr-signature-only.tcr")), &engine));
    EXPECT_TRUE(TcrReadFailed(Wide(PalmData("tcr-cut-dictionary.tcr")), &engine));
    EXPECT_TRUE(TcrReadFailed(Wide(PalmData("cyrillic-1251-lz77.pdb")), &engine));
}

// A TCR file of the dictionary's entries and the codes.
std::string TcrFile(const std::vector<std::string>& entries, const std::string& codes) {
    std::string file = "!!8-Bit!!";
    for (const std::string& entry : entries)
        file += char(entry.size()) + entry;
    return file + codes;
}

// A text of four pieces reaches the engine a piece at a time, as its decoding asks: the chain
// never holds more than two pieces, and what it was handed is the whole text.
TEST(TcrRead, ALongTextIsHandedOverAPieceAtATime) {
    std::vector<std::string> entries;
    for (int k = 0; k < 256; ++k)
        entries.push_back("Entry " + std::to_string(k) + std::string(9 - std::to_string(k).size(), '.') + "\n");
    std::string codes;
    std::string expected;
    for (int n = 0; n < 70000; ++n) {
        codes += char(n * 7 % 256);
        expected += entries[size_t(n * 7 % 256)];
    }
    ASSERT_GT(int64_t(expected.size()), 4 * kTcrPieceBytes);
    testsupport::TempDir dir;
    const std::string path = dir / "long.tcr";
    testsupport::WriteAll(path, TcrFile(entries, codes));
    QivImport engine;
    ASSERT_FALSE(TcrReadFailed(Wide(path), &engine));
    // The decoding a step at a time, each step's items dropped, as the import goes through a
    // long text; every chunk's bytes are taken once, when it first stands in the chain.
    std::string handed;
    const QivImportBin* taken = nullptr;
    int64_t most = 0;
    for (int result = 0; result == 0;) {
        result = engine.DecodeChunks(engine.spellCheck.FindCodepage(1252), 1 << 16);
        int64_t held = 0;
        for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
            held += chunk->used;
        most = std::max(most, held);
        for (const QivImportBin* chunk = taken ? taken->next : engine.firstChunk; chunk; chunk = chunk->next) {
            handed.append(reinterpret_cast<const char*>(chunk->bytes.get()), size_t(chunk->used));
            taken = chunk;
        }
        engine.FreeDecodedChunks();
        if (!engine.firstChunk)
            taken = nullptr;
        engine.ClearDocument();
    }
    EXPECT_LE(most, 2 * (kTcrPieceBytes + 255));
    EXPECT_EQ(handed.size(), expected.size());
    EXPECT_TRUE(handed == expected);
}

// A text more than kTcrMostExpansion times its file is no book: refused for the budget before
// any of it is decoded.
TEST(TcrRead, ATextFarLargerThanAnyBookIsRefused) {
    std::vector<std::string> entries(256);
    entries[0] = std::string(254, 'x') + "\n";
    testsupport::TempDir dir;
    const std::string path = dir / "bomb.tcr";
    testsupport::WriteAll(path, TcrFile(entries, std::string(2000, '\0')));
    QivImport engine;
    EXPECT_THROW(TcrReadFailed(Wide(path), &engine), ImportBudgetExceeded);
    EXPECT_EQ(engine.firstChunk, nullptr);
}

// The text length a PalmDoc's record 0 declares (big-endian at its offset 4), or -1 when the
// file is too short to hold it.
int64_t DeclaredPalmDocLength(const Bytes& file) {
    const auto be32 = [&file](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    if (file.size() < 82)
        return -1;
    const size_t record0 = be32(78);
    return record0 + 8 <= file.size() ? int64_t(be32(record0 + 4)) : -1;
}

// Random damage: bytes overwritten, the file cut. The readers neither crash nor hang; each file
// reads or is refused, and a PalmDoc's text stays within the length its record 0 declares.
TEST(PalmReaders, RandomDamage) {
    struct Target {
        const char* file;
        bool (*read)(const QivWideString&, QivImport*);
        bool palmDoc;  // the text is bounded by the declared length
    } const targets[] = {
        {"cyrillic-1251-lz77.pdb", PalmDocReadFailed, true},
        {"UnitTest.pdb", PalmDocReadFailed, true},
        {"UnitTestDOC.pdb", PluckerReadFailed, false},
        {"tcr-sample.tcr", TcrReadFailed, false},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.file);
        const Bytes original = testsupport::ReadAll(PalmData(target.file));
        std::mt19937 random(20261213);
        testsupport::DamageInput input(std::string("palm-") + target.file);
        QivImport engine;  // each read resets it
        int opened = 0;
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = original;
            const int changes = 1 + int(random() % 8);
            for (int k = 0; k < changes; ++k)
                damaged[random() % damaged.size()] = uint8_t(random());
            if (round % 5 == 0)
                damaged.resize(random() % damaged.size());
            const std::string& path = input.Keep(damaged.data(), damaged.size());
            if (target.read(Wide(path), &engine)) {
                ++refused;
                continue;
            }
            ++opened;
            if (!target.palmDoc)
                continue;
            int64_t text = 0;
            for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
                if (chunk->kind == kChunkBytes) text += chunk->used;
            EXPECT_LE(text, DeclaredPalmDocLength(damaged)) << "round " << round;
        }
        EXPECT_GT(opened, 0) << "some damage leaves a book that reads";
        EXPECT_GT(refused, 0) << "some damage is refused";
    }
}

}  // namespace
