// The input chain and its decoding into items: appends, characters into items, every code page
// and Unicode form, characters and shift states cut between chunks and calls, documents,
// pictures, package mode.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "markup/import_engine.h"
#include "platform/codepage.h"
#include "tests/markup/import_test_util.h"
#include "tests/support/wide_text.h"

namespace {

using importtest::Describe;
using importtest::ItemText;
using importtest::Utf8;

// QIV_TEST_DATA has to expand to a string literal, since it is joined to the next one at compile
// time; the closing slash lets file names be appended directly.
const std::string kData = QIV_TEST_DATA "/decoding/";

// One number per chunk in chain order: the used count for bytes and wide text, the negated kind
// for the rest. The sign keeps a marker apart from a size, so one vector compares both packing and
// order. Wide chunks count units, not bytes: "ab" and then 'c' give 3.
std::vector<int> ChunkSizes(const QivImport& engine) {
    std::vector<int> sizes;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        sizes.push_back(chunk->kind == kChunkBytes || chunk->kind == kChunkWide ? chunk->used : -chunk->kind);
    return sizes;
}

// Decodes the whole chain in one call of the detector's code page.
void DecodeAll(QivImport& engine, int codepage) {
    // ASSERT leaves only this helper, not the test that called it. After an unknown page the
    // caller goes on with an engine that has decoded nothing.
    QivSpellCheckCodepage* entry = engine.spellCheck.FindCodepage(codepage);
    ASSERT_NE(entry, nullptr) << codepage;
    engine.DecodeChunks(entry, 0);
}

// The items of the bytes given as one chunk, or cut into chunks at the offsets.
std::string ItemsOf(QivImport& engine, int codepage, std::string_view bytes, std::vector<size_t> cuts = {}) {
    // The reset lets one engine serve thousands of cuts with no items or shift state carried over.
    // The offsets must ascend and stay within the bytes, as each chunk runs from the previous cut
    // to the next.
    engine.Reset();
    size_t at = 0;
    // The end counts as the last cut, so an empty list gives one chunk of the whole text. The
    // vector is taken by value because it is extended here.
    cuts.push_back(bytes.size());
    for (size_t cut : cuts) {
        importtest::AppendByteChunk(engine, bytes.substr(at, cut - at));
        at = cut;
    }
    DecodeAll(engine, codepage);
    return Describe(engine);
}

// ---- appends -----------------------------------------------------------------------------------

TEST(ImportInput, SmallAppendsArePackedIntoChunks) {
    QivImport engine;
    const std::string bytes(8192, 'x');
    // 4095 bytes and 1 more fill a chunk to exactly 4096, the edge at which a second chunk must
    // not yet appear.
    engine.AppendBytes(bytes.data(), 4095);
    engine.AppendBytes(bytes.data(), 1);
    EXPECT_EQ(ChunkSizes(engine), (std::vector<int>{4096}));
    engine.AppendBytes(bytes.data(), 4096);  // a chunk of its own
    engine.AppendByte('y');                  // no room in it: a new one
    // Lengths of zero and below add neither bytes nor an empty chunk; the sizes checked next stay
    // as they were.
    engine.AppendBytes(bytes.data(), 0);
    engine.AppendBytes(bytes.data(), -1);
    EXPECT_EQ(ChunkSizes(engine), (std::vector<int>{4096, 4096, 1}));
    engine.AppendMarker(kMarkerBoldOn);
    engine.AppendWideText(u"ab");
    engine.AppendWideChar(u'c');
    engine.AppendAnsiText("");
    // The marker closes the byte chunk although that has room left, and the wide text after it
    // shares one chunk of 3 units. The empty ANSI text leaves no trace.
    EXPECT_EQ(ChunkSizes(engine), (std::vector<int>{4096, 4096, 1, -kChunkMarker, 3}));
    EXPECT_EQ(engine.lastChunk->previous->subKind, kItemMarker);
    EXPECT_EQ(engine.lastChunk->previous->value, kMarkerBoldOn);

    char16_t unit = 0;
    // The result is 0 when a unit was found and 1 when the chain does not end in wide text, which
    // is the case below once the three units are dropped and the marker is last again.
    EXPECT_EQ(engine.PeekLastWideChar(unit), 0);
    EXPECT_EQ(unit, u'c');
    engine.DropLastWideChar();
    engine.DropLastWideChar();
    engine.DropLastWideChar();  // the chunk is empty and goes
    EXPECT_EQ(engine.PeekLastWideChar(unit), 1);
    EXPECT_EQ(ChunkSizes(engine), (std::vector<int>{4096, 4096, 1, -kChunkMarker}));
}

// A whole file's buffer is taken over as a chunk of its own, not copied; appends after it go
// into a new chunk, and the chain decodes as one text.
TEST(ImportInput, ABufferIsTakenOverAsAChunkOfItsOwn) {
    QivImport engine;
    engine.AppendBytes("ab", 2);
    QivMem file;
    file.Assign("cd ef", 5);
    // The address is noted before the move, because the emptied QivMem can no longer give it.
    // Finding the same address in the chunk is what proves that nothing was copied.
    const uint8_t* bytes = file.Data();
    engine.AppendBytes(std::move(file));
    EXPECT_TRUE(file.IsEmpty());
    engine.AppendBytes("g", 1);
    // The 2-byte chunk before the buffer is not filled up from it, and "g" is not added to the
    // buffer's chunk.
    EXPECT_EQ(ChunkSizes(engine), (std::vector<int>{2, 5, 1}));
    EXPECT_EQ(engine.firstChunk->next->bytes.get(), bytes);
    DecodeAll(engine, 1252);
    EXPECT_EQ(Utf8(ItemText(engine)), "abcd efg");
}

TEST(ImportInput, PeekFirstBytesAndCountDocuments) {
    QivImport engine;
    engine.AppendBytes("\xEF\xBB", 2);
    engine.AppendBytes("\xBF<", 2);
    // The first byte of the input is the lowest of the result: EF BB BF 3C reads as 0x3CBFBBEF.
    // The bytes are gathered across chunks, and below also past a document name marker.
    EXPECT_EQ(engine.PeekFirstBytes(), 0x3CBFBBEFu);
    engine.Reset();
    engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, u"a.html");
    importtest::AppendByteChunk(engine, "\xEF\xBB");
    importtest::AppendByteChunk(engine, "\xBF<p>");
    EXPECT_EQ(engine.PeekFirstBytes(), 0x3CBFBBEFu);
    engine.Reset();
    engine.AppendWideText(u"x");
    engine.AppendBytes("\xFF\xFE", 2);
    // Wide text at the front has no bytes to judge, so the answer is 0 even though FF FE follows
    // it.
    EXPECT_EQ(engine.PeekFirstBytes(), 0u);
    engine.Reset();
    engine.AppendBytes("a", 1);
    // With fewer than four bytes the missing high ones are zero.
    EXPECT_EQ(engine.PeekFirstBytes(), 0x61u);
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    engine.AppendBytes("b", 1);
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    EXPECT_EQ(engine.CountDocuments(), 2);
}

