// The RTF reader on hostile and damaged input, on file input, and with an embedded picture.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "import/import_window.h"
#include "rtf_fixture.h"
#include "tests/support/damage_input.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using rtftest::ChainText;
using rtftest::ParseMemory;

// Picture chunks that the engine will keep, in chain order.
std::vector<const QivImportBin*> Pictures(const QivImport& engine) {
    std::vector<const QivImportBin*> pictures;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        if (chunk->kind == kChunkPicture && chunk->value == 2)
            pictures.push_back(chunk);
    return pictures;
}

std::string Nested(int depth) {
    return "{\\rtf1 " + std::string(size_t(depth - 1), '{') + "x" + std::string(size_t(depth), '}');
}

TEST(RtfLimits, GroupsNestUpTo4096) {
    QivImport engine;
    EXPECT_EQ(ParseMemory(Nested(QivRtf::kMaxGroupDepth), engine), 0);
    EXPECT_EQ(ChainText(engine), "<M>x");
    EXPECT_EQ(ParseMemory(Nested(QivRtf::kMaxGroupDepth + 1), engine), 2);
}

TEST(RtfLimits, HundredThousandOpenBracesFailTheParse) {
    QivImport engine;
    EXPECT_EQ(ParseMemory("{\\rtf1 a" + std::string(100000, '{'), engine), 2);
    EXPECT_EQ(ChainText(engine), "<M>a");
}

// Cut to 16 bits the count would be 10: the bytes skipped would be the wrong ones.
TEST(RtfLimits, BinTakesItsCountWhole) {
    const std::string skipped(65546, '{');
    QivImport engine;
    ASSERT_EQ(ParseMemory("{\\rtf1 a\\bin65546 " + skipped + "b}", engine), 0);
    EXPECT_EQ(ChainText(engine), "<M>ab");
}

// 2^31 bytes of input in an anonymous mapping: the pages the reader does not touch are never
// made, so the test stays small.
TEST(RtfLimits, BinOfTwoGigabytesIsSkippedUntouched) {
    const std::string head = "{\\rtf1 a\\bin2147483648 ";
    const std::string tail = "b}";
    const size_t size = head.size() + (size_t(1) << 31) + tail.size();
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* bytes = static_cast<char*>(map);
    std::memcpy(bytes, head.data(), head.size());
    std::memcpy(bytes + size - tail.size(), tail.data(), tail.size());

    QivImport engine;
    QivRtf reader;
    ASSERT_FALSE(reader.OpenMemory(bytes, int64_t(size)));
    EXPECT_FALSE(RtfParse(reader, engine));
    EXPECT_EQ(ChainText(engine), "<M>ab");
    // One byte short: the count runs past the end.
    ASSERT_FALSE(reader.OpenMemory(bytes, int64_t(size - tail.size() - 1)));
    EXPECT_TRUE(RtfParse(reader, engine));
    reader.Close();
    munmap(map, size);
}

TEST(RtfLimits, PictureOverTheLimitIsDropped) {
    QivImport engine;
    engine.pictureLimit = 4;
    ASSERT_EQ(ParseMemory(R"({\rtf1{\pict\pngblip 01020304}{\pict\pngblip 0102030405}x})", engine), 0);
    ASSERT_EQ(Pictures(engine).size(), 1u);
    EXPECT_EQ(Pictures(engine)[0]->used, 4);
    EXPECT_EQ(ChainText(engine), "<M><pict 2 4>x");
}

TEST(RtfLimits, TwoHundredMegabyteHexRunIsDroppedAtTheLimit) {
    std::string rtf = "{\\rtf1{\\pict\\pngblip ";
    rtf.append(size_t(200) << 20, 'a');
    rtf += "}after}";
    QivImport engine;
    ASSERT_EQ(ParseMemory(rtf, engine), 0);
    EXPECT_TRUE(Pictures(engine).empty());
    EXPECT_EQ(ChainText(engine), "<M>after");
}

// The import window's Cancel reaches the parse through the budget's poll: in a run of text, in
// a picture's hex data and in an overlong control word, where the rest of the document is fewer
// steps than make a poll. What the engine received before stays there.
TEST(RtfLimits, CancelReachesTheParse) {
    const std::string run(size_t(1) << 20, 'a');
    const std::pair<const char*, std::string> cases[] = {
        {"text", "{\\rtf1 " + run + "}"},
        {"a picture's hex data", "{\\rtf1{\\pict\\pngblip " + run + "}}"},
        {"a control word", "{\\rtf1 \\" + run + " x}"},
    };
    for (const auto& [what, rtf] : cases) {
        SCOPED_TRACE(what);
        QivImport engine;
        engine.budget.Start(int64_t(rtf.size()));
        engine.budget.SetPoll([](void*) { throw ImportCancelled(); }, nullptr);
        QivRtf reader;
        ASSERT_FALSE(reader.OpenMemory(rtf.data(), int64_t(rtf.size())));
        EXPECT_THROW(RtfParse(reader, engine), ImportCancelled);
        EXPECT_NE(engine.firstChunk, nullptr);  // the start marker
        engine.budget.Clear();
    }
}