// ---- characters into items ---------------------------------------------------------------------------

TEST(ImportInput, CharactersBecomeItems) {
    struct Case {
        const char* what;
        std::string bytes;
        int codepage;
        std::string items;
    };
    // In the expected strings T is text, B a run of blanks with its length, L a line end, Tab a
    // tab and C a control with its value in hex; C0 also stands for what cannot be decoded. The
    // negative pages are the Unicode forms listed in FormNumber. Bytes containing NUL need an
    // explicit length, and a literal is split after a hex escape where a following letter such as
    // b would be read as another hex digit.
    const Case cases[] = {
        {"CR LF is one line end", "a\r\nb", 1252, "T\"a\" L T\"b\""},
        {"LF CR are two", "a\n\rb", 1252, "T\"a\" L L T\"b\""},
        {"CR CR are two", "\r\r", 1252, "L L"},
        {"a tag with a blank", "<p class=x>", 1252, "T\"<p\" B1 T\"class=x>\""},
        {"a tag without", "x<b>y", 1252, "T\"x\" T\"<b>\" T\"y\""},
        {"blanks and tabs", "a  \tb", 1252, "T\"a\" B2 Tab T\"b\""},
        {"controls", std::string("a\x01\x1F" "b\0c", 6), 1252, "T\"ab\" C0 T\"c\""},
        {"C1 controls of the page", "a\x81" "b", 1252, "T\"a\" C81 T\"b\""},
        {"an undecodable byte", "a\x98" "b", 1251, "T\"a\" C98 T\"b\""},
        {"dropped, mapped", "\xC2\xAD" "a\xEF\xBB\xBF" "b\xE2\x80\x94" "c\xEF\x81\x81", -3, "T\"ab-c\xCE\x91\""},
        {"a word of UTF-16LE",
         std::string("\xAD\x00" "a\x00\xFF\xFE" "b\x00\x14\x20" "c\x00\x41\xF0", 14), -1, "T\"ab-c\xCE\x91\""},
        {"UTF-32 above U+FFFF", std::string("\x00\xF6\x01\x00", 4), -4, "T\"\xF0\x9F\x98\x80\""},
        {"UTF-32 past U+10FFFF", std::string("\x00\x00\x11\x00" "a\0\0\0", 8), -4, "C0 T\"a\""},
        {"UTF-8 above U+FFFF", "\xF0\xA0\x80\x80", -3, "T\"\xF0\xA0\x80\x80\""},
        {"UTF-8 five-byte form", "\xF8\x88\x80\x80\x80" "a", -3, "C0 C0 C0 C0 C0 T\"a\""},
        {"a cut character at the end", "a\xE2\x82", -3, "T\"a\" C0"},
        {"an odd UTF-16 byte at the end", std::string("a\x00" "b", 3), -1, "T\"a\" C0"},
    };
    QivImport engine;
    for (const Case& c : cases)
        EXPECT_EQ(ItemsOf(engine, c.codepage, c.bytes), c.items) << c.what;
}

TEST(ImportInput, LongRunsSplitIntoItemsOfTheBufferSize) {
    QivImport engine;
    // The pair takes units 4096 and 4097 of the text. The first item therefore ends at 4095 units
    // and the second begins with the whole pair, so no item holds half a character.
    std::u16string text(4095, u'a');
    text += u"\U0001F600";  // its pair would straddle the buffer's end
    text += std::u16string(10, u'b');
    engine.AppendWideText(QivWideString(text));
    DecodeAll(engine, 1252);
    ASSERT_NE(engine.firstItem, nullptr);
    EXPECT_EQ(engine.firstItem->text.Length(), 4095);
    EXPECT_EQ(engine.lastItem->text.View(), std::u16string_view(u"\U0001F600bbbbbbbbbb"));
}

// The soft hyphen and the long dash stay as they are here, whereas from bytes the first is dropped
// and the second becomes '-'.
TEST(ImportInput, WideChunksAreNotMapped) {
    QivImport engine;
    engine.AppendWideText(u"a\u00ADb\u2014c");
    DecodeAll(engine, 1252);
    EXPECT_EQ(ItemText(engine), u"a\u00ADb\u2014c");
}

// ---- Unicode forms beside Python's codecs -------------------------------------------------------------

struct CodecLine {
    std::string form;
    std::string bytes;
    std::u16string text;
};

// Each line of the file holds the name of a form, the input bytes as one run of hex digits, and
// the expected code points in hex, separated by blanks.
std::vector<CodecLine> ReadCodecLines() {
    std::istringstream in(testsupport::ReadText(kData + "unicode_forms.txt"));
    std::vector<CodecLine> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        CodecLine c;
        std::string hex;
        fields >> c.form >> hex;
        // Two digits make a byte. The bound i + 1 skips an unpaired last digit, so a single "-" in
        // this field gives no bytes.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            c.bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        std::string code;
        while (fields >> code) {
            if (code == "-")
                continue;
            const unsigned value = unsigned(std::stoul(code, nullptr, 16));
            // Code points above U+FFFF become a surrogate pair, as the engine's text is UTF-16.
            // For 1F600 the rest is F600: its upper bits 3D give D83D, its lower ten bits 200 give
            // DE00.
            if (value > 0xFFFF) {
                c.text += char16_t(0xD800 + ((value - 0x10000) >> 10));
                c.text += char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
            } else {
                c.text += char16_t(value);
            }
        }
        lines.push_back(c);
    }
    return lines;
}

// Maps the names used in the data file to the detector's numbers for the Unicode forms; an unknown
// name gives 0, which is none of them.
int FormNumber(const std::string& form) {
    const std::pair<const char*, int> forms[] = {
        {"UTF-16LE", -1}, {"UTF-16BE", -2}, {"UTF-8", -3}, {"UTF-32LE", -4}, {"UTF-32BE", -5}};
    for (const auto& [name, number] : forms)
        if (form == name)
            return number;
    return 0;
}