TEST(RtfPicture, PandocsEmbeddedPngComesBackByteEqual) {
    const std::string folder = QIV_TEST_DATA "/rtf-made/";
    const testsupport::Bytes png = testsupport::ReadAll(folder + "picture.png");
    QivImport engine;
    QivRtf reader;
    ASSERT_FALSE(reader.OpenFile(testsupport::WidePath(folder + "picture.rtf")));
    ASSERT_FALSE(RtfParse(reader, engine));
    reader.Close();
    const auto pictures = Pictures(engine);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->subKind, 2);  // PNG
    ASSERT_EQ(size_t(pictures[0]->used), png.size());
    EXPECT_EQ(std::memcmp(pictures[0]->bytes.get(), png.data(), png.size()), 0);
    EXPECT_EQ(ChainText(engine), "<M>A picture:\n<pict 2 196>\nAfter it.\n");
}

// File input goes through windows of the file's bytes: a document longer than one window reads
// as it does from memory.
TEST(RtfFile, LongFileReadsAsFromMemory) {
    std::string rtf = "{\\rtf1{\\pict\\pngblip ";
    for (int i = 0; i < 70000; ++i)
        rtf += "0f";
    rtf += "}";
    for (int i = 0; i < 20000; ++i)
        rtf += "word\\'e9 ";
    rtf += "\\bin3 abcend}";
    const testsupport::TempDir dir;
    const std::string path = dir / "long.rtf";
    testsupport::WriteAll(path, rtf);

    QivImport fromMemory;
    ASSERT_EQ(ParseMemory(rtf, fromMemory), 0);
    QivImport fromFile;
    QivRtf reader;
    ASSERT_FALSE(reader.OpenFile(testsupport::WidePath(path)));
    ASSERT_FALSE(RtfParse(reader, fromFile));
    reader.Close();
    EXPECT_EQ(ChainText(fromFile), ChainText(fromMemory));
    EXPECT_EQ(rtftest::ChainUnits(fromFile).size(), 20000u * 6 + 3);
}

TEST(RtfFile, OpenRefusesMissingShortAndForeignFiles) {
    const testsupport::TempDir dir;
    QivRtf reader;
    EXPECT_TRUE(reader.OpenFile(testsupport::WidePath(dir / "missing.rtf")));
    std::filesystem::create_directory(dir / "folder.rtf");
    EXPECT_TRUE(reader.OpenFile(testsupport::WidePath(dir / "folder.rtf")));
    for (const char* text : {"{\\rt", "<html>"}) {
        testsupport::WriteAll(dir / "bad.rtf", std::string(text));
        EXPECT_TRUE(reader.OpenFile(testsupport::WidePath(dir / "bad.rtf"))) << text;
    }
    testsupport::WriteAll(dir / "least.rtf", std::string("{\\rtf"));
    ASSERT_FALSE(reader.OpenFile(testsupport::WidePath(dir / "least.rtf")));
    QivImport engine;
    EXPECT_FALSE(RtfParse(reader, engine));
    EXPECT_EQ(ChainText(engine), "<M>");
}

// Damaged copies of real documents (bytes changed, cut, or braces, backslashes and escapes
// put in): the parse ends, whether it succeeds or fails.
TEST(RtfDamage, DamagedDocumentsParseOrFailCleanly) {
    const char* const files[] = {"rtf/formatting.rtf", "rtf/testRTF-ms932.rtf", "rtf/testBinControlWord.rtf",
                                 "rtf-made/picture.rtf"};
    const std::string pieces[] = {"{", "}", "\\", "\\'", "\\bin", "\\u", "\\*", "\\pict", "\\uc9", "\\'8", "9999999"};
    std::mt19937 rng(20261213);
    testsupport::DamageInput damage("rtf-damage.rtf");
    QivImport engine;  // each parse resets it
    for (const char* file : files) {
        const testsupport::Bytes original = testsupport::ReadAll(std::string(QIV_TEST_DATA "/") + file);
        for (int round = 0; round < 250; ++round) {
            std::string rtf(original.begin(), original.end());
            for (int n = 1 + int(rng() % 6); n > 0 && rtf.size() > 6; --n) {
                const size_t at = 5 + rng() % (rtf.size() - 5);
                switch (rng() % 3) {
                case 0:
                    rtf[at] = char(rng());
                    break;
                case 1:
                    rtf.insert(at, pieces[rng() % std::size(pieces)]);
                    break;
                default:
                    rtf.resize(at);
                }
            }
            damage.Keep(rtf.data(), rtf.size());
            const int result = ParseMemory(rtf, engine);
            EXPECT_NE(result, 1) << damage.Note();
        }
    }
}

}  // namespace