// Python's U+FFFD is our control item; the rest is the same, cut wherever.
TEST(ImportInput, UnicodeFormsDecodeAsPythonDoes) {
    const std::vector<CodecLine> lines = ReadCodecLines();
    // A missing or shortened data file would otherwise let the loop below pass with little or
    // nothing tested.
    ASSERT_GT(lines.size(), 90u);
    QivImport engine;
    for (const CodecLine& c : lines) {
        const int number = FormNumber(c.form);
        const std::string whole = ItemsOf(engine, number, c.bytes);
        EXPECT_EQ(Utf8(ItemText(engine)), Utf8(c.text)) << c.form << " " << whole;
        // Cuts run from 1 to size - 1, so both chunks hold at least one byte. The comparison is
        // with the full description of the items, which also shows a text item split in two where
        // the joined text would look the same.
        for (size_t cut = 1; cut < c.bytes.size(); ++cut)
            ASSERT_EQ(ItemsOf(engine, number, c.bytes, {cut}), whole) << c.form << " cut at " << cut;
    }
}

// ---- texts cut into two chunks at every place ------------------------------------------------------------

struct CutCase {
    const char* file;
    int codepage;
    const char* source;  // the same text in UTF-8
};

TEST(ImportInput, EveryCutIntoTwoChunksGivesTheItemsOfTheWholeText) {
    const CutCase cases[] = {
        {"japanese.utf-8", -3, "japanese.utf-8"},     {"japanese.utf-16-le", -1, "japanese.utf-8"},
        {"japanese.cp932", 932, "japanese.utf-8"},    {"japanese.iso2022_jp", 50220, "japanese.utf-8"},
        {"astral.utf-8", -3, "astral.utf-8"},         {"astral.utf-16-le", -1, "astral.utf-8"},
    };
    QivImport engine;
    for (const CutCase& c : cases) {
        const std::string bytes = importtest::ReadFile(kData + c.file);
        std::u16string source = platform::FromNativePath(importtest::ReadFile(kData + c.source));
        // CR LF decodes to a single line end, which ItemText gives as a line feed, so the source
        // must lose its carriage returns before the two are compared.
        std::erase(source, u'\r');
        const std::string whole = ItemsOf(engine, c.codepage, bytes);
        EXPECT_EQ(Utf8(ItemText(engine)), Utf8(source)) << c.file;
        for (size_t cut = 1; cut < bytes.size(); ++cut)
            ASSERT_EQ(ItemsOf(engine, c.codepage, bytes, {cut}), whole) << c.file << " cut at " << cut;
    }
}

// The stateful pages: a text encoded in one piece decodes to itself however it is cut, where a
// character at a time would lose the shift state.
TEST(ImportInput, StatefulPagesKeepTheirStateAcrossChunks) {
    struct Case {
        int codepage;
        std::u16string text;
    };
    // The last text has a literal plus and minus because UTF-7 uses these to enter and leave its
    // encoded runs; a plus in the text must come back as a plus and not as a shift.
    const Case cases[] = {
        {50220, u"日本語のテキスト、ABC、かな。"},
        {50225, u"한국어 텍스트 ABC 입니다."},
        {50227, u"中文文本 ABC 简体。"},
        {52936, u"中文文本 ABC 简体。"},
        {57002, u"हिन्दी पाठ ABC"},
        {57004, u"தமிழ் உரை ABC"},
        {65000, u"Hi Ünïcödé 日本 +ok- a+b"},
    };
    QivImport engine;
    for (const Case& c : cases) {
        // The first call, without a buffer, only asks for the length. The whole text is then
        // encoded in one call, so that shift sequences stand only where the encoder needs them.
        const int n = platform::WideCharToMultiByte(c.codepage, c.text.data(), int(c.text.size()), nullptr, 0);
        std::string bytes(size_t(n), '\0');
        platform::WideCharToMultiByte(c.codepage, c.text.data(), int(c.text.size()), bytes.data(), n);
        const std::string whole = ItemsOf(engine, c.codepage, bytes);
        EXPECT_EQ(Utf8(ItemText(engine)), Utf8(c.text)) << c.codepage;
        // These cuts also fall inside escape sequences and between a shift and the characters it
        // governs, so both a partial sequence and the current state must survive the end of a
        // chunk.
        for (size_t cut = 1; cut < bytes.size(); ++cut)
            ASSERT_EQ(ItemsOf(engine, c.codepage, bytes, {cut}), whole) << c.codepage << " cut at " << cut;
    }
}

// Each byte of a single-byte page gives the unit MultiByteToWideChar gives it, as an item:
// a control item where that call gives U+FFFD or a control.
TEST(ImportInput, SingleBytePagesGiveTheUnitsOfMultiByteToWideChar) {
    QivImport engine;
    int pages = 0;
    for (const platform::CodePageInfo& info : platform::SystemCodePages()) {
        if (info.maxCharSize != 1)
            continue;
        ++pages;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            char16_t unit = 0;
            // The platform call is the reference here: one byte must give exactly one unit before
            // the engine's own mapping is applied to it.
            ASSERT_EQ(platform::MultiByteToWideChar(info.codePage, &byte, 1, &unit, 1), 1);
            // The order of the branches matters: CR and LF are taken out before the test for units
            // below 0x20, which would make them vanish. That test spares the tab. What is left
            // goes through SymbolFontChar, except the long dash, which becomes '-'.
            std::u16string expected;
            if (unit == 0xFFFD || unit == 0)
                expected = u"\uFFFD";
            else if (unit == u'\r' || unit == u'\n')
                expected = u"\n";
            else if (unit == 0x00AD || unit == 0xFEFF || (unit < 0x20 && unit != u'\t'))
                expected = u"";
            else
                expected = std::u16string(1, unit == 0x2014 ? u'-' : SymbolFontChar(unit));
            ItemsOf(engine, int(info.codePage), std::string(1, byte));
            ASSERT_EQ(Utf8(ItemText(engine)), Utf8(expected)) << info.codePage << " byte " << b;
        }
    }
    // Guards against a list of pages that is empty or nearly so, with which the loop would pass
    // unnoticed.
    EXPECT_GT(pages, 60);
}

// ---- limits, documents, restarts ----------------------------------------------------------------------

TEST(ImportInput, ALimitStopsAfterTheFlushThatPassesItAndTheNextCallGoesOn) {
    // Each round mixes a plain word, a two-byte letter and a four-byte character that becomes a
    // surrogate pair, so small limits stop near characters of every width. Rounds are 7 or 8 units
    // long, 470 in all.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "w" + std::to_string(i) + " \xD0\x96\xF0\x9F\x98\x80 ";
    QivImport engine;
    const std::string whole = ItemsOf(engine, -3, text);
    engine.Reset();
    engine.AppendBytes(text.data(), int(text.size()));
    QivSpellCheckCodepage* utf8 = engine.spellCheck.FindCodepage(-3);
    // 0 means that the limit stopped the call and input is left. The limit is checked at flushes,
    // not at each unit, hence a count slightly above 100 is allowed.
    EXPECT_EQ(engine.DecodeChunks(utf8, 100), 0);
    EXPECT_GE(engine.decodedUnits, 100);
    EXPECT_LT(engine.decodedUnits, 110);
    int calls = 1;
    while (engine.DecodeChunks(utf8, 7) == 0)
        ++calls;
    // A limit that was ignored would finish the text in one or two calls and still give the right
    // items; the number of calls shows that it took effect.
    EXPECT_GT(calls, 20);
    EXPECT_EQ(Describe(engine), whole);
    // Calling again at the end is harmless: it returns 1 and adds no items.
    EXPECT_EQ(engine.DecodeChunks(utf8, 0), 1);  // the chain is used up
    EXPECT_EQ(Describe(engine), whole);
}

// Undecodable bytes and line ends count against the limit as text does: a sample of them stops
// there instead of decoding the whole document.
TEST(ImportInput, ALimitCountsEveryCharacter) {
    struct Case {
        std::string bytes;
        int codepage;
    };
    // Each input has far more than 4096 characters but a different kind of item: line ends,
    // undecodable bytes, undecodable units and blanks. The letters read as UTF-32 are 25000 values
    // of 0x61616161, all past U+10FFFF.
    const Case cases[] = {{std::string(100000, '\n'), 1252}, {std::string(100000, '\xFF'), -3},
                          {std::string(100000, 'a'), -4}, {std::string(100000, ' '), 1252}};
    QivImport engine;
    for (const Case& c : cases) {
        engine.Reset();
        engine.AppendBytes(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(engine.DecodeChunks(engine.spellCheck.FindCodepage(c.codepage), 4096), 0) << c.codepage;
        EXPECT_GE(engine.decodedUnits, 4096);
        // A call may run past its limit by no more than one character buffer.
        EXPECT_LT(engine.decodedUnits, 4096 + QivImport::kCharBufferSize + 1);
    }
}

TEST(ImportInput, DocumentsDecodeOneAtATime) {
    QivImport engine;
    engine.AppendChunk(kChunkMarker, kItemDocumentName, 0, u"one.html");
    engine.AppendAnsiText("first");
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    engine.AppendChunk(kChunkMarker, kItemFontSize, 12, QivWideString());
    engine.AppendAnsiText("second");
    QivSpellCheckCodepage* ansi = engine.spellCheck.FindCodepage(1252);
    // 2 means that a document end was reached. Decoding stops right after that marker, so the font
    // size and "second" are still in the chain.
    EXPECT_EQ(engine.DecodeChunks(ansi, 0), 2);
    EXPECT_EQ(Describe(engine), "I16\"one.html\" T\"first\" I17");
    engine.FreeDecodedChunks();
    // Only the chunks already decoded are freed; the marker and the 6 bytes of the second document
    // remain for the next call.
    EXPECT_EQ(ChunkSizes(engine), (std::vector<int>{-kChunkMarker, 6}));
    EXPECT_EQ(engine.DecodeChunks(ansi, 0), 1);
    // The second call adds to the items of the first, since freeing chunks does not touch items. A
    // caller that wants the documents apart has to empty the items itself.
    EXPECT_EQ(Describe(engine), "I16\"one.html\" T\"first\" I17 I11 T\"second\"");
    EXPECT_EQ(engine.lastItem->previous->value, 12);
    engine.FreeDecodedChunks();
    EXPECT_EQ(engine.firstChunk, nullptr);
}

TEST(ImportInput, PicturesFromTheChain) {
    QivImport engine;
    QivImportBin* first = engine.AppendChunk(kChunkPicture, 2, 2, u"Cover.png");
    // The bytes are allocated by Resize, but the count in use must be set as well. The two
    // pictures differ in size, 3 and 5, so that the check below can tell whose data was kept.
    first->Resize(3);
    first->used = 3;
    engine.AppendAnsiText("x");
    // The name differs from the first only in case and counts as the same picture, so it adds
    // neither a second picture nor a second item.
    QivImportBin* second = engine.AppendChunk(kChunkPicture, 1, 1, u"cover.PNG");
    second->Resize(5);
    second->used = 5;
    // This picture has no bytes and leaves no trace in the items or the list.
    engine.AppendChunk(kChunkPicture, 3, 3, u"ignored.gif");
    DecodeAll(engine, 1252);
    EXPECT_EQ(Describe(engine), "I13 T\"x\"");
    ASSERT_NE(engine.images.first, nullptr);
    EXPECT_EQ(engine.images.first, engine.images.last);  // one picture of the name
    EXPECT_EQ(engine.firstItem->image, engine.images.first);
    EXPECT_EQ(engine.images.first->bytes.Size(), 3);  // the first data kept
    EXPECT_EQ(engine.images.first->kind, 2);
    EXPECT_FALSE(engine.images.first->embedded);
}

TEST(ImportInput, PackageFilesDecodeIntoNodes) {
    QivImport engine;
    // These items are there before the package is decoded. They are not lost: they come out as the
    // first three nodes, ahead of those from the new bytes.
    importtest::DecodeUtf8(engine, "left over");
    engine.AppendBytes("<item id=\"x\"/>\r\n\tz", 18);
    engine.AppendChunk(kChunkPackageMarker, kNodeEntry, kEntrySpineItem, u"s");
    engine.AppendChunk(kChunkMarker, kItemMarker, 1, QivWideString());
    engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(-3));
    EXPECT_EQ(engine.firstItem, nullptr);  // the document is emptied
    // Each node is written as its kind, with its first text after a colon if it has one: 1 is
    // text, 2 blanks, 3 a line end, 4 a tab and 7 a package entry. The plain marker chunk appended
    // last gives no node.
    std::string nodes;
    for (const QivImportOEB* node = engine.firstNode; node; node = node->next)
        nodes += std::to_string(node->kind) + (node->text[0].IsEmpty() ? "" : ":" + Utf8(node->text[0].View())) + " ";
    EXPECT_EQ(nodes, "1:left 2 1:over 1:<item 2 1:id=\"x\"/> 3 4 1:z 7:s ");
    EXPECT_EQ(engine.lastNode->value, kEntrySpineItem);
    EXPECT_EQ(engine.packageDepth, 0);
}

// A chunk larger than the converter's slice: characters cut between slices decode whole, and
// only the one cut at the chunk's end is undecodable.
TEST(ImportInput, PackageFilesDecodeCharactersAcrossTheSlicesOfALargeChunk) {
    // The input is 2 + 9000 + 2 bytes long. Its last two are the start of another euro sign that
    // never gets its third byte.
    std::string bytes = "ab";
    for (int i = 0; i < 3000; ++i)
        bytes += "\xE2\x82\xAC";  // the euro sign
    bytes += "\xE2\x82";
    QivImport engine;
    engine.AppendBytes(bytes.data(), int(bytes.size()));
    engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(-3));
    std::u16string text;
    int undecodable = 0;
    // The text may be spread over several nodes, so it is joined before comparing. Control nodes
    // with value 0 are counted apart, because a character broken at a slice would show up as such
    // nodes and as missing text.
    for (const QivImportOEB* node = engine.firstNode; node; node = node->next) {
        if (node->kind == kItemText)
            text += node->text[0].View();
        undecodable += node->kind == kItemControl && node->value == 0;
    }
    EXPECT_EQ(text, u"ab" + std::u16string(3000, u'\u20AC'));
    EXPECT_EQ(undecodable, 1);
}

// ---- random input -----------------------------------------------------------------------------------------

// Random bytes in every page the detector lists, cut into random chunks and decoded with random
// limits: the items are those of the whole text at once, and well formed.
TEST(ImportInput, RandomBytesInEveryPageCutAnywhere) {
    // The fixed seed makes a failing page and round come back on the next run. An extra or missing
    // call to random() changes all the input after it.
    std::mt19937 random(2024);
    QivImport engine;
    std::vector<QivSpellCheckCodepage*> pages;
    for (QivSpellCheckCodepage* entry = engine.spellCheck.firstCodepage; entry; entry = entry->next)
        pages.push_back(entry);
    ASSERT_GT(pages.size(), 90u);
    for (QivSpellCheckCodepage* page : pages) {
        for (int round = 0; round < 6; ++round) {
            std::string bytes(size_t(random() % 300), '\0');
            // About a quarter of the bytes come from this set, as purely random ones would seldom
            // form tags, CR LF or the shift sequences of the stateful pages: escapes with $ and (,
            // ~{ and ~}, and + with -.
            const std::string_view special = "<> \r\n\x1B$(B~{}+-";
            for (char& b : bytes)
                b = char(random() % 4 == 0 ? special[random() % special.size()] : random());
            const std::string whole = ItemsOf(engine, page->number, bytes);
            std::vector<size_t> cuts;
            // Steps of 1 to 40 bytes keep the offsets ascending, as the chunks below need. Offset
            // 0 is left out, since it would make an empty first chunk.
            for (size_t at = 0; at < bytes.size(); at += 1 + random() % 40)
                if (at > 0)
                    cuts.push_back(at);
            engine.Reset();
            size_t from = 0;
            cuts.push_back(bytes.size());
            for (size_t cut : cuts) {
                importtest::AppendByteChunk(engine, std::string_view(bytes).substr(from, cut - from));
                from = cut;
            }
            // A limit of 1 to 9 units stops the decoder again and again inside chunks as well as
            // at their ends. The input has no document markers, so the loop ends when the chain is
            // used up.
            while (engine.DecodeChunks(page, 1 + int(random() % 9)) == 0) {
            }
            ASSERT_EQ(Describe(engine), whole) << page->number << " round " << round;
            // Whatever the bytes were, a text item is never empty and holds no blank, no control
            // below 0x20 and none from 0x80 to 0x9F; those become items of their own or are
            // dropped. A run of blanks has at least one.
            for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
                if (item->kind == kItemText) {
                    ASSERT_GT(item->text.Length(), 0);
                    for (char16_t unit : item->text.View())
                        ASSERT_TRUE(unit >= 0x20 && unit != u' ' && !(unit >= 0x80 && unit <= 0x9F)) << page->number;
                } else if (item->kind == kItemBlanks) {
                    ASSERT_GT(item->value, 0);
                }
            }
        }
    }
}

}  // namespace
